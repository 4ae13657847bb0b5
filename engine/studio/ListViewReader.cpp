/*
 * Carries a list view from the editor's XML into a binary table and from that table, or from the
 * two earlier formats (JSON and the binary node tree), into a live widget. The table path composes
 * the panel steps with the common widget reader and adds the list's texts, margin and bounce flag
 * itself. The two earlier paths let the scroll view reader work first and then set direction,
 * gravity and margin. Direction and gravity are texts in the table but plain enum numbers in the
 * earlier formats, so the two ways of decoding them are separate.
 */
#include "engine/studio/ListViewReader.h"

#include "engine/studio/AxonLoader.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/ListView.h"

#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cstring>
#include <string>

namespace axstudio
{

// The reader reads its table as the panel's for the panel's steps.
static_assert(sharesPanelFields<fbs::ListViewOptions>(),
              "the ListViewOptions table must begin with the panel table's fields");

namespace
{

ListViewReader* listViewReaderInstance = nullptr;

using ListGravity = ax::ui::ListView::Gravity;
using ListDirection = ax::ui::ScrollView::Direction;

// The editor names gravities of one axis; an empty text is the axis's first one. Other texts
// set none.
bool listViewReaderGravity(std::string_view text, const char* second, const char* third, int first,
                           ListGravity& gravity)
{
    // The three gravities of an axis are consecutive numbers from `first`. With first = 3, an
    // empty text gives 3, "Align_Bottom" 4 and "Align_VerticalCenter" 5; the horizontal axis
    // starts at 0. On false, `gravity` is left as it was and the caller must not use it.
    if (text.empty())
        gravity = static_cast<ListGravity>(first);
    else if (text == second)
        gravity = static_cast<ListGravity>(first + 1);
    else if (text == third)
        gravity = static_cast<ListGravity>(first + 2);
    else
        return false;
    return true;
}

} // namespace

ListViewReader* ListViewReader::getInstance()
{
    if (listViewReaderInstance == nullptr)
        listViewReaderInstance = new ListViewReader();
    return listViewReaderInstance;
}

void ListViewReader::destroyInstance()
{
    delete listViewReaderInstance;
    listViewReaderInstance = nullptr;
}

ax::Object* ListViewReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
ListViewReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                     flatbuffers::FlatBufferBuilder* builder)
{
    // The common options are a table of their own and must be complete before the list's table
    // starts. The panel's fields, in contrast, are collected in `panel` and written straight into
    // the list's table.
    const auto nodeOptions = WidgetReader::getInstance()->createOptionsFromXml(objectData, builder);
    PanelXml panel;
    float innerSize[2] = {200.0f, 300.0f};
    bool bounceEnabled = false;
    int32_t itemMargin = 0;
    std::string directionType;
    std::string horizontalType;
    std::string verticalType;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        // A panel attribute is used up here, so the names compared below are the list's own.
        if (readPanelAttribute(panel, attribute))
            continue;
        const char* name = attribute.name();
        const char* value = attribute.value();
        if (std::strcmp(name, "DirectionType") == 0)
            directionType = value;
        else if (std::strcmp(name, "HorizontalType") == 0)
            horizontalType = value;
        else if (std::strcmp(name, "VerticalType") == 0)
            verticalType = value;
        else if (std::strcmp(name, "IsBounceEnabled") == 0)
            bounceEnabled = xml::isTrue(value);
        else if (std::strcmp(name, "ItemMargin") == 0)
            itemMargin = xml::toInt(value);
    }
    for (const pugi::xml_node& child : objectData.children())
    {
        // The inner size is tried first, and an element it accepts does not reach the panel step.
        // That step may write a file reference into the builder, which is another reason for this
        // loop to end before the table starts.
        if (child.type() == pugi::node_element && !readInnerSize(child, innerSize))
            readPanelElement(panel, child, builder);
    }
    // Strings cannot be created while a table is open, so they are written here. An attribute
    // missing from the XML becomes an empty string, which applyOptions reads as a horizontal list
    // or as the first gravity of the axis.
    const auto verticalText = builder->CreateString(verticalType);
    const auto horizontalText = builder->CreateString(horizontalType);
    const auto directionText = builder->CreateString(directionType);
    const uint32_t image = panelImageReference(panel, builder);
    const fbs::FloatPair inner(innerSize[0], innerSize[1]);
    // From here to Finish the builder may only receive fields: another string, vector or table
    // started in between would break the nesting rule of FlatBuffers.
    fbs::ListViewOptionsBuilder table(*builder);
    table.add_verticalType(verticalText);
    table.add_horizontalType(horizontalText);
    table.add_directionType(directionText);
    table.add_itemMargin(itemMargin);
    // The direction travels in the text; its own slot stays at its default.
    table.add_direction(0);
    table.add_innerSize(&inner);
    addPanelWideFields(table, panel, nodeOptions.o, image);
    // The one-byte flag sits between the wide and the narrow panel fields to keep padding low. The
    // order of the add calls decides the layout in the buffer, not the values read back.
    table.add_bounceEnabled(bounceEnabled);
    addPanelNarrowFields(table, panel);
    return flatbuffers::Offset<flatbuffers::Table>(table.Finish().o);
}

