#pragma once

#include "engine/2d/TransitionScene.h"

namespace ax
{

class ActionInterval;

// The incoming scene slides in from the left and pushes the outgoing one out by the same
// distance, the window's width less half a point; the subclasses slide from the other sides.
class TransitionSlideInL : public TransitionScene, public TransitionEaseScene
{
public:
    static TransitionSlideInL* create(float t, Scene* scene);

    TransitionSlideInL() = default;

    void onEnter() override;
    ActionInterval* easeActionWithAction(ActionInterval* action) override;

    // A new move of both scenes by the slide's distance over the duration.
    virtual ActionInterval* action();
    virtual void placeInScene();
    void chooseDrawOrder() override;
};

class TransitionSlideInR : public TransitionSlideInL
{
public:
    static TransitionSlideInR* create(float t, Scene* scene);

    ActionInterval* action() override;
    void placeInScene() override;
    void chooseDrawOrder() override;
};

class TransitionSlideInT : public TransitionSlideInL
{
public:
    static TransitionSlideInT* create(float t, Scene* scene);

    ActionInterval* action() override;
    void placeInScene() override;
    void chooseDrawOrder() override;
};

class TransitionSlideInB : public TransitionSlideInL
{
public:
    static TransitionSlideInB* create(float t, Scene* scene);

    ActionInterval* action() override;
    void placeInScene() override;
    void chooseDrawOrder() override;
};

} // namespace ax
