#pragma once

// The binding runtime: the type registry kept in the Lua registry, module and class tables,
// userdata boxes of native objects, argument checks, readers and pushers, and the
// metamethods that answer scripts indexing, assigning to, calling, comparing and
// collecting boxes.
//
// Lua here is Debian's C++ build: a Lua error is a C++ exception. A binding may hold RAII
// objects across every call below that raises (axlua_error, luaL_check*, conversions that
// run a script's metamethods); their destructors run when it raises. Code that Lua calls
// never catches everything and is never noexcept.
//
// - axlua_open runs first on every state (each module register calls it; only the first
//   call does anything).
// - Bases are registered (axlua_usertype, then axlua_cclass) before derived classes.
// - A box holds one pointer; null marks an object that died. Its first user value is its
//   peer table, or the registry table for no peer.
// - Checks fill an axlua_Error and return 0; the binding raises through axlua_error.

// Debian's luaconf.h gives the C++ build's functions C linkage itself.
#include "lauxlib.h"
#include "lua.h"

#include <cstddef>

// What a failed check expected and where.
struct axlua_Error
{
    int index = 0;
    // 1 when an element of a table failed.
    int array = 0;
    const char* type = nullptr;
};

// Opening and registration; "the current table" is the table on top of the Lua stack.
void axlua_open(lua_State* L);
void axlua_usertype(lua_State* L, const char* type);
// base is "" for none; col is the collector of objects that Lua owns, or null.
void axlua_cclass(lua_State* L, const char* lname, const char* name, const char* base, lua_CFunction col);
// name null means the global table.
void axlua_module(lua_State* L, const char* name, int hasvar);
void axlua_beginmodule(lua_State* L, const char* name);
void axlua_endmodule(lua_State* L);
void axlua_function(lua_State* L, const char* name, lua_CFunction func);
void axlua_constant(lua_State* L, const char* name, lua_Number value);
void axlua_variable(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set);
void axlua_array(lua_State* L, const char* name, lua_CFunction get, lua_CFunction set);
void axlua_addbase(lua_State* L, const char* name, const char* base);
// Loads and runs a chunk without arguments or results; nonzero on failure (the error
// message is left on the stack).
int axlua_dobuffer(lua_State* L, const char* buffer, size_t size, const char* name);

// Readers: def when the index is beyond the stack top.
lua_Number axlua_tonumber(lua_State* L, int narg, lua_Number def);
lua_Integer axlua_tointeger(lua_State* L, int narg, lua_Integer def);
const char* axlua_tostring(lua_State* L, int narg, const char* def);
int axlua_toboolean(lua_State* L, int narg, int def);
int axlua_tovalue(lua_State* L, int narg, int def);
void* axlua_tousertype(lua_State* L, int narg, void* def);
void* axlua_touserdata(lua_State* L, int narg, void* def);

// Elements of a table of values: def when the element is nil.
lua_Number axlua_tofieldnumber(lua_State* L, int lo, int index, lua_Number def);
const char* axlua_tofieldstring(lua_State* L, int lo, int index, const char* def);
void* axlua_tofielduserdata(lua_State* L, int lo, int index, void* def);
void* axlua_tofieldusertype(lua_State* L, int lo, int index, void* def);
int axlua_tofieldvalue(lua_State* L, int lo, int index, int def);
int axlua_getfieldboolean(lua_State* L, int lo, int index, int def);

// Checks: 1 when acceptable, else the record is filled and 0 returned. def lets the value
// be absent.
int axlua_isnoobj(lua_State* L, int lo, axlua_Error* err);
int axlua_isvalue(lua_State* L, int lo, int def, axlua_Error* err);
int axlua_isvaluenil(lua_State* L, int lo, axlua_Error* err);
int axlua_isboolean(lua_State* L, int lo, int def, axlua_Error* err);
int axlua_isnumber(lua_State* L, int lo, int def, axlua_Error* err);
int axlua_isstring(lua_State* L, int lo, int def, axlua_Error* err);
int axlua_istable(lua_State* L, int lo, int def, axlua_Error* err);
int axlua_isusertable(lua_State* L, int lo, const char* type, int def, axlua_Error* err);
int axlua_isuserdata(lua_State* L, int lo, int def, axlua_Error* err);
int axlua_isusertype(lua_State* L, int lo, const char* type, int def, axlua_Error* err);

