/*
 * Holds the rules the node readers share, for both directions. The FromXml functions and
 * readAttribute/readElement methods turn attributes into values or table parts, starting from
 * defaults that missing attributes leave in place; the apply functions and enableLabelStyles put
 * stored values on live objects. Resource types link the two halves: 0 means a file and 1 a sprite
 * frame, as written by resourceTypeFromXml and tested by applyResourceImage. Importing images can
 * also add to the serializer's shared sheet list.
 */
#include "engine/studio/ReaderConventions.h"

#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Utils.h"
#include "engine/fonts/Label.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/XmlLayoutSerializer.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/AbstractCheckButton.h"

#include <pugixml.hpp>

#include <cstring>
#include <string>
#include <utility>

namespace axstudio
{

int32_t resourceTypeFromXml(const char* type)
{
    // Null means the element had no "Type" attribute, which counts as a plain file.
    if (type == nullptr || std::strcmp(type, "Normal") == 0 || std::strcmp(type, "Default") == 0)
        return 0;
    // In simulator mode a sub-image of a sheet is loaded as a file of its own, so it isn't stored
    // as a sprite frame.
    if (std::strcmp(type, "MarkedSubImage") == 0)
        return XmlLayoutSerializer::getInstance()->_isSimulator ? 0 : 1;
    // Any other word counts as a sprite frame, including one this function doesn't know.
    return 1;
}

flatbuffers::Offset<fbs::FileReference>
createResourceFromXml(const pugi::xml_node& element, flatbuffers::FlatBufferBuilder* builder, bool listSheet)
{
    std::string path;
    std::string plistFile;
    const char* type = nullptr;
    for (const pugi::xml_attribute& attribute : element.attributes())
    {
        if (std::strcmp(attribute.name(), "Path") == 0)
            path = attribute.value();
        else if (std::strcmp(attribute.name(), "Plist") == 0)
            plistFile = attribute.value();
        else if (std::strcmp(attribute.name(), "Type") == 0)
            type = attribute.value();
    }
    const int32_t resourceType = resourceTypeFromXml(type);
    // Only sprite frames need their sheet listed. Names are added without a check for duplicates,
    // so two images from one sheet give two entries.
    if (listSheet && resourceType == 1)
        XmlLayoutSerializer::getInstance()->_plistFiles.push_back(builder->CreateString(plistFile));
    // Both strings must be finished before CreateFileReference starts its table.
    const auto pathText = builder->CreateString(path);
    const auto plistText = builder->CreateString(plistFile);
    return fbs::CreateFileReference(*builder, pathText, plistText, resourceType);
}

flatbuffers::Offset<fbs::FileReference> createPlainFileFromXml(const pugi::xml_node& objectData,
                                                               const char* element,
                                                               flatbuffers::FlatBufferBuilder* builder)
{
    std::string path;
    std::string plistFile;
    // The strings live outside the loop, so with several elements each attribute keeps its last
    // value: a second element with only "Path" replaces the path but keeps the first one's plist.
    for (const pugi::xml_node& child : objectData.children(element))
    {
        for (const pugi::xml_attribute& attribute : child.attributes())
        {
            if (std::strcmp(attribute.name(), "Path") == 0)
                path = attribute.value();
            else if (std::strcmp(attribute.name(), "Plist") == 0)
                plistFile = attribute.value();
        }
    }
    const auto pathText = builder->CreateString(path);
    const auto plistText = builder->CreateString(plistFile);
    // The type is fixed at 0 and no sheet is listed, whatever "Type" the element has.
    return fbs::CreateFileReference(*builder, pathText, plistText, 0);
}

// The attribute name is kept as a pointer, so the caller's string must outlive this object; a
// literal does. The text and font size given here are the defaults when the element has no such
// attributes.
TextFontXml::TextFontXml(const char* textAttribute, std::string text, int32_t fontSize)
    : textAttribute(textAttribute), text(std::move(text)), fontSize(fontSize)
{
}

bool TextFontXml::readAttribute(const char* name, const char* value)
{
    // The caller's attribute is tested first, so it would win over a fixed name equal to it. The
    // false result below tells the caller that the attribute is still unhandled.
    if (std::strcmp(name, textAttribute) == 0)
        text = value;
    else if (std::strcmp(name, "IsLocalized") == 0)
        isLocalized = xml::isTrue(value);
    else if (std::strcmp(name, "FontSize") == 0)
        fontSize = xml::toInt(value);
    else if (std::strcmp(name, "FontName") == 0)
        fontName = value;
    else
        return false;
    return true;
}

void applyCheckButtonImages(ax::ui::AbstractCheckButton* button, const fbs::FileReference* const (&images)[5])
{
    using Load = void (ax::ui::AbstractCheckButton::*)(std::string_view, ax::ui::Widget::TextureResType);
    // Entry i loads images[i]: background, pressed background, cross, disabled background,
    // disabled cross. Callers must pass their images in this order, since a swap would compile and
    // show the wrong picture.
    static constexpr Load kLoads[] = {
        &ax::ui::AbstractCheckButton::loadTextureBackGround,
        &ax::ui::AbstractCheckButton::loadTextureBackGroundSelected,
        &ax::ui::AbstractCheckButton::loadTextureFrontCross,
        &ax::ui::AbstractCheckButton::loadTextureBackGroundDisabled,
        &ax::ui::AbstractCheckButton::loadTextureFrontCrossDisabled,
    };
    for (size_t i = 0; i < 5; ++i)
    {
        const Load load = kLoads[i];
        // The lambda is called, if at all, before applyResourceImage returns, so its captured
        // button and loader need not live longer than this step.
        applyResourceImage(images[i], [button, load](std::string_view path, int32_t type)
                           { (button->*load)(path, static_cast<ax::ui::Widget::TextureResType>(type)); });
    }
}

int32_t roundTripBlendFactor(int32_t glFactor)
{
    // Going to the backend's factor and back stores the form that the readers will get when they
    // convert the factor again on load.
    return ax::utils::toGLBlendFactor(ax::utils::toBackendBlendFactor(glFactor));
}

fbs::BlendFuncRecord blendFuncFromXml(const pugi::xml_node& element)
{
    // Each default holds on its own: an element with only Src="770" gives 770 and 771, and an
    // empty node gives 1 and 771, before the conversion below.
    int32_t src = 1;
    int32_t dst = 771;
    for (const pugi::xml_attribute& attribute : element.attributes())
    {
        if (std::strcmp(attribute.name(), "Src") == 0)
            src = xml::toInt(attribute.value());
        else if (std::strcmp(attribute.name(), "Dst") == 0)
            dst = xml::toInt(attribute.value());
    }
    return fbs::BlendFuncRecord(roundTripBlendFactor(src), roundTripBlendFactor(dst));
}

bool applyResourceImage(const fbs::FileReference* resource,
                        const std::function<void(std::string_view path, int32_t type)>& setter)
{
    // A true result means the setter ran; each false return leaves the target untouched.
    if (resource == nullptr)
        return false;
    const std::string_view path = textOf(resource->path());
    switch (resource->resourceType())
    {
    case 0:
        // The file is looked up before the setter runs, so a missing one keeps the current image.
        if (!ax::FileUtils::getInstance()->isFileExist(path))
            return false;
        break;
    case 1:
        // For a sprite frame the path is the frame's name, and its sheet must already be in the
        // cache; nothing here loads it.
        if (ax::SpriteFrameCache::getInstance()->findFrame(path) == nullptr)
            return false;
        break;
    default:
        // Types other than 0 and 1 have no lookup and are ignored.
        return false;
    }
    setter(path, resource->resourceType());
    return true;
}

CheckStatesXml checkStatesFromXml(const pugi::xml_node& objectData)
{
    // Flags without an attribute keep the defaults of CheckStatesXml.
    CheckStatesXml states;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        if (std::strcmp(attribute.name(), "CheckedState") == 0)
            states.selected = xml::isTrue(attribute.value());
        else if (std::strcmp(attribute.name(), "DisplayState") == 0)
            states.display = xml::isTrue(attribute.value());
    }
    return states;
}

