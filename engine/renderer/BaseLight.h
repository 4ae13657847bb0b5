#pragma once

#include "engine/2d/Node.h"

#include <cstdint>

namespace ax
{

enum class LightType
{
    DIRECTIONAL = 0,
    POINT = 1,
    SPOT = 2,
    AMBIENT = 3,
};

// A light source for lit drawing: colour from the node colour, position from the node
// position, direction from the node rotation. It draws nothing.
//
// - While in a running scene graph it is in its scene's light list (by identity, not
//   retained): added once on entering, removed on leaving.
// - Main thread only.
class BaseLight : public Node
{
public:
    ~BaseLight() override;

    virtual LightType getLightType() const = 0;

    float getIntensity() const { return _intensity; }
    void setIntensity(float intensity) { _intensity = intensity; }
    uint32_t getLightFlag() const { return _lightFlag; }
    void setLightFlag(uint32_t flag) { _lightFlag = flag; }
    bool isEnabled() const { return _enabled; }
    void setEnabled(bool enabled) { _enabled = enabled; }

    void onEnter() override;
    void onExit() override;

protected:
    BaseLight() = default;

    // Turns the node to face the direction (used by the directional and spot lights).
    void setDirectionOf(const Vec3& direction);
    Vec3 directionOf(const Mat4& transform) const;

    float _intensity = 1.0f;
    uint32_t _lightFlag = 1;
    bool _enabled = true;
};

} // namespace ax
