// Scripts that make an action hold itself, directly or through another action: the edit is
// refused with one line naming both, an init gives false, and the actions still run and clone.
#include "tests/scripting/bindings/ManualFixture.h"

#include "tests/support/LogCapture.h"

#include <string>

namespace
{

using vorn::test::ManualFixture;

class ActionLinkLoopBindingsTest : public ManualFixture
{
protected:
    void SetUp() override
    {
        ManualFixture::SetUp();
        ASSERT_EQ(eval("director = ax.Director:getInstance() running = director:getRunningScene() "
                       "node = ax.Node:create() running:addChild(node) return 1"),
                  "1");
    }
};

TEST_F(ActionLinkLoopBindingsTest, LoopsAreRefusedAndTheActionsStillRun)
{
    struct Case
    {
        const char* what;
        const char* script;
        const char* line;
    };
    const Case cases[] = {
        {"a repeat that holds itself",
         "r = ax.RepeatForever:create(ax.DelayTime:create(0.1)) r:setTag(1) r:setInnerAction(r) "
         "node:runAction(r) "
         "return 1",
         "RepeatForever::setInnerAction: refused RepeatForever tag 1 as an action it holds"},
        {"two repeats that hold each other, then cloned",
         "a = ax.Repeat:create(ax.DelayTime:create(0.1), 2) a:setTag(2) b = ax.Repeat:create(a, 2) "
         "b:setTag(3) "
         "a:setInnerAction(b) node:runAction(a:clone()) node:runAction(b:clone()) return 1",
         "Repeat::setInnerAction: refused Repeat tag 3: it holds Repeat tag 2 already"},
        {"a sequence made to hold itself",
         "s = ax.Sequence:create(ax.DelayTime:create(0.1), ax.DelayTime:create(0.2)) s:setTag(4) "
         "local ok = s:initWithTwoActions(s, ax.DelayTime:create(0.1)) node:runAction(s) "
         "return tostring(ok) == 'false' and 1 or 0",
         "Sequence::initWithTwoActions: refused Sequence tag 4 as an action it holds"},
        {"a fade set as its own reverse",
         "f = ax.FadeIn:create(0.1) f:setTag(5) f:setReverseAction(f) node:runAction(f) "
         "node:runAction(f:reverse()) "
         "return 1",
         "FadeIn::setReverseAction: refused the fade tag 5 as its own reverse"},
        {"two fades set as each other's reverse",
         "a = ax.FadeIn:create(0.1) a:setTag(6) b = a:reverse() b:setTag(7) a:setReverseAction(b) "
         "node:runAction(a) node:runAction(b:clone()) return 1",
         "FadeIn::setReverseAction: refused the fade tag 7 as the reverse of fade tag 6"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        vorn::test::LogCapture log;
        ASSERT_EQ(eval(c.script), "1");
        EXPECT_EQ(log.count("refused"), 1u) << log.text();
        EXPECT_TRUE(log.contains(c.line)) << log.text();
        for (int i = 0; i < 50; ++i)
            director->mainLoop(1.0f / 60.0f);
        ASSERT_EQ(eval("node:stopAllActions() return 1"), "1");
    }
}

} // namespace

namespace
{

// A fade holds the fade it was reversed from: a script that reverses a fade again and again
// makes a chain of fades each holding the one before, freed when the last one goes.
TEST_F(ActionLinkLoopBindingsTest, ALongChainOfReversedFadesIsFreed)
{
    ASSERT_EQ(eval("local f = ax.FadeIn:create(0.1) for i = 1, 300000 do f = f:reverse() end "
                   "node:runAction(f) return 1"),
              "1");
    for (int i = 0; i < 20; ++i)
        director->mainLoop(1.0f / 60.0f);
    ASSERT_EQ(eval("node:stopAllActions() collectgarbage() collectgarbage() return 1"), "1");
    director->mainLoop(1.0f / 60.0f);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace
