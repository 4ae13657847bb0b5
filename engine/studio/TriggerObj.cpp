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
    return dynamic_cast<T*>(ax::ObjectFactory::getInstance()->createByName(className));
}

} // namespace

TriggerObj* TriggerObj::create()
{
    auto* trigger = new TriggerObj();
    if (trigger->init())
    {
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
    for (BaseTriggerCondition* condition : _conditions)
    {
        if (condition->check())
            return true;
    }
    return false;
}

void TriggerObj::runActions()
{
    for (BaseTriggerAction* action : _actions)
        action->run();
}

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

void TriggerObj::listenTo(int eventId)
{
    if (eventId < 0)
        return;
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

void TriggerObj::serialize(const rapidjson::Value& value)
{
    DictionaryHelper* helper = DictionaryHelper::getInstance();
    _id = static_cast<unsigned int>(helper->getIntValue(value, "id", 0));

    const rapidjson::Value& conditions = helper->getSubDictionary(value, "conditions");
    if (conditions.IsArray())
    {
        for (const rapidjson::Value& element : conditions.GetArray())
        {
            const char* className = helper->getStringValue(element, "classname");
            if (className == nullptr)
                continue;
            auto* condition = triggerPart<BaseTriggerCondition>(className);
            if (condition == nullptr)
                continue;
            condition->serialize(element);
            condition->init();
            condition->retain();
            _conditions.push_back(condition);
        }
    }
    const rapidjson::Value& actions = helper->getSubDictionary(value, "actions");
    if (actions.IsArray())
    {
        for (const rapidjson::Value& element : actions.GetArray())
        {
            const char* className = helper->getStringValue(element, "classname");
            if (className == nullptr)
                continue;
            auto* action = triggerPart<BaseTriggerAction>(className);
            if (action == nullptr)
                continue;
            action->serialize(element);
            action->init();
            action->retain();
            _actions.push_back(action);
        }
    }
    const rapidjson::Value& events = helper->getSubDictionary(value, "events");
    if (events.IsArray())
    {
        for (const rapidjson::Value& element : events.GetArray())
            listenTo(helper->getIntValue(element, "id", 0));
    }
}

void TriggerObj::serialize(AxonLoader* loader, stExpAxonNode* element)
{
    stExpAxonNode* members = element->getChildArray(loader);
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
        else if (key == "conditions" || key == "actions")
        {
            const bool isCondition = key == "conditions";
            for (int j = 0; j < count; ++j)
            {
                // The class name is the first member, the object's data the second: an element
                // without both is dropped.
                if (items[j].getChildCount() < 2)
                    continue;
                stExpAxonNode* fields = items[j].getChildArray(loader);
                const char* className = fields[0].getValue(loader);
                if (isCondition)
                {
                    auto* condition = triggerPart<BaseTriggerCondition>(className);
                    if (condition == nullptr)
                        continue;
                    condition->serialize(loader, &fields[1]);
                    condition->init();
                    condition->retain();
                    _conditions.push_back(condition);
                }
                else
                {
                    auto* action = triggerPart<BaseTriggerAction>(className);
                    if (action == nullptr)
                        continue;
                    action->serialize(loader, &fields[1]);
                    action->init();
                    action->retain();
                    _actions.push_back(action);
                }
            }
        }
        else if (key == "events")
        {
            for (int j = 0; j < count; ++j)
            {
                if (items[j].getChildCount() < 1)
                    continue;
                listenTo(ax::utils::parseInteger(items[j].getChildArray(loader)[0].getValue(loader)));
            }
        }
    }
}

} // namespace axstudio
