#include "engine/studio/NodeReader.h"

#include "engine/2d/Node.h"
#include "engine/studio/ComExtensionData.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/XmlValues.h"
#include "engine/ui/LayoutComponent.h"

#include <pugixml.hpp>

#include <cstring>
#include <string>

namespace axstudio
{

namespace
{

NodeReader* nodeReaderInstance = nullptr;

// What the editor's object element says, before it is written.
struct NodeReaderXmlFields
{
    std::string name;
    int64_t actionTag = 0;
    float rotationSkewX = 0.0f;
    float rotationSkewY = 0.0f;
    bool flipX = false;
    bool flipY = false;
    int32_t zOrder = 0;
    bool visible = true;
    uint8_t alpha = 255;
    int32_t tag = 0;
    bool touchEnabled = false;
    bool cascadeColorEnabled = false;
    bool cascadeOpacityEnabled = false;
    std::string customProperty;
    std::string frameEvent;
    std::string callBackType;
    std::string callBackName;
    bool positionXPercentEnabled = false;
    bool positionYPercentEnabled = false;
    bool sizeXPercentEnabled = false;
    bool sizeYPercentEnabled = false;
    bool stretchHorizontalEnabled = false;
    bool stretchVerticalEnabled = false;
    std::string horizontalEdge;
    std::string verticalEdge;
    float leftMargin = 0.0f;
    float rightMargin = 0.0f;
    float topMargin = 0.0f;
    float bottomMargin = 0.0f;
    fbs::FloatPair position{0.0f, 0.0f};
    fbs::FloatPair scale{1.0f, 1.0f};
    fbs::FloatPair anchorPoint{0.0f, 0.0f};
    uint8_t colorA = 255;
    uint8_t colorR = 255;
    uint8_t colorG = 255;
    uint8_t colorB = 255;
    fbs::FloatPair size{0.0f, 0.0f};
    float positionXPercent = 0.0f;
    float positionYPercent = 0.0f;
    float sizeXPercent = 0.0f;
    float sizeYPercent = 0.0f;
};

void nodeReaderReadAttribute(NodeReaderXmlFields& f, const char* name, const char* value, bool withCallbacks)
{
    using namespace xml;
    auto is = [name](const char* wanted) { return std::strcmp(name, wanted) == 0; };
    if (is("Name"))
        f.name = value;
    else if (is("ActionTag"))
        f.actionTag = toLong(value);
    else if (is("RotationSkewX"))
        f.rotationSkewX = toFloat(value);
    else if (is("RotationSkewY"))
        f.rotationSkewY = toFloat(value);
    else if (is("FlipX"))
        f.flipX = isTrue(value);
    else if (is("FlipY"))
        f.flipY = isTrue(value);
    else if (is("ZOrder"))
        f.zOrder = toInt(value);
    else if (is("VisibleForFrame"))
        f.visible = isTrue(value);
    else if (is("Alpha"))
        f.alpha = static_cast<uint8_t>(toInt(value));
    else if (is("Tag"))
        f.tag = toInt(value);
    else if (is("TouchEnable"))
        f.touchEnabled = isTrue(value);
    else if (is("CascadeColorEnabled"))
        f.cascadeColorEnabled = isTrue(value);
    else if (is("CascadeOpacityEnabled"))
        f.cascadeOpacityEnabled = isTrue(value);
    else if (is("UserData"))
        f.customProperty = value;
    else if (is("FrameEvent"))
        f.frameEvent = value;
    else if (is("PositionPercentXEnabled"))
        f.positionXPercentEnabled = isTrue(value);
    else if (is("PositionPercentYEnabled"))
        f.positionYPercentEnabled = isTrue(value);
    else if (is("PercentWidthEnabled"))
        f.sizeXPercentEnabled = isTrue(value);
    else if (is("PercentHeightEnabled"))
        f.sizeYPercentEnabled = isTrue(value);
    else if (is("StretchWidthEnable"))
        f.stretchHorizontalEnabled = isTrue(value);
    else if (is("StretchHeightEnable"))
        f.stretchVerticalEnabled = isTrue(value);
    else if (is("HorizontalEdge"))
        f.horizontalEdge = value;
    else if (is("VerticalEdge"))
        f.verticalEdge = value;
    else if (is("LeftMargin"))
        f.leftMargin = toFloat(value);
    else if (is("RightMargin"))
        f.rightMargin = toFloat(value);
    else if (is("TopMargin"))
        f.topMargin = toFloat(value);
    else if (is("BottomMargin"))
        f.bottomMargin = toFloat(value);
    else if (withCallbacks && is("CallBackType"))
        f.callBackType = value;
    else if (withCallbacks && is("CallBackName"))
        f.callBackName = value;
    // "Visible" and "Rotation" are read and ignored, like every other name.
}

// The two float attributes of a child element; names not asked for are ignored.
fbs::FloatPair nodeReaderPair(const pugi::xml_node& element, const char* xName, const char* yName, float x,
                              float y)
{
    for (const pugi::xml_attribute& attribute : element.attributes())
    {
        if (std::strcmp(attribute.name(), xName) == 0)
            x = xml::toFloat(attribute.value());
        else if (std::strcmp(attribute.name(), yName) == 0)
            y = xml::toFloat(attribute.value());
    }
    return fbs::FloatPair(x, y);
}

void nodeReaderReadElement(NodeReaderXmlFields& f, const pugi::xml_node& element)
{
    const char* name = element.name();
    auto is = [name](const char* wanted) { return std::strcmp(name, wanted) == 0; };
    if (is("Position"))
        f.position = nodeReaderPair(element, "X", "Y", 0.0f, 0.0f);
    else if (is("Scale"))
        f.scale = nodeReaderPair(element, "ScaleX", "ScaleY", 1.0f, 1.0f);
    else if (is("AnchorPoint"))
        f.anchorPoint = nodeReaderPair(element, "ScaleX", "ScaleY", 0.0f, 0.0f);
    else if (is("Size"))
        f.size = nodeReaderPair(element, "X", "Y", 0.0f, 0.0f);
    else if (is("PrePosition"))
    {
        const fbs::FloatPair percent = nodeReaderPair(element, "X", "Y", 0.0f, 0.0f);
        f.positionXPercent = percent.x();
        f.positionYPercent = percent.y();
    }
    else if (is("PreSize"))
    {
        const fbs::FloatPair percent = nodeReaderPair(element, "X", "Y", 0.0f, 0.0f);
        f.sizeXPercent = percent.x();
        f.sizeYPercent = percent.y();
    }
    else if (is("CColor"))
    {
        uint8_t a = 255, r = 255, g = 255, b = 255;
        for (const pugi::xml_attribute& attribute : element.attributes())
        {
            const uint8_t value = static_cast<uint8_t>(xml::toInt(attribute.value()));
            if (std::strcmp(attribute.name(), "A") == 0)
                a = value;
            else if (std::strcmp(attribute.name(), "R") == 0)
                r = value;
            else if (std::strcmp(attribute.name(), "G") == 0)
                g = value;
            else if (std::strcmp(attribute.name(), "B") == 0)
                b = value;
        }
        f.colorA = a;
        f.colorR = r;
        f.colorG = g;
        f.colorB = b;
    }
}

ax::ui::LayoutComponent::HorizontalEdge nodeReaderHorizontalEdge(std::string_view text)
{
    using Edge = ax::ui::LayoutComponent::HorizontalEdge;
    if (text == "LeftEdge")
        return Edge::Left;
    if (text == "RightEdge")
        return Edge::Right;
    if (text == "BothEdge")
        return Edge::Center;
    return Edge::None;
}

ax::ui::LayoutComponent::VerticalEdge nodeReaderVerticalEdge(std::string_view text)
{
    using Edge = ax::ui::LayoutComponent::VerticalEdge;
    if (text == "TopEdge")
        return Edge::Top;
    if (text == "BottomEdge")
        return Edge::Bottom;
    if (text == "BothEdge")
        return Edge::Center;
    return Edge::None;
}

} // namespace

NodeReader* NodeReader::getInstance()
{
    if (nodeReaderInstance == nullptr)
        nodeReaderInstance = new NodeReader();
    return nodeReaderInstance;
}

void NodeReader::destroyInstance()
{
    delete nodeReaderInstance;
    nodeReaderInstance = nullptr;
}

ax::Object* NodeReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
NodeReader::createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder)
{
    return createNodeOptionsFromXml(objectData, builder, false);
}

