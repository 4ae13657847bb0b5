/*
 * Builds image views from three sources: editor XML compiled into a FlatBuffers table, JSON, and
 * the binary node tree. For XML, createOptionsFromXml writes the table, and createNodeFromOptions
 * later makes the view and hands it to applyOptions. The JSON and binary paths fill a widget that
 * already exists. Each path leaves the common widget options to WidgetReader and adds the texture,
 * the scale-9 switch, the size and the cap insets. The order matters, because a size set later
 * replaces one set earlier.
 */
#include "engine/studio/ImageViewReader.h"

#include "engine/studio/AxonLoader.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/ReaderConventions.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/ImageView.h"

#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cstring>

namespace axstudio
{

namespace
{

// The one reader, made by the first getInstance and owned here until destroyInstance deletes it.
// It is a plain pointer without a lock.
ImageViewReader* imageViewReaderInstance = nullptr;

} // namespace

ImageViewReader* ImageViewReader::getInstance()
{
    if (imageViewReaderInstance == nullptr)
        imageViewReaderInstance = new ImageViewReader();
    return imageViewReaderInstance;
}

void ImageViewReader::destroyInstance()
{
    delete imageViewReaderInstance;
    // Cleared so that a second destroyInstance deletes null, which does nothing, and a later
    // getInstance makes a new reader.
    imageViewReaderInstance = nullptr;
}

ax::Object* ImageViewReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
ImageViewReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                      flatbuffers::FlatBufferBuilder* builder)
{
    // The common options must be complete before the image view's own table is started, because a
    // FlatBufferBuilder cannot build one table inside another.
    const auto nodeOptions = WidgetReader::getInstance()->createOptionsFromXml(objectData, builder);
    bool scale9Enabled = false;
    // In the order x, y, width, height; an attribute that is absent leaves its entry at zero.
    float insets[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float size[2] = {0.0f, 0.0f};
    // All attributes are read before the child elements, since the Size element counts only when
    // Scale9Enable has been seen to be true.
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        const char* name = attribute.name();
        const char* value = attribute.value();
        if (std::strcmp(name, "Scale9Enable") == 0)
            scale9Enabled = xml::isTrue(value);
        else if (std::strcmp(name, "Scale9OriginX") == 0)
            insets[0] = xml::toFloat(value);
        else if (std::strcmp(name, "Scale9OriginY") == 0)
            insets[1] = xml::toFloat(value);
        else if (std::strcmp(name, "Scale9Width") == 0)
            insets[2] = xml::toFloat(value);
        else if (std::strcmp(name, "Scale9Height") == 0)
            insets[3] = xml::toFloat(value);
    }
    flatbuffers::Offset<fbs::FileReference> image;
    for (const pugi::xml_node& child : objectData.children())
    {
        // Text and comment nodes are children too in pugixml, and are passed over.
        if (child.type() != pugi::node_element)
            continue;
        if (std::strcmp(child.name(), "Size") == 0)
        {
            // Only a scale-9 image has a size of its own.
            if (!scale9Enabled)
                continue;
            for (const pugi::xml_attribute& attribute : child.attributes())
            {
                if (std::strcmp(attribute.name(), "X") == 0)
                    size[0] = xml::toFloat(attribute.value());
                else if (std::strcmp(attribute.name(), "Y") == 0)
                    size[1] = xml::toFloat(attribute.value());
            }
        }
        else if (std::strcmp(child.name(), "FileData") == 0)
            image = createResourceFromXml(child, builder, true);
    }
    // Without a FileData element the reference is made from an empty node. This too has to happen
    // before the table builder below opens.
    if (image.IsNull())
        image = createResourceFromXml(pugi::xml_node(), builder, false);

    // FlatBuffers structs are stored inside the table itself, so the add calls copy these locals
    // and need no offsets.
    const fbs::FloatPair scale9Size(size[0], size[1]);
    const fbs::FloatRect capInsets(insets[0], insets[1], insets[2], insets[3]);
    fbs::ImageViewOptionsBuilder table(*builder);
    table.add_scale9Size(&scale9Size);
    table.add_capInsets(&capInsets);
    table.add_fileNameData(image);
    // Only the type changes: the common options arrive as an untyped table, and the same offset is
    // stored under its real type.
    table.add_nodeOptions(flatbuffers::Offset<fbs::NodeOptions>(nodeOptions.o));
    table.add_scale9Enabled(scale9Enabled);
    return flatbuffers::Offset<flatbuffers::Table>(table.Finish().o);
}

