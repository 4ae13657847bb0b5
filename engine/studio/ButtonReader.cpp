/*
 * Gives an ax::ui::Button its look and title from one of three sources. The XML road has two
 * halves: createOptionsFromXml packs an element into a flatbuffers table, and applyOptions later
 * reads that table back onto a button. The JSON and binary roads write straight to the button from
 * their own trees. Each road leaves the properties common to all widgets to WidgetReader and sets
 * a sliced button's size after that step, so that its own size wins. Apart from the singleton
 * pointer the code here keeps no state between buttons.
 */
#include "engine/studio/ButtonReader.h"

#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/FileUtils.h"
#include "engine/fonts/Label.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/BinLocalizationManager.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/ReaderConventions.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/Button.h"

#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cstring>
#include <string>

namespace axstudio
{

namespace
{

// Null until the first getInstance call, and null again after destroyInstance.
ButtonReader* buttonReaderInstance = nullptr;

// The layouts store the enum's own numbers, so a bare cast is the whole conversion. Renumbering
// the enum would change what stored layouts load.
ax::ui::Widget::TextureResType buttonReaderTexType(int type)
{
    return static_cast<ax::ui::Widget::TextureResType>(type);
}

using ButtonReaderLoad = void (ax::ui::Button::*)(std::string_view, ax::ui::Widget::TextureResType);

// The image rule of a state; only the normal image may stand on a cached frame of the name
// its missing file had.
void buttonReaderLoadImage(ax::ui::Button* button, ButtonReaderLoad load, const fbs::FileReference* resource,
                           bool frameFallback)
{
    // The member pointer picks the state, so one lambda serves the normal, pressed and disabled
    // images alike.
    const bool loaded = applyResourceImage(resource, [button, load](std::string_view path, int32_t type)
                                           { (button->*load)(path, buttonReaderTexType(type)); });
    // The null test has to stand before resourceType() is read. A normal image of type 0 whose
    // load failed goes on to the frame lookup; a pressed or disabled one stops here, because its
    // caller passes false.
    if (loaded || !frameFallback || resource == nullptr || resource->resourceType() != 0)
        return;
    // The missing file's path is used unchanged as the frame name. When the cache has no such
    // frame either, nothing more is loaded for this state.
    const std::string_view path = textOf(resource->path());
    if (ax::SpriteFrameCache::getInstance()->findFrame(path) != nullptr)
        (button->*load)(path, ax::ui::Widget::TextureResType::PLIST);
}

} // namespace

ButtonReader* ButtonReader::getInstance()
{
    // A reader is made again on the first call after destroyInstance, so a pointer kept from
    // before that call must not be used.
    if (buttonReaderInstance == nullptr)
        buttonReaderInstance = new ButtonReader();
    return buttonReaderInstance;
}

void ButtonReader::destroyInstance()
{
    delete buttonReaderInstance;
    // Cleared so that the next getInstance makes a new reader and a second destroyInstance deletes
    // null, which does nothing.
    buttonReaderInstance = nullptr;
}

// Hands out the shared reader, not a fresh object, so anything set on the result is seen by every
// other user of it.
ax::Object* ButtonReader::createInstance()
{
    return getInstance();
}

int32_t ButtonReader::resourceTypeFromXml(const char* type) const
{
    // The namespace qualifier picks the free function. Without it the name would resolve to this
    // method, which would call itself without end.
    return axstudio::resourceTypeFromXml(type);
}

flatbuffers::Offset<fbs::ButtonOptions> createButtonOptions(
    flatbuffers::FlatBufferBuilder& builder, flatbuffers::Offset<fbs::NodeOptions> nodeOptions,
    flatbuffers::Offset<fbs::FileReference> normalData, flatbuffers::Offset<fbs::FileReference> pressedData,
    flatbuffers::Offset<fbs::FileReference> disabledData,
    flatbuffers::Offset<fbs::FileReference> fontResource, flatbuffers::Offset<flatbuffers::String> text,
    flatbuffers::Offset<flatbuffers::String> fontName, int32_t fontSize, const fbs::ArgbColor* textColor,
    const fbs::FloatRect* capInsets, const fbs::FloatPair* scale9Size, bool scale9Enabled, bool displayState,
    bool outlineEnabled, const fbs::ArgbColor* outlineColor, int32_t outlineSize, bool shadowEnabled,
    const fbs::ArgbColor* shadowColor, float shadowOffsetX, float shadowOffsetY, int32_t shadowBlurRadius,
    bool isLocalized, bool glowEnabled, const fbs::ArgbColor* glowColor, bool boldEnabled,
    bool underlineEnabled, bool italicsEnabled, bool strikethroughEnabled)
{
    // The arguments go by position, and neighbours often share a type: swapping pressedData with
    // disabledData, or two of the flags, still compiles. The strings and nested tables must be
    // finished before this call, since flatbuffers can't build one object inside another that is
    // still open. The colour, rect and pair structs are copied into the table, so the caller's
    // locals need to last only as long as the call.
    return fbs::CreateButtonOptions(
        builder, nodeOptions, normalData, pressedData, disabledData, fontResource, text, fontName, fontSize,
        textColor, capInsets, scale9Size, scale9Enabled, displayState, outlineEnabled, outlineColor,
        outlineSize, shadowEnabled, shadowColor, shadowOffsetX, shadowOffsetY, shadowBlurRadius, isLocalized,
        glowEnabled, glowColor, boldEnabled, underlineEnabled, italicsEnabled, strikethroughEnabled);
}

flatbuffers::Offset<flatbuffers::Table>
ButtonReader::createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder)
{
    // The common table is finished first, because it can't be built while the button's own table
    // is open. Going through the WidgetReader singleton reaches the base implementation; a plain
    // call to this virtual method would come back here.
    const auto nodeOptions = WidgetReader::getInstance()->createOptionsFromXml(objectData, builder);

    bool scale9Enabled = false;
    float capX = 0.0f, capY = 0.0f, capWidth = 0.0f, capHeight = 0.0f;
    TextFontXml textFont("ButtonText", "", 14);
    // An element without a DisplayState attribute thus gives a bright, enabled button.
    bool displayState = true;
    LabelEffectsXml effects;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        const char* name = attribute.name();
        const char* value = attribute.value();
        auto is = [name](const char* wanted) { return std::strcmp(name, wanted) == 0; };
        // The font reader is asked first, and a true answer ends the matter for this attribute.
        // What neither it nor the chain below knows goes to the effects reader, whose answer isn't
        // looked at here.
        if (textFont.readAttribute(name, value))
            continue;
        if (is("Scale9Enable"))
            scale9Enabled = xml::isTrue(value);
        else if (is("Scale9OriginX"))
            capX = xml::toFloat(value);
        else if (is("Scale9OriginY"))
            capY = xml::toFloat(value);
        else if (is("Scale9Width"))
            capWidth = xml::toFloat(value);
        else if (is("Scale9Height"))
            capHeight = xml::toFloat(value);
        else if (is("DisplayState"))
            displayState = xml::isTrue(value);
        else
            effects.readAttribute(name, value);
    }

    // These values are written even when their elements are missing: a sliced button without a
    // Size element is stored as 0 by 0, and a title without a TextColor as opaque white.
    fbs::FloatPair scale9Size(0.0f, 0.0f);
    fbs::ArgbColor textColor(255, 255, 255, 255);
    // A null offset means the element has not been seen; the loop after the children fills those
    // that stay null.
    flatbuffers::Offset<fbs::FileReference> normalData, pressedData, disabledData, fontResource;
    for (const pugi::xml_node& child : objectData.children())
    {
        // Text and comment nodes have no element name to match and would otherwise fall through to
        // the effects reader.
        if (child.type() != pugi::node_element)
            continue;
        const char* name = child.name();
        auto is = [name](const char* wanted) { return std::strcmp(name, wanted) == 0; };
        if (is("Size"))
        {
            // A missing attribute keeps its zero: a Size with only X="120" is stored as 120 by 0.
            float x = 0.0f, y = 0.0f;
            for (const pugi::xml_attribute& attribute : child.attributes())
            {
                if (std::strcmp(attribute.name(), "X") == 0)
                    x = xml::toFloat(attribute.value());
                else if (std::strcmp(attribute.name(), "Y") == 0)
                    y = xml::toFloat(attribute.value());
            }
            scale9Size = fbs::FloatPair(x, y);
        }
        else if (is("TextColor"))
        {
            // The editor writes an alpha here too; the title is always opaque.
            const fbs::ArgbColor color = argbColorFromXml(child, fbs::ArgbColor(255, 255, 255, 255));
            // Alpha is the first argument. An element with alpha 128 and colour 10, 20, 30 is
            // stored as 255, 10, 20, 30.
            textColor = fbs::ArgbColor(255, color.r(), color.g(), color.b());
        }
        else if (is("NormalFileData"))
            normalData = createResourceFromXml(child, builder, true);
        else if (is("PressedFileData"))
            pressedData = createResourceFromXml(child, builder, true);
        else if (is("DisabledFileData"))
            disabledData = createResourceFromXml(child, builder, true);
        else if (is("FontResource"))
            fontResource = createResourceFromXml(child, builder, false);
        else
            effects.readElement(child);
    }
    // Every reference is written, an empty one of type 0 where the element is missing.
    for (auto* reference : {&normalData, &pressedData, &disabledData, &fontResource})
    {
        // A default pugi node can be read like an element without attributes, so the same function
        // makes the empty reference. This too has to happen before the options table is opened.
        if (reference->IsNull())
            *reference = createResourceFromXml(pugi::xml_node(), builder, false);
    }

    const fbs::FloatRect capInsets(capX, capY, capWidth, capHeight);
    // Both strings go into the buffer now, since flatbuffers doesn't allow a string to be created
    // while a table is open.
    const auto textText = builder->CreateString(textFont.text);
    const auto fontNameText = builder->CreateString(textFont.fontName);
    const auto options = createButtonOptions(
        *builder, flatbuffers::Offset<fbs::NodeOptions>(nodeOptions.o), normalData, pressedData, disabledData,
        fontResource, textText, fontNameText, textFont.fontSize, &textColor, &capInsets, &scale9Size,
        scale9Enabled, displayState, effects.outlineEnabled, &effects.outlineColor, effects.outlineSize,
        effects.shadowEnabled, &effects.shadowColor, effects.shadowOffsetX, effects.shadowOffsetY,
        effects.shadowBlurRadius, textFont.isLocalized, effects.glowEnabled, &effects.glowColor,
        effects.boldEnabled, effects.underlineEnabled, effects.italicsEnabled, effects.strikethroughEnabled);
    // Only the static type changes: the offset is the same number, and the caller gets it in the
    // form shared by all readers.
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void ButtonReader::applyOptions(ax::Node* node, const flatbuffers::Table* table)
{
    // A null node also ends here, since dynamic_cast turns null into null. A node of another class
    // is left untouched.
    auto* button = dynamic_cast<ax::ui::Button*>(node);
    if (button == nullptr || table == nullptr)
        return;
    const auto* options = optionsAs<fbs::ButtonOptions>(table);

    button->setScale9Enabled(options->scale9Enabled());
    buttonReaderLoadImage(button, &ax::ui::Button::loadTextureNormal, options->normalData(), true);
    buttonReaderLoadImage(button, &ax::ui::Button::loadTexturePressed, options->pressedData(), false);
    buttonReaderLoadImage(button, &ax::ui::Button::loadTextureDisabled, options->disabledData(), false);

    // With isLocalized set, the stored text is a key, and what the current localisation manager
    // returns for it becomes the title.
    const std::string_view text = textOf(options->text());
    if (options->isLocalized())
        button->setTitleText(currentLocalizationManager()->getLocalizedString(text));
    else
        button->setTitleText(text);
    // The stored alpha is dropped here, because the title colour takes three channels.
    if (const fbs::ArgbColor* color = options->textColor())
        button->setTitleColor(ax::Color3B(color->r(), color->g(), color->b()));
    // The font name goes in first and a font file replaces it if its path is not empty and the
    // file exists. A layout whose font file is missing therefore keeps the named font.
    button->setTitleFontName(textOf(options->fontName()));
    const fbs::FileReference* fontResource = options->fontResource();
    const std::string_view fontPath =
        fontResource != nullptr ? textOf(fontResource->path()) : std::string_view();
    if (!fontPath.empty() && ax::FileUtils::getInstance()->isFileExist(fontPath))
        button->setTitleFontName(fontPath);
    button->setTitleFontSize(static_cast<float>(options->fontSize()));
    button->setBright(options->displayState());
    button->setEnabled(options->displayState());

    // The effects belong to the title's label, so a button that has no title renderer skips them.
    if (ax::Label* title = button->getTitleRenderer())
        applyLabelEffects(title, options);

    // Without node options the common step still runs, on an empty table.
    const fbs::NodeOptions* nodeOptions = options->nodeOptions();
    WidgetReader::getInstance()->applyOptions(button,
                                              nodeOptions ? asTable(nodeOptions) : emptyOptionsTable());

    // The common step set the stored size; a sliced button takes its own instead.
    const fbs::FloatPair* size = nodeOptions != nullptr ? nodeOptions->size() : nullptr;
    // With a stored node size of 200 by 60 and a scale-9 size of 120 by 40, a sliced button ends
    // at 120 by 40 and a plain one at 200 by 60. A sliced button whose table has no scale-9 size
    // keeps what the common step left, because size becomes null.
    if (options->scale9Enabled())
    {
        // Both switches go off before the size is set, or the widget would go on following the
        // size of its image.
        button->setUnifySizeEnabled(false);
        button->ignoreContentAdaptWithSize(false);
        if (const fbs::FloatRect* insets = options->capInsets())
            button->setCapInsets(ax::Rect(insets->x(), insets->y(), insets->width(), insets->height()));
        size = options->scale9Size();
    }
    if (size != nullptr)
        button->setContentSize(ax::Size(size->x(), size->y()));
    // The common step leaves the bright state to the button's own.
    button->setBright(options->displayState());

    // The styles come last, when the title has its final text, font and size.
    enableLabelStyles(button->getTitleRenderer(), options->boldEnabled(), options->underlineEnabled(),
                      options->italicsEnabled(), options->strikethroughEnabled());
}

