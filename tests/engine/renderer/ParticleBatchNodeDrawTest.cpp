#include "engine/2d/ParticleBatchNode.h"
#include "engine/2d/ParticleSystemQuad.h"

#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/GLCallCounter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

using vorn::test::describe;
using vorn::test::near;
using vorn::test::pixelAt;

class ParticleBatchNodeDrawTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        std::vector<uint8_t> white(4 * 4 * 4, 255);
        _texture = new ax::Texture2D();
        ASSERT_TRUE(_texture->initWithData(white.data(), white.size(), ax::backend::PixelFormat::RGBA8,
                                           ax::backend::PixelFormat::RGBA8, 4, 4, false));
    }

    void TearDown() override
    {
        // Systems on stage are listed (and retained) until they leave it.
        if (_scene)
            _scene->removeAllChildrenWithCleanup(true);
        if (_texture)
            _texture->release();
        DirectorGLFixture::TearDown();
    }

    // One white square particle of the given size at the node position, for a long life.
    ax::ParticleSystemQuad* squares(int total, int born, ax::Vec2 at, float size)
    {
        auto* system = ax::ParticleSystemQuad::createWithTotalParticles(total);
        system->setTexture(_texture);
        system->setPositionType(ax::ParticleSystem::PositionType::Grouped);
        system->setPosition(at);
        system->setLife(100.0f);
        system->setDuration(-1.0f);
        system->setStartSize(size);
        system->setEndSize(-1.0f);
        system->setStartColor(ax::Color4F(1.0f, 1.0f, 1.0f, 1.0f));
        system->setEndColor(ax::Color4F(1.0f, 1.0f, 1.0f, 1.0f));
        system->addParticles(born);
        return system;
    }

    // The window pixel at (x, y) in points from the bottom-left corner.
    static ax::Color4B windowAt(const std::vector<uint8_t>& pixels, int x, int y)
    {
        return pixelAt(pixels.data(), kWindowSize, x, kWindowSize - 1 - y);
    }

    ax::Texture2D* _texture = nullptr;
};

TEST_F(ParticleBatchNodeDrawTest, ThreeSystemsDrawWithOneCall)
{
    auto* batch = ax::ParticleBatchNode::createWithTexture(_texture, 3);
    ASSERT_NE(batch, nullptr);
    const ax::Vec2 places[] = {{12.0f, 12.0f}, {32.0f, 40.0f}, {52.0f, 20.0f}};
    for (const ax::Vec2& at : places)
        batch->addChild(squares(2, 1, at, 8.0f));
    _scene->addChild(batch);
    frame();
    frame();

    vorn::test::GLCallCounter counter;
    frame();
    EXPECT_EQ(counter.count("glDrawElements"), 1);
    const std::vector<uint8_t> pixels = windowPixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWindowSize * kWindowSize * 4));
    // Inside each 8-point square the texture is opaque white; outside the window is black.
    // Mesa rounds a step or so: within 2.
    for (const ax::Vec2& at : places)
    {
        const ax::Color4B c = windowAt(pixels, static_cast<int>(at.x), static_cast<int>(at.y));
        EXPECT_TRUE(near(c, ax::Color4B(255, 255, 255, 255), 2))
            << describe(c) << " at " << at.x << "," << at.y;
    }
    EXPECT_TRUE(near(windowAt(pixels, 32, 20), ax::Color4B(0, 0, 0, 255), 2));
}

// Past 16,384 quads the atlas's own 16-bit indices start over; the batch still reaches every
// quad: the one particle after 16,384 invisible ones is drawn where it is.
TEST_F(ParticleBatchNodeDrawTest, BatchLargerThanSixteenBitIndicesDrawsEveryQuad)
{
    auto* batch = ax::ParticleBatchNode::createWithTexture(_texture, 16);
    ASSERT_NE(batch, nullptr);
    constexpr int kHidden = ax::TextureAtlas::BLOCK_QUADS;
    batch->addChild(squares(kHidden, kHidden, ax::Vec2(10.0f, 10.0f), 0.0f), 0);
    auto* last = squares(1, 1, ax::Vec2(40.0f, 40.0f), 12.0f);
    batch->addChild(last, 1);
    ASSERT_EQ(last->getAtlasIndex(), kHidden);
    _scene->addChild(batch);
    frame();
    frame();

    const std::vector<uint8_t> pixels = windowPixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWindowSize * kWindowSize * 4));
    // Opaque white inside the 12-point square around (40, 40), black away from it; within 2.
    for (const auto& [x, y] : {std::pair{40, 40}, std::pair{36, 44}, std::pair{44, 36}})
    {
        const ax::Color4B c = windowAt(pixels, x, y);
        EXPECT_TRUE(near(c, ax::Color4B(255, 255, 255, 255), 2)) << describe(c) << " at " << x << "," << y;
    }
    EXPECT_TRUE(near(windowAt(pixels, 10, 10), ax::Color4B(0, 0, 0, 255), 2));
}

TEST_F(ParticleBatchNodeDrawTest, EmptyBatchDrawsNothing)
{
    auto* batch = ax::ParticleBatchNode::createWithTexture(_texture, 3);
    ASSERT_NE(batch, nullptr);
    _scene->addChild(batch);
    frame();
    vorn::test::GLCallCounter counter;
    frame();
    EXPECT_EQ(counter.count("glDrawElements"), 0);
    EXPECT_EQ(batch->getCustomCommand().getVertexBuffer(), nullptr);
}

// A system that leaves the batch draws itself again with the batch's texture.
TEST_F(ParticleBatchNodeDrawTest, SystemLeavingTheBatchDrawsAlone)
{
    auto* batch = ax::ParticleBatchNode::createWithTexture(_texture, 3);
    ASSERT_NE(batch, nullptr);
    auto* system = squares(2, 1, ax::Vec2(32.0f, 32.0f), 8.0f);
    system->retain();
    batch->addChild(system);
    _scene->addChild(batch);
    frame();
    batch->removeChild(system, false);
    _scene->addChild(system);
    system->release();
    ASSERT_NE(system->getQuads(), nullptr);
    EXPECT_EQ(system->getTexture(), _texture);
    EXPECT_FLOAT_EQ(system->getQuads()[1].vertices[3].texCoord.u, 1.0f);
    frame();
    frame();
    const std::vector<uint8_t> pixels = windowPixels();
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kWindowSize * kWindowSize * 4));
    const ax::Color4B c = windowAt(pixels, 32, 32);
    EXPECT_TRUE(near(c, ax::Color4B(255, 255, 255, 255), 2)) << describe(c);
}

} // namespace
