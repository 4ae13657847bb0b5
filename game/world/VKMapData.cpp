/*
 * Builds a map file's scene object, telling makeSceneObject whether the map-data cache already
 * holds the bytes.
 */
#include "game/world/VKMapData.h"

#include "game/world/MapDataCache.h"

VKMapData* VKMapData::create(const std::string& name)
{
    return makeSceneObject<VKMapData>(name, kKind, MapDataCache::GetInstance()->Get(name) != nullptr);
}
