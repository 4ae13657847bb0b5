/*
 * Keeps the graph of actions that hold other actions free of loops and within its depth and span
 * limits, and implements Speed, which scales the frame time of one inner action. Each action
 * caches its own depth and span and lists its holders as raw back links. The header's holdAction
 * asks refuseToHold, which searches up those links, then writes the slot and calls relinkHeld,
 * which updates the links and recounts upwards; if the span grew too large, it links the old value
 * back. A slot changed any other way would leave links and counts stale.
 */
#include "engine/2d/Action.h"

#include "engine/2d/ActionInterval.h"
#include "engine/2d/Node.h"
#include "engine/base/Log.h"

#include <cxxabi.h>
#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <typeinfo>
#include <unordered_map>

namespace ax
{

namespace
{

// "Sequence tag 3": the class and tag that a refusal names.
std::string actionLinkLabel(const Action* action)
{
    // Dereferencing gives the dynamic class, not Action. The demangled text is copied into name
    // before it is freed; if demangling fails, the mangled name is used.
    const char* mangled = typeid(*action).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled != nullptr) ? demangled : mangled;
    std::free(demangled);
    if (name.rfind("ax::", 0) == 0)
        name.erase(0, 4);
    return fmt::format("{} tag {}", name, action->getTag());
}

} // namespace

Action::~Action() = default;

// The first nullptr ends the count in refreshNesting, so an override must not list an empty slot
// before a filled one.
Action* Action::heldAction(size_t /*index*/) const
{
    return nullptr;
}

bool Action::refuseToHold(const Action* value, std::string_view operation) const
{
    // Emptying a slot can neither close a loop nor deepen anything.
    if (value == nullptr)
        return false;
    if (value == this)
    {
        AXLOGE("{}{}: refused {} as an action it holds: an action cannot hold itself\n", operation,
               actionLinkLabel(this));
        return true;
    }
    // What holds this action (a fresh one has no holders) is all that `value` could lead
    // back to; the longest way up from here is how much deeper the holders become.
    auto refuseLoop = [&]
    {
        AXLOGE("{}{}: refused {}: it holds {} already, which would then hold itself; expected an action that "
               "does not hold it\n",
               operation, actionLinkLabel(value), actionLinkLabel(this));
        return true;
    };
    // Up a single line of holders first: a chain nested from the outside in costs no more.
    uint32_t above = 0;
    const Action* start = this;
    // This walk ends because the links hold no loop, which is the rule this method keeps.
    while (start->_holders.size() == 1)
    {
        start = start->_holders[0];
        if (start == value)
            return refuseLoop();
        ++above;
    }
    if (!start->_holders.empty())
    {
        const uint32_t below = above;
        std::vector<const Action*> pending{start};
        // First pass: collects each action above start once and counts in waits the links that
        // reach it from below. A holder with the same action in two slots counts twice here and is
        // counted down twice in the second pass.
        std::unordered_map<const Action*, uint32_t> waits{{start, 0}};
        for (size_t i = 0; i < pending.size(); ++i)
            for (size_t h = 0; h < pending[i]->_holders.size(); ++h)
            {
                const Action* holder = pending[i]->_holders[h];
                if (holder == value)
                    return refuseLoop();
                auto [entry, added] = waits.try_emplace(holder, 0);
                ++entry->second;
                if (added)
                    pending.push_back(holder);
            }
        // Longest path up, each holder taken once every action it holds below here is done.
        std::unordered_map<const Action*, uint32_t> distance{{start, below}};
        // Suppose A and B both hold start, and B also holds A. B waits for two links, so it is
        // taken after A and gets distance 2 by way of A, not the 1 of its direct link.
        std::vector<const Action*> ready{start};
        while (!ready.empty())
        {
            const Action* current = ready.back();
            ready.pop_back();
            const uint32_t next = distance[current] + 1;
            for (size_t h = 0; h < current->_holders.size(); ++h)
            {
                const Action* holder = current->_holders[h];
                uint32_t& best = distance[holder];
                best = std::max(best, next);
                above = std::max(above, best);
                if (--waits[holder] == 0)
                    ready.push_back(holder);
            }
        }
    }
    // This is the depth the topmost holder would reach: with 2 levels above this action and a
    // value that nests 3 deep, 2 + 1 + 3 = 6. Exactly MAX_NESTING still passes.
    const uint64_t deepest = uint64_t{above} + 1 + value->_nesting;
    if (deepest > MAX_NESTING)
    {
        AXLOGE("{}{}: refused {}: it nests {} actions deep, which would put {} and what holds it {} deep; at "
               "most "
               "{} are allowed\n",
               operation, actionLinkLabel(value), value->_nesting, actionLinkLabel(this), deepest,
               MAX_NESTING);
        return true;
    }
    return false;
}

// The slot must already hold the new value, since the recount reads it through heldAction.
// Swapping the two arguments undoes a link.
bool Action::relinkHeld(Action* old, Action* value)
{
    if (old != nullptr)
        old->forgetHolder(this);
    if (value != nullptr)
        value->_holders.push_back(this);
    return refreshNesting();
}

void Action::reportSpan(const Action* value, std::string_view operation) const
{
    AXLOGE("{}{}: refused {}: held by {}, it would make an action that a clone copies into more than {} "
           "actions\n",
           operation, value ? actionLinkLabel(value) : std::string("nothing"), actionLinkLabel(this),
           MAX_SPAN);
}

void Action::forgetHolder(const Action* holder)
{
    // Only the back link goes; this action's own counts depend on what it holds, not on who holds
    // it.
    _holders.erase(holder);
}

void Action::HolderList::push_back(Action* holder)
{
    if (_first == nullptr)
    {
        _first = holder;
        return;
    }
    if (!_more)
        _more = std::make_unique<std::vector<Action*>>();
    _more->push_back(holder);
}

