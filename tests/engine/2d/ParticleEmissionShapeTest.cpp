/*
 * Checks where particles are born under each emission shape kind, and which pixels of an image
 * become the points of a baked mask. The random births are compared with a replay: referenceBirths
 * makes the same draws from a second system's generator, so both must start from the same seed and
 * draw in the same order. Other tests check ranges and averages, or use settings that leave
 * nothing to chance. No test here steps a system, so births reads positions as they were at birth.
 * Masks live in a cache shared by the whole process, which the mask fixture empties before and
 * after its tests.
 */
#include "engine/2d/ParticleEmissionMaskCache.h"
#include "engine/2d/ParticleSystem.h"

#include "engine/renderer/Image.h"
#include "tests/engine/2d/NodeTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using vorn::test::Owned;
using vorn::test::runCommand;
using vorn::test::shellQuote;
using Kind = ax::EmissionShapeKind;

// Pi / 180: 90 degrees becomes about 1.5708 radians.
constexpr float kDegToRad = 0.017453292f;

// Builds the system with shapes switched on but none stored, so a caller that adds no shape gets
// births in the spawn box. total is also the most particles a test can have alive at once.
Owned<ax::ParticleSystem> shapedSystem(int total)
{
    Owned<ax::ParticleSystem> system(new ax::ParticleSystem());
    EXPECT_TRUE(system->initWithTotalParticles(total));
    system->setLife(10.0f);
    system->setDuration(-1.0f);
    system->setPositionType(ax::ParticleSystem::PositionType::Grouped);
    system->setEmissionShapes(true);
    return system;
}

// Copies the live particles' positions in slot order. Callers match them by index with the order
// of birth, which holds as long as no particle has died, since a death moves a survivor into
// another slot.
std::vector<ax::Vec2> births(const ax::ParticleSystem& system)
{
    std::vector<ax::Vec2> out;
    const auto& d = system.getParticleData();
    for (int i = 0; i < system.getParticleCount(); ++i)
        out.emplace_back(d.posX[i], d.posY[i]);
    return out;
}

