#include "scripting/shell/AppLuaFunctions.h"

#include "engine/2d/Node.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/renderer/RenderTexture.h"
#include "engine/renderer/Renderer.h"
#include "game/resources/CloudUrlSigner.h"
#include "game/shell/CrashReporter.h"
#include "game/shell/CrashUpload.h"
#include "game/shell/Md5.h"
#include "game/shell/StaticList.h"
#include "game/world/VKAtlasManager.h"
#include "scripting/bindings/game/GameModules.h"
#include "scripting/bindings/game/LuaVKSocketTCP.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/pb/LuaPb.h"
#include "scripting/lua/pb/LuaPbBuffer.h"
#include "scripting/lua/pb/LuaPbConv.h"
#include "scripting/lua/pb/LuaPbIo.h"
#include "scripting/lua/pb/LuaPbSlice.h"
#include "scripting/shell/ParseCustomUI.h"

#include "lauxlib.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

namespace
{

// A string argument, or "" when it is absent or neither a string nor a number.
std::string optionalTextApp(lua_State* L, int index)
{
    const int type = lua_type(L, index);
    if (type != LUA_TSTRING && type != LUA_TNUMBER)
        return {};
    return lua_tostring(L, index);
}

bool toInt32App(const std::string& digits, int& out)
{
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return error == std::errc() && end == digits.data() + digits.size();
}

int getReleaseTypeApp(lua_State* L)
{
    lua_pushinteger(L, 1);
    return 1;
}

int isGameTestModeApp(lua_State* L)
{
    lua_pushboolean(L, 0);
    return 1;
}

int getPromotionPlatformApp(lua_State* L)
{
    lua_pushinteger(L, 0);
    return 1;
}

int isWindowsDebugApp(lua_State* L)
{
    lua_pushboolean(L, 0);
    return 1;
}

int getMillisecondsApp(lua_State* L)
{
    struct timespec now
    {
    };
    ::clock_gettime(CLOCK_REALTIME, &now);
    lua_pushinteger(L, static_cast<lua_Integer>(now.tv_sec) * 1000 + now.tv_nsec / 1000000);
    return 1;
}

int getAppBuildTimeApp(lua_State* L)
{
    lua_pushstring(L, appBuildTime().c_str());
    return 1;
}

int printAtlasUseInfoApp(lua_State*)
{
    VKAtlasManager::GetInstance()->PrintUseInfo();
    return 0;
}

int createUrlApp(lua_State* L)
{
    const char* url = luaL_checkstring(L, 1);
    lua_pushstring(L, CloudUrlSigner::getInstance()->sign(url).c_str());
    return 1;
}

// Draws the node into a render texture of its content size and queues the save of that
// texture as a PNG under the writable folder; false for anything but a live node.
int captureNodeApp(lua_State* L)
{
    axlua_Error error{};
    ax::Node* node = nullptr;
    if (axlua_isusertype(L, 1, "ax.Node", 0, &error))
        node = static_cast<ax::Node*>(axlua_tousertype(L, 1, nullptr));
    if (!node)
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    const char* fileName = luaL_checkstring(L, 2);
    auto* director = ax::Director::getInstance();
    ax::Renderer* renderer = director ? director->getRenderer() : nullptr;
    if (!renderer)
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    const ax::Size size = node->getContentSize();
    ax::RenderTexture* texture =
        ax::RenderTexture::create(static_cast<int>(size.width), static_cast<int>(size.height),
                                  ax::backend::PixelFormat::RGBA8, ax::backend::PixelFormat::D24S8, false);
    if (!texture)
    {
        lua_pushboolean(L, 0);
        return 1;
    }
    // Kept until the queued save has run; the completion hands it to the autorelease pool.
    texture->retain();

    const ax::Vec2 position = node->getPosition();
    if (node->isIgnoreAnchorPointForPosition())
        node->setPosition(ax::Vec2(0, 0));
    else
        node->setPosition(
            ax::Vec2(node->getAnchorPoint().x * size.width, node->getAnchorPoint().y * size.height));
    texture->beginWithClear(0, 0, 0, 0);
    node->visit();
    texture->end();
    node->setPosition(position);
    renderer->render();

    const bool queued =
        texture->saveToFile(fileName, ax::RenderTexture::ImageFormat::PNG, true,
                            [](ax::RenderTexture* saved, std::string_view) { saved->autorelease(); });
    lua_pushboolean(L, queued);
    return 1;
}

int setCrashUserApp(lua_State* L)
{
    setCrashUser(optionalTextApp(L, 1), optionalTextApp(L, 2), optionalTextApp(L, 3));
    return 0;
}

int uploadCrashToCosApp(lua_State* L)
{
    const std::string local = optionalTextApp(L, 1);
    const std::string key = optionalTextApp(L, 2);
    lua_pushboolean(L, !local.empty() && !key.empty() && uploadCrashFile(local, key));
    return 1;
}

int flushCrashUploadsApp(lua_State* L)
{
    if (lua_type(L, 1) != LUA_TSTRING)
        return 0;
    const std::string folder = lua_tostring(L, 1);
    if (!folder.empty())
        flushCrashUploads(folder, crashUploadLabel());
    return 0;
}

int md5App(lua_State* L)
{
    size_t length = 0;
    const char* text = luaL_checklstring(L, 1, &length);
    Md5 md5;
    md5.fromString(std::string_view(text, length));
    lua_pushstring(L, md5.hexDigest().c_str());
    return 1;
}

int parseSuitInfoApp(lua_State* L)
{
    const char* fileName = luaL_checkstring(L, 1);
    const auto suits = parseSuitInfoFile(fileName);
    lua_createtable(L, 0, static_cast<int>(suits.size()));
    for (const auto& [item, indices] : suits)
    {
        lua_createtable(L, static_cast<int>(indices.size()), 0);
        for (size_t i = 0; i < indices.size(); ++i)
        {
            lua_pushinteger(L, indices[i]);
            lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
        }
        lua_setfield(L, -2, item.c_str());
    }
    return 1;
}

int downloadFileDataApp(lua_State* L)
{
    const char* url = luaL_checkstring(L, 1);
    const std::string body = httpGetText(url);
    lua_pushlstring(L, body.data(), body.size());
    return 1;
}

} // namespace

