#pragma once

#include "engine/2d/Action.h"

namespace ax
{

// The base of every action that runs over a stretch of time.
//
// step: the first step after a start ignores its dt; progress is elapsed / duration
// clamped to [0, 1] (0 / 0 gives 1), handed to update; done once elapsed reaches the
// duration. A zero duration finishes at progress 1 on the first step, a negative one at
// progress 0.
class ActionInterval : public FiniteTimeAction
{
public:
    ActionInterval() = default;

    // Stores the duration as given (no clamping) and resets the run state; always true.
    bool initWithDuration(float d);

    float getElapsed() const { return _elapsed; }
    // Interval actions have no amplitude: the setter ignores its value, the getter gives 0.
    void setAmplitudeRate(float amp);
    float getAmplitudeRate();

    ActionInterval* reverse() const override;
    ActionInterval* clone() const override = 0;
    bool isDone() const override;
    void step(float dt) override;
    void startWithTarget(Node* target) override;

protected:
    float _elapsed = 0.0f;
    bool _firstTick = true;
    bool _done = false;
};

} // namespace ax
