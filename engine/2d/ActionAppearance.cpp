/*
 * Turns an action's progress into opacity, colour, visibility or a plain number, and writes it to
 * the target node or hands it to a callback. The node actions record the node's present look in
 * startWithTarget, and update works from that record and the progress alone, so errors do not
 * build up from one update to the next and a start must come before the updates. Fades and tints
 * share one conversion from float to byte. Reversed fades also form a retained chain, which is
 * read when a fade starts, guarded against loops when a link is set and taken apart in the
 * destructor.
 */
#include "engine/2d/ActionAppearance.h"

#include "engine/2d/ActionFactory.h"
#include "engine/2d/Node.h"
#include "engine/base/Log.h"

#include <cmath>
#include <utility>

namespace ax
{

namespace
{

// Truncates toward zero and keeps the low 8 bits. Eased progress can leave [0, 1], so the
// value is reduced in double first: a float past the int range must not reach a cast.
uint8_t actionAppearanceLowByte(float value)
{
    // The remainder of an infinity or a NaN is NaN, which no integer cast may receive, so such
    // values end here as 0.
    if (!std::isfinite(value))
        return 0;
    // The sign survives both calls and the result lies strictly between -256 and 256: 300.7
    // becomes 300 and then 44, while -10.5 becomes -10.
    double whole = std::fmod(std::trunc(static_cast<double>(value)), 256.0);
    // The step through int matters for negative values: casting -10 from int to a byte wraps to
    // 246, but a direct cast from a negative floating value is undefined.
    return static_cast<uint8_t>(static_cast<int>(whole));
}

// FadeIn and FadeOut each hold the fade they were reversed from and build the other kind as
// their own reverse.
template <class Opposite, class Self>
FadeTo* actionAppearanceOpposite(const Self* self, float duration)
{
    Opposite* action = Opposite::create(duration);
    // The link is what lets the new fade find the opacity to return to. Holding the source changes
    // its reference count, so the const of the calling reverse() has to be cast away.
    if (action)
        action->setReverseAction(const_cast<Self*>(self));
    return action;
}

} // namespace

// FadeTo

FadeTo::~FadeTo()
{
    // Each fade of the chain that only this link keeps hands its own link on before it goes.
    FadeTo* next = _reverseAction;
    // Cleared first, so that while the loop releases fades this one no longer points at any of
    // them.
    _reverseAction = nullptr;
    while (next != nullptr)
    {
        --next->_reverseHolders;
        FadeTo* after = nullptr;
        // A count of 1 means the release below destroys this fade. Taking its link first leaves
        // its own destructor nothing to walk, so a chain of a thousand fades needs no nested
        // destructor calls. A fade with other owners keeps its link and the loop stops there.
        if (next->getReferenceCount() == 1)
            std::swap(after, next->_reverseAction);
        next->release();
        next = after;
    }
}

void FadeTo::holdReverse(FadeTo* action, std::string_view operation)
{
    // Setting the same link again must leave both the reference count and _reverseHolders as they
    // are.
    if (action == _reverseAction)
        return;
    if (action == this)
    {
        AXLOGE("{}{}: refused the fade tag {} as its own reverse: a fade cannot hold itself\n", operation,
               _tag);
        return;
    }
    // A loop can close only if some fade already leads to this one, so the walk is skipped when
    // nobody holds it. That is the case for a fade fresh from create, which keeps repeated
    // reversing cheap.
    if (action != nullptr && _reverseHolders != 0)
        for (const FadeTo* below = action; below != nullptr; below = below->_reverseAction)
            if (below == this)
            {
                AXLOGE("{}{}: refused the fade tag {} as the reverse of fade tag {}: it holds that fade "
                       "already, which would then hold itself\n",
                       operation, action->getTag(), _tag);
                return;
            }
    // The new fade is retained before the old one is released, because the old one may be the last
    // owner of the new one. _reverseHolders must move together with the links, as the loop check
    // relies on it.
    if (action != nullptr)
    {
        action->retain();
        ++action->_reverseHolders;
    }
    FadeTo* old = _reverseAction;
    _reverseAction = action;
    if (old != nullptr)
    {
        --old->_reverseHolders;
        old->release();
    }
}

FadeTo* FadeTo::create(float duration, uint8_t opacity)
{
    return makeIntervalAction<FadeTo>(duration, opacity);
}

bool FadeTo::initWithDuration(float duration, uint8_t opacity)
{
    ActionInterval::initWithDuration(duration);
    _toOpacity = opacity;
    return true;
}

FadeTo* FadeTo::clone() const
{
    return FadeTo::create(_duration, _toOpacity);
}

FadeTo* FadeTo::reverse() const
{
    // An absolute opacity has no opposite, so the result is null. A Sequence or Spawn that is
    // reversed with this fade inside cannot be built either and gives null too.
    return nullptr;
}

void FadeTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    // The starting opacity is taken here and not at creation, so the fade begins from whatever the
    // node shows when its turn comes. A reversed fade later reads this value through
    // getFromOpacity.
    if (target)
        _fromOpacity = target->getOpacity();
}

