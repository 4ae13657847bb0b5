#include "engine/2d/ActionManager.h"

#include "engine/2d/Action.h"
#include "engine/2d/Node.h"

#include <tsl/robin_map.h>

#include <algorithm>
#include <cstdint>
#include <utility>

namespace ax
{

// Nodes are aligned to a cache line and allocated at a fixed stride, so the low bits of their
// addresses, which a power-of-two table indexes by, are the same for every node: the plain
// pointer hash put a field of sprites into a few long clusters, and each lookup walked one.
struct ActionManager::TargetHash
{
    size_t operator()(const Node* node) const noexcept
    {
        uint64_t v = reinterpret_cast<uintptr_t>(node);
        v ^= v >> 33;
        v *= 0xff51afd7ed558ccdull;
        v ^= v >> 33;
        return static_cast<size_t>(v);
    }
};

struct ActionManager::TargetIndex
{
    tsl::robin_map<const Node*, ActionTargetEntry*, TargetHash> entries;
};

ActionManager::ActionManager() : _targets(std::make_unique<TargetIndex>()) {}

ActionManager::~ActionManager()
{
    ActionManager::removeAllActions();
}

ActionTargetEntry* ActionManager::findEntry(const Node* target) const
{
    auto it = _targets->entries.find(target);
    return it == _targets->entries.end() ? nullptr : it->second;
}

void ActionManager::dropEntry(ActionTargetEntry* entry)
{
    // Unlink first: the releases below may run destructors that call back into the
    // manager, and they must not find this entry any more.
    _targets->entries.erase(entry->target);
    for (EntryCursor* cursor = _cursors; cursor != nullptr; cursor = cursor->outer)
    {
        if (cursor->next == entry)
        {
            cursor->next = entry->next;
        }
    }
    if (entry->prev != nullptr)
    {
        entry->prev->next = entry->next;
    }
    else
    {
        _firstEntry = entry->next;
    }
    if (entry->next != nullptr)
    {
        entry->next->prev = entry->prev;
    }
    else
    {
        _lastEntry = entry->prev;
    }
    if (_currentEntry == entry)
    {
        _currentEntry = nullptr;
    }

    std::vector<Action*> actions = entry->actions.take();
    Node* target = entry->target;
    delete entry;

    for (Action* action : actions)
    {
        action->release();
    }
    target->release();
}

void ActionList::push_back(Action* action)
{
    if (_size == _capacity)
    {
        const uint32_t capacity = _capacity * 2;
        auto* data = new Action*[capacity];
        std::copy(begin(), end(), data);
        releaseStorage();
        _data = data;
        _capacity = capacity;
    }
    _data[_size++] = action;
}

void ActionList::erase(Action** at)
{
    std::move(at + 1, end(), at);
    --_size;
}

std::vector<Action*> ActionList::take()
{
    std::vector<Action*> actions(begin(), end());
    releaseStorage();
    _data = _inline;
    _size = 0;
    _capacity = 2;
    return actions;
}

void ActionList::releaseStorage()
{
    if (_data != _inline)
        delete[] _data;
}

void ActionManager::removeActionAtIndex(size_t index, ActionTargetEntry* entry)
{
    Action* action = entry->actions[index];
    if (action == entry->currentAction && !entry->currentActionRemoved)
    {
        action->retain();
        entry->currentActionRemoved = true;
    }
    entry->actions.erase(entry->actions.begin() + index);
    if (entry->actionIndex >= static_cast<int>(index))
    {
        entry->actionIndex -= 1;
    }
    if (entry->actions.empty())
    {
        if (entry == _currentEntry)
        {
            _currentEntryEmptied = true;
        }
        else
        {
            dropEntry(entry);
        }
    }
    // Last: the release may destroy the action, and its destructor may reach the manager.
    action->release();
}

void ActionManager::removeAllActionsFromEntry(ActionTargetEntry* entry)
{
    Action* current = entry->currentAction;
    if (current != nullptr && !entry->currentActionRemoved &&
        std::find(entry->actions.begin(), entry->actions.end(), current) != entry->actions.end())
    {
        current->retain();
        entry->currentActionRemoved = true;
    }
    if (entry != _currentEntry)
    {
        dropEntry(entry);
        return;
    }
    // The current entry stays until the end of its update step.
    _currentEntryEmptied = true;
    for (Action* action : entry->actions.take())
    {
        action->release();
    }
}

void ActionManager::addAction(Action* action, Node* target, bool paused)
{
    if (action == nullptr || target == nullptr)
    {
        return;
    }
    ActionTargetEntry* entry = findEntry(target);
    if (entry == nullptr)
    {
        entry = new ActionTargetEntry();
        entry->target = target;
        entry->paused = paused;
        entry->prev = _lastEntry;
        if (_lastEntry != nullptr)
        {
            _lastEntry->next = entry;
        }
        else
        {
            _firstEntry = entry;
        }
        _lastEntry = entry;
        _targets->entries.emplace(target, entry);
        target->retain();
    }
    entry->actions.push_back(action);
    action->retain();
    action->startWithTarget(target);
}

void ActionManager::removeAllActions()
{
    EntryCursor cursor;
    cursor.outer = _cursors;
    _cursors = &cursor;
    for (ActionTargetEntry* entry = _firstEntry; entry != nullptr; entry = cursor.next)
    {
        cursor.next = entry->next;
        removeAllActionsFromEntry(entry);
    }
    _cursors = cursor.outer;
}

void ActionManager::removeAllActionsFromTarget(Node* target)
{
    if (target == nullptr)
    {
        return;
    }
    if (ActionTargetEntry* entry = findEntry(target))
    {
        removeAllActionsFromEntry(entry);
    }
}

void ActionManager::removeAction(Action* action)
{
    if (action == nullptr)
    {
        return;
    }
    ActionTargetEntry* entry = findEntry(action->getOriginalTarget());
    if (entry == nullptr)
    {
        return;
    }
    auto it = std::find(entry->actions.begin(), entry->actions.end(), action);
    if (it != entry->actions.end())
    {
        removeActionAtIndex(static_cast<size_t>(it - entry->actions.begin()), entry);
    }
}

void ActionManager::removeActionByTag(int tag, Node* target)
{
    if (target == nullptr)
    {
        return;
    }
    ActionTargetEntry* entry = findEntry(target);
    if (entry == nullptr)
    {
        return;
    }
    for (size_t i = 0; i < entry->actions.size(); ++i)
    {
        Action* action = entry->actions[i];
        if (action->getTag() == tag && action->getOriginalTarget() == target)
        {
            removeActionAtIndex(i, entry);
            return;
        }
    }
}

void ActionManager::removeAllActionsByTag(int tag, Node* target)
{
    if (target == nullptr)
    {
        return;
    }
    ActionTargetEntry* entry = findEntry(target);
    size_t i = 0;
    while (entry != nullptr && i < entry->actions.size())
    {
        Action* action = entry->actions[i];
        if (action->getTag() == tag && action->getOriginalTarget() == target)
        {
            removeActionAtIndex(i, entry);
            // The removal may have dropped the entry; look it up again.
            entry = findEntry(target);
        }
        else
        {
            ++i;
        }
    }
}

void ActionManager::removeActionsByFlags(uint32_t flags, Node* target)
{
    if (flags == 0 || target == nullptr)
    {
        return;
    }
    ActionTargetEntry* entry = findEntry(target);
    size_t i = 0;
    while (entry != nullptr && i < entry->actions.size())
    {
        Action* action = entry->actions[i];
        if ((action->getFlags() & flags) != 0 && action->getOriginalTarget() == target)
        {
            removeActionAtIndex(i, entry);
            entry = findEntry(target);
        }
        else
        {
            ++i;
        }
    }
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const
{
    ActionTargetEntry* entry = findEntry(target);
    if (entry == nullptr)
    {
        return nullptr;
    }
    for (Action* action : entry->actions)
    {
        if (action->getTag() == tag)
        {
            return action;
        }
    }
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const
{
    ActionTargetEntry* entry = findEntry(target);
    return entry == nullptr ? 0 : entry->actions.size();
}

size_t ActionManager::getNumberOfRunningActions() const
{
    size_t count = 0;
    for (ActionTargetEntry* entry = _firstEntry; entry != nullptr; entry = entry->next)
    {
        count += entry->actions.size();
    }
    return count;
}

size_t ActionManager::getNumberOfRunningActionsInTargetByTag(const Node* target, int tag)
{
    ActionTargetEntry* entry = findEntry(target);
    if (entry == nullptr)
    {
        return 0;
    }
    return static_cast<size_t>(std::count_if(entry->actions.begin(), entry->actions.end(),
                                             [tag](const Action* action)
                                             { return action->getTag() == tag; }));
}

void ActionManager::pauseTarget(Node* target)
{
    if (ActionTargetEntry* entry = findEntry(target))
    {
        entry->paused = true;
    }
}

void ActionManager::resumeTarget(Node* target)
{
    if (ActionTargetEntry* entry = findEntry(target))
    {
        entry->paused = false;
    }
}

Vector<Node*> ActionManager::pauseAllRunningActions()
{
    Vector<Node*> paused;
    paused.reserve(_targets->entries.size());
    for (ActionTargetEntry* entry = _firstEntry; entry != nullptr; entry = entry->next)
    {
        entry->paused = true;
        paused.pushBack(entry->target);
    }
    return paused;
}

void ActionManager::resumeTargets(const Vector<Node*>& targetsToResume)
{
    for (Node* node : targetsToResume)
    {
        resumeTarget(node);
    }
}

void ActionManager::update(float dt)
{
    EntryCursor cursor;
    cursor.outer = _cursors;
    _cursors = &cursor;

    for (ActionTargetEntry* entry = _firstEntry; entry != nullptr; entry = cursor.next)
    {
        // The entries and their targets lie apart in memory: while this entry steps, the next
        // one is fetched, with its target and the entry after it, whose address the next one
        // holds once it came with the last pass.
        if (ActionTargetEntry* next = entry->next)
        {
            __builtin_prefetch(next);
            if (ActionTargetEntry* after = next->next)
                __builtin_prefetch(after);
            __builtin_prefetch(next->target);
        }
        // The current entry is never dropped during its own steps, so it stays valid here.
        _currentEntry = entry;
        _currentEntryEmptied = false;

        if (!entry->paused)
        {
            for (entry->actionIndex = 0; entry->actionIndex < static_cast<int>(entry->actions.size());
                 ++entry->actionIndex)
            {
                entry->currentAction = entry->actions[static_cast<size_t>(entry->actionIndex)];
                Action* action = entry->currentAction;
                if (action == nullptr)
                {
                    continue;
                }
                entry->currentActionRemoved = false;
                action->step(dt);
                if (entry->currentActionRemoved)
                {
                    // The reference taken when it was removed during its step.
                    entry->currentAction = nullptr;
                    action->release();
                }
                else if (action->isDone())
                {
                    action->stop();
                    entry->currentAction = nullptr;
                    removeAction(action);
                }
                entry->currentAction = nullptr;
            }
        }

        cursor.next = entry->next;
        bool emptied = _currentEntryEmptied && entry->actions.empty();
        _currentEntry = nullptr;
        _currentEntryEmptied = false;
        // A count of 1 is this entry's own reference: nothing else holds the node.
        if (emptied || entry->target->getReferenceCount() == 1)
        {
            dropEntry(entry);
        }
    }

    _currentEntry = nullptr;
    _cursors = cursor.outer;
}

} // namespace ax
