#pragma once

#include "engine/base/Object.h"
#include "engine/studio/NodeReaderProtocol.h"

// The reader of class "BoneNode": a bone's length and blend function, over the common node
// options. The skeleton reader shares all of it but the class of node it makes.
class BoneNodeReader : public ax::Object, public axstudio::NodeReaderProtocol
{
public:
    static BoneNodeReader* getInstance();
    static void destroyInstance();
    // The object factory's creator: the singleton.
    static ax::Object* createInstance();

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    // Length and blend function only; the common node options are left to the caller.
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override;
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

protected:
    // The new node of the reader's class, autoreleased.
    virtual ax::Node* createBoneNode();
    // createNodeFromOptions on a new node: the table, then the common node options.
    ax::Node* buildNode(ax::Node* node, const flatbuffers::Table* options);
};
