#pragma once

#include "engine/base/Object.h"
#include "engine/studio/NodeReaderProtocol.h"

namespace ax
{
class CameraBackgroundBrush;
} // namespace ax

namespace axstudio
{

namespace fbs
{
struct FileReference;
} // namespace fbs

// The sky-box brush of six images in the order left, right, up, down, forward, back; null
// when a file is missing (tested in that order, stopping at the first). Types and sheets of
// the references play no part.
ax::CameraBackgroundBrush* createSkyBoxBrush(const fbs::FileReference* const (&images)[6]);

// The reader of class "GameNode3D", the root of a 3D scene layout: its name, its user data
// and an optional six-image sky box that the scene's cameras take as their background.
//
// - The scene has no common node options.
// - Applying a scene root drops the shared sky-box brush and, when its sky box is on and all
//   six files exist, makes a new one: cameras loaded after a root see that root's brush.
class GameNode3DReader : public ax::Object, public NodeReaderProtocol
{
public:
    static GameNode3DReader* getInstance();
    static void destroyInstance();
    // The object factory's creator: the singleton.
    static ax::Object* createInstance();

    // The brush of the last scene root applied, or null; the reader holds a reference.
    static ax::CameraBackgroundBrush* sharedSkyBoxBrush();

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override;
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;
};

} // namespace axstudio
