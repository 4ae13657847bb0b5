/*
 * Builds autoreleased spot lights and keeps the cosine of each cone angle in step with the angle,
 * so reading a cosine costs no trigonometry.
 */
#include "engine/renderer/SpotLight.h"

#include "engine/base/Color.h"

#include <cmath>

namespace ax
{

SpotLight* SpotLight::create(const Vec3& direction, const Vec3& position, const Color3B& color,
                             float innerAngle, float outerAngle, float range)
{
    auto* light = new SpotLight();
    light->setDirection(direction);
    light->setPosition3D(position);
    light->setColor(color);
    light->setInnerAngle(innerAngle);
    light->setOuterAngle(outerAngle);
    light->_range = range;
    light->autorelease();
    return light;
}

void SpotLight::setInnerAngle(float angle)
{
    _innerAngle = angle;
    _cosInnerAngle = std::cos(angle);
}

// From 0 to pi a wider angle stores a smaller cosine: 0.5 gives about 0.878, 1.0 about 0.540.
void SpotLight::setOuterAngle(float angle)
{
    _outerAngle = angle;
    _cosOuterAngle = std::cos(angle);
}

} // namespace ax
