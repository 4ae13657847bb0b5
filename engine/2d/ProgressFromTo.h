#pragma once

#include "engine/2d/ActionInterval.h"

namespace ax
{

class ProgressTimer;

// Runs a progress timer's percentage between two given values; the timer clamps them.
// - The target must be a ProgressTimer: any other node gets one log line at start and is
//   left untouched afterwards.
class ProgressFromTo : public ActionInterval
{
public:
    static ProgressFromTo* create(float duration, float fromPercentage, float toPercentage);

    ProgressFromTo() = default;
    bool initWithDuration(float duration, float fromPercentage, float toPercentage);

    ProgressFromTo* clone() const override;
    ProgressFromTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    float _to = 0.0f;
    float _from = 0.0f;
    ProgressTimer* _timer = nullptr;
};

} // namespace ax