void ListViewReader::applyOptions(ax::Node* node, const flatbuffers::Table* table)
{
    auto* listView = dynamic_cast<ax::ui::ListView*>(node);
    if (listView == nullptr || table == nullptr)
        return;
    applyPanelBackground(listView, optionsAs<fbs::LayoutOptions>(table));
    const auto* options = optionsAs<fbs::ListViewOptions>(table);
    listView->setBounceEnabled(options->bounceEnabled());

    // An empty text means horizontal, and "Vertical" is the one word recognised. With another text
    // both direction and gravity stay as the widget has them, while margin, common options and
    // size are still applied.
    const std::string_view direction = textOf(options->directionType());
    ListGravity gravity{};
    if (direction.empty())
    {
        listView->setDirection(ListDirection::Horizontal);
        // Gravity acts across the list, so a horizontal list takes it from the vertical text, with
        // numbers 3 to 5, and a vertical list from the horizontal text, with 0 to 2. The text of
        // the other axis is ignored.
        if (listViewReaderGravity(textOf(options->verticalType()), "Align_Bottom", "Align_VerticalCenter", 3,
                                  gravity))
            listView->setGravity(gravity);
    }
    else if (direction == "Vertical")
    {
        listView->setDirection(ListDirection::Vertical);
        if (listViewReaderGravity(textOf(options->horizontalType()), "Align_Right", "Align_HorizontalCenter",
                                  0, gravity))
            listView->setGravity(gravity);
    }
    listView->setItemsMargin(static_cast<float>(options->itemMargin()));

    const fbs::NodeOptions* common = options->nodeOptions();
    // A table without common options is treated as an empty one, so the widget reader still runs,
    // with the defaults of the fields.
    WidgetReader::getInstance()->applyOptions(listView, common ? asTable(common) : emptyOptionsTable());
    applyPanelSize(listView, optionsAs<fbs::LayoutOptions>(table));
}

ax::Node* ListViewReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    ax::ui::ListView* listView = ax::ui::ListView::create();
    // With null options applyOptions returns at once, and the caller gets the list just as create
    // made it.
    if (listView != nullptr)
        applyOptions(listView, options);
    return listView;
}

bool ListViewReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyTable<fbs::ListViewOptions>(verifier, options);
}

void ListViewReader::applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    auto* listView = dynamic_cast<ax::ui::ListView*>(widget);
    if (listView == nullptr)
        return;
    // The base call is qualified, so it runs the scroll view's version; the list's own values
    // follow and replace whatever that step set for them.
    ScrollViewReader::applyJsonOptions(widget, options);
    DictionaryHelper* json = DictionaryHelper::getInstance();
    // A missing "direction" counts as 2 and a missing "gravity" as 3. The numbers are cast as they
    // stand, so the file has to hold values of the enums.
    listView->setDirection(static_cast<ListDirection>(json->getIntValue(options, "direction", 2)));
    listView->setGravity(static_cast<ListGravity>(json->getIntValue(options, "gravity", 3)));
    listView->setItemsMargin(json->getFloatValue(options, "itemMargin"));
}

void ListViewReader::applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options)
{
    auto* listView = dynamic_cast<ax::ui::ListView*>(widget);
    if (listView == nullptr || loader == nullptr || options == nullptr)
        return;
    ScrollViewReader::applyBinaryOptions(widget, loader, options);
    stExpAxonNode* children = options->getChildArray(loader);
    // A second walk over the same children picks out the list's three keys and passes over the
    // others. Unlike in the JSON path, a missing key sets no default here; if a key occurs twice,
    // the later one wins.
    for (int i = 0; i < options->getChildCount(); ++i)
    {
        const char* key = children[i].getName(loader);
        const std::string_view value = children[i].getValue(loader);
        if (std::strcmp(key, "direction") == 0)
            listView->setDirection(static_cast<ListDirection>(textToInt(value)));
        else if (std::strcmp(key, "gravity") == 0)
            listView->setGravity(static_cast<ListGravity>(textToInt(value)));
        else if (std::strcmp(key, "itemMargin") == 0)
            listView->setItemsMargin(textToFloat(value));
    }
}

} // namespace axstudio
