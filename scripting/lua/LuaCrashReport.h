#pragma once

#include "lua.h"

// The crash-report functions scripts may call ("buglyReportLuaException",
// "buglySetUserId", "buglySetTag", "buglyAddUserValue", "buglyRemoveUserValue",
// "buglyLog"), installed as globals. This platform has no crash-report service behind
// them: each reads its arguments and does nothing else; none returns a value.
void register_crash_report_functions(lua_State* L);
