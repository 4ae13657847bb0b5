#pragma once

#include "engine/2d/TransitionScene.h"

namespace ax
{

// A snapshot of the outgoing scene fades away over a snapshot of the incoming one. Both are
// taken once, when the transition starts; the scenes themselves are not drawn meanwhile.
class TransitionCrossFade : public TransitionScene
{
public:
    static TransitionCrossFade* create(float t, Scene* scene);

    TransitionCrossFade() = default;

    // Draws nothing: the scenes show only through the snapshots, which are children.
    void draw(Renderer* renderer, const Mat4& transform, uint32_t flags) override;
    using TransitionScene::draw;
    void onEnter() override;
    void onExit() override;
};

} // namespace ax
