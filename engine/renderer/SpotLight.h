#pragma once

#include "engine/renderer/BaseLight.h"

namespace ax
{

struct Color3B;

// A cone of light from the node's position along the direction it faces; angles in radians.
class SpotLight : public BaseLight
{
public:
    static SpotLight* create(const Vec3& direction, const Vec3& position, const Color3B& color,
                             float innerAngle, float outerAngle, float range);

    SpotLight() = default;

    LightType getLightType() const override { return LightType::SPOT; }

    void setDirection(const Vec3& direction) { setDirectionOf(direction); }
    Vec3 getDirection() const { return directionOf(getNodeToParentTransform()); }
    Vec3 getDirectionInWorld() const { return directionOf(getNodeToWorldTransform()); }

    float getRange() const { return _range; }
    void setRange(float range) { _range = range; }
    // Each stores the angle and its cosine.
    void setInnerAngle(float angle);
    float getInnerAngle() const { return _innerAngle; }
    float getCosInnerAngle() const { return _cosInnerAngle; }
    void setOuterAngle(float angle);
    float getOuterAngle() const { return _outerAngle; }
    float getCosOuterAngle() const { return _cosOuterAngle; }

protected:
    float _range = 0.0f;
    float _innerAngle = 0.0f;
    float _cosInnerAngle = 1.0f;
    float _outerAngle = 0.0f;
    float _cosOuterAngle = 1.0f;
};

} // namespace ax
