#include "scripting/lua/pb/LuaPbIo.h"

#include "engine/base/FileUtils.h"
#include "platform/replacefile/ReplaceFile.h"
#include "scripting/lua/pb/LuaPbGuard.h"
#include "scripting/lua/pb/PbWire.h"

#include "lauxlib.h"
#include "lua.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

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

// A named file is read only when it is a regular file of at most this many bytes: a script
// may name a FIFO (an open that never returns), a device without end, or any large file.
constexpr off_t kPbIoMaxReadBytes = off_t{256} << 20;

int pbIoRead(lua_State* L)
{
    const char* name = luaL_optstring(L, 1, nullptr);
    PbIoFile owned;
    FILE* file = stdin;
    if (name != nullptr)
    {
        const int fd = ::open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return pbIoFail(L, name, errno);
        struct stat status = {};
        int refusal = 0;
        if (::fstat(fd, &status) != 0)
            refusal = errno;
        else if (!S_ISREG(status.st_mode))
            refusal = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
        else if (status.st_size > kPbIoMaxReadBytes)
            refusal = EFBIG;
        if (refusal == 0)
            owned.reset(::fdopen(fd, "rb"));
        if (!owned)
        {
            refusal = refusal != 0 ? refusal : errno;
            ::close(fd);
            return pbIoFail(L, name, refusal);
        }
        file = owned.get();
    }
    luaL_Buffer out;
    luaL_buffinit(L, &out);
    // A file that grows while it is read stops at the bound.
    off_t total = 0;
    for (;;)
    {
        char* room = luaL_prepbuffer(&out);
        const size_t got = fread(room, 1, LUAL_BUFFERSIZE, file);
        luaL_addsize(&out, got);
        total += static_cast<off_t>(got);
        if (got < LUAL_BUFFERSIZE)
            break;
        if (name != nullptr && total > kPbIoMaxReadBytes)
            return pbIoFail(L, name, EFBIG);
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
    // Gathered first: a bad argument raises before the file is touched.
    std::string content;
    const int top = lua_gettop(L);
    for (int i = 2; i <= top; ++i)
        content.append(vorn::pb::checkData(L, i));
    // The new bytes replace the file whole, in its folder and never through a link; a FIFO or
    // a link at the name is replaced, not opened, so nothing blocks and nothing outside changes.
    const std::string path(name);
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : path.substr(0, slash);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    if (file.empty())
        return pbIoFail(L, name, EISDIR);
    const int dir = ax::FileUtils::openSaveFolder(folder, false);
    if (dir < 0)
        return pbIoFail(L, name, errno);
    const int error = vorn::platform::replaceFileContentAt(dir, file, content, false);
    ::close(dir);
    if (error != 0)
        return pbIoFail(L, name, error);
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
