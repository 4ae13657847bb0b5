/*
 * Pins down the data layout and state rules of the two grid kinds, Grid3D with vertices shared
 * between cells and TiledGrid3D with four corners of its own for each tile. Most tests build grids
 * directly, without a node or an action, on a 64 x 64 window, so expected positions can be worked
 * out by hand. They cover vertex and index order, texture coordinates, the split between current
 * and original positions, refused sizes, and the matrices and depth flags around a blit. The final
 * test needs a larger window and therefore manages the director itself.
 */
#include "engine/2d/NodeGrid.h"
#include "engine/2d/Sprite.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/Mat4.h"
#include "engine/renderer/Grid3D.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TiledGrid3D.h"
#include "engine/renderer/backend/Texture.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace
{

using ax::Grid3D;
using ax::Size;
using ax::TiledGrid3D;
using ax::Vec2;
using ax::Vec3;

// Adds nothing to the base fixture; it gives these tests a suite name of their own.
class GridTest : public vorn::test::DirectorGLFixture
{
};

TEST_F(GridTest, Grid3DLaysOutSharedVerticesColumnByColumn)
{
    // Two cells per side need 3 x 3 shared vertices of three floats each, and four cells of two
    // triangles need 4 x 6 = 24 indices.
    Grid3D* grid = Grid3D::create(Size(2.0f, 2.0f));
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->getVertices().size(), 9u * 3u);
    ASSERT_EQ(grid->getIndices().size(), 24u);
    const std::vector<uint16_t> firstCell(grid->getIndices().begin(), grid->getIndices().begin() + 6);
    // With index x * 3 + y, vertex 0 is (0, 0), 3 is (1, 0), 1 is (0, 1) and 4 is (1, 1). The
    // triangles 0, 3, 1 and 3, 4, 1 meet along the diagonal from 3 to 1.
    EXPECT_EQ(firstCell, (std::vector<uint16_t>{0, 3, 1, 3, 4, 1}));
    // The window is 64 x 64 points: cells of 32 x 32, vertex (x, y) at index x * 3 + y.
    EXPECT_EQ(grid->getStep(), Vec2(32.0f, 32.0f));
    EXPECT_EQ(grid->getVertex(Vec2(1.0f, 2.0f)), Vec3(32.0f, 64.0f, 0.0f));
    // The same vertex read from the raw array: vertex 1 * 3 + 2 = 5 starts at float 15, and its y
    // is float 16.
    EXPECT_EQ(grid->getVertices()[(1 * 3 + 2) * 3 + 1], 64.0f);
    EXPECT_FALSE(grid->isActive());
    EXPECT_EQ(grid->getReuseGrid(), 0);
    // The window's texture is not premultiplied.
    EXPECT_EQ(grid->getBlendFunc().src, ax::backend::BlendFactor::SRC_ALPHA);
    EXPECT_EQ(grid->getBlendFunc().dst, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA);
}

TEST_F(GridTest, TiledGrid3DKeepsFourCornersPerTileRowByRowWithinAColumn)
{
    TiledGrid3D* grid = TiledGrid3D::create(Size(2.0f, 2.0f));
    ASSERT_NE(grid, nullptr);
    // Four tiles with four corners each give 16 vertices; neighbouring tiles repeat the corners
    // they have in common, so each tile can move without pulling on the others.
    EXPECT_EQ(grid->getVertices().size(), 16u * 3u);
    EXPECT_EQ(grid->getIndices().size(), 24u);
    // Tile 1 is column 0, row 1: corners bottom-left, bottom-right, top-left, top-right.
    const float* tile1 = &grid->getVertices()[12];
    const std::vector<float> expected{0, 32, 0, 32, 32, 0, 0, 64, 0, 32, 64, 0};
    EXPECT_EQ(std::vector<float>(tile1, tile1 + 12), expected);
    const ax::Quad3 quad = grid->getOriginalTile(Vec2(0.0f, 1.0f));
    EXPECT_EQ(quad.bl, Vec3(0.0f, 32.0f, 0.0f));
    EXPECT_EQ(quad.tr, Vec3(32.0f, 64.0f, 0.0f));
    const std::vector<uint16_t> secondTile(grid->getIndices().begin() + 6, grid->getIndices().begin() + 12);
    // Tile 1 owns vertices 4 to 7. Its triangles 4, 5, 6 and 5, 6, 7 share the edge between the
    // bottom-right and top-left corners.
    EXPECT_EQ(secondTile, (std::vector<uint16_t>{4, 5, 6, 5, 6, 7}));
}

