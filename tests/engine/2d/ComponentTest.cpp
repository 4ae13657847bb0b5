/*
 * Checks how a node and its component container pass lifecycle calls and updates on to components.
 * A recording component writes each callback into a trace owned by the fixture, and the tests
 * compare that trace with the expected order. Nodes are not put in a scene: the tests call onEnter
 * and onExit themselves and advance the Director's scheduler by hand. That scheduler is shared
 * between tests, so a test that added components ends with cleanup on its node before the fixture
 * empties the pool.
 */
#include "engine/2d/Component.h"

#include "engine/2d/ComponentContainer.h"
#include "engine/2d/Node.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Records every call the container makes, tagged with the component's name.
class RecordingComponent : public ax::Component
{
public:
    // The trace is borrowed and must outlive the component. The fixture's member does, because
    // TearDown empties the pool before the fixture itself is destroyed.
    static RecordingComponent* create(const std::string& name, std::vector<std::string>* trace)
    {
        auto* component = new RecordingComponent();
        component->setName(name);
        component->_trace = trace;
        // Hands the reference from new to the pool, so the test's pointer stays usable after a
        // node has dropped the component.
        component->autorelease();
        return component;
    }

    void update(float delta) override
    {
        lastDelta = delta;
        note("update");
    }
    void onEnter() override { note("onEnter"); }
    void onExit() override { note("onExit"); }
    // The owner is read inside the callback, which lets the trace show that it is set before onAdd
    // and still set during onRemove.
    void onAdd() override { note(getOwner() != nullptr ? "onAdd(owned)" : "onAdd(unowned)"); }
    void onRemove() override { note(getOwner() != nullptr ? "onRemove(owned)" : "onRemove(unowned)"); }

    float lastDelta = 0.0f;

private:
    // Entries have the form name:event, such as "c:update". The pointer is set by create alone, so
    // a component made any other way must not receive a callback.
    void note(const std::string& what) { _trace->push_back(getName() + ":" + what); }
    std::vector<std::string>* _trace = nullptr;
};

class ComponentTest : public ::testing::Test
{
protected:
    void TearDown() override { ax::PoolManager::getInstance()->getCurrentPool()->clear(); }

    // Runs one scheduler tick, which reaches whatever is scheduled and not paused; a component
    // gets its update through its owner's.
    void step(float dt) { ax::Director::getInstance()->getScheduler()->update(dt); }

    std::vector<std::string> trace;
};

TEST_F(ComponentTest, CreateHasDefaults)
{
    ax::Component* component = ax::Component::create();
    ASSERT_NE(component, nullptr);
    EXPECT_EQ(component->getName(), "");
    EXPECT_EQ(component->getOwner(), nullptr);
    EXPECT_TRUE(component->isEnabled());
    // The base class accepts a null argument and reports success.
    EXPECT_TRUE(component->serialize(nullptr));
    component->setEnabled(false);
    EXPECT_FALSE(component->isEnabled());
}

TEST_F(ComponentTest, AddToIdleNodeGivesOnlyOnAddUntilItEnters)
{
    ax::Node* node = ax::Node::create();
    auto* component = RecordingComponent::create("c", &trace);
    // Compared as a difference, so the test depends only on the container taking exactly one
    // reference, not on the count create leaves.
    const auto countBefore = component->getReferenceCount();

    EXPECT_TRUE(node->addComponent(component));
    EXPECT_EQ(component->getOwner(), node);
    EXPECT_EQ(component->getReferenceCount(), countBefore + 1);
    EXPECT_EQ(node->getComponent("c"), component);
    EXPECT_EQ(trace, (std::vector<std::string>{"c:onAdd(owned)"}));

    // The update was scheduled paused: nothing runs before the node enters.
    step(0.5f);
    EXPECT_EQ(trace.size(), 1u);

    // Entering resumes the paused update and passes onEnter on to the component; onExit pauses it
    // again, so the second step of 0.25 adds no entry.
    node->onEnter();
    step(0.25f);
    node->onExit();
    step(0.25f);
    EXPECT_EQ(trace, (std::vector<std::string>{"c:onAdd(owned)", "c:onEnter", "c:update", "c:onExit"}));
    // The delta arrives unchanged, and the 0.5 of the paused step was not saved up.
    EXPECT_FLOAT_EQ(component->lastDelta, 0.25f);
    node->cleanup();
}

