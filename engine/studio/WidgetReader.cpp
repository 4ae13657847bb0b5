/*
 * Applies stored properties to a widget from three sources: a flatbuffers options table, a JSON
 * object, or the key and value members of a binary document. The table and JSON paths set the
 * widget directly. The binary path meets its members one at a time, so it collects paired values
 * in the pending fields: captureBasicProperties starts them, the key handlers overwrite them, and
 * applyBasicProperties writes them to the widget. Those fields belong to the reader object, which
 * getInstance shares, so one widget has to be finished before the next is started. The remaining
 * helpers resolve image paths and cap insets for both JSON and binary options.
 */
#include "engine/studio/WidgetReader.h"

#include "engine/base/Director.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/ComExtensionData.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/NodeReader.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/Widget.h"

#include <rapidjson/document.h>

#include <cstring>

namespace axstudio
{

namespace
{

WidgetReader* widgetReaderInstance = nullptr;

// The converters take views of texts that may not end in a zero.
int widgetReaderTextToInt(std::string_view text)
{
    return xml::toInt(std::string(text).c_str());
}

float widgetReaderTextToFloat(std::string_view text)
{
    return xml::toFloat(std::string(text).c_str());
}

} // namespace

// textToBool goes through the textToInt member at call time, so replacing that converter changes
// both. Only the number 1 is true; a text that converts to 2 reads as false. The lambda holds
// this, so a copied reader would still call the converter of the original.
WidgetReader::WidgetReader()
    : textToInt(&widgetReaderTextToInt),
      textToBool([this](std::string_view text) { return textToInt(text) == 1; }),
      textToFloat(&widgetReaderTextToFloat)
{
}

WidgetReader* WidgetReader::getInstance()
{
    if (widgetReaderInstance == nullptr)
        widgetReaderInstance = new WidgetReader();
    return widgetReaderInstance;
}

// Clearing the pointer lets the next getInstance build a fresh reader. Pointers obtained earlier
// dangle after this call.
void WidgetReader::destroyInstance()
{
    delete widgetReaderInstance;
    widgetReaderInstance = nullptr;
}

// Gives the shared reader, not a new object. The caller must not delete it, since the static
// pointer would keep referring to it.
ax::Object* WidgetReader::createInstance()
{
    return getInstance();
}

// Widgets are stored with the same table as plain nodes, which is why applyOptions and
// verifyOptions both treat the table as NodeOptions.
flatbuffers::Offset<flatbuffers::Table>
WidgetReader::createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder)
{
    return NodeReader::createNodeOptionsFromXml(objectData, builder, true);
}

