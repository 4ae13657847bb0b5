/*
 * Builds larger actions from smaller ones: in order, side by side, repeated, backwards in time or
 * on another node. Starting hands the node down and resets the run's bookkeeping, so it must come
 * before update, which turns the outer progress into the progress of the child. RepeatForever is
 * the exception and passes seconds through step. Longer lists fold into nested pairs, so Sequence
 * and Spawn deal with just two children. Children are taken through holdAction or holdActions,
 * which may refuse, and are given up in the destructors; a refused initialisation makes create
 * return null.
 */
#include "engine/2d/ActionComposite.h"

#include "engine/2d/ActionInstant.h"
#include "engine/2d/Node.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace ax
{

namespace
{

// The create convention: autoreleased on success, destroyed and null on failure.
template <class T>
T* actionCompositeFinish(T* action, bool initialised)
{
    if (!initialised)
    {
        action->release();
        return nullptr;
    }
    action->autorelease();
    return action;
}

bool actionCompositeIsInstant(const FiniteTimeAction* action)
{
    return dynamic_cast<const ActionInstant*>(action) != nullptr;
}

// Retains the new object before releasing the old, so a swap to an object the old one
// holds stays safe.
void actionCompositeAssignNode(Node*& slot, Node* value)
{
    if (slot == value)
    {
        return;
    }
    if (value != nullptr)
    {
        value->retain();
    }
    if (slot != nullptr)
    {
        slot->release();
    }
    slot = value;
}

void actionCompositeDropNode(Node*& slot)
{
    if (slot != nullptr)
    {
        slot->release();
        slot = nullptr;
    }
}

// The held actions of a pair, nulls passed over.
Action* actionCompositePick(size_t index, Action* first, Action* second)
{
    // With the first place empty the second action moves up to index 0, so counting from 0 until
    // null misses nothing.
    if (first == nullptr)
    {
        return index == 0 ? second : nullptr;
    }
    if (index == 0)
    {
        return first;
    }
    return index == 1 ? second : nullptr;
}

// The number of leading non-null arguments: a null ends an argument list.
size_t actionCompositeArgumentCount(FiniteTimeAction* const* actions, size_t count)
{
    // For A, B, null, C the result is 2: what follows the first null is ignored.
    size_t n = 0;
    while (n < count && actions[n] != nullptr)
    {
        ++n;
    }
    return n;
}

// Folds the leading non-null arguments left to right into nested pairs; a lone action is
// paired with an ExtraAction.
template <class T>
T* actionCompositeFold(FiniteTimeAction* const* actions, size_t count)
{
    size_t n = actionCompositeArgumentCount(actions, count);
    if (n == 0)
    {
        return nullptr;
    }
    // A pair needs two children, so the single action gets a partner that does nothing when
    // updated.
    if (n == 1)
    {
        return T::createWithTwoActions(actions[0], ExtraAction::create());
    }
    // A, B and C become (A, B) and then ((A, B), C). A refused pair turns folded into null, which
    // ends the loop and is also the result.
    FiniteTimeAction* folded = actions[0];
    T* pair = nullptr;
    for (size_t i = 1; i < n && folded != nullptr; ++i)
    {
        pair = T::createWithTwoActions(folded, actions[i]);
        folded = pair;
    }
    return pair;
}

// Initialises a pair from a list: all but the last action fold into nested pairs, which then
// pair with the last; a lone action is paired with an ExtraAction.
template <class T>
bool actionCompositeInitFromList(T* self, const Vector<FiniteTimeAction*>& arrayOfActions)
{
    size_t count = arrayOfActions.size();
    if (count == 0)
    {
        return false;
    }
    if (count == 1)
    {
        return self->initWithTwoActions(arrayOfActions.at(0), ExtraAction::create());
    }
    // With A, B, C and D the loop builds ((A, B), C) and self takes that together with D. With two
    // actions the loop does not run and self pairs them directly.
    FiniteTimeAction* folded = arrayOfActions.at(0);
    // A pair refused on the way (a loop, too deep) ends the fold: its log line says why.
    for (size_t i = 1; i + 1 < count; ++i)
    {
        folded = T::createWithTwoActions(folded, arrayOfActions.at(i));
        if (folded == nullptr)
        {
            return false;
        }
    }
    return self->initWithTwoActions(folded, arrayOfActions.at(count - 1));
}

} // namespace

// ExtraAction

ExtraAction* ExtraAction::create()
{
    return actionCompositeFinish(new ExtraAction(), true);
}

ExtraAction* ExtraAction::reverse() const
{
    return ExtraAction::create();
}

ExtraAction* ExtraAction::clone() const
{
    return ExtraAction::create();
}

void ExtraAction::update(float /*t*/) {}

void ExtraAction::step(float /*dt*/) {}

// DelayTime

DelayTime* DelayTime::create(float d)
{
    auto* action = new DelayTime();
    return actionCompositeFinish(action, action->initWithDuration(d));
}

void DelayTime::update(float /*t*/) {}

DelayTime* DelayTime::reverse() const
{
    // Waiting has no direction, so the reverse is another delay of the same length.
    return DelayTime::create(_duration);
}

DelayTime* DelayTime::clone() const
{
    return DelayTime::create(_duration);
}

// Sequence

Sequence* Sequence::createFromArguments(FiniteTimeAction* const* actions, size_t count)
{
    return actionCompositeFold<Sequence>(actions, count);
}

Sequence* Sequence::create(const Vector<FiniteTimeAction*>& arrayOfActions)
{
    auto* sequence = new Sequence();
    return actionCompositeFinish(sequence, sequence->init(arrayOfActions));
}

Sequence* Sequence::createWithTwoActions(FiniteTimeAction* actionOne, FiniteTimeAction* actionTwo)
{
    auto* sequence = new Sequence();
    return actionCompositeFinish(sequence, sequence->initWithTwoActions(actionOne, actionTwo));
}

Sequence::~Sequence()
{
    releaseHeld(_actions[0]);
    releaseHeld(_actions[1]);
}

Action* Sequence::heldAction(size_t index) const
{
    return actionCompositePick(index, _actions[0], _actions[1]);
}

bool Sequence::init(const Vector<FiniteTimeAction*>& arrayOfActions)
{
    return actionCompositeInitFromList(this, arrayOfActions);
}

bool Sequence::initWithTwoActions(FiniteTimeAction* actionOne, FiniteTimeAction* actionTwo)
{
    if (actionOne == nullptr || actionTwo == nullptr)
    {
        AXLOGE("{}Sequence::initWithTwoActions error: action is nullptr!!\n");
        return false;
    }
    // Both children go in through one call before the duration is set, so a refused pair leaves
    // the duration untouched.
    if (!holdActions(_actions[0], actionOne, _actions[1], actionTwo, "Sequence::initWithTwoActions"))
    {
        return false;
    }
    initWithDuration(actionOne->getDuration() + actionTwo->getDuration());
    // Remembered for isDone, which must ask the last child as well when that child is an instant.
    _endsWithInstant = actionCompositeIsInstant(actionTwo);
    return true;
}

Sequence* Sequence::clone() const
{
    if (_actions[0] == nullptr || _actions[1] == nullptr)
    {
        return nullptr;
    }
    return Sequence::create(_actions[0]->clone(), _actions[1]->clone(), nullptr);
}

Sequence* Sequence::reverse() const
{
    if (_actions[0] == nullptr || _actions[1] == nullptr)
    {
        return nullptr;
    }
    // Both the order and the children are reversed: A then B becomes reversed B, then reversed A.
    // A child without a reverse, such as a plain FadeTo, gives null here, and the new pair is then
    // refused.
    return Sequence::createWithTwoActions(_actions[1]->reverse(), _actions[0]->reverse());
}

bool Sequence::isDone() const
{
    // A finished instant at the end must have run before the sequence counts as done.
    if (_endsWithInstant)
    {
        return _done && _actions[1]->isDone();
    }
    return _done;
}

void Sequence::startWithTarget(Node* target)
{
    if (target == nullptr)
    {
        AXLOGE("{}Sequence::startWithTarget error: target is nullptr!\n");
        return;
    }
    if (_actions[0] == nullptr || _actions[1] == nullptr)
    {
        AXLOGE("{}Sequence::startWithTarget error: _actions[0] or _actions[1] is nullptr!\n");
        return;
    }
    // _split is the share of the progress that belongs to the first child: 1 second followed by 3
    // seconds gives 0.25. The test keeps a sequence of no length from dividing by zero.
    if (_duration > FLT_EPSILON)
    {
        float firstDuration = _actions[0]->getDuration();
        _split = firstDuration > FLT_EPSILON ? firstDuration / _duration : 0.0f;
    }
    ActionInterval::startWithTarget(target);
    // -1 means that neither child has been started in this run. The children are started by
    // update, so the second one reads the node as the first one left it.
    _last = -1;
}

void Sequence::stop()
{
    // Just the child in progress needs stopping, because update stops the one it leaves.
    if (_last != -1 && _actions[_last] != nullptr)
    {
        _actions[_last]->stop();
    }
    Action::stop();
}

void Sequence::update(float t)
{
    if (_actions[0] == nullptr || _actions[1] == nullptr)
    {
        return;
    }
    int found = 0;
    float newT = 0.0f;
    if (t < _split)
    {
        found = 0;
        // The progress is stretched to the child's own scale: with a split of 0.25, an overall 0.1
        // is 0.4 of the first child.
        newT = _split != 0.0f ? t / _split : 1.0f;
        if (_last == 1)
        {
            // Time went back into the first action: reset the second one.
            _actions[1]->update(0.0f);
            _actions[1]->stop();
        }
    }
    else
    {
        found = 1;
        // Likewise 0.5 overall is (0.5 - 0.25) / 0.75, a third of the second child. A split of 1
        // means that child has no length; it then goes straight to its end, which also avoids
        // dividing by zero.
        newT = _split == 1.0f ? 1.0f : (t - _split) / (1.0f - _split);
        if (_last == -1)
        {
            // The first action never ran (zero length, or skipped by a large step).
            _actions[0]->startWithTarget(_target);
            _actions[0]->update(1.0f);
            _actions[0]->stop();
        }
        else if (_last == 0)
        {
            // The last update of the first child may have been well short of its end, so it is
            // brought to 1 before the second child starts from the result.
            _actions[0]->update(1.0f);
            _actions[0]->stop();
        }
    }

    FiniteTimeAction* running = _actions[found];
    // A finished instant is never executed twice.
    if (found == _last && running->isDone())
    {
        return;
    }
    // A child is started only on entering it. After a step back in time this starts the first
    // child anew, once the second has been reset.
    if (found != _last)
    {
        running->startWithTarget(_target);
    }
    running->update(newT);
    _last = found;
}

// Spawn

Spawn* Spawn::createFromArguments(FiniteTimeAction* const* actions, size_t count)
{
    return actionCompositeFold<Spawn>(actions, count);
}

Spawn* Spawn::create(const Vector<FiniteTimeAction*>& arrayOfActions)
{
    auto* spawn = new Spawn();
    return actionCompositeFinish(spawn, spawn->init(arrayOfActions));
}

Spawn* Spawn::createWithTwoActions(FiniteTimeAction* action1, FiniteTimeAction* action2)
{
    auto* spawn = new Spawn();
    return actionCompositeFinish(spawn, spawn->initWithTwoActions(action1, action2));
}

Spawn::~Spawn()
{
    releaseHeld(_one);
    releaseHeld(_two);
}

Action* Spawn::heldAction(size_t index) const
{
    return actionCompositePick(index, _one, _two);
}

bool Spawn::init(const Vector<FiniteTimeAction*>& arrayOfActions)
{
    return actionCompositeInitFromList(this, arrayOfActions);
}

bool Spawn::initWithTwoActions(FiniteTimeAction* action1, FiniteTimeAction* action2)
{
    if (action1 == nullptr || action2 == nullptr)
    {
        AXLOGE("{}Spawn::initWithTwoActions error: action is nullptr!\n");
        return false;
    }
    float d1 = action1->getDuration();
    float d2 = action2->getDuration();

    // Both children receive the same progress, so they must be equally long. For 1 and 3 seconds
    // the first is wrapped in a sequence with a delay of 2 seconds, and both then last 3.
    FiniteTimeAction* one = action1;
    FiniteTimeAction* two = action2;
    if (d2 < d1)
    {
        two = Sequence::createWithTwoActions(action2, DelayTime::create(d1 - d2));
    }
    else if (d2 > d1)
    {
        one = Sequence::createWithTwoActions(action1, DelayTime::create(d2 - d1));
    }
    // The wrapping sequence can itself be refused and be null, hence the test before holding.
    if (one == nullptr || two == nullptr || !holdActions(_one, one, _two, two, "Spawn::initWithTwoActions"))
    {
        return false;
    }
    initWithDuration(std::max(d1, d2));
    return true;
}

Spawn* Spawn::clone() const
{
    if (_one == nullptr || _two == nullptr)
    {
        return nullptr;
    }
    return Spawn::createWithTwoActions(_one->clone(), _two->clone());
}

Spawn* Spawn::reverse() const
{
    if (_one == nullptr || _two == nullptr)
    {
        return nullptr;
    }
    // A padded child is a sequence, so its reverse puts the delay first: the 1 second action of a
    // 3 second spawn waits 2 seconds and then runs backwards, a true mirror in time.
    return Spawn::createWithTwoActions(_one->reverse(), _two->reverse());
}

void Spawn::startWithTarget(Node* target)
{
    if (target == nullptr)
    {
        AXLOGE("{}Spawn::startWithTarget error: target is nullptr!\n");
        return;
    }
    if (_one == nullptr || _two == nullptr)
    {
        AXLOGE("{}Spawn::startWithTarget error: _one or _two is nullptr!\n");
        return;
    }
    ActionInterval::startWithTarget(target);
    // Unlike in a sequence, both children start at once and both read the node before either has
    // changed it.
    _one->startWithTarget(target);
    _two->startWithTarget(target);
}

void Spawn::stop()
{
    if (_one != nullptr)
    {
        _one->stop();
    }
    if (_two != nullptr)
    {
        _two->stop();
    }
    Action::stop();
}

void Spawn::update(float t)
{
    if (_one != nullptr)
    {
        _one->update(t);
    }
    if (_two != nullptr)
    {
        _two->update(t);
    }
}

// Repeat

Repeat* Repeat::create(FiniteTimeAction* action, unsigned int times)
{
    auto* repeat = new Repeat();
    return actionCompositeFinish(repeat, repeat->initWithAction(action, times));
}

Repeat::~Repeat()
{
    releaseHeld(_innerAction);
}

Action* Repeat::heldAction(size_t index) const
{
    return index == 0 ? _innerAction : nullptr;
}

bool Repeat::initWithAction(FiniteTimeAction* action, unsigned int times)
{
    if (action == nullptr)
    {
        return false;
    }
    // A whole that no float counts would make every inner run take no share of it: each update
    // would then run them all, and a few such repeats nested would run for ever.
    const float duration = static_cast<float>(times) * action->getDuration();
    if (!std::isfinite(duration))
    {
        AXLOGE(
            "{}Repeat::initWithAction: refused {} runs of the action tag {} in the repeat tag {}: they would "
            "last {} seconds; expected a finite duration\n",
            times, action->getTag(), getTag(), duration);
        return false;
    }
    if (!holdAction(_innerAction, action, "Repeat::initWithAction"))
    {
        return false;
    }
    initWithDuration(duration);
    _times = times;
    // Remembered so that update does not send partial progress to an instant.
    _actionInstant = actionCompositeIsInstant(action);
    _total = 0;
    return true;
}

void Repeat::setInnerAction(FiniteTimeAction* action)
{
    holdAction(_innerAction, action, "Repeat::setInnerAction");
}

Repeat* Repeat::clone() const
{
    if (_innerAction == nullptr)
    {
        return nullptr;
    }
    return Repeat::create(_innerAction->clone(), _times);
}

Repeat* Repeat::reverse() const
{
    if (_innerAction == nullptr)
    {
        return nullptr;
    }
    return Repeat::create(_innerAction->reverse(), _times);
}

bool Repeat::isDone() const
{
    // Completed runs decide, not elapsed time. Zero times is therefore done from the start, and a
    // repeat of no length is not done until update has counted its runs.
    return _total == _times;
}

void Repeat::startWithTarget(Node* target)
{
    if (_innerAction == nullptr)
    {
        return;
    }
    _total = 0;
    // The overall progress at which the first run ends: 4 runs of 0.5 seconds last 2 seconds, so
    // this is 0.25.
    _nextDt = _innerAction->getDuration() / _duration;
    // Runs of zero length (an instant, or a zero-length action) all end at progress 0:
    // the first update completes every one of them. Without this the ratio is 0 / 0 and
    // no run ever completes, so the repeat would never finish.
    if (_times > 0 && std::isnan(_nextDt))
    {
        _nextDt = 0.0f;
    }
    ActionInterval::startWithTarget(target);
    _innerAction->startWithTarget(target);
}

void Repeat::stop()
{
    if (_innerAction != nullptr)
    {
        _innerAction->stop();
    }
    Action::stop();
}

void Repeat::update(float t)
{
    if (_innerAction == nullptr)
    {
        return;
    }
    // Share of the whole that one inner run takes.
    float share = _innerAction->getDuration() / _duration;
    if (_times > 0 && std::isnan(share))
    {
        share = 0.0f;
    }
    if (t >= _nextDt)
    {
        // Completes every run whose end has been passed, so a large step skips none. With 4 runs
        // and a share of 0.25, a jump to 0.6 finishes two runs and leaves _nextDt at 0.75.
        while (_total < _times)
        {
            _innerAction->update(1.0f);
            ++_total;
            _innerAction->stop();
            // Restarting lets the action read the node again, so relative changes such as TintBy
            // add up from run to run.
            _innerAction->startWithTarget(_target);
            _nextDt = share * static_cast<float>(_total + 1);
            if (t < _nextDt)
            {
                break;
            }
        }
        // The final run is completed exactly at the end.
        if (std::fabs(t - 1.0f) < FLT_EPSILON && _total < _times)
        {
            _innerAction->update(1.0f);
            ++_total;
        }
        // An instant has done its work in the loop and has no progress between runs.
        if (!_actionInstant)
        {
            if (_total == _times)
            {
                // The loop starts the action once more even after the last run, and this ends that
                // extra start.
                _innerAction->stop();
            }
            else
            {
                // Progress within the current run, in the run's own scale.
                _innerAction->update((t - (_nextDt - share)) / share);
            }
        }
    }
    else
    {
        // No run has ended since the last update, so the fraction is the progress within the
        // current one: 0.3 of 4 runs is 1.2, which gives 0.2.
        _innerAction->update(std::fmod(t * static_cast<float>(_times), 1.0f));
    }
}

// RepeatForever

RepeatForever* RepeatForever::create(ActionInterval* action)
{
    auto* repeat = new RepeatForever();
    return actionCompositeFinish(repeat, repeat->initWithAction(action));
}

RepeatForever::~RepeatForever()
{
    releaseHeld(_innerAction);
}

Action* RepeatForever::heldAction(size_t index) const
{
    return index == 0 ? _innerAction : nullptr;
}

bool RepeatForever::initWithAction(ActionInterval* action)
{
    if (action == nullptr)
    {
        AXLOGE("{}RepeatForever::initWithAction error:action is nullptr!\n");
        return false;
    }
    // No duration is set on the repeat itself; step asks the held action for its length instead.
    return holdAction(_innerAction, action, "RepeatForever::initWithAction");
}

void RepeatForever::setInnerAction(ActionInterval* action)
{
    holdAction(_innerAction, action, "RepeatForever::setInnerAction");
}

RepeatForever* RepeatForever::clone() const
{
    if (_innerAction == nullptr)
    {
        return nullptr;
    }
    return RepeatForever::create(_innerAction->clone());
}

RepeatForever* RepeatForever::reverse() const
{
    if (_innerAction == nullptr)
    {
        return nullptr;
    }
    return RepeatForever::create(_innerAction->reverse());
}

bool RepeatForever::isDone() const
{
    // Nothing inside ends this action, so it runs until it is stopped from outside.
    return false;
}

void RepeatForever::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (_innerAction != nullptr)
    {
        _innerAction->startWithTarget(target);
    }
}

