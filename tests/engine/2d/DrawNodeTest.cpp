/*
 * Checks the geometry that drawing primitives write, without rendering anything. A probe class
 * opens the three vertex buffers, for triangles, points and lines, and the tests compare vertex
 * counts, positions, colours and texture coordinates after each draw call. Other tests cover the
 * warnings for refused arguments, the growth limit of a buffer, and the reuse of memory after
 * clear. Draw calls append to what a node already holds, so tests take a new node or call clear
 * before they compare.
 */
#include "engine/2d/DrawNode.h"

#include "engine/2d/PointArray.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "tests/engine/2d/NodeTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <iterator>
#include <new>
#include <string>
#include <vector>

namespace
{

using ax::Color4B;
using ax::DrawNode;
using ax::Vec2;
using vorn::test::Owned;

// The buffers are what a primitive produces; the probe opens them to the test. Made with
// new and without init, so no GL context is needed.
class DrawNodeProbe : public DrawNode
{
public:
    using DrawNode::_lines;
    using DrawNode::_points;
    using DrawNode::_triangles;
    using DrawNode::isConvex;

    // Owned takes over the reference made by new, so nodes stay out of the autorelease pool. Only
    // the tests that make point arrays clear the pool at their end.
    static Owned<DrawNodeProbe> make() { return Owned<DrawNodeProbe>(new DrawNodeProbe()); }

