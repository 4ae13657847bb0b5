/*
 * Sends real pointer clicks through an X server and checks which widget callbacks they cause, and
 * in what order. The single test hands a window to the director, runs a scene in it, places two
 * widgets at known spots and lets xdotool click them by window coordinates. The callbacks append
 * to one journal, and the test pumps the engine until the expected entries have arrived before
 * comparing. The window must be findable by its title before a click is sent, since xdotool is
 * given the id found that way.
 */
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/GLView.h"
#include "engine/base/GLViewImpl.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/ui/Button.h"
#include "engine/ui/CheckBox.h"
#include "tests/engine/ui/WidgetWindowFixture.h"
#include "tests/support/Command.h"
#include "tests/support/HiddenGLContext.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TempDir.h"

#include <GLFW/glfw3.h>
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using vorn::test::runCommand;
using vorn::test::shellQuote;

namespace
{

// Clicks from the X server on a button and a check box, end to end: xdotool, the GLFW window,
// the GL view's touches, the event dispatcher and the widgets' callbacks. Both widgets are
// used as created: they take touches from their construction.
class SimpleWidgetWindowTest : public vorn::test::WidgetWindowFixture
{
};

TEST_F(SimpleWidgetWindowTest, XdotoolClicksReachAButtonAndACheckBox)
{
    // The window needs a display to open on, so an empty name ends the test here.
    ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
    vorn::test::TempDir dir;
    const std::string rose = dir.file("rose.png");
    // The redirection puts the error text of convert into the output, so that a failed assertion
    // can print it. The built-in rose picture is 70 x 46, which fixes the rectangles below.
    const auto made = runCommand("convert rose: PNG32:" + shellQuote(rose) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;

    auto* view = new ax::GLViewImpl();
    // The process id keeps the title apart from that of a test process running at the same time,
    // so the search by title finds this window.
    const std::string title = fmt::format("vorn-simple-widgets-{}", getpid());
    ASSERT_TRUE(view->initWithRect(title, ax::Rect(0, 0, 480, 320), 1.0f, false));
    ax::Director* director = ax::Director::getInstance();
    director->setGLView(view);
    // Gives up the reference from new only after the director has been handed the view; the other
    // order would destroy the view first.
    view->release();
    ax::Scene* scene = ax::Scene::create();
    director->runWithScene(scene);
    director->mainLoop(1.0f / 60.0f);

    // One journal for both widgets, so it also shows a callback from the widget that was not
    // clicked.
    std::vector<std::string> journal;
    // The button's 70 x 46 picture covers GL (50..120, 200..246).
    ax::ui::Button* button = ax::ui::Button::create(rose);
    // With the anchor at (0, 0) the position is the lower left corner: x runs from 50 to 50 + 70 =
    // 120.
    button->setAnchorPoint(ax::Vec2(0, 0));
    button->setPosition(ax::Vec2(50, 200));
    button->addClickEventListener([&](ax::Object*) { journal.push_back("button click"); });
    scene->addChild(button);
    // The check box covers GL (250..320, 100..146).
    ax::ui::CheckBox* box = ax::ui::CheckBox::create(rose, rose);
    box->setAnchorPoint(ax::Vec2(0, 0));
    box->setPosition(ax::Vec2(250, 100));
    box->addTouchEventListener([&](ax::Object*, ax::ui::Widget::TouchEventType type)
                               { journal.push_back("box touch " + std::to_string(static_cast<int>(type))); });
    box->addClickEventListener([&](ax::Object*) { journal.push_back("box click"); });
    box->addEventListener([&](ax::Object*, ax::ui::CheckBox::EventType type)
                          { journal.push_back("box select " + std::to_string(static_cast<int>(type))); });
    scene->addChild(box);
    director->mainLoop(1.0f / 60.0f);

    std::string window;
    // The X server may list the window late, so the lookup is repeated; the last try leaves its id
    // for the commands below.
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            window = vorn::test::findWindowByTitle(title);
            return !window.empty();
        }));
    // GL (85, 220) is window (85, 100) from the top left.
    auto sent = runCommand("xdotool mousemove --window " + window + " 85 100 click 1 2>&1");
    ASSERT_EQ(sent.status, 0) << sent.output;
    // xdotool can return before the event has reached the widgets, hence the wait.
    ASSERT_TRUE(pumpUntil([&] { return !journal.empty(); }));
    EXPECT_EQ(journal, (std::vector<std::string>{"button click"}));

    // GL (285, 120) is window (285, 200).
    journal.clear();
    // Window y counts down from the top of the 320 high view: 320 - 120 = 200.
    sent = runCommand("xdotool mousemove --window " + window + " 285 200 click 1 2>&1");
    ASSERT_EQ(sent.status, 0) << sent.output;
    // One click gives four entries; waiting for the first alone could compare a journal that is
    // still filling.
    ASSERT_TRUE(pumpUntil([&] { return journal.size() >= 4; }));
    EXPECT_EQ(journal, (std::vector<std::string>{"box touch 0", "box touch 2", "box click", "box select 0"}));
    EXPECT_TRUE(box->isSelected());
}

} // namespace