// A node that is not a widget, or a null table, is left untouched. Scalar fields are applied even
// when they are absent from the table, with their schema defaults, while size, position, scale,
// skew, colour and anchor are pointers that are null when absent and then keep the widget's
// present value.
void WidgetReader::applyOptions(ax::Node* node, const flatbuffers::Table* table)
{
    auto* widget = dynamic_cast<ax::ui::Widget*>(node);
    if (widget == nullptr || table == nullptr)
        return;
    const auto* options = optionsAs<fbs::NodeOptions>(table);

    // Every step runs whatever its value: later steps rely on the order (the stored size is
    // applied after the ignore-size flag was switched off again).
    widget->setCascadeColorEnabled(options->cascadeColorEnabled());
    widget->setCascadeOpacityEnabled(options->cascadeOpacityEnabled());
    // The anchor starts at the lower left corner and is replaced further down only if the table
    // stores one. Without a stored anchor the widget ends at (0, 0), not at the anchor it was
    // created with.
    widget->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
    widget->setUnifySizeEnabled(true);
    // The stored flag takes effect only while unify-size is on. The flag always ends as false,
    // even for options with ignoreSize set.
    widget->ignoreContentAdaptWithSize(options->ignoreSize());
    widget->setUnifySizeEnabled(false);
    widget->setLayoutComponentEnabled(true);
    widget->ignoreContentAdaptWithSize(false);
    if (const fbs::FloatPair* size = options->size())
        widget->setContentSize(ax::Size(size->x(), size->y()));
    widget->setTag(options->tag());
    widget->setActionTag(options->actionTag());
    if (ComExtensionData* extension = ComExtensionData::create())
    {
        extension->setCustomProperty(textOf(options->customProperty()));
        extension->setActionTag(options->actionTag());
        // A widget may already carry this component, for example when options are applied a second
        // time. Removing it first lets the new data take its place under the same name.
        if (widget->getComponent(ComExtensionData::kComponentName) != nullptr)
            widget->removeComponent(ComExtensionData::kComponentName);
        widget->addComponent(extension);
    }
    widget->setTouchEnabled(options->touchEnabled());
    widget->setName(textOf(options->name()));
    if (const fbs::FloatPair* position = options->position())
        widget->setPosition(ax::Vec2(position->x(), position->y()));
    if (const fbs::FloatPair* scale = options->scale())
    {
        widget->setScaleX(scale->x());
        widget->setScaleY(scale->y());
    }
    if (const fbs::FloatPair* skew = options->rotationSkew())
    {
        widget->setRotationSkewX(skew->x());
        widget->setRotationSkewY(skew->y());
    }
    widget->setVisible(options->visible());
    widget->setLocalZOrder(options->zOrder());
    if (const fbs::ArgbColor* color = options->color())
        widget->setColor(ax::Color3B(color->r(), color->g(), color->b()));
    widget->setOpacity(options->alpha());
    if (const fbs::FloatPair* anchorPoint = options->anchorPoint())
        widget->setAnchorPoint(ax::Vec2(anchorPoint->x(), anchorPoint->y()));
    widget->setFlippedX(options->flipX());
    widget->setFlippedY(options->flipY());
    widget->setCallbackType(textOf(options->callBackType()));
    widget->setCallbackName(textOf(options->callBackName()));
    // Runs last, on a widget that already has its stored size, position and anchor.
    applyLayoutComponentOptions(widget, options);
}

// Null options are replaced by an empty table, because applyOptions would return on null and skip
// the defaults. Going through getInstance applies exactly the common widget part, whichever reader
// calls this.
void WidgetReader::applyCommonOptions(ax::Node* node, const fbs::NodeOptions* common)
{
    getInstance()->applyOptions(node, common != nullptr ? asTable(common) : emptyOptionsTable());
}

void WidgetReader::applyLayoutComponentOptions(ax::Node* node, const fbs::NodeOptions* options)
{
    if (options != nullptr)
        NodeReader::applyLayoutComponent(node, options->layoutComponent());
}

// With null options the result is still a valid widget, just as create() made it.
ax::Node* WidgetReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    ax::ui::Widget* widget = ax::ui::Widget::create();
    applyOptions(widget, options);
    return widget;
}

bool WidgetReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyTable<fbs::NodeOptions>(verifier, options);
}

