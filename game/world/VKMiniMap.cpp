/*
 * Builds the scene object of a mini-map picture, using the texture cache to tell whether it is
 * ready at once.
 */
#include "game/world/VKMiniMap.h"

VKMiniMap* VKMiniMap::create(const std::string& name)
{
    return makeSceneObject<VKMiniMap>(name, kKind, textureIsCached(name));
}

bool VKMiniMap::init(const std::string& name)
{
    if (textureIsCached(name))
        _state = Ready;
    return SetResource(name, kKind);
}
