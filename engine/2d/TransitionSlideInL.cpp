#include "engine/2d/TransitionSlideInL.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionEase.h"
#include "engine/2d/ActionInstant.h"
#include "engine/2d/ActionTransform.h"
#include "engine/base/Director.h"

namespace ax
{

namespace
{

// The slide stops half a point short of the window's size.
constexpr float kSlideInAdjust = 0.5f;

Size slideDistance(const Director* director)
{
    const Size& size = director->getWinSize();
    return Size(size.width - kSlideInAdjust, size.height - kSlideInAdjust);
}

} // namespace

TransitionSlideInL* TransitionSlideInL::create(float t, Scene* scene)
{
    return createTransition<TransitionSlideInL>(t, scene);
}

void TransitionSlideInL::onEnter()
{
    TransitionScene::onEnter();
    if (!_inScene)
        return;

    placeInScene();
    _pendingFinishes = 2;
    ActionInterval* inAction = easeActionWithAction(action());
    ActionInterval* outAction = easeActionWithAction(action());
    runTransitionAction(_inScene, Sequence::create(inAction, finishAction()));
    runTransitionAction(_outScene, Sequence::create(outAction, finishAction()));
}

ActionInterval* TransitionSlideInL::easeActionWithAction(ActionInterval* action)
{
    return EaseOut::create(action, 2.0f);
}

void TransitionSlideInL::chooseDrawOrder()
{
    _incomingOnTop = false;
}

ActionInterval* TransitionSlideInL::action()
{
    return MoveBy::create(_duration, Vec2(slideDistance(_director).width, 0.0f));
}

void TransitionSlideInL::placeInScene()
{
    if (_inScene)
        _inScene->setPosition(-slideDistance(_director).width, 0.0f);
}

TransitionSlideInR* TransitionSlideInR::create(float t, Scene* scene)
{
    return createTransition<TransitionSlideInR>(t, scene);
}

void TransitionSlideInR::chooseDrawOrder()
{
    _incomingOnTop = true;
}

ActionInterval* TransitionSlideInR::action()
{
    return MoveBy::create(_duration, Vec2(-slideDistance(_director).width, 0.0f));
}

void TransitionSlideInR::placeInScene()
{
    if (_inScene)
        _inScene->setPosition(slideDistance(_director).width, 0.0f);
}

TransitionSlideInT* TransitionSlideInT::create(float t, Scene* scene)
{
    return createTransition<TransitionSlideInT>(t, scene);
}

void TransitionSlideInT::chooseDrawOrder()
{
    _incomingOnTop = false;
}

ActionInterval* TransitionSlideInT::action()
{
    return MoveBy::create(_duration, Vec2(0.0f, -slideDistance(_director).height));
}

void TransitionSlideInT::placeInScene()
{
    if (_inScene)
        _inScene->setPosition(0.0f, slideDistance(_director).height);
}

TransitionSlideInB* TransitionSlideInB::create(float t, Scene* scene)
{
    return createTransition<TransitionSlideInB>(t, scene);
}

void TransitionSlideInB::chooseDrawOrder()
{
    _incomingOnTop = true;
}

ActionInterval* TransitionSlideInB::action()
{
    return MoveBy::create(_duration, Vec2(0.0f, slideDistance(_director).height));
}

void TransitionSlideInB::placeInScene()
{
    if (_inScene)
        _inScene->setPosition(0.0f, -slideDistance(_director).height);
}

} // namespace ax
