#pragma once

#include "engine/2d/ActionInterval.h"

namespace ax
{

class ProgressTimer;

// Runs a progress timer's percentage from what it shows at start to a given value.
// - The target must be a ProgressTimer: any other node gets one log line at start and is
//   left untouched afterwards.
// - reverse gives null: there is no way back to an unknown start.
class ProgressTo : public ActionInterval
{
public:
    static ProgressTo* create(float duration, float percentage);

    ProgressTo() = default;
    bool initWithDuration(float duration, float percentage);

    ProgressTo* clone() const override;
    ProgressTo* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float time) override;

protected:
    float _to = 0.0f;
    float _from = 0.0f;
    ProgressTimer* _timer = nullptr;
};

} // namespace ax
