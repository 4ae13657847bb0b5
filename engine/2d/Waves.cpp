/*
 * Ripples a grid within its plane by shifting vertices along a sine. create and clone both go
 * through initWithDuration; update then starts from each vertex's original position on every call,
 * so displacements do not add up from frame to frame.
 */
#include "engine/2d/Waves.h"

#include "engine/renderer/Grid3D.h"

#include <cmath>

namespace ax
{

Waves* Waves::create(float duration, const Size& gridSize, unsigned int waves, float amplitude,
                     bool horizontal, bool vertical)
{
    auto* action = new Waves();
    if (action->initWithDuration(duration, gridSize, waves, amplitude, horizontal, vertical))
    {
        action->autorelease();
        return action;
    }
    // A failed init has not been autoreleased, so the object is still ours to delete.
    delete action;
    return nullptr;
}

bool Waves::initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude,
                             bool horizontal, bool vertical)
{
    if (!Grid3DAction::initWithDuration(duration, gridSize))
        return false;
    _waves = waves;
    _amplitude = amplitude;
    _amplitudeRate = 1.0f;
    _horizontal = horizontal;
    _vertical = vertical;
    return true;
}

Waves* Waves::clone() const
{
    return Waves::create(_duration, _gridSize, _waves, _amplitude, _horizontal, _vertical);
}

void Waves::update(float time)
{
    Grid3D* grid = currentGrid();
    if (!grid)
        return;
    constexpr float kPi = 3.1415927f;
    // Each wave is one full turn of the sine: with 2 waves, time 0.25 gives pi and time 1 gives 4
    // pi, the same shape as time 0.
    const float phase = static_cast<float>(_waves) * (time * kPi) * 2.0f;
    // Vertices outnumber cells by one on each axis: 4 x 3 cells have 5 x 4 vertices.
    for (int i = 0; static_cast<float>(i) < _gridSize.width + 1.0f; ++i)
    {
        for (int j = 0; static_cast<float>(j) < _gridSize.height + 1.0f; ++j)
        {
            const Vec2 pos(static_cast<float>(i), static_cast<float>(j));
            Vec3 v = grid->getOriginalVertex(pos);
            if (_vertical)
                v.x = v.x + std::sin(phase + v.y * 0.01f) * _amplitude * _amplitudeRate;
            // From the x just computed: the displaced one when both are set.
            if (_horizontal)
                v.y = v.y + std::sin(phase + v.x * 0.01f) * _amplitude * _amplitudeRate;
            grid->setVertex(pos, v);
        }
    }
}

} // namespace ax
