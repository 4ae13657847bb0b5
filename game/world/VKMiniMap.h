#pragma once

#include "game/world/VKSceneObject.h"

#include <string>

// The scene object of a map's mini-map picture (load kind 100). It holds no data of its own:
// GetData is always null.
class VKMiniMap : public VKStandardSceneObject
{
public:
    static constexpr int32_t kKind = 100;

    // Autoreleased; null for an empty name.
    static VKMiniMap* create(const std::string& name);
    // Ready when the texture is cached (never lowers the state), then SetResource: on an
    // object made by create this is a second registration.
    bool init(const std::string& name);
    void* GetData() const { return nullptr; }
};
