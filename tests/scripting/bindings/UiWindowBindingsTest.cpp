// A button made and placed by a script in a real window on a private X server, clicked with
// xdotool: the touch positions the script reads and its hit test of the clicked point.
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/GLView.h"
#include "engine/base/GLViewImpl.h"
#include "scripting/bindings/ui/UiModule.h"
#include "tests/engine/ui/WidgetWindowFixture.h"
#include "tests/scripting/bindings/BindingTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

class UiWindowBindingsTest : public vorn::test::WidgetWindowFixture
{
};

TEST_F(UiWindowBindingsTest, XdotoolClickIsTheButtonsTouchPointInGlCoordinates)
{
    ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
    vorn::test::TempDir dir;
    const std::string png = dir.file("face.png");
    const auto made = runCommand("convert -size 80x40 xc:'#c03060' PNG32:" + shellQuote(png) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;

    auto* view = new ax::GLViewImpl();
    const std::string title = fmt::format("vorn-ui-bindings-{}", getpid());
    ASSERT_TRUE(view->initWithRect(title, ax::Rect(0, 0, 400, 300), 1.0f, false));
    ax::Director* director = ax::Director::getInstance();
    director->setGLView(view);
    view->release();
    ax::Scene* scene = ax::Scene::create();
    director->runWithScene(scene);
    director->mainLoop(1.0f / 60.0f);

    vorn::test::BindingState lua;
    register_ui_module(lua.L());
    lua.setGlobal("scene", scene, "ax.Scene");
    // Anchored at its centre, the 80 x 40 button covers GL (100..180, 150..190).
    ASSERT_EQ(lua.run("b = axui.Button:create('" + png +
                      "') "
                      "b:setPosition({x = 140, y = 170}) scene:addChild(b) "
                      "local s = b:getNormalTextureSize() return s[1] .. 'x' .. s[2]"),
              "80.0x40.0");
    EXPECT_EQ(runCommand("identify -format '%wx%h' " + shellQuote(png)).output, "80x40");
    director->mainLoop(1.0f / 60.0f);

    std::string window;
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            window = vorn::test::findWindowByTitle(title);
            return !window.empty();
        }));
    // GL (130, 160) is window (130, 140) from the top left of the 300-pixel-high view.
    const auto sent = runCommand("xdotool mousemove --window " + window + " 130 140 click 1 2>&1");
    ASSERT_EQ(sent.status, 0) << sent.output;
    ASSERT_TRUE(pumpUntil([&] { return lua.run("return b:getTouchEndPosition()[1] > 0") == "true"; }));
    // The view's y flip rounds in float: within 1e-3 of the clicked point.
    EXPECT_EQ(lua.run("local p, q = b:getTouchBeganPosition(), b:getTouchEndPosition() "
                      "local function near(a, e) return math.abs(a - e) < 1e-3 end "
                      "return tostring(near(p[1], 130) and near(p[2], 160) and near(q[1], 130) and "
                      "near(q[2], 160))"),
              "true");
    EXPECT_EQ(lua.run("local cam = scene:getDefaultCamera() local p = b:getTouchEndPosition() "
                      "return tostring(b:hitTest(p, cam, nil)) .. ' ' .. "
                      "tostring(b:hitTest({x = 190, y = 160}, cam, nil)) .. ' ' .. "
                      "tostring(b:hitTest({x = 130, y = 140}, cam, nil))"),
              "true false false");
}

} // namespace
