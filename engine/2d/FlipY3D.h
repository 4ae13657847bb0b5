#pragma once

#include "engine/2d/FlipX3D.h"

namespace ax
{

// Turns the picture over about its horizontal axis on a 1 x 1 grid.
class FlipY3D : public FlipX3D
{
public:
    static FlipY3D* create(float duration);

    FlipY3D* clone() const override;
    void update(float time) override;
};

} // namespace ax
