#include "engine/2d/ParticleExamples.h"
#include "engine/2d/ParticleSystemQuad.h"

#include "engine/renderer/Texture2D.h"
#include "tests/engine/renderer/DirectorGLFixture.h"
#include "tests/support/Command.h"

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
};

// The alpha channel of the default texture as ImageMagick decodes it, rows top first.
std::vector<int> referenceAlpha(const std::string& dir)
{
    const std::string png = dir + "dot.png";
    const std::string script = std::string(VORN_FIXTURES_DIR) + "/../../scripts/make-particle-texture.py";
    if (runCommand("python3 " + shellQuote(script) + " --png " + shellQuote(png)).status != 0)
        return {};
    const auto result =
        runCommand("convert " + shellQuote(png) + " -alpha extract -depth 8 gray:- | od -An -v -tu1");
    std::vector<int> alpha;
    const char* p = result.output.c_str();
    char* end = nullptr;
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
    system->setStartSize(32.0f);
    system->setEndSize(-1.0f);
    system->setStartColor(ax::Color4F(1.0f, 1.0f, 1.0f, 1.0f));
    system->setEndColor(ax::Color4F(1.0f, 1.0f, 1.0f, 1.0f));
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
            worst = std::max(worst, std::abs(static_cast<int>(pixels[at]) - alpha[y * 32 + x]));
        }
    }
    EXPECT_LE(worst, 3);
}

} // namespace
