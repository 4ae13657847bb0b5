#pragma once

// Shared steps of the hand-written base bindings: the count texts, storing functions into
// an existing class table, and the way back into Lua for engine callbacks.

#include "lua.h"

#include <initializer_list>

namespace ax
{
class LuaStack;
class Object;
} // namespace ax

namespace axmanual
{

// The four count texts, told apart only by their trailing blanks.
enum class CountText
{
    W1, // "... was expecting %d \n"
    W2, // "... was expecting %d\n"
    W3, // "... was expecting %d\n "
    W4, // "... was expecting %d"
};

[[noreturn]] void raiseCount(lua_State* L, CountText text, const char* name, int argc, int expected);

struct NamedFunction
{
    const char* name;
    lua_CFunction function;
};

// Raw-sets the functions into the registry table of type when it is a table; otherwise
// nothing. The stack is left as found.
void addFunctions(lua_State* L, const char* type, std::initializer_list<NamedFunction> functions);

// The installed Lua engine's stack, or null (one log line naming the caller).
ax::LuaStack* luaStack(const char* caller);

// Calls the handler with the numArgs values on top of the stack through the Lua stack; the
// stack top found before the arguments were pushed is restored. The integer result, 0 on
// error or without a stack.
int callHandler(const char* caller, int handler, int numArgs);

// A Lua number truncated toward zero into int, clamped to its range; NaN gives 0.
int truncateToInt(lua_Number value);

// Releases a handler id through the installed script engine.
void releaseHandler(int handler);

// Rows of register_all_ax_base_manual, one function per family source.
void registerNodeManual(lua_State* L);
void registerSchedulerManual(lua_State* L);
void registerActionManual(lua_State* L);
void registerSpriteManual(lua_State* L);
void registerFileUtilsManual(lua_State* L);
void registerUserDefaultManual(lua_State* L);
void registerTexture2DManual(lua_State* L);
void registerSpriteBatchNodeManual(lua_State* L);
void registerListenerManual(lua_State* L);
void registerCustomListenerManual(lua_State* L);
void registerProgramStateManual(lua_State* L);
void registerApplicationManual(lua_State* L);
void registerTextureCacheManual(lua_State* L);
void registerGLViewManual(lua_State* L);
void registerCameraManual(lua_State* L);
void registerPolygonInfoManual(lua_State* L);
void registerRenderTextureManual(lua_State* L);
void registerMenuItemManual(lua_State* L);
void registerMenuItemClassesManual(lua_State* L);
void registerMenuManual(lua_State* L);
void registerLabelManual(lua_State* L);
void registerLayerManual(lua_State* L);
void registerLayerMultiplexManual(lua_State* L);
void registerDrawNodeManual(lua_State* L);
void registerAutoPolygonManual(lua_State* L);
void registerPropertiesManual(lua_State* L);
void registerCameraActionManual(lua_State* L);
void registerOrbitCameraManual(lua_State* L);
void registerFastTMXLayerManual(lua_State* L);

} // namespace axmanual
