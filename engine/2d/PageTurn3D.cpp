/*
 * Every update recomputes all grid vertices from their original positions and the current time, so
 * no error builds up from frame to frame. At time 0 the page lies flat in its original place; at
 * time 1 it is flat again, mirrored about the left edge of the grid rectangle.
 */
#include "engine/2d/PageTurn3D.h"

#include "engine/renderer/Grid3D.h"

#include <cmath>

namespace ax
{

PageTurn3D* PageTurn3D::create(float duration, const Size& gridSize)
{
    auto* action = new PageTurn3D();
    if (action->initWithDuration(duration, gridSize))
    {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

GridBase* PageTurn3D::getGrid()
{
    auto* grid = static_cast<Grid3D*>(Grid3DAction::getGrid());
    if (grid)
        grid->setNeedDepthTestForBlit(true);
    return grid;
}

PageTurn3D* PageTurn3D::clone() const
{
    return PageTurn3D::create(_duration, _gridSize);
}

void PageTurn3D::update(float time)
{
    Grid3D* grid = currentGrid();
    if (!grid)
        return;
    constexpr float kPi = 3.1415927f;
    constexpr float kHalfPi = 1.5707964f;
    // The apex stays at -100 for the first quarter, then sinks to -381.25 at time 1. The negated
    // test also turns NaN into 0.
    float tt = time - 0.25f;
    if (!(tt > 0.0f))
        tt = 0.0f;
    const float deltaAy = tt * tt * 500.0f;
    const float ay = -100.0f - deltaAy;
    const float dt = std::sqrt(time);
    // The cone is narrowest at time 0.25, where dt is 0.5 and theta 45 degrees. For times from 0
    // to 1 sinTheta therefore stays clear of zero, which the division for beta needs.
    const float theta = (dt > 0.5f ? dt : 1.0f - dt) * kHalfPi;
    const float sinTheta = std::sin(theta);
    const float cosTheta = std::cos(theta);
    const float rotation = (2.0f - time) * kPi;
    const float sinR = std::sin(rotation);
    const float cosR = std::cos(rotation);
    const float ox = grid->getGridRect().origin.x;

    // Inclusive bounds: a grid of n cells has n + 1 vertices along that side.
    for (int i = 0; static_cast<float>(i) <= _gridSize.width; ++i)
    {
        for (int j = 0; static_cast<float>(j) <= _gridSize.height; ++j)
        {
            const Vec2 pos(static_cast<float>(i), static_cast<float>(j));
            Vec3 p = grid->getOriginalVertex(pos);
            const float px = p.x - ox;
            const float bigR = std::sqrt(px * px + (p.y - ay) * (p.y - ay));
            const float r = bigR * sinTheta;
            const float alpha = std::asin(px / bigR);
            const float beta = alpha / sinTheta;
            const float cosBeta = std::cos(beta);
            const float x1 = static_cast<double>(beta) <= 3.141592653589793 ? r * std::sin(beta) : 0.0f;
            const float y1 = bigR + ay - (r * (1.0f - cosBeta) * sinTheta);
            const float z1 = r * (1.0f - cosBeta) * cosTheta;
            const float x2 = z1 * sinR + x1 * cosR;
            // From the rotated x, as the effect has always drawn.
            const float z2 = z1 * cosR - x2 * sinR;
            // Depth is flattened, and its floor of 0.5 keeps the flat part of the page at one
            // level.
            float z3 = z2 / 7.0f;
            if (z3 < 0.5f)
                z3 = 0.5f;
            p = Vec3(x2 + ox, y1, z3);
            grid->setVertex(pos, p);
        }
    }
}

} // namespace ax
