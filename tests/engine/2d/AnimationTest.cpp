/*
 * Checks how an animation keeps its frame list, its total of delay units, its loop count and its
 * references. Two helpers make sprite frames that differ in their rectangle, and the tests pass
 * them in as plain sprite frames, as timed animation frames or through another animation's list.
 * The total is a stored number that initialising adds to and setFrames leaves alone, so several
 * tests follow it apart from the list size. The last three tests turn to a single animation frame,
 * what its clone copies and how its setter moves a reference.
 */
#include "engine/2d/Animation.h"

#include "engine/2d/SpriteFrame.h"
#include "engine/base/Geometry.h"

#include <gtest/gtest.h>

namespace
{

ax::SpriteFrame* animationTestFrame(float x)
{
    return ax::SpriteFrame::create("animation-test-missing.png", ax::Rect(x, 0.0f, 8.0f, 8.0f));
}

// The rectangles sit side by side, 8 wide: a count of 3 gives x = 0, 8 and 16. A count of 0 gives
// an empty list.
ax::Vector<ax::SpriteFrame*> animationTestFrames(int count)
{
    ax::Vector<ax::SpriteFrame*> frames;
    for (int i = 0; i < count; ++i)
    {
        frames.pushBack(animationTestFrame(static_cast<float>(i) * 8.0f));
    }
    return frames;
}

} // namespace

TEST(AnimationTest, CreateWithoutArgumentsHasOneLoopWhileConstructedHasNone)
{
    // Built on the stack without any init call, so this shows the bare member defaults.
    ax::Animation constructed;
    EXPECT_EQ(constructed.getLoops(), 0u);
    ax::Animation* created = ax::Animation::create();
    EXPECT_EQ(created->getLoops(), 1u);
    EXPECT_FLOAT_EQ(created->getDelayPerUnit(), 0.0f);
    EXPECT_TRUE(created->getFrames().empty());
}

TEST(AnimationTest, SpriteFramesGetOneUnitEach)
{
    ax::Animation* animation = ax::Animation::createWithSpriteFrames(animationTestFrames(3), 0.1f, 2);
    ASSERT_EQ(animation->getFrames().size(), 3u);
    for (ax::AnimationFrame* frame : animation->getFrames())
    {
        EXPECT_FLOAT_EQ(frame->getDelayUnits(), 1.0f);
        EXPECT_TRUE(frame->getUserInfo().empty());
    }
    // The total counts units, not seconds: 3 frames of 1 unit, and at 0.1 a unit they last 0.3.
    EXPECT_FLOAT_EQ(animation->getTotalDelayUnits(), 3.0f);
    EXPECT_FLOAT_EQ(animation->getDuration(), 0.3f);
    EXPECT_EQ(animation->getLoops(), 2u);
}

TEST(AnimationTest, InitWithAnimationFramesAddsToTheCurrentTotal)
{
    ax::Animation* animation = ax::Animation::create();
    animation->addSpriteFrame(animationTestFrame(0));
    animation->addSpriteFrame(animationTestFrame(8));
    // The sums below start from these 2 units, so the test stops here if they are off.
    ASSERT_FLOAT_EQ(animation->getTotalDelayUnits(), 2.0f);

    ax::Vector<ax::AnimationFrame*> frames;
    frames.pushBack(ax::AnimationFrame::create(animationTestFrame(16), 1.5f, ax::ValueMap()));
    frames.pushBack(ax::AnimationFrame::create(animationTestFrame(24), 1.5f, ax::ValueMap()));
    // The new frames replace the list, but their units go on top of the old total: 2 + 1.5 + 1.5 =
    // 5.
    animation->initWithAnimationFrames(frames, 0.5f, 3);
    EXPECT_FLOAT_EQ(animation->getTotalDelayUnits(), 5.0f);
    EXPECT_EQ(animation->getFrames().size(), 2u);
    EXPECT_EQ(animation->getLoops(), 3u);

    // Its own list keeps the frames and still adds them.
    animation->initWithAnimationFrames(animation->getFrames(), 0.5f, 3);
    EXPECT_EQ(animation->getFrames().size(), 2u);
    // The same two frames count again: 5 + 1.5 + 1.5 = 8, with the list still at two.
    EXPECT_FLOAT_EQ(animation->getTotalDelayUnits(), 8.0f);
}

TEST(AnimationTest, SetFramesKeepsTheOldTotal)
{
    ax::Animation* animation = ax::Animation::createWithSpriteFrames(animationTestFrames(2), 0.25f);
    ax::Animation* longer = ax::Animation::createWithSpriteFrames(animationTestFrames(5), 0.25f);
    animation->setFrames(longer->getFrames());
    EXPECT_EQ(animation->getFrames().size(), 5u);
    // Five frames are listed now, yet the total is still the 2 units of the first list. The
    // duration follows the total, 2 * 0.25 = 0.5, not 5 * 0.25 = 1.25.
    EXPECT_FLOAT_EQ(animation->getTotalDelayUnits(), 2.0f);
    EXPECT_FLOAT_EQ(animation->getDuration(), 0.5f);
}

