// The scroll, list and page views, the text widgets, the nine-slice sprite, the slider, the
// tab classes, the vertical box, the layout component, the loading bar and the radio
// classes from scripts, on a headless GL view; the page view also in a real window that
// xdotool drags. Textures are ImageMagick PNGs, the font is Debian's DejaVu Sans and the
// sprite sheet's property list comes from Python's plistlib.
#include "engine/2d/Scene.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Director.h"
#include "engine/base/GLView.h"
#include "engine/base/GLViewImpl.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "engine/ui/PageView.h"
#include "scripting/bindings/ui/UiModule.h"
#include "scripting/lua/axlua_register.h"
#include "tests/engine/ui/WidgetTestSupport.h"
#include "tests/engine/ui/WidgetWindowFixture.h"
#include "tests/scripting/bindings/BindingTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/HiddenGLContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{

using vorn::test::BindingState;
using vorn::test::runCommand;
using vorn::test::shellQuote;

// Goes to the scripts as the global D. It is an absolute path, so the text rows need the font
// installed at exactly this place. One row compares getFontName() with D, so the engine has to
// keep the path as it was given.
const char* const kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A row of a binding table. runCases runs the setup script again before each row, so a row may
// freely change sv, t, lv or tc without upsetting the next one. N, D and F are set once in SetUp
// and are shared by all rows of a test, so a row must leave them as they are.
struct ViewCase
{
    // A Lua chunk that has to return its result. Rows that expect an error go through select(2,
    // pcall(...)): pcall gives false and the message, and select drops the false, so the message
    // itself is what gets compared.
    const char* code;
    // Compared exactly, down to blanks and newlines at the end of an error text. Numbers from the
    // getters arrive as floats, so a direction of 2 reads "2.0", while #s and the type field of a
    // file table are integers and read "2" or "0". Opacities are kept in one byte: 300 is stored
    // as 300 - 256 and reads back as "44.0".
    const char* expected;
};

// Globals of every table: N a 64 x 32 PNG, D the DejaVu Sans file, F the frame "bar.png"
// of a sheet in the sprite-frame cache.

// Scroll views (sv a created scroll view).
const ViewCase kScrollViewCases[] = {
    {"return select(2, pcall(sv.scrollToBottom, sv, 1))",
     "axui.ScrollView:scrollToBottom has wrong number of arguments: 1, was expecting 2 \n"},
    {"return sv:scrollToBottom(1, true) == sv and sv:scrollToTopLeft(0.5, false) == sv", "true"},
    {"return select(2, pcall(sv.scrollToItem, sv, nil, {x = 0, y = 0}, {x = 0, y = 0}, 'x'))",
     "axui.ScrollView:scrollToItem has wrong number of arguments: 4, was expecting 3 \n"},
    {"return select(2, pcall(sv.scrollToItem, sv, nil, {x = 0, y = 0}))",
     "axui.ScrollView:scrollToItem has wrong number of arguments: 2, was expecting 3 \n"},
    {"return sv:scrollToItem(nil, {x = 0, y = 0}, {x = 0, y = 0}) == sv and "
     "sv:scrollToItem(ax.Sprite:create(), {x = 0, y = 0}, {x = 0, y = 0}, 1) == sv",
     "true"},
    {"return select(2, pcall(axui.ScrollView.calculateItemPositionWithAnchor, axui.ScrollView, 5))",
     "axui.ScrollView:calculateItemPositionWithAnchor has wrong number of arguments: 1, was expecting 2\n "},
    // No item, or a node that is no widget, gives the origin.
    {"local a = axui.ScrollView:calculateItemPositionWithAnchor(nil, {x = 0.5, y = 0.5}) "
     "local b = axui.ScrollView:calculateItemPositionWithAnchor(ax.Sprite:create(), {x = 1, y = 1}) "
     "return a[1] .. ' ' .. a[2] .. ' ' .. b[1] .. ' ' .. b[2]",
     "0.0 0.0 0.0 0.0"},
    // A 64 x 32 image at (30, 40), anchored at its centre: its top right corner.
    {"local w = axui.ImageView:create(N) w:setPosition({x = 30, y = 40}) "
     "local p = axui.ScrollView:calculateItemPositionWithAnchor(w, {x = 1, y = 1}) return p.x .. ' ' .. p.y",
     "62.0 56.0"},
    {"sv:setScrollBarOpacity(300) local o = sv:getScrollBarOpacity() return o .. ' ' .. math.type(o)",
     "44.0 float"},
    {"return getmetatable(axui.ScrollView:createInstance()) == debug.getregistry()['axui.ScrollView']",
     "true"},
    {"return getmetatable(sv:getInnerContainer()) == debug.getregistry()['axui.Layout']", "true"},
    {"sv:setInnerContainerSize({width = 300, height = 400}) local s = sv:getInnerContainerSize() "
     "return #s .. ' ' .. s.width .. ' ' .. s[2]",
     "2 300.0 400.0"},
    {"local a, b = sv:getInnerContainerPosition(), sv:getInnerContainerPosition() "
     "return tostring(rawequal(a, b)) .. ' ' .. #a",
     "false 2"},
    {"sv:setScrollBarColor({r = 1, g = 2, b = 3}) local c = sv:getScrollBarColor() return c.r .. c.g .. c.b",
     "1.02.03.0"},
    {"sv:setDirection(2) return sv:getDirection()", "2.0"},
    {"return sv:addEventListener(print) == sv", "true"},
    {"return select(2, pcall(sv.addEventListener, sv))",
     "axui.ScrollView:addEventListener has wrong number of arguments: 0, was expecting 1 \n"},
    {"local n = axui.ScrollView:new() local s = n:getInnerContainerSize() n:jumpToBottom() "
     "return tostring(n:getInnerContainer()) .. ' ' .. s[1]",
     "nil 0.0"},
};

// Texts (t a text in DejaVu Sans at 24).
const ViewCase kTextCases[] = {
    {"return select(2, pcall(axui.Text.create, axui.Text, 'a', D))",
     "axui.Text:create has wrong number of arguments: 2, was expecting 0"},
    {"return select(2, pcall(t.enableShadow, t, {r = 0, g = 0, b = 0}, {x = 1, y = 1}, 1, 2))",
     "axui.Text:enableShadow has wrong number of arguments: 4, was expecting 0 \n"},
    {"return select(2, pcall(t.enableOutline, t, 5))",
     "invalid arguments in function 'lua_ax_ui_Text_enableOutline'"},
    {"return select(2, pcall(t.enableOutline, t))",
     "axui.Text:enableOutline has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(t.disableEffect, t, 'x'))",
     "axui.Text:disableEffect has wrong number of arguments: 1, was expecting 0 \n"},
    {"return t:disableEffect() == t and t:disableEffect(2) == t", "true"},
    {"t:enableShadow() local c, o = t:getShadowColor(), t:getShadowOffset() "
     "return tostring(t:isShadowEnabled()) .. ' ' .. c.r .. c.g .. c.b .. ' ' .. c.a .. ' ' .. "
     "o.width .. ' ' .. o.height .. ' ' .. t:getShadowBlurRadius()",
     "true 0.00.00.0 255.0 2.0 -2.0 0.0"},
    {"t:enableShadow({r = 10, g = 20, b = 30, a = 40}) local c, o = t:getShadowColor(), t:getShadowOffset() "
     "return c.r .. ' ' .. c.a .. ' ' .. o.x .. ' ' .. o.y",
     "10.0 40.0 2.0 -2.0"},
    {"t:enableOutline({r = 255, g = 0, b = 0, a = 255}) return t:getOutlineSize() .. ' ' .. "
     "t:getLabelEffectType()",
     "1.0 1.0"},
    {"local n = t:getStringLength() return math.type(n)", "float"},
    {"return tostring(t:getLetter(1000))", "nil"},
    {"t:setString('ab') return getmetatable(t:getLetter(0)) == debug.getregistry()['ax.Sprite']", "true"},
    {"t:setTextHorizontalAlignment(1) t:setTextVerticalAlignment(2) "
     "return t:getTextHorizontalAlignment() .. ' ' .. t:getTextVerticalAlignment()",
     "1.0 2.0"},
    {"t:setTextAreaSize({width = 50, height = 20}) local s = t:getTextAreaSize() return s[1] .. ' ' .. s[2]",
     "50.0 20.0"},
    {"return t:getFontName() == D and t:getFontSize() .. ' ' .. t:getType()", "24.0 1.0"},
    {"return select(2, pcall(t.init, t, 'a', D))",
     "axui.Text:init has wrong number of arguments: 2, was expecting 3 \n"},
    {"return getmetatable(axui.Text:createInstance()) == debug.getregistry()['axui.Text']", "true"},
    {"local n = axui.Text:new() n:setString('x') n:enableShadow() "
     "return '[' .. n:getString() .. '] ' .. n:getStringLength() .. ' ' .. tostring(n:isShadowEnabled())",
     "[] 0.0 false"},
    {"return select(2, pcall(axui.TextAtlas.create, axui.TextAtlas, '1'))",
     "axui.TextAtlas:create has wrong number of arguments: 1, was expecting 0"},
    {"local a = axui.TextAtlas:new() return '[' .. a:getString() .. '] ' .. tostring(a:adaptRenderers() == "
     "a)",
     "[] true"},
    {"local a = axui.TextAtlas:create() a:setString('12') return a:getString() .. ' ' .. "
     "a:getRenderFile().type",
     "12 0"},
    {"return select(2, pcall(axui.TextBMFont.create, axui.TextBMFont, 'a'))",
     "axui.TextBMFont:create has wrong number of arguments: 1, was expecting 0"},
    {"local b = axui.TextBMFont:create() b:setString('hi') return b:getString() .. ' ' .. "
     "tostring(b:resetRender() == b)",
     "hi true"},
};

