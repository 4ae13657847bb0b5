/*
 * Gives bindings their common steps: raising errors with fixed texts, reading objects, object
 * lists and 64-bit ids from the stack, and pushing engine values back. The readers return false on
 * a mismatch and leave the choice of error to the caller. Pushes that depend on the native class
 * go through registeredType, which shares the global maps g_luaType and g_typeCast and fills the
 * first from the second.
 */
#include "scripting/bindings/BindingFrame.h"

#include "engine/base/Geometry.h"
#include "engine/base/Object.h"
#include "engine/base/Vec2.h"
#include "engine/ui/Widget.h"
#include "scripting/lua/LuaArrayWalk.h"
#include "scripting/lua/LuaRowGuard.h"

#include <cstdint>

namespace axbind
{

// luaL_error does not return; the unreachable marker after it lets the compiler accept the
// [[noreturn]] declaration.
void raiseInvalidArguments(lua_State* L, const char* function)
{
    luaL_error(L, "invalid arguments in function '%s'", function);
    __builtin_unreachable();
}

// The ending matches CountText::W1 in AxBaseManual.cpp, as the two static variants below match W3
// and W4. Change them together if manual and generated bindings are to keep the same texts.
void raiseMemberCount(lua_State* L, const char* message, int argc, int expected)
{
    luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d \n", message, argc, expected);
    __builtin_unreachable();
}

void raiseStaticCount(lua_State* L, const char* message, int argc, int expected)
{
    luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n ", message, argc, expected);
    __builtin_unreachable();
}

void raiseStaticOverloadCount(lua_State* L, const char* message, int argc, int expected)
{
    luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d", message, argc, expected);
    __builtin_unreachable();
}

void raiseDataUnsupported(lua_State* L)
{
    luaL_error(L, "ax::Data unsupported");
    __builtin_unreachable();
}

int raiseOutOfMemory(lua_State* L)
{
    axrow::raiseOutOfMemory(L);
}

void pushRowError(lua_State* L, const char* row, const std::exception& error)
{
    axrow::pushRowError(L, row, error);
}

bool toObject(lua_State* L, int index, const char* type, bool nonNull, void** out)
{
    *out = nullptr;
    // The height test separates a missing argument from an explicit nil, which the type test alone
    // might not tell apart.
    if (lua_gettop(L) < index || !luaval_is_usertype(L, index, type, 0))
    {
        return false;
    }
    *out = axlua_tousertype(L, index, nullptr);
    // With nonNull false, success can still mean a null *out, so the caller has to handle null.
    return !nonNull || *out != nullptr;
}

// Appends to out without clearing it. A list {a, 5, b} with live boxes a and b adds a and b, and a
// table with no usable entry still succeeds.
bool toObjectList(lua_State* L, int index, const char* type, std::vector<void*>& out)
{
    if (lua_gettop(L) < index || !lua_istable(L, index))
    {
        return false;
    }
    axlist::walkArray(L, index,
                      [&](int element)
                      {
                          // Only boxes of the element class reach the engine as that class.
                          if (lua_type(L, element) == LUA_TUSERDATA &&
                              luaval_is_usertype(L, element, type, 0))
                          {
                              void* object = axlua_tousertype(L, element, nullptr);
                              if (object != nullptr)
                                  out.push_back(object);
                          }
                          return true;
                      });
    return true;
}

bool toId64(lua_State* L, int index, uint64_t* out, const char* function)
{
    // Integers are taken directly because a double holds whole numbers exactly only up to 2^53:
    // 9007199254740993 would become 9007199254740992. A negative id wraps, so -1 becomes
    // 18446744073709551615.
    if (lua_isinteger(L, index))
    {
        *out = static_cast<uint64_t>(lua_tointeger(L, index));
        return true;
    }
    int64_t value = 0;
    if (!luaval_to_long_long(L, index, &value, function))
        return false;
    *out = static_cast<uint64_t>(value);
    return true;
}

void pushObject(lua_State* L, ax::Object* object, const char* declared)
{
    if (object == nullptr)
    {
        lua_pushnil(L);
        return;
    }
    // A local copy, because the push receives its address and may change it. A changed id is
    // stored back on the object below, so that the next push starts from it.
    int scriptId = object->getScriptId();
    axluafix_pushusertype_object(L, static_cast<int>(object->getObjectId()), &scriptId, object, declared);
    if (scriptId != object->getScriptId())
    {
        object->setScriptId(scriptId);
    }
}

const char* registeredType(const std::type_info& type)
{
    // The address of the type's name serves as a quick key. One class can have its name at several
    // addresses, for instance across shared libraries, so a miss falls back to comparing the text.
    const char* name = type.name();
    auto byAddress = g_luaType.find(reinterpret_cast<uintptr_t>(name));
    if (byAddress != g_luaType.end())
    {
        return byAddress->second;
    }
    auto byText = g_typeCast.find(name);
    if (byText != g_typeCast.end())
    {
        // Remembers the answer under this address, which spares later calls the text lookup.
        g_luaType[reinterpret_cast<uintptr_t>(name)] = byText->second;
        return byText->second;
    }
    return nullptr;
}

bool pushRegisteredObject(lua_State* L, ax::Object* object, const char* declared)
{
    // Null is tested first because typeid on a dereferenced null pointer throws. On false nothing
    // has been pushed, so the caller must not pop or store a value.
    if (object == nullptr || registeredType(typeid(*object)) == nullptr)
    {
        return false;
    }
    pushObject(L, object, declared);
    return true;
}

// The caller supplies the type because a void pointer carries no runtime class. The declared name
// is used when that type has no registered Lua class.
void pushPlainObject(lua_State* L, const void* object, const std::type_info& type, const char* declared)
{
    if (object == nullptr)
    {
        lua_pushnil(L);
        return;
    }
    const char* found = registeredType(type);
    axlua_pushusertype(L, const_cast<void*>(object), found != nullptr ? found : declared);
}

void pushVec2(lua_State* L, const ax::Vec2& value)
{
    vec2_to_luaval(L, value);
}

void pushVec2(lua_State* L, const ax::Size& value)
{
    vec2_to_luaval(L, ax::Vec2(value.width, value.height));
}

// The box is a userdata holding one pointer. A value that is not a userdata gives null, which a
// collector can pass to delete without effect.
void* collectedObject(lua_State* L)
{
    auto* box = static_cast<void**>(lua_touserdata(L, 1));
    return box != nullptr ? *box : nullptr;
}

} // namespace axbind

// Leaves the new table on top of the stack. Each value is pushed above it, which is why the table
// is at -2 for every setfield.
void resourcedata_to_luaval(lua_State* L, const ax::ui::ResourceData& data)
{
    lua_createtable(L, 0, 3);
    lua_pushinteger(L, data.type);
    lua_setfield(L, -2, "type");
    lua_pushlstring(L, data.file.data(), data.file.size());
    lua_setfield(L, -2, "file");
    lua_pushlstring(L, data.plist.data(), data.plist.size());
    lua_setfield(L, -2, "plist");
}
