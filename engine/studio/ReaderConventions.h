#pragma once

#include "engine/base/Color.h"
#include "engine/base/Geometry.h"
#include "engine/studio/schema/LayoutFile_generated.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ax
{
class Label;
namespace ui
{
class AbstractCheckButton;
} // namespace ui
} // namespace ax

namespace pugi
{
class xml_node;
} // namespace pugi

// What the readers share on both sides of the layout file: resource and blend elements of the
// editor's XML, and the rule by which a resource table becomes an image.
namespace axstudio
{

// "Normal" and "Default" 0; "MarkedSubImage" 0 while the serialiser converts for the
// simulator; any other text 1. Null (no "Type") is 0.
int32_t resourceTypeFromXml(const char* type);

// A resource element ("Path", "Plist", "Type") as a FileReference in `builder`. With
// `listSheet`, a type-1 element puts its "Plist" text (empty when there is none) on the
// serialiser's sheet list at once.
flatbuffers::Offset<fbs::FileReference>
createResourceFromXml(const pugi::xml_node& element, flatbuffers::FlatBufferBuilder* builder, bool listSheet);

// The file that the child elements named `element` of `objectData` give by "Path" and "Plist"
// (a later element overwrites an earlier one), as a FileReference of type 0 whatever their
// "Type" says; no sheet is listed.
flatbuffers::Offset<fbs::FileReference> createPlainFileFromXml(const pugi::xml_node& objectData,
                                                               const char* element,
                                                               flatbuffers::FlatBufferBuilder* builder);

// The five images of a check box or radio button by the image rule, in the order background,
// background selected, cross, background disabled, cross disabled.
void applyCheckButtonImages(ax::ui::AbstractCheckButton* button,
                            const fbs::FileReference* const (&images)[5]);

// A GL blend-factor number through the renderer's factor and back: numbers the renderer does
// not know become 1.
int32_t roundTripBlendFactor(int32_t glFactor);

// A "BlendFunc" element ("Src", "Dst"); a null element gives 1 and 771.
fbs::BlendFuncRecord blendFuncFromXml(const pugi::xml_node& element);

// The image rule: type 0 when the file exists, type 1 when its frame is already cached; the
// setter gets the path and the type. True when it was called. No sheet is ever loaded.
bool applyResourceImage(const fbs::FileReference* resource,
                        const std::function<void(std::string_view path, int32_t type)>& setter);

// A colour element ("A", "R", "G", "B", each the low byte of its atoi): channels without an
// attribute keep those of `start`.
fbs::ArgbColor argbColorFromXml(const pugi::xml_node& element, const fbs::ArgbColor& start);

// The "CheckedState" and "DisplayState" attributes of a check box or radio button object: an
// object without them starts unselected and shown (not the tables' defaults).
struct CheckStatesXml
{
    bool selected = false;
    bool display = true;
};
CheckStatesXml checkStatesFromXml(const pugi::xml_node& objectData);

// The text and font attributes of a text widget's object: its text under `textAttribute`,
// "IsLocalized", "FontSize" and "FontName", from the widget's own starting text and size.
struct TextFontXml
{
    TextFontXml(const char* textAttribute, std::string text, int32_t fontSize);
    // True when the attribute is one of these (and was read).
    bool readAttribute(const char* name, const char* value);

    const char* textAttribute;
    std::string text;
    bool isLocalized = false;
    int32_t fontSize;
    std::string fontName;
};

// The effect and style attributes and colour elements that the text widgets' elements share,
// with the editor's defaults: outline 1 wide, shadow offset (2, -2), colours opaque black.
struct LabelEffectsXml
{
    // True when the attribute or element is one of these (and was read).
    bool readAttribute(const char* name, const char* value);
    bool readElement(const pugi::xml_node& element);

    bool outlineEnabled = false;
    int32_t outlineSize = 1;
    bool shadowEnabled = false;
    float shadowOffsetX = 2.0f;
    float shadowOffsetY = -2.0f;
    int32_t shadowBlurRadius = 0;
    bool glowEnabled = false;
    bool boldEnabled = false;
    bool underlineEnabled = false;
    bool italicsEnabled = false;
    bool strikethroughEnabled = false;
    fbs::ArgbColor outlineColor{255, 0, 0, 0};
    fbs::ArgbColor shadowColor{255, 0, 0, 0};
    fbs::ArgbColor glowColor{255, 0, 0, 0};
};

// The effects a table of a text widget asks for, on a label or a text widget: each needs its
// colour as well as its flag.
template <class Target, class Options>
void applyLabelEffects(Target* target, const Options* options)
{
    auto color = [](const fbs::ArgbColor* argb)
    { return ax::Color4B(argb->r(), argb->g(), argb->b(), argb->a()); };
    if (options->outlineEnabled() && options->outlineColor() != nullptr)
        target->enableOutline(color(options->outlineColor()), options->outlineSize());
    if (options->shadowEnabled() && options->shadowColor() != nullptr)
        target->enableShadow(color(options->shadowColor()),
                             ax::Size(options->shadowOffsetX(), options->shadowOffsetY()),
                             options->shadowBlurRadius());
    if (options->glowEnabled() && options->glowColor() != nullptr)
        target->enableGlow(color(options->glowColor()));
}

// The text styles a table asks for, switched on in the editor's order; never switched off.
void enableLabelStyles(ax::Label* label, bool bold, bool underline, bool italics, bool strikethrough);

} // namespace axstudio
