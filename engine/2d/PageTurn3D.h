#pragma once

#include "engine/2d/Grid3DAction.h"

namespace ax
{

// Curls the picture like a page being turned: the vertices bend round a cone whose apex lies
// below the page, and the bent page turns about the vertical axis. Its grid blits with depth
// testing so that the curled parts hide one another.
class PageTurn3D : public Grid3DAction
{
public:
    static PageTurn3D* create(float duration, const Size& gridSize);

    GridBase* getGrid() override;
    PageTurn3D* clone() const override;
    void update(float time) override;
};

} // namespace ax
