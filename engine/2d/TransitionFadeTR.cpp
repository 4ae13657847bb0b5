#include "engine/2d/TransitionFadeTR.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionInstant.h"
#include "engine/2d/FadeOutTRTiles.h"
#include "engine/2d/NodeGrid.h"
#include "engine/2d/StopGrid.h"
#include "engine/2d/TransitionTurnOffTiles.h"
#include "engine/base/Director.h"

namespace ax
{

TransitionFadeTR* TransitionFadeTR::create(float t, Scene* scene)
{
    return createTransition<TransitionFadeTR>(t, scene);
}

TransitionFadeTR::TransitionFadeTR() : _outSceneProxy(NodeGrid::create())
{
    _outSceneProxy->retain();
}

TransitionFadeTR::~TransitionFadeTR()
{
    _outSceneProxy->release();
}

void TransitionFadeTR::chooseDrawOrder()
{
    _incomingOnTop = false;
}

void TransitionFadeTR::onEnter()
{
    TransitionScene::onEnter();
    if (!_inScene)
        return;

    _outSceneProxy->setTarget(_outScene);
    _outSceneProxy->onEnter();
    ActionInterval* tiles = actionWithSize(transitionTileGridSize(_director->getWinSize()));
    if (!tiles)
    {
        handOverAtOnce("TransitionFadeTR");
        return;
    }
    runTransitionAction(_outSceneProxy,
                        Sequence::create(easeActionWithAction(tiles), finishAction(), StopGrid::create()));
}

void TransitionFadeTR::onExit()
{
    _outSceneProxy->setTarget(nullptr);
    if (_outSceneProxy->isRunning())
        _outSceneProxy->onExit();
    TransitionScene::onExit();
}

void TransitionFadeTR::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    Scene::draw(renderer, transform, flags);
    drawTransitionTiles(renderer, transform, flags, _inScene, _outSceneProxy, _incomingOnTop);
}

ActionInterval* TransitionFadeTR::easeActionWithAction(ActionInterval* action)
{
    return action;
}

ActionInterval* TransitionFadeTR::actionWithSize(const Size& size)
{
    return FadeOutTRTiles::create(_duration, size);
}

TransitionFadeBL* TransitionFadeBL::create(float t, Scene* scene)
{
    return createTransition<TransitionFadeBL>(t, scene);
}

ActionInterval* TransitionFadeBL::actionWithSize(const Size& size)
{
    return FadeOutBLTiles::create(_duration, size);
}

TransitionFadeUp* TransitionFadeUp::create(float t, Scene* scene)
{
    return createTransition<TransitionFadeUp>(t, scene);
}

ActionInterval* TransitionFadeUp::actionWithSize(const Size& size)
{
    return FadeOutUpTiles::create(_duration, size);
}

TransitionFadeDown* TransitionFadeDown::create(float t, Scene* scene)
{
    return createTransition<TransitionFadeDown>(t, scene);
}

ActionInterval* TransitionFadeDown::actionWithSize(const Size& size)
{
    return FadeOutDownTiles::create(_duration, size);
}

} // namespace ax
