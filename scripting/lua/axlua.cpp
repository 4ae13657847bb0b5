// The box core: class metatables and their events, peers, supertypes and the module "axlua".

#include "scripting/lua/axlua_internal.h"

#include <cstdlib>
#include <cstring>

// How a box answers a read.
// - A class none of whose levels has variables (".get") or a numeric reader (".geti") is
//   its own __index: Lua walks the class chain itself, the cheapest read there is. Other
//   classes read through the class index event.
// - A box with a peer must look in the peer first, which takes a function: from its first
//   peer on, the box carries its class's peer metatable, which holds the class's events
//   with the index event as __index, answers getmetatable with the class, and stands for
//   the class wherever the runtime asks for a box's class (axlua_getclassmetatable).
// - A new class reads through the unsettled twin of the event, which settles the class on
//   its first read, so registering classes costs nothing and only classes in use are
//   settled. A registration that gives a chain variables or a numeric reader settles every
//   class that reads from its own table at once, as such a class would not see them.

namespace vorn::axlua
{

// Light keys of the registry for lookups that bound calls and registrations make often, which
// intern no string on their way: each peer metatable's class, each class's supertypes as
// metatables, the class index event (a closure shared by every settled class that needs it)
// and its unsettled twin, every class metatable and the settled ones that read from their
// own tables (as keys), and whether any class has variables or a numeric reader.
char peerOfKey;
char superByClassKey;
char indexEventKey;
char pendingEventKey;
char classesKey;
char plainClassesKey;
char readersKey;

void pushRegistryEntry(lua_State* L, const char* key)
{
    lua_pushstring(L, key);
    lua_rawget(L, LUA_REGISTRYINDEX);
}

// Stack: a metatable on top; a peer metatable is replaced by its class.
void toClassMetatable(lua_State* L)
{
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &peerOfKey) != LUA_TTABLE)
    {
        lua_pop(L, 1);
        return;
    }
    lua_pushvalue(L, -2);
    if (lua_rawget(L, -2) == LUA_TTABLE)
    {
        lua_replace(L, -3);
        lua_pop(L, 1);
    }
    else
        lua_pop(L, 2);
}

// Forgets the supertype sets built from the class tables (their chains or their metatables
// changed); the next lookup starts a new cache.
void resetSupersByClass(lua_State* L)
{
    lua_pushnil(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &superByClassKey);
}

bool isClassMetatable(lua_State* L, int index)
{
    index = lua_absindex(L, index);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &classesKey);
    bool result = false;
    if (lua_istable(L, -1))
    {
        lua_pushvalue(L, index);
        result = lua_rawget(L, -2) != LUA_TNIL;
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return result;
}

// The index event's upvalue that says the class whose __index it is waits to be settled.
constexpr int indexUnsettled = 3;

// Class chains are a handful of levels deep; a longer one is a loop.
constexpr int kMaxClassDepth = 100;

// One more level of a walk up a class chain: a script that made the chain a loop gets an
// error rather than a walk that never ends.
void stepClassChain(lua_State* L, int& depth)
{
    if (++depth > kMaxClassDepth)
        luaL_error(L, "class chain too long; possible loop");
}

// True when no level of the chain of the class metatable at mt has variables or a numeric
// reader.
bool chainIsPlain(lua_State* L, int mt)
{
    bool plain = true;
    lua_pushvalue(L, mt);
    for (int depth = 0; plain && depth < kMaxClassDepth; ++depth)
    {
        lua_pushliteral(L, ".get");
        plain = lua_rawget(L, -2) != LUA_TTABLE;
        lua_pushliteral(L, ".geti");
        plain = plain && lua_rawget(L, -3) == LUA_TNIL;
        lua_pop(L, 2);
        if (!lua_getmetatable(L, -1))
            break;
        lua_remove(L, -2);
    }
    lua_pop(L, 1);
    return plain;
}

// Gives the class metatable at mt its own table as __index when its chain is plain (and
// records it among the plain classes), else the settled index event. An __index that the
// runtime did not set is left alone.
void settleClass(lua_State* L, int mt)
{
    mt = lua_absindex(L, mt);
    const int top = lua_gettop(L);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &indexEventKey);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &pendingEventKey);
    lua_pushliteral(L, "__index");
    lua_rawget(L, mt);
    const bool ours = lua_rawequal(L, -1, mt) || lua_rawequal(L, -1, top + 1) || lua_rawequal(L, -1, top + 2);
    if (ours && lua_isfunction(L, top + 1))
    {
        const bool plain = chainIsPlain(L, mt);
        lua_pushliteral(L, "__index");
        lua_pushvalue(L, plain ? mt : top + 1);
        lua_rawset(L, mt);
        if (lua_rawgetp(L, LUA_REGISTRYINDEX, &plainClassesKey) == LUA_TTABLE)
        {
            lua_pushvalue(L, mt);
            lua_pushboolean(L, plain);
            lua_rawset(L, -3);
        }
    }
    lua_settop(L, top);
}

