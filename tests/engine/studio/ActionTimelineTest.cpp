#include "engine/studio/timeline/ActionTimeline.h"

#include "engine/2d/ActionManager.h"
#include "engine/studio/ComExtensionData.h"
#include "engine/studio/timeline/Frame.h"
#include "engine/studio/timeline/Timeline.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{

using namespace axstudio::timeline;

constexpr float kFrame = 1.0f / 60.0f;
// A little over one frame, so that no step lands on a frame's boundary.
constexpr float kStep = kFrame * 1.01f;

// A node that carries an action tag the way loaded nodes do, and says when it goes.
class TaggedNode : public ax::Node
{
public:
    static TaggedNode* create(int actionTag, bool* destroyed = nullptr)
    {
        auto* node = new TaggedNode();
        node->init();
        node->_destroyed = destroyed;
        auto* extension = axstudio::ComExtensionData::create();
        extension->setActionTag(actionTag);
        node->addComponent(extension);
        node->autorelease();
        return node;
    }
    ~TaggedNode() override
    {
        if (_destroyed != nullptr)
            *_destroyed = true;
    }

private:
    bool* _destroyed = nullptr;
};

// A track of position keyframes at the given frames, x = the frame index.
Timeline* actionTimelineTrack(int actionTag, std::initializer_list<uint32_t> indices)
{
    Timeline* timeline = Timeline::create();
    timeline->setActionTag(actionTag);
    for (uint32_t index : indices)
    {
        PositionFrame* frame = PositionFrame::create();
        frame->setFrameIndex(index);
        frame->setPosition(ax::Vec2(static_cast<float>(index), 0));
        timeline->addFrame(frame);
    }
    return timeline;
}

class ActionTimelineTest : public vorn::test::StudioTest
{
protected:
    // An action of `duration` frames with one position track bound to a tagged child of root.
    ActionTimeline* playing(int duration)
    {
        action = ActionTimeline::create();
        action->setDuration(duration);
        action->addTimeline(actionTimelineTrack(1, {0, static_cast<uint32_t>(duration)}));
        root = ax::Node::create();
        child = TaggedNode::create(1);
        root->addChild(child);
        action->startWithTarget(root);
        return action;
    }

    ActionTimeline* action = nullptr;
    ax::Node* root = nullptr;
    ax::Node* child = nullptr;
};

TEST_F(ActionTimelineTest, TheClockMovesAWholeFrameAtATime)
{
    playing(10);
    action->gotoFrameAndPlay(0);
    EXPECT_TRUE(action->isPlaying());
    EXPECT_EQ(action->getEndFrame(), 10);
    action->step(0.01f);
    EXPECT_EQ(action->getCurrentFrame(), 0);
    EXPECT_FLOAT_EQ(child->getPositionX(), 0);
    action->step(0.01f);
    EXPECT_EQ(action->getCurrentFrame(), 1);
    EXPECT_FLOAT_EQ(child->getPositionX(), 1);
    EXPECT_FALSE(action->isDone());

    // At speed 2, one frame's time moves two frames.
    action->setTimeSpeed(2);
    action->step(kFrame);
    EXPECT_EQ(action->getCurrentFrame(), 3);

    // Nothing moves while paused, without tracks or with no duration.
    action->pause();
    action->step(1);
    EXPECT_EQ(action->getCurrentFrame(), 3);
    ActionTimeline* bare = ActionTimeline::create();
    bare->setDuration(10);
    bare->gotoFrameAndPlay(0);
    bare->step(1);
    EXPECT_EQ(bare->getCurrentFrame(), 0);
    ActionTimeline* still = ActionTimeline::create();
    still->addTimeline(Timeline::create());
    still->gotoFrameAndPlay(0);
    still->step(1);
    EXPECT_EQ(still->getCurrentFrame(), 0);
}

