#pragma once

#include "engine/2d/TransitionScene.h"

namespace ax
{

class NodeGrid;

// The outgoing scene splits into three columns that slide apart; at half time the grid
// switches to the incoming scene, whose columns slide together. The rows variant splits rows.
class TransitionSplitCols : public TransitionScene, public TransitionEaseScene
{
public:
    static TransitionSplitCols* create(float t, Scene* scene);

    TransitionSplitCols();
    ~TransitionSplitCols() override;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    using TransitionScene::draw;
    void onEnter() override;
    void onExit() override;
    ActionInterval* easeActionWithAction(ActionInterval* action) override;

    // The split over half the duration; null when it cannot be made.
    virtual ActionInterval* action();
    // Half way: the grid shows the incoming scene from now on.
    void retargetToInScene();

protected:
    NodeGrid* _gridProxy = nullptr;
};

class TransitionSplitRows : public TransitionSplitCols
{
public:
    static TransitionSplitRows* create(float t, Scene* scene);

    ActionInterval* action() override;
};

} // namespace ax