// A registration gave a chain variables or a numeric reader: every class that reads from its
// own table is settled again, and from now on a class whose chain changes is checked.
void settleAllClasses(lua_State* L)
{
    lua_pushboolean(L, 1);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &readersKey);
    const int top = lua_gettop(L);
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &plainClassesKey) != LUA_TTABLE)
    {
        lua_settop(L, top);
        return;
    }
    // Settling changes entries of the set; a copy of its keys is walked.
    lua_newtable(L);
    const int plain = top + 1;
    const int copy = top + 2;
    lua_Integer count = 0;
    lua_pushnil(L);
    while (lua_next(L, plain))
    {
        if (lua_toboolean(L, -1))
        {
            lua_pushvalue(L, -2);
            lua_rawseti(L, copy, ++count);
        }
        lua_pop(L, 1);
    }
    for (lua_Integer i = 1; i <= count; ++i)
    {
        lua_rawgeti(L, copy, i);
        settleClass(L, -1);
        lua_pop(L, 1);
    }
    lua_settop(L, top);
}

// Pushes the peer metatable of the class metatable at mt, made on first use: the class's
// events, the index event as __index, the class for getmetatable and as its own metatable.
void pushPeerMetatable(lua_State* L, int mt)
{
    mt = lua_absindex(L, mt);
    pushRegistryEntry(L, AXLUA_PEER_CLASSES);
    lua_pushvalue(L, mt);
    if (lua_rawget(L, -2) == LUA_TTABLE)
    {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    lua_newtable(L); // stack: peers peer
    const int peer = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, mt))
    {
        const char* key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : nullptr;
        if (key != nullptr && key[0] == '_' && key[1] == '_')
        {
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, peer);
        }
        else
            lua_pop(L, 1);
    }
    lua_pushliteral(L, "__index");
    lua_rawgetp(L, LUA_REGISTRYINDEX, &indexEventKey);
    lua_rawset(L, peer);
    lua_pushliteral(L, "__metatable");
    lua_pushvalue(L, mt);
    lua_rawset(L, peer);
    lua_rawgetp(L, LUA_REGISTRYINDEX, &peerOfKey);
    lua_pushvalue(L, peer);
    lua_pushvalue(L, mt);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    lua_pushvalue(L, mt);
    lua_setmetatable(L, peer);
    lua_pushvalue(L, mt);
    lua_pushvalue(L, peer);
    lua_rawset(L, peer - 1);
    lua_remove(L, peer - 1);
}

// An event stored in a class after its peer metatable was made goes there too.
// Stack: key value, left as found.
void mirrorEvent(lua_State* L, int mt)
{
    mt = lua_absindex(L, mt);
    const char* key = lua_type(L, -2) == LUA_TSTRING ? lua_tostring(L, -2) : nullptr;
    if (key == nullptr || key[0] != '_' || key[1] != '_' || std::strcmp(key, "__index") == 0 ||
        std::strcmp(key, "__metatable") == 0)
        return;
    pushRegistryEntry(L, AXLUA_PEER_CLASSES);
    lua_pushvalue(L, mt);
    if (lua_istable(L, -2) && lua_rawget(L, -2) == LUA_TTABLE)
    {
        lua_pushvalue(L, -4);
        lua_pushvalue(L, -4);
        lua_rawset(L, -3);
    }
    lua_pop(L, 2);
}

// The box at index carries its class's peer metatable when it has a peer, its class when
// not; a box of no registered class is left alone.
void matchPeer(lua_State* L, int box, bool hasPeer)
{
    box = lua_absindex(L, box);
    if (!lua_getmetatable(L, box))
        return;
    toClassMetatable(L);
    if (!isClassMetatable(L, -1))
    {
        lua_pop(L, 1);
        return;
    }
    if (hasPeer)
    {
        pushPeerMetatable(L, -1);
        lua_remove(L, -2);
    }
    lua_setmetatable(L, box);
}

// The object pointer of a full userdata big enough to be a box; null otherwise.
bool readBox(lua_State* L, int index, void** object)
{
    if (lua_type(L, index) != LUA_TUSERDATA || lua_rawlen(L, index) < sizeof(void*))
        return false;
    *object = *static_cast<void**>(lua_touserdata(L, index));
    return true;
}

