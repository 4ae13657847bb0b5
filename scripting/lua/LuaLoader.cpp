#include "scripting/lua/LuaLoader.h"

#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaStack.h"

#include "lauxlib.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace
{

int luaLoaderFind(lua_State* L)
{
    std::string path = luaL_checkstring(L, 1);
    std::replace(path.begin(), path.end(), '.', '/');

    lua_getglobal(L, "package");
    if (!lua_istable(L, -1))
    {
        lua_pop(L, 1);
        return 0;
    }
    lua_getfield(L, -1, "path");
    if (lua_type(L, -1) != LUA_TSTRING)
    {
        lua_pop(L, 2);
        return 0;
    }
    const std::string templates = lua_tostring(L, -1);
    lua_pop(L, 2);

    ax::FileUtils* fileUtils = ax::FileUtils::getInstance();
    std::string found;
    ax::Data chunk;
    size_t begin = 0;
    while (begin < templates.size())
    {
        size_t end = templates.find(';', begin);
        if (end == std::string::npos)
            end = templates.size();
        std::string candidate = templates.substr(begin, end - begin);
        begin = end + 1;
        if (candidate.rfind("./", 0) == 0)
            candidate.erase(0, 2);
        const size_t mark = candidate.rfind('?');
        if (mark != std::string::npos)
            candidate.replace(mark, 1, path);
        if (candidate.empty() || !fileUtils->isFileExist(candidate))
            continue;
        chunk = fileUtils->getDataFromFile(candidate);
        found = candidate;
        break;
    }
    if (chunk.isNull())
        return 0;

    const std::string chunkName = "@" + found;
    ax::LuaStack::luaLoadBuffer(L, reinterpret_cast<const char*>(chunk.getBytes()), chunk.getSize(),
                                chunkName.c_str());
    return 1;
}

} // namespace

// The searcher keeps its own address (package.searchers holds it); paths and the chunk are
// copied, so an allocation failure is raised as text.
int lua_loader(lua_State* L)
{
    return axrow::guarded<luaLoaderFind>(L);
}
