/*
 * Tests what a quad particle system puts on screen and which texture coordinates it writes. The
 * drawing test renders a single still particle and compares the window, pixel by pixel, with an
 * alpha mask that Python and ImageMagick produce outside the engine. The other test reads the
 * quads straight from memory and needs no frame. Both take their textures through the shared
 * cache, and systems put on the fixture's scene are removed before the fixture itself is torn
 * down.
 */
#include "engine/2d/ParticleExamples.h"
#include "engine/2d/ParticleSystemQuad.h"

#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

class ParticleSystemQuadDrawTest : public vorn::test::DirectorGLFixture
{
protected:
    // The children must go before the base teardown, while the fixture is still up. The null check
    // covers a test that ended without a scene.
    void TearDown() override
    {
        // Systems on stage are listed (and retained) until they leave it.
        if (_scene)
            _scene->removeAllChildrenWithCleanup(true);
        DirectorGLFixture::TearDown();
    }
};

// The alpha channel of the default texture as ImageMagick decodes it, rows top first.
std::vector<int> referenceAlpha(const std::string& dir)
{
    const std::string png = dir + "dot.png";
    const std::string script = std::string(VORN_FIXTURES_DIR) + "/../../scripts/make-particle-texture.py";
    // An empty result stands for a failed script; the caller's size assertion then stops the test
    // before it indexes the vector.
    if (runCommand("python3 " + shellQuote(script) + " --png " + shellQuote(png)).status != 0)
        return {};
    // The -v matters: without it od replaces repeated lines with an asterisk, and the number
    // parsing below would stop there.
    const auto result =
        runCommand("convert " + shellQuote(png) + " -alpha extract -depth 8 gray:- | od -An -v -tu1");
    std::vector<int> alpha;
    const char* p = result.output.c_str();
    char* end = nullptr;
    // strtol leaves end equal to p when it finds no further number, which ends the loop.
    for (long v = std::strtol(p, &end, 10); end != p; v = std::strtol(p, &end, 10))
    {
        alpha.push_back(static_cast<int>(v));
        p = end;
    }
    return alpha;
}

TEST_F(ParticleSystemQuadDrawTest, OneGroupedParticleDrawsTheDefaultTexture)
{
    const std::vector<int> alpha = referenceAlpha(_dir.path());
    ASSERT_EQ(alpha.size(), 32u * 32u);
    // The index is row * 32 + column, so these three samples run along row 15 from near the centre
    // to the right edge and show the alpha falling to 0.
    EXPECT_EQ(alpha[15 * 32 + 15], 244);
    EXPECT_EQ(alpha[15 * 32 + 29], 10);
    EXPECT_EQ(alpha[15 * 32 + 31], 0);

    auto* system = ax::ParticleSystemQuad::createWithTotalParticles(1);
    ASSERT_NE(system, nullptr);
    system->setTexture(ax::getDefaultParticleTexture());
    ASSERT_NE(system->getTexture(), nullptr);
    system->setPositionType(ax::ParticleSystem::PositionType::Grouped);
    system->setPosition(ax::Vec2(32.0f, 32.0f));
    system->setLife(100.0f);
    system->setDuration(-1.0f);
    // Size 32 matches the 32-texel texture, so one texel falls on one pixel. The end size of -1
    // keeps that size through the particle's life.
    system->setStartSize(32.0f);
    system->setEndSize(-1.0f);
    system->setStartColor(ax::Color4F(1.0f, 1.0f, 1.0f, 1.0f));
    system->setEndColor(ax::Color4F(1.0f, 1.0f, 1.0f, 1.0f));
    // Places the particle at once instead of waiting for the emission rate to produce one.
    system->addParticles(1);
    _scene->addChild(system);
    // The update scheduled on entering runs from the next scheduler tick on.
    frame();
    frame();
    const std::vector<uint8_t> pixels = windowPixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWindowSize * kWindowSize * 4));
    // The quad covers window pixels 16..47 one texel each; over the black window a white
    // texel of alpha a gives grey a. Mesa's filtering and rounding: within 3.
    int worst = 0;
    for (int y = 0; y < 32; ++y)
    {
        for (int x = 0; x < 32; ++x)
        {
            const size_t at = (static_cast<size_t>(16 + y) * kWindowSize + 16 + x) * 4;
            // The expected colour is grey, so comparing the red byte is enough.
            worst = std::max(worst, std::abs(static_cast<int>(pixels[at]) - alpha[y * 32 + x]));
        }
    }
    EXPECT_LE(worst, 3);
}

TEST_F(ParticleSystemQuadDrawTest, TextureRectGivesTheQuadsTheirCoordinates)
{
    std::vector<uint8_t> rgba(64 * 64 * 4, 255);
    auto* image = new ax::Image();
    ASSERT_TRUE(image->initWithRawData(rgba.data(), static_cast<int64_t>(rgba.size()), 64, 64, 8));
    ax::Texture2D* texture = ax::Director::getInstance()->getTextureCache()->addImage(image, "particle-64");
    image->release();
    ASSERT_NE(texture, nullptr);

    auto* system = ax::ParticleSystemQuad::createWithTotalParticles(3);
    ASSERT_NE(system, nullptr);
    system->setTextureWithRect(texture, ax::Rect(0.0f, 0.0f, 32.0f, 32.0f));
    // Half of a 64-pixel texture gives 32 / 64 = 0.5. No particle has been emitted, yet the three
    // quads of the pool must already carry the coordinates.
    for (int q = 0; q < 3; ++q)
    {
        const ax::PosColorTexVertex* v = system->getQuads()[q].vertices;
        EXPECT_FLOAT_EQ(v[0].texCoord.u, 0.0f);
        EXPECT_FLOAT_EQ(v[0].texCoord.v, 0.0f);
        EXPECT_FLOAT_EQ(v[1].texCoord.u, 0.0f);
        EXPECT_FLOAT_EQ(v[1].texCoord.v, 0.5f);
        EXPECT_FLOAT_EQ(v[2].texCoord.u, 0.5f);
        EXPECT_FLOAT_EQ(v[2].texCoord.v, 0.0f);
        EXPECT_FLOAT_EQ(v[3].texCoord.u, 0.5f);
        EXPECT_FLOAT_EQ(v[3].texCoord.v, 0.5f);
    }
    // A plain setTexture covers the whole texture.
    system->setTexture(texture);
    EXPECT_FLOAT_EQ(system->getQuads()[2].vertices[3].texCoord.u, 1.0f);
}

} // namespace
