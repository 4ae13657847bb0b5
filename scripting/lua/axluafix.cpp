/*
 * Keeps what the engine needs to find its Lua side again: registry tables from object id to
 * address and to Lua type name, and from handler id to function. Teardown of an object follows the
 * first two to its box, clearing each record on the way, then drops the root and the box. Handler
 * ids come from one counter, while the functions themselves stay in the registry of the state that
 * gave them.
 */
#include "scripting/lua/axluafix.h"

#include "scripting/lua/axlua_internal.h"

#include <cstdlib>
#include <initializer_list>

using namespace vorn::axlua;

std::unordered_map<uintptr_t, const char*> g_luaType;
std::unordered_map<std::string, const char*> g_typeCast;

namespace
{

// Handler ids of every Lua state of the process; 0 means none.
int32_t lastHandlerId = 0;

} // namespace

namespace vorn::axlua
{

// Pushes the mapping table under key, creating it when a state was never opened for it.
void pushMapping(lua_State* L, const char* key)
{
    lua_pushstring(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
        return;
    lua_pop(L, 1);
    lua_newtable(L);
    lua_pushstring(L, key);
    lua_pushvalue(L, -2);
    lua_rawset(L, LUA_REGISTRYINDEX);
}

} // namespace vorn::axlua

void axluafix_register_type(const std::type_info& type, const char* luaType)
{
    // Both maps keep the luaType pointer itself and copy no text, so the string must outlive them.
    const char* name = type.name();
    g_luaType[reinterpret_cast<uintptr_t>(name)] = luaType;
    g_typeCast[name] = luaType;
}

void axluafix_open(lua_State* L)
{
    for (const char* key :
         {AXLUAFIX_REFID_PTR_MAPPING, AXLUAFIX_REFID_TYPE_MAPPING, AXLUAFIX_REFID_FUNCTION_MAPPING})
    {
        lua_pushstring(L, key);
        lua_newtable(L);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
}

int axluafix_remove_object_by_refid(lua_State* L, int refid)
{
    if (refid == 0)
        return -1;
    const int top = lua_gettop(L);

    pushMapping(L, AXLUAFIX_REFID_PTR_MAPPING);
    lua_pushinteger(L, refid);
    lua_rawget(L, -2);
    if (!lua_islightuserdata(L, -1))
    {
        lua_settop(L, top);
        return -2;
    }
    void* ptr = lua_touserdata(L, -1);
    lua_pop(L, 1);
    lua_pushinteger(L, refid);
    lua_pushnil(L);
    // The address goes first: a call that then finds no type name returns -1, and a repeat of it
    // returns -2.
    lua_rawset(L, -3);
    lua_pop(L, 1);

    pushMapping(L, AXLUAFIX_REFID_TYPE_MAPPING);
    lua_pushinteger(L, refid);
    lua_rawget(L, -2);
    if (lua_type(L, -1) != LUA_TSTRING)
    {
        lua_settop(L, top);
        return -1;
    }
    luaL_getmetatable(L, lua_tostring(L, -1)); // stack: types type mt
    lua_pushinteger(L, refid);
    lua_pushnil(L);
    lua_rawset(L, -5);

    // The box table of the class hierarchy, or the fallback one.
    if (lua_istable(L, -1))
    {
        lua_pushliteral(L, "axlua_ubox");
        lua_rawget(L, -2);
    }
    else
        lua_pushnil(L);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_pushliteral(L, "axlua_ubox");
        lua_rawget(L, LUA_REGISTRYINDEX);
    }
    const int ubox = lua_gettop(L);

    // Unrooting comes before the box lookup, so it also happens when the box turns out to be gone
    // (-3).
    axlua_remove_value_from_root(L, ptr);

    lua_pushlightuserdata(L, ptr);
    lua_rawget(L, ubox);
    if (lua_isnil(L, -1))
    {
        lua_settop(L, top);
        return -3;
    }
    if (lua_type(L, -1) != LUA_TUSERDATA)
    {
        lua_settop(L, top);
        return -1;
    }
    // Script fields go with the peer; scripts still holding the box see a dead object.
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    lua_setiuservalue(L, -2, 1);
    *static_cast<void**>(lua_touserdata(L, -1)) = nullptr;
    // Without its entry the dead box is not found again should a new object get the same address.
    lua_pushlightuserdata(L, ptr);
    lua_pushnil(L);
    lua_rawset(L, ubox);
    lua_settop(L, top);
    return 0;
}

int axluafix_ref_function(lua_State* L, int lo, int)
{
    if (!lua_isfunction(L, lo))
        return 0;
    // The mapping table is pushed next, so a relative index must be fixed first: -1 with three
    // values on the stack becomes 3.
    lo = lua_absindex(L, lo);
    // Unsigned arithmetic keeps the step past 2147483647 free of signed overflow; ids are negative
    // from there.
    lastHandlerId = static_cast<int32_t>(static_cast<uint32_t>(lastHandlerId) + 1u);
    pushMapping(L, AXLUAFIX_REFID_FUNCTION_MAPPING);
    lua_pushinteger(L, lastHandlerId);
    lua_pushvalue(L, lo);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return lastHandlerId;
}

void axluafix_get_function_by_refid(lua_State* L, int refid)
{
    pushMapping(L, AXLUAFIX_REFID_FUNCTION_MAPPING);
    lua_pushinteger(L, refid);
    lua_rawget(L, -2);
    lua_remove(L, -2);
}

void axluafix_remove_function_by_refid(lua_State* L, int refid)
{
    pushMapping(L, AXLUAFIX_REFID_FUNCTION_MAPPING);
    lua_pushinteger(L, refid);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

int axluafix_isfunction(lua_State* L, int lo, const char*, int, axlua_Error* err)
{
    // The depth test keeps a negative index from reaching below the stack: -1 on an empty stack
    // fails here.
    if (lua_gettop(L) >= std::abs(lo) && lua_isfunction(L, lo))
        return 1;
    if (err)
    {
        err->index = lo;
        err->array = 0;
        err->type = "[not function]";
    }
    return 0;
}
