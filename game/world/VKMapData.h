#pragma once

#include "game/world/VKSceneObject.h"

#include <string>

// The scene object of one map file (load kind 101): ready once the map-data cache holds its
// bytes, which the map node then takes from the cache.
class VKMapData : public VKStandardSceneObject
{
public:
    static constexpr int32_t kKind = 101;

    // Autoreleased; null for an empty name.
    static VKMapData* create(const std::string& name);
};
