// The ui module from scripts: its registration, the widget base and the push button, in a
// running scene on a headless GL view.
#include "engine/ui/Button.h"
#include "engine/ui/ListView.h"
#include "engine/ui/PageView.h"
#include "engine/ui/ScrollView.h"
#include "scripting/lua/axlua_register.h"
#include "tests/engine/ui/WidgetTestSupport.h"
#include "tests/scripting/bindings/BindingTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/HiddenGLContext.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{

using vorn::test::BindingState;

// One row of the case table: a Lua chunk and the text its result must have. The rows run in order
// on one Lua state, so a change that one row makes to w or b is still there for the rows after it;
// rows that need a fresh object make their own with create or new.
struct ScriptCase
{
    // Rows about errors go through select(2, pcall(...)), which turns a raised error into an
    // ordinary returned value, so the chunk itself still succeeds and the message can be compared
    // like any other result.
    const char* code;
    // Compared in full, so trailing blanks and newlines count: the expected messages end in " \n",
    // in "\n " or in neither. Numbers keep the form of their Lua subtype: the action tag 7 comes
    // back as the float "7.0", while the type in a file table is the integer "0".
    const char* expected;
};

// Every class with its Lua base, in registration order (none: the common class).
const char* const kUiClasses[][2] = {
    {"LayoutParameter", "ax.Object"},
    {"LinearLayoutParameter", "axui.LayoutParameter"},
    {"RelativeLayoutParameter", "axui.LayoutParameter"},
    {"Widget", "ax.ProtectedNode"},
    {"Layout", "axui.Widget"},
    {"Button", "axui.Widget"},
    {"AbstractCheckButton", "axui.Widget"},
    {"CheckBox", "axui.AbstractCheckButton"},
    {"RadioButton", "axui.AbstractCheckButton"},
    {"RadioButtonGroup", "axui.Widget"},
    {"ImageView", "axui.Widget"},
    {"Text", "axui.Widget"},
    {"TextAtlas", "axui.Widget"},
    {"LoadingBar", "axui.Widget"},
    {"ScrollView", "axui.Layout"},
    {"ListView", "axui.ScrollView"},
    {"Slider", "axui.Widget"},
    {"TextField", "axui.Widget"},
    {"TextBMFont", "axui.Widget"},
    {"PageView", "axui.ListView"},
    {"Helper", ""},
    {"RichElement", "ax.Object"},
    {"RichElementText", "axui.RichElement"},
    {"RichElementImage", "axui.RichElement"},
    {"RichElementCustomNode", "axui.RichElement"},
    {"RichElementNewLine", "axui.RichElement"},
    {"RichText", "axui.Widget"},
    {"HBox", "axui.Layout"},
    {"VBox", "axui.Layout"},
    {"RelativeBox", "axui.Layout"},
    {"Scale9Sprite", "ax.Sprite"},
    {"EditBox", "axui.Widget"},
    {"LayoutComponent", "ax.Component"},
    {"TabHeader", "axui.AbstractCheckButton"},
    {"TabControl", "axui.Widget"},
};

