#include "scripting/lua/LuaCrashReport.h"

#include "lauxlib.h"

namespace
{

// The arguments are read without checks: a script's report never fails.
int luaCrashReportException(lua_State* L)
{
    (void)lua_tostring(L, 1);
    (void)lua_tostring(L, 2);
    (void)lua_toboolean(L, 3);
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

void register_crash_report_functions(lua_State* L)
{
    lua_register(L, "buglyReportLuaException", luaCrashReportException);
    lua_register(L, "buglySetUserId", luaCrashReportSetUserId);
    lua_register(L, "buglySetTag", luaCrashReportSetTag);
    lua_register(L, "buglyAddUserValue", luaCrashReportAddUserValue);
    lua_register(L, "buglyRemoveUserValue", luaCrashReportRemoveUserValue);
    lua_register(L, "buglyLog", luaCrashReportLog);
}
