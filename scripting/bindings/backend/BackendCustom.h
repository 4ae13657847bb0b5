#pragma once

// The hand-written bodies of the backend module's tables: each keeps its generated name and
// texts, and the generated register stores it in its class table.

struct lua_State;

int lua_ax_backend_ProgramState_setSharedVertexLayout(lua_State* L);
int lua_ax_backend_TextureBackend_updateTextureDescriptor(lua_State* L);
int lua_ax_backend_TextureCubemapBackend_updateFaceData(lua_State* L);
int lua_ax_backend_DriverBase_newProgram(lua_State* L);
int lua_ax_backend_DriverBase_destroyInstance(lua_State* L);
int lua_ax_backend_ProgramManager_destroyInstance(lua_State* L);