// Where the documented birth rule puts each of n particles, drawing from a twin of the
// system's generator: n life draws first, then per particle the shape pick and its draws.
std::vector<ax::Vec2> referenceBirths(ax::ParticleSystem& twin, const std::vector<ax::EmissionShape>& shapes,
                                      ax::Vec2 source, int n)
{
    // The results are thrown away; the calls only advance the generator. Without them every later
    // draw of the twin would be n places behind the system's.
    for (int i = 0; i < n; ++i)
        twin.randomSymmetric();
    std::vector<ax::Vec2> out;
    for (int i = 0; i < n; ++i)
    {
        // Scales a unit draw to an index: with 3 shapes a draw of 0.5 gives 1.5, cut to 1. A draw
        // of exactly 1 would give 3, one past the end, so the value is capped at 2. The list must
        // not be empty. A single shape still uses up this draw.
        const float count = static_cast<float>(shapes.size());
        const auto index = static_cast<size_t>(std::min(count * twin.randomUnit(), count - 1.0f));
        const ax::EmissionShape& s = shapes[index];
        const ax::Vec2 base(source.x + s.offsetX, source.y + s.offsetY);
        ax::Vec2 p = base;
        switch (s.kind)
        {
        case Kind::Point:
            break;
        case Kind::Rect:
            // The size is a full width and height centred on the base, so half of it is scaled by
            // a draw from -1 to 1. Width 40 around x 4 gives -16 to 24. x and y are drawn in
            // separate statements because the order of draws matters.
            p.x = base.x + s.innerW / 2 * twin.randomSymmetric();
            p.y = base.y + s.innerH / 2 * twin.randomSymmetric();
            break;
        case Kind::RectRing:
        {
            // Picks one rectangle between the inner and the outer one, then a point on its
            // outline. The draws are width, height, a sign for each, the choice of side and the
            // place along that side: six in either branch, so the generator stays in step
            // whichever side is taken.
            float w = s.innerW + (s.outerW - s.innerW) * twin.randomUnit();
            float h = s.innerH + (s.outerH - s.innerH) * twin.randomUnit();
            if (twin.randomSymmetric() < 0)
                w = -w;
            if (twin.randomSymmetric() < 0)
                h = -h;
            if (twin.randomSymmetric() >= 0)
            {
                // On a left or right side x is fixed and y runs along it. With w 40 and h 20 the
                // point is 20 right of the base and at most 10 above or below it.
                p.x = base.x + w / 2;
                p.y = base.y + h / 2 * twin.randomSymmetric();
            }
            else
            {
                p.x = base.x + w / 2 * twin.randomSymmetric();
                p.y = base.y + h / 2;
            }
            break;
        }
        case Kind::Circle:
        case Kind::Ring:
        {
            // The bias bends an even draw: 1 leaves it alone, while 2 takes the square root, so
            // 0.25 becomes 0.5 and points crowd outward. Bias 0 makes the exponent infinite, which
            // sends a draw below 1 to 0.
            const float u = std::pow(twin.randomUnit(), 1.0f / s.radialBias);
            // A circle scales from its centre, a ring from its inner radius: radii 30 and 80 with
            // u 0.5 give 55, which the halving below turns into a distance of 27.5.
            const float d = s.kind == Kind::Circle ? s.innerR * u : s.innerR + (s.outerR - s.innerR) * u;
            // The spread is the full opening, half to each side: centre 45 with spread 90 covers 0
            // to 90 degrees. Sine goes to x and cosine to y, so angle 0 points along +y and
            // growing angles turn clockwise.
            const float theta = (s.coneCenter + s.coneSpread / 2 * twin.randomSymmetric()) * kDegToRad;
            p.x = base.x + d * std::sin(theta) / 2;
            p.y = base.y + d * std::cos(theta) / 2;
            break;
        }
        case Kind::AlphaMask:
        {
            // A mask never baked: size (1, 1), the one point (0, 0).
            twin.randomUnit();
            // The inner pair is the size the mask is stretched to. When both are zero the mask's
            // own size is used.
            const ax::Vec2 size =
                (s.innerW == 0 && s.innerH == 0) ? ax::Vec2(1, 1) : ax::Vec2(s.innerW, s.innerH);
            // The point (0, 0) lies half a size left of and below the middle, scaled by the outer
            // pair: size (10, 20) with scale (1, 2) gives (-5, -20).
            const float x = -0.5f * size.x * s.outerW;
            const float y = -0.5f * size.y * s.outerH;
            const float a = s.coneCenter * kDegToRad;
            // Turns the local offset clockwise by a: at 90 degrees (0, 1) becomes (1, 0).
            p.x = base.x + x * std::cos(a) + y * std::sin(a);
            p.y = base.y - x * std::sin(a) + y * std::cos(a);
            break;
        }
        }
        out.push_back(p);
    }
    return out;
}

