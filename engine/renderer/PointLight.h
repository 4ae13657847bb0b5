#pragma once

#include "engine/renderer/BaseLight.h"

namespace ax
{

struct Color3B;

// Light from the node's position, reaching as far as its range.
class PointLight : public BaseLight
{
public:
    static PointLight* create(const Vec3& position, const Color3B& color, float range);

    PointLight() = default;

    LightType getLightType() const override { return LightType::POINT; }

    float getRange() const { return _range; }
    void setRange(float range) { _range = range; }

protected:
    float _range = 0.0f;
};

} // namespace ax
