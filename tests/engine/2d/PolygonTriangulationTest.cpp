/*
 * Runs the triangulator over fixed and seeded random outlines and checks the geometry of the
 * result, not a stored list of triangles. One helper tests counts, winding, area, edge use and the
 * Delaunay condition, so any valid choice of diagonals passes. Other tests check that bad outlines
 * are refused with the right code and an empty output, and that a reused workspace changes
 * nothing. The random outlines come from fixed seeds, so a failing case can be run again.
 */
#include "engine/2d/PolygonTriangulation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{

using ax::PolygonTriangulation;
using Outline = std::vector<PolygonTriangulation::Point>;
using Result = PolygonTriangulation::Result;

// Shoelace sum, positive for a counter-clockwise outline. The modulo joins the last point to the
// first. For (0,0), (4,0), (0,3) the terms are 0, 12 and 0, giving an area of 6.
double signedArea(const Outline& outline)
{
    double area = 0;
    for (std::size_t i = 0; i < outline.size(); ++i)
    {
        const auto& a = outline[i];
        const auto& b = outline[(i + 1) % outline.size()];
        area += a[0] * b[1] - b[0] * a[1];
    }
    return area / 2;
}

// Twice the signed area of the triangle: positive when a, b, c turn counter-clockwise, zero when
// they lie on one line. (0,0), (4,0), (0,3) gives 4 * 3 - 0 * 0 = 12.
double orient(const PolygonTriangulation::Point& a, const PolygonTriangulation::Point& b,
              const PolygonTriangulation::Point& c)
{
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// How far x lies inside the circle through the counter-clockwise (a, b, c), scaled so that
// rounding of coordinates near 1 shows as about 1e-12.
double inCircle(const PolygonTriangulation::Point& a, const PolygonTriangulation::Point& b,
                const PolygonTriangulation::Point& c, const PolygonTriangulation::Point& x)
{
    // Moving x to the origin first keeps the products small and reduces the 4x4 determinant to a
    // 3x3 one.
    const double ax = a[0] - x[0], ay = a[1] - x[1], bx = b[0] - x[0], by = b[1] - x[1], cx = c[0] - x[0],
                 cy = c[1] - x[1];
    return (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
           (cx * cx + cy * cy) * (ax * by - bx * ay);
}

// The properties every triangulation of a simple polygon must have, and the Delaunay one.
void expectConstrainedDelaunay(const Outline& outline,
                               const std::vector<PolygonTriangulation::Triangle>& triangles)
{
    const std::size_t n = outline.size();
    // Any triangulation of a simple polygon with n corners and no added points has n - 2
    // triangles. A fatal failure here leaves only this helper, and the caller goes on with its
    // next case.
    ASSERT_EQ(triangles.size(), n - 2);
    double area = 0;
    // Counts how often each edge is walked in each direction. As the triangles are
    // counter-clockwise, two neighbours walk their shared edge in opposite directions.
    std::map<std::pair<uint32_t, uint32_t>, int> directed;
    for (const auto& t : triangles)
    {
        const double o = orient(outline[t[0]], outline[t[1]], outline[t[2]]);
        EXPECT_GT(o, 0) << "every triangle is proper and counter-clockwise";
        area += o / 2;
        for (int k = 0; k < 3; ++k)
            ++directed[{t[k], t[(k + 1) % 3]}];
    }
    // Triangle areas are positive whichever way the outline runs, hence the absolute value. With
    // proper triangles, an overlap or a gap would normally show as a wrong sum.
    EXPECT_NEAR(area, std::fabs(signedArea(outline)), 1e-9 * std::max(1.0, area));

    // Each outline edge lies in one triangle; every other edge in two, once each way.
    for (std::size_t i = 0; i < n; ++i)
    {
        const uint32_t a = static_cast<uint32_t>(i), b = static_cast<uint32_t>((i + 1) % n);
        // Both directions are looked up because a clockwise outline is walked backwards by its
        // counter-clockwise triangles. count() on a map is 0 or 1, so a sum of 2 means triangles
        // on both sides of an outline edge.
        const int uses = static_cast<int>(directed.count({a, b}) + directed.count({b, a}));
        EXPECT_EQ(uses, 1) << "outline edge " << a << "-" << b;
    }
    for (const auto& [edge, count] : directed)
    {
        // Two triangles walking an edge in the same direction would lie on the same side of it and
        // overlap.
        EXPECT_EQ(count, 1);
        // An edge without a twin has no neighbour across it, so there is no far corner to test.
        const auto twin = directed.find({edge.second, edge.first});
        if (twin == directed.end())
            continue;
        // Local Delaunay: the far corner of the neighbour is not strictly inside.
        auto third = [&](uint32_t u, uint32_t v)
        {
            // Tries the three rotations of each triangle, since the edge may start at any of its
            // corners.
            for (const auto& t : triangles)
                for (int k = 0; k < 3; ++k)
                    if (t[k] == u && t[(k + 1) % 3] == v)
                        return t[(k + 2) % 3];
            // Not reached for the calls below: both directions were found in the map, which was
            // filled from these same triangles.
            return uint32_t(0);
        };
        const uint32_t w = third(edge.first, edge.second);
        const uint32_t x = third(edge.second, edge.first);
        // Four points on one circle give 0 up to rounding, so the small tolerance lets either
        // diagonal pass.
        EXPECT_LE(inCircle(outline[edge.first], outline[edge.second], outline[w], outline[x]), 1e-9)
            << "edge " << edge.first << "-" << edge.second;
    }
}

// Makes 2 * tips points at equal angles, with even ones at the outer radius and odd ones at the
// inner. Each coordinate is then shifted by at most jitter, which breaks the exact symmetry: 7
// tips give 14 points, pi / 7 apart.
Outline regularStar(int tips, double inner, double outer, double jitter, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> shake(-jitter, jitter);
    Outline outline;
    for (int i = 0; i < 2 * tips; ++i)
    {
        const double angle = M_PI * i / tips;
        const double radius = i % 2 ? inner : outer;
        outline.push_back(
            {radius * std::cos(angle) + shake(random), radius * std::sin(angle) + shake(random)});
    }
    return outline;
}

// Random radii at increasing angles: a simple, usually very concave polygon.
Outline randomStarShaped(int points, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> radius(1.0, 10.0);
    std::uniform_real_distribution<double> angle(0.0, 2 * M_PI);
    std::vector<double> angles(static_cast<std::size_t>(points));
    for (double& a : angles)
        a = angle(random);
    // Sorting makes the outline go once round the origin; in drawn order its edges would cross.
    std::sort(angles.begin(), angles.end());
    Outline outline;
    for (double a : angles)
    {
        const double r = radius(random);
        outline.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return outline;
}

TEST(PolygonTriangulation, SimpleOutlinesGiveConstrainedDelaunayTriangles)
{
    struct Case
    {
        std::string name;
        Outline outline;
    };
    // The square and the collinear run have corners in the middle of straight sides, where a
    // careless cut gives a triangle of zero area. In the run, six points share a line, so all 7 -
    // 2 = 5 triangles must use the point (2.5,1). The clockwise L is the L reversed.
    std::vector<Case> cases = {
        {"triangle", {{0, 0}, {4, 0}, {0, 3}}},
        {"square with points on its sides", {{0, 0}, {1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}}},
        {"L", {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}}},
        {"clockwise L", {{0, 10}, {5, 10}, {5, 5}, {10, 5}, {10, 0}, {0, 0}}},
        {"comb",
         {{0, 0},
          {9, 0},
          {9, 5},
          {8, 5},
          {8, 1},
          {7, 1},
          {7, 5},
          {6, 5},
          {6, 1},
          {5, 1},
          {5, 5},
          {4, 5},
          {4, 1},
          {3, 1},
          {3, 5},
          {0, 5}}},
        {"long collinear run", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {2.5, 1}}},
        {"jittered star", regularStar(7, 3, 10, 1e-3, 1)},
    };
    for (unsigned seed = 1; seed <= 20; ++seed)
        cases.push_back({"random " + std::to_string(seed), randomStarShaped(40, seed)});

    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<PolygonTriangulation::Triangle> triangles;
        ASSERT_EQ(PolygonTriangulation::triangulate(c.outline, triangles), Result::OK);
        expectConstrainedDelaunay(c.outline, triangles);
    }
}

