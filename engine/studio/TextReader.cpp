/*
 * Fills an ax::ui::Text label from a FlatBuffers table, a JSON object or binary nodes, and builds
 * that table from XML. The XML path gathers attributes and child elements into locals and writes
 * them as one TextOptions table, which applyOptions later reads back onto a label. The JSON and
 * binary paths set the label directly, together with the common widget keys. Alignments travel as
 * plain integers on all of these paths and are cast to the engine's enums when they reach the
 * label.
 */
#include "engine/studio/TextReader.h"

#include "engine/base/FileUtils.h"
#include "engine/fonts/Label.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/BinLocalizationManager.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/ReaderConventions.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/Text.h"

#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cstring>
#include <string>

namespace axstudio
{

namespace
{

// Shared by getInstance and destroyInstance; null means that the next getInstance has to create
// the reader.
TextReader* textReaderInstance = nullptr;

// Copies channel by channel, so the field order of the stored struct plays no part. The pointer is
// dereferenced directly, so the caller has to rule out null first.
ax::Color4B textReaderColor(const fbs::ArgbColor* color)
{
    return ax::Color4B(color->r(), color->g(), color->b(), color->a());
}

} // namespace

TextReader* TextReader::getInstance()
{
    if (textReaderInstance == nullptr)
        textReaderInstance = new TextReader();
    return textReaderInstance;
}

void TextReader::destroyInstance()
{
    delete textReaderInstance;
    textReaderInstance = nullptr;
}

ax::Object* TextReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
TextReader::createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder)
{
    // Has to be complete before CreateTextOptions below, since the label's table only refers to it
    // by offset.
    const auto nodeOptions = WidgetReader::getInstance()->createOptionsFromXml(objectData, builder);

    bool touchScaleEnable = false;
    TextFontXml textFont("LabelText", "Text Label", 20);
    int32_t areaWidth = 0, areaHeight = 0;
    // These numbers must match the engine's alignment enums, because applyOptions casts them
    // without a translation step. XML without the attributes gives 0 for both, which is left and
    // top.
    int32_t hAlignment = 0, vAlignment = 0;
    bool isCustomSize = false;
    LabelEffectsXml effects;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        const char* name = attribute.name();
        const char* value = attribute.value();
        auto is = [name](const char* wanted) { return std::strcmp(name, wanted) == 0; };
        auto equals = [value](const char* wanted) { return std::strcmp(value, wanted) == 0; };
        // Attributes are offered in a fixed order: the font parser, then the label's own names,
        // then the effects parser, which receives whatever is left over.
        if (textFont.readAttribute(name, value))
            continue;
        if (is("TouchScaleChangeAble"))
            touchScaleEnable = xml::isTrue(value);
        else if (is("AreaWidth"))
            areaWidth = xml::toInt(value);
        else if (is("AreaHeight"))
            areaHeight = xml::toInt(value);
        else if (is("HorizontalAlignmentType"))
        {
            // Another word keeps what an earlier attribute gave.
            if (equals("HT_Left"))
                hAlignment = 0;
            else if (equals("HT_Center"))
                hAlignment = 1;
            else if (equals("HT_Right"))
                hAlignment = 2;
        }
        else if (is("VerticalAlignmentType"))
        {
            // Works like the horizontal case: "VT_Bottom" stores 2, and a word outside these three
            // changes nothing.
            if (equals("VT_Top"))
                vAlignment = 0;
            else if (equals("VT_Center"))
                vAlignment = 1;
            else if (equals("VT_Bottom"))
                vAlignment = 2;
        }
        else if (is("IsCustomSize"))
            isCustomSize = xml::isTrue(value);
        else
            effects.readAttribute(name, value);
    }

    for (const pugi::xml_node& child : objectData.children())
    {
        // Text and comments can be nodes too in pugixml; only elements are passed to the effects
        // parser.
        if (child.type() == pugi::node_element)
            effects.readElement(child);
    }

    // Strings and the font reference are written first, because none of them can be created while
    // the options table is open.
    const auto textText = builder->CreateString(textFont.text);
    const auto fontNameText = builder->CreateString(textFont.fontName);
    // The font is always a plain file, whatever "Type" says.
    const auto fontResource = createPlainFileFromXml(objectData, "FontResource", builder);
    // The colours go in by address because FlatBuffers stores structs inline. They are copied
    // while the table is built, so the local effects object need not outlive this call.
    const auto options = fbs::CreateTextOptions(
        *builder, flatbuffers::Offset<fbs::NodeOptions>(nodeOptions.o), fontResource, fontNameText,
        textFont.fontSize, textText, areaWidth, areaHeight, hAlignment, vAlignment, touchScaleEnable,
        isCustomSize, effects.outlineEnabled, &effects.outlineColor, effects.outlineSize,
        effects.shadowEnabled, &effects.shadowColor, effects.shadowOffsetX, effects.shadowOffsetY,
        effects.shadowBlurRadius, textFont.isLocalized, effects.glowEnabled, &effects.glowColor,
        effects.boldEnabled, effects.underlineEnabled, effects.italicsEnabled, effects.strikethroughEnabled);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