TEST(AnimationTest, CloneSharesFramesAndCopiesTheRestoreFlag)
{
    ax::Animation* animation = ax::Animation::createWithSpriteFrames(animationTestFrames(2), 0.1f, 4);
    animation->setRestoreOriginalFrame(true);
    ax::Animation* copy = animation->clone();
    ASSERT_EQ(copy->getFrames().size(), 2u);
    // Pointers are compared: both animations list the very same frame objects.
    EXPECT_EQ(copy->getFrames().at(0), animation->getFrames().at(0));
    EXPECT_TRUE(copy->getRestoreOriginalFrame());
    EXPECT_EQ(copy->getLoops(), 4u);
    EXPECT_FLOAT_EQ(copy->getTotalDelayUnits(), 2.0f);
    // Because the frames are shared, a change made through the copy shows up in the original.
    copy->getFrames().at(1)->setDelayUnits(7.0f);
    EXPECT_FLOAT_EQ(animation->getFrames().at(1)->getDelayUnits(), 7.0f);
}

TEST(AnimationTest, SameSpriteFrameTwiceIsRetainedTwice)
{
    ax::SpriteFrame* spriteFrame = animationTestFrame(0);
    // The starting count depends on who else holds the frame, so the test compares the difference
    // and not an absolute number.
    unsigned int before = spriteFrame->getReferenceCount();
    ax::Animation* animation = ax::Animation::create();
    // Paired with the release at the end, after the last look at the frames.
    animation->retain();
    animation->addSpriteFrame(spriteFrame);
    animation->addSpriteFrame(spriteFrame);
    EXPECT_EQ(animation->getFrames().at(0)->getSpriteFrame(), spriteFrame);
    EXPECT_EQ(animation->getFrames().at(1)->getSpriteFrame(), spriteFrame);
    // Each add wraps the sprite frame in its own animation frame, and each wrapper holds one
    // reference.
    EXPECT_EQ(spriteFrame->getReferenceCount(), before + 2);
    animation->release();
}

TEST(AnimationFrameTest, CloneCopiesTheSpriteFrameAndUserInfo)
{
    ax::ValueMap info;
    info["name"] = ax::Value("step");
    ax::SpriteFrame* spriteFrame = animationTestFrame(0);
    ax::AnimationFrame* frame = ax::AnimationFrame::create(spriteFrame, 2.5f, info);
    ax::AnimationFrame* copy = frame->clone();
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->getSpriteFrame(), nullptr);
    // Unlike cloning a whole animation, cloning one frame makes a new sprite frame.
    EXPECT_NE(copy->getSpriteFrame(), spriteFrame);
    EXPECT_FLOAT_EQ(copy->getDelayUnits(), 2.5f);
    ASSERT_EQ(copy->getUserInfo().count("name"), 1u);
    EXPECT_EQ(copy->getUserInfo().at("name").asString(), "step");
}

TEST(AnimationFrameTest, CloneWithoutSpriteFrameHasNone)
{
    // A frame may carry no sprite frame, and clone has to cope with the null instead of cloning
    // through it.
    ax::AnimationFrame* frame = ax::AnimationFrame::create(nullptr, 1.0f, ax::ValueMap());
    ax::AnimationFrame* copy = frame->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getSpriteFrame(), nullptr);
    EXPECT_FLOAT_EQ(copy->getDelayUnits(), 1.0f);
}

TEST(AnimationFrameTest, SetSpriteFrameRetainsNewAndReleasesOld)
{
    ax::SpriteFrame* first = animationTestFrame(0);
    ax::SpriteFrame* second = animationTestFrame(8);
    unsigned int firstBefore = first->getReferenceCount();
    unsigned int secondBefore = second->getReferenceCount();
    ax::AnimationFrame* frame = ax::AnimationFrame::create(first, 1.0f, ax::ValueMap());
    EXPECT_EQ(first->getReferenceCount(), firstBefore + 1);
    frame->setSpriteFrame(second);
    EXPECT_EQ(first->getReferenceCount(), firstBefore);
    EXPECT_EQ(second->getReferenceCount(), secondBefore + 1);
    // Setting the frame already held must leave the count as it was, neither leaking a reference
    // nor dropping one.
    frame->setSpriteFrame(second);
    EXPECT_EQ(second->getReferenceCount(), secondBefore + 1);
}
