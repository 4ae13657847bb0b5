#include "engine/2d/TurnOffTiles.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

namespace ax
{

TurnOffTiles* TurnOffTiles::create(float duration, const Size& gridSize)
{
    return create(duration, gridSize, 0);
}

TurnOffTiles* TurnOffTiles::create(float duration, const Size& gridSize, unsigned int seed)
{
    auto* action = new TurnOffTiles();
    if (action->initWithDuration(duration, gridSize, seed))
    {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

bool TurnOffTiles::initWithDuration(float duration, const Size& gridSize, unsigned int seed)
{
    if (!TiledGrid3DAction::initWithDuration(duration, gridSize))
        return false;
    _seed = seed;
    _tilesOrder.clear();
    return true;
}

TurnOffTiles* TurnOffTiles::clone() const
{
    return TurnOffTiles::create(_duration, _gridSize, _seed);
}

void TurnOffTiles::turnOnTile(const Vec2& pos)
{
    setTile(pos, getOriginalTile(pos));
}

void TurnOffTiles::turnOffTile(const Vec2& pos)
{
    setTile(pos, Quad3());
}

void TurnOffTiles::startWithTarget(Node* target)
{
    TiledGrid3DAction::startWithTarget(target);
    if (_seed != static_cast<unsigned int>(-1))
        std::srand(_seed);
    _tilesCount = static_cast<unsigned int>(_gridSize.height * _gridSize.width);
    _tilesOrder.resize(_tilesCount);
    for (unsigned int k = 0; k < _tilesCount; ++k)
        _tilesOrder[k] = k;
    for (int64_t k = static_cast<int64_t>(_tilesCount) - 1; k >= 0; --k)
    {
        const auto r = static_cast<unsigned int>(std::rand());
        std::swap(_tilesOrder[static_cast<size_t>(k)], _tilesOrder[r % static_cast<unsigned int>(k + 1)]);
    }
}

void TurnOffTiles::update(float time)
{
    const auto rows = static_cast<unsigned int>(_gridSize.height);
    if (rows == 0)
        return;
    const auto hidden = static_cast<unsigned int>(static_cast<float>(_tilesCount) * time);
    for (unsigned int k = 0; k < _tilesCount && k < _tilesOrder.size(); ++k)
    {
        const unsigned int v = _tilesOrder[k];
        const Vec2 pos(
            static_cast<float>(static_cast<unsigned int>(static_cast<float>(v) / _gridSize.height)),
            static_cast<float>(v % rows));
        if (k < hidden)
            turnOffTile(pos);
        else
            turnOnTile(pos);
    }
}

} // namespace ax
