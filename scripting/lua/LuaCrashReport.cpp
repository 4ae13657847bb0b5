/*
 * Installs global Lua functions that read their arguments and return no results, so scripts
 * written against these names run unchanged.
 */
#include "scripting/lua/LuaCrashReport.h"
#include "scripting/lua/LuaRowGuard.h"

#include "lauxlib.h"

namespace
{

// The arguments are read without checks: a script's report never fails.
int luaCrashReportException(lua_State* L)
{
    (void)lua_tostring(L, 1);
    (void)lua_tostring(L, 2);
    (void)lua_toboolean(L, 3);
    // Returning 0 means no results: a script that assigns the call's value gets nil. Missing
    // arguments are harmless here, since the lua_to functions accept an index above the top.
    return 0;
}

int luaCrashReportSetUserId(lua_State* L)
{
    (void)lua_tostring(L, 1);
    return 0;
}

int luaCrashReportSetTag(lua_State* L)
{
    (void)lua_tonumber(L, 1);
    return 0;
}

int luaCrashReportAddUserValue(lua_State* L)
{
    (void)lua_tostring(L, 1);
    (void)lua_tostring(L, 2);
    return 0;
}

int luaCrashReportRemoveUserValue(lua_State* L)
{
    (void)lua_tostring(L, 1);
    return 0;
}

int luaCrashReportLog(lua_State* L)
{
    (void)lua_tonumber(L, 1);
    (void)lua_tostring(L, 2);
    (void)lua_tostring(L, 3);
    return 0;
}

} // namespace

// Each name is assigned as a global and replaces an earlier value of that name; every function is
// registered through axrow::guarded.
void register_crash_report_functions(lua_State* L)
{
    lua_register(L, "buglyReportLuaException", axrow::guarded<luaCrashReportException>);
    lua_register(L, "buglySetUserId", axrow::guarded<luaCrashReportSetUserId>);
    lua_register(L, "buglySetTag", axrow::guarded<luaCrashReportSetTag>);
    lua_register(L, "buglyAddUserValue", axrow::guarded<luaCrashReportAddUserValue>);
    lua_register(L, "buglyRemoveUserValue", axrow::guarded<luaCrashReportRemoveUserValue>);
    lua_register(L, "buglyLog", axrow::guarded<luaCrashReportLog>);
}
