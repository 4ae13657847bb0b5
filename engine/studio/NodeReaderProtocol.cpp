#include "engine/studio/NodeReaderProtocol.h"

#include "engine/studio/LayoutOptions.h"

#include <cstdint>
#include <vector>

namespace axstudio
{

NodeReaderProtocol::~NodeReaderProtocol() = default;

void NodeReaderProtocol::setCustomClassName(std::string_view) {}

bool NodeReaderProtocol::verifyOptions(flatbuffers::Verifier& verifier,
                                       const flatbuffers::Table* options) const
{
    return options == nullptr ||
           (verifier.VerifyTableStart(reinterpret_cast<const uint8_t*>(options)) && verifier.EndTable());
}

const flatbuffers::Table* emptyOptionsTable()
{
    static const std::vector<uint8_t> buffer = []
    {
        flatbuffers::FlatBufferBuilder builder(64);
        builder.Finish(flatbuffers::Offset<flatbuffers::Table>(builder.EndTable(builder.StartTable())));
        return std::vector<uint8_t>(builder.GetBufferPointer(),
                                    builder.GetBufferPointer() + builder.GetSize());
    }();
    return flatbuffers::GetRoot<flatbuffers::Table>(buffer.data());
}

} // namespace axstudio