// Most keys are applied even when absent, using the default of the dictionary helper, so this
// resets a widget rather than merging into it. "ignoreSize", "visible" and "layoutParameter" are
// the exceptions: without them the widget keeps what it has. Colour, opacity, anchor and flipping
// are not touched here and need a call to applyJsonColorOptions.
void WidgetReader::applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    if (widget == nullptr)
        return;
    DictionaryHelper* json = DictionaryHelper::getInstance();
    if (json->checkObjectExist(options, "ignoreSize"))
        widget->ignoreContentAdaptWithSize(json->getBoolValue(options, "ignoreSize"));
    widget->setSizeType(static_cast<ax::ui::Widget::SizeType>(json->getIntValue(options, "sizeType")));
    widget->setPositionType(
        static_cast<ax::ui::Widget::PositionType>(json->getIntValue(options, "positionType")));
    widget->setSizePercent(
        ax::Vec2(json->getFloatValue(options, "sizePercentX"), json->getFloatValue(options, "sizePercentY")));
    widget->setPositionPercent(ax::Vec2(json->getFloatValue(options, "positionPercentX"),
                                        json->getFloatValue(options, "positionPercentY")));
    ax::Size size(json->getFloatValue(options, "width"), json->getFloatValue(options, "height"));
    // The window size replaces the stored one completely: a stored 200 x 100 with adaptScreen true
    // in a 960 x 640 window gives 960 x 640.
    if (json->checkObjectExist(options, "adaptScreen") && json->getBoolValue(options, "adaptScreen"))
        size = ax::Director::getInstance()->getWinSize();
    widget->setContentSize(size);
    widget->setTag(json->getIntValue(options, "tag"));
    widget->setActionTag(json->getIntValue(options, "actiontag"));
    widget->setTouchEnabled(json->getBoolValue(options, "touchAble"));
    widget->setName(json->getStringValue(options, "name", "default"));
    widget->setPosition(ax::Vec2(json->getFloatValue(options, "x"), json->getFloatValue(options, "y")));
    // The explicit default of 1 keeps a widget without scale keys at its natural size.
    widget->setScaleX(json->getFloatValue(options, "scaleX", 1.0f));
    widget->setScaleY(json->getFloatValue(options, "scaleY", 1.0f));
    widget->setRotation(json->getFloatValue(options, "rotation"));
    if (json->checkObjectExist(options, "visible"))
        widget->setVisible(json->getBoolValue(options, "visible"));
    widget->setLocalZOrder(json->getIntValue(options, "ZOrder"));

    // This return ends the method for widgets without layout data, so a new option that must apply
    // to every widget belongs above it.
    if (!json->checkObjectExist(options, "layoutParameter"))
        return;
    const ax::JsonValue& layout = json->getSubDictionary(options, "layoutParameter");
    ax::ui::LayoutParameter* parameter = nullptr;
    // Type 1 is linear and 2 is relative. Any other number returns before the margin is read and
    // leaves the present layout parameter in place.
    switch (json->getIntValue(layout, "type"))
    {
    case 1:
    {
        auto* linear = ax::ui::LinearLayoutParameter::create();
        linear->setGravity(
            static_cast<ax::ui::LinearLayoutParameter::LinearGravity>(json->getIntValue(layout, "gravity")));
        parameter = linear;
        break;
    }
    case 2:
    {
        auto* relative = ax::ui::RelativeLayoutParameter::create();
        const char* relativeName = json->getStringValue(layout, "relativeName");
        const char* relativeToName = json->getStringValue(layout, "relativeToName");
        // Without a default argument getStringValue can give null, and neither a string nor a view
        // may be built from null, so both names fall back to empty text.
        relative->setRelativeName(relativeName != nullptr ? relativeName : "");
        relative->setRelativeToWidgetName(relativeToName != nullptr ? relativeToName : "");
        relative->setAlign(
            static_cast<ax::ui::RelativeLayoutParameter::RelativeAlign>(json->getIntValue(layout, "align")));
        parameter = relative;
        break;
    }
    default:
        return;
    }
    if (parameter == nullptr)
        return;
    parameter->setMargin(ax::ui::Margin(
        json->getFloatValue(layout, "marginLeft"), json->getFloatValue(layout, "marginTop"),
        json->getFloatValue(layout, "marginRight"), json->getFloatValue(layout, "marginDown")));
    widget->setLayoutParameter(parameter);
}

// Opacity changes only if its key exists, but the colour is always set, and a missing channel
// counts as 255. A file without colour keys therefore turns the widget white.
void WidgetReader::applyJsonColorOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    if (widget == nullptr)
        return;
    DictionaryHelper* json = DictionaryHelper::getInstance();
    if (json->checkObjectExist(options, "opacity"))
        widget->setOpacity(static_cast<uint8_t>(json->getIntValue(options, "opacity")));
    widget->setColor(ax::Color3B(static_cast<uint8_t>(json->getIntValue(options, "colorR", 255)),
                                 static_cast<uint8_t>(json->getIntValue(options, "colorG", 255)),
                                 static_cast<uint8_t>(json->getIntValue(options, "colorB", 255))));
    const bool hasX = json->checkObjectExist(options, "anchorPointX");
    const bool hasY = json->checkObjectExist(options, "anchorPointY");
    // Each axis is independent: with the anchor at (0.5, 0.5) and only anchorPointX stored as 0,
    // the result is (0, 0.5).
    if (hasX || hasY)
    {
        const ax::Vec2 current = widget->getAnchorPoint();
        widget->setAnchorPoint(ax::Vec2(hasX ? json->getFloatValue(options, "anchorPointX") : current.x,
                                        hasY ? json->getFloatValue(options, "anchorPointY") : current.y));
    }
    const bool flipX = json->getBoolValue(options, "flipX");
    const bool flipY = json->getBoolValue(options, "flipY");
    widget->setFlippedX(flipX);
    widget->setFlippedY(flipY);
}

