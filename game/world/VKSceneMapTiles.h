#pragma once

#include "game/world/VKSceneObject.h"

#include <string>

// The scene object of one big-tile-layer atlas image (load kind 104); ready at once when the texture
// cache holds it.
class VKSceneMapTiles : public VKStandardSceneObject
{
public:
    static constexpr int32_t kKind = 104;

    // Autoreleased; null for an empty name.
    static VKSceneMapTiles* create(const std::string& name);
};
