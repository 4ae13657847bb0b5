#pragma once

#include "engine/2d/TiledGrid3DAction.h"

namespace ax
{

// Splits the picture into rows that leave sideways: even rows to the left, odd ones to the
// right, a whole window width at the end.
class SplitRows : public TiledGrid3DAction
{
public:
    static SplitRows* create(float duration, unsigned int rows);

    bool initWithDuration(float duration, unsigned int rows);

    void startWithTarget(Node* target) override;

    SplitRows* clone() const override;
    void update(float time) override;

protected:
    unsigned int _rows = 0;
    Size _winSize;
};

} // namespace ax
