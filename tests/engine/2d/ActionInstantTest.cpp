#include "engine/2d/ActionInstant.h"

#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "tests/engine/2d/NodeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{

using vorn::test::JournalNode;
using vorn::test::newNode;
using vorn::test::Owned;

// Read the flag a flip action holds.
struct FlipXAccess : ax::FlipX
{
    static bool get(const ax::FlipX* action) { return action->*(&FlipXAccess::_flipX); }
};
struct FlipYAccess : ax::FlipY
{
    static bool get(const ax::FlipY* action) { return action->*(&FlipYAccess::_flipY); }
};

// Starts the action on the node and steps it once.
void runOnce(ax::ActionInstant* action, ax::Node* node, float dt = 0.016f)
{
    action->startWithTarget(node);
    action->step(dt);
}

TEST(ActionInstant, VisibilityActions)
{
    ax::AutoreleasePool pool("test");
    struct Case
    {
        const char* name;
        std::function<ax::ActionInstant*()> make;
        bool before;
        bool after;
    };
    const Case cases[] = {
        {"show", [] { return ax::Show::create(); }, false, true},
        {"show a visible node", [] { return ax::Show::create(); }, true, true},
        {"hide", [] { return ax::Hide::create(); }, true, false},
        {"toggle a visible node", [] { return ax::ToggleVisibility::create(); }, true, false},
        {"toggle a hidden node", [] { return ax::ToggleVisibility::create(); }, false, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Owned<ax::Node> node = newNode();
        node->setVisible(c.before);
        ax::ActionInstant* action = c.make();
        ASSERT_NE(action, nullptr);
        EXPECT_FLOAT_EQ(action->getDuration(), 0.0f);
        action->startWithTarget(node.get());
        EXPECT_FALSE(action->isDone());
        EXPECT_EQ(node->isVisible(), c.before);
        // Any dt, even 0, acts at once.
        action->step(0.0f);
        EXPECT_TRUE(action->isDone());
        EXPECT_EQ(node->isVisible(), c.after);
        // A new start clears the done flag.
        action->startWithTarget(node.get());
        EXPECT_FALSE(action->isDone());
    }

    Owned<ax::Node> node = newNode();
    ax::ToggleVisibility* toggle = ax::ToggleVisibility::create();
    runOnce(toggle, node.get());
    runOnce(toggle, node.get());
    EXPECT_TRUE(node->isVisible());
}

TEST(ActionInstant, ReverseAndClone)
{
    ax::AutoreleasePool pool("test");

    EXPECT_NE(dynamic_cast<ax::Hide*>(ax::Show::create()->reverse()), nullptr);
    EXPECT_NE(dynamic_cast<ax::Show*>(ax::Show::create()->clone()), nullptr);
    EXPECT_NE(dynamic_cast<ax::Show*>(ax::Hide::create()->reverse()), nullptr);
    EXPECT_NE(dynamic_cast<ax::Hide*>(ax::Hide::create()->clone()), nullptr);
    EXPECT_NE(ax::ToggleVisibility::create()->reverse(), nullptr);
    EXPECT_NE(ax::ToggleVisibility::create()->clone(), nullptr);

    for (bool flip : {false, true})
    {
        SCOPED_TRACE(flip);
        ax::FlipX* flipX = ax::FlipX::create(flip);
        ax::FlipY* flipY = ax::FlipY::create(flip);
        EXPECT_EQ(FlipXAccess::get(flipX), flip);
        EXPECT_EQ(FlipXAccess::get(flipX->reverse()), !flip);
        EXPECT_EQ(FlipXAccess::get(flipX->clone()), flip);
        EXPECT_EQ(FlipYAccess::get(flipY), flip);
        EXPECT_EQ(FlipYAccess::get(flipY->reverse()), !flip);
        EXPECT_EQ(FlipYAccess::get(flipY->clone()), flip);
    }

    // Place reverses to a copy of itself.
    ax::Place* place = ax::Place::create(ax::Vec2(3.0f, -4.0f));
    for (ax::Place* copy : {place->reverse(), place->clone()})
    {
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, place);
        Owned<ax::Node> node = newNode();
        runOnce(copy, node.get());
        EXPECT_FLOAT_EQ(node->getPosition().x, 3.0f);
        EXPECT_FLOAT_EQ(node->getPosition().y, -4.0f);
    }

    // Function copies call the same function.
    int calls = 0;
    ax::CallFunc* call = ax::CallFunc::create([&] { ++calls; });
    for (ax::CallFunc* copy : {call->reverse(), call->clone()})
    {
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, call);
        runOnce(copy, nullptr);
    }
    EXPECT_EQ(calls, 2);

    std::vector<ax::Node*> seen;
    ax::CallFuncN* callN = ax::CallFuncN::create([&](ax::Node* node) { seen.push_back(node); });
    Owned<ax::Node> node = newNode();
    for (ax::CallFuncN* copy : {callN->reverse(), callN->clone()})
    {
        ASSERT_NE(copy, nullptr);
        runOnce(copy, node.get());
    }
    EXPECT_EQ(seen, (std::vector<ax::Node*>{node.get(), node.get()}));
}

