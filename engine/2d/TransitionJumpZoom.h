#pragma once

#include "engine/2d/TransitionScene.h"

namespace ax
{

// The outgoing scene shrinks and jumps out to the left; the incoming one jumps in from the
// right and grows back to full size.
class TransitionJumpZoom : public TransitionScene
{
public:
    static TransitionJumpZoom* create(float t, Scene* scene);

    TransitionJumpZoom() = default;

    void onEnter() override;
};

} // namespace ax
