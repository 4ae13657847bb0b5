/*
 * Checks how nodes hand their actions to an action manager and how the Director's scheduler drives
 * the shared one. The first tests give a node a recording manager and step it by hand with update,
 * so its list of calls shows what the node forwards. The later ones run a headless Director with a
 * scene and step it through mainLoop, where update order and object lifetime count. A node with
 * actions and its manager hold each other, so tests that don't check destruction stop the actions
 * before they let go of the node.
 */
#include "engine/2d/Node.h"

#include "engine/2d/Action.h"
#include "engine/2d/ActionManager.h"
#include "engine/2d/Scene.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "tests/engine/2d/ActionTestSupport.h"
#include "tests/engine/2d/NodeTestSupport.h"
#include "tests/engine/base/DirectorTestSupport.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace
{

using vorn::test::newNode;
using vorn::test::Owned;
using vorn::test::ScriptedAction;
using Journal = std::vector<std::string>;

// Records which manager operations a node reaches.
class RecordingManager : public ax::ActionManager
{
public:
    // Like the other overrides, notes the call and then forwards it to the base, so the manager
    // still does its work and a test can check both the call and its effect. The paused flag is
    // noted because the node chooses it: a node that is not running adds its actions paused.
    void addAction(ax::Action* action, ax::Node* target, bool paused) override
    {
        calls.push_back(std::string("add:") + (paused ? "paused" : "running"));
        ActionManager::addAction(action, target, paused);
    }
    void removeAction(ax::Action* action) override
    {
        calls.push_back("removeAction");
        ActionManager::removeAction(action);
    }
    void removeActionByTag(int tag, ax::Node* target) override
    {
        calls.push_back("removeActionByTag:" + std::to_string(tag));
        ActionManager::removeActionByTag(tag, target);
    }
    void removeAllActionsByTag(int tag, ax::Node* target) override
    {
        calls.push_back("removeAllActionsByTag:" + std::to_string(tag));
        ActionManager::removeAllActionsByTag(tag, target);
    }
    void removeActionsByFlags(uint32_t flags, ax::Node* target) override
    {
        calls.push_back("removeActionsByFlags:" + std::to_string(flags));
        ActionManager::removeActionsByFlags(flags, target);
    }
    void removeAllActionsFromTarget(ax::Node* target) override
    {
        calls.push_back("removeAllActionsFromTarget");
        ActionManager::removeAllActionsFromTarget(target);
    }
    void pauseTarget(ax::Node* target) override
    {
        calls.push_back("pauseTarget");
        ActionManager::pauseTarget(target);
    }
    void resumeTarget(ax::Node* target) override
    {
        calls.push_back("resumeTarget");
        ActionManager::resumeTarget(target);
    }

    // In call order. Tests that add actions or set a manager first may clear it, so that their own
    // setup does not show up in the expected list.
    Journal calls;
};

// The result belongs to the autorelease pool, so callers do not release it. A test that looks at
// the action after the pool is cleared has to retain it. The default flags of 0 share no bit with
// a mask, so stopping by flags leaves such an action alone.
ScriptedAction* makeAction(Journal* journal, const std::string& name, int tag = -1, uint32_t flags = 0)
{
    ScriptedAction* action = ScriptedAction::make(journal, name);
    action->setTag(tag);
    action->setFlags(flags);
    action->autorelease();
    return action;
}

class NodeActionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        manager = new RecordingManager();
        node = newNode();
        node->setActionManager(manager);
        // The node holds the manager now, and this gives up the creating reference: the plain
        // pointer is good only as long as the node keeps this manager.
        manager->release();
    }
    void TearDown() override
    {
        // A node with actions and its manager hold each other until the actions go.
        node->stopAllActions();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    RecordingManager* manager = nullptr;
    Owned<ax::Node> node;
    Journal journal;
};

