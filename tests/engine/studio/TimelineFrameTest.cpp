#include "engine/studio/timeline/Frame.h"

#include "engine/2d/Component.h"
#include "engine/2d/Easing.h"
#include "engine/2d/ParticleSystemQuad.h"
#include "engine/2d/PlayableProtocol.h"
#include "engine/2d/Sprite.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/studio/timeline/Timeline.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{

using namespace axstudio::timeline;

// A node that writes down the colour and opacity calls made on it.
class RecordingNode : public ax::Node
{
public:
    static RecordingNode* create()
    {
        auto* node = new RecordingNode();
        node->init();
        node->autorelease();
        return node;
    }
    void setColor(const ax::Color3B& color) override
    {
        calls.push_back("color " + std::to_string(color.r) + "," + std::to_string(color.g) + "," +
                        std::to_string(color.b));
        ax::Node::setColor(color);
    }
    void setOpacity(uint8_t opacity) override
    {
        calls.push_back("opacity " + std::to_string(opacity));
        ax::Node::setOpacity(opacity);
    }
    std::vector<std::string> calls;
};

// A component that can be started and stopped, as the loader's audio component can.
class PlayableComponent : public ax::Component, public ax::PlayableProtocol
{
public:
    static PlayableComponent* create(const std::string& name)
    {
        auto* component = new PlayableComponent();
        component->init();
        component->setName(name);
        component->autorelease();
        return component;
    }
    void start() override { calls.push_back("start"); }
    void stop() override { calls.push_back("stop"); }
    std::vector<std::string> calls;
};

class TimelineFrameTest : public vorn::test::StudioTest
{
protected:
    // Enters `from` towards `to` on `node`, then applies `percent`.
    static void tween(Frame* from, Frame* to, ax::Node* node, float percent)
    {
        from->setNode(node);
        to->setNode(node);
        from->onKeyFrameEnter(to, static_cast<int32_t>(from->getFrameIndex()));
        from->apply(percent);
    }
};

