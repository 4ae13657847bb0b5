#pragma once

#include "engine/base/Object.h"
#include "engine/studio/NodeReaderProtocol.h"

namespace axstudio
{

// The reader of class "Particle": a particle system from the plist file its table names,
// drawn with the table's blend function.
//
// - A missing file (or a sheet reference) gives a plain node with the common options.
// - A file that exists but is no particle system gives null: the loader drops the node and
//   its subtree.
// - A system made here always moves its particles grouped with it (position type 2).
class ParticleReader : public ax::Object, public NodeReaderProtocol
{
public:
    static ParticleReader* getInstance();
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
