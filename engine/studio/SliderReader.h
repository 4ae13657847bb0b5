#pragma once

#include "engine/studio/WidgetReader.h"

namespace axstudio
{

// The reader of sliders (class "Slider"): the bar, progress bar and three ball textures, the
// percent and the enabled look; the earlier editor's files add scale-9 and the bar length.
class SliderReader : public WidgetReader
{
public:
    static SliderReader* getInstance();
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
    SliderReader() = default;
};

} // namespace axstudio
