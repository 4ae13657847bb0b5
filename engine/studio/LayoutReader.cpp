/*
 * Builds layout panels from three sources: editor XML compiled into a FlatBuffers table, JSON, and
 * the binary node tree. For XML, attributes and elements are gathered in a PanelXml, which is then
 * written in two groups of fields; the helpers for this also serve the scroll view and list view
 * tables. When such a table is applied, the background comes first, the common widget options
 * second and the size last, so that the file's size prevails. The JSON and binary paths set an
 * existing widget directly, with fallbacks of their own for absent keys.
 */
#include "engine/studio/LayoutReader.h"

#include "engine/base/Director.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/ReaderConventions.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "engine/ui/PageView.h"
#include "engine/ui/ScrollView.h"

#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cstring>

namespace axstudio
{

namespace
{

// The one reader, created on first use and owned here until destroyInstance deletes it.
LayoutReader* layoutReaderInstance = nullptr;

// Fills the channels in the order red, green, blue. A missing attribute leaves its channel as the
// caller set it, and the cast keeps the low eight bits, so 300 is stored as 44.
void layoutReaderColorFromXml(const pugi::xml_node& element, uint8_t (&color)[3])
{
    for (const pugi::xml_attribute& attribute : element.attributes())
    {
        const char* name = attribute.name();
        if (std::strcmp(name, "R") == 0)
            color[0] = static_cast<uint8_t>(xml::toInt(attribute.value()));
        else if (std::strcmp(name, "G") == 0)
            color[1] = static_cast<uint8_t>(xml::toInt(attribute.value()));
        else if (std::strcmp(name, "B") == 0)
            color[2] = static_cast<uint8_t>(xml::toInt(attribute.value()));
    }
}

// The attribute names are parameters because a size uses X and Y while the gradient vector uses
// ScaleX and ScaleY. A missing attribute leaves its half of the pair unchanged.
void layoutReaderPairFromXml(const pugi::xml_node& element, const char* xName, const char* yName,
                             float (&pair)[2])
{
    for (const pugi::xml_attribute& attribute : element.attributes())
    {
        if (std::strcmp(attribute.name(), xName) == 0)
            pair[0] = xml::toFloat(attribute.value());
        else if (std::strcmp(attribute.name(), yName) == 0)
            pair[1] = xml::toFloat(attribute.value());
    }
}

// Alpha is dropped, as opacity is set separately. The pointer must not be null; callers test it
// first.
ax::Color3B layoutReaderColorOf(const fbs::ArgbColor* color)
{
    return ax::Color3B(color->r(), color->g(), color->b());
}

// The JSON form's background colours when the keys are absent, by the widget's class.
struct LayoutJsonColors
{
    // Red, green and blue. There is no entry for the gradient's start colour, whose fallback is
    // white for every class.
    int single[3];
    int end[3];
};

// The tests go from the most derived class to the least: a PageView is a ListView and a ListView
// is a ScrollView, so testing for ScrollView first would give all three its colours.
LayoutJsonColors layoutReaderDefaultColors(ax::ui::Widget* widget)
{
    if (dynamic_cast<ax::ui::PageView*>(widget) != nullptr)
        return {{150, 150, 100}, {255, 150, 100}};
    if (dynamic_cast<ax::ui::ListView*>(widget) != nullptr)
        return {{150, 150, 255}, {150, 150, 255}};
    if (dynamic_cast<ax::ui::ScrollView*>(widget) != nullptr)
        return {{255, 150, 100}, {255, 150, 100}};
    return {{150, 200, 255}, {150, 200, 255}};
}

} // namespace

LayoutReader* LayoutReader::getInstance()
{
    if (layoutReaderInstance == nullptr)
        layoutReaderInstance = new LayoutReader();
    return layoutReaderInstance;
}

void LayoutReader::destroyInstance()
{
    delete layoutReaderInstance;
    // Lets a later getInstance make a new reader instead of returning the deleted one.
    layoutReaderInstance = nullptr;
}

ax::Object* LayoutReader::createInstance()
{
    return getInstance();
}

// Returns whether the attribute was one of the panel's, so a caller can handle the others itself.
bool LayoutReader::readPanelAttribute(PanelXml& panel, const pugi::xml_attribute& attribute)
{
    const char* name = attribute.name();
    const char* value = attribute.value();
    if (std::strcmp(name, "ClipAble") == 0)
        panel.clipEnabled = xml::isTrue(value);
    else if (std::strcmp(name, "ComboBoxIndex") == 0)
        panel.colorType = xml::toInt(value);
    else if (std::strcmp(name, "BackColorAlpha") == 0)
        panel.bgColorOpacity = static_cast<uint8_t>(xml::toInt(value));
    else if (std::strcmp(name, "Scale9Enable") == 0)
    {
        // A true value switches the flag on, and any other value leaves it as it was.
        if (xml::isTrue(value))
            panel.scale9Enabled = true;
    }
    else if (std::strcmp(name, "Scale9OriginX") == 0)
        panel.capInsets[0] = xml::toFloat(value);
    else if (std::strcmp(name, "Scale9OriginY") == 0)
        panel.capInsets[1] = xml::toFloat(value);
    else if (std::strcmp(name, "Scale9Width") == 0)
        panel.capInsets[2] = xml::toFloat(value);
    else if (std::strcmp(name, "Scale9Height") == 0)
        panel.capInsets[3] = xml::toFloat(value);
    else
        return false;
    return true;
}

// Returns whether the element was one of the panel's. The attributes must have been read before,
// because Size is taken only when scale-9 is on; otherwise it matches no branch and the result is
// false.
bool LayoutReader::readPanelElement(PanelXml& panel, const pugi::xml_node& element,
                                    flatbuffers::FlatBufferBuilder* builder)
{
    const char* name = element.name();
    if (panel.scale9Enabled && std::strcmp(name, "Size") == 0)
        layoutReaderPairFromXml(element, "X", "Y", panel.scale9Size);
    else if (std::strcmp(name, "SingleColor") == 0)
        layoutReaderColorFromXml(element, panel.bgColor);
    else if (std::strcmp(name, "FirstColor") == 0)
        layoutReaderColorFromXml(element, panel.bgStartColor);
    else if (std::strcmp(name, "EndColor") == 0)
        layoutReaderColorFromXml(element, panel.bgEndColor);
    else if (std::strcmp(name, "ColorVector") == 0)
        layoutReaderPairFromXml(element, "ScaleX", "ScaleY", panel.colorVector);
    else if (std::strcmp(name, "FileData") == 0)
        panel.backGroundImageData = createResourceFromXml(element, builder, true).o;
    else
        return false;
    return true;
}

// Zero is FlatBuffers' null offset and means that no FileData element gave a reference; one is
// then made from an empty node. This may build a table of its own, so it must be called before the
// panel's table builder opens.
uint32_t LayoutReader::panelImageReference(const PanelXml& panel, flatbuffers::FlatBufferBuilder* builder)
{
    if (panel.backGroundImageData != 0)
        return panel.backGroundImageData;
    return createResourceFromXml(pugi::xml_node(), builder, false).o;
}

// Adds the panel's larger fields, with both offsets already finished by the caller. One-byte
// fields are left to addPanelNarrowFields: adding fields from large to small keeps padding down,
// and the split lets a caller put fields of its own between the two groups.
template <typename TableBuilder>
void LayoutReader::addPanelWideFields(TableBuilder& table, const PanelXml& panel, uint32_t nodeOptions,
                                      uint32_t image)
{
    const fbs::FloatPair scale9Size(panel.scale9Size[0], panel.scale9Size[1]);
    const fbs::FloatRect capInsets(panel.capInsets[0], panel.capInsets[1], panel.capInsets[2],
                                   panel.capInsets[3]);
    const fbs::FloatPair colorVector(panel.colorVector[0], panel.colorVector[1]);
    // The colours are stored opaque; the background's transparency travels separately in
    // bgColorOpacity.
    const fbs::ArgbColor bgColor(255, panel.bgColor[0], panel.bgColor[1], panel.bgColor[2]);
    const fbs::ArgbColor bgStartColor(255, panel.bgStartColor[0], panel.bgStartColor[1],
                                      panel.bgStartColor[2]);
    const fbs::ArgbColor bgEndColor(255, panel.bgEndColor[0], panel.bgEndColor[1], panel.bgEndColor[2]);
    table.add_scale9Size(&scale9Size);
    table.add_capInsets(&capInsets);
    table.add_colorVector(&colorVector);
    table.add_colorType(panel.colorType);
    table.add_bgEndColor(&bgEndColor);
    table.add_bgStartColor(&bgStartColor);
    table.add_bgColor(&bgColor);
    table.add_backGroundImageData(flatbuffers::Offset<fbs::FileReference>(image));
    // The offsets come in as plain numbers and get their table type back here.
    table.add_nodeOptions(flatbuffers::Offset<fbs::NodeOptions>(nodeOptions));
}

// Adds the one-byte fields. Call it after addPanelWideFields on the same builder and before
// Finish.
template <typename TableBuilder>
void LayoutReader::addPanelNarrowFields(TableBuilder& table, const PanelXml& panel)
{
    table.add_backGroundScale9Enabled(panel.scale9Enabled);
    table.add_bgColorOpacity(panel.bgColorOpacity);
    table.add_clipEnabled(panel.clipEnabled);
}

// The three tables that begin with the panel's fields.
template void LayoutReader::addPanelWideFields(fbs::LayoutOptionsBuilder&, const PanelXml&, uint32_t,
                                               uint32_t);
// The template bodies are in this source file, so other source files can link only to the
// instantiations listed here. A further table type needs a line for each of the two templates.
template void LayoutReader::addPanelWideFields(fbs::ScrollViewOptionsBuilder&, const PanelXml&, uint32_t,
                                               uint32_t);
template void LayoutReader::addPanelWideFields(fbs::ListViewOptionsBuilder&, const PanelXml&, uint32_t,
                                               uint32_t);
template void LayoutReader::addPanelNarrowFields(fbs::LayoutOptionsBuilder&, const PanelXml&);
template void LayoutReader::addPanelNarrowFields(fbs::ScrollViewOptionsBuilder&, const PanelXml&);
template void LayoutReader::addPanelNarrowFields(fbs::ListViewOptionsBuilder&, const PanelXml&);

flatbuffers::Offset<flatbuffers::Table>
LayoutReader::createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder)
{
    // Finished first, because a FlatBufferBuilder cannot start one table while another is open.
    const auto nodeOptions = WidgetReader::getInstance()->createOptionsFromXml(objectData, builder);
    PanelXml panel;
    // All attributes come before any element, since readPanelElement needs to know whether scale-9
    // is on. The result is ignored: attributes that are not the panel's are skipped.
    for (const pugi::xml_attribute& attribute : objectData.attributes())
        readPanelAttribute(panel, attribute);
    for (const pugi::xml_node& child : objectData.children())
    {
        if (child.type() == pugi::node_element)
            readPanelElement(panel, child, builder);
    }
    const uint32_t image = panelImageReference(panel, builder);
    // From here to Finish nothing else may be created in the builder; the common options and the
    // image reference are complete by now.
    fbs::LayoutOptionsBuilder table(*builder);
    addPanelWideFields(table, panel, nodeOptions.o, image);
    addPanelNarrowFields(table, panel);
    return flatbuffers::Offset<flatbuffers::Table>(table.Finish().o);
}

