#pragma once

#include "engine/2d/TransitionScene.h"
#include "engine/base/Color.h"

namespace ax
{

// A layer of one colour fades in over the outgoing scene, the scenes swap at half time, and
// the layer fades out over the incoming scene.
class TransitionFade : public TransitionScene
{
public:
    // Through black.
    static TransitionFade* create(float t, Scene* scene);
    static TransitionFade* create(float t, Scene* scene, const Color3B& color);

    TransitionFade() = default;

    bool initWithDuration(float t, Scene* scene);
    // The layer's alpha starts at 0 whatever the colour.
    bool initWithDuration(float t, Scene* scene, const Color3B& color);

    void onEnter() override;
    void onExit() override;

protected:
    Color4B _color{0, 0, 0, 0};
};

} // namespace ax
