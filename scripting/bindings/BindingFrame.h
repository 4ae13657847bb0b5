#pragma once

// The shared steps of the generated bindings: object arguments and results, the error
// texts, and the memory-error path. Every generated binding follows one frame:
//
// - member bindings take their receiver with axlua_checkself first (the cobj text), then
//   count: argc is the stack size minus one for members, statics and constructors alike;
// - the one-operation shape runs every conversion of the form its count selects, then
//   raises the invalid-arguments text when one failed; the overload shape stops a form at
//   its first failed conversion and, when no form was called, raises the count text with
//   the count of the last form listed;
// - converted arguments are ordinary locals, so a raise (a Lua error is a C++ exception
//   here) destroys them; a std::bad_alloc from the engine is raised as a Lua memory error and
//   another standard exception as "<row>: <what>".

#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <typeinfo>
#include <vector>

namespace ax
{
class Object;
class Size;
class Vec2;
namespace ui
{
struct ResourceData;
}
} // namespace ax

namespace axbind
{

// "invalid arguments in function '<function>'".
[[noreturn]] void raiseInvalidArguments(lua_State* L, const char* function);
// Member bindings and constructors: "... was expecting %d \n".
[[noreturn]] void raiseMemberCount(lua_State* L, const char* message, int argc, int expected);
// Static bindings of one operation: "... was expecting %d\n ".
[[noreturn]] void raiseStaticCount(lua_State* L, const char* message, int argc, int expected);
// Static bindings with overloads: "... was expecting %d".
[[noreturn]] void raiseStaticOverloadCount(lua_State* L, const char* message, int argc, int expected);
// A form that takes the engine's owned byte buffer.
[[noreturn]] void raiseDataUnsupported(lua_State* L);
// After a std::bad_alloc inside a binding: "not enough memory".
[[noreturn]] int raiseOutOfMemory(lua_State* L);
// Inside a binding's handler: pushes "not enough memory" for std::bad_alloc and
// "<row>: <what>" for another standard exception (row null: the name the script called);
// the binding raises it once the handler is left.
void pushRowError(lua_State* L, const char* row, const std::exception& error);

// An object argument at index: nil passes as null unless nonNull is set; otherwise a live
// or dead box (or a ".c_instance" table) of type or a registered subtype. A missing
// argument fails.
bool toObject(lua_State* L, int index, const char* type, bool nonNull, void** out);
// An array of objects: entries 1 to the table's length that are live boxes of type or a
// subtype are taken in order; other entries are skipped. The table's own entries are walked
// (scripting/lua/LuaArrayWalk.h), so a raw length far above them costs nothing. Fails for a
// non-table.
bool toObjectList(lua_State* L, int index, const char* type, std::vector<void*>& out);

// A 64-bit id argument: a Lua integer keeps its 64 bits; another number (or a numeric
// string) is truncated as luaval_to_long_long does. Fails for anything else.
bool toId64(lua_State* L, int index, uint64_t* out, const char* function);

// Pushes an engine object under its most derived registered class (declared when that has
// none); nil for null.
void pushObject(lua_State* L, ax::Object* object, const char* declared);
// Pushes an object whose most derived class is registered and returns true; pushes nothing
// and returns false for null or an unregistered class (dense result arrays).
bool pushRegisteredObject(lua_State* L, ax::Object* object, const char* declared);
// Pushes an object outside reference counting, looked up by its declared class; nil for null.
void pushPlainObject(lua_State* L, const void* object, const std::type_info& type, const char* declared);

void pushVec2(lua_State* L, const ax::Vec2& value);
void pushVec2(lua_State* L, const ax::Size& value);

// The Lua class registered for a native class, or null.
const char* registeredType(const std::type_info& type);

// The object of the box a class collector receives at index 1 (null when none).
void* collectedObject(lua_State* L);

} // namespace axbind

// A map from names to engine objects (the engine's name map, or a standard map) as a new
// table keyed by the names, cut at a zero byte as the engine's names are: entries whose
// object is null or of a class without a Lua name are left out.
template <class NameMap>
void axmap_string_key_to_luaval(lua_State* L, const NameMap& map, const char* declared)
{
    lua_createtable(L, 0, static_cast<int>(map.size() < 1024 ? map.size() : 1024));
    for (const auto& entry : map)
    {
        if (axbind::pushRegisteredObject(L, entry.second, declared))
        {
            lua_setfield(L, -2, entry.first.c_str());
        }
    }
}

// A widget's texture source as {type = resource type (a Lua integer), file = name, plist =
// sheet name}.
void resourcedata_to_luaval(lua_State* L, const ax::ui::ResourceData& data);