// A table carrying a full userdata under ".c_instance" is replaced by that userdata.
bool pushTableInstance(lua_State* L, int lo)
{
    if (lua_type(L, lo) != LUA_TTABLE)
        return false;
    lua_pushliteral(L, ".c_instance");
    lua_rawget(L, lo);
    if (lua_type(L, -1) == LUA_TUSERDATA)
    {
        lua_replace(L, lo);
        return true;
    }
    lua_pop(L, 1);
    return false;
}

bool absent(lua_State* L, int lo)
{
    return lua_gettop(L) < std::abs(lo);
}

void fillError(axlua_Error* err, int lo, int array, const char* type)
{
    if (err)
    {
        err->index = lo;
        err->array = array;
        err->type = type;
    }
}

// True when the metatable at mtIndex has type among its supertypes.
bool metatableHasSuper(lua_State* L, int mtIndex, const char* type)
{
    mtIndex = lua_absindex(L, mtIndex);
    pushRegistryEntry(L, AXLUA_SUPER);
    lua_pushvalue(L, mtIndex);
    bool derived = false;
    if (lua_rawget(L, -2) == LUA_TTABLE)
    {
        lua_pushstring(L, type);
        lua_rawget(L, -2);
        derived = lua_toboolean(L, -1);
        lua_pop(L, 1);
    }
    lua_pop(L, 2);
    return derived;
}

// Pushes the set of the supertypes' metatables of the class metatable at mt, built from its
// supertype names on first use.
void pushSupersByClass(lua_State* L, int mt)
{
    mt = lua_absindex(L, mt);
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, &superByClassKey) != LUA_TTABLE)
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &superByClassKey);
    }
    lua_pushvalue(L, mt);
    if (lua_rawget(L, -2) == LUA_TTABLE)
    {
        lua_remove(L, -2);
        return;
    }
    lua_pop(L, 1);
    lua_newtable(L); // stack: cache set
    pushRegistryEntry(L, AXLUA_SUPER);
    lua_pushvalue(L, mt);
    if (lua_istable(L, -2) && lua_rawget(L, -2) == LUA_TTABLE)
    {
        lua_pushnil(L); // stack: cache set super names key
        while (lua_next(L, -2))
        {
            lua_pop(L, 1);
            lua_pushvalue(L, -1);
            if (lua_rawget(L, LUA_REGISTRYINDEX) == LUA_TTABLE)
            {
                lua_pushboolean(L, 1);
                lua_rawset(L, -6);
            }
            else
                lua_pop(L, 1);
        }
    }
    lua_pop(L, 2);
    lua_pushvalue(L, mt);
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

// True when the class metatable at cls is the metatable at typeMt or has it among its
// supertypes.
bool classIsA(lua_State* L, int cls, int typeMt)
{
    if (lua_rawequal(L, cls, typeMt))
        return true;
    typeMt = lua_absindex(L, typeMt);
    pushSupersByClass(L, cls);
    lua_pushvalue(L, typeMt);
    const bool result = lua_rawget(L, -2) != LUA_TNIL;
    lua_pop(L, 2);
    return result;
}

// True when the metatable at mtIndex is registered as type or has type among its supertypes.
bool metatableIsA(lua_State* L, int mtIndex, const char* type)
{
    mtIndex = lua_absindex(L, mtIndex);
    // The registry holds each type's metatable under its name.
    bool result = false;
    if (lua_getfield(L, LUA_REGISTRYINDEX, type) == LUA_TTABLE)
        result = classIsA(L, mtIndex, -1);
    else
        result = metatableHasSuper(L, mtIndex, type);
    lua_pop(L, 1);
    return result;
}

