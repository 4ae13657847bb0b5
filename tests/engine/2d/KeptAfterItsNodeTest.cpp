// Objects a script may keep after the node they work on has gone: an action and the actions it
// wraps, a component, a particle system placed in a batch. Every getter answers null and every
// further step runs on nothing (the sanitizer builds catch a read of the freed node).
#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionEase.h"
#include "engine/2d/ActionInstant.h"
#include "engine/2d/ActionManager.h"
#include "engine/2d/ActionTransform.h"
#include "engine/2d/ActionTween.h"
#include "engine/2d/Component.h"
#include "engine/2d/Node.h"
#include "engine/2d/ParticleBatchNode.h"
#include "engine/2d/ParticleSystemQuad.h"
#include "engine/2d/Sprite.h"
#include "engine/ui/LayoutComponent.h"
#include "tests/engine/2d/NodeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

namespace
{

using vorn::test::Owned;

// An action, the actions it wraps (which must lose the node as well) and the node to run it on.
struct KeptAction
{
    const char* name;
    std::function<ax::Action*(std::vector<ax::Action*>& inner)> make;
    std::function<ax::Node*()> node = [] { return new ax::Node(); };
};

// Test lists show a case by its name: printed as bytes, its pointers would rename it each build.
void PrintTo(const KeptAction& kept, std::ostream* out)
{
    *out << kept.name;
}

ax::MoveBy* moveBy(float duration)
{
    return ax::MoveBy::create(duration, ax::Vec3(10.0f, 5.0f, 0.0f));
}

const KeptAction kKeptActions[] = {
    {"MoveBy", [](auto&) { return moveBy(1.0f); }},
    {"a sequence that starts its second action after the node has gone",
     [](auto& inner)
     {
         auto* first = moveBy(0.2f);
         auto* second = ax::ScaleTo::create(1.0f, 2.0f);
         inner = {first, second};
         return ax::Sequence::createWithTwoActions(first, second);
     }},
    {"Spawn",
     [](auto& inner)
     {
         auto* one = moveBy(1.0f);
         auto* two = ax::RotateBy::create(1.0f, 90.0f);
         inner = {one, two};
         return ax::Spawn::createWithTwoActions(one, two);
     }},
    {"Repeat",
     [](auto& inner)
     {
         auto* move = moveBy(0.2f);
         inner = {move};
         return ax::Repeat::create(move, 3);
     }},
    {"RepeatForever",
     [](auto& inner)
     {
         auto* turn = ax::RotateBy::create(0.2f, 45.0f);
         inner = {turn};
         return ax::RepeatForever::create(turn);
     }},
    {"Speed",
     [](auto& inner)
     {
         auto* move = moveBy(1.0f);
         inner = {move};
         return ax::Speed::create(move, 2.0f);
     }},
    {"EaseIn",
     [](auto& inner)
     {
         auto* move = moveBy(1.0f);
         inner = {move};
         return ax::EaseIn::create(move, 2.0f);
     }},
    {"a node function",
     [](auto&)
     {
         // Reads the node it is given: a gone one would be a read of freed memory.
         return ax::CallFuncN::create(
             [](ax::Node* node)
             {
                 if (node)
                     node->setTag(node->getTag() + 1);
             });
     }},
    {"ActionTween", [](auto&) { return ax::ActionTween::create(1.0f, "width", 0.0f, 10.0f); }},
    {"FlipX on a sprite", [](auto&) { return ax::FlipX::create(true); }, [] { return new ax::Sprite(); }},
};

class KeptAfterItsNode : public ::testing::TestWithParam<KeptAction>
{
};

// Run by the node's manager, the action and its inner actions are kept by the test; the node
// leaves with cleanup, which drops its actions unstopped, and goes; then the getters and
// further steps, as a script holding the action could call them.
TEST_P(KeptAfterItsNode, AnActionLosesItsNodeWithTheActionsItWraps)
{
    const KeptAction& kept = GetParam();
    vorn::test::LogCapture log;
    Owned<ax::ActionManager> manager(new ax::ActionManager());
    std::vector<ax::Action*> inner;
    ax::Action* action = kept.make(inner);
    ASSERT_NE(action, nullptr);
    action->retain();
    for (ax::Action* each : inner)
        each->retain();

    ax::Node* node = kept.node();
    node->setActionManager(manager.get());
    manager->addAction(action, node, false);
    manager->update(0.05f);
    manager->update(0.05f);
    ASSERT_EQ(action->getTarget(), action->isDone() ? nullptr : node);
    ASSERT_EQ(action->getOriginalTarget(), node);

    node->cleanup();
    node->release();
    EXPECT_EQ(action->getTarget(), nullptr);
    EXPECT_EQ(action->getOriginalTarget(), nullptr);
    for (ax::Action* each : inner)
    {
        EXPECT_EQ(each->getTarget(), nullptr);
        EXPECT_EQ(each->getOriginalTarget(), nullptr);
    }
    for (int frame = 0; frame < 8; ++frame)
        action->step(0.1f);
    action->update(1.0f);
    action->stop();
    manager->update(0.1f);
    EXPECT_EQ(manager->getNumberOfRunningActions(), 0u);

    for (ax::Action* each : inner)
        each->release();
    action->release();
}

// Started by hand on a node no manager knows, the action loses it the same way.
TEST_P(KeptAfterItsNode, AnActionStartedByHandLosesItsNode)
{
    const KeptAction& kept = GetParam();
    vorn::test::LogCapture log;
    std::vector<ax::Action*> inner;
    ax::Action* action = kept.make(inner);
    ASSERT_NE(action, nullptr);
    action->retain();

    ax::Node* node = kept.node();
    action->startWithTarget(node);
    action->step(0.0f);
    node->release();
    EXPECT_EQ(action->getTarget(), nullptr);
    EXPECT_EQ(action->getOriginalTarget(), nullptr);
    for (int frame = 0; frame < 8; ++frame)
        action->step(0.1f);
    action->step(std::numeric_limits<float>::quiet_NaN());
    action->step(std::numeric_limits<float>::infinity());
    action->setTarget(nullptr);
    action->startWithTarget(nullptr);
    action->step(0.1f);
    action->release();
}

INSTANTIATE_TEST_SUITE_P(EachKind, KeptAfterItsNode, ::testing::ValuesIn(kKeptActions),
                         [](const auto& info)
                         {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c)))
                                     name += *c;
                             return name;
                         });

