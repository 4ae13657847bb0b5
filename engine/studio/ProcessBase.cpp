#include "engine/studio/ProcessBase.h"

#include <cmath>

namespace axstudio
{

void ProcessBase::play(int durationTo, int /*durationTween*/, int /*loop*/, int tweenEasing)
{
    _completed = false;
    _paused = false;
    _playing = true;
    _currentFrame = 0.0f;
    _nextFrameIndex = durationTo;
    _tweenEasing = tweenEasing;
}

void ProcessBase::pause()
{
    _paused = true;
    _playing = false;
}

void ProcessBase::resume()
{
    _paused = false;
    _playing = true;
}

void ProcessBase::stop()
{
    _completed = true;
    _playing = false;
}

void ProcessBase::update(float dt)
{
    // A long stall skips the step instead of jumping ahead. A NaN step fails the test below
    // as well, so it leaves the position as it was.
    if (_completed || _paused || _rawDuration <= 0 || !(dt <= 1.0f))
        return;
    if (_nextFrameIndex <= 0)
    {
        _currentPercent = 1.0f;
        _currentFrame = 0.0f;
    }
    else
    {
        const float position = _currentFrame + _processScale * dt / _frameInterval;
        _currentPercent = position / static_cast<float>(_nextFrameIndex);
        _currentFrame = std::fmod(position, static_cast<float>(_nextFrameIndex));
    }
    updateHandler();
}

int ProcessBase::getCurrentFrameIndex()
{
    const float index = static_cast<float>(_rawDuration - 1) * _currentPercent;
    // Out-of-range and NaN products have no integer; the index stays 0 for them.
    _currentFrameIndex = std::isfinite(index) && std::fabs(index) < 2.0e9f ? static_cast<int32_t>(index) : 0;
    return _currentFrameIndex;
}

void ProcessBase::gotoFrame(int frameIndex)
{
    if (_loopType == NoLoopLeadIn)
        _loopType = LastPass;
    else if (_loopType == LoopLeadIn)
        _loopType = LoopFront;
    _currentFrameIndex = frameIndex;
    _nextFrameIndex = _durationTween;
}

} // namespace axstudio