void RepeatForever::step(float dt)
{
    if (_innerAction == nullptr)
    {
        return;
    }
    _innerAction->step(dt);
    float innerDuration = _innerAction->getDuration();
    // An action of no length is never restarted here, which also keeps the remainder below from
    // dividing by zero.
    if (_innerAction->isDone() && innerDuration > 0.0f)
    {
        float diff = _innerAction->getElapsed() - innerDuration;
        // For a 2 second action an elapsed 2.5 carries 0.5 into the next run, which keeps the
        // rhythm steady. At 7 the overrun of 5 is cut to 1, and the whole runs in between are not
        // played.
        if (diff > innerDuration)
        {
            diff = std::fmod(diff, innerDuration);
        }
        _innerAction->startWithTarget(_target);
        // The first step after a start ignores its time; the overrun goes in the second.
        _innerAction->step(0.0f);
        _innerAction->step(diff);
    }
}

// Empty because the held action is driven by seconds in step, not by progress.
void RepeatForever::update(float /*t*/) {}

// ReverseTime

ReverseTime* ReverseTime::create(FiniteTimeAction* action)
{
    auto* reverse = new ReverseTime();
    // Working on a clone keeps the caller's action free to run on its own. A null argument is
    // passed on, so that initWithAction logs it and create returns null.
    return actionCompositeFinish(reverse,
                                 reverse->initWithAction(action != nullptr ? action->clone() : nullptr));
}