TEST(PolygonTriangulation, OutlinesThatAreNotSimplePolygonsAreRefused)
{
    struct Case
    {
        const char* name;
        Outline outline;
        Result expected;
    };
    // The bow tie ends at (0,6) so that its signed area is (-100 + 60) / 2 = -20. With (0,10) the
    // two loops would cancel to 0 and the case would no longer single out the crossing. The two
    // loops meet at (2,2), listed twice, so the repeated point is what gets reported.
    const Case cases[] = {
        {"two points", {{0, 0}, {1, 1}}, Result::TOO_FEW_POINTS},
        {"a repeated point", {{0, 0}, {4, 0}, {4, 4}, {4, 0}, {0, 4}}, Result::REPEATED_POINT},
        {"all on one line", {{0, 0}, {1, 1}, {3, 3}}, Result::ZERO_AREA},
        {"bow tie", {{0, 0}, {10, 10}, {10, 0}, {0, 6}}, Result::SELF_INTERSECTING},
        {"a corner touching an edge",
         {{0, 0}, {10, 0}, {10, 10}, {5, 0}, {0, 10}},
         Result::SELF_INTERSECTING},
        {"an edge folding back", {{0, 0}, {10, 0}, {5, 0}, {5, 5}}, Result::SELF_INTERSECTING},
        {"two loops",
         {{0, 0}, {2, 0}, {2, 2}, {4, 2}, {4, 4}, {2, 4}, {2, 2}, {0, 2}},
         Result::REPEATED_POINT},
        {"crossing twice", {{0, 0}, {10, 0}, {10, 10}, {-1, 3}, {11, 5}, {0, 10}}, Result::SELF_INTERSECTING},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Starts with a triangle in it, so the check for empty proves that a refusal clears the
        // output.
        std::vector<PolygonTriangulation::Triangle> triangles{{0, 1, 2}};
        EXPECT_EQ(PolygonTriangulation::triangulate(c.outline, triangles), c.expected);
        EXPECT_TRUE(triangles.empty());
    }
}

