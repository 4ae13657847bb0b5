#pragma once

#include "engine/2d/ActionInterval.h"
#include "engine/base/Color.h"

#include <cstdint>
#include <functional>
#include <string_view>

namespace ax
{

class Node;

// Interval actions that change how a node looks: opacity, colour, visibility, and a
// general tween that hands an interpolated number to a function.
//
// - Opacity and colour are computed in float and truncated; only the low 8 bits are kept,
//   so a TintBy past 255 or below 0 wraps around.
// - A FadeIn and the FadeOut made by its reverse (and the other way round) form a pair:
//   the reversed fade returns the node to the opacity the first fade started from. The
//   reversed fade holds a reference to the fade it was made from, so it can be kept and
//   restarted after that fade is otherwise gone.

class FadeTo : public ActionInterval
{
public:
    static FadeTo* create(float duration, uint8_t opacity);

    bool initWithDuration(float duration, uint8_t opacity);

    FadeTo* clone() const override;
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

    uint8_t getFromOpacity() const { return _fromOpacity; }

    ~FadeTo() override;

protected:
    // A FadeIn or FadeOut holds the fade it was reversed from (retained); a plain FadeTo holds
    // none. A fade that would then reach itself through these links is refused with one line,
    // and a chain of them, as long as a script reverses and reverses again, is let go without
    // recursion.
    void holdReverse(FadeTo* action, std::string_view operation);

    uint8_t _toOpacity = 0;
    uint8_t _fromOpacity = 0;
    FadeTo* _reverseAction = nullptr;
    // How many fades hold this one as theirs: none, and no link to it can close a loop.
    uint32_t _reverseHolders = 0;
};

class FadeIn : public FadeTo
{
public:
    static FadeIn* create(float duration);

    FadeIn* clone() const override;
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;

    // Retains the new link and releases the old one; null drops the link.
    void setReverseAction(FadeTo* action);
};

class FadeOut : public FadeTo
{
public:
    static FadeOut* create(float duration);

    FadeOut* clone() const override;
    FadeTo* reverse() const override;
    void startWithTarget(Node* target) override;

    // Retains the new link and releases the old one; null drops the link.
    void setReverseAction(FadeTo* action);
};

class TintTo : public ActionInterval
{
public:
    static TintTo* create(float duration, uint8_t red, uint8_t green, uint8_t blue);
    static TintTo* create(float duration, const Color3B& color);

    bool initWithDuration(float duration, uint8_t red, uint8_t green, uint8_t blue);

    TintTo* clone() const override;
    TintTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    Color3B _to;
    Color3B _from;
};

class TintBy : public ActionInterval
{
public:
    static TintBy* create(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue);

    bool initWithDuration(float duration, int16_t deltaRed, int16_t deltaGreen, int16_t deltaBlue);

    TintBy* clone() const override;
    TintBy* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    int16_t _deltaR = 0;
    int16_t _deltaG = 0;
    int16_t _deltaB = 0;
    int16_t _fromR = 0;
    int16_t _fromG = 0;
    int16_t _fromB = 0;
};

// Each blink is one slice of the duration, hidden in its first half and visible in its
// second; stop gives the node back the visibility it had at start.
class Blink : public ActionInterval
{
public:
    // Refuses a negative number of blinks.
    static Blink* create(float duration, int blinks);

    bool initWithDuration(float duration, int blinks);

    Blink* clone() const override;
    Blink* reverse() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float time) override;

protected:
    int _times = 0;
    bool _originalState = false;
};

// Calls the callback each update with the value between from and to; without a callback
// it only lets time pass.
class ActionFloat : public ActionInterval
{
public:
    using ActionFloatCallback = std::function<void(float value)>;

    static ActionFloat* create(float duration, float from, float to, ActionFloatCallback callback);

    bool initWithDuration(float duration, float from, float to, ActionFloatCallback callback);

    ActionFloat* clone() const override;
    ActionFloat* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    float _from = 0.0f;
    float _to = 0.0f;
    float _delta = 0.0f;
    ActionFloatCallback _callback;
};

} // namespace ax
