#pragma once

#include "engine/2d/Grid3DAction.h"

namespace ax
{

// Turns the picture over about its vertical axis on a 1 x 1 grid. The near pair of corners is
// written with an absolute x, so a grid whose left edge is not at x = 0 jumps at the start.
class FlipX3D : public Grid3DAction
{
public:
    static FlipX3D* create(float duration);

    bool initWithDuration(float duration);
    // False unless the grid size is exactly 1 x 1.
    virtual bool initWithSize(const Size& gridSize, float duration);

    FlipX3D* clone() const override;
    void update(float time) override;
};

} // namespace ax
