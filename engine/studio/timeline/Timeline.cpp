#include "engine/studio/timeline/Timeline.h"

#include "engine/2d/Node.h"
#include "engine/base/Log.h"
#include "engine/studio/timeline/Frame.h"

#include <algorithm>

namespace axstudio::timeline
{

Timeline* Timeline::create()
{
    auto* timeline = new Timeline();
    timeline->autorelease();
    return timeline;
}

Timeline::Timeline() = default;

Timeline::~Timeline()
{
    for (Frame* frame : _frames)
        frame->release();
    if (_node != nullptr)
        _node->release();
}

void Timeline::gotoFrame(int32_t frameIndex)
{
    if (_frames.empty())
        return;
    seekKeyFrame(frameIndex);
    applyToFrame(frameIndex);
}

void Timeline::stepToFrame(int32_t frameIndex)
{
    if (_frames.empty())
        return;
    advanceKeyFrame(frameIndex);
    applyToFrame(frameIndex);
}

void Timeline::addFrame(Frame* frame)
{
    if (frame == nullptr)
    {
        AXLOGE("{}Timeline::addFrame: the keyframe is null\n");
        return;
    }
    frame->retain();
    _frames.push_back(frame);
    frame->setTimeline(this);
}

void Timeline::insertFrame(Frame* frame, int32_t index)
{
    if (frame == nullptr)
    {
        AXLOGE("{}Timeline::insertFrame: the keyframe is null\n");
        return;
    }
    if (index < 0 || static_cast<size_t>(index) > _frames.size())
    {
        AXLOGE("{}Timeline::insertFrame: position {} is outside 0 to {}\n", index, _frames.size());
        return;
    }
    frame->retain();
    _frames.insert(_frames.begin() + index, frame);
    frame->setTimeline(this);
}

void Timeline::removeFrame(Frame* frame)
{
    if (frame == nullptr)
    {
        AXLOGE("{}Timeline::removeFrame: the keyframe is null\n");
        return;
    }
    const auto found = std::find(_frames.begin(), _frames.end(), frame);
    const bool held = found != _frames.end();
    if (held)
        _frames.erase(found);
    frame->setTimeline(nullptr);
    // The next search starts afresh rather than from a keyframe that may be gone.
    if (frame == _currentKeyFrame)
    {
        _currentKeyFrame = nullptr;
        _currentKeyFrameIndex = 0;
        _fromIndex = _toIndex = 0;
        _betweenDuration = 0;
    }
    // Only the list's own reference is given back.
    if (held)
        frame->release();
}

void Timeline::setNode(ax::Node* node)
{
    if (node == nullptr)
    {
        AXLOGE("{}Timeline::setNode: the node is null\n");
        return;
    }
    // The keyframes write to the node on every step: it lives as long as the track uses it.
    node->retain();
    if (_node != nullptr)
        _node->release();
    _node = node;
    for (Frame* frame : _frames)
        frame->setNode(node);
}

Timeline* Timeline::clone() const
{
    Timeline* timeline = create();
    timeline->_actionTag = _actionTag;
    for (Frame* frame : _frames)
        timeline->addFrame(frame->clone());
    return timeline;
}

uint32_t Timeline::indexAt(size_t position) const
{
    return _frames[position]->getFrameIndex();
}

void Timeline::enterFrame(Frame* frame, Frame* next, int32_t frameIndex)
{
    _currentKeyFrame = frame;
    // An event listener may take the keyframe off the track while it is being entered.
    frame->retain();
    frame->onKeyFrameEnter(next, frameIndex);
    frame->release();
}

void Timeline::applyToFrame(int32_t frameIndex)
{
    if (_currentKeyFrame == nullptr)
        return;
    if (_betweenDuration == 0)
    {
        _currentKeyFrame->apply(0.0f);
        return;
    }
    const uint32_t offset = static_cast<uint32_t>(frameIndex) - _currentKeyFrameIndex;
    _currentKeyFrame->apply(static_cast<float>(offset) / static_cast<float>(_betweenDuration));
}

void Timeline::seekKeyFrame(int32_t frameIndex)
{
    const size_t n = _frames.size();
    const uint32_t f = static_cast<uint32_t>(frameIndex);
    const uint32_t previous = _currentKeyFrameIndex;
    bool needEnter = false;
    size_t from = 0;
    size_t to = 0;
    if (f < indexAt(0))
    {
        needEnter = previous >= indexAt(0);
        _currentKeyFrameIndex = 0;
        _betweenDuration = indexAt(0);
    }
    else if (f >= indexAt(n - 1))
    {
        from = to = n - 1;
        _currentKeyFrameIndex = indexAt(n - 1);
        _betweenDuration = 0;
        needEnter = _frames[from]->isEnterWhenPassed();
    }
    else
    {
        // F(n-1) > f here, so a probe reads F(mid + 1) only below the last keyframe.
        int64_t lo = 0;
        int64_t hi = static_cast<int64_t>(n) - 1;
        bool found = false;
        while (lo <= hi)
        {
            const auto mid = static_cast<size_t>((lo + hi) / 2);
            if (indexAt(mid) <= f && f < indexAt(mid + 1))
            {
                from = mid;
                found = true;
                break;
            }
            if (indexAt(mid) > f)
                hi = static_cast<int64_t>(mid) - 1;
            else
                lo = static_cast<int64_t>(mid) + 1;
        }
        if (!found)
        {
            // Keyframes out of order: the last one at or before the frame (keyframe 0 is).
            from = 0;
            for (size_t i = n - 1; i-- > 0;)
                if (indexAt(i) <= f)
                {
                    from = i;
                    break;
                }
        }
        to = from + 1;
        needEnter = from == 0 && previous < indexAt(0);
        _currentKeyFrameIndex = indexAt(from);
        _betweenDuration = indexAt(to) > indexAt(from) ? indexAt(to) - indexAt(from) : 0;
    }
    _fromIndex = static_cast<int32_t>(from);
    _toIndex = f >= indexAt(n - 1) ? 0 : static_cast<int32_t>(to);
    if (needEnter || _currentKeyFrame != _frames[from])
        enterFrame(_frames[from], _frames[to], frameIndex);
}

void Timeline::advanceKeyFrame(int32_t frameIndex)
{
    const size_t n = _frames.size();
    uint32_t f = static_cast<uint32_t>(frameIndex);
    if (_currentKeyFrameIndex <= f && uint64_t{f} < uint64_t{_currentKeyFrameIndex} + _betweenDuration)
        return;
    if (f < indexAt(0))
    {
        _currentKeyFrameIndex = 0;
        _betweenDuration = indexAt(0);
        enterFrame(_frames[0], _frames[0], frameIndex);
        return;
    }
    if (f >= indexAt(n - 1))
    {
        f = indexAt(n - 1);
        if (_currentKeyFrameIndex >= indexAt(n - 1))
            return;
    }
    // Keyframes removed since the last search leave the walk's start past the end.
    if (_toIndex < 0 || static_cast<size_t>(_toIndex) >= n)
        _toIndex = 0;

    // In order, some segment holds f within n steps; out of order the walk stops there.
    for (size_t steps = 0; steps < n; ++steps)
    {
        _fromIndex = _toIndex;
        const auto from = static_cast<size_t>(_fromIndex);
        _currentKeyFrameIndex = indexAt(from);
        _toIndex = from + 1 == n ? 0 : static_cast<int32_t>(from + 1);
        const uint32_t fromIndex = indexAt(from);
        if (f == fromIndex || (fromIndex < f && f < indexAt(static_cast<size_t>(_toIndex))))
            break;
        if (_frames[from]->isEnterWhenPassed())
        {
            enterFrame(_frames[from], _frames[static_cast<size_t>(_toIndex)],
                       static_cast<int32_t>(fromIndex));
            // A listener changed the track: this step ends, the next starts from what is left.
            if (_frames.size() != n)
                return;
        }
    }
    const auto from = static_cast<size_t>(_fromIndex);
    Frame* current = _frames[from];
    Frame* next = from == n - 1 ? current : _frames[static_cast<size_t>(_toIndex)];
    _betweenDuration = next->getFrameIndex() > current->getFrameIndex()
                           ? next->getFrameIndex() - current->getFrameIndex()
                           : 0;
    enterFrame(current, next, static_cast<int32_t>(f));
}

} // namespace axstudio::timeline
