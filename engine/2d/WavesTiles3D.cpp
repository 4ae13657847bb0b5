/*
 * Bobs the tiles of a tiled grid in depth along a sine. initWithDuration stores the wave settings,
 * and update computes one depth per tile from its original quad, then writes the whole quad back.
 */
#include "engine/2d/WavesTiles3D.h"

#include <cmath>

namespace ax
{

WavesTiles3D* WavesTiles3D::create(float duration, const Size& gridSize, unsigned int waves, float amplitude)
{
    auto* action = new WavesTiles3D();
    if (action->initWithDuration(duration, gridSize, waves, amplitude))
    {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

bool WavesTiles3D::initWithDuration(float duration, const Size& gridSize, unsigned int waves, float amplitude)
{
    if (!TiledGrid3DAction::initWithDuration(duration, gridSize))
        return false;
    _waves = waves;
    _amplitude = amplitude;
    _amplitudeRate = 1.0f;
    return true;
}

WavesTiles3D* WavesTiles3D::clone() const
{
    return WavesTiles3D::create(_duration, _gridSize, _waves, _amplitude);
}

void WavesTiles3D::update(float time)
{
    TiledGrid3D* grid = currentGrid();
    if (!grid)
        return;
    constexpr float kPi = 3.1415927f;
    const float phase = static_cast<float>(_waves) * (time * kPi) * 2.0f;
    // Counts tiles, not vertices, so there is no extra row or column: 4 x 3 cells are 12 tiles.
    for (int i = 0; static_cast<float>(i) < _gridSize.width; ++i)
    {
        for (int j = 0; static_cast<float>(j) < _gridSize.height; ++j)
        {
            const Vec2 pos(static_cast<float>(i), static_cast<float>(j));
            Quad3 q = grid->getOriginalTile(pos);
            // Sampled once, at the bottom-left corner, and given to all four corners; sampling
            // each corner separately would tilt the tile. This replaces the original z instead of
            // adding to it.
            const float z = std::sin(phase + (q.bl.x + q.bl.y) * 0.01f) * _amplitude * _amplitudeRate;
            q.bl.z = z;
            q.br.z = z;
            q.tl.z = z;
            q.tr.z = z;
            grid->setTile(pos, q);
        }
    }
}

} // namespace ax
