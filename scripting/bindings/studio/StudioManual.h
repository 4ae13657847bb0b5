#pragma once

struct lua_State;

// The hand-written studio members, stored into the class tables that the generated studio
// module registered (a class whose table is missing is skipped):
// - "axs.ArmatureAnimation": setMovementEventCallFunc, setFrameEventCallFunc;
// - "axs.ArmatureDataManager": addArmatureFileInfoAsync;
// - "axs.Bone": setIgnoreMovementBoneData;
// - "axs.ActionTimelineCache": getInstance;
// - "axs.ActionTimeline": setFrameEventCallFunc.
// Leaves the stack as it found it.
void register_studio_manual(lua_State* L);

// The studio loader's createTimeline and createNode in "ax.CSLoader". Leaves the stack as it
// found it.
void register_csloader_manual(lua_State* L);

// The class "axs.CustomGUIReader" (base "ax.Object", no collector) with its create, and its
// type-map entries. Expects the global table on top; returns 1.
int register_custom_gui_reader(lua_State* L);
