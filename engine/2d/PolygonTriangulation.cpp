#include "engine/2d/PolygonTriangulation.h"

#include <algorithm>
#include <numeric>

namespace ax
{

namespace
{

using Point = PolygonTriangulation::Point;
using Triangle = PolygonTriangulation::Triangle;
using Workspace = PolygonTriangulation::Workspace;

// Twice the signed area of (a, b, c): positive when counter-clockwise.
double triangulationOrient(const Point& a, const Point& b, const Point& c)
{
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// p is known to be collinear with a and b: does it lie on the closed segment?
bool triangulationWithin(const Point& a, const Point& b, const Point& p)
{
    return std::min(a[0], b[0]) <= p[0] && p[0] <= std::max(a[0], b[0]) && std::min(a[1], b[1]) <= p[1] &&
           p[1] <= std::max(a[1], b[1]);
}

// Closed segments ab and cd share at least one point.
bool triangulationSegmentsMeet(const Point& a, const Point& b, const Point& c, const Point& d)
{
    const double d1 = triangulationOrient(c, d, a);
    const double d2 = triangulationOrient(c, d, b);
    const double d3 = triangulationOrient(a, b, c);
    const double d4 = triangulationOrient(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    return (d1 == 0 && triangulationWithin(c, d, a)) || (d2 == 0 && triangulationWithin(c, d, b)) ||
           (d3 == 0 && triangulationWithin(a, b, c)) || (d4 == 0 && triangulationWithin(a, b, d));
}

bool triangulationHasRepeatedPoint(const std::vector<Point>& outline, std::vector<Point>& sorted)
{
    sorted.assign(outline.begin(), outline.end());
    std::sort(sorted.begin(), sorted.end());
    return std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end();
}

// Edges that cross, touch or overlap, other than neighbours meeting at their shared corner.
// Edges are swept in order of their left end, so only edges whose x ranges overlap are
// compared.
bool triangulationIntersects(const std::vector<Point>& outline, std::vector<std::size_t>& order)
{
    const std::size_t n = outline.size();
    order.resize(n);
    std::iota(order.begin(), order.end(), 0);
    auto minX = [&](std::size_t e) { return std::min(outline[e][0], outline[(e + 1) % n][0]); };
    auto maxX = [&](std::size_t e) { return std::max(outline[e][0], outline[(e + 1) % n][0]); };
    std::sort(order.begin(), order.end(), [&](std::size_t l, std::size_t r) { return minX(l) < minX(r); });

    for (std::size_t i = 0; i < n; ++i)
    {
        const std::size_t e = order[i];
        const Point& a = outline[e];
        const Point& b = outline[(e + 1) % n];
        const double right = maxX(e);
        for (std::size_t j = i + 1; j < n && minX(order[j]) <= right; ++j)
        {
            const std::size_t f = order[j];
            const Point& c = outline[f];
            const Point& d = outline[(f + 1) % n];
            if ((e + 1) % n == f)
            {
                // b == c: the two only meet there unless they fold back onto each other.
                if (triangulationOrient(a, b, d) == 0 && triangulationWithin(a, b, d))
                    return true;
                if (triangulationOrient(c, d, a) == 0 && triangulationWithin(c, d, a))
                    return true;
                continue;
            }
            if ((f + 1) % n == e)
            {
                if (triangulationOrient(c, d, b) == 0 && triangulationWithin(c, d, b))
                    return true;
                if (triangulationOrient(a, b, c) == 0 && triangulationWithin(a, b, c))
                    return true;
                continue;
            }
            if (triangulationSegmentsMeet(a, b, c, d))
                return true;
        }
    }
    return false;
}

// Ear clipping over a counter-clockwise ring. An ear is a strictly convex corner whose
// triangle holds no other remaining point, not even on its sides, so collinear runs are
// never cut into flat triangles.
bool triangulationClipEars(const std::vector<Point>& outline, const std::vector<uint32_t>& ring,
                           std::vector<Triangle>& triangles, std::vector<std::size_t>& prev,
                           std::vector<std::size_t>& next)
{
    std::size_t n = ring.size();
    prev.resize(n);
    next.resize(n);
    for (std::size_t i = 0; i < n; ++i)
    {
        prev[i] = (i + n - 1) % n;
        next[i] = (i + 1) % n;
    }
    auto point = [&](std::size_t slot) -> const Point& { return outline[ring[slot]]; };
    auto isEar = [&](std::size_t slot)
    {
        const Point& a = point(prev[slot]);
        const Point& b = point(slot);
        const Point& c = point(next[slot]);
        if (triangulationOrient(a, b, c) <= 0)
            return false;
        for (std::size_t other = next[next[slot]]; other != prev[slot]; other = next[other])
        {
            const Point& p = point(other);
            if (triangulationOrient(a, b, p) >= 0 && triangulationOrient(b, c, p) >= 0 &&
                triangulationOrient(c, a, p) >= 0)
                return false;
        }
        return true;
    };

    std::size_t slot = 0;
    std::size_t misses = 0;
    while (n > 3)
    {
        if (isEar(slot))
        {
            triangles.push_back({ring[prev[slot]], ring[slot], ring[next[slot]]});
            next[prev[slot]] = next[slot];
            prev[next[slot]] = prev[slot];
            slot = prev[slot];
            --n;
            misses = 0;
            continue;
        }
        slot = next[slot];
        // A whole round without an ear: the outline is not simple after all (rounding).
        if (++misses > n)
            return false;
    }
    if (triangulationOrient(point(prev[slot]), point(slot), point(next[slot])) <= 0)
        return false;
    triangles.push_back({ring[prev[slot]], ring[slot], ring[next[slot]]});
    return true;
}

// x lies strictly inside the circle through the counter-clockwise triangle (a, b, c).
bool triangulationInCircle(const Point& a, const Point& b, const Point& c, const Point& x)
{
    const double ax = a[0] - x[0], ay = a[1] - x[1];
    const double bx = b[0] - x[0], by = b[1] - x[1];
    const double cx = c[0] - x[0], cy = c[1] - x[1];
    const double det = (ax * ax + ay * ay) * (bx * cy - cx * by) - (bx * bx + by * by) * (ax * cy - cx * ay) +
                       (cx * cx + cy * cy) * (ax * by - bx * ay);
    return det > 0;
}

uint64_t triangulationEdgeKey(uint32_t from, uint32_t to)
{
    return (static_cast<uint64_t>(from) << 32) | to;
}

// No edge runs from a corner to itself: the key of an empty slot.
constexpr uint64_t triangulationNoEdge = ~uint64_t(0);

// Directed edge -> triangle on its left, by linear probing in the workspace's two lists,
// sized to stay at most half full.
class TriangulationEdges
{
public:
    TriangulationEdges(Workspace& workspace, std::size_t entries)
        : _keys(workspace.edgeKeys), _owners(workspace.edgeOwners)
    {
        std::size_t size = 16;
        int bits = 4;
        while (size < entries * 2)
        {
            size *= 2;
            ++bits;
        }
        _keys.assign(size, triangulationNoEdge);
        _owners.resize(size);
        _mask = size - 1;
        _shift = 64 - bits;
    }

    void set(uint64_t key, std::size_t owner)
    {
        std::size_t slot = home(key);
        while (_keys[slot] != triangulationNoEdge && _keys[slot] != key)
            slot = (slot + 1) & _mask;
        _keys[slot] = key;
        _owners[slot] = owner;
    }

    const std::size_t* find(uint64_t key) const
    {
        for (std::size_t slot = home(key); _keys[slot] != triangulationNoEdge; slot = (slot + 1) & _mask)
            if (_keys[slot] == key)
                return &_owners[slot];
        return nullptr;
    }

    // Later entries of the probe run move back into the hole, so no search stops early.
    void erase(uint64_t key)
    {
        std::size_t hole = home(key);
        while (_keys[hole] != key)
        {
            if (_keys[hole] == triangulationNoEdge)
                return;
            hole = (hole + 1) & _mask;
        }
        for (std::size_t slot = (hole + 1) & _mask; _keys[slot] != triangulationNoEdge;
             slot = (slot + 1) & _mask)
        {
            const std::size_t wanted = home(_keys[slot]);
            const bool staysPut =
                hole < slot ? hole < wanted && wanted <= slot : hole < wanted || wanted <= slot;
            if (staysPut)
                continue;
            _keys[hole] = _keys[slot];
            _owners[hole] = _owners[slot];
            hole = slot;
        }
        _keys[hole] = triangulationNoEdge;
    }

private:
    std::size_t home(uint64_t key) const
    {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> _shift) & _mask;
    }

    std::vector<uint64_t>& _keys;
    std::vector<std::size_t>& _owners;
    std::size_t _mask = 0;
    int _shift = 0;
};

// Lawson flips until every edge between two triangles is locally Delaunay. Only diagonals
// have a triangle on both sides, so the outline's edges are never flipped.
void triangulationFlip(const std::vector<Point>& outline, std::vector<Triangle>& triangles,
                       Workspace& workspace)
{
    TriangulationEdges owner(workspace, triangles.size() * 3);
    auto enter = [&](std::size_t t)
    {
        const Triangle& tri = triangles[t];
        for (int k = 0; k < 3; ++k)
            owner.set(triangulationEdgeKey(tri[k], tri[(k + 1) % 3]), t);
    };
    auto leave = [&](std::size_t t)
    {
        const Triangle& tri = triangles[t];
        for (int k = 0; k < 3; ++k)
            owner.erase(triangulationEdgeKey(tri[k], tri[(k + 1) % 3]));
    };
    for (std::size_t t = 0; t < triangles.size(); ++t)
        enter(t);

    std::vector<std::pair<uint32_t, uint32_t>>& pending = workspace.pending;
    pending.clear();
    for (const Triangle& tri : triangles)
        for (int k = 0; k < 3; ++k)
            if (tri[k] < tri[(k + 1) % 3])
                pending.emplace_back(tri[k], tri[(k + 1) % 3]);

    // Lawson's algorithm needs O(n²) flips at most; the cap only guards against rounding
    // making two flips undo each other forever.
    const std::size_t n = outline.size();
    std::size_t budget = n * n + 64;
    auto third = [](const Triangle& tri, uint32_t u, uint32_t v)
    {
        for (uint32_t corner : tri)
            if (corner != u && corner != v)
                return corner;
        return tri[0];
    };
    while (!pending.empty() && budget > 0)
    {
        const auto [u, v] = pending.back();
        pending.pop_back();
        const std::size_t* left = owner.find(triangulationEdgeKey(u, v));
        const std::size_t* right = owner.find(triangulationEdgeKey(v, u));
        if (!left || !right)
            continue;
        const std::size_t t1 = *left;
        const std::size_t t2 = *right;
        const uint32_t w = third(triangles[t1], u, v); // (u, v, w) counter-clockwise
        const uint32_t x = third(triangles[t2], v, u); // (v, u, x) counter-clockwise
        if (!triangulationInCircle(outline[u], outline[v], outline[w], outline[x]))
            continue;
        // The new diagonal w-x must leave two proper triangles (the quad is strictly convex).
        if (triangulationOrient(outline[u], outline[x], outline[w]) <= 0 ||
            triangulationOrient(outline[x], outline[v], outline[w]) <= 0)
            continue;
        leave(t1);
        leave(t2);
        triangles[t1] = {u, x, w};
        triangles[t2] = {x, v, w};
        enter(t1);
        enter(t2);
        --budget;
        for (auto [p, q] : {std::pair{u, x}, std::pair{x, v}, std::pair{v, w}, std::pair{w, u}})
            pending.emplace_back(std::min(p, q), std::max(p, q));
    }
}

} // namespace

PolygonTriangulation::Result PolygonTriangulation::triangulate(const std::vector<Point>& outline,
                                                               std::vector<Triangle>& triangles)
{
    Workspace workspace;
    return triangulate(outline, triangles, workspace);
}

PolygonTriangulation::Result PolygonTriangulation::triangulate(const std::vector<Point>& outline,
                                                               std::vector<Triangle>& triangles,
                                                               Workspace& workspace)
{
    triangles.clear();
    const std::size_t n = outline.size();
    if (n < 3)
        return Result::TOO_FEW_POINTS;
    if (triangulationHasRepeatedPoint(outline, workspace.sorted))
        return Result::REPEATED_POINT;

    double area = 0;
    for (std::size_t i = 0; i < n; ++i)
    {
        const Point& a = outline[i];
        const Point& b = outline[(i + 1) % n];
        area += a[0] * b[1] - b[0] * a[1];
    }
    if (area == 0)
        return Result::ZERO_AREA;
    if (triangulationIntersects(outline, workspace.order))
        return Result::SELF_INTERSECTING;

    std::vector<uint32_t>& ring = workspace.ring;
    ring.resize(n);
    std::iota(ring.begin(), ring.end(), 0u);
    if (area < 0)
        std::reverse(ring.begin(), ring.end());
    triangles.reserve(n - 2);
    if (!triangulationClipEars(outline, ring, triangles, workspace.prev, workspace.next))
    {
        triangles.clear();
        return Result::SELF_INTERSECTING;
    }
    triangulationFlip(outline, triangles, workspace);
    return Result::OK;
}

const char* PolygonTriangulation::describe(Result result)
{
    switch (result)
    {
    case Result::OK:
        return "ok";
    case Result::TOO_FEW_POINTS:
        return "fewer than 3 points";
    case Result::REPEATED_POINT:
        return "a repeated point";
    case Result::ZERO_AREA:
        return "zero area";
    case Result::SELF_INTERSECTING:
        return "crossing edges";
    }
    return "unknown";
}

} // namespace ax
