#include "tests/scripting/bindings/BindingTestSupport.h"

#include "engine/base/AutoreleasePool.h"
#include "scripting/lua/axlua_register.h"

#include "lualib.h"

namespace vorn::test
{

BindingState::BindingState() : _L(luaL_newstate())
{
    luaL_openlibs(_L);
    axluafix_open(_L);
    g_luaType.clear();
    register_all_ax_base(_L);
}

BindingState::~BindingState()
{
    drainPool();
    lua_close(_L);
}

std::string BindingState::run(const std::string& code)
{
    const int top = lua_gettop(_L);
    std::string out;
    if (luaL_loadbuffer(_L, code.data(), code.size(), "=test") != LUA_OK || lua_pcall(_L, 0, 1, 0) != LUA_OK)
    {
        size_t size = 0;
        const char* text = lua_tolstring(_L, -1, &size);
        out = "error: " + (text != nullptr ? std::string(text, size) : std::string("(not a string)"));
    }
    else
    {
        size_t size = 0;
        const char* text = luaL_tolstring(_L, -1, &size);
        out.assign(text, size);
    }
    lua_settop(_L, top);
    return out;
}

void BindingState::setGlobal(const char* name, ax::Object* object, const char* type)
{
    axbind::pushObject(_L, object, type);
    lua_setglobal(_L, name);
}

void BindingState::drainPool()
{
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace vorn::test
