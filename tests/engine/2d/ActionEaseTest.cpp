#include "engine/2d/ActionEase.h"

#include "engine/2d/ActionManager.h"
#include "engine/2d/Easing.h"
#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "tests/engine/2d/NodeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{

using vorn::test::newNode;
using vorn::test::Owned;

// An inner action that records every call it receives.
class RecordingAction : public ax::ActionInterval
{
public:
    static RecordingAction* create(float duration)
    {
        auto* action = new RecordingAction();
        action->initWithDuration(duration);
        action->autorelease();
        return action;
    }

    RecordingAction* clone() const override
    {
        RecordingAction* copy = create(_duration);
        copy->clonedFrom = this;
        return copy;
    }
    RecordingAction* reverse() const override
    {
        if (!reversible)
            return nullptr;
        RecordingAction* reversed = create(_duration);
        reversed->reversedFrom = this;
        return reversed;
    }
    void startWithTarget(ax::Node* target) override
    {
        ++starts;
        ActionInterval::startWithTarget(target);
    }
    void stop() override
    {
        ++stops;
        ActionInterval::stop();
    }
    void step(float) override { ++steps; }
    bool isDone() const override
    {
        ++isDoneCalls;
        return true;
    }
    void update(float t) override { updates.push_back(t); }

    bool reversible = true;
    const RecordingAction* clonedFrom = nullptr;
    const RecordingAction* reversedFrom = nullptr;
    int starts = 0;
    int stops = 0;
    int steps = 0;
    mutable int isDoneCalls = 0;
    std::vector<float> updates;
};

class ActionEaseTest : public ::testing::Test
{
protected:
    void TearDown() override { ax::PoolManager::getInstance()->getCurrentPool()->clear(); }
};

RecordingAction* innerOf(ax::ActionEase* ease)
{
    return dynamic_cast<RecordingAction*>(ease->getInnerAction());
}

struct EaseKind
{
    const char* name;
    std::function<ax::ActionEase*(ax::ActionInterval*)> create;
    // The eased value the inner action must receive for t.
    std::function<float(float)> curve;
    // The class and parameters reverse must give.
    const std::type_info& reversedType;
    float reversedParam;
};

namespace easing = ax::easing;

