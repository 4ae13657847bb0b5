#include "engine/2d/Sprite.h"

#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "tests/support/DirectorGLFixture.h"

#include <gtest/gtest.h>

namespace
{

using ax::Color4B;
using vorn::test::describe;
using vorn::test::near;
using vorn::test::pixelAt;

class SpriteProgramStateTest : public vorn::test::DirectorGLFixture
{
};

// Shows the state the sprite's triangles command would draw with.
class ProbeSprite : public ax::Sprite
{
public:
    ax::backend::ProgramState* commandState()
    {
        return _trianglesCommand ? _trianglesCommand->getPipelineDescriptor().programState : nullptr;
    }
};

// nullptr releases the sprite's state, as on any node: the sprite's command must not keep
// the released state, and the sprite draws nothing until it has a state again.
TEST_F(SpriteProgramStateTest, NullStateReleasesItAndTheSpriteDrawsNothing)
{
    std::vector<uint8_t> red(8 * 8 * 4);
    for (size_t i = 0; i < red.size(); i += 4)
    {
        red[i] = 255;
        red[i + 3] = 255;
    }
    auto* texture = new ax::Texture2D();
    ASSERT_TRUE(texture->initWithData(red.data(), red.size(), ax::backend::PixelFormat::RGBA8,
                                      ax::backend::PixelFormat::RGBA8, 8, 8, false));
    auto* sprite = new ProbeSprite();
    ASSERT_TRUE(sprite->initWithTexture(texture));
    texture->release();
    sprite->autorelease();
    sprite->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
    _scene->addChild(sprite);
    frame();
    ax::backend::ProgramState* state = sprite->getProgramState();
    ASSERT_NE(state, nullptr);
    state->retain();
    EXPECT_FALSE(sprite->setProgramState(nullptr));
    EXPECT_EQ(sprite->getProgramState(), nullptr);
    EXPECT_EQ(sprite->commandState(), nullptr) << "the command kept the released state";
    EXPECT_EQ(state->getReferenceCount(), 1u);
    state->release();

    frame();
    std::vector<uint8_t> pixels = windowPixels();
    ASSERT_FALSE(pixels.empty());
    const Color4B cleared = pixelAt(pixels.data(), kWindowSize, 4, kWindowSize - 1 - 4);
    EXPECT_TRUE(near(cleared, Color4B(0, 0, 0, 255), 0)) << describe(cleared);

    ASSERT_TRUE(sprite->setProgramState(ax::backend::ProgramType::POSITION_TEXTURE_COLOR));
    frame();
    pixels = windowPixels();
    const Color4B drawn = pixelAt(pixels.data(), kWindowSize, 4, kWindowSize - 1 - 4);
    EXPECT_TRUE(near(drawn, Color4B(255, 0, 0, 255), 2)) << describe(drawn);
}

} // namespace
