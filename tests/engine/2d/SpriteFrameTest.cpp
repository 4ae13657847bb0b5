/*
 * Pins down the geometry side of sprite frames without a GL backend: who owns the arrays of a
 * polygon mesh, and how a frame keeps its rectangles in both points and pixels. The mesh tests
 * start from one unit quad, which a PolygonInfo first borrows and then copies. The frame tests
 * pass a null texture or a file that is not decoded, and change the director's content scale
 * factor to see when points and pixels are converted. That factor is global, so the fixture puts
 * it back to 1 after each test.
 */
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/PolygonInfo.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/VertexBatch.h"
#include "engine/renderer/QuadCommand.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Corners in the order bottom-left, top-left, bottom-right, top-right. The area and index checks
// below depend on this order.
ax::PosColorTexQuad unitQuad()
{
    ax::PosColorTexQuad quad{};
    quad.vertices[0].position = ax::Vec3(0, 0, 0);
    quad.vertices[1].position = ax::Vec3(0, 1, 0);
    quad.vertices[2].position = ax::Vec3(1, 0, 0);
    quad.vertices[3].position = ax::Vec3(1, 1, 0);
    return quad;
}

class SpriteFrameTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The scale lives in the director singleton and would otherwise change the conversions in
        // later tests.
        ax::Director::getInstance()->setContentScaleFactor(1.0f);
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
};

void expectRect(const ax::Rect& r, float x, float y, float w, float h)
{
    EXPECT_FLOAT_EQ(r.origin.x, x);
    EXPECT_FLOAT_EQ(r.origin.y, y);
    EXPECT_FLOAT_EQ(r.size.width, w);
    EXPECT_FLOAT_EQ(r.size.height, h);
}

} // namespace

TEST(PolygonInfoTest, QuadHasTwoTrianglesOfNegativeArea)
{
    auto quad = unitQuad();
    ax::PolygonInfo info;
    // The quad is borrowed, not copied: the info points into the local variable, which has to
    // outlive it.
    info.setQuad(&quad);
    EXPECT_FALSE(info.ownsVertices);
    EXPECT_EQ(info.getVertCount(), 4u);
    EXPECT_EQ(info.getTrianglesCount(), 2u);
    // The area is signed by winding. Triangle 0, 1, 2 runs (0,0), (0,1), (1,0), which is clockwise
    // and gives -0.5; triangle 3, 2, 1 gives another -0.5.
    EXPECT_FLOAT_EQ(info.getArea(), -1.0f);
    EXPECT_EQ(info.triangles.verts, quad.vertices);
    const uint16_t expected[] = {0, 1, 2, 3, 2, 1};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(info.triangles.indices[i], expected[i]);
}

TEST(PolygonInfoTest, EmptyMeshHasZeroArea)
{
    ax::PolygonInfo info;
    EXPECT_EQ(info.getVertCount(), 0u);
    EXPECT_EQ(info.getTrianglesCount(), 0u);
    EXPECT_FLOAT_EQ(info.getArea(), 0.0f);
    // An empty info already counts as owning, although it has no arrays yet.
    EXPECT_TRUE(info.ownsVertices);
}

TEST(PolygonInfoTest, CopyOfQuadViewIsOwningDeepCopy)
{
    auto quad = unitQuad();
    ax::PolygonInfo view;
    view.setQuad(&quad);
    view.setRect(ax::Rect(1, 2, 3, 4));
    view.setFilename("a.png");

    ax::PolygonInfo copy(view);
    EXPECT_TRUE(copy.ownsVertices);
    EXPECT_EQ(copy.getVertCount(), 4u);
    EXPECT_EQ(copy.triangles.indexCount, 6u);
    EXPECT_NE(copy.triangles.verts, quad.vertices);
    EXPECT_NE(copy.triangles.indices, view.triangles.indices);
    EXPECT_EQ(copy.getFilename(), "a.png");
    expectRect(copy.getRect(), 1, 2, 3, 4);
    // Changing the source after the copy shows that the vertices are separate: the copy still has
    // x = 1.
    quad.vertices[3].position = ax::Vec3(5, 5, 0);
    EXPECT_FLOAT_EQ(copy.triangles.verts[3].position.x, 1.0f);

    ax::PolygonInfo assigned;
    assigned = copy;
    EXPECT_TRUE(assigned.ownsVertices);
    EXPECT_NE(assigned.triangles.verts, copy.triangles.verts);
    EXPECT_FLOAT_EQ(assigned.getArea(), -1.0f);
}

