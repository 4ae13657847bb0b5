#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/GLViewImpl.h"
#include "engine/ui/Widget.h"
#include "tests/engine/ui/WidgetWindowFixture.h"
#include "tests/support/Command.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

using vorn::test::runCommand;
using vorn::test::shellQuote;

namespace
{

// One click from the X server, end to end: xdotool, the GLFW window, the GL view's touches,
// the event dispatcher and the widget's callbacks.
class WidgetWindowTest : public vorn::test::WidgetWindowFixture
{
};

TEST_F(WidgetWindowTest, AnXdotoolClickGivesBeganEndedAndOneClick)
{
    ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
    auto* view = new ax::GLViewImpl();
    const std::string title = fmt::format("vorn-widget-click-{}", getpid());
    ASSERT_TRUE(view->initWithRect(title, ax::Rect(0, 0, 480, 320), 1.0f, false));
    ax::Director* director = ax::Director::getInstance();
    director->setGLView(view);
    view->release();

    ax::Scene* scene = ax::Scene::create();
    director->runWithScene(scene);
    director->mainLoop(1.0f / 60.0f);

    ax::ui::Widget* button = ax::ui::Widget::create();
    button->ignoreContentAdaptWithSize(false);
    button->setContentSize(ax::Size(100, 60));
    button->setAnchorPoint(ax::Vec2(0, 0));
    button->setPosition(ax::Vec2(100, 100));
    button->setTouchEnabled(true);
    scene->addChild(button);
    std::vector<std::string> journal;
    button->addTouchEventListener([&](ax::Object*, ax::ui::Widget::TouchEventType type)
                                  { journal.push_back(std::to_string(static_cast<int>(type))); });
    button->addClickEventListener([&](ax::Object*) { journal.push_back("click"); });
    director->mainLoop(1.0f / 60.0f);

    std::string window;
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            window = vorn::test::findWindowByTitle(title);
            return !window.empty();
        }));
    // GL (130, 150) is window (130, 320 - 150) from the top left.
    const auto sent = runCommand("xdotool mousemove --window " + window + " 150 170 click 1 2>&1");
    ASSERT_EQ(sent.status, 0) << sent.output;
    ASSERT_TRUE(pumpUntil([&] { return journal.size() >= 3; }));
    EXPECT_EQ(journal, (std::vector<std::string>{"0", "2", "click"}));
}

} // namespace
