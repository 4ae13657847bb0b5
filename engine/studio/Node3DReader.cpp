#include "engine/studio/Node3DReader.h"

#include "engine/2d/Node.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/NodeReader.h"
#include "engine/studio/XmlValues.h"

#include <pugixml.hpp>

#include <cstring>
#include <string>

namespace axstudio
{

namespace
{

Node3DReader* node3DReaderInstance = nullptr;

// "X", "Y" and "Z" of an element; a missing one is 0.
fbs::FloatTriple node3DReaderTriple(const pugi::xml_node& element)
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
    for (const pugi::xml_attribute& attribute : element.attributes())
    {
        if (std::strcmp(attribute.name(), "X") == 0)
            x = xml::toFloat(attribute.value());
        else if (std::strcmp(attribute.name(), "Y") == 0)
            y = xml::toFloat(attribute.value());
        else if (std::strcmp(attribute.name(), "Z") == 0)
            z = xml::toFloat(attribute.value());
    }
    return fbs::FloatTriple(x, y, z);
}

// The common options of a 3D element: name, tags, visibility, opacity, user data, frame
// event, the 2D part of position and scale, and the colour; the rest is fixed.
flatbuffers::Offset<fbs::NodeOptions> node3DReaderCommonOptions(const pugi::xml_node& objectData,
                                                                flatbuffers::FlatBufferBuilder* builder)
{
    std::string name, customProperty, frameEvent;
    int64_t actionTag = 0;
    bool visible = true;
    uint8_t alpha = 255;
    int32_t tag = 0;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        const char* attributeName = attribute.name();
        const char* value = attribute.value();
        if (std::strcmp(attributeName, "Name") == 0)
            name = value;
        else if (std::strcmp(attributeName, "ActionTag") == 0)
            actionTag = xml::toLong(value);
        else if (std::strcmp(attributeName, "VisibleForFrame") == 0)
            visible = xml::isTrue(value);
        else if (std::strcmp(attributeName, "Alpha") == 0)
            alpha = static_cast<uint8_t>(xml::toInt(value));
        else if (std::strcmp(attributeName, "Tag") == 0)
            tag = xml::toInt(value);
        else if (std::strcmp(attributeName, "UserData") == 0)
            customProperty = value;
        else if (std::strcmp(attributeName, "FrameEvent") == 0)
            frameEvent = value;
    }

    fbs::FloatPair position(0.0f, 0.0f);
    fbs::FloatPair scale(1.0f, 1.0f);
    fbs::ArgbColor color(255, 255, 255, 255);
    for (const pugi::xml_node& child : objectData.children())
    {
        if (child.type() != pugi::node_element)
            continue;
        if (std::strcmp(child.name(), "Position3D") == 0 || std::strcmp(child.name(), "Scale3D") == 0)
        {
            fbs::FloatPair& pair = child.name()[0] == 'P' ? position : scale;
            float x = pair.x(), y = pair.y();
            for (const pugi::xml_attribute& attribute : child.attributes())
            {
                if (std::strcmp(attribute.name(), "X") == 0)
                    x = xml::toFloat(attribute.value());
                else if (std::strcmp(attribute.name(), "Y") == 0)
                    y = xml::toFloat(attribute.value());
            }
            pair = fbs::FloatPair(x, y);
        }
        else if (std::strcmp(child.name(), "CColor") == 0)
        {
            uint8_t a = 255, r = 255, g = 255, b = 255;
            for (const pugi::xml_attribute& attribute : child.attributes())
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
            color = fbs::ArgbColor(a, r, g, b);
        }
    }

    const auto horizontalEdge = builder->CreateString("");
    const auto verticalEdge = builder->CreateString("");
    const auto layoutComponent =
        fbs::CreateLayoutComponentOptions(*builder, false, false, 0.0f, 0.0f, false, false, 0.0f, 0.0f, false,
                                          false, horizontalEdge, verticalEdge);
    const auto customText = builder->CreateString(customProperty);
    const auto frameEventText = builder->CreateString(frameEvent);
    const auto nameText = builder->CreateString(name);
    const fbs::FloatPair rotationSkew(0.0f, 0.0f);
    const fbs::FloatPair anchorPoint(0.0f, 0.0f);
    const fbs::FloatPair size(0.0f, 0.0f);
    return fbs::CreateNodeOptions(*builder, nameText, static_cast<int32_t>(actionTag), &rotationSkew, 0,
                                  visible, alpha, tag, &position, &scale, &anchorPoint, &color, &size, false,
                                  false, false, false, frameEventText, customText, 0, 0, layoutComponent,
                                  false, false);
}

} // namespace

Node3DReader* Node3DReader::getInstance()
{
    if (node3DReaderInstance == nullptr)
        node3DReaderInstance = new Node3DReader();
    return node3DReaderInstance;
}

void Node3DReader::destroyInstance()
{
    delete node3DReaderInstance;
    node3DReaderInstance = nullptr;
}

ax::Object* Node3DReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
Node3DReader::createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder)
{
    const auto nodeOptions = node3DReaderCommonOptions(objectData, builder);
    const pugi::xml_attribute mask = objectData.attribute("CameraFlagMode");
    const int32_t cameraMask = mask ? xml::toInt(mask.value()) : 0;
    // A missing element is (0, 0, 0), the scale too.
    fbs::FloatTriple position(0.0f, 0.0f, 0.0f), rotation(0.0f, 0.0f, 0.0f), scale(0.0f, 0.0f, 0.0f);
    for (const pugi::xml_node& child : objectData.children())
    {
        if (child.type() != pugi::node_element)
            continue;
        if (std::strcmp(child.name(), "Position3D") == 0)
            position = node3DReaderTriple(child);
        else if (std::strcmp(child.name(), "Rotation3D") == 0)
            rotation = node3DReaderTriple(child);
        else if (std::strcmp(child.name(), "Scale3D") == 0)
            scale = node3DReaderTriple(child);
    }
    const auto options =
        fbs::CreateNode3DOptions(*builder, nodeOptions, &position, &rotation, &scale, cameraMask);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void Node3DReader::applyOptions(ax::Node* node, const flatbuffers::Table* options)
{
    if (node == nullptr || options == nullptr)
        return;
    const auto* node3DOptions = optionsAs<fbs::Node3DOptions>(options);
    if (const fbs::FloatTriple* position = node3DOptions->position3D())
        node->setPosition3D(ax::Vec3(position->x(), position->y(), position->z()));
    if (const fbs::FloatTriple* rotation = node3DOptions->rotation3D())
        node->setRotation3D(ax::Vec3(rotation->x(), rotation->y(), rotation->z()));
    if (const fbs::FloatTriple* scale = node3DOptions->scale3D())
    {
        node->setScaleX(scale->x());
        node->setScaleY(scale->y());
        node->setScaleZ(scale->z());
    }
    node->setCameraMask(static_cast<unsigned short>(node3DOptions->cameraMask()), true);
    if (const fbs::NodeOptions* nodeOptions = node3DOptions->nodeOptions())
        NodeReader::getInstance()->applyOptions(node, asTable(nodeOptions));
}

ax::Node* Node3DReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    ax::Node* node = ax::Node::create();
    applyOptions(node, options != nullptr ? options : emptyOptionsTable());
    return node;
}

bool Node3DReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyTable<fbs::Node3DOptions>(verifier, options);
}

} // namespace axstudio
