/*
 * Tests sprites at two levels. Most tests read the computed state directly: quad corners, texture
 * coordinates, nine-slice grid, colours, render mode and log lines. The drawing tests render a
 * node into a 64 x 64 window, read it back and compare pixels. All fixtures build on one that
 * supplies a GL backend, a headless view and textures that live until TearDown; derived fixtures
 * add cached frames and animations, or the render helper. Texture rows count from the top while
 * window rows and sprite positions count from the bottom, so expected values often flip y.
 */
#include "engine/2d/Sprite.h"

#include "engine/2d/ActionInstant.h"
#include "engine/2d/Animation.h"
#include "engine/2d/AnimationCache.h"
#include "engine/2d/SpriteBatchNode.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureAtlas.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "engine/renderer/backend/ProgramState.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using ax::Rect;
using ax::Size;
using ax::Sprite;
using ax::Vec2;

// Base fixture for all sprite tests. Sprites come from autoreleasing create functions and stay
// alive until TearDown clears the pool, so tests do not release them.
class SpriteTest : public vorn::test::BackendGLFixture
{
protected:
    void SetUp() override
    {
        // Stops here if the backend failed to start; a plain call would go on and attach a view
        // without one.
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        vorn::test::HeadlessGLView::attachTo(ax::Director::getInstance(), 64, 64);
    }

    void TearDown() override
    {
        // Returns the references taken in makeTexture. The pool is cleared next, while the
        // director and the backend are still there for the sprites and textures it destroys.
        for (ax::Texture2D* texture : _textures)
            texture->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        BackendGLFixture::TearDown();
    }

    // Makes an opaque white texture and keeps the reference from new in _textures, so a test can
    // use the pointer without releasing it. The premultiplied flag leaves the pixels alone but
    // changes the blend function a sprite picks.
    ax::Texture2D* makeTexture(int width, int height, bool premultiplied = false)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 255);
        auto* texture = new ax::Texture2D();
        EXPECT_TRUE(texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                                          ax::backend::PixelFormat::RGBA8, width, height, premultiplied));
        _textures.push_back(texture);
        return texture;
    }

    std::vector<ax::Texture2D*> _textures;
};

void expectTexCoord(const ax::PosColorTexVertex& vertex, float u, float v, const char* which)
{
    EXPECT_FLOAT_EQ(vertex.texCoord.u, u) << which;
    EXPECT_FLOAT_EQ(vertex.texCoord.v, v) << which;
}

void expectPosition(const ax::PosColorTexVertex& vertex, float x, float y, const char* which)
{
    EXPECT_FLOAT_EQ(vertex.position.x, x) << which;
    EXPECT_FLOAT_EQ(vertex.position.y, y) << which;
}

TEST_F(SpriteTest, InitGivesWhiteTextureAndDefaults)
{
    Sprite* sprite = Sprite::create();
    ASSERT_NE(sprite, nullptr);
    // A sprite made without a file or texture shows the cache's shared white texture, with an
    // empty region.
    EXPECT_EQ(sprite->getTexture(), ax::Director::getInstance()->getTextureCache()->getWhiteTexture());
    EXPECT_EQ(sprite->getTextureRect(), Rect());
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0.5f, 0.5f));
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    // -1 means the sprite has no place in a batch node's atlas.
    EXPECT_EQ(sprite->getAtlasIndex(), -1);
    for (const auto& vertex : sprite->getQuad().vertices)
        EXPECT_EQ(vertex.color, ax::Color4B(255, 255, 255, 255));
    EXPECT_EQ(sprite->getTriangles().indexCount, 6u);
    ASSERT_NE(sprite->getProgramState(), nullptr);
    EXPECT_EQ(sprite->getResourceType(), 0);
    EXPECT_TRUE(sprite->getResourceName().empty());
}

// An empty path and a path to no file both give null, not a sprite with the white texture.
TEST_F(SpriteTest, MissingFileGivesNull)
{
    EXPECT_EQ(Sprite::create(""), nullptr);
    EXPECT_EQ(Sprite::create("/nonexistent/sprite.png"), nullptr);
    EXPECT_EQ(Sprite::create("/nonexistent/sprite.png", Rect(0, 0, 1, 1)), nullptr);
}

// The 10 x 20 region at the origin of a 64 x 64 texture; corners are top-left, bottom-left,
// top-right, bottom-right.
TEST_F(SpriteTest, TextureCoordinatesOfFrameRegion)
{
    struct Case
    {
        const char* name;
        bool rotated;
        bool inset;
        bool flipX;
        bool flipY;
        float uv[4][2];
    };
    // Half a texel of a 64-texel side. The inset moves each edge inward by this much: u runs from
    // 1/128 to 19/128, which is 0.5 to 9.5 texels instead of 0 to 10.
    const float i = 1.0f / 128.0f;
    const Case cases[] = {
        {"plain",
         false,
         false,
         false,
         false,
         {{0, 0}, {0, 20.f / 64}, {10.f / 64, 0}, {10.f / 64, 20.f / 64}}},
        {"rotated",
         true,
         false,
         false,
         false,
         {{20.f / 64, 0}, {0, 0}, {20.f / 64, 10.f / 64}, {0, 10.f / 64}}},
        {"inset",
         false,
         true,
         false,
         false,
         {{i, i}, {i, i + 38.f / 128}, {i + 18.f / 128, i}, {i + 18.f / 128, i + 38.f / 128}}},
        // A rotated region turns flippedX into a swap of top and bottom.
        {"rotated flipX",
         true,
         false,
         true,
         false,
         {{20.f / 64, 10.f / 64}, {0, 10.f / 64}, {20.f / 64, 0}, {0, 0}}},
        {"rotated flipY",
         true,
         false,
         false,
         true,
         {{0, 0}, {20.f / 64, 0}, {0, 10.f / 64}, {20.f / 64, 10.f / 64}}},
        {"flipX",
         false,
         false,
         true,
         false,
         {{10.f / 64, 0}, {10.f / 64, 20.f / 64}, {0, 0}, {0, 20.f / 64}}},
    };
    ax::Texture2D* texture = makeTexture(64, 64);
    const char* corners[4] = {"top-left", "bottom-left", "top-right", "bottom-right"};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The rect keeps its upright size when rotated: 10 x 20 then covers 20 x 10 texels, so u
        // reaches 20/64 and v reaches 10/64.
        Sprite* sprite = Sprite::createWithTexture(texture, Rect(0, 0, 10, 20), c.rotated);
        ASSERT_NE(sprite, nullptr);
        sprite->setHalfTexelInset(c.inset);
        sprite->setFlippedX(c.flipX);
        sprite->setFlippedY(c.flipY);
        for (int k = 0; k < 4; ++k)
            expectTexCoord(sprite->getQuad().vertices[k], c.uv[k][0], c.uv[k][1], corners[k]);
    }
}

