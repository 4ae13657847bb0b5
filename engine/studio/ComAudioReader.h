#pragma once

#include "engine/base/Object.h"
#include "engine/studio/NodeReaderProtocol.h"

namespace axstudio
{

class ComAudio;

// The reader of class "SimpleAudio", a node that carries an audio component. The loader
// builds the node itself; this reader writes the options, applies the common ones and makes
// the component. Not registered with the object factory: the loader calls `getInstance`.
class ComAudioReader : public ax::Object, public NodeReaderProtocol
{
public:
    static ComAudioReader* getInstance();
    static void destroyInstance();

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override;
    // Always null: the loader makes the node.
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

    // A new, autoreleased component with the options' file (a plain file only), loop flag
    // and name; the volume and the enabled flag are not applied.
    ComAudio* createComAudioFromOptions(const flatbuffers::Table* options);
};

} // namespace axstudio
