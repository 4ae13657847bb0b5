#pragma once

#include "engine/studio/ScrollViewReader.h"

namespace axstudio
{

// The reader of list views (class "ListView"): a panel with bouncing, a list direction, the
// gravity of its items across the list and the margin between them. In the layout file the
// direction and gravity are texts; the inner size is written but a list does not take it.
class ListViewReader : public ScrollViewReader
{
public:
    static ListViewReader* getInstance();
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
    ListViewReader() = default;
};

} // namespace axstudio
