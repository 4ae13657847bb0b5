#include "scripting/lua/pb/LuaPbIo.h"

#include "scripting/lua/pb/LuaPbGuard.h"
#include "scripting/lua/pb/PbWire.h"

#include "lauxlib.h"
#include "lua.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{

using vorn::pb::pbGuarded;

struct PbIoClose
{
    void operator()(FILE* file) const { fclose(file); }
};
using PbIoFile = std::unique_ptr<FILE, PbIoClose>;

int pbIoFail(lua_State* L, const char* name, int error)
{
    lua_pushnil(L);
    if (name != nullptr)
        lua_pushfstring(L, "%s: %s", name, strerror(error));
    else
        lua_pushstring(L, strerror(error));
    lua_pushinteger(L, error);
    return 3;
}

int pbIoRead(lua_State* L)
{
    const char* name = luaL_optstring(L, 1, nullptr);
    PbIoFile owned;
    FILE* file = stdin;
    if (name != nullptr)
    {
        owned.reset(fopen(name, "rb"));
        if (!owned)
            return pbIoFail(L, name, errno);
        file = owned.get();
    }
    luaL_Buffer out;
    luaL_buffinit(L, &out);
    for (;;)
    {
        char* room = luaL_prepbuffer(&out);
        const size_t got = fread(room, 1, LUAL_BUFFERSIZE, file);
        luaL_addsize(&out, got);
        if (got < LUAL_BUFFERSIZE)
            break;
    }
    luaL_pushresult(&out);
    return 1;
}

// Writes the data arguments from `first` on; false after a short write (errno tells why).
bool pbIoWriteAll(lua_State* L, FILE* file, int first)
{
    const int top = lua_gettop(L);
    for (int i = first; i <= top; ++i)
    {
        const std::string_view data = vorn::pb::checkData(L, i);
        if (fwrite(data.data(), 1, data.size(), file) != data.size())
            return false;
    }
    return true;
}

int pbIoWrite(lua_State* L)
{
    const bool written = pbIoWriteAll(L, stdout, 1);
    const int error = errno;
    if (!written || fflush(stdout) != 0)
        return pbIoFail(L, nullptr, written ? errno : error);
    if (lua_gettop(L) == 0)
        lua_pushboolean(L, 1);
    return 1;
}

int pbIoDump(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    PbIoFile file(fopen(name, "wb"));
    if (!file)
        return pbIoFail(L, name, errno);
    if (!pbIoWriteAll(L, file.get(), 2) || fflush(file.get()) != 0)
        return pbIoFail(L, name, errno);
    return 1;
}

} // namespace

int luaopen_pb_io(lua_State* L)
{
    static const luaL_Reg functions[] = {{"read", pbGuarded<pbIoRead>},
                                         {"write", pbGuarded<pbIoWrite>},
                                         {"dump", pbGuarded<pbIoDump>},
                                         {nullptr, nullptr}};
    luaL_newlib(L, functions);
    return 1;
}
