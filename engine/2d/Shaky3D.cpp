/*
 * Moves the vertices of a 3D grid by random whole amounts on each update. Every offset starts from
 * the original vertex, so the shaking does not build up from one update to the next. The time is
 * ignored, and without a current grid an update does nothing.
 */
#include "engine/2d/Shaky3D.h"

#include "engine/renderer/Grid3D.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace ax
{

Shaky3D* Shaky3D::create(float duration, const Size& gridSize, int range, bool shakeZ)
{
    auto* action = new Shaky3D();
    if (action->initWithDuration(duration, gridSize, range, shakeZ))
    {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

bool Shaky3D::initWithDuration(float duration, const Size& gridSize, int range, bool shakeZ)
{
    if (!Grid3DAction::initWithDuration(duration, gridSize))
        return false;
    _range = range;
    _shakeZ = shakeZ;
    return true;
}

Shaky3D* Shaky3D::clone() const
{
    return Shaky3D::create(_duration, _gridSize, _range, _shakeZ);
}

void Shaky3D::update(float /*time*/)
{
    Grid3D* grid = currentGrid();
    if (!grid)
        return;
    // rand() % 0 would end the process; a range of 0 or less shakes nothing.
    const bool shake = _range > 0;
    // A grid has one more line of vertices than cells in each direction: 4 by 3 cells have 5 by 4
    // vertices.
    for (int i = 0; static_cast<float>(i) < _gridSize.width + 1.0f; ++i)
    {
        for (int j = 0; static_cast<float>(j) < _gridSize.height + 1.0f; ++j)
        {
            const Vec2 pos(static_cast<float>(i), static_cast<float>(j));
            Vec3 v = grid->getOriginalVertex(pos);
            if (shake)
            {
                // A range of 2 gives rand() % 4 - 2, which is -2 to 1. The doubling is done in 64
                // bits because twice a large int range would overflow.
                v.x += static_cast<float>(std::rand() % (static_cast<int64_t>(_range) * 2) - _range);
                v.y += static_cast<float>(std::rand() % (static_cast<int64_t>(_range) * 2) - _range);
                if (_shakeZ)
                    v.z += static_cast<float>(std::rand() % (static_cast<int64_t>(_range) * 2) - _range);
            }
            grid->setVertex(pos, v);
        }
    }
}

} // namespace ax
