/*
 * Moves the tiles of a grid up and down in z along a sine, split like a chessboard into two groups
 * that mirror each other. Every update adds the offset to the original tiles, so offsets do not
 * pile up.
 */
#include "engine/2d/JumpTiles3D.h"

#include <cmath>

namespace ax
{

JumpTiles3D* JumpTiles3D::create(float duration, const Size& gridSize, unsigned int jumps, float amplitude)
{
    auto* action = new JumpTiles3D();
    if (action->initWithDuration(duration, gridSize, jumps, amplitude))
    {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

bool JumpTiles3D::initWithDuration(float duration, const Size& gridSize, unsigned int jumps, float amplitude)
{
    // Checked first, so a refused size leaves the jump settings as they were.
    if (!TiledGrid3DAction::initWithDuration(duration, gridSize))
        return false;
    _jumps = jumps;
    _amplitude = amplitude;
    _amplitudeRate = 1.0f;
    return true;
}

JumpTiles3D* JumpTiles3D::clone() const
{
    // The amplitude rate is not passed on: a copy starts at rate 1.
    return JumpTiles3D::create(_duration, _gridSize, _jumps, _amplitude);
}

void JumpTiles3D::update(float time)
{
    TiledGrid3D* grid = currentGrid();
    if (!grid)
        return;
    constexpr float kPi = 3.1415927f;
    const float jumps = static_cast<float>(_jumps);
    const float sinz = std::sin(jumps * (time * kPi) * 2.0f) * _amplitude * _amplitudeRate;
    // Half a turn ahead of sinz, hence its negative. With 2 jumps, amplitude 30 and rate 1, time
    // 0.125 gives 30 and -30.
    const float sinz2 = std::sin((1.0f + jumps * time * 2.0f) * kPi) * _amplitude * _amplitudeRate;
    for (int i = 0; static_cast<float>(i) < _gridSize.width; ++i)
    {
        for (int j = 0; static_cast<float>(j) < _gridSize.height; ++j)
        {
            const Vec2 pos(static_cast<float>(i), static_cast<float>(j));
            Quad3 q = grid->getOriginalTile(pos);
            const float z = ((i + j) % 2 == 0) ? sinz : sinz2;
            q.bl.z += z;
            q.br.z += z;
            q.tl.z += z;
            q.tr.z += z;
            grid->setTile(pos, q);
        }
    }
}

} // namespace ax
