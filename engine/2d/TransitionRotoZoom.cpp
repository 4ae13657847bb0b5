#include "engine/2d/TransitionRotoZoom.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionInstant.h"
#include "engine/2d/ActionTransform.h"

namespace ax
{

TransitionRotoZoom* TransitionRotoZoom::create(float t, Scene* scene)
{
    return createTransition<TransitionRotoZoom>(t, scene);
}

void TransitionRotoZoom::onEnter()
{
    TransitionScene::onEnter();
    if (!_inScene)
        return;

    _inScene->setScale(0.001f);
    _outScene->setScale(1.0f);
    _inScene->setAnchorPoint(Vec2(0.5f, 0.5f));
    _outScene->setAnchorPoint(Vec2(0.5f, 0.5f));
    _pendingFinishes = 2;

    const float half = _duration / 2;
    auto* rotoZoom =
        Sequence::create(Spawn::create(ScaleBy::create(half, 0.001f), RotateBy::create(half, 720.0f)),
                         DelayTime::create(half));
    runTransitionAction(_outScene, Sequence::create(rotoZoom, finishAction()));
    runTransitionAction(_inScene, Sequence::create(rotoZoom->reverse(), finishAction()));
}

} // namespace ax