int axlua_isvaluearray(lua_State* L, int lo, int dim, int def, axlua_Error* err);
int axlua_isbooleanarray(lua_State* L, int lo, int dim, int def, axlua_Error* err);
int axlua_isnumberarray(lua_State* L, int lo, int dim, int def, axlua_Error* err);
int axlua_isstringarray(lua_State* L, int lo, int dim, int def, axlua_Error* err);
int axlua_istablearray(lua_State* L, int lo, int dim, int def, axlua_Error* err);
int axlua_isuserdataarray(lua_State* L, int lo, int dim, int def, axlua_Error* err);
int axlua_isusertypearray(lua_State* L, int lo, const char* type, int dim, int def, axlua_Error* err);

// Pushers.
void axlua_pushvalue(lua_State* L, int lo);
void axlua_pushboolean(lua_State* L, int value);
void axlua_pushnumber(lua_State* L, lua_Number value);
void axlua_pushstring(lua_State* L, const char* value);
void axlua_pushuserdata(lua_State* L, void* value);
// Nil for a null pointer or an unregistered type name.
void axlua_pushusertype(lua_State* L, void* value, const char* type);
void axlua_pushusertype_and_takeownership(lua_State* L, void* value, const char* type);
void axlua_pushusertype_and_addtoroot(lua_State* L, void* value, const char* type);

// Field pushers: table at lo, element number index, ordinary table write.
void axlua_pushfieldvalue(lua_State* L, int lo, int index, int v);
void axlua_pushfieldboolean(lua_State* L, int lo, int index, int v);
void axlua_pushfieldnumber(lua_State* L, int lo, int index, lua_Number v);
void axlua_pushfieldstring(lua_State* L, int lo, int index, const char* v);
void axlua_pushfielduserdata(lua_State* L, int lo, int index, void* v);
void axlua_pushfieldusertype(lua_State* L, int lo, int index, void* v, const char* type);
void axlua_pushfieldusertype_and_takeownership(lua_State* L, int lo, int index, void* v, const char* type);

// Ownership and roots.
// Records Lua's ownership of the object of the box at lo; 0 when it was already owned.
int axlua_register_gc(lua_State* L, int lo);
void axlua_remove_value_from_root(lua_State* L, void* ptr);
// Frees the object of the box at index 1 with free(); serves only axlua_copy memory.
int axlua_default_collect(lua_State* L);
// A malloc copy of size bytes; raises "insuficient memory" when allocation fails.
void* axlua_copy(lua_State* L, void* value, unsigned int size);

// Raises a Lua error: "#f..." and "#v..." are formatted with err; another text beginning
// "#" raises nothing and returns; any other text is raised as it is, with luaL_error's
// position prefix.
void axlua_error(lua_State* L, const char* msg, axlua_Error* err);
// Pushes and returns the name of the value at lo as the error texts show it.
const char* axlua_typename(lua_State* L, int lo);
// Pushes the class metatable of the value at lo (for a box with a peer, its class rather
// than the peer metatable it carries) and returns 1; 0 with nothing pushed when it has none.
int axlua_getclassmetatable(lua_State* L, int lo);

// The receiver of a member binding: the object of the live box at index 1 of type or of a
// registered subtype (a table carrying one under ".c_instance" is replaced by the box);
// anything else raises "invalid 'cobj' in function '<function>'".
void* axlua_checkself(lua_State* L, const char* type, const char* function);
// For a plain (not ax::Object) class: writes null into every box of type or a subtype that
// Lua does not own, resets its peer and clears its box-table entry; returns how many.
int axlua_dropboxes(lua_State* L, const char* type);
// For one plain (not ax::Object) object that its owner is deleting: writes null into its
// boxes, resets their peers and clears their box-table entries; returns how many. A box
// that Lua owns is left alone.
int axlua_dropbox(lua_State* L, const void* pointer);
// Lua lets go of the object of the box at lo (what axlua.releaseownership does, without its
// collection): 1 when Lua owned it, 0 otherwise.
int axlua_releaseownership(lua_State* L, int lo);

// Lua 5.1's auxiliary functions, with their 5.1 contracts.
const char* luaL_findtable(lua_State* L, int idx, const char* fname, int szhint);
void luaL_pushmodule(lua_State* L, const char* modname, int sizehint);
void luaL_openlib(lua_State* L, const char* libname, const luaL_Reg* l, int nup);
