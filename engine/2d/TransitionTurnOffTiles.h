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

} // namespace ax
