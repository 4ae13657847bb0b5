/*
 * Reads triggers from JSON or binary nodes and either builds TriggerObj objects or, when a script
 * engine is present, passes the triggers to it as JSON text. Both parse methods take that decision
 * themselves, and binary triggers are converted to JSON first if a script is to receive them.
 * Built triggers are held with one reference each until the manager is destroyed. The manager also
 * keeps the event dispatcher alive and forwards listener calls to it.
 */
#include "engine/studio/TriggerMng.h"

#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/Log.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/base/Utils.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/TriggerObj.h"

#include <rapidjson/document.h>

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace axstudio
{

namespace
{

TriggerMng* triggerMngInstance = nullptr;

// Index of the trigger list among the root's members in the binary form, counted from 0.
constexpr int kRootTriggers = 13;
constexpr int kTriggerConfigType = 1;

// Passing the allocator makes rapidjson copy the characters, so the document does not depend on
// the loader's memory.
ax::JsonValue triggerText(const char* text, ax::JsonDocument::AllocatorType& allocator)
{
    return ax::JsonValue(text, allocator);
}

} // namespace

TriggerMng* TriggerMng::getInstance()
{
    if (triggerMngInstance == nullptr)
        triggerMngInstance = new TriggerMng();
    return triggerMngInstance;
}

void TriggerMng::destroyInstance()
{
    // The pointer is cleared only after the delete. The destructor's releaseAll calls come back
    // through getInstance, and a null pointer at that moment would create a second manager.
    delete triggerMngInstance;
    triggerMngInstance = nullptr;
}

TriggerMng::TriggerMng() : _eventDispatcher(ax::Director::getInstance()->getEventDispatcher())
{
    // Keeps the dispatcher alive until the end of the destructor, whatever the director does with
    // its own reference.
    _eventDispatcher->retain();
}

TriggerMng::~TriggerMng()
{
    // releaseAll reaches the manager through getInstance: it is still this one.
    for (auto& [id, trigger] : _triggerObjs)
    {
        // releaseAll needs a live object, so it goes before release, which may give up the last
        // reference.
        trigger->releaseAll();
        trigger->release();
    }
    _triggerObjs.clear();
    for (TriggerObj* trigger : _shadowedTriggers)
    {
        trigger->releaseAll();
        trigger->release();
    }
    _shadowedTriggers.clear();
    // Comes last, because the releaseAll calls above can still reach the dispatcher through this
    // manager.
    _eventDispatcher->release();
}

void TriggerMng::add(TriggerObj* trigger)
{
    // One reference is taken for every trigger, whichever container it lands in, and the
    // destructor gives back one for each.
    trigger->retain();
    // emplace does not replace an entry. Of two triggers with id 7 the first stays in the map, and
    // the second goes to _shadowedTriggers so that the destructor can still release it.
    if (!_triggerObjs.emplace(trigger->getId(), trigger).second)
        _shadowedTriggers.push_back(trigger);
}

bool TriggerMng::sendToScript(const ax::JsonValue& triggers, std::string_view fileName)
{
    // An empty result means the text could not be written; the script engine then gets nothing
    // rather than a part of it.
    const std::optional<std::string> text = ax::writeJson(triggers);
    if (!text)
    {
        AXLOGW("{}TriggerMng::parse: the triggers of \"{}\" are not handed to the script engine: their text "
               "does not fit in memory\n",
               fileName);
        return false;
    }
    // Used without a null test: both parse methods come here only after they have found an engine.
    ax::ScriptEngineProtocol* engine = ax::ScriptEngineManager::getInstance()->getScriptEngine();
    return engine->parseConfig(kTriggerConfigType, *text);
}

void TriggerMng::parse(const ax::JsonValue& root, std::string_view fileName)
{
    const ax::JsonValue& triggers = DictionaryHelper::getInstance()->getSubDictionary(root, "Triggers");
    // A missing "Triggers" entry, or one that is no array, counts as zero triggers and ends in no
    // work on either path.
    const int count = triggers.IsArray() ? static_cast<int>(triggers.Size()) : 0;
    if (ax::ScriptEngineManager::getInstance()->getScriptEngine() != nullptr)
    {
        if (count == 0)
            return;
        // The depth is tested before the list is turned into text, and a list that is too deep is
        // dropped whole. The binary path has no such test, as its conversion nests to a fixed
        // depth.
        if (!DictionaryHelper::nestsWithin(triggers, kMaxTriggerDepth))
        {
            AXLOGW("{}TriggerMng::parse: a trigger list nested deeper than {} levels is not handed to the "
                   "script engine\n",
                   kMaxTriggerDepth);
            return;
        }
        sendToScript(triggers, fileName);
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        TriggerObj* trigger = TriggerObj::create();
        // Has to come before add, which files the trigger under its id and so needs the data
        // already read in.
        trigger->serialize(triggers[static_cast<rapidjson::SizeType>(i)]);
        add(trigger);
    }
}

void TriggerMng::parse(AxonLoader* loader, stExpAxonNode* rootMembers, int memberCount,
                       std::string_view fileName)
{
    // A root with 13 members ends at index 12 and has no trigger list, so 14 is the smallest count
    // that goes on.
    if (kRootTriggers >= memberCount)
        return;
    stExpAxonNode& array = rootMembers[kRootTriggers];
    const int count = array.getChildCount();
    stExpAxonNode* elements = array.getChildArray(loader);
    if (ax::ScriptEngineManager::getInstance()->getScriptEngine() == nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            TriggerObj* trigger = TriggerObj::create();
            trigger->serialize(loader, &elements[i]);
            add(trigger);
        }
        return;
    }
    if (count == 0)
        return;
    ax::JsonDocument document;
    convertBinaryTriggersToJson(loader, elements, count, document);
    sendToScript(document, fileName);
}

