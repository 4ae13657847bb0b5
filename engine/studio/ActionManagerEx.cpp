/*
 * Keeps the UI actions read from each file in one list per file and plays or stops them by name.
 * Both readers build a complete list of `ActionObject`s and hand it to `storeActions`, which files
 * it under the shortened file name; lookups shorten the name in the same way, so a full path and a
 * bare name reach the same list. The lists own their actions, and the pointers handed out are
 * borrowed.
 */
#include "engine/studio/ActionManagerEx.h"

#include "engine/base/HashLookup.h"
#include "engine/studio/ActionObject.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/DictionaryHelper.h"

#include <rapidjson/document.h>
#include <tsl/robin_map.h>

#include <cstring>
#include <string>

namespace axstudio
{

namespace
{

ActionManagerEx* actionManagerExInstance = nullptr;

// Maps "ui/menu/Main.json" to "Main.json"; a name without a slash is its own key. Files of the
// same name in different folders therefore share one key, and the one read last replaces the
// other's actions. The view points into the argument, so callers that keep it must copy it.
std::string_view actionManagerFileKey(std::string_view fileName)
{
    const size_t slash = fileName.rfind('/');
    return slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
}

} // namespace

struct ActionManagerEx::Files
{
    tsl::robin_map<std::string, ax::Vector<ActionObject*>, hlookup::string_hash, hlookup::equal_to> lists;
};

ActionManagerEx* ActionManagerEx::getInstance()
{
    if (actionManagerExInstance == nullptr)
        actionManagerExInstance = new ActionManagerEx();
    return actionManagerExInstance;
}

void ActionManagerEx::destroyInstance()
{
    if (actionManagerExInstance == nullptr)
        return;
    // Runs while the instance pointer is still set, so an action that asks for the manager while
    // it stops gets this one and does not create a second.
    actionManagerExInstance->releaseActions();
    // Cleared first: an action that stops may ask for the manager.
    ActionManagerEx* instance = actionManagerExInstance;
    actionManagerExInstance = nullptr;
    instance->release();
}

ActionManagerEx::ActionManagerEx() : _files(std::make_unique<Files>()) {}

// Defined here because `unique_ptr` needs the complete `Files` type to delete it, and the header
// only declares it.
ActionManagerEx::~ActionManagerEx() = default;

void ActionManagerEx::storeActions(std::string_view fileName, ax::Vector<ActionObject*>&& actions)
{
    const std::string key(actionManagerFileKey(fileName));
    auto found = _files->lists.find(key);
    // The map's iterators give read-only access to their pairs, so an existing list is replaced
    // through `value()`.
    if (found == _files->lists.end())
        _files->lists.emplace(key, std::move(actions));
    else
        found.value() = std::move(actions);
}

void ActionManagerEx::initFromJson(std::string_view fileName, const ax::JsonValue& section, ax::Object* root,
                                   int version)
{
    // Set before the loop: `ActionNode::initWithJson` asks the manager for this number to decide
    // whether positions need the parent's anchor offset.
    _studioVersionNumber = version;
    DictionaryHelper* dic = DictionaryHelper::getInstance();
    ax::Vector<ActionObject*> actions;
    // The list is looked up once: a lookup per element costs the section's members each time.
    const int count = dic->getArrayCount(section, "actionlist");
    const ax::JsonValue& list = dic->getSubDictionary(section, "actionlist");
    for (int i = 0; i < count; ++i)
    {
        auto* action = new ActionObject();
        action->initFromJson(dic->getSubDictionary(list, i), root);
        actions.pushBack(action);
        // `pushBack` retains the action, so this gives up the reference from `new` and leaves the
        // list as the owner.
        action->release();
    }
    storeActions(fileName, std::move(actions));
}

void ActionManagerEx::initFromBinary(std::string_view fileName, ax::Object* root, AxonLoader* loader,
                                     stExpAxonNode* section)
{
    ax::Vector<ActionObject*> actions;
    if (loader != nullptr && section != nullptr)
    {
        stExpAxonNode* members = section->getChildArray(loader);
        for (int i = 0; i < section->getChildCount(); ++i)
        {
            stExpAxonNode* member = members + i;
            if (std::strcmp(member->getName(loader), "actionlist") != 0)
                continue;
            stExpAxonNode* entries = member->getChildArray(loader);
            for (int k = 0; k < member->getChildCount(); ++k)
            {
                auto* action = new ActionObject();
                action->initFromBinary(loader, entries + k, root);
                actions.pushBack(action);
                action->release();
            }
            // Only the first "actionlist" member is read.
            break;
        }
    }
    // Also reached with a null loader or section: the file then gets an empty list, which replaces
    // the actions it had before.
    storeActions(fileName, std::move(actions));
}

// Searches the file's list in reading order, so the first of several actions with the same name
// wins. The pointer stays valid only as long as something holds the action; the list lets go when
// the file is read again or `releaseActions` runs.
ActionObject* ActionManagerEx::getActionByName(std::string_view fileName, std::string_view actionName) const
{
    const auto found = _files->lists.find(std::string(actionManagerFileKey(fileName)));
    if (found == _files->lists.end())
        return nullptr;
    for (ActionObject* action : found->second)
    {
        if (action->getName() == actionName)
            return action;
    }
    return nullptr;
}

ActionObject* ActionManagerEx::playActionByName(std::string_view fileName, std::string_view actionName)
{
    ActionObject* action = getActionByName(fileName, actionName);
    if (action != nullptr)
        action->play();
    return action;
}

ActionObject* ActionManagerEx::playActionByName(std::string_view fileName, std::string_view actionName,
                                                ax::CallFunc* func)
{
    ActionObject* action = getActionByName(fileName, actionName);
    if (action != nullptr)
        action->play(func);
    return action;
}

ActionObject* ActionManagerEx::stopActionByName(std::string_view fileName, std::string_view actionName)
{
    ActionObject* action = getActionByName(fileName, actionName);
    if (action != nullptr)
        action->stop();
    return action;
}

// Clears the map only after the stops, so a lookup made by a stopping action still finds its file.
// The studio version number is kept.
void ActionManagerEx::releaseActions()
{
    for (const auto& [file, list] : _files->lists)
    {
        // A copy, so that an action that goes on stopping keeps its list whole.
        const ax::Vector<ActionObject*> held = list;
        for (ActionObject* action : held)
            action->stop();
    }
    _files->lists.clear();
}

} // namespace axstudio