    // Copies the used part, count and not capacity, so the result stays valid when a later draw
    // call moves the buffer.
    std::vector<Vertex> vertices(const VertexBuffer& buffer) const
    {
        return std::vector<Vertex>(buffer.data, buffer.data + buffer.count);
    }
};

constexpr Color4B red(255, 0, 0, 255);
constexpr Color4B clear(0, 0, 0, 0);

struct Extent
{
    // The limits start inverted, so the first vertex replaces all four; an empty list leaves min
    // above max.
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
};

Extent extentOf(const std::vector<DrawNode::Vertex>& vertices)
{
    Extent e;
    for (const auto& v : vertices)
    {
        e.minX = std::min(e.minX, v.position.x);
        e.maxX = std::max(e.maxX, v.position.x);
        e.minY = std::min(e.minY, v.position.y);
        e.maxY = std::max(e.maxY, v.position.y);
    }
    return e;
}

TEST(DrawNodeGeometry, PrimitivesFillTheBuffersTheThicknessRuleChooses)
{
    const Vec2 quad[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    // An L: concave at (5, 5).
    const Vec2 hexagon[] = {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}};
    const Vec2 triangle[] = {{0, 0}, {10, 0}, {5, 8}};

    // The three numbers count vertices and not shapes: a segment takes 2, a triangle 3 and a point
    // 1.
    struct Case
    {
        const char* name;
        std::function<void(DrawNode&)> draw;
        uint32_t triangles;
        uint32_t points;
        uint32_t lines;
    };
    // Filled and bordered shapes work on a closed list that repeats its first point. The quad has
    // 5 entries, so its fan has 5 - 2 = 3 triangles and its border 2 x 5 = 10, together 39
    // vertices. The L triangulated needs 6 - 2 = 4 triangles, but as a fan over 7 entries it takes
    // 5. A border of thickness 0 adds nothing, and neither does a transparent fill.
    const Case cases[] = {
        {"line of thickness 1",
         [](DrawNode& n) {
             // Thickness 1 goes to the line buffer; the thicker lines below are built from
             // triangles.
             n.drawLine({0, 0}, {10, 0}, red, 1.0f);
         },
         0, 0, 2},
        {"line of thickness 0.5 is raised to 1",
         [](DrawNode& n) {
             n.drawLine({0, 0}, {10, 0}, red, 0.5f);
         },
         0, 0, 2},
        {"line of thickness 4 with round caps",
         [](DrawNode& n) {
             // Two triangles for the body and two for each round cap: 6 x 3 = 18. A flat cap adds
             // none, which gives the 6 and 12 of the next cases.
             n.drawLine({0, 0}, {10, 0}, red, 4.0f);
         },
         18, 0, 0},
        {"line with two flat caps",
         [](DrawNode& n) {
             n.drawLine({0, 0}, {10, 0}, red, 4.0f, DrawNode::LineCap::Flat, DrawNode::LineCap::Flat);
         },
         6, 0, 0},
        {"line with one flat cap",
         [](DrawNode& n) {
             n.drawLine({0, 0}, {10, 0}, red, 4.0f, DrawNode::LineCap::Flat, DrawNode::LineCap::Square);
         },
         12, 0, 0},
        {"closed triangle outline", [&](DrawNode& n) { n.drawPoly(triangle, 3, true, red, 1.0f); }, 0, 0, 6},
        {"thick polyline: round-capped segments",
         [&](DrawNode& n) { n.drawPoly(triangle, 3, false, red, 4.0f); }, 2 * 18, 0, 0},
        {"convex quad: 3 fan and 10 border triangles",
         [&](DrawNode& n) { n.drawPolygon(quad, 4, red, 1.0f, red); }, 39, 0, 0},
        {"convex quad, transparent fill: border only",
         [&](DrawNode& n) { n.drawPolygon(quad, 4, clear, 1.0f, red); }, 30, 0, 0},
        {"L hexagon triangulated", [&](DrawNode& n) { n.drawPolygon(hexagon, 6, red, 0.0f, red); }, 12, 0, 0},
        {"L hexagon as a fan when said convex",
         [&](DrawNode& n) { n.drawPolygon(hexagon, 6, red, 0.0f, red, true); }, 15, 0, 0},
        {"solid rect: the fan of its five corners",
         [](DrawNode& n) {
             n.drawSolidRect({0, 0}, {10, 5}, red);
         },
         9, 0, 0},
        {"star outline: ten segments",
         [](DrawNode& n) {
             // Five outer and five inner corners make ten segments of two vertices.
             n.drawStar({0, 0}, 10, 20, 5, red, 1.0f);
         },
         0, 0, 20},
        {"filled triangle",
         [](DrawNode& n) {
             n.drawTriangle({0, 0}, {1, 0}, {0, 1}, red);
         },
         3, 0, 0},
        {"dot",
         [](DrawNode& n) {
             // A dot is a square of two triangles, not a fan of segments.
             n.drawDot({5, 5}, 3, red);
         },
         6, 0, 0},
        {"point of size 5",
         [](DrawNode& n) {
             n.drawPoint({1, 2}, 5, red);
         },
         0, 1, 0},
        {"points of size 0: nothing", [&](DrawNode& n) { n.drawPoints(quad, 4, 0.0f, red); }, 0, 0, 0},
        {"points of the default size", [&](DrawNode& n) { n.drawPoints(quad, 4, red); }, 0, 4, 0},
        {"pie 90 to 90: nothing",
         [](DrawNode& n) {
             n.drawPie({0, 0}, 10, 0, 90, 90, 1, 1, red);
         },
         0, 0, 0},
        {"pie in mode 7: nothing",
         [](DrawNode& n) {
             // The cast forces a value that is not among the named modes, and the call draws
             // nothing for it.
             n.drawPie({0, 0}, 10, 0, 0, 90, 1, 1, red, static_cast<DrawNode::PieMode>(7));
         },
         0, 0, 0},
        {"arc from -10 to 370: the 361 whole degrees",
         [](DrawNode& n) {
             // Degrees below 0 and above 360 add no points. The 361 that remain are joined as an
             // open outline: 360 segments, 720 vertices.
             n.drawPie({0, 0}, 10, 0, -10, 370, 1, 1, red, DrawNode::PieMode::Arc);
         },
         0, 0, 720},
        {"full pie: a closed ellipse of 360 segments",
         [](DrawNode& n) {
             // Exactly 0 to 360 takes another path than the arc above: a closed list of 361 points
             // with a border of two triangles for each, 2166 vertices, all in the triangle buffer.
             n.drawPie({0, 0}, 10, 0, 0, 360, 1, 1, red, DrawNode::PieMode::Arc);
         },
         2 * 361 * 3, 0, 0},
        {"quadratic curve of 10 segments",
         [](DrawNode& n) {
             n.drawQuadBezier({0, 0}, {5, 10}, {10, 0}, 10, red);
         },
         0, 0, 20},
        {"circle of 12 segments with a line to the centre",
         [](DrawNode& n) {
             // Twelve segments round the circle and one to the centre make 13.
             n.drawCircle({0, 0}, 5, 0, 12, true, red);
         },
         0, 0, 2 * 13},
        {"circle of radius -5 is still drawn",
         [](DrawNode& n) {
             // Only a radius of exactly 0 is refused for an outline; a negative one still gives 12
             // segments.
             n.drawCircle({0, 0}, -5, 0, 12, false, red);
         },
         0, 0, 24},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new node for each case keeps the counts from adding up across the table.
        auto node = DrawNodeProbe::make();
        c.draw(*node);
        EXPECT_EQ(node->_triangles.count, c.triangles);
        EXPECT_EQ(node->_points.count, c.points);
        EXPECT_EQ(node->_lines.count, c.lines);
    }
}

TEST(DrawNodeGeometry, ThickLinesAreHalfAsWideAsOutlinesAndCapsReachPastTheEnds)
{
    auto line = DrawNodeProbe::make();
    line->drawLine({0, 0}, {10, 0}, red, 4.0f);
    Extent e = extentOf(line->vertices(line->_triangles));
    // drawLine spreads the thickness over both sides, so 4 reaches 2 up and 2 down. The round caps
    // reach the same 2 past each end, from -2 to 12.
    EXPECT_FLOAT_EQ(e.minY, -2.0f);
    EXPECT_FLOAT_EQ(e.maxY, 2.0f);
    EXPECT_FLOAT_EQ(e.minX, -2.0f);
    EXPECT_FLOAT_EQ(e.maxX, 12.0f);

    const Vec2 path[] = {{0, 0}, {10, 0}};
    auto outline = DrawNodeProbe::make();
    outline->drawPoly(path, 2, false, red, 4.0f);
    e = extentOf(outline->vertices(outline->_triangles));
    // drawPoly takes the thickness as the distance to each side, so the same 4 gives a band 8
    // wide. Replacing one call by the other changes the width on screen.
    EXPECT_FLOAT_EQ(e.maxY - e.minY, 8.0f);

    // Round caps mark their corners at distance sqrt(2) for the shader's disc cut.
    bool corner = false;
    for (const auto& v : line->vertices(line->_triangles))
        corner |= std::fabs(std::hypot(v.texCoord.u, v.texCoord.v) - std::sqrt(2.0f)) < 1e-5f;
    EXPECT_TRUE(corner);
}

TEST(DrawNodeGeometry, ClosedOutlinesEndWhereTheyStartAndFillsKeepTheirColours)
{
    const Vec2 triangle[] = {{0, 0}, {10, 0}, {5, 8}};
    auto node = DrawNodeProbe::make();
    node->drawPoly(triangle, 3, true, red, 1.0f);
    const auto lines = node->vertices(node->_lines);
    ASSERT_EQ(lines.size(), 6u);
    // The closing segment is added by the call itself: three corners give three segments, and the
    // last vertex returns to the first corner.
    EXPECT_EQ(lines.back().position, Vec2(0, 0));

    // The short solid circle draws its fill and a transparent border.
    auto circle = DrawNodeProbe::make();
    circle->drawSolidCircle({0, 0}, 5, 0, 8, red);
    const auto vertices = circle->vertices(circle->_triangles);
    const auto transparent =
        std::count_if(vertices.begin(), vertices.end(), [](const auto& v) { return v.color == clear; });
    // A fan over the 9-point list and a mitred border of 2 x 9 triangles.
    EXPECT_EQ(vertices.size(), (7u + 18u) * 3u);
    // Of the 25 triangles, the 18 in the border are transparent and the 7 in the fan are red.
    EXPECT_EQ(transparent, 18 * 3);

    const auto points = DrawNodeProbe::make();
    points->drawPoint({1, 2}, 5, red);
    ASSERT_EQ(points->_points.count, 1u);
    // A point's size travels in the first texture coordinate, as there is no other geometry to
    // carry it.
    EXPECT_FLOAT_EQ(points->_points.data[0].texCoord.u, 5.0f);
    EXPECT_FLOAT_EQ(points->_points.data[0].texCoord.v, 0.0f);
}

TEST(DrawNodeGeometry, SplinesSampleTheirSegmentsUpToTheLastControlPoint)
{
    auto* array = ax::PointArray::create(4);
    for (Vec2 p : {Vec2(0, 0), Vec2(10, 10), Vec2(20, 0), Vec2(30, 10)})
        array->addPoint(p);
    auto node = DrawNodeProbe::make();
    // Each interval is 1/4 wide, one over the number of points and not of gaps. At i = 75 the
    // interval index is 0.75 / 0.25 = 3, the last point, and sampling stops there. The 76 points
    // make 75 segments, fewer than the 100 asked for.
    node->drawCardinalSpline(array, 0.5f, 100, red);
    // 76 points: at i = 75, t = 0.75 reaches the last interval.
    ASSERT_EQ(node->_lines.count, 75u * 2u);
    EXPECT_EQ(node->_lines.data[0].position, Vec2(0, 0));
    EXPECT_EQ(node->_lines.data[node->_lines.count - 1].position, Vec2(30, 10));
    EXPECT_EQ(array->count(), 4) << "the caller's array is not changed";

    auto empty = DrawNodeProbe::make();
    // A null array and an empty one are both accepted and draw nothing.
    empty->drawCardinalSpline(nullptr, 0.5f, 100, red);
    empty->drawCatmullRom(ax::PointArray::create(0), 100, red);
    EXPECT_EQ(empty->_lines.count, 0u);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

// A closed spline wraps the last two control points to the front and the first two to the
// back, then samples as an open one: the reference below does that with a point array.
TEST(DrawNodeGeometry, ClosedSplinesSampleThroughTheWrappedPoints)
{
    auto* array = ax::PointArray::create(5);
    for (Vec2 p : {Vec2(0, 0), Vec2(20, 5), Vec2(30, 25), Vec2(10, 30), Vec2(-5, 15)})
        array->addPoint(p);
    auto* path = array->clone();
    // With the points called P0 to P4, these four calls build P3 P4 P0 P1 P2 P3 P4 P0 P1. Their
    // order matters, because each index is counted from the size at that moment: the last insert
    // sees 8 points and takes index 4, which is P3.
    path->addPoint(path->getPointAt(0));
    path->addPoint(path->getPointAt(1));
    path->insertPoint(path->getPointAt(path->count() - 3), 0);
    path->insertPoint(path->getPointAt(path->count() - 4), 0);
    const int m = path->count();
    const unsigned int segments = 90;
    std::vector<Vec2> expected;
    for (unsigned int i = 0; i < segments; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(segments);
        const float deltaT = 1.0f / static_cast<float>(m);
        // With m = 9 and 90 segments there are about ten samples to an interval: i = 15 gives t =
        // 0.1667, so p = 1 and the local position lt is 0.5.
        const int p = static_cast<int>(t / deltaT);
        if (p >= m - 1)
        {
            expected.push_back(path->getPointAt(m - 1));
            break;
        }
        const float lt = (t - deltaT * static_cast<float>(p)) / deltaT;
        // At p = 0 the index p - 1 is -1, and near the end p + 2 passes the last point; getPointAt
        // clamps both, so no special case is needed.
        expected.push_back(ax::cardinalSplinePoint(path->getPointAt(p - 1), path->getPointAt(p),
                                                   path->getPointAt(p + 1), path->getPointAt(p + 2), 0.5f,
                                                   lt));
    }
    // Cuts the run over the wrapped points from both ends. About 81 samples over 7 gives 11, so
    // the curve that is left starts and ends between P4 and P0 and covers the whole loop.
    const std::size_t skip = expected.size() / static_cast<std::size_t>(m - 2);
    expected = std::vector<Vec2>(expected.begin() + static_cast<std::ptrdiff_t>(skip),
                                 expected.end() - static_cast<std::ptrdiff_t>(skip));

    auto node = DrawNodeProbe::make();
    node->drawCardinalSpline(array, 0.5f, segments, red, 1.0f, true);
    const auto lines = node->vertices(node->_lines);
    // A run of n samples is drawn as n - 1 separate segments, so each inner sample appears twice,
    // as an end and as the next start.
    ASSERT_EQ(lines.size(), (expected.size() - 1) * 2);
    for (std::size_t i = 0; i + 1 < expected.size(); ++i)
    {
        EXPECT_EQ(lines[2 * i].position, expected[i]) << i;
        EXPECT_EQ(lines[2 * i + 1].position, expected[i + 1]) << i;
    }
    EXPECT_EQ(array->count(), 5) << "the caller's array is not changed";
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

// The primitives' temporary lists outlive each call: a node that drew bigger shapes before
// its clear makes exactly what a fresh node makes.
TEST(DrawNodeGeometry, ARefilledNodeMakesWhatAFreshNodeMakes)
{
    const Vec2 hexagon[] = {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}};
    auto* spline = ax::PointArray::create(4);
    for (Vec2 p : {Vec2(0, 0), Vec2(10, 10), Vec2(20, 0), Vec2(30, 10)})
        spline->addPoint(p);
    // The cases cover fills, borders, outlines, circles, stars, pies, curves and closed splines,
    // so that the different temporary lists are used again after larger content.
    const std::function<void(DrawNode&)> cases[] = {
        [&](DrawNode& n) { n.drawSolidPoly(hexagon, 6, red, 1.0f, red); },
        [&](DrawNode& n) { n.drawPoly(hexagon, 6, true, red, 3.0f); },
        [&](DrawNode& n) { n.drawPoly(hexagon, 6, false, red, 1.0f); },
        [](DrawNode& n) {
            n.drawSolidCircle({5, 5}, 4, 0.3f, 12, 1, 1, red, 2.0f, red, true);
        },
        [](DrawNode& n) {
            n.drawSolidStar({0, 0}, 3, 8, 5, red, red, 1.0f);
        },
        [](DrawNode& n) {
            n.drawPie({0, 0}, 6, 10, 20, 200, 1, 1, red, red, DrawNode::PieMode::Sector);
        },
        [](DrawNode& n) {
            n.drawPie({0, 0}, 6, 10, 30, 120, 1, 1, red, red, DrawNode::PieMode::Chord);
        },
        [](DrawNode& n) {
            n.drawCubicBezier({0, 0}, {5, 10}, {10, -10}, {15, 0}, 7, red, 2.0f);
        },
        [&](DrawNode& n) { n.drawCardinalSpline(spline, 0.5f, 20, red, 1.0f, true); },
    };
    std::vector<Vec2> big;
    for (int i = 0; i < 50; ++i)
    {
        // Alternating radii make a concave star of 50 corners, 2 pi / 50 apart, so filling it
        // needs real triangulation and leaves longer lists behind than the cases need.
        const float radius = i % 2 ? 20.0f : 40.0f;
        big.emplace_back(radius * std::cos(0.1256637f * i), radius * std::sin(0.1256637f * i));
    }
    auto bytesOf = [](const DrawNodeProbe& n)
    {
        std::vector<uint8_t> bytes;
        // Only count vertices are taken, since the capacities of a used and a new node may differ.
        // The byte after each buffer marks where it ends, so vertices that moved to another buffer
        // are not mistaken for a match.
        for (const DrawNode::VertexBuffer* b : {&n._triangles, &n._points, &n._lines})
        {
            const auto* first = reinterpret_cast<const uint8_t*>(b->data);
            bytes.insert(bytes.end(), first, first + b->count * sizeof(DrawNode::Vertex));
            bytes.push_back(0xFF);
        }
        return bytes;
    };
    // Kept outside the loop on purpose: each case meets the lists and buffers left by all earlier
    // ones.
    auto warm = DrawNodeProbe::make();
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        auto fresh = DrawNodeProbe::make();
        cases[i](*fresh);
        warm->drawSolidPoly(big.data(), static_cast<unsigned int>(big.size()), red, 1.0f, red);
        warm->drawSolidCircle({0, 0}, 30, 0, 300, 1, 1, red, 2.0f, red, true);
        warm->drawCardinalSpline(spline, 0.5f, 400, red, 3.0f, true);
        // Resets the counts but keeps the memory, which is the state under test. Without it the
        // big shapes would be part of the comparison.
        warm->clear();
        cases[i](*warm);
        EXPECT_EQ(bytesOf(*warm), bytesOf(*fresh)) << "case " << i;
        warm->clear();
    }
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST(DrawNodeGeometry, RefusedArgumentsWarnWithTheOperationsName)
{
    struct Case
    {
        std::function<void(DrawNode&)> draw;
        const char* message;
        // True where the call corrects the argument and goes on drawing, false where it gives up.
        bool draws;
    };
    const Vec2 quad[] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const Case cases[] = {
        {[](DrawNode& n) {
             n.drawLine({0, 0}, {1, 1}, red, 0.0f);
         },
         "ax::DrawNode::drawLine: thickness <= 0\n", false},
        {[](DrawNode& n) {
             n.drawSegment({0, 0}, {1, 1}, -1.0f, red);
         },
         "ax::DrawNode::drawSegment: thickness <= 0\n", false},
        {[](DrawNode& n) {
             n.drawCircle({0, 0}, 0, 0, 8, false, red);
         },
         "ax::DrawNode::drawCircle: radius == 0\n", false},
        {[](DrawNode& n) {
             // Both arguments are refusable here, but thickness is tested first and the call
             // returns, so a single warning appears.
             n.drawCircle({0, 0}, 0, 0, 8, false, red, -1.0f);
         },
         "ax::DrawNode::drawCircle: thickness <= 0\n", false},
        {[](DrawNode& n) {
             n.drawDot({0, 0}, 0, red);
         },
         "ax::DrawNode::drawDot: radius <= 0\n", false},
        {[&](DrawNode& n) { n.drawPolygon(quad, 4, red, -2.0f, red); },
         "ax::DrawNode::drawPolygon: thickness < 0, changed to 0\n", true},
        {[](DrawNode& n) {
             // A solid circle sets a negative radius to 0 and still writes its triangles, all
             // collapsed on the centre, unlike the outline, which draws with it.
             n.drawSolidCircle({0, 0}, -5, 0, 8, red);
         },
         "ax::DrawNode::drawSolidCircle: radius < 0, changed to 0\n", true},
        {[](DrawNode& n) { n.drawCatmullRom(nullptr, 8, red, 0.0f); },
         "ax::DrawNode::drawCatmullRom: thickness <= 0\n", false},
        {[](DrawNode& n) { n.setIsConvex(true); },
         "'setIsConvex()' No longer supported. Use the new drawPolygon API.\n", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.message);
        auto node = DrawNodeProbe::make();
        // Set up after the node is made, so the one line expected below can come only from the
        // draw call.
        vorn::test::LogCapture log;
        c.draw(*node);
        ASSERT_EQ(log.lines().size(), 1u);
        EXPECT_EQ(log.lines()[0].level, static_cast<int>(ax::LogLevel::Warn));
        const std::string text = log.lines()[0].text;
        // Compares the end of the line, so a prefix put in front by the logger does not matter. A
        // text shorter than the message makes substr throw, which also fails the test.
        EXPECT_EQ(text.substr(text.size() - std::string(c.message).size()), c.message);
        EXPECT_EQ(node->_triangles.count + node->_lines.count > 0, c.draws);
    }
}

TEST(DrawNodeGeometry, PolygonsThatCannotBeTriangulatedKeepTheirOutline)
{
    // A bow tie crosses itself.
    const Vec2 bowTie[] = {{0, 0}, {10, 10}, {10, 0}, {0, 6}};
    // The edge from (0, 0) to (10, 10) meets the edge from (10, 0) to (0, 6) at (3.75, 3.75), so
    // no triangulation of the corners exists.
    auto node = DrawNodeProbe::make();
    vorn::test::LogCapture log;
    node->drawPolygon(bowTie, 4, red, 1.0f, red);
    EXPECT_TRUE(log.contains("not filled (crossing edges)"));
    // No fill, the 2 x 5 triangles of the border.
    EXPECT_EQ(node->_triangles.count, 30u);
}

TEST(DrawNodeGeometry, ConvexityIgnoresStraightRunsAndRepeatedPoints)
{
    // The point (5, 0) lies on a straight edge and the last point repeats the first; both give a
    // turn of zero, which counts for neither direction.
    const Vec2 square[] = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const Vec2 ell[] = {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}};
    EXPECT_TRUE(DrawNodeProbe::isConvex(square, 6));
    // The turn at (10, 0) has the cross product 10 * 5 = 50, the one at (5, 5) has -5 * 5 = -25;
    // the two signs make the outline concave.
    EXPECT_FALSE(DrawNodeProbe::isConvex(ell, 6));
    EXPECT_TRUE(DrawNodeProbe::isConvex(nullptr, 0));
}

TEST(DrawNodeGeometry, GrowthPastTheLimitFailsAndLeavesTheBufferAsItWas)
{
    auto node = DrawNodeProbe::make();
    node->drawLine({0, 0}, {1, 1}, red);
    const uint32_t capacity = node->_lines.capacity;
    // Before the 64-bit sums, count + n wrapped or passed the capacity and the writes ran
    // past the allocation.
    EXPECT_THROW(node->appendVertices(node->_lines, DrawNode::MAX_VERTICES), std::bad_alloc);
    // In 32 bits 2 + 0xFFFFFFFF wraps round to 1, which would look as if it fitted, so the sum has
    // to be made in a wider type before it is compared.
    EXPECT_THROW(node->appendVertices(node->_lines, 0xFFFFFFFFu), std::bad_alloc);
    // A failed call changes neither count nor capacity, so a caller that catches the exception can
    // keep using the node.
    EXPECT_EQ(node->_lines.count, 2u);
    EXPECT_EQ(node->_lines.capacity, capacity);

    // clear keeps the memory; growth is by half again.
    node->clear();
    EXPECT_EQ(node->_lines.count, 0u);
    EXPECT_EQ(node->_lines.capacity, capacity);
    // Half again of the small buffer is less than 100, so the capacity becomes just what was asked
    // for.
    DrawNode::Vertex* first = node->appendVertices(node->_lines, 100);
    EXPECT_EQ(first, node->_lines.data);
    EXPECT_EQ(node->_lines.capacity, 100u);
    // Needs 101, and half again of 100 is 150. Growth may move the memory, so the pointer from the
    // earlier call must not be used after this one.
    node->appendVertices(node->_lines, 1);
    EXPECT_EQ(node->_lines.capacity, 150u);
}

TEST(DrawNodeGeometry, ThicknessIsDividedByTheScaleFactorOfConstruction)
{
    ax::Director* director = ax::Director::getInstance();
    const float previous = director->getContentScaleFactor();
    director->setContentScaleFactor(2.0f);
    // The factor is read when the node is made, so the Director's old value can go back before
    // anything is drawn. Restoring it at once also keeps it from leaking into other tests, which
    // share the Director.
    auto node = DrawNodeProbe::make();
    director->setContentScaleFactor(previous);

    node->drawLine({0, 0}, {10, 0}, red, 4.0f, DrawNode::LineCap::Flat, DrawNode::LineCap::Flat);
    const Extent e = extentOf(node->vertices(node->_triangles));
    // 4 / 2 = 2, although the factor in force during the draw call is the previous one again.
    EXPECT_FLOAT_EQ(e.maxY - e.minY, 2.0f);
}

} // namespace
