#pragma once

// The hand-written bodies that the binding tables mark as custom: each keeps its generated
// name and texts, and the generated registers store it in its class table.

struct lua_State;

int lua_ax_base_ComponentLua_getScriptObject(lua_State* L);
int lua_ax_base_Director_destroyInstance(lua_State* L);
int lua_ax_base_Node_setParent(lua_State* L);
int lua_ax_base_Sprite_setGray(lua_State* L);
int lua_ax_base_SpriteFrameCache_destroyInstance(lua_State* L);
int lua_ax_base_FileUtils_destroyInstance(lua_State* L);
int lua_ax_base_FileUtils_getValueMapFromData(lua_State* L);
int lua_ax_base_FileUtils_listFilesRecursively(lua_State* L);
int lua_ax_base_Material_draw(lua_State* L);
int lua_ax_base_Material_getRenderState(lua_State* L);
int lua_ax_base_Material_getTechniqueByIndex(lua_State* L);
int lua_ax_base_Technique_getPassByIndex(lua_State* L);
int lua_ax_base_Properties_getMat4(lua_State* L);
int lua_ax_base_ShaderCache_destroyInstance(lua_State* L);
int lua_ax_base_Renderer_readPixels(lua_State* L);
#include "scripting/bindings/custom/ActionEventCustom.h"
