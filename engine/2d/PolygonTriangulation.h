#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace ax
{

// Constrained Delaunay triangulation of a simple polygon, for polygon fills and traced
// sprite meshes.
//
// - Input: the outline as x, y pairs, without its closing point and without holes, in
//   either orientation; collinear points are fine.
// - Output: exactly count − 2 triangles whose corners index the input points (no points are
//   added), every one counter-clockwise; every edge between two triangles is locally
//   Delaunay, the outline's edges stay as they are.
// - Refused (false, triangles left empty): fewer than 3 points, a repeated point, zero
//   area, crossing or touching edges.
// - Ear clipping makes a first triangulation, Lawson flips then make it Delaunay; the work
//   grows with the square of the point count.
// - A caller that triangulates every frame passes a Workspace it keeps: once its lists have
//   grown to the largest outline, triangulating allocates nothing.
class PolygonTriangulation
{
public:
    using Point = std::array<double, 2>;
    using Triangle = std::array<uint32_t, 3>;

    // The working lists of one triangulation; their contents mean nothing between calls.
    struct Workspace
    {
        std::vector<Point> sorted;
        std::vector<std::size_t> order;
        std::vector<uint32_t> ring;
        std::vector<std::size_t> prev;
        std::vector<std::size_t> next;
        // Open addressing from a directed edge to the triangle on its left.
        std::vector<uint64_t> edgeKeys;
        std::vector<std::size_t> edgeOwners;
        std::vector<std::pair<uint32_t, uint32_t>> pending;
    };

    enum class Result
    {
        OK,
        TOO_FEW_POINTS,
        REPEATED_POINT,
        ZERO_AREA,
        SELF_INTERSECTING,
    };

    static Result triangulate(const std::vector<Point>& outline, std::vector<Triangle>& triangles);
    static Result triangulate(const std::vector<Point>& outline, std::vector<Triangle>& triangles,
                              Workspace& workspace);
    static const char* describe(Result result);
};

} // namespace ax
