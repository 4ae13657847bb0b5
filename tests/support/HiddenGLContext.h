#pragma once

#include <epoxy/gl.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

namespace vorn::test
{

// A hidden 64x64 GLFW window whose context is current while alive. By default a core
// context of 3.3 or later; `core` false asks for whatever context the driver gives without
// hints (Mesa's compatibility profile, which MESA_GL_VERSION_OVERRIDE can age).
//
// GLFW stays initialised for the rest of the process: an X server without -noreset resets
// when its last client leaves and refuses connections meanwhile, so the connection is kept,
// and the first one is retried for a bounded time (a previous test process may just have left).
// A GLViewImpl terminates GLFW when it goes, so each context initialises it again (a no-op
// while it is initialised).
class HiddenGLContext
{
public:
    explicit HiddenGLContext(bool core = true)
    {
        if (!initialise())
            return;
        glfwDefaultWindowHints();
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        if (core)
        {
            glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
            glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
            glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
            glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        }
        _window = glfwCreateWindow(64, 64, "vorn test", nullptr, nullptr);
        if (_window)
            glfwMakeContextCurrent(_window);
    }

    ~HiddenGLContext()
    {
        if (!_window)
            return;
        glfwMakeContextCurrent(nullptr);
        glfwDestroyWindow(_window);
    }

    HiddenGLContext(const HiddenGLContext&) = delete;
    HiddenGLContext& operator=(const HiddenGLContext&) = delete;

    bool ok() const { return _window != nullptr; }

private:
    static bool initialise()
    {
        static bool firstCall = true;
        auto wait = std::chrono::seconds(0);
        if (std::exchange(firstCall, false))
        {
            setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
            glfwSetErrorCallback([](int code, const char* text)
                                 { std::fprintf(stderr, "GLFW error 0x%x: %s\n", code, text); });
            wait = std::chrono::seconds(10);
        }
        const auto deadline = std::chrono::steady_clock::now() + wait;
        bool initialised = false;
        while (!(initialised = glfwInit() == GLFW_TRUE) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return initialised;
    }

    GLFWwindow* _window = nullptr;
};

} // namespace vorn::test