// Quad corners come from the content size and the region size together. Index 1 is the bottom-left
// corner and index 2 the top-right, so the two give the whole box.
TEST_F(SpriteTest, QuadPositionsFollowContentSizeAndStretch)
{
    ax::Texture2D* texture = makeTexture(64, 64);
    Sprite* sprite = Sprite::createWithTexture(texture, Rect(0, 0, 10, 20));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getContentSize(), Size(10, 20));
    expectPosition(sprite->getQuad().vertices[1], 0, 0, "bottom-left");
    expectPosition(sprite->getQuad().vertices[2], 10, 20, "top-right");

    // With auto size on, setting a texture rect would take the content size from the region again.
    // Turned off, the 20 x 40 box survives and the 10 x 20 region is stretched by 2 on both axes.
    sprite->setAutoSize(false);
    sprite->setContentSize(Size(20, 40));
    sprite->setTextureRect(Rect(0, 0, 10, 20));
    EXPECT_EQ(sprite->getContentSize(), Size(20, 40));
    EXPECT_EQ(sprite->getStretchFactor(), Vec2(2, 2));
    expectPosition(sprite->getQuad().vertices[1], 0, 0, "stretched bottom-left");
    expectPosition(sprite->getQuad().vertices[2], 20, 40, "stretched top-right");

    // Without stretching, the region keeps its size and is centred: (20 - 10) / 2 = 5 and (40 -
    // 20) / 2 = 10.
    sprite->setStretchEnabled(false);
    expectPosition(sprite->getQuad().vertices[1], 5, 10, "centred bottom-left");
    expectPosition(sprite->getQuad().vertices[2], 15, 30, "centred top-right");
}

TEST_F(SpriteTest, ZeroSizedRegionInSizedBoxKeepsFinitePositions)
{
    ax::Texture2D* texture = makeTexture(8, 8);
    Sprite* sprite = Sprite::createWithTexture(texture, Rect(0, 0, 4, 4));
    ASSERT_NE(sprite, nullptr);
    sprite->setAutoSize(false);
    // The box is still 4 x 4, so a plain box / region division would be 4 / 0. The factor is 0
    // instead, and no infinity or NaN reaches the vertices.
    sprite->setTextureRect(Rect(0, 0, 0, 0));
    EXPECT_EQ(sprite->getStretchFactor(), Vec2(0, 0));
    for (const auto& vertex : sprite->getQuad().vertices)
    {
        EXPECT_TRUE(std::isfinite(vertex.position.x));
        EXPECT_TRUE(std::isfinite(vertex.position.y));
    }
}

TEST_F(SpriteTest, OpacityPremultipliesColour)
{
    ax::Texture2D* texture = makeTexture(4, 4);
    Sprite* sprite = Sprite::createWithTexture(texture);
    ASSERT_NE(sprite, nullptr);
    EXPECT_FALSE(sprite->isOpacityModifyRGB());
    EXPECT_EQ(sprite->getBlendFunc().src, ax::backend::BlendFactor::SRC_ALPHA);
    sprite->setColor(ax::Color3B(200, 100, 50));
    // The texture is not premultiplied, so opacity goes into alpha and leaves the colour channels
    // as they were set.
    sprite->setOpacity(128);
    EXPECT_EQ(sprite->getQuad().vertices[0].color, ax::Color4B(200, 100, 50, 128));
    // Now each channel is scaled by 128 / 255: 200 becomes 100, 100 becomes 50 and 50 becomes 25,
    // with the fraction dropped.
    sprite->setOpacityModifyRGB(true);
    for (const auto& vertex : sprite->getQuad().vertices)
        EXPECT_EQ(vertex.color, ax::Color4B(100, 50, 25, 128));
}

// Premultiplied pixels already contain their alpha, so the source factor is ONE; SRC_ALPHA would
// apply the alpha a second time and darken translucent edges.
TEST_F(SpriteTest, PremultipliedTextureSelectsPremultipliedBlend)
{
    Sprite* sprite = Sprite::createWithTexture(makeTexture(4, 4, true));
    ASSERT_NE(sprite, nullptr);
    EXPECT_TRUE(sprite->isOpacityModifyRGB());
    EXPECT_EQ(sprite->getBlendFunc().src, ax::backend::BlendFactor::ONE);
    EXPECT_EQ(sprite->getBlendFunc().dst, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA);
}