// lua_isnumber, without trying to convert a string that begins with a letter or '_' (no
// numeral does), which the method names that scripts index boxes with all do.
bool isNumericKey(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    if (type == LUA_TNUMBER)
        return true;
    if (type != LUA_TSTRING)
        return false;
    const unsigned char first = static_cast<unsigned char>(*lua_tostring(L, index));
    if ((first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first == '_')
        return false;
    return lua_isnumber(L, index) != 0;
}

// The user-type test: a box (or a table carrying one, which is replaced by it) whose type is
// type or a subtype of it.
bool isUserType(lua_State* L, int lo, const char* type)
{
    if (lua_type(L, lo) != LUA_TUSERDATA && !pushTableInstance(L, lo))
        return false;
    if (!lua_getmetatable(L, lo))
        return false;
    bool result = metatableIsA(L, -1, type);
    if (!result)
    {
        // A box with a peer: the test again with its class.
        lua_pushvalue(L, -1);
        toClassMetatable(L);
        if (!lua_rawequal(L, -1, -2))
            result = metatableIsA(L, -1, type);
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return result;
}

bool isUserTable(lua_State* L, int lo, const char* type)
{
    if (lua_type(L, lo) != LUA_TTABLE)
        return false;
    lo = lua_absindex(L, lo);
    lua_pushvalue(L, lo);
    lua_pushliteral(L, ".isclass");
    lua_rawget(L, lo);
    const bool isClassTable = lua_toboolean(L, -1);
    lua_pop(L, 1);
    if (isClassTable && lua_getmetatable(L, lo))
        lua_remove(L, -2);
    lua_rawget(L, LUA_REGISTRYINDEX);
    bool result = false;
    if (const char* name = lua_tostring(L, -1))
        result = std::strcmp(name, type) == 0 || std::strcmp(ConstName(name).text, type) == 0;
    lua_pop(L, 1);
    return result;
}

// A box's peer is its first user value; the registry table stands for no peer.
bool pushPeer(lua_State* L, int box)
{
    if (lua_getiuservalue(L, box, 1) == LUA_TTABLE && !lua_rawequal(L, -1, LUA_REGISTRYINDEX))
        return true;
    lua_pop(L, 1);
    return false;
}

// Stack: key value. Stores them in the box's peer (created on first use) and pops both.
void storeAtPeer(lua_State* L, int box)
{
    box = lua_absindex(L, box);
    if (!pushPeer(L, box))
    {
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setiuservalue(L, box, 1);
        matchPeer(L, box, true);
    }
    lua_insert(L, -3);
    lua_settable(L, -3);
    lua_pop(L, 1);
}

// Weak-valued table (a box table).
void pushWeakTable(lua_State* L)
{
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "__mode");
    lua_pushliteral(L, "v");
    lua_rawset(L, -3);
    lua_setmetatable(L, -2);
}

// Stack: box table of the metatable at mtIndex (or the registry's fallback) pushed.
void pushBoxTable(lua_State* L, int mtIndex)
{
    if (lua_istable(L, mtIndex))
    {
        lua_pushliteral(L, AXLUA_UBOX);
        lua_rawget(L, mtIndex);
        if (lua_istable(L, -1))
            return;
        lua_pop(L, 1);
    }
    pushRegistryEntry(L, AXLUA_UBOX);
}

// Calls the first function under name along the metatable chain of the value at 1 with both
// operands; false when none is found.
bool callOperator(lua_State* L, const char* name)
{
    lua_settop(L, 2);
    lua_pushvalue(L, 1);
    int depth = 0;
    while (lua_getmetatable(L, -1))
    {
        stepClassChain(L, depth);
        lua_remove(L, -2);
        lua_pushstring(L, name);
        lua_rawget(L, -2);
        if (lua_isfunction(L, -1))
        {
            lua_pushvalue(L, 1);
            lua_pushvalue(L, 2);
            lua_call(L, 2, 1);
            return true;
        }
        lua_settop(L, 3);
    }
    return false;
}

int operatorEvent(lua_State* L, const char* name)
{
    if (lua_isuserdata(L, 1) && callOperator(L, name))
        return 1;
    axlua_error(L, "Attempt to perform operation on an invalid operand", nullptr);
    return 0;
}

int classAddEvent(lua_State* L)
{
    return operatorEvent(L, ".add");
}
int classSubEvent(lua_State* L)
{
    return operatorEvent(L, ".sub");
}
int classMulEvent(lua_State* L)
{
    return operatorEvent(L, ".mul");
}
int classDivEvent(lua_State* L)
{
    return operatorEvent(L, ".div");
}
int classLtEvent(lua_State* L)
{
    return operatorEvent(L, ".lt");
}
int classLeEvent(lua_State* L)
{
    return operatorEvent(L, ".le");
}
int classEqEvent(lua_State* L)
{
    if (lua_isuserdata(L, 1) && callOperator(L, ".eq"))
        return 1;
    lua_pushboolean(L, 0);
    return 1;
}

// Upvalues of the class index event: the keys ".get" and ".geti", pushed from here rather
// than interned again on every read, and the unsettled flag (indexUnsettled).
constexpr int indexGetKey = 1;
constexpr int indexGetiKey = 2;

// Stack: box key. Most reads are method calls on a box without a peer that its own class
// answers, so that case takes the fewest API calls: the peer test, the key test and one raw
// read.
int boxIndexEvent(lua_State* L)
{
    // Stack: box key peer-or-registry.
    if (lua_getiuservalue(L, 1, 1) == LUA_TTABLE && !lua_rawequal(L, 3, LUA_REGISTRYINDEX))
    {
        lua_pushvalue(L, 2);
        if (lua_gettable(L, 3) != LUA_TNIL)
            return 1;
        lua_settop(L, 3);
    }
    const bool numeric = isNumericKey(L, 2);
    // Stack: box key peer level, the level replaced in place as the walk goes up.
    constexpr int level = 4;
    int depth = 0;
    if (!axlua_getclassmetatable(L, 1))
    {
        lua_pushnil(L);
        return 1;
    }
    do
    {
        if (numeric)
        {
            lua_pushvalue(L, lua_upvalueindex(indexGetiKey));
            if (lua_rawget(L, level) == LUA_TFUNCTION)
            {
                lua_pushvalue(L, 1);
                lua_pushvalue(L, 2);
                lua_call(L, 2, 1);
                return 1;
            }
        }
        else
        {
            lua_pushvalue(L, 2);
            if (lua_rawget(L, level) != LUA_TNIL)
                return 1;
            lua_pushvalue(L, lua_upvalueindex(indexGetKey));
            if (lua_rawget(L, level) == LUA_TTABLE)
            {
                lua_pushvalue(L, 2);
                lua_rawget(L, -2); // stack: box key peer level nil get value
                if (lua_iscfunction(L, -1))
                {
                    lua_pushvalue(L, 1);
                    lua_pushvalue(L, 2);
                    lua_call(L, 2, 1);
                    return 1;
                }
                if (lua_istable(L, -1))
                {
                    // An array variable: a table naming the object, with the array's
                    // accessors as its metatable, kept in the box's peer.
                    void* object = nullptr;
                    readBox(L, 1, &object);
                    lua_newtable(L);
                    lua_pushliteral(L, ".self");
                    lua_pushlightuserdata(L, object);
                    lua_rawset(L, -3);
                    lua_insert(L, -2);
                    lua_setmetatable(L, -2); // stack: box key peer level nil get array
                    lua_pushvalue(L, 2);
                    lua_pushvalue(L, -2);
                    storeAtPeer(L, 1);
                    return 1;
                }
            }
        }
        lua_settop(L, level);
        if (!lua_getmetatable(L, level))
            break;
        lua_replace(L, level);
        stepClassChain(L, depth);
    } while (true);
    lua_pushnil(L);
    return 1;
}

int classIndexEvent(lua_State* L)
{
    lua_settop(L, 2);
    // The receiver's class reads through this event for the first time.
    if (lua_toboolean(L, lua_upvalueindex(indexUnsettled)) && lua_getmetatable(L, 1))
    {
        settleClass(L, 3);
        lua_settop(L, 2);
    }
    const int type = lua_type(L, 1);
    if (type == LUA_TUSERDATA)
        return boxIndexEvent(L);
    if (type == LUA_TTABLE)
    {
        lua_pushvalue(L, 1);
        int depth = 0;
        while (lua_getmetatable(L, -1))
        {
            stepClassChain(L, depth);
            lua_remove(L, -2); // stack: table key mt
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (!lua_isnil(L, -1))
                return 1;
            lua_pop(L, 1);
            lua_pushliteral(L, ".get");
            lua_rawget(L, -2);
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
            lua_settop(L, 3);
        }
    }
    lua_pushnil(L);
    return 1;
}

int classNewIndexEvent(lua_State* L)
{
    lua_settop(L, 3);
    const int type = lua_type(L, 1);
    if (type == LUA_TUSERDATA)
    {
        if (isNumericKey(L, 2))
        {
            // Only the box's own class answers numeric keys.
            if (axlua_getclassmetatable(L, 1))
            {
                lua_pushliteral(L, ".seti");
                lua_rawget(L, -2);
                if (lua_isfunction(L, -1))
                {
                    lua_pushvalue(L, 1);
                    lua_pushvalue(L, 2);
                    lua_pushvalue(L, 3);
                    lua_call(L, 3, 0);
                }
            }
            return 0;
        }
        lua_pushvalue(L, 1);
        int depth = 0;
        while (lua_getmetatable(L, -1)) // stack: box key value level mt
        {
            stepClassChain(L, depth);
            lua_remove(L, -2);
            lua_pushliteral(L, ".set");
            lua_rawget(L, -2);
            if (lua_istable(L, -1))
            {
                lua_pushvalue(L, 2);
                lua_rawget(L, -2);
                if (lua_iscfunction(L, -1))
                {
                    lua_pushvalue(L, 1);
                    lua_pushvalue(L, 3);
                    lua_call(L, 2, 0);
                    return 0;
                }
            }
            lua_settop(L, 4);
        }
        lua_settop(L, 3);
        storeAtPeer(L, 1);
        return 0;
    }
    if (type == LUA_TTABLE)
    {
        if (!lua_getmetatable(L, 1))
            return 0;
        lua_pushliteral(L, ".set"); // stack: table key value mt
        lua_rawget(L, 4);
        if (lua_istable(L, -1))
        {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (lua_iscfunction(L, -1))
            {
                lua_pushvalue(L, 1);
                lua_pushvalue(L, 3);
                lua_call(L, 2, 0);
                return 0;
            }
        }
        lua_settop(L, 4);
        // The first native function that the assignment displaces is kept in ".backup" of
        // the level that held it, where "getcfunction" finds it.
        lua_pushvalue(L, 4);
        int depth = 0;
        while (lua_istable(L, -1)) // stack: table key value mt level
        {
            stepClassChain(L, depth);
            lua_pushliteral(L, ".backup");
            lua_rawget(L, -2);
            if (lua_istable(L, -1))
            {
                lua_pushvalue(L, 2);
                lua_rawget(L, -2);
                const bool saved = !lua_isnil(L, -1);
                lua_pop(L, 1);
                if (saved)
                    break;
            }
            lua_pushvalue(L, 2);
            lua_rawget(L, 5); // stack: ... level backup-or-nil current
            if (!lua_isnil(L, -1))
            {
                if (!lua_istable(L, -2))
                {
                    lua_newtable(L);
                    lua_replace(L, -3);
                    lua_pushliteral(L, ".backup");
                    lua_pushvalue(L, -3);
                    lua_rawset(L, 5);
                }
                lua_pushvalue(L, 2);
                lua_insert(L, -2);
                lua_rawset(L, -3);
                break;
            }
            lua_settop(L, 5);
            if (!lua_getmetatable(L, 5))
                break;
            lua_replace(L, 5);
        }
        lua_settop(L, 4);
        lua_pushvalue(L, 2);
        lua_pushvalue(L, 3);
        mirrorEvent(L, 4);
        lua_rawset(L, 4);
        // A script that gives a class variables or a numeric reader changes how it reads.
        if (lua_type(L, 2) == LUA_TSTRING && *lua_tostring(L, 2) == '.')
        {
            settleAllClasses(L);
        }
    }
    return 0;
}

int classCallEvent(lua_State* L)
{
    if (lua_istable(L, 1) && lua_getmetatable(L, 1))
    {
        lua_pushliteral(L, ".call");
        lua_rawget(L, -2);
        if (lua_isfunction(L, -1))
        {
            // (metatable, the call's other arguments)
            lua_replace(L, 1);
            lua_insert(L, 2);
            lua_call(L, lua_gettop(L) - 1, 1);
            return 1;
        }
    }
    axlua_error(L, "Attempt to call a non-callable object.", nullptr);
    return 0;
}

// Upvalues: the "axlua_gc" table and the "axlua_super" table.
int classGcEvent(lua_State* L)
{
    void* object = nullptr;
    if (!readBox(L, 1, &object))
        return 0;
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushlightuserdata(L, object);
    lua_rawget(L, -2); // stack: box gc owner
    if (!lua_istable(L, -1) || !axlua_getclassmetatable(L, 1))
        return 0;
    // stack: box gc owner mt; the owning type must be the box's type or one of its bases.
    bool isA = lua_rawequal(L, -1, -2);
    if (!isA)
    {
        lua_pushvalue(L, -1);
        lua_rawget(L, lua_upvalueindex(2));
        if (lua_istable(L, -1))
        {
            lua_pushvalue(L, -3);
            lua_rawget(L, LUA_REGISTRYINDEX);
            if (lua_isstring(L, -1))
            {
                lua_rawget(L, -2);
                isA = lua_toboolean(L, -1);
            }
        }
        lua_settop(L, 4);
    }
    if (!isA)
        return 0;
    lua_pushliteral(L, ".collector");
    lua_rawget(L, -2);
    if (!lua_isfunction(L, -1))
    {
        lua_pop(L, 1);
        lua_pushcfunction(L, axlua_default_collect);
    }
    lua_pushvalue(L, 1);
    lua_call(L, 1, 0);
    lua_pushlightuserdata(L, object);
    lua_pushnil(L);
    lua_rawset(L, 2);
    return 0;
}

// Stack: the new class metatable on top.
void setClassEvents(lua_State* L)
{
    lua_pushliteral(L, "__index");
    lua_rawgetp(L, LUA_REGISTRYINDEX, &pendingEventKey);
    lua_rawset(L, -3);
    static const luaL_Reg events[] = {
        {"__newindex", classNewIndexEvent},
        {"__add", classAddEvent},
        {"__sub", classSubEvent},
        {"__mul", classMulEvent},
        {"__div", classDivEvent},
        {"__lt", classLtEvent},
        {"__le", classLeEvent},
        {"__eq", classEqEvent},
        {"__call", classCallEvent},
    };
    for (const luaL_Reg& event : events)
    {
        lua_pushstring(L, event.name);
        lua_pushcfunction(L, event.func);
        lua_rawset(L, -3);
    }
    lua_pushliteral(L, "__gc");
    pushRegistryEntry(L, AXLUA_GC_EVENT);
    lua_rawset(L, -3);
}

// Creates the metatable of name when absent (with the class events and its reverse entry)
// and sets its ".classname"; true when it was new.
bool newClassMetatable(lua_State* L, const char* name)
{
    const bool created = luaL_newmetatable(L, name) != 0;
    if (created)
    {
        lua_pushvalue(L, -1);
        lua_pushstring(L, name);
        lua_rawset(L, LUA_REGISTRYINDEX);
        setClassEvents(L);
        lua_rawgetp(L, LUA_REGISTRYINDEX, &classesKey);
        lua_pushvalue(L, -2);
        lua_pushboolean(L, 1);
        lua_rawset(L, -3);
        lua_pop(L, 1);
        resetSupersByClass(L);
    }
    lua_pushliteral(L, ".classname");
    lua_pushstring(L, name);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    return created;
}

// Records base (and, transitively, the bases of base) as supertypes of name.
void mapSuper(lua_State* L, const char* name, const char* base)
{
    if (!base || !*base)
        return;
    luaL_getmetatable(L, name);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        return;
    }
    pushRegistryEntry(L, AXLUA_SUPER); // stack: mt super
    lua_pushvalue(L, -2);
    lua_rawget(L, -2);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -3);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    // stack: mt super set
    resetSupersByClass(L);
    lua_pushstring(L, base);
    lua_pushboolean(L, 1);
    lua_rawset(L, -3);
    luaL_getmetatable(L, base);
    if (lua_istable(L, -1))
    {
        lua_rawget(L, -3);
        if (lua_istable(L, -1))
        {
            lua_pushnil(L);
            while (lua_next(L, -2))
            {
                lua_pushvalue(L, -2);
                lua_insert(L, -2);
                lua_rawset(L, -5);
            }
        }
    }
    lua_pop(L, 4);
}

