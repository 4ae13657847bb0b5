#include "engine/studio/TabHeaderReader.h"

#include "engine/base/FileUtils.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/ReaderConventions.h"
#include "engine/studio/WidgetReader.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/TabHeader.h"

#include <pugixml.hpp>

#include <cstring>
#include <string>

namespace
{

TabHeaderReader* tabHeaderReaderInstance = nullptr;

namespace fbs = axstudio::fbs;

// The image elements in the order of the table's fields 5 to 9.
constexpr const char* kTabHeaderImageElements[] = {"NormalBackFileData", "PressedBackFileData",
                                                   "DisableBackFileData", "NodeNormalFileData",
                                                   "NodeDisableFileData"};

} // namespace

TabHeaderReader* TabHeaderReader::getInstance()
{
    if (tabHeaderReaderInstance == nullptr)
        tabHeaderReaderInstance = new TabHeaderReader();
    return tabHeaderReaderInstance;
}

void TabHeaderReader::destroyInstance()
{
    delete tabHeaderReaderInstance;
    tabHeaderReaderInstance = nullptr;
}

flatbuffers::Offset<flatbuffers::Table>
TabHeaderReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                      flatbuffers::FlatBufferBuilder* builder)
{
    const auto widgetOptions =
        axstudio::WidgetReader::getInstance()->createOptionsFromXml(objectData, builder);
    int32_t fontSize = 12;
    std::string titleText;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        if (std::strcmp(attribute.name(), "FontSize") == 0)
            fontSize = axstudio::xml::toInt(attribute.value());
        else if (std::strcmp(attribute.name(), "TitleText") == 0)
            titleText = attribute.value();
    }
    fbs::ArgbColor textColor(255, 255, 255, 255);
    flatbuffers::Offset<fbs::FileReference> font;
    flatbuffers::Offset<fbs::FileReference> images[5];
    for (const pugi::xml_node& child : objectData.children())
    {
        if (child.type() != pugi::node_element)
            continue;
        if (std::strcmp(child.name(), "TextColor") == 0)
            textColor = axstudio::argbColorFromXml(child, textColor);
        else if (std::strcmp(child.name(), "FontResource") == 0)
            font = axstudio::createResourceFromXml(child, builder, false);
        for (size_t i = 0; i < 5; ++i)
        {
            if (std::strcmp(child.name(), kTabHeaderImageElements[i]) == 0)
                images[i] = axstudio::createResourceFromXml(child, builder, true);
        }
    }
    // Only red, green and blue are the editor's; the title is opaque.
    textColor = fbs::ArgbColor(255, textColor.r(), textColor.g(), textColor.b());
    if (font.IsNull())
        font = axstudio::createResourceFromXml(pugi::xml_node(), builder, false);
    for (auto& image : images)
    {
        if (image.IsNull())
            image = axstudio::createResourceFromXml(pugi::xml_node(), builder, false);
    }
    const auto title = builder->CreateString(titleText);
    return flatbuffers::Offset<flatbuffers::Table>(
        fbs::CreateTabHeaderOptions(*builder, flatbuffers::Offset<fbs::NodeOptions>(widgetOptions.o), font,
                                    fontSize, title, &textColor, images[0], images[1], images[2], images[3],
                                    images[4])
            .o);
}

void TabHeaderReader::applyOptions(ax::Node* node, const flatbuffers::Table* table)
{
    auto* header = dynamic_cast<ax::ui::TabHeader*>(node);
    if (header == nullptr || table == nullptr)
        return;
    const auto* options = axstudio::optionsAs<fbs::TabHeaderOptions>(table);
    header->setTitleFontSize(static_cast<float>(options->fontSize()));
    header->setTitleText(axstudio::textOf(options->titleText()));
    if (const fbs::ArgbColor* color = options->textColor())
        header->setTitleColor(ax::Color4B(color->r(), color->g(), color->b(), color->a()));
    const fbs::FileReference* font = options->fontResource();
    const std::string_view fontPath = font != nullptr ? axstudio::textOf(font->path()) : std::string_view();
    if (!fontPath.empty() && ax::FileUtils::getInstance()->isFileExist(fontPath))
        header->setTitleFontName(fontPath);
    axstudio::applyCheckButtonImages(header, {options->normalBackFile(), options->pressedBackFile(),
                                              options->nodeNormalFile(), options->disabledBackFile(),
                                              options->nodeDisabledFile()});
}

ax::Node* TabHeaderReader::createNodeFromOptions(const flatbuffers::Table* table)
{
    ax::ui::TabHeader* header = ax::ui::TabHeader::create();
    if (header == nullptr || table == nullptr)
        return header;
    applyOptions(header, table);
    const fbs::NodeOptions* common = axstudio::optionsAs<fbs::TabHeaderOptions>(table)->widgetOptions();
    axstudio::WidgetReader::getInstance()->applyOptions(header, common ? axstudio::asTable(common)
                                                                       : axstudio::emptyOptionsTable());
    return header;
}

bool TabHeaderReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return axstudio::verifyTable<fbs::TabHeaderOptions>(verifier, options);
}
