#include "engine/2d/TransitionFlipX.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionInstant.h"
#include "engine/2d/ActionTransform.h"
#include "engine/2d/OrbitCamera.h"

namespace ax
{

void TransitionSceneOriented::runFlip(const FlipSteps& steps)
{
    TransitionSceneOriented::onEnter();
    if (!_inScene)
        return;

    _inScene->setVisible(false);
    _pendingFinishes = 2;

    const bool forward = _orientation == steps.forwardOrientation;
    const float inAngleZ = forward ? 270.0f : 90.0f;
    const float deltaZ = forward ? 90.0f : -90.0f;
    const float half = _duration / 2;
    auto* inCamera = OrbitCamera::create(half, 1, 0, inAngleZ, deltaZ, steps.inAngleX, 0);
    auto* outCamera = OrbitCamera::create(half, 1, 0, 0, deltaZ, steps.outAngleX, 0);

    FiniteTimeAction* inAction = nullptr;
    FiniteTimeAction* outAction = nullptr;
    if (!steps.zoom)
    {
        inAction = Sequence::create(DelayTime::create(half), Show::create(), inCamera, finishAction());
        outAction = Sequence::create(outCamera, Hide::create(), DelayTime::create(half), finishAction());
    }
    else
    {
        auto* grow = Spawn::create(inCamera, ScaleTo::create(half, 1.0f), Show::create());
        if (steps.extraShow)
            inAction = Sequence::create(DelayTime::create(half), grow, Show::create(), finishAction());
        else
            inAction = Sequence::create(DelayTime::create(half), grow, finishAction());
        outAction = Sequence::create(Spawn::create(outCamera, ScaleTo::create(half, 0.5f)), Hide::create(),
                                     DelayTime::create(half), finishAction());
        _inScene->setScale(0.5f);
    }
    runTransitionAction(_inScene, inAction);
    runTransitionAction(_outScene, outAction);
}

TransitionFlipX* TransitionFlipX::create(float t, Scene* scene)
{
    return createTransition<TransitionFlipX>(t, scene, 1u);
}

TransitionFlipX* TransitionFlipX::create(float t, Scene* scene, uint32_t orientation)
{
    return createTransition<TransitionFlipX>(t, scene, orientation);
}

void TransitionFlipX::onEnter()
{
    runFlip({1, 0.0f, 0.0f, false, false});
}

TransitionFlipY* TransitionFlipY::create(float t, Scene* scene)
{
    return createTransition<TransitionFlipY>(t, scene, 0u);
}

TransitionFlipY* TransitionFlipY::create(float t, Scene* scene, uint32_t orientation)
{
    return createTransition<TransitionFlipY>(t, scene, orientation);
}

void TransitionFlipY::onEnter()
{
    runFlip({0, 90.0f, 90.0f, false, false});
}

TransitionFlipAngular* TransitionFlipAngular::create(float t, Scene* scene)
{
    return createTransition<TransitionFlipAngular>(t, scene, 1u);
}

TransitionFlipAngular* TransitionFlipAngular::create(float t, Scene* scene, uint32_t orientation)
{
    return createTransition<TransitionFlipAngular>(t, scene, orientation);
}

void TransitionFlipAngular::onEnter()
{
    runFlip({1, -45.0f, 45.0f, false, false});
}

TransitionZoomFlipX* TransitionZoomFlipX::create(float t, Scene* scene)
{
    return createTransition<TransitionZoomFlipX>(t, scene, 1u);
}

TransitionZoomFlipX* TransitionZoomFlipX::create(float t, Scene* scene, uint32_t orientation)
{
    return createTransition<TransitionZoomFlipX>(t, scene, orientation);
}

void TransitionZoomFlipX::onEnter()
{
    runFlip({1, 0.0f, 0.0f, true, false});
}

TransitionZoomFlipY* TransitionZoomFlipY::create(float t, Scene* scene)
{
    return createTransition<TransitionZoomFlipY>(t, scene, 0u);
}

TransitionZoomFlipY* TransitionZoomFlipY::create(float t, Scene* scene, uint32_t orientation)
{
    return createTransition<TransitionZoomFlipY>(t, scene, orientation);
}

void TransitionZoomFlipY::onEnter()
{
    runFlip({0, 90.0f, 90.0f, true, false});
}

TransitionZoomFlipAngular* TransitionZoomFlipAngular::create(float t, Scene* scene)
{
    return createTransition<TransitionZoomFlipAngular>(t, scene, 1u);
}

TransitionZoomFlipAngular* TransitionZoomFlipAngular::create(float t, Scene* scene, uint32_t orientation)
{
    return createTransition<TransitionZoomFlipAngular>(t, scene, orientation);
}

void TransitionZoomFlipAngular::onEnter()
{
    runFlip({1, -45.0f, 45.0f, true, true});
}

} // namespace ax
