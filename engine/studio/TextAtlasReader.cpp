#include "engine/studio/TextAtlasReader.h"

#include "engine/base/FileUtils.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/ReaderConventions.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/TextAtlas.h"

#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cmath>
#include <cstring>
#include <string>

namespace axstudio
{

namespace
{

TextAtlasReader* textAtlasReaderInstance = nullptr;

// A cell size of the binary form, truncated toward zero; a value no int holds (NaN, infinite,
// too large) reads as 0, the size of an atlas without letters.
int textAtlasReaderCellSize(float size)
{
    if (!std::isfinite(size) || size <= -2147483648.0f || size >= 2147483648.0f)
        return 0;
    return static_cast<int>(size);
}

} // namespace

TextAtlasReader* TextAtlasReader::getInstance()
{
    if (textAtlasReaderInstance == nullptr)
        textAtlasReaderInstance = new TextAtlasReader();
    return textAtlasReaderInstance;
}

void TextAtlasReader::destroyInstance()
{
    delete textAtlasReaderInstance;
    textAtlasReaderInstance = nullptr;
}

ax::Object* TextAtlasReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
TextAtlasReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                      flatbuffers::FlatBufferBuilder* builder)
{
    const auto nodeOptions = WidgetReader::getInstance()->createOptionsFromXml(objectData, builder);
    std::string text = "0123456789";
    int32_t itemWidth = 0;
    int32_t itemHeight = 0;
    std::string startChar;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        const char* name = attribute.name();
        if (std::strcmp(name, "LabelText") == 0)
            text = attribute.value();
        else if (std::strcmp(name, "CharWidth") == 0)
            itemWidth = xml::toInt(attribute.value());
        else if (std::strcmp(name, "CharHeight") == 0)
            itemHeight = xml::toInt(attribute.value());
        else if (std::strcmp(name, "StartChar") == 0)
            startChar = attribute.value();
    }
    const auto startText = builder->CreateString(startChar);
    const auto valueText = builder->CreateString(text);
    const auto charMap = createPlainFileFromXml(objectData, "LabelAtlasFileImage_CNB", builder);
    return flatbuffers::Offset<flatbuffers::Table>(
        fbs::CreateTextAtlasOptions(*builder, flatbuffers::Offset<fbs::NodeOptions>(nodeOptions.o), charMap,
                                    valueText, startText, itemWidth, itemHeight)
            .o);
}

void TextAtlasReader::applyOptions(ax::Node* node, const flatbuffers::Table* table)
{
    auto* atlas = dynamic_cast<ax::ui::TextAtlas*>(node);
    if (atlas == nullptr || table == nullptr)
        return;
    const auto* options = optionsAs<fbs::TextAtlasOptions>(table);
    const fbs::FileReference* charMap = options->charMapFileData();
    if (charMap != nullptr && charMap->resourceType() == 0)
    {
        const std::string_view path = textOf(charMap->path());
        if (ax::FileUtils::getInstance()->isFileExist(path))
            atlas->setProperty(textOf(options->stringValue()), path, options->itemWidth(),
                               options->itemHeight(), textOf(options->startCharMap()));
    }
    applyCommonOptions(atlas, options->nodeOptions());
    atlas->ignoreContentAdaptWithSize(true);
}

ax::Node* TextAtlasReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    return createWithOptions<ax::ui::TextAtlas>(options);
}

bool TextAtlasReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyTable<fbs::TextAtlasOptions>(verifier, options);
}

void TextAtlasReader::applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    auto* atlas = dynamic_cast<ax::ui::TextAtlas*>(widget);
    if (atlas == nullptr)
        return;
    WidgetReader::applyJsonOptions(widget, options);
    DictionaryHelper* json = DictionaryHelper::getInstance();
    const ax::JsonValue& charMap = json->getSubDictionary(options, "charMapFileData");
    if (json->getIntValue(charMap, "resourceType") == 0)
    {
        // The folder goes in front unchecked: the atlas's own load decides.
        const std::string file =
            GUIReader::getInstance()->getFilePath() + json->getStringValue(charMap, "path", "");
        atlas->setProperty(json->getStringValue(options, "stringValue", "12345678"), file,
                           json->getIntValue(options, "itemWidth", 24),
                           json->getIntValue(options, "itemHeight", 32),
                           json->getStringValue(options, "startCharMap", ""));
    }
    applyJsonColorOptions(widget, options);
}

void TextAtlasReader::applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options)
{
    auto* atlas = dynamic_cast<ax::ui::TextAtlas*>(widget);
    if (atlas == nullptr || loader == nullptr || options == nullptr)
        return;
    // No full common pass first, unlike most widget readers.
    captureBasicProperties(widget);
    std::string text;
    std::string file;
    std::string startChar;
    float itemWidth = 0.0f;
    float itemHeight = 0.0f;
    forEachOwnBinaryMember(widget, loader, options, nullptr,
                           [&](stExpAxonNode* member, const char* key, std::string_view value)
                           {
                               if (std::strcmp(key, "stringValue") == 0)
                                   text = value;
                               else if (std::strcmp(key, "charMapFileData") == 0)
                                   file = resolveResourcePath(loader, member, resourceTypeOf(loader, member));
                               else if (std::strcmp(key, "itemWidth") == 0)
                                   itemWidth = textToFloat(value);
                               else if (std::strcmp(key, "itemHeight") == 0)
                                   itemHeight = textToFloat(value);
                               else if (std::strcmp(key, "startCharMap") == 0)
                                   startChar = value;
                           });
    atlas->setProperty(text, file, textAtlasReaderCellSize(itemWidth), textAtlasReaderCellSize(itemHeight),
                       startChar);
    applyBasicProperties(widget);
}

} // namespace axstudio
