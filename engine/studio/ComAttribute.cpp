/*
 * Answers typed lookups from two layers: run-time values in _dict, and the members of a parsed
 * JSON file in _doc. The setters write only the first layer and parse replaces only the second, so
 * loading a file never discards a value set at run time. serialize names the component and parses
 * the file its entry points to.
 */
#include "engine/studio/ComAttribute.h"

#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/studio/ComponentEntry.h"
#include "engine/studio/ComponentSource.h"
#include "engine/studio/DictionaryHelper.h"

#include <rapidjson/document.h>

namespace axstudio
{

ComAttribute* ComAttribute::create()
{
    auto* component = new ComAttribute();
    if (component->init())
    {
        component->autorelease();
        return component;
    }
    delete component;
    return nullptr;
}

ax::Object* ComAttribute::createInstance()
{
    return create();
}

// The document exists from the start, so the getters can dereference _doc before any parse; it is
// a JSON null until then and has no members.
ComAttribute::ComAttribute() : _doc(std::make_unique<ax::JsonDocument>())
{
    _name = kComponentName;
}

ComAttribute::~ComAttribute() = default;

bool ComAttribute::serialize(void* data)
{
    const auto entry = ComponentEntry::read(static_cast<const ComponentSource*>(data), 3);
    if (!entry || !entry->path || entry->resourceType != 0)
        return false;
    // Set before the file is read, so the component keeps the entry's name even when parse fails
    // and this returns false.
    setName(entry->componentName());
    return parse(ax::FileUtils::getInstance()->fullPathForFilename(*entry->path));
}

void ComAttribute::setInt(std::string_view key, int value)
{
    // Replaces the old value together with its type: setInt("hp", 5) followed by setString("hp",
    // "full") leaves only the string.
    _dict.insert_or_assign(std::string(key), ax::Value(value));
}

void ComAttribute::setFloat(std::string_view key, float value)
{
    _dict.insert_or_assign(std::string(key), ax::Value(value));
}

void ComAttribute::setBool(std::string_view key, bool value)
{
    _dict.insert_or_assign(std::string(key), ax::Value(value));
}

void ComAttribute::setString(std::string_view key, std::string_view value)
{
    _dict.insert_or_assign(std::string(key), ax::Value(value));
}

const ax::Value* ComAttribute::runtimeValue(std::string_view key) const
{
    const auto found = _dict.find(key);
    return found == _dict.end() ? nullptr : &found->second;
}

// The helper reads by terminated key; the document is searched with the view's own length.
const ax::JsonValue* ComAttribute::fileMember(std::string_view key) const
{
    // FindMember may only be called on an object. A file whose root is an array, such as [1, 2],
    // parses with success yet ends here, so its lookups give the caller's default.
    if (!_doc->IsObject())
        return nullptr;
    const auto found = _doc->FindMember(
        ax::JsonValue(rapidjson::StringRef(key.data(), static_cast<rapidjson::SizeType>(key.size()))));
    return found == _doc->MemberEnd() ? nullptr : &found->value;
}

int ComAttribute::getInt(std::string_view key, int def) const
{
    // A run-time value wins whatever its type: it is converted by asInt, and the file's member of
    // the same name is not consulted.
    if (const ax::Value* value = runtimeValue(key))
        return value->asInt();
    if (fileMember(key) != nullptr)
        return DictionaryHelper::getInstance()->getIntValue(*_doc, std::string(key).c_str(), def);
    return def;
}

float ComAttribute::getFloat(std::string_view key, float def) const
{
    if (const ax::Value* value = runtimeValue(key))
        return value->asFloat();
    if (fileMember(key) != nullptr)
        return DictionaryHelper::getInstance()->getFloatValue(*_doc, std::string(key).c_str(), def);
    return def;
}

bool ComAttribute::getBool(std::string_view key, bool def) const
{
    if (const ax::Value* value = runtimeValue(key))
        return value->asBool();
    if (fileMember(key) != nullptr)
        return DictionaryHelper::getInstance()->getBoolValue(*_doc, std::string(key).c_str(), def);
    return def;
}

std::string ComAttribute::getString(std::string_view key, std::string_view def) const
{
    if (const ax::Value* value = runtimeValue(key))
        return value->asString();
    if (fileMember(key) != nullptr)
    {
        // The view need not end in a terminator, so the helper gets this copy. It has to outlive
        // `text`, which may point into it when the helper answers with the default.
        const std::string ownDefault(def);
        const char* text = DictionaryHelper::getInstance()->getStringValue(*_doc, std::string(key).c_str(),
                                                                           ownDefault.c_str());
        return text != nullptr ? std::string(text) : ownDefault;
    }
    return std::string(def);
}

bool ComAttribute::parse(std::string_view jsonFile)
{
    const std::string text = ax::FileUtils::getInstance()->getStringFromFile(jsonFile);
    // Parsed into a separate document that replaces _doc only on success. Either outcome destroys
    // the old document, so pointers from fileMember must not be kept across a call.
    auto doc = std::make_unique<ax::JsonDocument>();
    if (const ax::JsonReadResult read = ax::readJson(*doc, text); !read.ok())
    {
        AXLOGW("{}ComAttribute::parse: \"{}\" is no JSON document ({})\n", jsonFile, read.reason());
        _doc = std::make_unique<ax::JsonDocument>();
        return false;
    }
    _doc = std::move(doc);
    return true;
}

} // namespace axstudio
