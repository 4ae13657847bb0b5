#pragma once

#include "engine/renderer/BaseLight.h"

namespace ax
{

struct Color3B;

// Parallel light along the direction the node faces.
class DirectionLight : public BaseLight
{
public:
    static DirectionLight* create(const Vec3& direction, const Color3B& color);

    DirectionLight() = default;

    LightType getLightType() const override { return LightType::DIRECTIONAL; }

    void setDirection(const Vec3& direction) { setDirectionOf(direction); }
    // The negated third column of the node-to-parent transform.
    Vec3 getDirection() const { return directionOf(getNodeToParentTransform()); }
    Vec3 getDirectionInWorld() const { return directionOf(getNodeToWorldTransform()); }
};

} // namespace ax
