#include "scripting/lua/pb/LuaPbConv.h"

#include "scripting/lua/pb/LuaPbGuard.h"
#include "scripting/lua/pb/PbWire.h"

#include "lauxlib.h"
#include "lua.h"

#include <cstdint>
#include <cstring>

namespace
{

using vorn::pb::pbGuarded;

using vorn::pb::checkInteger;
using vorn::pb::pushInteger;

uint64_t pbConvInt32(uint64_t value)
{
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(value)));
}

int pbConvEncodeInt32(lua_State* L)
{
    pushInteger(L, pbConvInt32(checkInteger(L, 1)), false);
    return 1;
}

int pbConvEncodeUint32(lua_State* L)
{
    pushInteger(L, checkInteger(L, 1) & UINT32_MAX, false);
    return 1;
}

int pbConvEncodeSint32(lua_State* L)
{
    pushInteger(L, vorn::pb::zigzag(static_cast<int32_t>(checkInteger(L, 1))) & UINT32_MAX, false);
    return 1;
}

int pbConvDecodeSint32(lua_State* L)
{
    pushInteger(L, pbConvInt32(static_cast<uint64_t>(vorn::pb::unzigzag(checkInteger(L, 1) & UINT32_MAX))),
                true);
    return 1;
}

int pbConvEncodeSint64(lua_State* L)
{
    pushInteger(L, vorn::pb::zigzag(static_cast<int64_t>(checkInteger(L, 1))), false);
    return 1;
}

int pbConvDecodeSint64(lua_State* L)
{
    pushInteger(L, static_cast<uint64_t>(vorn::pb::unzigzag(checkInteger(L, 1))), true);
    return 1;
}

int pbConvEncodeFloat(lua_State* L)
{
    pushInteger(L, vorn::pb::floatBits(luaL_checknumber(L, 1)), false);
    return 1;
}

int pbConvDecodeFloat(lua_State* L)
{
    const auto bits = static_cast<uint32_t>(checkInteger(L, 1));
    float single = 0;
    std::memcpy(&single, &bits, sizeof single);
    lua_pushnumber(L, single);
    return 1;
}

int pbConvEncodeDouble(lua_State* L)
{
    const double number = luaL_checknumber(L, 1);
    uint64_t bits = 0;
    std::memcpy(&bits, &number, sizeof number);
    pushInteger(L, bits, false);
    return 1;
}

int pbConvDecodeDouble(lua_State* L)
{
    const uint64_t bits = checkInteger(L, 1);
    double number = 0;
    std::memcpy(&number, &bits, sizeof number);
    lua_pushnumber(L, number);
    return 1;
}

} // namespace

int luaopen_pb_conv(lua_State* L)
{
    static const luaL_Reg functions[] = {{"encode_int32", pbGuarded<pbConvEncodeInt32>},
                                         {"decode_int32", pbGuarded<pbConvEncodeInt32>},
                                         {"encode_uint32", pbGuarded<pbConvEncodeUint32>},
                                         {"decode_uint32", pbGuarded<pbConvEncodeUint32>},
                                         {"encode_sint32", pbGuarded<pbConvEncodeSint32>},
                                         {"decode_sint32", pbGuarded<pbConvDecodeSint32>},
                                         {"encode_sint64", pbGuarded<pbConvEncodeSint64>},
                                         {"decode_sint64", pbGuarded<pbConvDecodeSint64>},
                                         {"encode_float", pbGuarded<pbConvEncodeFloat>},
                                         {"decode_float", pbGuarded<pbConvDecodeFloat>},
                                         {"encode_double", pbGuarded<pbConvEncodeDouble>},
                                         {"decode_double", pbGuarded<pbConvDecodeDouble>},
                                         {nullptr, nullptr}};
    luaL_newlib(L, functions);
    return 1;
}
