#pragma once

#include "engine/base/Object.h"
#include "engine/studio/NodeReaderProtocol.h"

namespace axstudio
{

// The reader of class "Light3D": a plain node holding one white light (directional, point,
// spot or ambient), placed by the 3D node options.
//
// - The 3D options go to the holder node, not to the light.
// - A light type outside 0 to 3 gives the holder without a light.
class Light3DReader : public ax::Object, public NodeReaderProtocol
{
public:
    static Light3DReader* getInstance();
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