TEST_F(ComponentTest, AddToRunningNodeGivesOnAddThenOnEnter)
{
    ax::Node* node = ax::Node::create();
    node->onEnter();
    auto* component = RecordingComponent::create("c", &trace);
    EXPECT_TRUE(node->addComponent(component));
    EXPECT_EQ(trace, (std::vector<std::string>{"c:onAdd(owned)", "c:onEnter"}));

    // Removed while running: no onExit, owner cleared after onRemove.
    EXPECT_TRUE(node->removeComponent(component));
    EXPECT_EQ(trace.back(), "c:onRemove(owned)");
    EXPECT_EQ(component->getOwner(), nullptr);
    EXPECT_EQ(node->getComponent("c"), nullptr);
    node->onExit();
    node->cleanup();
}

TEST_F(ComponentTest, RefusedDuplicateStillSchedulesTheUpdate)
{
    ax::Node* node = ax::Node::create();
    node->onEnter();
    auto* first = RecordingComponent::create("same", &trace);
    auto* second = RecordingComponent::create("same", &trace);
    ASSERT_TRUE(node->addComponent(first));
    // Drops the update that the first add scheduled, so one that runs later can come only from the
    // refused add.
    node->unscheduleUpdate();
    const auto secondCount = second->getReferenceCount();
    trace.clear();

    EXPECT_FALSE(node->addComponent(second));
    // A refused component is neither retained nor given an owner, and it hears no callback.
    EXPECT_EQ(second->getReferenceCount(), secondCount);
    EXPECT_EQ(second->getOwner(), nullptr);
    EXPECT_EQ(node->getComponent("same"), first);
    EXPECT_TRUE(trace.empty());

    step(0.1f);
    // The entry comes from the first component, the one stored: the refused call had put the
    // node's update back on the scheduler. Both share a name, so the single entry is what shows
    // that the second was not updated.
    EXPECT_EQ(trace, (std::vector<std::string>{"same:update"}));
    node->onExit();
    node->cleanup();
}

TEST_F(ComponentTest, RemoveByAnotherObjectWithTheStoredNameRemovesTheStoredOne)
{
    ax::Node* node = ax::Node::create();
    auto* stored = RecordingComponent::create("shared", &trace);
    auto* lookalike = RecordingComponent::create("shared", &trace);
    ASSERT_TRUE(node->addComponent(stored));
    trace.clear();

    // Removal by pointer looks up the object's name and not its identity, so the stored component
    // goes although another was passed in. Callers must keep names unique if they mean one
    // particular object.
    EXPECT_TRUE(node->removeComponent(lookalike));
    EXPECT_EQ(trace, (std::vector<std::string>{"shared:onRemove(owned)"}));
    EXPECT_EQ(stored->getOwner(), nullptr);
    EXPECT_EQ(node->getComponent("shared"), nullptr);

    // The name is gone after the first removal, so both forms now report false.
    EXPECT_FALSE(node->removeComponent(lookalike));
    EXPECT_FALSE(node->removeComponent("shared"));
    node->cleanup();
}

TEST_F(ComponentTest, RemoveWithoutContainerFails)
{
    ax::Node* node = ax::Node::create();
    auto* component = RecordingComponent::create("x", &trace);
    // Nothing was ever added to this node, so removal by pointer or name reports false, lookup
    // gives null and removing all calls nothing.
    EXPECT_FALSE(node->removeComponent(component));
    EXPECT_FALSE(node->removeComponent("x"));
    EXPECT_EQ(node->getComponent("x"), nullptr);
    node->removeAllComponents();
    EXPECT_TRUE(trace.empty());
}

