#pragma once

// The walk over a Lua array that the list readers share. A raw length is any border of the
// table, so a table of a few dozen keys can claim a length of 2^40: the walk costs what the
// table holds, never what its length claims.
//
// - Elements are visited in index order from 1 to the raw length; nil elements are left out.
// - Only the table's own elements are read: the unbroken run from 1 by index, and past its
//   first hole the table's own integer keys up to the raw length. A metatable's __index is
//   not asked for the holes, so one that answers every index cannot stretch the walk to the
//   raw length either (for elements that are present, ordinary and raw lookups agree).
// - visit(stack index of the element) returns false to end the walk; the element is popped
//   after it. The stack is left as found. The part past a hole needs one list of its keys
//   (std::bad_alloc reaches the caller).

#include "lua.h"

#include <algorithm>
#include <vector>

namespace axlist
{

template <class Visit>
void walkArray(lua_State* L, int lo, Visit&& visit)
{
    lo = lua_absindex(L, lo);
    const lua_Unsigned length = lua_rawlen(L, lo);
    lua_Unsigned hole = 1;
    for (; hole <= length; ++hole)
    {
        if (lua_rawgeti(L, lo, static_cast<lua_Integer>(hole)) == LUA_TNIL)
        {
            lua_pop(L, 1);
            break;
        }
        const bool more = visit(lua_gettop(L));
        lua_pop(L, 1);
        if (!more)
            return;
    }
    if (hole >= length)
        return;
    std::vector<lua_Integer> keys;
    lua_pushnil(L);
    while (lua_next(L, lo) != 0)
    {
        if (lua_isinteger(L, -2))
        {
            const lua_Integer key = lua_tointeger(L, -2);
            if (key > static_cast<lua_Integer>(hole) && static_cast<lua_Unsigned>(key) <= length)
                keys.push_back(key);
        }
        lua_pop(L, 1);
    }
    std::sort(keys.begin(), keys.end());
    for (const lua_Integer key : keys)
    {
        // A visit may run script code that empties a later key: it is left out then.
        if (lua_rawgeti(L, lo, key) == LUA_TNIL)
        {
            lua_pop(L, 1);
            continue;
        }
        const bool more = visit(lua_gettop(L));
        lua_pop(L, 1);
        if (!more)
            return;
    }
}

// The reading of a list whose holes count as elements (read as nil), for the rows whose lists
// give each index a place (bytes, uniforms): from 1 to the table's last own element at or below
// its raw length, visit(stack index of the element) for each index, nil ones included.
// - The unbroken run from 1 costs what the table holds. Past its first hole the walk takes one
//   step an index, so a table whose own keys reach past `maxHoleyLength` there is refused before
//   any visit: false, and nothing visited. Only own elements are read (no __index).
// - The stack is left as found.
template <class Visit>
bool walkArrayWithHoles(lua_State* L, int lo, lua_Unsigned maxHoleyLength, Visit&& visit)
{
    lo = lua_absindex(L, lo);
    const lua_Unsigned length = lua_rawlen(L, lo);
    lua_Unsigned run = 0;
    while (run < length)
    {
        const bool present = lua_rawgeti(L, lo, static_cast<lua_Integer>(run + 1)) != LUA_TNIL;
        lua_pop(L, 1);
        if (!present)
            break;
        ++run;
    }
    lua_Unsigned extent = run;
    if (run < length)
    {
        lua_pushnil(L);
        while (lua_next(L, lo) != 0)
        {
            if (lua_isinteger(L, -2))
            {
                const lua_Integer key = lua_tointeger(L, -2);
                if (key > 0 && static_cast<lua_Unsigned>(key) <= length &&
                    static_cast<lua_Unsigned>(key) > extent)
                    extent = static_cast<lua_Unsigned>(key);
            }
            lua_pop(L, 1);
        }
    }
    if (extent > run && extent > maxHoleyLength)
        return false;
    for (lua_Unsigned index = 1; index <= extent; ++index)
    {
        lua_rawgeti(L, lo, static_cast<lua_Integer>(index));
        visit(lua_gettop(L));
        lua_pop(L, 1);
    }
    return true;
}

} // namespace axlist
