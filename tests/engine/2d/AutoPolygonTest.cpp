/*
 * Runs the steps that turn an image's opaque area into a triangle mesh (trace, reduce, expand,
 * triangulate), both end to end and one at a time. Pillow draws small fixtures into a temporary
 * directory, and the meshes are judged by vertex positions, by area and by whether pixel centres
 * fall inside. Outside tools give independent answers: Shapely for the widened outline,
 * ImageMagick for the number of islands in an icon. Image rows count down from the top while mesh
 * y counts up from the bottom, so comparisons between the two flip y. Log captures start just
 * before the call whose messages they check.
 */
#include "engine/2d/AutoPolygon.h"

#include "engine/base/Director.h"
#include "engine/base/VertexBatch.h"
#include "engine/renderer/Image.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{

using ax::AutoPolygon;
using ax::PolygonInfo;
using ax::Rect;
using ax::Vec2;
using vorn::test::runCommand;
using vorn::test::shellQuote;

// Pillow draws the fixtures: "W H x0,y0,x1,y1 ..." fills each box (inclusive) opaque red on a
// transparent canvas.
constexpr const char* kBoxesPng = R"(
import sys
from PIL import Image
w, h = int(sys.argv[2]), int(sys.argv[3])
image = Image.new("RGBA", (w, h), (0, 0, 0, 0))
for box in sys.argv[4:]:
    x0, y0, x1, y1 = map(int, box.split(","))
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            image.putpixel((x, y), (255, 0, 0, 255))
image.save(sys.argv[1])
)";

