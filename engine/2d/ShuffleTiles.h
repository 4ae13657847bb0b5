#pragma once

#include "engine/2d/TiledGrid3DAction.h"

#include <cstdint>
#include <vector>

namespace ax
{

// One tile of a shuffle: where it is, the cell it belongs to, and its way to its destination,
// all in cells.
struct Tile
{
    Vec2 position;
    Vec2 startPosition;
    Size delta;
};

// Moves every tile in a straight line to a shuffled cell. The order is drawn at start from
// the C generator, reseeded with the seed unless it has all 32 bits set; the way of every
// tile is computed then, so an update is a multiply and add per tile.
class ShuffleTiles : public TiledGrid3DAction
{
public:
    static ShuffleTiles* create(float duration, const Size& gridSize, unsigned int seed);

    bool initWithDuration(float duration, const Size& gridSize, unsigned int seed);

    Size getDelta(const Size& pos) const;
    const std::vector<unsigned int>& getTilesOrder() const { return _tilesOrder; }

    void startWithTarget(Node* target) override;
    ShuffleTiles* clone() const override;
    void update(float time) override;

protected:
    unsigned int _seed = 0;
    unsigned int _tilesCount = 0;
    std::vector<unsigned int> _tilesOrder;
    std::vector<Tile> _tiles;
};

} // namespace ax
