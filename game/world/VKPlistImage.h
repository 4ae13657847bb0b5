#pragma once

#include "game/world/VKSceneObject.h"

#include <string>

// The scene object of one plist atlas image (load kind 105); ready at once when the texture
// cache holds it. Unlike the other scene objects its onReady answers true.
class VKPlistImage : public VKStandardSceneObject
{
public:
    static constexpr int32_t kKind = 105;

    // Autoreleased; null for an empty name.
    static VKPlistImage* create(const std::string& name);
    bool onReady(const std::string& name) override;
};
