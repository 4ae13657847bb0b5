#pragma once

#include "engine/2d/Action.h"
#include "engine/base/Object.h"
#include "engine/base/Value.h"
#include "engine/base/Vector.h"

#include <string_view>

namespace ax
{

class SpriteFrame;
class Texture2D;
class Rect;

// One step of a frame animation: a sprite frame (may be null), its length in delay units
// and the user info handed out when it is displayed.
class AnimationFrame : public Object, public Clonable
{
public:
    static AnimationFrame* create(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo);

    AnimationFrame() = default;
    ~AnimationFrame() override;

    bool initWithSpriteFrame(SpriteFrame* spriteFrame, float delayUnits, const ValueMap& userInfo);

    SpriteFrame* getSpriteFrame() const { return _spriteFrame; }
    void setSpriteFrame(SpriteFrame* frame);
    float getDelayUnits() const { return _delayUnits; }
    void setDelayUnits(float delayUnits) { _delayUnits = delayUnits; }
    const ValueMap& getUserInfo() const { return _userInfo; }
    ValueMap& getUserInfo() { return _userInfo; }
    void setUserInfo(const ValueMap& userInfo) { _userInfo = userInfo; }

    // A frame without a sprite frame clones to a frame without one.
    AnimationFrame* clone() const override;

private:
    SpriteFrame* _spriteFrame = nullptr;
    float _delayUnits = 0.0f;
    ValueMap _userInfo;
};

// An ordered list of animation frames with the seconds per delay unit, a loop count and
// the restore-original-frame flag.
class Animation : public Object, public Clonable
{
public:
    static Animation* create();
    static Animation* create(const Vector<AnimationFrame*>& frames, float delayPerUnit,
                             unsigned int loops = 1);
    static Animation* createWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delay = 0.0f,
                                             unsigned int loops = 1);

    Animation() = default;
    ~Animation() override;

    bool init();
    bool initWithSpriteFrames(const Vector<SpriteFrame*>& frames, float delay = 0.0f, unsigned int loops = 1);
    // Adds the frames' delay units to the current total, which is not reset first.
    bool initWithAnimationFrames(const Vector<AnimationFrame*>& frames, float delayPerUnit,
                                 unsigned int loops);

    void addSpriteFrame(SpriteFrame* frame);
    void addSpriteFrameWithFile(std::string_view filename);
    void addSpriteFrameWithTexture(Texture2D* texture, const Rect& rect);

    // Seconds of one loop.
    float getDuration() const;
    float getTotalDelayUnits() const { return _totalDelayUnits; }
    float getDelayPerUnit() const { return _delayPerUnit; }
    void setDelayPerUnit(float delayPerUnit) { _delayPerUnit = delayPerUnit; }
    const Vector<AnimationFrame*>& getFrames() const { return _frames; }
    // Leaves the total delay units as they were.
    void setFrames(const Vector<AnimationFrame*>& frames);
    bool getRestoreOriginalFrame() const { return _restoreOriginalFrame; }
    void setRestoreOriginalFrame(bool restoreOriginalFrame) { _restoreOriginalFrame = restoreOriginalFrame; }
    unsigned int getLoops() const { return _loops; }
    void setLoops(unsigned int loops) { _loops = loops; }

    // Shares the frame objects with this animation.
    Animation* clone() const override;

private:
    float _totalDelayUnits = 0.0f;
    float _delayPerUnit = 0.0f;
    Vector<AnimationFrame*> _frames;
    bool _restoreOriginalFrame = false;
    unsigned int _loops = 0;
};

} // namespace ax
