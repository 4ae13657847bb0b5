#include "engine/2d/TransitionTurnOffTiles.h"

#include "engine/2d/NodeGrid.h"
#include "engine/2d/TransitionTiles.h"
#include "engine/2d/TurnOffTiles.h"
#include "engine/base/Director.h"

namespace ax
{

TransitionTurnOffTiles* TransitionTurnOffTiles::create(float t, Scene* scene)
{
    return createTransition<TransitionTurnOffTiles>(t, scene);
}

TransitionTurnOffTiles::TransitionTurnOffTiles() : _outSceneProxy(NodeGrid::create())
{
    _outSceneProxy->retain();
}

TransitionTurnOffTiles::~TransitionTurnOffTiles()
{
    _outSceneProxy->release();
}

void TransitionTurnOffTiles::chooseDrawOrder()
{
    _incomingOnTop = false;
}

void TransitionTurnOffTiles::onEnter()
{
    TransitionScene::onEnter();
    if (!_inScene)
        return;

    enterGridProxy(_outSceneProxy, _outScene);
    ActionInterval* tiles = TurnOffTiles::create(_duration, transitionTileGridSize(_director->getWinSize()));
    runGridAnimation(_outSceneProxy, tiles ? easeActionWithAction(tiles) : nullptr, "TransitionTurnOffTiles");
}

void TransitionTurnOffTiles::onExit()
{
    exitGridProxy(_outSceneProxy);
    TransitionScene::onExit();
}

void TransitionTurnOffTiles::draw(Renderer* renderer, const Mat4& transform, uint32_t flags)
{
    Scene::draw(renderer, transform, flags);
    drawTransitionTiles(renderer, transform, flags, _inScene, _outSceneProxy, _incomingOnTop);
}

ActionInterval* TransitionTurnOffTiles::easeActionWithAction(ActionInterval* action)
{
    return action;
}

} // namespace ax
