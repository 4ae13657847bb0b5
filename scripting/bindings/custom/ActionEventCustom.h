#pragma once

// The hand-written bodies of the action, event, scheduler, store and animation tables.

struct lua_State;

int lua_ax_base_ActionCoroutine_create(lua_State* L);
int lua_ax_base_ActionCoroutine_initWithCoroutine(lua_State* L);
int lua_ax_base_CardinalSplineTo_updatePosition(lua_State* L);
int lua_ax_base_AnimationCache_destroyInstance(lua_State* L);
int lua_ax_base_EventDispatcher_dispatchCustomEvent(lua_State* L);
int lua_ax_base_Scheduler_runOnAxonThread(lua_State* L);
int lua_ax_base_UserDefault_destroyInstance(lua_State* L);