void Action::HolderList::erase(const Action* holder)
{
    if (_first == nullptr)
        return;
    if (_first == holder)
    {
        // An entry from the overflow list moves into _first, because empty() and size() take a
        // null _first to mean no holders. The order of holders is not kept.
        if (_more && !_more->empty())
        {
            _first = _more->back();
            _more->pop_back();
        }
        else
        {
            _first = nullptr;
        }
        return;
    }
    if (!_more)
        return;
    auto found = std::find(_more->begin(), _more->end(), holder);
    // Takes out one entry only: a holder with this action in two slots is listed twice and still
    // holds it through the other.
    if (found != _more->end())
        _more->erase(found);
}

// Recounts this action from what it holds, then its holders, upwards until the counts stop
// changing. A leaf has nesting 0 and span 1; a pair holding that leaf twice has nesting 1 and span
// 1 + 1 + 1 = 3.
bool Action::refreshNesting()
{
    bool fits = true;
    std::vector<Action*> stale{this};
    while (!stale.empty())
    {
        Action* current = stale.back();
        stale.pop_back();
        uint32_t nesting = 0;
        uint64_t span = 1;
        for (size_t i = 0;; ++i)
        {
            const Action* held = current->heldAction(i);
            if (held == nullptr)
                break;
            nesting = std::max(nesting, held->_nesting + 1);
            span += held->_span;
        }
        // Kept just past the bound, so that an undo finds every count as it was.
        const auto clamped = static_cast<uint32_t>(std::min<uint64_t>(span, uint64_t{MAX_SPAN} + 1));
        // Tested before the unchanged check, so an action already past the bound still reports
        // failure. The walk goes on after a failure, which keeps the counts above consistent for
        // the undo.
        if (clamped > MAX_SPAN)
            fits = false;
        if (nesting == current->_nesting && clamped == current->_span)
            continue;
        current->_nesting = nesting;
        current->_span = clamped;
        for (size_t h = 0; h < current->_holders.size(); ++h)
            stale.push_back(current->_holders[h]);
    }
    return fits;
}

std::string Action::getDescription() const
{
    return fmt::format("<Action | Tag = {}", _tag);
}

Action* Action::reverse() const
{
    return nullptr;
}

bool Action::isDone() const
{
    return true;
}

void Action::startWithTarget(Node* target)
{
    _originalTarget = target;
    _target = target;
}

void Action::setTarget(Node* target)
{
    _target = target;
}

void Action::setOriginalTarget(Node* originalTarget)
{
    _originalTarget = originalTarget;
}

void Action::stop()
{
    _target = nullptr;
}

void Action::step(float /*dt*/) {}

void Action::update(float /*t*/) {}

FiniteTimeAction* FiniteTimeAction::reverse() const
{
    return nullptr;
}

Speed* Speed::create(ActionInterval* action, float speed)
{
    auto* result = new Speed();
    if (!result->initWithAction(action, speed))
    {
        // Init fails for a null action or a refused one, such as one already nested 10,000 deep.
        // The slot is then still empty, so the destructor has nothing to release.
        delete result;
        return nullptr;
    }
    result->autorelease();
    return result;
}

Speed::~Speed()
{
    // Without this the inner action would keep a raw back link to a destroyed holder.
    releaseHeld(_innerAction);
}

Action* Speed::heldAction(size_t index) const
{
    return index == 0 ? _innerAction : nullptr;
}

bool Speed::initWithAction(ActionInterval* action, float speed)
{
    // Checked here because holdAction accepts null as a request to empty the slot.
    if (action == nullptr)
    {
        AXLOGE("{}Speed::initWithAction error: action is nullptr!\n");
        return false;
    }
    if (!holdAction(_innerAction, action, "Speed::initWithAction"))
    {
        return false;
    }
    // Set only once the action is held, so a refused init leaves the speed as it was.
    _speed = speed;
    return true;
}

void Speed::setInnerAction(ActionInterval* action)
{
    // Null empties the slot. After a refusal the old action stays, and the log line is the only
    // sign of it.
    holdAction(_innerAction, action, "Speed::setInnerAction");
}

Speed* Speed::clone() const
{
    if (_innerAction == nullptr)
    {
        return nullptr;
    }
    // The inner action is cloned as well, so the copy shares no running state with this one.
    return Speed::create(_innerAction->clone(), _speed);
}

Speed* Speed::reverse() const
{
    if (_innerAction == nullptr)
    {
        return nullptr;
    }
    // The factor stays the same; only the inner action is reversed. If that has no reverse, create
    // gets null and returns nullptr.
    return Speed::create(_innerAction->reverse(), _speed);
}

bool Speed::isDone() const
{
    // Without an inner action there is nothing left to run.
    return _innerAction == nullptr || _innerAction->isDone();
}

void Speed::startWithTarget(Node* target)
{
    if (target == nullptr || _innerAction == nullptr)
    {
        AXLOGE("{}Speed::startWithTarget error: target({}) or _innerAction({}) is nullptr!\n",
               static_cast<const void*>(target), static_cast<const void*>(_innerAction));
        return;
    }
    // Both targets are recorded here before the inner action starts on the same node; the early
    // return above leaves them unchanged.
    Action::startWithTarget(target);
    _innerAction->startWithTarget(target);
}

void Speed::stop()
{
    if (_innerAction != nullptr)
    {
        _innerAction->stop();
    }
    Action::stop();
}

void Speed::step(float dt)
{
    if (_innerAction != nullptr)
    {
        // At speed 2 a frame of 0.016 s advances the inner action by 0.032 s; at speed 0 it is
        // stepped with no time.
        _innerAction->step(dt * _speed);
    }
}

} // namespace ax
