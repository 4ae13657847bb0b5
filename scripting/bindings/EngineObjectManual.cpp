// Engine objects whose methods take or return what the generated bindings cannot convert:
// out-parameters, byte strings, asynchronous callbacks, value objects that Lua owns, and
// overloads the generator cannot tell apart.
//
// - Receivers are checked first (the "invalid 'cobj'" text); getStringFromFile and
//   getDataFromFile, and the Application rows, do not use theirs.
// - addImageAsync references its handler until the callback has run once; newImage keeps
//   its handler referenced afterwards.
// - getDescendants hands out the batch node's own sprites: the batch node keeps them.
#include "engine/2d/Camera.h"
#include "engine/2d/PolygonInfo.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteBatchNode.h"
#include "engine/base/Data.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/GLView.h"
#include "engine/base/Geometry.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Touch.h"
#include "engine/base/UserDefault.h"
#include "engine/base/Vec3.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/RenderTexture.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Types.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaArrayWalk.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"

#include "lauxlib.h"

#include <cstdint>
#include <string>
#include <vector>

namespace
{

using axmanual::CountText;
using axmanual::raiseCount;

// Sprites and polygons

int spriteManualCreate(lua_State* L)
{
    // Slot 1 holds the receiver, so argc counts only the script's own arguments:
    // ax.Sprite:create("a.png") has lua_gettop 2 and argc 1. The overload is chosen by argc first
    // and by argument type second, and a call that fits none falls through to raiseCount at the
    // end. Control must not come back from raiseCount, because no return statement follows it.
    const int argc = lua_gettop(L) - 1;
    if (argc == 0)
    {
        axbind::pushObject(L, ax::Sprite::create(), "ax.Sprite");
        return 1;
    }
    if (argc == 1)
    {
        std::string name;
        // A nil name skips the conversion and leaves name empty; the call still goes to the
        // overload that takes a name, not to the one without arguments. The string test runs
        // before the polygon test, so a value that converts to a string is not tried as a
        // PolygonInfo.
        if (lua_isnil(L, 2) || luaval_to_std_string(L, 2, &name))
        {
            axbind::pushObject(L, ax::Sprite::create(name), "ax.Sprite");
            return 1;
        }
        axlua_Error err;
        if (axlua_isusertype(L, 2, "ax.PolygonInfo", 0, &err))
        {
            auto* info = static_cast<ax::PolygonInfo*>(axlua_tousertype(L, 2, nullptr));
            // The pointer is dereferenced next, so a null one has to drop through to the error at
            // the end.
            if (info != nullptr)
            {
                axbind::pushObject(L, ax::Sprite::create(*info), "ax.Sprite");
                return 1;
            }
        }
    }
    if (argc == 2)
    {
        std::string name;
        ax::Rect rect;
        // Both values have to convert; if either does not, the call ends in the same error as a
        // wrong count.
        if (luaval_to_std_string(L, 2, &name) && luaval_to_rect(L, 3, &rect))
        {
            axbind::pushObject(L, ax::Sprite::create(name, rect), "ax.Sprite");
            return 1;
        }
    }
    raiseCount(L, CountText::W4, "ax.Sprite:create", argc, 2);
}

// Fetches the PolygonInfo at slot 2 for initWithPolygon and setPolygonInfo. The result is never
// null, so both callers dereference it unchecked; that relies on raiseInvalidArguments not
// returning. Nil is refused by a test of its own, so the outcome does not depend on how the type
// check treats nil.
ax::PolygonInfo* spriteManualPolygonArgument(lua_State* L, const char* function)
{
    axlua_Error err;
    if (!axlua_isusertype(L, 2, "ax.PolygonInfo", 0, &err) || lua_isnil(L, 2))
        axbind::raiseInvalidArguments(L, function);
    auto* info = static_cast<ax::PolygonInfo*>(axlua_tousertype(L, 2, nullptr));
    if (info == nullptr)
        axbind::raiseInvalidArguments(L, function);
    return info;
}

int spriteManualInitWithPolygon(lua_State* L)
{
    auto* sprite = static_cast<ax::Sprite*>(axlua_checkself(L, "ax.Sprite", "axlua_Sprite_initWithPolygon"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        raiseCount(L, CountText::W1, "ax.Sprite:initWithPolygon", argc, 1);
    ax::PolygonInfo* info = spriteManualPolygonArgument(L, "axlua_Sprite_initWithPolygon");
    // A failed init does not raise: the script gets false and has to look at the result.
    lua_pushboolean(L, sprite->initWithPolygon(*info));
    return 1;
}

int spriteManualSetPolygonInfo(lua_State* L)
{
    auto* sprite = static_cast<ax::Sprite*>(axlua_checkself(L, "ax.Sprite", "axlua_Sprite_setPolygonInfo"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        raiseCount(L, CountText::W1, "ax.Sprite:setPolygonInfo", argc, 1);
    ax::PolygonInfo* info = spriteManualPolygonArgument(L, "axlua_Sprite_setPolygonInfo");
    sprite->setPolygonInfo(*info);
    // Cutting the stack to slot 1 leaves the receiver on top as the single result, so the script
    // can chain calls on the sprite.
    lua_settop(L, 1);
    return 1;
}

ax::PolygonInfo* polygonInfoManualSelf(lua_State* L, const char* function)
{
    return static_cast<ax::PolygonInfo*>(axlua_checkself(L, "ax.PolygonInfo", function));
}

int polygonInfoManualGetRect(lua_State* L)
{
    rect_to_luaval(L, polygonInfoManualSelf(L, "axlua_PolygonInfo_getrect")->getRect());
    return 1;
}

int polygonInfoManualSetRect(lua_State* L)
{
    ax::PolygonInfo* info = polygonInfoManualSelf(L, "axlua_PolygonInfo_setrect");
    ax::Rect rect;
    // A value that is not a rectangle stores a default one instead of raising. The reset also
    // discards whatever the failed conversion may have written to rect.
    if (!luaval_to_rect(L, 2, &rect))
        rect = ax::Rect();
    info->setRect(rect);
    return 0;
}

int polygonInfoManualGetFilename(lua_State* L)
{
    const std::string& name = polygonInfoManualSelf(L, "axlua_PolygonInfo_getfilename")->getFilename();
    // Pushed with its explicit length, so a name that contains a zero byte is not cut short.
    lua_pushlstring(L, name.data(), name.size());
    return 1;
}

int polygonInfoManualSetFilename(lua_State* L)
{
    ax::PolygonInfo* info = polygonInfoManualSelf(L, "axlua_PolygonInfo_setfilename");
    std::string name;
    // As with rect, a value that does not convert is stored as the empty value, not reported as an
    // error.
    if (!luaval_to_std_string(L, 2, &name))
        name.clear();
    info->setFilename(name);
    return 0;
}

// Collector for the PolygonInfo objects that Lua owns, installed by registerPolygonInfoManual. The
// cast gives delete the concrete type, so the right destructor runs; a null pointer would be
// harmless to delete. An object that C++ still owns must not get here, or it would be freed twice.
int polygonInfoManualCollect(lua_State* L)
{
    delete static_cast<ax::PolygonInfo*>(axbind::collectedObject(L));
    return 0;
}

// Files and defaults

std::string fileUtilsManualPath(lua_State* L, const char* name)
{
    const int argc = lua_gettop(L) - 1;
    // The type is compared exactly because lua_isstring would also accept a number. A path of the
    // wrong type raises the same error as a wrong count.
    if (argc != 1 || lua_type(L, 2) != LUA_TSTRING)
        raiseCount(L, CountText::W2, name, argc, 1);
    size_t length = 0;
    const char* chars = lua_tolstring(L, 2, &length);
    // The copy keeps the full length, including zero bytes, and no longer depends on the Lua
    // string staying on the stack.
    return std::string(chars, length);
}

int fileUtilsManualGetStringFromFile(lua_State* L)
{
    const std::string path = fileUtilsManualPath(L, "ax.FileUtils:getStringFromFile");
    const std::string text = ax::FileUtils::getInstance()->getStringFromFile(path);
    // The bytes go out with their length, so binary content survives. Unlike getDataFromFile, this
    // pushes a string whatever the engine returned, so the script cannot test for nil here.
    lua_pushlstring(L, text.data(), text.size());
    return 1;
}

int fileUtilsManualGetDataFromFile(lua_State* L)
{
    const std::string path = fileUtilsManualPath(L, "ax.FileUtils:getDataFromFile");
    const ax::Data data = ax::FileUtils::getInstance()->getDataFromFile(path);
    // Null data becomes nil, which lets the script tell it from content. lua_pushlstring copies
    // the bytes, so data may be destroyed when the function returns.
    if (data.isNull())
        lua_pushnil(L);
    else
        lua_pushlstring(L, reinterpret_cast<const char*>(data.getBytes()),
                        static_cast<size_t>(data.getSize()));
    return 1;
}

int userDefaultManualGetInstance(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        raiseCount(L, CountText::W2, "ax.UserDefault:getInstance", argc, 0);
    axlua_pushusertype(L, ax::UserDefault::getInstance(), "ax.UserDefault");
    return 1;
}

// Textures, rendering and programs

int texture2DManualSetTexParameters(lua_State* L)
{
    auto* texture =
        static_cast<ax::Texture2D*>(axlua_checkself(L, "ax.Texture2D", "axlua_Texture2D_setTexParameters"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 4)
        luaL_error(
            L, "'setTexParameters' function of Texture2D wrong number of arguments: %d, was expecting %d\n",
            argc, 4);
    // The script passes the magnification filter first, then the minification filter, then the s
    // and t address modes. The casts map nothing, so each number must already be the value of the
    // matching backend enum; renumbering those enums would change what existing scripts mean.
    ax::backend::SamplerDescriptor sampler;
    sampler.magFilter =
        static_cast<ax::backend::SamplerFilter>(axmanual::truncateToInt(axlua_tonumber(L, 2, 0)));
    sampler.minFilter =
        static_cast<ax::backend::SamplerFilter>(axmanual::truncateToInt(axlua_tonumber(L, 3, 0)));
    sampler.sAddressMode =
        static_cast<ax::backend::SamplerAddressMode>(axmanual::truncateToInt(axlua_tonumber(L, 4, 0)));
    sampler.tAddressMode =
        static_cast<ax::backend::SamplerAddressMode>(axmanual::truncateToInt(axlua_tonumber(L, 5, 0)));
    texture->setTexParameters(sampler);
    return 0;
}

int textureCacheManualAddImageAsync(lua_State* L)
{
    auto* cache = static_cast<ax::TextureCache*>(
        axlua_checkself(L, "ax.TextureCache", "axlua_TextureCache_addImageAsync"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        luaL_error(L, "%s function of TextureCache has wrong number of arguments: %d, was expecting %d\n",
                   "ax.TextureCache:addImageAsync", argc, 2);
    size_t length = 0;
    const char* chars = lua_tolstring(L, 2, &length);
    // lua_tolstring gives null for anything that is neither a string nor a number. This check
    // comes before the handler is referenced, so raising here leaves no reference behind.
    if (chars == nullptr)
        axbind::raiseInvalidArguments(L, "axlua_TextureCache_addImageAsync");
    // A result of 0 means that no function was referenced; the call then ends quietly and no load
    // is started.
    const int handler = axluafix_ref_function(L, 3, 0);
    if (handler == 0)
        return 0;
    // The callback can run after this binding has returned, so it captures only the handler
    // number. It must not capture L, which may be a coroutine that has been collected by then; the
    // stack is looked up afresh instead.
    cache->addImageAsync(std::string_view(chars, length),
                         [handler](ax::Texture2D* texture)
                         {
                             if (ax::LuaStack* stack = axmanual::luaStack("ax.TextureCache:addImageAsync"))
                             {
                                 stack->pushObject(texture, "ax.Texture2D");
                                 axmanual::callHandler("ax.TextureCache:addImageAsync", handler, 1);
                             }
                             // Placed outside the if, so the reference is dropped even when there
                             // is no Lua stack to call into. From here on the handler number must
                             // not be used again.
                             axmanual::releaseHandler(handler);
                         });
    return 0;
}

int renderTextureManualNewImage(lua_State* L)
{
    auto* target = static_cast<ax::RenderTexture*>(
        axlua_checkself(L, "ax.RenderTexture", "axlua_RenderTexture_newImage"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 1 && argc != 2)
        raiseCount(L, CountText::W1, "ax.RenderTexture:newImage", argc, 2);
    // The handler is the first script argument and the eager flag the optional second, at slot 3.
    // Without a function there is nobody to receive the image, so nothing is requested.
    const int handler = axluafix_ref_function(L, 2, 0);
    if (handler == 0)
        return 0;
    // The engine's second parameter asks for an eager read; false reads through the
    // renderer, rows top first.
    const bool eager = axlua_toboolean(L, 3, 0) != 0;
    target->newImage(
        [handler](ax::RefPtr<ax::Image> image)
        {
            if (ax::LuaStack* stack = axmanual::luaStack("ax.RenderTexture:newImage"))
            {
                // The RefPtr parameter keeps the image alive at least until the handler has
                // returned.
                stack->pushObject(image.get(), "ax.Image");
                axmanual::callHandler("ax.RenderTexture:newImage", handler, 1);
            }
        },
        eager);
    return 0;
}

int spriteBatchNodeManualGetDescendants(lua_State* L)
{
    auto* batch = static_cast<ax::SpriteBatchNode*>(
        axlua_checkself(L, "ax.SpriteBatchNode", "axlua_SpriteBatchNode_getDescendants"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        raiseCount(L, CountText::W1, "ax.SpriteBatchNode:getDescendants", argc, 0);
    lua_newtable(L);
    lua_Integer key = 1;
    // The key advances only when a sprite is stored, so skipped nulls leave no holes: sprite A,
    // null, sprite B becomes [1] = A, [2] = B, and the # operator gives 2. Each pushObject must
    // leave exactly one value, which lua_rawseti pops, so the table is back on top for the next
    // round.
    for (ax::Sprite* sprite : batch->getDescendants())
    {
        if (sprite == nullptr)
            continue;
        axbind::pushObject(L, sprite, "ax.Sprite");
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

int programStateManualSetUniform(lua_State* L)
{
    auto* state = static_cast<ax::backend::ProgramState*>(
        axlua_checkself(L, "axb.ProgramState", "axlua_ProgramState_setUniform"));
    const int argc = lua_gettop(L) - 1;
    // A wrong count is ignored here without an error, unlike an unreadable location table or a
    // value that is not a table, which raise below.
    if (argc != 2)
        return 0;
    ax::backend::UniformLocation location;
    bool readable = true;
    // A string or a number is taken as a uniform name and looked up in the program state; a table
    // is read as the location itself, which saves the lookup.
    const int kind = lua_type(L, 2);
    if (kind == LUA_TSTRING || kind == LUA_TNUMBER)
    {
        size_t length = 0;
        const char* chars = lua_tolstring(L, 2, &length);
        location = state->getUniformLocation(std::string_view(chars, length));
    }
    else if (kind == LUA_TTABLE)
        readable = luaval_to_uniformlocation(L, 2, &location);
    if (!readable || !lua_istable(L, 3))
        luaL_error(L, "axlua_ProgramState_setUniform argument invalidate");
    // The bytes grow as they are read, a missing element as 0, up to the table's last own
    // element (a table with holes reaches at most 2^24).
    std::vector<uint8_t> bytes;
    const bool read = axlist::walkArrayWithHoles(
        L, 3, lua_Unsigned{1} << 24,
        [&](int at)
        {
            // Integers are read directly because a detour through a double would lose low bits
            // above 2^53, and the low bits are the ones kept. A missing element is no integer and
            // reads as 0 through lua_tonumber.
            const lua_Integer value =
                lua_isinteger(L, at) ? lua_tointeger(L, at) : axmanual::truncateToInt(lua_tonumber(L, at));
            // Only the low eight bits count: 300 is stored as 44 and -1 as 255.
            bytes.push_back(static_cast<uint8_t>(value & 0xff));
        });
    // The limit is written as an int here because luaL_error's %d takes one; it prints 16777216.
    // It must stay equal to the limit passed to the walk above.
    if (!read)
        luaL_error(L, "axlua_ProgramState_setUniform: a list with holes whose elements reach past index %d",
                   1 << 24);
    state->setUniform(location, bytes.data(), bytes.size());
    return 0;
}

int programStateManualGetUniformLocation(lua_State* L)
{
    auto* state = static_cast<ax::backend::ProgramState*>(
        axlua_checkself(L, "axb.ProgramState", "axlua_ProgramState_getUniformLocation"));
    const int argc = lua_gettop(L) - 1;
    // With no argument the type is LUA_TNONE, so reading it before the count is checked does no
    // harm. A number is accepted as a name, as in setUniform, and lua_tolstring turns it into a
    // string in place.
    const int kind = lua_type(L, 2);
    if (argc != 1 || (kind != LUA_TSTRING && kind != LUA_TNUMBER))
        raiseCount(L, CountText::W1, "axb.ProgramState:getUniformLocation", argc, 1);
    size_t length = 0;
    const char* chars = lua_tolstring(L, 2, &length);
    uniformlocation_to_luaval(L, state->getUniformLocation(std::string_view(chars, length)));
    return 1;
}

// Cameras, views and the application

int cameraManualUnproject(lua_State* L)
{
    auto* camera = static_cast<ax::Camera*>(axlua_checkself(L, "ax.Camera", "axlua_Camera_unproject"));
    const int argc = lua_gettop(L) - 1;
    if (argc == 1)
    {
        ax::Vec3 point;
        // This form raises when the point does not convert, whereas the form with three arguments
        // returns nothing.
        if (!luaval_to_vec3(L, 2, &point))
            axbind::raiseInvalidArguments(L, "axlua_Camera_unproject");
        vec3_to_luaval(L, camera->unproject(point));
        return 1;
    }
    if (argc == 3)
    {
        ax::Size viewport;
        ax::Vec3 source;
        // The third argument only gives the destination its initial value, yet it still has to
        // convert. The result is handed back as a return value, not written into the script's own
        // table.
        ax::Vec3 destination;
        if (!luaval_to_size(L, 2, &viewport) || !luaval_to_vec3(L, 3, &source) ||
            !luaval_to_vec3(L, 4, &destination))
            return 0;
        camera->unproject(viewport, &source, &destination);
        vec3_to_luaval(L, destination);
        return 1;
    }
    raiseCount(L, CountText::W1, "ax.Camera:unproject", argc, 3);
}

int glViewManualGetAllTouches(lua_State* L)
{
    auto* view = static_cast<ax::GLView*>(axlua_checkself(L, "ax.GLView", "axlua_GLView_getAllTouches"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        raiseCount(L, CountText::W1, "ax.GLView:getAllTouches", argc, 0);
    lua_newtable(L);
    lua_Integer key = 1;
    // Packed in the same way as the sprites of getDescendants: null touches are skipped without
    // using up a key.
    for (ax::Touch* touch : view->getAllTouches())
    {
        if (touch == nullptr)
            continue;
        axbind::pushObject(L, touch, "ax.Touch");
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

int applicationManualIsIOS64bit(lua_State* L)
{
    // The count assumes the colon syntax. Called with a dot and no arguments, lua_gettop is 0 and
    // argc is -1, which raises.
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        raiseCount(L, CountText::W1, "ax.Application:isIOS64bit", argc, 0);
    // The answer is a constant false on every platform; nothing is asked of the device.
    lua_pushboolean(L, 0);
    return 1;
}

int applicationManualIs64BitMobileDevice(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        raiseCount(L, CountText::W1, "ax.Application:is64BitMobileDevice", argc, 0);
    lua_pushboolean(L, 0);
    return 1;
}

} // namespace

namespace axmanual
{

void registerSpriteManual(lua_State* L)
{
    addFunctions(L, "ax.Sprite",
                 {
                     {"initWithPolygon", axrow::guarded<spriteManualInitWithPolygon>},
                     {"setPolygonInfo", axrow::guarded<spriteManualSetPolygonInfo>},
                     {"create", axrow::guarded<spriteManualCreate>},
                 });
}

void registerFileUtilsManual(lua_State* L)
{
    addFunctions(L, "ax.FileUtils",
                 {
                     {"getStringFromFile", axrow::guarded<fileUtilsManualGetStringFromFile>},
                     {"getDataFromFile", axrow::guarded<fileUtilsManualGetDataFromFile>},
                 });
}

void registerUserDefaultManual(lua_State* L)
{
    addFunctions(L, "ax.UserDefault", {{"getInstance", axrow::guarded<userDefaultManualGetInstance>}});
}

void registerTexture2DManual(lua_State* L)
{
    addFunctions(L, "ax.Texture2D", {{"setTexParameters", axrow::guarded<texture2DManualSetTexParameters>}});
}

void registerSpriteBatchNodeManual(lua_State* L)
{
    addFunctions(L, "ax.SpriteBatchNode",
                 {{"getDescendants", axrow::guarded<spriteBatchNodeManualGetDescendants>}});
}

void registerProgramStateManual(lua_State* L)
{
    // The class name has to match the one the rows pass to axlua_checkself, here with the prefix
    // axb instead of ax.
    addFunctions(L, "axb.ProgramState",
                 {
                     {"setUniform", axrow::guarded<programStateManualSetUniform>},
                     {"getUniformLocation", axrow::guarded<programStateManualGetUniformLocation>},
                 });
}

void registerApplicationManual(lua_State* L)
{
    addFunctions(L, "ax.Application",
                 {
                     {"isIOS64bit", axrow::guarded<applicationManualIsIOS64bit>},
                     {"is64BitMobileDevice", axrow::guarded<applicationManualIs64BitMobileDevice>},
                 });
}

void registerTextureCacheManual(lua_State* L)
{
    addFunctions(L, "ax.TextureCache", {{"addImageAsync", axrow::guarded<textureCacheManualAddImageAsync>}});
}

void registerGLViewManual(lua_State* L)
{
    addFunctions(L, "ax.GLView", {{"getAllTouches", axrow::guarded<glViewManualGetAllTouches>}});
}

void registerCameraManual(lua_State* L)
{
    addFunctions(L, "ax.Camera", {{"unproject", axrow::guarded<cameraManualUnproject>}});
}

void registerPolygonInfoManual(lua_State* L)
{
    // PolygonInfo gets fields, not methods: a script reads and assigns info.rect and
    // info.filename. The class table must already be in the registry; if a lookup does not find a
    // table, its part is skipped without an error.
    lua_pushliteral(L, "ax.PolygonInfo");
    lua_rawget(L, LUA_REGISTRYINDEX);
    if (lua_istable(L, -1))
    {
        // axlua_variable adds to the table on top of the stack, so nothing may be pushed between
        // the lookup and these calls.
        axlua_variable(L, "rect", axrow::guarded<polygonInfoManualGetRect>,
                       axrow::guarded<polygonInfoManualSetRect>);
        axlua_variable(L, "filename", axrow::guarded<polygonInfoManualGetFilename>,
                       axrow::guarded<polygonInfoManualSetFilename>);
    }
    // The lookup leaves one value even when it finds nil, so the pop stands outside the if.
    lua_pop(L, 1);
    // The collector goes where a plain read of the registry finds the class table.
    lua_getfield(L, LUA_REGISTRYINDEX, "ax.PolygonInfo");
    // This lookup can honour a metatable on the registry, while the raw one above cannot, so the
    // two may find different tables.
    if (lua_istable(L, -1))
    {
        lua_pushliteral(L, ".collector");
        // Pushed as a bare C function, without the axrow::guarded wrapper that the script-facing
        // functions get.
        lua_pushcfunction(L, polygonInfoManualCollect);
        // The key and the function lie above the class table, which puts the table at -3; the raw
        // write bypasses any __newindex of the class.
        lua_rawset(L, -3);
    }
    lua_pop(L, 1);
}

void registerRenderTextureManual(lua_State* L)
{
    addFunctions(L, "ax.RenderTexture", {{"newImage", axrow::guarded<renderTextureManualNewImage>}});
}

} // namespace axmanual
