#pragma once

#include "engine/base/Object.h"
#include "engine/studio/NodeReaderProtocol.h"

namespace axstudio
{

// The reader of class "UserCamera": a perspective camera with its clip planes, camera flag
// and an optional sky box of six images, over the 3D node options.
//
// - The aspect is the Director's window width over its height at creation.
// - A camera without a usable sky box of its own (off, or an image missing) takes the scene
//   brush that the 3D scene reader keeps, when there is one.
class UserCameraReader : public ax::Object, public NodeReaderProtocol
{
public:
    static UserCameraReader* getInstance();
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