// Sets everything but the size and the remaining common options. Structs absent from the table are
// skipped, so the layout keeps its present value for them, while absent scalars read as their
// schema defaults.
void LayoutReader::applyPanelBackground(ax::ui::Layout* layout, const fbs::LayoutOptions* options)
{
    layout->setClippingEnabled(options->clipEnabled());
    layout->setBackGroundImageScale9Enabled(options->backGroundScale9Enabled());
    if (const fbs::FloatPair* vector = options->colorVector())
        layout->setBackGroundColorVector(ax::Vec2(vector->x(), vector->y()));
    layout->setBackGroundColorType(static_cast<ax::ui::Layout::BackGroundColorType>(options->colorType()));
    // The two overloads set different things, the gradient's two ends here and the single colour
    // below. The colour type decides which is shown, so both can be set. A gradient needs both
    // ends, and one alone is ignored.
    if (options->bgStartColor() != nullptr && options->bgEndColor() != nullptr)
        layout->setBackGroundColor(layoutReaderColorOf(options->bgStartColor()),
                                   layoutReaderColorOf(options->bgEndColor()));
    if (const fbs::ArgbColor* color = options->bgColor())
        layout->setBackGroundColor(layoutReaderColorOf(color));
    layout->setBackGroundColorOpacity(options->bgColorOpacity());
    applyResourceImage(
        options->backGroundImageData(), [layout](std::string_view path, int32_t type)
        { layout->setBackGroundImage(path, static_cast<ax::ui::Widget::TextureResType>(type)); });
    // Colour and opacity sit in the common options, not in the panel's own fields.
    if (const fbs::NodeOptions* common = options->nodeOptions())
    {
        if (const fbs::ArgbColor* color = common->color())
            layout->setColor(layoutReaderColorOf(color));
        layout->setOpacity(common->alpha());
    }
}

