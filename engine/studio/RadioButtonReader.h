#pragma once

#include "engine/studio/WidgetReader.h"

#include <cstdint>

namespace axstudio
{

// The reader of radio buttons (class "RadioButton"): five state images, the selected state and
// the display state. Its JSON-era forms are the widget reader's.
class RadioButtonReader : public WidgetReader
{
public:
    static RadioButtonReader* getInstance();
    static void destroyInstance();
    // The object factory's creator: the singleton.
    static ax::Object* createInstance();

    // A resource element's "Type" word as a resource type (the shared rule).
    virtual int32_t resourceTypeOf(const char* type) const;
    using WidgetReader::resourceTypeOf;

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override;
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

protected:
    RadioButtonReader() = default;
};

} // namespace axstudio
