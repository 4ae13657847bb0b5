/*
 * Fills an ax::ui::TextField from a FlatBuffers table, a JSON object or binary nodes, and builds
 * the table itself from XML. createOptionsFromXml writes the table that verifyOptions checks and
 * applyOptions reads. The JSON and binary paths use no table and set the field straight from their
 * keys. Each of the three apply methods casts the target first and leaves it untouched when it is
 * no TextField. One reader, created on first use, serves every caller.
 */
#include "engine/studio/TextFieldReader.h"

#include "engine/base/FileUtils.h"
#include "engine/fonts/Label.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/BinLocalizationManager.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/ReaderConventions.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/TextField.h"

#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cstring>
#include <string>

namespace axstudio
{

namespace
{

// Null until the first getInstance and again after destroyInstance, so a later getInstance builds
// a new reader.
TextFieldReader* textFieldReaderInstance = nullptr;

} // namespace

TextFieldReader* TextFieldReader::getInstance()
{
    if (textFieldReaderInstance == nullptr)
        textFieldReaderInstance = new TextFieldReader();
    return textFieldReaderInstance;
}

void TextFieldReader::destroyInstance()
{
    // Deleting null does nothing, so a second call in a row has no effect. Clearing the pointer
    // keeps getInstance from returning a deleted reader.
    delete textFieldReaderInstance;
    textFieldReaderInstance = nullptr;
}

ax::Object* TextFieldReader::createInstance()
{
    // Hands out the shared reader, not a new object, so ownership stays here and ends with
    // destroyInstance.
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
TextFieldReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                      flatbuffers::FlatBufferBuilder* builder)
{
    // Goes through the WidgetReader singleton, since an unqualified call would land in this
    // override again. The common table has to be finished before the field's own table is started,
    // because FlatBuffers cannot build one table inside another.
    const auto nodeOptions = WidgetReader::getInstance()->createOptionsFromXml(objectData, builder);
    TextFontXml textFont("LabelText", "", 20);
    // These starting values stand wherever the XML lacks the attribute: without MaxLengthText the
    // limit is 10, and without PasswordStyleText the mask is "*".
    std::string placeHolder = "Text Field";
    std::string passwordStyleText = "*";
    int32_t maxLength = 10;
    bool maxLengthEnabled = false;
    bool passwordEnabled = false;
    bool isCustomSize = false;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        const char* name = attribute.name();
        const char* value = attribute.value();
        auto is = [name](const char* wanted) { return std::strcmp(name, wanted) == 0; };
        // The shared font parser sees each attribute first; one it accepts is done with and does
        // not reach the chain below.
        if (textFont.readAttribute(name, value))
            continue;
        if (is("PlaceHolderText"))
            placeHolder = value;
        else if (is("MaxLengthEnable"))
            maxLengthEnabled = xml::isTrue(value);
        else if (is("MaxLengthText"))
            maxLength = xml::toInt(value);
        else if (is("PasswordEnable"))
            passwordEnabled = xml::isTrue(value);
        else if (is("PasswordStyleText"))
            passwordStyleText = value;
        else if (is("IsCustomSize"))
            isCustomSize = xml::isTrue(value);
    }
    // The strings and the font reference must be in the builder before CreateTextFieldOptions
    // opens its table, as FlatBuffers does not allow a string to be created while a table is open.
    const auto styleText = builder->CreateString(passwordStyleText);
    const auto placeHolderText = builder->CreateString(placeHolder);
    const auto textText = builder->CreateString(textFont.text);
    const auto fontNameText = builder->CreateString(textFont.fontName);
    const auto font = createPlainFileFromXml(objectData, "FontResource", builder);
    // Only the static type changes: the typed offset is unwrapped to its number and wrapped again
    // as the untyped table offset this method returns.
    return flatbuffers::Offset<flatbuffers::Table>(
        fbs::CreateTextFieldOptions(*builder, flatbuffers::Offset<fbs::NodeOptions>(nodeOptions.o), font,
                                    fontNameText, textFont.fontSize, textText, placeHolderText,
                                    passwordEnabled, styleText, maxLengthEnabled, maxLength, 0, 0,
                                    isCustomSize, textFont.isLocalized)
            .o);
}