std::vector<EaseKind> easeKinds()
{
    // Rate 2 and 3 and period 0.4 (reversed rates 0.5 and 1/3); nan marks no parameter.
    const float none = NAN;
    return {
        {"EaseIn", [](ax::ActionInterval* a) { return ax::EaseIn::create(a, 2.0f); },
         [](float t) { return easing::powerIn(t, 2.0f); }, typeid(ax::EaseIn), 0.5f},
        {"EaseOut", [](ax::ActionInterval* a) { return ax::EaseOut::create(a, 2.0f); },
         [](float t) { return easing::powerOut(t, 2.0f); }, typeid(ax::EaseOut), 0.5f},
        {"EaseInOut", [](ax::ActionInterval* a) { return ax::EaseInOut::create(a, 3.0f); },
         [](float t) { return easing::powerInOut(t, 3.0f); }, typeid(ax::EaseInOut), 1.0f / 3.0f},
        {"EaseExponentialIn", [](ax::ActionInterval* a) { return ax::EaseExponentialIn::create(a); },
         easing::expoIn, typeid(ax::EaseExponentialOut), none},
        {"EaseExponentialOut", [](ax::ActionInterval* a) { return ax::EaseExponentialOut::create(a); },
         easing::expoOut, typeid(ax::EaseExponentialIn), none},
        {"EaseExponentialInOut", [](ax::ActionInterval* a) { return ax::EaseExponentialInOut::create(a); },
         easing::expoInOut, typeid(ax::EaseExponentialInOut), none},
        {"EaseSineIn", [](ax::ActionInterval* a) { return ax::EaseSineIn::create(a); }, easing::sineIn,
         typeid(ax::EaseSineOut), none},
        {"EaseSineOut", [](ax::ActionInterval* a) { return ax::EaseSineOut::create(a); }, easing::sineOut,
         typeid(ax::EaseSineIn), none},
        {"EaseSineInOut", [](ax::ActionInterval* a) { return ax::EaseSineInOut::create(a); },
         easing::sineInOut, typeid(ax::EaseSineInOut), none},
        {"EaseElasticIn", [](ax::ActionInterval* a) { return ax::EaseElasticIn::create(a, 0.4f); },
         [](float t) { return easing::elasticIn(t, 0.4f); }, typeid(ax::EaseElasticOut), 0.4f},
        {"EaseElasticOut", [](ax::ActionInterval* a) { return ax::EaseElasticOut::create(a, 0.4f); },
         [](float t) { return easing::elasticOut(t, 0.4f); }, typeid(ax::EaseElasticIn), 0.4f},
        {"EaseElasticInOut", [](ax::ActionInterval* a) { return ax::EaseElasticInOut::create(a, 0.4f); },
         [](float t) { return easing::elasticInOut(t, 0.4f); }, typeid(ax::EaseElasticInOut), 0.4f},
        {"EaseBounceIn", [](ax::ActionInterval* a) { return ax::EaseBounceIn::create(a); }, easing::bounceIn,
         typeid(ax::EaseBounceOut), none},
        {"EaseBounceOut", [](ax::ActionInterval* a) { return ax::EaseBounceOut::create(a); },
         easing::bounceOut, typeid(ax::EaseBounceIn), none},
        {"EaseBounceInOut", [](ax::ActionInterval* a) { return ax::EaseBounceInOut::create(a); },
         easing::bounceInOut, typeid(ax::EaseBounceInOut), none},
        {"EaseBackIn", [](ax::ActionInterval* a) { return ax::EaseBackIn::create(a); }, easing::backIn,
         typeid(ax::EaseBackOut), none},
        {"EaseBackOut", [](ax::ActionInterval* a) { return ax::EaseBackOut::create(a); }, easing::backOut,
         typeid(ax::EaseBackIn), none},
        {"EaseBackInOut", [](ax::ActionInterval* a) { return ax::EaseBackInOut::create(a); },
         easing::backInOut, typeid(ax::EaseBackInOut), none},
        {"EaseBezierAction",
         [](ax::ActionInterval* a)
         {
             ax::EaseBezierAction* ease = ax::EaseBezierAction::create(a);
             if (ease)
                 ease->setBezierParamer(0.1f, 0.7f, -0.3f, 1.1f);
             return ease;
         },
         [](float t) { return easing::cubicBezier(0.1f, 0.7f, -0.3f, 1.1f, t); },
         typeid(ax::EaseBezierAction), none},
        {"EaseQuadraticActionIn", [](ax::ActionInterval* a) { return ax::EaseQuadraticActionIn::create(a); },
         easing::quadIn, typeid(ax::EaseQuadraticActionIn), none},
        {"EaseQuadraticActionOut",
         [](ax::ActionInterval* a) { return ax::EaseQuadraticActionOut::create(a); }, easing::quadOut,
         typeid(ax::EaseQuadraticActionOut), none},
        {"EaseQuadraticActionInOut",
         [](ax::ActionInterval* a) { return ax::EaseQuadraticActionInOut::create(a); }, easing::quadInOut,
         typeid(ax::EaseQuadraticActionInOut), none},
        {"EaseQuarticActionIn", [](ax::ActionInterval* a) { return ax::EaseQuarticActionIn::create(a); },
         easing::quartIn, typeid(ax::EaseQuarticActionIn), none},
        {"EaseQuarticActionOut", [](ax::ActionInterval* a) { return ax::EaseQuarticActionOut::create(a); },
         easing::quartOut, typeid(ax::EaseQuarticActionOut), none},
        {"EaseQuarticActionInOut",
         [](ax::ActionInterval* a) { return ax::EaseQuarticActionInOut::create(a); }, easing::quartInOut,
         typeid(ax::EaseQuarticActionInOut), none},
        {"EaseQuinticActionIn", [](ax::ActionInterval* a) { return ax::EaseQuinticActionIn::create(a); },
         easing::quintIn, typeid(ax::EaseQuinticActionIn), none},
        {"EaseQuinticActionOut", [](ax::ActionInterval* a) { return ax::EaseQuinticActionOut::create(a); },
         easing::quintOut, typeid(ax::EaseQuinticActionOut), none},
        {"EaseQuinticActionInOut",
         [](ax::ActionInterval* a) { return ax::EaseQuinticActionInOut::create(a); }, easing::quintInOut,
         typeid(ax::EaseQuinticActionInOut), none},
        {"EaseCircleActionIn", [](ax::ActionInterval* a) { return ax::EaseCircleActionIn::create(a); },
         easing::circIn, typeid(ax::EaseCircleActionIn), none},
        {"EaseCircleActionOut", [](ax::ActionInterval* a) { return ax::EaseCircleActionOut::create(a); },
         easing::circOut, typeid(ax::EaseCircleActionOut), none},
        {"EaseCircleActionInOut", [](ax::ActionInterval* a) { return ax::EaseCircleActionInOut::create(a); },
         easing::circInOut, typeid(ax::EaseCircleActionInOut), none},
        {"EaseCubicActionIn", [](ax::ActionInterval* a) { return ax::EaseCubicActionIn::create(a); },
         easing::cubicIn, typeid(ax::EaseCubicActionIn), none},
        {"EaseCubicActionOut", [](ax::ActionInterval* a) { return ax::EaseCubicActionOut::create(a); },
         easing::cubicOut, typeid(ax::EaseCubicActionOut), none},
        {"EaseCubicActionInOut", [](ax::ActionInterval* a) { return ax::EaseCubicActionInOut::create(a); },
         easing::cubicInOut, typeid(ax::EaseCubicActionInOut), none},
    };
}

