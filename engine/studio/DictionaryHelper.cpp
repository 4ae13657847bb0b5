/*
 * Reads typed values out of a parsed JSON tree of unknown shape. Keyed getters go through
 * dictionaryHelperMember and array getters through dictionaryHelperElement; both answer with a
 * pointer or null, and the conversion that follows turns null or a wrong kind into the caller's
 * default. The getSubDictionary overloads return references, so a miss is a shared null value,
 * which can be passed to the next lookup and simply misses again.
 */
#include "engine/studio/DictionaryHelper.h"

#include "engine/base/JsonNesting.h"

#include <rapidjson/document.h>

#include <cmath>
#include <limits>

namespace axstudio
{

namespace
{

DictionaryHelper* dictionaryHelperInstance = nullptr;

const ax::JsonValue& dictionaryHelperNull()
{
    // Static, because getSubDictionary returns a reference that must outlive the call.
    static const ax::JsonValue null;
    return null;
}

// The member, or null when the root is no object or lacks the key.
const ax::JsonValue* dictionaryHelperMember(const ax::JsonValue& root, const char* key)
{
    if (!root.IsObject() || key == nullptr)
        return nullptr;
    // A member holding JSON null counts as missing here, so the getters give the default for it.
    const auto found = root.FindMember(key);
    if (found == root.MemberEnd() || found->value.IsNull())
        return nullptr;
    return &found->value;
}

const ax::JsonValue* dictionaryHelperElement(const ax::JsonValue& root, const char* key, int idx)
{
    const ax::JsonValue* array = dictionaryHelperMember(root, key);
    // The negative check comes before the cast to the unsigned SizeType, where -1 would turn into
    // a huge index.
    if (array == nullptr || !array->IsArray() || idx < 0 || rapidjson::SizeType(idx) >= array->Size())
        return nullptr;
    const ax::JsonValue& element = (*array)[rapidjson::SizeType(idx)];
    return element.IsNull() ? nullptr : &element;
}

float dictionaryHelperFloat(const ax::JsonValue* value, float def)
{
    // Reads through double, so integers and fractions both work; a large value may lose precision
    // as a float.
    return value != nullptr && value->IsNumber() ? static_cast<float>(value->GetDouble()) : def;
}

const char* dictionaryHelperString(const ax::JsonValue* value, const char* def)
{
    return value != nullptr && value->IsString() ? value->GetString() : def;
}

} // namespace

DictionaryHelper* DictionaryHelper::getInstance()
{
    if (dictionaryHelperInstance == nullptr)
        dictionaryHelperInstance = new DictionaryHelper();
    return dictionaryHelperInstance;
}

void DictionaryHelper::destroyInstance()
{
    delete dictionaryHelperInstance;
    // Cleared so that a later getInstance makes a new instance instead of returning a deleted one.
    dictionaryHelperInstance = nullptr;
}

int DictionaryHelper::getIntValue(const ax::JsonValue& root, const char* key, int def)
{
    const ax::JsonValue* value = dictionaryHelperMember(root, key);
    if (value == nullptr || !value->IsNumber())
        return def;
    if (value->IsInt())
        return value->GetInt();
    // Reached by fractions and by integers too wide for int: 2.9 gives 2, -2.9 gives -2 and
    // 3000000000 gives 2147483647. The clamping must precede the cast, since casting a double
    // outside the int range is undefined.
    const double number = std::trunc(value->GetDouble());
    if (number >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (number <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(number);
}

float DictionaryHelper::getFloatValue(const ax::JsonValue& root, const char* key, float def)
{
    return dictionaryHelperFloat(dictionaryHelperMember(root, key), def);
}

bool DictionaryHelper::getBoolValue(const ax::JsonValue& root, const char* key, bool def)
{
    const ax::JsonValue* value = dictionaryHelperMember(root, key);
    // The default covers a missing or null member; a member of another kind gives false, even when
    // def is true.
    return value == nullptr ? def : value->IsTrue();
}

const char* DictionaryHelper::getStringValue(const ax::JsonValue& root, const char* key, const char* def)
{
    return dictionaryHelperString(dictionaryHelperMember(root, key), def);
}

int DictionaryHelper::getArrayCount(const ax::JsonValue& root, const char* key, int def)
{
    const ax::JsonValue* value = dictionaryHelperMember(root, key);
    if (value == nullptr || !value->IsArray())
        return def;
    return static_cast<int>(value->Size());
}

float DictionaryHelper::getFloatValueFromArray(const ax::JsonValue& root, const char* arrayKey, int idx,
                                               float def)
{
    return dictionaryHelperFloat(dictionaryHelperElement(root, arrayKey, idx), def);
}

const char* DictionaryHelper::getStringValueFromArray(const ax::JsonValue& root, const char* arrayKey,
                                                      int idx, const char* def)
{
    return dictionaryHelperString(dictionaryHelperElement(root, arrayKey, idx), def);
}

const ax::JsonValue& DictionaryHelper::getSubDictionary(const ax::JsonValue& root, const char* key)
{
    if (!root.IsObject() || key == nullptr)
        return dictionaryHelperNull();
    const auto found = root.FindMember(key);
    return found == root.MemberEnd() ? dictionaryHelperNull() : found->value;
}

const ax::JsonValue& DictionaryHelper::getSubDictionary(const ax::JsonValue& root, const char* key, int idx)
{
    // When the key finds nothing, the inner call gives the shared null, which is no array, so the
    // outer call gives the shared null too.
    return getSubDictionary(getSubDictionary(root, key), idx);
}

const ax::JsonValue& DictionaryHelper::getSubDictionary(const ax::JsonValue& root, int idx)
{
    if (!checkObjectExist(root, idx))
        return dictionaryHelperNull();
    return root[rapidjson::SizeType(idx)];
}

bool DictionaryHelper::checkObjectExist(const ax::JsonValue& root)
{
    return !root.IsNull();
}

bool DictionaryHelper::checkObjectExist(const ax::JsonValue& root, const char* key)
{
    // Unlike the getters, this counts a member whose value is JSON null as existing.
    return root.IsObject() && key != nullptr && root.HasMember(key);
}

bool DictionaryHelper::checkObjectExist(const ax::JsonValue& root, int index)
{
    return root.IsArray() && index >= 0 && rapidjson::SizeType(index) < root.Size();
}

bool DictionaryHelper::nestsWithin(const ax::JsonValue& value, int limit)
{
    // A limit of zero or less is refused first, because a negative one would become a huge size_t
    // and let any depth pass.
    return limit > 0 && ax::jsonNestsWithin(value, static_cast<std::size_t>(limit));
}

} // namespace axstudio
