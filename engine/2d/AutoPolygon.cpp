/*
 * Builds a textured triangle mesh from the alpha channel of an image, in stages that each take the
 * point list of the stage before. The constructor fixes the pixels, their size and the scale
 * factor, and the stages only read them. The search and the trace walk pixels with y pointing
 * down; from the trace's result onwards, coordinates are in points with y up, relative to the
 * rectangle, until generateTriangles maps them back to the image for texture coordinates. A stage
 * that cannot work returns an empty list, which the next one refuses in turn, so a failure reaches
 * the end as an empty mesh.
 */
#include "engine/2d/AutoPolygon.h"

#include "engine/2d/PolygonTriangulation.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Vec3.h"
#include "engine/base/VertexBatch.h"
#include "engine/renderer/Image.h"

#include <clipper.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace ax
{

namespace
{

// generateTriangles takes a rectangle as zero when all four of its fields are smaller than this in
// magnitude.
constexpr float autoPolygonEpsilon = 1.1920929e-07f;
// A mesh indexes its vertices with 16 bits.
constexpr std::size_t autoPolygonMaxVertices = 65535;

// Distance from p to the endless line through first and last, not to the segment between them. For
// p (5, 1) and a line from (0, 0) to (10, 10), the slope is 1 and the intercept 0, giving |5 - 1|
// / sqrt(2), about 2.83.
float autoPolygonDistance(const Vec2& p, const Vec2& first, const Vec2& last)
{
    // A vertical line has no finite slope, so it must be handled before the division below.
    if (first.x == last.x)
        return std::fabs(p.x - last.x);
    if (first.y == last.y)
        return std::fabs(p.y - last.y);
    const float slope = (last.y - first.y) / (last.x - first.x);
    const float intercept = first.y - first.x * slope;
    return std::fabs(slope * p.x - p.y + intercept) / std::sqrt(slope * slope + 1.0f);
}

// Packs the bit patterns of both coordinates into one integer, x in the upper half, so that
// triangulate can find equal positions with a hash lookup.
uint64_t autoPolygonVertexKey(float x, float y)
{
    // Adding 0 turns −0 into +0, so the key matches exactly where float equality does.
    x += 0.0f;
    y += 0.0f;
    uint32_t bx;
    uint32_t by;
    std::memcpy(&bx, &x, sizeof(bx));
    std::memcpy(&by, &y, sizeof(by));
    return (static_cast<uint64_t>(bx) << 32) | by;
}

} // namespace

AutoPolygon::AutoPolygon(std::string_view filename) : _filename(filename)
{
    _image = new Image();
    _image->initWithImageFile(filename);
    // Negative sizes become 0. Widened to 64 bits because the byte count below can exceed 32 bits;
    // two int sizes multiplied together and by 4 still fit.
    const uint64_t width = static_cast<uint64_t>(std::max(0, _image->getWidth()));
    const uint64_t height = static_cast<uint64_t>(std::max(0, _image->getHeight()));
    const uint8_t* pixels = _image->pixelData();
    // Pixels are read as four bytes each; anything shorter is no pixels at all.
    if (pixels &&
        width * height * 4 <= static_cast<uint64_t>(std::max<int64_t>(0, _image->pixelDataLength())))
    {
        // Borrowed from _image, so valid only as long as this object holds its reference. Until
        // this branch runs, the size stays 0 x 0 and no pixel counts as opaque.
        _pixels = pixels;
        _width = static_cast<uint32_t>(width);
        _height = static_cast<uint32_t>(height);
    }
    else if (pixels)
    {
        AXLOGE("{}AutoPolygon: \"{}\" is not a 32-bit image; it has no pixels to trace\n", _filename);
    }
    // Pixels per point, kept for the life of the object. generateTriangles asks the Director again
    // when it converts its rectangle, so the factor must not change between the two.
    _scaleFactor = Director::getInstance()->getContentScaleFactor();
}

AutoPolygon::~AutoPolygon()
{
    _image->release();
}

int AutoPolygon::alphaAt(int x, int y) const
{
    if (!_pixels || x < 0 || y < 0 || static_cast<uint32_t>(x) >= _width ||
        static_cast<uint32_t>(y) >= _height)
        return 0;
    // Alpha is the fourth byte of a pixel. In an image 10 pixels wide, pixel (2, 1) has its alpha
    // at (1 * 10 + 2) * 4 + 3 = 51.
    return _pixels[(static_cast<std::size_t>(y) * _width + static_cast<std::size_t>(x)) * 4 + 3];
}

// Describes the lattice corner (x, y), the top left corner of pixel (x, y), by the four pixels
// that meet there: upper left 1, upper right 2, lower left 4, lower right 8. In a rectangle at 0
// with width 10, columns 0 to 8 can be solid. The threshold is on the 0 to 255 scale of the alpha
// byte, so 0.05 accepts an alpha of 1.
int AutoPolygon::squareValue(int x, int y, const Rect& r, float threshold) const
{
    auto solid = [&](int px, int py)
    {
        const float fx = static_cast<float>(px);
        const float fy = static_cast<float>(py);
        return r.origin.x <= fx && fx <= r.origin.x + r.size.width - 2 && r.origin.y <= fy &&
               fy <= r.origin.y + r.size.height - 2 && static_cast<float>(alphaAt(px, py)) > threshold;
    };
    return (solid(x - 1, y - 1) ? 1 : 0) + (solid(x, y - 1) ? 2 : 0) + (solid(x - 1, y) ? 4 : 0) +
           (solid(x, y) ? 8 : 0);
}

// Scans row by row and returns the first pixel above the threshold. Steps that would land at -1 or
// lower are skipped at once instead of being walked: an origin of -3.5 skips 3 and begins at -0.5,
// which the casts below truncate to pixel 0.
bool AutoPolygon::findStart(const Rect& r, float threshold, Vec2& start) const
{
    // Rows and columns r.origin + k, as far as they fall inside the image.
    auto firstStep = [](double origin) { return origin > -1.0 ? 0.0 : std::floor(-1.0 - origin) + 1.0; };
    const double endY = static_cast<double>(r.origin.y) + r.size.height;
    const double endX = static_cast<double>(r.origin.x) + r.size.width;
    for (double y = r.origin.y + firstStep(r.origin.y); y < endY && y < static_cast<double>(_height);
         y += 1.0)
    {
        for (double x = r.origin.x + firstStep(r.origin.x); x < endX && x < static_cast<double>(_width);
             x += 1.0)
        {
            const int px = static_cast<int>(x);
            const int py = static_cast<int>(y);
            if (static_cast<float>(alphaAt(px, py)) > threshold)
            {
                start = Vec2(static_cast<float>(px), static_cast<float>(py));
                return true;
            }
        }
    }
    return false;
}

// Walks the lattice corners with the solid pixels on the walker's left until it is back at start.
// A lone opaque pixel (2, 3) gives the corner values 8, 2, 1 and 4, so the walk goes down, right,
// up and left. Each point is recorded after its step, so the start corner comes last in the
// outline, not first.
std::vector<Vec2> AutoPolygon::traceOutline(const Rect& r, const Vec2& start, float threshold) const
{
    const int startX = static_cast<int>(start.x);
    const int startY = static_cast<int>(start.y);
    int x = startX;
    int y = startY;
    int stepX = 0;
    int stepY = 0;
    int previousX = 0;
    int previousY = 0;
    std::unordered_set<int64_t> case6;
    std::unordered_set<int64_t> case9;
    std::vector<Vec2> outline;

    // A trace walks each corner of the rectangle's lattice a few times at most; the bound
    // only stops a walk that would never come home.
    const double corners = (std::max(0.0f, r.size.width) + 2.0) * (std::max(0.0f, r.size.height) + 2.0);
    const double limit = 4.0 * corners + 16.0;
    for (double steps = 0; steps < limit; steps += 1.0)
    {
        const int value = squareValue(x, y, r, threshold);
        // Key of this corner in the two saddle sets. A saddle has solid pixels on both sides, so
        // its x lies between 1 and _width - 1 and two saddles never share a key.
        const int64_t index = static_cast<int64_t>(x) + static_cast<int64_t>(y) * _width;
        switch (value)
        {
        case 1:
        case 5:
        case 13:
            stepX = 0;
            stepY = -1;
            break;
        case 2:
        case 3:
        case 7:
            stepX = 1;
            stepY = 0;
            break;
        case 4:
        case 12:
        case 14:
            stepX = -1;
            stepY = 0;
            break;
        case 8:
        case 10:
        case 11:
            stepX = 0;
            stepY = 1;
            break;
        case 6:
            // The first visit of a saddle goes right, the second left.
            stepY = 0;
            stepX = case6.insert(index).second ? 1 : -1;
            if (stepX < 0)
                case6.erase(index);
            break;
        case 9:
            // The first visit goes up, the second down.
            stepX = 0;
            stepY = case9.insert(index).second ? -1 : 1;
            if (stepY > 0)
                case9.erase(index);
            break;
        default:
            break;
        }
        // Values 0 and 15 have no edge to follow and leave the previous step unchanged. Only at
        // the very first corner is there no previous step, and then there is no outline to trace.
        if (stepX == 0 && stepY == 0)
            return {};

        x += stepX;
        y += stepY;
        // From image pixels to points inside the rectangle, with y turned upwards. With a
        // rectangle at y 0, height 10 and scale 2, the corner at y 4 becomes (10 - 4) / 2 = 3.
        const Vec2 p((static_cast<float>(x) - r.origin.x) / _scaleFactor,
                     (r.origin.y + r.size.height - static_cast<float>(y)) / _scaleFactor);
        // Going straight on moves the last point along instead of adding one, so a straight run of
        // any length leaves only its end.
        if (stepX == previousX && stepY == previousY && !outline.empty())
            outline.back() = p;
        else
            outline.push_back(p);
        previousX = stepX;
        previousY = stepY;
        if (x == startX && y == startY)
            return outline;
    }
    AXLOGE("{}AUTOPOLYGON: the outline of {} does not close; giving up\n", _filename);
    return {};
}

std::vector<Vec2> AutoPolygon::simplify(const std::vector<Vec2>& points, float epsilon)
{
    if (points.size() < 3)
        return points;
    // Ramer–Douglas–Peucker with an explicit stack: long outlines must not exhaust the real one.
    std::vector<bool> keep(points.size(), false);
    // The end points always survive, so the result has at least two points.
    keep.front() = keep.back() = true;
    std::vector<std::pair<std::size_t, std::size_t>> pending{{0, points.size() - 1}};
    while (!pending.empty())
    {
        // A copy, since the entry is removed on the next line.
        const auto [first, last] = pending.back();
        pending.pop_back();
        if (last - first < 2)
            continue;
        float farthest = 0.0f;
        std::size_t index = first;
        for (std::size_t i = first + 1; i < last; ++i)
        {
            const float distance = autoPolygonDistance(points[i], points[first], points[last]);
            if (distance > farthest)
            {
                farthest = distance;
                index = i;
            }
        }
        // Points between first and last are dropped together when none is farther than epsilon
        // from their line; otherwise the farthest is kept and ends one half and begins the other.
        // For (0, 0), (5, 1), (10, 0), the middle point goes at epsilon 2 and stays at 0.5.
        if (farthest > epsilon)
        {
            keep[index] = true;
            pending.emplace_back(index, last);
            pending.emplace_back(first, index);
        }
    }
    std::vector<Vec2> result;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (keep[i])
            result.push_back(points[i]);
    return result;
}

// Simplifies a traced outline. Fewer than 3 points give an empty list, and 3 to 8 come back
// unchanged, since so short an outline has little to lose.
std::vector<Vec2> AutoPolygon::reduce(const std::vector<Vec2>& points, const Rect& r, float epsilon) const
{
    if (points.size() < 3)
    {
        AXLOGE("{}AUTOPOLYGON: cannot reduce points for {} that has less than 3 points in input, e: {}\n",
               _filename, epsilon);
        return {};
    }
    if (points.size() < 9)
    {
        AXLOGE("{}AUTOPOLYGON: cannot reduce points for {} e: {}\n", _filename, epsilon);
        return points;
    }
    // The tolerance is held to half the shorter side in points, so that it cannot flatten the
    // whole shape: 20 x 30 pixels at scale 2 allow at most 5.
    const float maxEp = std::min(r.size.width, r.size.height) / _scaleFactor * 0.5f;
    // The lower bound of 0 matters to simplify: with a negative tolerance, a perfectly straight
    // span would be split at its own first point and pushed again without end.
    const float e = std::max(0.0f, std::min(epsilon, maxEp));
    std::vector<Vec2> result = simplify(points, e);
    const Vec2 first = result.front();
    const Vec2 last = result.back();
    // A traced outline starts with the end of a downward run and finishes at the top of that same
    // run, with the same x. When the run is shorter than half the tolerance, both ends merge into
    // the upper one: with e = 2, a first point (2, 6.5) and a last point (2, 7) become the single
    // point (2, 7).
    if (last.y > first.y && (last - first).length() < e * 0.5f)
    {
        result.front().y = last.y;
        result.pop_back();
    }
    return result;
}

// Grows the outline by epsilon points on all sides, then cuts it to the rectangle so that the
// margin does not reach into neighbouring image content.
std::vector<Vec2> AutoPolygon::expand(const std::vector<Vec2>& points, const Rect& r, float epsilon) const
{
    if (points.size() < 3)
    {
        AXLOGE("{}AUTOPOLYGON: cannot expand points for {} with less than 3 points, e: {}\n", _filename,
               epsilon);
        return {};
    }
    try
    {
        // Tenths of a point, so offsetting and clipping are exact integer work.
        ClipperLib::Path subject;
        subject.reserve(points.size());
        for (const Vec2& p : points)
            subject.emplace_back(std::llround(p.x * 10.0f), std::llround(p.y * 10.0f));

        // The miter limit: a corner may reach out to at most twice the offset distance before
        // Clipper cuts it off, which keeps sharp tips from growing long spikes.
        ClipperLib::ClipperOffset offset(2.0);
        offset.AddPath(subject, ClipperLib::jtMiter, ClipperLib::etClosedPolygon);
        ClipperLib::Paths grown;
        // The distance has to be in the same tenths as the path.
        offset.Execute(grown, static_cast<double>(epsilon) * 10.0);

        const auto width = static_cast<ClipperLib::cInt>(r.size.width / _scaleFactor * 10.0f);
        const auto height = static_cast<ClipperLib::cInt>(r.size.height / _scaleFactor * 10.0f);
        const ClipperLib::Path frame{{0, 0}, {width, 0}, {width, height}, {0, height}};
        ClipperLib::Clipper clipper;
        clipper.AddPaths(grown, ClipperLib::ptSubject, true);
        clipper.AddPath(frame, ClipperLib::ptClip, true);
        // A tree rather than a flat path list, because it tells outer contours from holes; the
        // loop below takes only the top level.
        ClipperLib::PolyTree tree;
        clipper.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftNonZero, ClipperLib::pftNonZero);

        std::vector<Vec2> result;
        // Integer positions already emitted. Comparing before the conversion back to float is
        // exact, and it keeps repeated points out of the triangulation.
        std::set<std::pair<ClipperLib::cInt, ClipperLib::cInt>> taken;
        for (const ClipperLib::PolyNode* polygon : tree.Childs)
        {
            if (polygon->IsHole())
                continue;
            for (const ClipperLib::IntPoint& point : polygon->Contour)
                if (taken.emplace(point.X, point.Y).second)
                    result.emplace_back(static_cast<float>(point.X) / 10.0f,
                                        static_cast<float>(point.Y) / 10.0f);
        }
        return result;
    }
    catch (const ClipperLib::clipperException& error)
    {
        AXLOGE("{}AUTOPOLYGON: cannot expand points for {}: {}\n", _filename, error.what());
        return {};
    }
}

