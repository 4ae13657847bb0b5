#pragma once

#include <string_view>

namespace ax
{
class Node;
} // namespace ax

namespace flatbuffers
{
class FlatBufferBuilder;
class Table;
class Verifier;
template <typename T>
struct Offset;
} // namespace flatbuffers

namespace pugi
{
class xml_node;
} // namespace pugi

namespace axstudio
{

// What every node reader does for its class of node: editor XML to options table, options
// table to a new node, options table onto a node.
//
// - Readers are process-wide singletons without state; the loader finds them by class name
//   through the object factory and never releases them.
// - An options table handed to `applyOptions` or `createNodeFromOptions` is never null (an
//   absent one reads as a table without fields) and has passed `verifyOptions`.
class NodeReaderProtocol
{
public:
    virtual ~NodeReaderProtocol();

    virtual void setCustomClassName(std::string_view className);
    virtual flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) = 0;
    virtual void applyOptions(ax::Node* node, const flatbuffers::Table* options) = 0;
    virtual ax::Node* createNodeFromOptions(const flatbuffers::Table* options) = 0;
    // Layout buffers come from outside: the loader has the reader check its table with the
    // buffer's verifier before anything reads it. By default only the table's header.
    virtual bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const;
};

} // namespace axstudio