TEST(PolygonInfoTest, SelfAssignmentKeepsArrays)
{
    auto quad = unitQuad();
    ax::PolygonInfo view;
    view.setQuad(&quad);
    ax::PolygonInfo owning(view);
    auto* verts = owning.triangles.verts;
    auto* indices = owning.triangles.indices;
    // The reference hides the self-assignment from the compiler, which may warn about it when
    // written directly.
    auto& alias = owning;
    owning = alias;
    EXPECT_EQ(owning.triangles.verts, verts);
    EXPECT_EQ(owning.triangles.indices, indices);
    EXPECT_EQ(owning.getVertCount(), 4u);
}

// An info that owns a deep copy gives it up when it is handed outside pointers, and from then on
// borrows. The caller keeps ownership of the new arrays.
TEST(PolygonInfoTest, SetTrianglesTakesPointersAndFreesOwned)
{
    auto quad = unitQuad();
    ax::PolygonInfo view;
    view.setQuad(&quad);
    ax::PolygonInfo owning(view);
    uint16_t indices[] = {0, 2, 1};
    ax::Triangles record;
    record.verts = quad.vertices;
    record.indices = indices;
    record.vertCount = 3;
    record.indexCount = 3;
    owning.setTriangles(record);
    EXPECT_FALSE(owning.ownsVertices);
    EXPECT_EQ(owning.triangles.verts, quad.vertices);
    EXPECT_EQ(owning.triangles.indices, indices);
    EXPECT_EQ(owning.getTrianglesCount(), 1u);
    // Order 0, 2, 1 runs (0,0), (1,0), (0,1), which is counter-clockwise, so half a unit square
    // counts as positive.
    EXPECT_FLOAT_EQ(owning.getArea(), 0.5f);
}

// The two create overloads differ on a missing file: the short one returns a frame that was not
// initialised, the long one returns null. An uninitialised frame reports an anchor point and a
// centre rect, so those flags alone do not prove that somebody set them.
TEST_F(SpriteFrameTest, CreateWithMissingFileKeepsConstructorValues)
{
    auto* frame = ax::SpriteFrame::create("no/such/file.png", ax::Rect(0, 0, 10, 10));
    ASSERT_NE(frame, nullptr);
    expectRect(frame->getRect(), 0, 0, 0, 0);
    EXPECT_EQ(frame->getTexture(), nullptr);
    EXPECT_TRUE(frame->hasAnchorPoint());
    EXPECT_TRUE(frame->hasCenterRect());

    EXPECT_EQ(ax::SpriteFrame::create("no/such/file.png", ax::Rect(0, 0, 10, 10), false, ax::Vec2(0, 0),
                                      ax::Size(10, 10)),
              nullptr);
}

TEST_F(SpriteFrameTest, InitialisedFrameHasNoAnchorOrCentreUntilSet)
{
    ax::Director::getInstance()->setContentScaleFactor(2.0f);
    auto* frame = ax::SpriteFrame::createWithTexture(nullptr, ax::Rect(1, 2, 10, 20));
    ASSERT_NE(frame, nullptr);
    EXPECT_FALSE(frame->hasAnchorPoint());
    EXPECT_FALSE(frame->hasCenterRect());
    // The short overload takes points: at scale 2, (1, 2, 10, 20) is stored as (2, 4, 20, 40) in
    // pixels.
    expectRect(frame->getRectInPixels(), 2, 4, 20, 40);
    expectRect(frame->getRect(), 1, 2, 10, 20);
    EXPECT_FLOAT_EQ(frame->getOriginalSizeInPixels().width, 20.0f);
    EXPECT_FLOAT_EQ(frame->getOriginalSize().width, 10.0f);

    frame->setCenterRectInPixels(ax::Rect(4, 6, 8, 10));
    EXPECT_TRUE(frame->hasCenterRect());
    expectRect(frame->getCenterRect(), 2, 3, 4, 5);
    frame->setAnchorPoint(ax::Vec2(0.25f, 0.5f));
    EXPECT_TRUE(frame->hasAnchorPoint());
}

