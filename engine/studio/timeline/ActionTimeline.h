#pragma once

#include "engine/2d/Action.h"
#include "engine/2d/PlayableProtocol.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace axstudio::timeline
{

class Frame;
class Timeline;

// A named clip of a timeline action, copied by value.
struct AnimationInfo
{
    AnimationInfo() = default;
    AnimationInfo(std::string_view otherName, int32_t start, int32_t end)
        : name(otherName), startIndex(start), endIndex(end)
    {
    }

    std::string name;
    int32_t startIndex = 0;
    int32_t endIndex = 0;
    // Called when the clip's last frame is reached; may be empty.
    std::function<void()> endCallback;
};

// Plays the keyframe animation of a layout file: a frame clock over a window of frames that
// drives every track to the current frame.
//
// - A node runs it; startWithTarget binds each track to the node below the target (target
//   included) whose "ComExtensionData" carries the track's action tag, the last one visited
//   when several do. The action's own tag becomes the target's.
// - It never finishes by itself (isDone is false): a window that does not loop stops playing
//   at its end and stays with the action manager.
// - The action retains its tracks; callbacks run on the main thread from inside step. A
//   frame's end callbacks run from a copy, so they may add, remove or restart freely.
// - Unknown clip names, empty callbacks, duplicate tracks and frames outside the window are
//   ignored; null tracks and null targets are refused with a log line.
class ActionTimeline : public ax::Action, public ax::PlayableProtocol
{
public:
    using FrameEventCallback = std::function<void(Frame*)>;
    using FrameEndCallback = std::function<void()>;

    static ActionTimeline* create();

    ActionTimeline();
    ~ActionTimeline() override;

    ActionTimeline* reverse() const override { return nullptr; }
    bool isDone() const override { return false; }
    void startWithTarget(ax::Node* target) override;
    // Both the action's and the playable's stop: pauses.
    void stop() override;
    void step(float delta) override;
    // The clock is driven by step.
    void update(float) override {}
    ActionTimeline* clone() const override;
    // Plays frames 0 to the duration, looping.
    void start() override;

    virtual void play(std::string_view animationName, bool loop);
    virtual bool init();

    virtual void gotoFrameAndPlay(int32_t startIndex);
    virtual void gotoFrameAndPlay(int32_t startIndex, bool loop);
    virtual void gotoFrameAndPlay(int32_t startIndex, int32_t endIndex, bool loop);
    virtual void gotoFrameAndPlay(int32_t startIndex, int32_t endIndex, int32_t currentFrameIndex, bool loop);
    // Makes startIndex the window's start; the end stays.
    virtual void gotoFrameAndPause(int32_t startIndex);
    virtual void pause() { _playing = false; }
    virtual void resume() { _playing = true; }
    virtual bool isPlaying() const { return _playing; }
    virtual void setTimeSpeed(float speed) { _timeSpeed = speed; }
    virtual float getTimeSpeed() const { return _timeSpeed; }
    virtual void setDuration(int32_t duration) { _duration = duration; }
    virtual int32_t getDuration() const { return _duration; }
    virtual int32_t getStartFrame() const { return _startFrame; }
    virtual int32_t getEndFrame() const { return _endFrame; }
    // Inside the window only; drives no track.
    virtual void setCurrentFrame(int32_t frameIndex);
    virtual int32_t getCurrentFrame() const { return _currentFrame; }

    virtual void addTimeline(Timeline* timeline);
    virtual void removeTimeline(Timeline* timeline);
    virtual const std::vector<Timeline*>& getTimelines() const { return _timelineList; }

    virtual void addAnimationInfo(const AnimationInfo& animationInfo);
    virtual void removeAnimationInfo(std::string_view animationName);
    virtual bool IsAnimationInfoExists(std::string_view animationName) const;
    // An empty record for an unknown name.
    virtual AnimationInfo getAnimationInfo(std::string_view animationName) const;
    virtual void setAnimationEndCallFunc(std::string_view animationName, const FrameEndCallback& callback);

    virtual void addFrameEndCallFunc(int32_t frameIndex, std::string_view key,
                                     const FrameEndCallback& callback);
    virtual void removeFrameEndCallFunc(int32_t frameIndex, std::string_view key);
    virtual void removeFrameEndCallFuncs(int32_t frameIndex);
    virtual void clearFrameEndCallFuncs();

    void setFrameEventCallFunc(const FrameEventCallback& listener) { _frameEventListener = listener; }
    void clearFrameEventCallFunc() { _frameEventListener = nullptr; }
    void setLastFrameCallFunc(const FrameEndCallback& listener) { _lastFrameListener = listener; }
    void clearLastFrameCallFunc() { _lastFrameListener = nullptr; }

    // Calls the frame-event listener with the keyframe, when one is set.
    virtual void fireFrameEvent(Frame* frame);

protected:
    virtual void applyFrame(int32_t frameIndex);
    virtual void advanceToFrame(int32_t frameIndex);
    virtual void fireFrameEndCallbacks(int32_t frameIndex);

private:
    std::map<int32_t, std::vector<Timeline*>> _timelineMap;
    std::vector<Timeline*> _timelineList;
    int32_t _duration = 0;
    double _time = 0.0;
    float _timeSpeed = 1.0f;
    float _frameInternal = 1.0f / 60.0f;
    bool _playing = false;
    int32_t _currentFrame = 0;
    int32_t _startFrame = 0;
    int32_t _endFrame = 0;
    bool _loop = false;
    FrameEventCallback _frameEventListener;
    FrameEndCallback _lastFrameListener;
    std::map<int32_t, std::unordered_map<std::string, FrameEndCallback>> _frameEndCallFuncs;
    std::unordered_map<std::string, AnimationInfo> _animationInfos;
};

} // namespace axstudio::timeline
