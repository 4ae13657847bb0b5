/*
 * Lets Lua scripts draw with a material and fetch its render state, its techniques and a
 * technique's passes. Each binding checks the receiver in stack slot 1, counts the arguments above
 * it, converts them and calls the engine, then returns one value to the script. A wrong count or a
 * refused argument ends in a raise, and a C++ exception is turned into a Lua error. The two index
 * lookups share one conversion helper, so they treat large and fractional numbers alike.
 */
#include "engine/renderer/Material.h"
#include "engine/base/Mat4.h"
#include "engine/renderer/MeshCommand.h"
#include "engine/renderer/Pass.h"
#include "engine/renderer/RenderState.h"
#include "engine/renderer/Technique.h"
#include "engine/renderer/backend/Types.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/custom/CustomBindings.h"
#include "scripting/lua/LuaValueConversions.h"

#include "lua.h"

#include <cstdint>
#include <new>
#include <span>

// The material draws a list of mesh commands; a script can name only one, and only nil
// passes for "ax.MeshCommand", which the draw needs: the call raises its invalid-arguments
// text.
int lua_ax_base_Material_draw(lua_State* L)
{
    try
    {
        auto* cobj =
            static_cast<ax::Material*>(axlua_checkself(L, "ax.Material", "lua_ax_base_Material_draw"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 8)
        {
            bool ok = true;
            void* commandBox = nullptr;
            // Each conversion stands left of && so that it runs even after an earlier one failed;
            // with ok first, the rest would be skipped. Passing true makes nil fail here, while
            // the buffers pass false and take nil as a null pointer.
            ok = axbind::toObject(L, 2, "ax.MeshCommand", true, &commandBox) && ok;
            double globalZOrder = 0;
            ok = luaval_to_number(L, 3, &globalZOrder, "ax.Material:draw") && ok;
            void* vertexBox = nullptr;
            ok = axbind::toObject(L, 4, "axb.Buffer", false, &vertexBox) && ok;
            void* indexBox = nullptr;
            ok = axbind::toObject(L, 5, "axb.Buffer", false, &indexBox) && ok;
            int32_t primitive = 0;
            ok = luaval_to_int32(L, 6, &primitive, "ax.Material:draw") && ok;
            int32_t indexFormat = 0;
            ok = luaval_to_int32(L, 7, &indexFormat, "ax.Material:draw") && ok;
            uint32_t indexCount = 0;
            ok = luaval_to_uint32(L, 8, &indexCount, "ax.Material:draw") && ok;
            ax::Mat4 modelView;
            ok = luaval_to_mat4(L, 9, &modelView, "ax.Material:draw") && ok;
            if (!ok)
            {
                axbind::raiseInvalidArguments(L, "lua_ax_base_Material_draw");
            }
            cobj->draw(std::span<ax::MeshCommand>(static_cast<ax::MeshCommand*>(commandBox), 1),
                       static_cast<float>(globalZOrder), static_cast<ax::backend::Buffer*>(vertexBox),
                       static_cast<ax::backend::Buffer*>(indexBox),
                       static_cast<ax::backend::PrimitiveType>(primitive),
                       static_cast<ax::backend::IndexFormat>(indexFormat), indexCount, modelView);
            // Nine slots shrink to the receiver alone, which becomes the return value, so a script
            // can chain calls.
            lua_settop(L, 1);
            return 1;
        }
        axbind::raiseMemberCount(L, "ax.Material:draw", argc, 8);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    // lua_error does not return and may jump past C++ destructors, so it is called only once the
    // try block's locals and the caught exception are gone.
    return lua_error(L);
}

// The render state lives inside the material; it reaches Lua as the engine object it is.
int lua_ax_base_Material_getRenderState(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<ax::Material*>(
            axlua_checkself(L, "ax.Material", "lua_ax_base_Material_getRenderState"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 0)
        {
            // getRenderState returns a reference, so this takes the address of the material's own
            // state and pushes no copy.
            axbind::pushObject(L, &cobj->getRenderState(), "ax.RenderState");
            return 1;
        }
        axbind::raiseMemberCount(L, "ax.Material:getRenderState", argc, 0);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

namespace
{

// The index of a technique or pass: the frame keeps the low 32 bits of a number, which would
// make 2^32 or math.mininteger name element 0. A whole number goes to the engine as it is, so
// that one outside the list gives nil; any other number takes the frame's conversion.
bool materialBindingIndex(lua_State* L, const char* method, std::ptrdiff_t* index)
{
    int32_t low = 0;
    if (!luaval_to_long(L, 2, &low, method))
        return false;
    int whole = 0;
    // whole becomes 0 when the value has no integer form: 2.0 gives 2, while 2.5 falls back to
    // low. With a 64-bit ptrdiff_t, 4294967296 stays 4294967296 here although low holds 0.
    const lua_Integer value = lua_tointegerx(L, 2, &whole);
    *index = whole ? static_cast<std::ptrdiff_t>(value) : low;
    return true;
}

} // namespace

int lua_ax_base_Material_getTechniqueByIndex(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<ax::Material*>(
            axlua_checkself(L, "ax.Material", "lua_ax_base_Material_getTechniqueByIndex"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            std::ptrdiff_t index = 0;
            // A refused argument leaves index at 0, so the raise has to come before the lookup, or
            // the call would ask for element 0.
            if (!materialBindingIndex(L, "ax.Material:getTechniqueByIndex", &index))
                axbind::raiseInvalidArguments(L, "lua_ax_base_Material_getTechniqueByIndex");
            axbind::pushObject(L, cobj->getTechniqueByIndex(index), "ax.Technique");
            return 1;
        }
        axbind::raiseMemberCount(L, "ax.Material:getTechniqueByIndex", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}

// The receiver is a technique, such as one returned by getTechniqueByIndex; negative whole indices
// also reach the engine unchanged.
int lua_ax_base_Technique_getPassByIndex(lua_State* L)
{
    try
    {
        auto* cobj = static_cast<ax::Technique*>(
            axlua_checkself(L, "ax.Technique", "lua_ax_base_Technique_getPassByIndex"));
        const int argc = lua_gettop(L) - 1;
        if (argc == 1)
        {
            std::ptrdiff_t index = 0;
            if (!materialBindingIndex(L, "ax.Technique:getPassByIndex", &index))
                axbind::raiseInvalidArguments(L, "lua_ax_base_Technique_getPassByIndex");
            axbind::pushObject(L, cobj->getPassByIndex(index), "ax.Pass");
            return 1;
        }
        axbind::raiseMemberCount(L, "ax.Technique:getPassByIndex", argc, 1);
    }
    catch (const std::exception& error)
    {
        axbind::pushRowError(L, nullptr, error);
    }
    return lua_error(L);
}
