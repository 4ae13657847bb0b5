#pragma once

#include "engine/base/Object.h"
#include "engine/base/Vector.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace ax
{

class Action;
class Node;

// The running actions of one node. Entries live at stable addresses and are chained in
// the manager's walk order; the manager's index finds them by node.
// The actions of one target, in order. Most targets run one or two at a time: those stay in
// the entry itself, read with it in one cache line, and only a longer list takes memory of
// its own. Never copied nor moved (its storage may point into itself).
class ActionList
{
public:
    ActionList() = default;
    ActionList(const ActionList&) = delete;
    ActionList& operator=(const ActionList&) = delete;
    ~ActionList() { releaseStorage(); }

    Action** begin() { return _data; }
    Action** end() { return _data + _size; }
    Action* const* begin() const { return _data; }
    Action* const* end() const { return _data + _size; }
    size_t size() const { return _size; }
    bool empty() const { return _size == 0; }
    Action* operator[](size_t index) const { return _data[index]; }
    void push_back(Action* action);
    void erase(Action** at);
    // Moves the actions out, leaving the list empty.
    std::vector<Action*> take();

private:
    void releaseStorage();

    Action* _inline[2] = {};
    Action** _data = _inline;
    uint32_t _size = 0;
    uint32_t _capacity = 2;
};

struct ActionTargetEntry
{
    // Holds one reference.
    Node* target = nullptr;
    // In order of addition, one reference each; the same action may appear twice.
    ActionList actions;
    // The position being stepped by update.
    int actionIndex = 0;
    Action* currentAction = nullptr;
    // The current action left the list during its own step; the manager keeps one extra
    // reference to it until the step returns.
    bool currentActionRemoved = false;
    bool paused = false;

    ActionTargetEntry* prev = nullptr;
    ActionTargetEntry* next = nullptr;
};

// Holds the running actions of every target node and steps them once a frame.
//
// - Main thread only. The manager retains each action it runs and each node that has an
//   entry; a node held by nothing else is dropped at its next update step, its actions
//   released without stop.
// - Any action's step may add or remove actions of any node, pause or resume targets or
//   release nodes: the walk stays valid, the current action survives its own removal
//   until its step returns, and the current entry is dropped at the end of its step.
// - Null actions and targets are ignored; queries on nodes without an entry give 0 or
//   nullptr. Nothing logs.
class ActionManager : public Object
{
public:
    ActionManager();
    ~ActionManager() override;

    // Starts the action at once. paused applies only when the node has no entry yet.
    virtual void addAction(Action* action, Node* target, bool paused);
    virtual void removeAllActions();
    virtual void removeAllActionsFromTarget(Node* target);
    // Found through the action's original target; removes its first occurrence.
    virtual void removeAction(Action* action);
    virtual void removeActionByTag(int tag, Node* target);
    virtual void removeAllActionsByTag(int tag, Node* target);
    // Removes every action whose flags share a bit with the mask; a zero mask does nothing.
    virtual void removeActionsByFlags(uint32_t flags, Node* target);
    virtual Action* getActionByTag(int tag, const Node* target) const;
    // Counts include paused entries.
    virtual size_t getNumberOfRunningActionsInTarget(const Node* target) const;
    virtual size_t getNumberOfRunningActions() const;
    virtual size_t getNumberOfRunningActionsInTargetByTag(const Node* target, int tag);
    // Nothing is remembered for a node without an entry.
    virtual void pauseTarget(Node* target);
    virtual void resumeTarget(Node* target);
    // Pauses every entry (already paused ones too) and returns their nodes.
    virtual Vector<Node*> pauseAllRunningActions();
    virtual void resumeTargets(const Vector<Node*>& targetsToResume);
    virtual void update(float dt);

protected:
    struct TargetHash;
    struct TargetIndex;
    // A walk over the entries whose next entry is kept valid when entries are dropped.
    struct EntryCursor
    {
        ActionTargetEntry* next = nullptr;
        EntryCursor* outer = nullptr;
    };

    ActionTargetEntry* findEntry(const Node* target) const;
    void removeActionAtIndex(size_t index, ActionTargetEntry* entry);
    void removeAllActionsFromEntry(ActionTargetEntry* entry);
    // Unlinks the entry, releases its actions without stop, then its node.
    void dropEntry(ActionTargetEntry* entry);

    std::unique_ptr<TargetIndex> _targets;
    ActionTargetEntry* _currentEntry = nullptr;
    bool _currentEntryEmptied = false;

    ActionTargetEntry* _firstEntry = nullptr;
    ActionTargetEntry* _lastEntry = nullptr;
    EntryCursor* _cursors = nullptr;
};

} // namespace ax