TEST_F(GridTest, FlippedTextureCoordinatesCountFromTheImageTop)
{
    auto* texture = new ax::Texture2D();
    std::vector<uint8_t> pixels(40 * 20 * 4, 255);
    texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                          ax::backend::PixelFormat::RGBA8, 40, 20, false);
    // The texture's pixel size may exceed the 40 x 20 image, so the expected coordinates are
    // ratios of content to texture size, not a plain 1.
    const float w = static_cast<float>(texture->getPixelsWide());
    const float h = static_cast<float>(texture->getPixelsHigh());
    const float ih = texture->getContentSizeInPixels().height;

    struct Case
    {
        bool flipped;
        float vAtBottom;
        float vAtTop;
    };
    // Unflipped, v grows from 0 at the bottom to ih / h at the top; flipped, the two ends change
    // places.
    for (const Case& c : {Case{false, 0.0f, ih / h}, Case{true, ih / h, 0.0f}})
    {
        SCOPED_TRACE(c.flipped);
        Grid3D* grid = Grid3D::create(Size(2.0f, 1.0f), texture, c.flipped);
        ASSERT_NE(grid, nullptr);
        const auto& uv = grid->getTexCoordinates();
        // Vertex (0, 0) and vertex (0, 1); vertex (2, 0) sits at the right edge.
        EXPECT_FLOAT_EQ(uv[1], c.vAtBottom);
        EXPECT_FLOAT_EQ(uv[3], c.vAtTop);
        // There are two floats per vertex, so vertex (2, 0), at index 2 * 2 + 0 = 4, has its u at
        // element 8.
        EXPECT_FLOAT_EQ(uv[4 * 2], texture->getContentSizeInPixels().width / w);
    }
    // Gives back the reference from new.
    texture->release();
}

TEST_F(GridTest, FlippingRecalculatesOnlyOnAChange)
{
    Grid3D* grid = Grid3D::create(Size(2.0f, 2.0f));
    ASSERT_NE(grid, nullptr);
    const Vec2 pos(1.0f, 1.0f);
    grid->setVertex(pos, Vec3(1.0f, 2.0f, 3.0f));
    grid->setTextureFlipped(false); // already false: the moved vertex stays
    EXPECT_EQ(grid->getVertex(pos), Vec3(1.0f, 2.0f, 3.0f));
    grid->setTextureFlipped(true);
    // The change rebuilt the vertices as well as the texture coordinates, so the moved vertex is
    // back at its laid-out place. Code that flips a grid in use has to expect its current
    // positions to be lost.
    EXPECT_EQ(grid->getVertex(pos), Vec3(32.0f, 32.0f, 0.0f));
}