// A null table still gives a button, one with its defaults, since applyOptions returns at once.
// The button comes from create(), so the autorelease pool holds it and the caller owns no
// reference.
ax::Node* ButtonReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    ax::ui::Button* button = ax::ui::Button::create();
    applyOptions(button, options);
    return button;
}

bool ButtonReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    // CSLoader runs this before createNodeFromOptions gets the same table. It has to check the
    // table type that applyOptions reads, so the two must change together.
    return verifyTable<fbs::ButtonOptions>(verifier, options);
}

void ButtonReader::applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    auto* button = dynamic_cast<ax::ui::Button*>(widget);
    if (button == nullptr)
        return;
    // The common step goes first so that the scale-9 size further down replaces the size it sets.
    WidgetReader::applyJsonOptions(button, options);
    DictionaryHelper* json = DictionaryHelper::getInstance();
    const bool scale9Enabled = json->getBoolValue(options, "scale9Enable");
    button->setScale9Enabled(scale9Enabled);

    // Each state loads, an empty path included.
    const std::pair<const char*, ButtonReaderLoad> images[] = {
        {"normalData", &ax::ui::Button::loadTextureNormal},
        {"pressedData", &ax::ui::Button::loadTexturePressed},
        {"disabledData", &ax::ui::Button::loadTextureDisabled}};
    // Each key is paired with its setter, so the order of the rows is also the order of loading.
    for (const auto& [key, load] : images)
    {
        const ax::JsonValue& resource = json->getSubDictionary(options, key);
        const int type = json->getIntValue(resource, "resourceType");
        (button->*load)(resolveResourcePath(resource, "path", type), buttonReaderTexType(type));
    }

    if (scale9Enabled)
    {
        button->setCapInsets(ax::Rect(
            json->getFloatValue(options, "capInsetsX"), json->getFloatValue(options, "capInsetsY"),
            json->getFloatValue(options, "capInsetsWidth"), json->getFloatValue(options, "capInsetsHeight")));
        // Both keys must be there. A file with scale9Width alone keeps the size the common step
        // gave.
        if (json->checkObjectExist(options, "scale9Width") && json->checkObjectExist(options, "scale9Height"))
            button->setContentSize(ax::Size(json->getFloatValue(options, "scale9Width"),
                                            json->getFloatValue(options, "scale9Height")));
    }
    // A null text leaves the title as it is.
    if (const char* text = json->getStringValue(options, "text"))
        button->setTitleText(text);
    // A missing channel reads as 255, so a file without these keys gets a white title. The cast
    // keeps the low eight bits: 300 becomes 44.
    button->setTitleColor(ax::Color3B(static_cast<uint8_t>(json->getIntValue(options, "textColorR", 255)),
                                      static_cast<uint8_t>(json->getIntValue(options, "textColorG", 255)),
                                      static_cast<uint8_t>(json->getIntValue(options, "textColorB", 255))));
    button->setTitleFontSize(static_cast<float>(json->getIntValue(options, "fontSize", 14)));
    button->setTitleFontName(json->getStringValue(options, "fontName", ""));
    applyJsonColorOptions(button, options);
}