// Has to run before any key is read. Position, opacity and anchor start from the widget, so a key
// that is absent keeps its value: a widget at (10, 20) whose options hold only "x" as 50 ends at
// (50, 20).
void WidgetReader::captureBasicProperties(ax::ui::Widget* widget)
{
    pendingPosition = widget->getPosition();
    // Colour is the exception and starts from white instead of the widget's own colour, so missing
    // channels end as 255, as in the JSON form.
    pendingColor = ax::Color3B(255, 255, 255);
    widget->setColor(pendingColor);
    pendingOpacity = widget->getOpacity();
    pendingAnchorPoint = widget->getAnchorPoint();
}

// Second half of the pair with captureBasicProperties, to be called once all members are read.
// Values such as x and y arrive as separate members while the setters take both at once, hence the
// delay.
void WidgetReader::applyBasicProperties(ax::ui::Widget* widget)
{
    widget->setPositionPercent(pendingPositionPercent);
    widget->setSizePercent(pendingSizePercent);
    if (pendingAdaptScreen)
    {
        const ax::Size& window = ax::Director::getInstance()->getWinSize();
        pendingWidth = window.width;
        pendingHeight = window.height;
    }
    widget->setColor(pendingColor);
    widget->setOpacity(pendingOpacity);
    // "ignoreSize" is applied as soon as its key is read, so the flag is final here. A widget that
    // sizes itself by its content does not get the stored width and height.
    if (!widget->isIgnoreContentAdaptWithSize())
        widget->setContentSize(ax::Size(pendingWidth, pendingHeight));
    widget->setPosition(pendingPosition);
    widget->setAnchorPoint(pendingAnchorPoint);
}

// Reads the common keys only. The result of applyCommonBinaryKey is ignored, so colour, flip and
// anchor keys and unknown ones are passed over; readers that need them go through
// forEachOwnBinaryMember.
void WidgetReader::applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options)
{
    if (widget == nullptr || loader == nullptr || options == nullptr)
        return;
    captureBasicProperties(widget);
    stExpAxonNode* children = options->getChildArray(loader);
    for (int i = 0; i < options->getChildCount(); ++i)
        applyCommonBinaryKey(widget, loader, children + i);
    applyBasicProperties(widget);
}