TEST_F(GridTest, ReuseTakesTheCurrentPositionsOnlyWhilePending)
{
    Grid3D* grid = Grid3D::create(Size(2.0f, 2.0f));
    TiledGrid3D* tiled = TiledGrid3D::create(Size(2.0f, 2.0f));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(tiled, nullptr);
    const Vec2 pos(1.0f, 0.0f);
    const Vec3 moved(5.0f, 6.0f, 7.0f);
    grid->setVertex(pos, moved);
    // All four corners get the same value, so checking any single corner later is enough.
    ax::Quad3 quad{moved, moved, moved, moved};
    tiled->setTile(pos, quad);

    // With a count of 0 the call must leave the originals alone, even though the current positions
    // have moved.
    grid->reuse(); // nothing pending
    tiled->reuse();
    EXPECT_EQ(grid->getOriginalVertex(pos), Vec3(32.0f, 0.0f, 0.0f));
    EXPECT_EQ(tiled->getOriginalTile(pos).bl, Vec3(32.0f, 0.0f, 0.0f));

    grid->setReuseGrid(1);
    tiled->setReuseGrid(1);
    // Each call uses up one pending reuse: the current positions become the originals and the
    // count drops from 1 to 0.
    grid->reuse();
    tiled->reuse();
    EXPECT_EQ(grid->getOriginalVertex(pos), moved);
    EXPECT_EQ(tiled->getOriginalTile(pos).tr, moved);
    EXPECT_EQ(grid->getReuseGrid(), 0);
    EXPECT_EQ(tiled->getReuseGrid(), 0);
}

TEST_F(GridTest, PositionsOutsideTheGridReadZeroAndWriteNothing)
{
    Grid3D* grid = Grid3D::create(Size(2.0f, 2.0f));
    TiledGrid3D* tiled = TiledGrid3D::create(Size(2.0f, 2.0f));
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(tiled, nullptr);
    const std::vector<float> vertices = grid->getVertices();
    const std::vector<float> tiles = tiled->getVertices();
    // A 2 x 2 grid has vertices 0 to 2 on each axis, so 3 is the first one outside. The last
    // position lies within the range in x but is not a whole vertex in y.
    for (const Vec2 pos : {Vec2(3.0f, 0.0f), Vec2(0.0f, 3.0f), Vec2(-1.0f, 0.0f), Vec2(2.0f, 2.5f)})
    {
        grid->setVertex(pos, Vec3(9.0f, 9.0f, 9.0f));
        EXPECT_EQ(grid->getOriginalVertex(pos), Vec3());
    }
    // Tiles run only from 0 to 1 on each axis, so 2, still valid for a vertex, is already outside
    // here.
    for (const Vec2 pos : {Vec2(2.0f, 0.0f), Vec2(0.0f, 2.0f), Vec2(-1.0f, 1.0f)})
    {
        tiled->setTile(pos, ax::Quad3{Vec3(9, 9, 9), Vec3(9, 9, 9), Vec3(9, 9, 9), Vec3(9, 9, 9)});
        EXPECT_EQ(tiled->getTile(pos).bl, Vec3());
    }
    // Comparing the whole arrays also catches a bad position that wraps round to another valid
    // element.
    EXPECT_EQ(grid->getVertices(), vertices);
    EXPECT_EQ(tiled->getVertices(), tiles);
}

TEST_F(GridTest, SizesThatAreNotWholePositiveOrDoNotFitSixteenBitIndicesAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        Size size;
        bool tiled;
        bool accepted;
    };
    // The limits follow from 65,536 addressable vertices. A Grid3D of 256 x 255 cells needs 257 x
    // 256 = 65,792 and is refused; 128 x 128 tiles need exactly 16,384 x 4 = 65,536, while 129 x
    // 128 need 66,048. The largest sizes have a tile count far beyond 32 bits, and infinities and
    // NaN have no whole value at all.
    const Case cases[] = {
        {Size(0.0f, 2.0f), false, false},     {Size(2.0f, -1.0f), true, false},
        {Size(2.5f, 2.5f), false, false},     {Size(2.5f, 2.0f), true, false},
        {Size(nan, 2.0f), false, false},      {Size(1.0f, 1.0f), true, true},
        {Size(255.0f, 255.0f), false, true}, // 256 x 256 = 65,536 vertices
        {Size(256.0f, 255.0f), false, false}, {Size(128.0f, 128.0f), true, true}, // 16,384 tiles
        {Size(129.0f, 128.0f), true, false},  {Size(4.0e9f, 4.0e9f), true, false},
        {Size(inf, 1.0f), false, false},      {Size(1.0f, inf), true, false},
        {Size(-inf, 1.0f), false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.size.width << " x " << c.size.height << (c.tiled ? " tiled" : ""));
        // A new capture for each case, so a refusal logged by an earlier size cannot satisfy this
        // one.
        vorn::test::LogCapture log;
        // The casts give both branches of the conditional the same type, since neither grid class
        // converts to the other.
        ax::GridBase* grid = c.tiled ? static_cast<ax::GridBase*>(TiledGrid3D::create(c.size))
                                     : static_cast<ax::GridBase*>(Grid3D::create(c.size));
        EXPECT_EQ(grid != nullptr, c.accepted);
        EXPECT_EQ(log.contains("refused the grid size"), !c.accepted) << log.text();
    }
}

