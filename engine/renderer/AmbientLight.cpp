/*
 * Makes an autoreleased ambient light, which the caller must retain or add to a node to keep.
 */
#include "engine/renderer/AmbientLight.h"

#include "engine/base/Color.h"

namespace ax
{

AmbientLight* AmbientLight::create(const Color3B& color)
{
    auto* light = new AmbientLight();
    light->setColor(color);
    light->autorelease();
    return light;
}

} // namespace ax
