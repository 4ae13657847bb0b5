#include "engine/2d/TransitionCrossFade.h"

#include "engine/2d/ActionAppearance.h"
#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionInstant.h"
#include "engine/2d/LayerColor.h"
#include "engine/2d/Sprite.h"
#include "engine/renderer/RenderTexture.h"
#include "engine/renderer/TrianglesCommand.h"

namespace ax
{

TransitionCrossFade* TransitionCrossFade::create(float t, Scene* scene)
{
    return createTransition<TransitionCrossFade>(t, scene);
}

void TransitionCrossFade::draw(Renderer* /*renderer*/, const Mat4& /*transform*/, uint32_t /*flags*/) {}

void TransitionCrossFade::onEnter()
{
    TransitionScene::onEnter();
    if (!_inScene)
        return;

    LayerColor* layer = LayerColor::create(Color4B(0, 0, 0, 0));
    RenderTexture* inTexture = layer ? createSnapshotTexture() : nullptr;
    RenderTexture* outTexture = inTexture ? createSnapshotTexture() : nullptr;
    if (!outTexture)
    {
        handOverAtOnce("TransitionCrossFade");
        return;
    }

    inTexture->begin();
    _inScene->visit();
    inTexture->end();
    outTexture->begin();
    _outScene->visit();
    outTexture->end();

    // The incoming snapshot is drawn opaque; the outgoing one blends as premultiplied alpha.
    inTexture->getSprite()->setBlendFunc(BlendFunc{backend::BlendFactor::ONE, backend::BlendFactor::ZERO});
    outTexture->getSprite()->setBlendFunc(
        BlendFunc{backend::BlendFactor::ONE, backend::BlendFactor::ONE_MINUS_SRC_ALPHA});
    layer->addChild(inTexture);
    layer->addChild(outTexture);
    inTexture->getSprite()->setOpacity(255);
    outTexture->getSprite()->setOpacity(255);

    runTransitionAction(outTexture->getSprite(), Sequence::create(FadeTo::create(_duration, 0),
                                                                  hideOutShowInAction(), finishAction()));
    addChild(layer, 2, kSceneFade);
}

void TransitionCrossFade::onExit()
{
    removeChildByTag(kSceneFade, false);
    TransitionScene::onExit();
}

} // namespace ax
