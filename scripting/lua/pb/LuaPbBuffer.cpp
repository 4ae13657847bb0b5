#include "scripting/lua/pb/LuaPbBuffer.h"

#include "scripting/lua/pb/LuaPbGuard.h"
#include "scripting/lua/pb/PbWire.h"

#include "lauxlib.h"
#include "lua.h"

#include <new>
#include <string>

namespace vorn::pb
{

namespace
{

Buffer* pbBufferCheck(lua_State* L, int index)
{
    return static_cast<Buffer*>(luaL_checkudata(L, index, kBufferType));
}

void pbBufferAppendArguments(lua_State* L, Buffer& buffer, int first, int last)
{
    try
    {
        for (int i = first; i <= last; ++i)
        {
            const std::string_view data = checkData(L, i);
            if (testBuffer(L, i) == &buffer)
            {
                const std::string copy(data);
                buffer.bytes.append(copy);
            }
            else
                buffer.bytes.append(data);
        }
    }
    catch (const std::bad_alloc&)
    {
        raiseGuardedError(L, true, {});
    }
}

int pbBufferNew(lua_State* L)
{
    const int last = lua_gettop(L);
    Buffer* buffer = newBuffer(L);
    const int self = lua_gettop(L);
    pbBufferAppendArguments(L, *buffer, 1, last);
    lua_settop(L, self);
    return 1;
}

// buffer(...) is buffer.new(...): the module table comes first.
int pbBufferCall(lua_State* L)
{
    lua_remove(L, 1);
    return pbBufferNew(L);
}

int pbBufferReset(lua_State* L)
{
    Buffer* buffer = pbBufferCheck(L, 1);
    buffer->bytes.clear();
    pbBufferAppendArguments(L, *buffer, 2, lua_gettop(L));
    lua_settop(L, 1);
    return 1;
}

int pbBufferDelete(lua_State* L)
{
    if (Buffer* buffer = testBuffer(L, 1))
        std::string().swap(buffer->bytes);
    return 0;
}

int pbBufferLength(lua_State* L)
{
    lua_pushinteger(L, static_cast<lua_Integer>(pbBufferCheck(L, 1)->bytes.size()));
    return 1;
}

int pbBufferToString(lua_State* L)
{
    lua_pushfstring(L, "pb.Buffer: %p", static_cast<void*>(pbBufferCheck(L, 1)));
    return 1;
}

// b:pack(fmt, ...) appends and gives b; buffer.pack(fmt, ...) gives the bytes.
int pbBufferPack(lua_State* L)
{
    if (Buffer* buffer = testBuffer(L, 1))
    {
        packFormat(L, buffer->bytes, 2, 3);
        lua_settop(L, 1);
        return 1;
    }
    std::string bytes;
    packFormat(L, bytes, 1, 2);
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}

} // namespace

Buffer* newBuffer(lua_State* L)
{
    auto* buffer = new (lua_newuserdatauv(L, sizeof(Buffer), 0)) Buffer();
    pushBufferMeta(L);
    lua_setmetatable(L, -2);
    return buffer;
}

void pushBufferMeta(lua_State* L)
{
    if (!luaL_newmetatable(L, kBufferType))
        return;
    static const luaL_Reg functions[] = {{"new", pbGuarded<pbBufferNew>},
                                         {"reset", pbGuarded<pbBufferReset>},
                                         {"delete", pbGuarded<pbBufferDelete>},
                                         {"result", pbGuarded<dataResult>},
                                         {"tohex", pbGuarded<dataToHex>},
                                         {"fromhex", pbGuarded<dataFromHex>},
                                         {"pack", pbGuarded<pbBufferPack>},
                                         {"__len", pbGuarded<pbBufferLength>},
                                         {"__tostring", pbGuarded<pbBufferToString>},
                                         {"__gc", pbGuarded<pbBufferDelete>},
                                         {nullptr, nullptr}};
    luaL_setfuncs(L, functions, 0);
    lua_pushvalue(L, -1);
    lua_setfield(L, -2, "__index");
    lua_createtable(L, 0, 1);
    lua_pushcfunction(L, pbGuarded<pbBufferCall>);
    lua_setfield(L, -2, "__call");
    lua_setmetatable(L, -2);
}

} // namespace vorn::pb

int luaopen_pb_buffer(lua_State* L)
{
    vorn::pb::pushBufferMeta(L);
    return 1;
}
