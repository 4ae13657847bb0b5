// The module ax.utils. Its functions are called with the method syntax on the module
// table, so their arguments start at stack index 2; findChild alone reads from index 1.
// They raise nothing of their own: bad input gives the neutral result.
#include "engine/2d/Node.h"
#include "engine/base/Data.h"
#include "engine/base/Geometry.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Utils.h"
#include "engine/renderer/Image.h"
#include "scripting/bindings/AxBaseManual.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"

#include <cstring>
#include <string>
#include <string_view>

namespace
{

// Piece size in bytes for getFileMD5Hash when the script gives none that is usable.
constexpr int kUtilsManualReadSize = 4096;

// A string argument up to its first zero byte; empty for anything that is not a string.
std::string_view utilsManualText(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TSTRING)
        return {};
    // The view points into Lua's own string and holds only while that argument stays on the stack.
    // The length stops at the first zero byte: "ab\0c" gives 2.
    const char* chars = lua_tostring(L, index);
    return std::string_view(chars, std::strlen(chars));
}

// A string argument of its full length; empty for anything that is not a string.
std::string utilsManualFullText(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TSTRING)
        return {};
    size_t length = 0;
    // Copied with the length Lua reports, so zero bytes inside survive and the result no longer
    // depends on the stack.
    const char* chars = lua_tolstring(L, index, &length);
    return std::string(chars, length);
}

ax::Node* utilsManualNode(lua_State* L, int index)
{
    void* object = nullptr;
    // Only userdata gets as far as the class check, so nil, tables and numbers all come back as
    // null.
    if (lua_type(L, index) != LUA_TUSERDATA || !axbind::toObject(L, index, "ax.Node", true, &object))
        return nullptr;
    return static_cast<ax::Node*>(object);
}

int utilsManualCaptureNode(lua_State* L)
{
    ax::Node* node = utilsManualNode(L, 2);
    if (node == nullptr)
        return 0;
    const int handler = axluafix_ref_function(L, 3, 0);
    if (handler == 0)
        return 0;
    const auto scale = static_cast<float>(axlua_tonumber(L, 4, 1.0));
    // The callback keeps the handler id and no Lua state; it asks for the stack when it runs, as
    // the engine may have changed by then.
    ax::utils::captureNode(
        node,
        [handler](ax::RefPtr<ax::Image> image)
        {
            if (ax::LuaStack* stack = axmanual::luaStack("ax.utils.captureNode"))
            {
                stack->pushObject(image.get(), "ax.Image");
                axmanual::callHandler("ax.utils.captureNode", handler, 1);
            }
            // Outside the stack check, so the id goes even when the function could not be called.
            // One capture means one call: the id must not be used after this.
            axmanual::releaseHandler(handler);
        },
        scale);
    return 0;
}

int utilsManualCaptureScreen(lua_State* L)
{
    // Without a function there is nobody to report to, and no capture is started.
    const int handler = axluafix_ref_function(L, 2, 0);
    if (handler == 0)
        return 0;
    const std::string fileName = utilsManualFullText(L, 3);
    ax::utils::captureScreen(
        [handler](bool succeeded, std::string_view path)
        {
            if (ax::LuaStack* stack = axmanual::luaStack("ax.utils.captureScreen"))
            {
                lua_State* state = stack->getLuaState();
                lua_pushboolean(state, succeeded);
                // Pushed by length because a string_view need not end in a zero byte. The script
                // receives the success flag first, then the path.
                lua_pushlstring(state, path.data(), path.size());
                axmanual::callHandler("ax.utils.captureScreen", handler, 2);
            }
            axmanual::releaseHandler(handler);
        },
        fileName);
    return 0;
}

