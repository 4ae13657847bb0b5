/*
 * Checks the vertices, colours and indices a stand-alone quad system produces, and how its arrays
 * behave when it is resized, refused or out of memory. The drawing tests share a path: set the
 * properties, give birth with addParticles, then call update, which writes the quads. A step of 0
 * refreshes the quads without ageing anything. Running out of memory is tried in a child process,
 * because the limit on address space applies to a whole process.
 */
#include "engine/2d/ParticleSystemQuad.h"

#include "engine/base/VertexBatch.h"
#include "tests/engine/2d/NodeTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace
{

using vorn::test::Owned;
using PositionType = ax::ParticleSystem::PositionType;

// The life of ten seconds outlasts the short steps taken here, so particles don't die of age
// during a test. It also sets the emission rate that the resize test expects.
Owned<ax::ParticleSystemQuad> quadSystem(int total)
{
    Owned<ax::ParticleSystemQuad> system(new ax::ParticleSystemQuad());
    EXPECT_TRUE(system->initWithTotalParticles(total));
    system->setLife(10.0f);
    system->setDuration(-1.0f);
    return system;
}

TEST(ParticleSystemQuad, IndicesNameTwoTrianglesAQuad)
{
    auto system = quadSystem(2);
    // Quad q owns vertices 4q to 4q + 3 and six indices. Its second triangle, 3, 2, 1, shares the
    // edge between 1 and 2 with the first; quad 1 repeats the pattern from 4.
    const std::array<uint16_t, 12> expected = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5};
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(system->getIndices()[i], expected[i]) << i;
    EXPECT_EQ(system->getDescription(), "<ParticleSystemQuad | Tag = -1, Total Particles = 2>");
}

TEST(ParticleSystemQuad, RotatedQuadAndPremultipliedColour)
{
    auto system = quadSystem(1);
    system->setPositionType(PositionType::Grouped);
    system->setSourcePosition(ax::Vec2(100.0f, 50.0f));
    system->setStartSize(10.0f);
    system->setEndSize(-1.0f);
    system->setStartSpin(90.0f);
    system->setEndSpin(90.0f);
    system->setStartColor(ax::Color4F(1.0f, 0.5f, 0.0f, 0.5f));
    system->setEndColor(ax::Color4F(1.0f, 0.5f, 0.0f, 0.5f));
    system->setOpacityModifyRGB(true);
    system->addParticles(1);
    // Birth alone doesn't fill the quads the test reads; this step writes them while leaving the
    // age at 0.
    system->update(0.0f);
    const ax::PosColorTexVertex* v = system->getQuads()[0].vertices;
    // Vertices run top-left, bottom-left, top-right, bottom-right.
    EXPECT_NEAR(v[1].position.x, 95.0f, 1e-4f);
    EXPECT_NEAR(v[1].position.y, 55.0f, 1e-4f);
    EXPECT_NEAR(v[2].position.x, 105.0f, 1e-4f);
    EXPECT_NEAR(v[2].position.y, 45.0f, 1e-4f);
    for (int k = 0; k < 4; ++k)
    {
        // Colour is multiplied by the opacity of 0.5 and the fraction cut off: red 1 x 0.5 x 255 =
        // 127.5 gives 127, and green 0.5 x 0.5 x 255 = 63.75 gives 63.
        EXPECT_EQ(v[k].color.r, 127);
        EXPECT_EQ(v[k].color.g, 63);
        EXPECT_EQ(v[k].color.b, 0);
        EXPECT_EQ(v[k].color.a, 127);
    }
}

TEST(ParticleSystemQuad, FadeThatJustStartedIsTransparent)
{
    auto system = quadSystem(1);
    system->setStartColor(ax::Color4F(1.0f, 1.0f, 1.0f, 1.0f));
    system->setEndColor(ax::Color4F(1.0f, 1.0f, 1.0f, 1.0f));
    system->setSpawnFadeIn(0.5f);
    system->addParticles(1);
    system->update(0.0f);
    EXPECT_EQ(system->getQuads()[0].vertices[0].color.a, 0);
    // Without setOpacityModifyRGB the fade touches alpha alone, so red stays full on an invisible
    // particle.
    EXPECT_EQ(system->getQuads()[0].vertices[0].color.r, 255);
    system->update(0.25f);
    // Half of the 0.5 second fade has passed: 0.5 x 255 = 127.5, cut to 127.
    EXPECT_EQ(system->getQuads()[0].vertices[0].color.a, 127);
}

