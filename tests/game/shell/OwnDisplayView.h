#pragma once

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/GLViewImpl.h"
#include "engine/renderer/backend/DriverBase.h"
#include "tests/support/HiddenGLContext.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/ScopedEnvironment.h"

#include <GLFW/glfw3.h>

#include <optional>
#include <string>

namespace vorn::test
{

// The Director's GL view on an X server of the test's own, with DISPLAY pointing at it.
//
// - end (or the destructor) takes down what the view brought up while the server is still
//   there: the Director with its renderer, textures and view, then, under a hidden context on
//   the same server, the driver and the programs it made, then GLFW's connection. The next
//   test starts with none of them, as if alone, and DISPLAY comes back.
// - One view at a time; the Director must not be ended by the test itself.
class OwnDisplayView
{
public:
    OwnDisplayView()
    {
        if (_display.name().empty())
            return;
        _displayVariable.emplace("DISPLAY", _display.name());
        _softwareVariable.emplace("LIBGL_ALWAYS_SOFTWARE", "1");
    }
    ~OwnDisplayView() { end(); }
    OwnDisplayView(const OwnDisplayView&) = delete;
    OwnDisplayView& operator=(const OwnDisplayView&) = delete;

    // Empty when the server did not start.
    const std::string& displayName() const { return _display.name(); }

    // A new view of the given size, made the Director's; null when it cannot be made.
    ax::GLViewImpl* open(const char* title, int width, int height, bool resizable)
    {
        if (_display.name().empty())
            return nullptr;
        _opened = true;
        auto* view = new ax::GLViewImpl();
        if (!view->initWithRect(title, ax::Rect(0, 0, static_cast<float>(width), static_cast<float>(height)),
                                1.0f, resizable))
        {
            view->release();
            return nullptr;
        }
        ax::Director::getInstance()->setGLView(view);
        view->release();
        return view;
    }

    void end()
    {
        if (!_opened)
            return;
        _opened = false;
        // Sprites the test made go first, while the view's context is current.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        {
            HiddenGLContext context;
            ax::backend::DriverBase::destroyInstance();
            ax::PoolManager::getInstance()->getCurrentPool()->clear();
        }
        glfwTerminate();
    }

private:
    PrivateDisplay _display;
    std::optional<ScopedEnvironment> _displayVariable;
    std::optional<ScopedEnvironment> _softwareVariable;
    bool _opened = false;
};

} // namespace vorn::test
