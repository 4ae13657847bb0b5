#pragma once

#include "engine/2d/TiledGrid3DAction.h"

namespace ax
{

// Shatters the tiles once, at the first update, like ShakyTiles3D; later updates, and later
// runs of the same object, leave the shattered picture. A range of 0 or less writes the
// tiles unchanged and draws no number.
class ShatteredTiles3D : public TiledGrid3DAction
{
public:
    static ShatteredTiles3D* create(float duration, const Size& gridSize, int range, bool shatterZ);

    bool initWithDuration(float duration, const Size& gridSize, int range, bool shatterZ);

    ShatteredTiles3D* clone() const override;
    void update(float time) override;

protected:
    int _range = 0;
    bool _once = false;
    bool _shatterZ = false;
};

} // namespace ax
