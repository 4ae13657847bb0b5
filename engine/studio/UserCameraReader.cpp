/*
 * Carries a user camera from scene XML into a FlatBuffers table, and from such a table to a live
 * camera. createOptionsFromXml nests the table Node3DReader builds and adds lens, flag and sky box
 * values. createNodeFromOptions uses the lens values to make the camera, then leaves the flag,
 * node properties and background to applyOptions. Called alone on an existing camera, applyOptions
 * does not touch the lens.
 */
#include "engine/studio/UserCameraReader.h"

#include "engine/2d/Camera.h"
#include "engine/base/Director.h"
#include "engine/renderer/CameraBackgroundBrush.h"
#include "engine/studio/GameNode3DReader.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/Node3DReader.h"
#include "engine/studio/ReaderConventions.h"
#include "engine/studio/XmlValues.h"

#include <pugixml.hpp>

#include <cstring>

namespace axstudio
{

namespace
{

UserCameraReader* userCameraReaderInstance = nullptr;

// The camera flag of a "UserCameraFlagMode" word; 0 for any other text.
int32_t userCameraFlagOfMode(const char* mode)
{
    // Words are matched exactly, case included, and stand for one bit apiece: USER3 gives 8, while
    // "user3" gives 0.
    static constexpr std::pair<const char*, int32_t> kModes[] = {
        {"DEFAULT", 1}, {"USER1", 2}, {"USER2", 4}, {"USER3", 8}, {"USER4", 16},
    };
    for (const auto& [word, flag] : kModes)
    {
        if (std::strcmp(mode, word) == 0)
            return flag;
    }
    return 0;
}

} // namespace

UserCameraReader* UserCameraReader::getInstance()
{
    if (userCameraReaderInstance == nullptr)
        userCameraReaderInstance = new UserCameraReader();
    return userCameraReaderInstance;
}

void UserCameraReader::destroyInstance()
{
    delete userCameraReaderInstance;
    // Cleared so that a later getInstance makes a new reader instead of returning the deleted one.
    userCameraReaderInstance = nullptr;
}

ax::Object* UserCameraReader::createInstance()
{
    // This is the shared reader, not a new object, so the caller does not own it.
    return getInstance();
}

flatbuffers::Offset<flatbuffers::Table>
UserCameraReader::createOptionsFromXml(const pugi::xml_node& objectData,
                                       flatbuffers::FlatBufferBuilder* builder)
{
    // FlatBuffers cannot build one table while another is open, so the nested table, like the
    // image references below, is finished before the camera's own is started.
    const auto node3DOptions = Node3DReader::getInstance()->createOptionsFromXml(objectData, builder);

    // These starting values, and the clip distances below, stand when the XML says nothing.
    float fov = 60.0f;
    int32_t cameraFlag = 0;
    bool skyBoxEnabled = false;
    bool skyBoxValid = true;
    for (const pugi::xml_attribute& attribute : objectData.attributes())
    {
        const char* name = attribute.name();
        if (std::strcmp(name, "Fov") == 0)
            fov = xml::toFloat(attribute.value());
        else if (std::strcmp(name, "CameraFlagData") == 0)
        {
            // A non-zero number wins over the mode word, whichever comes first.
            const int32_t flag = xml::toInt(attribute.value());
            // Mode USER2 with number 3 gives 3 in either order; with number 0 the mode's 4 stays.
            if (flag != 0)
                cameraFlag = flag;
        }
        else if (std::strcmp(name, "UserCameraFlagMode") == 0)
        {
            if (cameraFlag == 0)
                cameraFlag = userCameraFlagOfMode(attribute.value());
        }
        else if (std::strcmp(name, "SkyBoxEnabled") == 0)
            skyBoxEnabled = xml::isTrue(attribute.value());
        else if (std::strcmp(name, "SkyBoxValid") == 0)
            skyBoxValid = xml::isTrue(attribute.value());
    }

    float nearClip = 1.0f;
    float farClip = 1000.0f;
    // Left, right, up, down, forward, back.
    static constexpr const char* kImages[] = {"LeftImage", "RightImage",   "UpImage",
                                              "DownImage", "ForwardImage", "BackImage"};
    // Slot i belongs to kImages[i], and the order must match the arguments of
    // CreateUserCameraOptions. A face without an element keeps a null offset, which FlatBuffers
    // leaves out of the table.
    flatbuffers::Offset<fbs::FileReference> images[6];
    for (const pugi::xml_node& child : objectData.children())
    {
        if (child.type() != pugi::node_element)
            continue;
        if (std::strcmp(child.name(), "ClipPlane") == 0)
        {
            const pugi::xml_attribute x = child.attribute("X");
            const pugi::xml_attribute y = child.attribute("Y");
            // A ClipPlane element replaces both starting distances: a missing X or Y counts as 0,
            // not as 1 or 1000.
            nearClip = x ? xml::toFloat(x.value()) : 0.0f;
            farClip = y ? xml::toFloat(y.value()) : 0.0f;
            continue;
        }
        for (size_t i = 0; i < std::size(kImages); ++i)
        {
            if (std::strcmp(child.name(), kImages[i]) == 0)
                images[i] = createResourceFromXml(child, builder, true);
        }
    }

    // The two sky box attributes become one stored flag. SkyBoxValid starts as true, so it matters
    // when the XML turns it off.
    const auto options =
        fbs::CreateUserCameraOptions(*builder, flatbuffers::Offset<fbs::Node3DOptions>(node3DOptions.o), fov,
                                     nearClip, farClip, cameraFlag, skyBoxValid && skyBoxEnabled, images[0],
                                     images[1], images[2], images[3], images[4], images[5]);
    // An offset's type exists at compile time alone; rewrapping the number keeps the same position
    // in the buffer.
    return flatbuffers::Offset<flatbuffers::Table>(options.o);
}

void UserCameraReader::applyOptions(ax::Node* node, const flatbuffers::Table* options)
{
    auto* camera = dynamic_cast<ax::Camera*>(node);
    // A node of another kind, or a call without options, changes nothing.
    if (camera == nullptr || options == nullptr)
        return;
    const auto* cameraOptions = optionsAs<fbs::UserCameraOptions>(options);
    camera->setCameraFlag(static_cast<uint32_t>(cameraOptions->cameraFlag()));
    if (const fbs::Node3DOptions* node3DOptions = cameraOptions->node3DOptions())
        Node3DReader::getInstance()->applyOptions(camera, asTable(node3DOptions));

    // The camera's own sky box comes first. If it is off or gives no brush, the scene's shared
    // brush is used, and without that the background stays as it is.
    if (cameraOptions->skyBoxEnabled())
    {
        // Left, right, up, down, forward, back: the order in which the images were written.
        const fbs::FileReference* const images[6] = {
            cameraOptions->leftFileData(), cameraOptions->rightFileData(),   cameraOptions->upFileData(),
            cameraOptions->downFileData(), cameraOptions->forwardFileData(), cameraOptions->backFileData()};
        if (ax::CameraBackgroundBrush* brush = createSkyBoxBrush(images))
        {
            camera->setBackgroundBrush(brush);
            return;
        }
    }
    if (ax::CameraBackgroundBrush* sceneBrush = GameNode3DReader::sharedSkyBoxBrush())
        camera->setBackgroundBrush(sceneBrush);
}

ax::Node* UserCameraReader::createNodeFromOptions(const flatbuffers::Table* options)
{
    // An empty table reads as the schema's default in its fields, so the code below needs no null
    // checks on it.
    if (options == nullptr)
        options = emptyOptionsTable();
    const auto* cameraOptions = optionsAs<fbs::UserCameraOptions>(options);
    const ax::Size& winSize = ax::Director::getInstance()->getWinSize();
    // The aspect ratio comes from the window at creation: 1280 by 720 gives about 1.78.
    ax::Camera* camera = ax::Camera::createPerspective(cameraOptions->fov(), winSize.width / winSize.height,
                                                       cameraOptions->nearClip(), cameraOptions->farClip());
    if (camera == nullptr)
        return nullptr;
    applyOptions(camera, options);
    return camera;
}

bool UserCameraReader::verifyOptions(flatbuffers::Verifier& verifier, const flatbuffers::Table* options) const
{
    // Verifies against the same table type that optionsAs reads in the methods above.
    return verifyTable<fbs::UserCameraOptions>(verifier, options);
}

} // namespace axstudio