Triangles AutoPolygon::triangulate(const std::vector<Vec2>& points) const
{
    if (points.size() < 3)
    {
        AXLOGE("{}AUTOPOLYGON: cannot triangulate {} with less than 3 points\n", _filename);
        return {};
    }
    // Every outline point becomes one vertex (no points are added): refuse what 16-bit
    // indices cannot reach before doing the work.
    if (points.size() > autoPolygonMaxVertices)
    {
        AXLOGE("{}AUTOPOLYGON: cannot triangulate {}: {} points are more than a mesh indexes ({})\n",
               _filename, points.size(), autoPolygonMaxVertices);
        return {};
    }
    std::vector<PolygonTriangulation::Point> outline;
    outline.reserve(points.size());
    for (const Vec2& p : points)
        outline.push_back({static_cast<double>(p.x), static_cast<double>(p.y)});
    std::vector<PolygonTriangulation::Triangle> triangles;
    const auto result = PolygonTriangulation::triangulate(outline, triangles);
    if (result != PolygonTriangulation::Result::OK)
    {
        AXLOGE("{}AUTOPOLYGON: cannot triangulate {}: {}\n", _filename,
               PolygonTriangulation::describe(result));
        return {};
    }

    // The triangles refer to outline points by index. Their corners are collected in order of
    // first use, with equal positions sharing one vertex: a square gives 2 triangles, 6 indices
    // and 4 vertices.
    std::vector<PosColorTexVertex> vertices;
    vertices.reserve(triangles.size() * 3 / 2);
    std::vector<uint32_t> indices;
    indices.reserve(triangles.size() * 3);
    std::unordered_map<uint64_t, uint32_t> known;
    for (const auto& triangle : triangles)
    {
        for (uint32_t corner : triangle)
        {
            const float x = static_cast<float>(outline[corner][0]);
            const float y = static_cast<float>(outline[corner][1]);
            // The candidate index is the place the vertex would take if it is new. For a known
            // position, emplace changes nothing and entry holds the earlier index, so the push
            // below must happen only when added is true.
            const auto [entry, added] =
                known.emplace(autoPolygonVertexKey(x, y), static_cast<uint32_t>(vertices.size()));
            if (added)
            {
                PosColorTexVertex vertex;
                vertex.position = Vec3(x, y, 0.0f);
                vertex.color = Color4B(255, 255, 255, 255);
                vertices.push_back(vertex);
            }
            indices.push_back(entry->second);
        }
    }
    Triangles mesh;
    // Plain arrays that this class never frees: they go to the caller with the returned mesh.
    mesh.verts = new PosColorTexVertex[vertices.size()];
    mesh.indices = new uint16_t[indices.size()];
    std::copy(vertices.begin(), vertices.end(), mesh.verts);
    // The narrowing loses nothing, since there are no more vertices than outline points and their
    // number was checked above.
    for (std::size_t i = 0; i < indices.size(); ++i)
        mesh.indices[i] = static_cast<uint16_t>(indices[i]);
    mesh.vertCount = static_cast<uint32_t>(vertices.size());
    mesh.indexCount = static_cast<uint32_t>(indices.size());
    return mesh;
}