TEST(ParticleSystemQuad, PositionTypesAfterTheEmitterMoves)
{
    struct Case
    {
        PositionType type;
        float expectedX;
    };
    // Born at the emitter placed at x 20; the emitter then moves to x 50 inside a parent at
    // x 100. Free particles stay in the world, Relative ones stay in the parent, Grouped
    // ones move with the node (their node-space x stays 0).
    const Case cases[] = {
        {PositionType::Free, -30.0f}, {PositionType::Relative, -30.0f}, {PositionType::Grouped, 0.0f}};
    for (const Case& c : cases)
    {
        auto parent = vorn::test::newNode();
        parent->setPosition(ax::Vec2(100.0f, 0.0f));
        auto system = quadSystem(1);
        parent->addChild(system.get());
        system->setPositionType(c.type);
        system->setPosition(ax::Vec2(20.0f, 0.0f));
        // The birth has to come between the two moves, as it fixes the place that Free and
        // Relative particles keep.
        system->addParticles(1);
        system->setPosition(ax::Vec2(50.0f, 0.0f));
        system->update(0.0f);
        const ax::PosColorTexVertex* v = system->getQuads()[0].vertices;
        EXPECT_NEAR(v[0].position.x, c.expectedX, 1e-3f) << static_cast<int>(c.type);
        system->removeFromParent();
    }
}

TEST(ParticleSystemQuad, TotalParticlesShrinksInPlaceAndGrowsWithNewArrays)
{
    auto system = quadSystem(8);
    system->addParticles(5);
    const ax::PosColorTexQuad* quads = system->getQuads();
    system->setTotalParticles(4);
    // Shrinking reuses the arrays: the pointer is the same and room for 8 remains, although only 4
    // may live.
    EXPECT_EQ(system->getQuads(), quads);
    EXPECT_EQ(system->getTotalParticles(), 4);
    EXPECT_EQ(system->getAllocatedParticles(), 8);
    // The rate follows the new total: 4 particles over a life of 10 seconds is 0.4 a second.
    EXPECT_FLOAT_EQ(system->getEmissionRate(), 0.4f);
    system->update(0.0f);
    EXPECT_EQ(system->getParticleCount(), 0) << "the restart kills every live particle";

    // Switched on before growing, to show that the setting survives the change of arrays.
    system->useHSV(true);
    system->setTotalParticles(20);
    EXPECT_EQ(system->getAllocatedParticles(), 20);
    EXPECT_EQ(system->getParticleData().getMaxCount(), 20);
    EXPECT_TRUE(system->isHSV());
    // The fourth index of the last quad is its vertex 3: 19 x 4 + 3 = 79. The added quads thus
    // have their indices filled in as well.
    EXPECT_EQ(system->getIndices()[19 * 6 + 3], 79);
    system->addParticles(20);
    EXPECT_EQ(system->getParticleCount(), 20);
    system->update(0.1f);
}

// Expected bytes from Python's colorsys: (1, 0.5, 0.25) is hue 20; shifted by 90 with
// saturation 0.5 and value 0.8 it is hsv_to_rgb(110 / 360, 0.5, 0.8) = (0.4667, 0.8, 0.4).
TEST(ParticleSystemQuad, HsvShiftMatchesColorsys)
{
    auto system = quadSystem(1);
    system->setStartColor(ax::Color4F(1.0f, 0.5f, 0.25f, 1.0f));
    system->setEndColor(ax::Color4F(1.0f, 0.5f, 0.25f, 1.0f));
    // The hue is a shift, but the saturation replaces the colour's own 0.75. Multiplying the two
    // would give 0.375 and a blue near 128 instead of 102.
    system->setHSV(ax::HSV(90.0f, 0.5f, 0.8f, 1.0f));
    system->useHSV(true);
    system->addParticles(1);
    system->update(0.0f);
    const ax::Color4B c = system->getQuads()[0].vertices[2].color;
    EXPECT_NEAR(c.r, 118, 1);
    EXPECT_NEAR(c.g, 204, 1);
    EXPECT_NEAR(c.b, 102, 1);
    EXPECT_EQ(c.a, 255);
}

