// Registration: axlua_open, modules, classes, functions, constants, variables and arrays.

#include "scripting/lua/axlua_internal.h"

#include <cstring>
#include <initializer_list>

using namespace vorn::axlua;

namespace
{

// Lua runs this only for a key the module table does not hold itself. A C function under .get is a
// variable's getter and is called without arguments. A table there was made by axlua_array and is
// handed out as it is, so that its own events serve the elements. Anything else reads as nil.
int moduleIndexEvent(lua_State* L)
{
    lua_settop(L, 2);
    lua_pushliteral(L, ".get");
    lua_rawget(L, 1);
    if (lua_istable(L, -1))
    {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (lua_iscfunction(L, -1))
        {
            lua_call(L, 0, 1);
            return 1;
        }
        if (lua_istable(L, -1))
            return 1;
    }
    lua_pushnil(L);
    return 1;
}

int moduleNewIndexEvent(lua_State* L)
{
    lua_settop(L, 3);
    lua_pushliteral(L, ".set");
    lua_rawget(L, 1);
    if (lua_istable(L, -1))
    {
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        if (lua_iscfunction(L, -1))
        {
            // The setter gets the module at index 1 and the new value at index 2; the key is not
            // passed. Nothing is stored in the module table, so the next assignment reaches this
            // event again.
            lua_pushvalue(L, 1);
            lua_pushvalue(L, 3);
            lua_call(L, 2, 0);
            return 0;
        }
    }
    lua_settop(L, 3);
    // A metatable that the module had before its variables keeps answering assignments.
    if (lua_getmetatable(L, 1) && lua_getmetatable(L, -1))
    {
        lua_pushliteral(L, "__newindex");
        lua_rawget(L, -2);
        if (lua_isfunction(L, -1))
        {
            lua_pushvalue(L, 1);
            lua_pushvalue(L, 2);
            lua_pushvalue(L, 3);
            lua_call(L, 3, 0);
        }
    }
    // The write is raw because an ordinary one would enter this event again. It also follows an
    // inherited __newindex, and once the key is stored, reads and writes of it bypass both module
    // events.
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

// Looks at the table on top of the stack and leaves the stack as it was. The identity of the event
// function marks a module that already has the variable events, so axlua_module does not wrap it
// twice.
bool isModuleMetatable(lua_State* L)
{
    bool result = false;
    if (lua_getmetatable(L, -1))
    {
        lua_pushliteral(L, "__index");
        lua_rawget(L, -2);
        result = lua_tocfunction(L, -1) == moduleIndexEvent;
        lua_pop(L, 2);
    }
    return result;
}

int constArray(lua_State* L)
{
    return luaL_error(L, "value of const array cannot be changed");
}

// Stack: the current table on top. Gets or creates its table under key.
void pushSubtable(lua_State* L, const char* key)
{
    lua_pushstring(L, key);
    lua_rawget(L, -2);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushstring(L, key);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
}

} // namespace

void axlua_open(lua_State* L)
{
    const int top = lua_gettop(L);
    pushRegistryEntry(L, AXLUA_OPENED);
    // Running the block again would replace the box, ownership and class tables that existing
    // boxes depend on, so the flag limits it to the first call.
    if (!lua_isboolean(L, -1))
    {
        lua_pushliteral(L, AXLUA_OPENED);
        lua_pushboolean(L, 1);
        lua_rawset(L, LUA_REGISTRYINDEX);

        lua_pushliteral(L, AXLUA_VALUE_ROOT);
        lua_newtable(L);
        lua_rawset(L, LUA_REGISTRYINDEX);

        lua_pushliteral(L, AXLUA_UBOX);
        pushWeakTable(L);
        lua_rawset(L, LUA_REGISTRYINDEX);

        lua_pushliteral(L, AXLUA_UBOXES);
        lua_newtable(L);
        pushRegistryEntry(L, AXLUA_UBOX);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
        lua_rawset(L, LUA_REGISTRYINDEX);

        lua_pushliteral(L, AXLUA_SUPER);
        lua_newtable(L);
        lua_rawset(L, LUA_REGISTRYINDEX);

        lua_pushliteral(L, AXLUA_GC);
        lua_newtable(L);
        lua_rawset(L, LUA_REGISTRYINDEX);

        // Both tables must exist by now: the closure keeps the tables themselves as upvalues, so a
        // later change of either registry entry would not reach it.
        lua_pushliteral(L, AXLUA_GC_EVENT);
        pushRegistryEntry(L, AXLUA_GC);
        pushRegistryEntry(L, AXLUA_SUPER);
        lua_pushcclosure(L, classGcEvent, 2);
        lua_rawset(L, LUA_REGISTRYINDEX);

        for (const bool unsettled : {false, true})
        {
            lua_pushliteral(L, ".get");
            lua_pushliteral(L, ".geti");
            lua_pushboolean(L, unsettled);
            lua_pushcclosure(L, classIndexEvent, 3);
            lua_rawsetp(L, LUA_REGISTRYINDEX, unsettled ? &pendingEventKey : &indexEventKey);
        }

        lua_newtable(L);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &classesKey);
        lua_newtable(L);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &plainClassesKey);

