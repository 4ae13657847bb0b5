// Menus and menu items from scripts: the items' create functions, the tap handler, the
// menu's create from an argument list and its column and row layouts.
//
// - A tap handler lives in the handler registry under the item (kind 1); the item's
//   activation calls it with the item's tag and the item.
// - Menu:create and MenuItemToggle:create take their items as arguments in order and skip
//   arguments that are not menu items.
// - A create whose arguments do not convert returns nothing.
#include "engine/2d/Menu.h"
#include "engine/2d/MenuItem.h"
#include "engine/2d/MenuItemFont.h"
#include "engine/2d/MenuItemImage.h"
#include "engine/2d/MenuItemLabel.h"
#include "engine/2d/MenuItemSprite.h"
#include "engine/2d/MenuItemToggle.h"
#include "engine/base/Value.h"
#include "engine/base/Vector.h"
#include "scripting/bindings/BindingFrame.h"
#include "scripting/bindings/ManualSupport.h"
#include "scripting/lua/LuaRowGuard.h"
#include "scripting/lua/LuaValueConversions.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "scripting/lua/axlua.h"
#include "scripting/lua/axluafix.h"

#include "lauxlib.h"

#include <string>

namespace
{

using axmanual::CountText;
using axmanual::raiseCount;
using HandlerType = ax::ScriptHandlerMgr::HandlerType;

// The menu item at index, or null for anything else (nil, numbers, other objects).
ax::MenuItem* menuManualItemAt(lua_State* L, int index)
{
    // The type is tested first because the conversion accepts nil as a null object; plain values
    // stop here, while userdata and tables go on to the class check.
    if (lua_type(L, index) != LUA_TUSERDATA && lua_type(L, index) != LUA_TTABLE)
        return nullptr;
    void* box = nullptr;
    if (!axbind::toObject(L, index, "ax.MenuItem", false, &box))
        return nullptr;
    return static_cast<ax::MenuItem*>(box);
}

// A node argument; false when the value is no node (nil gives a null node).
bool menuManualNodeAt(lua_State* L, int index, ax::Node** out)
{
    // out is written only on success, so a caller's null default survives a failed conversion.
    void* box = nullptr;
    if (!axbind::toObject(L, index, "ax.Node", false, &box))
        return false;
    *out = static_cast<ax::Node*>(box);
    return true;
}

// Accepts real Lua strings only: a number is refused here, although Lua itself would turn it into
// text.
bool menuManualStringAt(lua_State* L, int index, std::string* out)
{
    return lua_type(L, index) == LUA_TSTRING && luaval_to_std_string(L, index, out);
}

int menuItemManualRegisterTap(lua_State* L)
{
    auto* item = static_cast<ax::MenuItem*>(
        axlua_checkself(L, "ax.MenuItem", "axlua_MenuItem_registerScriptTapHandler"));
    // The receiver sits at index 1 and is not counted, so one argument means a top of 2.
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        raiseCount(L, CountText::W2, "ax.MenuItem:registerScriptTapHandler", argc, 1);
    const int handler = axluafix_ref_function(L, 2, 0);
    // An id of 0 means that argument 2 gave no function; the registry is then left alone, and a
    // handler stored earlier stays in place.
    if (handler != 0)
        ax::ScriptHandlerMgr::getInstance()->addObjectHandler(item, handler, HandlerType::MENU_ITEM_TAP);
    return 0;
}

int menuItemManualUnregisterTap(lua_State* L)
{
    auto* item = static_cast<ax::MenuItem*>(
        axlua_checkself(L, "ax.MenuItem", "axlua_MenuItem_unregisterScriptTapHandler"));
    const int argc = lua_gettop(L) - 1;
    if (argc != 0)
        raiseCount(L, CountText::W2, "ax.MenuItem:unregisterScriptTapHandler", argc, 0);
    // Removes by item and kind, the same pair the register function stores under, so the script
    // does not have to pass the function again.
    ax::ScriptHandlerMgr::getInstance()->removeObjectHandler(item, HandlerType::MENU_ITEM_TAP);
    return 0;
}

// Takes no images, or two or three file names (normal, selected, disabled). A single name or more
// than three raises the count error.
int menuItemImageManualCreate(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    ax::MenuItemImage* item = nullptr;
    if (argc == 0)
    {
        item = ax::MenuItemImage::create();
    }
    else if (argc == 2 || argc == 3)
    {
        std::string normal, selected, disabled;
        // The third name is read only when it was passed; with two names the test stops before
        // index 4. One value that is not a string gives up the whole create.
        if (!menuManualStringAt(L, 2, &normal) || !menuManualStringAt(L, 3, &selected) ||
            (argc == 3 && !menuManualStringAt(L, 4, &disabled)))
            return 0;
        item = argc == 2 ? ax::MenuItemImage::create(normal, selected)
                         : ax::MenuItemImage::create(normal, selected, disabled);
    }
    else
    {
        raiseCount(L, CountText::W2, "ax.MenuItemImage:create", argc, 0);
    }
    axbind::pushObject(L, item, "ax.MenuItemImage");
    return 1;
}

// Wraps any node as the label. As nil converts to a null node, it passes the check and reaches
// MenuItemLabel::create as null.
int menuItemLabelManualCreate(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        raiseCount(L, CountText::W2, "ax.MenuItemLabel:create", argc, 1);
    ax::Node* label = nullptr;
    if (!menuManualNodeAt(L, 2, &label))
        return 0;
    axbind::pushObject(L, ax::MenuItemLabel::create(label), "ax.MenuItemLabel");
    return 1;
}

int menuItemFontManualCreate(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 1)
        raiseCount(L, CountText::W2, "ax.MenuItemFont:create", argc, 1);
    std::string text;
    // The converter alone decides what counts as text here; the stricter string test of the image
    // items is not applied.
    if (!luaval_to_std_string(L, 2, &text))
        return 0;
    axbind::pushObject(L, ax::MenuItemFont::create(text), "ax.MenuItemFont");
    return 1;
}