// Globals: w a widget made by create, b a button made by create(png), png a 100x60 PNG.
const ScriptCase kUiCases[] = {
    {"return getmetatable(b) == debug.getregistry()['axui.Button']", "true"},
    {"return w:setEnabled(false) == w and tostring(w:isEnabled())", "false"},
    {"return select(2, pcall(w.isEnabled, w, nil))",
     "axui.Widget:isEnabled has wrong number of arguments: 1, was expecting 0 \n"},
    {"return select(2, pcall(w.setEnabled, w))",
     "axui.Widget:setEnabled has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(b.updateSizeAndPosition, b, 5))",
     "axui.Widget:updateSizeAndPosition has wrong number of arguments: 1, was expecting 0 \n"},
    {"return b:updateSizeAndPosition() == b and b:updateSizeAndPosition({width = 10, height = 10}) == b",
     "true"},
    {"w:setActionTag(7) return w:getActionTag() .. ' ' .. math.type(w:getActionTag())", "7.0 float"},
    {"local p = w:getTouchBeganPosition() return #p .. ' ' .. tostring(p.x)", "2 0.0"},
    {"local s = b:getNormalTextureSize() return s[1] .. ' ' .. s[2] .. ' ' .. #s", "100.0 60.0 2"},
    {"b:setTitleText('Go') return b:getTitleText()", "Go"},
    {"return select(2, pcall(b.setTitleText, b, {}))",
     "invalid arguments in function 'lua_ax_ui_Button_setTitleText'"},
    {"return select(2, pcall(b.loadTextureNormal, b, png, 'x'))",
     "invalid arguments in function 'lua_ax_ui_Button_loadTextureNormal'"},
    {"return select(2, pcall(axui.Button.create, axui.Button, 'a', 'b', 'c', 'x'))",
     "axui.Button:create has wrong number of arguments: 4, was expecting 0"},
    {"return getmetatable(axui.Button:create()) == debug.getregistry()['axui.Button']", "true"},
    {"return getmetatable(axui.Button:createInstance()) == debug.getregistry()['axui.Button']", "true"},
    {"return select(2, pcall(axui.Button.new, axui.Button, 1))",
     "axui.Button:Button has wrong number of arguments: 1, was expecting 0 \n"},
    {"return select(2, pcall(w.hitTest, w, {x = 1, y = 1}, nil, {}))",
     "invalid arguments in function 'lua_ax_ui_Widget_hitTest'"},
    {"return select(2, pcall(axui.Widget.isEnabled, 5))",
     "invalid 'cobj' in function 'lua_ax_ui_Widget_isEnabled'"},
    {"return tostring(w:clone() ~= w) .. ' ' .. tostring(getmetatable(b:clone()) == "
     "debug.getregistry()['axui.Button'])",
     "true true"},
    {"local n = axui.Button:new() return tostring(n:getTitleText() == '') .. ' ' .. tostring(n:isEnabled())",
     "true true"},
    {"local f = b:getNormalFile() return math.type(f.type) .. ' ' .. f.type .. ' ' .. tostring(f.file == "
     "png) .. "
     "' [' .. f.plist .. ']'",
     "integer 0 true []"},
    {"local f = b:getPressedFile() return f.type .. ' [' .. f.file .. ']'", "0 []"},
    {"return b:setTitleAlignment(1) == b and b:setTitleAlignment(1, 2) == b", "true"},
    {"return select(2, pcall(b.setTitleAlignment, b, 'x'))",
     "axui.Button:setTitleAlignment has wrong number of arguments: 1, was expecting 1 \n"},
    {"return b:getTitleLabel() == b:getTitleRenderer() and b:getTitleLabel() ~= nil", "true"},
    {"return getmetatable(b:getRendererNormal()) == debug.getregistry()['axui.Scale9Sprite']", "true"},
    {"b:setTitleColor({r = 1, g = 2, b = 3}) local c = b:getTitleColor() return c.r .. c.g .. c.b",
     "1.02.03.0"},
    {"b:setCapInsetsNormalRenderer({x = 1, y = 2, width = 3, height = 4}) "
     "return b:getCapInsetsNormalRenderer().width",
     "3.0"},
    {"local n = axui.Button:new() return n:getNormalFile().file .. '|' .. tostring(n:getRendererNormal())",
     "|nil"},
    {"return tostring(axui.Button:new():init(png)) .. ' ' .. tostring(axui.Button:new():init(png, '', '', "
     "0))",
     "true true"},
    // Layouts and their parameters.
    {"local l = axui.Layout:create() l:setBackGroundColorOpacity(300) return l:getBackGroundColorOpacity()",
     "44.0"},
    {"local p = axui.LinearLayoutParameter:create() p:setGravity(2) local c = p:clone() "
     "return tostring(getmetatable(c) == debug.getregistry()['axui.LinearLayoutParameter']) .. ' ' .. "
     "c:getGravity() .. ' ' .. tostring(c ~= p) .. ' ' .. c:getLayoutType()",
     "true 2.0 true 1.0"},
    {"local p = axui.RelativeLayoutParameter:create() p:setRelativeName('me') p:setAlign(3) "
     "local q = axui.RelativeLayoutParameter:create() q:copyProperties(p) q:copyProperties(nil) "
     "return q:getRelativeName() .. ' ' .. q:getAlign()",
     "me 3.0"},
    {"local l = axui.Layout:create() l:setBackGroundColor({r = 1, g = 2, b = 3}, {r = 4, g = 5, b = 6}) "
     "return l:getBackGroundStartColor().r .. ' ' .. l:getBackGroundEndColor().b",
     "1.0 6.0"},
    {"return select(2, pcall(axui.Layout.setBackGroundColor, axui.Layout:create(), 5))",
     "axui.Layout:setBackGroundColor has wrong number of arguments: 1, was expecting 1 \n"},
    {"local l = axui.Layout:new() return l:getRenderFile().file .. '|' .. tostring(l:forceDoLayout() == l)",
     "|true"},
    {"local l = axui.Layout:createInstance() return getmetatable(l) == debug.getregistry()['axui.Layout'] "
     "and "
     "l:getLayoutType()",
     "0.0"},
    {"return select(2, pcall(axui.Layout.createInstance, axui.Layout, 1))",
     "axui.Layout:createInstance has wrong number of arguments: 1, was expecting 0\n "},
    {"local w = axui.Widget:create() w:setLayoutParameter(axui.LinearLayoutParameter:create()) "
     "return getmetatable(w:getLayoutParameter()) == debug.getregistry()['axui.LinearLayoutParameter']",
     "true"},
    // Check boxes.
    {"local c = axui.CheckBox:create(png, png) local f = c:getCrossNormalFile() "
     "return getmetatable(c) == debug.getregistry()['axui.CheckBox'] and f.type == 0 and f.file == png and "
     "c:getBackPressedFile().file == ''",
     "true"},
    {"local c = axui.CheckBox:create() c:setSelected(true) return tostring(c:isSelected()) .. ' ' .. "
     "tostring(c:addEventListener(function() end) == c)",
     "true true"},
    {"return select(2, pcall(axui.CheckBox.create, axui.CheckBox, 'a'))",
     "axui.CheckBox:create has wrong number of arguments: 1, was expecting 2"},
    {"return select(2, pcall(axui.CheckBox.loadTextures, axui.CheckBox:create(), 'a', 'b', 'c', 'd'))",
     "axui.AbstractCheckButton:loadTextures has wrong number of arguments: 4, was expecting 5 \n"},
    {"local c = axui.CheckBox:new() return tostring(c:getRendererBackground()) .. ' ' .. "
     "c:getBackNormalFile().file .. '|' .. tostring(c:init(png, '', png, '', ''))",
     "nil |true"},
    {"return getmetatable(axui.CheckBox:createInstance()) == debug.getregistry()['axui.CheckBox']", "true"},
    // Image views, boxes and the helper.
    {"local v = axui.ImageView:create(png) local f = v:getRenderFile() local s = v:getContentSize() "
     "return f.type .. ' ' .. tostring(f.file == png) .. ' ' .. s.width .. 'x' .. s.height",
     "0 true 100.0x60.0"},
    {"return select(2, pcall(axui.ImageView.loadTexture, axui.ImageView:create(), png, 'x'))",
     "invalid arguments in function 'lua_ax_ui_ImageView_loadTexture'"},
    {"return select(2, pcall(axui.ImageView.create, axui.ImageView, png, 'x'))",
     "axui.ImageView:create has wrong number of arguments: 2, was expecting 0"},
    {"local v = axui.ImageView:create() v:setBlendFunc({src = 1, dst = 0}) local bf = v:getBlendFunc() "
     "return bf.src .. ' ' .. bf.dst",
     "1.0 0.0"},
    {"local h = axui.HBox:create({width = 300, height = 100}) return getmetatable(h) == "
     "debug.getregistry()['axui.HBox'] and h:getContentSize().width == 300",
     "true"},
    {"return getmetatable(axui.RelativeBox:create()) == debug.getregistry()['axui.RelativeBox']", "true"},
    {"local root = axui.Widget:create() local c = axui.Widget:create() c:setTag(4) c:setName('kid') "
     "c:setActionTag(9) root:addChild(c) local H = axui.Helper "
     "return H:seekWidgetByTag(root, 4) == c and H:seekWidgetByName(root, 'kid') == c and "
     "H:seekActionWidgetByActionTag(root, 9) == c and H:seekWidgetByTag(root, 5) == nil",
     "true"},
    {"return axui.Helper:doLayout(nil) == axui.Helper", "true"},
    {"local r = axui.Helper:convertBoundingBoxToScreen(nil) return r.x .. r.y .. r.width .. r.height",
     "0.00.00.00.0"},
    {"return axui.Helper:getSubStringOfUTF8String('a\\240\\159\\152\\128b', 1, 2) == '\\240\\159\\152\\128b'",
     "true"},
    {"return select(2, pcall(axui.Helper.getSubStringOfUTF8String, axui.Helper, 'a', 1))",
     "axui.Helper:getSubStringOfUTF8String has wrong number of arguments: 2, was expecting 3\n "},
    {"local r = debug.getregistry() return tostring(rawget(r['axui.TabControl'], 'new')) .. ' ' .. "
     "tostring(rawget(r['axui.AbstractCheckButton'], 'new'))",
     "nil nil"},
    {"return getmetatable(axui.AbstractCheckButton:new()) == debug.getregistry()['axui.Widget']", "true"},
};