TEST(ParticleSystemQuad, OnStageSystemsAreListed)
{
    auto system = quadSystem(1);
    auto& all = ax::ParticleSystem::getAllParticleSystems();
    system->onEnter();
    ASSERT_EQ(std::count(all.begin(), all.end(), system.get()), 1);
    // Being listed holds a reference of its own, taken in onEnter and given back in onExit, so the
    // two calls must be paired.
    EXPECT_EQ(system->getReferenceCount(), 2u);
    system->onExit();
    EXPECT_EQ(std::count(all.begin(), all.end(), system.get()), 0);
    EXPECT_EQ(system->getReferenceCount(), 1u);
}

TEST(ParticleSystemQuad, BadSizesFailTheFactory)
{
    EXPECT_EQ(ax::ParticleSystemQuad::createWithTotalParticles(-3), nullptr);
    // Zero is a valid size, unlike a negative one: the system exists but has no room, so adding
    // five leaves none.
    auto* system = ax::ParticleSystemQuad::createWithTotalParticles(0);
    ASSERT_NE(system, nullptr);
    system->addParticles(5);
    EXPECT_EQ(system->getParticleCount(), 0);

    // Growing past the particle limit is refused as creating past it is.
    vorn::test::LogCapture log;
    system->setTotalParticles(ax::ParticleSystem::kMaxParticles + 1);
    EXPECT_EQ(log.count("Particle system: 1000001 particles refused (at most 1000000)"), 1u) << log.text();
    EXPECT_EQ(system->getTotalParticles(), 0);
    EXPECT_EQ(system->getAllocatedParticles(), 0);
}

TEST(ParticleSystemQuad, FailedEnlargementKeepsTheOldSize)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the limit leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_PARTICLE_CHILD=1", "ParticleSystemQuadChild.AllocationsThatFail");
    EXPECT_EQ(child.status, 0) << child.output;
    // An exit status of 0 isn't enough, because a skipped test or a filter that matches nothing
    // also exits with 0. The line counting one passed test proves the child really ran it.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

TEST(ParticleSystemQuadChild, AllocationsThatFail)
{
    // In a normal run the variable is unset and the test skips, so the limit below doesn't starve
    // the tests that follow.
    if (std::getenv("VORN_PARTICLE_CHILD") == nullptr)
        GTEST_SKIP() << "runs in the child process of FailedEnlargementKeepsTheOldSize";
    auto system = quadSystem(8);
    system->addParticles(3);
    const ax::PosColorTexQuad* quads = system->getQuads();
    ASSERT_TRUE(vorn::test::capAddressSpace(8u << 20));

    vorn::test::LogCapture log;
    // A million quads need 48 MB for the x, y and z of their vertices alone, far above the 8 MiB
    // allowed, so the allocation has to fail.
    system->setTotalParticles(ax::ParticleSystem::kMaxParticles);
    EXPECT_TRUE(log.contains("Particle system: not enough memory"));
    // A failed enlargement changes nothing: size, arrays and the three living particles are as
    // before, unlike a successful resize, which restarts the system.
    EXPECT_EQ(system->getTotalParticles(), 8);
    EXPECT_EQ(system->getAllocatedParticles(), 8);
    EXPECT_EQ(system->getQuads(), quads);
    EXPECT_EQ(system->getParticleCount(), 3);
    system->update(0.1f);
    system->addParticles(10);
    // The old arrays still work, and the request for ten more is cut at the total of 8.
    EXPECT_EQ(system->getParticleCount(), 8);

    // Cleared so that the message found below comes from the factory and not from the failed
    // resize.
    log.clear();
    EXPECT_EQ(ax::ParticleSystemQuad::createWithTotalParticles(ax::ParticleSystem::kMaxParticles), nullptr);
    EXPECT_TRUE(log.contains("Particle system: not enough memory"));
}

} // namespace
