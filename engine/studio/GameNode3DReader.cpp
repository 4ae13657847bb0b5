/*
 * Converts a 3D scene root from editor XML to an options table, and makes a node from such a
 * table. Applying options names the node, gives it an extension component with the user data and
 * replaces a sky box brush that is shared by the whole process. The brush lives outside the reader
 * and the nodes, so the options applied last decide what sharedSkyBoxBrush returns.
 */
#include "engine/studio/GameNode3DReader.h"

#include "engine/2d/Node.h"
#include "engine/base/FileUtils.h"
#include "engine/renderer/CameraBackgroundBrush.h"
#include "engine/renderer/CameraBackgroundSkyBoxBrush.h"
#include "engine/studio/ComExtensionData.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/ReaderConventions.h"
#include "engine/studio/XmlValues.h"

#include <pugixml.hpp>

#include <cstring>
#include <string>

namespace axstudio
{

namespace
{

GameNode3DReader* gameNode3DReaderInstance = nullptr;
// Holds one reference when not null; gameNode3DSetBrush is the only place that changes it.
ax::CameraBackgroundBrush* gameNode3DSkyBoxBrush = nullptr;

// Retains the new brush before releasing the old one, so passing the brush already held cannot
// destroy it. Null just clears it.
void gameNode3DSetBrush(ax::CameraBackgroundBrush* brush)
{
    if (brush != nullptr)
        brush->retain();
    if (gameNode3DSkyBoxBrush != nullptr)
        gameNode3DSkyBoxBrush->release();
    gameNode3DSkyBoxBrush = brush;
}

} // namespace

// All or nothing: the first image whose file is not found gives null, and no brush is made from
// the rest. The order is left, right, up, down, forward, back, and the array type fixes the count
// at six.
ax::CameraBackgroundBrush* createSkyBoxBrush(const fbs::FileReference* const (&images)[6])
{
    std::string_view paths[6];
    for (size_t i = 0; i < 6; ++i)
    {
        paths[i] = images[i] ? textOf(images[i]->path()) : std::string_view();
        if (!ax::FileUtils::getInstance()->isFileExist(paths[i]))
            return nullptr;
    }
    return ax::CameraBackgroundBrush::createSkyboxBrush(paths[0], paths[1], paths[2], paths[3], paths[4],
                                                        paths[5]);
}

GameNode3DReader* GameNode3DReader::getInstance()
{
    if (gameNode3DReaderInstance == nullptr)
        gameNode3DReaderInstance = new GameNode3DReader();
    return gameNode3DReaderInstance;
}

void GameNode3DReader::destroyInstance()
{
    delete gameNode3DReaderInstance;
    gameNode3DReaderInstance = nullptr;
}

ax::Object* GameNode3DReader::createInstance()
{
    return getInstance();
}

// A borrowed pointer that the next applyOptions may release; null while no sky box is set.
ax::CameraBackgroundBrush* GameNode3DReader::sharedSkyBoxBrush()
{
    return gameNode3DSkyBoxBrush;
}

flatbuffers::Offset<flatbuffers::Table>
GameNode3DReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                       flatbuffers::FlatBufferBuilder* builder)
{
    std::string name, userData, frameEvent;
    int32_t skyBoxMask = 1;
    bool skyBoxEnabled = false;
    // Starts true, so a file without this attribute leaves the decision to SkyBoxEnabled alone.
    bool skyBoxValid = true;
    bool useDefaultLight = false;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        const char* attributeName = attribute.name();
        const char* value = attribute.value();
        if (std::strcmp(attributeName, "Name") == 0)
            name = value;
        else if (std::strcmp(attributeName, "UserData") == 0)
            userData = value;
        else if (std::strcmp(attributeName, "FrameEvent") == 0)
            frameEvent = value;
        else if (std::strcmp(attributeName, "SkyBoxEnabled") == 0)
            skyBoxEnabled = xml::isTrue(value);
        else if (std::strcmp(attributeName, "SkyBoxValid") == 0)
            skyBoxValid = xml::isTrue(value);
        else if (std::strcmp(attributeName, "UseDefaultLight") == 0)
            useDefaultLight = xml::isTrue(value);
        else if (std::strcmp(attributeName, "skyBoxMask") == 0)
            skyBoxMask = xml::toInt(value);
    }

    // Left, right, up, down, forward, back; an image without its element is empty, type 0.
    static constexpr const char* kImages[] = {"LeftImage", "RightImage",   "UpImage",
                                              "DownImage", "ForwardImage", "BackImage"};
    // Indexed like kImages, which is also the argument order of the table below; the three must
    // stay in step.
    flatbuffers::Offset<fbs::FileReference> images[6];
    for (const pugi::xml_node& child : objectData.children())
    {
        if (child.type() != pugi::node_element)
            continue;
        for (size_t i = 0; i < std::size(kImages); ++i)
        {
            // If an element occurs twice, the later one replaces the earlier offset.
            if (std::strcmp(child.name(), kImages[i]) == 0)
                images[i] = createResourceFromXml(child, builder, true);
        }
    }
    // Fills the gaps, so that the table is given a reference for each of the six sides.
    for (auto& image : images)
    {
        if (image.IsNull())
            image = createResourceFromXml(pugi::xml_node(), builder, false);
    }

    // Strings and file references have to be finished before the table starts, because FlatBuffers
    // does not allow building one object inside another.
    const auto nameText = builder->CreateString(name);
    const auto frameEventText = builder->CreateString(frameEvent);
    const auto userDataText = builder->CreateString(userData);
    // Only the combined flag is stored: enabled but not valid is written as false, and a reader of
    // the table cannot tell the two apart.
    const auto options = fbs::CreateGameNode3DOptions(
        *builder, nameText, skyBoxMask, skyBoxValid && skyBoxEnabled, images[0], images[1], images[2],
        images[3], images[4], images[5], frameEventText, userDataText, useDefaultLight);
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void GameNode3DReader::applyOptions(ax::Node* node, const flatbuffers::Table* options)
{
    if (node == nullptr || options == nullptr)
        return;
    const auto* sceneOptions = optionsAs<fbs::GameNode3DOptions>(options);
    node->setName(textOf(sceneOptions->name()));

    // Cleared first, so options without a sky box, or with an image missing, leave no brush from
    // an earlier scene.
    gameNode3DSetBrush(nullptr);
    if (sceneOptions->skyBoxEnabled())
    {
        const fbs::FileReference* const images[6] = {sceneOptions->leftImage(),    sceneOptions->rightImage(),
                                                     sceneOptions->upImage(),      sceneOptions->downImage(),
                                                     sceneOptions->forwardImage(), sceneOptions->backImage()};
        gameNode3DSetBrush(createSkyBoxBrush(images));
    }

    if (ComExtensionData* extension = ComExtensionData::create())
    {
        extension->setCustomProperty(textOf(sceneOptions->userData()));
        // Takes off the component of an earlier call, so that applying options again replaces the
        // user data instead of adding a second component under the same name.
        if (node->getComponent(ComExtensionData::kComponentName) != nullptr)
            node->removeComponent(ComExtensionData::kComponentName);
        node->addComponent(extension);
    }
}

// Null options are swapped for an empty table because applyOptions would return at once on null;
// this way the node still gets its component and the shared brush is still reset.
ax::Node* GameNode3DReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    ax::Node* node = ax::Node::create();
    applyOptions(node, options != nullptr ? options : emptyOptionsTable());
    return node;
}

bool GameNode3DReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    // Has to name the same table type that applyOptions reads the options as.
    return verifyTable<fbs::GameNode3DOptions>(verifier, options);
}

} // namespace axstudio
