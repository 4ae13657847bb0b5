#include "scripting/bindings/backend/BackendCustom.h"

#include "engine/base/Director.h"
#include "engine/base/DirectorInstance.h"
#include "engine/base/Log.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/VertexLayout.h"
#include "engine/renderer/backend/opengl/ProgramGL.h"
#include "scripting/bindings/BindingFrame.h"

#include <new>
#include <string_view>

// - A layout that Lua owns (made by new) passes to the state, which frees it with itself:
//   Lua lets go of it first, and the box stays usable until the state goes. The state's own
//   layout, its program's and nil are taken as they are.
// - Any other layout belongs to another state or program, which may free it while this
//   state still draws with it: it is refused with a log line and the state keeps its own.
int lua_ax_backend_ProgramState_setSharedVertexLayout(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<ax::backend::ProgramState*>(
            axlua_checkself(L, "axb.ProgramState", "lua_ax_backend_ProgramState_setSharedVertexLayout"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            void* box = nullptr;
            if (!axbind::toObject(L, 2, "axb.VertexLayout", false, &box))
                axbind::raiseInvalidArguments(L, "lua_ax_backend_ProgramState_setSharedVertexLayout");
            auto* layout = static_cast<ax::backend::VertexLayout*>(box);
            ax::backend::Program* program = cobj->getProgram();
            if (layout != nullptr && axlua_releaseownership(L, 2))
                cobj->adoptVertexLayout(layout);
            else if (layout == nullptr || layout == cobj->getVertexLayout() ||
                     (program != nullptr && layout == program->getVertexLayout()))
                cobj->setSharedVertexLayout(layout);
            else
                AXLOGW("{}axb.ProgramState:setSharedVertexLayout: refused a layout that another state or "
                       "program owns; expected a new layout, this state's own or its program's\n");
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseMemberCount(L, "axb.ProgramState:setSharedVertexLayout", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// - No Lua value converts to a texture descriptor: after the conversions of its count the
//   row raises its invalid-arguments text, and the texture is never touched.
int lua_ax_backend_TextureBackend_updateTextureDescriptor(lua_State* L)
{
    try
    {
        axlua_checkself(L, "axb.TextureBackend", "lua_ax_backend_TextureBackend_updateTextureDescriptor");
        const int argc = lua_gettop(L) - 1;
        if (argc == 1 || argc == 2)
        {
            if (argc == 2)
            {
                int32_t index = 0;
                (void)luaval_to_int32(L, 3, &index, "axb.TextureBackend:updateTextureDescriptor");
            }
            axbind::raiseInvalidArguments(L, "lua_ax_backend_TextureBackend_updateTextureDescriptor");
        }
        axbind::raiseMemberCount(L, "axb.TextureBackend:updateTextureDescriptor", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// - Face data is a raw memory block, which no Lua value converts to: the face (and the index
//   of the three-argument form) is converted, then the invalid-arguments text is raised.
int lua_ax_backend_TextureCubemapBackend_updateFaceData(lua_State* L)
{
    try
    {
        axlua_checkself(L, "axb.TextureCubemapBackend",
                        "lua_ax_backend_TextureCubemapBackend_updateFaceData");
        const int argc = lua_gettop(L) - 1;
        if (argc == 2 || argc == 3)
        {
            int32_t face = 0;
            int32_t index = 0;
            (void)luaval_to_int32(L, 2, &face, "axb.TextureCubemapBackend:updateFaceData");
            if (argc == 3)
                (void)luaval_to_int32(L, 4, &index, "axb.TextureCubemapBackend:updateFaceData");
            axbind::raiseInvalidArguments(L, "lua_ax_backend_TextureCubemapBackend_updateFaceData");
        }
        axbind::raiseMemberCount(L, "axb.TextureCubemapBackend:updateFaceData", argc, 2);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// - A program whose compile or link failed has OpenGL name 0: it is released and the script
//   gets nil. Any other program comes with the caller's reference, so it is autoreleased:
//   it lives through the frame unless a script retains it.
int lua_ax_backend_DriverBase_newProgram(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<ax::backend::DriverBase*>(
            axlua_checkself(L, "axb.DriverBase", "lua_ax_backend_DriverBase_newProgram"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 2)
        {
            std::string_view vertexShader;
            std::string_view fragmentShader;
            bool ok = luaval_to_std_string_view(L, 2, &vertexShader, "axb.DriverBase:newProgram");
            ok = luaval_to_std_string_view(L, 3, &fragmentShader, "axb.DriverBase:newProgram") && ok;
            if (!ok)
                axbind::raiseInvalidArguments(L, "lua_ax_backend_DriverBase_newProgram");
            ax::backend::Program* program = cobj->newProgram(vertexShader, fragmentShader);
            if (auto* gl = dynamic_cast<ax::backend::ProgramGL*>(program);
                gl != nullptr && gl->getHandler() == 0)
            {
                program->release();
                program = nullptr;
            }
            if (program != nullptr)
                program->autorelease();
            axbind::pushObject(L, program, "axb.Program");
            return 1;
        }
        axbind::raiseMemberCount(L, "axb.DriverBase:newProgram", argc, 2);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// - The renderer keeps buffers, targets and programs of the driver: while the Director has
//   one, the driver stays (one log line) and the class table is returned. Otherwise the
//   boxes of the old driver turn null before it goes, so a kept box raises the receiver
//   text and the next getInstance gives a new box.
int lua_ax_backend_DriverBase_destroyInstance(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        if (argc == 0)
        {
            ax::Director* director = ax::getExistingDirector();
            if (director != nullptr && director->getRenderer() != nullptr)
            {
                AXLOGW("{}DriverBase: destroyInstance refused while the renderer uses the driver\n");
            }
            else
            {
                axlua_dropboxes(L, "axb.DriverBase");
                ax::backend::DriverBase::destroyInstance();
            }
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseStaticCount(L, "axb.DriverBase:destroyInstance", argc, 0);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// - The boxes of the old manager turn null before it goes, as the driver's do.
int lua_ax_backend_ProgramManager_destroyInstance(lua_State* L)
{
    try
    {
        const int argc = lua_gettop(L) - 1;
        if (argc == 0)
        {
            axlua_dropboxes(L, "axb.ProgramManager");
            ax::backend::ProgramManager::destroyInstance();
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseStaticCount(L, "axb.ProgramManager:destroyInstance", argc, 0);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
