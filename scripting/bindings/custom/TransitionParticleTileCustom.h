#pragma once

// The hand-written bodies of the transition, particle and tile-map tables: each keeps its generated
// name and texts, and the generated registers store it in its class table.

struct lua_State;

int lua_ax_base_TransitionEaseScene_easeActionWithAction(lua_State* L);
int lua_ax_base_ParticleSystem_setAnimationDescriptor(lua_State* L);
int lua_ax_base_TMXTileAnimTask_constructor(lua_State* L);
int lua_ax_base_TMXTileAnimTask_create(lua_State* L);
