/*
 * Converts a 3D light from the editor's XML to a binary table and builds scene nodes from such
 * tables. createOptionsFromXml has the 3D node reader write the placement part, then adds the
 * light's own values; createNodeFromOptions reads those values back, makes the light that the type
 * number selects and passes the holder to applyOptions for placement. The type words and the
 * switch over type numbers have to stay in step. One instance, made on first use and held in a
 * file-level pointer, serves callers until destroyInstance.
 */
#include "engine/studio/Light3DReader.h"

#include "engine/2d/Node.h"
#include "engine/renderer/AmbientLight.h"
#include "engine/renderer/DirectionLight.h"
#include "engine/renderer/PointLight.h"
#include "engine/renderer/SpotLight.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/Node3DReader.h"
#include "engine/studio/XmlValues.h"

#include <pugixml.hpp>

#include <cstring>
#include <string>

namespace axstudio
{

namespace
{

Light3DReader* light3DReaderInstance = nullptr;

// The index in the array is the number stored in the table, and createNodeFromOptions switches on
// it, so the order of the words must not change: "SPOT" gives 2. An unknown word gives 0, a
// directional light.
int32_t light3DTypeOf(const char* word)
{
    static constexpr const char* kTypes[] = {"DIRECTIONAL", "POINT", "SPOT", "AMBIENT"};
    for (int32_t i = 0; i < int32_t(std::size(kTypes)); ++i)
    {
        if (std::strcmp(word, kTypes[i]) == 0)
            return i;
    }
    return 0;
}

// "LIGHT0" to "LIGHT12": 1 shifted left by the number; any other word 0.
int32_t light3DFlagOf(const char* word)
{
    // The bound 12 is inclusive: "LIGHT3" gives 1 << 3 = 8 and "LIGHT12" gives 4096.
    for (int32_t i = 0; i <= 12; ++i)
    {
        if (("LIGHT" + std::to_string(i)) == word)
            return int32_t(1) << i;
    }
    return 0;
}

} // namespace

Light3DReader* Light3DReader::getInstance()
{
    if (light3DReaderInstance == nullptr)
        light3DReaderInstance = new Light3DReader();
    return light3DReaderInstance;
}

void Light3DReader::destroyInstance()
{
    delete light3DReaderInstance;
    // Clearing the pointer lets a later getInstance make a new reader; pointers handed out earlier
    // are dead from here on.
    light3DReaderInstance = nullptr;
}

ax::Object* Light3DReader::createInstance()
{
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
Light3DReader::createOptionsFromXml(const pugi::xml_node& objectData, flatbuffers::FlatBufferBuilder* builder)
{
    // The nested table has to be finished before the light's own table starts, because a
    // FlatBufferBuilder can build only one table at a time. The values set below stand when the
    // XML lacks the attribute.
    const auto node3DOptions = Node3DReader::getInstance()->createOptionsFromXml(objectData, builder);
    bool enabled = true;
    int32_t type = 0;
    int32_t flag = 0;
    float intensity = 1.0f;
    float range = 5.0f;
    float outerAngle = 30.0f;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        const char* name = attribute.name();
        const char* value = attribute.value();
        if (std::strcmp(name, "Enable") == 0)
            enabled = xml::isTrue(value);
        else if (std::strcmp(name, "Type") == 0)
            type = light3DTypeOf(value);
        else if (std::strcmp(name, "Flag") == 0)
            flag = light3DFlagOf(value);
        else if (std::strcmp(name, "Intensity") == 0)
            intensity = xml::toFloat(value);
        else if (std::strcmp(name, "Range") == 0)
            range = xml::toFloat(value);
        else if (std::strcmp(name, "OuterAngle") == 0)
            outerAngle = xml::toFloat(value);
    }
    const auto options =
        fbs::CreateLight3DOptions(*builder, flatbuffers::Offset<fbs::Node3DOptions>(node3DOptions.o), enabled,
                                  type, flag, intensity, range, outerAngle);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

// Applies the placement alone. Type, intensity, range and the other light values are read in
// createNodeFromOptions, so applying a table to an existing node uses none of them.
void Light3DReader::applyOptions(ax::Node* node, const flatbuffers::Table* options)
{
    if (node == nullptr || options == nullptr)
        return;
    if (const fbs::Node3DOptions* node3DOptions = optionsAs<fbs::Light3DOptions>(options)->node3DOptions())
        Node3DReader::getInstance()->applyOptions(node, asTable(node3DOptions));
}

ax::Node* Light3DReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    // In an empty table each field reads as its schema default, so the reads below need no null
    // check of their own.
    if (options == nullptr)
        options = emptyOptionsTable();
    const auto* lightOptions = optionsAs<fbs::Light3DOptions>(options);
    ax::Node* node = ax::Node::create();
    const ax::Color3B white(255, 255, 255);
    const ax::Vec3 forward(0.0f, 0.0f, 1.0f);
    const ax::Vec3 origin(0.0f, 0.0f, 0.0f);
    ax::BaseLight* light = nullptr;
    switch (lightOptions->type())
    {
    case 0:
        light = ax::DirectionLight::create(forward, white);
        break;
    case 1:
        light = ax::PointLight::create(origin, white, lightOptions->range());
        break;
    case 2:
        // The stored angle is halved and turned from degrees to radians: 30 becomes 15 *
        // 0.017453292, about 0.262.
        light =
            ax::SpotLight::create(forward, origin, white, 0.0f,
                                  lightOptions->outerAngle() * 0.5f * 0.017453292f, lightOptions->range());
        break;
    case 3:
        light = ax::AmbientLight::create(white);
        break;
    default:
        break;
    }
    if (light != nullptr)
    {
        light->setIntensity(lightOptions->intensity());
        light->setEnabled(lightOptions->enabled());
        light->setLightFlag(static_cast<uint32_t>(lightOptions->flag()));
        node->addChild(light);
    }
    applyOptions(node, options);
    return node;
}

bool Light3DReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    return verifyTable<fbs::Light3DOptions>(verifier, options);
}

} // namespace axstudio
