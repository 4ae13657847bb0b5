#pragma once

#include "game/world/VKSceneObject.h"

#include <string>

// The scene object of one object-layer atlas image (load kind 102); ready at once when the texture
// cache holds it.
class VKSceneMapObjects : public VKStandardSceneObject
{
public:
    static constexpr int32_t kKind = 102;

    // Autoreleased; null for an empty name.
    static VKSceneMapObjects* create(const std::string& name);
};
