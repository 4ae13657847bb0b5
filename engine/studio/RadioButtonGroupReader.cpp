/*
 * Adds one flag, whether the group may be without a selection, to what WidgetReader stores for
 * each widget. The XML side wraps the finished widget options and the flag in a
 * RadioButtonGroupOptions table; applyOptions unpacks them in the same division, and
 * createNodeFromOptions runs it on a new group.
 */
#include "engine/studio/RadioButtonGroupReader.h"

#include "engine/studio/LayoutOptions.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/RadioButtonGroup.h"

#include <pugixml.hpp>

#include <cstring>

namespace axstudio
{

namespace
{

RadioButtonGroupReader* radioButtonGroupReaderInstance = nullptr;

} // namespace

RadioButtonGroupReader* RadioButtonGroupReader::getInstance()
{
    if (radioButtonGroupReaderInstance == nullptr)
        radioButtonGroupReaderInstance = new RadioButtonGroupReader();
    return radioButtonGroupReaderInstance;
}

void RadioButtonGroupReader::destroyInstance()
{
    delete radioButtonGroupReaderInstance;
    // Cleared so that getInstance can build a new reader after a teardown.
    radioButtonGroupReaderInstance = nullptr;
}

ax::Object* RadioButtonGroupReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
RadioButtonGroupReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                             flatbuffers::FlatBufferBuilder* builder)
{
    // Finished before the group's table is started, since tables can't be nested while being
    // built. The offset comes back untyped and is relabelled as NodeOptions below; its value stays
    // the same.
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsFromXml(objectData, builder);
    // A group whose element lacks the attribute is written as requiring a selection.
    bool allowedNoSelection = false;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        if (std::strcmp(attribute.name(), "AllowedNoSelection") == 0)
            allowedNoSelection = xml::isTrue(attribute.value());
    }
    return flatbuffers::Offset<flatbuffers::Table>(
        fbs::CreateRadioButtonGroupOptions(*builder, flatbuffers::Offset<fbs::NodeOptions>(widgetOptions.o),
                                           allowedNoSelection)
            .o);
}

void RadioButtonGroupReader::applyOptions(ax::Node* node, const flatbuffers::Table* table)
{
    auto* group = dynamic_cast<ax::ui::RadioButtonGroup*>(node);
    // The cast gives null both for a null node and for a node of another class; either way nothing
    // is applied.
    if (group == nullptr || table == nullptr)
        return;
    const auto* options = optionsAs<fbs::RadioButtonGroupOptions>(table);
    // The widget options first, then the selection rule.
    applyCommonOptions(group, options->widgetOptions());
    group->setAllowedNoSelection(options->allowedNoSelection());
}

ax::Node* RadioButtonGroupReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    ax::ui::RadioButtonGroup* group = ax::ui::RadioButtonGroup::create();
    // With null options applyOptions returns at once, so the caller gets a group with its creation
    // defaults rather than null.
    if (group != nullptr)
        applyOptions(group, options);
    return group;
}

bool RadioButtonGroupReader::verifyOptions(flatbuffers::Verifier& verifier,
                                           const flatbuffers::Table* options) const
{
    // Checks the table as RadioButtonGroupOptions, the type applyOptions reads it as; the two must
    // stay the same.
    return verifyTable<fbs::RadioButtonGroupOptions>(verifier, options);
}

} // namespace axstudio
