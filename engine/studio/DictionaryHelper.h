#pragma once

#include "engine/base/JsonReader.h"

namespace axstudio
{

// Typed members of parsed JSON-era documents with the caller's default: an absent or null
// member, or one of another kind than asked, gives the default. The document is outside data,
// so a root that is not an object (for the key getters) or not an array (for the index
// getters) reads as absent too; no getter asserts.
//
// - No state; one instance through `getInstance`, deleted by `destroyInstance`.
// - Texts point into the document and live as long as it does.
class DictionaryHelper
{
public:
    static DictionaryHelper* getInstance();
    static void destroyInstance();

    // A number with a fraction is truncated toward zero, one past the int range held at its end.
    int getIntValue(const ax::JsonValue& root, const char* key, int def = 0);
    // Any number, whatever width it was stored with.
    float getFloatValue(const ax::JsonValue& root, const char* key, float def = 0.0f);
    // True only for the JSON literal true: 1 and "true" give false.
    bool getBoolValue(const ax::JsonValue& root, const char* key, bool def = false);
    const char* getStringValue(const ax::JsonValue& root, const char* key, const char* def = nullptr);
    int getArrayCount(const ax::JsonValue& root, const char* key, int def = 0);

    float getFloatValueFromArray(const ax::JsonValue& root, const char* arrayKey, int idx, float def = 0.0f);
    const char* getStringValueFromArray(const ax::JsonValue& root, const char* arrayKey, int idx,
                                        const char* def = nullptr);

    // The value found, or the shared null value when a step finds nothing.
    const ax::JsonValue& getSubDictionary(const ax::JsonValue& root, const char* key);
    const ax::JsonValue& getSubDictionary(const ax::JsonValue& root, const char* key, int idx);
    const ax::JsonValue& getSubDictionary(const ax::JsonValue& root, int idx);

    bool checkObjectExist(const ax::JsonValue& root);
    bool checkObjectExist(const ax::JsonValue& root, const char* key);
    // Only an array root: an object never has members by index.
    bool checkObjectExist(const ax::JsonValue& root, int index);

    // True when nothing in value nests deeper than limit levels (value itself is level 1);
    // walked without recursion, so any depth of outside data is safe to ask about.
    static bool nestsWithin(const ax::JsonValue& value, int limit);
};

} // namespace axstudio