TEST(KeptAfterItsOwner, AComponentLinkedByHandLosesItsOwner)
{
    Owned<ax::Component> component(ax::Component::create());
    component->retain();
    Owned<ax::ui::LayoutComponent> layout(ax::ui::LayoutComponent::create());
    layout->retain();
    ax::Node* parent = new ax::Node();
    ax::Node* node = new ax::Node();
    parent->addChild(node);
    component->setOwner(node);
    layout->setOwner(node);
    ASSERT_EQ(component->getOwner(), node);

    parent->removeChild(node);
    node->release();
    EXPECT_EQ(component->getOwner(), nullptr);
    EXPECT_EQ(layout->getOwner(), nullptr);
    layout->setPercentWidthEnabled(true);
    layout->setPositionPercentX(0.5f);
    layout->setAnchorPosition(ax::Vec2(0.5f, 0.5f));
    layout->refreshLayout();
    component->update(0.1f);
    parent->release();
}

// A system placed in a batch without being its child: the batch goes, the system draws on its
// own again with quads of its own.
TEST(KeptAfterItsBatch, ASystemLinkedByHandToABatchThatGoesTakesQuadsOfItsOwn)
{
    vorn::test::LogCapture log;
    auto* batch = new ax::ParticleBatchNode();
    ASSERT_TRUE(batch->initWithTexture(nullptr, 8));
    Owned<ax::ParticleSystemQuad> system(ax::ParticleSystemQuad::createWithTotalParticles(4));
    system->retain();
    system->setLife(5.0f);
    system->setDuration(-1.0f);
    system->setStartSize(10.0f);
    system->setEndSize(-1.0f);
    system->setBatchNode(batch);
    ASSERT_EQ(system->getBatchNode(), batch);
    ASSERT_EQ(system->getQuads(), nullptr);
    system->addParticles(2);
    system->update(0.1f);

    batch->release();
    EXPECT_EQ(system->getBatchNode(), nullptr);
    system->update(0.1f);
    ASSERT_NE(system->getQuads(), nullptr);
    EXPECT_FLOAT_EQ(
        system->getQuads()[0].vertices[2].position.x - system->getQuads()[0].vertices[0].position.x, 10.0f);
    EXPECT_TRUE(log.contains("the batch this system drew into has gone; it draws on its own")) << log.text();
    system->draw(nullptr, ax::Mat4(), 0);
    system->update(0.1f);
}

} // namespace
