#pragma once

#include "game/world/VKSceneObject.h"

#include <string>

// The scene object of one small-tile-layer atlas image (load kind 103); ready at once when the texture
// cache holds it.
class VKSceneMapSmallTiles : public VKStandardSceneObject
{
public:
    static constexpr int32_t kKind = 103;

    // Autoreleased; null for an empty name.
    static VKSceneMapSmallTiles* create(const std::string& name);
};