TEST_F(ActionTimelineTest, WindowsEndLoopingOrNot)
{
    playing(20);
    int lastFrameCalls = 0;
    action->setLastFrameCallFunc([&] { ++lastFrameCalls; });

    // A looping window restarts at its start frame and jumps every track there.
    action->gotoFrameAndPlay(5, 8, true);
    EXPECT_FLOAT_EQ(child->getPositionX(), 5);
    for (int i = 0; i < 3; ++i)
        action->step(kStep);
    EXPECT_EQ(action->getCurrentFrame(), 8);
    EXPECT_EQ(lastFrameCalls, 1);
    action->step(kStep);
    EXPECT_EQ(action->getCurrentFrame(), 5);
    EXPECT_FLOAT_EQ(child->getPositionX(), 5);
    EXPECT_TRUE(action->isPlaying());

    // A window that does not loop calls the listener once and stops playing.
    lastFrameCalls = 0;
    action->gotoFrameAndPlay(0, 4, false);
    for (int i = 0; i < 20; ++i)
        action->step(kStep);
    EXPECT_EQ(lastFrameCalls, 1);
    EXPECT_FALSE(action->isPlaying());
    EXPECT_EQ(action->getCurrentFrame(), 4);
    EXPECT_FLOAT_EQ(child->getPositionX(), 4);

    // A step of many frames ends on the end frame.
    lastFrameCalls = 0;
    action->gotoFrameAndPlay(0, 4, false);
    action->step(1);
    EXPECT_EQ(action->getCurrentFrame(), 4);
    EXPECT_EQ(lastFrameCalls, 1);
}

TEST_F(ActionTimelineTest, PausingMovesTheStartAndFramesStayInsideTheWindow)
{
    playing(20);
    action->gotoFrameAndPlay(0, 12, false);
    action->gotoFrameAndPause(6);
    EXPECT_FALSE(action->isPlaying());
    EXPECT_EQ(action->getStartFrame(), 6);
    EXPECT_EQ(action->getEndFrame(), 12);
    EXPECT_FLOAT_EQ(child->getPositionX(), 6);
    action->resume();
    action->step(kFrame * 1.5f);
    EXPECT_EQ(action->getCurrentFrame(), 7);

    action->setCurrentFrame(3);
    EXPECT_EQ(action->getCurrentFrame(), 7);
    action->setCurrentFrame(13);
    EXPECT_EQ(action->getCurrentFrame(), 7);
    action->setCurrentFrame(12);
    EXPECT_EQ(action->getCurrentFrame(), 12);

    // The playable face: start plays 0 to the duration, looping; stop pauses.
    action->start();
    EXPECT_TRUE(action->isPlaying());
    EXPECT_EQ(action->getStartFrame(), 0);
    EXPECT_EQ(action->getEndFrame(), 20);
    static_cast<ax::PlayableProtocol*>(action)->stop();
    EXPECT_FALSE(action->isPlaying());
    EXPECT_EQ(action->getTarget(), root);
}

TEST_F(ActionTimelineTest, ClipsAndFrameEndCallbacks)
{
    playing(30);
    std::vector<std::string> ended;
    AnimationInfo walk("walk", 0, 3);
    walk.endCallback = [&] { ended.push_back("walk"); };
    AnimationInfo run("run", 2, 3);
    run.endCallback = [&] { ended.push_back("run"); };
    action->addAnimationInfo(walk);
    action->addAnimationInfo(run);
    // A second clip of a taken name changes nothing.
    AnimationInfo other("walk", 9, 9);
    other.endCallback = [&] { ended.push_back("other"); };
    action->addAnimationInfo(other);
    EXPECT_EQ(action->getAnimationInfo("walk").endIndex, 3);

    action->play("walk", false);
    for (int i = 0; i < 3; ++i)
        action->step(kStep);
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, (std::vector<std::string>{"run", "walk"}));

    // Removing one clip leaves the other's callback.
    ended.clear();
    action->removeAnimationInfo("run");
    EXPECT_FALSE(action->IsAnimationInfoExists("run"));
    action->play("walk", false);
    for (int i = 0; i < 3; ++i)
        action->step(kStep);
    EXPECT_EQ(ended, (std::vector<std::string>{"walk"}));

    // An unknown clip gives an empty record; playing it, removing it or setting its callback
    // do nothing.
    const AnimationInfo unknown = action->getAnimationInfo("swim");
    EXPECT_EQ(unknown.name, "");
    EXPECT_EQ(unknown.startIndex, 0);
    EXPECT_EQ(unknown.endIndex, 0);
    EXPECT_FALSE(unknown.endCallback);
    action->gotoFrameAndPause(1);
    action->play("swim", true);
    EXPECT_FALSE(action->isPlaying());
    action->removeAnimationInfo("swim");
    action->setAnimationEndCallFunc("swim", [] {});

    // Callbacks of one frame run from a copy: one may remove another, and both still run.
    ended.clear();
    action->clearFrameEndCallFuncs();
    action->addFrameEndCallFunc(2, "a",
                                [&]
                                {
                                    ended.push_back("a");
                                    action->removeFrameEndCallFunc(2, "b");
                                });
    action->addFrameEndCallFunc(2, "b",
                                [&]
                                {
                                    ended.push_back("b");
                                    action->removeFrameEndCallFunc(2, "a");
                                });
    action->addFrameEndCallFunc(2, "empty", nullptr);
    action->gotoFrameAndPlay(0, 10, false);
    action->step(kStep);
    action->step(kStep);
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, (std::vector<std::string>{"a", "b"}));

    // A clip's callback set later is registered at its end frame.
    ended.clear();
    action->setAnimationEndCallFunc("walk", [&] { ended.push_back("walk again"); });
    action->play("walk", false);
    for (int i = 0; i < 3; ++i)
        action->step(kStep);
    EXPECT_EQ(ended, (std::vector<std::string>{"walk again"}));
}