// The fields are compared exactly, since the constructors should store their arguments unchanged.
// Full circles and rings take no angles and must come out with centre 0 and spread 360, which
// makes a cone the same kind with a narrower spread.
TEST(ParticleEmissionShape, ConstructorsSetTheirFields)
{
    using PS = ax::ParticleSystem;
    struct Case
    {
        const char* name;
        ax::EmissionShape shape;
        Kind kind;
        std::vector<float> fields; // offsetX .. radialBias
    };
    const Case cases[] = {
        {"point", PS::createPointShape({1, 2}), Kind::Point, {1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"rect", PS::createRectShape({1, 2}, {3, 4}), Kind::Rect, {1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0}},
        {"rect ring",
         PS::createRectTorusShape({1, 2}, {3, 4}, {5, 6}),
         Kind::RectRing,
         {1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0}},
        {"circle",
         PS::createCircleShape({1, 2}, 7, 0.5f),
         Kind::Circle,
         {1, 2, 0, 0, 0, 0, 7, 0, 0, 360, 0.5f}},
        {"cone",
         PS::createConeShape({1, 2}, 7, 30, 45, 2),
         Kind::Circle,
         {1, 2, 0, 0, 0, 0, 7, 0, 30, 45, 2}},
        {"ring", PS::createTorusShape({1, 2}, 7, 9, 3), Kind::Ring, {1, 2, 0, 0, 0, 0, 7, 9, 0, 360, 3}},
        {"cone ring",
         PS::createConeTorusShape({1, 2}, 7, 9, 30, 45, 3),
         Kind::Ring,
         {1, 2, 0, 0, 0, 0, 7, 9, 30, 45, 3}},
        {"mask",
         PS::createMaskShape("#fire", {1, 2}, {3, 4}, {5, 6}, 45),
         Kind::AlphaMask,
         {1, 2, 3, 4, 5, 6, 0, 0, 45, 0, 0}},
    };
    for (const Case& c : cases)
    {
        const ax::EmissionShape& s = c.shape;
        EXPECT_EQ(s.kind, c.kind) << c.name;
        const std::vector<float> fields = {s.offsetX,    s.offsetY,    s.innerW,    s.innerH,
                                           s.outerW,     s.outerH,     s.innerR,    s.outerR,
                                           s.coneCenter, s.coneSpread, s.radialBias};
        EXPECT_EQ(fields, c.fields) << c.name;
        // The key packs the four characters after the "#" with the first in the lowest byte: f is
        // 0x66, i 0x69, r 0x72 and e 0x65. Other kinds leave it at 0.
        EXPECT_EQ(s.maskKey, c.kind == Kind::AlphaMask ? 0x65726966u : 0u) << c.name;
    }
    // Eleven floats, the kind and the mask key make 13 fields of 4 bytes, 52 in all, with no
    // padding.
    EXPECT_EQ(sizeof(ax::EmissionShape), 13u * 4u);
}

TEST(ParticleEmissionShape, BirthsFollowTheShapeRules)
{
    using PS = ax::ParticleSystem;
    const ax::Vec2 source(3.0f, -2.0f);
    // One entry for each kind, then a mix of three that makes the shape pick matter. The "#none"
    // mask has to be absent from the cache, because referenceBirths works out a mask birth only
    // for that case; the fixture's clean-up keeps this true after a mask test has baked that id.
    const std::vector<std::vector<ax::EmissionShape>> cases = {
        {PS::createPointShape({5, 6})},
        {PS::createRectShape({1, 1}, {40, 20})},
        {PS::createRectTorusShape({0, 0}, {20, 10}, {60, 30})},
        {PS::createCircleShape({2, 0}, 100, 1)},
        {PS::createConeTorusShape({0, 4}, 30, 80, 45, 90, 2)},
        {PS::createMaskShape("#none", {1, 1}, {10, 20}, {1, 2}, 30)},
        {PS::createPointShape({-50, 0}), PS::createRectShape({50, 0}, {4, 4}),
         PS::createCircleShape({0, 50}, 8)},
    };
    for (size_t k = 0; k < cases.size(); ++k)
    {
        // The seed is set again before each construction so that system and twin start with the
        // same generator state. Dropping either call, or constructing anything random in between,
        // would let the two sequences part.
        std::srand(static_cast<unsigned>(100 + k));
        auto system = shapedSystem(64);
        std::srand(static_cast<unsigned>(100 + k));
        Owned<ax::ParticleSystem> twin(new ax::ParticleSystem());
        system->setSourcePosition(source);
        for (const ax::EmissionShape& shape : cases[k])
            system->addEmissionShape(shape);
        system->addParticles(64);
        const std::vector<ax::Vec2> expected = referenceBirths(*twin, cases[k], source, 64);
        const std::vector<ax::Vec2> got = births(*system);
        // Stops here on a mismatch, since the loop indexes both lists by the same i.
        ASSERT_EQ(got.size(), expected.size());
        for (size_t i = 0; i < got.size(); ++i)
        {
            EXPECT_NEAR(got[i].x, expected[i].x, 1e-4) << "case " << k << " particle " << i;
            EXPECT_NEAR(got[i].y, expected[i].y, 1e-4) << "case " << k << " particle " << i;
        }
    }
}

TEST(ParticleEmissionShape, CirclesConesAndBias)
{
    // A circle of radius 100 spawns uniformly in distance from 0 to 50 (the vector is halved).
    auto circle = shapedSystem(4000);
    circle->addEmissionShape(ax::ParticleSystem::createCircleShape({0, 0}, 100, 1));
    circle->addParticles(4000);
    double sum = 0;
    float farthest = 0;
    for (const ax::Vec2& p : births(*circle))
    {
        sum += p.length();
        farthest = std::max(farthest, p.length());
    }
    EXPECT_LE(farthest, 50.0f + 1e-3f);
    // With distances even over 0 to 50, one birth stays at or below 49 with chance 0.98, so 4000
    // of them all doing so is practically impossible, even though no seed is set here.
    EXPECT_GT(farthest, 49.0f);
    // An even spread over 0 to 50 has mean 25 and a deviation of about 14.4; the mean of 4000
    // births strays by about 0.23, so a margin of 1 is more than four times that.
    EXPECT_NEAR(sum / 4000.0, 25.0, 1.0);

    // A cone pointing at 90 degrees (clockwise from +y) with no spread spawns along +x.
    auto cone = shapedSystem(200);
    cone->addEmissionShape(ax::ParticleSystem::createConeShape({0, 0}, 100, 90, 0, 1));
    cone->addParticles(200);
    for (const ax::Vec2& p : births(*cone))
    {
        EXPECT_NEAR(p.y, 0.0f, 1e-4f);
        EXPECT_GE(p.x, 0.0f);
        EXPECT_LE(p.x, 50.0f + 1e-3f);
    }

    // Bias 0: a circle puts everything on its centre, a ring on its inner radius (halved).
    auto biased = shapedSystem(100);
    biased->addEmissionShape(ax::ParticleSystem::createCircleShape({0, 0}, 100, 0));
    biased->addParticles(50);
    // Empties the stored shapes but leaves the 50 living particles alone, so slots 0 to 49 come
    // from the circle and 50 to 99 from the ring, at 10 / 2 = 5 from the centre.
    biased->resetEmissionShapes();
    EXPECT_TRUE(biased->getEmissionShapes().empty());
    biased->addEmissionShape(ax::ParticleSystem::createTorusShape({0, 0}, 10, 40, 0));
    biased->addParticles(50);
    const std::vector<ax::Vec2> points = births(*biased);
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_NEAR(points[i].length(), i < 50 ? 0.0f : 5.0f, 1e-4f) << i;
}

TEST(ParticleEmissionShape, NoShapesUseTheBoxAndMissingIndicesArePoints)
{
    // Shapes on but none stored: the spawn box, x and y drawn together for each particle.
    std::srand(5);
    auto boxed = shapedSystem(4);
    std::srand(5);
    Owned<ax::ParticleSystem> twin(new ax::ParticleSystem());
    boxed->setSourcePosition({10, 20});
    boxed->setPosVar({4, 2});
    boxed->addParticles(4);
    // Skips the four life draws. Box births make no shape pick, so the position draws follow at
    // once.
    for (int i = 0; i < 4; ++i)
        twin->randomSymmetric();
    for (const ax::Vec2& p : births(*boxed))
    {
        const float x = 10 + 4 * twin->randomSymmetric();
        const float y = 20 + 2 * twin->randomSymmetric();
        EXPECT_FLOAT_EQ(p.x, x);
        EXPECT_FLOAT_EQ(p.y, y);
    }

    // One shape stored under index 3 only: the pick is index 0, which holds nothing, so a
    // point at the source is put there.
    auto sparse = shapedSystem(8);
    sparse->setSourcePosition({7, 8});
    sparse->setEmissionShape(3, ax::ParticleSystem::createRectShape({100, 100}, {10, 10}));
    sparse->addParticles(8);
    for (const ax::Vec2& p : births(*sparse))
        EXPECT_EQ(p, ax::Vec2(7, 8));
    // The fallback point is written into the stored shapes. It is asserted first because at()
    // throws on a missing key.
    ASSERT_EQ(sparse->getEmissionShapes().count(0), 1u);
    EXPECT_EQ(sparse->getEmissionShapes().at(0).kind, Kind::Point);
}

// Clears the cache on both sides of each test, so that an id baked in one test can't pass for a
// baked mask in another that expects the default.
class ParticleEmissionMaskTest : public ::testing::Test
{
protected:
    void SetUp() override { ax::ParticleEmissionMaskCache::getInstance()->removeAllMasks(); }
    void TearDown() override { ax::ParticleEmissionMaskCache::getInstance()->removeAllMasks(); }

    // Draws a test image with ImageMagick's convert and returns its path, even when the command
    // failed. Only the path is quoted here; convertArgs goes to the shell as it stands, so callers
    // quote whatever must stay one word, as the -draw argument is.
    std::string png(const std::string& name, const std::string& convertArgs)
    {
        const std::string path = _dir.path() + name;
        const auto made = runCommand("convert " + convertArgs + " " + shellQuote(path) + " 2>&1");
        EXPECT_EQ(made.status, 0) << made.output;
        return path;
    }

    // Returns a copy, so the result doesn't depend on later changes to the cache.
    static std::vector<ax::Vec2> pointsOf(const char* id)
    {
        return ax::ParticleEmissionMaskCache::getInstance()->getEmissionMask(id).points;
    }

    vorn::test::TempDir _dir;
};

TEST_F(ParticleEmissionMaskTest, BakesTheAcceptedPixelsRowByRow)
{
    const std::string dot = png("dot.png", "-size 2x2 xc:none -fill white -draw 'point 0,0'");
    auto* cache = ax::ParticleEmissionMaskCache::getInstance();
    struct Case
    {
        const char* id;
        bool inverted;
        int samples;
        std::vector<ax::Vec2> points;
    };
    // Only the top left pixel is opaque. The top row of a 2 x 2 image has y 2, so the plain mask
    // holds (0, 2) and the inverted one the other three, top row first. With four samples, sample
    // k moves k / 4 along both axes: the second is (0.25, 2.25).
    const Case cases[] = {
        {"#plain", false, 1, {{0, 2}}},
        {"#invr", true, 1, {{1, 2}, {0, 1}, {1, 1}}},
        {"#four", false, 4, {{0, 2}, {0.25f, 2.25f}, {0.5f, 2.5f}, {0.75f, 2.75f}}},
    };
    for (const Case& c : cases)
    {
        cache->bakeEmissionMask(c.id, dot, 0.5f, c.inverted, c.samples);
        // The size is in pixels and doesn't grow with the number of samples.
        EXPECT_EQ(cache->getEmissionMask(c.id).size, ax::Vec2(2, 2)) << c.id;
        EXPECT_EQ(pointsOf(c.id), c.points) << c.id;
    }
    // Defaults: threshold 0.5, not inverted, one sample a pixel.
    cache->bakeEmissionMask("#dflt", dot);
    EXPECT_EQ(pointsOf("#dflt"), cases[0].points);

    cache->removeMask("#plain");
    EXPECT_EQ(pointsOf("#plain"), std::vector<ax::Vec2>{ax::Vec2(0, 0)})
        << "a removed mask reads as the default";
    EXPECT_EQ(cache->getEmissionMask("#plain").size, ax::Vec2(1, 1));
}

// Compares a real icon's mask with one worked out by PIL. It needs the icon theme, the system
// Python and PIL on the machine, and fails rather than skips without them.
TEST_F(ParticleEmissionMaskTest, IconMatchesPil)
{
    const std::string icon = "/usr/share/icons/Adwaita/16x16/actions/document-open-symbolic.symbolic.png";
    // The distribution's interpreter carries PIL; the rule: rows from the top, y from height
    // down to 1, alpha / 255 at least the threshold.
    const std::string script = "import sys\nfrom PIL import Image\n"
                               "im=Image.open(sys.argv[1]).convert('RGBA')\nw,h=im.size\npx=im.load()\n"
                               "for r in range(h):\n"
                               "  for x in range(w):\n"
                               "    if px[x,r][3]/255.0>=0.3: print(x,h-r)\n";
    const auto reference = runCommand("/usr/bin/python3 -c " + shellQuote(script) + " " + shellQuote(icon));
    ASSERT_EQ(reference.status, 0) << reference.output;
    std::vector<ax::Vec2> expected;
    std::istringstream lines(reference.output);
    for (float x = 0, y = 0; lines >> x >> y;)
        expected.emplace_back(x, y);
    // Guards against a match that proves nothing, such as two empty lists.
    ASSERT_GT(expected.size(), 10u);

    auto* cache = ax::ParticleEmissionMaskCache::getInstance();
    // The threshold must equal the 0.3 written into the script. The lists are compared in order,
    // so the row by row sequence is checked too.
    cache->bakeEmissionMask("#icon", icon, 0.3f);
    EXPECT_EQ(cache->getEmissionMask("#icon").size, ax::Vec2(16, 16));
    EXPECT_EQ(pointsOf("#icon"), expected);
}

TEST_F(ParticleEmissionMaskTest, KeysAndTheDefaultMask)
{
    auto* cache = ax::ParticleEmissionMaskCache::getInstance();
    const std::string dot = png("dot.png", "-size 2x2 xc:none -fill white -draw 'point 0,0'");
    cache->bakeEmissionMask("#fire", dot);
    // Only four characters after the "#" count.
    EXPECT_EQ(pointsOf("#fires"), std::vector<ax::Vec2>{ax::Vec2(0, 2)});
    // An id without the leading "#" gives a key with all bits set, and so does an empty one.
    EXPECT_EQ(ax::ParticleSystem::createMaskShape("fire").maskKey, 0xFFFFFFFFu);
    EXPECT_EQ(ax::ParticleSystem::createMaskShape("").maskKey, 0xFFFFFFFFu);

    // A particle from a mask never baked sits at base + (-0.5 size.x outerW, -0.5 size.y
    // outerH) turned clockwise by the angle.
    auto system = shapedSystem(2);
    system->setSourcePosition({100, 100});
    // The base is (100 + 10, 100 + 0) = (110, 100), and the turned offset (-10, 10) brings the
    // particle to (100, 110).
    system->addEmissionShape(ax::ParticleSystem::createMaskShape("#none", {10, 0}, {10, 20}, {2, 1}, 90));
    system->addParticles(1);
    const ax::Vec2 p = births(*system)[0];
    // local (-10, -10) turned a quarter clockwise is (-10, 10).
    EXPECT_NEAR(p.x, 100.0f, 1e-4f);
    EXPECT_NEAR(p.y, 110.0f, 1e-4f);
}

// A mask that was baked but holds no points differs from one never baked, which reads as a single
// point at (0, 0). A failed read also stores such an empty mask, and births from it land on source
// plus offset: (5, 6) + (1, 2) = (6, 8).
TEST_F(ParticleEmissionMaskTest, MasksWithoutPointsPlaceAtTheBase)
{
    auto* cache = ax::ParticleEmissionMaskCache::getInstance();
    vorn::test::LogCapture log;
    cache->bakeEmissionMask("#gone", _dir.path() + "missing.png");
    EXPECT_TRUE(log.contains("can't read the image"));
    // An image where no pixel passes the threshold; one without alpha is opaque throughout.
    cache->bakeEmissionMask("#none", png("clear.png", "-size 3x3 xc:none -type TrueColorAlpha"));
    cache->bakeEmissionMask("#rgb", png("rgb.png", "-size 2x1 xc:red -alpha off -type TrueColor"));
    EXPECT_EQ(pointsOf("#rgb"), (std::vector<ax::Vec2>{{0, 1}, {1, 1}}));
    for (const char* id : {"#gone", "#none"})
    {
        EXPECT_TRUE(pointsOf(id).empty()) << id;
        auto system = shapedSystem(3);
        system->setSourcePosition({5, 6});
        system->addEmissionShape(ax::ParticleSystem::createMaskShape(id, {1, 2}));
        system->addParticles(3);
        for (const ax::Vec2& p : births(*system))
            EXPECT_EQ(p, ax::Vec2(6, 8)) << id;
    }
}

} // namespace