TEST_F(GridTest, ProjectionAndDepthStateAroundTheBlit)
{
    Grid3D* grid = Grid3D::create(Size(2.0f, 2.0f));
    ASSERT_NE(grid, nullptr);
    ax::Director* director = ax::Director::getInstance();
    grid->set2DProjection();
    ax::Mat4 ortho;
    // One unit per point with the origin at the bottom left, matching the 64 x 64 window.
    ax::Mat4::createOrthographicOffCenter(0.0f, 64.0f, 0.0f, 64.0f, -1.0f, 1.0f, &ortho);
    const ax::Mat4& projection = director->getMatrix(ax::MatrixStackType::MATRIX_STACK_PROJECTION);
    for (int k = 0; k < 16; ++k)
        EXPECT_FLOAT_EQ(projection.m[k], ortho.m[k]) << "element " << k;
    const ax::Mat4& modelView = director->getMatrix(ax::MatrixStackType::MATRIX_STACK_MODELVIEW);
    // Elements 0, 5, 10 and 15 are the diagonal, so this expects the identity matrix.
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(modelView.m[k], k % 5 == 0 ? 1.0f : 0.0f) << "model-view element " << k;

    // Depth testing for the blit only when asked, and the renderer's flags come back after.
    ax::Renderer* renderer = director->getRenderer();
    // Both flags start from a known false, so that their return after the blit can be told apart
    // from the true set in between.
    renderer->setDepthTest(false);
    renderer->setDepthWrite(false);
    grid->beforeBlit();
    EXPECT_FALSE(renderer->getDepthTest());
    grid->setNeedDepthTestForBlit(true);
    grid->beforeBlit();
    EXPECT_TRUE(renderer->getDepthTest());
    EXPECT_TRUE(renderer->getDepthWrite());
    grid->afterBlit();
    EXPECT_FALSE(renderer->getDepthTest());
    EXPECT_FALSE(renderer->getDepthWrite());
}

// Built on the backend fixture because the test attaches a view of its own size to the director.
class GridLargeWindowTest : public vorn::test::BackendGLFixture
{
};

TEST_F(GridLargeWindowTest, AWindowOf1280By720GivesA2048By1024Texture)
{
    vorn::test::HeadlessGLView::attachTo(ax::Director::getInstance(), 1280.0f, 720.0f);
    {
        Grid3D* grid = Grid3D::create(Size(4.0f, 4.0f));
        ASSERT_NE(grid, nullptr);
        // Each side is rounded up to a power of two: 1280 to 2048 and 720 to 1024.
        EXPECT_EQ(grid->getTexture()->getPixelsWide(), 2048);
        EXPECT_EQ(grid->getTexture()->getPixelsHigh(), 1024);
        EXPECT_EQ(grid->getTexture()->getBackendTexture()->getTextureUsage(),
                  ax::backend::TextureUsage::RENDER_TARGET);
        // Autoreleased objects, the grid among them, go before the director is destroyed; the grid
        // pointer must not be used past this line.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    ax::Director::destroyInstance();
}

} // namespace
