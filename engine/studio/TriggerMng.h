#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/JsonReader.h"

namespace ax
{
class EventDispatcher;
class EventListener;
} // namespace ax

namespace axstudio
{

class AxonLoader;
class TriggerObj;
struct stExpAxonNode;

// Receives the trigger list of each scene loaded. With a script engine installed the list
// goes to it as compact JSON text (configuration type 1) and nothing else happens; without
// one the manager builds a trigger per element and keeps it by id.
//
// - Triggers pile up across scene loads. An id already held keeps its first trigger; a later
//   one of that id still listens, and goes with the manager like the others.
// - The Director's event dispatcher is retained from the first `getInstance` to
//   `destroyInstance`, which releases every trigger after its `releaseAll`.
// - A JSON trigger list nested deeper than `kMaxTriggerDepth` is not handed to the script
//   engine (one log line): writing it would exhaust the stack. Nor is one whose text does not
//   fit in memory (one log line naming the scene).
// - Main thread only.
class TriggerMng
{
public:
    static constexpr int kMaxTriggerDepth = 256;

    static TriggerMng* getInstance();
    static void destroyInstance();

    virtual ~TriggerMng();

    // fileName names the scene in a failure's line.
    void parse(const ax::JsonValue& root, std::string_view fileName);
    // The root's members of a binary scene; the triggers are member 13.
    void parse(AxonLoader* loader, stExpAxonNode* rootMembers, int memberCount, std::string_view fileName);

    void addEventListenerWithFixedPriority(ax::EventListener* listener, int fixedPriority);
    void removeEventListener(ax::EventListener* listener);

private:
    TriggerMng();
    TriggerMng(const TriggerMng&) = delete;
    TriggerMng& operator=(const TriggerMng&) = delete;

    void add(TriggerObj* trigger);
    void convertBinaryTriggersToJson(AxonLoader* loader, stExpAxonNode* triggers, int count,
                                     ax::JsonDocument& out);
    bool sendToScript(const ax::JsonValue& triggers, std::string_view fileName);

    std::unordered_map<unsigned int, TriggerObj*> _triggerObjs;
    // Triggers whose id was held already: alive and listening, released with the manager.
    std::vector<TriggerObj*> _shadowedTriggers;
    ax::EventDispatcher* _eventDispatcher = nullptr;
};

} // namespace axstudio