ReverseTime::~ReverseTime()
{
    releaseHeld(_other);
}

Action* ReverseTime::heldAction(size_t index) const
{
    return index == 0 ? _other : nullptr;
}

bool ReverseTime::initWithAction(FiniteTimeAction* action)
{
    if (action == nullptr || action == _other)
    {
        AXLOGE("{}ReverseTime::initWithAction error: action is null or action equal to _other\n");
        return false;
    }
    if (!holdAction(_other, action, "ReverseTime::initWithAction"))
    {
        return false;
    }
    initWithDuration(action->getDuration());
    return true;
}

ReverseTime* ReverseTime::clone() const
{
    if (_other == nullptr)
    {
        return nullptr;
    }
    // The held action is passed as it is, because create makes the clone.
    return ReverseTime::create(_other);
}

ActionInterval* ReverseTime::reverse() const
{
    if (_other == nullptr)
    {
        return nullptr;
    }
    FiniteTimeAction* copy = _other->clone();
    // Reversing twice gives the original action back as a copy. One that is not an interval is
    // wrapped in a sequence, since the return type demands an interval.
    if (auto* interval = dynamic_cast<ActionInterval*>(copy))
    {
        return interval;
    }
    return Sequence::create(copy, nullptr);
}

void ReverseTime::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (_other != nullptr)
    {
        _other->startWithTarget(target);
    }
}

