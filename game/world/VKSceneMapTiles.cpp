/*
 * Builds a kind 104 object, Idle unless its texture is cached.
 */
#include "game/world/VKSceneMapTiles.h"

VKSceneMapTiles* VKSceneMapTiles::create(const std::string& name)
{
    return makeSceneObject<VKSceneMapTiles>(name, kKind, textureIsCached(name));
}