// Links name's metatable to base's (or to the common class) and shares base's box table.
void mapInheritance(lua_State* L, const char* name, const char* base)
{
    luaL_getmetatable(L, name);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        return;
    }
    if (base && *base)
        luaL_getmetatable(L, base);
    else
    {
        if (lua_getmetatable(L, -1))
        {
            lua_pop(L, 2);
            return;
        }
        luaL_getmetatable(L, AXLUA_COMMONCLASS);
    }
    // stack: mt basemt
    lua_pushliteral(L, AXLUA_UBOX);
    if (lua_istable(L, -2))
    {
        lua_pushliteral(L, AXLUA_UBOX);
        lua_rawget(L, -3);
    }
    else
        lua_pushnil(L);
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        pushWeakTable(L);
        pushRegistryEntry(L, AXLUA_UBOXES);
        if (lua_istable(L, -1))
        {
            lua_pushvalue(L, -2);
            lua_pushboolean(L, 1);
            lua_rawset(L, -3);
        }
        lua_pop(L, 1);
    }
    lua_rawset(L, -4);
    lua_setmetatable(L, -2);
    lua_pop(L, 1);
}

bool isEngineObjectBox(lua_State* L, int box)
{
    if (!axlua_getclassmetatable(L, box))
        return false;
    const bool result = metatableIsA(L, -1, "ax.Object") || metatableIsA(L, -1, "const ax.Object");
    lua_pop(L, 1);
    return result;
}

