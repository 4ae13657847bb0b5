#include "engine/2d/TransitionJumpZoom.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionInstant.h"
#include "engine/2d/ActionTransform.h"
#include "engine/base/Director.h"

namespace ax
{

TransitionJumpZoom* TransitionJumpZoom::create(float t, Scene* scene)
{
    return createTransition<TransitionJumpZoom>(t, scene);
}

void TransitionJumpZoom::onEnter()
{
    TransitionScene::onEnter();
    if (!_inScene)
        return;

    const Size size = _director->getWinSize();
    _inScene->setScale(0.5f);
    _inScene->setPosition(size.width, 0.0f);
    _inScene->setAnchorPoint(Vec2(0.5f, 0.5f));
    _outScene->setAnchorPoint(Vec2(0.5f, 0.5f));
    _pendingFinishes = 2;

    const float quarter = _duration / 4;
    auto* jump = JumpBy::create(quarter, Vec2(-size.width, 0.0f), size.width / 4, 2);
    auto* scaleIn = ScaleTo::create(quarter, 1.0f);
    auto* scaleOut = ScaleTo::create(quarter, 0.5f);
    auto* jumpZoomOut = Sequence::create(scaleOut, jump);
    // The incoming scene's jump is a copy: the two runs do not overlap, but one instance
    // shared by two targets would hand the second target's state to the first one's end.
    auto* jumpZoomIn = Sequence::create(jump->clone(), scaleIn);
    auto* delay = DelayTime::create(_duration / 2);

    runTransitionAction(_outScene, Sequence::create(jumpZoomOut, finishAction()));
    runTransitionAction(_inScene, Sequence::create(delay, jumpZoomIn, finishAction()));
}

} // namespace ax
