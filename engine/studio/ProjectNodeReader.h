#pragma once

#include "engine/base/Object.h"
#include "engine/studio/NodeReaderProtocol.h"

namespace axstudio
{

// The reader of class "ProjectNode", a node that nests another layout file. The loader
// builds the node itself; this reader writes and applies the options only. Not registered
// with the object factory: the loader calls `getInstance`.
class ProjectNodeReader : public ax::Object, public NodeReaderProtocol
{
public:
    static ProjectNodeReader* getInstance();
    static void destroyInstance();

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override;
    // Always null: the loader makes the node.
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;
};

} // namespace axstudio
