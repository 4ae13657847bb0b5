/*
 * Fills the sprite frame and animation caches, notes the GL name of a built-in program, tears the
 * engine down and then looks for leftovers. Restart and end are requested on the director and
 * checked after a further frame; the last test destroys the backend driver directly. The program
 * is remembered by its integer name, so the checks can ask glIsProgram about it without touching
 * an object that may be gone.
 */
#include "engine/2d/Animation.h"
#include "engine/2d/AnimationCache.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/opengl/ProgramGL.h"
#include "tests/support/DirectorGLFixture.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

namespace
{

using ax::backend::ProgramManager;
using ax::backend::ProgramType;

class DirectorPurgeTest : public vorn::test::DirectorGLFixture
{
protected:
    // A frame and an animation in the caches, and the GL name of a built-in program.
    GLuint fillCaches()
    {
        // One frame serves both caches: under its own name, and again inside the animation.
        ax::SpriteFrame* frame = ax::SpriteFrame::create("purge-missing.png", ax::Rect(0, 0, 4, 4));
        ax::SpriteFrameCache::getInstance()->addSpriteFrame(frame, "purge-frame");
        ax::Vector<ax::SpriteFrame*> frames;
        frames.pushBack(frame);
        ax::AnimationCache::getInstance()->addAnimation(ax::Animation::createWithSpriteFrames(frames, 0.1f),
                                                        "purge-animation");
        // Without these checks before the teardown, the later nullptr checks would also pass on
        // caches that had not been filled.
        EXPECT_NE(ax::SpriteFrameCache::getInstance()->findFrame("purge-frame"), nullptr);
        EXPECT_NE(ax::AnimationCache::getInstance()->getAnimation("purge-animation"), nullptr);
        auto* program = static_cast<ax::backend::ProgramGL*>(
            ProgramManager::getInstance()->getBuiltinProgram(ProgramType::POSITION_COLOR));
        // ASSERT_NE cannot be used in a function that returns a value, so a null program is
        // recorded as a failure and goes on as name 0, which glIsProgram rejects.
        EXPECT_NE(program, nullptr);
        const GLuint name = program ? program->getHandler() : 0;
        EXPECT_TRUE(glIsProgram(name));
        return name;
    }
};

TEST_F(DirectorPurgeTest, RestartLeavesNoFramesAnimationsOrProgramsOfBefore)
{
    frame();
    const GLuint before = fillCaches();
    _director->restart();
    frame();

    EXPECT_EQ(ax::SpriteFrameCache::getInstance()->findFrame("purge-frame"), nullptr);
    EXPECT_EQ(ax::AnimationCache::getInstance()->getAnimation("purge-animation"), nullptr);
    // This has to come before the program is requested again: GL may give the freed name to the
    // new program, and the check would then see that one.
    EXPECT_FALSE(glIsProgram(before)) << "the old built-in program outlived the restart";
    // Built-in programs are made anew, in the same context.
    auto* again = static_cast<ax::backend::ProgramGL*>(
        ProgramManager::getInstance()->getBuiltinProgram(ProgramType::POSITION_COLOR));
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(glIsProgram(again->getHandler()));
    frame();
}

TEST_F(DirectorPurgeTest, EndLeavesNoProgramBehindTheDriver)
{
    frame();
    const GLuint before = fillCaches();
    _director->end();
    frame();

    EXPECT_FALSE(glIsProgram(before)) << "a program outlived the driver";
    EXPECT_EQ(ax::SpriteFrameCache::getInstance()->findFrame("purge-frame"), nullptr);
    EXPECT_EQ(ax::AnimationCache::getInstance()->getAnimation("purge-animation"), nullptr);
}

// The driver goes first of the backend: the program manager (and its shader cache) with it.
TEST_F(DirectorPurgeTest, TheDriverTakesTheProgramManagerWithIt)
{
    auto* program = static_cast<ax::backend::ProgramGL*>(
        ProgramManager::getInstance()->getBuiltinProgram(ProgramType::POSITION_TEXTURE));
    ASSERT_NE(program, nullptr);
    const GLuint name = program->getHandler();
    ASSERT_TRUE(glIsProgram(name));
    // From here program may dangle, so the check uses the saved name.
    ax::backend::DriverBase::destroyInstance();
    EXPECT_FALSE(glIsProgram(name)) << "a program outlived the driver";
}

} // namespace
