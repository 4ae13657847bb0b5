#pragma once

#include "engine/base/Object.h"
#include "engine/studio/NodeReaderProtocol.h"

namespace axstudio
{

// The reader of class "Sprite": an image from a file or a sheet's frame, its blend function,
// the colour and flips sprites take from the common options, and the optional colour
// adjustment that puts the sprite on the HSV program.
class SpriteReader : public ax::Object, public NodeReaderProtocol
{
public:
    static SpriteReader* getInstance();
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
