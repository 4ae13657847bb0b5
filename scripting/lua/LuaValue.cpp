#include "scripting/lua/LuaValue.h"

#include <utility>

namespace ax
{

LuaValue LuaValue::intValue(int32_t value)
{
    LuaValue result(LuaValueType::Int);
    result._int = value;
    return result;
}

LuaValue LuaValue::floatValue(float value)
{
    LuaValue result(LuaValueType::Float);
    result._float = value;
    return result;
}

LuaValue LuaValue::booleanValue(bool value)
{
    LuaValue result(LuaValueType::Boolean);
    result._boolean = value;
    return result;
}

LuaValue LuaValue::stringValue(std::string value)
{
    LuaValue result(LuaValueType::String);
    result._string = std::move(value);
    return result;
}

LuaValue LuaValue::dictValue(LuaValueDict value)
{
    LuaValue result(LuaValueType::Dict);
    result._dict = std::move(value);
    return result;
}

LuaValue LuaValue::arrayValue(LuaValueArray value)
{
    LuaValue result(LuaValueType::Array);
    result._array = std::move(value);
    return result;
}

LuaValue LuaValue::objectValue(Object* object, std::string luaType)
{
    LuaValue result(LuaValueType::Object);
    result._object = RefPtr<Object>(object);
    result._string = std::move(luaType);
    return result;
}

} // namespace ax
