#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/GLView.h"
#include "engine/base/GLViewImpl.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/ui/Widget.h"
#include "tests/support/Command.h"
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

// One click from the X server, end to end: xdotool, the GLFW window, the GL view's touches,
// the event dispatcher and the widget's callbacks.
class WidgetWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        ax::backend::DriverBase::destroyInstance();
        if (const char* previous = std::getenv("DISPLAY"))
            previousDisplay = previous;
        display = std::make_unique<vorn::test::PrivateDisplay>();
        if (!display->name().empty())
            setenv("DISPLAY", display->name().c_str(), 1);
    }

    void TearDown() override
    {
        ax::Director::destroyInstance();
        ax::backend::DriverBase::destroyInstance();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        if (previousDisplay)
            setenv("DISPLAY", previousDisplay->c_str(), 1);
        else
            unsetenv("DISPLAY");
        display.reset();
    }

    bool pumpUntil(const std::function<bool()>& done, double seconds = 10.0)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (true)
        {
            ax::Director::getInstance()->getGLView()->pollEvents();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            glfwWaitEventsTimeout(0.02);
        }
    }

    std::unique_ptr<vorn::test::PrivateDisplay> display;
    std::optional<std::string> previousDisplay;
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
