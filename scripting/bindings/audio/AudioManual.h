#pragma once

struct lua_State;

// The hand-written audio members: the three fields of ax.AudioProfile and
// ax.AudioEngine:setFinishCallback. Run by register_audioengine_module after the generated
// audio module; a class whose table is missing gets nothing. Leaves the stack as it found it.
void registerAudioManual(lua_State* L);
