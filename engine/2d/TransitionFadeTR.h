#pragma once

#include "engine/2d/TransitionScene.h"

namespace ax
{

class NodeGrid;

// The tiles of the outgoing scene fade out from the bottom-left towards the top-right corner,
// uncovering the incoming scene; the subclasses fade from the other corner or edges.
class TransitionFadeTR : public TransitionScene, public TransitionEaseScene
{
public:
    static TransitionFadeTR* create(float t, Scene* scene);

    TransitionFadeTR();
    ~TransitionFadeTR() override;

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    using TransitionScene::draw;
    void onEnter() override;
    void onExit() override;
    ActionInterval* easeActionWithAction(ActionInterval* action) override;
    void chooseDrawOrder() override;

    // The tile action over the duration for a grid size; null when the size is refused.
    virtual ActionInterval* actionWithSize(const Size& size);

protected:
    NodeGrid* _outSceneProxy = nullptr;
};

class TransitionFadeBL : public TransitionFadeTR
{
public:
    static TransitionFadeBL* create(float t, Scene* scene);

    ActionInterval* actionWithSize(const Size& size) override;
};

class TransitionFadeUp : public TransitionFadeTR
{
public:
    static TransitionFadeUp* create(float t, Scene* scene);

    ActionInterval* actionWithSize(const Size& size) override;
};

class TransitionFadeDown : public TransitionFadeTR
{
public:
    static TransitionFadeDown* create(float t, Scene* scene);

    ActionInterval* actionWithSize(const Size& size) override;
};

} // namespace ax
