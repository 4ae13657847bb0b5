#include "engine/studio/TabItemReader.h"

#include "engine/studio/TabHeaderReader.h"
#include "engine/studio/XmlLayoutSerializer.h"
#include "engine/studio/schema/LayoutFile_generated.h"

#include <pugixml.hpp>

#include <cstring>

namespace
{

TabItemReader* tabItemReaderInstance = nullptr;

} // namespace

TabItemReader* TabItemReader::getInstance()
{
    if (tabItemReaderInstance == nullptr)
        tabItemReaderInstance = new TabItemReader();
    return tabItemReaderInstance;
}

void TabItemReader::destroyInstance()
{
    delete tabItemReaderInstance;
    tabItemReaderInstance = nullptr;
}

flatbuffers::Offset<axstudio::fbs::TabItemOptions>
TabItemReader::createTabItemOptions(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder)
{
    flatbuffers::Offset<flatbuffers::Table> header;
    pugi::xml_node container;
    pugi::xml_node children;
    for (const pugi::xml_node& child : objectData.children())
    {
        if (child.type() != pugi::node_element)
            continue;
        if (std::strcmp(child.name(), "Header") == 0)
            header = TabHeaderReader::getInstance()->createOptionsFromXml(child, builder);
        else if (std::strcmp(child.name(), "Container") == 0)
            container = child;
        else if (std::strcmp(child.name(), "Children") == 0)
            children = child;
    }
    flatbuffers::Offset<axstudio::fbs::NodeTree> tree;
    if (container)
    {
        // The item's own children belong in its panel.
        if (children)
            container.append_copy(children);
        tree = axstudio::XmlLayoutSerializer::getInstance()->buildNodeTree(container, "PanelObjectData");
    }
    return axstudio::fbs::CreateTabItemOptions(
        *builder, flatbuffers::Offset<axstudio::fbs::TabHeaderOptions>(header.o), tree);
}

flatbuffers::Offset<flatbuffers::Table>
TabItemReader::createOptionsFromXml(const pugi::xml_node& /*objectData*/,
                                    flatbuffers::FlatBufferBuilder* /*builder*/)
{
    return flatbuffers::Offset<flatbuffers::Table>();
}

void TabItemReader::applyOptions(ax::Node* /*node*/, const flatbuffers::Table* /*options*/) {}

ax::Node* TabItemReader::createNodeFromOptions(const flatbuffers::Table* /*options*/)
{
    return nullptr;
}
