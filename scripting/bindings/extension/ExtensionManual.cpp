// Lua delegates and data sources of the extension scroll and table views, the package
// updater's Lua delegate and the hot-update listener.
//
// - A script names a handler kind by an index k, stored as kind 21 + k for the views (21
//   scroll, 22 zoom, 23 to 26 cell touched, highlighted, unhighlighted, recycled, 27 cell
//   size, 28 cell, 29 cell count) and 31 + k for the updater (31 progress, 32 success, 33
//   error). A k for which the sum is no 32-bit kind (NaN, infinities, huge values)
//   registers and removes nothing, with one log line.
// - The updater's Lua delegate lives as its user object and is held by the Lua engine as
//   well until the updater leaves Lua.
// - The Lua delegate and data source live as the view's user object (a LuaRefMap for the
//   table view), and the Lua engine holds the latest map, data source, table delegate and
//   scroll delegate of the view as well until the view leaves Lua: a script that replaces
//   the user object (setUserObject, or ax.ScrollView.setDelegate on a table view) leaves the
//   view calling live objects.
// - A user object of another class is never used as a map: it is replaced, with a line.
#include "scripting/bindings/extension/ExtensionManual.h"

#include "engine/base/Log.h"
#include "engine/ui/extension/ScrollView.h"
#include "engine/ui/extension/TableView.h"
#include "game/resources/AssetsManager.h"
#include "game/resources/AssetsManagerEx.h"
#include "game/resources/EventListenerAssetsManagerEx.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/bindings/ScriptFunctionHandle.h"
#include "scripting/bindings/extension/LUA_TableViewDataSource.h"
#include "scripting/bindings/extension/LUA_TableViewDelegate.h"
#include "scripting/bindings/extension/LuaAssetsManagerDelegateProtocol.h"
#include "scripting/bindings/extension/LuaRefMap.h"
#include "scripting/bindings/extension/LuaScrollViewDelegate.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"

#include <fmt/format.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

