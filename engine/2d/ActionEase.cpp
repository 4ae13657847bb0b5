/*
 * Wraps an interval action and bends its progress: the ease takes over the inner action's
 * duration, runs on the clock itself, and hands each progress value through a curve to the inner
 * action's update. The base class holds the inner action and forwards start and stop, passing
 * progress on unchanged; the derived classes add a parameter and a curve. An ease has to be
 * initialised with an inner action before it is started. The many curve classes at the end are
 * stamped out by three macros, which differ in the parameter they carry and in how reverse picks
 * its class.
 */
#include "engine/2d/ActionEase.h"

#include "engine/2d/Easing.h"
#include "engine/base/Log.h"

namespace ax
{

namespace
{

// The create convention: an autoreleased ease, or nullptr when init fails.
template <class Ease, class... Params>
Ease* createActionEase(ActionInterval* action, Params... params)
{
    // The parameters go straight to the class's own initWithAction, so a class with a rate or
    // period needs no create logic of its own. A failed ease was never shared, which is why it is
    // deleted directly instead of being released.
    auto* ease = new Ease();
    if (!ease->initWithAction(action, params...))
    {
        delete ease;
        return nullptr;
    }
    ease->autorelease();
    return ease;
}

} // namespace

ActionEase::~ActionEase()
{
    releaseHeld(_inner);
}

Action* ActionEase::heldAction(size_t index) const
{
    // One action is held, at index 0; before a successful init that entry is nullptr too.
    return index == 0 ? _inner : nullptr;
}

bool ActionEase::initWithAction(ActionInterval* action)
{
    // Null is refused before holdAction sees it, and a refusal by holdAction also fails the init.
    // In both cases the duration is left as it was.
    if (action == nullptr || !holdAction(_inner, action, "ActionEase::initWithAction"))
        return false;
    // The duration is read once, here. Changing the inner action's duration afterwards does not
    // change the ease's, so an inner action of 2 seconds gives an ease of 2 seconds from then on.
    initWithDuration(action->getDuration());
    return true;
}

ActionEase* ActionEase::clone() const
{
    // The base has no curve to copy, so it gives nullptr; a curve class overrides this and builds
    // an ease of its own type. Code that clones through a base pointer must allow for the null.
    return nullptr;
}

ActionEase* ActionEase::reverse() const
{
    return nullptr;
}

void ActionEase::startWithTarget(Node* target)
{
    // Returns before the base start, so a refused start leaves this action's running state
    // untouched.
    if (target == nullptr || _inner == nullptr)
    {
        AXLOGE("{}ActionEase::startWithTarget error: target or _inner is nullptr!\n");
        return;
    }
    ActionInterval::startWithTarget(target);
    // Comes after the base start because it hands on _target, the member, rather than the
    // parameter.
    _inner->startWithTarget(_target);
}

void ActionEase::stop()
{
    // Stops in the opposite order to the start: the inner action first, then this one. The check
    // lets an ease that was never initialised be stopped.
    if (_inner)
        _inner->stop();
    ActionInterval::stop();
}

void ActionEase::update(float t)
{
    // Progress goes on unchanged, so an ease without its own update plays the inner action just as
    // it would run alone.
    if (_inner)
        _inner->update(t);
}

ActionInterval* ActionEase::getInnerAction()
{
    // The ease keeps its reference; a caller that wants to hold the action beyond the ease's life
    // must retain it.
    return _inner;
}

EaseRateAction* EaseRateAction::create(ActionInterval* action, float rate)
{
    return createActionEase<EaseRateAction>(action, rate);
}

bool EaseRateAction::initWithAction(ActionInterval* action, float rate)
{
    // The base init goes first, so when the action is refused the old rate stays in place.
    if (!ActionEase::initWithAction(action))
        return false;
    // Stored without a range check. The curve classes' reverse divides 1 by it, so the rate has to
    // be nonzero for an ease that will be reversed.
    _rate = rate;
    return true;
}

EaseRateAction* EaseRateAction::clone() const
{
    // Gives nullptr for the same reason as the base: which curve to copy is known only to the
    // derived classes.
    return nullptr;
}

EaseRateAction* EaseRateAction::reverse() const
{
    return nullptr;
}

bool EaseElastic::initWithAction(ActionInterval* action, float period)
{
    // Same order as for the rate: a refused action leaves the period as it was.
    if (!ActionEase::initWithAction(action))
        return false;
    _period = period;
    return true;
}

EaseElastic* EaseElastic::clone() const
{
    return nullptr;
}

EaseElastic* EaseElastic::reverse() const
{
    return nullptr;
}

EaseBezierAction* EaseBezierAction::create(ActionInterval* action)
{
    return createActionEase<EaseBezierAction>(action);
}

EaseBezierAction* EaseBezierAction::clone() const
{
    if (_inner == nullptr)
        return nullptr;
    // A clone that comes back as nullptr, as that of a plain EaseRateAction does, needs no check
    // here: init refuses it and create returns nullptr. The clone is handed over without a
    // release, as the new ease takes its own hold on it.
    EaseBezierAction* copy = create(_inner->clone());
    // The control values are not part of init, so a new ease has its defaults until they are
    // copied over.
    if (copy)
        copy->setBezierParamer(_p0, _p1, _p2, _p3);
    return copy;
}

EaseBezierAction* EaseBezierAction::reverse() const
{
    if (_inner == nullptr)
        return nullptr;
    EaseBezierAction* reversed = create(_inner->reverse());
    if (reversed)
        reversed->setBezierParamer(_p3, _p2, _p1, _p0);
    return reversed;
}

void EaseBezierAction::update(float t)
{
    // The result is not clamped, so control values that carry the curve outside 0 to 1 push the
    // inner action past its start or end.
    if (_inner)
        _inner->update(easing::cubicBezier(_p0, _p1, _p2, _p3, t));
}

void EaseBezierAction::setBezierParamer(float p0, float p1, float p2, float p3)
{
    // All four are read afresh by each update, so a change in the middle of a run shows at the
    // next frame and may make the inner action jump.
    _p0 = p0;
    _p1 = p1;
    _p2 = p2;
    _p3 = p3;
}

// Each curve class: create by the convention; clone and reverse around the inner action's
// clone or reverse (nullptr without one), reverse giving the named class; update eases t.
#define AX_DEFINE_RATE_EASE(Name, curve)                                                                     \
    Name* Name::create(ActionInterval* action, float rate)                                                   \
    {                                                                                                        \
        return createActionEase<Name>(action, rate);                                                         \
    }                                                                                                        \
    Name* Name::clone() const                                                                                \
    {                                                                                                        \
        return _inner ? create(_inner->clone(), _rate) : nullptr;                                            \
    }                                                                                                        \
    Name* Name::reverse() const                                                                              \
    {                                                                                                        \
        return _inner ? create(_inner->reverse(), 1.0f / _rate) : nullptr;                                   \
    }                                                                                                        \
    void Name::update(float t)                                                                               \
    {                                                                                                        \
        if (_inner)                                                                                          \
            _inner->update(easing::curve(t, _rate));                                                         \
    }

// Reversed names the class that eases the inner action's reverse: the In and Out curves name each
// other and InOut names itself. The period is carried over as it is, unlike the rate, which is
// inverted. Reverse returns the common base EaseElastic because the result may be of a sibling
// class.
#define AX_DEFINE_ELASTIC_EASE(Name, curve, Reversed)                                                        \
    Name* Name::create(ActionInterval* action, float period)                                                 \
    {                                                                                                        \
        return createActionEase<Name>(action, period);                                                       \
    }                                                                                                        \
    Name* Name::clone() const                                                                                \
    {                                                                                                        \
        return _inner ? create(_inner->clone(), _period) : nullptr;                                          \
    }                                                                                                        \
    EaseElastic* Name::reverse() const                                                                       \
    {                                                                                                        \
        return _inner ? Reversed::create(_inner->reverse(), _period) : nullptr;                              \
    }                                                                                                        \
    void Name::update(float t)                                                                               \
    {                                                                                                        \
        if (_inner)                                                                                          \
            _inner->update(easing::curve(t, _period));                                                       \
    }

// For curves without a parameter. Reverse returns ActionEase, the nearest type shared by a class
// and its counterpart. The curve name is joined to the easing namespace, so a new class needs a
// function of that name there as well as its declaration in the header.
#define AX_DEFINE_PLAIN_EASE(Name, curve, Reversed)                                                          \
    Name* Name::create(ActionInterval* action)                                                               \
    {                                                                                                        \
        return createActionEase<Name>(action);                                                               \
    }                                                                                                        \
    Name* Name::clone() const                                                                                \
    {                                                                                                        \
        return _inner ? create(_inner->clone()) : nullptr;                                                   \
    }                                                                                                        \
    ActionEase* Name::reverse() const                                                                        \
    {                                                                                                        \
        return _inner ? Reversed::create(_inner->reverse()) : nullptr;                                       \
    }                                                                                                        \
    void Name::update(float t)                                                                               \
    {                                                                                                        \
        if (_inner)                                                                                          \
            _inner->update(easing::curve(t));                                                                \
    }

// Reversing a rate ease keeps the class and inverts the rate: 2 becomes 0.5, and reversing again
// gives 2. Among the plain eases, Exponential, Sine, Bounce and Back swap In with Out, while the
// families from Quadratic to Cubic name themselves, so their reverse keeps the same curve around
// the reversed inner action. The third argument alone decides this.
AX_DEFINE_RATE_EASE(EaseIn, powerIn)
AX_DEFINE_RATE_EASE(EaseOut, powerOut)
AX_DEFINE_RATE_EASE(EaseInOut, powerInOut)

AX_DEFINE_ELASTIC_EASE(EaseElasticIn, elasticIn, EaseElasticOut)
AX_DEFINE_ELASTIC_EASE(EaseElasticOut, elasticOut, EaseElasticIn)
AX_DEFINE_ELASTIC_EASE(EaseElasticInOut, elasticInOut, EaseElasticInOut)

AX_DEFINE_PLAIN_EASE(EaseExponentialIn, expoIn, EaseExponentialOut)
AX_DEFINE_PLAIN_EASE(EaseExponentialOut, expoOut, EaseExponentialIn)
AX_DEFINE_PLAIN_EASE(EaseExponentialInOut, expoInOut, EaseExponentialInOut)
AX_DEFINE_PLAIN_EASE(EaseSineIn, sineIn, EaseSineOut)
AX_DEFINE_PLAIN_EASE(EaseSineOut, sineOut, EaseSineIn)
AX_DEFINE_PLAIN_EASE(EaseSineInOut, sineInOut, EaseSineInOut)
AX_DEFINE_PLAIN_EASE(EaseBounceIn, bounceIn, EaseBounceOut)
AX_DEFINE_PLAIN_EASE(EaseBounceOut, bounceOut, EaseBounceIn)
AX_DEFINE_PLAIN_EASE(EaseBounceInOut, bounceInOut, EaseBounceInOut)
AX_DEFINE_PLAIN_EASE(EaseBackIn, backIn, EaseBackOut)
AX_DEFINE_PLAIN_EASE(EaseBackOut, backOut, EaseBackIn)
AX_DEFINE_PLAIN_EASE(EaseBackInOut, backInOut, EaseBackInOut)

AX_DEFINE_PLAIN_EASE(EaseQuadraticActionIn, quadIn, EaseQuadraticActionIn)
AX_DEFINE_PLAIN_EASE(EaseQuadraticActionOut, quadOut, EaseQuadraticActionOut)
AX_DEFINE_PLAIN_EASE(EaseQuadraticActionInOut, quadInOut, EaseQuadraticActionInOut)
AX_DEFINE_PLAIN_EASE(EaseQuarticActionIn, quartIn, EaseQuarticActionIn)
AX_DEFINE_PLAIN_EASE(EaseQuarticActionOut, quartOut, EaseQuarticActionOut)
AX_DEFINE_PLAIN_EASE(EaseQuarticActionInOut, quartInOut, EaseQuarticActionInOut)
AX_DEFINE_PLAIN_EASE(EaseQuinticActionIn, quintIn, EaseQuinticActionIn)
AX_DEFINE_PLAIN_EASE(EaseQuinticActionOut, quintOut, EaseQuinticActionOut)
AX_DEFINE_PLAIN_EASE(EaseQuinticActionInOut, quintInOut, EaseQuinticActionInOut)
AX_DEFINE_PLAIN_EASE(EaseCircleActionIn, circIn, EaseCircleActionIn)
AX_DEFINE_PLAIN_EASE(EaseCircleActionOut, circOut, EaseCircleActionOut)
AX_DEFINE_PLAIN_EASE(EaseCircleActionInOut, circInOut, EaseCircleActionInOut)
AX_DEFINE_PLAIN_EASE(EaseCubicActionIn, cubicIn, EaseCubicActionIn)
AX_DEFINE_PLAIN_EASE(EaseCubicActionOut, cubicOut, EaseCubicActionOut)
AX_DEFINE_PLAIN_EASE(EaseCubicActionInOut, cubicInOut, EaseCubicActionInOut)

#undef AX_DEFINE_RATE_EASE
#undef AX_DEFINE_ELASTIC_EASE
#undef AX_DEFINE_PLAIN_EASE

} // namespace ax
