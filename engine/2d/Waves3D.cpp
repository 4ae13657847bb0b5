/*
 * Moves a grid's vertices in depth along a sine, leaving x and y alone. create hands out an
 * autoreleased action only when initWithDuration succeeds, and update derives each vertex from its
 * original position, so repeated calls do not drift.
 */
#include "engine/2d/Waves3D.h"

#include "engine/renderer/Grid3D.h"

#include <cmath>

namespace ax
{

Waves3D* Waves3D::create(float duration, const Size& gridSize, unsigned int waves, float amplitude)
{
    auto* action = new Waves3D();
    if (action->initWithDuration(duration, gridSize, waves, amplitude))
    {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

bool Waves3D::initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude)
{
    if (!Grid3DAction::initWithDuration(duration, gridSize))
        return false;
    _waves = waves;
    _amplitude = amplitude;
    _amplitudeRate = 1.0f;
    return true;
}

Waves3D* Waves3D::clone() const
{
    return Waves3D::create(_duration, _gridSize, _waves, _amplitude);
}

void Waves3D::update(float time)
{
    Grid3D* grid = currentGrid();
    if (!grid)
        return;
    constexpr float kPi = 3.1415927f;
    const float phase = static_cast<float>(_waves) * (time * kPi) * 2.0f;
    for (int i = 0; static_cast<float>(i) < _gridSize.width + 1.0f; ++i)
    {
        for (int j = 0; static_cast<float>(j) < _gridSize.height + 1.0f; ++j)
        {
            const Vec2 pos(static_cast<float>(i), static_cast<float>(j));
            Vec3 v = grid->getOriginalVertex(pos);
            // Vertices with the same x + y move together, which makes the crests diagonal. The
            // factor 0.01 puts neighbouring crests about 628 units of x + y apart (2 pi / 0.01).
            v.z += std::sin(phase + (v.x + v.y) * 0.01f) * _amplitude * _amplitudeRate;
            grid->setVertex(pos, v);
        }
    }
}

} // namespace ax
