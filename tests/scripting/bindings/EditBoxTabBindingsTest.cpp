// Edit boxes linked by a script: Tab moves the input to the linked box through the
// edit-control stand-in, and once that box is removed and collected Tab only ends editing.
#include "platform/editcontrol/EditControl.h"
#include "scripting/bindings/ui/UiModule.h"
#include "tests/engine/ui/SimpleWidgetTestSupport.h"
#include "tests/scripting/bindings/BindingTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

namespace ec = vorn::editcontrol;

class EditBoxTabBindingsTest : public vorn::test::SimpleWidgetTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SimpleWidgetTest::SetUp());
        register_ui_module(lua.L());
        lua.setGlobal("scene", scene, "ax.Scene");
        png = picture("rose:", "box.png", "200x40");
    }

    // A click from the window layer: the controls see the press first, then the engine.
    void click(float x, float y)
    {
        if (!ec::leftButtonDown(x, kHeight - y))
            tap(x, y);
        ec::drainPostedMessages();
    }

    void type(const std::u32string& text)
    {
        for (char32_t c : text)
            ec::character(c);
    }

    vorn::test::BindingState lua;
    std::string png;
};

TEST_F(EditBoxTabBindingsTest, TabMovesToTheLinkedBoxAndEndsOnceItIsGone)
{
    // Centred: A covers GL (100..300, 100..140), B (100..300, 20..60); single-line input.
    ASSERT_EQ(
        lua.run("local function box(y) local e = axui.EditBox:create({width = 200, height = 40}, '" + png +
                "') e:setPosition({x = 200, y = y}) e:setInputMode(6) "
                "scene:addChild(e) return e end a = box(120) b = box(40) return a:tabNextEditBox(b) == b"),
        "true");
    frame();
    click(150, 120);
    type(U"ab");
    ec::keyDown(ec::VK_TAB, false);
    ec::drainPostedMessages();
    type(U"z");
    EXPECT_EQ(lua.run("return a:getText() .. ' ' .. b:getText()"), "ab z");
    ec::keyDown(ec::VK_RETURN, false);
    ec::drainPostedMessages();
    EXPECT_FALSE(ec::controlHasKeyboard());

    EXPECT_EQ(lua.run("b:removeFromParent() b = nil collectgarbage() return 'gone'"), "gone");
    vorn::test::BindingState::drainPool();
    frame();
    click(150, 120);
    EXPECT_TRUE(ec::controlHasKeyboard());
    ec::keyDown(ec::VK_TAB, false);
    ec::drainPostedMessages();
    EXPECT_FALSE(ec::controlHasKeyboard());
    type(U"q");
    EXPECT_EQ(lua.run("return a:getText()"), "ab");
}

} // namespace
