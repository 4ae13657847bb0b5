/*
 * Builds an autoreleased light with direction and colour set; a caller that keeps it must retain
 * it.
 */
#include "engine/renderer/DirectionLight.h"

#include "engine/base/Color.h"

namespace ax
{

DirectionLight* DirectionLight::create(const Vec3& direction, const Color3B& color)
{
    auto* light = new DirectionLight();
    light->setDirection(direction);
    light->setColor(color);
    light->autorelease();
    return light;
}

} // namespace ax
