#pragma once

#include "engine/renderer/BaseLight.h"

namespace ax
{

struct Color3B;

// Light from everywhere at once, in the node colour.
class AmbientLight : public BaseLight
{
public:
    static AmbientLight* create(const Color3B& color);

    AmbientLight() = default;

    LightType getLightType() const override { return LightType::AMBIENT; }
};

} // namespace ax