// Gives each test a widget scene and a Lua state that holds the generated ui bindings, plus two
// globals that scripts rely on: png, the path of a real image, and scene, the running scene. The
// manual ui members are not registered, so the tests see the generated behaviour and messages.
class UiBindingsTest : public vorn::test::WidgetSceneTest
{
protected:
    // The steps build on each other: context, scene, bindings, image, then the globals. When an
    // assertion fails here, GoogleTest skips the test body but still calls TearDown, which
    // therefore has to cope with a half-finished set-up.
    void SetUp() override
    {
        // The button's textures need a current GL context.
        context = std::make_unique<vorn::test::HiddenGLContext>();
        // Returns before the base class has set anything up, which is the case the check in
        // TearDown is for.
        ASSERT_TRUE(context->ok());
        // A fatal assertion leaves just the function it stands in. Without this wrapper a failure
        // inside the base SetUp would return here, and the bindings and globals would be set up
        // over a scene that is not ready.
        ASSERT_NO_FATAL_FAILURE(WidgetSceneTest::SetUp());
        // The generated rows only: the hand-written members replace some of them.
        register_all_ax_ui(lua.L());
        // The path is pasted between single quotes into both shell commands and Lua chunks, so it
        // must not contain a quote. The file name matters too: a later test compares the last ten
        // characters of a loaded path with "normal.png".
        png = dir.file("normal.png");
        // Many expected values come from this size: the button's texture size, the image view's
        // content size of 100.0x60.0 and the 100-point steps of the horizontal box. Change it and
        // those texts change with it.
        vorn::test::runCommand("convert -size 100x60 xc:'#3060c0' '" + png + "'");
        lua.run("png = '" + png + "'");
        // Scripts add their widgets to this scene; a widget without a parent in it is neither
        // drawn by the frames nor reached by the touches.
        lua.setGlobal("scene", scene, "ax.Scene");
    }
    // Runs before the fixture's members are destroyed, so the GL context and the Lua state both
    // still exist while the scene and the Director come down.
    void TearDown() override
    {
        // Without a context the scene was never set up: there is no Director to end.
        if (director)
            WidgetSceneTest::TearDown();
    }

