#include "engine/2d/TransitionSplitCols.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionEase.h"
#include "engine/2d/ActionInstant.h"
#include "engine/2d/NodeGrid.h"
#include "engine/2d/SplitCols.h"
#include "engine/2d/SplitRows.h"

namespace ax
{

TransitionSplitCols* TransitionSplitCols::create(float t, Scene* scene)
{
    return createTransition<TransitionSplitCols>(t, scene);
}

TransitionSplitCols::TransitionSplitCols() : _gridProxy(NodeGrid::create())
{
    _gridProxy->retain();
}

TransitionSplitCols::~TransitionSplitCols()
{
    _gridProxy->release();
}

void TransitionSplitCols::onEnter()
{
    TransitionScene::onEnter();
    if (!_inScene)
        return;

    enterGridProxy(_gridProxy, _outScene);
    ActionInterval* split = action();
    ActionInterval* closing = split ? split->reverse() : nullptr;
    ActionInterval* both =
        closing
            ? Sequence::create(split,
                               callbackAction(static_cast<Callback>(&TransitionSplitCols::retargetToInScene)),
                               closing)
            : nullptr;
    runGridAnimation(_gridProxy, both ? easeActionWithAction(both) : nullptr, "TransitionSplitCols");
}

void TransitionSplitCols::onExit()
{
    exitGridProxy(_gridProxy);
    TransitionScene::onExit();
}

void TransitionSplitCols::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    Scene::draw(renderer, transform, flags);
    _gridProxy->visit(renderer, transform, flags);
}

ActionInterval* TransitionSplitCols::easeActionWithAction(ActionInterval* action)
{
    return EaseInOut::create(action, 3.0f);
}

ActionInterval* TransitionSplitCols::action()
{
    return SplitCols::create(_duration / 2, 3);
}

void TransitionSplitCols::retargetToInScene()
{
    _gridProxy->setTarget(_inScene);
}

TransitionSplitRows* TransitionSplitRows::create(float t, Scene* scene)
{
    return createTransition<TransitionSplitRows>(t, scene);
}

ActionInterval* TransitionSplitRows::action()
{
    return SplitRows::create(_duration / 2, 3);
}

} // namespace ax
