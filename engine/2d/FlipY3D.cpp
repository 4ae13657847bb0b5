/*
 * Does for the horizontal edges what FlipX3D does for the vertical ones, and inherits its
 * initialisation with the 1 x 1 check. Each update starts again from the original vertices.
 */
#include "engine/2d/FlipY3D.h"

#include "engine/renderer/Grid3D.h"

#include <cmath>

namespace ax
{

FlipY3D* FlipY3D::create(float duration)
{
    auto* action = new FlipY3D();
    if (action->initWithSize(Size(1.0f, 1.0f), duration))
    {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

FlipY3D* FlipY3D::clone() const
{
    // Without this override a copy would be a FlipX3D and turn about the other axis.
    auto* action = new FlipY3D();
    action->initWithSize(_gridSize, _duration);
    action->autorelease();
    return action;
}

void FlipY3D::update(float time)
{
    Grid3D* grid = currentGrid();
    if (!grid)
        return;
    constexpr float kPi = 3.1415927f;
    const float angle = time * kPi;
    const float mz = std::sin(angle);
    const float my = std::cos(angle * 0.5f);

    const Vec3 corner11 = grid->getOriginalVertex(Vec2(1.0f, 1.0f));
    const Vec3 corner00 = grid->getOriginalVertex(Vec2(0.0f, 0.0f));
    float y = 0.0f;
    Vec2 a;
    Vec2 b;
    Vec2 c;
    Vec2 d;
    // The near pair is the row with the smaller y. When row 1 is not above row 0, a swaps with b
    // and c with d, so the loops below need no second case.
    if (corner11.y > corner00.y)
    {
        y = corner11.y;
        a = Vec2(0.0f, 0.0f);
        b = Vec2(0.0f, 1.0f);
        c = Vec2(1.0f, 0.0f);
        d = Vec2(1.0f, 1.0f);
    }
    else
    {
        y = corner00.y;
        a = Vec2(0.0f, 1.0f);
        b = Vec2(0.0f, 0.0f);
        c = Vec2(1.0f, 1.0f);
        d = Vec2(1.0f, 0.0f);
    }
    const float diffY = y - y * my;
    // The depth peaks halfway at a quarter of y: 320 gives 80 at time 0.5, added to the near edge
    // and taken from the far one.
    const float diffZ = std::fabs(std::floor(y * mz * 0.25f));

    for (const Vec2& near : {a, c})
    {
        Vec3 v = grid->getOriginalVertex(near);
        v.y = diffY;
        v.z += diffZ;
        grid->setVertex(near, v);
    }
    for (const Vec2& far : {b, d})
    {
        Vec3 v = grid->getOriginalVertex(far);
        v.y -= diffY;
        v.z -= diffZ;
        grid->setVertex(far, v);
    }
}

} // namespace ax
