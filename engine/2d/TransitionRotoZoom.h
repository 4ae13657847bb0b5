#pragma once

#include "engine/2d/TransitionScene.h"

namespace ax
{

// The outgoing scene spins and shrinks away, then the incoming one spins and grows in.
class TransitionRotoZoom : public TransitionScene
{
public:
    static TransitionRotoZoom* create(float t, Scene* scene);

    TransitionRotoZoom() = default;

    void onEnter() override;
};

} // namespace ax
