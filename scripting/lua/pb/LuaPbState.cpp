// The pb state (pb.State), the tables of its user value, and pb.option and pb.state.

#include "scripting/lua/pb/LuaPbState.h"

#include "scripting/lua/pb/LuaPbGuard.h"

#include "lauxlib.h"
#include "lua.h"

#include <new>
#include <string>
#include <string_view>

namespace vorn::luapb
{

// The registry slot of the current state; nil until the first use or after pb.state(nil).
const char kPbStateKey = 0;

int pbStateGc(lua_State* L)
{
    if (auto* registry = static_cast<PbRegistry*>(luaL_testudata(L, 1, kPbStateType)))
    {
        // Made empty again rather than left destroyed: a finaliser may still reach it.
        registry->~PbRegistry();
        new (registry) PbRegistry();
    }
    return 0;
}

int pbStateToString(lua_State* L)
{
    lua_pushfstring(L, "pb.State: %p", lua_touserdata(L, 1));
    return 1;
}

// The enum tables pb.enum reads without calling into C: those of the current state, made
// in int64_as_number mode. Emptied whenever a state's caches are, or the state changes.
const char kPbEnumFrontKey = 0;

void pbEnumFrontClear(lua_State* L)
{
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kPbEnumFrontKey) == LUA_TTABLE)
    {
        lua_pushnil(L);
        while (lua_next(L, -2) != 0)
        {
            lua_pop(L, 1);
            lua_pushvalue(L, -1);
            lua_pushnil(L);
            lua_rawset(L, -4);
        }
    }
    lua_pop(L, 1);
}

void pbStoreReset(lua_State* L, int state, bool caches)
{
    pbEnumFrontClear(L);
    lua_getiuservalue(L, state, 1);
    for (const char* name :
         {kPbStoreBuilt, kPbStoreMeta, kPbStoreEnums, kPbStoreDefaults, kPbStoreHooks, kPbStoreEncodeHooks})
    {
        lua_newtable(L);
        lua_setfield(L, -2, name);
        if (caches && name == kPbStoreEnums)
            break;
    }
    lua_pop(L, 1);
}

PbRegistry* pbStateNew(lua_State* L)
{
    auto* registry = new (lua_newuserdatauv(L, sizeof(PbRegistry), 1)) PbRegistry();
    if (luaL_newmetatable(L, kPbStateType))
    {
        lua_pushcfunction(L, vorn::pb::pbGuarded<pbStateGc>);
        lua_setfield(L, -2, "__gc");
        lua_pushcfunction(L, vorn::pb::pbGuarded<pbStateToString>);
        lua_setfield(L, -2, "__tostring");
    }
    lua_setmetatable(L, -2);
    lua_newtable(L);
    lua_setiuservalue(L, -2, 1);
    pbStoreReset(L, lua_gettop(L), false);
    return registry;
}

// Pushes the current state, made on first use.
PbRegistry& pbStatePush(lua_State* L)
{
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kPbStateKey) != LUA_TUSERDATA)
    {
        lua_pop(L, 1);
        pbStateNew(L);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &kPbStateKey);
    }
    return *static_cast<PbRegistry*>(lua_touserdata(L, -1));
}

// Pushes table `name` of the state at `state`.
void pbStore(lua_State* L, int state, const char* name)
{
    lua_getiuservalue(L, state, 1);
    lua_getfield(L, -1, name);
    lua_remove(L, -2);
}

// pb.option(name): one of the switches below.
int pbOption(lua_State* L)
{
    luaL_checkstring(L, 1);
    lua_settop(L, 1); // the state goes above the arguments
    PbRegistry& registry = pbStatePush(L);
    const int state = lua_gettop(L);
    const std::string_view name = luaL_checkstring(L, 1);
    PbOptions& o = registry.options;
    struct Switch
    {
        const char* name;
        void (*apply)(PbOptions&);
    };
    static const Switch switches[] = {
        {"enum_as_name", [](PbOptions& p) { p.enumAsValue = false; }},
        {"enum_as_value", [](PbOptions& p) { p.enumAsValue = true; }},
        {"int64_as_number", [](PbOptions& p) { p.int64 = Int64Mode::Number; }},
        {"int64_as_string", [](PbOptions& p) { p.int64 = Int64Mode::String; }},
        {"int64_as_hexstring", [](PbOptions& p) { p.int64 = Int64Mode::HexString; }},
        {"auto_default_values", [](PbOptions& p) { p.defaults = PbDefaults::Auto; }},
        {"no_default_values", [](PbOptions& p) { p.defaults = PbDefaults::None; }},
        {"use_default_values", [](PbOptions& p) { p.defaults = PbDefaults::Use; }},
        {"use_default_metatable", [](PbOptions& p) { p.defaults = PbDefaults::Metatable; }},
        {"encode_default_values", [](PbOptions& p) { p.encodeDefaults = true; }},
        {"no_encode_default_values", [](PbOptions& p) { p.encodeDefaults = false; }},
        {"decode_default_array", [](PbOptions& p) { p.decodeDefaultArray = true; }},
        {"no_decode_default_array", [](PbOptions& p) { p.decodeDefaultArray = false; }},
        {"decode_default_message", [](PbOptions& p) { p.decodeDefaultMessage = true; }},
        {"no_decode_default_message", [](PbOptions& p) { p.decodeDefaultMessage = false; }},
        {"encode_order", [](PbOptions& p) { p.encodeOrder = true; }},
        {"no_encode_order", [](PbOptions& p) { p.encodeOrder = false; }},
        {"enable_hooks", [](PbOptions& p) { p.hooks = true; }},
        {"disable_hooks", [](PbOptions& p) { p.hooks = false; }},
        {"enable_enchooks", [](PbOptions& p) { p.encodeHooks = true; }},
        {"disable_enchooks", [](PbOptions& p) { p.encodeHooks = false; }},
    };
    for (const Switch& entry : switches)
        if (name == entry.name)
        {
            entry.apply(o);
            // Made defaults hold enum names or numbers and integer forms of the old options.
            pbStoreReset(L, state, true);
            return 0;
        }
    return luaL_error(L, "invalid option '%s'", name.data());
}

// pb.state() -> the current state; pb.state(state | nil) installs it (nil: a fresh one on
// next use) and returns the one before.
int pbState(lua_State* L)
{
    if (lua_gettop(L) == 0)
    {
        pbStatePush(L);
        return 1;
    }
    if (!lua_isnil(L, 1))
        luaL_checkudata(L, 1, kPbStateType);
    pbEnumFrontClear(L);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kPbStateKey);
    lua_pushvalue(L, 1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kPbStateKey);
    return 1;
}

} // namespace vorn::luapb

namespace vorn::pb
{

using luapb::kPbStateKey;
using luapb::PbRegistry;

Int64Mode int64Mode(lua_State* L)
{
    Int64Mode mode = Int64Mode::Number;
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &kPbStateKey) == LUA_TUSERDATA)
        mode = static_cast<PbRegistry*>(lua_touserdata(L, -1))->options.int64;
    lua_pop(L, 1);
    return mode;
}

} // namespace vorn::pb
