#pragma once

#include "engine/2d/TransitionScene.h"

namespace ax
{

class ActionInterval;
class NodeGrid;

// The outgoing scene curls away like a page over the incoming one; backwards, the incoming
// scene uncurls over the outgoing one.
class TransitionPageTurn : public TransitionScene
{
public:
    static TransitionPageTurn* create(float t, Scene* scene, bool backwards);

    TransitionPageTurn();
    ~TransitionPageTurn() override;

    // Stores backwards first, so that the draw order chosen during initialisation sees it.
    bool initWithDuration(float t, Scene* scene, bool backwards);

    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    using TransitionScene::draw;
    void onEnter() override;
    void onExit() override;
    void chooseDrawOrder() override;

    // The page curl over the duration, played from its end when backwards; null when the size
    // is refused.
    ActionInterval* actionWithSize(const Size& vector);

protected:
    NodeGrid* _inSceneProxy = nullptr;
    NodeGrid* _outSceneProxy = nullptr;
    bool _backwards = false;
};

} // namespace ax
