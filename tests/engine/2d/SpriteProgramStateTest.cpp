#include "engine/2d/Sprite.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Texture2D.h"

#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/renderer/backend/Texture.h"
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

// A texture of one colour, with the caller's reference.
ax::Texture2D* solidTexture(ax::Color4B color)
{
    std::vector<uint8_t> pixels(8 * 8 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        pixels[i] = color.r;
        pixels[i + 1] = color.g;
        pixels[i + 2] = color.b;
        pixels[i + 3] = color.a;
    }
    auto* texture = new ax::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                          ax::backend::PixelFormat::RGBA8, 8, 8, false);
    return texture;
}

ax::Sprite* spriteAt(ax::Texture2D* texture, float x, float y)
{
    ax::Sprite* sprite = ax::Sprite::createWithTexture(texture);
    sprite->setAnchorPoint(ax::Vec2(0.0f, 0.0f));
    sprite->setPosition(x, y);
    return sprite;
}

// Draws its children under a projection of its own, as a render texture does.
class ProjectingNode : public ax::Node
{
public:
    ax::Mat4 projection;

    void visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags) override
    {
        ax::Director* director = ax::Director::getInstance();
        director->pushMatrix(ax::MatrixStackType::MATRIX_STACK_PROJECTION);
        director->loadMatrix(ax::MatrixStackType::MATRIX_STACK_PROJECTION, projection);
        ax::Node::visit(renderer, parentTransform, parentFlags);
        director->popMatrix(ax::MatrixStackType::MATRIX_STACK_PROJECTION);
    }
};

// Sprites of one texture share a state: what one of them is given must stay its own.
TEST_F(SpriteProgramStateTest, ATextureSetThroughOneSpritesStateChangesThatSpriteOnly)
{
    ax::Texture2D* red = solidTexture(Color4B(255, 0, 0, 255));
    ax::Texture2D* green = solidTexture(Color4B(0, 255, 0, 255));
    ax::Sprite* changed = spriteAt(red, 0, 0);
    ax::Sprite* kept = spriteAt(red, 16, 0);
    // Another blend (the same pixels for an opaque texture) keeps the two out of one batch,
    // which would draw with one state.
    kept->setBlendFunc(ax::BlendFunc{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ZERO});
    _scene->addChild(changed);
    _scene->addChild(kept);
    frame();
    changed->getProgramState()->setTexture(green->getBackendTexture());
    frame();
    const std::vector<uint8_t> pixels = windowPixels();
    ASSERT_FALSE(pixels.empty());
    const Color4B left = pixelAt(pixels.data(), kWindowSize, 4, kWindowSize - 1 - 4);
    const Color4B right = pixelAt(pixels.data(), kWindowSize, 20, kWindowSize - 1 - 4);
    EXPECT_TRUE(near(left, Color4B(0, 255, 0, 255), 2)) << describe(left);
    EXPECT_TRUE(near(right, Color4B(255, 0, 0, 255), 2)) << describe(right);
    red->release();
    green->release();
}

// Two sprites of one texture drawn in one frame under two projections: each keeps its own.
TEST_F(SpriteProgramStateTest, SpritesUnderAnotherProjectionDrawWithIt)
{
    ax::Texture2D* red = solidTexture(Color4B(255, 0, 0, 255));
    _scene->addChild(spriteAt(red, 0, 0));
    auto* projecting = new ProjectingNode();
    projecting->init();
    projecting->autorelease();
    // The window's projection moved right by half the window (one unit in clip space).
    ax::Mat4 shift;
    shift.m[12] = 1.0f;
    ax::Mat4::multiply(shift, _director->getMatrix(ax::MatrixStackType::MATRIX_STACK_PROJECTION),
                       &projecting->projection);
    ax::Sprite* projected = spriteAt(red, 0, 0);
    // Out of the other sprite's batch, which would draw with one state (see above).
    projected->setBlendFunc(ax::BlendFunc{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ZERO});
    projecting->addChild(projected);
    _scene->addChild(projecting);
    frame();
    frame();
    const std::vector<uint8_t> pixels = windowPixels();
    ASSERT_FALSE(pixels.empty());
    const Color4B plain = pixelAt(pixels.data(), kWindowSize, 4, kWindowSize - 1 - 4);
    const Color4B shifted = pixelAt(pixels.data(), kWindowSize, 36, kWindowSize - 1 - 4);
    const Color4B between = pixelAt(pixels.data(), kWindowSize, 20, kWindowSize - 1 - 4);
    EXPECT_TRUE(near(plain, Color4B(255, 0, 0, 255), 2)) << describe(plain);
    EXPECT_TRUE(near(shifted, Color4B(255, 0, 0, 255), 2)) << describe(shifted);
    EXPECT_TRUE(near(between, Color4B(0, 0, 0, 255), 0)) << describe(between);
    red->release();
}

// The state sprites shared goes with the last of them, and with it its hold on the texture.
TEST_F(SpriteProgramStateTest, TheSharedStateLetsGoOfTheTextureWithTheLastSprite)
{
    ax::Texture2D* red = solidTexture(Color4B(255, 0, 0, 255));
    const uint32_t before = red->getBackendTexture()->getReferenceCount();
    std::vector<ax::Sprite*> sprites;
    for (float x : {0.0f, 16.0f, 32.0f})
    {
        ax::Sprite* sprite = spriteAt(red, x, 0);
        sprite->retain();
        _scene->addChild(sprite);
        sprites.push_back(sprite);
    }
    frame();
    EXPECT_GT(red->getBackendTexture()->getReferenceCount(), before);
    for (ax::Sprite* sprite : sprites)
    {
        sprite->removeFromParent();
        sprite->release();
    }
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(red->getBackendTexture()->getReferenceCount(), before);
    red->release();
}

} // namespace