TEST_F(NodeActionTest, NodesUseTheDirectorsManagerByDefault)
{
    ax::ActionManager* shared = ax::Director::getInstance()->getActionManager();
    ASSERT_NE(shared, nullptr);
    Owned<ax::Node> plain = newNode();
    EXPECT_EQ(plain->getActionManager(), shared);
}

// Covers both ways to be paused. The first action is added before onEnter, so it waits for the
// resume that onEnter sends. The second is added to a running node and not paused, but onExit
// pauses it before the next update, so it never steps.
TEST_F(NodeActionTest, RunActionIsPausedUntilTheNodeEnters)
{
    ScriptedAction* action = makeAction(&journal, "a");
    EXPECT_EQ(node->runAction(action), action);
    EXPECT_EQ(action->getTarget(), node.get());
    manager->update(0.1f);
    EXPECT_EQ(action->steps, 0) << "not running: added paused";

    node->onEnter();
    manager->update(0.1f);
    EXPECT_EQ(action->steps, 1);

    ScriptedAction* later = makeAction(&journal, "later");
    node->runAction(later);
    node->onExit();
    manager->update(0.1f);
    EXPECT_EQ(later->steps, 0) << "onExit pauses the node's actions";
    EXPECT_EQ(manager->calls, (Journal{"add:paused", "resumeTarget", "add:running", "pauseTarget"}));
}

TEST_F(NodeActionTest, StopAndQueryOperationsForwardWithTheNodeAsTarget)
{
    // Two actions share tag 4, to tell stopping one by tag from stopping all. The flags 1, 2 and 6
    // are picked so that mask 4 hits only the third action: 6 & 4 = 4, while 1 & 4 and 2 & 4 are
    // 0.
    ScriptedAction* tagged = makeAction(&journal, "tagged", 4, 1);
    ScriptedAction* other = makeAction(&journal, "other", 4, 2);
    ScriptedAction* flagged = makeAction(&journal, "flagged", 9, 6);
    ScriptedAction* plain = makeAction(&journal, "plain");
    for (ax::Action* action : {static_cast<ax::Action*>(tagged), static_cast<ax::Action*>(other),
                               static_cast<ax::Action*>(flagged), static_cast<ax::Action*>(plain)})
        node->runAction(action);
    // Drops the four add entries, leaving the list to the stop calls below.
    manager->calls.clear();

    EXPECT_EQ(node->getNumberOfRunningActions(), 4u);
    EXPECT_EQ(node->getNumberOfRunningActionsByTag(4), 2u);
    EXPECT_EQ(node->getActionByTag(9), flagged);

    node->stopActionsByFlags(0);
    EXPECT_TRUE(manager->calls.empty()) << "a zero mask never reaches the manager";

    // Of the two actions with tag 4 only the first added goes. Mask 4 then takes the one with tag
    // 9, and stopAction takes the plain one, which leaves one action for stopAllActionsByTag.
    node->stopActionByTag(4);
    EXPECT_EQ(node->getActionByTag(4), other);
    node->stopActionsByFlags(4);
    EXPECT_EQ(node->getActionByTag(9), nullptr);
    node->stopAction(plain);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
    node->stopAllActionsByTag(4);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);

    node->runAction(makeAction(&journal, "again"));
    node->stopAllActions();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(manager->calls,
              (Journal{"removeActionByTag:4", "removeActionsByFlags:4", "removeAction",
                       "removeAllActionsByTag:4", "add:paused", "removeAllActionsFromTarget"}));
}

TEST_F(NodeActionTest, PauseAndResumeReachTheManager)
{
    // The node has not entered a scene: pause and resume reach the manager regardless.
    node->pause();
    node->resume();
    EXPECT_EQ(manager->calls, (Journal{"pauseTarget", "resumeTarget"}));
}

TEST_F(NodeActionTest, CleanupRemovesTheActions)
{
    node->runAction(makeAction(&journal, "a"));
    node->cleanup();
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(manager->calls.back(), "removeAllActionsFromTarget");
}

