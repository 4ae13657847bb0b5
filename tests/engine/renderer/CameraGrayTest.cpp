#include "engine/2d/Camera.h"

#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "tests/support/DirectorGLFixture.h"

#include <gtest/gtest.h>

namespace
{

using ax::Color4B;
using ax::backend::ProgramType;
using vorn::test::describe;
using vorn::test::near;
using vorn::test::pixelAt;

class CameraGrayTest : public vorn::test::DirectorGLFixture
{
protected:
    static uint32_t programTypeOf(ax::Sprite* sprite)
    {
        return sprite->getProgramState() ? sprite->getProgramState()->getProgram()->getProgramType() : ~0u;
    }

    // The pixel in the middle of the 8 x 8 square whose bottom-left corner is at (x, 0).
    static Color4B squareAt(const std::vector<uint8_t>& pixels, int x)
    {
        return pixelAt(pixels.data(), kWindowSize, x + 4, kWindowSize - 1 - 4);
    }
};

// A second camera draws the nodes of mask 2. Set grey, it greys the sprites of exactly that
// mask, those already there and one parented later, and leaves a sprite of mask 3 (drawn by
// both cameras) in colour.
TEST_F(CameraGrayTest, GreySpritesOfTheCamerasMaskOnly)
{
    const Color4B red(255, 0, 0, 255);
    ax::Camera* camera = ax::Camera::create();
    camera->setCameraFlag(2);
    _scene->addChild(camera);
    camera->setCameraMask(2, false);

    ax::Sprite* seen = vorn::test::solidSprite(8, 8, red);
    // A node takes its parent's mask when it is added: the masks are set after.
    _scene->addChild(seen);
    seen->setCameraMask(2);
    ax::Sprite* extraBits = vorn::test::solidSprite(8, 8, red);
    extraBits->setPosition(16, 0);
    _scene->addChild(extraBits);
    extraBits->setCameraMask(3);
    ax::Node* group = ax::Node::create();
    _scene->addChild(group);
    group->setCameraMask(2);

    frame();
    camera->setGray(true);
    ax::Sprite* later = vorn::test::solidSprite(8, 8, red);
    later->setPosition(32, 0);
    group->addChild(later);

    EXPECT_EQ(programTypeOf(seen), ProgramType::GRAY_LUMA);
    EXPECT_EQ(programTypeOf(later), ProgramType::GRAY_LUMA);
    EXPECT_EQ(programTypeOf(extraBits), ProgramType::POSITION_TEXTURE_COLOR);

    frame();
    const std::vector<uint8_t> pixels = windowPixels();
    ASSERT_FALSE(pixels.empty());
    // Luma of pure red: 0.2126 x 255. Mesa may round a step either way.
    const Color4B grey(54, 54, 54, 255);
    EXPECT_TRUE(near(squareAt(pixels, 0), grey, 2)) << describe(squareAt(pixels, 0));
    EXPECT_TRUE(near(squareAt(pixels, 32), grey, 2)) << describe(squareAt(pixels, 32));
    EXPECT_TRUE(near(squareAt(pixels, 16), red, 2)) << describe(squareAt(pixels, 16));

    // Back to colour.
    camera->setGray(false);
    EXPECT_EQ(programTypeOf(seen), ProgramType::POSITION_TEXTURE_COLOR);
    EXPECT_EQ(programTypeOf(later), ProgramType::POSITION_TEXTURE_COLOR);
}

} // namespace
