#pragma once

#include "engine/base/Object.h"

#include <cstdint>

namespace axstudio
{

// Phase and loop mode of a tween or an armature animation. Negative states are lead-ins or
// single frames; states 0 and above play key frames.
enum LoopState : int32_t
{
    SingleFrame = -4,
    NoLoopLeadIn = -3,
    LoopLeadIn = -2,
    LoopBackLeadIn = -1,
    LoopFront = 0,
    LoopBack = 1,
    LastPass = 2,
};

// The time base of a bone's tween and an armature's animation: a play state, and elapsed
// seconds turned into a fractional frame position at a fixed frame interval.
//
// - Main thread only; the armature's per-frame update drives it.
// - update steps only while neither completed nor paused; the playing flag is not consulted,
//   so the public setters can make the two disagree.
// - Derived classes set rawDuration and the loop type and supply updateHandler.
class ProcessBase : public ax::Object
{
public:
    ProcessBase() = default;
    ~ProcessBase() override = default;

    virtual void play(int durationTo, int durationTween, int loop, int tweenEasing);
    virtual void pause();
    virtual void resume();
    virtual void stop();
    virtual void update(float dt);
    virtual int getCurrentFrameIndex();
    virtual void setProcessScale(float processScale) { _processScale = processScale; }
    virtual float getProcessScale() const { return _processScale; }
    virtual void setIsPause(bool pause) { _paused = pause; }
    virtual bool isPause() const { return _paused; }
    virtual void setIsComplete(bool complete) { _completed = complete; }
    virtual bool isComplete() const { return _completed; }
    virtual void setIsPlaying(bool playing) { _playing = playing; }
    virtual bool isPlaying() const { return _playing; }
    virtual float getCurrentPercent() const { return _currentPercent; }
    virtual int getRawDuration() const { return _rawDuration; }
    virtual void gotoFrame(int frameIndex);

protected:
    // The per-step hook of derived classes.
    virtual void updateHandler() {}

    float _processScale = 1.0f;
    bool _paused = true;
    bool _completed = true;
    bool _playing = false;
    float _currentPercent = 0.0f;
    int32_t _rawDuration = 0;
    int32_t _loopType = LoopBack;
    int32_t _tweenEasing = 0;
    float _frameInterval = 1.0f / 60.0f;
    int32_t _durationTween = 0;
    float _currentFrame = 0.0f;
    int32_t _currentFrameIndex = 0;
    int32_t _nextFrameIndex = 0;
    bool _loopBack = false;
};

} // namespace axstudio