void ImageViewReader::applyOptions(ax::Node* node, const flatbuffers::Table* table)
{
    auto* imageView = dynamic_cast<ax::ui::ImageView*>(node);
    // The cast also gives null for a null node. Without a table the view is left untouched.
    if (imageView == nullptr || table == nullptr)
        return;
    const auto* options = optionsAs<fbs::ImageViewOptions>(table);
    // The texture goes in first and the size last, so the size from the file stands whatever
    // loading the texture or applying the common options did to it.
    applyResourceImage(options->fileNameData(), [imageView](std::string_view path, int32_t type)
                       { imageView->loadTexture(path, static_cast<ax::ui::Widget::TextureResType>(type)); });
    imageView->setScale9Enabled(options->scale9Enabled());
    const fbs::NodeOptions* common = options->nodeOptions();
    // A table without fields stands in for absent common options, so WidgetReader still runs and
    // reads schema defaults.
    WidgetReader::getInstance()->applyOptions(imageView, common ? asTable(common) : emptyOptionsTable());
    if (options->scale9Enabled())
    {
        // Both switches go off before the size is set, since a widget that ignores the content
        // size follows its texture's size instead. With a scale9Size of 200 by 60 the view then
        // becomes 200 by 60 whatever the texture measures.
        imageView->setUnifySizeEnabled(false);
        imageView->ignoreContentAdaptWithSize(false);
        if (const fbs::FloatPair* size = options->scale9Size())
            imageView->setContentSize(ax::Size(size->x(), size->y()));
        if (const fbs::FloatRect* insets = options->capInsets())
            imageView->setCapInsets(ax::Rect(insets->x(), insets->y(), insets->width(), insets->height()));
    }
    else if (common != nullptr && common->size() != nullptr)
    {
        // Whatever the adaptation flag: the editor's size is the image view's.
        imageView->setContentSize(ax::Size(common->size()->x(), common->size()->y()));
    }
}

ax::Node* ImageViewReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    ax::ui::ImageView* imageView = ax::ui::ImageView::create();
    // With null options applyOptions returns at once, and the caller gets a plain image view.
    if (imageView != nullptr)
        applyOptions(imageView, options);
    return imageView;
}

bool ImageViewReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyTable<fbs::ImageViewOptions>(verifier, options);
}

void ImageViewReader::applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    auto* imageView = dynamic_cast<ax::ui::ImageView*>(widget);
    if (imageView == nullptr)
        return;
    WidgetReader::applyJsonOptions(widget, options);
    DictionaryHelper* json = DictionaryHelper::getInstance();
    const ax::JsonValue& image = json->getSubDictionary(options, "fileNameData");
    const int imageType = json->getIntValue(image, "resourceType");
    const char* path = json->getStringValue(image, "path");
    // An empty path loads nothing, so the view keeps the texture it has.
    if (path != nullptr && path[0] != 0)
        imageView->loadTexture(resolveResourcePath(image, "path", imageType),
                               static_cast<ax::ui::Widget::TextureResType>(imageType));
    const bool scale9 =
        json->checkObjectExist(options, "scale9Enable") && json->getBoolValue(options, "scale9Enable");
    imageView->setScale9Enabled(scale9);
    if (scale9)
    {
        // Each side falls back to 80 on its own: with only scale9Width given as 120, the size is
        // 120 by 80.
        imageView->setContentSize(ax::Size(json->getFloatValue(options, "scale9Width", 80.0f),
                                           json->getFloatValue(options, "scale9Height", 80.0f)));
        imageView->setCapInsets(capInsetsFromJson(options));
    }
    applyJsonColorOptions(widget, options);
}

void ImageViewReader::applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options)
{
    auto* imageView = dynamic_cast<ax::ui::ImageView*>(widget);
    if (imageView == nullptr || loader == nullptr || options == nullptr)
        return;
    WidgetReader::applyBinaryOptions(widget, loader, options);
    captureBasicProperties(widget);
    // Collected during the pass over the members and applied after it, because the members may
    // come in any order.
    ax::Rect insets;
    forEachOwnBinaryMember(
        widget, loader, options, &insets,
        [&](stExpAxonNode* member, const char* key, std::string_view value)
        {
            auto is = [key](const char* wanted) { return std::strcmp(key, wanted) == 0; };
            // Width and height arrive as separate members, so each replaces one side and keeps the
            // other: a view of 40 by 30 becomes 100 by 30 after a scale9Width of 100, then 100 by
            // 50 after a scale9Height of 50.
            if (is("scale9Enable"))
                imageView->setScale9Enabled(textToBool(value));
            else if (is("fileNameData"))
                loadBinaryResource(loader, member,
                                   [imageView](const std::string& path, int type)
                                   { imageView->loadTexture(path, ax::ui::Widget::TextureResType(type)); });
            else if (is("scale9Width"))
                imageView->setContentSize(ax::Size(textToFloat(value), imageView->getContentSize().height));
            else if (is("scale9Height"))
                imageView->setContentSize(ax::Size(imageView->getContentSize().width, textToFloat(value)));
        });
    // Tested only now, when scale9Enable has been read wherever it stood among the members.
    if (imageView->isScale9Enabled())
        imageView->setCapInsets(insets);
    applyBasicProperties(widget);
}

} // namespace axstudio
