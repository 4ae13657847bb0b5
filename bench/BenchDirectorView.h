#pragma once

// A hidden window whose context stays current for the whole run (the tests' own, which asks
// Mesa for its software renderer unless told otherwise), and a Director drawing to it through
// a square view of the given size. False without an X display (run under xvfb-run).

#include "engine/base/Director.h"
#include "tests/engine/base/DirectorTestSupport.h"
#include "tests/support/HiddenGLContext.h"

namespace vorn::bench
{

inline bool directorView(float size = 64.0f)
{
    static const bool ok = [size]
    {
        static vorn::test::HiddenGLContext context;
        if (!context.ok())
            return false;
        auto* view = new vorn::test::HeadlessView();
        view->setFrameSize(size, size);
        view->setDesignResolutionSize(size, size, ax::ResolutionPolicy::EXACT_FIT);
        ax::Director::getInstance()->setGLView(view);
        view->release();
        return true;
    }();
    return ok;
}

} // namespace vorn::bench
