#pragma once

#include "engine/2d/Grid3DAction.h"

namespace ax
{

// A lens over a position: vertices within the radius are lifted (or, concave, sunk) in the
// grid's depth. The lens is computed at the first update and again only after the position
// moves by FLT_EPSILON or more; it does not animate over time.
class Lens3D : public Grid3DAction
{
public:
    static Lens3D* create(float duration, const Size& gridSize, const Vec2& position, float radius);

    bool initWithDuration(float duration, const Size& gridSize, const Vec2& position, float radius);

    float getLensEffect() const { return _lensEffect; }
    void setLensEffect(float lensEffect) { _lensEffect = lensEffect; }
    void setConcave(bool concave) { _concave = concave; }
    const Vec2& getPosition() const { return _position; }
    void setPosition(const Vec2& position);
    bool isDirty() const { return _dirty; }

    Lens3D* clone() const override;
    void update(float time) override;

protected:
    Vec2 _position;
    float _radius = 0.0f;
    float _lensEffect = 0.0f;
    bool _concave = false;
    bool _dirty = false;
};

} // namespace ax
