/*
 * Slides the columns of a picture apart, using a tiled grid that is one tile high. The start must
 * come before the updates, because it reads the window height that update scales by the time.
 * Offsets are applied to the original tiles, so an update depends on its time and not on earlier
 * updates.
 */
#include "engine/2d/SplitCols.h"

#include "engine/base/Director.h"

#include <cmath>

namespace ax
{

SplitCols* SplitCols::create(float duration, unsigned int columns)
{
    auto* action = new SplitCols();
    if (action->initWithDuration(duration, columns))
    {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

bool SplitCols::initWithDuration(float duration, unsigned int columns)
{
    if (!TiledGrid3DAction::initWithDuration(duration, Size(static_cast<float>(columns), 1.0f)))
        return false;
    _columns = columns;
    return true;
}

SplitCols* SplitCols::clone() const
{
    return SplitCols::create(_duration, _columns);
}

void SplitCols::update(float time)
{
    TiledGrid3D* grid = currentGrid();
    if (!grid)
        return;
    for (int i = 0; static_cast<float>(i) < _gridSize.width; ++i)
    {
        const Vec2 pos(static_cast<float>(i), 0.0f);
        Quad3 q = grid->getOriginalTile(pos);
        const float direction = (i % 2 == 1) ? 1.0f : -1.0f;
        // With a window height of 600 and a time of 0.5, column 0 moves by -300 and column 1 by
        // 300.
        const float dy = direction * _winSize.height * time;
        q.bl.y += dy;
        q.br.y += dy;
        q.tl.y += dy;
        q.tr.y += dy;
        grid->setTile(pos, q);
    }
}

void SplitCols::startWithTarget(Node* target)
{
    TiledGrid3DAction::startWithTarget(target);
    _winSize = Director::getInstance()->getWinSizeInPixels();
}

} // namespace ax
