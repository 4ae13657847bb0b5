#pragma once

#include "engine/studio/WidgetReader.h"

namespace axstudio
{

// The reader of class "Text": font file or name, size, area and alignment, the label's
// effects and styles, and the widget colour, which colours the glyphs rather than the node.
//
// - A singleton like every widget reader; the common widget step runs through the
//   WidgetReader singleton after the text is set, and the node colour survives it.
// - Effects and styles are only switched on, never off.
class TextReader : public WidgetReader
{
public:
    static TextReader* getInstance();
    static void destroyInstance();
    // The object factory's creator: the singleton.
    static ax::Object* createInstance();

    void applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options) override;
    void applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options) override;

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override;
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

private:
    TextReader() = default;
};

} // namespace axstudio
