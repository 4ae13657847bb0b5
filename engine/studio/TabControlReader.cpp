/*
 * Stores a tab control with its tabs in a TabControlOptions table and rebuilds the control from
 * one. When writing, TabItemReader turns each tab element into an item; when reading,
 * TabHeaderReader makes the item's header, CSLoader builds its container from a node tree, and the
 * control receives both through insertTab. applyOptions covers only the control's own settings and
 * tabs. The common widget options are added by createNodeFromOptions, so a caller using
 * applyOptions alone has to apply those itself.
 */
#include "engine/studio/TabControlReader.h"

#include "engine/studio/CSLoader.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/TabHeaderReader.h"
#include "engine/studio/TabItemReader.h"
#include "engine/studio/WidgetReader.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TabControl.h"
#include "engine/ui/TabHeader.h"

#include <pugixml.hpp>

#include <cstring>
#include <vector>

namespace
{

TabControlReader* tabControlReaderInstance = nullptr;

namespace fbs = axstudio::fbs;

// The editor's header places by their whole, case-sensitive word; any other is the top.
int32_t tabControlReaderHeaderPlace(const char* word)
{
    // The index found here is stored as a number and later cast to TabControl::Dock, so this order
    // must match that enum. "BOTTOM" is stored as 2; "bottom" matches nothing and becomes 0.
    static constexpr const char* kPlaces[] = {"TOP", "LEFT", "BOTTOM", "RIGHT"};
    for (int32_t place = 0; place < 4; ++place)
    {
        if (std::strcmp(word, kPlaces[place]) == 0)
            return place;
    }
    return 0;
}

} // namespace

TabControlReader* TabControlReader::getInstance()
{
    if (tabControlReaderInstance == nullptr)
        tabControlReaderInstance = new TabControlReader();
    return tabControlReaderInstance;
}

void TabControlReader::destroyInstance()
{
    delete tabControlReaderInstance;
    tabControlReaderInstance = nullptr;
    // The item and header readers live and go with the control's.
    TabItemReader::destroyInstance();
    TabHeaderReader::destroyInstance();
}

ax::Object* TabControlReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
TabControlReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                       flatbuffers::FlatBufferBuilder* builder)
{
    // The widget options are a table of their own and must be complete before the control's table
    // is started.
    const auto widgetOptions =
        axstudio::WidgetReader::getInstance()->createOptionsFromXml(objectData, builder);
    // These values stand for absent attributes: an element with only HeaderWidth="80" is stored as
    // 80 by 20, docked at the top, with the first tab selected.
    int32_t headerPlace = 0;
    int32_t headerWidth = 50;
    int32_t headerHeight = 20;
    float selectedTabZoom = 0.0f;
    int32_t selectedTabIndex = 0;
    bool ignoreHeaderTextureSize = true;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        const char* name = attribute.name();
        const char* value = attribute.value();
        if (std::strcmp(name, "HeaderPlace") == 0)
            headerPlace = tabControlReaderHeaderPlace(value);
        else if (std::strcmp(name, "HeaderWidth") == 0)
            headerWidth = axstudio::xml::toInt(value);
        else if (std::strcmp(name, "HeaderHeight") == 0)
            headerHeight = axstudio::xml::toInt(value);
        else if (std::strcmp(name, "SelectedTabZoom") == 0)
            selectedTabZoom = axstudio::xml::toFloat(value);
        else if (std::strcmp(name, "SelectedTabIndex") == 0)
            selectedTabIndex = axstudio::xml::toInt(value);
        else if (std::strcmp(name, "IgnoreHeaderTextureSize") == 0)
            ignoreHeaderTextureSize = axstudio::xml::isTrue(value);
    }
    // Collects offsets first, because FlatBuffers can't write the items while their vector is
    // being built.
    std::vector<flatbuffers::Offset<fbs::TabItemOptions>> items;
    // Without a "Children" element pugixml returns a null node with no children, so the loop
    // doesn't run and an empty vector is stored.
    for (const pugi::xml_node& item : objectData.child("Children").children())
    {
        if (item.type() != pugi::node_element)
            continue;
        const pugi::xml_attribute ctype = item.attribute("ctype");
        // An element without a ctype is passed over and doesn't end the list. For the children
        // tab, untyped, tab, other type, tab, two items are stored: the first and the third.
        if (!ctype)
            continue;
        // The items stand first; anything else ends them.
        if (std::strcmp(ctype.value(), "TabItemObjectData") != 0)
            break;
        items.push_back(TabItemReader::getInstance()->createTabItemOptions(item, builder));
    }
    const auto itemVector = builder->CreateVector(items);
    return flatbuffers::Offset<flatbuffers::Table>(
        fbs::CreateTabControlOptions(*builder, flatbuffers::Offset<fbs::NodeOptions>(widgetOptions.o),
                                     headerPlace, headerWidth, headerHeight, selectedTabZoom,
                                     selectedTabIndex, ignoreHeaderTextureSize, itemVector)
            .o);
}