TEST_F(NodeActionTest, ReplacingTheManagerMovesNothingAndHoldsTheNewOne)
{
    node->runAction(makeAction(&journal, "a"));
    // The node is the manager's only owner, so without this the swap would destroy it before its
    // count and its actions could be checked.
    manager->retain();
    auto* replacement = new ax::ActionManager();
    node->setActionManager(replacement);
    EXPECT_EQ(manager->getReferenceCount(), 1u) << "the node released the old manager";
    EXPECT_EQ(replacement->getReferenceCount(), 2u);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u) << "the old manager lets the actions go";
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    // Setting the manager it already has must neither leak a reference nor drop one: the count
    // stays at 2, one for the test and one for the node.
    node->setActionManager(replacement);
    EXPECT_EQ(replacement->getReferenceCount(), 2u);
    replacement->release();
    // The old manager dies here, and the fixture's pointer with it; TearDown works through the
    // node alone.
    manager->release();
}

TEST(NodeActionDestruction, DestructorRemovesTheNodeFromItsManager)
{
    auto* manager = new RecordingManager();
    {
        Owned<ax::Node> node = newNode();
        node->setActionManager(manager);
        EXPECT_EQ(manager->getReferenceCount(), 2u);
        // The inner block ends the node's life, so what is noted from here on comes from its
        // destructor.
        manager->calls.clear();
    }
    EXPECT_EQ(manager->calls, (Journal{"removeAllActionsFromTarget"}));
    EXPECT_EQ(manager->getReferenceCount(), 1u) << "the node released its manager";
    manager->release();
}

// The Director owns the shared manager and drives it from its scheduler before every
// other per-frame update.
class DirectorActionTest : public ::testing::Test
{
protected:
    // The view and the scene are released once the Director holds them, which leaves the Director
    // as their owner. The loop at the end makes the scene the running one, so a node that a test
    // adds enters at once and its actions are not paused.
    void SetUp() override
    {
        // A Director that another test ended has unscheduled its manager: start afresh.
        ax::Director::destroyInstance();
        director = ax::Director::getInstance();
        view = new vorn::test::HeadlessView(&viewRecord);
        view->setFrameSize(960, 640);
        director->setGLView(view);
        view->release();
        scene = new ax::Scene();
        scene->init();
        director->runWithScene(scene);
        scene->release();
        director->mainLoop(0.1f);
    }
    void TearDown() override
    {
        // end only asks for the shutdown; the loop after it carries it out.
        director->end();
        director->mainLoop(0.1f);
        ax::Director::destroyInstance();
    }

    ax::Director* director = nullptr;
    vorn::test::HeadlessView* view = nullptr;
    // The view is given this record's address, so it is a member and outlives the view, which goes
    // in TearDown.
    vorn::test::HeadlessViewRecord viewRecord;
    ax::Scene* scene = nullptr;
    Journal journal;
};

TEST_F(DirectorActionTest, ActionsStepBeforeEveryOtherUpdate)
{
    // Its address is only the key under which the update is registered and later unscheduled. At
    // priority INT_MIN + 1 just an update at INT_MIN can come before it, so the action stepping
    // first shows where the manager runs.
    int earliest = 0;
    director->getScheduler()->registerUpdate([this](float) { journal.push_back("update"); }, &earliest,
                                             INT_MIN + 1, false);
    Owned<ax::Node> node = newNode();
    scene->addChild(node.get());
    node->runAction(makeAction(&journal, "action"));
    director->mainLoop(0.1f);
    EXPECT_EQ(journal, (Journal{"action:step", "update"}));
    // The callback captures the fixture and its key is a local, so it must be gone before the test
    // returns.
    director->getScheduler()->unscheduleUpdate(&earliest);
    node->stopAllActions();
}

