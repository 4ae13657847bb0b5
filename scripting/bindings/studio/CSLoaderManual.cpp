// The studio loader's createNode and createTimeline for scripts.
//
// - Both are statics: they only count (the class table is argument 1). File names are read
//   as texts: nil is the empty name, a number its text.
// - createNode(file, f) calls f once for every node the loader makes but the root, each after
//   its subtree, with the node under its class's Lua type; f stays recorded on the returned
//   node (a custom handler kind) and goes with it. When no node comes back f is released at
//   once.
// - The per-node calls restore the stack top they found, so the binding's own arguments stay.
#include "scripting/bindings/studio/StudioManual.h"

#include "engine/2d/Node.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/bindings/ScriptFunctionHandle.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/ScriptHandlerMgr.h"

#include <new>
#include <string>

namespace
{

// True for the kinds of value a file name may be (a string, a number or nil).
bool csloaderFileName(lua_State* L, int narg, std::string* name)
{
    return luaval_to_std_string(L, narg, name, "ax.CSLoader");
}

int axlua_csloader_CSLoader_createNode(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        std::string name;
        if ((argc != 1 && argc != 2) || !csloaderFileName(L, 2, &name))
            luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d", "ax.CSLoader:createNode",
                       argc, 1);
        if (argc == 1)
        {
            axbind::pushObject(L, ax::CSLoader::createNode(name), "ax.Node");
            return 1;
        }
        const int handler = axluafix_ref_function(L, 3, 0);
        ax::Node* node = ax::CSLoader::createNode(name,
                                                  [handler](ax::Node* made)
                                                  {
                                                      if (made == nullptr || handler == 0)
                                                          return;
                                                      ax::LuaStack* stack = axmanual::openScriptStack();
                                                      if (stack == nullptr)
                                                          return;
                                                      lua_State* state = stack->getLuaState();
                                                      const int top = lua_gettop(state);
                                                      stack->pushObject(made, "ax.Object");
                                                      stack->executeFunctionByHandler(handler, 1);
                                                      lua_settop(state, top);
                                                  });
        if (node == nullptr)
        {
            axmanual::releaseHandler(handler);
            lua_pushnil(L);
            return 1;
        }
        if (handler != 0)
            ax::ScriptHandlerMgr::getInstance()->addCustomHandler(static_cast<ax::Object*>(node), handler);
        axbind::pushObject(L, node, "ax.Node");
        return 1;
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// - A file name of another kind (a table, a function) returns no value and raises nothing.
int axlua_csloader_CSLoader_createTimeline(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        if (argc != 1)
            luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n ",
                       "ax.CSLoader:createTimeline", argc, 1);
        std::string name;
        if (!csloaderFileName(L, 2, &name))
            return 0;
        axbind::pushObject(L, ax::CSLoader::createTimeline(name), "axs.ActionTimeline");
        return 1;
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

} // namespace

void register_csloader_manual(lua_State* L)
{
    axmanual::addFunctions(L, "ax.CSLoader",
                           {
                               {"createTimeline", axrow::guarded<axlua_csloader_CSLoader_createTimeline>},
                               {"createNode", axrow::guarded<axlua_csloader_CSLoader_createNode>},
                           });
}
