/*
 * Hides a tiled grid tile by tile, with one update loop serving four sweep directions. For a time
 * step, update asks the virtual testFunc for a number per tile: exactly 0 hides it, a value
 * between 0 and 1 shrinks it through the virtual transformTile, and 1 or more restores the
 * original. The subclasses replace the test, and the upward one also the shrinking, which the
 * downward one inherits. Shapes derive from the grid's original tiles rather than the last frame.
 */
#include "engine/2d/FadeOutTRTiles.h"

#include <cmath>

namespace ax
{

namespace
{

template <typename Fade>
Fade* fadeOutTilesCreate(float duration, const Size& gridSize)
{
    auto* action = new Fade();
    if (action->initWithDuration(duration, gridSize))
    {
        // Only an initialised action reaches the autorelease pool; a failed one is deleted here
        // and the caller gets null.
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

} // namespace

FadeOutTRTiles* FadeOutTRTiles::create(float duration, const Size& gridSize)
{
    return fadeOutTilesCreate<FadeOutTRTiles>(duration, gridSize);
}

FadeOutTRTiles* FadeOutTRTiles::clone() const
{
    return create(_duration, _gridSize);
}

float FadeOutTRTiles::testFunc(const Size& pos, float time)
{
    const float nx = _gridSize.width * time;
    const float ny = _gridSize.height * time;
    if (nx + ny == 0.0f)
        return 1.0f;
    // Compares the tile's diagonal with the sweep's, and the sixth power keeps the shrinking band
    // narrow. On a 10 x 10 grid at time 0.5 the sweep is at 10: tile (4, 4) gives 0.8^6, about
    // 0.26, while (5, 5) gives 1 and shows in full.
    return std::pow((pos.width + pos.height) / (nx + ny), 6.0f);
}

void FadeOutTRTiles::turnOnTile(const Vec2& pos)
{
    setTile(pos, getOriginalTile(pos));
}

void FadeOutTRTiles::turnOffTile(const Vec2& pos)
{
    setTile(pos, Quad3());
}

void FadeOutTRTiles::transformTile(const Vec2& pos, float distance)
{
    TiledGrid3D* grid = currentGrid();
    if (!grid)
        return;
    Quad3 q = grid->getOriginalTile(pos);
    const Vec2 step = grid->getStep();
    // Moves the sides inward by half of what is to vanish, so at distance 0.26 the tile keeps 26
    // percent of its width and height.
    const float dx = step.x * 0.5f * (1.0f - distance);
    const float dy = step.y * 0.5f * (1.0f - distance);
    q.bl.x += dx;
    q.bl.y += dy;
    q.br.x -= dx;
    q.br.y += dy;
    q.tl.x += dx;
    q.tl.y -= dy;
    q.tr.x -= dx;
    q.tr.y -= dy;
    grid->setTile(pos, q);
}

void FadeOutTRTiles::update(float time)
{
    for (int i = 0; static_cast<float>(i) < _gridSize.width; ++i)
        for (int j = 0; static_cast<float>(j) < _gridSize.height; ++j)
        {
            const Vec2 pos(static_cast<float>(i), static_cast<float>(j));
            const float distance = testFunc(Size(pos.x, pos.y), time);
            if (distance == 0.0f)
                turnOffTile(pos);
            else if (distance < 1.0f)
                transformTile(pos, distance);
            else
                turnOnTile(pos);
        }
}

FadeOutBLTiles* FadeOutBLTiles::create(float duration, const Size& gridSize)
{
    return fadeOutTilesCreate<FadeOutBLTiles>(duration, gridSize);
}

FadeOutBLTiles* FadeOutBLTiles::clone() const
{
    return create(_duration, _gridSize);
}

float FadeOutBLTiles::testFunc(const Size& pos, float time)
{
    const float nx = _gridSize.width * (1.0f - time);
    const float ny = _gridSize.height * (1.0f - time);
    // Tile (0, 0) would divide by zero, so it tests as 1 at any time.
    if (pos.width + pos.height == 0.0f)
        return 1.0f;
    return std::pow((nx + ny) / (pos.width + pos.height), 6.0f);
}

FadeOutUpTiles* FadeOutUpTiles::create(float duration, const Size& gridSize)
{
    return fadeOutTilesCreate<FadeOutUpTiles>(duration, gridSize);
}

FadeOutUpTiles* FadeOutUpTiles::clone() const
{
    return create(_duration, _gridSize);
}

float FadeOutUpTiles::testFunc(const Size& pos, float time)
{
    const float n = _gridSize.height * time;
    if (n == 0.0f)
        return 1.0f;
    return std::pow(pos.height / n, 6.0f);
}

void FadeOutUpTiles::transformTile(const Vec2& pos, float distance)
{
    TiledGrid3D* grid = currentGrid();
    if (!grid)
        return;
    Quad3 q = grid->getOriginalTile(pos);
    const float dy = grid->getStep().y * 0.5f * (1.0f - distance);
    q.bl.y += dy;
    q.br.y += dy;
    q.tl.y -= dy;
    q.tr.y -= dy;
    grid->setTile(pos, q);
}

FadeOutDownTiles* FadeOutDownTiles::create(float duration, const Size& gridSize)
{
    return fadeOutTilesCreate<FadeOutDownTiles>(duration, gridSize);
}

FadeOutDownTiles* FadeOutDownTiles::clone() const
{
    return create(_duration, _gridSize);
}

float FadeOutDownTiles::testFunc(const Size& pos, float time)
{
    const float n = _gridSize.height * (1.0f - time);
    // Row 0 counts as 0.1 to avoid dividing by zero; at time 1 its test still falls to 0, which
    // hides it.
    const float y = pos.height > 0.0f ? pos.height : 0.1f;
    return std::pow(n / y, 6.0f);
}

} // namespace ax