// Must run after the common options are applied, so that the size chosen here is the one that
// stays. With scale-9 on, scale9Size decides and the common size is not looked at; a scale9Size of
// 300 by 200 wins over a common size of 100 by 100.
void LayoutReader::applyPanelSize(ax::ui::Layout* layout, const fbs::LayoutOptions* options)
{
    if (options->backGroundScale9Enabled())
    {
        if (const fbs::FloatRect* insets = options->capInsets())
            layout->setBackGroundImageCapInsets(
                ax::Rect(insets->x(), insets->y(), insets->width(), insets->height()));
        if (const fbs::FloatPair* size = options->scale9Size())
            layout->setContentSize(ax::Size(size->x(), size->y()));
        return;
    }
    const fbs::NodeOptions* common = options->nodeOptions();
    // A layout that ignores the content size works out its own, so the file's size is not forced
    // on it.
    if (common == nullptr || layout->isIgnoreContentAdaptWithSize())
        return;
    if (const fbs::FloatPair* size = common->size())
        layout->setContentSize(ax::Size(size->x(), size->y()));
}

void LayoutReader::applyOptions(ax::Node* node, const flatbuffers::Table* table)
{
    auto* layout = dynamic_cast<ax::ui::Layout*>(node);
    // The cast gives null for a null node as well as for one that is not a layout.
    if (layout == nullptr || table == nullptr)
        return;
    // The cast is unchecked, so the table must hold the panel's fields in the panel's slots.
    const auto* options = optionsAs<fbs::LayoutOptions>(table);
    applyPanelBackground(layout, options);
    const fbs::NodeOptions* common = options->nodeOptions();
    // Absent common options are replaced by a table without fields, so WidgetReader still runs and
    // reads defaults.
    WidgetReader::getInstance()->applyOptions(layout, common ? asTable(common) : emptyOptionsTable());
    applyPanelSize(layout, options);
}

