/*
 * Turns a 1 x 1 grid over by moving its left and right edges past each other. An action whose
 * initialisation is refused is deleted and create gives null. Once started, update derives a
 * sideways shift and a depth from the time and rewrites the four corners from the grid's original
 * vertices, so no call depends on the one before.
 */
#include "engine/2d/FlipX3D.h"

#include "engine/base/Log.h"
#include "engine/renderer/Grid3D.h"

#include <cmath>

namespace ax
{

FlipX3D* FlipX3D::create(float duration)
{
    auto* action = new FlipX3D();
    if (action->initWithSize(Size(1.0f, 1.0f), duration))
    {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

bool FlipX3D::initWithDuration(float duration)
{
    // The base is named because the one-argument overload of this class hides the two-argument
    // one.
    return Grid3DAction::initWithDuration(duration, Size(1.0f, 1.0f));
}

bool FlipX3D::initWithSize(const Size& gridSize, float duration)
{
    if (gridSize.width != 1.0f || gridSize.height != 1.0f)
    {
        AXLOGW("{}FlipX3D::initWithSize: refused the grid size {} x {} (a flip runs on a 1 x 1 grid)\n",
               gridSize.width, gridSize.height);
        return false;
    }
    return Grid3DAction::initWithDuration(duration, gridSize);
}

FlipX3D* FlipX3D::clone() const
{
    auto* action = new FlipX3D();
    action->initWithSize(_gridSize, _duration);
    action->autorelease();
    return action;
}

void FlipX3D::update(float time)
{
    Grid3D* grid = currentGrid();
    if (!grid)
        return;
    constexpr float kPi = 3.1415927f;
    const float angle = time * kPi;
    const float mz = std::sin(angle);
    const float mx = std::cos(angle * 0.5f);

    const Vec3 corner11 = grid->getOriginalVertex(Vec2(1.0f, 1.0f));
    const Vec3 corner00 = grid->getOriginalVertex(Vec2(0.0f, 0.0f));
    float x = 0.0f;
    Vec2 a;
    Vec2 b;
    Vec2 c;
    Vec2 d;
    // Column 1 may lie left of column 0, so the near pair is whichever column has the smaller x,
    // and x takes the larger.
    if (corner11.x > corner00.x)
    {
        x = corner11.x;
        a = Vec2(0.0f, 0.0f);
        b = Vec2(0.0f, 1.0f);
        c = Vec2(1.0f, 0.0f);
        d = Vec2(1.0f, 1.0f);
    }
    else
    {
        x = corner00.x;
        a = Vec2(1.0f, 0.0f);
        b = Vec2(1.0f, 1.0f);
        c = Vec2(0.0f, 0.0f);
        d = Vec2(0.0f, 1.0f);
    }
    // With edges at 0 and 480, time 0.5 puts the near edge at about 140.6 and the far one at
    // 339.4; they meet at 240 at time 2/3 and have changed places at time 1.
    const float diffX = x - x * mx;
    const float diffZ = std::fabs(std::floor(x * mz * 0.25f));

    for (const Vec2& near : {a, b})
    {
        Vec3 v = grid->getOriginalVertex(near);
        v.x = diffX;
        v.z += diffZ;
        grid->setVertex(near, v);
    }
    for (const Vec2& far : {c, d})
    {
        Vec3 v = grid->getOriginalVertex(far);
        v.x -= diffX;
        v.z -= diffZ;
        grid->setVertex(far, v);
    }
}

} // namespace ax
