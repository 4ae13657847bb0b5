#include "scripting/lua/pb/LuaPbSlice.h"

#include "scripting/lua/pb/LuaPbGuard.h"
#include "scripting/lua/pb/PbWire.h"

#include "lauxlib.h"
#include "lua.h"

#include <algorithm>
#include <new>
#include <string>
#include <vector>

namespace vorn::pb
{

namespace
{

Slice* pbSliceCheck(lua_State* L, int index)
{
    return static_cast<Slice*>(luaL_checkudata(L, index, kSliceType));
}

// Points the slice at the data at `data` (none or nil: empty), bytes i..j from `data + 1`.
// The user value keeps the bytes alive: the string itself, a copy of a buffer's bytes, or
// the string under another slice.
void pbSliceClear(Slice& slice)
{
    std::vector<SliceView>().swap(slice.views);
    slice.base = nullptr;
    slice.size = 0;
}

void pbSliceSetData(lua_State* L, Slice& slice, int self, int data)
{
    if (lua_isnoneornil(L, data))
    {
        pbSliceClear(slice);
        lua_pushnil(L);
        lua_setiuservalue(L, self, 1);
        return;
    }
    // Read before clearing: the data may be this slice's own unread part.
    const std::string_view bytes = checkData(L, data);
    pbSliceClear(slice);
    if (lua_type(L, data) == LUA_TSTRING)
    {
        lua_pushvalue(L, data);
        slice.base = bytes.data();
    }
    else if (testBuffer(L, data) != nullptr)
        slice.base = lua_pushlstring(L, bytes.data(), bytes.size());
    else
    {
        lua_getiuservalue(L, data, 1);
        slice.base = bytes.data();
    }
    slice.size = bytes.size();
    size_t start = 0;
    size_t count = 0;
    checkRange(L, data + 1, bytes.size(), start, count);
    // The anchor is the data's first byte, so '@' counts from it.
    slice.views.push_back({0, start, start + count, 0});
    lua_setiuservalue(L, self, 1);
}

int pbSliceNew(lua_State* L)
{
    lua_settop(L, 3); // data, i, j
    auto* slice = new (lua_newuserdatauv(L, sizeof(Slice), 1)) Slice();
    pushSliceMeta(L);
    lua_setmetatable(L, -2);
    const int self = lua_gettop(L);
    pbSliceSetData(L, *slice, self, 1);
    lua_settop(L, self);
    return 1;
}

int pbSliceCall(lua_State* L)
{
    lua_remove(L, 1);
    return pbSliceNew(L);
}

int pbSliceReset(lua_State* L)
{
    Slice* slice = pbSliceCheck(L, 1);
    lua_settop(L, 4); // self, data, i, j
    pbSliceSetData(L, *slice, 1, 2);
    lua_settop(L, 1);
    return 1;
}

int pbSliceDelete(lua_State* L)
{
    Slice* slice = pbSliceCheck(L, 1);
    pbSliceSetData(L, *slice, 1, lua_gettop(L) + 1);
    lua_settop(L, 1);
    return 1;
}

int pbSliceGc(lua_State* L)
{
    if (Slice* slice = testSlice(L, 1))
        pbSliceClear(*slice);
    return 0;
}

int pbSliceLength(lua_State* L)
{
    lua_pushinteger(L, static_cast<lua_Integer>(pbSliceCheck(L, 1)->unread().size()));
    return 1;
}

int pbSliceToString(lua_State* L)
{
    lua_pushfstring(L, "pb.Slice: %p", static_cast<void*>(pbSliceCheck(L, 1)));
    return 1;
}

// s:level() -> the level; s:level(n) -> cursor, anchor and last byte of level n, 1-based
// in the base data (0: the whole data; negative: from the current level down).
int pbSliceLevel(lua_State* L)
{
    Slice* slice = pbSliceCheck(L, 1);
    const auto level = static_cast<lua_Integer>(slice->views.size());
    if (lua_isnoneornil(L, 2))
    {
        lua_pushinteger(L, level);
        return 1;
    }
    lua_Integer n = luaL_checkinteger(L, 2);
    if (n < 0)
        n = level + n + 1;
    if (n < 0 || n > level)
        return 0;
    if (n == 0)
    {
        lua_pushinteger(L, 1);
        lua_pushinteger(L, 1);
        lua_pushinteger(L, static_cast<lua_Integer>(slice->size));
        return 3;
    }
    const SliceView& view = slice->views[static_cast<size_t>(n - 1)];
    lua_pushinteger(L, static_cast<lua_Integer>(view.cursor) + 1);
    lua_pushinteger(L, static_cast<lua_Integer>(view.anchor) + 1);
    lua_pushinteger(L, static_cast<lua_Integer>(view.end));
    return 3;
}

// s:enter() enters the length-delimited value at the cursor and moves the saved cursor past
// it; s:enter(i, j) enters bytes i..j counted from the anchor, with negative values and the
// clamp taken from the unread length, and the old cursor as the new anchor.
int pbSliceEnter(lua_State* L)
{
    Slice* slice = pbSliceCheck(L, 1);
    const SliceView current = slice->views.empty() ? SliceView{} : slice->views.back();
    SliceView entered;
    const bool byValue = lua_gettop(L) < 2;
    if (byValue)
    {
        uint64_t length = 0;
        const std::string_view rest = slice->unread();
        const size_t used = readVarint(rest, length);
        if (used == 0 || length > rest.size() - used)
            luaL_error(L, "bytes wireformat expected at offset %I",
                       static_cast<lua_Integer>(current.cursor) - static_cast<lua_Integer>(current.anchor) +
                           1);
        const size_t start = current.cursor + used;
        entered = {start, start, start + static_cast<size_t>(length), start};
    }
    else
    {
        const size_t unread = current.end > current.cursor ? current.end - current.cursor : 0;
        size_t start = 0;
        size_t count = 0;
        checkRange(L, 2, unread, start, count);
        // Held inside the current view whatever the anchor and cursor are. The old cursor as
        // the anchor can lie after the entered bytes, even past their end: the cursor moves
        // back no further than the old cursor or the first entered byte, whichever is first.
        entered.end = std::min(current.anchor + start + count, current.end);
        entered.cursor = std::min(current.anchor + start, entered.end);
        entered.anchor = current.cursor;
        entered.first = std::min(entered.anchor, entered.cursor);
    }
    // A script can enter as often as it likes; running out of memory is its error.
    try
    {
        slice->views.push_back(entered);
    }
    catch (const std::bad_alloc&)
    {
        raiseGuardedError(L, true, {});
    }
    if (byValue)
        slice->views[slice->views.size() - 2].cursor = entered.end;
    lua_settop(L, 1);
    return 1;
}

// s:leave([n]) -> s, level. Leaving every level goes back to the whole base data; leaving
// none changes nothing.
int pbSliceLeave(lua_State* L)
{
    Slice* slice = pbSliceCheck(L, 1);
    const auto level = static_cast<lua_Integer>(slice->views.size());
    const lua_Integer given = luaL_optinteger(L, 2, 1);
    const lua_Integer n = given < 0 ? level + given + 1 : given;
    if (n > level)
        luaL_error(L, "level (%I) exceed max level %I", given, level);
    if (n > 0 && n < level)
        slice->views.resize(static_cast<size_t>(level - n));
    else if (n > 0)
        slice->views.assign(1, SliceView{0, 0, slice->size, 0});
    lua_settop(L, 1);
    lua_pushinteger(L, static_cast<lua_Integer>(slice->views.size()));
    return 2;
}

// s:unpack(fmt, ...), or slice.unpack(data, fmt, ...) over a string or buffer.
int pbSliceUnpack(lua_State* L)
{
    if (Slice* slice = testSlice(L, 1))
        return unpackFormat(L, *slice, 2, 3);
    const std::string_view data = checkData(L, 1);
    Slice once;
    once.base = data.data();
    once.size = data.size();
    once.views.push_back({0, 0, data.size(), 0});
    return unpackFormat(L, once, 2, 3);
}

} // namespace

void pushSliceMeta(lua_State* L)
{
    if (!luaL_newmetatable(L, kSliceType))
        return;
    static const luaL_Reg functions[] = {
        {"new", pbGuarded<pbSliceNew>},       {"reset", pbGuarded<pbSliceReset>},
        {"delete", pbGuarded<pbSliceDelete>}, {"level", pbGuarded<pbSliceLevel>},
        {"enter", pbGuarded<pbSliceEnter>},   {"leave", pbGuarded<pbSliceLeave>},
        {"unpack", pbGuarded<pbSliceUnpack>}, {"result", pbGuarded<dataResult>},
        {"tohex", pbGuarded<dataToHex>},      {"fromhex", pbGuarded<dataFromHex>},
        {"__len", pbGuarded<pbSliceLength>},  {"__tostring", pbGuarded<pbSliceToString>},
        {"__gc", pbGuarded<pbSliceGc>},       {nullptr, nullptr}};
    luaL_setfuncs(L, functions, 0);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, pbGuarded<pbSliceCall>);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, -2);
}

} // namespace vorn::pb

int luaopen_pb_slice(lua_State* L)
{
    vorn::pb::pushSliceMeta(L);
    return 1;
}
