#include "engine/2d/ParticleBatchNode.h"

#include "engine/2d/ParticleSystemQuad.h"
#include "engine/renderer/QuadCommand.h"
#include "engine/renderer/TextureAtlas.h"
#include "tests/engine/2d/NodeTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using vorn::test::Owned;

Owned<ax::ParticleBatchNode> newBatch(int capacity)
{
    Owned<ax::ParticleBatchNode> batch(new ax::ParticleBatchNode());
    EXPECT_TRUE(batch->initWithTexture(nullptr, capacity));
    return batch;
}

// A stand-alone system whose quads carry a marker in every vertex's z (the particles never
// write z), so that a block can be followed through the atlas.
ax::ParticleSystemQuad* markedSystem(int total, float marker)
{
    auto* system = ax::ParticleSystemQuad::createWithTotalParticles(total);
    auto* quads = const_cast<ax::PosColorTexQuad*>(system->getQuads());
    for (int q = 0; q < total; ++q)
        for (auto& v : quads[q].vertices)
            v.position.z = marker;
    return system;
}

// The markers of the atlas quads in use, one a quad.
std::vector<float> atlasMarkers(ax::ParticleBatchNode* batch)
{
    ax::TextureAtlas* atlas = batch->getTextureAtlas();
    std::vector<float> markers;
    for (int q = 0; q < atlas->getTotalQuads(); ++q)
        markers.push_back(atlas->getQuads()[q].vertices[0].position.z);
    return markers;
}

std::vector<float> blocks(std::initializer_list<std::pair<int, float>> runs)
{
    std::vector<float> markers;
    for (const auto& [count, marker] : runs)
        markers.insert(markers.end(), static_cast<size_t>(count), marker);
    return markers;
}

TEST(ParticleBatchNode, ChildrenTakeBlocksInZOrder)
{
    auto batch = newBatch(4);
    auto* ten = markedSystem(10, 1.0f);
    auto* twenty = markedSystem(20, 2.0f);
    auto* five = markedSystem(5, 3.0f);
    batch->addChild(ten, 0, 1);
    batch->addChild(twenty, 0, 2);
    batch->addChild(five, -1, 3);

    const auto& children = batch->getChildren();
    ASSERT_EQ(children.size(), 3u);
    EXPECT_EQ(children[0], five);
    EXPECT_EQ(children[1], ten);
    EXPECT_EQ(children[2], twenty);
    EXPECT_EQ(five->getAtlasIndex(), 0);
    EXPECT_EQ(ten->getAtlasIndex(), 5);
    EXPECT_EQ(twenty->getAtlasIndex(), 15);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 35);
    EXPECT_GE(batch->getTextureAtlas()->getCapacity(), 35);
    EXPECT_EQ(atlasMarkers(batch.get()), blocks({{5, 3.0f}, {10, 1.0f}, {20, 2.0f}}));
    for (auto* system : {ten, twenty, five})
    {
        EXPECT_EQ(system->getBatchNode(), batch.get());
        EXPECT_EQ(system->getQuads(), nullptr) << "a batched system keeps no quads of its own";
        EXPECT_EQ(system->getParent(), batch.get());
    }
    // A sort of the children, as a visit of the node tree would do, keeps the list.
    batch->sortAllChildren();
    EXPECT_EQ(batch->getChildren()[1], ten);

    // Removing the middle child moves the last one down.
    ten->retain();
    batch->removeChild(ten, true);
    EXPECT_EQ(twenty->getAtlasIndex(), 5);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 25);
    EXPECT_EQ(atlasMarkers(batch.get()), blocks({{5, 3.0f}, {20, 2.0f}}));
    EXPECT_EQ(ten->getBatchNode(), nullptr);
    EXPECT_EQ(ten->getParent(), nullptr);
    ASSERT_NE(ten->getQuads(), nullptr) << "leaving the batch gives the quads back";
    EXPECT_EQ(ten->getIndices()[6], 4);
    ten->release();

    // Reordering to the z it has changes nothing; a new z moves the block with the child.
    batch->reorderChild(five, -1);
    EXPECT_EQ(atlasMarkers(batch.get()), blocks({{5, 3.0f}, {20, 2.0f}}));
    batch->reorderChild(five, 4);
    EXPECT_EQ(batch->getChildren()[0], twenty);
    EXPECT_EQ(batch->getChildren()[1], five);
    EXPECT_EQ(five->getLocalZOrder(), 4);
    EXPECT_EQ(twenty->getAtlasIndex(), 0);
    EXPECT_EQ(five->getAtlasIndex(), 20);
    EXPECT_EQ(atlasMarkers(batch.get()), blocks({{20, 2.0f}, {5, 3.0f}}));

    batch->removeChildAtIndex(0, true);
    EXPECT_EQ(five->getAtlasIndex(), 0);
    EXPECT_EQ(atlasMarkers(batch.get()), blocks({{5, 3.0f}}));
    batch->removeAllChildrenWithCleanup(true);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
}

