/*
 * Moves a loading bar's texture, direction and percent from the editor's XML into a binary table,
 * and from that table or the two earlier formats into a live widget. The table path picks the
 * texture source by checking the file system and the sprite frame cache, sets the bar's values and
 * then runs the common widget options. The JSON and binary paths run the common step first and
 * load the texture with the type given in the file. In the binary path the percent and the cap
 * insets are collected during a walk over the members and set after it.
 */
#include "engine/studio/LoadingBarReader.h"

#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/FileUtils.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/ReaderConventions.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/LoadingBar.h"

#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cstring>

namespace axstudio
{

namespace
{

LoadingBarReader* loadingBarReaderInstance = nullptr;

} // namespace

LoadingBarReader* LoadingBarReader::getInstance()
{
    if (loadingBarReaderInstance == nullptr)
        loadingBarReaderInstance = new LoadingBarReader();
    return loadingBarReaderInstance;
}

void LoadingBarReader::destroyInstance()
{
    delete loadingBarReaderInstance;
    loadingBarReaderInstance = nullptr;
}

ax::Object* LoadingBarReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
LoadingBarReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                       flatbuffers::FlatBufferBuilder* builder)
{
    const auto nodeOptions = WidgetReader::getInstance()->createOptionsFromXml(objectData, builder);
    int32_t percent = 80;
    int32_t direction = 0;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        // "Left_To_Right" gives 0 and any other word 1, whereas a missing attribute keeps the 0
        // set above. A missing "ProgressInfo" leaves the percent at 80.
        if (std::strcmp(attribute.name(), "ProgressType") == 0)
            direction = std::strcmp(attribute.value(), "Left_To_Right") == 0 ? 0 : 1;
        else if (std::strcmp(attribute.name(), "ProgressInfo") == 0)
            percent = xml::toInt(attribute.value());
    }
    flatbuffers::Offset<fbs::FileReference> texture;
    for (const pugi::xml_node& child : objectData.children())
    {
        // If the element occurs more than once, the offset of the last one is kept.
        if (child.type() == pugi::node_element && std::strcmp(child.name(), "ImageFileData") == 0)
            texture = createResourceFromXml(child, builder, true);
    }
    // Without an image element an empty XML node is passed instead, so that the table gets a
    // reference from the same function. It has to happen before the table builder starts, since
    // the reference is built in the same buffer.
    if (texture.IsNull())
        texture = createResourceFromXml(pugi::xml_node(), builder, false);

    fbs::LoadingBarOptionsBuilder table(*builder);
    table.add_direction(direction);
    table.add_percent(percent);
    table.add_textureData(texture);
    table.add_nodeOptions(flatbuffers::Offset<fbs::NodeOptions>(nodeOptions.o));
    return flatbuffers::Offset<flatbuffers::Table>(table.Finish().o);
}

void LoadingBarReader::applyOptions(ax::Node* node, const flatbuffers::Table* table)
{
    auto* bar = dynamic_cast<ax::ui::LoadingBar*>(node);
    if (bar == nullptr || table == nullptr)
        return;
    const auto* options = optionsAs<fbs::LoadingBarOptions>(table);
    if (const fbs::FileReference* texture = options->textureData())
    {
        // A file that is not there may still be a frame of a loaded sheet; never the other way.
        const std::string_view path = textOf(texture->path());
        // The frame is looked up whatever the type, as both types may use it. Type 0 with an
        // existing file loads that file; type 0 without one, or type 1, loads the cached frame if
        // there is one. In the remaining cases nothing is loaded and the bar keeps its texture, so
        // a sheet has to be in the cache before this runs.
        const bool cachedFrame = ax::SpriteFrameCache::getInstance()->findFrame(path) != nullptr;
        if (texture->resourceType() == 0 && ax::FileUtils::getInstance()->isFileExist(path))
            bar->loadTexture(path, ax::ui::Widget::TextureResType::LOCAL);
        else if ((texture->resourceType() == 0 || texture->resourceType() == 1) && cachedFrame)
            bar->loadTexture(path, ax::ui::Widget::TextureResType::PLIST);
    }
    bar->setDirection(options->direction());
    bar->setPercent(static_cast<float>(options->percent()));
    // The common options come last here, after texture, direction and percent; a missing table is
    // replaced by an empty one so that the field defaults apply.
    const fbs::NodeOptions* common = options->nodeOptions();
    WidgetReader::getInstance()->applyOptions(bar, common ? asTable(common) : emptyOptionsTable());
}