// Font, area, alignment, effects and text come first, then the common widget options, then size
// and styles. The common step touches both colour and size, so the colour is put back right after
// it and the label's own size rule is applied later still.
void TextReader::applyOptions(ax::Node* node, const flatbuffers::Table* table)
{
    auto* label = dynamic_cast<ax::ui::Text*>(node);
    if (label == nullptr || table == nullptr)
        return;
    const auto* options = optionsAs<fbs::TextOptions>(table);

    label->setTouchScaleChangeEnabled(options->touchScaleEnable());
    label->setFontSize(static_cast<float>(options->fontSize()));
    // Both sides zero leave the area as it was.
    if (options->areaWidth() != 0 || options->areaHeight() != 0)
        label->setTextAreaSize(
            ax::Size(static_cast<float>(options->areaWidth()), static_cast<float>(options->areaHeight())));
    // The font file wins if its path is not empty and the file is found. In every other case the
    // font name is used, so exactly one of the two is set.
    const fbs::FileReference* fontResource = options->fontResource();
    const std::string_view fontPath =
        fontResource != nullptr ? textOf(fontResource->path()) : std::string_view();
    if (!fontPath.empty() && ax::FileUtils::getInstance()->isFileExist(fontPath))
        label->setFontName(fontPath);
    else
        label->setFontName(textOf(options->fontName()));
    label->setTextHorizontalAlignment(static_cast<ax::TextHAlignment>(options->hAlignment()));
    label->setTextVerticalAlignment(static_cast<ax::TextVAlignment>(options->vAlignment()));

    applyLabelEffects(label, options);

    // In the localised case the stored text is the key for the lookup, not the words to be shown.
    const std::string_view text = textOf(options->text());
    if (options->isLocalized())
        label->setString(currentLocalizationManager()->getLocalizedString(text));
    else
        label->setString(text);

    // The widget colour goes to the glyphs: the node keeps the colour it had.
    const fbs::NodeOptions* nodeOptions = options->nodeOptions();
    // Saved because the common step below can write the stored colour to the node. With a white
    // node and a stored red, the node ends up white again and the glyphs turn red.
    const ax::Color3B nodeColor = label->getColor();
    // Runs even when the common options are absent; the empty table stands in for them, so the
    // step is not skipped.
    WidgetReader::getInstance()->applyOptions(label,
                                              nodeOptions ? asTable(nodeOptions) : emptyOptionsTable());
    label->setColor(nodeColor);
    // Without a stored colour the text colour is not touched here.
    if (const fbs::ArgbColor* color = nodeOptions != nullptr ? nodeOptions->color() : nullptr)
        label->setTextColor(textReaderColor(color));

    label->setUnifySizeEnabled(false);
    // The stored flag and the widget's flag are opposites. With a custom size the label stops
    // following its content and takes the stored size below; without one it follows its text and
    // the stored size is skipped.
    label->ignoreContentAdaptWithSize(!options->isCustomSize());
    const fbs::FloatPair* size = nodeOptions != nullptr ? nodeOptions->size() : nullptr;
    if (!label->isIgnoreContentAdaptWithSize() && size != nullptr)
        label->setContentSize(ax::Size(size->x(), size->y()));

    // The styles belong to the engine label inside the widget, not to the widget, so the renderer
    // is fetched and cast here.
    enableLabelStyles(dynamic_cast<ax::Label*>(label->getVirtualRenderer()), options->boldEnabled(),
                      options->underlineEnabled(), options->italicsEnabled(),
                      options->strikethroughEnabled());
}

