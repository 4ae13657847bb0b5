/*
 * Checks the ready-made particle effects and the default texture they share, inside a live GL and
 * Director fixture. One test shows that the texture is kept in the Director's texture cache and
 * handed out again as the same object. A table-driven test builds each listed effect through its
 * factory and compares its starting values. The last test steps two effects by hand with update,
 * without putting them on a stage, to see how many particles they release.
 */
#include "engine/2d/ParticleExamples.h"

#include "engine/base/Director.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "tests/support/DirectorGLFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

using Factor = ax::backend::BlendFactor;

class ParticleExamplesTest : public vorn::test::DirectorGLFixture
{
};

TEST_F(ParticleExamplesTest, DefaultTextureIsDecodedOnceIntoTheCache)
{
    ax::Texture2D* texture = ax::getDefaultParticleTexture();
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->getPixelsWide(), 32);
    EXPECT_EQ(texture->getPixelsHigh(), 32);
    // Finding the same pointer under the cache key shows that the cache holds the texture, so the
    // second call below can return it without decoding again.
    EXPECT_EQ(ax::Director::getInstance()->getTextureCache()->getTextureForKey("/__firePngData"), texture);
    EXPECT_EQ(ax::getDefaultParticleTexture(), texture);
}

TEST_F(ParticleExamplesTest, EveryEffectStartsWithItsValues)
{
    struct Case
    {
        const char* name;
        std::function<ax::ParticleSystemQuad*()> make;
        int count;
        // A duration of -1 marks an effect that emits without end; the explosion alone has a
        // finite one.
        float duration, speed, life, startSize, emissionRate;
        ax::Vec2 position;
        bool additive;
    };
    const float W = 64.0f;
    const float H = 64.0f;
    // Apart from explosion, rain and snow, the rate is count over life: flower gives 250 / 4 =
    // 62.5 a second. Explosion divides by its duration, 700 / 0.1 = 7000, and rain and snow have
    // fixed rates of 20 and 10. Positions assume a 64 by 64 window.
    const Case cases[] = {
        {"explosion",
         [] { return ax::ParticleExplosion::create(); },
         700,
         0.1f,
         70,
         5,
         15,
         7000,
         {W / 2, H / 2},
         false},
        {"fire",
         [] { return ax::ParticleFire::create(); },
         250,
         -1,
         60,
         3,
         54,
         250.0f / 3,
         {W / 2, 60},
         true},
        {"fireworks",
         [] { return ax::ParticleFireworks::create(); },
         1500,
         -1,
         180,
         3.5f,
         8,
         1500 / 3.5f,
         {W / 2, H / 2},
         false},
        {"flower",
         [] { return ax::ParticleFlower::create(); },
         250,
         -1,
         80,
         4,
         30,
         62.5f,
         {W / 2, H / 2},
         true},
        {"galaxy", [] { return ax::ParticleGalaxy::create(); }, 200, -1, 60, 4, 37, 50, {W / 2, H / 2}, true},
        {"meteor", [] { return ax::ParticleMeteor::create(); }, 150, -1, 15, 2, 60, 75, {W / 2, H / 2}, true},
        {"rain", [] { return ax::ParticleRain::create(); }, 1000, -1, 130, 4.5f, 4, 20, {W / 2, H}, false},
        {"smoke", [] { return ax::ParticleSmoke::create(); }, 200, -1, 25, 4, 60, 50, {W / 2, 0}, false},
        {"snow", [] { return ax::ParticleSnow::create(); }, 700, -1, 5, 45, 10, 10, {W / 2, H + 10}, false},
        {"spiral",
         [] { return ax::ParticleSpiral::create(); },
         500,
         -1,
         150,
         12,
         20,
         500.0f / 12,
         {W / 2, H / 2},
         false},
        {"sun", [] { return ax::ParticleSun::create(); }, 350, -1, 20, 1, 30, 350, {W / 2, H / 2}, true},
    };
    for (const Case& c : cases)
    {
        ax::ParticleSystemQuad* system = c.make();
        ASSERT_NE(system, nullptr) << c.name;
        EXPECT_EQ(system->getTotalParticles(), c.count) << c.name;
        EXPECT_FLOAT_EQ(system->getDuration(), c.duration) << c.name;
        EXPECT_FLOAT_EQ(system->getSpeed(), c.speed) << c.name;
        EXPECT_FLOAT_EQ(system->getLife(), c.life) << c.name;
        EXPECT_FLOAT_EQ(system->getStartSize(), c.startSize) << c.name;
        EXPECT_FLOAT_EQ(system->getEndSize(), -1.0f) << c.name;
        // The rates are float quotients such as 1500 / 3.5, so they are compared with an absolute
        // tolerance.
        EXPECT_NEAR(system->getEmissionRate(), c.emissionRate, 1e-3f) << c.name;
        EXPECT_EQ(system->getPosition(), c.position) << c.name;
        EXPECT_EQ(system->getSourcePosition(), ax::Vec2(0.0f, 0.0f)) << c.name;
        EXPECT_EQ(system->isBlendAdditive(), c.additive) << c.name;
        EXPECT_EQ(system->getTexture(), ax::getDefaultParticleTexture()) << c.name;
        EXPECT_EQ(system->getEmitterMode(), ax::ParticleSystem::EmitterMode::Gravity) << c.name;
    }
    // The table holds only a yes or no for additive blending; this pins the exact pair of factors
    // behind it.
    auto* sun = ax::ParticleSun::create();
    EXPECT_EQ(sun->getBlendFunc(), (ax::BlendFunc{Factor::SRC_ALPHA, Factor::ONE}));
}

TEST_F(ParticleExamplesTest, ExplosionReleasesItsPoolAndRainKeepsItsRate)
{
    auto* explosion = ax::ParticleExplosion::create();
    // Seven steps of 1/60 s make about 0.117 s, just past the 0.1 s duration. Six would land on
    // the limit itself, where float rounding decides whether emission has ended.
    for (int i = 0; i < 7; ++i)
        explosion->update(1.0f / 60.0f);
    EXPECT_EQ(explosion->getParticleCount(), 700);
    EXPECT_FALSE(explosion->isActive());
    EXPECT_FALSE(explosion->isAutoRemoveOnFinish());

    auto* rain = ax::ParticleRain::createWithTotalParticles(50);
    ASSERT_NE(rain, nullptr);
    // A rate derived from the smaller pool would be 50 / 4.5, about 11 particles in this second.
    // Getting 20 shows that the rate doesn't follow the pool size.
    rain->update(1.0f);
    EXPECT_EQ(rain->getParticleCount(), 20);
}

} // namespace
