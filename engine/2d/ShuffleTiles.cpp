/*
 * Slides the tiles of a grid from their own cells to shuffled ones. Starting the action draws a
 * permutation and turns it into one way per tile; update then scales that way by the time and
 * moves the original tile by it. Cells are numbered column by column, from the bottom of each
 * column if rows count upwards, and every loop here must keep to that numbering.
 */
#include "engine/2d/ShuffleTiles.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace ax
{

namespace
{

// Reseeds unless the seed has all bits set, then shuffles 0..count-1 drawing exactly count
// numbers.
void shuffleTilesOrder(unsigned int seed, unsigned int count, std::vector<unsigned int>& order)
{
    // The seed goes to the generator of the whole process, so other users of rand() are affected
    // too.
    if (seed != static_cast<unsigned int>(-1))
        std::srand(seed);
    order.resize(count);
    for (unsigned int k = 0; k < count; ++k)
        order[k] = k;
    // The last round, with k at 0, swaps an element with itself but still draws a number. The
    // signed 64-bit counter can pass below 0 and end the loop; a count of 0 skips it.
    for (int64_t k = static_cast<int64_t>(count) - 1; k >= 0; --k)
    {
        const auto r = static_cast<unsigned int>(std::rand());
        std::swap(order[static_cast<size_t>(k)], order[r % static_cast<unsigned int>(k + 1)]);
    }
}

} // namespace

ShuffleTiles* ShuffleTiles::create(float duration, const Size& gridSize, unsigned int seed)
{
    auto* action = new ShuffleTiles();
    if (action->initWithDuration(duration, gridSize, seed))
    {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

bool ShuffleTiles::initWithDuration(float duration, const Size& gridSize, unsigned int seed)
{
    if (!TiledGrid3DAction::initWithDuration(duration, gridSize))
        return false;
    _seed = seed;
    _tilesOrder.clear();
    _tiles.clear();
    return true;
}

ShuffleTiles* ShuffleTiles::clone() const
{
    return ShuffleTiles::create(_duration, _gridSize, _seed);
}

Size ShuffleTiles::getDelta(const Size& pos) const
{
    const auto rows = static_cast<unsigned int>(_gridSize.height);
    // In a grid 3 wide and 2 high, cell (1, 0) has index 2. If the order holds 5 there, the
    // destination is column 5 / 2 = 2 and row 5 % 2 = 1, so the way is (1, 1).
    const auto index = static_cast<size_t>(pos.width * _gridSize.height + pos.height);
    if (rows == 0 || index >= _tilesOrder.size())
        return Size();
    const unsigned int v = _tilesOrder[index];
    const float destX = static_cast<float>(v / rows);
    const float destY = static_cast<float>(v % rows);
    return Size(static_cast<float>(static_cast<int>(destX - pos.width)),
                static_cast<float>(static_cast<int>(destY - pos.height)));
}

void ShuffleTiles::startWithTarget(Node* target)
{
    TiledGrid3DAction::startWithTarget(target);
    _tilesCount = static_cast<unsigned int>(_gridSize.width * _gridSize.height);
    // Must come before the loop: getDelta reads the order and returns a zero way for an index
    // outside it.
    shuffleTilesOrder(_seed, _tilesCount, _tilesOrder);
    _tiles.assign(_tilesCount, Tile{});
    size_t k = 0;
    for (int i = 0; static_cast<float>(i) < _gridSize.width; ++i)
        for (int j = 0; static_cast<float>(j) < _gridSize.height; ++j, ++k)
        {
            const Vec2 cell(static_cast<float>(i), static_cast<float>(j));
            _tiles[k].position = cell;
            _tiles[k].startPosition = cell;
            _tiles[k].delta = getDelta(Size(cell.x, cell.y));
        }
}

void ShuffleTiles::update(float time)
{
    TiledGrid3D* grid = currentGrid();
    if (!grid)
        return;
    const Vec2 step = grid->getStep();
    size_t k = 0;
    // The bound on k leaves everything alone when update runs before the start has filled _tiles.
    for (int i = 0; static_cast<float>(i) < _gridSize.width; ++i)
        for (int j = 0; static_cast<float>(j) < _gridSize.height && k < _tiles.size(); ++j, ++k)
        {
            Tile& tile = _tiles[k];
            // From here on position holds the way covered so far, not a cell.
            tile.position = Vec2(tile.delta.width * time, tile.delta.height * time);
            const Vec2 pos(static_cast<float>(i), static_cast<float>(j));
            Quad3 q = grid->getOriginalTile(pos);
            // Cut to whole units: a step of 10, a way of 1 and a time of 0.25 give 2.5, which
            // becomes 2.
            const auto dx = static_cast<float>(static_cast<int>(step.x * tile.position.x));
            const auto dy = static_cast<float>(static_cast<int>(step.y * tile.position.y));
            for (Vec3* c : {&q.bl, &q.br, &q.tl, &q.tr})
            {
                c->x += dx;
                c->y += dy;
            }
            grid->setTile(pos, q);
        }
}

} // namespace ax