// Nine-slice sprites and sliders.
const ViewCase kNineSliceSliderCases[] = {
    {"return select(2, pcall(axui.Scale9Sprite.create, axui.Scale9Sprite, N, {}, {}, 1))",
     "axui.Scale9Sprite:create has wrong number of arguments: 4, was expecting 1"},
    {"return select(2, pcall(axui.Scale9Sprite.init, axui.Scale9Sprite:create(), nil, {}, false, {}, {}))",
     "axui.Scale9Sprite:init has wrong number of arguments: 5, was expecting 6 \n"},
    {"local s = axui.Scale9Sprite:create(N) local o = s:getOriginalSize() return o[1] .. 'x' .. o[2]",
     "64.0x32.0"},
    {"local s = axui.Scale9Sprite:create(N, {x = 0, y = 0, width = 32, height = 16}) "
     "local o = s:getOriginalSize() return o.width .. 'x' .. o.height",
     "32.0x16.0"},
    {"local s = axui.Scale9Sprite:create({x = 4, y = 4, width = 8, height = 8}, N) local r = "
     "s:getCapInsets() "
     "return r.x .. ' ' .. r.y .. ' ' .. r.width .. ' ' .. r.height",
     "4.0 4.0 8.0 8.0"},
    {"return getmetatable(axui.Scale9Sprite:create(N):getSprite()) == "
     "debug.getregistry()['axui.Scale9Sprite']",
     "true"},
    {"local s = axui.Scale9Sprite:create(N) local r = s:resizableSpriteWithCapInsets({x = 1, y = 1, width = "
     "2, "
     "height = 2}) return getmetatable(r) == debug.getregistry()['axui.Scale9Sprite'] and r ~= s and "
     "r:getCapInsets().width",
     "2.0"},
    {"local s = axui.Scale9Sprite:create(N) s:setInsetLeft(3) s:setState(1) s:setRenderingType(0) "
     "return s:getInsetLeft() .. ' ' .. s:getState() .. ' ' .. s:getRenderingType() .. ' ' .. "
     "tostring(s:isScale9Enabled())",
     "3.0 1.0 0.0 false"},
    {"return tostring(axui.Scale9Sprite:create():updateWithSprite(nil, {x = 0, y = 0, width = 1, height = "
     "1}, "
     "false, {}))",
     "false"},
    {"return tostring(axui.Scale9Sprite:createWithSpriteFrame(nil))", "nil"},
    {"return select(2, pcall(axui.Scale9Sprite.createWithSpriteFrameName, axui.Scale9Sprite))",
     "axui.Scale9Sprite:createWithSpriteFrameName has wrong number of arguments: 0, was expecting 1"},
    {"local s = axui.Slider:create() return select(2, pcall(s.loadBarTexture, s, N, {}))",
     "invalid arguments in function 'lua_ax_ui_Slider_loadBarTexture'"},
    {"local s = axui.Slider:create() return select(2, pcall(s.loadBarTexture, s, N, 0, 0))",
     "axui.Slider:loadBarTexture has wrong number of arguments: 3, was expecting 1 \n"},
    {"local s = axui.Slider:create() s:loadSlidBallTextures(N) local n, p = s:getBallNormalFile(), "
     "s:getBallPressedFile() return tostring(n.file == N) .. ' ' .. n.type .. ' [' .. p.file .. '] ' .. "
     "s:getBallDisabledFile().type",
     "true 0 [] 0"},
    {"local s = axui.Slider:create() return select(2, pcall(s.loadSlidBallTextures, s, N, N, N, 0, 1))",
     "axui.Slider:loadSlidBallTextures has wrong number of arguments: 5, was expecting 1 \n"},
    {"local s = axui.Slider:create(N, N) s:setPercent(30) return s:getPercent() .. ' ' .. "
     "tostring(s:getBackFile().file == N)",
     "30.0 true"},
    {"local s = axui.Slider:create() s:setScale9Enabled(true) "
     "s:setCapInsetProgressBarRenderer({x = 0, y = 0, width = 0, height = 0}) "
     "return type(s:getCapInsetsProgressBarRenderer()) .. ' ' .. tostring(s.setCapInsetsProgressBarRenderer)",
     "table nil"},
    {"return select(2, pcall(axui.Slider.create, axui.Slider, N))",
     "axui.Slider:create has wrong number of arguments: 1, was expecting 0"},
    {"local s = axui.Slider:create() return getmetatable(s:getSlidBallRenderer()) == "
     "debug.getregistry()['ax.Node'] and s:addEventListener(print) == s",
     "true"},
    {"local s = axui.Slider:new() s:loadBarTexture(N) s:setPercent(20) s:setEnabled(false) "
     "return s:getBackFile().file .. '|' .. tostring(s:getSlidBallNormalRenderer())",
     "|nil"},
};

