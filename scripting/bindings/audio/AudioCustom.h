#pragma once

// The hand-written bodies of the audio module's tables: each keeps its generated name and
// texts, and the generated register stores it in its class table.

struct lua_State;

int lua_ax_audioengine_AudioEngine_end(lua_State* L);
int lua_ax_audioengine_AudioEngine_play2d(lua_State* L);
