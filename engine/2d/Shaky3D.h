#pragma once

#include "engine/2d/Grid3DAction.h"

namespace ax
{

// Shakes every vertex by a random offset in [-range, range) on each update, drawn from the
// process's C generator (rand), vertex after vertex: x, y, then z when shaking z. A range of
// 0 or less shakes nothing and draws no number.
class Shaky3D : public Grid3DAction
{
public:
    static Shaky3D* create(float duration, const Size& gridSize, int range, bool shakeZ);

    bool initWithDuration(float duration, const Size& gridSize, int range, bool shakeZ);

    Shaky3D* clone() const override;
    void update(float time) override;

protected:
    int _range = 0;
    bool _shakeZ = false;
};

} // namespace ax
