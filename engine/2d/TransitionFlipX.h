#pragma once

#include "engine/2d/TransitionScene.h"

namespace ax
{

// The flips: the outgoing scene turns away through a camera orbit during the first half and
// is hidden, then the incoming scene turns in. The orientation that turns forwards is 1 for
// the X and angular flips and 0 for the Y flips; every other value turns backwards. The zoom
// variants also shrink the outgoing scene to half size and grow the incoming one back.
class TransitionFlipX : public TransitionSceneOriented
{
public:
    // Orientation 1.
    static TransitionFlipX* create(float t, Scene* scene);
    static TransitionFlipX* create(float t, Scene* scene, uint32_t orientation);

    void onEnter() override;
};

class TransitionFlipY : public TransitionSceneOriented
{
public:
    // Orientation 0.
    static TransitionFlipY* create(float t, Scene* scene);
    static TransitionFlipY* create(float t, Scene* scene, uint32_t orientation);

    void onEnter() override;
};

class TransitionFlipAngular : public TransitionSceneOriented
{
public:
    // Orientation 1.
    static TransitionFlipAngular* create(float t, Scene* scene);
    static TransitionFlipAngular* create(float t, Scene* scene, uint32_t orientation);

    void onEnter() override;
};

class TransitionZoomFlipX : public TransitionSceneOriented
{
public:
    // Orientation 1.
    static TransitionZoomFlipX* create(float t, Scene* scene);
    static TransitionZoomFlipX* create(float t, Scene* scene, uint32_t orientation);

    void onEnter() override;
};

class TransitionZoomFlipY : public TransitionSceneOriented
{
public:
    // Orientation 0.
    static TransitionZoomFlipY* create(float t, Scene* scene);
    static TransitionZoomFlipY* create(float t, Scene* scene, uint32_t orientation);

    void onEnter() override;
};

class TransitionZoomFlipAngular : public TransitionSceneOriented
{
public:
    // Orientation 1.
    static TransitionZoomFlipAngular* create(float t, Scene* scene);
    static TransitionZoomFlipAngular* create(float t, Scene* scene, uint32_t orientation);

    void onEnter() override;
};

} // namespace ax