TEST_F(TimelineFrameTest, EachKindEntersItsValueAndTweensToTheNext)
{
    struct Row
    {
        const char* name;
        std::function<std::pair<Frame*, Frame*>()> make;
        std::function<void(ax::Node*)> atEntry;
        std::function<void(ax::Node*)> atHalf;
    };
    const std::vector<Row> rows = {
        {"rotation",
         []
         {
             auto* a = RotationFrame::create();
             auto* b = RotationFrame::create();
             a->setRotation(10);
             b->setRotation(30);
             return std::pair<Frame*, Frame*>{a, b};
         },
         [](ax::Node* n) { EXPECT_FLOAT_EQ(n->getRotation(), 10); },
         [](ax::Node* n) { EXPECT_FLOAT_EQ(n->getRotation(), 20); }},
        {"skew",
         []
         {
             auto* a = SkewFrame::create();
             auto* b = SkewFrame::create();
             a->setSkewX(2);
             b->setSkewX(4);
             b->setSkewY(-8);
             return std::pair<Frame*, Frame*>{a, b};
         },
         [](ax::Node* n) { EXPECT_FLOAT_EQ(n->getSkewX(), 2); },
         [](ax::Node* n)
         {
             EXPECT_FLOAT_EQ(n->getSkewX(), 3);
             EXPECT_FLOAT_EQ(n->getSkewY(), -4);
         }},
        {"rotation skew",
         []
         {
             auto* a = RotationSkewFrame::create();
             auto* b = RotationSkewFrame::create();
             a->setSkewX(10);
             a->setSkewY(20);
             b->setSkewX(30);
             b->setSkewY(20);
             return std::pair<Frame*, Frame*>{a, b};
         },
         [](ax::Node* n) { EXPECT_FLOAT_EQ(n->getRotationSkewY(), 20); },
         [](ax::Node* n)
         {
             EXPECT_FLOAT_EQ(n->getRotationSkewX(), 20);
             EXPECT_FLOAT_EQ(n->getRotationSkewY(), 20);
         }},
        {"position",
         []
         {
             auto* a = PositionFrame::create();
             auto* b = PositionFrame::create();
             a->setPosition(ax::Vec2(10, 20));
             b->setX(30);
             b->setY(-20);
             return std::pair<Frame*, Frame*>{a, b};
         },
         [](ax::Node* n) { EXPECT_EQ(n->getPosition(), ax::Vec2(10, 20)); },
         [](ax::Node* n) { EXPECT_EQ(n->getPosition(), ax::Vec2(20, 0)); }},
        {"scale",
         []
         {
             auto* a = ScaleFrame::create();
             auto* b = ScaleFrame::create();
             b->setScale(3);
             return std::pair<Frame*, Frame*>{a, b};
         },
         [](ax::Node* n) { EXPECT_FLOAT_EQ(n->getScaleX(), 1); },
         [](ax::Node* n)
         {
             EXPECT_FLOAT_EQ(n->getScaleX(), 2);
             EXPECT_FLOAT_EQ(n->getScaleY(), 2);
         }},
        {"anchor point",
         []
         {
             auto* a = AnchorPointFrame::create();
             auto* b = AnchorPointFrame::create();
             b->setAnchorPoint(ax::Vec2(1, 0));
             return std::pair<Frame*, Frame*>{a, b};
         },
         [](ax::Node* n) { EXPECT_EQ(n->getAnchorPoint(), ax::Vec2(0.5f, 0.5f)); },
         [](ax::Node* n) { EXPECT_EQ(n->getAnchorPoint(), ax::Vec2(0.75f, 0.25f)); }},
        {"colour",
         []
         {
             auto* a = ColorFrame::create();
             auto* b = ColorFrame::create();
             a->setColor(ax::Color3B(0, 100, 255));
             b->setColor(ax::Color3B(255, 100, 0));
             return std::pair<Frame*, Frame*>{a, b};
         },
         [](ax::Node* n) { EXPECT_EQ(n->getColor(), ax::Color3B(0, 100, 255)); },
         // 127.5 and 127.5 truncate.
         [](ax::Node* n) { EXPECT_EQ(n->getColor(), ax::Color3B(127, 100, 127)); }},
        {"alpha",
         []
         {
             auto* a = AlphaFrame::create();
             auto* b = AlphaFrame::create();
             b->setAlpha(0);
             return std::pair<Frame*, Frame*>{a, b};
         },
         [](ax::Node* n) { EXPECT_EQ(n->getOpacity(), 255); },
         // 255 - 127.5 truncated.
         [](ax::Node* n) { EXPECT_EQ(n->getOpacity(), 127); }},
        {"z order",
         []
         {
             auto* a = ZOrderFrame::create();
             auto* b = ZOrderFrame::create();
             a->setZOrder(4);
             b->setZOrder(8);
             return std::pair<Frame*, Frame*>{a, b};
         },
         [](ax::Node* n) { EXPECT_EQ(n->getLocalZOrder(), 4); },
         [](ax::Node* n) { EXPECT_EQ(n->getLocalZOrder(), 4); }},
        {"visible",
         []
         {
             auto* a = VisibleFrame::create();
             auto* b = VisibleFrame::create();
             a->setVisible(false);
             return std::pair<Frame*, Frame*>{a, b};
         },
         [](ax::Node* n) { EXPECT_FALSE(n->isVisible()); },
         [](ax::Node* n) { EXPECT_FALSE(n->isVisible()); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        for (const bool tweening : {true, false})
        {
            SCOPED_TRACE(tweening ? "tween" : "no tween");
            auto [from, to] = row.make();
            from->setTween(tweening);
            ax::Node* node = ax::Node::create();
            tween(from, to, node, 0.0f);
            row.atEntry(node);
            from->apply(0.5f);
            // Without tween the entered value stays between the keyframes.
            if (tweening)
                row.atHalf(node);
            else
                row.atEntry(node);
        }
    }

    // Without a node nothing is written and nothing fails.
    auto* lone = PositionFrame::create();
    lone->onKeyFrameEnter(lone, 0);
    lone->apply(0.5f);
}

TEST_F(TimelineFrameTest, AColourKeyframeTowardsTheSameColourMakesNoCall)
{
    RecordingNode* node = RecordingNode::create();
    auto* a = ColorFrame::create();
    auto* b = ColorFrame::create();
    a->setColor(ax::Color3B(1, 2, 3));
    b->setColor(ax::Color3B(1, 2, 3));
    tween(a, b, node, 0.5f);
    EXPECT_EQ(node->calls, (std::vector<std::string>{"color 1,2,3"}));

    // An alpha keyframe writes on every apply, even with no change.
    node->calls.clear();
    auto* c = AlphaFrame::create();
    auto* d = AlphaFrame::create();
    c->setAlpha(9);
    d->setAlpha(9);
    tween(c, d, node, 0.5f);
    EXPECT_EQ(node->calls, (std::vector<std::string>{"opacity 9", "opacity 9"}));
}

TEST_F(TimelineFrameTest, EasingPicksTheCurveOfTheTweenType)
{
    // A position keyframe from 0 to 1 shows the eased percent as x.
    auto eased = [](int type, const std::vector<float>& params, float percent)
    {
        auto* a = PositionFrame::create();
        auto* b = PositionFrame::create();
        b->setPosition(ax::Vec2(1, 1));
        a->setTweenType(type);
        a->setEasingParams(params);
        ax::Node* node = ax::Node::create();
        tween(a, b, node, percent);
        return node->getPositionX();
    };
    const std::vector<float> seven = {1, 1, 1, 1, 1, 1, 1};
    const std::vector<float> eight = {0, 0, 0, 0.2f, 0, 0.9f, 0, 1};
    struct Row
    {
        const char* name;
        int type;
        std::vector<float> params;
        float percent;
        float expected;
    };
    const Row rows[] = {
        {"10000 is linear without a curve", 10000, {}, 0.3f, 0.3f},
        {"0 is linear", 0, {}, 0.3f, 0.3f},
        {"sine out", 2, {}, 0.5f, ax::easing::sineOut(0.5f)},
        {"3 is sine in-out", 3, {}, 0.3f, ax::easing::sineInOut(0.3f)},
        {"57 is sine in-out too", 57, {}, 0.3f, ax::easing::sineInOut(0.3f)},
        {"custom without parameters is linear", -1, {}, 0.3f, 0.3f},
        {"custom with seven parameters is linear", -1, seven, 0.5f, 0.5f},
        {"custom with eight reads 2nd, 4th, 6th and 8th", -1, eight, 0.5f,
         ax::easing::cubicBezier(0.0f, 0.2f, 0.9f, 1.0f, 0.5f)},
        {"elastic without a period uses 0.3", 23, {}, 0.4f, ax::easing::elasticOut(0.4f, 0.3f)},
        {"elastic takes its period first", 23, {0.6f}, 0.4f, ax::easing::elasticOut(0.4f, 0.6f)},
    };
    for (const Row& row : rows)
        EXPECT_FLOAT_EQ(eased(row.type, row.params, row.percent), row.expected) << row.name;
}

TEST_F(TimelineFrameTest, TextureKeyframeKeepsTheSpritesBlendFunction)
{
    ASSERT_EQ(vorn::test::runCommand("cp /usr/share/icons/Adwaita/32x32/devices/drive-harddisk.png " +
                                     vorn::test::shellQuote(dir.file("icon.png")))
                  .status,
              0)
        << "run scripts/install-deps (adwaita-icon-theme)";
    ax::Sprite* sprite = ax::Sprite::create();
    const ax::BlendFunc custom{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE};
    sprite->setBlendFunc(custom);
    auto* frame = TextureFrame::create();
    frame->setTextureName("icon.png");
    frame->setNode(sprite);
    frame->onKeyFrameEnter(frame, 0);
    ASSERT_NE(sprite->getTexture(), nullptr);
    EXPECT_EQ(sprite->getContentSize(), ax::Size(32, 32));
    EXPECT_EQ(sprite->getBlendFunc(), custom);

    // Not a sprite: nothing happens.
    ax::Node* node = ax::Node::create();
    frame->setNode(node);
    frame->onKeyFrameEnter(frame, 0);
    EXPECT_EQ(node->getChildrenCount(), 0u);

    // The blend keyframe sets what blends, and leaves other nodes.
    auto* blend = BlendFuncFrame::create();
    EXPECT_EQ(blend->getBlendFunc(),
              (ax::BlendFunc{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA}));
    blend->setNode(sprite);
    blend->onKeyFrameEnter(blend, 0);
    EXPECT_EQ(sprite->getBlendFunc(), blend->getBlendFunc());
    blend->setNode(node);
    blend->onKeyFrameEnter(blend, 0);
}

TEST_F(TimelineFrameTest, EventKeyframeFiresInsideTheWindowOnceReached)
{
    ActionTimeline* action = ActionTimeline::create();
    action->setDuration(30);
    Timeline* track = Timeline::create();
    action->addTimeline(track);
    std::vector<std::string> fired;
    action->setFrameEventCallFunc([&](Frame* f)
                                  { fired.push_back(static_cast<EventFrame*>(f)->getEvent()); });

    auto* event = EventFrame::create();
    EXPECT_TRUE(event->isEnterWhenPassed());
    event->setEvent("hit");
    event->setFrameIndex(10);
    track->addFrame(event);
    ax::Node* node = ax::Node::create();
    track->setNode(node);

    struct Row
    {
        int start;
        int end;
        int current;
        bool fires;
    };
    const Row rows[] = {{0, 30, 10, true}, {0, 30, 9, false},  {11, 30, 20, false},
                        {0, 9, 10, false}, {10, 10, 10, true}, {0, 30, 25, true}};
    for (const Row& row : rows)
    {
        fired.clear();
        action->gotoFrameAndPlay(row.start, row.end, row.start, false);
        event->onKeyFrameEnter(event, row.current);
        EXPECT_EQ(fired.size(), row.fires ? 1u : 0u) << row.start << ".." << row.end << " at " << row.current;
    }

    // A clone enters when passed again and, on a track of an action, fires like its source.
    Frame* copy = event->clone();
    EXPECT_TRUE(copy->isEnterWhenPassed());
    EXPECT_EQ(copy->getFrameIndex(), 10u);
    Timeline* other = Timeline::create();
    action->addTimeline(other);
    other->addFrame(copy);
    other->setNode(node);
    fired.clear();
    action->gotoFrameAndPlay(0, 30, false);
    copy->onKeyFrameEnter(copy, 12);
    EXPECT_EQ(fired, (std::vector<std::string>{"hit"}));

    // Outside a track, or without a listener, nothing happens.
    auto* loose = EventFrame::create();
    loose->setNode(node);
    loose->onKeyFrameEnter(loose, 100);
    loose->fireEvent();
    action->clearFrameEventCallFunc();
    copy->fireEvent();
}

TEST_F(TimelineFrameTest, InnerActionKeyframePlaysTheNestedAction)
{
    // The nested layout's node runs its own action under its own tag.
    ax::Node* nestedNode = ax::Node::create();
    nestedNode->setTag(7);
    ActionTimeline* nested = ActionTimeline::create();
    nested->setDuration(60);
    nested->addAnimationInfo(AnimationInfo("walk", 12, 48));
    nestedNode->runAction(nested);

    // The outer action lasts 50 frames; its keyframe sits at 40.
    ActionTimeline* outer = ActionTimeline::create();
    outer->setDuration(50);
    Timeline* track = Timeline::create();
    outer->addTimeline(track);

    struct Row
    {
        const char* name;
        int type;
        bool withName;
        const char* animation;
        int start;
        int end;
        int expectedStart;
        int expectedEnd;
        bool loop;
    };
    const Row rows[] = {
        {"range cut to the outer end", 1, false, "", 0, 30, 0, 10, false},
        {"a range that fits", 0, false, "", 0, 5, 0, 5, true},
        {"all frames, cut", 0, true, "-- ALL --", 0, 0, 0, 10, true},
        {"all without the name flag keeps the indices", 1, false, "-- ALL --", 3, 9, 3, 9, false},
        {"a named clip", 1, true, "walk", 0, 0, 12, 22, false},
        {"an unknown name keeps the indices", 1, true, "run", 0, 0, 0, 0, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto* frame = InnerActionFrame::create();
        frame->setFrameIndex(40);
        frame->setInnerActionType(row.type);
        frame->setStartFrameIndex(row.start);
        frame->setEndFrameIndex(row.end);
        frame->setEnterWithName(row.withName);
        frame->setAnimationName(row.animation);
        track->addFrame(frame);
        frame->setNode(nestedNode);
        nested->pause();
        frame->onKeyFrameEnter(frame, 40);
        EXPECT_TRUE(nested->isPlaying());
        EXPECT_EQ(nested->getStartFrame(), row.expectedStart);
        EXPECT_EQ(nested->getEndFrame(), row.expectedEnd);
        EXPECT_EQ(nested->getCurrentFrame(), row.expectedStart);
        track->removeFrame(frame);
    }

    // Type 2 shows one frame, paused.
    auto* single = InnerActionFrame::create();
    EXPECT_EQ(single->getInnerActionType(), InnerActionFrame::kSingleFrame);
    single->setSingleFrameIndex(33);
    single->setNode(nestedNode);
    single->onKeyFrameEnter(single, 0);
    EXPECT_FALSE(nested->isPlaying());
    EXPECT_EQ(nested->getCurrentFrame(), 33);
    EXPECT_EQ(nested->getStartFrame(), 33);

    // A node without an action under its tag: nothing.
    ax::Node* bare = ax::Node::create();
    single->setNode(bare);
    single->onKeyFrameEnter(single, 0);
}

TEST_F(TimelineFrameTest, InnerActionSettersDependOnTheNameFlag)
{
    auto* frame = InnerActionFrame::create();
    frame->setAnimationName("ignored");
    frame->setStartFrameIndex(2);
    frame->setEndFrameIndex(4);
    EXPECT_EQ(frame->getAnimationName(), "");
    frame->setEnterWithName(true);
    frame->setAnimationName("walk");
    frame->setStartFrameIndex(20);
    frame->setEndFrameIndex(40);
    EXPECT_EQ(frame->getAnimationName(), "walk");
    EXPECT_EQ(frame->getStartFrameIndex(), 2);
    EXPECT_EQ(frame->getEndFrameIndex(), 4);

    // A clone of a named keyframe carries the name, not the indices.
    auto* copy = static_cast<InnerActionFrame*>(frame->clone());
    EXPECT_TRUE(copy->isEnterWithName());
    EXPECT_EQ(copy->getAnimationName(), "walk");
    EXPECT_EQ(copy->getStartFrameIndex(), 0);
    frame->setEnterWithName(false);
    copy = static_cast<InnerActionFrame*>(frame->clone());
    EXPECT_FALSE(copy->isEnterWithName());
    EXPECT_EQ(copy->getAnimationName(), "");
    EXPECT_EQ(copy->getEndFrameIndex(), 4);
}

TEST_F(TimelineFrameTest, PlayableKeyframeStartsAndStopsItsTarget)
{
    ax::ParticleSystemQuad* particles = ax::ParticleSystemQuad::createWithTotalParticles(10);
    ASSERT_NE(particles, nullptr);
    particles->stopSystem();
    ASSERT_FALSE(particles->isActive());
    ax::Node* holder = ax::Node::create();
    PlayableComponent* component = PlayableComponent::create("playable_extension");
    holder->addComponent(component);
    ax::Node* other = ax::Node::create();
    PlayableComponent* misnamed = PlayableComponent::create("audio");
    other->addComponent(misnamed);

    auto* frame = PlayableFrame::create();
    auto act = [&](ax::Node* node, const char* text)
    {
        frame->setPlayableAct(text);
        frame->setNode(node);
        frame->onKeyFrameEnter(frame, 0);
    };
    act(particles, "start");
    EXPECT_TRUE(particles->isActive());
    act(particles, "Start");
    act(particles, "stop");
    EXPECT_FALSE(particles->isActive());
    act(particles, "Start");
    EXPECT_FALSE(particles->isActive());

    act(holder, "start");
    act(holder, "stop");
    act(holder, "STOP");
    EXPECT_EQ(component->calls, (std::vector<std::string>{"start", "stop"}));
    act(other, "start");
    EXPECT_TRUE(misnamed->calls.empty());
}

TEST_F(TimelineFrameTest, ClonesCopyValuesAndTheBaseProperties)
{
    struct Row
    {
        const char* name;
        std::function<Frame*()> make;
        std::function<void(Frame*)> check;
    };
    const std::vector<Row> rows = {
        {"visible",
         []
         {
             auto* f = VisibleFrame::create();
             f->setVisible(false);
             return f;
         },
         [](Frame* f) { EXPECT_FALSE(static_cast<VisibleFrame*>(f)->isVisible()); }},
        {"texture",
         []
         {
             auto* f = TextureFrame::create();
             f->setTextureName("a.png");
             return f;
         },
         [](Frame* f) { EXPECT_EQ(static_cast<TextureFrame*>(f)->getTextureName(), "a.png"); }},
        {"rotation",
         []
         {
             auto* f = RotationFrame::create();
             f->setRotation(5);
             return f;
         },
         [](Frame* f) { EXPECT_FLOAT_EQ(static_cast<RotationFrame*>(f)->getRotation(), 5); }},
        {"rotation skew",
         []
         {
             auto* f = RotationSkewFrame::create();
             f->setSkewX(1);
             f->setSkewY(2);
             return f;
         },
         [](Frame* f)
         {
             ASSERT_NE(dynamic_cast<RotationSkewFrame*>(f), nullptr);
             EXPECT_FLOAT_EQ(static_cast<SkewFrame*>(f)->getSkewY(), 2);
         }},
        {"scale",
         []
         {
             auto* f = ScaleFrame::create();
             f->setScaleX(3);
             return f;
         },
         [](Frame* f) { EXPECT_FLOAT_EQ(static_cast<ScaleFrame*>(f)->getScaleX(), 3); }},
        {"colour",
         []
         {
             auto* f = ColorFrame::create();
             f->setColor(ax::Color3B(1, 2, 3));
             return f;
         },
         [](Frame* f) { EXPECT_EQ(static_cast<ColorFrame*>(f)->getColor(), ax::Color3B(1, 2, 3)); }},
        {"alpha",
         []
         {
             auto* f = AlphaFrame::create();
             f->setAlpha(7);
             return f;
         },
         [](Frame* f) { EXPECT_EQ(static_cast<AlphaFrame*>(f)->getAlpha(), 7); }},
        {"blend",
         []
         {
             auto* f = BlendFuncFrame::create();
             f->setBlendFunc({ax::backend::BlendFactor::ZERO, ax::backend::BlendFactor::ONE});
             return f;
         },
         [](Frame* f)
         {
             EXPECT_EQ(static_cast<BlendFuncFrame*>(f)->getBlendFunc(),
                       (ax::BlendFunc{ax::backend::BlendFactor::ZERO, ax::backend::BlendFactor::ONE}));
         }},
        {"playable",
         []
         {
             auto* f = PlayableFrame::create();
             f->setPlayableAct("stop");
             return f;
         },
         [](Frame* f) { EXPECT_EQ(static_cast<PlayableFrame*>(f)->getPlayableAct(), "stop"); }},
    };
    ax::Node* node = ax::Node::create();
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Frame* source = row.make();
        source->setFrameIndex(12);
        source->setTween(false);
        source->setTweenType(-1);
        source->setEasingParams({1, 2});
        source->setNode(node);
        Frame* copy = source->clone();
        ASSERT_NE(copy, source);
        EXPECT_EQ(copy->getFrameIndex(), 12u);
        EXPECT_FALSE(copy->isTween());
        EXPECT_EQ(copy->getTweenType(), -1);
        EXPECT_EQ(copy->getEasingParams(), (std::vector<float>{1, 2}));
        EXPECT_EQ(copy->getNode(), nullptr);
        EXPECT_FALSE(copy->isEnterWhenPassed());
        row.check(copy);
    }
}

} // namespace
