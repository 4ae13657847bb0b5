#pragma once

// Engine objects and Lua functions across the bridge.
//
// - Every engine object that reaches Lua has one box, typed by its most derived registered
//   class and kept alive (rooted) until the object dies; the engine's teardown then nulls
//   the box and drops its peer, so old script references see a dead object.
// - Lua functions handed to the engine become handler ids, counted from 1 across every Lua
//   state of the process; 0 means no handler.
// - g_luaType and g_typeCast map a class's run-time type name to its Lua class name; every
//   class registration ends with axluafix_register_type. The Lua stack's init empties
//   g_luaType; g_typeCast is never emptied.

#include "scripting/lua/axlua.h"

#include <cstdint>
#include <string>
#include <typeinfo>
#include <unordered_map>

namespace ax
{
class Object;
}

// Key: the address of the class's type_info name text.
extern std::unordered_map<uintptr_t, const char*> g_luaType;
// Key: that name's text.
extern std::unordered_map<std::string, const char*> g_typeCast;

// Sets both type-map entries for a class (existing ones are overwritten).
void axluafix_register_type(const std::type_info& type, const char* luaType);

// Creates the object, type and function mapping tables (replacing earlier ones).
void axluafix_open(lua_State* L);
// Pushes the box of an engine object under its most derived registered class (else type)
// and returns 0; pushes nil and returns -1 for a null object or script-id pointer. The first
// push sets *p_refid to refid and records the object's address and Lua type.
int axluafix_pushusertype_object(lua_State* L, int refid, int* p_refid, ax::Object* ptr, const char* type);
// The engine's teardown of a dying object's Lua side: 0 when a box was cleared, -1 for id 0,
// a missing type entry or a box-table entry that is not a userdata, -2 when no address is
// recorded, -3 when the box was already collected.
int axluafix_remove_object_by_refid(lua_State* L, int refid);

// The next handler id for the function at lo, or 0 (nothing stored) for a non-function.
// def is not consulted.
int axluafix_ref_function(lua_State* L, int lo, int def);
// Pushes the function of a handler id, or nil.
void axluafix_get_function_by_refid(lua_State* L, int refid);
void axluafix_remove_function_by_refid(lua_State* L, int refid);
// 1 when a function is present at lo; else fills err with "[not function]". def is not
// consulted: an absent argument always fails.
int axluafix_isfunction(lua_State* L, int lo, const char* type, int def, axlua_Error* err);
