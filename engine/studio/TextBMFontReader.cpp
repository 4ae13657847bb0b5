#include "engine/studio/TextBMFontReader.h"

#include "engine/base/FileUtils.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/BinLocalizationManager.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/ReaderConventions.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/TextBMFont.h"

#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cstring>
#include <string>

namespace axstudio
{

namespace
{

TextBMFontReader* textBMFontReaderInstance = nullptr;

} // namespace

TextBMFontReader* TextBMFontReader::getInstance()
{
    if (textBMFontReaderInstance == nullptr)
        textBMFontReaderInstance = new TextBMFontReader();
    return textBMFontReaderInstance;
}

void TextBMFontReader::destroyInstance()
{
    delete textBMFontReaderInstance;
    textBMFontReaderInstance = nullptr;
}

ax::Object* TextBMFontReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
TextBMFontReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                       flatbuffers::FlatBufferBuilder* builder)
{
    const auto nodeOptions = WidgetReader::getInstance()->createOptionsFromXml(objectData, builder);
    std::string text = "Fnt Text Label";
    bool isLocalized = false;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        if (std::strcmp(attribute.name(), "LabelText") == 0)
            text = attribute.value();
        else if (std::strcmp(attribute.name(), "IsLocalized") == 0)
            isLocalized = xml::isTrue(attribute.value());
    }
    const auto font = createPlainFileFromXml(objectData, "LabelBMFontFile_CNB", builder);
    const auto textText = builder->CreateString(text);
    return flatbuffers::Offset<flatbuffers::Table>(
        fbs::CreateTextBMFontOptions(*builder, flatbuffers::Offset<fbs::NodeOptions>(nodeOptions.o), font,
                                     textText, isLocalized)
            .o);
}

void TextBMFontReader::applyOptions(ax::Node* node, const flatbuffers::Table* table)
{
    auto* label = dynamic_cast<ax::ui::TextBMFont*>(node);
    if (label == nullptr || table == nullptr)
        return;
    const auto* options = optionsAs<fbs::TextBMFontOptions>(table);
    const fbs::FileReference* font = options->fileNameData();
    const std::string_view path = font != nullptr ? textOf(font->path()) : std::string_view();
    // Only a font whose atlas builds replaces the label's own.
    if (font != nullptr && font->resourceType() == 0 && !path.empty() &&
        ax::FileUtils::getInstance()->isFileExist(path) &&
        ax::FontAtlasCache::getFontAtlasFNT(path) != nullptr)
        label->setFntFile(path);
    const std::string_view text = textOf(options->text());
    if (options->isLocalized())
        label->setString(currentLocalizationManager()->getLocalizedString(text));
    else
        label->setString(text);
    applyCommonOptions(label, options->nodeOptions());
    label->ignoreContentAdaptWithSize(true);
}

ax::Node* TextBMFontReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    return createWithOptions<ax::ui::TextBMFont>(options);
}

bool TextBMFontReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyTable<fbs::TextBMFontOptions>(verifier, options);
}

void TextBMFontReader::applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    auto* label = dynamic_cast<ax::ui::TextBMFont*>(widget);
    if (label == nullptr)
        return;
    WidgetReader::applyJsonOptions(widget, options);
    DictionaryHelper* json = DictionaryHelper::getInstance();
    const ax::JsonValue& font = json->getSubDictionary(options, "fileNameData");
    const char* path = json->getStringValue(font, "path");
    // The file is not checked here: the label's own load decides.
    if (json->getIntValue(font, "resourceType") == 0 && path != nullptr)
        label->setFntFile(GUIReader::getInstance()->getFilePath() + path);
    label->setString(json->getStringValue(options, "text", "Text Label"));
    applyJsonColorOptions(widget, options);
}

void TextBMFontReader::applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options)
{
    auto* label = dynamic_cast<ax::ui::TextBMFont*>(widget);
    if (label == nullptr || loader == nullptr || options == nullptr)
        return;
    // No full common pass first, unlike most widget readers.
    captureBasicProperties(widget);
    forEachOwnBinaryMember(widget, loader, options, nullptr,
                           [&](stExpAxonNode* member, const char* key, std::string_view value)
                           {
                               if (std::strcmp(key, "fileNameData") == 0)
                               {
                                   if (resourceTypeOf(loader, member) == 0)
                                       label->setFntFile(resolveResourcePath(loader, member, 0));
                               }
                               else if (std::strcmp(key, "text") == 0)
                                   label->setString(value);
                           });
    applyBasicProperties(widget);
}

} // namespace axstudio
