#pragma once

#include "engine/2d/TransitionScene.h"

namespace ax
{

class ActionInterval;

// The incoming scene moves in from the left over the still outgoing scene; the subclasses
// differ only in the side it starts from.
class TransitionMoveInL : public TransitionScene, public TransitionEaseScene
{
public:
    static TransitionMoveInL* create(float t, Scene* scene);

    TransitionMoveInL() = default;

    void onEnter() override;
    ActionInterval* easeActionWithAction(ActionInterval* action) override;

    // The move of the incoming scene to (0, 0) over the duration.
    virtual ActionInterval* action();
    virtual void placeInScene();
};

class TransitionMoveInR : public TransitionMoveInL
{
public:
    static TransitionMoveInR* create(float t, Scene* scene);

    void placeInScene() override;
};

class TransitionMoveInT : public TransitionMoveInL
{
public:
    static TransitionMoveInT* create(float t, Scene* scene);

    void placeInScene() override;
};

class TransitionMoveInB : public TransitionMoveInL
{
public:
    static TransitionMoveInB* create(float t, Scene* scene);

    void placeInScene() override;
};

} // namespace ax
