#include "engine/2d/TransitionProgress.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionInstant.h"
#include "engine/2d/ProgressFromTo.h"
#include "engine/2d/ProgressTimer.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/renderer/RenderTexture.h"

namespace ax
{

namespace
{

// The tag of the progress timer among the transition's children.
constexpr int kSceneRadial = 0xC001;

struct ProgressShape
{
    ProgressTimer::Type type;
    bool reverse;
    // Bars only.
    Vec2 midpoint;
    Vec2 barChangeRate;
    float percentage;
};

ProgressTimer* makeProgressTimer(RenderTexture* texture, const ProgressShape& shape)
{
    ProgressTimer* timer = texture ? ProgressTimer::create(texture->getSprite()) : nullptr;
    if (!timer)
        return nullptr;
    timer->setType(shape.type);
    if (shape.type == ProgressTimer::Type::RADIAL)
    {
        timer->setReverseDirection(shape.reverse);
    }
    else
    {
        timer->setMidpoint(shape.midpoint);
        timer->setBarChangeRate(shape.barChangeRate);
    }
    timer->setPercentage(shape.percentage);
    const Size& size = Director::getInstance()->getWinSize();
    timer->setPosition(size.width / 2, size.height / 2);
    timer->setAnchorPoint(Vec2(0.5f, 0.5f));
    return timer;
}

} // namespace

TransitionProgress* TransitionProgress::create(float t, Scene* scene)
{
    return createTransition<TransitionProgress>(t, scene);
}

void TransitionProgress::chooseDrawOrder()
{
    _incomingOnTop = false;
}

void TransitionProgress::setupProgressRange()
{
    _capturedScene = _outScene;
    _fromPercentage = 100;
    _toPercentage = 0;
}

ProgressTimer* TransitionProgress::createProgressNode(RenderTexture* /*texture*/)
{
    return nullptr;
}

void TransitionProgress::onEnter()
{
    TransitionScene::onEnter();
    if (!_inScene)
        return;

    setupProgressRange();
    RenderTexture* texture = createSnapshotTexture();
    if (!texture)
    {
        handOverAtOnce("TransitionProgress");
        return;
    }
    texture->getSprite()->setAnchorPoint(Vec2(0.5f, 0.5f));
    texture->beginWithClear(0, 0, 0, 1);
    if (_capturedScene)
        _capturedScene->visit();
    texture->end();

    // From now on the outgoing scene shows only through its snapshot.
    if (_capturedScene == _outScene)
        hideOutShowIn();

    ProgressTimer* timer = createProgressNode(texture);
    if (!timer)
    {
        handOverAtOnce("TransitionProgress");
        return;
    }
    runTransitionAction(
        timer,
        Sequence::create(ProgressFromTo::create(_duration, _fromPercentage, _toPercentage), finishAction()));
    addChild(timer, 2, kSceneRadial);
}

void TransitionProgress::onExit()
{
    removeChildByTag(kSceneRadial, true);
    TransitionScene::onExit();
}

TransitionProgressRadialCCW* TransitionProgressRadialCCW::create(float t, Scene* scene)
{
    return createTransition<TransitionProgressRadialCCW>(t, scene);
}

ProgressTimer* TransitionProgressRadialCCW::createProgressNode(RenderTexture* texture)
{
    return makeProgressTimer(texture, {ProgressTimer::Type::RADIAL, false, {}, {}, 100});
}

TransitionProgressRadialCW* TransitionProgressRadialCW::create(float t, Scene* scene)
{
    return createTransition<TransitionProgressRadialCW>(t, scene);
}

ProgressTimer* TransitionProgressRadialCW::createProgressNode(RenderTexture* texture)
{
    return makeProgressTimer(texture, {ProgressTimer::Type::RADIAL, true, {}, {}, 100});
}

TransitionProgressHorizontal* TransitionProgressHorizontal::create(float t, Scene* scene)
{
    return createTransition<TransitionProgressHorizontal>(t, scene);
}

ProgressTimer* TransitionProgressHorizontal::createProgressNode(RenderTexture* texture)
{
    return makeProgressTimer(texture, {ProgressTimer::Type::BAR, false, Vec2(1, 0), Vec2(1, 0), 100});
}

TransitionProgressVertical* TransitionProgressVertical::create(float t, Scene* scene)
{
    return createTransition<TransitionProgressVertical>(t, scene);
}

ProgressTimer* TransitionProgressVertical::createProgressNode(RenderTexture* texture)
{
    return makeProgressTimer(texture, {ProgressTimer::Type::BAR, false, Vec2(0, 0), Vec2(0, 1), 100});
}

TransitionProgressInOut* TransitionProgressInOut::create(float t, Scene* scene)
{
    return createTransition<TransitionProgressInOut>(t, scene);
}

ProgressTimer* TransitionProgressInOut::createProgressNode(RenderTexture* texture)
{
    return makeProgressTimer(texture, {ProgressTimer::Type::BAR, false, Vec2(0.5f, 0.5f), Vec2(1, 1), 0});
}

void TransitionProgressInOut::setupProgressRange()
{
    _capturedScene = _inScene;
    _fromPercentage = 0;
    _toPercentage = 100;
}

TransitionProgressOutIn* TransitionProgressOutIn::create(float t, Scene* scene)
{
    return createTransition<TransitionProgressOutIn>(t, scene);
}

ProgressTimer* TransitionProgressOutIn::createProgressNode(RenderTexture* texture)
{
    return makeProgressTimer(texture, {ProgressTimer::Type::BAR, false, Vec2(0.5f, 0.5f), Vec2(1, 1), 100});
}

} // namespace ax
