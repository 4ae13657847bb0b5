#pragma once

// Armature configurations that nest: what the load budgets of layouts and scenes are tried on.

#include "engine/studio/Armature.h"
#include "engine/studio/Bone.h"
#include "engine/studio/DecorativeDisplay.h"
#include "engine/studio/DisplayManager.h"

#include <cstddef>
#include <string>

namespace vorn::test
{

// `levels` armatures P0 ... of three bones each, every bone showing the next armature: 3^levels
// armatures under P0 in all.
inline std::string nestedArmatureJson(const std::string& prefix, int levels)
{
    std::string armatures;
    std::string animations;
    for (int i = 0; i < levels; ++i)
    {
        std::string bones;
        for (int b = 0; b < 3; ++b)
            bones +=
                std::string(b ? "," : "") + "{\"name\": \"b" + std::to_string(b) + "\", \"display_data\": [" +
                (i + 1 < levels ? "{\"name\": \"" + prefix + std::to_string(i + 1) + "\", \"displayType\": 1}"
                                : std::string()) +
                "]}";
        const std::string name = prefix + std::to_string(i);
        armatures +=
            std::string(i ? "," : "") + "{\"name\": \"" + name + "\", \"bone_data\": [" + bones + "]}";
        animations += std::string(i ? "," : "") + "{\"name\": \"" + name + "\", \"mov_data\": []}";
    }
    return "{\"armature_data\": [" + armatures + "], \"animation_data\": [" + animations + "]}";
}

// Every armature nested in this one, however deep.
inline size_t nestedArmatureCount(const axstudio::Armature* armature)
{
    size_t count = 0;
    for (const auto& entry : armature->getBoneDic())
        for (axstudio::DecorativeDisplay* slot :
             entry.second->getDisplayManager()->getDecorativeDisplayList())
            if (const auto* nested = dynamic_cast<const axstudio::Armature*>(slot->getDisplay()))
                count += 1 + nestedArmatureCount(nested);
    return count;
}

} // namespace vorn::test