// A kept workspace holds what the previous outline left: large, small and refused outlines in
// turn through one workspace give what fresh calls give.
TEST(PolygonTriangulation, AKeptWorkspaceGivesWhatFreshCallsGive)
{
    // Sizes go up and down and two outlines are refused, so leftovers from a longer or an
    // abandoned run would show. The first outline comes back later, to be solved again after
    // others have used the workspace.
    const std::vector<Outline> outlines = {
        randomStarShaped(60, 3),
        {{0, 0}, {10, 0}, {10, 5}, {5, 5}, {5, 10}, {0, 10}},
        {{0, 0}, {10, 10}, {10, 0}, {0, 6}},
        regularStar(7, 3, 10, 1e-3, 1),
        randomStarShaped(60, 3),
        {{0, 0}, {4, 0}, {0, 3}},
        randomStarShaped(25, 9),
        {{0, 0}, {4, 0}, {4, 4}, {4, 0}, {0, 4}},
    };
    PolygonTriangulation::Workspace workspace;
    for (std::size_t i = 0; i < outlines.size(); ++i)
    {
        SCOPED_TRACE(i);
        std::vector<PolygonTriangulation::Triangle> fresh;
        std::vector<PolygonTriangulation::Triangle> kept{{0, 1, 2}};
        const Result expected = PolygonTriangulation::triangulate(outlines[i], fresh);
        EXPECT_EQ(PolygonTriangulation::triangulate(outlines[i], kept, workspace), expected);
        // Compares order and corner rotation too, so the workspace must not even change which of
        // several valid answers is chosen.
        EXPECT_EQ(kept, fresh);
        if (expected == Result::OK)
            expectConstrainedDelaunay(outlines[i], kept);
    }
}

TEST(PolygonTriangulation, CocircularGridsStillGiveNMinusTwoProperTriangles)
{
    // Squares of a grid have four points on one circle: any diagonal is Delaunay.
    Outline staircase;
    // Steps through (0,0), (1,0), (1,1), (2,1) and so on up to (7,6). With the two corners added
    // below, that makes 16 points and 14 triangles.
    for (int i = 0; i <= 6; ++i)
    {
        staircase.push_back({static_cast<double>(i), static_cast<double>(i)});
        staircase.push_back({static_cast<double>(i + 1), static_cast<double>(i)});
    }
    staircase.push_back({7, 7});
    staircase.push_back({0, 7});
    std::vector<PolygonTriangulation::Triangle> triangles;
    ASSERT_EQ(PolygonTriangulation::triangulate(staircase, triangles), Result::OK);
    expectConstrainedDelaunay(staircase, triangles);
}

} // namespace
