#pragma once

#include "engine/base/Object.h"
#include "engine/studio/NodeReaderProtocol.h"

namespace axstudio::fbs
{
struct TabItemOptions;
} // namespace axstudio::fbs

// The XML conversion of one tab item of a tab control: its header's table and the node tree of
// its container panel. A tab item is never a node of its own, so the protocol's operations do
// nothing. Reached through the tab control reader only, never by name.
class TabItemReader : public ax::Object, public axstudio::NodeReaderProtocol
{
public:
    static TabItemReader* getInstance();
    static void destroyInstance();

    // The item's "Children" element, when there is one, is appended as a copy to its
    // "Container" element (the caller's document changes), which converts as a panel.
    flatbuffers::Offset<axstudio::fbs::TabItemOptions>
    createTabItemOptions(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder);

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override;
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;

protected:
    TabItemReader() = default;
};
