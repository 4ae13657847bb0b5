/*
 * Stores a radio button's five state images, its two state flags and the widget options in a
 * RadioButtonOptions table, and applies them to a button. One fixed image order runs through the
 * element names, the local array, the table's fields and the loaders in applyCheckButtonImages, so
 * a change to the order must be made in all of them.
 */
#include "engine/studio/RadioButtonReader.h"

#include "engine/studio/LayoutOptions.h"
#include "engine/studio/ReaderConventions.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/RadioButton.h"

#include <pugixml.hpp>

#include <cstring>

namespace axstudio
{

namespace
{

RadioButtonReader* radioButtonReaderInstance = nullptr;

// The image elements in the order of the table's fields.
constexpr const char* kRadioButtonImageElements[] = {"NormalBackFileData", "PressedBackFileData",
                                                     "NodeNormalFileData", "DisableBackFileData",
                                                     "NodeDisableFileData"};

} // namespace

RadioButtonReader* RadioButtonReader::getInstance()
{
    if (radioButtonReaderInstance == nullptr)
        radioButtonReaderInstance = new RadioButtonReader();
    return radioButtonReaderInstance;
}

void RadioButtonReader::destroyInstance()
{
    delete radioButtonReaderInstance;
    radioButtonReaderInstance = nullptr;
}

ax::Object* RadioButtonReader::createInstance()
{
    return getInstance();
}

int32_t RadioButtonReader::resourceTypeOf(const char* type) const
{
    // XML import doesn't come through here: createResourceFromXml calls the shared function
    // directly, so overriding this method leaves the written tables unchanged.
    return resourceTypeFromXml(type);
}

flatbuffers::Offset<flatbuffers::Table>
RadioButtonReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                        flatbuffers::FlatBufferBuilder* builder)
{
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsFromXml(objectData, builder);
    const CheckStatesXml states = checkStatesFromXml(objectData);
    // Offsets start out null, which later marks the images that had no element.
    flatbuffers::Offset<fbs::FileReference> images[5];
    for (const pugi::xml_node& child : objectData.children())
    {
        for (size_t i = 0; i < 5; ++i)
        {
            // The index found here is also the table's slot: "NodeNormalFileData" is entry 2 and
            // fills images[2]. A repeated element replaces the earlier offset, but a sheet the
            // earlier one listed stays listed.
            if (child.type() == pugi::node_element &&
                std::strcmp(child.name(), kRadioButtonImageElements[i]) == 0)
                images[i] = createResourceFromXml(child, builder, true);
        }
    }
    for (auto& image : images)
    {
        // An image without an element still gets a reference, with empty path and plist and
        // resource type 0, so the field is present in each table written here. Nothing is added to
        // the sheet list for it.
        if (image.IsNull())
            image = createResourceFromXml(pugi::xml_node(), builder, false);
    }
    return flatbuffers::Offset<flatbuffers::Table>(
        fbs::CreateRadioButtonOptions(*builder, flatbuffers::Offset<fbs::NodeOptions>(widgetOptions.o),
                                      images[0], images[1], images[2], images[3], images[4], states.selected,
                                      states.display)
            .o);
}

void RadioButtonReader::applyOptions(ax::Node* node, const flatbuffers::Table* table)
{
    auto* button = dynamic_cast<ax::ui::RadioButton*>(node);
    if (button == nullptr || table == nullptr)
        return;
    const auto* options = optionsAs<fbs::RadioButtonOptions>(table);
    // An image that can't be found is skipped, leaving that part of the button as it was.
    applyCheckButtonImages(button,
                           {options->normalBackFile(), options->pressedBackFile(), options->nodeNormalFile(),
                            options->disabledBackFile(), options->nodeDisabledFile()});
    button->setSelected(options->selectedState());
    // One flag drives both calls: a false display state makes the button look disabled and also
    // stops it from reacting.
    button->setBright(options->displayState());
    button->setEnabled(options->displayState());
    // Applied last, so where the widget options touch a property set above, they decide its final
    // value.
    applyCommonOptions(button, options->widgetOptions());
}

ax::Node* RadioButtonReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    // The shared template creates the button and applies the options.
    return createWithOptions<ax::ui::RadioButton>(options);
}

bool RadioButtonReader::verifyOptions(flatbuffers::Verifier& verifier,
                                      const flatbuffers::Table* options) const
{
    return verifyTable<fbs::RadioButtonOptions>(verifier, options);
}

} // namespace axstudio
