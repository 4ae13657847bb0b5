// Scripts that close a loop through the links a walk follows (a child, a protected child, a
// clipping node's stencil, a grid's target, a progress timer's sprite, a render texture's
// sprite, a toggle's sub items, a transition's scenes),
// in every order of their edits: the edit that would close it is refused with one line naming
// both nodes, and the nodes still draw.
#include "tests/scripting/bindings/ManualFixture.h"

#include "engine/2d/NodeGrid.h"
#include "tests/support/LogCapture.h"

#include <string>
#include <vector>

namespace
{

using vorn::test::ManualFixture;

// One kind of link from a holder to the node it walks into: the Lua class the holder must
// be, the edit (with H and N for the two globals), and the operation a refusal names.
struct LinkKind
{
    const char* name;
    const char* holderClass;
    const char* edit;
    const char* operation;
};

const LinkKind kLinks[] = {
    {"child", "ax.Node:create()", "H:addChild(N)", "Node::addChild: refused"},
    {"protected child", "ax.ProtectedNode:create()", "H:addProtectedChild(N)",
     "ProtectedNode::addProtectedChild: refused"},
    {"stencil", "ax.ClippingNode:create()", "H:setStencil(N)", "ClippingNode::setStencil: refused"},
    {"grid target", "ax.NodeGrid:create()", "H:setTarget(N)", "NodeGrid::setTarget: refused"},
    // The sprite's own link on to the next node is then a child.
    {"progress sprite", "ax.ProgressTimer:create(ax.Sprite:create())", "H:setSprite(N)",
     "ProgressTimer::setSprite: refused"},
};

// Node i holds node i + 1 (the last holds the first) through links[i]. A progress sprite's
// far end is a sprite, so the link after it must be a child.
struct LoopCase
{
    std::vector<const LinkKind*> links;
    bool reversed;

    std::string describe() const
    {
        std::string text;
        for (const LinkKind* link : links)
            text += std::string(text.empty() ? "" : " -> ") + link->name;
        return text + (reversed ? ", edits from the last" : ", edits from the first");
    }
};

std::vector<LoopCase> linkLoopCases()
{
    const LinkKind* sprite = &kLinks[4];
    const LinkKind* child = &kLinks[0];
    std::vector<LoopCase> cases;
    auto fits = [&](const std::vector<const LinkKind*>& links)
    {
        for (size_t i = 0; i < links.size(); ++i)
            if (links[i] == sprite && links[(i + 1) % links.size()] != child)
                return false;
        return true;
    };
    for (const LinkKind& a : kLinks)
        for (const LinkKind& b : kLinks)
        {
            for (bool reversed : {false, true})
                if (fits({&a, &b}))
                    cases.push_back({{&a, &b}, reversed});
            for (const LinkKind& c : kLinks)
                for (bool reversed : {false, true})
                    if (fits({&a, &b, &c}))
                        cases.push_back({{&a, &b, &c}, reversed});
        }
    return cases;
}

class NodeLinkLoopBindingsTest : public ManualFixture
{
protected:
    void SetUp() override
    {
        ManualFixture::SetUp();
        ASSERT_EQ(eval("director = ax.Director:getInstance() running = director:getRunningScene() return 1"),
                  "1");
    }