    // Created in SetUp, not with the fixture, so that its success can be asserted. Members are
    // destroyed in reverse order of declaration: standing first, it outlives the Lua state, whose
    // closing may let go of the last references to widgets and their textures.
    std::unique_ptr<vorn::test::HiddenGLContext> context;
    // Holds the image and the generated Python and Lua files; declared before the Lua state, it is
    // destroyed after it.
    vorn::test::TempDir dir;
    // GoogleTest builds a new fixture for each test, so globals such as b, v or made never carry
    // over from one test to another.
    BindingState lua;
    std::string png;
};

// Follows two links for each class. For Button these are: the metatable of axui.Button is the
// registry's 'axui.Button' table, and the metatable of that table is the registry's 'axui.Widget'
// table. The second link is what lets a derived class find inherited methods.
TEST_F(UiBindingsTest, ClassesFollowTheirBases)
{
    for (const auto& entry : kUiClasses)
    {
        const std::string type = std::string("axui.") + entry[0];
        // The base is written with its module prefix because it may lie outside axui, as ax.Sprite
        // does for Scale9Sprite. An empty base, as for Helper, stands for the common class table.
        const std::string base = entry[1][0] != '\0' ? "debug.getregistry()['" + std::string(entry[1]) + "']"
                                                     : "debug.getregistry()['axlua_commonclass']";
        // Both comparisons are of table identity. A class that was never registered would pass the
        // first one as nil == nil, but then fails the second, since nil is not the table of a
        // registered base.
        EXPECT_EQ(lua.run("local r = debug.getregistry() return getmetatable(axui." + std::string(entry[0]) +
                          ") == r['" + type + "'] and getmetatable(r['" + type + "']) == " + base),
                  "true")
            << type;
    }
}

