#pragma once

#include "engine/studio/WidgetReader.h"

#include <cstdint>
#include <string>

namespace ax::ui
{
class Layout;
} // namespace ax::ui

namespace pugi
{
class xml_attribute;
} // namespace pugi

namespace axstudio
{

namespace fbs
{
struct LayoutOptions;
} // namespace fbs

// The reader of panels (class "Layout", the editor's "Panel"): background colour or gradient
// with its opacity and vector, background image (scale-9 with cap insets), clipping and, in
// the earlier editor's files, the layout type.
//
// - The scroll, list and page view readers build on it: their tables begin with the same
//   twelve fields in the same slots, so the panel steps read all three through
//   `fbs::LayoutOptions`.
// - A panel from a layout file keeps the absolute layout type: the table has no such field.
class LayoutReader : public WidgetReader
{
public:
    static LayoutReader* getInstance();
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
    LayoutReader() = default;

    // What the editor's XML says of a panel, from the start values on.
    struct PanelXml
    {
        bool clipEnabled = false;
        int32_t colorType = 0;
        uint8_t bgColorOpacity = 255;
        bool scale9Enabled = false;
        float capInsets[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float scale9Size[2] = {0.0f, 0.0f};
        uint8_t bgColor[3] = {0, 0, 0};
        uint8_t bgStartColor[3] = {0, 0, 0};
        uint8_t bgEndColor[3] = {0, 0, 0};
        float colorVector[2] = {0.0f, -0.5f};
        // The FileReference offset once a "FileData" element was read.
        uint32_t backGroundImageData = 0;
    };
    // True when the attribute or element is one of the panel's; the element needs the
    // attributes read first (a "Size" counts only for scale-9).
    static bool readPanelAttribute(PanelXml& panel, const pugi::xml_attribute& attribute);
    static bool readPanelElement(PanelXml& panel, const pugi::xml_node& element,
                                 flatbuffers::FlatBufferBuilder* builder);
    // The FileReference to write, made before the table starts: the element's, or an empty one.
    static uint32_t panelImageReference(const PanelXml& panel, flatbuffers::FlatBufferBuilder* builder);
    // The panel's fields of a table being built (the panel's, scroll view's or list view's
    // builder), in two groups: the references and structs first, the narrow scalars last.
    template <typename TableBuilder>
    static void addPanelWideFields(TableBuilder& table, const PanelXml& panel, uint32_t nodeOptions,
                                   uint32_t image);
    template <typename TableBuilder>
    static void addPanelNarrowFields(TableBuilder& table, const PanelXml& panel);

    // The steps before the common one: clipping, scale-9, colours, opacity, image, and the
    // common options' colour and opacity.
    static void applyPanelBackground(ax::ui::Layout* layout, const fbs::LayoutOptions* options);
    // The step after it: the scale-9 size and insets, or the common options' size.
    static void applyPanelSize(ax::ui::Layout* layout, const fbs::LayoutOptions* options);
};

} // namespace axstudio