void TriggerMng::convertBinaryTriggersToJson(AxonLoader* loader, stExpAxonNode* triggers, int count,
                                             ax::JsonDocument& out)
{
    // Everything below is allocated from the output document, so it lives as long as that does.
    // AddMember and PushBack move the value and leave the source null, so each object is declared
    // anew inside its loop.
    auto& allocator = out.GetAllocator();
    out.SetArray();
    for (int i = 0; i < count; ++i)
    {
        ax::JsonValue trigger(rapidjson::kObjectType);
        stExpAxonNode* members = triggers[i].getChildArray(loader);
        for (int m = 0; m < triggers[i].getChildCount(); ++m)
        {
            stExpAxonNode& member = members[m];
            const std::string_view key = member.getName(loader);
            stExpAxonNode* items = member.getChildArray(loader);
            if (key == "id")
            {
                trigger.AddMember("id", ax::utils::parseInteger(member.getValue(loader)), allocator);
            }
            else if (key == "conditions" || key == "actions")
            {
                // Conditions and actions share one shape: a list of entries, each with a classname
                // and a list of data items. Fields with other names are dropped.
                ax::JsonValue list(rapidjson::kArrayType);
                for (int j = 0; j < member.getChildCount(); ++j)
                {
                    ax::JsonValue entry(rapidjson::kObjectType);
                    stExpAxonNode* fields = items[j].getChildArray(loader);
                    for (int f = 0; f < items[j].getChildCount(); ++f)
                    {
                        const std::string_view field = fields[f].getName(loader);
                        if (field == "classname")
                        {
                            entry.AddMember("classname", triggerText(fields[f].getValue(loader), allocator),
                                            allocator);
                        }
                        else if (field == "dataitems")
                        {
                            ax::JsonValue dataItems(rapidjson::kArrayType);
                            stExpAxonNode* dataArray = fields[f].getChildArray(loader);
                            for (int d = 0; d < fields[f].getChildCount(); ++d)
                            {
                                ax::JsonValue dataItem(rapidjson::kObjectType);
                                stExpAxonNode* parts = dataArray[d].getChildArray(loader);
                                for (int p = 0; p < dataArray[d].getChildCount(); ++p)
                                {
                                    // Whatever is not named "key" is taken as the value, and its
                                    // stored type decides between text and number.
                                    const char* text = parts[p].getValue(loader);
                                    if (std::string_view(parts[p].getName(loader)) == "key")
                                    {
                                        dataItem.AddMember("key", triggerText(text, allocator), allocator);
                                    }
                                    else if (parts[p].getType(loader) == rapidjson::kStringType)
                                    {
                                        dataItem.AddMember("value", triggerText(text, allocator), allocator);
                                    }
                                    else
                                    {
                                        // The text is read as an integer and as a float, and the
                                        // integer is written if the two agree. "3" becomes 3,
                                        // while "2.5" does not match a whole number and becomes
                                        // the double 2.5. A number such as 0.1 carries the float's
                                        // rounding into the double.
                                        const int whole = ax::utils::parseInteger(text);
                                        const float number = static_cast<float>(ax::utils::atof(text));
                                        // JSON has no infinity or NaN: the writer would stop at
                                        // one and leave the script a cut text.
                                        if (!std::isfinite(number))
                                            AXLOGW("{}TriggerMng::parse: the data item number \"{}\" is no "
                                                   "finite float: its value is left out, a finite number "
                                                   "was expected\n",
                                                   text);
                                        else if (std::fabs(static_cast<float>(whole) - number) < 1e-7f)
                                            dataItem.AddMember("value", whole, allocator);
                                        else
                                            dataItem.AddMember("value", static_cast<double>(number),
                                                               allocator);
                                    }
                                }
                                dataItems.PushBack(dataItem, allocator);
                            }
                            entry.AddMember("dataitems", dataItems, allocator);
                        }
                    }
                    list.PushBack(entry, allocator);
                }
                // StringRef keeps the pointer without copying, which works because both names are
                // literals and outlive the document.
                trigger.AddMember(rapidjson::StringRef(key == "conditions" ? "conditions" : "actions"), list,
                                  allocator);
            }
            else if (key == "events")
            {
                ax::JsonValue events(rapidjson::kArrayType);
                for (int j = 0; j < member.getChildCount(); ++j)
                {
                    // Only the first member of an event is looked at, and it must be named "id";
                    // other events are left out of the list. The count is tested before element 0
                    // is read.
                    if (items[j].getChildCount() < 1)
                        continue;
                    stExpAxonNode& first = items[j].getChildArray(loader)[0];
                    if (std::string_view(first.getName(loader)) != "id")
                        continue;
                    ax::JsonValue event(rapidjson::kObjectType);
                    event.AddMember("id", ax::utils::parseInteger(first.getValue(loader)), allocator);
                    events.PushBack(event, allocator);
                }
                trigger.AddMember("events", events, allocator);
            }
        }
        out.PushBack(trigger, allocator);
    }
}

void TriggerMng::addEventListenerWithFixedPriority(ax::EventListener* listener, int fixedPriority)
{
    // Registers with the dispatcher retained at construction, and removeEventListener uses the
    // same one, so a listener is removed where it was added.
    _eventDispatcher->addEventListenerWithFixedPriority(listener, fixedPriority);
}

void TriggerMng::removeEventListener(ax::EventListener* listener)
{
    _eventDispatcher->removeEventListener(listener);
}

} // namespace axstudio