        lua_pushliteral(L, AXLUA_PEER_CLASSES);
        lua_newtable(L);
        lua_rawset(L, LUA_REGISTRYINDEX);

        lua_newtable(L);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &peerOfKey);
        resetSupersByClass(L);

        newClassMetatable(L, AXLUA_COMMONCLASS);

        axlua_module(L, nullptr, 0);
        axlua_beginmodule(L, nullptr);
        axlua_module(L, "axlua", 0);
        axlua_beginmodule(L, "axlua");
        axlua_function(L, "type", bndType);
        axlua_function(L, "takeownership", bndTakeOwnership);
        axlua_function(L, "releaseownership", bndReleaseOwnership);
        axlua_function(L, "cast", bndCast);
        axlua_function(L, "isnull", bndIsNull);
        axlua_function(L, "inherit", bndInherit);
        axlua_function(L, "setpeer", bndSetPeer);
        axlua_function(L, "getpeer", bndGetPeer);
        axlua_function(L, "getcfunction", bndGetCFunction);
        axlua_function(L, "iskindof", bndIsKindOf);
        axlua_endmodule(L);
        axlua_endmodule(L);
    }
    lua_settop(L, top);
}

// For "Node" this registers "const Node" and "Node" and maps the const class as a super of the
// plain one, so a Node passes where a const Node is asked for. The link is made only when both
// newClassMetatable calls return true.
void axlua_usertype(lua_State* L, const char* type)
{
    const ConstName ctype(type);
    if (newClassMetatable(L, ctype.text) && newClassMetatable(L, type))
        mapSuper(L, type, ctype.text);
}

void axlua_cclass(lua_State* L, const char* lname, const char* name, const char* base, lua_CFunction col)
{
    if (!base)
        base = "";
    const ConstName cname(name);
    const ConstName cbase(base);
    // For Sprite over Node, Sprite inherits from Node and const Sprite from Sprite. The supers
    // below pair Sprite with Node and const Sprite with const Node, so constness survives the step
    // to the base. An empty base maps no supers.
    mapInheritance(L, name, base);
    mapInheritance(L, cname.text, name);
    if (*base)
    {
        mapSuper(L, cname.text, cbase.text);
        mapSuper(L, name, base);
    }
    // Classes already under this one read from their own tables until they are settled,
    // which must happen now if the chain has variables from here on.
    lua_rawgetp(L, LUA_REGISTRYINDEX, &readersKey);
    const bool readers = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (readers)
    {
        luaL_getmetatable(L, name);
        // A name without a registered metatable counts as plain, and the order of the test keeps
        // chainIsPlain from being given a nil.
        const bool plain = !lua_istable(L, -1) || chainIsPlain(L, lua_gettop(L));
        lua_pop(L, 1);
        if (!plain)
            settleAllClasses(L);
    }
    if (col)
    {
        for (const char* type : {name, static_cast<const char*>(cname.text)})
        {
            luaL_getmetatable(L, type);
            if (lua_istable(L, -1))
            {
                lua_pushliteral(L, ".collector");
                lua_pushcfunction(L, col);
                lua_rawset(L, -3);
            }
            lua_pop(L, 1);
        }
    }
    // Scripts see a small marker table under lname, not the class metatable. The marker carries
    // the class metatable as its own metatable, and .isclass tells axlua_beginmodule to step
    // through to it.
    lua_pushstring(L, lname);
    lua_newtable(L);
    lua_pushliteral(L, ".isclass");
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    luaL_getmetatable(L, name);
    lua_setmetatable(L, -2);
    lua_rawset(L, -3);
}

