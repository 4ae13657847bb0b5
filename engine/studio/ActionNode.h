#pragma once

#include "engine/base/Object.h"

#include "engine/base/JsonReader.h"

#include <vector>

namespace ax
{
class Node;
class Sequence;
class Spawn;
} // namespace ax

namespace axstudio
{

class ActionFrame;
class AxonLoader;
struct stExpAxonNode;

// The key frames of one widget in a UI action of the older UI files, found under the root by
// its action tag and split into five tracks (move, scale, rotation, fade, tint). The tracks
// become one engine action, a spawn of one sequence per track.
//
// - Read with `initWithJson` or `initWithBinary`; `setUnitTime` then builds the action, so
//   `play` before it runs nothing.
// - The node holds its widget, its action and its play sequence retained; `stop` halts the play
//   sequence on the widget, `updateToTime` sets the widget's state without playing.
// - Main thread only.
class ActionNode : public ax::Object
{
public:
    enum Track
    {
        kTrackMove = 0,
        kTrackScale,
        kTrackRotation,
        kTrackFade,
        kTrackTint,
        kTrackCount,
    };

    ActionNode() = default;
    ~ActionNode() override;

    // True when the time lies on or between key frames of the last track that has one
    // reaching it; false before the first key frame.
    virtual bool updateToTime(float time);
    virtual void play();
    virtual void stop();
    // `root` must be a widget, else nothing is read.
    virtual void initWithJson(const ax::JsonValue& json, ax::Object* root);
    virtual void initWithBinary(AxonLoader* loader, stExpAxonNode* node, ax::Object* root);
    // True when nothing is playing.
    virtual bool isDone();
    virtual ax::Node* getTargetNode();
    virtual ax::Spawn* buildAction();
    virtual void runOnTarget();
    virtual void bindTarget(ax::Object* root);
    virtual void easeToFrame(float duration, float delay, ActionFrame* srcFrame, ActionFrame* destFrame);

    void setUnitTime(float unitTime);
    float getUnitTime() const { return _unitTime; }
    void setActionTag(int tag) { _actionTag = tag; }
    int getActionTag() const { return _actionTag; }
    // 0 when every track is empty.
    int getFirstFrameIndex() const;
    int getLastFrameIndex() const;
    const std::vector<ActionFrame*>& getTrack(Track track) const { return _tracks[track]; }

private:
    void addFrame(Track track, ActionFrame* frame);

    float _unitTime = 0.1f;
    int _actionTag = 0;
    ax::Spawn* _action = nullptr;
    ax::Sequence* _playSequence = nullptr;
    ax::Object* _target = nullptr;
    std::vector<ActionFrame*> _tracks[kTrackCount];
};

} // namespace axstudio
