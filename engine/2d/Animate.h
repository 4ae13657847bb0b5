#pragma once

#include "engine/2d/ActionInterval.h"
#include "engine/base/Value.h"

#include <cstdint>
#include <vector>

namespace ax
{

class Animation;
class EventCustom;
class Node;
class SpriteFrame;

// Plays a frame animation on a sprite; any other target only runs its time.
class Animate : public ActionInterval
{
public:
    static constexpr const char* ANIMATION_FRAME_DISPLAYED_NOTIFICATION =
        "AXAnimationFrameDisplayedNotification";

    // User data of the frame-displayed event.
    struct AnimationFrameData
    {
        Node* target = nullptr;
        const ValueMap* userInfo = nullptr;
    };

    static Animate* create(Animation* animation);

    Animate() = default;
    ~Animate() override;

    bool initWithAnimation(Animation* animation);

    Animation* getAnimation() const { return _animation; }
    // Recomputes the split times when the frame count no longer matches them.
    void setAnimation(Animation* animation);
    int getCurrentFrameIndex() const { return _currentFrameIndex; }

    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    Animate* reverse() const override;
    Animate* clone() const override;

private:
    void computeSplitTimes();

    std::vector<float> _splitTimes;
    int _nextFrame = 0;
    SpriteFrame* _origFrame = nullptr;
    int _currentFrameIndex = 0;
    unsigned int _executedLoops = 0;
    Animation* _animation = nullptr;
    EventCustom* _frameDisplayedEvent = nullptr;
    AnimationFrameData _frameDisplayedEventInfo;
};

} // namespace ax
