#pragma once

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/GLView.h"
#include "engine/renderer/backend/DriverBase.h"
#include "tests/support/HiddenGLContext.h"
#include "tests/support/PrivateDisplay.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vorn::test
{

// A private X server for a test that opens a real window and drives it with xdotool; the
// test's own display comes back afterwards. GLFW keeps the display it was initialised on, so
// it is ended on the way in and on the way out: the window opens on the private server, and
// the next test's context on the test's own display. pumpUntil polls the window until a
// condition holds or the time is up.
class WidgetWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        ax::backend::DriverBase::destroyInstance();
        if (const char* previous = std::getenv("DISPLAY"))
            previousDisplay = previous;
        glfwTerminate();
        display = std::make_unique<vorn::test::PrivateDisplay>();
        if (!display->name().empty())
            setenv("DISPLAY", display->name().c_str(), 1);
    }

    void TearDown() override
    {
        ax::Director::destroyInstance();
        {
            // The window's context went with the Director; the programs the sprites made are
            // deleted under a hidden one on the same display.
            vorn::test::HiddenGLContext context;
            ax::backend::DriverBase::destroyInstance();
            ax::PoolManager::getInstance()->getCurrentPool()->clear();
        }
        glfwTerminate();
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

} // namespace vorn::test
