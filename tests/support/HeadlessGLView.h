#pragma once

#include "engine/base/Director.h"
#include "engine/base/GLView.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace vorn::test
{

// The view the Director needs to run a scene, without a window: GL counts as ready, swapping
// does nothing (a frame drawn into a hidden context stays in its back buffer for reading), and
// it ends its own life when the Director ends it, as the desktop window does. Tests that record
// what the view saw, or close it, derive from it.
class HeadlessGLView : public ax::GLView
{
public:
    // Gives the Director a new view whose frame and design resolution are width x height; the
    // Director holds its only reference.
    static void attachTo(ax::Director* director, float width, float height)
    {
        auto* view = new HeadlessGLView();
        view->setFrameSize(width, height);
        view->setDesignResolutionSize(width, height, ax::ResolutionPolicy::EXACT_FIT);
        director->setGLView(view);
        view->release();
    }

    // The Director drops its pointer after end: the view lets go of its reference here.
    void end() override { release(); }
    bool isOpenGLReady() override { return true; }
    // Headless unless the test made a (hidden) context current before the Director uses it.
    bool isHeadless() const override { return glfwGetCurrentContext() == nullptr; }
    void swapBuffers() override {}
    void setIMEKeyboardState(bool) override {}
    void* getWin32Window() override { return nullptr; }
};

} // namespace vorn::test
