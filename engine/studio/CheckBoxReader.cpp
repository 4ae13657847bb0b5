/*
 * Carries a check box's five images, selected state and display state from layout data to a live
 * widget. On the FlatBuffers road createOptionsFromXml writes an options table, which
 * verifyOptions checks and applyOptions puts on the node; the JSON and older binary roads skip
 * that table and load images straight into the widget. kCheckBoxImages ties the roads together:
 * its order fixes each image's index in createOptionsFromXml, and its keys and loader pointers
 * serve the other two. One shared reader, made on first use, does the work.
 */
#include "engine/studio/CheckBoxReader.h"

#include "engine/studio/AxonLoader.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/ReaderConventions.h"
#include "engine/studio/XmlLayoutSerializer.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/CheckBox.h"

#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cstring>
#include <iterator>
#include <string>

namespace axstudio
{

namespace
{

CheckBoxReader* checkBoxReaderInstance = nullptr;

using CheckBoxLoad = void (ax::ui::AbstractCheckButton::*)(std::string_view, ax::ui::Widget::TextureResType);

// The five images by their key in the JSON-era forms and their XML element, in the order
// every form loads them.
struct CheckBoxImage
{
    const char* key;
    const char* element;
    // Points to a member of the base AbstractCheckButton, so one loop can call five different
    // loaders on a CheckBox through `->*`.
    CheckBoxLoad load;
};

// Order matters: createOptionsFromXml stores images by row and then adds references[0] to
// references[4] by hand, so row 2 has to stay frontCrossData. Moving a row without those lines
// would write an image into another image's field.
constexpr CheckBoxImage kCheckBoxImages[] = {
    {"backGroundBoxData", "NormalBackFileData", &ax::ui::AbstractCheckButton::loadTextureBackGround},
    {"backGroundBoxSelectedData", "PressedBackFileData",
     &ax::ui::AbstractCheckButton::loadTextureBackGroundSelected},
    {"frontCrossData", "NodeNormalFileData", &ax::ui::AbstractCheckButton::loadTextureFrontCross},
    {"backGroundBoxDisabledData", "DisableBackFileData",
     &ax::ui::AbstractCheckButton::loadTextureBackGroundDisabled},
    {"frontCrossDisabledData", "NodeDisableFileData",
     &ax::ui::AbstractCheckButton::loadTextureFrontCrossDisabled},
};

// What one image element gave. An absent element leaves empty strings and type 0, which are still
// written as a file reference, so the table carries all five.
struct CheckBoxXmlImage
{
    std::string path;
    std::string plistFile;
    int32_t resourceType = 0;
};

} // namespace

CheckBoxReader* CheckBoxReader::getInstance()
{
    if (checkBoxReaderInstance == nullptr)
        checkBoxReaderInstance = new CheckBoxReader();
    return checkBoxReaderInstance;
}

void CheckBoxReader::destroyInstance()
{
    // Deletes the reader whoever still holds a pointer to it, so earlier results of getInstance
    // dangle; clearing the variable lets the next call make a new one.
    delete checkBoxReaderInstance;
    checkBoxReaderInstance = nullptr;
}

ax::Object* CheckBoxReader::createInstance()
{
    return getInstance();
}

int32_t CheckBoxReader::resourceTypeFromXml(const char* type) const
{
    return axstudio::resourceTypeFromXml(type);
}

flatbuffers::Offset<flatbuffers::Table>
CheckBoxReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                     flatbuffers::FlatBufferBuilder* builder)
{
    // Strings and nested tables must be finished before CheckBoxOptionsBuilder starts, because a
    // FlatBufferBuilder cannot build another object inside an open table. So the common options
    // and the file references come first and the builder opens last.
    const auto nodeOptions = WidgetReader::getInstance()->createOptionsFromXml(objectData, builder);
    const CheckStatesXml states = checkStatesFromXml(objectData);
    CheckBoxXmlImage images[std::size(kCheckBoxImages)];
    for (const pugi::xml_node& child : objectData.children())
    {
        if (child.type() != pugi::node_element)
            continue;
        // "PressedBackFileData" matches row 1, so its attributes land in images[1]. An element
        // that matches no row is passed over, and a repeated one overwrites just the attributes it
        // names again.
        for (size_t i = 0; i < std::size(kCheckBoxImages); ++i)
        {
            if (std::strcmp(child.name(), kCheckBoxImages[i].element) != 0)
                continue;
            CheckBoxXmlImage& image = images[i];
            // Attributes can come in any order, so the plist is listed after this loop, once both
            // Type and Plist have been seen.
            for (const pugi::xml_attribute& attribute : child.attributes())
            {
                if (std::strcmp(attribute.name(), "Path") == 0)
                    image.path = attribute.value();
                else if (std::strcmp(attribute.name(), "Type") == 0)
                    image.resourceType = resourceTypeFromXml(attribute.value());
                else if (std::strcmp(attribute.name(), "Plist") == 0)
                    image.plistFile = attribute.value();
            }
            // A sheet image lists its plist, an empty one when the element names none.
            if (image.resourceType == 1)
                XmlLayoutSerializer::getInstance()->_plistFiles.push_back(
                    builder->CreateString(image.plistFile));
        }
    }
    flatbuffers::Offset<fbs::FileReference> references[std::size(kCheckBoxImages)];
    for (size_t i = 0; i < std::size(kCheckBoxImages); ++i)
    {
        const auto path = builder->CreateString(images[i].path);
        const auto plistFile = builder->CreateString(images[i].plistFile);
        references[i] = fbs::CreateFileReference(*builder, path, plistFile, images[i].resourceType);
    }

    fbs::CheckBoxOptionsBuilder table(*builder);
    table.add_frontCrossDisabledData(references[4]);
    table.add_backGroundBoxDisabledData(references[3]);
    table.add_frontCrossData(references[2]);
    table.add_backGroundBoxSelectedData(references[1]);
    table.add_backGroundBoxData(references[0]);
    // Only the C++ type of the offset changes here; its value stays the one the common reader
    // returned.
    table.add_nodeOptions(flatbuffers::Offset<fbs::NodeOptions>(nodeOptions.o));
    table.add_selectedState(states.selected);
    table.add_displayState(states.display);
    return flatbuffers::Offset<flatbuffers::Table>(table.Finish().o);
}

