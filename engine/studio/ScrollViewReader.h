#pragma once

#include "engine/studio/LayoutReader.h"

namespace axstudio
{

// The reader of scroll views (class "ScrollView"): a panel with an inner container size, a
// scroll direction, bouncing and scroll bars. The list view reader builds on its JSON-era
// passes.
class ScrollViewReader : public LayoutReader
{
public:
    static ScrollViewReader* getInstance();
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

protected:
    ScrollViewReader() = default;

    // The "InnerNodeSize" element of the scroll and list views' XML; true when it was one.
    static bool readInnerSize(const pugi::xml_node& element, float (&innerSize)[2]);
};

} // namespace axstudio
