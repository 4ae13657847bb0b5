#include "engine/2d/TransitionShrinkGrow.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionEase.h"
#include "engine/2d/ActionInstant.h"
#include "engine/2d/ActionTransform.h"

namespace ax
{

TransitionShrinkGrow* TransitionShrinkGrow::create(float t, Scene* scene)
{
    return createTransition<TransitionShrinkGrow>(t, scene);
}

void TransitionShrinkGrow::onEnter()
{
    TransitionScene::onEnter();
    if (!_inScene)
        return;

    _inScene->setScale(0.001f);
    _outScene->setScale(1.0f);
    _inScene->setAnchorPoint(Vec2(2 / 3.0f, 0.5f));
    _outScene->setAnchorPoint(Vec2(1 / 3.0f, 0.5f));
    _pendingFinishes = 2;

    runTransitionAction(
        _inScene, Sequence::create(easeActionWithAction(ScaleTo::create(_duration, 1.0f)), finishAction()));
    runTransitionAction(
        _outScene, Sequence::create(easeActionWithAction(ScaleTo::create(_duration, 0.01f)), finishAction()));
}

ActionInterval* TransitionShrinkGrow::easeActionWithAction(ActionInterval* action)
{
    return EaseOut::create(action, 2.0f);
}

} // namespace ax