bool hasCollector(lua_State* L, int box)
{
    if (!axlua_getclassmetatable(L, box))
        return false;
    lua_pushliteral(L, ".collector");
    lua_rawget(L, -2);
    const bool result = lua_isfunction(L, -1);
    lua_pop(L, 2);
    return result;
}

// The script module "axlua".

int bndType(lua_State* L)
{
    if (lua_gettop(L) == 0)
        lua_pushliteral(L, "[no object]");
    else
        axlua_typename(L, lua_gettop(L));
    return 1;
}

// Only boxes of value classes that bring their own collector may be handed to Lua: an
// engine object is reference counted by the engine, and the default collector would free()
// memory that new made.
int bndTakeOwnership(lua_State* L)
{
    int success = 0;
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1))
    {
        lua_pop(L, 1);
        if (!isEngineObjectBox(L, 1) && hasCollector(L, 1))
        {
            lua_gc(L, LUA_GCCOLLECT, 0);
            success = axlua_register_gc(L, 1);
        }
    }
    lua_pushboolean(L, success != 0);
    return 1;
}

int bndReleaseOwnership(lua_State* L)
{
    lua_gc(L, LUA_GCCOLLECT, 0);
    lua_pushboolean(L, axlua_releaseownership(L, 1));
    return 1;
}