TEST_F(SpriteTest, CenterRectIsStoredFromTheBottom)
{
    Sprite* sprite = Sprite::createWithTexture(makeTexture(100, 100));
    ASSERT_NE(sprite, nullptr);
    // A centre smaller than the whole image switches the sprite to nine-slice mode and allocates
    // its vertex and index arrays.
    sprite->setCenterRectNormalized(Rect(0.1f, 0.2f, 0.5f, 0.3f));
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::SLICE9);
    const Rect back = sprite->getCenterRectNormalized();
    EXPECT_FLOAT_EQ(back.origin.x, 0.1f);
    EXPECT_FLOAT_EQ(back.origin.y, 0.2f);
    EXPECT_FLOAT_EQ(back.size.width, 0.5f);
    EXPECT_FLOAT_EQ(back.size.height, 0.3f);
    // In points the centre is scaled by the 100 x 100 texture: x = 0.1 x 100 = 10 and height = 0.3
    // x 100 = 30.
    const Rect points = sprite->getCenterRect();
    EXPECT_FLOAT_EQ(points.origin.x, 10.0f);
    EXPECT_FLOAT_EQ(points.size.height, 30.0f);
    ASSERT_NE(sprite->getSlice9Indices(), nullptr);
    // Two triangles of the bottom-left cell, whose corners are 0 and 1 in the bottom row and 4 and
    // 5 in the row above.
    const uint16_t firstCell[6] = {4, 0, 5, 1, 5, 0};
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(sprite->getSlice9Indices()[k], firstCell[k]);
    // Nine cells of six indices make 54. Entry 51 is the fourth index of the last cell (row 2,
    // column 2), its bottom-right corner: 2 x 4 + 3 = 11.
    EXPECT_EQ(sprite->getSlice9Indices()[51], 11);

    // A centre that covers the whole image leaves no borders, so the sprite returns to a plain
    // quad. The nine-slice arrays are gone, and pointers fetched earlier must not be used after
    // this.
    sprite->setCenterRectNormalized(Rect(0, 0, 1, 1));
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    EXPECT_EQ(sprite->getSlice9Vertices(), nullptr);
    EXPECT_EQ(sprite->getSlice9Indices(), nullptr);
    EXPECT_EQ(sprite->getTriangles().vertCount, 4u);
}

// Grid vertex = row x 4 + column, from the bottom-left.
TEST_F(SpriteTest, NineSliceStretchesOnlyTheMiddle)
{
    Sprite* sprite = Sprite::createWithTexture(makeTexture(100, 100));
    ASSERT_NE(sprite, nullptr);
    sprite->setCenterRectNormalized(Rect(0.25f, 0.25f, 0.5f, 0.5f));
    // The borders take 25 + 25 = 50 of the width. The middle gets the other 250 for its natural
    // 50, a factor of 5; in height 50 is left for 50, a factor of 1.
    sprite->setContentSize(Size(300, 100));
    EXPECT_FLOAT_EQ(sprite->getStretchFactor().x, 5.0f);
    EXPECT_FLOAT_EQ(sprite->getStretchFactor().y, 1.0f);
    const ax::PosColorTexVertex* grid = sprite->getSlice9Vertices();
    ASSERT_NE(grid, nullptr);
    // The left border ends at 25 and the right one starts at 300 - 25 = 275.
    const float xs[4] = {0, 25, 275, 300};
    for (int column = 0; column < 4; ++column)
        EXPECT_FLOAT_EQ(grid[column].position.x, xs[column]) << column;
    EXPECT_EQ(sprite->getTriangles().vertCount, 16u);
    EXPECT_EQ(sprite->getTriangles().indexCount, 54u);

    // The borders alone need 50 and the box has 40. The middle shrinks to nothing and each border
    // is scaled to 25 x 40 / 50 = 20, so columns 1 and 2 meet instead of crossing.
    sprite->setContentSize(Size(40, 100));
    EXPECT_FLOAT_EQ(sprite->getStretchFactor().x, 0.0f);
    const float narrow[4] = {0, 20, 20, 40};
    // Reads through the pointer fetched before the resize: a new content size rewrites the same
    // vertex array.
    for (int column = 0; column < 4; ++column)
        EXPECT_FLOAT_EQ(grid[column].position.x, narrow[column]) << column;

    // Turning stretching off also leaves nine-slice mode. The image keeps its 100 points and is
    // centred in the 40-wide box, so it starts at (40 - 100) / 2 = -30 and sticks out on both
    // sides.
    sprite->setStretchEnabled(false);
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    expectPosition(sprite->getQuad().vertices[1], -30, 0, "natural size centred");
}

TEST_F(SpriteTest, FlippedNineSliceDrawsLeftBorderAtTheRight)
{
    Sprite* sprite = Sprite::createWithTexture(makeTexture(100, 100));
    ASSERT_NE(sprite, nullptr);
    // Borders of 10 on the left and 30 on the right, none at top and bottom. After the flip the 30
    // comes first, so the columns lie at 0, 30, 90 and 100.
    sprite->setCenterRect(Rect(10, 0, 60, 100));
    sprite->setFlippedX(true);
    const ax::PosColorTexVertex* grid = sprite->getSlice9Vertices();
    ASSERT_NE(grid, nullptr);
    EXPECT_FLOAT_EQ(grid[2].position.x, 90.0f);
    EXPECT_FLOAT_EQ(grid[3].position.x, 100.0f);
    // The image's left edge (u = 0) ends up on the right edge of the box.
    EXPECT_FLOAT_EQ(grid[3].texCoord.u, 0.0f);
    EXPECT_FLOAT_EQ(grid[2].texCoord.u, 0.1f);
    EXPECT_FLOAT_EQ(grid[0].position.x, 0.0f);
    EXPECT_FLOAT_EQ(grid[1].position.x, 30.0f);
}

