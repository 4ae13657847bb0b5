/*
 * Slides the rows of a picture apart, using a tiled grid that is one tile wide. The start must
 * come before the updates, because it reads the window width that update scales by the time.
 * Offsets are applied to the original tiles, so an update depends on its time and not on earlier
 * updates.
 */
#include "engine/2d/SplitRows.h"

#include "engine/base/Director.h"

#include <cmath>

namespace ax
{

SplitRows* SplitRows::create(float duration, unsigned int rows)
{
    auto* action = new SplitRows();
    if (action->initWithDuration(duration, rows))
    {
        action->autorelease();
        return action;
    }
    delete action;
    return nullptr;
}

bool SplitRows::initWithDuration(float duration, unsigned int rows)
{
    if (!TiledGrid3DAction::initWithDuration(duration, Size(1.0f, static_cast<float>(rows))))
        return false;
    _rows = rows;
    return true;
}

SplitRows* SplitRows::clone() const
{
    return SplitRows::create(_duration, _rows);
}

void SplitRows::update(float time)
{
    TiledGrid3D* grid = currentGrid();
    if (!grid)
        return;
    for (int j = 0; static_cast<float>(j) < _gridSize.height; ++j)
    {
        const Vec2 pos(0.0f, static_cast<float>(j));
        Quad3 q = grid->getOriginalTile(pos);
        const float direction = (j % 2 == 1) ? 1.0f : -1.0f;
        // With a window width of 800 and a time of 0.25, row 0 moves by -200 and row 1 by 200.
        const float dx = direction * _winSize.width * time;
        q.bl.x += dx;
        q.br.x += dx;
        q.tl.x += dx;
        q.tr.x += dx;
        grid->setTile(pos, q);
    }
}

void SplitRows::startWithTarget(Node* target)
{
    TiledGrid3DAction::startWithTarget(target);
    _winSize = Director::getInstance()->getWinSizeInPixels();
}

} // namespace ax