    // Builds the loop's nodes as globals n1.., tags 101..; the edits in the case's order; then
    // every node without a parent under the running scene, and a frame.
    void runLoop(const LoopCase& c)
    {
        const size_t count = c.links.size();
        std::string make;
        for (size_t i = 0; i < count; ++i)
        {
            const LinkKind* before = c.links[(i + count - 1) % count];
            const bool sprite = std::string(before->name) == "progress sprite";
            const std::string name = "n" + std::to_string(i + 1);
            make += name + " = " + (sprite ? std::string("ax.Sprite:create()") : c.links[i]->holderClass) +
                    " " + name + ":setTag(" + std::to_string(101 + i) + ") " + name + ":setName('" + name +
                    "') ";
            // Something to clip, so that a clipping node visits its stencil.
            make += "if axlua.type(" + name + ") == 'ax.ClippingNode' then " + name +
                    ":addChild(ax.Node:create()) end ";
        }
        ASSERT_EQ(eval(make + "return 1"), "1");
        std::vector<std::string> edits;
        for (size_t i = 0; i < count; ++i)
        {
            std::string edit = c.links[i]->edit;
            edit.replace(edit.find('H'), 1, "n" + std::to_string(i + 1));
            edit.replace(edit.find('N'), 1, "n" + std::to_string((i + 1) % count + 1));
            edits.push_back(edit);
        }
        if (c.reversed)
            std::reverse(edits.begin(), edits.end());
        vorn::test::LogCapture log;
        for (const std::string& edit : edits)
            ASSERT_EQ(eval(edit + " return 1"), "1") << edit;
        // The last edit closes the loop: it alone is refused, naming both of its nodes.
        const size_t last = c.reversed ? 0 : count - 1;
        const std::string holderTag = "tag " + std::to_string(101 + last);
        const std::string heldTag = "tag " + std::to_string(101 + (last + 1) % count);
        EXPECT_EQ(log.count("refused"), 1u) << log.text();
        const std::string line = log.text();
        EXPECT_NE(line.find(c.links[last]->operation), std::string::npos) << line;
        EXPECT_NE(line.find(holderTag), std::string::npos) << line;
        EXPECT_NE(line.find(heldTag), std::string::npos) << line;
        log.clear();

        ASSERT_EQ(
            eval("for _, n in ipairs({n1, n2, n3}) do if n:getParent() == nil then running:addChild(n) end "
                 "end for _, n in ipairs({n1, n2, n3}) do n:setGlobalZOrder(1) n:setCameraMask(1, true) "
                 "n:setOpacity(128) n:setCascadeOpacityEnabled(true) end return 1"),
            "1");
        director->mainLoop(1.0f / 60.0f);
        EXPECT_EQ(log.count("refused"), 0u) << log.text();
        // A loop would have met a node again on one path.
        EXPECT_EQ(log.count("is met again"), 0u) << log.text();
        ASSERT_EQ(
            eval("local roots = {} for _, n in ipairs({n1, n2, n3}) do if n:getParent() == running then "
                 "roots[#roots + 1] = n end end for _, n in ipairs(roots) do n:removeFromParent() end "
                 "n1, n2, n3 = nil return 1"),
            "1");
        director->mainLoop(1.0f / 60.0f);
    }
};

TEST_F(NodeLinkLoopBindingsTest, TheEditThatClosesALoopOfAnyLinksIsRefused)
{
    const std::vector<LoopCase> cases = linkLoopCases();
    ASSERT_GT(cases.size(), 100u);
    for (const LoopCase& c : cases)
    {
        SCOPED_TRACE(c.describe());
        // Globals of a two-node loop's case: the third is the running scene, which has a parent
        // never and is left where it is.
        ASSERT_EQ(eval("n3 = ax.Node:create() return 1"), "1");
        runLoop(c);
        if (HasFatalFailure())
            return;
    }
}

// A transition holds its incoming scene and the running one from its creation: a stencil, a
// grid's target, a child or a protected child that would lead from either back to it is refused,
// whether the holder is under the scene first or the link is set first.
TEST_F(NodeLinkLoopBindingsTest, ALoopThroughATransitionsScenesIsRefused)
{
    const struct
    {
        const char* what;
        const char* edits;
        const char* line;
    } cases[] = {
        {"a stencil set first", "c = tagged(ax.ClippingNode:create()) c:setStencil(t) b:addChild(c)",
         "Node::addChild: refused child tag 31"},
        {"a stencil set last", "c = tagged(ax.ClippingNode:create()) b:addChild(c) c:setStencil(t)",
         "ClippingNode::setStencil: refused node tag 11 named \"t\": through the links a walk follows it "
         "reaches node tag 31"},
        {"a grid's target set first", "c = tagged(ax.NodeGrid:create()) c:setTarget(t) b:addChild(c)",
         "Node::addChild: refused child tag 31"},
        {"a grid's target set last, three deep",
         "local x = ax.Node:create() b:addChild(x) c = tagged(ax.NodeGrid:create()) x:addChild(c) "
         "c:setTarget(t)",
         "NodeGrid::setTarget: refused node tag 11"},
        {"under the running scene through a stencil",
         "c = tagged(ax.ClippingNode:create()) c:setStencil(t) running:addChild(c)",
         "Node::addChild: refused child tag 31"},
        {"a protected child whose stencil is the transition",
         "local p = ax.ProtectedNode:create() c = tagged(ax.ClippingNode:create()) c:setStencil(t) "
         "b:addChild(p) "
         "p:addProtectedChild(c)",
         "ProtectedNode::addProtectedChild: refused child tag 31"},
        {"a progress timer's sprite holding a grid on the transition",
         "local s = ax.Sprite:create() c = tagged(ax.NodeGrid:create()) c:setTarget(t) s:addChild(c) local p "
         "= "
         "ax.ProgressTimer:create(ax.Sprite:create()) b:addChild(p) p:setSprite(s)",
         "ProgressTimer::setSprite: refused"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(
            eval("b = ax.Scene:create() b:setTag(21) t = ax.TransitionFade:create(0.25, b) t:setTag(11) "
                 "t:setName('t') c = nil function tagged(n) n:setTag(31) n:addChild(ax.Node:create()) return "
                 "n end "
                 "return 1"),
            "1");
        vorn::test::LogCapture log;
        ASSERT_EQ(eval(std::string(c.edits) + " director:replaceScene(t) return 1"), "1");
        EXPECT_EQ(log.count("refused"), 1u) << log.text();
        EXPECT_TRUE(log.contains(c.line)) << log.text();
        int frames = 0;
        while (eval("return director:getRunningScene() == b") != "true" && frames < 60)
        {
            director->mainLoop(1.0f / 60.0f);
            ++frames;
        }
        EXPECT_LT(frames, 60) << log.text();
        EXPECT_EQ(log.count("is met again"), 0u) << log.text();
        ASSERT_EQ(eval("running = director:getRunningScene() return 1"), "1");
    }
}

// A render texture visits and enters its sprite, which is not its child: whatever would lead
// from that sprite back to the render texture is refused, in either order of the edits.
TEST_F(NodeLinkLoopBindingsTest, ALoopThroughARenderTexturesSpriteIsRefused)
{
    const struct
    {
        const char* what;
        const char* edits;
        const char* line;
    } cases[] = {
        {"the render texture under its sprite", "s:addChild(rt)", "Node::addChild: refused child tag 7"},
        {"two deep", "x = ax.Node:create() x:setTag(9) x:addChild(rt) s:addChild(x)",
         "Node::addChild: refused child tag 9"},
        {"a stencil set first", "x = clip() x:setStencil(rt) s:addChild(x)",
         "Node::addChild: refused child tag 9"},
        {"a stencil set last", "x = clip() s:addChild(x) x:setStencil(rt)",
         "ClippingNode::setStencil: refused node tag 7 named \"rt\": through the links a walk follows it "
         "reaches node tag 9"},
        {"a grid's target set last", "x = ax.NodeGrid:create() x:setTag(9) s:addChild(x) x:setTarget(rt)",
         "NodeGrid::setTarget: refused node tag 7"},
        {"through another render texture's sprite",
         "x = ax.RenderTexture:create(8, 8) x:setTag(9) s:addChild(x) x:getSprite():addChild(rt)",
         "Node::addChild: refused child tag 7"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(
            eval("rt = ax.RenderTexture:create(16, 16) rt:setTag(7) rt:setName('rt') s = rt:getSprite() "
                 "s:setTag(8) x = nil function clip() local n = ax.ClippingNode:create() n:setTag(9) "
                 "n:addChild(ax.Node:create()) return n end return 1"),
            "1");
        vorn::test::LogCapture log;
        ASSERT_EQ(eval(std::string(c.edits) + " return 1"), "1");
        EXPECT_EQ(log.count("refused"), 1u) << log.text();
        EXPECT_TRUE(log.contains(c.line)) << log.text();
        log.clear();
        // Every node without a parent goes on the stage, and a frame enters and draws them.
        ASSERT_EQ(
            eval("for _, n in ipairs({rt, s, x}) do if n:getParent() == nil then running:addChild(n) end "
                 "end return 1"),
            "1");
        director->mainLoop(1.0f / 60.0f);
        EXPECT_EQ(log.count("is met again"), 0u) << log.text();
        ASSERT_EQ(eval("running:removeAllChildren() rt, s, x = nil return 1"), "1");
        director->mainLoop(1.0f / 60.0f);
    }
}

// A toggle's cleanup and selection walk into its sub items, shown or not: a sub item that
// leads back to the toggle is refused, however the list is given.
TEST_F(NodeLinkLoopBindingsTest, ASubItemLeadingBackToItsToggleIsRefused)
{
    const struct
    {
        const char* what;
        const char* edits;
        const char* line;
    } cases[] = {
        {"its own sub item", "a:addSubItem(a)", "MenuItemToggle::addSubItem: refused node tag 1 named \"a\""},
        {"two toggles as each other's sub item", "a:addSubItem(b) b:addSubItem(a)",
         "MenuItemToggle::addSubItem: refused node tag 1 named \"a\": through the links a walk follows it "
         "reaches node tag 2"},
        {"the shown item's parent", "b:addSubItem(a) b:setSelectedIndex(1) a:addSubItem(b)",
         "MenuItemToggle::addSubItem: refused node tag 2 named \"b\": it is node tag 1"},
        {"lists set on both", "a:setSubItems({ax.MenuItem:new(), b}) b:setSubItems({a})",
         "MenuItemToggle::setSubItems: refused node tag 1"},
        {"an item holding the toggle as a stencil",
         "local m = ax.MenuItem:new() local c = ax.ClippingNode:create() c:addChild(ax.Node:create()) "
         "c:setStencil(a) m:addChild(c) a:addSubItem(m)",
         "MenuItemToggle::addSubItem: refused node tag"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(
            eval("function toggle(tag, name) local t = ax.MenuItemToggle:new() "
                 "t:initWithItem(ax.MenuItem:new()) "
                 "t:setTag(tag) t:setName(name) return t end a = toggle(1, 'a') b = toggle(2, 'b') return 1"),
            "1");
        vorn::test::LogCapture log;
        ASSERT_EQ(eval(std::string(c.edits) + " return 1"), "1");
        EXPECT_EQ(log.count("refused"), 1u) << log.text();
        EXPECT_TRUE(log.contains(c.line)) << log.text();
        log.clear();
        // Shown, selected, drawn, then taken off with cleanup: every walk into the items ends.
        ASSERT_EQ(
            eval("for _, t in ipairs({a, b}) do if t:getParent() == nil then running:addChild(t) end end "
                 "a:selected() a:unselected() b:selected() b:unselected() return 1"),
            "1");
        director->mainLoop(1.0f / 60.0f);
        ASSERT_EQ(eval("running:removeAllChildren(true) a, b = nil return 1"), "1");
        director->mainLoop(1.0f / 60.0f);
        EXPECT_EQ(log.count("refused"), 0u) << log.text();
        EXPECT_EQ(log.count("is met again"), 0u) << log.text();
    }
}

// Two grids as each other's target: the second link is refused, and both go when the script
// lets go of them (a refused link would keep them holding each other for ever).
TEST_F(NodeLinkLoopBindingsTest, GridsRefusedAsEachOthersTargetAreFreedWhenDropped)
{
    vorn::test::LogCapture log;
    ASSERT_EQ(eval("g1 = ax.NodeGrid:create() g1:setTag(1) g2 = ax.NodeGrid:create() g2:setTag(2) "
                   "g1:setTarget(g2) g2:setTarget(g1) running:addChild(g1) return 1"),
              "1");
    EXPECT_TRUE(log.contains("NodeGrid::setTarget: refused node tag 1 named \"\": through the links a walk "
                             "follows it reaches node tag 2"))
        << log.text();
    director->mainLoop(1.0f / 60.0f);
    lua_getglobal(L, "g1");
    auto* g1 = static_cast<ax::NodeGrid*>(axlua_tousertype(L, -1, nullptr));
    lua_getglobal(L, "g2");
    auto* g2 = static_cast<ax::NodeGrid*>(axlua_tousertype(L, -1, nullptr));
    lua_pop(L, 2);
    ASSERT_NE(g1, nullptr);
    ASSERT_NE(g2, nullptr);
    g1->retain();
    g2->retain();
    ASSERT_EQ(eval("g1:removeFromParent() g1, g2 = nil collectgarbage() return 1"), "1");
    drainPoolForTest();
    // Only this test holds the first; the second is held by the first's target as well.
    EXPECT_EQ(g1->getReferenceCount(), 1u);
    EXPECT_EQ(g2->getReferenceCount(), 2u);
    g1->release();
    EXPECT_EQ(g2->getReferenceCount(), 1u);
    g2->release();
}

} // namespace

namespace
{

// The depth bound through each link a script makes, at the bound and one past it, in three orders:
// two half-chains joined by the link, the link made first and the chain grown above the holder
// (from the leaf up), and the link made first and the chain grown below the held node (from the
// root down). A chain of L levels holds exactly the bound; one more is refused with one line.
TEST_F(NodeLinkLoopBindingsTest, EveryLinkStopsAtTheDepthBoundInEveryOrder)
{
    struct DepthLink
    {
        const char* name;
        const char* holder;
        const char* held;
        const char* edit;
    };
    const DepthLink links[] = {
        {"child", "ax.Node:create()", "ax.Node:create()", "H:addChild(N)"},
        {"protected child", "ax.ProtectedNode:create()", "ax.Node:create()", "H:addProtectedChild(N)"},
        {"stencil", "ax.ClippingNode:create()", "ax.Node:create()", "H:setStencil(N)"},
        {"grid target", "ax.NodeGrid:create()", "ax.Node:create()", "H:setTarget(N)"},
        {"progress sprite", "ax.ProgressTimer:create(ax.Sprite:create())", "ax.Sprite:create()",
         "H:setSprite(N)"},
        {"parent set by a script", "ax.Node:create()", "ax.Node:create()", "N:setParent(H)"},
        {"toggle sub item", "ax.MenuItemToggle:new()", "ax.MenuItem:new()", "H:addSubItem(N)"},
    };
    const uint32_t bound = ax::Node::MAX_TREE_DEPTH;
    ASSERT_EQ(
        eval("function above(top, n) for i = 1, n do local p = ax.Node:create() p:addChild(top) "
             "if top:getParent() ~= p then return nil end top = p end keep[#keep + 1] = top return top end "
             "function below(leaf, n) for i = 1, n do local c = ax.Node:create() leaf:addChild(c) "
             "if c:getParent() ~= leaf then return nil end leaf = c end return leaf end return 1"),
        "1");
    for (const DepthLink& link : links)
        for (const char* order : {"joined", "grown above", "grown below"})
            for (uint32_t levels : {bound, bound + 1})
            {
                SCOPED_TRACE(std::string(link.name) + ", " + order + ", " + std::to_string(levels) +
                             " levels");
                vorn::test::LogCapture log;
                // H ends the upper half (a levels), N starts the lower half (levels - a).
                const uint32_t upper = levels / 2;
                const std::string make = std::string("keep = {} H = ") + link.holder + " N = " + link.held +
                                         " keep[1] = H keep[2] = N ";
                const std::string edit = std::string("local ok = pcall(function() ") + link.edit + " end) ";
                std::string script;
                if (std::string(order) == "joined")
                    script = make + "assert(above(H, " + std::to_string(upper - 1) + ")) assert(below(N, " +
                             std::to_string(levels - upper - 1) + ")) " + edit + "return 1";
                else if (std::string(order) == "grown above")
                    script = make + "assert(below(N, " + std::to_string(levels - upper - 1) + ")) " + edit +
                             "above(H, " + std::to_string(upper - 1) + ") return 1";
                else
                    script = make + "assert(above(H, " + std::to_string(upper - 1) + ")) " + edit +
                             "below(N, " + std::to_string(levels - upper - 1) + ") return 1";
                ASSERT_EQ(eval(script), "1");
                EXPECT_EQ(log.count("refused"), levels > bound ? 1u : 0u) << log.text().substr(0, 1000);
                ASSERT_EQ(eval("keep = nil H = nil N = nil collectgarbage() return 1"), "1");
                director->mainLoop(1.0f / 60.0f);
            }
}

} // namespace
