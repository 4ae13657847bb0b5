/*
 * Runs a frame clock that moves a set of tracks and reports when frames and clips end. The goto
 * calls set the window and the clock together and show the first frame; step then adds scaled
 * time, turns it into a frame number, drives the tracks, and only after that runs the frame's end
 * callbacks and the last-frame listener. Each track sits both in a map by action tag, used to bind
 * it to a node, and in a flat list, used to drive it, with one reference held for each place.
 * Applying a frame does nothing until startWithTarget has set a target.
 */
#include "engine/studio/timeline/ActionTimeline.h"

#include "engine/2d/Node.h"
#include "engine/base/Log.h"
#include "engine/studio/ComExtensionData.h"
#include "engine/studio/timeline/Timeline.h"

#include <algorithm>
#include <cmath>

namespace axstudio::timeline
{

namespace
{

// The clock in frames, truncated toward zero; a clock beyond the int range (a huge speed)
// stands at the range's end.
int32_t actionTimelineFrameOf(double frames)
{
    // Casting a NaN or an out-of-range double to an integer is undefined in C++, so these cases
    // are answered before the cast.
    if (std::isnan(frames))
        return 0;
    if (frames >= 2147483647.0)
        return INT32_MAX;
    if (frames <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(frames);
}

} // namespace

ActionTimeline* ActionTimeline::create()
{
    auto* action = new ActionTimeline();
    if (!action->init())
    {
        delete action;
        return nullptr;
    }
    action->autorelease();
    return action;
}

ActionTimeline::ActionTimeline() = default;

ActionTimeline::~ActionTimeline()
{
    // Gives up the map's references first; the list's own reference keeps each track alive for the
    // loop below.
    for (auto& [tag, timelines] : _timelineMap)
        for (Timeline* timeline : timelines)
            timeline->release();
    for (Timeline* timeline : _timelineList)
    {
        // A track that a script still holds no longer points at this action.
        timeline->setActionTimeline(nullptr);
        timeline->release();
    }
}

bool ActionTimeline::init()
{
    return true;
}

void ActionTimeline::play(std::string_view animationName, bool loop)
{
    const auto found = _animationInfos.find(std::string(animationName));
    if (found == _animationInfos.end())
        return;
    gotoFrameAndPlay(found->second.startIndex, found->second.endIndex, loop);
}

void ActionTimeline::gotoFrameAndPlay(int32_t startIndex)
{
    gotoFrameAndPlay(startIndex, true);
}

void ActionTimeline::gotoFrameAndPlay(int32_t startIndex, bool loop)
{
    // Reads the duration at the time of the call: a later setDuration does not move the end of a
    // window already set.
    gotoFrameAndPlay(startIndex, _duration, loop);
}

void ActionTimeline::gotoFrameAndPlay(int32_t startIndex, int32_t endIndex, bool loop)
{
    gotoFrameAndPlay(startIndex, endIndex, startIndex, loop);
}

void ActionTimeline::gotoFrameAndPlay(int32_t startIndex, int32_t endIndex, int32_t currentFrameIndex,
                                      bool loop)
{
    _startFrame = startIndex;
    _endFrame = endIndex;
    _loop = loop;
    _currentFrame = currentFrameIndex;
    _time = static_cast<float>(currentFrameIndex) * _frameInternal;
    // The window and clock are complete before any track runs, because a frame event listener may
    // call back into this action from applyFrame.
    resume();
    applyFrame(_currentFrame);
}

void ActionTimeline::gotoFrameAndPause(int32_t startIndex)
{
    // A later resume plays from here to the old end, and a looping window then starts over from
    // this frame.
    _startFrame = _currentFrame = startIndex;
    _time = static_cast<float>(_currentFrame) * _frameInternal;
    pause();
    applyFrame(_currentFrame);
}

void ActionTimeline::setCurrentFrame(int32_t frameIndex)
{
    if (frameIndex < _startFrame || frameIndex > _endFrame)
        return;
    _currentFrame = frameIndex;
    // The clock moves with the frame, since step measures the distance between the two.
    _time = static_cast<float>(_currentFrame) * _frameInternal;
}

void ActionTimeline::start()
{
    gotoFrameAndPlay(0);
}

void ActionTimeline::stop()
{
    pause();
}

ActionTimeline* ActionTimeline::clone() const
{
    // The copy takes the duration, speed, tracks and clips with their end callbacks. The window,
    // playing state, target, listeners and callbacks set directly with addFrameEndCallFunc stay
    // behind, so it stands still until it is played. Walking the map orders the copy's list by
    // tag; tracks of one tag keep their order.
    ActionTimeline* action = create();
    action->setDuration(_duration);
    action->setTimeSpeed(_timeSpeed);
    for (const auto& [tag, timelines] : _timelineMap)
        for (Timeline* timeline : timelines)
            action->addTimeline(timeline->clone());
    for (const auto& [name, info] : _animationInfos)
        action->addAnimationInfo(info);
    return action;
}

void ActionTimeline::step(float delta)
{
    if (!_playing || _timelineMap.empty() || _duration == 0)
        return;

    _time += static_cast<float>(delta * _timeSpeed);
    const float time = static_cast<float>(_time);
    // Waits until the clock is a full frame away from the frame shown, in either direction, as the
    // speed may be negative. At frame 10 (0.1667 s) a time of 0.175 returns here, while 0.19 goes
    // on and becomes frame 11.
    if (std::fabs(time - static_cast<float>(_currentFrame) * _frameInternal) < _frameInternal)
        return;

    // The end frame gets its full length: with _endFrame 30 the clock counts as inside the window
    // until 31/60 s.
    const float endOffset = time - static_cast<float>(_endFrame) * _frameInternal;
    if (endOffset < _frameInternal)
    {
        _currentFrame = actionTimelineFrameOf(_time / _frameInternal);
        advanceToFrame(_currentFrame);
        fireFrameEndCallbacks(_currentFrame);
        if (endOffset >= 0.0f && _lastFrameListener)
            _lastFrameListener();
        return;
    }

    // The clock has run past the end frame's length. A loop starts over at _startFrame, dropping
    // the time that ran over; otherwise playing ends here.
    _playing = _loop;
    if (_playing)
    {
        gotoFrameAndPlay(_startFrame, _endFrame, _loop);
        return;
    }
    _time = static_cast<float>(_endFrame) * _frameInternal;
    // If the end frame was already shown by the branch above, its callbacks have run and must not
    // run twice. A long step that jumped over it, say from frame 28 to 32 with the end at 30,
    // still gets the end frame and its callbacks below.
    if (_currentFrame == _endFrame)
        return;
    _currentFrame = _endFrame;
    advanceToFrame(_currentFrame);
    fireFrameEndCallbacks(_currentFrame);
    if (_lastFrameListener)
        _lastFrameListener();
}

void ActionTimeline::startWithTarget(ax::Node* target)
{
    if (target == nullptr)
    {
        AXLOGE("{}ActionTimeline::startWithTarget: the target is null\n");
        return;
    }
    Action::startWithTarget(target);
    setTag(target->getTag());

    // Depth first, each node before its children, without recursion: trees may be deep.
    std::vector<ax::Node*> pending{target};
    while (!pending.empty())
    {
        ax::Node* node = pending.back();
        pending.pop_back();
        if (auto* data =
                dynamic_cast<ComExtensionData*>(node->getComponent(ComExtensionData::kComponentName)))
        {
            const auto found = _timelineMap.find(data->getActionTag());
            if (found != _timelineMap.end())
            {
                // Bound from a copy, so the loop stays valid even if setNode leads to a change in
                // the tag's list.
                const std::vector<Timeline*> timelines = found->second;
                for (Timeline* timeline : timelines)
                    timeline->setNode(node);
            }
        }
        const auto& children = node->getChildren();
        // Pushed in reverse, so the first child lies on top of the stack and is visited first.
        // When several nodes carry one tag, this order decides which of them keeps the track.
        pending.insert(pending.end(), children.rbegin(), children.rend());
    }
}

void ActionTimeline::addTimeline(Timeline* timeline)
{
    if (timeline == nullptr)
    {
        AXLOGE("{}ActionTimeline::addTimeline: the track is null\n");
        return;
    }
    // A track must keep its action tag while it is added, since removeTimeline searches under the
    // tag the track has at that moment.
    std::vector<Timeline*>& tagged = _timelineMap[timeline->getActionTag()];
    if (std::find(tagged.begin(), tagged.end(), timeline) != tagged.end())
        return;
    timeline->retain();
    _timelineList.push_back(timeline);
    timeline->retain();
    tagged.push_back(timeline);
    timeline->setActionTimeline(this);
}

void ActionTimeline::removeTimeline(Timeline* timeline)
{
    if (timeline == nullptr)
    {
        AXLOGE("{}ActionTimeline::removeTimeline: the track is null\n");
        return;
    }
    const auto found = _timelineMap.find(timeline->getActionTag());
    if (found == _timelineMap.end())
        return;
    std::vector<Timeline*>& tagged = found->second;
    const auto inTag = std::find(tagged.begin(), tagged.end(), timeline);
    if (inTag == tagged.end())
        return;
    // The tag's entry stays, even empty: the clock keeps running.
    tagged.erase(inTag);
    const auto inList = std::find(_timelineList.begin(), _timelineList.end(), timeline);
    if (inList != _timelineList.end())
    {
        _timelineList.erase(inList);
        timeline->release();
    }
    // The map's reference is still held for this call; the release after it may delete the track.
    timeline->setActionTimeline(nullptr);
    timeline->release();
}

void ActionTimeline::addAnimationInfo(const AnimationInfo& animationInfo)
{
    if (_animationInfos.count(animationInfo.name) != 0)
        return;
    _animationInfos.emplace(animationInfo.name, animationInfo);
    // The clip name is the key, so clips that end on the same frame keep separate callbacks.
    addFrameEndCallFunc(animationInfo.endIndex, animationInfo.name, animationInfo.endCallback);
}

void ActionTimeline::removeAnimationInfo(std::string_view animationName)
{
    const auto found = _animationInfos.find(std::string(animationName));
    if (found == _animationInfos.end())
        return;
    // Comes before the erase, because it reads the end frame and name from the record.
    removeFrameEndCallFunc(found->second.endIndex, found->second.name);
    _animationInfos.erase(found);
}

bool ActionTimeline::IsAnimationInfoExists(std::string_view animationName) const
{
    return _animationInfos.count(std::string(animationName)) != 0;
}

AnimationInfo ActionTimeline::getAnimationInfo(std::string_view animationName) const
{
    const auto found = _animationInfos.find(std::string(animationName));
    return found == _animationInfos.end() ? AnimationInfo() : found->second;
}

void ActionTimeline::setAnimationEndCallFunc(std::string_view animationName, const FrameEndCallback& callback)
{
    const auto found = _animationInfos.find(std::string(animationName));
    if (found == _animationInfos.end())
        return;
    // The record is what clone and getAnimationInfo copy, while the frame table is what step fires
    // from, so the callback goes to both.
    found->second.endCallback = callback;
    addFrameEndCallFunc(found->second.endIndex, found->second.name, callback);
}

void ActionTimeline::addFrameEndCallFunc(int32_t frameIndex, std::string_view key,
                                         const FrameEndCallback& callback)
{
    if (!callback)
        return;
    // The same key on the same frame replaces the earlier callback.
    _frameEndCallFuncs[frameIndex][std::string(key)] = callback;
}

void ActionTimeline::removeFrameEndCallFunc(int32_t frameIndex, std::string_view key)
{
    const auto found = _frameEndCallFuncs.find(frameIndex);
    if (found == _frameEndCallFuncs.end())
        return;
    found->second.erase(std::string(key));
    if (found->second.empty())
        _frameEndCallFuncs.erase(found);
}

void ActionTimeline::removeFrameEndCallFuncs(int32_t frameIndex)
{
    _frameEndCallFuncs.erase(frameIndex);
}

void ActionTimeline::clearFrameEndCallFuncs()
{
    _frameEndCallFuncs.clear();
}

void ActionTimeline::fireFrameEvent(Frame* frame)
{
    if (_frameEventListener)
        _frameEventListener(frame);
}

// Serves the jumps of the goto calls, while advanceToFrame serves the running clock. Both read the
// list's size again on each pass, so a track added on the way is driven too.
void ActionTimeline::applyFrame(int32_t frameIndex)
{
    if (_target == nullptr)
        return;
    // By position, each track held while it runs: an event listener may add or remove
    // tracks on the way.
    for (size_t i = 0; i < _timelineList.size(); ++i)
    {
        Timeline* timeline = _timelineList[i];
        timeline->retain();
        timeline->gotoFrame(frameIndex);
        timeline->release();
    }
}

void ActionTimeline::advanceToFrame(int32_t frameIndex)
{
    for (size_t i = 0; i < _timelineList.size(); ++i)
    {
        Timeline* timeline = _timelineList[i];
        timeline->retain();
        timeline->stepToFrame(frameIndex);
        timeline->release();
    }
}

void ActionTimeline::fireFrameEndCallbacks(int32_t frameIndex)
{
    const auto found = _frameEndCallFuncs.find(frameIndex);
    if (found == _frameEndCallFuncs.end())
        return;
    const auto callbacks = found->second;
    // The table is unordered, so callbacks of one frame must not depend on each other's order.
    for (const auto& [key, callback] : callbacks)
        callback();
}

} // namespace axstudio::timeline