// Returns true when the key was recognised, so a caller can offer the member to the next handler
// on false. Single values go straight to the widget, but size, position and their percentages only
// reach the pending fields and have no effect until applyBasicProperties runs. An empty name
// becomes "default", the same name the JSON form uses when the key is missing.
bool WidgetReader::applyCommonBinaryKey(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* child)
{
    const char* key = child->getName(loader);
    const std::string_view value = child->getValue(loader);
    auto is = [key](const char* wanted) { return std::strcmp(key, wanted) == 0; };
    if (is("ignoreSize"))
        widget->ignoreContentAdaptWithSize(textToBool(value));
    else if (is("sizeType"))
        widget->setSizeType(static_cast<ax::ui::Widget::SizeType>(textToInt(value)));
    else if (is("positionType"))
        widget->setPositionType(static_cast<ax::ui::Widget::PositionType>(textToInt(value)));
    else if (is("sizePercentX"))
        pendingSizePercent.x = textToFloat(value);
    else if (is("sizePercentY"))
        pendingSizePercent.y = textToFloat(value);
    else if (is("positionPercentX"))
        pendingPositionPercent.x = textToFloat(value);
    else if (is("positionPercentY"))
        pendingPositionPercent.y = textToFloat(value);
    else if (is("width"))
        pendingWidth = textToFloat(value);
    else if (is("height"))
        pendingHeight = textToFloat(value);
    else if (is("tag"))
        widget->setTag(textToInt(value));
    else if (is("actiontag"))
        widget->setActionTag(textToInt(value));
    else if (is("touchAble"))
        widget->setTouchEnabled(textToBool(value));
    else if (is("name"))
        widget->setName(value.empty() ? std::string_view("default") : value);
    else if (is("x"))
        pendingPosition.x = textToFloat(value);
    else if (is("y"))
        pendingPosition.y = textToFloat(value);
    else if (is("scaleX"))
        widget->setScaleX(textToFloat(value));
    else if (is("scaleY"))
        widget->setScaleY(textToFloat(value));
    else if (is("rotation"))
        widget->setRotation(textToFloat(value));
    else if (is("visible"))
        widget->setVisible(textToBool(value));
    else if (is("ZOrder"))
        widget->setLocalZOrder(textToInt(value));
    else if (is("layoutParameter"))
    {
        // Both kinds are created up front because "type" may be stored after the members it
        // governs. Gravity goes to the linear one, names and alignment to the relative one, and
        // the type picks between them after the loop.
        auto* linear = ax::ui::LinearLayoutParameter::create();
        auto* relative = ax::ui::RelativeLayoutParameter::create();
        int type = -1;
        ax::ui::Margin margin;
        stExpAxonNode* members = child->getChildArray(loader);
        for (int j = 0; j < child->getChildCount(); ++j)
        {
            const char* name = members[j].getName(loader);
            const std::string_view text = members[j].getValue(loader);
            auto has = [name](const char* wanted) { return std::strcmp(name, wanted) == 0; };
            if (has("type"))
                type = textToInt(text);
            else if (has("gravity"))
                linear->setGravity(
                    static_cast<ax::ui::LinearLayoutParameter::LinearGravity>(textToInt(text)));
            else if (has("relativeName"))
                relative->setRelativeName(text);
            else if (has("relativeToName"))
                relative->setRelativeToWidgetName(text);
            else if (has("align"))
                relative->setAlign(
                    static_cast<ax::ui::RelativeLayoutParameter::RelativeAlign>(textToInt(text)));
            else if (has("marginLeft"))
                margin.left = textToFloat(text);
            else if (has("marginTop"))
                margin.top = textToFloat(text);
            else if (has("marginRight"))
                margin.right = textToFloat(text);
            else if (has("marginDown"))
                margin.bottom = textToFloat(text);
        }
        linear->setMargin(margin);
        relative->setMargin(margin);
        // With gravity stored first and type 1 after it, the linear parameter is attached with
        // that gravity. A missing type stays at -1, attaches neither and leaves the widget's
        // layout parameter alone; the key still counts as handled.
        if (type == 1)
            widget->setLayoutParameter(linear);
        else if (type == 2)
            widget->setLayoutParameter(relative);
    }
    else
        return false;
    return true;
}

// Follows the same true or false contract as applyCommonBinaryKey. Flips act at once, while
// opacity, colour and anchor wait for applyBasicProperties. The casts to eight bits wrap: a stored
// 300 becomes 44.
bool WidgetReader::applyColorBinaryKey(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* child)
{
    const char* key = child->getName(loader);
    const std::string_view value = child->getValue(loader);
    auto is = [key](const char* wanted) { return std::strcmp(key, wanted) == 0; };
    if (is("opacity"))
        pendingOpacity = static_cast<uint8_t>(textToInt(value));
    else if (is("colorR"))
        pendingColor.r = static_cast<uint8_t>(textToInt(value));
    else if (is("colorG"))
        pendingColor.g = static_cast<uint8_t>(textToInt(value));
    else if (is("colorB"))
        pendingColor.b = static_cast<uint8_t>(textToInt(value));
    else if (is("flipX"))
        widget->setFlippedX(textToBool(value));
    else if (is("flipY"))
        widget->setFlippedY(textToBool(value));
    else if (is("anchorPointX"))
        pendingAnchorPoint.x = textToFloat(value);
    else if (is("anchorPointY"))
        pendingAnchorPoint.y = textToFloat(value);
    else
        return false;
    return true;
}