int bndCast(lua_State* L)
{
    void* object = lua_islightuserdata(L, 1) ? lua_touserdata(L, 1) : axlua_tousertype(L, 1, nullptr);
    const char* type = axlua_tostring(L, 2, nullptr);
    if (!object || !type)
    {
        lua_pushnil(L);
        return 1;
    }
    char name[32];
    if (std::strlen(type) < 31)
    {
        std::strcpy(name, type);
        if (name[0] == 'v' && name[1] == 'x')
            name[0] = 'a';
        type = name;
    }
    axlua_pushusertype(L, object, type);
    return 1;
}

int bndIsNull(lua_State* L)
{
    const int lo = lua_gettop(L);
    bool null = true;
    void* object = nullptr;
    if (lo > 0 && readBox(L, lo, &object))
        null = object == nullptr;
    else if (lo > 0 && lua_islightuserdata(L, lo))
        null = lua_touserdata(L, lo) == nullptr;
    lua_pushboolean(L, null);
    return 1;
}

int bndInherit(lua_State* L)
{
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);
    lua_pushliteral(L, ".c_instance");
    lua_pushvalue(L, 2);
    lua_rawset(L, 1);
    return 0;
}

int bndSetPeer(lua_State* L)
{
    lua_settop(L, 2);
    if (lua_type(L, 1) != LUA_TUSERDATA)
    {
        lua_pushliteral(L, "Invalid argument #1 to setpeer: userdata expected.");
        return lua_error(L);
    }
    if (lua_isnil(L, 2))
    {
        lua_pop(L, 1);
        lua_pushvalue(L, LUA_REGISTRYINDEX);
    }
    else
        luaL_checktype(L, 2, LUA_TTABLE);
    const bool hasPeer = !lua_rawequal(L, 2, LUA_REGISTRYINDEX);
    lua_setiuservalue(L, 1, 1);
    matchPeer(L, 1, hasPeer);
    return 0;
}