void ButtonReader::applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options)
{
    auto* button = dynamic_cast<ax::ui::Button*>(widget);
    if (button == nullptr || loader == nullptr || options == nullptr)
        return;
    WidgetReader::applyBinaryOptions(button, loader, options);
    // Opens a pair that applyBasicProperties closes after the loop; the shared keys are handled
    // between the two.
    captureBasicProperties(button);
    // Members come one at a time in file order, and scale9Width may stand before scale9Enable. The
    // insets, size and colour are therefore gathered here and applied after the loop.
    ax::Rect capInsets;
    ax::Size scale9Size;
    int titleColor[3] = {255, 255, 255};

    stExpAxonNode* members = options->getChildArray(loader);
    for (int i = 0; i < options->getChildCount(); ++i)
    {
        stExpAxonNode* member = members + i;
        // The first handler that knows the key takes it, and the rest are not asked. A key named
        // both here and in the chain below would never reach the chain.
        if (applyCommonBinaryKey(button, loader, member) || applyColorBinaryKey(button, loader, member) ||
            gatherCapInsetsBinaryKey(loader, member, capInsets))
            continue;
        const char* key = member->getName(loader);
        const std::string_view value = member->getValue(loader);
        auto is = [key](const char* wanted) { return std::strcmp(key, wanted) == 0; };
        // Stays null for every key that is not an image; the block after the chain loads for the
        // three that are.
        ButtonReaderLoad load = nullptr;
        if (is("scale9Enable"))
            button->setScale9Enabled(textToBool(value));
        else if (is("normalData"))
            load = &ax::ui::Button::loadTextureNormal;
        else if (is("pressedData"))
            load = &ax::ui::Button::loadTexturePressed;
        else if (is("disabledData"))
            load = &ax::ui::Button::loadTextureDisabled;
        else if (is("text"))
            button->setTitleText(value);
        else if (is("scale9Width"))
            scale9Size.width = textToFloat(value);
        else if (is("scale9Height"))
            scale9Size.height = textToFloat(value);
        else if (is("textColorR"))
            titleColor[0] = textToInt(value);
        else if (is("textColorG"))
            titleColor[1] = textToInt(value);
        else if (is("textColorB"))
            titleColor[2] = textToInt(value);
        else if (is("fontSize"))
            button->setTitleFontSize(textToFloat(value));
        else if (is("fontName"))
            button->setTitleFontName(value);
        // Path, sheet and type by position: a node with fewer members has no type to load by.
        if (load != nullptr && member->getChildCount() >= 3)
        {
            // The index is fixed, so the count test above is what keeps this read inside the child
            // array.
            const int type = textToInt(member->getChildArray(loader)[2].getValue(loader));
            (button->*load)(resolveResourcePath(loader, member, type), buttonReaderTexType(type));
        }
    }
    // Must run before the sliced size is set, so that the size gathered from the scale-9 keys is
    // the one that stays.
    applyBasicProperties(button);
    // The button itself is asked, so a scale9Enable anywhere in the member list counts.
    if (button->isScale9Enabled())
    {
        button->setCapInsets(capInsets);
        button->setContentSize(scale9Size);
    }
    // Channels that no member named are still 255: a file with only textColorG of 0 gives 255, 0,
    // 255.
    button->setTitleColor(ax::Color3B(static_cast<uint8_t>(titleColor[0]),
                                      static_cast<uint8_t>(titleColor[1]),
                                      static_cast<uint8_t>(titleColor[2])));
}

} // namespace axstudio
