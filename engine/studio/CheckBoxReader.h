#pragma once

#include "engine/studio/WidgetReader.h"

#include <cstdint>

namespace axstudio
{

// The reader of check boxes (class "CheckBox"): five state images, the selected state and the
// display state (bright and enabled).
class CheckBoxReader : public WidgetReader
{
public:
    static CheckBoxReader* getInstance();
    static void destroyInstance();
    // The object factory's creator: the singleton.
    static ax::Object* createInstance();

    // The XML "Type" text as a resource type (the button reader's mapping).
    virtual int32_t resourceTypeFromXml(const char* type) const;

    void applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options) override;
    void applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options) override;

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override;
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

protected:
    CheckBoxReader() = default;
};

} // namespace axstudio
