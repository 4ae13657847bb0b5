#pragma once

#include "engine/studio/WidgetReader.h"

namespace axstudio
{

namespace fbs
{
struct RichTextOptions;
} // namespace fbs

// The reader of rich texts (class "RichText"): the widget built from the mark-up its table
// holds. Its JSON-era forms are the widget reader's.
//
// - The rich text is made while its table is applied: the typed `applyOptions` puts the new
//   widget into its slot (null when the mark-up is refused) and applies the widget options.
// - The protocol's `applyOptions` leaves a node it is given as it is.
class RichTextReader : public WidgetReader
{
public:
    static RichTextReader* getInstance();
    static void destroyInstance();
    // The object factory's creator: the singleton.
    static ax::Object* createInstance();

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override;
    void applyOptions(ax::Node*& node, const fbs::RichTextOptions* options);
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

protected:
    RichTextReader() = default;
};

} // namespace axstudio
