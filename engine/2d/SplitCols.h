#pragma once

#include "engine/2d/TiledGrid3DAction.h"

namespace ax
{

// Splits the picture into columns that leave vertically: even columns down, odd ones up, a
// whole window height at the end.
class SplitCols : public TiledGrid3DAction
{
public:
    static SplitCols* create(float duration, unsigned int columns);

    bool initWithDuration(float duration, unsigned int columns);

    void startWithTarget(Node* target) override;

    SplitCols* clone() const override;
    void update(float time) override;

protected:
    unsigned int _columns = 0;
    Size _winSize;
};

} // namespace ax
