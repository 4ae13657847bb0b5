#pragma once

#include "engine/base/Object.h"
#include "engine/studio/NodeReaderProtocol.h"

namespace axstudio
{

namespace fbs
{
struct TextFieldExOptions;
} // namespace fbs

// The reader of extended text fields (class "TextFieldEx"). Not a widget reader: it writes the
// common widget options through the widget reader but applies only their node part, through
// the node reader.
//
// - The field is made while its table is applied: the typed `applyOptions` puts the new field
//   into its slot and configures it.
// - The protocol's `applyOptions` leaves a node it is given as it is.
class TextFieldExReader : public ax::Object, public NodeReaderProtocol
{
public:
    static TextFieldExReader* getInstance();
    static void destroyInstance();
    // The object factory's creator: the singleton.
    static ax::Object* createInstance();

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override;
    void applyOptions(ax::Node*& node, const fbs::TextFieldExOptions* options);
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

protected:
    TextFieldExReader() = default;
};

} // namespace axstudio
