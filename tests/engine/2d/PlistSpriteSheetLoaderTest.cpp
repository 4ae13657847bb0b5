/*
 * Checks two steps of loading a sprite sheet: reading points, sizes, rects and split lists from
 * text, and turning integer vertex, UV and index lists into a triangle mesh. The cases sit in
 * tables, and each failure message carries its case's text or name. Malformed geometry text has to
 * give zeros, while a malformed mesh has to give no vertices and one log line. Mesh results depend
 * on the director's content scale factor, so the fixture sets it before each test.
 */
#include "tests/support/LogCapture.h"

#include "engine/2d/PlistSpriteSheetLoader.h"
#include "engine/2d/PolygonInfo.h"
#include "engine/base/Director.h"
#include "engine/base/VertexBatch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

TEST(SheetGeometryText, PointsSizesAndRects)
{
    struct PairCase
    {
        const char* text;
        float a;
        float b;
    };
    // Spaces and signs are accepted, but one bad part zeroes the whole pair: "{1,2,3}" gives 0,0
    // and not 1,2. The same rows serve parsePoint and parseSize, which must agree.
    const PairCase pairs[] = {
        {"{1,2}", 1.0f, 2.0f}, {"{ 1.5 , -2 }", 1.5f, -2.0f}, {"{1,2,3}", 0.0f, 0.0f}, {"{1}", 0.0f, 0.0f},
        {"{,2}", 0.0f, 0.0f},  {"{{1,2}}", 0.0f, 0.0f},       {"1,2", 0.0f, 0.0f},     {"", 0.0f, 0.0f},
        {"}1,2{", 0.0f, 0.0f},
    };
    for (const auto& c : pairs)
    {
        const ax::Vec2 point = ax::parsePoint(c.text);
        EXPECT_FLOAT_EQ(point.x, c.a) << c.text;
        EXPECT_FLOAT_EQ(point.y, c.b) << c.text;
        const ax::Size size = ax::parseSize(c.text);
        EXPECT_FLOAT_EQ(size.width, c.a) << c.text;
        EXPECT_FLOAT_EQ(size.height, c.b) << c.text;
    }

    struct RectCase
    {
        const char* text;
        ax::Rect expected;
    };
    // Text after the closing brace is ignored, but a missing outer brace or a third number in an
    // inner pair gives the zero rect.
    const RectCase rects[] = {
        {"{{1,2},{3,4}}", ax::Rect(1, 2, 3, 4)},
        {"{{0.5,2},{30,40}} trailing", ax::Rect(0.5f, 2, 30, 40)},
        {"{{1,2},{3,4}", ax::Rect()},
        {"{{1,2,5},{3,4}}", ax::Rect()},
        {"{1,2}", ax::Rect()},
        {"", ax::Rect()},
    };
    for (const auto& c : rects)
    {
        const ax::Rect r = ax::parseRect(c.text);
        EXPECT_FLOAT_EQ(r.origin.x, c.expected.origin.x) << c.text;
        EXPECT_FLOAT_EQ(r.origin.y, c.expected.origin.y) << c.text;
        EXPECT_FLOAT_EQ(r.size.width, c.expected.size.width) << c.text;
        EXPECT_FLOAT_EQ(r.size.height, c.expected.size.height) << c.text;
    }

    std::vector<std::string> parts;
    // The empty field between the two commas is kept, so later fields hold their positions.
    ax::splitByToken("a,,b", ',', parts);
    EXPECT_EQ(parts, (std::vector<std::string>{"a", "", "b"}));
}

class PolygonBuildTest : public ::testing::Test
{
protected:
    void SetUp() override { ax::Director::getInstance()->setContentScaleFactor(1.0f); }
    // Destroying the director keeps the scale of 2 set in one test from reaching the next.
    void TearDown() override { ax::Director::destroyInstance(); }

    ax::PlistSpriteSheetLoader _loader;
};

