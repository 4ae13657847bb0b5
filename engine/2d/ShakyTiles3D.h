#pragma once

#include "engine/2d/TiledGrid3DAction.h"

namespace ax
{

// Shakes every corner of every tile by its own random offset in [-range, range) on each
// update, drawn from the C generator (rand). A range of 0 or less shakes nothing and draws
// no number.
class ShakyTiles3D : public TiledGrid3DAction
{
public:
    static ShakyTiles3D* create(float duration, const Size& gridSize, int range, bool shakeZ);

    bool initWithDuration(float duration, const Size& gridSize, int range, bool shakeZ);

    ShakyTiles3D* clone() const override;
    void update(float time) override;

protected:
    int _range = 0;
    bool _shakeZ = false;
};

} // namespace ax
