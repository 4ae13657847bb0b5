/*
 * Gives the binding tests a Lua state, a way to run a chunk and compare its results as one string,
 * and a small class tree whose bindings are the C functions in the unnamed namespace. A test
 * creates a LuaState, calls registerTestClassTree on it, pushes objects with pushObject or the Lua
 * function repush, and reads the outcome through LuaState::run. The bindings take their receiver
 * from stack index 1 and return the number of results they pushed. Plain::destroyed is shared by
 * the whole process, not kept per state.
 */
#include "tests/scripting/lua/LuaTestSupport.h"

#include "engine/2d/Node.h"
#include "engine/2d/Sprite.h"
#include "scripting/lua/axluafix.h"

#include "lualib.h"

#include <typeinfo>

namespace vorn::test
{

// Nothing here sets it back to zero, so a test has to reset it or compare against an earlier
// reading.
int Plain::destroyed = 0;

LuaState::LuaState() : _L(luaL_newstate())
{
    luaL_openlibs(_L);
    axlua_open(_L);
    axluafix_open(_L);
}

LuaState::~LuaState()
{
    // lua_close also runs the finalizers of objects still alive, so a collector can run as late as
    // this.
    lua_close(_L);
}

std::string LuaState::run(const std::string& code) const
{
    // Results are found relative to this height, and both exits return to it, so values the caller
    // already had on the stack survive.
    const int top = lua_gettop(_L);
    std::string out;
    // A failed load and a failed call both leave their error value on top, so one branch serves
    // both. The "=" makes Lua use "test" as it stands in error positions.
    if (luaL_loadbuffer(_L, code.data(), code.size(), "=test") != LUA_OK ||
        lua_pcall(_L, 0, LUA_MULTRET, 0) != LUA_OK)
    {
        // luaL_tolstring also renders error values that are not strings. It pushes its text, which
        // the lua_settop below drops together with the error value.
        out = std::string("error: ") + luaL_tolstring(_L, -1, nullptr);
        lua_settop(_L, top);
        return out;
    }
    for (int i = top + 1; i <= lua_gettop(_L); ++i)
    {
        if (i > top + 1)
            out += "|";
        // lua_isstring would accept numbers too. With lua_type, return 5, '5' gives 5|"5", so a
        // test can tell the two apart.
        if (lua_type(_L, i) == LUA_TSTRING)
            out += std::string("\"") + lua_tostring(_L, i) + "\"";
        else
        {
            out += luaL_tolstring(_L, i, nullptr);
            // Removes the text luaL_tolstring pushed; otherwise the loop bound, read afresh on
            // each round, would grow and the text would be taken for a result.
            lua_pop(_L, 1);
        }
    }
    lua_settop(_L, top);
    return out;
}

namespace
{

int nodeGetTag(lua_State* L)
{
    auto* self = static_cast<ax::Node*>(axlua_checkself(L, "ax.Node", "lua_ax_base_Node_getTag"));
    axlua_pushnumber(L, self->getTag());
    return 1;
}

int nodeSetTag(lua_State* L)
{
    auto* self = static_cast<ax::Node*>(axlua_checkself(L, "ax.Node", "lua_ax_base_Node_setTag"));
    axlua_Error err;
    // axlua_error raises and does not come back, so setTag runs only after the check has passed.
    if (!axlua_isnumber(L, 2, 0, &err))
        axlua_error(L, "#ferror in function 'lua_ax_base_Node_setTag'.", &err);
    self->setTag(static_cast<int>(axlua_tonumber(L, 2, 0)));
    return 0;
}

// Node.checkArg(x): x must be an ax.Node (or nil).
int nodeCheckArg(lua_State* L)
{
    axlua_Error err;
    if (!axlua_isusertype(L, 1, "ax.Node", 0, &err))
        axlua_error(L, "#ferror in function 'checkArg'.", &err);
    axlua_pushboolean(L, 1);
    return 1;
}

// The variable "tag": (box, key) for reads, (box, value) for writes.
int nodeTagGet(lua_State* L)
{
    auto* self = static_cast<ax::Node*>(axlua_tousertype(L, 1, nullptr));
    // A missing object reads as -1 here instead of raising as the getTag method does.
    axlua_pushnumber(L, self ? self->getTag() : -1);
    return 1;
}

int nodeTagSet(lua_State* L)
{
    if (auto* self = static_cast<ax::Node*>(axlua_tousertype(L, 1, nullptr)))
        self->setTag(static_cast<int>(axlua_tonumber(L, 2, 0)));
    return 0;
}

// The array "slots": element k reads as 10 * k.
int nodeSlotsGet(lua_State* L)
{
    // Looks for the object pointer stored in the array table itself, without metamethods. With it,
    // slots[3] reads as 30; without it, any element reads as -1.
    lua_pushliteral(L, ".self");
    lua_rawget(L, 1);
    const bool hasSelf = lua_islightuserdata(L, -1);
    lua_pop(L, 1);
    lua_pushnumber(L, hasSelf ? 10 * lua_tonumber(L, 2) : -1);
    return 1;
}

int nodeGeti(lua_State* L)
{
    // Key 5 gives 105.0; a key that is no number counts as 0 and gives 100.0.
    lua_pushnumber(L, 100 + lua_tonumber(L, 2));
    return 1;
}

int nodeSeti(lua_State* L)
{
    // Leaves the assigned value in a global, where a test can read it back.
    lua_pushvalue(L, 3);
    lua_setglobal(L, "lastSeti");
    return 0;
}

int nodeCall(lua_State* L)
{
    // Counted first, before later calls can push values of their own.
    const int count = lua_gettop(L);
    const char* first = axlua_typename(L, 1);
    lua_pushfstring(L, "called with %d arguments, first is %s", count, first);
    return 1;
}

int nodeAdd(lua_State* L)
{
    lua_pushliteral(L, "added");
    return 1;
}

int nodeEq(lua_State* L)
{
    // Compares the object addresses, so two different boxes of one object are equal.
    lua_pushboolean(L, axlua_tousertype(L, 1, nullptr) == axlua_tousertype(L, 2, nullptr));
    return 1;
}

int spriteIsFlippedX(lua_State* L)
{
    auto* self = static_cast<ax::Sprite*>(axlua_checkself(L, "ax.Sprite", "lua_ax_base_Sprite_isFlippedX"));
    axlua_pushboolean(L, self->isFlippedX());
    return 1;
}

// Node.selfBox(x): the receiver after the check (a table carrying a box became the box).
int nodeSelfBox(lua_State* L)
{
    axlua_checkself(L, "ax.Node", "lua_ax_base_Node_selfBox");
    lua_pushvalue(L, 1);
    return 1;
}

// repush(object, type): pushes the object (box or light userdata) again under a type.
int repush(lua_State* L)
{
    axlua_pushusertype(L, axlua_touserdata(L, 1, nullptr), lua_tostring(L, 2));
    return 1;
}

int plainCollect(lua_State* L)
{
    // The destructor raises Plain::destroyed, which is how a test sees that the collector ran.
    delete static_cast<Plain*>(axlua_tousertype(L, 1, nullptr));
    return 0;
}

int plainGetValue(lua_State* L)
{
    auto* self = static_cast<Plain*>(axlua_checkself(L, "ax.Plain", "lua_ax_base_Plain_getValue"));
    axlua_pushnumber(L, self->value);
    return 1;
}

} // namespace

void registerTestClassTree(lua_State* L)
{
    axlua_open(L);
    axlua_usertype(L, "ax.Object");
    axlua_usertype(L, "ax.Node");
    axlua_usertype(L, "ax.Sprite");
    axlua_usertype(L, "ax.Layer");
    axlua_usertype(L, "ax.Plain");
    axlua_usertype(L, kLong30);
    axlua_usertype(L, kLong31);
    axlua_usertype(L, kVxLong31);
    axlua_usertype(L, "ax.Bare");
    // Each axlua_beginmodule needs its axlua_endmodule; the two at the end close "ax" and then the
    // outer module.
    axlua_module(L, nullptr, 0);
    axlua_beginmodule(L, nullptr);
    axlua_module(L, "ax", 0);
    axlua_beginmodule(L, "ax");

    axlua_cclass(L, "Object", "ax.Object", "", nullptr);
    axlua_beginmodule(L, "Object");
    axlua_endmodule(L);

    axlua_cclass(L, "Node", "ax.Node", "ax.Object", nullptr);
    axlua_beginmodule(L, "Node");
    axlua_function(L, "getTag", nodeGetTag);
    axlua_function(L, "setTag", nodeSetTag);
    axlua_function(L, "checkArg", nodeCheckArg);
    axlua_function(L, "selfBox", nodeSelfBox);
    axlua_variable(L, "tag", nodeTagGet, nodeTagSet);
    axlua_array(L, "slots", nodeSlotsGet, nullptr);
    axlua_function(L, ".geti", nodeGeti);
    axlua_function(L, ".seti", nodeSeti);
    axlua_function(L, ".call", nodeCall);
    axlua_function(L, ".add", nodeAdd);
    axlua_function(L, ".eq", nodeEq);
    axlua_constant(L, "INVALID_TAG", -1);
    axlua_endmodule(L);

    axlua_cclass(L, "Sprite", "ax.Sprite", "ax.Node", nullptr);
    axlua_beginmodule(L, "Sprite");
    axlua_function(L, "isFlippedX", spriteIsFlippedX);
    axlua_endmodule(L);

    axlua_cclass(L, "Layer", "ax.Layer", "ax.Node", nullptr);
    axlua_cclass(L, "Long30", kLong30, "ax.Node", nullptr);
    axlua_cclass(L, "Long31", kLong31, "ax.Node", nullptr);
    axlua_cclass(L, "VxLong31", kVxLong31, "ax.Node", nullptr);

    // The one class here that is given a collector.
    axlua_cclass(L, "Plain", "ax.Plain", "", plainCollect);
    axlua_beginmodule(L, "Plain");
    axlua_function(L, "getValue", plainGetValue);
    axlua_endmodule(L);

    axlua_cclass(L, "Bare", "ax.Bare", "", nullptr);

    axlua_endmodule(L);
    axlua_endmodule(L);

    lua_pushcfunction(L, repush);
    lua_setglobal(L, "repush");

    axluafix_register_type(typeid(ax::Node), "ax.Node");
    axluafix_register_type(typeid(ax::Sprite), "ax.Sprite");
}

int pushObject(lua_State* L, ax::Object* object, const char* declared)
{
    if (!object)
        return axluafix_pushusertype_object(L, 0, nullptr, nullptr, declared);
    // The id goes in by address and may be changed by the push, so it is written back to the
    // object afterwards for the next push to use.
    int scriptId = object->getScriptId();
    const int result =
        axluafix_pushusertype_object(L, static_cast<int>(object->getObjectId()), &scriptId, object, declared);
    object->setScriptId(scriptId);
    return result;
}

} // namespace vorn::test