// Sprites drawn through a batch node share its atlas of plain quads, so a nine-slice centre is
// refused with a warning and the sprite stays as it is.
TEST_F(SpriteTest, CenterRectIsRefusedOutsideQuadAndSlice9)
{
    Sprite* sprite = Sprite::createWithTexture(makeTexture(8, 8));
    ASSERT_NE(sprite, nullptr);
    ax::SpriteBatchNode* batch = ax::SpriteBatchNode::createWithTexture(sprite->getTexture());
    ASSERT_NE(batch, nullptr);
    // Attaching the batch directly, without adding the sprite as a child, is enough to change the
    // render mode.
    sprite->setBatchNode(batch);
    ASSERT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD_BATCHNODE);
    EXPECT_EQ(sprite->getTextureAtlas(), batch->getTextureAtlas());
    // Captures log lines from here on, so it has to be created before the calls under test.
    vorn::test::LogCapture cap;
    sprite->setCenterRectNormalized(Rect(0.25f, 0.25f, 0.5f, 0.5f));
    sprite->setCenterRect(Rect(1, 1, 2, 2));
    sprite->setContentSize(Size(30, 30));
    EXPECT_TRUE(cap.contains(
        "Warning: Sprite::setCenterRectNormalized() only works with QUAD and SLICE9 render modes"));
    EXPECT_TRUE(
        cap.contains("Warning: Sprite::setCenterRect() only works with QUAD and SLICE9 render modes"));
    EXPECT_TRUE(cap.contains("Sprite::setContentSize() doesn't stretch the sprite when using QUAD_BATCHNODE "
                             "or POLYGON render modes"));
    // The size is recorded despite the warning; what does not follow it is the drawn quad.
    EXPECT_EQ(sprite->getContentSize(), Size(30, 30));
    EXPECT_EQ(sprite->getSlice9Vertices(), nullptr);

    // Detaching brings back quad mode and clears the atlas index.
    sprite->setBatchNode(nullptr);
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::QUAD);
    EXPECT_EQ(sprite->getAtlasIndex(), -1);
}

TEST_F(SpriteTest, DescriptionNamesTagAndTexture)
{
    ax::Texture2D* texture = makeTexture(4, 4);
    Sprite* sprite = Sprite::createWithTexture(texture);
    ASSERT_NE(sprite, nullptr);
    sprite->setTag(7);
    char expected[100];
    // The expected text prints the same pointer with the same %p, because the look of a pointer
    // differs between platforms. The address is that of the backend texture, not of the Texture2D.
    std::snprintf(expected, sizeof(expected), "<Sprite | Tag = 7, TextureID = %p>",
                  static_cast<const void*>(texture->getBackendTexture()));
    EXPECT_EQ(sprite->getDescription(), expected);
}

TEST_F(SpriteTest, GrayModeSavesAndRestoresProgramState)
{
    Sprite* sprite = Sprite::createWithTexture(makeTexture(4, 4));
    ASSERT_NE(sprite, nullptr);
    ax::backend::ProgramState* original = sprite->getProgramState();
    ASSERT_NE(original, nullptr);
    sprite->setGray(true);
    EXPECT_TRUE(sprite->isGray());
    ASSERT_NE(sprite->getProgramState(), original);
    EXPECT_EQ(sprite->getProgramState()->getProgram()->getProgramType(), 15u);
    sprite->setGray(false);
    // The same object comes back, not an equal new one, so the sprite has to keep the earlier
    // state alive while it is gray.
    EXPECT_EQ(sprite->getProgramState(), original);
}

} // namespace

namespace
{

// Drives the actions by hand instead of through an action manager. startWithTarget has to come
// first, because update works on the target it stored.
TEST_F(SpriteTest, FlipActionsFlipSpriteTargets)
{
    Sprite* sprite = Sprite::createWithTexture(makeTexture(4, 4));
    ASSERT_NE(sprite, nullptr);
    ax::FlipX* flipX = ax::FlipX::create(true);
    flipX->startWithTarget(sprite);
    flipX->update(1.0f);
    EXPECT_TRUE(sprite->isFlippedX());
    ax::FlipY* flipY = ax::FlipY::create(true);
    flipY->startWithTarget(sprite);
    flipY->update(1.0f);
    EXPECT_TRUE(sprite->isFlippedY());
    // Reversing a flip to true gives a flip to false, not a toggle.
    ax::FlipX* back = flipX->reverse();
    back->startWithTarget(sprite);
    back->update(1.0f);
    EXPECT_FALSE(sprite->isFlippedX());
}

} // namespace

namespace
{

TEST_F(SpriteTest, SpriteFrameSetsRegionOffsetAndSize)
{
    ax::Texture2D* texture = makeTexture(64, 64);
    // A trimmed frame: 10 x 20 stored pixels of a 14 x 26 original, whose centre lies (2, 3) away
    // from the original's centre.
    ax::SpriteFrame* frame =
        ax::SpriteFrame::createWithTexture(texture, Rect(0, 0, 10, 20), false, Vec2(2, 3), Size(14, 26));
    ASSERT_NE(frame, nullptr);
    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getSpriteFrame(), frame);
    EXPECT_TRUE(sprite->isFrameDisplayed(frame));
    EXPECT_EQ(sprite->getTextureRect(), Rect(0, 0, 10, 20));
    EXPECT_EQ(sprite->getContentSize(), Size(14, 26));
    // Half of the trimmed margin plus the offset: (14 - 10) / 2 + 2 = 4 and (26 - 20) / 2 + 3 = 6.
    EXPECT_EQ(sprite->getOffsetPosition(), Vec2(4, 6));
    expectPosition(sprite->getQuad().vertices[1], 4, 6, "trimmed bottom-left");
    sprite->setFlippedX(true);
    // The flip negates the x offset before the margin is added: 2 - 2 = 0. The y value does not
    // change.
    EXPECT_EQ(sprite->getOffsetPosition(), Vec2(0, 6));

