#include "engine/studio/timeline/ActionTimeline.h"
#include "scripting/bindings/studio/StudioCustom.h"
#include "scripting/lua/LuaValueConversions.h"

#include "lua.h"

#include <utility>

namespace
{

// An index field: a number or a numeric string, truncated as int arguments are; else 0.
int32_t animationIndexField(lua_State* L, int table, const char* key)
{
    lua_getfield(L, table, key);
    int32_t value = 0;
    if (!luaval_to_int32(L, -1, &value))
        value = 0;
    lua_pop(L, 1);
    return value;
}

} // namespace

void animationInfo_to_luaval(lua_State* L, const axstudio::timeline::AnimationInfo& info)
{
    if (L == nullptr)
        return;
    lua_createtable(L, 0, 3);
    lua_pushlstring(L, info.name.data(), info.name.size());
    lua_setfield(L, -2, "name");
    lua_pushnumber(L, static_cast<lua_Number>(info.startIndex));
    lua_setfield(L, -2, "startIndex");
    lua_pushnumber(L, static_cast<lua_Number>(info.endIndex));
    lua_setfield(L, -2, "endIndex");
}

bool luaval_to_animationInfo(lua_State* L, int index, axstudio::timeline::AnimationInfo* out,
                             const char* /*function*/)
{
    if (L == nullptr || out == nullptr || !lua_istable(L, index))
        return false;
    const int table = lua_absindex(L, index);
    axstudio::timeline::AnimationInfo info;
    lua_getfield(L, table, "name");
    if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
    {
        size_t length = 0;
        const char* text = lua_tolstring(L, -1, &length);
        info.name.assign(text, length);
    }
    lua_pop(L, 1);
    info.startIndex = animationIndexField(L, table, "startIndex");
    info.endIndex = animationIndexField(L, table, "endIndex");
    *out = std::move(info);
    return true;
}
