#include "tests/support/DirectorGLFixture.h"
#include "tests/support/GLCallCounter.h"

#include "engine/2d/Camera.h"
#include "engine/2d/Node.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/ProgramState.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using vorn::test::GLCallCounter;

// A field of moving sprites of one texture in a running scene: the GL calls of a steady frame
// are a fixed set per frame plus a fixed set per draw, and draws split only where the
// renderer's batch arrays are full.
class SpriteFieldGLCalls : public vorn::test::DirectorGLFixture
{
protected:
    struct FrameCalls
    {
        int total = 0;
        int draws = 0;
        unsigned batches = 0;
        std::string reached;
    };

    FrameCalls steadyFrame(int spriteCount)
    {
        std::vector<uint8_t> pixels(2 * 2 * 4, 255);
        auto* texture = new ax::Texture2D();
        texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                              ax::backend::PixelFormat::RGBA8, 2, 2, false);
        std::vector<ax::Sprite*> sprites;
        for (int i = 0; i < spriteCount; ++i)
        {
            ax::Sprite* sprite = ax::Sprite::createWithTexture(texture);
            sprite->setPosition(
                ax::Vec2(static_cast<float>(i % 60) + 2.0f, static_cast<float>(i % 59) + 2.0f));
            _scene->addChild(sprite);
            sprites.push_back(sprite);
        }
        texture->release();
        int step = 0;
        auto move = [&]
        {
            ++step;
            for (std::size_t i = 0; i < sprites.size(); ++i)
                sprites[i]->setPosition(ax::Vec2(static_cast<float>((i + step) % 60) + 2.0f,
                                                 static_cast<float>((i + 2 * step) % 59) + 2.0f));
        };
        move();
        frame();
        move();
        frame();

        FrameCalls calls;
        GLCallCounter counter;
        move();
        frame();
        for (const auto& [name, count] : GLCallCounter::counts())
        {
            calls.total += count;
            calls.reached += name + " " + std::to_string(count) + "; ";
        }
        calls.draws = counter.count("glDrawElements");
        calls.batches = _director->getRenderer()->getDrawnBatches();
        _scene->removeAllChildren();
        return calls;
    }
};

TEST_F(SpriteFieldGLCalls, CallsPerFrameAreAConstantPerDraw)
{
    const FrameCalls thousand = steadyFrame(1000);
    const FrameCalls tenThousand = steadyFrame(10000);
    const FrameCalls fiftyThousand = steadyFrame(50000);

    EXPECT_EQ(thousand.draws, 1) << thousand.reached;
    EXPECT_EQ(tenThousand.draws, 1) << tenThousand.reached;
    // 50,000 quads are 200,000 vertices: four fills of the 65,536-vertex batch array.
    EXPECT_EQ(fiftyThousand.draws, 4) << fiftyThousand.reached;
    EXPECT_EQ(fiftyThousand.batches, 4u);

    // Ten times the sprites in one draw: not one call more.
    EXPECT_EQ(tenThousand.total, thousand.total) << thousand.reached << " | " << tenThousand.reached;
    // Each further draw adds the same calls: the draw and what its pass sets again.
    const int extra = fiftyThousand.total - thousand.total;
    EXPECT_EQ(extra % 3, 0) << fiftyThousand.reached;
    EXPECT_LE(extra / 3, 8) << thousand.reached << " | " << fiftyThousand.reached;
    EXPECT_GE(extra / 3, 1);
}

} // namespace

namespace
{

using SpriteFieldCulling = vorn::test::DirectorGLFixture;

// A white 4 x 4 sprite at (32, 32) in the scene; null when its texture cannot be made.
ax::Sprite* addWhiteSprite(ax::Scene* scene)
{
    std::vector<uint8_t> pixels(4 * 4 * 4, 255);
    auto* texture = new ax::Texture2D();
    const bool made = texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                                            ax::backend::PixelFormat::RGBA8, 4, 4, false);
    ax::Sprite* sprite = made ? ax::Sprite::createWithTexture(texture) : nullptr;
    texture->release();
    if (!sprite)
        return nullptr;
    sprite->setPosition(ax::Vec2(32.0f, 32.0f));
    scene->addChild(sprite);
    return sprite;
}