TEST_F(ComponentTest, RemoveAllStopsTheOwnersUpdateAndItsLuaHandler)
{
    class CountingNode : public ax::Node
    {
    public:
        void update(float delta) override
        {
            ++updates;
            // The base update is what passes the tick on to the components, so an override that
            // leaves it out would cut them off.
            Node::update(delta);
        }
        int updates = 0;
    };

    // The inherited create would build a plain Node, so the counting type is made with new and
    // given to the pool by hand.
    auto* node = new CountingNode();
    node->autorelease();
    node->onEnter();
    auto* a = RecordingComponent::create("a", &trace);
    auto* b = RecordingComponent::create("b", &trace);
    ASSERT_TRUE(node->addComponent(a));
    ASSERT_TRUE(node->addComponent(b));
    // Registers a script handler so that its reset to 0 below can be seen.
    node->scheduleUpdateWithPriorityLua(42, 0);
    step(0.1f);
    ASSERT_EQ(node->updates, 1);
    trace.clear();

    node->removeAllComponents();
    EXPECT_EQ(trace.size(), 2u);
    // Accepts either order of removal, because the container promises none.
    for (const auto& line : trace)
        EXPECT_TRUE(line == "a:onRemove(owned)" || line == "b:onRemove(owned)") << line;
    EXPECT_EQ(a->getOwner(), nullptr);
    EXPECT_EQ(b->getOwner(), nullptr);
    EXPECT_EQ(node->getComponent("a"), nullptr);
    EXPECT_EQ(node->getUpdateScriptHandler(), 0);

    step(0.1f);
    // The counter stays at 1: removing all components also unscheduled the node's own update, so a
    // node that still needs it must call scheduleUpdate again.
    EXPECT_EQ(node->updates, 1);

    // Without components, removing all of them changes nothing: the update stays.
    node->scheduleUpdate();
    node->removeAllComponents();
    step(0.1f);
    EXPECT_EQ(node->updates, 2);
    node->onExit();
    node->cleanup();
}

TEST_F(ComponentTest, DisabledComponentIsStillCalled)
{
    ax::Node* node = ax::Node::create();
    auto* component = RecordingComponent::create("off", &trace);
    // The enabled flag is only stored. Neither the node nor the container looks at it, so a
    // component that wants to rest while disabled has to test isEnabled itself.
    component->setEnabled(false);
    ASSERT_TRUE(node->addComponent(component));
    node->onEnter();
    step(0.1f);
    node->onExit();
    EXPECT_EQ(trace,
              (std::vector<std::string>{"off:onAdd(owned)", "off:onEnter", "off:update", "off:onExit"}));
    node->cleanup();
}

TEST_F(ComponentTest, ContainerVisitKeepsTheOwnerAliveAndToleratesRemovalDuringUpdate)
{
    // A component that removes its sibling from its update: the sibling is not updated
    // after it left, and nothing is freed under the walk.
    class Remover : public ax::Component
    {
    public:
        void update(float) override
        {
            ++updates;
            // Changes the container while it is being walked. The owner is set here because the
            // component is still stored when its update is called.
            getOwner()->removeComponent(victim);
        }
        std::string victim;
        int updates = 0;
    };

    ax::Node* node = ax::Node::create();
    auto* remover = new Remover();
    remover->setName("remover");
    remover->autorelease();
    auto* a = RecordingComponent::create("a", &trace);
    auto* b = RecordingComponent::create("b", &trace);
    ASSERT_TRUE(node->addComponent(remover));
    ASSERT_TRUE(node->addComponent(a));
    ASSERT_TRUE(node->addComponent(b));
    node->onEnter();
    trace.clear();

    // Whichever of a and b the walk reaches first or last, each is updated at most once,
    // and exactly the one still stored after the walk was removed not at all.
    remover->victim = "a";
    step(0.1f);
    EXPECT_EQ(remover->updates, 1);
    EXPECT_EQ(node->getComponent("a"), nullptr);
    // Whether a was updated before it left depends on the order of the walk, so the test makes no
    // claim about that; b must be updated once in either order.
    int updatesOfB = 0;
    for (const auto& line : trace)
    {
        EXPECT_NE(line, "a:onRemove(unowned)");
        if (line == "b:update")
            ++updatesOfB;
    }
    EXPECT_EQ(updatesOfB, 1);
    node->onExit();
    node->cleanup();
}

TEST_F(ComponentTest, ContainerRefusesNullAndStartsEmpty)
{
    ax::Node* node = ax::Node::create();
    // A container built directly for this test, apart from any that the node keeps, so its empty
    // state can be examined.
    ax::ComponentContainer container(node);
    EXPECT_TRUE(container.isEmpty());
    EXPECT_EQ(container.get(""), nullptr);
    EXPECT_FALSE(container.add(nullptr));
    // The cast names the pointer form of remove explicitly.
    EXPECT_FALSE(container.remove(static_cast<ax::Component*>(nullptr)));
    // Nothing stored: removeAll leaves the node's update alone and visit calls nothing.
    container.removeAll();
    container.visit(0.1f);
    EXPECT_TRUE(container.isEmpty());
}

} // namespace
