#pragma once

#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/renderer/Texture2D.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureDataManager.h"

#include <string>
#include <vector>

namespace vorn::test
{

// Armature records built in code, registered with the data manager under a config path.
struct ArmatureBoneSpec
{
    std::string name;
    std::string parent;
    // Sprite display names; a name starting with '@' is an armature display of the rest.
    std::vector<std::string> displays;
};

inline axstudio::BoneData* armatureBoneData(const ArmatureBoneSpec& spec)
{
    axstudio::BoneData* bone = axstudio::BoneData::create();
    bone->name = spec.name;
    bone->parentName = spec.parent;
    for (const std::string& display : spec.displays)
    {
        axstudio::DisplayData* data = nullptr;
        if (!display.empty() && display[0] == '@')
        {
            data = axstudio::ArmatureDisplayData::create();
            data->displayName = display.substr(1);
        }
        else
        {
            data = axstudio::SpriteDisplayData::create();
            data->displayName = display;
        }
        bone->addDisplayData(data);
    }
    return bone;
}

// Registers armature and animation data of the name; the animation has one movement "idle"
// whose tracks the caller may fill through the returned movement.
inline axstudio::MovementData* registerArmature(const std::string& name,
                                                const std::vector<ArmatureBoneSpec>& bones,
                                                float version = 0.3f,
                                                const std::string& configPath = "test.json")
{
    auto* manager = axstudio::ArmatureDataManager::getInstance();
    axstudio::ArmatureData* armature = axstudio::ArmatureData::create();
    armature->name = name;
    armature->version = version;
    for (const ArmatureBoneSpec& spec : bones)
        armature->addBoneData(armatureBoneData(spec));
    axstudio::AnimationData* animation = axstudio::AnimationData::create();
    animation->name = name;
    axstudio::MovementData* movement = axstudio::MovementData::create();
    movement->name = "idle";
    animation->addMovement(movement);
    manager->addArmatureData(name, armature, configPath);
    manager->addAnimationData(name, animation, configPath);
    return movement;
}

// A track with one key frame for the bone; the frame is returned for the caller to fill.
inline axstudio::FrameData* addFirstFrame(axstudio::MovementData* movement, const std::string& bone)
{
    axstudio::MovementBoneData* track = axstudio::MovementBoneData::create();
    track->name = bone;
    axstudio::FrameData* frame = axstudio::FrameData::create();
    track->addFrameData(frame);
    movement->addMovementBoneData(track);
    return frame;
}

// A sprite frame of one colour under the name, its texture with or without premultiplied alpha.
inline void addSolidFrame(const std::string& name, int width, int height, ax::Color4B color,
                          bool premultiplied)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        pixels[i] = color.r;
        pixels[i + 1] = color.g;
        pixels[i + 2] = color.b;
        pixels[i + 3] = color.a;
    }
    auto* texture = new ax::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                          ax::backend::PixelFormat::RGBA8, width, height, premultiplied);
    ax::SpriteFrame* frame = ax::SpriteFrame::createWithTexture(
        texture, ax::Rect(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height)));
    texture->release();
    ax::SpriteFrameCache::getInstance()->addSpriteFrame(frame, name);
}

} // namespace vorn::test
