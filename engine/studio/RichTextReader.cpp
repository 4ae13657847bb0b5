/*
 * Converts a rich text object of the editor's XML into an options table, and such a table into a
 * widget. Writing nests the base reader's widget options beside the mark-up string; reading goes
 * from `createNodeFromOptions` to the typed `applyOptions`, which must make the widget before the
 * common options can be applied to it. One shared instance, made on first request, does both.
 */
#include "engine/studio/RichTextReader.h"

#include "engine/studio/LayoutOptions.h"
#include "engine/ui/RichText.h"

#include <pugixml.hpp>

namespace axstudio
{

namespace
{

RichTextReader* richTextReaderInstance = nullptr;

} // namespace

RichTextReader* RichTextReader::getInstance()
{
    if (richTextReaderInstance == nullptr)
        richTextReaderInstance = new RichTextReader();
    return richTextReaderInstance;
}

void RichTextReader::destroyInstance()
{
    delete richTextReaderInstance;
    richTextReaderInstance = nullptr;
}

ax::Object* RichTextReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
RichTextReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                     flatbuffers::FlatBufferBuilder* builder)
{
    const auto widgetOptions = WidgetReader::getInstance()->createOptionsFromXml(objectData, builder);
    // The first definition wins.
    const pugi::xml_attribute definition = objectData.attribute("XmlDefinition");
    // An object without the attribute gets the mark-up "RichText"; an empty attribute stays empty.
    // The string must be finished before the table that refers to it is started.
    const auto text = builder->CreateString(definition ? definition.value() : "RichText");
    return flatbuffers::Offset<flatbuffers::Table>(
        fbs::CreateRichTextOptions(*builder, flatbuffers::Offset<fbs::NodeOptions>(widgetOptions.o), text).o);
}

void RichTextReader::applyOptions(ax::Node* /*node*/, const flatbuffers::Table* /*options*/)
{
    // The rich text is made from its mark-up: a given node has nothing to take.
}

void RichTextReader::applyOptions(ax::Node*& node, const fbs::RichTextOptions* options)
{
    // Cleared first, so both early returns leave the caller with null instead of an old pointer.
    node = nullptr;
    if (options == nullptr)
        return;
    ax::ui::RichText* richText = ax::ui::RichText::createWithXML(textOf(options->xmlDefinition()));
    if (richText == nullptr)
        return;
    node = richText;
    applyCommonOptions(richText, options->widgetOptions());
}

ax::Node* RichTextReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    ax::Node* node = nullptr;
    applyOptions(node, optionsAs<fbs::RichTextOptions>(options != nullptr ? options : emptyOptionsTable()));
    return node;
}

bool RichTextReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyTable<fbs::RichTextOptions>(verifier, options);
}

} // namespace axstudio