PolygonInfo AutoPolygon::generateTriangles(const Rect& rect, float epsilon, float threshold)
{
    Rect r = rect;
    if (std::fabs(rect.origin.x) < autoPolygonEpsilon && std::fabs(rect.origin.y) < autoPolygonEpsilon &&
        std::fabs(rect.size.width) < autoPolygonEpsilon && std::fabs(rect.size.height) < autoPolygonEpsilon)
    {
        // The image size is already in pixels, so no scaling here; a rectangle given by the caller
        // is in points and is converted below.
        r = Rect(0.0f, 0.0f, static_cast<float>(_width), static_cast<float>(_height));
    }
    else
    {
        const float factor = Director::getInstance()->getContentScaleFactor();
        r = Rect(rect.origin.x * factor, rect.origin.y * factor, rect.size.width * factor,
                 rect.size.height * factor);
    }

    std::vector<Vec2> outline;
    Vec2 start;
    // Without an opaque pixel the outline stays empty, and the stages below still run, each
    // logging its refusal.
    if (findStart(r, threshold, start))
        outline = traceOutline(r, start, threshold);
    outline = reduce(outline, r, epsilon);
    // The same epsilon serves as tolerance and as margin: simplification may cut off corners by up
    // to that distance, and growing the outline by it makes up for the loss.
    outline = expand(outline, r, epsilon);
    Triangles mesh = triangulate(outline);

    const float width = static_cast<float>(_width);
    const float height = static_cast<float>(_height);
    for (uint32_t i = 0; i < mesh.vertCount; ++i)
    {
        PosColorTexVertex& vertex = mesh.verts[i];
        // Undoes the conversion in traceOutline. With origin 2, scale 2 and an image 8 wide, the
        // corner at pixel 4 became point 1, and (2 * 1 + 2) / 8 = 0.5 is again 4 / 8. An image of
        // zero size has no vertices, so the division is never reached.
        vertex.texCoord.u = (_scaleFactor * vertex.position.x + r.origin.x) / width;
        vertex.texCoord.v = (r.origin.y + r.size.height - _scaleFactor * vertex.position.y) / height;
    }

    PolygonInfo info;
    info.triangles = mesh;
    info.ownsVertices = true;
    // In pixels, unlike the rectangle passed in.
    info.rect = r;
    info.filename = _filename;
    return info;
}

PolygonInfo AutoPolygon::generatePolygon(std::string_view filename, const Rect& rect, float epsilon,
                                         float threshold)
{
    // Decodes the file on each call and drops the image on return; the mesh has its own arrays and
    // outlives it. For several rectangles of one file, keeping an AutoPolygon decodes it once.
    AutoPolygon polygon(filename);
    return polygon.generateTriangles(rect, epsilon, threshold);
}

} // namespace ax