TEST_F(ActionTimelineTest, TracksBindByActionTagAndTagsStay)
{
    ActionTimeline* tagged = ActionTimeline::create();
    tagged->setDuration(10);
    Timeline* first = actionTimelineTrack(1, {0, 10});
    Timeline* second = actionTimelineTrack(2, {0, 10});
    tagged->addTimeline(first);
    tagged->addTimeline(first);
    tagged->addTimeline(second);
    EXPECT_EQ(tagged->getTimelines().size(), 2u);
    EXPECT_EQ(first->getActionTimeline(), tagged);

    ax::Node* top = TaggedNode::create(2);
    top->setTag(44);
    ax::Node* a = TaggedNode::create(1);
    ax::Node* b = TaggedNode::create(1);
    ax::Node* plain = ax::Node::create();
    top->addChild(a);
    a->addChild(plain);
    top->addChild(b);
    tagged->startWithTarget(top);
    // The last node visited wins a shared tag; the target itself binds too.
    EXPECT_EQ(first->getNode(), b);
    EXPECT_EQ(second->getNode(), top);
    EXPECT_EQ(tagged->getTag(), 44);

    // A tag's entry stays when its tracks go: the clock still runs.
    tagged->removeTimeline(first);
    tagged->removeTimeline(second);
    EXPECT_TRUE(tagged->getTimelines().empty());
    EXPECT_EQ(first->getActionTimeline(), nullptr);
    tagged->gotoFrameAndPlay(0);
    tagged->step(kFrame * 2.5f);
    EXPECT_EQ(tagged->getCurrentFrame(), 2);

    vorn::test::LogCapture capture;
    tagged->addTimeline(nullptr);
    tagged->removeTimeline(nullptr);
    tagged->startWithTarget(nullptr);
    EXPECT_EQ(tagged->getTarget(), top);
    EXPECT_TRUE(capture.contains("ActionTimeline::addTimeline: the track is null"));
    EXPECT_TRUE(capture.contains("ActionTimeline::removeTimeline: the track is null"));
    EXPECT_TRUE(capture.contains("ActionTimeline::startWithTarget: the target is null"));
}