// Tab controls with two tabs (tc), tab headers and vertical boxes.
const ViewCase kTabCases[] = {
    {"local n = tc:getTabCount() return n .. ' ' .. math.type(n)", "2.0 float"},
    {"return tostring(tc:getTabHeader(5)) .. ' ' .. tostring(tc:getTabHeader(-1)) .. ' ' .. "
     "tostring(tc:getTabContainer(-1)) .. ' ' .. tostring(tc:getTabContainer(2))",
     "nil nil nil nil"},
    {"return getmetatable(tc:getTabHeader(1)) == debug.getregistry()['axui.TabHeader'] and "
     "getmetatable(tc:getTabContainer(0)) == debug.getregistry()['axui.Layout']",
     "true"},
    {"return select(2, pcall(tc.setSelectTab, tc, 'x'))",
     "axui.TabControl:setSelectTab has wrong number of arguments: 1, was expecting 1 \n"},
    // nil takes the header form: no header, so no tab is selected (the index form would pick 0).
    {"tc:setSelectTab(1) local a = tc:getSelectedTabIndex() tc:setSelectTab(nil) "
     "return a .. ' ' .. tc:getSelectedTabIndex()",
     "1.0 -1.0"},
    {"tc:setSelectTab(tc:getTabHeader(0)) return tc:getSelectedTabIndex() .. ' ' .. "
     "tc:indexOfTabHeader(tc:getTabHeader(1)) .. ' ' .. tc:indexOfTabHeader(nil)",
     "0.0 1.0 -1.0"},
    {"return tc:setTabChangedEventListener(print) == tc", "true"},
    {"tc:setHeaderDockPlace(1) tc:setHeaderWidth(40.7) return tc:getHeaderDockPlace() .. ' ' .. "
     "tc:getHeaderWidth()",
     "1.0 40.0"},
    {"return select(2, pcall(axui.TabHeader.create, axui.TabHeader, 't', N, N, N, N))",
     "axui.TabHeader:create has wrong number of arguments: 5, was expecting 6"},
    {"local h = axui.TabHeader:create('tab', N, N) return h:getTitleText() .. ' ' .. "
     "tostring(h:getBackNormalFile().file == N) .. ' [' .. h:getBackPressedFile().file .. '] ' .. "
     "tostring(h:getCrossNormalFile().file == N) .. ' ' .. h:getIndexInTabControl()",
     "tab true [] true -1.0"},
    {"local h = axui.TabHeader:create('t', N, '', '', '', '', 1) return h:getBackNormalFile().type", "1"},
    {"local h = axui.TabHeader:create() h:setTitleFontSize(18) return h:getTitleFontSize() .. ' ' .. "
     "tostring(getmetatable(h:getTitleRenderer()) == debug.getregistry()['ax.Label'])",
     "18.0 true"},
    {"return select(2, pcall(axui.VBox.create, axui.VBox, 5))",
     "axui.VBox:create has wrong number of arguments: 1, was expecting 0"},
    {"local b = axui.VBox:create({width = 30, height = 20}) return getmetatable(b) == "
     "debug.getregistry()['axui.VBox'] and b:getContentSize().width .. ' ' .. b:getLayoutType()",
     "30.0 1.0"},
    {"return tostring(axui.VBox:new():initWithSize({x = 5, y = 6}))", "true"},
};

// Layout components.
const ViewCase kLayoutComponentCases[] = {
    {"local c = axui.LayoutComponent:create() return select(2, pcall(c.setLeftMargin, c))",
     "axui.LayoutComponent:setLeftMargin has wrong number of arguments: 0, was expecting 1 \n"},
    {"local c = axui.LayoutComponent:create() return select(2, pcall(c.setLeftMargin, c, 'x'))",
     "invalid arguments in function 'lua_ax_ui_LayoutComponent_setLeftMargin'"},
    {"return select(2, pcall(axui.LayoutComponent.create, axui.LayoutComponent, 1))",
     "axui.LayoutComponent:create has wrong number of arguments: 1, was expecting 0\n "},
    {"return select(2, pcall(axui.LayoutComponent.bindLayoutComponent, axui.LayoutComponent, 5))",
     "invalid arguments in function 'lua_ax_ui_LayoutComponent_bindLayoutComponent'"},
    {"return tostring(axui.LayoutComponent:bindLayoutComponent(nil))", "nil"},
    {"local n = ax.Node:create() local a = axui.LayoutComponent:bindLayoutComponent(n) "
     "return a == axui.LayoutComponent:bindLayoutComponent(n) and "
     "getmetatable(a) == debug.getregistry()['axui.LayoutComponent'] and a:getHorizontalEdge()",
     "0.0"},
    {"local n = ax.Node:create() local c = axui.LayoutComponent:bindLayoutComponent(n) "
     "c:setSize({width = 40, height = 30}) local s = c:getSize() "
     "return #s .. ' ' .. s.x .. ' ' .. s.y .. ' ' .. n:getContentSize().width",
     "2 40.0 30.0 40.0"},
    {"local c = axui.LayoutComponent:create() c:setPercentContentSize({width = 0.25, height = 0.5}) "
     "local p = c:getPercentContentSize() c:setPercentContentSize({x = 0.75, y = 1}) "
     "local q = c:getPercentContentSize() return p[1] .. ' ' .. p[2] .. ' ' .. q[1] .. ' ' .. q[2]",
     "0.25 0.5 0.75 1.0"},
    // On no node: zero values, setters ignored.
    {"local c = axui.LayoutComponent:new() c:setSize({width = 5, height = 5}) c:setPosition({x = 1, y = 1}) "
     "c:setAnchorPosition({x = 1, y = 1}) c:setSizeWidth(3) c:refreshLayout() local s, p = c:getSize(), "
     "c:getPosition() return s[1] .. ' ' .. p[2] .. ' ' .. c:getSizeHeight() .. ' ' .. "
     "c:getAnchorPosition()[1]",
     "0.0 0.0 0.0 0.0"},
    {"local c = axui.LayoutComponent:create() c:setLeftMargin(2.5) c:setPositionPercentX(0.1) "
     "return c:getLeftMargin() .. ' ' .. string.format('%.6f', c:getPositionPercentX())",
     "2.5 0.100000"},
};

// List views (lv a created list view) and page views.
const ViewCase kListPageCases[] = {
    {"return select(2, pcall(lv.scrollToItem, lv, 0, {x = 0, y = 0}))",
     "axui.ListView:scrollToItem has wrong number of arguments: 2, was expecting 3 \n"},
    {"return lv:scrollToItem(0, {x = 0, y = 0}, {x = 0, y = 0}) == lv and "
     "lv:scrollToItem(0, {x = 0, y = 0}, {x = 0, y = 0}, 1) == lv",
     "true"},
    {"return select(2, pcall(axui.PageView.scrollToPage, axui.PageView:create(), 0, 1, 2))",
     "axui.PageView:scrollToPage has wrong number of arguments: 3, was expecting 1 \n"},
    {"return select(2, pcall(lv.insertCustomItem, lv, axui.Widget:create(), 'x'))",
     "invalid arguments in function 'lua_ax_ui_ListView_insertCustomItem'"},
    {"return select(2, pcall(lv.insertCustomItem, lv, 5, 0))",
     "invalid arguments in function 'lua_ax_ui_ListView_insertCustomItem'"},
    {"local l = axui.ListView:create() l:pushBackCustomItem(axui.Widget:create()) "
     "l:insertCustomItem(axui.Widget:create(), 2) local a = #l:getItems() "
     "l:insertCustomItem(axui.Widget:create(), 1) return a .. ' ' .. #l:getItems()",
     "1 2"},
    {"return lv:getIndex(nil) .. ' ' .. lv:getIndex(axui.Widget:create())", "-1.0 -1.0"},
    {"return select(2, pcall(lv.addEventListener, lv, print, print))",
     "axui.ListView:addEventListener has wrong number of arguments: 2, was expecting 1 \n"},
    {"return lv:addEventListener(print) == lv", "true"},
    {"lv:setItemsMargin(3) lv:setPadding(1, 2, 3, 4) lv:setMagneticType(1) lv:setGravity(2) "
     "return lv:getItemsMargin() .. ' ' .. lv:getTopPadding() .. ' ' .. lv:getBottomPadding() .. ' ' .. "
     "lv:getMagneticType()",
     "3.0 2.0 4.0 1.0"},
    {"return getmetatable(axui.ListView:createInstance()) == debug.getregistry()['axui.ListView'] and "
     "getmetatable(axui.PageView:createInstance()) == debug.getregistry()['axui.PageView']",
     "true"},
    {"local p = axui.PageView:create() p:addPage(axui.Layout:create()) p:insertPage(axui.Layout:create(), 0) "
     "p:addPage(nil) p:removePageAtIndex(7) p:removePage(nil) return #p:getItems() .. ' ' .. "
     "p:getCurrentPageIndex()",
     "2 0.0"},
    {"local p = axui.PageView:create() p:setIndicatorEnabled(true) local a = p:getIndicatorEnabled() "
     "p:setIndicatorEnabled(false) return tostring(a) .. ' ' .. tostring(p:getIndicatorEnabled())",
     "true false"},
    // Without an indicator the getters answer the page view's starting values.
    {"local p = axui.PageView:new() p:setIndicatorIndexNodesOpacity(10) "
     "return p:getIndicatorSpaceBetweenIndexNodes() .. ' ' .. p:getIndicatorSelectedIndexOpacity() .. ' ' .. "
     "p:getIndicatorIndexNodesOpacity() .. ' ' .. p:getIndicatorIndexNodesScale() .. ' ' .. "
     "p:getIndicatorIndexNodesColor().g .. ' ' .. p:getIndicatorPosition()[1]",
     "23.0 255.0 76.0 1.0 255.0 0.0"},
    {"local p = axui.PageView:create() p:setIndicatorEnabled(true) p:setIndicatorSelectedIndexOpacity(300) "
     "return p:getIndicatorSelectedIndexOpacity()",
     "44.0"},
    {"local p = axui.PageView:create() return select(2, pcall(p.setIndicatorIndexNodesTexture, p, N, 'x'))",
     "invalid arguments in function 'lua_ax_ui_PageView_setIndicatorIndexNodesTexture'"},
    {"local p = axui.PageView:create() return p:addEventListener(print) == p and p:scrollToItem(0, 1) == p",
     "true"},
};

