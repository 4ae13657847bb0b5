// UtilEx: script packages, compiled into package.preload.
#include "game/shell/UtilEx.h"

#include "game/shell/ShellSettings.h"
#include "game/shell/ZipReader.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"

#include "lua.h"

#include <cstdlib>

bool UtilEx::loadScript(std::string_view zipPath)
{
    ax::LuaEngine* engine = ax::LuaEngine::getInstance();
    ax::LuaStack* stack = engine ? engine->getLuaStack() : nullptr;
    lua_State* L = stack ? stack->getLuaState() : nullptr;
    if (L == nullptr)
        return false;
    std::unique_ptr<ZipReader> reader =
        openZip(zipPath, kZipSignature, ShellSettings::current().signedZipKey);
    if (!reader)
        return false;
    const int top = lua_gettop(L);
    lua_getglobal(L, "package");
    if (!lua_istable(L, -1))
    {
        lua_settop(L, top);
        return false;
    }
    lua_getfield(L, -1, "preload");
    if (!lua_istable(L, -1))
    {
        lua_settop(L, top);
        return false;
    }
    for (const std::string& name : reader->entries())
    {
        if (name.size() >= 1024)
            continue;
        size_t size = 0;
        uint8_t* bytes = reader->readEntry(name, &size);
        if (bytes == nullptr)
            continue;
        std::string key = name;
        for (char& c : key)
            if (c == '.')
                c = '/';
        // Binary chunks load only where the stack allows them, as every script load.
        if (ax::LuaStack::luaLoadBuffer(L, reinterpret_cast<const char*>(bytes), size, key.c_str()) == LUA_OK)
            lua_setfield(L, -2, key.c_str());
        else
            lua_pop(L, 1);
        std::free(bytes);
    }
    lua_settop(L, top);
    return true;
}
