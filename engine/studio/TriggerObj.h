#pragma once

#include "engine/base/Object.h"

#include <cstdint>
#include <vector>

#include "engine/base/JsonReader.h"

namespace ax
{
class EventListenerCustom;
}

namespace axstudio
{

class AxonLoader;
class BaseTriggerAction;
class BaseTriggerCondition;
struct stExpAxonNode;

// One trigger of a scene: when a custom event named by one of its event ids arrives and one of
// its conditions holds (or it has none), its actions run in order.
//
// - It retains its conditions, actions and listeners; the listeners are registered through the
//   trigger manager from `serialize` on, and `releaseAll` removes and releases everything.
// - Conditions and actions are made by class name through the object factory; a name that is
//   missing, unknown or of the wrong kind is skipped.
class TriggerObj : public ax::Object
{
public:
    static TriggerObj* create();

    TriggerObj() = default;
    ~TriggerObj() override;

    virtual bool init();
    // True without conditions; otherwise the first condition that holds answers.
    virtual bool checkConditions();
    virtual void runActions();
    virtual void releaseAll();
    // The trigger's element of a binary scene.
    virtual void serialize(AxonLoader* loader, stExpAxonNode* element);
    virtual void serialize(const ax::JsonValue& value);

    unsigned int getId() const { return _id; }

private:
    void listenTo(int eventId);

    unsigned int _id = UINT32_MAX;
    std::vector<BaseTriggerCondition*> _conditions;
    std::vector<BaseTriggerAction*> _actions;
    std::vector<ax::EventListenerCustom*> _listeners;
};

} // namespace axstudio