// Loading bars and radio buttons.
const ViewCase kLoadingRadioCases[] = {
    {"return select(2, pcall(axui.LoadingBar.create, axui.LoadingBar, N, 0, 1, 2))",
     "axui.LoadingBar:create has wrong number of arguments: 4, was expecting 2"},
    {"return select(2, pcall(axui.LoadingBar.create, axui.LoadingBar, N, 'x'))",
     "axui.LoadingBar:create has wrong number of arguments: 2, was expecting 2"},
    {"local b = axui.LoadingBar:create(N, 1) return b:getPercent() .. ' ' .. b:getRenderFile().type",
     "1.0 0"},
    {"local b = axui.LoadingBar:create(F, 1, 50) local f = b:getRenderFile() "
     "return b:getPercent() .. ' ' .. f.type .. ' ' .. f.file",
     "50.0 1 bar.png"},
    {"local b = axui.LoadingBar:create(N) return b:getPercent() .. ' ' .. b:getContentSize().width",
     "0.0 64.0"},
    {"local b = axui.LoadingBar:create() b:setDirection(1) b:setPercent(150) "
     "return b:getDirection() .. ' ' .. b:getPercent()",
     "1.0 100.0"},
    {"local b = axui.LoadingBar:create() return select(2, pcall(b.loadTexture, b, N, {}))",
     "invalid arguments in function 'lua_ax_ui_LoadingBar_loadTexture'"},
    {"local b = axui.LoadingBar:new() b:loadTexture(N) b:setScale9Enabled(true) b:setPercent(5) "
     "return '[' .. b:getRenderFile().file .. '] ' .. b:getVirtualRendererSize()[1]",
     "[] 0.0"},
    {"return select(2, pcall(axui.RadioButton.create, axui.RadioButton, 'a'))",
     "axui.RadioButton:create has wrong number of arguments: 1, was expecting 2"},
    {"return select(2, pcall(axui.RadioButton.create, axui.RadioButton, 'a', 'b', 'c', 'd'))",
     "axui.RadioButton:create has wrong number of arguments: 4, was expecting 2"},
    {"local r = axui.RadioButton:create(N, N) return getmetatable(r) == "
     "debug.getregistry()['axui.RadioButton'] "
     "and tostring(r:getCrossNormalFile().file == N) .. ' [' .. r:getBackPressedFile().file .. ']'",
     "true []"},
    {"local r = axui.RadioButton:create(N, N, N, N, N, 1) return r:getBackDisabledFile().type", "1"},
    {"local g = axui.RadioButtonGroup:create() local a, b = axui.RadioButton:create(N, N), "
     "axui.RadioButton:create(N, N) g:addRadioButton(a) g:addRadioButton(b) g:setSelectedButton(0) "
     "local first = g:getSelectedButtonIndex() g:setSelectedButton(b) local second = "
     "g:getSelectedButtonIndex() "
     "g:setSelectedButtonWithoutEvent(0) return first .. ' ' .. second .. ' ' .. g:getSelectedButtonIndex() "
     ".. "
     "' ' .. g:getNumberOfRadioButtons() .. ' ' .. tostring(g:getRadioButtonByIndex(-1)) .. ' ' .. "
     "tostring(g:getRadioButtonByIndex(2)) .. ' ' .. tostring(g:getRadioButtonByIndex(1) == b)",
     "0.0 1.0 0.0 2.0 nil nil true"},
    {"local g = axui.RadioButtonGroup:create() g:setSelectedButton(nil) g:addRadioButton(nil) "
     "g:removeRadioButton(nil) return g:getNumberOfRadioButtons() .. ' ' .. g:getSelectedButtonIndex()",
     "0.0 -1.0"},
    {"local g = axui.RadioButtonGroup:create() return select(2, pcall(g.addRadioButton, g, "
     "axui.Widget:create()))",
     "invalid arguments in function 'lua_ax_ui_RadioButtonGroup_addRadioButton'"},
    {"local g = axui.RadioButtonGroup:create() return select(2, pcall(g.setSelectedButton, g, 'x'))",
     "axui.RadioButtonGroup:setSelectedButton has wrong number of arguments: 1, was expecting 1 \n"},
    {"local g = axui.RadioButtonGroup:create() return select(2, pcall(g.getRadioButtonByIndex, g, {}))",
     "invalid arguments in function 'lua_ax_ui_RadioButtonGroup_getRadioButtonByIndex'"},
    {"local g = axui.RadioButtonGroup:create() g:setAllowedNoSelection(true) "
     "return tostring(g:isAllowedNoSelection()) .. ' ' .. tostring(g:addEventListener(print) == g) .. ' ' .. "
     "tostring(axui.RadioButton:create():addEventListener(print) ~= nil)",
     "true true true"},
};

// A property list of one frame, "bar.png", the whole 64 x 32 image.
const char* const kBarSheetWriter = R"(import plistlib, sys
frames = {'bar.png': {'frame': '{{0,0},{64,32}}', 'offset': '{0,0}', 'rotated': False,
                      'sourceColorRect': '{{0,0},{64,32}}', 'sourceSize': '{64,32}'}}
meta = {'format': 2, 'textureFileName': 'bar_sheet.png', 'size': '{64,32}'}
with open(sys.argv[1], 'wb') as out:
    plistlib.dump({'frames': frames, 'metadata': meta}, out)
)";

// A widget class with no Lua type.
class BareWidget : public ax::ui::Widget
{
public:
    // Follows the engine's factory pattern, so the list test can treat this widget like one from
    // ImageView::create: the caller gets a pointer it does not own and must hand to a parent
    // before the pool is next cleared.
    static BareWidget* create()
    {
        auto* widget = new BareWidget();
        widget->init();
        // Hands the reference that came with new to the current pool. From here on the widget
        // lives because a parent retains it, which happens when the list takes it as an item.
        widget->autorelease();
        return widget;
    }
};