// Offers each member to the common, colour and cap inset handlers in turn and calls own only for
// what none of them took, so own never sees a key such as "width". With null insets the cap inset
// keys reach own as well. The options must not be null, and the caller has to put
// captureBasicProperties before this and applyBasicProperties after it.
void WidgetReader::forEachOwnBinaryMember(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options,
                                          ax::Rect* insets, const BinaryMemberHandler& own)
{
    stExpAxonNode* children = options->getChildArray(loader);
    for (int i = 0; i < options->getChildCount(); ++i)
    {
        stExpAxonNode* child = children + i;
        if (applyCommonBinaryKey(widget, loader, child) || applyColorBinaryKey(widget, loader, child) ||
            (insets != nullptr && gatherCapInsetsBinaryKey(loader, child, *insets)))
            continue;
        own(child, child->getName(loader), child->getValue(loader));
    }
}

// The callback is skipped only when the type is negative, as it is for an incomplete resource
// node. It can still receive an empty path, for instance with type 2 or a very short name, so it
// has to cope with one.
void WidgetReader::loadBinaryResource(AxonLoader* loader, stExpAxonNode* member,
                                      const std::function<void(const std::string& path, int type)>& load)
{
    const int type = resourceTypeOf(loader, member);
    if (type >= 0)
        load(resolveResourcePath(loader, member, type), type);
}

// Writes just the one field that matches the key, so whatever the caller put into the rectangle
// beforehand acts as the default for keys that are absent.
bool WidgetReader::gatherCapInsetsBinaryKey(AxonLoader* loader, stExpAxonNode* member, ax::Rect& insets)
{
    const char* key = member->getName(loader);
    float* field = nullptr;
    if (std::strcmp(key, "capInsetsX") == 0)
        field = &insets.origin.x;
    else if (std::strcmp(key, "capInsetsY") == 0)
        field = &insets.origin.y;
    else if (std::strcmp(key, "capInsetsWidth") == 0)
        field = &insets.size.width;
    else if (std::strcmp(key, "capInsetsHeight") == 0)
        field = &insets.size.height;
    else
        return false;
    *field = textToFloat(member->getValue(loader));
    return true;
}

// Missing width and height become 1 rather than an empty rectangle.
ax::Rect WidgetReader::capInsetsFromJson(const ax::JsonValue& options)
{
    DictionaryHelper* json = DictionaryHelper::getInstance();
    return ax::Rect(json->getFloatValue(options, "capInsetsX"), json->getFloatValue(options, "capInsetsY"),
                    json->getFloatValue(options, "capInsetsWidth", 1.0f),
                    json->getFloatValue(options, "capInsetsHeight", 1.0f));
}

// The type is the third child, so a node with fewer than three children gives -1, which
// loadBinaryResource takes as nothing to load.
int WidgetReader::resourceTypeOf(AxonLoader* loader, stExpAxonNode* resource)
{
    if (loader == nullptr || resource == nullptr || resource->getChildCount() < 3)
        return -1;
    return textToInt(resource->getChildArray(loader)[2].getValue(loader));
}

// Type 0 is a loose file, type 1 a sheet frame. With the file path "ui/" and the stored name
// "ok.png", type 0 gives "ui/ok.png" and type 1 gives "ok.png"; any other type, or a missing key,
// gives an empty string.
std::string WidgetReader::resolveResourcePath(const ax::JsonValue& options, const char* key, int resourceType)
{
    const char* text = DictionaryHelper::getInstance()->getStringValue(options, key);
    if (text == nullptr)
        return std::string();
    if (resourceType == 0)
        return GUIReader::getInstance()->getFilePath() + text;
    return resourceType == 1 ? std::string(text) : std::string();
}

std::string WidgetReader::resolveResourcePath(AxonLoader* loader, stExpAxonNode* resource, int resourceType)
{
    // A resource node holds path, sheet and type in that order; one with fewer loads no image.
    if (loader == nullptr || resource == nullptr || resource->getChildCount() < 3)
        return std::string();
    const std::string_view text = resource->getChildArray(loader)->getValue(loader);
    // A stored path of one or two characters counts as no image, whatever its type. The JSON
    // overload has no such limit.
    if (text.size() < 3)
        return std::string();
    if (resourceType == 0)
        return GUIReader::getInstance()->getFilePath() + std::string(text);
    return resourceType == 1 ? std::string(text) : std::string();
}

} // namespace axstudio
