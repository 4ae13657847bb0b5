#pragma once

#include "engine/base/AutoreleasePool.h"
#include "engine/renderer/backend/DriverBase.h"
#include "tests/support/HiddenGLContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace vorn::test
{

// A hidden GL context of its own for every test, with the backend's singletons made afresh
// in it. A fixture that derives from it calls its SetUp first and its TearDown last, after
// releasing its own engine objects: programs and the driver let go of GL objects, so they go
// while the context is still current.
class BackendGLFixture : public ::testing::Test
{
public:
    // The driver of the last context; its programs and shaders go with it.
    static void dropBackend() { ax::backend::DriverBase::destroyInstance(); }

protected:
    void SetUp() override
    {
        dropBackend();
        _context = std::make_unique<HiddenGLContext>();
        ASSERT_TRUE(_context->ok());
        // The state cache must start from the new context's state, not the last one's.
        ax::backend::DriverBase::getInstance()->resetState();
    }

    void TearDown() override
    {
        // What the test autoreleased goes now, in its own context: freed in the next test's,
        // its GL names would delete that context's objects.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        dropBackend();
        _context.reset();
    }

    std::unique_ptr<HiddenGLContext> _context;
};

} // namespace vorn::test