// A headless scene, a Lua state with the generated bindings and a temp directory of images, built
// afresh for each test. Members are destroyed in reverse order of declaration: the Lua state goes
// before the GL context it may still need, and the log capture goes last, so that it also covers
// what the others log on their way out.
class UiViewTextBindings : public vorn::test::WidgetSceneTest
{
protected:
    // The order matters. The context comes first because the base scene needs GL, the bindings
    // need the Lua state before any script runs, and the image files must exist before the sheet
    // is loaded and before N names one of them.
    void SetUp() override
    {
        context = std::make_unique<vorn::test::HiddenGLContext>();
        // A failure here leaves SetUp at once. GoogleTest then skips the test body but still calls
        // TearDown, which therefore has to cope with a scene that was never made.
        ASSERT_TRUE(context->ok());
        // A fatal assertion inside the base SetUp leaves that function alone. The wrapper passes
        // the failure on, so nothing below runs without a scene.
        ASSERT_NO_FATAL_FAILURE(WidgetSceneTest::SetUp());
        // The generated rows only: the hand-written members replace some of them.
        register_all_ax_ui(lua.L());
        // This file is also the global N. The frame in the sheet carries the same short name,
        // "bar.png", but N is a full path that is loaded as a file, while F is a key looked up in
        // the frame cache.
        png = dir.file("bar.png");
        // The PNG32: prefix forces 32-bit RGBA output; without it ImageMagick may pick a smaller
        // format, such as a palette, for a single-colour image. The rows rely on the 64 x 32 size:
        // getOriginalSize must give "64.0x32.0" and a loading bar made from N must be 64 wide.
        ASSERT_EQ(runCommand("convert -size 64x32 xc:red PNG32:" + shellQuote(png)).status, 0);
        // The name has to match textureFileName in the property list, and the file has to lie
        // beside bar.plist, because the frame cache looks for the texture relative to the list.
        // The size matches the one frame, which covers the whole image.
        ASSERT_EQ(
            runCommand("convert -size 64x32 xc:blue PNG32:" + shellQuote(dir.file("bar_sheet.png"))).status,
            0);
        // The Python source goes through a file, so its quotes and braces never meet the shell.
        dir.write("sheet.py", kBarSheetWriter);
        // The script receives the output path as sys.argv[1]. A Python error gives a non-zero
        // status and stops SetUp here, before the cache is asked to load a list that was not
        // written.
        ASSERT_EQ(runCommand("python3 " + shellQuote(dir.file("sheet.py")) + " " +
                             shellQuote(dir.file("bar.plist")))
                      .status,
                  0);
        // Loads the sheet's texture, so it has to follow the base SetUp. The cache is one object
        // for the whole process, which is why TearDown destroys it: otherwise the next test would
        // find this test's "bar.png".
        ax::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(dir.file("bar.plist"));
        // The values are pasted between single quotes in Lua source, so the paths must contain no
        // quote and no backslash. The rows tell the two kinds of resource apart by type: a bar
        // made from N reports type 0, a file, and one made from F with type 1 reports 1, a cached
        // frame.
        lua.run("N = '" + png + "' D = '" + kDejaVuSans + "' F = 'bar.png'");
        // The setup scripts add their views to this scene. The scene then holds them, so they
        // outlive the pool in which create() left them.
        lua.setGlobal("scene", scene, "ax.Scene");
    }
    // GoogleTest also calls this after a SetUp that stopped early. Members are still alive here,
    // so the GL context is there while the frames and the scene go.
    void TearDown() override
    {
        // Goes before the base TearDown, so the frames let go of their sheet texture while the
        // Director and its renderer still exist.
        ax::SpriteFrameCache::destroyInstance();
        // Without a context the scene was never set up: there is no Director to end.
        if (director)
            WidgetSceneTest::TearDown();
    }

    // Runs the half-open range from begin to end in the test's one Lua state. The setup script has
    // to end in return 'ready'. Failures are EXPECTs, so one bad row does not hide the results of
    // the rows after it.
    void runCases(const char* setup, const ViewCase* begin, const ViewCase* end)
    {
        for (const ViewCase* c = begin; c != end; ++c)
        {
            // Stands before the setup and not after it: it clears what the earlier rows left
            // behind, while the objects that this row's setup creates stay alive until its code
            // has run.
            BindingState::drainPool();
            // A setup that raises part way never reaches its return, so the comparison with
            // "ready" shows it here and not as a puzzling result of the row itself.
            EXPECT_EQ(lua.run(setup), "ready") << setup;
            // Rows have no names, so the chunk itself is printed to identify a failing one.
            EXPECT_EQ(lua.run(c->code), c->expected) << c->code;
        }
    }

    // The view's configuration dump and the engine's refusals stay out of the test output.
    vorn::test::LogCapture quiet;
    // A pointer, so that SetUp decides when the context is made and can assert on ok(). It is
    // released after lua, and after TearDown has ended the scene.
    std::unique_ptr<vorn::test::HiddenGLContext> context;
    // Holds the images, the script and the property list. The directory is new for each test, so
    // paths from an earlier test must not linger in the frame cache.
    vorn::test::TempDir dir;
    // Declared after the context, so it is closed first: objects that the state releases at its
    // end can still reach GL.
    BindingState lua;
    // Full path of bar.png, the same text that scripts see as N.
    std::string png;
};

// Two rows with their numbers: the image centred on (30, 40) spans 32 to each side and 16 up and
// down, so its top right corner is 30 + 32 = 62 and 40 + 16 = 56. The row with rawequal checks
// that each call of a getter builds a new table, so a script that changes one result does not
// change the next.
TEST_F(UiViewTextBindings, ScrollViewCases)
{
    // The view sits in the scene because some rows start animated scrolls. The row that uses new()
    // instead makes its own view, which was never initialised: it has no inner container, so the
    // getter gives nil, the size reads 0 and jumpToBottom does nothing.
    runCases("sv = axui.ScrollView:create() scene:addChild(sv) return 'ready'", std::begin(kScrollViewCases),
             std::end(kScrollViewCases));
}

// The rows cover default arguments as well as errors: enableShadow() alone means opaque black,
// offset (2, -2) and blur 0, and a colour alone keeps that same offset. enableOutline with a
// colour gives size 1. A text from new() was never initialised and ignores setString and
// enableShadow, which gives "[] 0.0 false".
TEST_F(UiViewTextBindings, TextCases)
{
    // Holds a two-byte character on purpose of neither row's result: the length row checks just
    // the number's type, since the count itself is compared with Python's in
    // TextLengthCountsCharactersAsPythonDoes.
    runCases("t = axui.Text:create('héllo', D, 24) scene:addChild(t) return 'ready'", std::begin(kTextCases),
             std::end(kTextCases));
}

// A file name and a rectangle may come in either order in Scale9Sprite:create, and the order
// decides the meaning: (N, rect) takes the rectangle as the part of the image to use, so 32 x 16
// becomes the original size, while (rect, N) takes it as the cap insets and reads back as 4 4 8 8.
TEST_F(UiViewTextBindings, NineSliceAndSliderCases)
{
    // The setup makes nothing, because each row creates the sprite or slider it needs. The runner
    // still wants its "ready".
    runCases("return 'ready'", std::begin(kNineSliceSliderCases), std::end(kNineSliceSliderCases));
}

// The rows count on exactly two tabs: indices 0 and 1 exist, while -1, 2 and 5 give nil.
// setSelectTab takes an index or a header; the string 'x' fits neither form, so the error reads
// "1, was expecting 1", as the message counts arguments and says nothing of their types. A header
// width of 40.7 loses its fraction and reads "40.0".
TEST_F(UiViewTextBindings, TabCases)
{
    // Tabs are inserted in rising order, so each index equals the number of tabs already present
    // and the insert appends. The titles become t0 and t1.
    runCases(
        "tc = axui.TabControl:create() scene:addChild(tc) "
        "for i = 0, 1 do tc:insertTab(i, axui.TabHeader:create('t' .. i, N, N), axui.Layout:create()) end "
        "return 'ready'",
        std::begin(kTabCases), std::end(kTabCases));
}

// Binding the same node twice must give the same component. Sizes may be given as width and height
// or as x and y. The value 0.1 is compared through '%.6f' because it is stored as a 32-bit float:
// read back as a double it is about 0.10000000149 and would not print as 0.1, whereas 2.5 is exact
// and needs no rounding.
TEST_F(UiViewTextBindings, LayoutComponentCases)
{
    // Each row creates its own nodes and components, so there is nothing to prepare and no state
    // passes from row to row.
    runCases("return 'ready'", std::begin(kLayoutComponentCases), std::end(kLayoutComponentCases));
}