TEST(ParticleBatchNode, RefusedChildrenAndIndices)
{
    auto batch = newBatch(10);
    vorn::test::LogCapture log;
    auto node = vorn::test::newNode();
    batch->addChild(node.get(), 0, 7);
    EXPECT_EQ(batch->getChildrenCount(), 0u);
    EXPECT_EQ(node->getParent(), nullptr);
    EXPECT_TRUE(log.contains("a particle batch takes only particle systems"));

    auto* system = markedSystem(3, 1.0f);
    log.clear();
    EXPECT_FALSE(batch->insertChild(system, 1));
    EXPECT_TRUE(log.contains("index 1 is outside the 0 quads in use"));
    EXPECT_FALSE(batch->insertChild(system, -1));
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 0);
    batch->removeChildAtIndex(5, true);
    EXPECT_TRUE(log.contains("no child at 5 of 0"));
    batch->disableParticle(-1);
    batch->disableParticle(1 << 20);

    // A batched system's size is its block's size.
    batch->addChild(system);
    log.clear();
    system->setTotalParticles(8);
    EXPECT_EQ(system->getTotalParticles(), 3);
    EXPECT_TRUE(log.contains("setTotalParticles: 8 refused while in a batch"));
    EXPECT_FALSE(system->initWithTotalParticles(9));
    EXPECT_TRUE(log.contains("initWithTotalParticles: 9 refused while in a batch"));
    EXPECT_EQ(system->getTotalParticles(), 3);
    // The same size starts over in place and keeps no quads of its own.
    EXPECT_TRUE(system->initWithTotalParticles(3));
    EXPECT_EQ(system->getQuads(), nullptr);
    EXPECT_EQ(batch->getTextureAtlas()->getTotalQuads(), 3);
}

// A child whose block can never fit (more quads than an atlas may hold) is refused: it stays
// stand-alone and the others keep their quads.
TEST(ParticleBatchNode, ChildThatCannotFitIsRefused)
{
    auto batch = newBatch(2);
    auto* small = markedSystem(2, 5.0f);
    batch->addChild(small, 0, 1);
    auto* huge = new ax::ParticleSystem();
    ASSERT_TRUE(huge->initWithTotalParticles(4));
    huge->setTotalParticles(ax::TextureAtlas::MAX_CAPACITY);
    huge->autorelease();

    vorn::test::LogCapture log;
    batch->addChild(huge, 1, 2);
    EXPECT_TRUE(log.contains("axon: WARNING: Not enough memory to resize the atlas"));
    EXPECT_EQ(batch->getChildrenCount(), 1u);
    EXPECT_EQ(huge->getParent(), nullptr);
    EXPECT_EQ(huge->getBatchNode(), nullptr);
    EXPECT_EQ(batch->getTextureAtlas()->getCapacity(), 2);
    EXPECT_EQ(atlasMarkers(batch.get()), blocks({{2, 5.0f}}));
}