TEST_F(SpriteFieldCulling, StillSpritesFollowTheCameraWhenItOrItsParentMoves)
{
    // The camera's view is reused while no node moved; moving the camera, or the node that
    // holds it, must still reach the culling of sprites that stood still.
    ax::Sprite* sprite = addWhiteSprite(_scene);
    ASSERT_NE(sprite, nullptr);
    ax::Camera* camera = _scene->getDefaultCamera();
    ASSERT_NE(camera, nullptr);
    auto drawnAfterFrame = [this]
    {
        frame();
        return _director->getRenderer()->getDrawnVertices();
    };
    const unsigned shown = drawnAfterFrame();
    ASSERT_GT(shown, 0u);
    EXPECT_EQ(drawnAfterFrame(), shown);

    const ax::Vec3 home = camera->getPosition3D();
    camera->setPosition3D(ax::Vec3(home.x + 10000.0f, home.y, home.z));
    EXPECT_EQ(drawnAfterFrame(), 0u) << "the camera looks far away";
    EXPECT_EQ(drawnAfterFrame(), 0u);
    camera->setPosition3D(home);
    EXPECT_EQ(drawnAfterFrame(), shown) << "the camera is back";

    // The same through a parent, the camera's own transform staying as it is. A still sprite
    // keeps its culling result until the camera itself moves; a moving one asks the camera's
    // view each frame, which must follow the parent.
    auto* holder = ax::Node::create();
    _scene->addChild(holder);
    camera->retain();
    camera->removeFromParent();
    holder->addChild(camera);
    camera->release();
    int step = 0;
    auto drawnAfterMove = [&]
    {
        ++step;
        sprite->setPosition(ax::Vec2(32.0f + static_cast<float>(step % 2), 32.0f));
        return drawnAfterFrame();
    };
    EXPECT_EQ(drawnAfterMove(), shown);
    holder->setPosition(ax::Vec2(0.0f, 10000.0f));
    EXPECT_EQ(drawnAfterMove(), 0u) << "the camera's parent moved away";
    EXPECT_EQ(drawnAfterMove(), 0u);
    holder->setPosition(ax::Vec2(0.0f, 0.0f));
    EXPECT_EQ(drawnAfterMove(), shown) << "the camera's parent is back";
}

} // namespace

namespace
{

using SpriteProjection = vorn::test::DirectorGLFixture;

ax::Mat4 spriteProjectionWritten(ax::backend::ProgramState* state)
{
    const auto location = state->getUniformLocation(ax::backend::Uniform::MVP_MATRIX);
    std::size_t size = 0;
    const char* bytes = state->getVertexUniformBuffer(size);
    ax::Mat4 written;
    std::memcpy(written.m, bytes + location.location + location.offset, sizeof(written.m));
    return written;
}

TEST_F(SpriteProjection, WrittenOnceWhileItStaysAndAgainWhenAnythingChangedIt)
{
    ax::Sprite* sprite = addWhiteSprite(_scene);
    ASSERT_NE(sprite, nullptr);
    ax::Camera* camera = _scene->getDefaultCamera();
    ASSERT_NE(camera, nullptr);
    ax::backend::ProgramState* state = sprite->getProgramState();
    ASSERT_NE(state, nullptr);
    auto writtenIsTheCamerasProjection = [&]
    {
        const ax::Mat4 written = spriteProjectionWritten(state);
        return std::memcmp(written.m, camera->getViewProjectionMatrix().m, sizeof(written.m)) == 0;
    };

    frame();
    EXPECT_TRUE(writtenIsTheCamerasProjection());
    const uint64_t stamp = state->getUniformStamp();
    frame();
    EXPECT_EQ(state->getUniformStamp(), stamp) << "a steady frame writes no uniform";

    // Someone else wrote the matrix: the next frame puts the projection back.
    ax::Mat4 other;
    other.m[0] = 7.0f;
    ASSERT_TRUE(state->setUniform(state->getUniformLocation(ax::backend::Uniform::MVP_MATRIX), other.m,
                                  sizeof(other.m)));
    frame();
    EXPECT_TRUE(writtenIsTheCamerasProjection()) << "after another writer";

    // The projection itself changed: the new one is written.
    const ax::Vec3 home = camera->getPosition3D();
    camera->setPosition3D(ax::Vec3(home.x + 5.0f, home.y, home.z));
    frame();
    EXPECT_TRUE(writtenIsTheCamerasProjection()) << "after the camera moved";
    camera->setPosition3D(home);
    frame();
    EXPECT_TRUE(writtenIsTheCamerasProjection()) << "after the camera came back";
}

} // namespace
