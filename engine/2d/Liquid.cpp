#include "engine/2d/Liquid.h"

#include "engine/renderer/Grid3D.h"

#include <cmath>

namespace ax
{

Liquid* Liquid::create(float duration, const Size& gridSize, unsigned int waves, float amplitude)
{
    auto* action = new Liquid();
    if (action->initWithDuration(duration, gridSize, waves, amplitude))
    {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

bool Liquid::initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude)
{
    if (!Grid3DAction::initWithDuration(duration, gridSize))
        return false;
    _waves = waves;
    _amplitude = amplitude;
    _amplitudeRate = 1.0f;
    return true;
}

Liquid* Liquid::clone() const
{
    return Liquid::create(_duration, _gridSize, _waves, _amplitude);
}

void Liquid::update(float time)
{
    Grid3D* grid = currentGrid();
    if (!grid)
        return;
    constexpr float kPi = 3.1415927f;
    const float phase = static_cast<float>(_waves) * (time * kPi) * 2.0f;
    for (int i = 1; static_cast<float>(i) < _gridSize.width; ++i)
    {
        for (int j = 1; static_cast<float>(j) < _gridSize.height; ++j)
        {
            const Vec2 pos(static_cast<float>(i), static_cast<float>(j));
            Vec3 v = grid->getOriginalVertex(pos);
            const float x = v.x;
            const float y = v.y;
            v.x = x + std::sin(phase + x * 0.01f) * _amplitude * _amplitudeRate;
            v.y = y + std::sin(phase + y * 0.01f) * _amplitude * _amplitudeRate;
            grid->setVertex(pos, v);
        }
    }
}

} // namespace ax