// Positions beyond the end are refused and not clamped: with one item in the list, an insert at 2
// leaves the count at 1, and an insert at 1 then makes it 2. Padding is given as left, top, right,
// bottom, so (1, 2, 3, 4) reads back as top 2 and bottom 4. Adding a nil page or removing page 7
// of two changes nothing.
TEST_F(UiViewTextBindings, ListAndPageViewCases)
{
    // Rows on page views make their own; lv serves the list rows, where it starts empty, so
    // scrolling to item 0 has no item to find and must still return the list.
    runCases("lv = axui.ListView:create() scene:addChild(lv) return 'ready'", std::begin(kListPageCases),
             std::end(kListPageCases));
}

// In LoadingBar:create the meaning of the second argument depends on the count: (N, 1) is a
// percentage, giving "1.0 0", while (F, 1, 50) is a resource type followed by a percentage, giving
// "50.0 1 bar.png". A percentage of 150 is held at 100. The group row selects by index, then by
// button, then by index without an event, hence 0, 1, 0.
TEST_F(UiViewTextBindings, LoadingBarAndRadioCases)
{
    // The rows create their own bars, buttons and groups, so a selection made in one row cannot
    // show up in another.
    runCases("return 'ready'", std::begin(kLoadingRadioCases), std::end(kLoadingRadioCases));
}

// The string length counts characters: Python's len of the same text.
TEST_F(UiViewTextBindings, TextLengthCountsCharactersAsPythonDoes)
{
    // The two accented letters take two bytes each in UTF-8: the text has 11 characters in 13
    // bytes, so a length that counted bytes would read 13.0 and fail.
    const std::string text = "héllo wörld";
    // The text travels as an argument and not inside the program, so Python decodes the same bytes
    // that the Lua string contains.
    const auto counted = runCommand("python3 -c 'import sys; print(len(sys.argv[1]))' " + shellQuote(text));
    ASSERT_EQ(counted.status, 0);
    // Python prints "11" and a newline. The newline is cut off and ".0" is added, because the
    // binding returns the length as a float: the expected string is "11.0".
    EXPECT_EQ(lua.run("local t = axui.Text:create('" + text + "', D, 24) return t:getStringLength()"),
              counted.output.substr(0, counted.output.find('\n')) + ".0");
}

// A removed tab at -1 changes nothing and says so.
TEST_F(UiViewTextBindings, NegativeTabIndexLeavesTheTabs)
{
    // Made after SetUp, so the check below is not met by something logged while the scene was
    // being built.
    vorn::test::LogCapture log;
    // The and passes the tab count on only if removeTab returned the control itself. Any other
    // return value would make the script answer something other than "2.0".
    EXPECT_EQ(
        lua.run("tc = axui.TabControl:create() "
                "for i = 0, 1 do tc:insertTab(i, axui.TabHeader:create('t', N, N), axui.Layout:create()) end "
                "return tc:removeTab(-1) == tc and tc:getTabCount()"),
        "2.0");
    // The refusal raises no Lua error and leaves the return value as usual, so the log is where it
    // can be seen.
    EXPECT_TRUE(log.contains("remove index error"));
    // The counterpart with a valid index: the same call does remove a tab, so the unchanged count
    // above comes from the -1 and not from a removeTab that does nothing. The global tc is still
    // the control from the first script.
    EXPECT_EQ(lua.run("tc:removeTab(1) return tc:getTabCount()"), "1.0");
}

// Ten 100 x 40 image views in a 100 x 200 vertical list, one of them of a class without a
// Lua type: the queries after a jump, and the items as scripts get them.
TEST_F(UiViewTextBindings, ListViewItemsAndTheTopmostAfterAJump)
{
    // An image of its own, because the positions checked below need items of 40 in height and N is
    // 64 x 32.
    const std::string item = dir.file("item.png");
    ASSERT_EQ(runCommand("convert -size 100x40 xc:green PNG32:" + shellQuote(item)).status, 0);
    // Reads the size back with a second tool, so that a wrong image shows here and not as wrong
    // items after the jump.
    EXPECT_EQ(runCommand("identify -format '%wx%h' " + shellQuote(item)).output, "100x40");
    // Comes back autoreleased. No frame runs before the scene takes the list, so the pool cannot
    // free it in between.
    ax::ui::ListView* list = ax::ui::ListView::create();
    ASSERT_NE(list, nullptr);
    list->setDirection(ax::ui::ScrollView::Direction::Vertical);
    // Ten items of 40 make 400, of which 200 show. Measured from the top, the centre of item k is
    // at 20 + 40k, and after the jump the view spans 200 to 400. Its centre, 300, is item 7's
    // centre; its bottom edge, 400, is nearest to item 9's centre at 380. A y of 0.95 lies 10
    // below the top edge, at 210, which is 10 from item 5's centre and 30 from item 4's.
    list->setContentSize(ax::Size(100, 200));
    for (int i = 0; i < 10; ++i)
    {
        ax::ui::Widget* widget = nullptr;
        if (i == 3)
        {
            // Has no image to take a size from, so the size is set by hand to match the others.
            // With another height the centres of all later items would shift.
            widget = BareWidget::create();
            widget->setContentSize(ax::Size(100, 40));
        }
        else
        {
            // Takes its 100 x 40 size from the image file.
            widget = ax::ui::ImageView::create(item);
        }
        // The tag repeats the list index, so a script can tell which item it was given even when
        // the table it came in is numbered differently.
        widget->setTag(i);
        list->pushBackCustomItem(widget);
    }
    scene->addChild(list);
    // The list was built in C++ because a script has no way to create a BareWidget. From here on
    // the scripts see it as an ordinary list view.
    lua.setGlobal("lv", list, "axui.ListView");
    // Item 5 at the top shows items 5 to 9. The top edge lies as far from item 4's centre as
    // from item 5's: the closest-item search keeps the earlier one.
    EXPECT_EQ(
        lua.run("lv:doLayout() lv:jumpToItem(5, {x = 0, y = 1}, {x = 0, y = 1}) "
                "local top = lv:getTopmostItemInCurrentView() return lv:getIndex(top) .. ' ' .. top:getTag() "
                ".. ' ' .. lv:getCenterItemInCurrentView():getTag() .. ' ' .. "
                "lv:getBottommostItemInCurrentView():getTag() .. ' ' .. "
                "lv:getClosestItemToPositionInCurrentView({x = 0.5, y = 0.95}, {x = 0.5, y = 0.5}):getTag()"),
        "4.0 4 7 9 5");
    // Item 3 has no Lua type and is left out of the table, and the later items close the gap: keys
    // 1 to 3 hold tags 0 to 2, and from key 4 on the key equals the tag. A nil in its place would
    // cut ipairs short at the fourth entry.
    EXPECT_EQ(
        lua.run(
            "local items = lv:getItems() local tags = {} for k, v in pairs(items) do "
            "tags[#tags + 1] = k .. '=' .. v:getTag() end return #items .. ' ' .. table.concat(tags, ' ')"),
        "9 1=0 2=1 3=2 4=4 5=5 6=6 7=7 8=8 9=9");
    // Unlike the table from getItems, getItem counts from 0 over the ten real items, so 9 is the
    // last and 10 gives nil. The string '1' is converted to a number and finds item 1, whereas
    // 1.5, which has no exact integer value, gives item 0.
    EXPECT_EQ(
        lua.run(
            "return tostring(lv:getItem(-1)) .. ' ' .. tostring(lv:getItem(10)) .. ' ' .. "
            "lv:getItem(1.5):getTag() .. ' ' .. lv:getItem('1'):getTag() .. ' ' .. lv:getItem(9):getTag()"),
        "nil nil 0 1 9");
    // Indices out of range remove nothing: the table still has nine entries for the ten items.
    // Selecting index 40 does not keep the number but leaves the selection at -1, which stands for
    // none.
    EXPECT_EQ(lua.run("lv:removeItem(-1) lv:removeItem(10) lv:setCurSelectedIndex(40) "
                      "return #lv:getItems() .. ' ' .. lv:getCurSelectedIndex()"),
              "9 -1.0");
}

