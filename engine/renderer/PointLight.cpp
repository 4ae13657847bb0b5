/*
 * Makes point lights that are already positioned, coloured and ranged, and autoreleased, so a
 * caller that keeps one must retain it.
 */
#include "engine/renderer/PointLight.h"

#include "engine/base/Color.h"

namespace ax
{

PointLight* PointLight::create(const Vec3& position, const Color3B& color, float range)
{
    auto* light = new PointLight();
    light->setPosition3D(position);
    light->setColor(color);
    light->_range = range;
    light->autorelease();
    return light;
}

} // namespace ax