void FadeTo::update(float time)
{
    if (!_target)
        return;
    // The subtraction is done in float, so fading down gives a negative difference: from 255 to 0
    // at progress 0.5 the value is 127.5, stored as 127.
    float value = (static_cast<float>(_toOpacity) - static_cast<float>(_fromOpacity)) * time +
                  static_cast<float>(_fromOpacity);
    _target->setOpacity(actionAppearanceLowByte(value));
}

// FadeIn

FadeIn* FadeIn::create(float duration)
{
    return makeIntervalAction<FadeIn>(duration, static_cast<uint8_t>(255));
}

FadeIn* FadeIn::clone() const
{
    // Only the duration is copied. The new fade has no reverse link and therefore aims at 255.
    return FadeIn::create(_duration);
}

FadeTo* FadeIn::reverse() const
{
    return actionAppearanceOpposite<FadeOut>(this, _duration);
}

void FadeIn::startWithTarget(Node* target)
{
    // Read at start because the linked fade learns its opacity only when it starts itself. If a
    // FadeOut began at 200, its reverse ends at 200 instead of 255. The base start then records
    // where this run begins.
    _toOpacity = _reverseAction ? _reverseAction->getFromOpacity() : 255;
    FadeTo::startWithTarget(target);
}

void FadeIn::setReverseAction(FadeTo* action)
{
    holdReverse(action, "FadeIn::setReverseAction");
}

// FadeOut

FadeOut* FadeOut::create(float duration)
{
    return makeIntervalAction<FadeOut>(duration, static_cast<uint8_t>(0));
}

FadeOut* FadeOut::clone() const
{
    return FadeOut::create(_duration);
}

FadeTo* FadeOut::reverse() const
{
    return actionAppearanceOpposite<FadeIn>(this, _duration);
}

void FadeOut::startWithTarget(Node* target)
{
    // Mirrors FadeIn: a linked FadeIn that began at opacity 40 makes this fade end at 40, and
    // without a link it ends at 0.
    _toOpacity = _reverseAction ? _reverseAction->getFromOpacity() : 0;
    FadeTo::startWithTarget(target);
}

void FadeOut::setReverseAction(FadeTo* action)
{
    holdReverse(action, "FadeOut::setReverseAction");
}

// TintTo

TintTo* TintTo::create(float duration, uint8_t red, uint8_t green, uint8_t blue)
{
    return makeIntervalAction<TintTo>(duration, red, green, blue);
}

TintTo* TintTo::create(float duration, const Color3B& color)
{
    return create(duration, color.r, color.g, color.b);
}

bool TintTo::initWithDuration(float duration, uint8_t red, uint8_t green, uint8_t blue)
{
    ActionInterval::initWithDuration(duration);
    _to = Color3B(red, green, blue);
    return true;
}

TintTo* TintTo::clone() const
{
    return TintTo::create(_duration, _to);
}

TintTo* TintTo::reverse() const
{
    // Null, as for FadeTo: a fixed colour does not tell which colour to go back to.
    return nullptr;
}

void TintTo::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target)
        _from = target->getColor();
}

void TintTo::update(float time)
{
    if (!_target)
        return;
    auto channel = [time](uint8_t to, uint8_t from)
    {
        // Each channel moves on its own from the recorded colour: from 100 to 200 at progress 0.25
        // gives 125.
        float value = (static_cast<float>(to) - static_cast<float>(from)) * time + static_cast<float>(from);
        return actionAppearanceLowByte(value);
    };
    _target->setColor(Color3B(channel(_to.r, _from.r), channel(_to.g, _from.g), channel(_to.b, _from.b)));
}

// TintBy

TintBy* TintBy::create(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue)
{
    return makeIntervalAction<TintBy>(duration, deltaRed, deltaGreen, deltaBlue);
}

