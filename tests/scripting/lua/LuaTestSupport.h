#pragma once

#include "scripting/lua/axlua.h"

#include <string>

namespace ax
{
class Object;
}

namespace vorn::test
{

// A fresh Lua state with the standard libraries, axlua and the mapping tables.
class LuaState
{
public:
    LuaState();
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    lua_State* get() const { return _L; }
    operator lua_State*() const { return _L; }

    // Runs code as a chunk in a protected call; the results joined by "|" (each through
    // tostring, a string result quoted as "s"), or "error: " and the error value. The stack
    // is left as it was.
    std::string run(const std::string& code) const;

private:
    lua_State* _L;
};

// Class names of 30 and 31 characters for the cast rule.
inline constexpr const char* kLong30 = "ax.ABCDEFGHIJKLMNOPQRSTUVWXYZa";
inline constexpr const char* kLong31 = "ax.ABCDEFGHIJKLMNOPQRSTUVWXYZab";
inline constexpr const char* kVxLong31 = "vx.ABCDEFGHIJKLMNOPQRSTUVWXYZab";

// Registers the test class tree in the module "ax": ax.Object, ax.Node (methods getTag,
// setTag, checkArg; variable "tag"; array "slots"; ".geti", ".seti", ".call", ".add",
// ".eq", selfBox), ax.Sprite (isFlippedX, no variables), its sibling ax.Layer, three classes
// with long names (above), and the plain value class "ax.Plain" with a
// collector, and "ax.Bare" without one. Sets the type maps for ax::Node and ax::Sprite and
// the global function repush(object, type).
void registerTestClassTree(lua_State* L);

// Pushes an engine object as a binding does, keeping its script id in the object.
int pushObject(lua_State* L, ax::Object* object, const char* declared);

// A plain value object for the collector and box-dropping tests.
struct Plain
{
    int value = 0;
    static int destroyed;
    ~Plain() { ++destroyed; }
};

} // namespace vorn::test