// A component under a 400 x 300 parent sizes its node by percent.
TEST_F(UiViewTextBindings, LayoutComponentSizesItsNodeByPercent)
{
    // Half of the parent's 400 is 200. The parent must have its size and the node must be its
    // child before refreshLayout, since the percentage is taken from the parent at that moment.
    // Both the node's own size and the component's view of it are read, so the two cannot drift
    // apart unnoticed.
    EXPECT_EQ(
        lua.run("local parent = ax.Node:create() "
                "axui.LayoutComponent:bindLayoutComponent(parent):setSize({width = 400, height = 300}) "
                "local node = ax.Node:create() parent:addChild(node) "
                "local c = axui.LayoutComponent:bindLayoutComponent(node) c:setPercentWidthEnabled(true) "
                "c:setPercentWidth(0.5) c:refreshLayout() "
                "return node:getContentSize().width .. ' ' .. c:getSizeWidth()"),
        "200.0 200.0");
}

// Separate from the headless fixture because xdotool needs a window on an X server to press and
// drag in. The base supplies the display and pumpUntil; the test builds its own view, scene and
// Lua state.
class UiPageViewWindow : public vorn::test::WidgetWindowFixture
{
};

// Three 200 x 150 pages in a page view filling a 200 x 150 window; a drag to the left
// across half the view, with frames stepped at a fixed delta, turns to the second page.
TEST_F(UiPageViewWindow, XdotoolDragTurnsToTheNextPage)
{
    ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
    auto* view = new ax::GLViewImpl();
    // The process id keeps the title apart from windows of other test processes, because the
    // window is later looked up by title.
    const std::string title = fmt::format("vorn-page-view-{}", getpid());
    ASSERT_TRUE(view->initWithRect(title, ax::Rect(0, 0, 200, 150), 1.0f, false));
    ax::Director* director = ax::Director::getInstance();
    director->setGLView(view);
    // The Director retains the view in setGLView, so the reference from new is dropped here and
    // the view's lifetime is the Director's.
    view->release();
    ax::Scene* scene = ax::Scene::create();
    director->runWithScene(scene);
    // runWithScene sets the scene up as the next one; it becomes the running scene in this first
    // frame.
    director->mainLoop(1.0f / 60.0f);

    BindingState lua;
    // Registers the whole module, where the headless fixture registers the generated rows alone,
    // so the page view is driven here through the bindings as a script finds them.
    register_ui_module(lua.L());
    lua.setGlobal("scene", scene, "ax.Scene");
    ax::ui::PageView* pages = ax::ui::PageView::create();
    ASSERT_NE(pages, nullptr);
    // As large as the window, so window coordinates and positions in the view agree and the drag
    // below can be written in either.
    pages->setContentSize(ax::Size(200, 150));
    // Each page is as wide as the view. Three of them side by side give the inner width of 3 x 200
    // = 600 that is checked below.
    for (int i = 0; i < 3; ++i)
    {
        ax::ui::Layout* page = ax::ui::Layout::create();
        page->setContentSize(ax::Size(200, 150));
        pages->addPage(page);
    }
    // Has to come before the next frame: mainLoop clears the pool, and a page view without a
    // parent would go with it.
    scene->addChild(pages);
    // Handed over under its base type on purpose of the check below, which expects the PageView
    // metatable: the binding goes by the object's real class and not by the name given here.
    lua.setGlobal("pv", pages, "axui.Widget");
    // Runs the layout, so that the inner container has its full width when the script reads it.
    director->mainLoop(1.0f / 60.0f);
    // Checks the starting state before any input. Direction 2 is horizontal, so a drag to the left
    // is what turns the page, and three pages leave a next one to turn to.
    ASSERT_EQ(lua.run("return tostring(getmetatable(pv) == debug.getregistry()['axui.PageView']) .. ' ' .. "
                      "pv:getDirection() .. ' ' .. #pv:getItems() .. ' ' .. pv:getInnerContainerSize()[1]"),
              "true 2.0 3 600.0");

    // Outlives the lambda, which stores the id here each time it looks; the later xdotool commands
    // are built from it.
    std::string window;
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            window = vorn::test::findWindowByTitle(title);
            return !window.empty();
        },
        60.0));
    // Presses near the right edge at half height, which leaves room to drag left without leaving
    // the window. With --window the coordinates count from the window's corner, so its place on
    // the screen does not matter.
    const auto pressed = runCommand("xdotool mousemove --window " + window + " 170 75 mousedown 1 2>&1");
    ASSERT_EQ(pressed.status, 0) << pressed.output;
    // The recorded start is (0, 0) until a touch arrives, so an x above 0 shows that the press got
    // through. Moving earlier could let the first moves pass before the view follows a touch.
    ASSERT_TRUE(
        pumpUntil([&] { return lua.run("return pv:getTouchBeganPosition()[1] > 0") == "true"; }, 60.0));
    // Six steps, 150, 130, 110, 90, 70 and 50. Together with the press at 170 the drag covers 120
    // of the view's 200.
    for (int x = 150; x >= 50; x -= 20)
    {
        ASSERT_EQ(runCommand("xdotool mousemove --window " + window + " " + std::to_string(x) + " 75").status,
                  0);
        // Built anew for each step. The tolerance of less than 1 allows for rounding between
        // window pixels and view coordinates, yet is far below the step of 20, so the previous
        // position cannot pass for the new one.
        const std::string reached =
            "return math.abs(pv:getTouchMovePosition()[1] - " + std::to_string(x) + ") < 1";
        // Waits until the view has seen this step before the next is sent. Moves sent in one burst
        // could be merged by the window system and reach the view as a single jump.
        ASSERT_TRUE(pumpUntil([&] { return lua.run(reached) == "true"; }, 20.0))
            << x << " " << lua.run("local p = pv:getTouchMovePosition() return p[1] .. ',' .. p[2]");
        director->mainLoop(1.0f / 60.0f);
    }
    // Needs no window id: the button is released wherever the pointer is, which is still at x = 50
    // inside the window.
    ASSERT_EQ(runCommand("xdotool mouseup 1").status, 0);
    // The release starts the turn. Without this wait the loop below could find no scroll running
    // yet and end at once, and the page index would be read too early.
    ASSERT_TRUE(pumpUntil([&] { return lua.run("return pv:getTouchEndPosition()[1] > 0") == "true"; }, 60.0));
    // The turn's auto scroll, stepped to its end at a fixed delta.
    for (int i = 0; i < 600 && lua.run("return pv:isAutoScrolling()") == "true"; ++i)
        director->mainLoop(1.0f / 60.0f);
    // The loop above gives up after 600 frames, 10 seconds of engine time. A scroll that never
    // ends is therefore reported here and does not hang the test.
    EXPECT_EQ(lua.run("return tostring(pv:isAutoScrolling())"), "false");
    // Pages count from 0, so "1.0" is the second page. A scroll that sprang back would end at 0
    // and one that ran too far at 2.
    EXPECT_EQ(lua.run("return pv:getCurrentPageIndex()"), "1.0");
}

} // namespace