// Takes the normal and selected nodes and, optionally, the disabled one.
int menuItemSpriteManualCreate(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc != 2 && argc != 3)
        raiseCount(L, CountText::W2, "ax.MenuItemSprite:create", argc, 3);
    ax::Node* normal = nullptr;
    ax::Node* selected = nullptr;
    ax::Node* disabled = nullptr;
    // With two arguments index 4 is not read and disabled stays null, which is what create then
    // receives.
    if (!menuManualNodeAt(L, 2, &normal) || !menuManualNodeAt(L, 3, &selected) ||
        (argc == 3 && !menuManualNodeAt(L, 4, &disabled)))
        return 0;
    axbind::pushObject(L, ax::MenuItemSprite::create(normal, selected, disabled), "ax.MenuItemSprite");
    return 1;
}

int menuItemToggleManualCreate(lua_State* L)
{
    const int argc = lua_gettop(L) - 1;
    if (argc < 1)
        raiseCount(L, CountText::W2, "ax.MenuItemToggle:create", argc, 1);
    ax::MenuItemToggle* toggle = ax::MenuItemToggle::create();
    if (toggle == nullptr)
        return 0;
    // Arguments start at index 2 after the receiver, so three arguments fill indices 2 to 4 and
    // the loop ends at argc + 1.
    for (int i = 2; i <= argc + 1; ++i)
    {
        if (ax::MenuItem* item = menuManualItemAt(L, i))
            toggle->addSubItem(item);
    }
    // Set after the loop, when the items are in. Index 0 is the first item added, not the first
    // argument: for create(nil, a, b) it is a.
    toggle->setSelectedIndex(0);
    axbind::pushObject(L, toggle, "ax.MenuItemToggle");
    return 1;
}

