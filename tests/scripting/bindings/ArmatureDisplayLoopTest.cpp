// A bone's shown display is drawn inside its armature's draw without being a child: scripts
// that make the display an ancestor of the armature, in any order of their edits, see the
// edit that closes the loop refused with one line, and the frame draws.
#include "engine/2d/Scene.h"
#include "tests/scripting/bindings/StudioLuaFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class ArmatureDisplayLoopTest : public vorn::test::StudioLuaFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(StudioLuaFixture::SetUp());
        director->runWithScene(ax::Scene::create());
        director->mainLoop(0.1f);
        ASSERT_EQ(run("running = ax.Director:getInstance():getRunningScene() return 1"), "1");
    }
};

TEST_F(ArmatureDisplayLoopTest, ADisplayThatWouldDrawItsOwnArmatureIsRefusedInEveryOrder)
{
    const struct
    {
        const char* order;
        const char* edits;
        const char* refusal;
    } cases[] = {
        {"display shown, then the armature under it",
         "a:addBone(b, '') b:addDisplay(n, 0) b:changeDisplayWithIndex(0, true) n:addChild(a)",
         "Node::addChild: refused child tag 7"},
        {"the armature under it, then the display added", "a:addBone(b, '') n:addChild(a) b:addDisplay(n, 0)",
         "DisplayManager::addDisplay: refused node tag 5"},
        {"display added, the armature under it, then the display shown",
         "a:addBone(b, '') b:addDisplay(n, 0) n:addChild(a) b:changeDisplayWithIndex(0, true)",
         "DisplayManager::changeDisplayWithIndex: refused node tag 5"},
        {"display shown, the armature under it, then the bone into the armature",
         "b:addDisplay(n, 0) b:changeDisplayWithIndex(0, true) n:addChild(a) a:addBone(b, '')",
         "Node::addChild: refused child tag 6"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.order);
        ASSERT_EQ(run("a = axs.Armature:create() a:setTag(7) b = axs.Bone:create('b') b:setTag(6) "
                      "n = ax.Node:create() n:setTag(5) return 1"),
                  "1");
        vorn::test::LogCapture log;
        ASSERT_EQ(run(std::string(c.edits) + " return 1"), "1");
        // Without the refusal the frame below recurses until the stack ends.
        ASSERT_EQ(log.count("refused"), 1u) << log.text();
        EXPECT_NE(log.text().find(c.refusal), std::string::npos) << log.text();
        log.clear();
        ASSERT_EQ(run("if n:getParent() == nil then running:addChild(n) end "
                      "if a:getParent() == nil then running:addChild(a) end return 1"),
                  "1");
        director->mainLoop(1.0f / 60.0f);
        EXPECT_EQ(log.count("is met again"), 0u) << log.text();
        ASSERT_EQ(run("running:removeAllChildren() a, b, n = nil return 1"), "1");
        director->mainLoop(1.0f / 60.0f);
    }
}

// The link goes with the display: once another is shown, or the bone is gone, the node that
// was shown may hold the armature again.
TEST_F(ArmatureDisplayLoopTest, ADisplayNoLongerShownIsNoLongerALink)
{
    const struct
    {
        const char* what;
        const char* edits;
    } cases[] = {
        {"another display shown", "b:addDisplay(ax.Node:create(), 1) b:changeDisplayWithIndex(1, true)"},
        {"no display shown", "b:changeDisplayWithIndex(-1, true)"},
        {"the display removed", "b:removeDisplay(0)"},
        {"the bone out of the armature", "a:removeBone(b, true) b = nil collectgarbage()"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(run("a = axs.Armature:create() b = axs.Bone:create('b') a:addBone(b, '') "
                      "n = ax.Node:create() b:addDisplay(n, 0) b:changeDisplayWithIndex(0, true) return 1"),
                  "1");
        vorn::test::LogCapture log;
        ASSERT_EQ(
            run(std::string(c.edits) + " n:addChild(a) running:addChild(n) return n:getChildrenCount() == 1"),
            "true");
        director->mainLoop(1.0f / 60.0f);
        EXPECT_EQ(log.count("refused"), 0u) << log.text();
        EXPECT_EQ(log.count("is met again"), 0u) << log.text();
        ASSERT_EQ(run("running:removeAllChildren() a, b, n = nil return 1"), "1");
        director->mainLoop(1.0f / 60.0f);
    }
}

} // namespace