int bndGetPeer(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TUSERDATA || !pushPeer(L, 1))
        lua_pushnil(L);
    return 1;
}

int bndGetCFunction(lua_State* L)
{
    if (!lua_isstring(L, 2))
    {
        lua_pushliteral(L, "Invalid argument #2 to getcfunction: string expected.");
        return lua_error(L);
    }
    if (!lua_getmetatable(L, 1))
    {
        lua_pushliteral(L, "Invalid argument #1 to getcfunction: class or object expected.");
        return lua_error(L);
    }
    int depth = 0;
    do
    {
        lua_pushliteral(L, ".backup");
        lua_rawget(L, -2);
        if (lua_istable(L, -1))
        {
            lua_pushvalue(L, 2);
            lua_rawget(L, -2);
            if (!lua_isnil(L, -1))
                return 1;
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        if (!lua_getmetatable(L, -1))
            break;
        lua_remove(L, -2);
        stepClassChain(L, depth);
    } while (true);
    return 0;
}

int bndIsKindOf(lua_State* L)
{
    const char* type = luaL_checkstring(L, 2);
    if (lua_gettop(L) < 2)
    {
        lua_pushliteral(L, "Miss arguments to iskindof.");
        return lua_error(L);
    }
    if (!lua_getmetatable(L, 1))
    {
        lua_pushliteral(L, "Invalid argument #1 to iskindof: class or object expected.");
        return lua_error(L);
    }
    lua_pop(L, 1);
    if (!lua_isstring(L, 2))
    {
        lua_pushliteral(L, "Invalid argument #2 to iskindof: string expected.");
        return lua_error(L);
    }
    axlua_Error err;
    lua_pushboolean(L, axlua_isusertype(L, 1, type, 0, &err));
    return 1;
}

} // namespace vorn::axlua