ax::Node* LayoutReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    ax::ui::Layout* layout = ax::ui::Layout::create();
    // With null options the new layout is returned as it was created.
    if (layout != nullptr)
        applyOptions(layout, options);
    return layout;
}

bool LayoutReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyTable<fbs::LayoutOptions>(verifier, options);
}

// Fills an existing layout from JSON. The common options go first, so the size and background set
// below replace whatever those set.
void LayoutReader::applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    auto* layout = dynamic_cast<ax::ui::Layout*>(widget);
    if (layout == nullptr)
        return;
    WidgetReader::applyJsonOptions(widget, options);
    DictionaryHelper* json = DictionaryHelper::getInstance();
    // A layout that adapts to the screen takes the window's size, and its width and height keys
    // are not read.
    if (json->checkObjectExist(options, "adaptScreen") && json->getBoolValue(options, "adaptScreen"))
        layout->setContentSize(ax::Director::getInstance()->getWinSize());
    else
        layout->setContentSize(
            ax::Size(json->getFloatValue(options, "width"), json->getFloatValue(options, "height")));
    layout->setClippingEnabled(json->getBoolValue(options, "clipAble"));
    const bool scale9 = json->getBoolValue(options, "backGroundScale9Enable");
    layout->setBackGroundImageScale9Enabled(scale9);

    const LayoutJsonColors defaults = layoutReaderDefaultColors(widget);
    // Reads one channel or opacity with a fallback for an absent key. The cast keeps the low eight
    // bits, so 256 becomes 0.
    auto byte = [&](const char* key, int fallback)
    { return static_cast<uint8_t>(json->getIntValue(options, key, fallback)); };
    // Each channel falls back on its own: a page view that gives only a bgColorR of 10 gets (10,
    // 150, 100).
    const ax::Color3B single(byte("bgColorR", defaults.single[0]), byte("bgColorG", defaults.single[1]),
                             byte("bgColorB", defaults.single[2]));
    const ax::Color3B start(byte("bgStartColorR", 255), byte("bgStartColorG", 255),
                            byte("bgStartColorB", 255));
    const ax::Color3B end(byte("bgEndColorR", defaults.end[0]), byte("bgEndColorG", defaults.end[1]),
                          byte("bgEndColorB", defaults.end[2]));
    // With vectorY absent the gradient's vector points downwards, at -0.5.
    layout->setBackGroundColorVector(
        ax::Vec2(json->getFloatValue(options, "vectorX"), json->getFloatValue(options, "vectorY", -0.5f)));
    const uint8_t opacity = byte("bgColorOpacity", 100);
    layout->setBackGroundColorType(
        static_cast<ax::ui::Layout::BackGroundColorType>(json->getIntValue(options, "colorType", 1)));
    layout->setBackGroundColor(start, end);
    layout->setBackGroundColor(single);
    layout->setBackGroundColorOpacity(opacity);

    const ax::JsonValue& image = json->getSubDictionary(options, "backGroundImageData");
    const int imageType = json->getIntValue(image, "resourceType");
    layout->setBackGroundImage(resolveResourcePath(image, "path", imageType),
                               static_cast<ax::ui::Widget::TextureResType>(imageType));
    // Cap insets mean something only for a scale-9 image, so their keys are read only then.
    if (scale9)
        layout->setBackGroundImageCapInsets(capInsetsFromJson(options));
    // Without the key the layout keeps the type it already has.
    if (json->checkObjectExist(options, "layoutType"))
        layout->setLayoutType(static_cast<ax::ui::Layout::Type>(json->getIntValue(options, "layoutType")));
    // The widget's own colour and opacity keys also tint the background image; the fallbacks,
    // white and 255, leave it unchanged.
    layout->setBackGroundImageColor(
        ax::Color3B(byte("colorR", 255), byte("colorG", 255), byte("colorB", 255)));
    layout->setBackGroundImageOpacity(byte("opacity", 255));
    applyJsonColorOptions(widget, options);
}

