#include "engine/studio/timeline/Timeline.h"

#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/studio/timeline/Frame.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace axstudio::timeline;

// A keyframe that writes down, in one shared journal, each entry ("enter K>N@f", by frame
// index) and each apply ("apply K p").
class JournalFrame : public Frame
{
public:
    static JournalFrame* create(uint32_t frameIndex, std::vector<std::string>* journal,
                                bool enterWhenPassed = false)
    {
        auto* frame = new JournalFrame();
        frame->setFrameIndex(frameIndex);
        frame->_journal = journal;
        frame->_enterWhenPassed = enterWhenPassed;
        frame->autorelease();
        return frame;
    }
    void onKeyFrameEnter(Frame* next, int32_t currentFrameIndex) override
    {
        _journal->push_back(
            fmt::format("enter {}>{}@{}", _frameIndex, next->getFrameIndex(), currentFrameIndex));
    }
    void apply(float percent) override
    {
        _journal->push_back(fmt::format("apply {} {:g}", _frameIndex, percent));
    }
    Frame* clone() override { return create(_frameIndex, _journal, _enterWhenPassed); }

private:
    std::vector<std::string>* _journal = nullptr;
};

class TimelineTrackTest : public vorn::test::StudioTest
{
protected:
    Timeline* track(std::initializer_list<uint32_t> indices, bool enterWhenPassed = false)
    {
        Timeline* timeline = Timeline::create();
        for (uint32_t index : indices)
            timeline->addFrame(JournalFrame::create(index, &journal, enterWhenPassed));
        return timeline;
    }

    // Runs the moves ('g' gotoFrame, 's' stepToFrame) and gives the journal of each.
    std::vector<std::vector<std::string>> run(Timeline* timeline,
                                              const std::vector<std::pair<char, int>>& moves)
    {
        std::vector<std::vector<std::string>> out;
        for (const auto& [kind, frame] : moves)
        {
            journal.clear();
            if (kind == 'g')
                timeline->gotoFrame(frame);
            else
                timeline->stepToFrame(frame);
            out.push_back(journal);
        }
        return out;
    }

    std::vector<std::string> journal;
};

using Journal = std::vector<std::vector<std::string>>;

