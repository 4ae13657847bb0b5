/*
 * Gives a kind 102 object its first state from the texture cache.
 */
#include "game/world/VKSceneMapObjects.h"

VKSceneMapObjects* VKSceneMapObjects::create(const std::string& name)
{
    return makeSceneObject<VKSceneMapObjects>(name, kKind, textureIsCached(name));
}