TEST_F(UiBindingsTest, CaseTable)
{
    // Assigned without local, so w and b stay reachable for the separate runs below. This is an
    // assertion because nearly every early row would otherwise fail for the same reason.
    ASSERT_EQ(
        lua.run("w = axui.Widget:create() b = axui.Button:create(png) scene:addChild(b) return b ~= nil"),
        "true");
    // Confirms the image's size with a separate tool, so a wrong texture size in the table below
    // points at the bindings or the loader and not at the test image.
    EXPECT_EQ(vorn::test::runCommand("identify -format '%w %h' '" + png + "'").output, "100 60");
    // An expectation, not an assertion: a failing row is reported with its code and the remaining
    // rows still run.
    for (const ScriptCase& c : kUiCases)
        EXPECT_EQ(lua.run(c.code), c.expected) << c.code;
}

// The scroll, list and page views arrive under their own classes wherever a widget is
// declared, and inherit the layout's methods.
TEST_F(UiBindingsTest, ScrollingViewsArriveUnderTheirOwnClasses)
{
    // No frame runs in this test. A widget held by nothing but the autorelease pool goes when the
    // pool is cleared, so a frame added before the loop could leave these pointers dangling.
    const struct
    {
        // Kept as the base type on purpose: the static type then says nothing about the real
        // class, which has to be found from the object itself.
        ax::ui::Widget* view;
        const char* luaType;
    } views[] = {
        {ax::ui::ScrollView::create(), "axui.ScrollView"},
        {ax::ui::ListView::create(), "axui.ListView"},
        {ax::ui::PageView::create(), "axui.PageView"},
    };
    for (const auto& v : views)
    {
        ASSERT_NE(v.view, nullptr) << v.luaType;
        // Declares the object as a plain widget, as a binding that returns a Widget pointer would;
        // the check below expects the metatable of the derived class all the same.
        lua.setGlobal("v", v.view, "axui.Widget");
        // The opacity methods belong to Layout, so a page view reaches them through ListView and
        // ScrollView. The value is kept in eight bits: 300 - 256 = 44, which Lua receives as the
        // float 44.0. The setter also has to return its receiver.
        EXPECT_EQ(lua.run(std::string("return getmetatable(v) == debug.getregistry()['") + v.luaType +
                          "'] and v:setBackGroundColorOpacity(300) == v and v:getBackGroundColorOpacity()"),
                  "44.0")
            << v.luaType;
    }
}

