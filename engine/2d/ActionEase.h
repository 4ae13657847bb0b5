#pragma once

#include "engine/2d/ActionInterval.h"

namespace ax
{

// Plays an inner interval action with remapped time.
//
// - The ease takes the inner action's duration once, at init, and keeps its own elapsed time
//   and done flag; the inner action only receives startWithTarget, update (with the eased t)
//   and stop, never step or isDone.
// - The ease holds one reference to its inner action.
// - create with a null action returns nullptr (nothing is logged); so do clone and reverse
//   when the inner action's clone or reverse gives nullptr.
class ActionEase : public ActionInterval
{
public:
    ActionEase() = default;
    ~ActionEase() override;

    // False for a null action.
    bool initWithAction(ActionInterval* action);

    // The base classes have neither clone nor reverse: both give nullptr.
    ActionEase* clone() const override;
    ActionEase* reverse() const override;
    // Needs both a target and an inner action; otherwise logs and starts nothing.
    void startWithTarget(Node* target) override;
    void stop() override;
    // Hands the inner action t unchanged; the curve classes ease it first.
    void update(float t) override;
    virtual ActionInterval* getInnerAction();

protected:
    Action* heldAction(size_t index) const override;

    ActionInterval* _inner = nullptr;
};

// An ease with a rate: the power curves.
class EaseRateAction : public ActionEase
{
public:
    static EaseRateAction* create(ActionInterval* action, float rate);

    EaseRateAction() = default;

    bool initWithAction(ActionInterval* action, float rate);

    void setRate(float rate) { _rate = rate; }
    float getRate() const { return _rate; }

    EaseRateAction* clone() const override;
    EaseRateAction* reverse() const override;

protected:
    float _rate = 0.0f;
};

// An ease with an elastic period.
class EaseElastic : public ActionEase
{
public:
    EaseElastic() = default;

    bool initWithAction(ActionInterval* action, float period);

    void setPeriod(float period) { _period = period; }
    float getPeriod() const { return _period; }

    EaseElastic* clone() const override;
    EaseElastic* reverse() const override;

protected:
    float _period = 0.0f;
};

// A one-dimensional cubic Bézier through four control values, all 0 until set.
class EaseBezierAction : public ActionEase
{
public:
    static EaseBezierAction* create(ActionInterval* action);

    EaseBezierAction() = default;

    EaseBezierAction* clone() const override;
    // The control values in the opposite order.
    EaseBezierAction* reverse() const override;
    void update(float t) override;
    virtual void setBezierParamer(float p0, float p1, float p2, float p3);

protected:
    float _p0 = 0.0f;
    float _p1 = 0.0f;
    float _p2 = 0.0f;
    float _p3 = 0.0f;
};

#define AX_DECLARE_RATE_EASE(Name)                                                                           \
    class Name : public EaseRateAction                                                                       \
    {                                                                                                        \
    public:                                                                                                  \
        static Name* create(ActionInterval* action, float rate);                                             \
        Name* clone() const override;                                                                        \
        Name* reverse() const override;                                                                      \
        void update(float t) override;                                                                       \
    }

#define AX_DECLARE_ELASTIC_EASE(Name)                                                                        \
    class Name : public EaseElastic                                                                          \
    {                                                                                                        \
    public:                                                                                                  \
        static Name* create(ActionInterval* action, float period = 0.3f);                                    \
        Name* clone() const override;                                                                        \
        EaseElastic* reverse() const override;                                                               \
        void update(float t) override;                                                                       \
    }

#define AX_DECLARE_PLAIN_EASE(Name)                                                                          \
    class Name : public ActionEase                                                                           \
    {                                                                                                        \
    public:                                                                                                  \
        static Name* create(ActionInterval* action);                                                         \
        Name* clone() const override;                                                                        \
        ActionEase* reverse() const override;                                                                \
        void update(float t) override;                                                                       \
    }

// The power curves; reversed, they keep their class and invert the rate.
AX_DECLARE_RATE_EASE(EaseIn);
AX_DECLARE_RATE_EASE(EaseOut);
AX_DECLARE_RATE_EASE(EaseInOut);

// Reversed, in and out swap.
AX_DECLARE_ELASTIC_EASE(EaseElasticIn);
AX_DECLARE_ELASTIC_EASE(EaseElasticOut);
AX_DECLARE_ELASTIC_EASE(EaseElasticInOut);

// Reversed, in and out swap.
AX_DECLARE_PLAIN_EASE(EaseExponentialIn);
AX_DECLARE_PLAIN_EASE(EaseExponentialOut);
AX_DECLARE_PLAIN_EASE(EaseExponentialInOut);
AX_DECLARE_PLAIN_EASE(EaseSineIn);
AX_DECLARE_PLAIN_EASE(EaseSineOut);
AX_DECLARE_PLAIN_EASE(EaseSineInOut);
AX_DECLARE_PLAIN_EASE(EaseBounceIn);
AX_DECLARE_PLAIN_EASE(EaseBounceOut);
AX_DECLARE_PLAIN_EASE(EaseBounceInOut);
AX_DECLARE_PLAIN_EASE(EaseBackIn);
AX_DECLARE_PLAIN_EASE(EaseBackOut);
AX_DECLARE_PLAIN_EASE(EaseBackInOut);

// Reversed, these keep their class.
AX_DECLARE_PLAIN_EASE(EaseQuadraticActionIn);
AX_DECLARE_PLAIN_EASE(EaseQuadraticActionOut);
AX_DECLARE_PLAIN_EASE(EaseQuadraticActionInOut);
AX_DECLARE_PLAIN_EASE(EaseQuarticActionIn);
AX_DECLARE_PLAIN_EASE(EaseQuarticActionOut);
AX_DECLARE_PLAIN_EASE(EaseQuarticActionInOut);
AX_DECLARE_PLAIN_EASE(EaseQuinticActionIn);
AX_DECLARE_PLAIN_EASE(EaseQuinticActionOut);
AX_DECLARE_PLAIN_EASE(EaseQuinticActionInOut);
AX_DECLARE_PLAIN_EASE(EaseCircleActionIn);
AX_DECLARE_PLAIN_EASE(EaseCircleActionOut);
AX_DECLARE_PLAIN_EASE(EaseCircleActionInOut);
AX_DECLARE_PLAIN_EASE(EaseCubicActionIn);
AX_DECLARE_PLAIN_EASE(EaseCubicActionOut);
AX_DECLARE_PLAIN_EASE(EaseCubicActionInOut);

#undef AX_DECLARE_RATE_EASE
#undef AX_DECLARE_ELASTIC_EASE
#undef AX_DECLARE_PLAIN_EASE

} // namespace ax
