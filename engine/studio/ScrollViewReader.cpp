/*
 * Carries scroll view settings from three sources to a scroll view widget. XML is first written
 * into a FlatBuffers table, which applyOptions later reads, while the JSON and binary passes set
 * the widget directly. In each path inherited helpers handle the panel's share, and the code here
 * adds inner size, direction and bouncing; scroll bar settings exist only in the XML and table
 * path. One table is read both as panel options and as scroll view options, so the two schemas
 * must keep their shared leading fields in step. Applying does nothing when the target is not a
 * scroll view.
 */
#include "engine/studio/ScrollViewReader.h"

#include "engine/studio/AxonLoader.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/ScrollView.h"

#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cstring>

namespace axstudio
{

// The reader reads its table as the panel's for the panel's steps.
static_assert(sharesPanelFields<fbs::ScrollViewOptions>(),
              "the ScrollViewOptions table must begin with the panel table's fields");

namespace
{

ScrollViewReader* scrollViewReaderInstance = nullptr;

} // namespace

ScrollViewReader* ScrollViewReader::getInstance()
{
    // Made on first use and kept until destroyInstance. The check takes no lock, so calls must not
    // race.
    if (scrollViewReaderInstance == nullptr)
        scrollViewReaderInstance = new ScrollViewReader();
    return scrollViewReaderInstance;
}

void ScrollViewReader::destroyInstance()
{
    delete scrollViewReaderInstance;
    // Back to null, so the next getInstance builds a new reader and a repeated destroy deletes
    // null, which does nothing.
    scrollViewReaderInstance = nullptr;
}

ax::Object* ScrollViewReader::createInstance()
{
    return getInstance();
}

// False tells the caller that the element is still unclaimed. A missing attribute leaves its slot
// as it was: starting from {200, 300}, an element with only Width="500" gives {500, 300}.
bool ScrollViewReader::readInnerSize(const pugi::xml_node& element, float (&innerSize)[2])
{
    if (std::strcmp(element.name(), "InnerNodeSize") != 0)
        return false;
    for (const pugi::xml_attribute& attribute : element.attributes())
    {
        if (std::strcmp(attribute.name(), "Width") == 0)
            innerSize[0] = xml::toFloat(attribute.value());
        else if (std::strcmp(attribute.name(), "Height") == 0)
            innerSize[1] = xml::toFloat(attribute.value());
    }
    return true;
}

flatbuffers::Offset<flatbuffers::Table>
ScrollViewReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                       flatbuffers::FlatBufferBuilder* builder)
{
    // FlatBuffers cannot build one table inside another, so everything with an offset of its own
    // (these common options, the panel's child elements, the image reference) is finished before
    // the table builder below is opened.
    const auto nodeOptions = WidgetReader::getInstance()->createOptionsFromXml(objectData, builder);
    PanelXml panel;
    // Used when the XML has no inner size element. The height differs from the JSON pass, which
    // falls back to 200 by 200.
    float innerSize[2] = {200.0f, 300.0f};
    int32_t direction = 0;
    bool bounceEnabled = false;
    bool scrollbarEnabled = true;
    bool scrollbarAutoHide = true;
    float scrollbarAutoHideTime = 0.2f;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        // The panel gets the first look at each attribute; a name it takes never reaches the
        // comparisons below.
        if (readPanelAttribute(panel, attribute))
            continue;
        const char* name = attribute.name();
        const char* value = attribute.value();
        if (std::strcmp(name, "ScrollDirectionType") == 0)
        {
            // There is no final else: text other than these three keeps the direction at 0, just
            // as a missing attribute does.
            if (std::strcmp(value, "Vertical") == 0)
                direction = 1;
            else if (std::strcmp(value, "Horizontal") == 0)
                direction = 2;
            else if (std::strcmp(value, "Vertical_Horizontal") == 0)
                direction = 3;
        }
        else if (std::strcmp(name, "IsBounceEnabled") == 0)
            bounceEnabled = xml::isTrue(value);
        else if (std::strcmp(name, "BarEnabled") == 0)
            scrollbarEnabled = xml::isTrue(value);
        else if (std::strcmp(name, "BarAutoHide") == 0)
            scrollbarAutoHide = xml::isTrue(value);
        else if (std::strcmp(name, "BarAutoHideTime") == 0)
            scrollbarAutoHideTime = xml::toFloat(value);
    }
    for (const pugi::xml_node& child : objectData.children())
    {
        // Text and comment nodes are skipped. The inner size is tried first, so the panel sees
        // only the elements that readInnerSize turned down.
        if (child.type() == pugi::node_element && !readInnerSize(child, innerSize))
            readPanelElement(panel, child, builder);
    }
    const uint32_t image = panelImageReference(panel, builder);
    // A FlatBuffers struct is stored inline in the table, so a local is enough: add_innerSize
    // copies it.
    const fbs::FloatPair inner(innerSize[0], innerSize[1]);
    fbs::ScrollViewOptionsBuilder table(*builder);
    // The wide fields go in before the one-byte flags, which keeps alignment padding low. Readers
    // find fields through the vtable, so this order does not affect what they read.
    table.add_scrollbarAutoHideTime(scrollbarAutoHideTime);
    table.add_direction(direction);
    table.add_innerSize(&inner);
    addPanelWideFields(table, panel, nodeOptions.o, image);
    table.add_scrollbarAutoHide(scrollbarAutoHide);
    table.add_scrollbarEnabled(scrollbarEnabled);
    table.add_bounceEnabled(bounceEnabled);
    addPanelNarrowFields(table, panel);
    return flatbuffers::Offset<flatbuffers::Table>(table.Finish().o);
}