    // Same texture and size but another origin, which is enough to count as a different frame.
    ax::SpriteFrame* other = ax::SpriteFrame::createWithTexture(texture, Rect(10, 0, 10, 20));
    EXPECT_FALSE(sprite->isFrameDisplayed(other));
    EXPECT_EQ(Sprite::createWithSpriteFrame(nullptr), nullptr);
}

// A sprite that was not given a frame builds one from its current texture and region at each
// request. Callers cannot compare such frames by pointer.
TEST_F(SpriteTest, SpriteFrameOfPlainSpriteIsNewEveryCall)
{
    Sprite* sprite = Sprite::createWithTexture(makeTexture(16, 16), Rect(2, 2, 8, 8));
    ASSERT_NE(sprite, nullptr);
    ax::SpriteFrame* first = sprite->getSpriteFrame();
    ax::SpriteFrame* second = sprite->getSpriteFrame();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    // The comparison goes by content, so a freshly built frame matches as well.
    EXPECT_TRUE(sprite->isFrameDisplayed(first));
}

// A frame that carries a mesh makes the sprite draw that mesh instead of a quad. The vertices pass
// from the local array to the frame and on to the sprite by copying, so flips and colours change
// the sprite's copy alone.
TEST_F(SpriteTest, FrameWithMeshSwitchesToPolygonMode)
{
    ax::Texture2D* texture = makeTexture(32, 32);
    ax::SpriteFrame* frame = ax::SpriteFrame::createWithTexture(texture, Rect(0, 0, 20, 10));
    ASSERT_NE(frame, nullptr);
    ax::PosColorTexVertex verts[3] = {};
    verts[1].position = ax::Vec3(20, 0, 0);
    verts[2].position = ax::Vec3(5, 10, 0);
    uint16_t indices[3] = {0, 1, 2};
    ax::PolygonInfo mesh;
    // This info borrows the two local arrays; setPolygonInfo then gives the frame its own copy.
    mesh.setTriangles(ax::Triangles{verts, indices, 3, 3});
    frame->setPolygonInfo(mesh);
    ASSERT_TRUE(frame->hasPolygonInfo());

    Sprite* sprite = Sprite::createWithSpriteFrame(frame);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getRenderMode(), Sprite::RenderMode::POLYGON);
    ASSERT_EQ(sprite->getTriangles().vertCount, 3u);
    EXPECT_NE(sprite->getTriangles().verts, verts);
    // The array above has zeroed colours, so the white was written by the sprite.
    EXPECT_EQ(sprite->getTriangles().verts[0].color, ax::Color4B(255, 255, 255, 255));

    sprite->setFlippedX(true);
    // Flipping mirrors x inside the 20-wide region: 0 becomes 20 and 5 becomes 15.
    EXPECT_FLOAT_EQ(sprite->getTriangles().verts[0].position.x, 20.0f);
    EXPECT_FLOAT_EQ(sprite->getTriangles().verts[2].position.x, 15.0f);
    EXPECT_FLOAT_EQ(verts[2].position.x, 5.0f);
    sprite->setFlippedY(true);
    // Likewise in the 10-high region: y = 0 becomes 10 and y = 10 becomes 0.
    EXPECT_FLOAT_EQ(sprite->getTriangles().verts[0].position.y, 10.0f);
    EXPECT_FLOAT_EQ(sprite->getTriangles().verts[2].position.y, 0.0f);
    EXPECT_FLOAT_EQ(sprite->getTriangles().verts[2].position.x, 15.0f) << "a vertical flip keeps x";

    vorn::test::LogCapture cap;
    sprite->setCenterRect(Rect(1, 1, 2, 2));
    sprite->setContentSize(Size(50, 50));
    EXPECT_TRUE(
        cap.contains("Warning: Sprite::setCenterRect() only works with QUAD and SLICE9 render modes"));
    EXPECT_TRUE(cap.contains("doesn't stretch the sprite when using QUAD_BATCHNODE or POLYGON render modes"));
    EXPECT_EQ(sprite->getContentSize(), Size(50, 50));
    // The content size is now 50 x 50, but the mesh keeps the coordinates it had before.
    EXPECT_FLOAT_EQ(sprite->getTriangles().verts[2].position.x, 15.0f);
}

} // namespace

namespace
{

// A 3 x 2 RGBA PNG written with Python's zlib and struct.
std::string spriteTestWritePng(const vorn::test::TempDir& dir, const std::string& name)
{
    // The script is saved next to its output, so hero.png.py writes hero.png. Making the file here
    // keeps the tests free of image assets, but python3 has to be on the path. A script that fails
    // is reported at the exit status check, and the path is returned all the same.
    const std::string path = dir.path() + name;
    const std::string script =
        "import struct,zlib,sys\n"
        "def chunk(t,d): return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d)&0xffffffff)\n"
        "raw=b''.join(b'\\x00'+b'\\xff\\x00\\x00\\xff'*3 for _ in range(2))\n"
        "png=b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',struct.pack('>IIBBBBB',3,2,8,6,0,0,0))"
        "+chunk(b'IDAT',zlib.compress(raw))+chunk(b'IEND',b'')\n"
        "open(sys.argv[1],'wb').write(png)\n";
    dir.write(name + ".py", script);
    const std::string command = "python3 '" + path + ".py' '" + path + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return path;
}

TEST_F(SpriteTest, FileSpriteRecordsItsResourceName)
{
    vorn::test::TempDir dir;
    const std::string path = spriteTestWritePng(dir, "hero.png");
    Sprite* sprite = Sprite::create(path);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getResourceName(), path);
    // Type 0 goes with a file path. A sprite initialised by frame name has type 1, as the by-name
    // tests below show.
    EXPECT_EQ(sprite->getResourceType(), 0);
    EXPECT_EQ(sprite->getContentSize(), Size(3, 2));
    EXPECT_EQ(sprite->getTextureRect(), Rect(0, 0, 3, 2));

