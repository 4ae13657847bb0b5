// Our polygon triangulation against CGAL's constrained Delaunay triangulation. CGAL is
// GPL-3+: it serves this test program only and never links into the product.
#include "engine/2d/AutoPolygon.h"
#include "engine/2d/PolygonTriangulation.h"
#include "engine/renderer/Image.h"

#include <CGAL/Constrained_Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_face_base_with_info_2.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <list>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace
{

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using VertexBase = CGAL::Triangulation_vertex_base_with_info_2<uint32_t, Kernel>;
using FaceBase =
    CGAL::Triangulation_face_base_with_info_2<int, Kernel,
                                              CGAL::Constrained_triangulation_face_base_2<Kernel>>;
using Tds = CGAL::Triangulation_data_structure_2<VertexBase, FaceBase>;
using Cdt = CGAL::Constrained_Delaunay_triangulation_2<Kernel, Tds, CGAL::Exact_predicates_tag>;
using Outline = std::vector<ax::PolygonTriangulation::Point>;
using TriangleSet = std::set<std::array<uint32_t, 3>>;

// Makes triangles comparable whatever corner they start from: (5, 1, 3) and (3, 5, 1) both become
// (1, 3, 5). The winding is lost, so the comparison says nothing about orientation.
std::array<uint32_t, 3> sorted(std::array<uint32_t, 3> t)
{
    std::sort(t.begin(), t.end());
    return t;
}

// The triangles inside the outline: faces reached from the infinite face across an odd
// number of constraints.
TriangleSet cgalTriangles(const Outline& outline)
{
    Cdt cdt;
    std::vector<Cdt::Vertex_handle> handles;
    for (uint32_t i = 0; i < outline.size(); ++i)
    {
        handles.push_back(cdt.insert(Cdt::Point(outline[i][0], outline[i][1])));
        // Each vertex carries its outline index, so triangles are compared by index and not by
        // coordinates. Inserting a point twice gives back the same vertex and would overwrite its
        // index, so the outline's points must be distinct.
        handles.back()->info() = i;
    }
    // The modulo closes the outline: with 16 points, the last constraint runs from 15 back to 0.
    for (std::size_t i = 0; i < handles.size(); ++i)
        cdt.insert_constraint(handles[i], handles[(i + 1) % handles.size()]);

    // -1 marks a face not reached yet. Infinite faces are included because the walk starts from
    // one.
    for (auto face = cdt.all_faces_begin(); face != cdt.all_faces_end(); ++face)
        face->info() = -1;
    // Breadth-first walk from the outside, at level 0.
    std::list<std::pair<Cdt::Face_handle, int>> queue{{cdt.infinite_face(), 0}};
    while (!queue.empty())
    {
        auto [face, level] = queue.front();
        queue.pop_front();
        // A face can be queued by several neighbours before its turn comes; the first entry sets
        // the level and the others are skipped.
        if (face->info() != -1)
            continue;
        face->info() = level;
        for (int i = 0; i < 3; ++i)
        {
            Cdt::Face_handle next = face->neighbor(i);
            // Crossing an outline edge adds one, other edges keep the level. From outside (0), one
            // crossing leads into the polygon (1), and a way out again gives 2, so an odd level
            // means inside.
            if (next->info() == -1)
                queue.emplace_back(next, cdt.is_constrained({face, i}) ? level + 1 : level);
        }
    }
    TriangleSet triangles;
    for (auto face = cdt.finite_faces_begin(); face != cdt.finite_faces_end(); ++face)
        if (face->info() % 2 == 1)
            triangles.insert(
                sorted({face->vertex(0)->info(), face->vertex(1)->info(), face->vertex(2)->info()}));
    return triangles;
}

TriangleSet ourTriangles(const Outline& outline)
{
    std::vector<ax::PolygonTriangulation::Triangle> triangles;
    EXPECT_EQ(ax::PolygonTriangulation::triangulate(outline, triangles),
              ax::PolygonTriangulation::Result::OK);
    // A set drops repeated triangles, so a duplicate shows up as a count that is too small.
    TriangleSet set;
    for (const auto& t : triangles)
        set.insert(sorted(t));
    return set;
}

// Moves every coordinate by at most amount. Regular shapes have four or more points on one circle,
// where several Delaunay triangulations are equally right and the two sides could differ without
// an error; the small shift breaks such ties. The seed keeps the shape repeatable.
Outline jitter(Outline outline, double amount, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> shake(-amount, amount);
    for (auto& p : outline)
    {
        p[0] += shake(random);
        p[1] += shake(random);
    }
    return outline;
}

// Gives 2 * tips points, outer radius on even indices and inner on odd ones. star(9, 4, 10) has 18
// points, 20 degrees apart, beginning at (10, 0).
Outline star(int tips, double inner, double outer)
{
    Outline outline;
    for (int i = 0; i < 2 * tips; ++i)
    {
        const double angle = M_PI * i / tips;
        const double radius = i % 2 ? inner : outer;
        outline.push_back({radius * std::cos(angle), radius * std::sin(angle)});
    }
    return outline;
}

Outline randomStarShaped(int points, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> radius(1.0, 10.0);
    std::uniform_real_distribution<double> angle(0.0, 2 * M_PI);
    std::vector<double> angles(static_cast<std::size_t>(points));
    for (double& a : angles)
        a = angle(random);
    // Sorted angles make the outline go once round the origin. It does not cross itself as long as
    // neighbouring angles lie less than half a turn apart, and with 60 points a wider gap is very
    // unlikely.
    std::sort(angles.begin(), angles.end());
    Outline outline;
    for (double a : angles)
    {
        const double r = radius(random);
        outline.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return outline;
}

// The outline the tracer gives for an icon: traced from its first opaque pixel, reduced and
// grown, as it reaches the triangulation.
Outline tracedOutline(const std::string& path)
{
    ax::Image* image = new ax::Image();
    EXPECT_TRUE(image->initWithImageFile(path));
    const int width = image->getWidth();
    const int height = image->getHeight();
    ax::Vec2 start(-1, -1);
    // Scans row by row and stops at the first pixel whose fourth byte, the alpha, is above 0; a
    // negative start.x means none has been found. In an image 64 wide, index 130 is the pixel (2,
    // 2).
    for (int i = 0; i < width * height && start.x < 0; ++i)
        if (image->pixelData()[i * 4 + 3] > 0)
            start = ax::Vec2(static_cast<float>(i % width), static_cast<float>(i / width));
    image->release();

    ax::AutoPolygon polygon(path);
    const ax::Rect rect(0, 0, static_cast<float>(width), static_cast<float>(height));
    // Runs from the inside out: trace, then reduce, then expand, each step working on the previous
    // one's points.
    const std::vector<ax::Vec2> outline =
        polygon.expand(polygon.reduce(polygon.traceOutline(rect, start, 0.05f), rect, 2.0f), rect, 2.0f);
    Outline result;
    for (const ax::Vec2& p : outline)
        result.push_back({p.x, p.y});
    return result;
}

// Without ties the constrained Delaunay triangulation is unique, so both sides must agree triangle
// for triangle and not just in number.
TEST(CgalTriangulation, GeneralPositionOutlinesGiveCgalsTriangles)
{
    std::vector<std::pair<std::string, Outline>> cases = {
        {"jittered star", jitter(star(9, 4, 10), 1e-3, 7)},
        {"jittered comb", jitter({{0, 0},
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
                                  {0, 5}},
                                 1e-3, 3)},
    };
    // Random radii and angles make ties practically impossible, so these outlines need no jitter.
    for (unsigned seed = 1; seed <= 30; ++seed)
        cases.emplace_back("random " + std::to_string(seed), randomStarShaped(60, seed));
    // Absolute paths to installed icons: the test needs them on the machine it runs on.
    for (const std::string icon : {"/usr/share/icons/Adwaita/64x64/actions/go-home-symbolic.symbolic.png",
                                   "/usr/share/icons/Adwaita/256x256/places/user-trash.png"})
    {
        const Outline traced = tracedOutline(icon);
        // Stops before an outline that is no polygon; with fewer than two points, the unsigned
        // size() - 2 below would wrap around.
        ASSERT_GE(traced.size(), 3u) << icon;
        cases.emplace_back(icon, jitter(traced, 1e-3, 11));
    }

    for (const auto& [name, outline] : cases)
    {
        SCOPED_TRACE(name);
        const TriangleSet ours = ourTriangles(outline);
        const TriangleSet theirs = cgalTriangles(outline);
        // A simple polygon with n corners splits into n - 2 triangles, so the 18-point star gives
        // 16.
        EXPECT_EQ(ours.size(), outline.size() - 2);
        EXPECT_EQ(ours, theirs);
    }
}

} // namespace