TEST(ActionInstant, RemoveSelfPassesCleanupToTheRemoval)
{
    ax::AutoreleasePool pool("test");
    for (bool cleanup : {true, false})
    {
        SCOPED_TRACE(cleanup);
        std::vector<std::string> journal;
        Owned<ax::Node> parent = newNode();
        Owned<JournalNode> child = JournalNode::make(&journal, "c");

        ax::RemoveSelf* remove = ax::RemoveSelf::create(cleanup);
        // The reverse and the copy remove the same way.
        for (ax::RemoveSelf* action : {remove, remove->reverse(), remove->clone()})
        {
            journal.clear();
            parent->addChild(child.get());
            runOnce(action, child.get());
            EXPECT_TRUE(action->isDone());
            EXPECT_EQ(child->getParent(), nullptr);
            EXPECT_EQ(parent->getChildrenCount(), 0u);
            bool cleaned = std::find(journal.begin(), journal.end(), "c:cleanup") != journal.end();
            EXPECT_EQ(cleaned, cleanup);
        }
    }
    // Removing by default cleans up.
    std::vector<std::string> journal;
    Owned<ax::Node> parent = newNode();
    Owned<JournalNode> child = JournalNode::make(&journal, "c");
    parent->addChild(child.get());
    runOnce(ax::RemoveSelf::create(), child.get());
    EXPECT_EQ(journal, (std::vector<std::string>{"c:cleanup"}));
}

TEST(ActionInstant, FunctionCalls)
{
    ax::AutoreleasePool pool("test");
    Owned<ax::Node> node = newNode();

    int calls = 0;
    ax::CallFunc* call = ax::CallFunc::create([&] { ++calls; });
    runOnce(call, node.get(), 0.0f);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(call->isDone());

    // The node function gets the current target, which may be null.
    std::vector<ax::Node*> seen;
    ax::CallFuncN* callN = ax::CallFuncN::create([&](ax::Node* target) { seen.push_back(target); });
    runOnce(callN, node.get());
    runOnce(callN, nullptr);
    EXPECT_EQ(seen, (std::vector<ax::Node*>{node.get(), nullptr}));

    // Empty functions complete without calling anything, and so do their copies.
    for (ax::ActionInstant* empty : std::initializer_list<ax::ActionInstant*>{
             ax::CallFunc::create(nullptr), ax::CallFunc::create(nullptr)->clone(),
             ax::CallFuncN::create(nullptr), ax::CallFuncN::create(nullptr)->clone()})
    {
        ASSERT_NE(empty, nullptr);
        runOnce(empty, node.get());
        EXPECT_TRUE(empty->isDone());
    }

    // A function that stops its own action still leaves it finished.
    ax::CallFunc* selfStopping = nullptr;
    selfStopping = ax::CallFunc::create([&] { selfStopping->stop(); });
    runOnce(selfStopping, node.get());
    EXPECT_TRUE(selfStopping->isDone());
    EXPECT_EQ(selfStopping->getTarget(), nullptr);
}

TEST(ActionInstant, EveryInstantFinishesOnANullOrPlainTarget)
{
    ax::AutoreleasePool pool("test");
    const std::function<ax::ActionInstant*()> makers[] = {
        [] { return ax::Show::create(); },
        [] { return ax::Hide::create(); },
        [] { return ax::ToggleVisibility::create(); },
        [] { return ax::RemoveSelf::create(true); },
        [] { return ax::FlipX::create(true); },
        [] { return ax::FlipY::create(true); },
        [] { return ax::Place::create(ax::Vec2(1.0f, 2.0f)); },
        [] { return ax::CallFunc::create([] {}); },
        [] { return ax::CallFuncN::create([](ax::Node*) {}); },
    };
    for (const auto& make : makers)
    {
        ax::ActionInstant* action = make();
        ASSERT_NE(action, nullptr);
        runOnce(action, nullptr);
        EXPECT_TRUE(action->isDone());
    }

    // Flips act on sprites only: a plain node keeps its state.
    Owned<ax::Node> node = newNode();
    node->setPosition(ax::Vec2(5.0f, 6.0f));
    for (ax::ActionInstant* flip :
         std::initializer_list<ax::ActionInstant*>{ax::FlipX::create(true), ax::FlipY::create(true)})
    {
        runOnce(flip, node.get());
        EXPECT_TRUE(flip->isDone());
        EXPECT_TRUE(node->isVisible());
        EXPECT_FLOAT_EQ(node->getPosition().x, 5.0f);
        EXPECT_FLOAT_EQ(node->getPosition().y, 6.0f);
    }
}

} // namespace