int utilsManualFindChildren(lua_State* L)
{
    ax::Node* node = utilsManualNode(L, 2);
    const std::string name = utilsManualFullText(L, 3);
    // Created before the node check so that a bad node gives an empty table, which a script can
    // loop over without testing for nil.
    lua_newtable(L);
    if (node == nullptr)
        return 1;
    lua_Integer key = 1;
    for (ax::Node* child : ax::utils::findChildren(*node, name))
    {
        if (child == nullptr)
            continue;
        axbind::pushObject(L, child, "ax.Node");
        // key advances only when a child is stored, so the list has no holes: three results with a
        // null in the middle take keys 1 and 2.
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

int utilsManualFindChild(lua_State* L)
{
    ax::Node* node = utilsManualNode(L, 1);
    const std::string name = utilsManualFullText(L, 2);
    // A missing node or an empty name gives nil without a search; findChildren, in contrast,
    // passes an empty name on.
    if (node == nullptr || name.empty())
    {
        lua_pushnil(L);
        return 1;
    }
    axbind::pushObject(L, ax::utils::findChild(node, name), "ax.Node");
    return 1;
}

int utilsManualGettime(lua_State* L)
{
    lua_pushnumber(L, ax::utils::gettime());
    return 1;
}

int utilsManualGetTimeInMilliseconds(lua_State* L)
{
    lua_pushnumber(L, static_cast<lua_Number>(ax::utils::getTimeInMilliseconds()));
    return 1;
}

int utilsManualGetStringMD5Hash(lua_State* L)
{
    const std::string digest = ax::utils::getStringMD5Hash(utilsManualText(L, 2));
    lua_pushlstring(L, digest.data(), digest.size());
    return 1;
}

int utilsManualGetFileMD5Hash(lua_State* L)
{
    const std::string_view path = utilsManualText(L, 2);
    // Missing or non-numeric sizes count as 0, and fractions are cut: 2.9 reads 2 bytes at a time,
    // while 0.5 becomes 0 and so 4096.
    int chunk = axmanual::truncateToInt(lua_type(L, 3) == LUA_TNUMBER ? lua_tonumber(L, 3) : 0);
    // Pieces of 0 bytes would digest nothing and answer the digest of empty input for every
    // file: the default size reads the whole content.
    if (chunk == 0)
        chunk = kUtilsManualReadSize;
    const std::string digest = ax::utils::getFileMD5Hash(path, chunk);
    lua_pushlstring(L, digest.data(), digest.size());
    return 1;
}

// The input ends at its first zero byte, as in getStringMD5Hash; bytes after it are not encoded.
int utilsManualBase64Encode(lua_State* L)
{
    const std::string encoded = ax::utils::base64Encode(utilsManualText(L, 2));
    lua_pushlstring(L, encoded.data(), encoded.size());
    return 1;
}

int utilsManualBase64Decode(lua_State* L)
{
    const ax::Data decoded = ax::utils::base64Decode(utilsManualText(L, 2));
    // Null data becomes an empty string, so the script gets a string in either case. Other data is
    // pushed by size, which keeps zero bytes in the decoded content.
    if (decoded.isNull())
        lua_pushliteral(L, "");
    else
        lua_pushlstring(L, reinterpret_cast<const char*>(decoded.getBytes()), decoded.getSize());
    return 1;
}

int utilsManualGetCascadeBoundingBox(lua_State* L)
{
    ax::Node* node = utilsManualNode(L, 2);
    // For anything that is not a node the script still gets a rectangle table, made from a default
    // Rect.
    rect_to_luaval(L, node != nullptr ? ax::utils::getCascadeBoundingBox(node) : ax::Rect());
    return 1;
}

} // namespace

int register_ax_utils_manual(lua_State* L)
{
    if (L == nullptr)
        return 0;
    axlua_open(L);
    axlua_module(L, nullptr, 0);
    axlua_beginmodule(L, nullptr);
    axlua_module(L, "ax", 0);
    axlua_beginmodule(L, "ax");
    // utils is created inside ax while ax is open, so the functions below land in ax.utils. The
    // three endmodule calls close utils, ax and the global table in that order.
    axlua_module(L, "utils", 0);
    axlua_beginmodule(L, "utils");
    axlua_function(L, "captureNode", axrow::guarded<utilsManualCaptureNode>);
    axlua_function(L, "captureScreen", axrow::guarded<utilsManualCaptureScreen>);
    axlua_function(L, "findChildren", axrow::guarded<utilsManualFindChildren>);
    axlua_function(L, "findChild", axrow::guarded<utilsManualFindChild>);
    axlua_function(L, "gettime", axrow::guarded<utilsManualGettime>);
    axlua_function(L, "getTimeInMilliseconds", axrow::guarded<utilsManualGetTimeInMilliseconds>);
    axlua_function(L, "getStringMD5Hash", axrow::guarded<utilsManualGetStringMD5Hash>);
    axlua_function(L, "getFileMD5Hash", axrow::guarded<utilsManualGetFileMD5Hash>);
    axlua_function(L, "base64Encode", axrow::guarded<utilsManualBase64Encode>);
    axlua_function(L, "base64Decode", axrow::guarded<utilsManualBase64Decode>);
    axlua_function(L, "getCascadeBoundingBox", axrow::guarded<utilsManualGetCascadeBoundingBox>);
    axlua_endmodule(L);
    axlua_endmodule(L);
    axlua_endmodule(L);
    return 0;
}