TEST_F(ActionTimelineTest, ClonesCopyDurationSpeedTracksAndClips)
{
    ActionTimeline* source = ActionTimeline::create();
    source->setDuration(40);
    source->setTimeSpeed(0.5f);
    source->addTimeline(actionTimelineTrack(3, {0}));
    source->addTimeline(actionTimelineTrack(1, {0, 5}));
    source->addTimeline(actionTimelineTrack(3, {0, 7}));
    int ended = 0;
    AnimationInfo clip("clip", 0, 1);
    clip.endCallback = [&] { ++ended; };
    source->addAnimationInfo(clip);
    source->addFrameEndCallFunc(1, "loose", [&] { ended += 100; });
    source->setLastFrameCallFunc([&] { ended += 1000; });
    source->gotoFrameAndPlay(2, 9, true);

    ActionTimeline* copy = source->clone();
    EXPECT_EQ(copy->getDuration(), 40);
    EXPECT_FLOAT_EQ(copy->getTimeSpeed(), 0.5f);
    EXPECT_FALSE(copy->isPlaying());
    EXPECT_EQ(copy->getStartFrame(), 0);
    EXPECT_EQ(copy->getEndFrame(), 0);
    // By ascending tag, each tag's tracks in their order.
    ASSERT_EQ(copy->getTimelines().size(), 3u);
    std::vector<std::pair<int, size_t>> order;
    for (Timeline* timeline : copy->getTimelines())
    {
        order.emplace_back(timeline->getActionTag(), timeline->getFrames().size());
        EXPECT_EQ(timeline->getActionTimeline(), copy);
    }
    EXPECT_EQ(order, (std::vector<std::pair<int, size_t>>{{1, 2}, {3, 1}, {3, 2}}));
    EXPECT_NE(copy->getTimelines()[0], source->getTimelines()[1]);

    // The clip's end callback comes along; the loose callback and the listener do not.
    ASSERT_TRUE(copy->IsAnimationInfoExists("clip"));
    copy->setTimeSpeed(1);
    copy->gotoFrameAndPlay(0, 30, false);
    copy->step(kStep);
    EXPECT_EQ(ended, 1);
}

TEST_F(ActionTimelineTest, ARemovedDescendantOutlivesTheStepsThatWriteToIt)
{
    bool destroyed = false;
    ax::Node* top = ax::Node::create();
    top->retain();
    ax::Node* doomed = TaggedNode::create(1, &destroyed);
    top->addChild(doomed);
    ActionTimeline* running = ActionTimeline::create();
    running->setDuration(30);
    running->addTimeline(actionTimelineTrack(1, {0, 30}));
    top->runAction(running);
    running->gotoFrameAndPlay(0, 30, true);
    director->getActionManager()->resumeTarget(top);

    top->removeChild(doomed, true);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    // The track holds it: the steps write to a live node.
    EXPECT_FALSE(destroyed);
    for (int i = 0; i < 5; ++i)
        director->getActionManager()->update(kStep);
    EXPECT_EQ(running->getCurrentFrame(), 5);
    EXPECT_FALSE(destroyed);

    // The action goes with the tree: so does the node.
    top->stopAllActions();
    top->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_TRUE(destroyed);
}

TEST_F(ActionTimelineTest, AListenerMayRemoveTracksWhileTheyStep)
{
    playing(20);
    // An event track ahead of two position tracks; its listener takes every track away.
    Timeline* events = Timeline::create();
    events->setActionTag(1);
    EventFrame* event = EventFrame::create();
    event->setFrameIndex(1);
    events->addFrame(event);
    ActionTimeline* host = ActionTimeline::create();
    host->setDuration(20);
    host->addTimeline(events);
    host->addTimeline(actionTimelineTrack(1, {0, 20}));
    host->addTimeline(actionTimelineTrack(1, {0, 20}));
    host->startWithTarget(root);
    int calls = 0;
    host->setFrameEventCallFunc(
        [&](Frame*)
        {
            ++calls;
            while (!host->getTimelines().empty())
                host->removeTimeline(host->getTimelines().back());
        });
    host->gotoFrameAndPlay(0, 20, false);
    // The tracks' last references are the action's.
    host->retain();
    root->retain();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    host->step(kStep);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(host->getTimelines().empty());
    host->step(kStep);
    host->release();
    root->release();
}

TEST_F(ActionTimelineTest, SpeedsAndFramesFromOutsideKeepTheClockInRange)
{
    const float speeds[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            1e30f,
                            -1e30f,
                            -1.0f};
    for (const float speed : speeds)
    {
        SCOPED_TRACE(speed);
        playing(20);
        action->setTimeSpeed(speed);
        action->gotoFrameAndPlay(0, 20, true);
        for (int i = 0; i < 5; ++i)
            action->step(kStep);
        // The track clamps what it is given to its keyframes.
        EXPECT_GE(child->getPositionX(), 0.0f);
        EXPECT_LE(child->getPositionX(), 20.0f);
    }
    playing(20);
    for (const int frame : {INT32_MIN, -1, INT32_MAX})
    {
        action->gotoFrameAndPlay(frame, frame, frame, false);
        action->step(kStep);
        action->gotoFrameAndPause(frame);
        EXPECT_GE(child->getPositionX(), 0.0f) << frame;
    }
}

} // namespace
