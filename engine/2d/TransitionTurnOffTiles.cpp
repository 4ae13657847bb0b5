#include "engine/2d/TransitionTurnOffTiles.h"

#include "engine/2d/NodeGrid.h"
#include "engine/2d/TurnOffTiles.h"
#include "engine/base/Director.h"

#include <cmath>

namespace ax
{

Size transitionTileGridSize(const Size& winSize)
{
    const float columns = winSize.width / winSize.height * 12;
    // Out of range (a NaN or infinite window ratio) there is no grid: the grid actions refuse 0.
    const bool fits = std::isfinite(columns) && std::fabs(columns) < 1.0e6f;
    return Size(static_cast<float>(fits ? static_cast<int>(columns) : 0), 12.0f);
}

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

void drawTransitionTiles(Renderer* renderer, const Mat4& transform, uint32_t flags, Scene* inScene,
                         NodeGrid* outSceneProxy, bool incomingOnTop)
{
    if (incomingOnTop)
        outSceneProxy->visit(renderer, transform, flags);
    if (inScene)
        inScene->visit(renderer, transform, flags);
    if (!incomingOnTop)
        outSceneProxy->visit(renderer, transform, flags);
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
