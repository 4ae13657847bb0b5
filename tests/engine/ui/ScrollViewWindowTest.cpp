#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/GLView.h"
#include "engine/base/GLViewImpl.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/ui/ListView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Widget.h"
#include "tests/engine/ui/WidgetWindowFixture.h"
#include "tests/support/Command.h"
#include "tests/support/HiddenGLContext.h"
#include "tests/support/PrivateDisplay.h"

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

// Drags and taps from the X server on a scroll view and a list view, end to end: xdotool, the
// GLFW window, the GL view's touches, the event dispatcher and the views.
class ScrollViewWindowTest : public vorn::test::WidgetWindowFixture
{
};

TEST_F(ScrollViewWindowTest, XdotoolDragMovesTheContainerAndATapSelectsAnItem)
{
    ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
    auto* view = new ax::GLViewImpl();
    const std::string title = fmt::format("vorn-scroll-views-{}", getpid());
    ASSERT_TRUE(view->initWithRect(title, ax::Rect(0, 0, 480, 320), 1.0f, false));
    ax::Director* director = ax::Director::getInstance();
    director->setGLView(view);
    view->release();
    ax::Scene* scene = ax::Scene::create();
    director->runWithScene(scene);
    director->mainLoop(1.0f / 60.0f);

    // The scroll view covers GL (100..300, 60..260).
    ax::ui::ScrollView* scroll = ax::ui::ScrollView::create();
    scroll->setPosition(ax::Vec2(100, 60));
    scroll->setContentSize(ax::Size(200, 200));
    scroll->setInnerContainerSize(ax::Size(200, 600));
    scroll->setBounceEnabled(false);
    scroll->setInertiaScrollEnabled(false);
    scene->addChild(scroll);
    director->mainLoop(1.0f / 60.0f);
    ASSERT_FLOAT_EQ(scroll->getInnerContainerPosition().y, -400.0f);

    std::string window;
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            window = vorn::test::findWindowByTitle(title);
            return !window.empty();
        }));
    // GL y is 320 minus the window's y: a drag from GL (200, 160) up to GL (200, 200).
    auto sent =
        runCommand("xdotool mousemove --window " + window + " 200 160 mousedown 1 mousemove --window " +
                   window + " 200 150 mousemove --window " + window + " 200 140 mousemove --window " +
                   window + " 200 120 mouseup 1 2>&1");
    ASSERT_EQ(sent.status, 0) << sent.output;
    ASSERT_TRUE(
        pumpUntil([&] { return !scroll->isScrolling() && scroll->getInnerContainerPosition().y > -400.0f; }));
    EXPECT_FLOAT_EQ(scroll->getInnerContainerPosition().y, -360.0f);
    scroll->removeFromParent();

    // A list of four 200 x 50 items at GL (100, 60); after jumping to the top, item 1 covers
    // GL y 60..110.
    ax::ui::ListView* list = ax::ui::ListView::create();
    list->setPosition(ax::Vec2(100, 60));
    list->setContentSize(ax::Size(200, 100));
    for (int i = 0; i < 4; ++i)
    {
        ax::ui::Widget* item = ax::ui::Widget::create();
        item->ignoreContentAdaptWithSize(false);
        item->setContentSize(ax::Size(200, 50));
        item->setTouchEnabled(true);
        list->pushBackCustomItem(item);
    }
    list->jumpToTop();
    std::vector<std::string> journal;
    list->addEventListener(
        [&](ax::Object*, ax::ui::ListView::EventType type)
        { journal.push_back(fmt::format("{} {}", static_cast<int>(type), list->getCurSelectedIndex())); });
    scene->addChild(list);
    director->mainLoop(1.0f / 60.0f);
    // GL (200, 85) is window (200, 235): item 1.
    sent = runCommand("xdotool mousemove --window " + window + " 200 235 click 1 2>&1");
    ASSERT_EQ(sent.status, 0) << sent.output;
    ASSERT_TRUE(pumpUntil([&] { return journal.size() >= 2; }));
    EXPECT_EQ(journal, (std::vector<std::string>{"0 1", "1 1"}));
}

} // namespace
