#pragma once

#include "engine/studio/WidgetReader.h"

namespace axstudio
{

// The reader of radio button groups (class "RadioButtonGroup"): whether the group may have no
// selection. Its JSON-era forms are the widget reader's.
class RadioButtonGroupReader : public WidgetReader
{
public:
    static RadioButtonGroupReader* getInstance();
    static void destroyInstance();
    // The object factory's creator: the singleton.
    static ax::Object* createInstance();

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override;
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

protected:
    RadioButtonGroupReader() = default;
};

} // namespace axstudio