fbs::ArgbColor argbColorFromXml(const pugi::xml_node& element, const fbs::ArgbColor& start)
{
    // Channels the element doesn't name keep the start colour's value.
    uint8_t a = start.a(), r = start.r(), g = start.g(), b = start.b();
    for (const pugi::xml_attribute& attribute : element.attributes())
    {
        // The cast keeps the low eight bits instead of clamping: 300 becomes 44 and -1 becomes
        // 255.
        const auto value = static_cast<uint8_t>(xml::toInt(attribute.value()));
        if (std::strcmp(attribute.name(), "A") == 0)
            a = value;
        else if (std::strcmp(attribute.name(), "R") == 0)
            r = value;
        else if (std::strcmp(attribute.name(), "G") == 0)
            g = value;
        else if (std::strcmp(attribute.name(), "B") == 0)
            b = value;
    }
    return fbs::ArgbColor(a, r, g, b);
}

bool LabelEffectsXml::readAttribute(const char* name, const char* value)
{
    // Compares the whole name, case included.
    auto is = [name](const char* wanted) { return std::strcmp(name, wanted) == 0; };
    if (is("OutlineEnabled"))
        outlineEnabled = xml::isTrue(value);
    else if (is("OutlineSize"))
        outlineSize = xml::toInt(value);
    else if (is("ShadowEnabled"))
        shadowEnabled = xml::isTrue(value);
    else if (is("ShadowOffsetX"))
        shadowOffsetX = xml::toFloat(value);
    else if (is("ShadowOffsetY"))
        shadowOffsetY = xml::toFloat(value);
    else if (is("ShadowBlurRadius"))
        shadowBlurRadius = xml::toInt(value);
    else if (is("GlowEnabled"))
        glowEnabled = xml::isTrue(value);
    else if (is("BoldEnabled"))
        boldEnabled = xml::isTrue(value);
    else if (is("UnderlineEnabled"))
        underlineEnabled = xml::isTrue(value);
    else if (is("ItalicsEnabled"))
        italicsEnabled = xml::isTrue(value);
    else if (is("StrikethroughEnabled"))
        strikethroughEnabled = xml::isTrue(value);
    else
        return false;
    return true;
}

bool LabelEffectsXml::readElement(const pugi::xml_node& element)
{
    const char* name = element.name();
    if (std::strcmp(name, "OutlineColor") == 0)
        outlineColor = argbColorFromXml(element, outlineColor);
    else if (std::strcmp(name, "ShadowColor") == 0)
        shadowColor = argbColorFromXml(element, shadowColor);
    else if (std::strcmp(name, "GlowColor") == 0)
        glowColor = argbColorFromXml(element, glowColor);
    else
        return false;
    return true;
}

void enableLabelStyles(ax::Label* label, bool bold, bool underline, bool italics, bool strikethrough)
{
    if (label == nullptr)
        return;
    // Styles are only switched on; a false flag doesn't remove a style the label already has.
    if (bold)
        label->enableBold();
    if (underline)
        label->enableUnderline();
    if (italics)
        label->enableItalics();
    if (strikethrough)
        label->enableStrikethrough();
}

} // namespace axstudio
