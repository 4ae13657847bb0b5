#pragma once

#include "engine/2d/TransitionScene.h"

namespace ax
{

class NodeGrid;

// The tiles of the outgoing scene switch off in a shuffled order, uncovering the incoming
// scene under them.
class TransitionTurnOffTiles : public TransitionScene, public TransitionEaseScene
{
public:
    static TransitionTurnOffTiles* create(float t, Scene* scene);

    TransitionTurnOffTiles();
    ~TransitionTurnOffTiles() override;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    using TransitionScene::draw;
    void onEnter() override;
    void onExit() override;
    ActionInterval* easeActionWithAction(ActionInterval* action) override;
    void chooseDrawOrder() override;

protected:
    NodeGrid* _outSceneProxy = nullptr;
};

// The grid of the tile transitions: (W / H) x 12 columns, truncated, by 12 rows.
Size transitionTileGridSize(const Size& winSize);
// The drawing of the tile transitions: the incoming scene and the outgoing scene's proxy, the
// proxy on top unless the incoming scene is.
void drawTransitionTiles(Renderer* renderer, const Mat4& transform, uint32_t flags, Scene* inScene,
                         NodeGrid* outSceneProxy, bool incomingOnTop);

} // namespace ax
