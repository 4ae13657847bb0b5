#include "engine/studio/TextFieldExReader.h"

#include "engine/base/FileUtils.h"
#include "engine/studio/BinLocalizationManager.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/NodeReader.h"
#include "engine/studio/ReaderConventions.h"
#include "engine/studio/WidgetReader.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/TextFieldEx.h"

#include <pugixml.hpp>

#include <cstring>
#include <string>

namespace axstudio
{

namespace
{

TextFieldExReader* textFieldExReaderInstance = nullptr;

ax::Color4B textFieldExReaderColor(const fbs::ArgbColor& color)
{
    return ax::Color4B(color.r(), color.g(), color.b(), color.a());
}

} // namespace

TextFieldExReader* TextFieldExReader::getInstance()
{
    if (textFieldExReaderInstance == nullptr)
        textFieldExReaderInstance = new TextFieldExReader();
    return textFieldExReaderInstance;
}

void TextFieldExReader::destroyInstance()
{
    delete textFieldExReaderInstance;
    textFieldExReaderInstance = nullptr;
}

ax::Object* TextFieldExReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
TextFieldExReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                        flatbuffers::FlatBufferBuilder* builder)
{
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsFromXml(objectData, builder);
    std::string fontName;
    int32_t fontSize = 20;
    std::string text;
    std::string placeholder = "Text Field Extend";
    bool passwordEnabled = false;
    std::string passwordStyleText = "*";
    int32_t maxLength = 10;
    bool enabled = true;
    bool editable = true;
    bool isLocalized = false;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        const char* name = attribute.name();
        const char* value = attribute.value();
        auto is = [name](const char* wanted) { return std::strcmp(name, wanted) == 0; };
        if (is("PlaceHolderText"))
            placeholder = value;
        else if (is("LabelText"))
            text = value;
        else if (is("FontName"))
            fontName = value;
        else if (is("PasswordStyleText"))
            passwordStyleText = value;
        else if (is("FontSize"))
            fontSize = xml::toInt(value);
        else if (is("MaxLengthText"))
            maxLength = xml::toInt(value);
        else if (is("IsLocalized"))
            isLocalized = xml::isTrue(value);
        else if (is("PasswordEnable"))
            passwordEnabled = xml::isTrue(value);
        else if (is("Enabled"))
            enabled = xml::isTrue(value);
        else if (is("Editable"))
            editable = xml::isTrue(value);
    }
    const fbs::ArgbColor none(0, 0, 0, 0);
    fbs::ArgbColor textColor = none;
    fbs::ArgbColor placeholderColor = none;
    fbs::ArgbColor cursorColor = none;
    for (const pugi::xml_node& child : objectData.children())
    {
        if (std::strcmp(child.name(), "TextColor") == 0)
            textColor = argbColorFromXml(child, textColor);
        else if (std::strcmp(child.name(), "PlaceholderColor") == 0)
            placeholderColor = argbColorFromXml(child, placeholderColor);
        else if (std::strcmp(child.name(), "CursorColor") == 0)
            cursorColor = argbColorFromXml(child, cursorColor);
    }
    // The cursor is always opaque, whatever its "A" says.
    cursorColor = fbs::ArgbColor(255, cursorColor.r(), cursorColor.g(), cursorColor.b());
    const auto font = createPlainFileFromXml(objectData, "FontResource", builder);
    const auto fontNameText = builder->CreateString(fontName);
    const auto textText = builder->CreateString(text);
    const auto placeholderText = builder->CreateString(placeholder);
    const auto styleText = builder->CreateString(passwordStyleText);
    return flatbuffers::Offset<flatbuffers::Table>(
        fbs::CreateTextFieldExOptions(*builder, flatbuffers::Offset<fbs::NodeOptions>(widgetOptions.o), font,
                                      fontNameText, fontSize, textText, placeholderText, passwordEnabled,
                                      styleText, maxLength, &textColor, &placeholderColor, &cursorColor,
                                      enabled, editable, isLocalized)
            .o);
}

void TextFieldExReader::applyOptions(ax::Node* /*node*/, const flatbuffers::Table* /*options*/)
{
    // The field is made with its font: a given node has nothing to take.
}

void TextFieldExReader::applyOptions(ax::Node*& node, const fbs::TextFieldExOptions* options)
{
    node = nullptr;
    if (options == nullptr)
        return;
    std::string text(textOf(options->text()));
    if (options->isLocalized())
    {
        // One line only: a localised text ends at its first line feed.
        text = currentLocalizationManager()->getLocalizedString(text);
        const size_t lineFeed = text.find('\n');
        if (lineFeed != std::string::npos)
            text.resize(lineFeed);
    }
    std::string_view font = textOf(options->fontName());
    const fbs::FileReference* fontResource = options->fontResource();
    const std::string_view fontPath =
        fontResource != nullptr ? textOf(fontResource->path()) : std::string_view();
    if (!fontPath.empty() && ax::FileUtils::getInstance()->isFileExist(fontPath))
        font = fontPath;

    ax::ui::TextFieldEx* field = ax::ui::TextFieldEx::create(textOf(options->placeholder()), font,
                                                             static_cast<float>(options->fontSize()), 2.0f,
                                                             ax::Color4B(255, 255, 255, 255));
    if (field == nullptr)
        return;
    node = field;
    field->setMaxLength(options->maxLength());
    field->setPasswordEnabled(options->passwordEnabled());
    field->setString(text);
    if (const fbs::ArgbColor* color = options->textColor())
        field->setTextColor(textFieldExReaderColor(*color));
    if (const fbs::ArgbColor* color = options->placeholderColor())
        field->setPlaceHolderColor(textFieldExReaderColor(*color));
    if (const fbs::ArgbColor* color = options->cursorColor())
        field->setCursorColor(ax::Color3B(color->r(), color->g(), color->b()));

    const fbs::NodeOptions* common = options->widgetOptions();
    NodeReader::getInstance()->applyOptions(field, common ? asTable(common) : emptyOptionsTable());
    if (common != nullptr && common->size() != nullptr)
        field->setContentSize(ax::Size(common->size()->x(), common->size()->y()));
    field->setEnabled(options->enabled());
    field->setEditable(options->editable());
    field->enableIME(nullptr);
}

ax::Node* TextFieldExReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    ax::Node* node = nullptr;
    applyOptions(node,
                 optionsAs<fbs::TextFieldExOptions>(options != nullptr ? options : emptyOptionsTable()));
    return node;
}

bool TextFieldExReader::verifyOptions(flatbuffers::Verifier& verifier,
                                      const flatbuffers::Table* options) const
{
    return verifyTable<fbs::TextFieldExOptions>(verifier, options);
}

} // namespace axstudio