TEST_F(PolygonBuildTest, MeshFromIntegerLists)
{
    ax::PolygonInfo info;
    // The first size is the texture's and the second the sprite's. Input y runs down and mesh y
    // up, so the point (0,0) lands at y = 10 - 0 = 10. UVs are divided by the texture size: 10 /
    // 20 = 0.5.
    _loader.buildPolygonInfo(ax::Size(20, 20), ax::Size(10, 10), {0, 0, 10, 0, 10, 10}, {0, 0, 10, 0, 10, 10},
                             {0, 1, 2}, info);
    // These two must be fatal, because the loop below reads three vertices and three indices.
    ASSERT_EQ(info.getVertCount(), 3u);
    ASSERT_EQ(info.triangles.indexCount, 3u);
    const float expected[3][4] = {{0, 10, 0, 0}, {10, 10, 0.5f, 0}, {10, 0, 0.5f, 0.5f}};
    for (int i = 0; i < 3; ++i)
    {
        const ax::PosColorTexVertex& v = info.triangles.verts[i];
        EXPECT_FLOAT_EQ(v.position.x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v.position.y, expected[i][1]) << i;
        EXPECT_FLOAT_EQ(v.texCoord.u, expected[i][2]) << i;
        EXPECT_FLOAT_EQ(v.texCoord.v, expected[i][3]) << i;
        EXPECT_EQ(v.color.a, 255);
        EXPECT_EQ(v.color.r, 255);
        EXPECT_EQ(info.triangles.indices[i], i);
    }
    EXPECT_FLOAT_EQ(info.getRect().size.width, 10.0f);
    EXPECT_FLOAT_EQ(info.getRect().size.height, 10.0f);

    ax::Director::getInstance()->setContentScaleFactor(2.0f);
    ax::PolygonInfo scaled;
    _loader.buildPolygonInfo(ax::Size(20, 20), ax::Size(10, 10), {0, 0, 10, 0, 10, 10}, {0, 0, 10, 0, 10, 10},
                             {0, 1, 2}, scaled);
    ASSERT_EQ(scaled.getVertCount(), 3u);
    // Positions are divided by the scale factor: 10 / 2 = 5.
    EXPECT_FLOAT_EQ(scaled.triangles.verts[0].position.y, 5.0f);
    EXPECT_FLOAT_EQ(scaled.triangles.verts[1].position.x, 5.0f);
}

TEST_F(PolygonBuildTest, MalformedMeshesAreRefused)
{
    struct Case
    {
        const char* what;
        std::vector<int> vertices;
        std::vector<int> uvs;
        std::vector<int> indices;
    };
    const std::vector<int> tri = {0, 0, 10, 0, 10, 10};
    // Both lists hold pairs, so 2 * 65537 zeros stand for 65537 vertices. The odd UV list has 7
    // values, and 7 / 2 rounds down to the right 3 pairs, so comparing pair counts alone would not
    // catch it. With three vertices the highest valid index is 2.
    const Case cases[] = {
        {"short UV list", tri, {0, 0, 10, 0}, {0, 1, 2}},
        {"odd vertex list", {0, 0, 10, 0, 10}, tri, {0, 1, 2}},
        {"odd UV list", tri, {0, 0, 10, 0, 10, 10, 1}, {0, 1, 2}},
        {"indices not a multiple of three", tri, tri, {0, 1}},
        {"index reaches the vertex count", tri, tri, {0, 1, 3}},
        {"negative index", tri, tri, {0, -1, 2}},
        {"too many vertices", std::vector<int>(2 * 65537, 0), std::vector<int>(2 * 65537, 0), {0, 1, 2}},
    };
    for (const auto& c : cases)
    {
        // A new capture for each case makes the count of one line apply to that case alone.
        vorn::test::LogCapture cap;
        ax::PolygonInfo info;
        _loader.buildPolygonInfo(ax::Size(20, 20), ax::Size(10, 10), c.vertices, c.uvs, c.indices, info);
        EXPECT_EQ(info.triangles.vertCount, 0u) << c.what;
        EXPECT_EQ(cap.lines().size(), 1u) << c.what;
        EXPECT_TRUE(cap.contains("SpriteSheetLoader: polygon refused")) << c.what;
    }
}

} // namespace
