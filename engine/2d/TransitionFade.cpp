#include "engine/2d/TransitionFade.h"

#include "engine/2d/ActionAppearance.h"
#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionInstant.h"
#include "engine/2d/LayerColor.h"

namespace ax
{

TransitionFade* TransitionFade::create(float t, Scene* scene)
{
    return createTransition<TransitionFade>(t, scene, Color3B(0, 0, 0));
}

TransitionFade* TransitionFade::create(float t, Scene* scene, const Color3B& color)
{
    return createTransition<TransitionFade>(t, scene, color);
}

bool TransitionFade::initWithDuration(float t, Scene* scene)
{
    return initWithDuration(t, scene, Color3B(0, 0, 0));
}

bool TransitionFade::initWithDuration(float t, Scene* scene, const Color3B& color)
{
    if (!TransitionScene::initWithDuration(t, scene))
        return false;
    _color = Color4B(color.r, color.g, color.b, 0);
    return true;
}

void TransitionFade::onEnter()
{
    TransitionScene::onEnter();
    if (!_inScene)
        return;

    LayerColor* layer = LayerColor::create(_color);
    if (!layer)
    {
        handOverAtOnce("TransitionFade");
        return;
    }
    _inScene->setVisible(false);
    addChild(layer, 2, kSceneFade);
    Node* fade = getChildByTag(kSceneFade);
    const float half = _duration / 2;
    runTransitionAction(fade, Sequence::create(FadeIn::create(half), hideOutShowInAction(),
                                               FadeOut::create(half), finishAction()));
}

void TransitionFade::onExit()
{
    TransitionScene::onExit();
    removeChildByTag(kSceneFade, false);
}

} // namespace ax