// Widgets made by new have no renderers until init: state changes, texture loads, clones,
// drawn frames and their removal all leave the program running.
TEST_F(UiBindingsTest, WidgetsMadeByNewCanBeCalledDrawnAndDropped)
{
    // The count proves that every step ran: seven classes give a widget and a clone each, 14
    // entries, and the clones of the textured button, check box and image view make 17. The clones
    // are never added to the scene, so the made table is what keeps them in the script's hands.
    EXPECT_EQ(
        lua.run("made = {} "
                "for _, name in ipairs({'Widget', 'Layout', 'Button', 'CheckBox', 'ImageView', 'HBox', "
                "'RelativeBox'}) do "
                "  local w = axui[name]:new() w:setEnabled(false) w:setBright(false) w:setHighlighted(true) "
                "  w:setEnabled(true) w:updateSizeAndPosition({width = 10, height = 10}) scene:addChild(w) "
                "  made[#made + 1] = w made[#made + 1] = w:clone() "
                "end "
                "local b = axui.Button:new() b:loadTextures(png, png, png) b:setScale9Enabled(true) "
                "b:setCapInsets({x = 1, y = 1, width = 2, height = 2}) b:setPressedActionEnabled(true) "
                "scene:addChild(b) made[#made + 1] = b:clone() "
                "local c = axui.CheckBox:new() c:loadTextures(png, png, png, png, png) c:setSelected(true) "
                "scene:addChild(c) made[#made + 1] = c:clone() "
                "local v = axui.ImageView:new() v:loadTexture(png) v:setScale9Enabled(true) "
                "v:setBlendFunc({src = 1, dst = 0}) scene:addChild(v) made[#made + 1] = v:clone() "
                "return #made .. ' ' .. b:getNormalFile().file:sub(-10) .. ' ' .. v:getBlendFunc().src"),
        "17 normal.png 1.0");
    // Draws the widgets that were added, among them those that had no texture loaded and were
    // never initialised.
    director->mainLoop(0.016f);
    director->mainLoop(0.016f);
    // Drops both kinds of reference, the scene's through removeAllChildren and the script's
    // through made = nil; the full collection then runs the finalizers at once and not at some
    // later allocation.
    EXPECT_EQ(lua.run("scene:removeAllChildren() made = nil collectgarbage() return 'dropped'"), "dropped");
    // One more frame after the removal, so that anything still pointing at a dropped widget would
    // be used here, inside the test.
    director->mainLoop(0.016f);
}

