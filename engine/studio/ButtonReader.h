#pragma once

#include "engine/studio/WidgetReader.h"

#include <cstdint>

namespace flatbuffers
{
struct String;
} // namespace flatbuffers

namespace axstudio
{

namespace fbs
{
struct ArgbColor;
struct ButtonOptions;
struct FileReference;
struct FloatPair;
struct FloatRect;
struct NodeOptions;
} // namespace fbs

// The reader of class "Button": the three state images resolved by resource type, scale-9
// settings, and the title with its colour, font, localisation, effects and styles.
//
// - A singleton like every widget reader; the common widget step runs through the
//   WidgetReader singleton between the title's effects and its size.
// - Only the normal image falls back from a missing file to a cached sprite frame; no image
//   ever loads a sheet.
class ButtonReader : public WidgetReader
{
public:
    static ButtonReader* getInstance();
    static void destroyInstance();
    // The object factory's creator: the singleton.
    static ax::Object* createInstance();

    // The editor's "Type" text of a resource element: the readers' shared rule.
    int32_t resourceTypeFromXml(const char* type) const;

    void applyJsonOptions(ax::ui::Widget* widget, const ax::JsonValue& options) override;
    void applyBinaryOptions(ax::ui::Widget* widget, AxonLoader* loader, stExpAxonNode* options) override;

    flatbuffers::Offset<flatbuffers::Table>
    createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder) override;
    void applyOptions(ax::Node* node, const flatbuffers::Table* options) override;
    ax::Node* createNodeFromOptions(const flatbuffers::Table* options) override;
    bool verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const override;

private:
    ButtonReader() = default;
};

// The builder of the reader's table, fields in table order; a value equal to its default is
// left out of the buffer.
flatbuffers::Offset<fbs::ButtonOptions> createButtonOptions(
    flatbuffers::FlatBufferBuilder& builder, flatbuffers::Offset<fbs::NodeOptions> nodeOptions,
    flatbuffers::Offset<fbs::FileReference> normalData, flatbuffers::Offset<fbs::FileReference> pressedData,
    flatbuffers::Offset<fbs::FileReference> disabledData,
    flatbuffers::Offset<fbs::FileReference> fontResource, flatbuffers::Offset<flatbuffers::String> text,
    flatbuffers::Offset<flatbuffers::String> fontName, int32_t fontSize, const fbs::ArgbColor* textColor,
    const fbs::FloatRect* capInsets, const fbs::FloatPair* scale9Size, bool scale9Enabled, bool displayState,
    bool outlineEnabled, const fbs::ArgbColor* outlineColor, int32_t outlineSize, bool shadowEnabled,
    const fbs::ArgbColor* shadowColor, float shadowOffsetX, float shadowOffsetY, int32_t shadowBlurRadius,
    bool isLocalized, bool glowEnabled, const fbs::ArgbColor* glowColor, bool boldEnabled,
    bool underlineEnabled, bool italicsEnabled, bool strikethroughEnabled);

} // namespace axstudio
