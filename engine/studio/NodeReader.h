#pragma once

#include "engine/base/Object.h"
#include "engine/studio/NodeReaderProtocol.h"

namespace axstudio
{

namespace fbs
{
struct LayoutComponentOptions;
} // namespace fbs

// The reader of plain nodes (class "Node") and of the common node options that every
// non-widget reader applies for its first field.
class NodeReader : public ax::Object, public NodeReaderProtocol
{
public:
    static NodeReader* getInstance();
    static void destroyInstance();
    // The object factory's creator: the singleton.
    static ax::Object* createInstance();

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void applyOptions(ax::Node* node, const flatbuffers::Table* nodeOptions) override;
    ax::Node* createNodeFromOptions(const flatbuffers::Table* nodeOptions) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

    // The common options of an object element; `withCallbacks` (the widgets' form) also reads
    // "CallBackType" and "CallBackName" and writes both texts, empty ones included.
    static flatbuffers::Offset<flatbuffers::Table>
    createNodeOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder,
                             bool withCallbacks);
    // The layout step of the common options: nothing without a table, else the node's layout
    // component (made when missing) takes every field.
    static void applyLayoutComponent(ax::Node* node, const fbs::LayoutComponentOptions* layout);
};

} // namespace axstudio
