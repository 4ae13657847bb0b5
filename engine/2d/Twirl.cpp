#include "engine/2d/Twirl.h"

#include "engine/renderer/Grid3D.h"

#include <cmath>

namespace ax
{

Twirl* Twirl::create(float duration, const Size& gridSize, const Vec2& position, unsigned int twirls,
                     float amplitude)
{
    auto* action = new Twirl();
    if (action->initWithDuration(duration, gridSize, position, twirls, amplitude))
    {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

bool Twirl::initWithDuration(float duration, const Size& gridSize, const Vec2& position, unsigned int twirls,
                             float amplitude)
{
    if (!Grid3DAction::initWithDuration(duration, gridSize))
        return false;
    _position = position;
    _twirls = twirls;
    _amplitude = amplitude;
    _amplitudeRate = 1.0f;
    return true;
}

Twirl* Twirl::clone() const
{
    return Twirl::create(_duration, _gridSize, _position, _twirls, _amplitude);
}

void Twirl::update(float time)
{
    Grid3D* grid = currentGrid();
    if (!grid)
        return;
    constexpr float kPi = 3.1415927f;
    const float phase = static_cast<float>(_twirls) * (time * kPi) * 2.0f;
    const Vec2 c = _position;
    for (int i = 0; static_cast<float>(i) < _gridSize.width + 1.0f; ++i)
    {
        for (int j = 0; static_cast<float>(j) < _gridSize.height + 1.0f; ++j)
        {
            const Vec2 pos(static_cast<float>(i), static_cast<float>(j));
            Vec3 v = grid->getOriginalVertex(pos);
            const float gx = static_cast<float>(i) - _gridSize.width * 0.5f;
            const float gy = static_cast<float>(j) - _gridSize.height * 0.5f;
            const float r = std::sqrt(gx * gx + gy * gy);
            const float amp = _amplitude * 0.1f * _amplitudeRate;
            const float angle = r * std::cos(1.5707964f + phase) * amp;
            const float dx = v.x - c.x;
            const float dy = v.y - c.y;
            v.x = c.x + std::cos(angle) * dx + std::sin(angle) * dy;
            v.y = c.y + std::cos(angle) * dy - std::sin(angle) * dx;
            grid->setVertex(pos, v);
        }
    }
}

} // namespace ax