void TabControlReader::applyOptions(ax::Node* node, const flatbuffers::Table* table)
{
    auto* control = dynamic_cast<ax::ui::TabControl*>(node);
    if (control == nullptr || table == nullptr)
        return;
    const auto* options = axstudio::optionsAs<fbs::TabControlOptions>(table);
    // The header settings go in before the tabs, so dock place and size are already known when
    // insertTab runs.
    control->ignoreHeadersTextureSize(options->ignoreHeaderTextureSize());
    control->setHeaderDockPlace(static_cast<ax::ui::TabControl::Dock>(options->headerPlace()));
    control->setHeaderWidth(static_cast<float>(options->headerWidth()));
    control->setHeaderHeight(static_cast<float>(options->headerHeight()));
    control->setHeaderSelectedZoom(options->selectedTabZoom());
    if (const auto* items = options->tabItems())
    {
        ax::CSLoader* loader = ax::CSLoader::getInstance();
        for (const fbs::TabItemOptions* item : *items)
        {
            auto* header = dynamic_cast<ax::ui::TabHeader*>(
                TabHeaderReader::getInstance()->createNodeFromOptions(axstudio::asTable(item->header())));
            // A container is optional. An item without one, or with a tree whose root isn't a
            // Layout, reaches insertTab with a null container, because dynamic_cast turns both
            // cases into null.
            ax::Node* container =
                item->container() != nullptr ? loader->createNodeFromTree(item->container()) : nullptr;
            // At the end of the tabs so far: a tab the control refuses leaves the later ones
            // their places.
            control->insertTab(control->getTabCount(), header, dynamic_cast<ax::ui::Layout*>(container));
        }
    }
    // Comes after the loop because the index refers to inserted tabs: index 2 needs three of them
    // in place.
    control->setSelectTab(options->selectedTabIndex());
}

ax::Node* TabControlReader::createNodeFromOptions(const flatbuffers::Table* table)
{
    ax::ui::TabControl* control = ax::ui::TabControl::create();
    if (control == nullptr)
        return nullptr;
    // With a null table this returns at once, and the control then gets only the defaults of the
    // empty options table below.
    applyOptions(control, table);
    const fbs::NodeOptions* common =
        table != nullptr ? axstudio::optionsAs<fbs::TabControlOptions>(table)->widgetOptions() : nullptr;
    // Here the common options follow the control's own, the reverse of SpriteReader::applyOptions,
    // so where both touch a property the common value stands.
    axstudio::WidgetReader::getInstance()->applyOptions(control, common ? axstudio::asTable(common)
                                                                        : axstudio::emptyOptionsTable());
    return control;
}

bool TabControlReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* table) const
{
    // Must pass before tabItems is read below: following offsets in an unchecked table could lead
    // outside the buffer.
    if (!axstudio::verifyTable<fbs::TabControlOptions>(verifier, table))
        return false;
    const auto* items =
        table != nullptr ? axstudio::optionsAs<fbs::TabControlOptions>(table)->tabItems() : nullptr;
    if (items == nullptr)
        return true;
    for (const fbs::TabItemOptions* item : *items)
    {
        // Each container is a whole node tree that applyOptions later hands to the loader, so the
        // loader's own check is used. One bad tree rejects the entire control.
        if (!ax::CSLoader::verifyNodeTree(item->container(), verifier))
            return false;
    }
    return true;
}