namespace
{

using HandlerType = ax::ScriptHandlerMgr::HandlerType;

constexpr const char* kDataSourceKey = "TableViewDataSource";
constexpr const char* kDelegateKey = "TableViewDelegate";
constexpr const char* kScrollDelegateKey = "ScrollViewDelegate";
constexpr const char* kRefMapKey = "LuaRefMap";

constexpr lua_Number kViewKindBase = 21.0;
constexpr lua_Number kAssetsKindBase = 31.0;
constexpr const char* kAssetsDelegateKey = "AssetsManagerDelegate";

// The kind for the index at narg, or false (with a line naming the caller) when base + k is
// no 32-bit kind.
bool extensionKind(lua_State* L, int narg, const char* caller, HandlerType* kind,
                   lua_Number base = kViewKindBase)
{
    const lua_Number k = std::trunc(axlua_tonumber(L, narg, 0));
    const lua_Number value = base + k;
    if (!(value >= static_cast<lua_Number>(INT32_MIN) && value <= static_cast<lua_Number>(INT32_MAX)))
    {
        AXLOGW("{}{}: the kind index {} names no handler kind; nothing changed\n", caller, k);
        return false;
    }
    *kind = static_cast<HandlerType>(static_cast<int32_t>(value));
    return true;
}

void keepForView(ax::Object* view, const char* key, ax::Object* kept)
{
    if (ax::LuaEngine* engine = ax::LuaEngine::getExistingInstance())
        engine->keepForObject(view, key, kept);
}

// The view's map, made its user object when it has none or one of another class.
LuaRefMap* refMapOf(ax::extension::TableView* view, const char* caller)
{
    if (auto* map = dynamic_cast<LuaRefMap*>(view->getUserObject()))
        return map;
    if (view->getUserObject() != nullptr)
        AXLOGW("{}{}: the table view {} holds a user object of another class; a LuaRefMap takes its place\n",
               caller, fmt::ptr(view));
    auto* map = new (std::nothrow) LuaRefMap();
    if (map == nullptr)
        return nullptr;
    view->setUserObject(map);
    map->release();
    return map;
}

int scrollViewSetDelegate(lua_State* L)
{
    auto* view = static_cast<ax::extension::ScrollView*>(
        axlua_checkself(L, "ax.ScrollView", "axlua_Extension_ScrollView_setDelegate"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        luaL_error(L,
                   "'setDelegate' function of ScrollView wrong number of arguments: %d, was expecting %d\n",
                   argc, 0);
    auto* delegate = new (std::nothrow) LuaScrollViewDelegate();
    if (delegate == nullptr)
        return 0;
    view->setUserObject(delegate);
    view->setDelegate(delegate);
    keepForView(view, kScrollDelegateKey, delegate);
    delegate->release();
    return 0;
}

// The handler rows of both views: register (function, k) and unregister (k).
struct ViewHandlerRow
{
    const char* type;
    const char* function;
    const char* name;
    // Filled with the name, the count and the expected count.
    const char* countText;
};

template <const ViewHandlerRow& Row, bool Register>
int viewHandlerRow(lua_State* L)
{
    // A table view is a scroll view first: the box's pointer is the scroll view's.
    ax::Object* view = static_cast<ax::extension::ScrollView*>(axlua_checkself(L, Row.type, Row.function));
    const int expected = Register ? 2 : 1;
    const int argc = lua_gettop(L) - 1;
    if (argc != expected)
        luaL_error(L, Row.countText, Row.name, argc, expected);
    HandlerType kind{};
    if (!extensionKind(L, Register ? 3 : 2, Row.name, &kind))
        return 0;
    if (Register)
        ax::ScriptHandlerMgr::getInstance()->addObjectHandler(view, axluafix_ref_function(L, 2, 0), kind);
    else
        ax::ScriptHandlerMgr::getInstance()->removeObjectHandler(view, kind);
    return 0;
}

constexpr ViewHandlerRow kScrollViewRegister{
    "ax.ScrollView", "axlua_Extension_ScrollView_registerScriptHandler",
    "ax.ScrollView:registerScriptHandler",
    "%s function of ScrollView has wrong number of arguments: %d, was expecting %d\n"};
constexpr ViewHandlerRow kScrollViewUnregister{
    "ax.ScrollView", "axlua_Extension_ScrollView_unregisterScriptHandler",
    "ax.ScrollView:unregisterScriptHandler",
    "%s function of ScrollView  has wrong number of arguments: %d, was expecting %d\n"};
constexpr ViewHandlerRow kTableViewRegister{"ax.TableView", "axlua_Extension_TableView_registerScriptHandler",
                                            "ax.TableView:registerScriptHandler",
                                            "%s has wrong number of arguments: %d, was expecting %d\n"};
constexpr ViewHandlerRow kTableViewUnregister{
    "ax.TableView", "axlua_Extension_TableView_unregisterScriptHandler",
    "ax.TableView:unregisterScriptHandler", "%s has wrong number of arguments: %d, was expecting %d\n"};

// The container argument: an ax.Node box, else no container (a line unless it is nil).
ax::Node* tableViewContainer(lua_State* L, int narg)
{
    if (lua_gettop(L) < narg || lua_isnil(L, narg))
        return nullptr;
    axlua_Error err;
    if (axlua_isusertype(L, narg, "ax.Node", 0, &err))
        return static_cast<ax::Node*>(axlua_tousertype(L, narg, nullptr));
    AXLOGW("{}ax.TableView:create: the container is a {}, not an ax.Node; the view makes its own\n",
           luaL_typename(L, narg));
    return nullptr;
}

int tableViewCreate(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 1 && argc != 2)
        luaL_error(L, "'create' function of TableView wrong number of arguments: %d, was expecting %d\n",
                   argc, 1);
    ax::Size size(0.0f, 0.0f);
    if (!luaval_to_size(L, 2, &size, "axlua_Extension_TableView_create"))
        size = ax::Size(0.0f, 0.0f);
    ax::Node* container = argc == 2 ? tableViewContainer(L, 3) : nullptr;
    auto* dataSource = new (std::nothrow) LUA_TableViewDataSource();
    if (dataSource == nullptr)
        return 0;
    ax::extension::TableView* view = argc == 2 ? ax::extension::TableView::create(dataSource, size, container)
                                               : ax::extension::TableView::create(dataSource, size);
    auto* map = view != nullptr ? new (std::nothrow) LuaRefMap() : nullptr;
    if (map == nullptr)
    {
        // No view, or no map to keep the data source: the view must not ask it.
        if (view != nullptr)
            view->setDataSource(nullptr);
        dataSource->release();
        return 0;
    }
    // No handler exists yet: the reload lays out no cells.
    view->reloadData();
    map->insert(dataSource, kDataSourceKey);
    view->setUserObject(map);
    dataSource->release();
    map->release();
    axbind::pushObject(L, view, "ax.TableView");
    // Pushed: the view now leaves Lua at its end, which lets the engine's hold go.
    keepForView(view, kRefMapKey, map);
    keepForView(view, kDataSourceKey, dataSource);
    return 1;
}

template <typename Installed>
int tableViewInstall(lua_State* L, const char* function, const char* countText, const char* key,
                     void (*set)(ax::extension::TableView*, Installed*))
{
    auto* view = static_cast<ax::extension::TableView*>(axlua_checkself(L, "ax.TableView", function));
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        luaL_error(L, countText, argc, 0);
    auto* installed = new (std::nothrow) Installed();
    if (installed == nullptr)
        return 0;
    LuaRefMap* map = refMapOf(view, function);
    if (map == nullptr)
    {
        installed->release();
        return 0;
    }
    map->insert(installed, key);
    set(view, installed);
    keepForView(view, kRefMapKey, map);
    keepForView(view, key, installed);
    installed->release();
    return 0;
}

void setLuaDataSource(ax::extension::TableView* view, LUA_TableViewDataSource* source)
{
    view->setDataSource(source);
}

void setLuaDelegate(ax::extension::TableView* view, LUA_TableViewDelegate* delegate)
{
    view->setDelegate(delegate);
}

int tableViewSetDataSource(lua_State* L)
{
    return tableViewInstall<LUA_TableViewDataSource>(
        L, "axlua_Extension_TableView_setDataSource",
        "'setDataSource' function of TableView wrong number of arguments: %d, was expecting %d\n",
        kDataSourceKey, setLuaDataSource);
}

int tableViewSetDelegate(lua_State* L)
{
    return tableViewInstall<LUA_TableViewDelegate>(
        L, "axlua_Extension_TableView_setDelegate",
        "'setDelegate' function of TableView wrong number of arguments: %d, was expecting %d\n", kDelegateKey,
        setLuaDelegate);
}

// - (function, k): the first call gives the manager a Lua delegate (its user object); each
//   call registers the function on that delegate as kind 31 + k, replacing one of that kind.
int assetsManagerSetDelegate(lua_State* L)
{
    auto* manager = static_cast<ax::extension::AssetsManager*>(
        axlua_checkself(L, "ax.AssetsManager", "axlua_Extension_AssetsManager_setDelegate"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d\n",
                   "ax.AssetsManager:setDelegate", argc, 2);
    HandlerType kind{};
    if (!extensionKind(L, 3, "ax.AssetsManager:setDelegate", &kind, kAssetsKindBase))
        return 0;
    auto* delegate = dynamic_cast<LuaAssetsManagerDelegateProtocol*>(manager->getUserObject());
    if (delegate == nullptr)
    {
        delegate = new (std::nothrow) LuaAssetsManagerDelegateProtocol();
        if (delegate == nullptr)
            return 0;
        manager->setUserObject(delegate);
        manager->setDelegate(delegate);
        keepForView(manager, kAssetsDelegateKey, delegate);
        delegate->release();
    }
    ax::ScriptHandlerMgr::getInstance()->addObjectHandler(static_cast<ax::Object*>(delegate),
                                                          axluafix_ref_function(L, 2, 0), kind);
    return 0;
}

// - (manager, function): a manager argument that is no ax.AssetsManagerEx box counts as
//   none (one line), whose listener the dispatcher refuses. The listener's callback owns the
//   function and hands each event under "ax.EventAssetsManagerEx".
int eventListenerAssetsManagerExCreate(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 2)
        luaL_error(L, "%s has wrong number of arguments: %d, was expecting %d \n", "create", argc, 2);
    ax::extension::AssetsManagerEx* manager = nullptr;
    axlua_Error err;
    if (!lua_isnil(L, 2) && axlua_isusertype(L, 2, "ax.AssetsManagerEx", 0, &err))
        manager = static_cast<ax::extension::AssetsManagerEx*>(axlua_tousertype(L, 2, nullptr));
    else
        AXLOGW(
            "{}ax.EventListenerAssetsManagerEx:create: the manager is a {}, not an ax.AssetsManagerEx; the "
            "listener has none\n",
            luaL_typename(L, 2));
    auto handle = std::make_shared<axmanual::ScriptFunctionHandle>(axluafix_ref_function(L, 3, 0));
    auto* listener = ax::extension::EventListenerAssetsManagerEx::create(
        manager,
        [handle](ax::extension::EventAssetsManagerEx* event)
        {
            const std::shared_ptr<axmanual::ScriptFunctionHandle> keep = handle;
            if (keep->id() == 0 || !axmanual::ScriptFunctionHandle::hasLua())
                return;
            ax::LuaEngine::getExistingInstance()->getLuaStack()->pushObject(event, "ax.EventAssetsManagerEx");
            keep->call(1);
        });
    axbind::pushObject(L, listener, "ax.EventListenerAssetsManagerEx");
    return 1;
}

} // namespace

int register_all_ax_extension_manual(lua_State* L)
{
    axmanual::addFunctions(L, "ax.AssetsManager",
                           {{"setDelegate", axrow::guarded<assetsManagerSetDelegate>}});
    axmanual::addFunctions(L, "ax.EventListenerAssetsManagerEx",
                           {{"create", axrow::guarded<eventListenerAssetsManagerExCreate>}});
    axmanual::addFunctions(
        L, "ax.ScrollView",
        {
            {"setDelegate", axrow::guarded<scrollViewSetDelegate>},
            {"registerScriptHandler", axrow::guarded<viewHandlerRow<kScrollViewRegister, true>>},
            {"unregisterScriptHandler", axrow::guarded<viewHandlerRow<kScrollViewUnregister, false>>},
        });
    axmanual::addFunctions(
        L, "ax.TableView",
        {
            {"create", axrow::guarded<tableViewCreate>},
            {"setDataSource", axrow::guarded<tableViewSetDataSource>},
            {"setDelegate", axrow::guarded<tableViewSetDelegate>},
            {"registerScriptHandler", axrow::guarded<viewHandlerRow<kTableViewRegister, true>>},
            {"unregisterScriptHandler", axrow::guarded<viewHandlerRow<kTableViewUnregister, false>>},
        });
    return 0;
}
