#pragma once

#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/opengl/DriverGL.h"
#include "engine/renderer/backend/opengl/GLStateCache.h"
#include "tests/support/HiddenGLContext.h"

#include <gtest/gtest.h>

#include <memory>

namespace vorn::test
{

// One hidden GL context for a whole suite, on a fresh driver and state cache. Suites that
// keep engine singletons across their tests release them in their own TearDown.
class GLContextSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        ax::backend::DriverBase::destroyInstance();
        context = std::make_unique<HiddenGLContext>();
        ax::backend::GLStateCache::reset();
    }

    static void TearDownTestSuite()
    {
        ax::backend::DriverBase::destroyInstance();
        context.reset();
    }

    void SetUp() override { ASSERT_TRUE(context->ok()) << "no OpenGL 3.3 core context"; }

    static inline std::unique_ptr<HiddenGLContext> context;
};

// A hidden GL context and the GL driver of its own for every test.
class GLDriverTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _context = std::make_unique<HiddenGLContext>();
        ASSERT_TRUE(_context->ok()) << "no OpenGL 3.3 core context";
        ax::backend::GLStateCache::reset();
        _driver = static_cast<ax::backend::DriverGL*>(ax::backend::DriverBase::getInstance());
    }

    void TearDown() override
    {
        ax::backend::DriverBase::destroyInstance();
        _context.reset();
    }

    ax::backend::DriverGL* _driver = nullptr;
    std::unique_ptr<HiddenGLContext> _context;
};

} // namespace vorn::test