ax::Node* LoadingBarReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    ax::ui::LoadingBar* bar = ax::ui::LoadingBar::create();
    // Null options leave the bar as created, because applyOptions returns early on them.
    if (bar != nullptr)
        applyOptions(bar, options);
    return bar;
}

bool LoadingBarReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyTable<fbs::LoadingBarOptions>(verifier, options);
}

void LoadingBarReader::applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    auto* bar = dynamic_cast<ax::ui::LoadingBar*>(widget);
    if (bar == nullptr)
        return;
    // The common step runs first, so the size, read again below, is set after the texture and the
    // scale-9 state.
    WidgetReader::applyJsonOptions(widget, options);
    DictionaryHelper* json = DictionaryHelper::getInstance();
    const ax::JsonValue& texture = json->getSubDictionary(options, "textureData");
    const int textureType = json->getIntValue(texture, "resourceType");
    // The type number helps resolve the path and is then cast to the widget's enum unchanged.
    // There is no fallback from file to frame as in applyOptions.
    bar->loadTexture(resolveResourcePath(texture, "path", textureType),
                     static_cast<ax::ui::Widget::TextureResType>(textureType));
    const bool scale9 = json->getBoolValue(options, "scale9Enable");
    bar->setScale9Enabled(scale9);
    if (scale9)
        bar->setCapInsets(capInsetsFromJson(options));
    bar->setContentSize(
        ax::Size(json->getFloatValue(options, "width"), json->getFloatValue(options, "height")));
    bar->setDirection(json->getIntValue(options, "direction"));
    // A missing percent means a full bar here, while the XML path starts from 80.
    bar->setPercent(static_cast<float>(json->getIntValue(options, "percent", 100)));
    applyJsonColorOptions(widget, options);
}

void LoadingBarReader::applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options)
{
    auto* bar = dynamic_cast<ax::ui::LoadingBar*>(widget);
    if (bar == nullptr || loader == nullptr || options == nullptr)
        return;
    WidgetReader::applyBinaryOptions(widget, loader, options);
    // This call and applyBasicProperties at the end enclose the walk over the members, so keep
    // both, in this order, when adding steps.
    captureBasicProperties(widget);
    // Members can come in any order, so the insets are gathered here and used after the walk, when
    // it is settled whether the bar is scale-9.
    ax::Rect insets;
    // The widget clamps its percent to 0..100, but a NaN passes a clamp.
    const float current = bar->getPercent();
    // Starts from the bar's current percent, so a file without the key keeps it, less its
    // fraction: 42.7 becomes 42. Both comparisons are false for a NaN, which therefore gives 0 and
    // never reaches the cast to int, where its result would be undefined.
    int percent = current >= 0.0f && current <= 100.0f ? static_cast<int>(current) : 0;
    // The callback holds `bar` and `percent` by reference and changes the local variable, not the
    // widget, for "percent". Keys it does not name are ignored.
    forEachOwnBinaryMember(widget, loader, options, &insets,
                           [&](stExpAxonNode* member, const char* key, std::string_view value)
                           {
                               auto is = [key](const char* wanted) { return std::strcmp(key, wanted) == 0; };
                               if (is("scale9Enable"))
                                   bar->setScale9Enabled(textToBool(value));
                               else if (is("textureData"))
                                   loadBinaryResource(
                                       loader, member,
                                       [bar](const std::string& path, int type)
                                       { bar->loadTexture(path, ax::ui::Widget::TextureResType(type)); });
                               else if (is("direction"))
                                   bar->setDirection(textToInt(value));
                               else if (is("percent"))
                                   percent = textToInt(value);
                           });
    // Asks the widget rather than the file, so a scale-9 state set before the walk counts even
    // when the key is missing.
    if (bar->isScale9Enabled())
        bar->setCapInsets(insets);
    // Set once, after texture and direction, whatever position the key had in the file.
    bar->setPercent(static_cast<float>(percent));
    applyBasicProperties(widget);
}

} // namespace axstudio
