/*
 * Displaces the corners of every tile by random whole amounts in one single pass and then leaves
 * the grid alone. The flag _once closes the pass, and initWithDuration opens it again. A clone
 * goes through create, so it shatters for itself with new random numbers.
 */
#include "engine/2d/ShatteredTiles3D.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace ax
{

ShatteredTiles3D* ShatteredTiles3D::create(float duration, const Size& gridSize, int range, bool shatterZ)
{
    auto* action = new ShatteredTiles3D();
    if (action->initWithDuration(duration, gridSize, range, shatterZ))
    {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

bool ShatteredTiles3D::initWithDuration(float duration, const Size& gridSize, int range, bool shatterZ)
{
    if (!TiledGrid3DAction::initWithDuration(duration, gridSize))
        return false;
    _range = range;
    // Starting the action again does not reset this; a new initialisation does.
    _once = false;
    _shatterZ = shatterZ;
    return true;
}

ShatteredTiles3D* ShatteredTiles3D::clone() const
{
    return ShatteredTiles3D::create(_duration, _gridSize, _range, _shatterZ);
}

void ShatteredTiles3D::update(float time)
{
    TiledGrid3D* grid = currentGrid();
    if (!grid)
        return;
    (void)time;
    if (_once)
        return;
    const bool shake = _range > 0;
    for (int i = 0; static_cast<float>(i) < _gridSize.width; ++i)
    {
        for (int j = 0; static_cast<float>(j) < _gridSize.height; ++j)
        {
            const Vec2 pos(static_cast<float>(i), static_cast<float>(j));
            Quad3 q = grid->getOriginalTile(pos);
            if (shake)
            {
                const int64_t span = static_cast<int64_t>(_range) * 2;
                // The order fixes which random number goes where: four x values, four y values,
                // then four z values if wanted. Changing it gives another picture for the same
                // seed.
                for (float* c : {&q.bl.x, &q.br.x, &q.tl.x, &q.tr.x, &q.bl.y, &q.br.y, &q.tl.y, &q.tr.y})
                    *c += static_cast<float>(std::rand() % span - _range);
                if (_shatterZ)
                    for (float* c : {&q.bl.z, &q.br.z, &q.tl.z, &q.tr.z})
                        *c += static_cast<float>(std::rand() % span - _range);
            }
            grid->setTile(pos, q);
        }
    }
    // Set after the tiles are written. An update that found no grid returned earlier, so the
    // shattering is still to come.
    _once = true;
}

} // namespace ax