void ReverseTime::stop()
{
    if (_other != nullptr)
    {
        _other->stop();
    }
    Action::stop();
}

void ReverseTime::update(float t)
{
    if (_other != nullptr)
    {
        // At progress 0 the held action gets 1 and jumps to its end, and at 0.25 it gets 0.75. Its
        // starting values are still those read when it was started.
        _other->update(1.0f - t);
    }
}

// TargetedAction

TargetedAction* TargetedAction::create(Node* target, FiniteTimeAction* action)
{
    auto* targeted = new TargetedAction();
    return actionCompositeFinish(targeted, targeted->initWithTarget(target, action));
}

TargetedAction::~TargetedAction()
{
    actionCompositeDropNode(_forcedTarget);
    releaseHeld(_action);
}

Action* TargetedAction::heldAction(size_t index) const
{
    return index == 0 ? _action : nullptr;
}

bool TargetedAction::initWithTarget(Node* target, FiniteTimeAction* action)
{
    // Without an action there is nothing to run and no duration to take.
    if (action == nullptr)
    {
        return false;
    }
    // The action is held before the node is assigned, so a refusal leaves the node's reference
    // count unchanged.
    if (!holdAction(_action, action, "TargetedAction::initWithTarget"))
    {
        return false;
    }
    initWithDuration(action->getDuration());
    actionCompositeAssignNode(_forcedTarget, target);
    return true;
}

void TargetedAction::setForcedTarget(Node* forcedTarget)
{
    // The node is handed over only in startWithTarget, so an action already running stays with the
    // earlier node until the next start.
    actionCompositeAssignNode(_forcedTarget, forcedTarget);
}

TargetedAction* TargetedAction::clone() const
{
    if (_action == nullptr)
    {
        return nullptr;
    }
    // The action is copied but the node is shared, so the copy works on the same node, as does the
    // reverse.
    return TargetedAction::create(_forcedTarget, _action->clone());
}

TargetedAction* TargetedAction::reverse() const
{
    if (_action == nullptr)
    {
        return nullptr;
    }
    return TargetedAction::create(_forcedTarget, _action->reverse());
}

void TargetedAction::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (_action != nullptr)
    {
        // The held action gets the forced node, while the base keeps the node this action was
        // started with.
        _action->startWithTarget(_forcedTarget);
    }
}

void TargetedAction::stop()
{
    if (_action != nullptr)
    {
        _action->stop();
    }
}

void TargetedAction::update(float t)
{
    if (_action != nullptr)
    {
        _action->update(t);
    }
}

} // namespace ax