bool TintBy::initWithDuration(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue)
{
    ActionInterval::initWithDuration(duration);
    _deltaR = deltaRed;
    _deltaG = deltaGreen;
    _deltaB = deltaBlue;
    return true;
}

TintBy* TintBy::clone() const
{
    return TintBy::create(_duration, _deltaR, _deltaG, _deltaB);
}

TintBy* TintBy::reverse() const
{
    // The negation is done in int: -(-32768) has no 16-bit value and keeps its low bits.
    return TintBy::create(_duration, static_cast<int16_t>(-static_cast<int>(_deltaR)),
                          static_cast<int16_t>(-static_cast<int>(_deltaG)),
                          static_cast<int16_t>(-static_cast<int>(_deltaB)));
}

void TintBy::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (!target)
        return;
    const Color3B& color = target->getColor();
    // The bytes are widened to 16 bits to match the signed deltas they are added to.
    _fromR = color.r;
    _fromG = color.g;
    _fromB = color.b;
}

void TintBy::update(float time)
{
    if (!_target)
        return;
    // The change is scaled by progress and added to the recorded channel, never to the current
    // one: from 100 with a delta of -40, progress 0.5 gives 80. A sum of 300 would be stored as
    // 44.
    auto channel = [time](int16_t delta, int16_t from)
    { return actionAppearanceLowByte(static_cast<float>(delta) * time + static_cast<float>(from)); };
    _target->setColor(Color3B(channel(_deltaR, _fromR), channel(_deltaG, _fromG), channel(_deltaB, _fromB)));
}

// Blink

Blink* Blink::create(float duration, int blinks)
{
    return makeIntervalAction<Blink>(duration, blinks);
}

bool Blink::initWithDuration(float duration, int blinks)
{
    if (blinks < 0)
    {
        AXLOGE("{}Blink::initWithDuration error:blinks should be >= 0\n");
        return false;
    }
    ActionInterval::initWithDuration(duration);
    _times = blinks;
    return true;
}

Blink* Blink::clone() const
{
    return Blink::create(_duration, _times);
}

Blink* Blink::reverse() const
{
    // Equal to clone: the reversed blink also begins each slice hidden instead of mirroring the
    // pattern.
    return Blink::create(_duration, _times);
}

void Blink::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    if (target)
        _originalState = target->isVisible();
}

void Blink::stop()
{
    // Blinking may end in a hidden half, so the recorded visibility is put back, and before the
    // base stop because this needs _target.
    if (_target)
        _target->setVisible(_originalState);
    ActionInterval::stop();
}

void Blink::update(float time)
{
    // At progress 1 the remainder can be 0, which counts as hidden, so a blink that is already
    // done leaves the node alone.
    if (!_target || isDone())
        return;
    // With no blinks the slice is infinite and the node stays hidden.
    float slice = 1.0f / static_cast<float>(_times);
    // Finds the position inside the current slice. With 2 blinks a slice is 0.5: progress 0.6
    // leaves 0.1, under 0.25 and hidden, while 0.8 leaves 0.3 and is visible.
    float m = static_cast<float>(std::fmod(static_cast<double>(time), static_cast<double>(slice)));
    _target->setVisible(m > slice * 0.5f);
}

// ActionFloat

ActionFloat* ActionFloat::create(float duration, float from, float to, ActionFloatCallback callback)
{
    return makeIntervalAction<ActionFloat>(duration, from, to, std::move(callback));
}

bool ActionFloat::initWithDuration(float duration, float from, float to, ActionFloatCallback callback)
{
    ActionInterval::initWithDuration(duration);
    _from = from;
    _to = to;
    _callback = std::move(callback);
    return true;
}

ActionFloat* ActionFloat::clone() const
{
    return ActionFloat::create(_duration, _from, _to, _callback);
}

ActionFloat* ActionFloat::reverse() const
{
    // Swapping the ends is enough to run backwards; the callback is copied, so both actions own
    // one.
    return ActionFloat::create(_duration, _to, _from, _callback);
}

void ActionFloat::startWithTarget(Node* target)
{
    ActionInterval::startWithTarget(target);
    _delta = _to - _from;
}

void ActionFloat::update(float time)
{
    if (!_target)
        return;
    // Counting back from the end makes progress 1 give exactly _to. From 10 to 20 at progress 0.25
    // the callback gets 20 - 0.75 * 10 = 12.5.
    if (_callback)
        _callback(_to - (1.0f - time) * _delta);
}

} // namespace ax
