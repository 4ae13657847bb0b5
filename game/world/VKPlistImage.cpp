/*
 * Builds the scene object with the texture cache's answer; onReady runs the base handler, then
 * reports true.
 */
#include "game/world/VKPlistImage.h"

VKPlistImage* VKPlistImage::create(const std::string& name)
{
    return makeSceneObject<VKPlistImage>(name, kKind, textureIsCached(name));
}

bool VKPlistImage::onReady(const std::string& name)
{
    VKStandardSceneObject::onReady(name);
    return true;
}