// Fills an existing layout from its binary member nodes. The members may come in any order, so
// values that belong together, such as the three channels of a colour, are gathered in locals and
// applied after the loop.
void LayoutReader::applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options)
{
    auto* layout = dynamic_cast<ax::ui::Layout*>(widget);
    if (layout == nullptr || loader == nullptr || options == nullptr)
        return;
    WidgetReader::applyBinaryOptions(widget, loader, options);
    // Opens the stretch that applyBasicProperties closes. In between, values such as
    // pendingAdaptScreen are kept outside this method, so one widget must be finished before the
    // next is started.
    captureBasicProperties(widget);

    // A colour without keys ends up black here, unlike the JSON form, whose fallbacks depend on
    // the widget's class.
    uint8_t single[3] = {0, 0, 0};
    uint8_t start[3] = {0, 0, 0};
    uint8_t end[3] = {0, 0, 0};
    ax::Vec2 vector(0.0f, 0.0f);
    ax::Rect insets;
    int layoutType = 0;
    // Starts from the layout's present opacity, so a file without bgColorOpacity leaves it
    // unchanged.
    uint8_t opacity = layout->getBackGroundColorOpacity();

    stExpAxonNode* children = options->getChildArray(loader);
    for (int i = 0; i < options->getChildCount(); ++i)
    {
        stExpAxonNode* child = children + i;
        // The first helper to accept the key ends the search, so the tests below see only keys
        // that none of the three took.
        if (applyCommonBinaryKey(widget, loader, child) || applyColorBinaryKey(widget, loader, child) ||
            gatherCapInsetsBinaryKey(loader, child, insets))
            continue;
        const char* key = child->getName(loader);
        const std::string_view value = child->getValue(loader);
        auto is = [key](const char* wanted) { return std::strcmp(key, wanted) == 0; };
        // Matches a prefix followed by exactly one of R, G or B and stores the value in that
        // channel. For the prefix bgColor, the key bgColorG has G at index 7 and then its end, so
        // color[1] is set; bgColorOpacity has another letter at index 8, is refused, and reaches
        // its own test further down.
        auto channel = [&](const char* prefix, uint8_t(&color)[3])
        {
            const size_t length = std::strlen(prefix);
            // The order of the tests matters: a key equal to the prefix stops at key[length], so
            // key[length + 1] is never read past the end. It also keeps the terminating zero from
            // strchr, which would find it at the end of the channel string.
            if (std::strncmp(key, prefix, length) != 0 || key[length] == 0 || key[length + 1] != 0)
                return false;
            const char* channels = "RGB";
            const char* found = std::strchr(channels, key[length]);
            if (found == nullptr)
                return false;
            // The distance from the start of the string is the channel's index: 0 for R, 1 for G,
            // 2 for B.
            color[found - channels] = static_cast<uint8_t>(textToInt(value));
            return true;
        };
        if (is("adaptScreen"))
            pendingAdaptScreen = textToBool(value);
        else if (is("clipAble"))
            layout->setClippingEnabled(textToBool(value));
        else if (is("backGroundScale9Enable"))
            layout->setBackGroundImageScale9Enabled(textToBool(value));
        else if (channel("bgColor", single) || channel("bgStartColor", start) || channel("bgEndColor", end))
            continue;
        else if (is("vectorX"))
            vector.x = textToFloat(value);
        else if (is("vectorY"))
            vector.y = textToFloat(value);
        else if (is("bgColorOpacity"))
            opacity = static_cast<uint8_t>(textToInt(value));
        else if (is("colorType"))
            layout->setBackGroundColorType(
                static_cast<ax::ui::Layout::BackGroundColorType>(textToInt(value)));
        else if (is("backGroundImageData"))
        {
            // A negative type leaves the background image as it is, and no path is resolved.
            const int type = resourceTypeOf(loader, child);
            if (type >= 0)
                layout->setBackGroundImage(resolveResourcePath(loader, child, type),
                                           static_cast<ax::ui::Widget::TextureResType>(type));
        }
        else if (is("layoutType"))
            layoutType = textToInt(value);
    }

    // The gradient's ends and the single colour are set by separate overloads; the colour type
    // read in the loop decides which is shown.
    layout->setBackGroundColor(ax::Color3B(start[0], start[1], start[2]),
                               ax::Color3B(end[0], end[1], end[2]));
    layout->setBackGroundColor(ax::Color3B(single[0], single[1], single[2]));
    layout->setBackGroundColorVector(vector);
    layout->setBackGroundColorOpacity(opacity);
    // The background image is tinted with the widget's own colour and opacity, which is why this
    // waits until all members have been read.
    layout->setBackGroundImageColor(pendingColor);
    layout->setBackGroundImageOpacity(pendingOpacity);
    // Asked of the layout after the loop, since the scale-9 key may follow the inset keys. Without
    // scale-9 the gathered insets are dropped.
    if (layout->isBackGroundImageScale9Enabled())
        layout->setBackGroundImageCapInsets(insets);
    // Set in every case: without a layoutType key the type becomes 0, whereas the JSON form leaves
    // it alone.
    layout->setLayoutType(static_cast<ax::ui::Layout::Type>(layoutType));
    applyBasicProperties(widget);
}

} // namespace axstudio
