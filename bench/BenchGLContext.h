#pragma once

// A hidden window whose OpenGL context stays current for the whole benchmark run; false
// without an X display (run under xvfb-run).

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace vorn::bench
{

inline bool glContext()
{
    static const bool ok = []
    {
        if (glfwInit() != GLFW_TRUE)
            return false;
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_OPENGL_FORWARD_COMPAT, GLFW_TRUE);
        GLFWwindow* window = glfwCreateWindow(64, 64, "vorn bench", nullptr, nullptr);
        if (!window)
            return false;
        glfwMakeContextCurrent(window);
        return true;
    }();
    return ok;
}

} // namespace vorn::bench
