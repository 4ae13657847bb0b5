#include "scripting/bindings/audio/AudioCustom.h"

#include "engine/services/AudioEngine.h"
#include "scripting/bindings/BindingFrame.h"

#include <new>
#include <string_view>

// - end deletes the engine's profile records, so the boxes of profiles that scripts fetched
//   from the engine are nulled first: a kept default profile then arrives as nil (no
//   profile) instead of a freed record. Profiles made by new belong to Lua and stay.
int lua_ax_audioengine_AudioEngine_end(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        if (argc == 0)
        {
            axlua_dropboxes(L, "ax.AudioProfile");
            ax::AudioEngine::end();
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseStaticCount(L, "ax.AudioEngine:end", argc, 0);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// - 2 and 3 arguments try the settings form first (the three-argument volume read as a
//   float), then the loop and volume form (the volume read as a number); 4 arguments only
//   the loop and volume form with a profile (nil: none). Anything else raises the count
//   text of an overloaded static with 1.
int lua_ax_audioengine_AudioEngine_play2d(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        const char* fn = "ax.AudioEngine:play2d";
        std::string_view path;
        bool loop = false;
        if (argc == 1)
        {
            if (luaval_to_std_string_view(L, 2, &path, fn))
            {
                lua_pushnumber(L, ax::AudioEngine::play2d(path));
                return 1;
            }
        }
        else if (argc == 2 || argc == 3)
        {
            bool ok = luaval_to_std_string_view(L, 2, &path, fn) && luaval_to_boolean(L, 3, &loop, fn);
            float volume = 1.0f;
            if (ok && argc == 3)
                ok = luaval_to_float(L, 4, &volume, fn);
            if (ok)
            {
                ax::AudioEngine::PlayOptions options;
                options.loop = loop;
                options.volume = volume;
                lua_pushnumber(L, ax::AudioEngine::play2d(path, options, nullptr));
                return 1;
            }
            double number = 1.0;
            ok = luaval_to_std_string_view(L, 2, &path, fn) && luaval_to_boolean(L, 3, &loop, fn);
            if (ok && argc == 3)
                ok = luaval_to_number(L, 4, &number, fn);
            if (ok)
            {
                lua_pushnumber(L, ax::AudioEngine::play2d(path, loop, static_cast<float>(number)));
                return 1;
            }
        }
        else if (argc == 4)
        {
            double number = 1.0;
            void* profile = nullptr;
            if (luaval_to_std_string_view(L, 2, &path, fn) && luaval_to_boolean(L, 3, &loop, fn) &&
                luaval_to_number(L, 4, &number, fn) &&
                axbind::toObject(L, 5, "ax.AudioProfile", false, &profile))
            {
                lua_pushnumber(L, ax::AudioEngine::play2d(path, loop, static_cast<float>(number),
                                                          static_cast<const ax::AudioProfile*>(profile)));
                return 1;
            }
        }
        axbind::raiseStaticOverloadCount(L, fn, argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
