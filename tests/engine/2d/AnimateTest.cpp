/*
 * Checks which sprite frame Animate shows at a given fraction of its duration, by calling
 * startWithTarget, update and stop directly. Most tests build a local fixture object with a
 * three-frame animation and a sprite that starts on a fourth frame. A listener object records the
 * frame-displayed events sent through the Director's dispatcher, and as a local of the test body
 * it is gone before TearDown destroys the Director. Loops, restoring, reversing, cloning, a
 * replaced animation and null input are covered as well.
 */
#include "engine/2d/Animate.h"

#include "engine/2d/Animation.h"
#include "engine/2d/Node.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/Geometry.h"
#include "engine/renderer/TrianglesCommand.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Frames share one texture name and differ in the x of their rectangle, which identifies a frame
// even when a copy is shown instead of the original.
ax::SpriteFrame* animateTestFrame(float x)
{
    return ax::SpriteFrame::create("animate-test-missing.png", ax::Rect(x, 0.0f, 4.0f, 4.0f));
}

// Frames A, B, C with delay units 1, 2, 1 and 0.1 seconds per unit; B carries user info.
struct AnimateTestFixture
{
    // The units add up to 1 + 2 + 1 = 4, so one loop lasts 4 * 0.1 = 0.4 s and the frames start at
    // 0/4, 1/4 and 3/4 of it.
    AnimateTestFixture(unsigned int loops = 1)
    {
        a = animateTestFrame(0);
        b = animateTestFrame(4);
        c = animateTestFrame(8);
        start = animateTestFrame(12);
        ax::ValueMap info;
        info["step"] = ax::Value("b");
        ax::Vector<ax::AnimationFrame*> frames;
        frames.pushBack(ax::AnimationFrame::create(a, 1.0f, ax::ValueMap()));
        // B alone has user info, so a listener gets one entry each time B is shown and none for A
        // or C.
        frames.pushBack(ax::AnimationFrame::create(b, 2.0f, info));
        frames.pushBack(ax::AnimationFrame::create(c, 1.0f, ax::ValueMap()));
        animation = ax::Animation::create(frames, 0.1f, loops);
        sprite = ax::Sprite::create();
        // The fixture takes its own reference to the sprite and gives it back in the destructor.
        // The other pointers are not retained here and rely on the pool, which is not cleared
        // before TearDown.
        sprite->retain();
        // This frame is not part of the animation, so an untouched or restored sprite can be told
        // from one that shows A.
        sprite->setSpriteFrame(start);
    }
    ~AnimateTestFixture() { sprite->release(); }

    ax::SpriteFrame* a;
    ax::SpriteFrame* b;
    ax::SpriteFrame* c;
    ax::SpriteFrame* start;
    ax::Animation* animation;
    ax::Sprite* sprite;
};

// Collects every frame-displayed notification while alive.
class AnimateTestListener
{
public:
    AnimateTestListener()
    {
        auto* dispatcher = ax::Director::getInstance()->getEventDispatcher();
        // The callback captures this, so the destructor has to remove the listener; an event sent
        // later would write into destroyed vectors.
        _listener = dispatcher->addCustomEventListener(
            ax::Animate::ANIMATION_FRAME_DISPLAYED_NOTIFICATION,
            [this](ax::EventCustom* event)
            {
                auto* data = static_cast<ax::Animate::AnimationFrameData*>(event->getUserData());
                targets.push_back(data->target);
                // at() throws when the key is absent: while this listener exists, frames with user
                // info must have a "step" entry.
                steps.push_back(data->userInfo->at("step").asString());
                // Kept to compare identity between events, not to be read after the callback.
                events.push_back(event);
            });
    }
    ~AnimateTestListener()
    {
        ax::Director::getInstance()->getEventDispatcher()->removeEventListener(_listener);
    }

    std::vector<ax::Node*> targets;
    std::vector<std::string> steps;
    std::vector<ax::EventCustom*> events;

private:
    ax::EventListenerCustom* _listener;
};

// Sprites need a GL context and a Director with a view.
class AnimateTest : public vorn::test::BackendGLFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp does not end this function by itself; the macro does,
        // so no view is attached without a working backend.
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        vorn::test::HeadlessGLView::attachTo(ax::Director::getInstance(), 64, 64);
    }

    void TearDown() override
    {
        // The order matters: pooled sprites, frames and actions go while the Director and the
        // graphics backend still exist, and the backend goes last.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        BackendGLFixture::TearDown();
    }
};

} // namespace

TEST_F(AnimateTest, SplitTimesFollowDelayUnits)
{
    AnimateTestFixture f;
    ax::Animate* animate = ax::Animate::create(f.animation);
    ASSERT_NE(animate, nullptr);
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.4f);
    animate->startWithTarget(f.sprite);
    // Each frame appears exactly when its split time (0, 0.25, 0.75) is reached.
    struct Case
    {
        float t;
        ax::SpriteFrame* shown;
        int index;
    };
    // 0.24 and 0.74 lie just before a change, 0.25 and 0.75 exactly on it, so both sides of each
    // split time are checked. The times rise because one action plays through all the cases.
    const Case cases[] = {{0.0f, f.a, 0}, {0.24f, f.a, 0}, {0.25f, f.b, 1}, {0.74f, f.b, 1}, {0.75f, f.c, 2}};
    for (const Case& c : cases)
    {
        animate->update(c.t);
        EXPECT_EQ(f.sprite->getSpriteFrame(), c.shown) << c.t;
        EXPECT_EQ(animate->getCurrentFrameIndex(), c.index) << c.t;
    }
}

