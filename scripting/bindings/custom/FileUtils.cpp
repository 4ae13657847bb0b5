#include "engine/base/FileUtils.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/custom/CustomBindings.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// The text's size comes from the script: it is clamped to 0 ... the converted string's
// length, so the parser never reads past the Lua string.
int lua_ax_base_FileUtils_getValueMapFromData(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<ax::FileUtils*>(
            axlua_checkself(L, "ax.FileUtils", "lua_ax_base_FileUtils_getValueMapFromData"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 2)
        {
            bool ok = true;
            std::string text;
            ok = luaval_to_std_string(L, 2, &text) && ok;
            int32_t size = 0;
            ok = luaval_to_int32(L, 3, &size, "ax.FileUtils:getValueMapFromData") && ok;
            if (!ok)
            {
                axbind::raiseInvalidArguments(L, "lua_ax_base_FileUtils_getValueMapFromData");
            }
            const size_t length = std::min(static_cast<size_t>(std::max<int32_t>(size, 0)), text.size());
            axvaluemap_to_luaval(L, cobj->getValueMapFromData(text.data(), length));
            return 1;
        }
        axbind::raiseMemberCount(L, "ax.FileUtils:getValueMapFromData", argc, 2);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// The engine fills a list the binding hands it; the script gets it as a 1-based array in the
// engine's order.
int lua_ax_base_FileUtils_listFilesRecursively(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<ax::FileUtils*>(
            axlua_checkself(L, "ax.FileUtils", "lua_ax_base_FileUtils_listFilesRecursively"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            std::string_view folder;
            if (!luaval_to_std_string_view(L, 2, &folder, "ax.FileUtils:listFilesRecursively"))
            {
                axbind::raiseInvalidArguments(L, "lua_ax_base_FileUtils_listFilesRecursively");
            }
            std::vector<std::string> files;
            cobj->listFilesRecursively(folder, &files);
            std_vector_string_to_luaval(L, files);
            return 1;
        }
        axbind::raiseMemberCount(L, "ax.FileUtils:listFilesRecursively", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// The file utilities reach Lua as a plain pointer that Lua does not own: their boxes are
// emptied before the engine deletes the instance, so a box fetched earlier raises the
// receiver text, and the next getInstance pushes a new box.
int lua_ax_base_FileUtils_destroyInstance(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        if (argc == 0)
        {
            axlua_dropboxes(L, "ax.FileUtils");
            ax::FileUtils::destroyInstance();
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseStaticCount(L, "ax.FileUtils:destroyInstance", argc, 0);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
