/*
 * Loads a UI action from JSON or from a binary node tree, then plays, stops and seeks its nodes as
 * one group. Both loaders add nodes through addNodeWithSpan and take the total time from the
 * longest node span times the unit time. play() puts the nodes at time 0, starts them and
 * schedules simulationActionUpdate, which polls them and then either plays again or unschedules
 * itself. Scheduling and unscheduling have to name the same selector and target, so the selector
 * comes from one helper.
 */
#include "engine/studio/ActionObject.h"

#include "engine/2d/ActionInstant.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/studio/ActionNode.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/XmlValues.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <cstring>

namespace axstudio
{

namespace
{

ax::Selector actionObjectUpdateSelector()
{
    return static_cast<ax::Selector>(&ActionObject::simulationActionUpdate);
}

} // namespace

ActionObject::ActionObject() : _scheduler(ax::Director::getInstance()->getScheduler())
{
    if (_scheduler != nullptr)
        _scheduler->retain();
}

ActionObject::~ActionObject()
{
    if (_scheduler != nullptr)
    {
        // Comes before the release, which may drop the last reference to the scheduler.
        _scheduler->unscheduleAllForTarget(this);
        _scheduler->release();
    }
    if (_callback != nullptr)
        _callback->release();
}

// Expects a node that is already parsed and not null, because it reads the frame indices. A node
// running from frame 10 to frame 40 has a span of 30; with a unit time of 0.1 the action lasts 3
// seconds. longestSpan starts at 0, so an empty list gives a total time of 0.
void ActionObject::addNodeWithSpan(ActionNode* node, int64_t& longestSpan)
{
    addActionNode(node);
    // Frame indices come from the file: their distance may not fit an int.
    const int64_t span = int64_t(node->getLastFrameIndex()) - int64_t(node->getFirstFrameIndex());
    if (span > longestSpan)
        longestSpan = span;
}

void ActionObject::initFromJson(const ax::JsonValue& json, ax::Object* root)
{
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    const char* name = dic->getStringValue(json, "name");
    // A string_view can't be built from a null pointer, so a missing name becomes an empty one.
    setName(name != nullptr ? name : "");
    setLoop(dic->getBoolValue(json, "loop"));
    setUnitTime(dic->getFloatValue(json, "unittime"));
    int64_t longestSpan = 0;
    const int nodeCount = dic->getArrayCount(json, "actionnodelist");
    const ax::JsonValue& nodes = dic->getSubDictionary(json, "actionnodelist");
    for (int i = 0; i < nodeCount; ++i)
    {
        auto* node = new ActionNode();
        node->initWithJson(dic->getSubDictionary(nodes, i), root);
        addNodeWithSpan(node, longestSpan);
        // The list holds its own reference by now, so the one from new is given back.
        node->release();
    }
    _totalTime = static_cast<float>(longestSpan) * _unitTime;
}

void ActionObject::initFromBinary(AxonLoader* loader, stExpAxonNode* node, ax::Object* root)
{
    if (loader == nullptr || node == nullptr)
        return;
    // The list is only remembered during the scan and built after it, so the unit time is known
    // first, whatever order the members come in.
    stExpAxonNode* nodeList = nullptr;
    stExpAxonNode* members = node->getChildArray(loader);
    for (int i = 0; i < node->getChildCount(); ++i)
    {
        stExpAxonNode* member = members + i;
        const char* key = member->getName(loader);
        const char* value = member->getValue(loader);
        if (std::strcmp(key, "name") == 0)
            setName(value);
        else if (std::strcmp(key, "loop") == 0)
            setLoop(xml::toInt(value) == 1);
        else if (std::strcmp(key, "unittime") == 0)
            setUnitTime(xml::toFloat(value));
        else if (std::strcmp(key, "actionnodelist") == 0)
            nodeList = member;
    }
    // Name, loop flag and unit time stay applied here; the total time keeps its earlier value.
    if (nodeList == nullptr)
        return;
    int64_t longestSpan = 0;
    stExpAxonNode* entries = nodeList->getChildArray(loader);
    for (int i = 0; i < nodeList->getChildCount(); ++i)
    {
        auto* actionNode = new ActionNode();
        actionNode->initWithBinary(loader, entries + i, root);
        addNodeWithSpan(actionNode, longestSpan);
        actionNode->release();
    }
    _totalTime = static_cast<float>(longestSpan) * _unitTime;
}

void ActionObject::setUnitTime(float time)
{
    _unitTime = time;
    for (ActionNode* node : _actionNodes)
        node->setUnitTime(_unitTime);
}

void ActionObject::addActionNode(ActionNode* node)
{
    if (node == nullptr)
        return;
    _actionNodes.pushBack(node);
    // A node that joins late takes the action's current unit time, so all nodes run at the same
    // rate.
    node->setUnitTime(_unitTime);
}

void ActionObject::removeActionNode(ActionNode* node)
{
    if (node == nullptr)
        return;
    _actionNodes.eraseObject(node);
}

void ActionObject::play()
{
    // Unschedules the update of a pass still running, so a replay starts from a clean state.
    stop();
    _paused = false;
    _currentTime = 0.0f;
    // All nodes reach time 0 before the first one starts, which is why there are two loops.
    for (ActionNode* node : _actionNodes)
        node->updateToTime(0.0f);
    for (ActionNode* node : _actionNodes)
        node->play();
    _playing = true;
    if (_scheduler != nullptr)
        _scheduler->scheduleSelectorForever(actionObjectUpdateSelector(), this, 0.0f, false);
}

void ActionObject::play(ax::CallFunc* func)
{
    play();
    // Retained before the old callback is released, so passing the same callback again keeps it
    // alive. Null clears the callback, while the plain play() leaves it in place for the next
    // pass.
    if (func != nullptr)
        func->retain();
    if (_callback != nullptr)
        _callback->release();
    _callback = func;
}

void ActionObject::pause()
{
    _paused = true;
    _playing = false;
}

void ActionObject::stop()
{
    for (ActionNode* node : _actionNodes)
        node->stop();
    _playing = false;
    if (_scheduler != nullptr)
        _scheduler->unscheduleSelector(actionObjectUpdateSelector(), this);
    _paused = false;
}

void ActionObject::updateToFrameByTime(float time)
{
    _currentTime = time;
    for (ActionNode* node : _actionNodes)
        node->updateToTime(time);
}

void ActionObject::simulationActionUpdate(float)
{
    // One unfinished node ends the check, so a pass lasts as long as its slowest node. An action
    // without nodes is over at its first update.
    for (ActionNode* node : _actionNodes)
    {
        if (!node->isDone())
            return;
    }
    // The callback may let the last reference to this action go (a script that reloads
    // its UI file, say).
    retain();
    if (_callback != nullptr)
        _callback->execute();
    // Read after the callback, so a callback that calls setLoop(false) ends the repetition here.
    if (_loop)
        play();
    else
    {
        _playing = false;
        if (_scheduler != nullptr)
            _scheduler->unscheduleSelector(actionObjectUpdateSelector(), this);
    }
    // May destroy this object, so nothing may touch a member after it.
    release();
}

} // namespace axstudio
