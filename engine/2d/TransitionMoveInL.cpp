#include "engine/2d/TransitionMoveInL.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionEase.h"
#include "engine/2d/ActionInstant.h"
#include "engine/2d/ActionTransform.h"
#include "engine/base/Director.h"

namespace ax
{

TransitionMoveInL* TransitionMoveInL::create(float t, Scene* scene)
{
    return createTransition<TransitionMoveInL>(t, scene);
}

void TransitionMoveInL::onEnter()
{
    TransitionScene::onEnter();
    if (!_inScene)
        return;

    placeInScene();
    runTransitionAction(_inScene, Sequence::create(easeActionWithAction(action()), finishAction()));
}

ActionInterval* TransitionMoveInL::easeActionWithAction(ActionInterval* action)
{
    return EaseOut::create(action, 2.0f);
}

ActionInterval* TransitionMoveInL::action()
{
    return MoveTo::create(_duration, Vec2(0.0f, 0.0f));
}

void TransitionMoveInL::placeInScene()
{
    if (_inScene)
        _inScene->setPosition(-_director->getWinSize().width, 0.0f);
}

TransitionMoveInR* TransitionMoveInR::create(float t, Scene* scene)
{
    return createTransition<TransitionMoveInR>(t, scene);
}

void TransitionMoveInR::placeInScene()
{
    if (_inScene)
        _inScene->setPosition(_director->getWinSize().width, 0.0f);
}

TransitionMoveInT* TransitionMoveInT::create(float t, Scene* scene)
{
    return createTransition<TransitionMoveInT>(t, scene);
}

void TransitionMoveInT::placeInScene()
{
    if (_inScene)
        _inScene->setPosition(0.0f, _director->getWinSize().height);
}

TransitionMoveInB* TransitionMoveInB::create(float t, Scene* scene)
{
    return createTransition<TransitionMoveInB>(t, scene);
}

void TransitionMoveInB::placeInScene()
{
    if (_inScene)
        _inScene->setPosition(0.0f, -_director->getWinSize().height);
}

} // namespace ax
