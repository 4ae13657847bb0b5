// A text field made by a script in a real window on a private X server, typed into with
// xdotool: the text and its length in characters as the script reads them.
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/GLView.h"
#include "engine/base/GLViewImpl.h"
#include "engine/renderer/backend/DriverBase.h"
#include "scripting/bindings/ui/UiModule.h"
#include "tests/engine/ui/WidgetWindowFixture.h"
#include "tests/scripting/bindings/BindingTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/HiddenGLContext.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

class UiTextWindowTest : public vorn::test::WidgetWindowFixture
{
protected:
    // Opens the window, makes tf in its scene and returns the window's X id ("" on failure).
    std::string openWithField(vorn::test::BindingState& lua, const std::string& title,
                              const std::string& setup)
    {
        // The bare server's keymap has no key for "é": one is given to it before the window
        // reads the map, so xdotool types it as a plain key press.
        if (runCommand("xmodmap -e 'keycode 248 = eacute Eacute' 2>&1").status != 0)
            return "";
        auto* view = new ax::GLViewImpl();
        if (!view->initWithRect(title, ax::Rect(0, 0, 400, 300), 1.0f, false))
            return "";
        ax::Director* director = ax::Director::getInstance();
        director->setGLView(view);
        view->release();
        ax::Scene* scene = ax::Scene::create();
        director->runWithScene(scene);
        director->mainLoop(1.0f / 60.0f);
        register_ui_module(lua.L());
        lua.setGlobal("scene", scene, "ax.Scene");
        if (lua.run("tf = axui.TextField:create('name', 'Arial', 20) tf:setPosition({x = 200, y = 150}) "
                    "scene:addChild(tf) " +
                    setup + " tf:attachWithIME() return 'ok'") != "ok")
            return "";
        director->mainLoop(1.0f / 60.0f);
        std::string window;
        pumpUntil(
            [&]
            {
                window = vorn::test::findWindowByTitle(title);
                return !window.empty();
            },
            60.0);
        return window;
    }

    // Ends a window as TearDown does. The driver was made for the window's context and holds
    // what that context gave (its strings, its objects): the context went with the Director,
    // so the driver goes too, under a hidden context, and the next window has one of its own.
    void closeWindow()
    {
        ax::Director::destroyInstance();
        vorn::test::HiddenGLContext context;
        ax::backend::DriverBase::destroyInstance();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

TEST_F(UiTextWindowTest, TypedTextReachesTheFieldAndItsLimit)
{
    ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
    const struct
    {
        const char* setup;
        const char* text;
        const char* length;
    } cases[] = {
        {"", "h\xC3\xA9llo", "5.0"},
        {"tf:setMaxLengthEnabled(true) tf:setMaxLength(3)", "h\xC3\xA9l", "3.0"},
    };
    // Python's len of the typed text, the count the field reports.
    EXPECT_EQ(runCommand("python3 -c \"print(len('h\\u00e9llo'))\"").output, "5\n");
    int round = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.setup);
        vorn::test::BindingState lua;
        const std::string title = fmt::format("vorn-ui-text-{}-{}", getpid(), round++);
        const std::string window = openWithField(lua, title, c.setup);
        ASSERT_FALSE(window.empty());
        const auto sent = runCommand("xdotool windowfocus --sync " + window + " type --delay 20 " +
                                     shellQuote("h\xC3\xA9llo") + " 2>&1");
        ASSERT_EQ(sent.status, 0) << sent.output;
        EXPECT_TRUE(pumpUntil([&] { return lua.run("return tf:getString()") == c.text; }, 60.0))
            << lua.run("return tf:getString()");
        EXPECT_EQ(lua.run("return tf:getStringLength()"), c.length);
        closeWindow();
    }
}

} // namespace