// The order matters: font name before font file, common options after the field's own, and the
// content size last, so that no later step here changes it.
void TextFieldReader::applyOptions(ax::Node* node, const flatbuffers::Table* table)
{
    auto* field = dynamic_cast<ax::ui::TextField*>(node);
    if (field == nullptr || table == nullptr)
        return;
    const auto* options = optionsAs<fbs::TextFieldOptions>(table);
    field->setPlaceHolder(textOf(options->placeHolder()));
    const std::string_view text = textOf(options->text());
    if (options->isLocalized())
    {
        // A field holds one line: a localised text ends at its first line feed.
        std::string localized = currentLocalizationManager()->getLocalizedString(text);
        // The index of the break is also the length to keep: for "Name\nHint" it is 4 and "Name"
        // remains. Without a break find returns npos and the text stays whole.
        const size_t lineFeed = localized.find('\n');
        if (lineFeed != std::string::npos)
            localized.resize(lineFeed);
        field->setString(localized);
    }
    else
        field->setString(text);
    field->setFontSize(options->fontSize());
    field->setFontName(textOf(options->fontName()));
    field->setMaxLengthEnabled(options->maxLengthEnabled());
    // The stored limit is passed on only when it is switched on; otherwise the field keeps the
    // limit it had. The password style text below follows the same rule.
    if (options->maxLengthEnabled())
        field->setMaxLength(options->maxLength());
    field->setPasswordEnabled(options->passwordEnabled());
    if (options->passwordEnabled())
        field->setPasswordStyleText(textOf(options->passwordStyleText()));
    // A font file replaces the font name set above, but only if it is found. With no reference, an
    // empty path or a missing file the name stays in force. Setting the two the other way round
    // would let the name win.
    const fbs::FileReference* font = options->fontResource();
    const std::string_view fontPath = font != nullptr ? textOf(font->path()) : std::string_view();
    if (!fontPath.empty() && ax::FileUtils::getInstance()->isFileExist(fontPath))
        field->setFontName(fontPath);

    const fbs::NodeOptions* common = options->nodeOptions();
    applyCommonOptions(field, common);
    // Whatever the editor's custom-size flag: the field takes the stored size.
    field->setUnifySizeEnabled(false);
    // Switches off following the content, so that the field can hold a size of its own. The stored
    // size below is applied only in that state.
    field->ignoreContentAdaptWithSize(false);
    if (!field->isIgnoreContentAdaptWithSize())
    {
        // Lets a long run of characters without blanks wrap at the field's width. A renderer of
        // another type is passed over.
        if (auto* label = dynamic_cast<ax::Label*>(field->getVirtualRenderer()))
            label->setLineBreakWithoutSpace(true);
        // Without common options or without a stored size, the content size stays as it is at this
        // point.
        const fbs::FloatPair* size = common != nullptr ? common->size() : nullptr;
        if (size != nullptr)
            field->setContentSize(ax::Size(size->x(), size->y()));
    }
}

ax::Node* TextFieldReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    return createWithOptions<ax::ui::TextField>(options);
}

bool TextFieldReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    // FlatBuffers accessors do not check bounds, and applyOptions reads through them without
    // verifying anything itself. A buffer that comes from outside therefore has to pass this check
    // first.
    return verifyTable<fbs::TextFieldOptions>(verifier, options);
}

