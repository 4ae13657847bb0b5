#pragma once

#include "engine/base/Object.h"
#include "engine/base/RefPtr.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace ax
{

class LuaValue;

// A map pushes as a table with one string key per entry, in key order.
using LuaValueDict = std::map<std::string, LuaValue>;
// A list pushes as a table with the keys 1, 2, 3 ... in list order.
using LuaValueArray = std::vector<LuaValue>;

enum class LuaValueType : int32_t
{
    Int = 0,
    Float = 1,
    Boolean = 2,
    String = 3,
    Dict = 4,
    Array = 5,
    Object = 6,
};

// A tagged value that native code hands to LuaStack::pushLuaValue. An engine object
// payload holds one reference for as long as the value lives.
class LuaValue
{
public:
    static LuaValue intValue(int32_t value);
    static LuaValue floatValue(float value);
    static LuaValue booleanValue(bool value);
    static LuaValue stringValue(std::string value);
    static LuaValue dictValue(LuaValueDict value);
    static LuaValue arrayValue(LuaValueArray value);
    static LuaValue objectValue(Object* object, std::string luaType);

    LuaValueType getType() const { return _type; }
    int32_t intValue() const { return _int; }
    float floatValue() const { return _float; }
    bool booleanValue() const { return _boolean; }
    const std::string& stringValue() const { return _string; }
    const LuaValueDict& dictValue() const { return _dict; }
    const LuaValueArray& arrayValue() const { return _array; }
    Object* objectValue() const { return _object.get(); }
    // The declared Lua type of the object payload.
    const std::string& objectTypename() const { return _string; }

private:
    explicit LuaValue(LuaValueType type) : _type(type) {}

    LuaValueType _type;
    int32_t _int = 0;
    float _float = 0.0f;
    bool _boolean = false;
    std::string _string;
    LuaValueDict _dict;
    LuaValueArray _array;
    RefPtr<Object> _object;
};

} // namespace ax