TEST_F(SpriteFrameTest, PointAndPixelSettersUseScaleAtSetTime)
{
    ax::Director::getInstance()->setContentScaleFactor(2.0f);
    // The long overload takes pixels instead: offset (2, 4) reads back as (1, 2) in points, and
    // height 6 as 3.
    auto* frame = ax::SpriteFrame::createWithTexture(nullptr, ax::Rect(0, 0, 4, 4), true, ax::Vec2(2, 4),
                                                     ax::Size(8, 6));
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(frame->isRotated());
    EXPECT_FLOAT_EQ(frame->getOffset().x, 1.0f);
    EXPECT_FLOAT_EQ(frame->getOffset().y, 2.0f);
    EXPECT_FLOAT_EQ(frame->getOriginalSize().height, 3.0f);

    // Rect and offset setters update both units, whichever unit they are given.
    frame->setRect(ax::Rect(1, 1, 2, 2));
    expectRect(frame->getRectInPixels(), 2, 2, 4, 4);
    frame->setRectInPixels(ax::Rect(6, 6, 6, 6));
    expectRect(frame->getRect(), 3, 3, 3, 3);
    frame->setOffset(ax::Vec2(3, 0));
    EXPECT_FLOAT_EQ(frame->getOffsetInPixels().x, 6.0f);
    frame->setOffsetInPixels(ax::Vec2(0, 8));
    EXPECT_FLOAT_EQ(frame->getOffset().y, 4.0f);

    // The original size behaves differently: each setter writes its own unit alone. Pixels stay 8
    // after the point setter, and points stay 100 after the pixel setter.
    frame->setOriginalSize(ax::Size(100, 100));
    EXPECT_FLOAT_EQ(frame->getOriginalSizeInPixels().width, 8.0f);
    frame->setOriginalSizeInPixels(ax::Size(50, 50));
    EXPECT_FLOAT_EQ(frame->getOriginalSize().width, 100.0f);
}

TEST_F(SpriteFrameTest, FileFrameKeepsNameAndRectsWithoutTexture)
{
    vorn::test::TempDir dir;
    // The file has to exist for create to succeed, but its bytes do not matter as long as the
    // frame's texture is not asked for.
    dir.write("img.png", "not decoded here");
    const std::string path = dir.path() + "img.png";
    auto* frame = ax::SpriteFrame::create(path, ax::Rect(1, 2, 3, 4), false, ax::Vec2(0, 0), ax::Size(3, 4));
    ASSERT_NE(frame, nullptr);
    expectRect(frame->getRect(), 1, 2, 3, 4);
    EXPECT_FALSE(frame->hasAnchorPoint());
    // The clone knows no file name, so it has no texture.
    auto* copy = frame->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getTexture(), nullptr);
    expectRect(copy->getRect(), 1, 2, 3, 4);
}

TEST_F(SpriteFrameTest, CloneOwnsItsMeshAndDropsNamesAnchorAndCentre)
{
    ax::Director::getInstance()->setContentScaleFactor(2.0f);
    auto* frame = ax::SpriteFrame::createWithTexture(nullptr, ax::Rect(0, 0, 10, 10));
    auto quad = unitQuad();
    ax::PolygonInfo view;
    view.setQuad(&quad);
    frame->setPolygonInfo(view);
    EXPECT_TRUE(frame->hasPolygonInfo());
    EXPECT_TRUE(frame->getPolygonInfo().ownsVertices);
    frame->setName("a");
    frame->setCacheKey("key");
    frame->setAnchorPoint(ax::Vec2(0, 0));
    frame->setCenterRectInPixels(ax::Rect(1, 1, 1, 1));

    // The clone starts from the pixel rectangle: 10 points at scale 2 are 20 pixels, which at
    // scale 4 become 5 points.
    ax::Director::getInstance()->setContentScaleFactor(4.0f);
    auto* copy = frame->clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->getName().empty());
    EXPECT_TRUE(copy->getCacheKey().empty());
    EXPECT_FALSE(copy->hasAnchorPoint());
    EXPECT_FALSE(copy->hasCenterRect());
    // Points are recomputed with the scale of the moment.
    expectRect(copy->getRect(), 0, 0, 5, 5);
    ASSERT_TRUE(copy->hasPolygonInfo());
    EXPECT_NE(copy->getPolygonInfo().triangles.verts, frame->getPolygonInfo().triangles.verts);
    // Writes into the first frame's mesh through the returned reference; the clone's vertex stays
    // at 0.
    frame->getPolygonInfo().triangles.verts[0].position.x = 42;
    EXPECT_FLOAT_EQ(copy->getPolygonInfo().triangles.verts[0].position.x, 0.0f);
    EXPECT_FALSE(ax::SpriteFrame::createWithTexture(nullptr, ax::Rect(0, 0, 1, 1))->hasPolygonInfo());
}
