#pragma once

#include "engine/base/Object.h"
#include "engine/studio/NodeReaderProtocol.h"

namespace axstudio
{

// The reader of class "SingleNode": a plain node with nothing but the common options.
class SingleNodeReader : public ax::Object, public NodeReaderProtocol
{
public:
    static SingleNodeReader* getInstance();
    static void destroyInstance();
    // The object factory's creator: the singleton.
    static ax::Object* createInstance();

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override;
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;
};

} // namespace axstudio