TEST_F(AnimateTest, JumpShowsTheFramesInBetweenInOneUpdate)
{
    AnimateTestFixture f;
    AnimateTestListener listener;
    ax::Animate* animate = ax::Animate::create(f.animation);
    animate->startWithTarget(f.sprite);
    // One update passes the split times 0.25 and 0.75 together.
    animate->update(0.9f);
    EXPECT_EQ(f.sprite->getSpriteFrame(), f.c);
    EXPECT_EQ(animate->getCurrentFrameIndex(), 2);
    // B was shown on the way: its notification came, with the sprite as target.
    ASSERT_EQ(listener.steps, std::vector<std::string>{"b"});
    EXPECT_EQ(listener.targets.front(), f.sprite);
}

TEST_F(AnimateTest, SecondLoopStartsAgainFromTheFirstFrame)
{
    AnimateTestFixture f(2);
    AnimateTestListener listener;
    ax::Animate* animate = ax::Animate::create(f.animation);
    EXPECT_FLOAT_EQ(animate->getDuration(), 0.8f);
    animate->startWithTarget(f.sprite);
    // With two loops the time counts double: 0.45 * 2 = 0.9 is still late in the first loop and
    // shows C, while 0.5 * 2 = 1.0 is the start of the second and shows A.
    animate->update(0.45f);
    EXPECT_EQ(f.sprite->getSpriteFrame(), f.c);
    animate->update(0.5f);
    EXPECT_EQ(f.sprite->getSpriteFrame(), f.a);
    EXPECT_EQ(animate->getCurrentFrameIndex(), 0);
    // 0.7 * 2 = 1.4 is 0.4 into the second loop, which is B. The jump to 0.45 passed B once
    // before, hence two events in all.
    animate->update(0.7f);
    EXPECT_EQ(f.sprite->getSpriteFrame(), f.b);
    // The event object is made once and reused.
    ASSERT_EQ(listener.events.size(), 2u);
    EXPECT_EQ(listener.events[0], listener.events[1]);
    // The end of the last loop must not wrap around to A; the final frame stays.
    animate->update(1.0f);
    EXPECT_EQ(f.sprite->getSpriteFrame(), f.c);
}

TEST_F(AnimateTest, RestoreFlagPutsTheOriginalFrameBackOnStop)
{
    AnimateTestFixture f;
    // Set before the action starts, because the frame to restore must be noted before an update
    // replaces it.
    f.animation->setRestoreOriginalFrame(true);
    ax::BlendFunc blend{ax::backend::BlendFactor::SRC_COLOR, ax::backend::BlendFactor::DST_COLOR};
    ax::Animate* animate = ax::Animate::create(f.animation);
    animate->startWithTarget(f.sprite);
    animate->update(0.5f);
    // Changed while the action runs: stop() puts back the frame but has to leave this blend
    // function alone.
    f.sprite->setBlendFunc(blend);
    ASSERT_EQ(f.sprite->getSpriteFrame(), f.b);
    animate->stop();
    EXPECT_EQ(f.sprite->getSpriteFrame(), f.start);
    EXPECT_EQ(f.sprite->getBlendFunc().src, blend.src);
    EXPECT_EQ(f.sprite->getBlendFunc().dst, blend.dst);

    // The counterpart with the flag left at its default: after stop() the last frame stays.
    AnimateTestFixture g;
    ax::Animate* plain = ax::Animate::create(g.animation);
    plain->startWithTarget(g.sprite);
    plain->update(1.0f);
    plain->stop();
    EXPECT_EQ(g.sprite->getSpriteFrame(), g.c);
}

TEST_F(AnimateTest, ReversePlaysBackwards)
{
    AnimateTestFixture f;
    ax::Animate* reversed = ax::Animate::create(f.animation)->reverse();
    ASSERT_NE(reversed, nullptr);
    EXPECT_FLOAT_EQ(reversed->getDuration(), 0.4f);
    reversed->startWithTarget(f.sprite);
    // Reversed units 1, 2, 1 again give split times 0, 0.25, 0.75; the frames are copies.
    std::vector<ax::Rect> shown;
    for (float t : {0.0f, 0.3f, 0.8f})
    {
        reversed->update(t);
        shown.push_back(f.sprite->getSpriteFrame()->getRect());
    }
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].origin.x, f.c->getRect().origin.x);
    EXPECT_EQ(shown[1].origin.x, f.b->getRect().origin.x);
    EXPECT_EQ(shown[2].origin.x, f.a->getRect().origin.x);
}

