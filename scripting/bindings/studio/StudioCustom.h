#pragma once

// The hand-written bodies of the studio module's tables and the studio loader's, and the
// conversions of a timeline's animation record: each body keeps its generated name and
// texts, and the generated register stores it in its class table.

#include <string>

struct lua_State;

namespace axstudio::timeline
{
struct AnimationInfo;
} // namespace axstudio::timeline

// {name, startIndex, endIndex}, the indexes as Lua floats; nothing for a null state.
void animationInfo_to_luaval(lua_State* L, const axstudio::timeline::AnimationInfo& info);
// The table at index into *out (its end callback left empty): "name" when a string or a
// number, else empty; "startIndex" and "endIndex" when numbers or numeric strings, truncated
// to 32 bits, else 0. False for a null state or output, or a value that is no table.
bool luaval_to_animationInfo(lua_State* L, int index, axstudio::timeline::AnimationInfo* out,
                             const char* function);

namespace axstudiobind
{

// The engine's operations that take names as zero-terminated texts: what follows an
// embedded zero byte is not passed.
inline const char* cstr(const std::string& text)
{
    return text.c_str();
}

} // namespace axstudiobind

int lua_ax_studio_ActionTimelineCache_destroyInstance(lua_State* L);
int lua_ax_studio_ActionTimeline_setLastFrameCallFunc(lua_State* L);
int lua_ax_studio_Timeline_insertFrame(lua_State* L);
int lua_ax_csloader_CSLoader_destroyInstance(lua_State* L);
