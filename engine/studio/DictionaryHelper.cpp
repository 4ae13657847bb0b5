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

const rapidjson::Value& dictionaryHelperNull()
{
    static const rapidjson::Value null;
    return null;
}

// The member, or null when the root is no object or lacks the key.
const rapidjson::Value* dictionaryHelperMember(const rapidjson::Value& root, const char* key)
{
    if (!root.IsObject() || key == nullptr)
        return nullptr;
    const auto found = root.FindMember(key);
    if (found == root.MemberEnd() || found->value.IsNull())
        return nullptr;
    return &found->value;
}

const rapidjson::Value* dictionaryHelperElement(const rapidjson::Value& root, const char* key, int idx)
{
    const rapidjson::Value* array = dictionaryHelperMember(root, key);
    if (array == nullptr || !array->IsArray() || idx < 0 || rapidjson::SizeType(idx) >= array->Size())
        return nullptr;
    const rapidjson::Value& element = (*array)[rapidjson::SizeType(idx)];
    return element.IsNull() ? nullptr : &element;
}

float dictionaryHelperFloat(const rapidjson::Value* value, float def)
{
    return value != nullptr && value->IsNumber() ? static_cast<float>(value->GetDouble()) : def;
}

const char* dictionaryHelperString(const rapidjson::Value* value, const char* def)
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
    dictionaryHelperInstance = nullptr;
}

int DictionaryHelper::getIntValue(const rapidjson::Value& root, const char* key, int def)
{
    const rapidjson::Value* value = dictionaryHelperMember(root, key);
    if (value == nullptr || !value->IsNumber())
        return def;
    if (value->IsInt())
        return value->GetInt();
    const double number = std::trunc(value->GetDouble());
    if (number >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (number <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(number);
}

float DictionaryHelper::getFloatValue(const rapidjson::Value& root, const char* key, float def)
{
    return dictionaryHelperFloat(dictionaryHelperMember(root, key), def);
}

bool DictionaryHelper::getBoolValue(const rapidjson::Value& root, const char* key, bool def)
{
    const rapidjson::Value* value = dictionaryHelperMember(root, key);
    return value == nullptr ? def : value->IsTrue();
}

const char* DictionaryHelper::getStringValue(const rapidjson::Value& root, const char* key, const char* def)
{
    return dictionaryHelperString(dictionaryHelperMember(root, key), def);
}

int DictionaryHelper::getArrayCount(const rapidjson::Value& root, const char* key, int def)
{
    const rapidjson::Value* value = dictionaryHelperMember(root, key);
    if (value == nullptr || !value->IsArray())
        return def;
    return static_cast<int>(value->Size());
}

float DictionaryHelper::getFloatValueFromArray(const rapidjson::Value& root, const char* arrayKey, int idx,
                                               float def)
{
    return dictionaryHelperFloat(dictionaryHelperElement(root, arrayKey, idx), def);
}

const char* DictionaryHelper::getStringValueFromArray(const rapidjson::Value& root, const char* arrayKey,
                                                      int idx, const char* def)
{
    return dictionaryHelperString(dictionaryHelperElement(root, arrayKey, idx), def);
}

const rapidjson::Value& DictionaryHelper::getSubDictionary(const rapidjson::Value& root, const char* key)
{
    if (!root.IsObject() || key == nullptr)
        return dictionaryHelperNull();
    const auto found = root.FindMember(key);
    return found == root.MemberEnd() ? dictionaryHelperNull() : found->value;
}

const rapidjson::Value& DictionaryHelper::getSubDictionary(const rapidjson::Value& root, const char* key,
                                                           int idx)
{
    return getSubDictionary(getSubDictionary(root, key), idx);
}

const rapidjson::Value& DictionaryHelper::getSubDictionary(const rapidjson::Value& root, int idx)
{
    if (!checkObjectExist(root, idx))
        return dictionaryHelperNull();
    return root[rapidjson::SizeType(idx)];
}

bool DictionaryHelper::checkObjectExist(const rapidjson::Value& root)
{
    return !root.IsNull();
}

bool DictionaryHelper::checkObjectExist(const rapidjson::Value& root, const char* key)
{
    return root.IsObject() && key != nullptr && root.HasMember(key);
}

bool DictionaryHelper::checkObjectExist(const rapidjson::Value& root, int index)
{
    return root.IsArray() && index >= 0 && rapidjson::SizeType(index) < root.Size();
}

bool DictionaryHelper::nestsWithin(const rapidjson::Value& value, int limit)
{
    return limit > 0 && ax::jsonNestsWithin(value, static_cast<std::size_t>(limit));
}

} // namespace axstudio
