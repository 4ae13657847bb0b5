#pragma once

#include "engine/2d/TransitionScene.h"

namespace ax
{

class ProgressTimer;
class RenderTexture;

// A snapshot of one scene, taken once when the transition starts, shown through a progress
// timer whose percentage runs from one end to the other. The subclasses choose the timer's
// shape; the base class has none, so it hands over at once.
class TransitionProgress : public TransitionScene
{
public:
    static TransitionProgress* create(float t, Scene* scene);

    TransitionProgress() = default;

    void onEnter() override;
    void onExit() override;
    void chooseDrawOrder() override;

    // The timer that shows the snapshot, or null (the base class).
    virtual ProgressTimer* createProgressNode(RenderTexture* texture);
    // The outgoing scene shrinks away from 100 to 0 percent.
    virtual void setupProgressRange();

protected:
    float _toPercentage = 0.0f;
    float _fromPercentage = 0.0f;
    // inScene or outScene, which the transition holds.
    Scene* _capturedScene = nullptr;
};

class TransitionProgressRadialCCW : public TransitionProgress
{
public:
    static TransitionProgressRadialCCW* create(float t, Scene* scene);

    ProgressTimer* createProgressNode(RenderTexture* texture) override;
};

class TransitionProgressRadialCW : public TransitionProgress
{
public:
    static TransitionProgressRadialCW* create(float t, Scene* scene);

    ProgressTimer* createProgressNode(RenderTexture* texture) override;
};

class TransitionProgressHorizontal : public TransitionProgress
{
public:
    static TransitionProgressHorizontal* create(float t, Scene* scene);

    ProgressTimer* createProgressNode(RenderTexture* texture) override;
};

class TransitionProgressVertical : public TransitionProgress
{
public:
    static TransitionProgressVertical* create(float t, Scene* scene);

    ProgressTimer* createProgressNode(RenderTexture* texture) override;
};

// A snapshot of the incoming scene grows from the centre, 0 to 100 percent.
class TransitionProgressInOut : public TransitionProgress
{
public:
    static TransitionProgressInOut* create(float t, Scene* scene);

    ProgressTimer* createProgressNode(RenderTexture* texture) override;
    void setupProgressRange() override;
};

class TransitionProgressOutIn : public TransitionProgress
{
public:
    static TransitionProgressOutIn* create(float t, Scene* scene);

    ProgressTimer* createProgressNode(RenderTexture* texture) override;
};

} // namespace ax