    Sprite* part = Sprite::create(path, Rect(1, 0, 2, 2));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->getTextureRect(), Rect(1, 0, 2, 2));
    // Both sprites come from one path, so the texture cache gives them one texture.
    EXPECT_EQ(part->getTexture(), sprite->getTexture());
}

} // namespace

namespace
{

// Adds named frames and animations to the sprite fixture. Both caches are singletons, so whatever
// a test puts in must be removed before the next one starts.
class SpriteByNameTest : public SpriteTest
{
protected:
    void TearDown() override
    {
        // The caches keep frames alive, and frames keep textures, so they are emptied before the
        // base releases textures and destroys the director.
        ax::AnimationCache::destroyInstance();
        ax::SpriteFrameCache::destroyInstance();
        SpriteTest::TearDown();
    }

    // Frames "a.png" and "b.png" of one texture, and the animation "walk" of the two.
    void addFramesAndAnimation()
    {
        ax::Texture2D* texture = makeTexture(64, 64);
        _a = ax::SpriteFrame::createWithTexture(texture, Rect(0, 0, 10, 20));
        // The second frame is rotated, trimmed and of another size, so a mix-up with the first
        // changes more than the region.
        _b = ax::SpriteFrame::createWithTexture(texture, Rect(10, 0, 6, 8), true, Vec2(1, 1), Size(10, 10));
        ax::SpriteFrameCache::getInstance()->addSpriteFrame(_a, "a.png");
        ax::SpriteFrameCache::getInstance()->addSpriteFrame(_b, "b.png");
        ax::Vector<ax::SpriteFrame*> frames;
        frames.pushBack(_a);
        frames.pushBack(_b);
        ax::AnimationCache::getInstance()->addAnimation(ax::Animation::createWithSpriteFrames(frames, 0.1f),
                                                        "walk");
    }

    // Plain pointers without a reference of their own; the frame cache keeps both frames alive
    // until TearDown.
    ax::SpriteFrame* _a = nullptr;
    ax::SpriteFrame* _b = nullptr;
};

TEST_F(SpriteByNameTest, FrameNamesFindTheCachedFrames)
{
    addFramesAndAnimation();
    // The lookup gives the cached object itself, so the pointer can be compared with _a.
    Sprite* created = Sprite::createWithSpriteFrameName("a.png");
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created->getSpriteFrame(), _a);
    // Only the initialiser records the name.
    EXPECT_TRUE(created->getResourceName().empty());
    EXPECT_EQ(created->getResourceType(), 0);

    // Made with new and therefore outside the autorelease pool, which is why it is released by
    // hand below.
    auto* initialised = new Sprite();
    EXPECT_TRUE(initialised->initWithSpriteFrameName("b.png"));
    EXPECT_EQ(initialised->getResourceName(), "b.png");
    EXPECT_EQ(initialised->getResourceType(), 1);
    EXPECT_TRUE(initialised->isFrameDisplayed(_b));
    EXPECT_TRUE(initialised->isTextureRectRotated());
    initialised->release();

    // Naming string_view makes it plain that the overload taking a name is meant, not the one
    // taking a frame.
    created->setSpriteFrame(std::string_view("b.png"));
    EXPECT_EQ(created->getSpriteFrame(), _b);
    created->setDisplayFrameWithAnimationName("walk", 0);
    EXPECT_EQ(created->getSpriteFrame(), _a);
    EXPECT_EQ(created->getTextureRect(), Rect(0, 0, 10, 20));
    created->setDisplayFrameWithAnimationName("walk", 1);
    EXPECT_EQ(created->getSpriteFrame(), _b);
}

// Each failed lookup has to log exactly one line and leave frame, region and vertices untouched.
// The sprite starts on "b.png", so a wrong fallback to the first frame would show.
TEST_F(SpriteByNameTest, UnknownNamesAndIndicesLeaveTheSpriteAsItWas)
{
    addFramesAndAnimation();
    // The animation "gaps" has a frame without a sprite frame.
    ax::Vector<ax::AnimationFrame*> gapFrames;
    gapFrames.pushBack(ax::AnimationFrame::create(nullptr, 1.0f, ax::ValueMap()));
    ax::AnimationCache::getInstance()->addAnimation(ax::Animation::create(gapFrames, 0.1f), "gaps");

    struct Case
    {
        const char* what;
        void (*call)(Sprite*);
        const char* logged;
    };
    const Case cases[] = {
        {"unknown frame", [](Sprite* s) { s->setSpriteFrame(std::string_view("missing.png")); },
         "Sprite::setSpriteFrame: no sprite frame named \"missing.png\""},
        {"unknown animation", [](Sprite* s) { s->setDisplayFrameWithAnimationName("run", 0); },
         "Sprite::setDisplayFrameWithAnimationName: no animation named \"run\""},
        {"index past the end", [](Sprite* s) { s->setDisplayFrameWithAnimationName("walk", 2); },
         "Sprite::setDisplayFrameWithAnimationName: frame 2 is outside the 2 frames of \"walk\""},
        {"negative index", [](Sprite* s) { s->setDisplayFrameWithAnimationName("walk", -1); },
         "Sprite::setDisplayFrameWithAnimationName: frame -1 is outside the 2 frames of \"walk\""},
        {"frame without sprite frame", [](Sprite* s) { s->setDisplayFrameWithAnimationName("gaps", 0); },
         "Sprite::setDisplayFrameWithAnimationName: frame 0 of \"gaps\" has no sprite frame"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Sprite* sprite = Sprite::createWithSpriteFrameName("b.png");
        ASSERT_NE(sprite, nullptr);
        // A copy by value, because getQuad reads the sprite's live vertices.
        const ax::PosColorTexQuad before = sprite->getQuad();
        // Starts after the sprite is made, so the line count covers the call under test and
        // nothing else.
        vorn::test::LogCapture cap;
        c.call(sprite);
        EXPECT_TRUE(cap.contains(c.logged));
        EXPECT_EQ(cap.lines().size(), 1u);
        EXPECT_EQ(sprite->getSpriteFrame(), _b);
        EXPECT_EQ(sprite->getTextureRect(), Rect(10, 0, 6, 8));
        // Compares positions, colours and texture coordinates at once, byte by byte.
        EXPECT_EQ(std::memcmp(&before, &sprite->getQuad(), sizeof(before)), 0);
    }

    vorn::test::LogCapture cap;
    EXPECT_EQ(Sprite::createWithSpriteFrameName("missing.png"), nullptr);
    EXPECT_TRUE(cap.contains("Sprite::createWithSpriteFrameName: no sprite frame named \"missing.png\""));
    auto* sprite = new Sprite();
    EXPECT_FALSE(sprite->initWithSpriteFrameName("missing.png"));
    EXPECT_TRUE(cap.contains("Sprite::initWithSpriteFrameName: no sprite frame named \"missing.png\""));
    // An empty name fails like an unknown one. The object may be initialised again after a failure
    // and still has to be released.
    EXPECT_FALSE(sprite->initWithSpriteFrameName(""));
    sprite->release();
}

} // namespace

