/*
 * Builds a widget tree from a JSON or a binary UI document by one recursive pattern: create the
 * widget from its class name, let a widget reader apply its options, then build and attach the
 * children. When the reader was found through the widget rather than the class, the
 * "customProperty" text is parsed as JSON and handed to the parser registered for that class, in
 * both forms alike. The binary document entry also loads sprite sheets, fits the root to the
 * design size and passes the animation member to the action manager. A node that yields no widget
 * returns null, and its children are not built.
 */
#include "engine/studio/WidgetPropertiesReader0300.h"

#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/JsonReader.h"
#include "engine/studio/ActionManagerEx.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/WidgetReaderProtocol.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/Widget.h"

#include <rapidjson/document.h>

#include <cstring>

namespace axstudio
{

namespace
{

// AxonLoader's kind numbers, those of the JSON value kinds.
constexpr int kReader0300Object = 3;
constexpr int kReader0300Array = 4;

// Linear search by member name. A null node gives null, so a caller may pass an options member
// that was never found. When a name occurs twice the first one wins.
stExpAxonNode* reader0300FirstChild(AxonLoader* loader, stExpAxonNode* node, const char* key)
{
    if (node == nullptr)
        return nullptr;
    stExpAxonNode* children = node->getChildArray(loader);
    for (int i = 0; i < node->getChildCount(); ++i)
    {
        if (std::strcmp(children[i].getName(loader), key) == 0)
            return children + i;
    }
    return nullptr;
}

} // namespace

// Shared by both forms, so a custom parser receives a JSON value even when the file was binary.
// The document is a local: a parser must not keep references into it after it returns.
void WidgetPropertiesReader0300::applyCustomText(std::string_view className, ax::ui::Widget* widget,
                                                 const char* text)
{
    // Text that does not parse reads as empty.
    ax::JsonDocument custom;
    ax::readJson(custom, text != nullptr ? text : "");
    applyCustomWidgetOptions(className, widget, custom);
}

ax::ui::Widget* WidgetPropertiesReader0300::widgetFromJsonObject(const ax::JsonValue& object)
{
    // Constructed on the depth member and alive until the call returns, so it also spans the
    // recursive calls for the children.
    WidgetLevel level(_depth);
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    const std::string_view className = classNameOf(object);
    const ax::JsonValue& options = dic->getSubDictionary(object, "options");

    ax::ui::Widget* widget = createWidgetByClassName(className);
    // The reader named after the class has priority, and its branch skips the custom text. Only a
    // class without a reader of its own falls back to the reader of its widget.
    if (WidgetReaderProtocol* reader = widgetReaderNamed(readerNameForClass(className)))
        forwardJsonOptions(reader, widget, options);
    else if (WidgetReaderProtocol* widgetReader = widgetReaderNamed(readerNameForWidget(widget)))
    {
        forwardJsonOptions(widgetReader, widget, options);
        // Comes after the standard options, so the custom parser sees a widget that already has
        // them and can override them.
        applyCustomText(className, widget, dic->getStringValue(options, "customProperty", ""));
    }
    if (widget == nullptr)
        return nullptr;

    const int childCount = dic->getArrayCount(object, "children");
    // When children are not allowed at this level the widget itself is still returned, just
    // without its subtree.
    if (childCount > 0 && childrenAllowed())
    {
        const ax::JsonValue& children = dic->getSubDictionary(object, "children");
        for (int i = 0; i < childCount; ++i)
            attachChild(widget, widgetFromJsonObject(dic->getSubDictionary(children, i)));
    }
    return widget;
}

// A null reader or widget makes this a no-op, which lets widgetFromJsonObject forward the options
// before it tests the created widget.
void WidgetPropertiesReader0300::forwardJsonOptions(WidgetReaderProtocol* reader, ax::ui::Widget* widget,
                                                    const ax::JsonValue& options)
{
    if (reader != nullptr && widget != nullptr)
        reader->applyJsonOptions(widget, options);
}

// Both the receiver object and the parser function must be registered under this class name, and
// an empty function counts as none. If either is absent, the custom options are dropped silently.
void WidgetPropertiesReader0300::applyCustomWidgetOptions(std::string_view className, ax::ui::Widget* widget,
                                                          const ax::JsonValue& options)
{
    GUIReader* guiReader = GUIReader::getInstance();
    ax::Object* receiver = guiReader->getCustomReader(className);
    const GUIReader::CustomOptionParser* parser = guiReader->getCustomOptionParser(className);
    if (receiver != nullptr && parser != nullptr && *parser)
        (*parser)(receiver, className, widget, options);
}

// Makes a single pass over the root members in stored order, so what the tree depends on has to
// come before it. With designWidth 960 and designHeight 640 ahead of widgetTree, the root is
// fitted to 960 x 640; with widgetTree first, both values would still be 0 at that point. Sheets
// listed under "textures" likewise reach the frame cache only when their member is passed.
ax::ui::Widget* WidgetPropertiesReader0300::widgetFromBinaryDocument(AxonLoader* loader, stExpAxonNode* root,
                                                                     std::string_view fileName)
{
    if (loader == nullptr || root == nullptr)
        return nullptr;
    _fileName = fileName;
    ax::ui::Widget* widget = nullptr;
    float width = 0.0f;
    float height = 0.0f;
    stExpAxonNode* children = root->getChildArray(loader);
    for (int i = 0; i < root->getChildCount(); ++i)
    {
        stExpAxonNode* child = children + i;
        const char* key = child->getName(loader);
        if (std::strcmp(key, "textures") == 0)
        {
            stExpAxonNode* sheets = child->getChildArray(loader);
            for (int s = 0; s < child->getChildCount(); ++s)
                ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(sheets[s].getValue(loader));
        }
        else if (std::strcmp(key, "designWidth") == 0)
            width = xml::toFloat(child->getValue(loader));
        else if (std::strcmp(key, "designHeight") == 0)
            height = xml::toFloat(child->getValue(loader));
        else if (std::strcmp(key, "widgetTree") == 0)
        {
            logDesignSize(width, height);
            if (child->getType(loader) == kReader0300Object)
                widget = widgetFromBinaryObject(loader, child);
            fitRootToDesignSize(widget, width, height);
        }
    }
    // Looked up after the loop, so the action manager gets the finished root wherever the
    // animation member is stored.
    if (stExpAxonNode* animation = reader0300FirstChild(loader, root, "animation"))
        ActionManagerEx::getInstance()->initFromBinary(fileName, widget, loader, animation);
    return widget;
}

// Works in two phases: the loop only creates the widget and remembers the options and children
// nodes, and the work on them follows afterwards. Members may therefore be stored in any order. If
// "options" or "children" occurs twice, the last one counts.
ax::ui::Widget* WidgetPropertiesReader0300::widgetFromBinaryObject(AxonLoader* loader, stExpAxonNode* node)
{
    WidgetLevel level(_depth);
    std::string className;
    ax::ui::Widget* widget = nullptr;
    stExpAxonNode* childList = nullptr;
    stExpAxonNode* options = nullptr;
    stExpAxonNode* members = node->getChildArray(loader);
    for (int i = 0; i < node->getChildCount(); ++i)
    {
        stExpAxonNode* member = members + i;
        const char* key = member->getName(loader);
        if (std::strcmp(key, "classname") == 0)
        {
            const char* value = member->getValue(loader);
            // A missing or empty class name leaves the widget null, and the whole object then
            // gives null.
            if (value != nullptr && value[0] != 0)
            {
                className = value;
                widget = createWidgetByClassName(className);
            }
        }
        else if (std::strcmp(key, "children") == 0)
            childList = member;
        else if (std::strcmp(key, "options") == 0)
            options = member;
    }

    if (WidgetReaderProtocol* reader = widgetReaderNamed(readerNameForClass(className)))
        forwardBinaryOptions(reader, widget, loader, options);
    else if (WidgetReaderProtocol* widgetReader = widgetReaderNamed(readerNameForWidget(widget)))
    {
        forwardBinaryOptions(widgetReader, widget, loader, options);
        // The options node may be null here, which the search accepts; the custom text is then
        // empty.
        stExpAxonNode* custom = reader0300FirstChild(loader, options, "customProperty");
        applyCustomText(className, widget, custom != nullptr ? custom->getValue(loader) : "");
    }
    if (widget == nullptr)
        return nullptr;

    // Unlike the JSON path, the stored kinds are checked: the list must be an array, and entries
    // that are not objects are skipped without ending the loop.
    if (childList != nullptr && childList->getType(loader) == kReader0300Array &&
        childList->getChildCount() > 0 && childrenAllowed())
    {
        stExpAxonNode* entries = childList->getChildArray(loader);
        for (int i = 0; i < childList->getChildCount(); ++i)
        {
            if (entries[i].getType(loader) == kReader0300Object)
                attachChild(widget, widgetFromBinaryObject(loader, entries + i));
        }
    }
    return widget;
}

// Only the reader and the widget are checked. The options may be null when the node had none, so a
// reader has to accept that, as WidgetReader::applyBinaryOptions does by returning.
void WidgetPropertiesReader0300::forwardBinaryOptions(WidgetReaderProtocol* reader, ax::ui::Widget* widget,
                                                      AxonLoader* loader, stExpAxonNode* options)
{
    if (reader != nullptr && widget != nullptr)
        reader->applyBinaryOptions(widget, loader, options);
}

void WidgetPropertiesReader0300::applyCustomWidgetBinaryOptions(std::string_view, ax::ui::Widget*,
                                                                AxonLoader*, stExpAxonNode*)
{
}

} // namespace axstudio