// Each test gets a fresh fixture object, so files drawn by one test are not seen by another.
class AutoPolygonTest : public ::testing::Test
{
protected:
    // Draws the fixture in a Python process and returns its path. Box corners are inclusive, so
    // "0,0,3,3" fills a 4 x 4 canvas. The boxes go into the shell command unquoted and must stay
    // plain digits and commas. A failed run marks the test as failed but still returns the path.
    std::string boxes(const std::string& name, int width, int height, const std::vector<std::string>& boxes)
    {
        const std::string path = _dir.file(name);
        std::string command = "/usr/bin/python3 -c " + shellQuote(kBoxesPng) + " " + shellQuote(path) + " " +
                              std::to_string(width) + " " + std::to_string(height);
        for (const std::string& box : boxes)
            command += " " + box;
        // Joining stderr to stdout puts Python's own error text into the failure message.
        const auto result = runCommand(command + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return path;
    }

    vorn::test::TempDir _dir;
};

// A set drops vertex order and repeats, so a test can compare corners without fixing where the
// ring starts. Floats are compared exactly, which suits whole-number corners.
std::set<std::pair<float, float>> positionsOf(const PolygonInfo& info)
{
    std::set<std::pair<float, float>> positions;
    for (uint32_t i = 0; i < info.triangles.vertCount; ++i)
        positions.emplace(info.triangles.verts[i].position.x, info.triangles.verts[i].position.y);
    return positions;
}

// Adds up half the absolute cross product of each index triple, so winding does not matter. The 4
// x 4 square is two triangles of 8, together 16. Triangles that overlap would count twice.
double meshArea(const PolygonInfo& info)
{
    double area = 0;
    for (uint32_t i = 0; i + 2 < info.triangles.indexCount; i += 3)
    {
        const auto& a = info.triangles.verts[info.triangles.indices[i]].position;
        const auto& b = info.triangles.verts[info.triangles.indices[i + 1]].position;
        const auto& c = info.triangles.verts[info.triangles.indices[i + 2]].position;
        area += std::fabs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
    }
    return area;
}

// Tests the point against the three edges of each triangle: it is outside when the cross products
// have mixed signs, whichever way the triangle winds. For (0,0), (4,0), (4,4) the point (3,1)
// gives 4, 4, 8 and is inside; (1,3) gives 12, 12, -8 and is outside.
bool insideMesh(const PolygonInfo& info, float x, float y)
{
    // Lets a point on a shared edge count as inside despite rounding.
    constexpr float slack = 1e-4f;
    for (uint32_t i = 0; i + 2 < info.triangles.indexCount; i += 3)
    {
        const auto& a = info.triangles.verts[info.triangles.indices[i]].position;
        const auto& b = info.triangles.verts[info.triangles.indices[i + 1]].position;
        const auto& c = info.triangles.verts[info.triangles.indices[i + 2]].position;
        const float d1 = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
        const float d2 = (c.x - b.x) * (y - b.y) - (c.y - b.y) * (x - b.x);
        const float d3 = (a.x - c.x) * (y - c.y) - (a.y - c.y) * (x - c.x);
        const bool anyNegative = d1 < -slack || d2 < -slack || d3 < -slack;
        const bool anyPositive = d1 > slack || d2 > slack || d3 > slack;
        if (!(anyNegative && anyPositive))
            return true;
    }
    return false;
}

TEST_F(AutoPolygonTest, AnOpaqueSquareBecomesItsRectangle)
{
    const std::string path = boxes("opaque.png", 4, 4, {"0,0,3,3"});
    vorn::test::LogCapture log;
    const PolygonInfo info = AutoPolygon::generatePolygon(path);
    // The trace sees the 3 x 3 block (the last row and column never count): 4 points, too
    // few to reduce; the margin then reaches the rectangle on every side.
    EXPECT_TRUE(log.contains("AUTOPOLYGON: cannot reduce points for " + path + " e: 2"));
    const std::set<std::pair<float, float>> expected{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
    EXPECT_EQ(positionsOf(info), expected);
    // Four corners make two triangles, and their indices reuse the shared corners.
    EXPECT_EQ(info.triangles.indexCount, 6u);
    EXPECT_FLOAT_EQ(static_cast<float>(meshArea(info)), 16.0f);
    EXPECT_EQ(info.getRect().size.width, 4.0f);
    EXPECT_EQ(info.getFilename(), path);
    for (uint32_t i = 0; i < info.triangles.vertCount; ++i)
    {
        const auto& v = info.triangles.verts[i];
        EXPECT_FLOAT_EQ(v.texCoord.u, v.position.x / 4);
        // Texture v runs down from the top of the image: a vertex at y = 4 gets v = 0, one at y =
        // 0 gets v = 1.
        EXPECT_FLOAT_EQ(v.texCoord.v, (4 - v.position.y) / 4);
        EXPECT_EQ(v.color, ax::Color4B(255, 255, 255, 255));
    }
}

TEST_F(AutoPolygonTest, NothingOpaqueGivesAnEmptyMeshAndAMessageFromEachStage)
{
    const std::string path = boxes("opaque.png", 4, 4, {"0,0,3,3"});
    vorn::test::LogCapture log;
    // With a threshold of 255 even full alpha does not count as opaque, so the trace finds no
    // pixel to start from.
    const PolygonInfo info = AutoPolygon::generatePolygon(path, Rect(), 2.0f, 255.0f);
    EXPECT_EQ(info.triangles.vertCount, 0u);
    EXPECT_EQ(info.triangles.verts, nullptr);
    EXPECT_TRUE(log.contains("AUTOPOLYGON: cannot reduce points for " + path +
                             " that has less than 3 points in input, e: 2"));
    EXPECT_TRUE(
        log.contains("AUTOPOLYGON: cannot expand points for " + path + " with less than 3 points, e: 2"));
    EXPECT_TRUE(log.contains("AUTOPOLYGON: cannot triangulate " + path + " with less than 3 points"));
    // One line each from reduce, expand and triangulate, and nothing else.
    EXPECT_EQ(log.lines().size(), 3u);
}

TEST_F(AutoPolygonTest, OnlyTheIslandOfTheFirstOpaquePixelIsTraced)
{
    // The boxes cover columns 2 to 9 and 20 to 27. The limit of 16 lies in the gap, far enough
    // from the first box to leave room for the margin.
    const std::string path = boxes("islands.png", 32, 16, {"2,2,9,9", "20,4,27,12"});
    const PolygonInfo info = AutoPolygon::generatePolygon(path);
    ASSERT_GT(info.triangles.vertCount, 0u);
    for (const auto& [x, y] : positionsOf(info))
        EXPECT_LT(x, 16.0f) << "a vertex of the second island at " << x << ", " << y;
}

TEST_F(AutoPolygonTest, ReduceKeepsTheEndsOfAStraightRun)
{
    const std::string path = boxes("opaque.png", 4, 4, {"0,0,3,3"});
    AutoPolygon polygon(path);
    std::vector<Vec2> line;
    for (int i = 0; i < 9; ++i)
        line.emplace_back(static_cast<float>(i), 0.0f);
    // The points lie on one line, so none is further than epsilon from the chord and just the two
    // ends stay.
    const std::vector<Vec2> reduced = polygon.reduce(line, Rect(0, 0, 100, 100), 2.0f);
    ASSERT_EQ(reduced.size(), 2u);
    EXPECT_EQ(reduced[0], Vec2(0, 0));
    EXPECT_EQ(reduced[1], Vec2(8, 0));

    // A vertical chord measures horizontal distances.
    const std::vector<Vec2> bump{{0, 0}, {3, 5}, {0, 10}};
    // The chord runs along x = 0, so the middle point is 3 away. It stays at 2.9 and goes at 3.0:
    // a point must be further than epsilon to survive.
    EXPECT_EQ(AutoPolygon::simplify(bump, 2.9f).size(), 3u);
    EXPECT_EQ(AutoPolygon::simplify(bump, 3.0f).size(), 2u);
}

TEST_F(AutoPolygonTest, RectanglesPastTheImageAndBrokenFilesReadOnlyRealPixels)
{
    // Before the bounds checks both read past the pixel buffer (seen under the asan preset).
    const std::string path = boxes("opaque.png", 4, 4, {"0,0,3,3"});
    // The rectangle starts 3 pixels outside the 4 x 4 image and ends well past it.
    const PolygonInfo wide = AutoPolygon::generatePolygon(path, Rect(-3, -3, 12, 12));
    ASSERT_GT(wide.triangles.vertCount, 0u);
    EXPECT_EQ(wide.getRect().size.width, 12.0f) << "the rectangle stays as asked";
    for (const auto& [x, y] : positionsOf(wide))
    {
        // Vertices are measured from the rectangle's own corner, hence 0 to 12 and not -3 to 9.
        EXPECT_GE(x, 0.0f);
        EXPECT_LE(x, 12.0f);
    }

    // Starts like a PNG but holds no image data, so the file exists and decoding fails.
    const std::string broken = _dir.write("broken.png", "\x89PNG\r\n\x1a\n not really");
    vorn::test::LogCapture log;
    const PolygonInfo none = AutoPolygon::generatePolygon(broken, Rect(0, 0, 64, 64));
    EXPECT_EQ(none.triangles.vertCount, 0u);
    // A failed load still reports the file and the rectangle it was asked for.
    EXPECT_EQ(none.getFilename(), broken);
    EXPECT_EQ(none.getRect().size.width, 64.0f);

    const PolygonInfo missing = AutoPolygon::generatePolygon("no/such/file.png");
    EXPECT_EQ(missing.triangles.vertCount, 0u);
    // With no rectangle given and no image to take a size from, the width stays 0.
    EXPECT_EQ(missing.getRect().size.width, 0.0f);
    EXPECT_EQ(missing.getFilename(), "no/such/file.png");
}

TEST_F(AutoPolygonTest, MeshesBeyondSixteenBitIndicesAreRefused)
{
    const std::string path = boxes("opaque.png", 4, 4, {"0,0,3,3"});
    AutoPolygon polygon(path);
    std::vector<Vec2> circle;
    // Distinct points on a circle of radius 1000, so it is their number that gets the mesh
    // refused.
    for (int i = 0; i < 70000; ++i)
        circle.emplace_back(std::cos(static_cast<float>(i) * 6.2831853f / 70000) * 1000,
                            std::sin(static_cast<float>(i) * 6.2831853f / 70000) * 1000);
    vorn::test::LogCapture log;
    const ax::Triangles mesh = polygon.triangulate(circle);
    EXPECT_EQ(mesh.vertCount, 0u);
    EXPECT_EQ(mesh.indices, nullptr);
    EXPECT_TRUE(log.contains("70000 points are more than a mesh indexes (65535)"));
}

TEST_F(AutoPolygonTest, IconMeshesCoverEveryOpaquePixel)
{
    const std::string icons = "/usr/share/icons/Adwaita/";
    // These icons come from the system's Adwaita theme, so the test needs it installed along with
    // ImageMagick.
    for (const std::string name :
         {"64x64/actions/go-home-symbolic.symbolic.png", "96x96/emotes/face-smile-symbolic.symbolic.png",
          "256x256/places/user-trash.png"})
    {
        SCOPED_TRACE(name);
        const std::string path = icons + name;
        // ImageMagick counts the opaque islands: the mesh covers one.
        const auto islands =
            runCommand("convert " + shellQuote(path) +
                       " -alpha extract -threshold 0 -define connected-components:verbose=true "
                       "-connected-components 4 null: | grep -c 'gray(255)'");
        // Any alpha above 0 turns white, and each white component is one island. With a second
        // island the coverage check below would fail, since the mesh traces just one.
        ASSERT_EQ(islands.output, "1\n");

        const PolygonInfo info = AutoPolygon::generatePolygon(path);
        ASSERT_GT(info.triangles.indexCount, 0u);
        ax::Image* image = new ax::Image();
        ASSERT_TRUE(image->initWithImageFile(path));
        const int width = image->getWidth();
        const int height = image->getHeight();
        const uint8_t* pixels = image->pixelData();
        int missed = 0;
        // Leaves out the last row and column, which the trace does not count. Each remaining pixel
        // with some alpha (byte 3 of 4) is tested at its centre with y flipped: in a 64 high
        // image, row 0 lies at y = 63.5.
        for (int y = 0; y < height - 1; ++y)
            for (int x = 0; x < width - 1; ++x)
                if (pixels[(y * width + x) * 4 + 3] > 0 &&
                    !insideMesh(info, static_cast<float>(x) + 0.5f, static_cast<float>(height - y) - 0.5f))
                    ++missed;
        image->release();
        EXPECT_EQ(missed, 0);
        // A plain rectangle would cover all pixels too; the mesh has to be smaller than that.
        EXPECT_LT(meshArea(info), static_cast<double>(width) * height);
    }
}

// Shapely's mitred buffer, intersected with the rectangle: the exterior ring, one "x y" a line.
constexpr const char* kShapelyBuffer = R"(
import sys
from shapely.geometry import Polygon, box
points = [tuple(map(float, p.split(","))) for p in sys.argv[4:]]
grown = Polygon(points).buffer(float(sys.argv[1]), join_style=2, mitre_limit=2.0)
ring = grown.intersection(box(0, 0, float(sys.argv[2]), float(sys.argv[3]))).exterior.coords
for x, y in list(ring)[:-1]:
    print(x, y)
)";

// Hands the outline to Shapely and reads back the widened, clipped ring, without the closing point
// that repeats the first. Reading stops at the first word that is not a number, so a Python error
// yields a short list besides the failed status check.
std::vector<Vec2> shapelyExpand(const std::vector<Vec2>& outline, float epsilon, float width, float height)
{
    std::string command = "/usr/bin/python3 -c " + shellQuote(kShapelyBuffer) + " " +
                          std::to_string(epsilon) + " " + std::to_string(width) + " " +
                          std::to_string(height);
    for (const Vec2& p : outline)
        command += " " + std::to_string(p.x) + "," + std::to_string(p.y);
    const auto result = runCommand(command + " 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    std::vector<Vec2> points;
    std::istringstream in(result.output);
    float x, y;
    while (in >> x >> y)
        points.emplace_back(x, y);
    return points;
}

// Takes the smallest distance to any edge, with the modulo closing the ring. Neighbouring points
// must differ, because the squared edge length is a divisor.
float distanceToOutline(const Vec2& p, const std::vector<Vec2>& outline)
{
    float best = 1e30f;
    for (std::size_t i = 0; i < outline.size(); ++i)
    {
        const Vec2 a = outline[i];
        const Vec2 b = outline[(i + 1) % outline.size()];
        const Vec2 ab = b - a;
        // The clamp keeps the foot on the edge: for (0,0) to (10,0) and the point (13,4), t falls
        // from 1.3 to 1 and the distance is 5.
        const float t = std::clamp((p - a).dot(ab) / ab.dot(ab), 0.0f, 1.0f);
        best = std::min(best, (p - (a + ab * t)).length());
    }
    return best;
}

TEST_F(AutoPolygonTest, ExpandAgreesWithShapelysMitredBuffer)
{
    const std::string path = boxes("opaque.png", 4, 4, {"0,0,3,3"});
    AutoPolygon polygon(path);
    const float epsilon = 2.0f;
    const Rect frame(0, 0, 100, 100);

    // Corners of 90 and 120 degrees: neither library cuts the mitre.
    const std::vector<std::vector<Vec2>> blunt = {
        {{20, 20}, {60, 20}, {60, 50}, {20, 50}},
        {{50, 30}, {67.3205f, 40}, {67.3205f, 60}, {50, 70}, {32.6795f, 60}, {32.6795f, 40}},
        {{1, 1}, {40, 1}, {40, 30}, {1, 30}}, // clipped by the frame
    };
    for (const auto& outline : blunt)
    {
        // The first outline grows by 2 on each side, to 18..62 by 18..52. The third would reach -1
        // and is cut at 0.
        const std::vector<Vec2> ours = polygon.expand(outline, frame, epsilon);
        const std::vector<Vec2> theirs = shapelyExpand(outline, epsilon, 100, 100);
        ASSERT_EQ(ours.size(), theirs.size());
        for (const Vec2& p : ours)
        {
            // The rings may start at different corners, so each of our points looks for any
            // partner within 0.1.
            const bool matched = std::any_of(theirs.begin(), theirs.end(),
                                             [&](const Vec2& q) { return (p - q).length() <= 0.1f; });
            EXPECT_TRUE(matched) << p.x << ", " << p.y;
        }
    }

    // A 30 degree spike: only the bounds, 2 epsilon at most from the outline.
    const std::vector<Vec2> sharp{{20, 20}, {80, 36}, {20, 52}};
    // Uncut, the mitre at (80, 36) would reach about 7.8 from the tip (2 / sin 15 degrees). The
    // limit of 4.1 shows that it is cut, without fixing how.
    for (const Vec2& p : polygon.expand(sharp, frame, epsilon))
        EXPECT_LE(distanceToOutline(p, sharp), 2 * epsilon + 0.1f) << p.x << ", " << p.y;
}

} // namespace
