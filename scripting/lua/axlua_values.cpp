// Conversions and pushes: readers, argument checks, box pushes (engine objects too), errors
// and drops.

#include "engine/base/Object.h"
#include "scripting/lua/axlua_internal.h"
#include "scripting/lua/axluafix.h"

#include <cstdlib>
#include <cstring>
#include <typeinfo>

using namespace vorn::axlua;

namespace
{

// Ownership is recorded by object address, not by box, so the answer holds for every box of the
// same address. The stack is left as it was.
bool isOwned(lua_State* L, void* object)
{
    pushRegistryEntry(L, AXLUA_GC);
    bool owned = false;
    if (lua_istable(L, -1))
    {
        lua_pushlightuserdata(L, object);
        lua_rawget(L, -2);
        owned = !lua_isnil(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return owned;
}

// The Lua class of an object's most derived class, found by its type name's address, then
// by its text (remembering the address), else the caller's declared class.
const char* luaTypeOf(ax::Object* object, const char* declared)
{
    // typeid looks through the pointer at the object's dynamic type, so the object must be
    // non-null and still alive. The second lookup by text is needed because one type's name can
    // lie at different addresses in different shared libraries.
    const char* rttiName = typeid(*object).name();
    const auto byAddress = g_luaType.find(reinterpret_cast<uintptr_t>(rttiName));
    if (byAddress != g_luaType.end())
        return byAddress->second;
    const auto byText = g_typeCast.find(rttiName);
    if (byText != g_typeCast.end())
    {
        g_luaType[reinterpret_cast<uintptr_t>(rttiName)] = byText->second;
        return byText->second;
    }
    return declared;
}

} // namespace

int axlua_dobuffer(lua_State* L, const char* buffer, size_t size, const char* name)
{
    // A chunk that fails to load is never called. The result is 1 for every kind of failure, not
    // the Lua status code.
    return luaL_loadbuffer(L, buffer, size, name) || lua_pcall(L, 0, 0, 0);
}

lua_Number axlua_tonumber(lua_State* L, int narg, lua_Number def)
{
    // Only a missing argument takes def; an explicit nil is present and converts. With two
    // arguments on the stack, reading index 3 with def 5 gives 5, but a nil passed as the third
    // gives 0.
    return absent(L, narg) ? def : lua_tonumber(L, narg);
}

lua_Integer axlua_tointeger(lua_State* L, int narg, lua_Integer def)
{
    // A number without an exact integer value converts to 0: 3.0 gives 3 and 2.5 gives 0.
    return absent(L, narg) ? def : lua_tointeger(L, narg);
}

const char* axlua_tostring(lua_State* L, int narg, const char* def)
{
    // lua_tostring turns a number into a string in its stack slot, and the pointer is good only
    // while Lua still holds that string. A nil or a table gives null, not def.
    return absent(L, narg) ? def : lua_tostring(L, narg);
}

int axlua_toboolean(lua_State* L, int narg, int def)
{
    return absent(L, narg) ? def : lua_toboolean(L, narg);
}

int axlua_tovalue(lua_State* L, int narg, int def)
{
    // The result is a stack index, not a value: narg itself when the argument is there.
    return absent(L, narg) ? def : narg;
}

void* axlua_tousertype(lua_State* L, int narg, void* def)
{
    if (absent(L, narg))
        return def;
    // A table that stands for an object has its slot replaced by the box, which is why the read
    // below can use the same narg. Other values without a box give null, not def.
    if (lua_type(L, narg) != LUA_TUSERDATA && !pushTableInstance(L, narg))
        return nullptr;
    void* object = nullptr;
    readBox(L, narg, &object);
    return object;
}

void* axlua_touserdata(lua_State* L, int narg, void* def)
{
    if (absent(L, narg))
        return def;
    // A light userdata is the pointer itself and has no box to read, so it must be handled before
    // axlua_tousertype.
    if (lua_islightuserdata(L, narg))
        return lua_touserdata(L, narg);
    return axlua_tousertype(L, narg, def);
}

namespace
{

// Pushes element index of the table at lo with an ordinary read.
void pushField(lua_State* L, int lo, int index)
{
    // The index is made absolute before the push, since a negative one would name a different slot
    // afterwards. The read honours __index, so it may run script code and raise.
    lo = lua_absindex(L, lo);
    lua_pushinteger(L, index);
    lua_gettable(L, lo);
}

} // namespace

lua_Number axlua_tofieldnumber(lua_State* L, int lo, int index, lua_Number def)
{
    pushField(L, lo, index);
    const lua_Number v = lua_isnil(L, -1) ? def : lua_tonumber(L, -1);
    lua_pop(L, 1);
    return v;
}

const char* axlua_tofieldstring(lua_State* L, int lo, int index, const char* def)
{
    // The string stays reachable through the table.
    pushField(L, lo, index);
    const char* v = lua_isnil(L, -1) ? def : lua_tostring(L, -1);
    lua_pop(L, 1);
    return v;
}

void* axlua_tofielduserdata(lua_State* L, int lo, int index, void* def)
{
    pushField(L, lo, index);
    void* v = lua_isnil(L, -1) ? def : axlua_touserdata(L, -1, def);
    lua_pop(L, 1);
    return v;
}

void* axlua_tofieldusertype(lua_State* L, int lo, int index, void* def)
{
    pushField(L, lo, index);
    void* v = lua_isnil(L, -1) ? def : axlua_tousertype(L, -1, def);
    lua_pop(L, 1);
    return v;
}

int axlua_tofieldvalue(lua_State* L, int lo, int index, int def)
{
    pushField(L, lo, index);
    const int v = lua_isnil(L, -1) ? def : lo;
    lua_pop(L, 1);
    return v;
}

int axlua_getfieldboolean(lua_State* L, int lo, int index, int def)
{
    pushField(L, lo, index);
    const int v = lua_isnil(L, -1) ? def : lua_toboolean(L, -1);
    lua_pop(L, 1);
    return v;
}

int axlua_isnoobj(lua_State* L, int lo, axlua_Error* err)
{
    if (absent(L, lo))
        return 1;
    fillError(err, lo, 0, "[no object]");
    return 0;
}

int axlua_isvalue(lua_State* L, int lo, int def, axlua_Error* err)
{
    if (def || !absent(L, lo))
        return 1;
    fillError(err, lo, 0, "value");
    return 0;
}

// The sense is the reverse of the other checks: 1 reports an explicit nil and fills the record,
// while 0 means a missing argument or any value other than nil.
int axlua_isvaluenil(lua_State* L, int lo, axlua_Error* err)
{
    if (absent(L, lo))
        return 0;
    if (lua_isnil(L, lo))
    {
        fillError(err, lo, 0, "value");
        return 1;
    }
    return 0;
}

int axlua_isboolean(lua_State* L, int lo, int def, axlua_Error* err)
{
    if (def && absent(L, lo))
        return 1;
    // An explicit nil passes as false, but a missing argument is not nil to Lua and fails here
    // unless def allowed it above.
    if (lua_isnil(L, lo) || lua_isboolean(L, lo))
        return 1;
    fillError(err, lo, 0, "boolean");
    return 0;
}

int axlua_isnumber(lua_State* L, int lo, int def, axlua_Error* err)
{
    if (def && absent(L, lo))
        return 1;
    // Strings that convert to a number, such as "10", pass too. Nil does not, unlike in the
    // boolean, string and userdata checks.
    if (lua_isnumber(L, lo))
        return 1;
    fillError(err, lo, 0, "number");
    return 0;
}

int axlua_isstring(lua_State* L, int lo, int def, axlua_Error* err)
{
    if (def && absent(L, lo))
        return 1;
    // Numbers pass as well, since lua_isstring accepts whatever Lua converts to a string by
    // itself.
    if (lua_isnil(L, lo) || lua_isstring(L, lo))
        return 1;
    fillError(err, lo, 0, "string");
    return 0;
}

int axlua_istable(lua_State* L, int lo, int def, axlua_Error* err)
{
    if (def && absent(L, lo))
        return 1;
    if (lua_istable(L, lo))
        return 1;
    fillError(err, lo, 0, "table");
    return 0;
}

int axlua_isusertable(lua_State* L, int lo, const char* type, int def, axlua_Error* err)
{
    if (def && absent(L, lo))
        return 1;
    if (isUserTable(L, lo, type))
        return 1;
    fillError(err, lo, 0, type);
    return 0;
}

int axlua_isuserdata(lua_State* L, int lo, int def, axlua_Error* err)
{
    if (def && absent(L, lo))
        return 1;
    if (lua_isnil(L, lo) || lua_isuserdata(L, lo))
        return 1;
    fillError(err, lo, 0, "userdata");
    return 0;
}

int axlua_isusertype(lua_State* L, int lo, const char* type, int def, axlua_Error* err)
{
    if (def && absent(L, lo))
        return 1;
    // Nil passes for any type and is later read as a null pointer, so a binding that needs an
    // object has to test for null.
    if (lua_isnil(L, lo) || isUserType(L, lo, type))
        return 1;
    fillError(err, lo, 0, type);
    return 0;
}

namespace
{

// Checks elements 1 to dim of the table at lo with accept; a failing element fills the
// record with the array flag.
template <typename Accept>
int checkArray(lua_State* L, int lo, int dim, int def, axlua_Error* err, const char* type, Accept accept)
{
    if (!axlua_istable(L, lo, def, err))
        return 0;
    // axlua_istable also accepts a missing argument when def is set, and there is then no table to
    // read elements from.
    if (absent(L, lo))
        return 1;
    const int table = lua_absindex(L, lo);
    for (int i = 1; i <= dim; ++i)
    {
        pushField(L, table, i);
        // With dim 3, the table {1, 2} fails a number check at element 3 when def is 0 and passes
        // when def is nonzero. Elements beyond dim are not looked at, and a dim of 0 checks only
        // that the value is a table.
        const bool ok = accept(L) || (def && lua_isnil(L, -1));
        lua_pop(L, 1);
        if (!ok)
        {
            fillError(err, lo, 1, type);
            return 0;
        }
    }
    return 1;
}

} // namespace

int axlua_isvaluearray(lua_State* L, int lo, int, int def, axlua_Error* err)
{
    // Any element is acceptable as a plain value, so dim is not used and only the table itself is
    // checked.
    return axlua_istable(L, lo, def, err);
}

int axlua_isbooleanarray(lua_State* L, int lo, int dim, int def, axlua_Error* err)
{
    return checkArray(L, lo, dim, def, err, "boolean",
                      [](lua_State* s) { return lua_isnil(s, -1) || lua_isboolean(s, -1); });
}

int axlua_isnumberarray(lua_State* L, int lo, int dim, int def, axlua_Error* err)
{
    return checkArray(L, lo, dim, def, err, "number", [](lua_State* s) { return lua_isnumber(s, -1) != 0; });
}

int axlua_isstringarray(lua_State* L, int lo, int dim, int def, axlua_Error* err)
{
    return checkArray(L, lo, dim, def, err, "string",
                      [](lua_State* s) { return lua_isnil(s, -1) || lua_isstring(s, -1); });
}

int axlua_istablearray(lua_State* L, int lo, int dim, int def, axlua_Error* err)
{
    return checkArray(L, lo, dim, def, err, "table", [](lua_State* s) { return lua_istable(s, -1); });
}

int axlua_isuserdataarray(lua_State* L, int lo, int dim, int def, axlua_Error* err)
{
    return checkArray(L, lo, dim, def, err, "userdata",
                      [](lua_State* s) { return lua_isnil(s, -1) || lua_isuserdata(s, -1); });
}

int axlua_isusertypearray(lua_State* L, int lo, const char* type, int dim, int def, axlua_Error* err)
{
    return checkArray(L, lo, dim, def, err, type,
                      [](lua_State* s) { return lua_isnil(s, -1) || lua_isuserdata(s, -1); });
}

void axlua_pushvalue(lua_State* L, int lo)
{
    lua_pushvalue(L, lo);
}

void axlua_pushboolean(lua_State* L, int value)
{
    lua_pushboolean(L, value);
}

void axlua_pushnumber(lua_State* L, lua_Number value)
{
    lua_pushnumber(L, value);
}

void axlua_pushstring(lua_State* L, const char* value)
{
    if (value)
        lua_pushstring(L, value);
    else
        lua_pushnil(L);
}

void axlua_pushuserdata(lua_State* L, void* value)
{
    if (value)
        lua_pushlightuserdata(L, value);
    else
        lua_pushnil(L);
}

// Keeps one box per address in the box table of the class, so pushing the same object again gives
// scripts the same value, with its peer, and comparisons by identity work. Exactly one value is
// pushed on every path.
void axlua_pushusertype(lua_State* L, void* value, const char* type)
{
    if (!value)
    {
        lua_pushnil(L);
        return;
    }
    luaL_getmetatable(L, type);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_pushnil(L);
        return;
    }
    const int mt = lua_gettop(L);
    pushBoxTable(L, mt);
    lua_pushlightuserdata(L, value);
    lua_rawget(L, -2); // stack: mt ubox box
    if (lua_isnil(L, -1))
    {
        lua_pop(L, 1);
        lua_pushlightuserdata(L, value);
        *static_cast<void**>(lua_newuserdatauv(L, sizeof(void*), 1)) = value;
        // One copy of the box is moved below the box table to be the result, and the other is
        // stored under the address by the raw write.
        lua_pushvalue(L, -1);
        lua_insert(L, -4);
        lua_rawset(L, -3); // stack: mt box ubox
        lua_pop(L, 1);
        lua_pushvalue(L, mt);
        lua_setmetatable(L, -2);
        lua_pushvalue(L, LUA_REGISTRYINDEX);
        lua_setiuservalue(L, -2, 1);
    }
    else
    {
        lua_remove(L, -2); // stack: mt box
        const int box = lua_gettop(L);
        // The box keeps its class when it is already of type or of a subtype; any other
        // push names a more derived (or an unrelated) class and the box takes it.
        if (!lua_getmetatable(L, box))
            lua_pushnil(L);
        // The metatable is compared directly first. If that fails, a peer metatable is exchanged
        // for its class before the subtype test. A box made as Sprite stays Sprite when pushed as
        // Node, while one made as Node becomes Sprite when pushed as Sprite.
        bool keep = lua_rawequal(L, -1, mt);
        if (!keep && lua_istable(L, -1))
        {
            toClassMetatable(L);
            keep = classIsA(L, -1, mt);
        }
        lua_pop(L, 1);
        if (!keep)
        {
            lua_pushvalue(L, mt);
            lua_setmetatable(L, box);
            // Setting the class metatable has overwritten the one that a box with a peer carries,
            // so matchPeer has to adapt the box again.
            if (pushPeer(L, box))
            {
                lua_pop(L, 1);
                matchPeer(L, box, true);
            }
        }
    }
    lua_remove(L, mt);
}

void axlua_pushusertype_and_takeownership(lua_State* L, void* value, const char* type)
{
    axlua_pushusertype(L, value, type);
    // The push gives nil for a null pointer or an unregistered type, and a nil has no object to
    // own. The result of axlua_register_gc is ignored: an object that Lua already owned simply
    // stays owned.
    if (lua_type(L, -1) == LUA_TUSERDATA)
        axlua_register_gc(L, lua_gettop(L));
}

void axlua_pushusertype_and_addtoroot(lua_State* L, void* value, const char* type)
{
    axlua_pushusertype(L, value, type);
    if (lua_type(L, -1) != LUA_TUSERDATA)
        return;
    // The root table holds the box strongly under the object's address, so the box and its peer
    // survive even when no script refers to them. This lasts until axlua_remove_value_from_root is
    // called for the same address.
    pushRegistryEntry(L, AXLUA_VALUE_ROOT);
    lua_pushlightuserdata(L, value);
    lua_pushvalue(L, -3);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

int axluafix_pushusertype_object(lua_State* L, int refid, int* p_refid, ax::Object* ptr, const char* type)
{
    if (!ptr || !p_refid)
    {
        lua_pushnil(L);
        return -1;
    }
    const char* luaType = luaTypeOf(ptr, type);
    // An id of 0 means that the object has not been pushed before. Only the first push assigns
    // refid and records the address and the Lua type; later pushes leave the id and both mappings
    // alone, whatever refid they bring.
    if (*p_refid == 0)
    {
        *p_refid = refid;
        pushMapping(L, AXLUAFIX_REFID_PTR_MAPPING);
        lua_pushinteger(L, refid);
        lua_pushlightuserdata(L, ptr);
        lua_rawset(L, -3);
        lua_pop(L, 1);
        pushMapping(L, AXLUAFIX_REFID_TYPE_MAPPING);
        lua_pushinteger(L, refid);
        lua_pushstring(L, luaType);
        lua_rawset(L, -3);
        lua_pop(L, 1);
    }
    // This runs on every push, not just the first, so an object whose root entry was removed is
    // rooted again.
    axlua_pushusertype_and_addtoroot(L, ptr, luaType);
    return 0;
}

namespace
{

// Stack: value on top. Stores it into element index of the table at the absolute index lo
// and pops it.
void setField(lua_State* L, int lo, int index)
{
    // lua_settable wants the key below the value, so the index is slipped under it. The write
    // honours __newindex and may run script code.
    lua_pushinteger(L, index);
    lua_insert(L, -2);
    lua_settable(L, lo);
}

} // namespace

void axlua_pushfieldvalue(lua_State* L, int lo, int index, int v)
{
    // lo is fixed before anything is pushed, because setField runs with the value already on the
    // stack, where a negative lo would be off by one. The same holds for the field pushers below.
    lo = lua_absindex(L, lo);
    lua_pushvalue(L, v);
    setField(L, lo, index);
}

void axlua_pushfieldboolean(lua_State* L, int lo, int index, int v)
{
    lo = lua_absindex(L, lo);
    lua_pushboolean(L, v);
    setField(L, lo, index);
}

void axlua_pushfieldnumber(lua_State* L, int lo, int index, lua_Number v)
{
    lo = lua_absindex(L, lo);
    lua_pushnumber(L, v);
    setField(L, lo, index);
}

void axlua_pushfieldstring(lua_State* L, int lo, int index, const char* v)
{
    lo = lua_absindex(L, lo);
    axlua_pushstring(L, v);
    setField(L, lo, index);
}

void axlua_pushfielduserdata(lua_State* L, int lo, int index, void* v)
{
    lo = lua_absindex(L, lo);
    axlua_pushuserdata(L, v);
    setField(L, lo, index);
}

void axlua_pushfieldusertype(lua_State* L, int lo, int index, void* v, const char* type)
{
    lo = lua_absindex(L, lo);
    axlua_pushusertype(L, v, type);
    setField(L, lo, index);
}

void axlua_pushfieldusertype_and_takeownership(lua_State* L, int lo, int index, void* v, const char* type)
{
    lo = lua_absindex(L, lo);
    axlua_pushusertype_and_takeownership(L, v, type);
    setField(L, lo, index);
}

int axlua_register_gc(lua_State* L, int lo)
{
    lo = lua_absindex(L, lo);
    void* object = nullptr;
    if (!readBox(L, lo, &object))
        return 0;
    int success = 0;
    pushRegistryEntry(L, AXLUA_GC);
    lua_pushlightuserdata(L, object);
    lua_rawget(L, -2);
    // The first record wins: an address that already has an entry is left alone and 0 is returned.
    // The entry stores the class metatable, not a peer metatable, and axlua_releaseownership later
    // compares against it.
    if (lua_isnil(L, -1) && axlua_getclassmetatable(L, lo))
    {
        lua_pushlightuserdata(L, object);
        lua_insert(L, -2);
        lua_rawset(L, -4);
        success = 1;
    }
    lua_pop(L, 2);
    return success;
}

void axlua_remove_value_from_root(lua_State* L, void* ptr)
{
    pushRegistryEntry(L, AXLUA_VALUE_ROOT);
    lua_pushlightuserdata(L, ptr);
    lua_pushnil(L);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

int axlua_default_collect(lua_State* L)
{
    // A dead box gives null, which free ignores. Only the memory is released and no destructor
    // runs.
    std::free(axlua_tousertype(L, 1, nullptr));
    return 0;
}

void* axlua_copy(lua_State* L, void* value, unsigned int size)
{
    void* clone = std::malloc(size);
    if (!clone)
    {
        axlua_error(L, "insuficient memory", nullptr);
        return nullptr;
    }
    // The copy is made byte by byte, so it suits only types that are trivially copyable. The
    // caller owns the block until it is handed to Lua with a collector that frees it.
    std::memcpy(clone, value, size);
    return clone;
}

// For instance, "#ferror in 'move'." with index 2 and type "number", when a string was passed,
// raises "error in 'move'." and, on the next line, "argument #2 is 'string'; 'number' expected."
// Without a record, only the text after the two tag characters is raised.
void axlua_error(lua_State* L, const char* msg, axlua_Error* err)
{
    if (!msg)
        msg = "";
    if (msg[0] != '#')
    {
        // Passing the text through "%s" keeps percent signs in it from being taken as format
        // directives.
        luaL_error(L, "%s", msg);
        return;
    }
    if (msg[1] != 'f' && msg[1] != 'v')
        return;
    if (!err)
    {
        luaL_error(L, "%s", msg + 2);
        return;
    }
    const char* expected = err->type ? err->type : "";
    const char* provided = axlua_typename(L, err->index);
    if (msg[1] == 'f')
    {
        if (err->array)
            luaL_error(L, "%s\n     argument #%d is array of '%s'; array of '%s' expected.\n", msg + 2,
                       err->index, provided, expected);
        else
            luaL_error(L, "%s\n     argument #%d is '%s'; '%s' expected.\n", msg + 2, err->index, provided,
                       expected);
    }
    else
    {
        if (err->array)
            luaL_error(L, "%s\n     value is array of '%s'; array of '%s' expected.\n", msg + 2, provided,
                       expected);
        else
            luaL_error(L, "%s\n     value is '%s'; '%s' expected.\n", msg + 2, provided, expected);
    }
}

int axlua_getclassmetatable(lua_State* L, int lo)
{
    if (!lua_getmetatable(L, lo))
        return 0;
    toClassMetatable(L);
    return 1;
}

const char* axlua_typename(lua_State* L, int lo)
{
    const int tag = lua_type(L, lo);
    if (tag == LUA_TNONE)
        lua_pushliteral(L, "[no object]");
    else if (tag == LUA_TUSERDATA)
    {
        if (!axlua_getclassmetatable(L, lo))
            lua_pushstring(L, lua_typename(L, tag));
        else
        {
            // The registry also maps a class metatable back to its name, so the metatable is used
            // here as the key.
            lua_rawget(L, LUA_REGISTRYINDEX);
            if (!lua_isstring(L, -1))
            {
                lua_pop(L, 1);
                lua_pushliteral(L, "[undefined]");
            }
        }
    }
    else if (tag == LUA_TTABLE)
    {
        lua_pushvalue(L, lo);
        lua_rawget(L, LUA_REGISTRYINDEX);
        if (!lua_isstring(L, -1))
        {
            lua_pop(L, 1);
            lua_pushliteral(L, "table");
        }
        else
        {
            lua_pushliteral(L, "class ");
            lua_insert(L, -2);
            lua_concat(L, 2);
        }
    }
    else
        lua_pushstring(L, lua_typename(L, tag));
    // The pointer belongs to the string left on top of the stack, so the caller must not pop it
    // while still using the name.
    return lua_tostring(L, -1);
}

void* axlua_checkself(lua_State* L, const char* type, const char* function)
{
    // Every bound call runs this: the exact-type case takes the fewest API calls.
    int kind = lua_type(L, 1);
    if (kind == LUA_TTABLE && pushTableInstance(L, 1))
        kind = LUA_TUSERDATA;
    // The size test keeps a userdata too small to hold a pointer from being read as a box.
    if (kind == LUA_TUSERDATA && lua_rawlen(L, 1) >= sizeof(void*) && lua_getmetatable(L, 1))
    {
        void* object = *static_cast<void**>(lua_touserdata(L, 1));
        lua_getfield(L, LUA_REGISTRYINDEX, type);
        // stack: mt type-mt; a subclass's box, then a box with a peer (whose metatable
        // stands for its class).
        bool isA = lua_rawequal(L, -1, -2);
        if (!isA && lua_istable(L, -1))
            isA = classIsA(L, -2, -1);
        if (!isA)
        {
            // A box with a peer carries a peer metatable, so it is compared again through its
            // class. When type has no registered metatable to compare with, the supers are
            // searched by name instead.
            lua_pushvalue(L, -2);
            toClassMetatable(L);
            isA = lua_istable(L, -2) ? classIsA(L, -1, -2) : metatableHasSuper(L, -1, type);
            lua_pop(L, 1);
        }
        lua_pop(L, 2);
        // A box of the right class whose object has died holds null and falls through to the same
        // error as a wrong type.
        if (isA && object)
            return object;
    }
    lua_pushfstring(L, "invalid 'cobj' in function '%s'", function ? function : "");
    axlua_error(L, lua_tostring(L, -1), nullptr);
    return nullptr;
}

int axlua_releaseownership(lua_State* L, int lo)
{
    lo = lua_absindex(L, lo);
    const int top = lua_gettop(L);
    int done = 0;
    void* object = nullptr;
    if (readBox(L, lo, &object) && axlua_getclassmetatable(L, lo))
    {
        pushRegistryEntry(L, AXLUA_GC); // stack: mt gc
        lua_pushlightuserdata(L, object);
        lua_rawget(L, -2);
        // Ownership is given up only if it was recorded under the class that the box has now. The
        // box keeps its pointer afterwards, so from here on the native side must delete the object
        // and drop its boxes.
        if (lua_rawequal(L, -1, -3))
        {
            lua_pushlightuserdata(L, object);
            lua_pushnil(L);
            lua_rawset(L, -4);
            done = 1;
        }
    }
    lua_settop(L, top);
    return done;
}

int axlua_dropbox(lua_State* L, const void* pointer)
{
    void* object = const_cast<void*>(pointer);
    if (object == nullptr || isOwned(L, object))
        return 0;
    const int top = lua_gettop(L);
    pushRegistryEntry(L, AXLUA_UBOXES);
    if (!lua_istable(L, -1))
    {
        lua_settop(L, top);
        return 0;
    }
    const int uboxes = lua_gettop(L);
    int dropped = 0;
    lua_pushnil(L);
    // The search goes on after a match, because one address can have a box in several tables: a
    // struct and its first member, for example, share an address but may belong to unrelated
    // classes.
    while (lua_next(L, uboxes)) // stack: ... ubox true
    {
        lua_pop(L, 1);
        if (lua_istable(L, -1))
        {
            lua_pushlightuserdata(L, object);
            lua_rawget(L, -2); // stack: ... ubox box
            void* boxed = nullptr;
            // Boxes of engine objects belong to their reference counting, not to this drop.
            if (readBox(L, -1, &boxed) && boxed == object && !isEngineObjectBox(L, -1))
            {
                *static_cast<void**>(lua_touserdata(L, -1)) = nullptr;
                // With null in the box, a script that still holds it gets an error from
                // axlua_checkself instead of reaching freed memory. Clearing the table entry as
                // well makes a new object at the same address get a fresh box.
                lua_pushvalue(L, LUA_REGISTRYINDEX);
                lua_setiuservalue(L, -2, 1);
                lua_pushlightuserdata(L, object);
                lua_pushnil(L);
                lua_rawset(L, -4);
                ++dropped;
            }
            lua_pop(L, 1);
        }
    }
    lua_settop(L, top);
    return dropped;
}

int axlua_dropboxes(lua_State* L, const char* type)
{
    const int top = lua_gettop(L);
    luaL_getmetatable(L, type);
    if (!lua_istable(L, -1))
    {
        lua_settop(L, top);
        return 0;
    }
    const ConstName ctype(type);
    pushBoxTable(L, top + 1);
    const int ubox = lua_gettop(L);
    int dropped = 0;
    lua_pushnil(L);
    while (lua_next(L, ubox)) // stack: ... key box
    {
        void* object = nullptr;
        // Entries that are no longer live boxes and objects that Lua owns are skipped. The class
        // metatable is pushed last, only when every other test has passed, so the pop below stays
        // balanced.
        if (readBox(L, -1, &object) && object && !isOwned(L, object) && axlua_getclassmetatable(L, -1))
        {
            // A box pushed under the const name may not count as the plain type, so both names are
            // tried.
            const bool match = metatableIsA(L, -1, type) || metatableIsA(L, -1, ctype.text);
            lua_pop(L, 1);
            if (match)
            {
                *static_cast<void**>(lua_touserdata(L, -1)) = nullptr;
                lua_pushvalue(L, LUA_REGISTRYINDEX);
                lua_setiuservalue(L, -2, 1);
                // Clearing a field during the traversal is allowed.
                lua_pushvalue(L, -2);
                lua_pushnil(L);
                lua_rawset(L, ubox);
                ++dropped;
            }
        }
        lua_pop(L, 1);
    }
    lua_settop(L, top);
    return dropped;
}

// Walks a dotted name and creates the missing tables. For "a.b.c", new tables a and b get a size
// hint of 1 and c gets szhint. Success returns null with the last table pushed. If a.b is a
// number, the result is "b.c" and nothing is left on the stack. An idx of 0 starts from the table
// on top and consumes it.
const char* luaL_findtable(lua_State* L, int idx, const char* fname, int szhint)
{
    if (idx)
        lua_pushvalue(L, idx);
    const char* e;
    do
    {
        e = std::strchr(fname, '.');
        if (!e)
            e = fname + std::strlen(fname);
        lua_pushlstring(L, fname, static_cast<size_t>(e - fname));
        lua_rawget(L, -2);
        if (lua_isnil(L, -1))
        {
            lua_pop(L, 1);
            lua_createtable(L, 0, *e == '.' ? 1 : szhint);
            lua_pushlstring(L, fname, static_cast<size_t>(e - fname));
            lua_pushvalue(L, -2);
            lua_settable(L, -4);
        }
        else if (!lua_istable(L, -1))
        {
            lua_pop(L, 2);
            return fname;
        }
        lua_remove(L, -2);
        fname = e + 1;
    } while (*e == '.');
    return nullptr;
}

void luaL_pushmodule(lua_State* L, const char* modname, int sizehint)
{
    luaL_findtable(L, LUA_REGISTRYINDEX, LUA_LOADED_TABLE, 1);
    // A module missing from the loaded table is looked up or created among the globals and then
    // recorded as loaded, so the next call finds it here.
    if (lua_getfield(L, -1, modname) != LUA_TTABLE)
    {
        lua_pop(L, 1);
        lua_pushglobaltable(L);
        if (luaL_findtable(L, 0, modname, sizehint) != nullptr)
            luaL_error(L, "name conflict for module '%s'", modname);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, modname);
    }
    lua_remove(L, -2);
}

void luaL_openlib(lua_State* L, const char* libname, const luaL_Reg* l, int nup)
{
    luaL_checkversion(L);
    if (libname)
    {
        int size = 0;
        for (const luaL_Reg* r = l; r && r->name; ++r)
            ++size;
        luaL_pushmodule(L, libname, size);
        // The module table goes below the upvalues, where luaL_setfuncs expects it: with nup 2,
        // the order u1 u2 module becomes module u1 u2. With a null libname the caller must already
        // have put the table there.
        lua_insert(L, -(nup + 1));
    }
    if (l)
        luaL_setfuncs(L, l, nup);
    else
        lua_pop(L, nup);
}
