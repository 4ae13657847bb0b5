#pragma once

#include "engine/2d/ActionInterval.h"

#include <string>
#include <string_view>

namespace ax
{

// What a node implements to be tweened: it receives every intermediate value with its key.
class ActionTweenDelegate
{
public:
    virtual ~ActionTweenDelegate() = default;
    virtual void updateTweenAction(float value, std::string_view key) = 0;
};

// Animates one named value from `from` to `to`, handing each step to the target's delegate;
// a target that is no delegate gets nothing.
class ActionTween : public ActionInterval
{
public:
    static ActionTween* create(float duration, std::string_view key, float from, float to);

    bool initWithDuration(float duration, std::string_view key, float from, float to);

    ActionTween* clone() const override;
    ActionTween* reverse() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    std::string _key;
    float _from = 0.0f;
    float _to = 0.0f;
    float _delta = 0.0f;
};

} // namespace ax
