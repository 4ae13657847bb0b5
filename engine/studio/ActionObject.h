#pragma once

#include "engine/base/Object.h"
#include "engine/base/Vector.h"

#include "engine/base/JsonReader.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace ax
{
class CallFunc;
class Scheduler;
} // namespace ax

namespace axstudio
{

class ActionNode;
class AxonLoader;
struct stExpAxonNode;

// One named UI action of an older UI file: its action nodes, played together and watched by a
// per-frame update until every node is done.
//
// - `play` stops, puts every node at time 0, starts them and schedules the update on the
//   scheduler taken at construction; `stop` halts the nodes and unschedules it.
// - `pause` only marks the action: the nodes and the update run on to the end.
// - At the end of a pass the end callback runs, then a looping action plays again.
// - Holds its nodes, scheduler and callback retained; destroying it unschedules its update.
//   Main thread only.
class ActionObject : public ax::Object
{
public:
    ActionObject();
    ~ActionObject() override;

    void initFromJson(const ax::JsonValue& json, ax::Object* root);
    void initFromBinary(AxonLoader* loader, stExpAxonNode* node, ax::Object* root);

    void setName(std::string_view name) { _name = name; }
    const std::string& getName() const { return _name; }
    void setLoop(bool loop) { _loop = loop; }
    bool getLoop() const { return _loop; }
    // Passed on to every node, which rebuilds its action.
    void setUnitTime(float time);
    float getUnitTime() const { return _unitTime; }
    void setCurrentTime(float time) { _currentTime = time; }
    float getCurrentTime() const { return _currentTime; }
    float getTotalTime() const { return _totalTime; }
    bool isPlaying() const { return _playing; }
    bool isPaused() const { return _paused; }

    // Null and nodes already held are ignored by the remove; a null add is ignored.
    void addActionNode(ActionNode* node);
    void removeActionNode(ActionNode* node);
    const ax::Vector<ActionNode*>& getActionNodes() const { return _actionNodes; }

    void play();
    // Plays, then keeps `func` (retained) as the end callback.
    void play(ax::CallFunc* func);
    void pause();
    void stop();
    // Every node to that time, without playing.
    void updateToFrameByTime(float time);
    void simulationActionUpdate(float dt);

private:
    void addNodeWithSpan(ActionNode* node, int64_t& longestSpan);

    ax::Vector<ActionNode*> _actionNodes;
    std::string _name;
    bool _loop = false;
    bool _paused = false;
    bool _playing = false;
    float _unitTime = 0.1f;
    float _currentTime = 0.0f;
    ax::Scheduler* _scheduler = nullptr;
    ax::CallFunc* _callback = nullptr;
    float _totalTime = 0.0f;
};

} // namespace axstudio