// Works on the raw stack top, receiver included: 1 is an empty menu, 3 is a menu built from two
// arguments.
int menuManualCreate(lua_State* L)
{
    const int top = lua_gettop(L);
    // Only a call with a dot and no arguments gets here, since the colon form passes the receiver.
    if (top == 0)
    {
        luaL_error(L, "create wrong number of arguments: %d, was expecting %d\n", top, 0);
        return 0;
    }
    ax::Menu* menu = nullptr;
    // The one value is taken as the receiver without a look at it, so Menu.create(item) with a dot
    // also gives an empty menu.
    if (top == 1)
    {
        menu = ax::Menu::create();
    }
    else
    {
        // Items are gathered first and handed over together, in argument order. When every
        // argument is skipped the list is empty and createWithArray still runs.
        ax::Vector<ax::MenuItem*> items;
        for (int i = 2; i <= top; ++i)
        {
            if (ax::MenuItem* item = menuManualItemAt(L, i))
                items.pushBack(item);
        }
        menu = ax::Menu::createWithArray(items);
    }
    axbind::pushObject(L, menu, "ax.Menu");
    return 1;
}

// Needs at least one argument and sets no upper limit. luaL_error does not return, so the code
// after the check can rely on argc being 1 or more.
int menuManualAlignInColumns(lua_State* L)
{
    auto* menu = static_cast<ax::Menu*>(axlua_checkself(L, "ax.Menu", "axlua_Menu_alignItemsInColumns"));
    const int argc = lua_gettop(L) - 1;
    if (argc < 1)
        luaL_error(
            L,
            "'alignItemsInColumns' has wrong number of arguments in toaxlua_Menu_alignItemsInColumns: %d, "
            "was expecting %d\n",
            argc, 1);
    ax::ValueVector counts;
    // The converter gets no index and takes the counts from the stack itself. When it fails, the
    // menu keeps its present layout.
    if (luaval_to_menu_align_counts(L, &counts, "ax.Menu:alignItemsInColumns"))
        menu->alignItemsInColumns(counts);
    return 0;
}

// Same steps as alignItemsInColumns, with the counts read as rows: the check, the conversion, then
// the layout only if the conversion succeeded.
int menuManualAlignInRows(lua_State* L)
{
    auto* menu = static_cast<ax::Menu*>(axlua_checkself(L, "ax.Menu", "axlua_Menu_alignItemsInRows"));
    const int argc = lua_gettop(L) - 1;
    if (argc < 1)
        luaL_error(
            L,
            "'alignItemsInRows' has wrong number of arguments in toaxlua_Menu_alignItemsInRows: %d, was "
            "expecting %d\n",
            argc, 1);
    ax::ValueVector counts;
    if (luaval_to_menu_align_counts(L, &counts, "ax.Menu:alignItemsInRows"))
        menu->alignItemsInRows(counts);
    return 0;
}

} // namespace

namespace axmanual
{

// addFunctions does nothing for a class without a registry table, so the class bindings for menus
// and items have to be in place before these three functions run.
void registerMenuItemManual(lua_State* L)
{
    addFunctions(L, "ax.MenuItem",
                 {
                     {"registerScriptTapHandler", axrow::guarded<menuItemManualRegisterTap>},
                     {"unregisterScriptTapHandler", axrow::guarded<menuItemManualUnregisterTap>},
                 });
}

// Each class gets a create in its own table. The raw set replaces an entry of that name already
// there, and the other classes keep theirs.
void registerMenuItemClassesManual(lua_State* L)
{
    addFunctions(L, "ax.MenuItemImage", {{"create", axrow::guarded<menuItemImageManualCreate>}});
    addFunctions(L, "ax.MenuItemLabel", {{"create", axrow::guarded<menuItemLabelManualCreate>}});
    addFunctions(L, "ax.MenuItemFont", {{"create", axrow::guarded<menuItemFontManualCreate>}});
    addFunctions(L, "ax.MenuItemSprite", {{"create", axrow::guarded<menuItemSpriteManualCreate>}});
    addFunctions(L, "ax.MenuItemToggle", {{"create", axrow::guarded<menuItemToggleManualCreate>}});
}

void registerMenuManual(lua_State* L)
{
    addFunctions(L, "ax.Menu",
                 {
                     {"create", axrow::guarded<menuManualCreate>},
                     {"alignItemsInColumns", axrow::guarded<menuManualAlignInColumns>},
                     {"alignItemsInRows", axrow::guarded<menuManualAlignInRows>},
                 });
}

} // namespace axmanual