TEST_F(DirectorActionTest, NodeTakenOutOfTheSceneIsDestroyedAtItsNextStep)
{
    bool destroyed = false;
    struct DyingNode : ax::Node
    {
        explicit DyingNode(bool* flag) : flag(flag) {}
        ~DyingNode() override { *flag = true; }
        bool* flag;
    };
    auto* node = new DyingNode(&destroyed);
    scene->addChild(node);
    // From here the scene alone holds the node, until runAction makes the manager a second holder.
    node->release();
    ScriptedAction* action = makeAction(&journal, "action");
    // Keeps the action readable after the pool and the manager have let go of it.
    action->retain();
    node->runAction(action);
    director->mainLoop(0.1f);

    // Taken out without cleanup: its actions stay, and only the manager holds it.
    node->removeFromParentAndCleanup(false);
    EXPECT_FALSE(destroyed);
    director->mainLoop(0.1f);
    EXPECT_TRUE(destroyed);
    // The manager drops the action without calling stop on it, and the one reference left is the
    // test's own.
    EXPECT_EQ(action->stops, 0);
    EXPECT_EQ(action->getReferenceCount(), 1u);
    action->release();
}

TEST_F(DirectorActionTest, ReplacedManagerIsTheOneTheSchedulerDrives)
{
    auto* replacement = new ax::ActionManager();
    director->setActionManager(replacement);
    replacement->release();
    EXPECT_EQ(director->getActionManager(), replacement);

    // Made after the swap, so that it takes the replacement as its manager.
    Owned<ax::Node> node = newNode();
    ASSERT_EQ(node->getActionManager(), replacement);
    scene->addChild(node.get());
    ScriptedAction* action = makeAction(&journal, "action");
    node->runAction(action);
    director->mainLoop(0.1f);
    EXPECT_EQ(action->steps, 1);
    node->stopAllActions();
}

TEST_F(DirectorActionTest, RestartSchedulesTheManagerAgain)
{
    // The restart is carried out by the next loop. The scene from SetUp is not used after it, so a
    // new one is run before the node is added.
    director->restart();
    director->mainLoop(0.1f);
    scene = new ax::Scene();
    scene->init();
    director->runWithScene(scene);
    scene->release();
    director->mainLoop(0.1f);

    Owned<ax::Node> node = newNode();
    scene->addChild(node.get());
    ScriptedAction* action = makeAction(&journal, "action");
    node->runAction(action);
    director->mainLoop(0.1f);
    EXPECT_EQ(action->steps, 1);
    node->stopAllActions();
}

} // namespace

namespace
{

// The node and the manager hold each other while the node runs actions; destroying the
// Director without end must still let both go.
TEST(DirectorActionShutdown, DestroyingWithoutEndLetsGoOfNodesWithActions)
{
    // Starts from a fresh Director, as the fixture above does, so that its manager is scheduled.
    ax::Director::destroyInstance();
    ax::Director* director = ax::Director::getInstance();
    auto* view = new vorn::test::HeadlessView();
    view->setFrameSize(960, 640);
    director->setGLView(view);
    view->release();
    auto* scene = new ax::Scene();
    scene->init();
    director->runWithScene(scene);
    scene->release();
    director->mainLoop(0.1f);

    bool destroyed = false;
    struct DyingNode : ax::Node
    {
        explicit DyingNode(bool* flag) : flag(flag) {}
        ~DyingNode() override { *flag = true; }
        bool* flag;
    };
    auto* node = new DyingNode(&destroyed);
    scene->addChild(node);
    node->release();
    ScriptedAction* action = ScriptedAction::make(nullptr, "action");
    node->runAction(action);
    director->mainLoop(0.1f);
    EXPECT_EQ(action->steps, 1);
    // The action is not autoreleased, so this leaves the manager as its holder, and the manager in
    // turn holds the node.
    action->release();

    ax::Director::destroyInstance();
    EXPECT_TRUE(destroyed);
}

} // namespace
