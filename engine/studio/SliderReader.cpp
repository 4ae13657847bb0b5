/*
 * Carries slider settings from XML, option tables, JSON and binary trees to a slider widget. One
 * table of five textures drives all four paths: it pairs the JSON and binary key with the XML
 * element name and the slider's load method. XML is written into a FlatBuffers table that
 * applyOptions reads later, while the other two passes set the widget directly. The paths differ
 * in when they set the percent and in their defaults, so a change to one does not carry over to
 * the others.
 */
#include "engine/studio/SliderReader.h"

#include "engine/studio/AxonLoader.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/ReaderConventions.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/Slider.h"

#include <pugixml.hpp>
#include <rapidjson/document.h>

#include <cstring>
#include <iterator>

namespace axstudio
{

namespace
{

SliderReader* sliderReaderInstance = nullptr;

using SliderLoad = void (ax::ui::Slider::*)(std::string_view, ax::ui::Widget::TextureResType);

// The slider's textures by their key in every form, in the order the readers load them; the
// XML elements name the bar "BackGroundData".
struct SliderTexture
{
    const char* key;
    const char* element;
    SliderLoad load;
};

// The row order is a contract: sliderReaderTexture, the numbered slots in createOptionsFromXml and
// the bar test for index 0 in the JSON pass all rely on it. A new or moved row means changing
// those too.
constexpr SliderTexture kSliderTextures[] = {
    {"barFileNameData", "BackGroundData", &ax::ui::Slider::loadBarTexture},
    {"ballNormalData", "BallNormalData", &ax::ui::Slider::loadSlidBallTextureNormal},
    {"ballPressedData", "BallPressedData", &ax::ui::Slider::loadSlidBallTexturePressed},
    {"ballDisabledData", "BallDisabledData", &ax::ui::Slider::loadSlidBallTextureDisabled},
    {"progressBarData", "ProgressBarData", &ax::ui::Slider::loadProgressBarTexture},
};

const fbs::FileReference* sliderReaderTexture(const fbs::SliderOptions* options, size_t index)
{
    switch (index)
    {
    case 0:
        return options->barFileNameData();
    case 1:
        return options->ballNormalData();
    case 2:
        return options->ballPressedData();
    case 3:
        return options->ballDisabledData();
    // Stands for index 4, the last row of the table.
    default:
        return options->progressBarData();
    }
}

} // namespace

SliderReader* SliderReader::getInstance()
{
    if (sliderReaderInstance == nullptr)
        sliderReaderInstance = new SliderReader();
    return sliderReaderInstance;
}

void SliderReader::destroyInstance()
{
    delete sliderReaderInstance;
    sliderReaderInstance = nullptr;
}

ax::Object* SliderReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
SliderReader::createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder)
{
    // Built before the slider table is opened, as are the texture references below, because
    // FlatBuffers tables cannot be nested while being built.
    const auto nodeOptions = WidgetReader::getInstance()->createOptionsFromXml(objectData, builder);
    // Not the table's 50: a slider without "PercentInfo" stores 0.
    int32_t percent = 0;
    bool displayState = true;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        if (std::strcmp(attribute.name(), "PercentInfo") == 0)
            percent = xml::toInt(attribute.value());
        else if (std::strcmp(attribute.name(), "DisplayState") == 0)
            displayState = xml::isTrue(attribute.value());
    }
    // These offsets start out null, which marks a texture that has not been seen. If an element
    // appears twice, the later one replaces the earlier.
    flatbuffers::Offset<fbs::FileReference> textures[std::size(kSliderTextures)];
    for (const pugi::xml_node& child : objectData.children())
    {
        if (child.type() != pugi::node_element)
            continue;
        for (size_t i = 0; i < std::size(kSliderTextures); ++i)
        {
            if (std::strcmp(child.name(), kSliderTextures[i].element) == 0)
                textures[i] = createResourceFromXml(child, builder, true);
        }
    }
    // Gives each texture without an element a reference made from an empty node, so all five slots
    // are filled. The test comes before the decrement, so the unsigned index runs from 4 down to 0
    // and stops without wrapping.
    for (size_t i = std::size(kSliderTextures); i-- > 0;)
    {
        if (textures[i].IsNull())
            textures[i] = createResourceFromXml(pugi::xml_node(), builder, false);
    }

    fbs::SliderOptionsBuilder table(*builder);
    // Four-byte fields first and the one-byte flag last, which saves padding; the vtable makes the
    // order irrelevant to readers.
    table.add_percent(percent);
    table.add_progressBarData(textures[4]);
    table.add_ballDisabledData(textures[3]);
    table.add_ballPressedData(textures[2]);
    table.add_ballNormalData(textures[1]);
    table.add_barFileNameData(textures[0]);
    table.add_nodeOptions(flatbuffers::Offset<fbs::NodeOptions>(nodeOptions.o));
    table.add_displayState(displayState);
    return flatbuffers::Offset<flatbuffers::Table>(table.Finish().o);
}