flatbuffers::Offset<flatbuffers::Table>
NodeReader::createNodeOptionsFromXml(const pugi::xml_node& objectData,
                                     flatbuffers::FlatBufferBuilder* builder, bool withCallbacks)
{
    NodeReaderXmlFields f;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
        nodeReaderReadAttribute(f, attribute.name(), attribute.value(), withCallbacks);
    for (const pugi::xml_node& child : objectData.children())
    {
        if (child.type() == pugi::node_element)
            nodeReaderReadElement(f, child);
    }

    const auto horizontalEdge = builder->CreateString(f.horizontalEdge);
    const auto verticalEdge = builder->CreateString(f.verticalEdge);
    const auto layoutComponent = fbs::CreateLayoutComponentOptions(
        *builder, f.positionXPercentEnabled, f.positionYPercentEnabled, f.positionXPercent,
        f.positionYPercent, f.sizeXPercentEnabled, f.sizeYPercentEnabled, f.sizeXPercent, f.sizeYPercent,
        f.stretchHorizontalEnabled, f.stretchVerticalEnabled, horizontalEdge, verticalEdge, f.leftMargin,
        f.rightMargin, f.topMargin, f.bottomMargin);
    const auto customProperty = builder->CreateString(f.customProperty);
    const auto frameEvent = builder->CreateString(f.frameEvent);
    const auto name = builder->CreateString(f.name);
    flatbuffers::Offset<flatbuffers::String> callBackType, callBackName;
    if (withCallbacks)
    {
        callBackType = builder->CreateString(f.callBackType);
        callBackName = builder->CreateString(f.callBackName);
    }
    const fbs::FloatPair rotationSkew(f.rotationSkewX, f.rotationSkewY);
    const fbs::ArgbColor color(f.colorA, f.colorR, f.colorG, f.colorB);
    const auto options = fbs::CreateNodeOptions(
        *builder, name, static_cast<int32_t>(f.actionTag), &rotationSkew, f.zOrder, f.visible, f.alpha, f.tag,
        &f.position, &f.scale, &f.anchorPoint, &color, &f.size, f.flipX, f.flipY, false, f.touchEnabled,
        frameEvent, customProperty, callBackType, callBackName, layoutComponent, f.cascadeColorEnabled,
        f.cascadeOpacityEnabled);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void NodeReader::applyOptions(ax::Node* node, const flatbuffers::Table* nodeOptions)
{
    if (node == nullptr || nodeOptions == nullptr)
        return;
    const auto* options = optionsAs<fbs::NodeOptions>(nodeOptions);

    node->setCascadeColorEnabled(options->cascadeColorEnabled());
    node->setCascadeOpacityEnabled(options->cascadeOpacityEnabled());
    node->setName(textOf(options->name()));
    if (const fbs::FloatPair* position = options->position())
        node->setPosition(ax::Vec2(position->x(), position->y()));
    if (const fbs::FloatPair* scale = options->scale())
    {
        // Exact comparisons: only a scale of exactly 1 leaves the setter out.
        if (scale->x() != 1.0f)
            node->setScaleX(scale->x());
        if (scale->y() != 1.0f)
            node->setScaleY(scale->y());
    }
    if (const fbs::FloatPair* skew = options->rotationSkew())
    {
        if (skew->x() != 0.0f)
            node->setRotationSkewX(skew->x());
        if (skew->y() != 0.0f)
            node->setRotationSkewY(skew->y());
    }
    if (const fbs::FloatPair* anchorPoint = options->anchorPoint())
        node->setAnchorPoint(ax::Vec2(anchorPoint->x(), anchorPoint->y()));
    if (options->zOrder() != 0)
        node->setLocalZOrder(options->zOrder());
    if (!options->visible())
        node->setVisible(false);
    if (const fbs::FloatPair* size = options->size())
        node->setContentSize(ax::Size(size->x(), size->y()));
    if (options->alpha() != 255)
        node->setOpacity(options->alpha());
    if (const fbs::ArgbColor* color = options->color())
        node->setColor(ax::Color3B(color->r(), color->g(), color->b()));
    node->setTag(options->tag());

    if (ComExtensionData* extension = ComExtensionData::create())
    {
        extension->setCustomProperty(textOf(options->customProperty()));
        extension->setActionTag(options->actionTag());
        if (node->getComponent(ComExtensionData::kComponentName) != nullptr)
            node->removeComponent(ComExtensionData::kComponentName);
        node->addComponent(extension);
    }

    applyLayoutComponent(node, options->layoutComponent());
}

void NodeReader::applyLayoutComponent(ax::Node* node, const fbs::LayoutComponentOptions* layout)
{
    if (layout == nullptr)
        return;
    ax::ui::LayoutComponent* component = ax::ui::LayoutComponent::bindLayoutComponent(node);
    if (component == nullptr)
        return;
    component->setPositionPercentXEnabled(layout->positionXPercentEnabled());
    component->setPositionPercentYEnabled(layout->positionYPercentEnabled());
    component->setPositionPercentX(layout->positionXPercent());
    component->setPositionPercentY(layout->positionYPercent());
    component->setPercentWidthEnabled(layout->sizeXPercentEnabled());
    component->setPercentHeightEnabled(layout->sizeYPercentEnabled());
    component->setPercentWidth(layout->sizeXPercent());
    component->setPercentHeight(layout->sizeYPercent());
    component->setStretchWidthEnabled(layout->stretchHorizontalEnabled());
    component->setStretchHeightEnabled(layout->stretchVerticalEnabled());
    component->setHorizontalEdge(nodeReaderHorizontalEdge(textOf(layout->horizontalEdge())));
    component->setVerticalEdge(nodeReaderVerticalEdge(textOf(layout->verticalEdge())));
    component->setTopMargin(layout->topMargin());
    component->setBottomMargin(layout->bottomMargin());
    component->setLeftMargin(layout->leftMargin());
    component->setRightMargin(layout->rightMargin());
}

ax::Node* NodeReader::createNodeFromOptions(const flatbuffers::Table* nodeOptions)
{
    ax::Node* node = ax::Node::create();
    applyOptions(node, nodeOptions);
    return node;
}

bool NodeReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyTable<fbs::NodeOptions>(verifier, options);
}

} // namespace axstudio
