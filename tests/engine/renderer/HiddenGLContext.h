#pragma once

#include <epoxy/gl.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <cstdlib>

namespace vorn::test
{

// A hidden 64x64 GLFW window whose context is current while alive. By default a core
// context of 3.3 or later; `core` false asks for whatever context the driver gives without
// hints (Mesa's compatibility profile, which MESA_GL_VERSION_OVERRIDE can age).
class HiddenGLContext
{
public:
    explicit HiddenGLContext(bool core = true)
    {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        if (!glfwInit())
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
        if (_window)
            glfwDestroyWindow(_window);
        glfwTerminate();
    }

    HiddenGLContext(const HiddenGLContext&) = delete;
    HiddenGLContext& operator=(const HiddenGLContext&) = delete;

    bool ok() const { return _window != nullptr; }

private:
    GLFWwindow* _window = nullptr;
};

} // namespace vorn::test