ax::Node* TextReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    ax::ui::Text* label = ax::ui::Text::create();
    // With null options applyOptions returns at once, so the result is then a label as create made
    // it.
    applyOptions(label, options);
    return label;
}

bool TextReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    // applyOptions treats its table as TextOptions without checking it, so a buffer from outside
    // has to be verified before it gets there.
    return verifyTable<fbs::TextOptions>(verifier, options);
}

// Missing keys are handled in two ways. Text and font size fall back to "Text Label" and 20, which
// overwrites what the label had, while area and alignment change only if their keys are present.
void TextReader::applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    auto* label = dynamic_cast<ax::ui::Text*>(widget);
    if (label == nullptr)
        return;
    WidgetReader::applyJsonOptions(label, options);
    DictionaryHelper* json = DictionaryHelper::getInstance();
    const std::string& folder = GUIReader::getInstance()->getFilePath();

    label->setTouchScaleChangeEnabled(json->getBoolValue(options, "touchScaleEnable"));
    label->setString(json->getStringValue(options, "text", "Text Label"));
    label->setFontSize(static_cast<float>(json->getIntValue(options, "fontSize", 20)));
    const std::string fontName = json->getStringValue(options, "fontName", "");
    // A font file under the reader's path is preferred; failing that, the name goes to the label
    // unchanged.
    const std::string besideFile = folder + fontName;
    label->setFontName(ax::FileUtils::getInstance()->isFileExist(besideFile) ? besideFile : fontName);
    // Both keys are required, so a width without a height leaves the area alone.
    if (json->checkObjectExist(options, "areaWidth") && json->checkObjectExist(options, "areaHeight"))
        label->setTextAreaSize(
            ax::Size(json->getFloatValue(options, "areaWidth"), json->getFloatValue(options, "areaHeight")));
    if (json->checkObjectExist(options, "hAlignment"))
        label->setTextHorizontalAlignment(
            static_cast<ax::TextHAlignment>(json->getIntValue(options, "hAlignment")));
    if (json->checkObjectExist(options, "vAlignment"))
        label->setTextVerticalAlignment(
            static_cast<ax::TextVAlignment>(json->getIntValue(options, "vAlignment")));
    applyJsonColorOptions(label, options);
}

void TextReader::applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options)
{
    auto* label = dynamic_cast<ax::ui::Text*>(widget);
    if (label == nullptr || loader == nullptr || options == nullptr)
        return;
    const std::string& folder = GUIReader::getInstance()->getFilePath();
    // Paired with applyBasicProperties after the loop. The null tests stand before it, so the one
    // does not run without the other.
    captureBasicProperties(label);
    // The children lie side by side in one array, so a plain index reaches each of them. With no
    // children the loop does not run.
    stExpAxonNode* members = options->getChildArray(loader);
    for (int i = 0; i < options->getChildCount(); ++i)
    {
        stExpAxonNode* member = members + i;
        // Each helper returns true for a key it has handled, and the || stops at the first that
        // does, so a key is used once. Only keys that both decline are compared by name below.
        if (applyCommonBinaryKey(label, loader, member) || applyColorBinaryKey(label, loader, member))
            continue;
        const char* key = member->getName(loader);
        const std::string_view value = member->getValue(loader);
        auto is = [key](const char* wanted) { return std::strcmp(key, wanted) == 0; };
        // Area width and height are separate members, so each keeps the other side: "areaWidth"
        // with 200 on an area of 0 by 50 gives 200 by 50. A key that matches no branch is ignored.
        if (is("touchScaleEnable"))
            label->setTouchScaleChangeEnabled(textToBool(value));
        else if (is("text"))
            label->setString(value);
        else if (is("fontSize"))
            label->setFontSize(static_cast<float>(textToInt(value)));
        else if (is("fontName"))
            label->setFontName(folder + std::string(value));
        else if (is("areaWidth"))
            label->setTextAreaSize(ax::Size(textToFloat(value), label->getTextAreaSize().height));
        else if (is("areaHeight"))
            label->setTextAreaSize(ax::Size(label->getTextAreaSize().width, textToFloat(value)));
        else if (is("hAlignment"))
            label->setTextHorizontalAlignment(static_cast<ax::TextHAlignment>(textToInt(value)));
        else if (is("vAlignment"))
            label->setTextVerticalAlignment(static_cast<ax::TextVAlignment>(textToInt(value)));
    }
    applyBasicProperties(label);
}

} // namespace axstudio