// The common JSON step runs first and the colours last. Missing keys differ in effect: without
// "placeHolder" the field keeps its present placeholder, while without "text" or "fontSize" a
// default is written over whatever was there.
void TextFieldReader::applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    auto* field = dynamic_cast<ax::ui::TextField*>(widget);
    if (field == nullptr)
        return;
    WidgetReader::applyJsonOptions(widget, options);
    DictionaryHelper* json = DictionaryHelper::getInstance();
    if (json->checkObjectExist(options, "placeHolder"))
        field->setPlaceHolder(json->getStringValue(options, "placeHolder", "input words here"));
    // "Tield" is the earlier editor's own default text.
    field->setString(json->getStringValue(options, "text", "Text Tield"));
    field->setFontSize(json->getIntValue(options, "fontSize", 20));
    const std::string fontName = json->getStringValue(options, "fontName", "");
    // The font is first looked for under the GUI reader's file path: with the path "ui/" and the
    // name "a.ttf" that is "ui/a.ttf". If no such file exists, the bare name is passed on.
    const std::string besideFile = GUIReader::getInstance()->getFilePath() + fontName;
    field->setFontName(ax::FileUtils::getInstance()->isFileExist(besideFile) ? besideFile : fontName);
    // Both sides are needed; a width or height alone leaves the touch size unchanged.
    if (json->checkObjectExist(options, "touchSizeWidth") &&
        json->checkObjectExist(options, "touchSizeHeight"))
        field->setTouchSize(ax::Size(json->getFloatValue(options, "touchSizeWidth"),
                                     json->getFloatValue(options, "touchSizeHeight")));
    const bool maxLengthEnabled = json->getBoolValue(options, "maxLengthEnable");
    field->setMaxLengthEnabled(maxLengthEnabled);
    if (maxLengthEnabled)
        field->setMaxLength(json->getIntValue(options, "maxLength", 10));
    const bool passwordEnabled = json->getBoolValue(options, "passwordEnable");
    field->setPasswordEnabled(passwordEnabled);
    if (passwordEnabled)
        field->setPasswordStyleText(json->getStringValue(options, "passwordStyleText", "*"));
    applyJsonColorOptions(widget, options);
}

// captureBasicProperties and applyBasicProperties enclose the pass over the members. The early
// return lies before both, so neither runs without the other.
void TextFieldReader::applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options)
{
    auto* field = dynamic_cast<ax::ui::TextField*>(widget);
    if (field == nullptr || loader == nullptr || options == nullptr)
        return;
    // No full common pass first, unlike most widget readers.
    captureBasicProperties(widget);
    // Touch width and height arrive as separate keys, so each one keeps the other side as it
    // stands: on a size of 0 by 40, "touchSizeWidth" with 120 gives 120 by 40. The order of the
    // two keys therefore does not matter. An unknown key matches no branch and is ignored.
    forEachOwnBinaryMember(
        widget, loader, options, nullptr,
        [&](stExpAxonNode*, const char* key, std::string_view value)
        {
            auto is = [key](const char* wanted) { return std::strcmp(key, wanted) == 0; };
            // Each key on its own: the limit and the style text apply whether or not switched on.
            if (is("placeHolder"))
                field->setPlaceHolder(value);
            else if (is("text"))
                field->setString(value);
            else if (is("fontSize"))
                field->setFontSize(textToInt(value));
            else if (is("fontName"))
                field->setFontName(value);
            else if (is("touchSizeWidth"))
                field->setTouchSize(ax::Size(textToFloat(value), field->getTouchSize().height));
            else if (is("touchSizeHeight"))
                field->setTouchSize(ax::Size(field->getTouchSize().width, textToFloat(value)));
            else if (is("maxLengthEnable"))
                field->setMaxLengthEnabled(textToBool(value));
            else if (is("maxLength"))
                field->setMaxLength(textToInt(value));
            else if (is("passwordEnable"))
                field->setPasswordEnabled(textToBool(value));
            else if (is("passwordStyleText"))
                field->setPasswordStyleText(value);
        });
    // Comes after the last member, so the result does not depend on where a key stood in the list.
    applyBasicProperties(widget);
}

} // namespace axstudio