const std::string& appBuildTime()
{
    static const std::string text = []
    {
        static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        const char* date = __DATE__; // "Mmm dd yyyy"
        int month = 0;
        for (int i = 0; i < 12; ++i)
            if (std::strncmp(date, months[i], 3) == 0)
                month = i + 1;
        const int day = std::atoi(date + 4);
        const int year = std::atoi(date + 7);
        char buffer[128];
        std::snprintf(buffer, sizeof buffer, "build time:%d-%02d-%02d %s<rirezo4.0>", year, month, day,
                      __TIME__);
        return std::string(buffer);
    }();
    return text;
}

namespace
{

bool appSuitIsBlank(char c)
{
    // Space, tab, line feed, vertical tab, form feed and carriage return.
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool appSuitIsDigit(char c)
{
    return c >= '0' && c <= '9';
}

size_t appSuitSkipBlanks(std::string_view text, size_t at)
{
    while (at < text.size() && appSuitIsBlank(text[at]))
        ++at;
    return at;
}

size_t appSuitSkipDigits(std::string_view text, size_t at)
{
    while (at < text.size() && appSuitIsDigit(text[at]))
        ++at;
    return at;
}

// The first "Idx", blanks, "=", blanks and digits in the body: the digits, or empty.
std::string_view appSuitFindIndex(std::string_view body)
{
    for (size_t at = body.find("Idx"); at != std::string_view::npos; at = body.find("Idx", at + 1))
    {
        size_t next = appSuitSkipBlanks(body, at + 3);
        if (next >= body.size() || body[next] != '=')
            continue;
        const size_t digits = appSuitSkipBlanks(body, next + 1);
        const size_t end = appSuitSkipDigits(body, digits);
        if (end > digits)
            return body.substr(digits, end - digits);
    }
    return {};
}

// The first non-empty quoted list after "Kititems=": the list, or empty.
std::string_view appSuitFindItems(std::string_view body)
{
    constexpr std::string_view name = "Kititems=\"";
    for (size_t at = body.find(name); at != std::string_view::npos; at = body.find(name, at + 1))
    {
        const size_t start = at + name.size();
        if (start >= body.size() || body[start] == '"')
            continue;
        const size_t end = body.find('"', start);
        // No quote after this one means none after any later one either.
        if (end == std::string_view::npos)
            return {};
        return body.substr(start, end - start);
    }
    return {};
}

} // namespace

std::map<std::string, std::vector<int>> parseSuitInfoText(const std::string& text)
{
    // Entries are "[number]", blanks, "=", blanks, "{", then everything up to the next "}".
    // A plain scan: a pattern matcher recurses once per character of a long body.
    std::map<std::string, std::vector<int>> suits;
    const std::string_view all(text);
    size_t at = all.find('[');
    while (at != std::string_view::npos)
    {
        const size_t digits = at + 1;
        const size_t digitsEnd = appSuitSkipDigits(all, digits);
        size_t next = digitsEnd;
        bool entry = digitsEnd > digits && next < all.size() && all[next] == ']';
        if (entry)
        {
            next = appSuitSkipBlanks(all, next + 1);
            entry = next < all.size() && all[next] == '=';
        }
        if (entry)
        {
            next = appSuitSkipBlanks(all, next + 1);
            entry = next < all.size() && all[next] == '{' && next + 1 < all.size() && all[next + 1] != '}';
        }
        if (!entry)
        {
            at = all.find('[', at + 1);
            continue;
        }
        const size_t bodyStart = next + 1;
        const size_t close = all.find('}', bodyStart);
        // Without a closing brace no later entry can end either.
        if (close == std::string_view::npos)
            break;
        at = all.find('[', close + 1);
        int number = 0;
        int index = 0;
        if (!toInt32App(std::string(all.substr(digits, digitsEnd - digits)), number))
            continue;
        const std::string_view body = all.substr(bodyStart, close - bodyStart);
        const std::string_view indexDigits = appSuitFindIndex(body);
        if (indexDigits.empty() || !toInt32App(std::string(indexDigits), index))
            continue;
        const std::string_view list = appSuitFindItems(body);
        if (list.empty())
            continue;
        size_t start = 0;
        while (start <= list.size())
        {
            size_t end = list.find('|', start);
            if (end == std::string_view::npos)
                end = list.size();
            const std::string_view piece = list.substr(start, end - start);
            const size_t first = piece.find_first_not_of(" \t");
            const size_t last = piece.find_last_not_of(" \t");
            if (first != std::string_view::npos)
                suits[std::string(piece.substr(first, last - first + 1))].push_back(index);
            start = end + 1;
        }
    }
    return suits;
}

std::map<std::string, std::vector<int>> parseSuitInfoFile(const std::string& fileName)
{
    return parseSuitInfoText(ax::FileUtils::getInstance()->getStringFromFile(fileName));
}

void registerGameClassModules(lua_State* L)
{
    const int top = lua_gettop(L);
    register_all_VK_RenderGroup(L);
    register_all_VK_GameScene(L);
    register_all_VK_GameMap(L);
    register_all_VKResourceMgr(L);
    register_all_VKMapNameCache(L);
    register_all_VK_UtilEx(L);
    lua_register_FixUIUtils_FixUIUtils(L);
    lua_register_VKSceneObject_VKSceneObject(L);
    register_all_VKAnimationAciton(L);
    register_all_VKMiniMap(L);
    register_all_VK_PlatformAdapter(L);
    register_all_VKPlistImageGroup(L);
    register_all_VKPlistFramesCache(L);
    register_all_VK_JWCustomView(L);
    register_all_CustomLabel(L);
    register_all_LabelBatchNode(L);
    register_all_CustomTexture(L);
    register_all_VKUserConfig(L);
    lua_settop(L, top);
}

int registerAppLuaFunctions(lua_State* L)
{
    const int top = lua_gettop(L);
    // The game's class modules, in their fixed order: every class after its Lua base.
    lua_getglobal(L, "_G");
    const bool hasGlobals = lua_istable(L, -1);
    lua_settop(L, top);
    if (hasGlobals)
    {
        registerGameClassModules(L);
        LuaVKSocketTCP::Register(L);
        lua_settop(L, top);
    }
    // The protocol-buffer modules open on their first require.
    lua_getglobal(L, "package");
    if (lua_istable(L, -1))
    {
        lua_getfield(L, -1, "preload");
        if (lua_istable(L, -1))
        {
            const luaL_Reg modules[] = {{"pb", luaopen_pb},
                                        {"pb.io", luaopen_pb_io},
                                        {"pb.conv", luaopen_pb_conv},
                                        {"pb.buffer", luaopen_pb_buffer},
                                        {"pb.slice", luaopen_pb_slice}};
            for (const luaL_Reg& module : modules)
            {
                lua_pushcfunction(L, module.func);
                lua_setfield(L, -2, module.name);
            }
        }
    }
    lua_settop(L, top);
    // The game's class bindings come with their own classes. These rows copy the texts they
    // are given, so an allocation failure is raised as text.
    static const luaL_Reg tools[] = {{"md5", axrow::guarded<md5App>},
                                     {"parseCustomUI", axrow::guarded<parseCustomUI>},
                                     {"parseSuitInfo", axrow::guarded<parseSuitInfoApp>},
                                     {"DownloadFileData", axrow::guarded<downloadFileDataApp>},
                                     {nullptr, nullptr}};
    luaL_openlib(L, "VKTools", tools, 0);
    lua_settop(L, top);

    static const luaL_Reg globals[] = {{"getReleaseType", axrow::guarded<getReleaseTypeApp>},
                                       {"isGameTestMode", axrow::guarded<isGameTestModeApp>},
                                       {"getPromotionPlatform", axrow::guarded<getPromotionPlatformApp>},
                                       {"isWindowsDebug", axrow::guarded<isWindowsDebugApp>},
                                       {"getMilliseconds", axrow::guarded<getMillisecondsApp>},
                                       {"getAppBuildTime", axrow::guarded<getAppBuildTimeApp>},
                                       {"printAtlasUseInfo", axrow::guarded<printAtlasUseInfoApp>},
                                       {"createUrl", axrow::guarded<createUrlApp>},
                                       {"captureNode", axrow::guarded<captureNodeApp>},
                                       {"setCrashUser", axrow::guarded<setCrashUserApp>},
                                       {"uploadCrashToCos", axrow::guarded<uploadCrashToCosApp>},
                                       {"flushCrashUploads", axrow::guarded<flushCrashUploadsApp>}};
    for (const auto& entry : globals)
    {
        lua_pushcfunction(L, entry.func);
        lua_setglobal(L, entry.name);
    }
    lua_settop(L, top);
    return 1;
}
