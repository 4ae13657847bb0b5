#include "tests/support/DirectorGLFixture.h"
#include "tests/support/GLCallCounter.h"

#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"

#include <gtest/gtest.h>

#include <cstdint>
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
