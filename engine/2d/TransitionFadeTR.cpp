#include "engine/2d/TransitionFadeTR.h"

#include "engine/2d/FadeOutTRTiles.h"
#include "engine/2d/NodeGrid.h"
#include "engine/2d/TransitionTiles.h"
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

    enterGridProxy(_outSceneProxy, _outScene);
    ActionInterval* tiles = actionWithSize(transitionTileGridSize(_director->getWinSize()));
    runGridAnimation(_outSceneProxy, tiles ? easeActionWithAction(tiles) : nullptr, "TransitionFadeTR");
}

void TransitionFadeTR::onExit()
{
    exitGridProxy(_outSceneProxy);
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
