#include "engine/2d/Lens3D.h"

#include "engine/renderer/Grid3D.h"

#include <cfloat>
#include <cmath>

namespace ax
{

Lens3D* Lens3D::create(float duration, const Size& gridSize, const Vec2& position, float radius)
{
    auto* action = new Lens3D();
    if (action->initWithDuration(duration, gridSize, position, radius))
    {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

bool Lens3D::initWithDuration(float duration, const Size& gridSize, const Vec2& position, float radius)
{
    if (!Grid3DAction::initWithDuration(duration, gridSize))
        return false;
    _position = Vec2(-1.0f, -1.0f);
    setPosition(position);
    _radius = radius;
    _lensEffect = 0.7f;
    _concave = false;
    _dirty = true;
    return true;
}

void Lens3D::setPosition(const Vec2& position)
{
    if (std::fabs(position.x - _position.x) >= FLT_EPSILON ||
        std::fabs(position.y - _position.y) >= FLT_EPSILON)
    {
        _position = position;
        _dirty = true;
    }
}

Lens3D* Lens3D::clone() const
{
    return Lens3D::create(_duration, _gridSize, _position, _radius);
}

void Lens3D::update(float /*time*/)
{
    if (!_dirty)
        return;
    Grid3D* grid = currentGrid();
    if (!grid)
        return;
    for (int i = 0; static_cast<float>(i) < _gridSize.width + 1.0f; ++i)
    {
        for (int j = 0; static_cast<float>(j) < _gridSize.height + 1.0f; ++j)
        {
            const Vec2 pos(static_cast<float>(i), static_cast<float>(j));
            Vec3 v = grid->getOriginalVertex(pos);
            Vec2 d(_position.x - v.x, _position.y - v.y);
            const float r = d.length();
            if (_radius > r)
            {
                float pre = (_radius - r) / _radius;
                if (pre == 0.0f)
                    pre = 0.001f;
                const float l = std::log(pre) * _lensEffect;
                const float newR = std::exp(l) * _radius;
                if (r > 0.0f)
                {
                    d.normalize();
                    d = d * newR;
                    v.z += (_concave ? -1.0f : 1.0f) * d.length() * _lensEffect;
                }
            }
            grid->setVertex(pos, v);
        }
    }
    _dirty = false;
}

} // namespace ax