// Particles write into their own block; the step blanks the quads of the particles it retires.
TEST(ParticleBatchNode, ParticlesWriteTheirBlockAndDeadOnesGoBlank)
{
    auto batch = newBatch(1);
    batch->addChild(markedSystem(2, 9.0f));
    auto* system = markedSystem(4, 1.0f);
    system->setPositionType(ax::ParticleSystem::PositionType::Grouped);
    system->setPosition(ax::Vec2(100.0f, 50.0f));
    system->setLife(1.0f);
    system->setDuration(-1.0f);
    system->setStartSize(10.0f);
    system->setEndSize(-1.0f);
    batch->addChild(system, 1);
    ASSERT_EQ(system->getAtlasIndex(), 2);
    ax::TextureAtlas* atlas = batch->getTextureAtlas();
    auto quadX = [&](int q) { return atlas->getQuads()[q].vertices[1].position.x; };

    // The batch draws in its own space: the quads carry the node position.
    system->addParticles(1);
    system->update(0.5f);
    EXPECT_FLOAT_EQ(quadX(2), 95.0f);
    system->addParticles(1);
    system->update(0.0f);
    EXPECT_FLOAT_EQ(quadX(3), 95.0f);

    // Slot 0 dies with slot 1 alive: the survivor moves into slot 0 and keeps its quad (3);
    // the dead one's quad (2) goes blank.
    system->update(0.6f);
    ASSERT_EQ(system->getParticleCount(), 1);
    EXPECT_EQ(system->getParticleData().quadIndex[0], 1);
    EXPECT_EQ(system->getParticleData().quadIndex[1], 0);
    EXPECT_FLOAT_EQ(quadX(2), 0.0f);
    EXPECT_FLOAT_EQ(quadX(3), 95.0f);

    // Dead particles dropped from the end go blank as well.
    system->addParticles(2);
    system->update(0.0f);
    for (int q = 2; q < 5; ++q)
        EXPECT_FLOAT_EQ(quadX(q), 95.0f) << q;
    system->resetSystem();
    system->update(0.0f);
    EXPECT_EQ(system->getParticleCount(), 0);
    for (int q = 2; q < 6; ++q)
        EXPECT_FLOAT_EQ(quadX(q), 0.0f) << q;
    // The neighbour's block is untouched.
    EXPECT_FLOAT_EQ(atlas->getQuads()[1].vertices[0].position.z, 9.0f);
}

// In a batch the quads are in the batch's space: the node position is added to what the
// system would draw in its own space.
TEST(ParticleBatchNode, PositionTypesAfterTheEmitterMoves)
{
    using PT = ax::ParticleSystem::PositionType;
    struct Case
    {
        PT type;
        float x; // where the particle born at the emitter is drawn after it moved 20 right
    };
    for (const Case& c : {Case{PT::Free, 100.0f}, Case{PT::Relative, 100.0f}, Case{PT::Grouped, 120.0f}})
    {
        auto batch = newBatch(1);
        auto* system = markedSystem(1, 0.0f);
        system->setLife(10.0f);
        system->setDuration(-1.0f);
        system->setPositionType(c.type);
        system->setPosition(ax::Vec2(100.0f, 50.0f));
        batch->addChild(system);
        system->addParticles(1);
        system->setPosition(ax::Vec2(120.0f, 50.0f));
        system->update(0.0f);
        const auto& v = batch->getTextureAtlas()->getQuads()[0].vertices;
        EXPECT_FLOAT_EQ(v[0].position.x, c.x) << static_cast<int>(c.type);
        EXPECT_FLOAT_EQ(v[0].position.y, 50.0f) << static_cast<int>(c.type);
    }
}

TEST(ParticleBatchNode, AtlasThatCannotGrowKeepsTheOtherChildren)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the limit leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_PARTICLE_BATCH_CHILD=1", "ParticleBatchNodeChild.AtlasAllocationFails");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

TEST(ParticleBatchNodeChild, AtlasAllocationFails)
{
    if (std::getenv("VORN_PARTICLE_BATCH_CHILD") == nullptr)
        GTEST_SKIP() << "runs in the child process of AtlasThatCannotGrowKeepsTheOtherChildren";
    auto batch = newBatch(4);
    auto* small = markedSystem(4, 7.0f);
    small->setLife(10.0f);
    small->setDuration(-1.0f);
    small->setPositionType(ax::ParticleSystem::PositionType::Grouped);
    batch->addChild(small);
    // Its block needs about 450 MB of quads and indices.
    auto* large = new ax::ParticleSystem();
    ASSERT_TRUE(large->initWithTotalParticles(4));
    large->setTotalParticles(1 << 22);
    large->autorelease();
    ASSERT_TRUE(vorn::test::capAddressSpace(8u << 20));

    vorn::test::LogCapture log;
    batch->addChild(large, 1);
    EXPECT_TRUE(log.contains("axon: WARNING: Not enough memory to resize the atlas"));
    EXPECT_EQ(large->getParent(), nullptr);
    EXPECT_EQ(large->getBatchNode(), nullptr);
    ASSERT_EQ(batch->getTextureAtlas()->getCapacity(), 4);
    EXPECT_EQ(atlasMarkers(batch.get()), blocks({{4, 7.0f}}));
    // The child already there goes on writing its block.
    small->addParticles(2);
    small->update(0.1f);
    EXPECT_EQ(small->getParticleCount(), 2);
}

} // namespace