TEST_F(AnimateTest, SetAnimationWithMoreFramesRecomputesSplitTimes)
{
    AnimateTestFixture f;
    ax::Animate* animate = ax::Animate::create(f.animation);
    ax::Animation* longer = ax::Animation::createWithSpriteFrames(ax::Vector<ax::SpriteFrame*>(), 0.1f);
    ax::SpriteFrame* frames[5];
    for (int i = 0; i < 5; ++i)
    {
        frames[i] = animateTestFrame(static_cast<float>(20 + i * 4));
        longer->addSpriteFrame(frames[i]);
    }
    // Replaces three frames by five before the start, so the split times made for the old
    // animation no longer fit.
    animate->setAnimation(longer);
    EXPECT_EQ(animate->getAnimation(), longer);
    animate->startWithTarget(f.sprite);
    // Five frames of equal length start at 0, 0.2, 0.4, 0.6 and 0.8, so 0.5 falls on index 2.
    animate->update(0.5f);
    EXPECT_EQ(f.sprite->getSpriteFrame(), frames[2]);
    animate->update(1.0f);
    EXPECT_EQ(f.sprite->getSpriteFrame(), frames[4]);
    EXPECT_EQ(animate->getCurrentFrameIndex(), 4);
}

TEST_F(AnimateTest, FramesWithoutSpriteFrameAreSkipped)
{
    AnimateTestFixture f;
    ax::Vector<ax::AnimationFrame*> frames;
    frames.pushBack(ax::AnimationFrame::create(f.a, 1.0f, ax::ValueMap()));
    frames.pushBack(ax::AnimationFrame::create(nullptr, 1.0f, ax::ValueMap()));
    ax::Animation* animation = ax::Animation::create(frames, 0.1f, 1);
    ax::Animate* animate = ax::Animate::create(animation);
    animate->startWithTarget(f.sprite);
    // The second entry starts at 0.5 and has nothing to show: the index moves on to 1 while the
    // sprite keeps A.
    animate->update(1.0f);
    EXPECT_EQ(f.sprite->getSpriteFrame(), f.a);
    EXPECT_EQ(animate->getCurrentFrameIndex(), 1);

    // Reversing copies the frames, so it too has to cope with the entry that has no sprite frame.
    ax::Animate* reversed = animate->reverse();
    ASSERT_NE(reversed, nullptr);
    reversed->startWithTarget(f.sprite);
    reversed->update(1.0f);
    EXPECT_EQ(f.sprite->getSpriteFrame()->getRect().origin.x, f.a->getRect().origin.x);
}

TEST_F(AnimateTest, NullAnimationAndNonSpriteTargets)
{
    vorn::test::LogCapture cap;
    EXPECT_EQ(ax::Animate::create(nullptr), nullptr);
    EXPECT_TRUE(cap.contains("Animate::initWithAnimation: argument Animation must be non-nullptr"));

    AnimateTestFixture f;
    f.animation->setRestoreOriginalFrame(true);
    ax::Node* node = ax::Node::create();
    ax::Animate* animate = ax::Animate::create(f.animation);
    // The target is no sprite, so start, update and stop must pass without effect, even with the
    // restore flag set. The fixture's sprite was never given to this action and keeps its start
    // frame.
    animate->startWithTarget(node);
    animate->update(1.0f);
    animate->stop();
    EXPECT_EQ(f.sprite->getSpriteFrame(), f.start);

    // A null animation is refused: reverse and clone still have the one set.
    animate->setAnimation(nullptr);
    EXPECT_TRUE(cap.contains("Animate::setAnimation: refused a null animation", 4)) << cap.text();
    EXPECT_EQ(animate->getAnimation(), f.animation);
    ax::Animate* reversed = animate->reverse();
    ASSERT_NE(reversed, nullptr);
    EXPECT_EQ(reversed->getAnimation()->getFrames().size(), 3u);
    ax::Animate* copy = animate->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getAnimation(), nullptr);
}

TEST_F(AnimateTest, CloneAndReverseWithoutAnAnimationGiveNull)
{
    // The plain constructor sets no animation (scripts reach it as ax.Animate:new()).
    ax::Animate plain;
    vorn::test::LogCapture cap;
    // Both calls would build the new action from a copy of the animation; with none set they log
    // one line and return null.
    EXPECT_EQ(plain.clone(), nullptr);
    EXPECT_EQ(plain.reverse(), nullptr);
    EXPECT_EQ(cap.count("Animate::clone: refused: the action has no animation\n"), 1u) << cap.text();
    EXPECT_EQ(cap.count("Animate::reverse: refused: the action has no animation\n"), 1u) << cap.text();
}

TEST_F(AnimateTest, CloneHasTheSameTiming)
{
    AnimateTestFixture f;
    ax::Animate* copy = ax::Animate::create(f.animation)->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->getAnimation(), f.animation);
    EXPECT_FLOAT_EQ(copy->getDuration(), 0.4f);
    copy->startWithTarget(f.sprite);
    copy->update(0.3f);
    // 0.3 lies between 0.25 and 0.75, so B is shown. The pointers match because a clone has its
    // own Animation object but shares the sprite frames, whereas reverse() copies them.
    EXPECT_EQ(f.sprite->getSpriteFrame(), f.b);
}