namespace
{

// Hostile values from a script: NaN, infinities, huge and negative sizes, counts and
// indices, zero-sized atlas cells. Each call returns or raises a frame text; none crashes,
// none runs the process out of its capped address space.
const char* const kHostileCalls[] = {
    "t:setFontSize(1e9) t:setFontSize(0 / 0) t:setFontSize(-1 / 0) t:setString('ab')",
    "t:setTextAreaSize({width = 1e30, height = 1e30}) t:setTextAreaSize({width = 0 / 0, height = -5})",
    "t:enableShadow({r = 1e30, g = -1, b = 0 / 0, a = 1e300}, {x = 1 / 0, y = 0 / 0}, 2 ^ 31)",
    "t:enableOutline({r = 1, g = 2, b = 3, a = 4}, 2 ^ 40) t:getLetter(-2 ^ 31) t:getLetter(2 ^ 53)",
    "sv:setInnerContainerSize({width = 1 / 0, height = 0 / 0}) sv:jumpToPercentVertical(0 / 0) "
    "sv:scrollToPercentBothDirection({x = 1 / 0, y = -1 / 0}, 0 / 0, true) sv:setScrollBarWidth(-1 / 0)",
    "sv:scrollToBottom(1e30, true) sv:setScrollDuration(0 / 0) sv:scrollToItem(nil, {x = 0 / 0, y = 0}, "
    "{x = 0, y = 1 / 0}, -1)",
    "lv:insertDefaultItem(2 ^ 31) lv:insertDefaultItem(-2 ^ 31) lv:setItemsMargin(1 / 0) "
    "lv:pushBackCustomItem(axui.Widget:create()) lv:setPadding(0 / 0, 1 / 0, -1 / 0, 1e30) lv:doLayout()",
    "lv:getItem(2 ^ 62) lv:removeItem(2 ^ 40) lv:jumpToItem(2 ^ 31, {x = 0, y = 0}, {x = 0, y = 0}) "
    "lv:scrollToItem(-1, {x = 0, y = 0}, {x = 0, y = 0}, 1 / 0) lv:setCurSelectedIndex(2 ^ 31)",
    "local p = axui.PageView:create() p:setIndicatorEnabled(true) p:setIndicatorIndexNodesScale(1e30) "
    "p:setIndicatorSpaceBetweenIndexNodes(0 / 0) p:addPage(axui.Layout:create()) p:scrollToPage(2 ^ 40, 0 / "
    "0) "
    "p:setCurrentPageIndex(-2 ^ 31) p:forceDoLayout()",
    "local s = axui.Scale9Sprite:create(N, {x = 0, y = 0, width = 1e9, height = 1e9}) "
    "s:setPreferredSize({width = 1e30, height = 0 / 0}) s:setCapInsets({x = 0 / 0, y = 1 / 0, width = -1, "
    "height = 1e30}) s:setScale9Enabled(true) s:setInsetLeft(0 / 0)",
    "local s = axui.Slider:create(N, N) s:setMaxPercent(-5) s:setPercent(2 ^ 31) s:setMaxPercent(0) "
    "s:setPercent(50) s:setCapInsets({x = 1e30, y = 0, width = 1e30, height = 0 / 0}) "
    "s:setScale9Enabled(true)",
    "local b = axui.LoadingBar:create(N, 0 / 0) b:setPercent(1 / 0) b:setScale9Enabled(true) "
    "b:setCapInsets({x = 0 / 0, y = 0, width = 1e30, height = 1}) b:setDirection(2 ^ 31)",
    "local a = axui.TextAtlas:create('123', N, 0, 0, '0') a:setString('456') "
    "a:setProperty('9', N, -5, 1e9, '') a:setProperty('9', N, 2 ^ 31, 2 ^ 31, '\\0')",
    "tc:insertTab(2 ^ 31, axui.TabHeader:create(), axui.Layout:create()) tc:insertTab(0, nil, nil) "
    "tc:setSelectTab(-2 ^ 31) tc:setHeaderWidth(1 / 0) tc:setHeaderHeight(0 / 0) "
    "tc:setHeaderSelectedZoom(1e30)",
    "local parent = ax.Node:create() axui.LayoutComponent:bindLayoutComponent(parent):setSize({width = 1 / "
    "0, "
    "height = 0 / 0}) local c = axui.LayoutComponent:bindLayoutComponent(ax.Node:create()) "
    "parent:addChild(c:getOwner() or ax.Node:create()) c:setPercentWidthEnabled(true) c:setPercentWidth(1 / "
    "0) "
    "c:setStretchHeightEnabled(true) c:setTopMargin(0 / 0) c:refreshLayout()",
    "local g = axui.RadioButtonGroup:create() for i = 1, 100 do g:addRadioButton(axui.RadioButton:create()) "
    "end "
    "g:setSelectedButton(2 ^ 31) g:setSelectedButtonWithoutEvent(-1) g:getRadioButtonByIndex(2 ^ 40)",
};

using UiViewHostileChild = UiViewTextBindings;

// Has its own suite name on the same fixture, so the parent test can pick it by filter. It needs a
// process to itself because the memory cap holds for the whole process and would weigh on any test
// that ran after it.
TEST_F(UiViewHostileChild, HostileValuesUnderACappedAddressSpace)
{
    // In a normal run of the binary the variable is unset and the test is skipped, which keeps the
    // cap away from the other tests. The parent test sets it on the child's command line.
    if (std::getenv("VORN_UI_VIEW_HOSTILE_CHILD") == nullptr)
        GTEST_SKIP() << "runs in the child process of HostileValuesNeitherCrashNorExhaustMemory";
    // The views are made once and shared by all calls, unlike the rows of runCases, which get new
    // ones. Sizes and margins left by one call are still in force for the next, so the calls also
    // meet each other's leftovers. The tab control starts with no tabs.
    ASSERT_EQ(
        lua.run("t = axui.Text:create('x', D, 24) sv = axui.ScrollView:create() lv = axui.ListView:create() "
                "tc = axui.TabControl:create() for _, w in ipairs({t, sv, lv, tc}) do scene:addChild(w) end "
                "return 'ready'"),
        "ready");
    // 512 shifted left by 20 is 536,870,912 bytes, or 512 MiB. Set after SetUp and after the views
    // exist, so a failure to allocate points at a hostile call and not at the loading of fonts or
    // textures.
    ASSERT_TRUE(vorn::test::capAddressSpace(512u << 20));
    for (const char* call : kHostileCalls)
    {
        // Wraps the call in a function under pcall, so the entries of the table need no return of
        // their own: one that runs through answers 'ok', one that raises answers 'error: ' and the
        // message. The string is built from a std::string because two character pointers cannot be
        // added.
        const std::string result =
            lua.run(std::string("local ok, e = pcall(function() ") + call +
                    " end) if ok then return 'ok' end return 'error: ' .. tostring(e)");
        // Three outcomes count as good: the call ran through, or the bindings refused it with one
        // of their two texts. Any other Lua error, such as calling a method that does not exist,
        // fails, so a misspelt name in the table cannot pass as a refusal.
        EXPECT_TRUE(result == "ok" || result.find(" has wrong number of arguments: ") != std::string::npos ||
                    result.find("invalid arguments in function '") != std::string::npos)
            << call << " gave " << result;
        // Setting a value may store it without using it. The frame makes layout and drawing work
        // with what the call left in the scene, and it clears the pool, so objects from one call
        // do not count against the memory of the next.
        director->mainLoop(1.0f / 60.0f);
    }
}

// Runs the capped test in a child process, so a crash there becomes an exit status here and the
// rest of the tests go on. It uses no fixture, since the child builds its own scene.
TEST(UiViewHostile, HostileValuesNeitherCrashNorExhaustMemory)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the limit leaves";
#else
    // The filter must name the suite and the test exactly as they are declared above, and the
    // variable must match the one read there. The limit of 300 seconds turns a call that never
    // returns into a failed status.
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_UI_VIEW_HOSTILE_CHILD=1 timeout 300",
                            "UiViewHostileChild.HostileValuesUnderACappedAddressSpace");
    // Covers a failed check, a crash and a run cut off by timeout, each of which gives a non-zero
    // status. The child's output is printed, as it names the call at fault.
    EXPECT_EQ(child.status, 0) << child.output;
    // A status of 0 is not enough: GoogleTest also exits with 0 when the filter matches no test or
    // when the test is skipped. In both cases the summary says 0 tests passed, so this line shows
    // that the hostile calls really ran.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

} // namespace
