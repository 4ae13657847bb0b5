#pragma once

#include "engine/base/Object.h"
#include "engine/studio/NodeReaderProtocol.h"

namespace axstudio
{

namespace fbs
{
struct Node3DOptions;
} // namespace fbs

// The reader of class "Node3D": a node with a 3D position, rotation and scale and a camera
// mask. The other 3D readers write and apply their 3D options through it.
//
// - Its XML conversion writes the common options with a reduced set of attributes and
//   fixes the rest (no anchor, no size, no callbacks).
class Node3DReader : public ax::Object, public NodeReaderProtocol
{
public:
    static Node3DReader* getInstance();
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
