#include "engine/2d/Menu.h"
#include "engine/2d/MenuItemImage.h"
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerTouch.h"
#include "engine/base/GLViewImpl.h"
#include "engine/renderer/backend/DriverBase.h"
#include "tests/engine/2d/MenuTestSupport.h"
#include "tests/engine/base/RecordingScriptEngine.h"
#include "tests/support/Command.h"
#include "tests/support/PrivateDisplay.h"

#include <GLFW/glfw3.h>
#include <fmt/core.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using vorn::test::runCommand;
using vorn::test::shellQuote;
using Journal = std::vector<std::string>;
using ImageItem = vorn::test::JournalItem<ax::MenuItemImage>;

namespace
{

const std::string kIconA = "/usr/share/icons/Adwaita/48x48/legacy/edit-copy.png";
const std::string kIconB = "/usr/share/icons/Adwaita/48x48/legacy/edit-cut.png";

bool inMenuWindowChild()
{
    return std::getenv("VORN_MENU_WINDOW_CHILD") != nullptr;
}

// The window's GLFW must start on the test's own X server and ends with the view: that takes a
// process of its own, apart from the hidden contexts of the other tests.
TEST(MenuWindowTest, PressOnADragOntoBReleaseActivatesBOnly)
{
    const vorn::test::CommandResult child = vorn::test::runSelf(
        "VORN_MENU_WINDOW_CHILD=1", "MenuWindowChild.PressOnADragOntoBReleaseActivatesBOnly");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test."), std::string::npos) << child.output;
}

// A menu of two icon items in a real GLFW window on an X server of its own, driven by xdotool
// through the GL view and the event dispatcher.
class MenuWindowChild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!inMenuWindowChild())
            GTEST_SKIP()
                << "runs in the child process of MenuWindowTest.PressOnADragOntoBReleaseActivatesBOnly";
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
        if (!display)
            return;
        // The programs of the drawn icons go with the driver while the window's context lives:
        // end shuts down in that order.
        ax::Director* director = ax::Director::getInstance();
        if (director->getGLView())
        {
            director->end();
            director->mainLoop();
        }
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
            ax::Director::getInstance()->mainLoop(1.0f / 60.0f);
            if (done())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            glfwWaitEventsTimeout(0.02);
        }
    }

    // Presses at (x, y) of the window (top-left origin), drags to (toX, toY) and releases.
    void drag(int x, int y, int toX, int toY)
    {
        const auto sent =
            runCommand(fmt::format("xdotool mousemove --window {0} {1} {2} mousedown 1 mousemove "
                                   "--window {0} {3} {4} mouseup 1 2>&1",
                                   window, x, y, toX, toY));
        ASSERT_EQ(sent.status, 0) << sent.output;
    }

    std::unique_ptr<vorn::test::PrivateDisplay> display;
    std::optional<std::string> previousDisplay;
    std::string window;
};

TEST_F(MenuWindowChild, PressOnADragOntoBReleaseActivatesBOnly)
{
    ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
    vorn::test::ScriptRecord record;
    vorn::test::InstalledScriptEngine engine(&record);

    auto* view = new ax::GLViewImpl();
    const std::string title = fmt::format("vorn-menu-{}", getpid());
    ASSERT_TRUE(view->initWithRect(title, ax::Rect(0, 0, 480, 320), 1.0f, false));
    ax::Director* director = ax::Director::getInstance();
    director->setGLView(view);
    view->release();
    director->setProjection(ax::Director::kProjection2D);
    ax::Scene* scene = ax::Scene::create();
    director->runWithScene(scene);
    director->mainLoop(1.0f / 60.0f);

    Journal journal;
    ImageItem* a = ImageItem::create(&journal, "A");
    ImageItem* b = ImageItem::create(&journal, "B");
    ASSERT_TRUE(a->initWithNormalImage(kIconA, kIconA, "", nullptr));
    ASSERT_TRUE(b->initWithNormalImage(kIconB, kIconB, "",
                                       [&journal](ax::Object*) { journal.push_back("B callback"); }));
    ASSERT_EQ(a->getContentSize(), ax::Size(48.0f, 48.0f));
    // Centred on the window: A covers GL x 156..204, B 276..324, both y 136..184.
    a->setPosition(ax::Vec2(-60.0f, 0.0f));
    b->setPosition(ax::Vec2(60.0f, 0.0f));
    ax::Node* holder = ax::Node::create();
    scene->addChild(holder);
    ax::Menu* menu = ax::Menu::create(a, b, nullptr);
    holder->addChild(menu);
    // Touches the menu does not claim end up here.
    int unclaimed = 0;
    auto* fallback = ax::EventListenerTouchOneByOne::create();
    fallback->onTouchBegan = [&unclaimed](ax::Touch*, ax::Event*)
    {
        ++unclaimed;
        return false;
    };
    director->getEventDispatcher()->addEventListenerWithFixedPriority(fallback, 1);
    director->mainLoop(1.0f / 60.0f);

    ASSERT_TRUE(pumpUntil(
        [&]
        {
            window = vorn::test::findWindowByTitle(title);
            return !window.empty();
        }));

    record.eventTypes.clear();
    // GL (180, 160) is window (180, 160); GL (300, 160) likewise.
    ASSERT_NO_FATAL_FAILURE(drag(180, 160, 300, 160));
    ASSERT_TRUE(pumpUntil([&] { return journal.size() >= 6; })) << ::testing::PrintToString(journal);
    EXPECT_EQ(journal, (Journal{"A selected", "A unselected", "B selected", "B unselected", "B activate",
                                "B callback"}));
    EXPECT_EQ(std::count(record.eventTypes.begin(), record.eventTypes.end(), 1), 1);

    // Disabled menu, then hidden ancestor: the press falls through to the fallback listener.
    struct Case
    {
        const char* what;
        std::function<void(bool)> off;
    };
    const std::vector<Case> cases = {
        {"menu disabled", [menu](bool off) { menu->setEnabled(!off); }},
        {"ancestor hidden", [holder](bool off) { holder->setVisible(!off); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        journal.clear();
        const int before = unclaimed;
        c.off(true);
        ASSERT_NO_FATAL_FAILURE(drag(180, 160, 181, 160));
        ASSERT_TRUE(pumpUntil([&] { return unclaimed > before; }));
        EXPECT_TRUE(journal.empty()) << ::testing::PrintToString(journal);
        c.off(false);
    }
}

} // namespace
