#pragma once

#include "engine/base/GLView.h"

#include <functional>

namespace vorn::test
{

// A headless view for driving the Director: it counts polls and swaps, closes when told,
// and ends its own life in end as a window does.
class HeadlessView : public ax::GLView
{
public:
    explicit HeadlessView(bool* destroyed = nullptr) : _destroyed(destroyed) {}
    ~HeadlessView() override
    {
        if (_destroyed)
            *_destroyed = true;
    }

    void end() override
    {
        ++ends;
        release();
    }
    bool isOpenGLReady() override { return glReady; }
    void swapBuffers() override
    {
        ++swaps;
        if (onSwap)
            onSwap();
    }
    void setIMEKeyboardState(bool) override {}
    bool windowShouldClose() override { return shouldClose ? shouldClose() : false; }
    void pollEvents() override { ++polls; }
    void* getWin32Window() override { return nullptr; }

    bool glReady = true;
    int polls = 0;
    int swaps = 0;
    int ends = 0;
    std::function<bool()> shouldClose;
    std::function<void()> onSwap;

private:
    bool* _destroyed;
};

} // namespace vorn::test