namespace
{

using Pixel = std::array<uint8_t, 4>;

// Draws nodes through the Director's renderer with a pixel-exact 2D projection over the
// 64 x 64 window and reads the window back; (x, y) count from the bottom-left.
class SpriteDrawTest : public SpriteTest
{
protected:
    void SetUp() override
    {
        SpriteTest::SetUp();
        // The base SetUp is called plainly, and its fatal failures return from it alone. Without
        // this check the code below would run with no working backend.
        if (HasFatalFailure())
            return;
        ax::Director::getInstance()->setProjection(ax::Director::kProjection2D);
        // The test view has no window of its own to take the viewport from.
        ax::Director::getInstance()->getRenderer()->setViewPort(0, 0, 64, 64);
    }

    // Texel (x, y), counted from the top row as textures are, is (40x + 10, 40y + 10, 200).
    static Pixel texel(int x, int y)
    {
        // Each texel gets its own colour, so a wrong one is noticed. In an 8-wide texture x = 7
        // gives 290, which wraps to 34 and still differs from 10, 50 and so on up to 250.
        return {static_cast<uint8_t>(40 * x + 10), static_cast<uint8_t>(40 * y + 10), 200, 255};
    }

    // Fills the rows from the top down, matching texel(). The texture joins _textures, so TearDown
    // releases it like those of makeTexture.
    ax::Texture2D* makeTexelTexture(int width, int height)
    {
        std::vector<uint8_t> pixels;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (uint8_t channel : texel(x, y))
                    pixels.push_back(channel);
        auto* texture = new ax::Texture2D();
        EXPECT_TRUE(texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                                          ax::backend::PixelFormat::RGBA8, width, height, false));
        // Nearest sampling: a window pixel shows one texel. Linear filtering would mix neighbours
        // wherever the image is stretched.
        texture->setAliasTexParameters();
        _textures.push_back(texture);
        return texture;
    }

    // Pixels of the window, bottom row first.
    std::vector<Pixel> render(ax::Node* node)
    {
        // Draws one frame in fixed steps: clear, let the node queue its commands, execute them,
        // read back, end the frame. Reading has to come before endFrame, while the picture is
        // still the current one.
        ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
        // Opaque black, so a pixel no sprite touched reads {0, 0, 0, 255}.
        renderer->clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0, -10000.0f);
        node->visit(renderer, ax::Mat4(), 0);
        renderer->render();
        renderer->beginRenderPass();
        renderer->endRenderPass();
        std::vector<Pixel> window;
        renderer->readPixels(renderer->getDefaultRenderTarget(),
                             [&](const ax::backend::PixelBufferDescriptor& pixels)
                             {
                                 // A failed assertion leaves the lambda, not render, and the
                                 // window stays empty. Callers therefore check for 64 x 64 entries
                                 // before they look at pixels.
                                 ASSERT_EQ(pixels.width, 64);
                                 ASSERT_EQ(pixels.height, 64);
                                 ASSERT_GE(pixels.data.getSize(), 64u * 64u * 4u);
                                 window.resize(64 * 64);
                                 // The data arrives with the top row first. Row 0 of the result is
                                 // taken from source row 63, so y then counts upward like sprite
                                 // positions.
                                 for (int row = 0; row < 64; ++row)
                                     for (int x = 0; x < 64; ++x)
                                         std::copy_n(pixels.data.getBytes() + ((63 - row) * 64 + x) * 4, 4,
                                                     window[static_cast<std::size_t>(row * 64 + x)].begin());
                             });
        renderer->endFrame();
        return window;
    }

    // Does no range check: x and y must be 0 to 63 and the window must have been read
    // successfully.
    static const Pixel& at(const std::vector<Pixel>& window, int x, int y)
    {
        return window[static_cast<std::size_t>(y * 64 + x)];
    }

    // llvmpipe rounds the 8-bit to float to 8-bit trip: one step per channel.
    static void expectPixel(const std::vector<Pixel>& window, int x, int y, const Pixel& expected)
    {
        for (std::size_t c = 0; c < 4; ++c)
            EXPECT_NEAR(at(window, x, y)[c], expected[c], 1)
                << "pixel (" << x << ", " << y << ") channel " << c;
    }
};

