/*
 * Moves grid vertices up and down in z so that waves run through a circle around a point. Each
 * update recomputes the vertices from their original places, so no offset carries over from one
 * frame to the next.
 */
#include "engine/2d/Ripple3D.h"

#include "engine/renderer/Grid3D.h"

#include <cmath>

namespace ax
{

Ripple3D* Ripple3D::create(float duration, const Size& gridSize, const Vec2& position, float radius,
                           unsigned int waves, float amplitude)
{
    auto* action = new Ripple3D();
    if (action->initWithDuration(duration, gridSize, position, radius, waves, amplitude))
    {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

bool Ripple3D::initWithDuration(float duration, const Size& gridSize, const Vec2& position, float radius,
                                unsigned int waves, float amplitude)
{
    if (!Grid3DAction::initWithDuration(duration, gridSize))
        return false;
    _position = position;
    _radius = radius;
    _waves = waves;
    _amplitude = amplitude;
    _amplitudeRate = 1.0f;
    return true;
}

Ripple3D* Ripple3D::clone() const
{
    return Ripple3D::create(_duration, _gridSize, _position, _radius, _waves, _amplitude);
}

void Ripple3D::update(float time)
{
    Grid3D* grid = currentGrid();
    if (!grid)
        return;
    constexpr float kPi = 3.1415927f;
    const float phase = static_cast<float>(_waves) * (time * kPi) * 2.0f;
    // A grid of n cells has n + 1 vertices along a side: width 4 runs i from 0 to 4.
    for (int i = 0; static_cast<float>(i) < _gridSize.width + 1.0f; ++i)
    {
        for (int j = 0; static_cast<float>(j) < _gridSize.height + 1.0f; ++j)
        {
            const Vec2 pos(static_cast<float>(i), static_cast<float>(j));
            Vec3 v = grid->getOriginalVertex(pos);
            const float dx = _position.x - v.x;
            const float dy = _position.y - v.y;
            const float r = std::sqrt(dx * dx + dy * dy);
            if (_radius > r)
            {
                // r is never negative, so passing the test means _radius is above 0 and the
                // division is defined. The square fades the wave towards the rim: radius 100 at
                // distance 50 gives 0.25.
                const float inner = _radius - r;
                const float rate = std::pow(inner / _radius, 2.0f);
                v.z += std::sin(phase + inner * 0.1f) * _amplitude * _amplitudeRate * rate;
            }
            grid->setVertex(pos, v);
        }
    }
}

} // namespace ax