// The rate or period of an ease, or nan for the classes without one.
float paramOf(const ax::ActionEase* ease)
{
    if (auto* rated = dynamic_cast<const ax::EaseRateAction*>(ease))
        return rated->getRate();
    if (auto* elastic = dynamic_cast<const ax::EaseElastic*>(ease))
        return elastic->getPeriod();
    return NAN;
}

TEST_F(ActionEaseTest, CreateWithNullActionReturnsNullSilently)
{
    vorn::test::LogCapture cap;
    for (const EaseKind& kind : easeKinds())
        EXPECT_EQ(kind.create(nullptr), nullptr) << kind.name;
    EXPECT_EQ(ax::EaseRateAction::create(nullptr, 2.0f), nullptr);
    ax::EaseElasticIn elastic;
    EXPECT_FALSE(elastic.initWithAction(nullptr, 0.3f));
    ax::ActionEase plain;
    EXPECT_FALSE(plain.initWithAction(nullptr));
    EXPECT_EQ(plain.getInnerAction(), nullptr);
    EXPECT_TRUE(cap.lines().empty()) << cap.text();
}

TEST_F(ActionEaseTest, HoldsOneReferenceAndCopiesTheDurationOnce)
{
    RecordingAction* inner = RecordingAction::create(2.0f);
    inner->retain();
    const uint32_t before = inner->getReferenceCount();
    {
        auto* ease = new ax::EaseSineIn();
        ASSERT_TRUE(ease->initWithAction(inner));
        EXPECT_EQ(inner->getReferenceCount(), before + 1);
        EXPECT_EQ(ease->getInnerAction(), inner);
        EXPECT_EQ(ease->getDuration(), 2.0f);
        inner->setDuration(5.0f);
        EXPECT_EQ(ease->getDuration(), 2.0f);
        ease->release();
    }
    EXPECT_EQ(inner->getReferenceCount(), before);
    inner->release();
}

