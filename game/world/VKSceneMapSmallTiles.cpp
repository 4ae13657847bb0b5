/*
 * Builds a kind 103 object, Idle unless its texture is cached.
 */
#include "game/world/VKSceneMapSmallTiles.h"

VKSceneMapSmallTiles* VKSceneMapSmallTiles::create(const std::string& name)
{
    return makeSceneObject<VKSceneMapSmallTiles>(name, kKind, textureIsCached(name));
}