void axlua_module(lua_State* L, const char* name, int hasvar)
{
    if (name)
    {
        lua_pushstring(L, name);
        lua_rawget(L, -2);
        // An existing table is reused, so several registers can add to one module; any other value
        // under the name is replaced.
        if (!lua_istable(L, -1))
        {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushstring(L, name);
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        }
    }
    else
        lua_pushglobaltable(L);
    if (hasvar && !isModuleMetatable(L))
    {
        lua_newtable(L);
        lua_pushliteral(L, "__index");
        lua_pushcfunction(L, moduleIndexEvent);
        lua_rawset(L, -3);
        lua_pushliteral(L, "__newindex");
        lua_pushcfunction(L, moduleNewIndexEvent);
        lua_rawset(L, -3);
        // The module's earlier metatable becomes the metatable of the new one, where
        // moduleNewIndexEvent looks for an inherited __newindex. It must be fetched before the
        // next call replaces it.
        if (lua_getmetatable(L, -2))
            lua_setmetatable(L, -2);
        lua_setmetatable(L, -2);
    }
    lua_pop(L, 1);
}

// Leaves exactly one value on the stack, even a nil for an unknown name, so that axlua_endmodule
// can pop one. For a class marker that value is the class metatable, which is how later
// axlua_function and axlua_variable calls write into the class.
void axlua_beginmodule(lua_State* L, const char* name)
{
    if (!name)
    {
        lua_pushglobaltable(L);
        return;
    }
    lua_pushstring(L, name);
    lua_rawget(L, -2);
    if (lua_istable(L, -1))
    {
        lua_pushliteral(L, ".isclass");
        lua_rawget(L, -2);
        const bool isClass = lua_toboolean(L, -1);
        lua_pop(L, 1);
        if (isClass && lua_getmetatable(L, -1))
            lua_remove(L, -2);
    }
}

void axlua_endmodule(lua_State* L)
{
    lua_pop(L, 1);
}

void axlua_function(lua_State* L, const char* name, lua_CFunction func)
{
    lua_pushstring(L, name);
    lua_pushcfunction(L, func);
    // The name and the function must still lie above the table here; the raw write below consumes
    // both.
    if (name[0] == '_' && name[1] == '_')
        mirrorEvent(L, -3);
    lua_rawset(L, -3);
    if (std::strcmp(name, ".geti") == 0 && isClassMetatable(L, -1))
    {
        settleAllClasses(L);
    }
}

void axlua_constant(lua_State* L, const char* name, lua_Number value)
{
    lua_pushstring(L, name);
    lua_pushnumber(L, value);
    lua_rawset(L, -3);
}

namespace
{

// A class given variables reads through the index event, and so do the classes under it.
void settleIfClass(lua_State* L)
{
    if (isClassMetatable(L, -1))
    {
        settleAllClasses(L);
    }
}

} // namespace

// The entry goes into a subtable so that the name itself stays absent from the current table; a
// name stored there would be read directly and the getter never called. For a module, the events
// that consult these subtables come from axlua_module with a nonzero hasvar.
void axlua_variable(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set)
{
    pushSubtable(L, ".get");
    lua_pushstring(L, name);
    lua_pushcfunction(L, get);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    settleIfClass(L);
    if (set)
    {
        pushSubtable(L, ".set");
        lua_pushstring(L, name);
        lua_pushcfunction(L, set);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
}

void axlua_array(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set)
{
    pushSubtable(L, ".get");
    lua_pushstring(L, name);
    lua_newtable(L);
    // The array table is its own metatable and starts without elements. Reading element 3
    // therefore finds nothing and calls get with the table at index 1 and 3 at index 2; a write
    // calls set with the value at index 3 as well.
    lua_pushvalue(L, -1);
    lua_setmetatable(L, -2);
    lua_pushliteral(L, "__index");
    lua_pushcfunction(L, get);
    lua_rawset(L, -3);
    lua_pushliteral(L, "__newindex");
    lua_pushcfunction(L, set ? set : constArray);
    lua_rawset(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    settleIfClass(L);
}

void axlua_addbase(lua_State* L, const char* name, const char* base)
{
    // Adds a further accepted base through the supers alone; mapInheritance is not called here.
    // Each ConstName temporary lives until the end of the statement, long enough for its text to
    // be used.
    mapSuper(L, ConstName(name).text, ConstName(base).text);
    mapSuper(L, name, base);
}
