#pragma once

#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureAnimation.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/Bone.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::test
{

// One key frame of a track, written with designated initialisers.
struct KeySpec
{
    int frame = 0;
    float x = 0;
    float y = 0;
    float skewX = 0;
    float skewY = 0;
    float scaleX = 1;
    float scaleY = 1;
    int display = 0;
    int easing = 0;
    std::vector<float> easingParams = {};
    std::string event = {};
    float extraTurns = 0;
    bool interpolated = true;
    std::optional<int> red = {}; // none: no colour
    std::string movement = {};
};

struct MovementSpec
{
    std::string name = {};
    int duration = 0;
    bool loop = false;
    int transition = 0;
    int passFrames = 0;
    float scale = 1;
    float delay = 0;
    std::map<std::string, std::vector<KeySpec>> tracks = {};
};

inline axstudio::FrameData* playKeyFrame(const KeySpec& spec)
{
    axstudio::FrameData* frame = axstudio::FrameData::create();
    frame->frameIndex = spec.frame;
    frame->x = spec.x;
    frame->y = spec.y;
    frame->skewX = spec.skewX;
    frame->skewY = spec.skewY;
    frame->scaleX = spec.scaleX;
    frame->scaleY = spec.scaleY;
    frame->displayIndex = spec.display;
    frame->tweenEasing = spec.easing;
    frame->eventName = spec.event;
    frame->extraTurns = spec.extraTurns;
    frame->interpolated = spec.interpolated;
    frame->movementName = spec.movement;
    if (spec.red)
    {
        frame->colorEnabled = true;
        frame->r = *spec.red;
    }
    if (!spec.easingParams.empty())
    {
        // Exactly as many as given, so that a read past them shows under the address sanitiser.
        frame->easingParamCount = static_cast<int32_t>(spec.easingParams.size());
        frame->easingParams = new float[spec.easingParams.size()];
        for (size_t i = 0; i < spec.easingParams.size(); ++i)
            frame->easingParams[i] = spec.easingParams[i];
    }
    return frame;
}

// Adds the movement to the animation data registered under the armature's name.
inline axstudio::MovementData* addPlayMovement(const std::string& armature, const MovementSpec& spec)
{
    axstudio::MovementData* movement = axstudio::MovementData::create();
    movement->name = spec.name;
    movement->duration = spec.duration;
    movement->loop = spec.loop;
    movement->transitionFrames = spec.transition;
    movement->passFrames = spec.passFrames;
    movement->scale = spec.scale;
    for (const auto& [bone, keys] : spec.tracks)
    {
        axstudio::MovementBoneData* track = axstudio::MovementBoneData::create();
        track->name = bone;
        track->delay = spec.delay;
        for (const KeySpec& key : keys)
            track->addFrameData(playKeyFrame(key));
        movement->addMovementBoneData(track);
    }
    axstudio::ArmatureDataManager::getInstance()->getAnimationData(armature)->addMovement(movement);
    return movement;
}

// Steps an armature by whole frames of 1/60 s, one update each.
inline void stepFrames(axstudio::Armature* armature, int frames)
{
    for (int i = 0; i < frames; ++i)
        armature->update(1.0f / 60.0f);
}

// Every event the two listeners see, one text a line: "frame bone name origin current" or
// "movement type id".
struct ArmatureEventLog
{
    void listen(axstudio::Armature* armature)
    {
        armature->getAnimation()->setFrameEventCallFunc(
            [this](axstudio::Bone* bone, std::string_view name, int origin, int current)
            {
                lines.push_back("frame " + bone->getName() + " " + std::string(name) + " " +
                                std::to_string(origin) + " " + std::to_string(current));
            });
        armature->getAnimation()->setMovementEventCallFunc(
            [this](axstudio::Armature*, axstudio::MovementEventType type, std::string_view id)
            {
                static const char* const kNames[] = {"Start", "Complete", "LoopComplete"};
                lines.push_back("movement " + std::string(kNames[static_cast<int>(type)]) + " " +
                                std::string(id));
            });
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> taken;
        taken.swap(lines);
        return taken;
    }
    std::vector<std::string> lines;
};

} // namespace vorn::test