void SliderReader::applyOptions(ax::Node* node, const flatbuffers::Table* table)
{
    auto* slider = dynamic_cast<ax::ui::Slider*>(node);
    if (slider == nullptr || table == nullptr)
        return;
    const auto* options = optionsAs<fbs::SliderOptions>(table);
    const int percent = options->percent();
    for (size_t i = 0; i < std::size(kSliderTextures); ++i)
    {
        const SliderLoad load = kSliderTextures[i].load;
        // The lambda hands path and type to the load method of this row. applyResourceImage works
        // out both from the reference, so the loop is the same for all five textures.
        applyResourceImage(sliderReaderTexture(options, i),
                           [slider, load](std::string_view path, int32_t type)
                           { (slider->*load)(path, static_cast<ax::ui::Widget::TextureResType>(type)); });
    }
    // One stored flag drives both the look and the input state. The common options follow and win
    // wherever they set the same properties.
    slider->setBright(options->displayState());
    slider->setEnabled(options->displayState());
    const fbs::NodeOptions* common = options->nodeOptions();
    WidgetReader::getInstance()->applyOptions(slider, common ? asTable(common) : emptyOptionsTable());
    // Comes after the textures and common options, so the ball is placed with the bar already
    // loaded. The JSON pass does this the other way round.
    slider->setPercent(percent);
}

ax::Node* SliderReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    ax::ui::Slider* slider = ax::ui::Slider::create();
    if (slider != nullptr)
        applyOptions(slider, options);
    return slider;
}

bool SliderReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyTable<fbs::SliderOptions>(verifier, options);
}

void SliderReader::applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options)
{
    auto* slider = dynamic_cast<ax::ui::Slider*>(widget);
    if (slider == nullptr)
        return;
    // The qualified call runs the common widget pass; an unqualified one would come straight back
    // here.
    WidgetReader::applyJsonOptions(widget, options);
    DictionaryHelper* json = DictionaryHelper::getInstance();
    const bool scale9 = json->getBoolValue(options, "scale9Enable");
    slider->setScale9Enabled(scale9);
    // Before any texture: the ball stands at the percent of whatever bar is loaded.
    slider->setPercent(json->getIntValue(options, "percent"));
    const float length = json->getFloatValue(options, "length", 290.0f);
    // No entry is tested for being present: all five load methods are called, in table order.
    for (size_t i = 0; i < std::size(kSliderTextures); ++i)
    {
        const ax::JsonValue& texture = json->getSubDictionary(options, kSliderTextures[i].key);
        const int type = json->getIntValue(texture, "resourceType");
        (slider->*kSliderTextures[i].load)(resolveResourcePath(texture, "path", type),
                                           static_cast<ax::ui::Widget::TextureResType>(type));
        // The length applies only to a scale9 bar and only once the bar is loaded, since the
        // height is kept from the slider at that moment. A slider 14 high with no stored length
        // becomes 290 by 14.
        if (i == 0 && scale9)
            slider->setContentSize(ax::Size(length, slider->getContentSize().height));
    }
    applyJsonColorOptions(widget, options);
}

void SliderReader::applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options)
{
    auto* slider = dynamic_cast<ax::ui::Slider*>(widget);
    if (slider == nullptr || loader == nullptr || options == nullptr)
        return;
    // No full common pass first, unlike the other widget readers.
    captureBasicProperties(widget);
    float length = 0.0f;
    // Starts from the slider's own value, so a node without the key keeps it.
    int percent = slider->getPercent();
    stExpAxonNode* children = options->getChildArray(loader);
    for (int i = 0; i < options->getChildCount(); ++i)
    {
        stExpAxonNode* child = children + i;
        // Common keys are tried first, then colour keys, and a key that either one takes is not
        // compared further.
        if (applyCommonBinaryKey(widget, loader, child) || applyColorBinaryKey(widget, loader, child))
            continue;
        const char* key = child->getName(loader);
        const std::string_view value = child->getValue(loader);
        if (std::strcmp(key, "scale9Enable") == 0)
            slider->setScale9Enabled(textToBool(value));
        else if (std::strcmp(key, "percent") == 0)
            percent = textToInt(value);
        else if (std::strcmp(key, "length") == 0)
            length = textToFloat(value);
        else
        {
            for (const SliderTexture& texture : kSliderTextures)
            {
                if (std::strcmp(key, texture.key) != 0)
                    continue;
                const int type = resourceTypeOf(loader, child);
                // A negative type means there is no texture to load, and the slider keeps the one
                // it has.
                if (type >= 0)
                    (slider->*texture.load)(resolveResourcePath(loader, child, type),
                                            static_cast<ax::ui::Widget::TextureResType>(type));
                break;
            }
        }
    }
    // Left until after the loop because the keys can come in any order: the length may precede the
    // scale9 flag or the bar whose height is kept here.
    if (slider->isScale9Enabled())
        slider->setContentSize(ax::Size(length, slider->getContentSize().height));
    // Follows the textures and the resize, so the ball is placed against the bar's final length.
    slider->setPercent(percent);
    applyBasicProperties(widget);
}

} // namespace axstudio