// Draws a 3 x 2 frame both ways and checks each of its six pixels. Upright, the bottom-left pixel
// is texel (2, 2); rotated, it is texel (2, 1), and the top-right pixel is texel (3, 3).
TEST_F(SpriteDrawTest, FramesDrawTheirRegionUprightOrStoredTurned)
{
    ax::Texture2D* texture = makeTexelTexture(8, 8);
    struct Case
    {
        const char* what;
        bool rotated;
        // The texel shown at column i, row j (from the bottom) of the 3 x 2 sprite.
        Pixel (*shown)(int i, int j);
    };
    const Case cases[] = {
        // Texture rows run downward: the sprite's top row is the region's first row.
        {"upright", false, [](int i, int j) { return texel(2 + i, 1 + (1 - j)); }},
        // A turned region stands 2 wide and 3 high in the texture, its top along the right.
        {"rotated", true, [](int i, int j) { return texel(2 + j, 1 + i); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ax::SpriteFrame* frame =
            ax::SpriteFrame::createWithTexture(texture, Rect(2, 1, 3, 2), c.rotated, Vec2(0, 0), Size(3, 2));
        Sprite* sprite = Sprite::createWithSpriteFrame(frame);
        ASSERT_NE(sprite, nullptr);
        // Anchored at its corner on whole coordinates, so texels and window pixels line up one to
        // one.
        sprite->setAnchorPoint(Vec2(0, 0));
        sprite->setPosition(10, 10);
        const std::vector<Pixel> window = render(sprite);
        ASSERT_EQ(window.size(), 64u * 64u);
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i)
                expectPixel(window, 10 + i, 10 + j, c.shown(i, j));
        // The first pixel to the right of the sprite and the first above it stay black, so nothing
        // is drawn beyond 3 x 2.
        expectPixel(window, 13, 10, {0, 0, 0, 255});
        expectPixel(window, 10, 12, {0, 0, 0, 255});
    }
}

TEST_F(SpriteDrawTest, NineSliceKeepsCornersAndStretchesTheMiddle)
{
    // A 3 x 3 texture with a one-texel border, drawn 12 x 9.
    Sprite* sprite = Sprite::createWithTexture(makeTexelTexture(3, 3));
    ASSERT_NE(sprite, nullptr);
    // The single middle texel stretches to 10 x 7, while the borders stay one pixel thick.
    sprite->setCenterRect(Rect(1, 1, 1, 1));
    sprite->setContentSize(Size(12, 9));
    sprite->setAnchorPoint(Vec2(0, 0));
    sprite->setPosition(20, 20);
    const std::vector<Pixel> window = render(sprite);
    ASSERT_EQ(window.size(), 64u * 64u);
    // The window counts from the bottom and texels from the top, so the bottom-left pixel is texel
    // (0, 2). The sprite covers x 20 to 31 and y 20 to 28.
    expectPixel(window, 20, 20, texel(0, 2));
    expectPixel(window, 31, 20, texel(2, 2));
    expectPixel(window, 20, 28, texel(0, 0));
    expectPixel(window, 31, 28, texel(2, 0));
    expectPixel(window, 25, 24, texel(1, 1));
    // Edges stretch along one axis: the left border repeats its middle texel upward, and the top
    // border below repeats its own sideways.
    expectPixel(window, 20, 24, texel(0, 1));
    expectPixel(window, 25, 28, texel(1, 0));
    expectPixel(window, 32, 24, {0, 0, 0, 255});
}

// Checks that a very large batch loses no sprite. Its 50,000 x 4 = 200,000 vertices are more than
// the 65,536 a 16-bit index can tell apart.
TEST_F(SpriteDrawTest, FiftyThousandBatchedSpritesAllDraw)
{
    // One pixel a sprite, row after row, about 12 layers deep; added up by additive blending
    // at 1/255 a sprite, the red channel counts the sprites over each pixel exactly.
    constexpr int kSprites = 50000;
    ax::Texture2D* white = ax::Director::getInstance()->getTextureCache()->getWhiteTexture();
    ax::SpriteBatchNode* batch = ax::SpriteBatchNode::createWithTexture(white);
    ASSERT_NE(batch, nullptr);
    // Source and destination are both added in full. The default blend would replace what lies
    // beneath, and the layers could not be counted.
    batch->setBlendFunc(ax::BlendFunc{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE});
    for (int i = 0; i < kSprites; ++i)
    {
        Sprite* sprite = Sprite::createWithTexture(white, Rect(0, 0, 1, 1));
        ASSERT_NE(sprite, nullptr);
        sprite->setAnchorPoint(Vec2(0, 0));
        // Fills the window row by row and starts over after 4,096 sprites, so sprite 4,096 lands
        // on (0, 0) again.
        sprite->setPosition(static_cast<float>(i % 64), static_cast<float>((i / 64) % 64));
        // One step of an 8-bit channel. At most 13 sprites share a pixel, so the sum stays far
        // below 255 and is not clamped.
        sprite->setColor(ax::Color3B(1, 1, 1));
        batch->addChild(sprite);
    }
    ASSERT_EQ(batch->getTextureAtlas()->getTotalQuads(), kSprites);
    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    // Resets the counters so that the vertex count below belongs to this batch alone.
    renderer->clearDrawStats();
    const std::vector<Pixel> window = render(batch);
    ASSERT_EQ(window.size(), 64u * 64u);
    // Counts six per sprite, for two triangles each: 300,000 in all.
    EXPECT_EQ(renderer->getDrawnVertices(), static_cast<std::size_t>(kSprites) * 6);
    long total = 0;
    for (const Pixel& pixel : window)
        total += pixel[0];
    // 848 x 13 + 3,248 x 12 = 11,024 + 38,976 = 50,000, so a single missing sprite would change
    // the sum.
    EXPECT_EQ(total, kSprites);
    // The first 50,000 - 12 x 4,096 = 848 pixels are covered 13 times, the rest 12.
    EXPECT_EQ(at(window, 0, 0)[0], 13);
    EXPECT_EQ(at(window, 63, 63)[0], 12);
}

} // namespace
