// The text field, edit box, rich text and extension view tables from scripts, on a state
// where only the generated registers ran (the hand-written ui and extension members have not
// replaced any entry), in a running scene on a headless GL view.
#include "engine/base/Director.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/ui/RichElement.h"
#include "engine/ui/extension/TableView.h"
#include "engine/ui/extension/TableViewCell.h"
#include "engine/ui/extension/TableViewDataSource.h"
#include "scripting/bindings/ui/UiModule.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "scripting/lua/axlua_register.h"
#include "tests/engine/ui/WidgetTestSupport.h"
#include "tests/scripting/bindings/BindingTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/HiddenGLContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include "lauxlib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace
{

using vorn::test::BindingState;

// One row of a case table. runCases runs the rows of a table in order on one Lua state, so what a
// row sets on a shared global such as tf or rt is still there for the rows below it. Rows about
// errors wrap the call in pcall and return select(2, ...), which makes the message itself the
// result.
struct TextCase
{
    // Uses the globals made in SetUp. Many rows chain checks as a == b and value: a failed
    // comparison makes the whole chunk return false, which then differs from the expected text.
    const char* code;
    // Compared as a whole, so trailing blanks count: some messages end in a space and a newline,
    // others in a newline and a space, others in neither. Numbers from the bindings are Lua
    // floats: a length of 5 reads 5.0, and a font size set to 12.7 comes back as 12.0.
    const char* expected;
};

// Globals: tf a text field, eb an edit box (120 x 30 over png), rt a rich text, sv a scroll
// view, tv a table view made by new, png a 40x20 PNG.
const TextCase kTextFieldCases[] = {
    {"return select(2, pcall(tf.setPlaceHolderColor, tf, 5))",
     "axui.TextField:setPlaceHolderColor has wrong number of arguments: 1, was expecting 1 \n"},
    {"tf:setPlaceHolderColor({r = 1, g = 2, b = 3}) local c = tf:getPlaceHolderColor() "
     "return c.r .. ' ' .. c.b .. ' ' .. c.a",
     "1.0 3.0 255.0"},
    {"return select(2, pcall(tf.setMaxLength, tf, 'x'))",
     "invalid arguments in function 'lua_ax_ui_TextField_setMaxLength'"},
    {"return select(2, pcall(axui.TextField.create, axui.TextField, 'a', 'b', 'x'))",
     "axui.TextField:create has wrong number of arguments: 3, was expecting 0"},
    {"tf:setFontSize(12.7) return tf:getFontSize() .. ' ' .. math.type(tf:getFontSize())", "12.0 float"},
    {"tf:setString('h\\195\\169llo') return tf:getString() == 'h\\195\\169llo' and tf:getStringLength()",
     "5.0"},
    {"tf:setTouchSize({width = 3, height = 4}) local s = tf:getTouchSize() return s[1] .. ' ' .. s[2]",
     "3.0 4.0"},
    {"return tf:addEventListener(function() end) == tf and tf:setCursorChar(0x2a) == tf", "true"},
    {"local r = debug.getregistry() return getmetatable(axui.TextField:create()) == r['axui.TextField'] "
     "and getmetatable(axui.TextField:createInstance()) == r['axui.TextField']",
     "true"},
    {"return select(2, pcall(axui.TextField.getString, nil))",
     "invalid 'cobj' in function 'lua_ax_ui_TextField_getString'"},
    {"return tf:setCursorFromPoint({x = 1, y = 1}, nil) == tf and tf:getTextHorizontalAlignment()", "0.0"},
};

// Calls written as pcall(axui.EditBox.create, axui.EditBox, ...) pass the class table as self, and
// the counts in the messages leave it out: one size table gives 1. A wrong type is reported in two
// ways. setFontColor with 5 says 1 was given and 1 expected, while keyboardWillShow with an empty
// table says invalid arguments. The tabNextEditBox rows use select('#', ...) to tell no result (0)
// from a single one (1), which tostring of a missing value could not show.
const TextCase kEditBoxCases[] = {
    {"return select(2, pcall(axui.EditBox.create, axui.EditBox, {width = 100, height = 30}))",
     "axui.EditBox:create has wrong number of arguments: 1, was expecting 2"},
    {"local s = eb:getContentSize() return s.width .. 'x' .. s.height", "120.0x30.0"},
    {"local e = axui.EditBox:create({x = 120, y = 30}, png) "
     "return tostring(e == nil or e:getContentSize().width ~= 120)",
     "true"},
    {"return select(2, pcall(eb.keyboardWillShow, eb, {}))",
     "invalid arguments in function 'lua_ax_ui_EditBox_keyboardWillShow'"},
    {"return select(2, pcall(eb.keyboardWillShow, eb))",
     "axui.EditBox:keyboardWillShow has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(eb.keyboardDidHide, eb, 1, 2))",
     "axui.EditBox:keyboardDidHide has wrong number of arguments: 2, was expecting 1 \n"},
    {"return select(2, pcall(axui.EditBox.tabNextEditBox, nil, eb))",
     "invalid 'cobj' in function 'lua_ax_ui_EditBox_tabNextEditBox'"},
    {"local f = axui.EditBox:create({width = 50, height = 20}, png) return eb:tabNextEditBox(f) == f",
     "true"},
    {"local f = axui.EditBox:create({width = 50, height = 20}, png) "
     "return select('#', eb:tabNextEditBox(f, f)) .. ' ' .. select('#', eb:tabNextEditBox({}))",
     "0 0"},
    {"return select('#', eb:tabNextEditBox(nil)) .. ' ' .. tostring(eb:tabNextEditBox(ax.Node:create()) ~= "
     "nil)",
     "1 true"},
    {"eb:setFontColor({r = 1, g = 2, b = 3}) local c = eb:getFontColor() return c.g .. ' ' .. c.a",
     "2.0 255.0"},
    {"return select(2, pcall(eb.setFontColor, eb, 5))",
     "axui.EditBox:setFontColor has wrong number of arguments: 1, was expecting 1 \n"},
    {"return eb:getScriptEditBoxHandler() .. ' ' .. tostring(eb:registerScriptEditBoxHandler(7) == eb) .. ' "
     "' "
     ".. eb:getScriptEditBoxHandler() .. ' ' .. tostring(eb:unregisterScriptEditBoxHandler() == eb)",
     "0.0 true 7.0 true"},
    {"return select(2, pcall(eb.registerScriptEditBoxHandler, eb, function() end))",
     "invalid arguments in function 'lua_ax_ui_EditBox_registerScriptEditBoxHandler'"},
    {"return select(2, pcall(eb.initWithSizeAndBackgroundSprite, eb, {width = 1, height = 1}))",
     "axui.EditBox:initWithSizeAndBackgroundSprite has wrong number of arguments: 1, was expecting 4 \n"},
    {"return select(2, pcall(eb.initWithSizeAndBackgroundSprite, eb, {width = 1, height = 1}, {}))",
     "axui.EditBox:initWithSizeAndBackgroundSprite has wrong number of arguments: 2, was expecting 4 \n"},
    {"return select(2, pcall(eb.initWithSizeAndTexture, axui.EditBox:new(), {width = 1, height = 1}))",
     "axui.EditBox:initWithSizeAndTexture has wrong number of arguments: 1, was expecting 2 \n"},
    {"return select(2, pcall(eb.initWithSizeAndTexture, axui.EditBox:new(), {width = 1, height = 1}, {}))",
     "invalid arguments in function 'lua_ax_ui_EditBox_initWithSizeAndTexture'"},
    {"return tostring(axui.EditBox:new():initWithSizeAndTexture({width = 10, height = 10}, png))", "true"},
    {"return tostring(axui.EditBox:new():initWithSizeAndBackgroundSprite({width = 10, height = 10}, nil)) .. "
     "' ' .. tostring(axui.EditBox:create({width = 10, height = 10}, nil))",
     "false nil"},
    {"local e = axui.EditBox:new() return e:openKeyboard() == e and e:closeKeyboard() == e and "
     "e:getText() == '' and e:setText('x') == e",
     "true"},
    {"eb:setText('abc') eb:setPlaceHolder('type') eb:setFont('Arial', 14) "
     "return eb:getText() .. ' ' .. eb:getPlaceHolder() .. ' ' .. eb:getFontName() .. ' ' .. "
     "eb:getFontSize()",
     "abc type Arial 14.0"},
    {"local e = axui.EditBox:create({width = 50, height = 20}, png, png) "
     "return getmetatable(e) == debug.getregistry()['axui.EditBox'] and e:getContentSize().height",
     "20.0"},
    {"return select(2, pcall(eb.setFont, eb, 'Arial'))",
     "axui.EditBox:setFont has wrong number of arguments: 1, was expecting 2 \n"},
};

// Some rows pin the values used when trailing arguments are left out: setAnchorTextShadow(true)
// alone reads back as black, offset 2 and -2, blur radius 0. Others pin accepted oddities:
// removing nil or index 5 and pushing nil return the rich text without an error. The equalType row
// joins four answers without a separator: text is type 0 and not 1, new line is 3, image is 1,
// hence truefalsetruetrue. The elements pushed onto rt stay there for later rows.
const TextCase kRichTextCases[] = {
    {"return select(2, pcall(axui.RichElementText.init, axui.RichElementText:new(), 1, {}, 255, 'a', 'f', "
     "12, 0))",
     "axui.RichElementText:init has wrong number of arguments: 7, was expecting 8 \n"},
    {"return select(2, pcall(axui.RichElementText.create, axui.RichElementText, 1, {}, 255, 'a', 'f', 12, 0, "
     "'', {}, -1, {}, {}, 0, {}, '', 'extra'))",
     "axui.RichElementText:create has wrong number of arguments: 16, was expecting 6\n "},
    {"return select(2, pcall(axui.RichElementText.create, axui.RichElementText, 1, {}, 255, 'a', 'f', 'x'))",
     "invalid arguments in function 'lua_ax_ui_RichElementText_create'"},
    {"return select(2, pcall(axui.RichElementNewLine.create, axui.RichElementNewLine, 1, 2, {}, 255, 5))",
     "axui.RichElementNewLine:create has wrong number of arguments: 5, was expecting 3"},
    {"return select(2, pcall(axui.RichElementNewLine.new, axui.RichElementNewLine, 'x'))",
     "invalid arguments in function 'lua_ax_ui_RichElementNewLine_constructor'"},
    {"local t = axui.RichElementText:create(1, {r = 1, g = 2, b = 3}, 255, 'a', 'f', 12) "
     "local n = axui.RichElementNewLine:new() local i = axui.RichElementImage:create(1, {}, 255, png) "
     "return tostring(t:equalType(0)) .. tostring(t:equalType(1)) .. tostring(n:equalType(3)) .. "
     "tostring(i:equalType(1))",
     "truefalsetruetrue"},
    {"local r = debug.getregistry()['axui.RichElement'] "
     "return tostring(rawget(r, 'new')) .. ' ' .. tostring(rawget(r, 'create'))",
     "nil nil"},
    {"return rt:removeElement(nil) == rt and rt:removeElement(5) == rt and rt:pushBackElement(nil) == rt",
     "true"},
    {"return select(2, pcall(rt.removeElement, rt, 'x'))",
     "axui.RichText:removeElement has wrong number of arguments: 1, was expecting 1 \n"},
    {"return select(2, pcall(rt.insertElement, rt, {}, 0))",
     "invalid arguments in function 'lua_ax_ui_RichText_insertElement'"},
    {"return select(2, pcall(rt.pushBackElement, rt, ax.Node:create()))",
     "invalid arguments in function 'lua_ax_ui_RichText_pushBackElement'"},
    {"return select(2, pcall(rt.setOpenUrlHandler, rt))",
     "axui.RichText:setOpenUrlHandler has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(rt.setOpenUrlHandler, rt, print, print))",
     "axui.RichText:setOpenUrlHandler has wrong number of arguments: 2, was expecting 1 \n"},
    {"local r = axui.RichText:create() r:setAnchorTextShadow(true) local c = r:getAnchorTextShadowColor3B() "
     "local o = r:getAnchorTextShadowOffset() return c.r .. c.g .. c.b .. ' ' .. o[1] .. ' ' .. o[2] .. ' ' "
     ".. "
     "r:getAnchorTextShadowBlurRadius() .. ' ' .. tostring(r:isAnchorTextShadowEnabled())",
     "0.00.00.0 2.0 -2.0 0.0 true"},
    {"local r = axui.RichText:create() r:setAnchorTextShadow(true, {r = 9}, {x = 3, y = 4}, 2) "
     "local o = r:getAnchorTextShadowOffset() return r:getAnchorTextShadowColor3B().r .. ' ' .. o[1] .. ' ' "
     ".. o[2] .. ' ' .. r:getAnchorTextShadowBlurRadius()",
     "9.0 3.0 4.0 2.0"},
    {"return select(2, pcall(rt.setAnchorTextShadow, rt))",
     "axui.RichText:setAnchorTextShadow has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(rt.setAnchorTextShadow, rt, true, {}, 5))",
     "invalid arguments in function 'lua_ax_ui_RichText_setAnchorTextShadow'"},
    {"return rt:formatText() == rt and rt:formatText(true) == rt", "true"},
    {"local r = axui.RichText:createWithXML('<font color=\"#ff0000\">hi</font>', {}) "
     "return getmetatable(r) == debug.getregistry()['axui.RichText'] and "
     "tostring(axui.RichText:createWithXML('<b>', {}, 'not read'))",
     "nil"},
    {"return select(2, pcall(axui.RichText.createWithXML, axui.RichText, 'x'))",
     "axui.RichText:createWithXML has wrong number of arguments: 1, was expecting 2\n "},
    {"return select(2, pcall(axui.RichText.create, axui.RichText, 1))",
     "axui.RichText:create has wrong number of arguments: 1, was expecting 0\n "},
    {"return select(2, pcall(axui.RichText.new, axui.RichText, 1))",
     "axui.RichText:RichText has wrong number of arguments: 1, was expecting 0 \n"},
    {"return rt:stringWithColor3B({r = 255, g = 0, b = 16}) .. ' ' .. rt:color3BWithString('#00ff00').g",
     "#ff0010 255.0"},
    {"local e = axui.RichElementCustomNode:create(1, {}, 255, nil) rt:pushBackElement(e) "
     "return tostring(e ~= nil) .. ' ' .. tostring(rt:formatText() == rt)",
     "true true"},
    {"return select(2, pcall(axui.RichElementCustomNode.create, axui.RichElementCustomNode, 1, {}, 255, {}))",
     "invalid arguments in function 'lua_ax_ui_RichElementCustomNode_create'"},
};

// tv comes from new without a view size or a data source, so its row of cell calls expects the
// view itself back, and nil from cellAtIndex and dequeueCell. Offsets and view sizes are read by
// position, as o[1] and o[2], not by field name. A new cell has index -1, reads 4 after setIdx(4),
// and returns to -1 on reset. The last row passes a scroll view to a TableView getter, which
// refuses it as an invalid object.
const TextCase kExtensionCases[] = {
    {"return select(2, pcall(ax.ScrollView.create, ax.ScrollView, 5))",
     "ax.ScrollView:create has wrong number of arguments: 1, was expecting 1"},
    {"return select(2, pcall(sv.setZoomScale, sv, {}))",
     "ax.ScrollView:setZoomScale has wrong number of arguments: 1, was expecting 1 \n"},
    {"return sv:setZoomScale(2) == sv and sv:setZoomScale(1, true) == sv", "true"},
    {"return select(2, pcall(sv.setContentOffset, sv, {x = 0, y = 10}, true, 1))",
     "ax.ScrollView:setContentOffset has wrong number of arguments: 3, was expecting 1 \n"},
    {"sv:setContentOffset({x = 0, y = 10}) local o = sv:getContentOffset() return o[1] .. ' ' .. o[2]",
     "0.0 10.0"},
    {"return select(2, pcall(tv.cellAtIndex, tv, 'x'))",
     "invalid arguments in function 'lua_ax_extension_TableView_cellAtIndex'"},
    {"local s = ax.ScrollView:create({width = 100, height = 50}):getViewSize() "
     "return s[1] .. ' ' .. s[2] .. ' ' .. #s",
     "100.0 50.0 2"},
    {"local v = ax.ScrollView:create({width = 100, height = 50}, ax.Layer:create()) "
     "return getmetatable(v:getContainer()) == debug.getregistry()['ax.Layer']",
     "true"},
    {"return getmetatable(ax.ScrollView:create()) == debug.getregistry()['ax.ScrollView'] and "
     "getmetatable(ax.ScrollView:create({width = 1, height = 1}, nil)) == "
     "debug.getregistry()['ax.ScrollView']",
     "true"},
    {"return select(2, pcall(ax.ScrollView.new, ax.ScrollView, 1))",
     "ax.ScrollView:ScrollView has wrong number of arguments: 1, was expecting 0 \n"},
    {"return select(2, pcall(ax.TableViewCell.new, ax.TableViewCell, 1))",
     "ax.TableViewCell:TableViewCell has wrong number of arguments: 1, was expecting 0 \n"},
    {"return select(2, pcall(ax.TableView.new, ax.TableView, 1))",
     "ax.TableView:TableView has wrong number of arguments: 1, was expecting 0 \n"},
    {"local c = ax.TableViewCell:new() local a = c:getIdx() c:setIdx(4) local b = c:getIdx() c:reset() "
     "return a .. ' ' .. math.type(a) .. ' ' .. b .. ' ' .. c:getIdx()",
     "-1.0 float 4.0 -1.0"},
    {"return getmetatable(ax.TableViewCell:create()) == debug.getregistry()['ax.TableViewCell']", "true"},
    {"return tv:reloadData() == tv and tv:_updateContentSize() == tv and tv:insertCellAtIndex(0) == tv and "
     "tv:updateCellAtIndex(0) == tv and tv:removeCellAtIndex(0) == tv and tv:scrollViewDidScroll(tv) == tv "
     "and tv:scrollViewDidZoom(nil) == tv and tostring(tv:cellAtIndex(0)) .. ' ' .. "
     "tostring(tv:dequeueCell())",
     "nil nil"},
    {"return sv:pause(nil) == sv and sv:resume(sv) == sv and sv:setBounceable(false) == sv and "
     "tostring(sv:isBounceable())",
     "false"},
    {"return select(2, pcall(sv.onTouchBegan, sv, 1, nil))",
     "invalid arguments in function 'lua_ax_extension_ScrollView_onTouchBegan'"},
    {"sv:setDirection(1) return sv:getDirection() .. ' ' .. tostring(sv:updateTweenAction(1, 'zoomScale') == "
     "sv)",
     "1.0 true"},
    {"local t = ax.TableView:new() return tostring(t:initWithViewSize({width = 200, height = 200})) .. ' ' "
     ".. "
     "tostring(t:reloadData() == t)",
     "true true"},
    {"return select(2, pcall(ax.TableView.getVerticalFillOrder, sv))",
     "invalid 'cobj' in function 'lua_ax_extension_TableView_getVerticalFillOrder'"},
};

// Adds a Lua state with the generated registers to the scene fixture, which supplies scene and
// director. GoogleTest builds a new fixture for each test, so the globals and widgets one test
// changes do not reach the next.
class UiTextBindingsTest : public vorn::test::WidgetSceneTest
{
protected:
    // The order matters: the context, then the scene, then the registers, then the image, and last
    // the script that builds the widgets from all of these.
    void SetUp() override
    {
        context = std::make_unique<vorn::test::HiddenGLContext>();
        // A fatal failure here skips the rest of SetUp and the test body, but GoogleTest still
        // calls TearDown, which is why TearDown tests director first.
        ASSERT_TRUE(context->ok());
        // A fatal assertion inside the base SetUp only returns from that function. The wrapper
        // makes it stop this one too, so nothing below runs on a half-built scene.
        ASSERT_NO_FATAL_FAILURE(WidgetSceneTest::SetUp());
        // Both registers must come before the script below, which uses axui for the text widgets
        // and ax for the scroll and table views.
        register_all_ax_ui(lua.L());
        register_all_ax_extension(lua.L());
        png = dir.file("box.png");
        // Needs the ImageMagick convert command on the path. The file name goes into a
        // single-quoted shell word here and into a single-quoted Lua string on the next line, so
        // it must contain no quote or backslash.
        vorn::test::runCommand("convert -size 40x20 xc:'#c06030' '" + png + "'");
        lua.run("png = '" + png + "'");
        // The scene is a C++ object, so it is handed over under its Lua type name. The script can
        // then attach the widgets to it and they take part in the frames.
        lua.setGlobal("scene", scene, "ax.Scene");
        // The result checks eb because EditBox:create can return nil, as it does for a nil
        // background. In that case ipairs would also stop at the second entry, leaving rt, sv and
        // tv outside the scene, so the setup must fail here and not in some later row.
        ASSERT_EQ(
            lua.run("tf = axui.TextField:create('name', 'Arial', 20) "
                    "eb = axui.EditBox:create({width = 120, height = 30}, png) rt = axui.RichText:create() "
                    "sv = ax.ScrollView:create({width = 100, height = 100}) tv = ax.TableView:new() "
                    "for _, o in ipairs({tf, eb, rt, sv, tv}) do scene:addChild(o) end return eb ~= nil"),
            "true");
    }
    void TearDown() override
    {
        // Without a context the scene was never set up: there is no Director to end.
        if (director)
            WidgetSceneTest::TearDown();
    }

    // Uses EXPECT and not ASSERT, so one failing row does not hide those after it. The chunk is
    // printed with the failure because a row has no name of its own.
    void runCases(const TextCase* cases, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            EXPECT_EQ(lua.run(cases[i].code), cases[i].expected) << cases[i].code;
    }

    // Members are destroyed in reverse order, so being first keeps the context alive until the Lua
    // state below is gone. It is a pointer so that creation waits for SetUp, where a failure can
    // be asserted.
    std::unique_ptr<vorn::test::HiddenGLContext> context;
    vorn::test::TempDir dir;
    BindingState lua;
    // Path of the image, kept as a member and also set as the Lua global png.
    std::string png;
};

TEST_F(UiTextBindingsTest, TextFieldCases)
{
    // The setString row separates bytes from characters: the escapes 195 and 169 are the two UTF-8
    // bytes of one accented letter, so the string has six bytes and the expected length is 5.0.
    runCases(kTextFieldCases, std::size(kTextFieldCases));
}

TEST_F(UiTextBindingsTest, EditBoxCases)
{
    // One row reads the handler, registers 7, reads again and unregisters within a single
    // expression. Its expected text, 0.0 true 7.0 true, relies on Lua evaluating the operands from
    // left to right.
    runCases(kEditBoxCases, std::size(kEditBoxCases));
}

TEST_F(UiTextBindingsTest, RichTextCases)
{
    // The createWithXML row passes an unclosed tag together with a surplus third argument. It
    // expects nil, not an argument error, so the surplus value is ignored and the failed parse
    // decides the result.
    runCases(kRichTextCases, std::size(kRichTextCases));
}

TEST_F(UiTextBindingsTest, ExtensionViewCases)
{
    // The rows share sv, so the zoom row ends with a scale of 1, and the bounce and direction
    // settings stay changed until the test ends.
    runCases(kExtensionCases, std::size(kExtensionCases));
}

// The six-argument create and the sixteen-argument form with the defaults spelled out make
// the same element, field by field.
TEST_F(UiTextBindingsTest, TextElementDefaultsMatchTheFullCall)
{
    // The second call repeats the first six arguments and adds nine trailing ones. Both elements
    // are stored as globals, not locals, so that the C++ code below can fetch them and the
    // collector leaves their Lua objects alone.
    ASSERT_EQ(
        lua.run("a = axui.RichElementText:create(3, {r = 1, g = 2, b = 3}, 200, 'hi', 'f.ttf', 12.5) "
                "b = axui.RichElementText:create(3, {r = 1, g = 2, b = 3}, 200, 'hi', 'f.ttf', 12.5, 0, '', "
                "{r = 255, g = 255, b = 255}, -1, {r = 0, g = 0, b = 0}, {x = 2, y = -2}, 0, "
                "{r = 255, g = 255, b = 255}, '') return a ~= nil and b ~= nil"),
        "true");
    // Reads a Lua global back as its C++ object. The cast is unchecked, so the name must hold a
    // RichElementText. Popping the stack does not release the element, since the global still
    // refers to it.
    auto element = [&](const char* name)
    {
        lua_getglobal(lua.L(), name);
        auto* e = static_cast<ax::ui::RichElementText*>(axlua_tousertype(lua.L(), -1, nullptr));
        lua_pop(lua.L(), 1);
        return e;
    };
    const ax::ui::RichElementText* a = element("a");
    const ax::ui::RichElementText* b = element("b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // These are checked against literals because comparing a with b would also pass if both calls
    // lost the value in the same way.
    EXPECT_EQ(a->getTag(), 3);
    EXPECT_EQ(a->getOpacity(), 200);
    // 12.5 has an exact binary form, so the trip from a Lua double to a float loses nothing and
    // plain equality works.
    EXPECT_EQ(a->getFontSize(), 12.5f);
    EXPECT_EQ(a->getText(), b->getText());
    EXPECT_EQ(a->getFontName(), b->getFontName());
    EXPECT_EQ(a->getFontSize(), b->getFontSize());
    EXPECT_EQ(a->getFlags(), b->getFlags());
    EXPECT_EQ(a->getUrl(), b->getUrl());
    EXPECT_EQ(a->getColor(), b->getColor());
    EXPECT_EQ(a->getOutlineColor(), b->getOutlineColor());
    EXPECT_EQ(a->getOutlineSize(), b->getOutlineSize());
    EXPECT_EQ(a->getShadowColor(), b->getShadowColor());
    EXPECT_EQ(a->getShadowOffset(), b->getShadowOffset());
    EXPECT_EQ(a->getShadowBlurRadius(), b->getShadowBlurRadius());
    EXPECT_EQ(a->getGlowColor(), b->getGlowColor());
    EXPECT_EQ(a->getId(), b->getId());
    // With the comparisons above, these two literals fix the defaults themselves: b holds the
    // offset 2, -2 and the outline size -1 that it was given, and a has the same without being
    // given them.
    EXPECT_EQ(b->getShadowOffset(), ax::Vec2(2.0f, -2.0f));
    EXPECT_EQ(b->getOutlineSize(), -1);
}

// Hostile sizes, counts, indices and numbers from a script, drawn for a few frames under a
// capped address space: every call returns and nothing allocates without bound.
TEST_F(UiTextBindingsTest, HostileInputUnderACappedAddressSpace)
{
    // The test runs in two processes. The parent finds the variable unset, skips this block and
    // starts the same test again with it set. The limit then hits only the child, and a crash or a
    // failed allocation there becomes an exit status and not the end of the whole test run.
    if (std::getenv("VORN_UI_TEXT_CAP_CHILD") != nullptr)
    {
        // 512 shifted left by 20 is 536870912 bytes, or 512 MiB. The fixture has already built the
        // context, scene and widgets by now. Status 2 marks a limit that could not be set, as
        // opposed to a failure under the limit.
        if (!vorn::test::capAddressSpace(size_t{512} << 20))
            std::_Exit(2);
        // The values cover several kinds of bad number: 0/0 is NaN, math.huge is infinity, 2^31 -
        // 1 is the largest 32-bit signed integer, and 2^40 and 2^53 do not fit in 32 bits at all.
        // r and x are added to the scene so that the frames below work on them too. The closing
        // return builds its text only if every call before it came back without an error.
        const std::string result = lua.run(
            "tf:setFontSize(1e9) tf:setMaxLength(-5) tf:setMaxLengthEnabled(true) "
            "tf:setString(string.rep('y', 100000)) tf:setTouchSize({width = 0/0, height = math.huge}) "
            "tf:setTextAreaSize({width = 1e30, height = 1e30}) tf:setCursorChar(2^40) "
            "eb:setFontSize(1e9) eb:setMaxLength(-1) eb:setText(string.rep('z', 100000)) "
            "eb:setCapInsets({x = 0/0, y = -1e30, width = 1e30, height = 0/0}) "
            "local r = axui.RichText:create() r:setFontSize(1e9) "
            "r:pushBackElement(axui.RichElementText:create(1, {}, 255, 'big', 'Arial', 1e9)) "
            "r:pushBackElement(axui.RichElementNewLine:new(2^31 - 1)) "
            "r:pushBackElement(axui.RichElementImage:create(1, {}, 255, '/nonexistent.png')) "
            "r:insertElement(axui.RichElementNewLine:new(), 2^31 - 1) "
            "r:insertElement(axui.RichElementNewLine:new(), -1) r:removeElement(-3) "
            "r:setAnchorTextShadow(true, {}, {x = 0/0, y = math.huge}, 2^31 - 1) r:formatText(true) "
            "scene:addChild(r) "
            "local x = axui.RichText:create() x:initWithXML(string.rep('<b>', 100000), {}) "
            "x:setString(string.rep('<font size=\"1e9\">a</font>', 10)) scene:addChild(x) "
            "sv:setZoomScale(0/0) sv:setMinScale(0/0) sv:setMaxScale(math.huge) "
            "sv:setContentOffset({x = math.huge, y = 0/0}) sv:setContentOffsetInDuration({x = 1, y = 1}, "
            "0/0) "
            "sv:setZoomScaleInDuration(1e30, -1) sv:setViewSize({width = 1e30, height = -5}) "
            "tv:cellAtIndex(2^53) tv:insertCellAtIndex(-5) tv:removeCellAtIndex(2^31) "
            "local c = ax.TableViewCell:new() c:setIdx(2^40) "
            "return 'called ' .. c:getIdx()");
        // Setters may only store a value that is used later, so a few frames of 16 ms each are run
        // to reach the layout and drawing code as well.
        for (int i = 0; i < 3; ++i)
            director->mainLoop(0.016f);
        std::printf("%s|drawn\n", result.c_str());
        // _Exit does not flush stdio buffers, so without this the line could be lost when stdout
        // is a pipe.
        std::fflush(stdout);
        // Leaves without TearDown, destructors or the GoogleTest summary, so status 0 means that
        // this point was reached.
        std::_Exit(0);
    }
    // The second argument must stay equal to the suite and test name, and the variable to the one
    // read at the top of the test. A rename has to change them together.
    const auto result = vorn::test::runSelf("VORN_UI_TEXT_CAP_CHILD=1",
                                            "UiTextBindingsTest.HostileInputUnderACappedAddressSpace");
    ASSERT_EQ(result.status, 0) << result.output;
    // Status 0 alone would not prove that the child block ran. The first marker shows that the
    // script reached its return, the second that the three frames finished after it.
    EXPECT_NE(result.output.find("called "), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("|drawn"), std::string::npos) << result.output;
}

// Link callbacks reach Lua through the installed engine's stack.
class RichTextLinkTest : public ::testing::Test
{
protected:
    // Uses the engine singleton and not a BindingState, because the handler is called through
    // whichever engine is installed in the manager. The scripts must run on that engine's own
    // state. No scene or GL context is needed, as nothing is drawn.
    void SetUp() override
    {
        engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getLuaState();
        register_ui_module(L);
    }
    void TearDown() override
    {
        // The Director goes first, while the script engine is still installed, so what it releases
        // can still reach that engine. engine and L must not be used after this.
        ax::Director::destroyInstance();
        ax::ScriptEngineManager::destroyInstance();
    }

    // Runs a chunk and returns its first result as text. Compile and run-time errors come back as
    // text starting with error: and so show up in the failed comparison.
    std::string run(const std::string& code)
    {
        const int top = lua_gettop(L);
        std::string out;
        // The chunk is called only if it compiled. Either failure leaves its message on top of the
        // stack, so one branch serves both. One result is requested: further ones are dropped, and
        // a chunk that returns nothing gives nil.
        if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
            out = std::string("error: ") + lua_tostring(L, -1);
        else
            out = luaL_tolstring(L, -1, nullptr);
        // Removes the result or message and the extra string that luaL_tolstring pushes. The text
        // is already copied into out, so it does not depend on the stack.
        lua_settop(L, top);
        return out;
    }

    ax::LuaEngine* engine = nullptr;
    // Borrowed from the engine's stack and never closed here.
    lua_State* L = nullptr;
};

// The handler gets the address and the rich text, runs inside openUrl's own binding, and
// leaves that binding's result in place; without a handler a link of a refused scheme is
// dropped with the widget's warning.
TEST_F(RichTextLinkTest, HandlerReceivesTheAddressAndTheRichText)
{
    // The handler returns ignored, yet back is still rt and the last openUrl gives exactly one
    // result, so the handler's value does not leak into the binding's. That last call also
    // replaces got, but got[1] was read earlier in the expression and still shows the address
    // ending in a.
    EXPECT_EQ(run("rt = axui.RichText:create() local got "
                  "rt:setOpenUrlHandler(function(u, r) got = {u, r} return 'ignored' end) "
                  "local back = rt:openUrl('https://example.invalid/a') "
                  "return got[1] .. ' ' .. tostring(got[2] == rt) .. ' ' .. "
                  "tostring(getmetatable(got[2]) == debug.getregistry()['axui.RichText']) .. ' ' .. "
                  "tostring(back == rt) .. ' ' .. select('#', rt:openUrl('https://example.invalid/c'))"),
              "https://example.invalid/a true true true 1");
    // A value that is no function gives handler 0: links then call nothing.
    EXPECT_EQ(run("rt:setOpenUrlHandler(5) return rt:openUrl('https://example.invalid/b') == rt"), "true");
    // Created only now, so the calls above cannot supply the warning. The next chunk uses a new
    // rich text because rt has already had a handler set.
    vorn::test::LogCapture log;
    EXPECT_EQ(run("local r = axui.RichText:create() return r:openUrl('file:///etc/passwd') == r"), "true");
    EXPECT_TRUE(log.contains("RichText::openUrl: link of scheme \"file\" dropped")) << log.text();
    // The warning may name the scheme but must not repeat the path of the link.
    EXPECT_EQ(log.text().find("/etc/passwd"), std::string::npos);
}

// A table view over a C++ data source of 100 cells 40 px high in a 200 px view.
class HundredCells : public ax::extension::TableViewDataSource
{
public:
    // The same size for each index: 100 cells of 40 make 4000 px of content, of which a 200 px
    // view shows about five cells at a time.
    ax::Size tableCellSizeForIndex(ax::extension::TableView*, ssize_t) override { return ax::Size(200, 40); }
    // Reuses a cell that the table has set aside and creates one only when there is none. The
    // index is left alone here, although a new cell starts at -1. The test below reads 0 from cell
    // 0, so it is the table view that assigns it.
    ax::extension::TableViewCell* tableCellAtIndex(ax::extension::TableView* table, ssize_t) override
    {
        ax::extension::TableViewCell* cell = table->dequeueCell();
        return cell != nullptr ? cell : ax::extension::TableViewCell::create();
    }
    ssize_t numberOfCellsInTableView(ax::extension::TableView*) override { return 100; }
};

TEST_F(UiTextBindingsTest, TableViewCellsComeFromTheDataSource)
{
    // The table is given the address of this local, so the source must live as long as the table
    // can ask it for cells.
    HundredCells source;
    auto* table = ax::extension::TableView::create(&source, ax::Size(200, 200));
    ASSERT_NE(table, nullptr);
    scene->addChild(table);
    // Pushed under the base type name on purpose of the check below: the script still expects the
    // ax.TableView metatable, so the object's real class decides and not the name given here.
    lua.setGlobal("t", table, "ax.ScrollView");
    // After the reload only cells near the visible part exist. Cell 0 is there with index 0.0,
    // while cell 50 lies 2000 px further along, ten view heights away, and gives nil.
    EXPECT_EQ(
        lua.run("local r = debug.getregistry() t:setDirection(1) t:setVerticalFillOrder(0) t:reloadData() "
                "local c = t:cellAtIndex(0) "
                "return tostring(getmetatable(t) == r['ax.TableView']) .. ' ' .. "
                "tostring(getmetatable(c) == r['ax.TableViewCell']) .. ' ' .. c:getIdx() .. ' ' .. "
                "tostring(t:cellAtIndex(50))"),
        "true true 0.0 nil");
    // Runs one frame with the table in the scene while the source is still alive.
    director->mainLoop(0.016f);
    // The table leaves the scene before source goes out of scope. TearDown runs only after the
    // locals of this body are gone, and ending the scene then must not meet a table that points to
    // a dead source.
    scene->removeChild(table);
}

} // namespace