// Random UTF-8 of one- to four-byte characters, cut by Python's slicing of the same text.
TEST_F(UiBindingsTest, SubStringsOfUtf8FollowPythonSlicing)
{
    // The fixed seed makes the cases repeatable. The ranges leave out the surrogates 0xd800 to
    // 0xdfff, which UTF-8 cannot encode. Every byte is written as a decimal Lua escape, so a digit
    // in the text can never be read as part of the escape before it. Start and length may pass the
    // end by two: for three characters, start 2 and length 5 give the last character, and start 4
    // gives an empty string.
    const std::string script = dir.write("cases.py", R"PY(
import random, sys
random.seed(38)
ranges = [(0x20, 0x7e), (0xa0, 0x7ff), (0x800, 0xd7ff), (0xe000, 0xfffd), (0x10000, 0x10ffff)]
def esc(b):
    return "'" + "".join("\\%d" % c for c in b) + "'"
out = ["return {"]
for n in range(200):
    text = "".join(chr(random.randint(*random.choice(ranges))) for _ in range(random.randint(0, 12)))
    start = random.randint(0, len(text) + 2)
    length = random.randint(0, len(text) + 2)
    sub = text[start:start + length]
    out.append("{%s, %d, %d, %s}," % (esc(text.encode()), start, length, esc(sub.encode())))
out.append("}")
sys.stdout.write("\n".join(out))
)PY");
    const auto cases = vorn::test::runCommand("python3 '" + script + "'");
    // Stops here if Python failed, since its output would then not be a Lua table to load.
    ASSERT_EQ(cases.status, 0);
    // Loaded with dofile from a file of its own, so the many quotes and backslashes need no
    // further escaping inside a C++ string.
    const std::string file = dir.write("cases.lua", cases.output);
    // Counting the cases keeps an empty or shortened table from passing. A mismatch is listed as
    // its start and length, so one run shows all failing cases together.
    EXPECT_EQ(lua.run("local bad, n = {}, 0 for _, c in ipairs(dofile('" + file +
                      "')) do n = n + 1 "
                      "local got = axui.Helper:getSubStringOfUTF8String(c[1], c[2], c[3]) "
                      "if got ~= c[4] then bad[#bad + 1] = c[2] .. ',' .. c[3] end end "
                      "return n .. ' cases, wrong: ' .. table.concat(bad, ' ')"),
              "200 cases, wrong: ");
}

TEST_F(UiBindingsTest, HorizontalBoxPlacesImageViewsSideBySide)
{
    // Three images of width 100 exactly fill the box of 300, so their left edges fall at 0, 100
    // and 200. The explicit forceDoLayout places them at once, without a frame.
    EXPECT_EQ(
        lua.run("local h = axui.HBox:create({width = 300, height = 100}) local v = {} "
                "for i = 1, 3 do v[i] = axui.ImageView:create(png) h:addChild(v[i]) end h:forceDoLayout() "
                "return v[1]:getLeftBoundary() .. ' ' .. v[2]:getLeftBoundary() .. ' ' .. "
                "v[3]:getLeftBoundary()"),
        "0.0 100.0 200.0");
}

TEST_F(UiBindingsTest, TouchedButtonReportsThePointAndHitTestsIt)
{
    // The button takes the image's size of 100x60 and is centred on (150, 75), so it covers x from
    // 100 to 200 and y from 45 to 105. The points used below are chosen against these edges.
    ASSERT_EQ(lua.run("b = axui.Button:create(png) b:setPosition({x = 150, y = 75}) "
                      "scene:addChild(b) return b:getContentSize().width"),
              "100.0");
    // Runs a frame with no elapsed time, so the new button has been visited and drawn before the
    // touch arrives.
    director->mainLoop(0.0f);
    // Inside the button but away from its centre, so a reported position that was really the
    // button's own would be noticed.
    begin(130, 80);
    end(130, 80);
    // The view's y flip rounds in float: within 1e-3 of the clicked point.
    EXPECT_EQ(lua.run("local p, q = b:getTouchBeganPosition(), b:getTouchEndPosition() "
                      "local function near(a, e) return math.abs(a - e) < 1e-3 end "
                      "return near(p[1], 130) and near(p[2], 80) and near(q[1], 130) and near(q[2], 80)"),
              "true");
    // The same point hits with the camera and misses without one; x = 99 lies just left of the
    // edge at 100. The last argument may be nil, whereas the case table shows that a table in its
    // place is refused as an invalid argument.
    EXPECT_EQ(
        lua.run(
            "local cam = scene:getDefaultCamera() return tostring(b:hitTest({x = 130, y = 80}, cam, nil)) "
            ".. ' ' .. tostring(b:hitTest({x = 99, y = 80}, cam, nil)) .. ' ' .. "
            "tostring(b:hitTest({x = 130, y = 80}, nil, nil))"),
        "true false false");
}

} // namespace