// Every class over a 2 s inner action: steps 0.5 (ignored first), 0.5, 0.5, 1, 0.5 give
// t = 0, 0.25, 0.5, 1, 1; the ease is done after the fourth step by its own time, and the
// inner action is only started, updated and stopped.
TEST_F(ActionEaseTest, UpdateHandsTheInnerActionTheEasedTime)
{
    Owned<ax::Node> node = newNode();
    const float steps[] = {0.5f, 0.5f, 0.5f, 1.0f};
    const float times[] = {0.0f, 0.25f, 0.5f, 1.0f};
    const bool doneAfter[] = {false, false, false, true};
    for (const EaseKind& kind : easeKinds())
    {
        SCOPED_TRACE(kind.name);
        ax::ActionEase* ease = kind.create(RecordingAction::create(2.0f));
        ASSERT_NE(ease, nullptr);
        RecordingAction* inner = innerOf(ease);
        ease->startWithTarget(node.get());
        EXPECT_EQ(inner->starts, 1);
        EXPECT_EQ(inner->getTarget(), node.get());
        EXPECT_EQ(ease->getTarget(), node.get());
        for (size_t i = 0; i < 4; ++i)
        {
            ease->step(steps[i]);
            EXPECT_EQ(ease->isDone(), doneAfter[i]) << "after step " << i;
        }
        ASSERT_EQ(inner->updates.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
        {
            const float expected = kind.curve(times[i]);
            const float got = inner->updates[i];
            EXPECT_TRUE(got == expected || (std::isnan(got) && std::isnan(expected)))
                << "t " << times[i] << ": " << got << " vs " << expected;
        }
        EXPECT_EQ(inner->steps, 0);
        EXPECT_EQ(inner->isDoneCalls, 0);

        ease->stop();
        EXPECT_EQ(inner->stops, 1);
        EXPECT_EQ(ease->getTarget(), nullptr);
        EXPECT_EQ(ease->getOriginalTarget(), node.get());
        EXPECT_EQ(inner->getTarget(), nullptr);
    }
}

TEST_F(ActionEaseTest, BaseClassesPassTimeUnchangedAndHaveNoCopies)
{
    auto* plain = new ax::ActionEase();
    auto* rated = ax::EaseRateAction::create(RecordingAction::create(1.0f), 4.0f);
    auto* elastic = new ax::EaseElastic();
    ASSERT_TRUE(plain->initWithAction(RecordingAction::create(1.0f)));
    ASSERT_TRUE(elastic->initWithAction(RecordingAction::create(1.0f), 0.2f));
    ASSERT_NE(rated, nullptr);
    EXPECT_EQ(rated->getRate(), 4.0f);
    EXPECT_EQ(elastic->getPeriod(), 0.2f);
    for (ax::ActionEase* ease :
         {plain, static_cast<ax::ActionEase*>(rated), static_cast<ax::ActionEase*>(elastic)})
    {
        ease->update(0.3f);
        EXPECT_EQ(innerOf(ease)->updates, std::vector<float>{0.3f});
        EXPECT_EQ(ease->clone(), nullptr);
        EXPECT_EQ(ease->reverse(), nullptr);
    }
    plain->release();
    elastic->release();
}

TEST_F(ActionEaseTest, ReverseGivesTheTableClassAroundTheReversedInner)
{
    for (const EaseKind& kind : easeKinds())
    {
        SCOPED_TRACE(kind.name);
        ax::ActionEase* ease = kind.create(RecordingAction::create(1.5f));
        ax::ActionEase* reversed = ease->reverse();
        ASSERT_NE(reversed, nullptr);
        EXPECT_EQ(typeid(*reversed), kind.reversedType);
        EXPECT_EQ(innerOf(reversed)->reversedFrom, innerOf(ease));
        EXPECT_EQ(reversed->getDuration(), 1.5f);
        const float param = paramOf(reversed);
        if (std::isnan(kind.reversedParam))
            EXPECT_TRUE(std::isnan(param));
        else
            EXPECT_FLOAT_EQ(param, kind.reversedParam);
        // Autoreleased, like every create.
        EXPECT_EQ(reversed->getReferenceCount(), 1u);

        // An inner action without a reverse gives no reversed ease.
        RecordingAction* stubborn = RecordingAction::create(1.0f);
        stubborn->reversible = false;
        EXPECT_EQ(kind.create(stubborn)->reverse(), nullptr);
    }
}

TEST_F(ActionEaseTest, ReversingTheRateTwiceRestoresIt)
{
    ax::EaseIn* ease = ax::EaseIn::create(RecordingAction::create(1.0f), 2.0f);
    ax::EaseIn* once = ease->reverse();
    ax::EaseIn* twice = once->reverse();
    EXPECT_EQ(once->getRate(), 0.5f);
    EXPECT_EQ(twice->getRate(), 2.0f);
    EXPECT_EQ(innerOf(twice)->reversedFrom, innerOf(once));
}

TEST_F(ActionEaseTest, ReversedBezierTakesTheControlValuesBackwards)
{
    ax::EaseBezierAction* ease = ax::EaseBezierAction::create(RecordingAction::create(1.0f));
    ease->setBezierParamer(0.1f, 0.2f, 0.3f, 0.4f);
    ax::EaseBezierAction* reversed = ease->reverse();
    ASSERT_NE(reversed, nullptr);
    reversed->update(0.25f);
    EXPECT_EQ(innerOf(reversed)->updates,
              std::vector<float>{easing::cubicBezier(0.4f, 0.3f, 0.2f, 0.1f, 0.25f)});
}

TEST_F(ActionEaseTest, CloneIsTheSameClassOverAClonedInner)
{
    Owned<ax::Node> node = newNode();
    for (const EaseKind& kind : easeKinds())
    {
        SCOPED_TRACE(kind.name);
        ax::ActionEase* ease = kind.create(RecordingAction::create(1.5f));
        ease->startWithTarget(node.get());
        ease->step(0.0f);
        ax::ActionEase* copy = ease->clone();
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(typeid(*copy), typeid(*ease));
        EXPECT_EQ(innerOf(copy)->clonedFrom, innerOf(ease));
        EXPECT_EQ(copy->getDuration(), 1.5f);
        EXPECT_EQ(copy->getTarget(), nullptr);
        EXPECT_EQ(copy->getElapsed(), 0.0f);
        EXPECT_EQ(copy->getReferenceCount(), 1u);
        const float original = paramOf(ease);
        const float copied = paramOf(copy);
        EXPECT_TRUE(original == copied || (std::isnan(original) && std::isnan(copied)));
        // The same curve, control values included.
        copy->update(0.3f);
        EXPECT_EQ(innerOf(copy)->updates.back(), kind.curve(0.3f));
    }
}

TEST_F(ActionEaseTest, WithoutAnInnerActionThereIsNoCopy)
{
    ax::EaseSineIn sine;
    ax::EaseIn rated;
    ax::EaseElasticOut elastic;
    ax::EaseBezierAction bezier;
    EXPECT_EQ(sine.clone(), nullptr);
    EXPECT_EQ(rated.clone(), nullptr);
    EXPECT_EQ(elastic.clone(), nullptr);
    EXPECT_EQ(bezier.clone(), nullptr);
    EXPECT_EQ(sine.reverse(), nullptr);
    EXPECT_EQ(bezier.reverse(), nullptr);
    // Nothing to hand the time to.
    sine.update(0.5f);
    bezier.update(0.5f);
}

TEST_F(ActionEaseTest, StartWithoutTargetOrInnerLogsAndStartsNothing)
{
    const std::string message = "ActionEase::startWithTarget error: target or _inner is nullptr!\n";
    Owned<ax::Node> node = newNode();
    {
        vorn::test::LogCapture cap;
        ax::EaseSineIn* ease = ax::EaseSineIn::create(RecordingAction::create(1.0f));
        ease->startWithTarget(nullptr);
        ASSERT_EQ(cap.lines().size(), 1u);
        EXPECT_EQ(cap.lines()[0].text, message);
        EXPECT_EQ(cap.lines()[0].level, static_cast<int>(ax::LogLevel::Error));
        EXPECT_EQ(innerOf(ease)->starts, 0);
        EXPECT_EQ(ease->getOriginalTarget(), nullptr);
    }
    {
        vorn::test::LogCapture cap;
        ax::EaseSineIn ease;
        ease.startWithTarget(node.get());
        ASSERT_EQ(cap.lines().size(), 1u);
        EXPECT_EQ(cap.lines()[0].text, message);
        EXPECT_EQ(ease.getTarget(), nullptr);
        EXPECT_EQ(ease.getOriginalTarget(), nullptr);
    }
}

TEST_F(ActionEaseTest, RestartBeginsFromTheStart)
{
    Owned<ax::Node> node = newNode();
    ax::EaseQuadraticActionIn* ease = ax::EaseQuadraticActionIn::create(RecordingAction::create(1.0f));
    ease->startWithTarget(node.get());
    ease->step(0.0f);
    ease->step(2.0f);
    EXPECT_TRUE(ease->isDone());
    ease->stop();
    ease->startWithTarget(node.get());
    EXPECT_FALSE(ease->isDone());
    ease->step(0.7f);
    EXPECT_EQ(innerOf(ease)->updates, (std::vector<float>{0.0f, 1.0f, 0.0f}));
    EXPECT_EQ(innerOf(ease)->starts, 2);
}

TEST_F(ActionEaseTest, ElasticPeriods)
{
    const float replacement = 0.3f * 1.5f; // 0.45000002
    ax::EaseElasticIn* byDefault = ax::EaseElasticIn::create(RecordingAction::create(1.0f));
    EXPECT_EQ(byDefault->getPeriod(), 0.3f);
    EXPECT_EQ(ax::EaseElasticOut::create(RecordingAction::create(1.0f))->getPeriod(), 0.3f);
    EXPECT_EQ(ax::EaseElasticInOut::create(RecordingAction::create(1.0f))->getPeriod(), 0.3f);

    ax::EaseElasticInOut* inOut = ax::EaseElasticInOut::create(RecordingAction::create(1.0f), 0.0f);
    ax::EaseElasticIn* in = ax::EaseElasticIn::create(RecordingAction::create(1.0f), 0.0f);
    ax::EaseElasticOut* out = ax::EaseElasticOut::create(RecordingAction::create(1.0f), 0.0f);
    for (float t : {0.0f, 0.2f, 0.6f, 1.0f})
    {
        inOut->update(t);
        in->update(t);
        out->update(t);
        SCOPED_TRACE(t);
        EXPECT_EQ(innerOf(inOut)->updates.back(), easing::elasticInOut(t, replacement));
        if (t == 0.0f || t == 1.0f)
        {
            EXPECT_EQ(innerOf(in)->updates.back(), t);
            EXPECT_EQ(innerOf(out)->updates.back(), t);
        }
        else
        {
            EXPECT_TRUE(std::isnan(innerOf(in)->updates.back()));
            EXPECT_TRUE(std::isnan(innerOf(out)->updates.back()));
        }
    }
}

TEST_F(ActionEaseTest, BezierControlValuesStartAtZero)
{
    ax::EaseBezierAction* ease = ax::EaseBezierAction::create(RecordingAction::create(1.0f));
    for (float t : {0.0f, 0.4f, 1.0f})
        ease->update(t);
    EXPECT_EQ(innerOf(ease)->updates, (std::vector<float>{0.0f, 0.0f, 0.0f}));
    ax::EaseBezierAction* copy = ease->clone();
    copy->update(0.5f);
    EXPECT_EQ(innerOf(copy)->updates, std::vector<float>{0.0f});
}

TEST_F(ActionEaseTest, RunsUnderTheActionManager)
{
    Owned<ax::Node> node = newNode();
    auto* manager = new ax::ActionManager();
    RecordingAction* inner = RecordingAction::create(1.0f);
    manager->addAction(ax::EaseIn::create(inner, 2.0f), node.get(), false);
    EXPECT_EQ(inner->starts, 1);
    for (float dt : {0.25f, 0.5f, 0.25f, 0.5f})
        manager->update(dt);
    EXPECT_EQ(inner->updates, (std::vector<float>{0.0f, 0.25f, 0.5625f, 1.0f}));
    EXPECT_EQ(inner->stops, 1);
    EXPECT_EQ(inner->steps, 0);
    EXPECT_EQ(manager->getNumberOfRunningActionsInTarget(node.get()), 0u);
    manager->release();
}

} // namespace
