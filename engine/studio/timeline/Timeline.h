#pragma once

#include "engine/base/Object.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace ax
{
class Node;
} // namespace ax

namespace axstudio::timeline
{

class ActionTimeline;
class Frame;

// One track of a timeline animation: the keyframes of one property of the nodes of one
// action tag, in ascending frame index.
//
// - gotoFrame jumps (binary search; passed keyframes are not entered), stepToFrame steps
//   forward from where the track was, wrapping at its end and entering every keyframe it
//   passes that enters when passed. Both then apply the keyframe for the position between it
//   and the next one.
// - The track retains its keyframes, and its node from setNode until another node replaces
//   it or the track goes; the owning action is not retained.
// - Keyframes out of order (only insertFrame can make them) neither hang a step nor read
//   outside the list; null keyframes and positions past the end are refused with a log line.
class Timeline : public ax::Object
{
public:
    static Timeline* create();

    Timeline();
    ~Timeline() override;

    virtual void gotoFrame(int32_t frameIndex);
    virtual void stepToFrame(int32_t frameIndex);
    virtual const std::vector<Frame*>& getFrames() const { return _frames; }
    virtual void addFrame(Frame* frame);
    // Before the keyframe at `index`, 0 to the number of keyframes.
    virtual void insertFrame(Frame* frame, int32_t index);
    virtual void removeFrame(Frame* frame);
    virtual void setActionTag(int32_t tag) { _actionTag = tag; }
    virtual int32_t getActionTag() const { return _actionTag; }
    virtual void setNode(ax::Node* node);
    virtual ax::Node* getNode() const { return _node; }
    virtual void setActionTimeline(ActionTimeline* action) { _actionTimeline = action; }
    virtual ActionTimeline* getActionTimeline() const { return _actionTimeline; }
    virtual Timeline* clone() const;

protected:
    virtual void applyToFrame(int32_t frameIndex);
    virtual void seekKeyFrame(int32_t frameIndex);
    virtual void advanceKeyFrame(int32_t frameIndex);

private:
    void enterFrame(Frame* frame, Frame* next, int32_t frameIndex);
    uint32_t indexAt(size_t position) const;

    std::vector<Frame*> _frames;
    Frame* _currentKeyFrame = nullptr;
    uint32_t _currentKeyFrameIndex = 0;
    int32_t _fromIndex = 0;
    int32_t _toIndex = 0;
    uint32_t _betweenDuration = 0;
    int32_t _actionTag = 0;
    ActionTimeline* _actionTimeline = nullptr;
    ax::Node* _node = nullptr;
};

} // namespace axstudio::timeline
