#pragma once

#include "engine/2d/TransitionScene.h"

namespace ax
{

class ActionInterval;

// The outgoing scene shrinks towards its left third while the incoming one grows from its
// right third.
class TransitionShrinkGrow : public TransitionScene, public TransitionEaseScene
{
public:
    static TransitionShrinkGrow* create(float t, Scene* scene);

    TransitionShrinkGrow() = default;

    void onEnter() override;
    ActionInterval* easeActionWithAction(ActionInterval* action) override;
};

} // namespace ax
