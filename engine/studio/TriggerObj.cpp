/*
 * Builds a trigger from JSON or from a binary node tree and runs it when a matching custom event
 * arrives. Both serialize overloads fill the same lists of conditions and actions through the
 * object factory and turn the event ids into listeners registered with the trigger manager. A
 * listener's callback tests the conditions and, if they pass, runs the actions. The lists hold one
 * reference per entry, given back by releaseAll or, for what is still held, by the destructor.
 */
#include "engine/studio/TriggerObj.h"

#include "engine/base/EventListenerCustom.h"
#include "engine/base/Utils.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/BaseTriggerAction.h"
#include "engine/studio/BaseTriggerCondition.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/TriggerMng.h"

#include <rapidjson/document.h>

#include <string>
#include <string_view>

namespace axstudio
{

namespace
{

// The factory's object of that class when it is of kind T; anything else is let go.
template <typename T>
T* triggerPart(std::string_view className)
{
    // The cast yields null both for an object of another kind and for a null from the factory, so
    // callers have one result to test.
    return dynamic_cast<T*>(ax::ObjectFactory::getInstance()->createByName(className));
}

// Conditions or actions of a JSON array: each element names its class; the part reads the
// element, then is initialised and kept.
template <typename T>
void triggerParts(const ax::JsonValue& array, std::vector<T*>& parts)
{
    if (!array.IsArray())
        return;
    for (const ax::JsonValue& element : array.GetArray())
    {
        const char* className = DictionaryHelper::getInstance()->getStringValue(element, "classname");
        // A null class name must be caught here: a string_view cannot be built from a null
        // pointer.
        T* part = className != nullptr ? triggerPart<T>(className) : nullptr;
        if (part == nullptr)
            continue;
        part->serialize(element);
        part->init();
        // The list stores a bare pointer, so this reference is what keeps the part alive until
        // releaseAll or the destructor.
        part->retain();
        parts.push_back(part);
    }
}

// The same for binary elements: the class name is the first member, the part's data the
// second; an element without both is dropped.
template <typename T>
void triggerParts(AxonLoader* loader, stExpAxonNode* elements, int count, std::vector<T*>& parts)
{
    for (int j = 0; j < count; ++j)
    {
        if (elements[j].getChildCount() < 2)
            continue;
        stExpAxonNode* fields = elements[j].getChildArray(loader);
        T* part = triggerPart<T>(fields[0].getValue(loader));
        if (part == nullptr)
            continue;
        part->serialize(loader, &fields[1]);
        part->init();
        part->retain();
        parts.push_back(part);
    }
}

} // namespace

TriggerObj* TriggerObj::create()
{
    auto* trigger = new TriggerObj();
    if (trigger->init())
    {
        // The caller gets an autoreleased trigger and must retain it to keep it.
        trigger->autorelease();
        return trigger;
    }
    delete trigger;
    return nullptr;
}

TriggerObj::~TriggerObj()
{
    // releaseAll empties the lists; what is still held is let go without the manager.
    for (auto* condition : _conditions)
        condition->release();
    for (auto* action : _actions)
        action->release();
    for (auto* listener : _listeners)
        listener->release();
}

bool TriggerObj::init()
{
    return true;
}

bool TriggerObj::checkConditions()
{
    if (_conditions.empty())
        return true;
    // Conditions are alternatives: with results false, true, false the second settles it and the
    // third is not asked.
    for (BaseTriggerCondition* condition : _conditions)
    {
        if (condition->check())
            return true;
    }
    return false;
}

void TriggerObj::runActions()
{
    // Walks the live list, so an action must not bring about releaseAll on this trigger while it
    // runs: clearing the list would invalidate the loop.
    for (BaseTriggerAction* action : _actions)
        action->run();
}

// Parts let go of their own things first, then the listeners leave the dispatcher, and the
// references are dropped last, because both earlier steps still use the objects. With the lists
// cleared, a second call or the destructor finds nothing to release twice.
void TriggerObj::releaseAll()
{
    for (BaseTriggerCondition* condition : _conditions)
        condition->releaseAll();
    for (BaseTriggerAction* action : _actions)
        action->releaseAll();
    for (ax::EventListenerCustom* listener : _listeners)
        TriggerMng::getInstance()->removeEventListener(listener);
    for (auto* condition : _conditions)
        condition->release();
    for (auto* action : _actions)
        action->release();
    for (auto* listener : _listeners)
        listener->release();
    _conditions.clear();
    _actions.clear();
    _listeners.clear();
}

// Negative ids get no listener. The id's decimal text is the event name, so id 7 answers to a
// custom event named "7".
void TriggerObj::listenTo(int eventId)
{
    if (eventId < 0)
        return;
    // The callback holds a bare pointer to this trigger, so the listener has to be removed before
    // the trigger goes; releaseAll does that.
    auto* listener = ax::EventListenerCustom::create(std::to_string(eventId),
                                                     [this](ax::EventCustom*)
                                                     {
                                                         if (checkConditions())
                                                             runActions();
                                                     });
    listener->retain();
    _listeners.push_back(listener);
    TriggerMng::getInstance()->addEventListenerWithFixedPriority(listener, 1);
}

void TriggerObj::serialize(const ax::JsonValue& value)
{
    DictionaryHelper* helper = DictionaryHelper::getInstance();
    // The cast wraps negative ids: -1 becomes 4294967295, which is also what _id holds before
    // anything is read.
    _id = static_cast<unsigned int>(helper->getIntValue(value, "id", 0));

    // Events are read last, so the conditions and actions are in place once the first listener is
    // registered.
    triggerParts(helper->getSubDictionary(value, "conditions"), _conditions);
    triggerParts(helper->getSubDictionary(value, "actions"), _actions);
    const ax::JsonValue& events = helper->getSubDictionary(value, "events");
    if (events.IsArray())
    {
        for (const ax::JsonValue& element : events.GetArray())
            listenTo(helper->getIntValue(element, "id", 0));
    }
}

void TriggerObj::serialize(AxonLoader* loader, stExpAxonNode* element)
{
    stExpAxonNode* members = element->getChildArray(loader);
    // Members are matched by name in stored order and other names are passed over. Without an id
    // member _id keeps its starting value.
    for (int i = 0; i < element->getChildCount(); ++i)
    {
        stExpAxonNode& member = members[i];
        const std::string_view key = member.getName(loader);
        const int count = member.getChildCount();
        stExpAxonNode* items = member.getChildArray(loader);
        if (key == "id")
        {
            _id = static_cast<unsigned int>(ax::utils::parseInteger(member.getValue(loader)));
        }
        else if (key == "conditions")
        {
            triggerParts(loader, items, count, _conditions);
        }
        else if (key == "actions")
        {
            triggerParts(loader, items, count, _actions);
        }
        else if (key == "events")
        {
            for (int j = 0; j < count; ++j)
            {
                // The event id is the value of the element's first child, whatever that child is
                // called; an element without children has no index 0 to read.
                if (items[j].getChildCount() < 1)
                    continue;
                listenTo(ax::utils::parseInteger(items[j].getChildArray(loader)[0].getValue(loader)));
            }
        }
    }
}

} // namespace axstudio
