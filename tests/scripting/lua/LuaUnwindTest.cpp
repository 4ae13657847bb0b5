/*
 * Checks that a Lua error raised inside a C++ binding runs the destructors of the binding's
 * locals. raisingBinding holds a CountingGuard while it raises in the way its first argument
 * names, and the tests call it through pcall and then read guardsDestroyed. The counter is global,
 * so it is reset before each call.
 */
#include "engine/base/Vec2.h"
#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/axlua.h"
#include "tests/scripting/lua/LuaTestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn::test::LuaState;

// The expected value is 1: 0 would mean the raise jumped over the destructors, 2 that they ran
// twice.
int guardsDestroyed = 0;

struct CountingGuard
{
    ~CountingGuard() { ++guardsDestroyed; }
};

// A binding that holds heap-owning locals and a guard, then raises in the way its first
// argument names; under the C++ build every local is destroyed exactly once.
int raisingBinding(lua_State* L)
{
    std::string text(200, 'x');
    std::vector<int> numbers(100, 7);
    CountingGuard guard;
    const std::string how = luaL_checkstring(L, 1);
    if (how == "luaL_error")
        luaL_error(L, "raised with %d locals", 3);
    else if (how == "luaL_checkinteger")
        luaL_checkinteger(L, 2);
    else if (how == "axlua_error")
        axlua_error(L, "raised through axlua_error", nullptr);
    else if (how == "conversion")
    {
        // The reader looks up a field, the __index function of the argument raises, and the error
        // passes through the reader's frame as well as this one.
        ax::Vec2 point;
        luaval_to_vec2(L, 2, &point, "raisingBinding");
    }
    else if (how == "cjson")
    {
        // A raise from C-compiled library code.
        lua_getglobal(L, "cjson_decode");
        lua_pushstring(L, "{\"unterminated\": ");
        // Not a protected call, so the error travels on through this frame to the outer pcall.
        lua_call(L, 1, 1);
    }
    // Reached when nothing raised: 200 + 100 gives the 300 of the 'none' case.
    lua_pushinteger(L, static_cast<lua_Integer>(text.size() + numbers.size()));
    return 1;
}

TEST(LuaUnwindTest, RaisesDestroyBindingLocals)
{
    LuaState lua;
    lua_pushcfunction(lua, raisingBinding);
    // The name must be global: pcall supplies no name for the function, so Lua searches the loaded
    // modules for it to write "to 'binding'".
    lua_setglobal(lua, "binding");
    struct Case
    {
        const char* call;
        const char* expected;
    } cases[] = {
        {"return pcall(binding, 'luaL_error')", "false|\"raised with 3 locals\""},
        {"return pcall(binding, 'luaL_checkinteger', 'x')",
         "false|\"bad argument #2 to 'binding' (number expected, got string)\""},
        {"return pcall(binding, 'axlua_error')", "false|\"raised through axlua_error\""},
        {"return pcall(binding, 'conversion', setmetatable({}, {__index = function() error('from __index', "
         "0) end}))",
         "false|\"from __index\""},
        {"return pcall(binding, 'none')", "true|300"},
    };
    for (const Case& c : cases)
    {
        guardsDestroyed = 0;
        EXPECT_EQ(lua.run(c.call), c.expected) << c.call;
        EXPECT_EQ(guardsDestroyed, 1) << c.call;
    }
}

TEST(LuaUnwindTest, RaisesFromCjsonUnwindToo)
{
    void* cjson = dlopen("liblua5.4-cjson.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (!cjson)
        GTEST_SKIP() << "Debian's lua-cjson is not installed: " << dlerror();
    auto* open = reinterpret_cast<lua_CFunction>(dlsym(cjson, "luaopen_cjson"));
    ASSERT_NE(open, nullptr);
    {
        // The inner scope closes the state before dlclose, because the state still refers to
        // functions inside the library.
        LuaState lua;
        luaL_requiref(lua, "cjson", open, 0);
        lua_getfield(lua, -1, "decode");
        lua_setglobal(lua, "cjson_decode");
        lua_settop(lua, 0);
        lua_pushcfunction(lua, raisingBinding);
        lua_setglobal(lua, "binding");
        guardsDestroyed = 0;
        const std::string result = lua.run("return pcall(binding, 'cjson')");
        // rfind with position 0 only tests the start of the text, so the rest of the message may
        // vary.
        EXPECT_EQ(result.rfind("false|\"Expected value but found T_END", 0), 0u) << result;
        EXPECT_EQ(guardsDestroyed, 1);
    }
    dlclose(cjson);
}

} // namespace
