#pragma once

#include "engine/2d/TiledGrid3DAction.h"

#include <vector>

namespace ax
{

// Hides the tiles one after another in a shuffled order drawn at start (with the same seed
// rule as ShuffleTiles): at progress t the first count x t tiles of the order are hidden.
class TurnOffTiles : public TiledGrid3DAction
{
public:
    static TurnOffTiles* create(float duration, const Size& gridSize);
    static TurnOffTiles* create(float duration, const Size& gridSize, unsigned int seed);

    bool initWithDuration(float duration, const Size& gridSize, unsigned int seed);

    void turnOnTile(const Vec2& pos);
    void turnOffTile(const Vec2& pos);
    const std::vector<unsigned int>& getTilesOrder() const { return _tilesOrder; }

    void startWithTarget(Node* target) override;
    TurnOffTiles* clone() const override;
    void update(float time) override;

protected:
    unsigned int _seed = 0;
    unsigned int _tilesCount = 0;
    std::vector<unsigned int> _tilesOrder;
};

} // namespace ax
