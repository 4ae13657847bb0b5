// The module ax.bytearray: values as the bytes of their 32-bit fields in memory order
// (least significant byte first), for uniform uploads. Each function wants exactly one
// value on the stack (the dot syntax); otherwise, or when the value does not convert, it
// returns nothing. Arrays are read from 1 to their raw length with raw lookups, a missing
// element as 0, up to the table's last own element (a table with holes reaches at most 2^24).
#include "engine/base/Mat4.h"
#include "engine/base/Quaternion.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vec3.h"
#include "engine/base/Log.h"
#include "scripting/bindings/AxBaseManual.h"
#include "scripting/lua/LuaArrayWalk.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/axlua.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{

template <typename Value>
void byteArrayAppend(std::vector<uint8_t>& bytes, Value value)
{
    static_assert(sizeof(Value) == 4);
    uint32_t word = 0;
    std::memcpy(&word, &value, sizeof word);
    for (int shift = 0; shift < 32; shift += 8)
        bytes.push_back(static_cast<uint8_t>((word >> shift) & 0xff));
}

int byteArrayPush(lua_State* L, const std::vector<uint8_t>& bytes)
{
    lua_createtable(L, static_cast<int>(std::min<size_t>(bytes.size(), std::numeric_limits<int>::max())), 0);
    lua_Integer key = 1;
    for (uint8_t byte : bytes)
    {
        lua_pushinteger(L, byte);
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

int byteArrayFromVec2(lua_State* L)
{
    ax::Vec2 v;
    if (lua_gettop(L) != 1 || !luaval_to_vec2(L, 1, &v))
        return 0;
    std::vector<uint8_t> bytes;
    byteArrayAppend(bytes, v.x);
    byteArrayAppend(bytes, v.y);
    return byteArrayPush(L, bytes);
}

int byteArrayFromVec3(lua_State* L)
{
    ax::Vec3 v;
    if (lua_gettop(L) != 1 || !luaval_to_vec3(L, 1, &v))
        return 0;
    std::vector<uint8_t> bytes;
    byteArrayAppend(bytes, v.x);
    byteArrayAppend(bytes, v.y);
    byteArrayAppend(bytes, v.z);
    return byteArrayPush(L, bytes);
}

int byteArrayFromVec4(lua_State* L)
{
    ax::Quaternion v;
    if (lua_gettop(L) != 1 || !luaval_to_quaternion(L, 1, &v))
        return 0;
    std::vector<uint8_t> bytes;
    byteArrayAppend(bytes, v.x);
    byteArrayAppend(bytes, v.y);
    byteArrayAppend(bytes, v.z);
    byteArrayAppend(bytes, v.w);
    return byteArrayPush(L, bytes);
}

int byteArrayFromMat4(lua_State* L)
{
    ax::Mat4 m;
    if (lua_gettop(L) != 1 || !luaval_to_mat4(L, 1, &m))
        return 0;
    std::vector<uint8_t> bytes;
    for (float value : m.m)
        byteArrayAppend(bytes, value);
    return byteArrayPush(L, bytes);
}

int byteArrayFromInt(lua_State* L)
{
    int32_t value = 0;
    if (lua_gettop(L) != 1 || !luaval_to_int32(L, 1, &value))
        return 0;
    std::vector<uint8_t> bytes;
    byteArrayAppend(bytes, value);
    return byteArrayPush(L, bytes);
}

int byteArrayFromFloat(lua_State* L)
{
    float value = 0;
    if (lua_gettop(L) != 1 || !luaval_to_float(L, 1, &value))
        return 0;
    std::vector<uint8_t> bytes;
    byteArrayAppend(bytes, value);
    return byteArrayPush(L, bytes);
}

// A list with holes reaches past its unbroken run only this far (holes are bytes of 0 that
// the walk steps through one by one).
constexpr lua_Unsigned kByteArrayMaxHoleyElements = lua_Unsigned{1} << 24;

template <typename Value, bool (*Read)(lua_State*, int, Value*, const char*)>
int byteArrayFromArray(lua_State* L)
{
    if (lua_gettop(L) != 1 || !lua_istable(L, 1))
        return 0;
    std::vector<uint8_t> bytes;
    const bool read = axlist::walkArrayWithHoles(L, 1, kByteArrayMaxHoleyElements,
                                                 [&](int at)
                                                 {
                                                     Value value = 0;
                                                     if (!Read(L, at, &value, ""))
                                                         value = 0;
                                                     byteArrayAppend(bytes, value);
                                                 });
    if (!read)
    {
        AXLOGW("{}ax.bytearray: a list with holes whose elements reach past index {} is not read\n",
               kByteArrayMaxHoleyElements);
        return 0;
    }
    return byteArrayPush(L, bytes);
}

} // namespace

int register_ax_bytearray(lua_State* L)
{
    if (L == nullptr)
        return 0;
    axlua_open(L);
    axlua_module(L, nullptr, 0);
    axlua_beginmodule(L, nullptr);
    axlua_module(L, "ax", 0);
    axlua_beginmodule(L, "ax");
    axlua_module(L, "bytearray", 0);
    axlua_beginmodule(L, "bytearray");
    axlua_function(L, "from_vec2", axrow::guarded<byteArrayFromVec2>);
    axlua_function(L, "from_vec3", axrow::guarded<byteArrayFromVec3>);
    axlua_function(L, "from_vec4", axrow::guarded<byteArrayFromVec4>);
    axlua_function(L, "from_mat4", axrow::guarded<byteArrayFromMat4>);
    axlua_function(L, "from_int", axrow::guarded<byteArrayFromInt>);
    axlua_function(L, "from_float", axrow::guarded<byteArrayFromFloat>);
    axlua_function(L, "from_intv", axrow::guarded<byteArrayFromArray<int32_t, luaval_to_int32>>);
    axlua_function(L, "from_floatv", axrow::guarded<byteArrayFromArray<float, luaval_to_float>>);
    axlua_endmodule(L);
    axlua_endmodule(L);
    axlua_endmodule(L);
    return 0;
}