// The steps run background, scroll settings, common options, panel size. Where two of them set the
// same property the later one wins, so moving a step can change the result.
void ScrollViewReader::applyOptions(ax::Node* node, const flatbuffers::Table* table)
{
    auto* scrollView = dynamic_cast<ax::ui::ScrollView*>(node);
    if (scrollView == nullptr || table == nullptr)
        return;
    // The panel's fields sit in the same slots.
    applyPanelBackground(scrollView, optionsAs<fbs::LayoutOptions>(table));
    const auto* options = optionsAs<fbs::ScrollViewOptions>(table);
    // A struct field that was not stored reads as null; the view then keeps its own inner size.
    if (const fbs::FloatPair* inner = options->innerSize())
        scrollView->setInnerContainerSize(ax::Size(inner->x(), inner->y()));
    // The stored number is cast without a range check. The XML pass writes 0 to 3, and those
    // values must stay in step with the Direction enum.
    scrollView->setDirection(static_cast<ax::ui::ScrollView::Direction>(options->direction()));
    scrollView->setBounceEnabled(options->bounceEnabled());
    // A bar switched off in the file keeps the view's own auto-hide settings.
    const bool barStored = table->CheckField(fbs::ScrollViewOptions::VT_SCROLLBARENABLED);
    // An absent field counts as switched on, whatever default the accessor would return;
    // CheckField is what tells absent from stored.
    scrollView->setScrollBarEnabled(barStored ? options->scrollbarEnabled() : true);
    if (!barStored || options->scrollbarEnabled())
    {
        scrollView->setScrollBarAutoHideEnabled(options->scrollbarAutoHide());
        scrollView->setScrollBarAutoHideTime(options->scrollbarAutoHideTime());
    }
    const fbs::NodeOptions* common = options->nodeOptions();
    // Without a common table an empty one is passed, so the common step still runs and works from
    // the schema's defaults.
    WidgetReader::getInstance()->applyOptions(scrollView, common ? asTable(common) : emptyOptionsTable());
    applyPanelSize(scrollView, optionsAs<fbs::LayoutOptions>(table));
}

ax::Node* ScrollViewReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    ax::ui::ScrollView* scrollView = ax::ui::ScrollView::create();
    // With null options applyOptions returns at once, and the caller gets the view just as create
    // made it.
    if (scrollView != nullptr)
        applyOptions(scrollView, options);
    return scrollView;
}

bool ScrollViewReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    // A generic Table pointer does not carry its type, so the check has to name the scroll view
    // schema. applyOptions does not repeat it.
    return verifyTable<fbs::ScrollViewOptions>(verifier, options);
}

void ScrollViewReader::applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    auto* scrollView = dynamic_cast<ax::ui::ScrollView*>(widget);
    if (scrollView == nullptr)
        return;
    // The qualified call runs the panel's version directly; an unqualified one would dispatch back
    // to this override.
    LayoutReader::applyJsonOptions(widget, options);
    DictionaryHelper* json = DictionaryHelper::getInstance();
    // Each side falls back on its own: a file with only innerWidth 500 gives 500 by 200. The inner
    // size is therefore set even when both keys are missing.
    scrollView->setInnerContainerSize(ax::Size(json->getFloatValue(options, "innerWidth", 200.0f),
                                               json->getFloatValue(options, "innerHeight", 200.0f)));
    // The getter truncates a fraction toward zero and holds huge numbers at the int range.
    scrollView->setDirection(
        static_cast<ax::ui::ScrollView::Direction>(json->getIntValue(options, "direction", 1)));
    scrollView->setBounceEnabled(json->getBoolValue(options, "bounceEnable"));
    // Runs last, so it has the final say over any property that the panel pass also set.
    applyJsonColorOptions(widget, options);
}

void ScrollViewReader::applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options)
{
    auto* scrollView = dynamic_cast<ax::ui::ScrollView*>(widget);
    if (scrollView == nullptr || loader == nullptr || options == nullptr)
        return;
    // The panel pass walks the same node first; the loop below then picks out the scroll view's
    // own keys and ignores the rest.
    LayoutReader::applyBinaryOptions(widget, loader, options);
    // A side the node lacks keeps the view's own.
    ax::Size inner = scrollView->getInnerContainerSize();
    // Direction and bouncing are applied as their keys turn up, while the two sides are collected
    // and set once after the loop. If a key appears twice, the last one wins. For a view at 200 by
    // 300, a lone innerWidth of 500 ends as 500 by 300.
    stExpAxonNode* children = options->getChildArray(loader);
    for (int i = 0; i < options->getChildCount(); ++i)
    {
        const char* key = children[i].getName(loader);
        const std::string_view value = children[i].getValue(loader);
        if (std::strcmp(key, "innerWidth") == 0)
            inner.width = textToFloat(value);
        else if (std::strcmp(key, "innerHeight") == 0)
            inner.height = textToFloat(value);
        else if (std::strcmp(key, "direction") == 0)
            scrollView->setDirection(static_cast<ax::ui::ScrollView::Direction>(textToInt(value)));
        else if (std::strcmp(key, "bounceEnable") == 0)
            scrollView->setBounceEnabled(textToBool(value));
    }
    scrollView->setInnerContainerSize(inner);
}

} // namespace axstudio