void CheckBoxReader::applyOptions(ax::Node* node, const flatbuffers::Table* table)
{
    auto* checkBox = dynamic_cast<ax::ui::CheckBox*>(node);
    if (checkBox == nullptr || table == nullptr)
        return;
    const auto* options = optionsAs<fbs::CheckBoxOptions>(table);
    applyCheckButtonImages(checkBox, {options->backGroundBoxData(), options->backGroundBoxSelectedData(),
                                      options->frontCrossData(), options->backGroundBoxDisabledData(),
                                      options->frontCrossDisabledData()});
    checkBox->setSelected(options->selectedState());
    checkBox->setBright(options->displayState());
    checkBox->setEnabled(options->displayState());
    applyCommonOptions(checkBox, options->nodeOptions());
}

ax::Node* CheckBoxReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    return createWithOptions<ax::ui::CheckBox>(options);
}

bool CheckBoxReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    // Checks against the same table type that applyOptions reads; the two have to change together,
    // or fields would be read that were never verified.
    return verifyTable<fbs::CheckBoxOptions>(verifier, options);
}

void CheckBoxReader::applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    auto* checkBox = dynamic_cast<ax::ui::CheckBox*>(widget);
    if (checkBox == nullptr)
        return;
    WidgetReader::applyJsonOptions(widget, options);
    DictionaryHelper* json = DictionaryHelper::getInstance();
    // Every image loads, an empty name included.
    for (const CheckBoxImage& image : kCheckBoxImages)
    {
        const ax::JsonValue& resource = json->getSubDictionary(options, image.key);
        // Read before the path because it is used twice: to resolve the path and to tell the
        // loader which kind of name it gets.
        const int type = json->getIntValue(resource, "resourceType");
        (checkBox->*image.load)(resolveResourcePath(resource, "path", type),
                                static_cast<ax::ui::Widget::TextureResType>(type));
    }
    applyJsonColorOptions(widget, options);
}

void CheckBoxReader::applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options)
{
    auto* checkBox = dynamic_cast<ax::ui::CheckBox*>(widget);
    if (checkBox == nullptr || loader == nullptr || options == nullptr)
        return;
    // No full common pass first, unlike most widget readers.
    captureBasicProperties(widget);
    forEachOwnBinaryMember(
        widget, loader, options, nullptr,
        [&](stExpAxonNode* member, const char* key, std::string_view)
        {
            for (const CheckBoxImage& image : kCheckBoxImages)
            {
                // Compares the key's text. A member with none of the five keys loads nothing here,
                // and as the keys differ from each other the search can stop at the first match.
                if (std::strcmp(key, image.key) != 0)
                    continue;
                loadBinaryResource(loader, member,
                                   [&](const std::string& path, int type)
                                   { (checkBox->*image.load)(path, ax::ui::Widget::TextureResType(type)); });
                break;
            }
        });
    applyBasicProperties(widget);
}

} // namespace axstudio