TEST_F(TimelineTrackTest, StepsAndJumpsEnterAndApply)
{
    struct Row
    {
        const char* name;
        std::vector<uint32_t> indices;
        bool enterWhenPassed;
        std::vector<std::pair<char, int>> moves;
        Journal expected;
    };
    const std::vector<Row> rows = {
        {"steps inside a segment enter once",
         {0, 10, 20},
         false,
         {{'s', 5}, {'s', 6}},
         {{"enter 0>10@5", "apply 0 0.5"}, {"apply 0 0.6"}}},
        {"a step past the end enters the last keyframe at its frame",
         {0, 10, 20},
         false,
         {{'s', 5}, {'s', 25}, {'s', 30}},
         {{"enter 0>10@5", "apply 0 0.5"}, {"enter 20>20@20", "apply 20 0"}, {"apply 20 0"}}},
        {"a step passes keyframes that enter when passed",
         {0, 10, 20},
         true,
         {{'s', 5}, {'s', 20}},
         {{"enter 0>10@5", "apply 0 0.5"}, {"enter 10>20@10", "enter 20>20@20", "apply 20 0"}}},
        {"a step backwards wraps through the end",
         {0, 10, 20},
         true,
         {{'s', 15}, {'s', 5}},
         {{"enter 0>10@0", "enter 10>20@15", "apply 10 0.5"},
          {"enter 20>0@20", "enter 0>10@5", "apply 0 0.5"}}},
        {"a jump enters only where it lands",
         {0, 10, 20},
         true,
         {{'s', 5}, {'g', 20}},
         {{"enter 0>10@5", "apply 0 0.5"}, {"enter 20>20@20", "apply 20 0"}}},
        {"jumps before and into the first segment",
         {5, 15},
         false,
         {{'g', 2}, {'g', 3}, {'g', 7}, {'g', 8}},
         {{"enter 5>5@2", "apply 5 0.4"}, {"apply 5 0.6"}, {"enter 5>15@7", "apply 5 0.2"}, {"apply 5 0.3"}}},
        {"a step before the first keyframe",
         {5, 15},
         false,
         {{'s', 2}, {'s', 3}},
         {{"enter 5>5@2", "apply 5 0.4"}, {"apply 5 0.6"}}},
        {"one keyframe at 0",
         {0},
         false,
         {{'g', 3}, {'s', 0}, {'s', 7}},
         {{"enter 0>0@3", "apply 0 0"}, {"apply 0 0"}, {"apply 0 0"}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Timeline* timeline = Timeline::create();
        for (uint32_t index : row.indices)
            timeline->addFrame(JournalFrame::create(index, &journal, row.enterWhenPassed));
        EXPECT_EQ(run(timeline, row.moves), row.expected);
    }

    // No keyframes: both moves do nothing.
    Timeline* empty = Timeline::create();
    empty->gotoFrame(3);
    empty->stepToFrame(3);
}

TEST_F(TimelineTrackTest, EventKeyframesFireWhenPassedAndOnTheWrapButNotByJumps)
{
    ActionTimeline* action = ActionTimeline::create();
    action->setDuration(30);
    action->gotoFrameAndPlay(0, 30, false);
    std::vector<std::string> fired;
    action->setFrameEventCallFunc([&](Frame* f)
                                  { fired.push_back(static_cast<EventFrame*>(f)->getEvent()); });
    Timeline* timeline = Timeline::create();
    for (int index : {0, 10, 20})
    {
        EventFrame* event = EventFrame::create();
        event->setFrameIndex(index);
        event->setEvent("e" + std::to_string(index));
        timeline->addFrame(event);
    }
    action->addTimeline(timeline);
    timeline->setNode(ax::Node::create());

    timeline->stepToFrame(5);
    EXPECT_EQ(fired, (std::vector<std::string>{"e0"}));
    timeline->stepToFrame(25);
    EXPECT_EQ(fired, (std::vector<std::string>{"e0", "e10", "e20"}));
    fired.clear();
    // From the end the walk starts over at the first keyframe.
    timeline->stepToFrame(3);
    timeline->stepToFrame(15);
    EXPECT_EQ(fired, (std::vector<std::string>{"e0", "e10"}));
    fired.clear();
    // Backwards: over the end, firing what it passes, back to the start.
    timeline->stepToFrame(5);
    EXPECT_EQ(fired, (std::vector<std::string>{"e20", "e0"}));
    fired.clear();
    // Jumps enter where they land only, and nothing within the current segment.
    timeline->gotoFrame(25);
    timeline->gotoFrame(12);
    timeline->gotoFrame(15);
    EXPECT_EQ(fired, (std::vector<std::string>{"e20", "e10"}));
}

TEST_F(TimelineTrackTest, FramesComeAndGoWithTheirReferences)
{
    vorn::test::LogCapture capture;
    Timeline* timeline = track({0, 10});
    JournalFrame* held = JournalFrame::create(5, &journal);
    held->retain();
    const uint32_t before = held->getReferenceCount();
    timeline->insertFrame(held, 1);
    EXPECT_EQ(held->getReferenceCount(), before + 1);
    EXPECT_EQ(held->getTimeline(), timeline);
    ASSERT_EQ(timeline->getFrames().size(), 3u);
    EXPECT_EQ(timeline->getFrames()[1], held);
    timeline->removeFrame(held);
    EXPECT_EQ(held->getReferenceCount(), before);
    EXPECT_EQ(held->getTimeline(), nullptr);

    // A keyframe that the track does not hold keeps its references.
    timeline->removeFrame(held);
    EXPECT_EQ(held->getReferenceCount(), before);

    // Refused, one line each.
    timeline->insertFrame(held, 4);
    timeline->insertFrame(held, -1);
    timeline->insertFrame(nullptr, 0);
    timeline->addFrame(nullptr);
    timeline->removeFrame(nullptr);
    timeline->setNode(nullptr);
    EXPECT_EQ(timeline->getFrames().size(), 2u);
    EXPECT_EQ(held->getReferenceCount(), before);
    EXPECT_TRUE(capture.contains("Timeline::insertFrame: position 4 is outside 0 to 2"));
    EXPECT_TRUE(capture.contains("Timeline::insertFrame: position -1 is outside 0 to 2"));
    EXPECT_EQ(capture.count("the keyframe is null"), 3u);
    EXPECT_EQ(capture.count("Timeline::setNode: the node is null"), 1u);
    held->release();

    // A clone has the tag and copies of the keyframes, and starts from the first keyframe.
    timeline->setActionTag(9);
    timeline->stepToFrame(5);
    Timeline* copy = timeline->clone();
    EXPECT_EQ(copy->getActionTag(), 9);
    ASSERT_EQ(copy->getFrames().size(), 2u);
    EXPECT_NE(copy->getFrames()[0], timeline->getFrames()[0]);
    EXPECT_EQ(copy->getFrames()[1]->getTimeline(), copy);
    EXPECT_EQ(copy->getNode(), nullptr);
    EXPECT_EQ(copy->getActionTimeline(), nullptr);
    EXPECT_EQ(run(copy, {{'s', 6}}), (Journal{{"enter 0>10@6", "apply 0 0.6"}}));
}

TEST_F(TimelineTrackTest, KeyframesRemovedOrOutOfOrderStayInsideTheList)
{
    // The walk was at the last segment when two keyframes went: the next step starts inside.
    // Held by the test: the pool is drained to free the removed keyframes.
    Timeline* shrunk = track({0, 10, 20, 30, 40});
    shrunk->retain();
    run(shrunk, {{'s', 25}});
    shrunk->removeFrame(shrunk->getFrames()[4]);
    shrunk->removeFrame(shrunk->getFrames()[3]);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(run(shrunk, {{'s', 15}}), (Journal{{"enter 10>20@15", "apply 10 0.5"}}));

    // The current keyframe removed: nothing applies it any more.
    Timeline* lost = track({0, 10});
    lost->retain();
    run(lost, {{'s', 5}});
    lost->removeFrame(lost->getFrames()[0]);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(run(lost, {{'s', 6}}), (Journal{{"enter 10>10@6", "apply 10 0.6"}}));
    shrunk->release();
    lost->release();

    // Out of order through insertFrame: every move ends, on a keyframe of the list.
    Timeline* shuffled = track({10, 20});
    shuffled->insertFrame(JournalFrame::create(30, &journal), 0);
    shuffled->insertFrame(JournalFrame::create(5, &journal), 2);
    for (int frame : {0, 4, 7, 12, 25, 31, 100, -1})
    {
        SCOPED_TRACE(frame);
        journal.clear();
        shuffled->stepToFrame(frame);
        EXPECT_FALSE(journal.empty());
        shuffled->gotoFrame(frame);
    }
}

TEST_F(TimelineTrackTest, TheTrackKeepsItsNodeAlive)
{
    Timeline* timeline = track({0});
    ax::Node* first = ax::Node::create();
    ax::Node* second = ax::Node::create();
    first->retain();
    second->retain();
    const uint32_t count = first->getReferenceCount();
    timeline->setNode(first);
    EXPECT_EQ(timeline->getNode(), first);
    EXPECT_EQ(timeline->getFrames()[0]->getNode(), first);
    EXPECT_EQ(first->getReferenceCount(), count + 1);
    timeline->setNode(second);
    EXPECT_EQ(first->getReferenceCount(), count);
    EXPECT_EQ(second->getReferenceCount(), count + 1);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    // The track went with the pool: its node reference too.
    EXPECT_EQ(second->getReferenceCount(), count - 1);
    first->release();
    second->release();
}

TEST_F(TimelineTrackTest, AnEventTrackOutlivesItsAction)
{
    ActionTimeline* action = ActionTimeline::create();
    action->setDuration(30);
    int fired = 0;
    action->setFrameEventCallFunc([&](Frame*) { ++fired; });
    Timeline* timeline = Timeline::create();
    timeline->retain();
    EventFrame* event = EventFrame::create();
    event->setFrameIndex(2);
    timeline->addFrame(event);
    action->addTimeline(timeline);
    timeline->setNode(ax::Node::create());
    action->gotoFrameAndPlay(0, 30, false);
    timeline->stepToFrame(3);
    EXPECT_EQ(fired, 1);

    // The action goes; the track a script still holds steps without it.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(timeline->getActionTimeline(), nullptr);
    timeline->stepToFrame(1);
    timeline->stepToFrame(3);
    timeline->gotoFrame(2);
    EXPECT_EQ(fired, 1);
    timeline->release();
}

TEST_F(TimelineTrackTest, AListenerMayTakeKeyframesOffTheTrackItSteps)
{
    ActionTimeline* action = ActionTimeline::create();
    action->setDuration(30);
    action->gotoFrameAndPlay(0, 30, false);
    Timeline* timeline = Timeline::create();
    timeline->retain();
    for (int index : {0, 5, 10, 20})
    {
        EventFrame* event = EventFrame::create();
        event->setFrameIndex(index);
        timeline->addFrame(event);
    }
    action->addTimeline(timeline);
    timeline->setNode(ax::Node::create());
    action->retain();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    // Each event takes the keyframes from the last down to itself off the track.
    std::vector<uint32_t> fired;
    action->setFrameEventCallFunc(
        [&](Frame* frame)
        {
            fired.push_back(frame->getFrameIndex());
            while (timeline->getFrames().size() > 1)
            {
                Frame* last = timeline->getFrames().back();
                timeline->removeFrame(last);
                if (last == frame)
                    break;
            }
        });
    for (const int frame : {25, 1, 7, 3})
        timeline->stepToFrame(frame);
    timeline->gotoFrame(25);
    EXPECT_EQ(fired.front(), 0u);
    EXPECT_EQ(timeline->getFrames().size(), 1u);
    timeline->release();
    action->release();
}

} // namespace
