/*
 * Checks the vertices that grid effects write against formulas written out by hand in each test. A
 * test creates an effect, starts it on a shared grid node, calls update with a fixed progress and
 * then compares the grid's current vertices with the formula applied to its original ones. Nothing
 * runs on a clock, so each progress value is exact. Most comparisons go through one helper that
 * walks the whole grid, column by column, and the test of random shaking also relies on that
 * order. Other checks cover when an effect recomputes, which grid size it refuses and how many
 * random numbers it draws.
 */
#include "engine/2d/FlipX3D.h"
#include "engine/2d/FlipY3D.h"
#include "engine/2d/Lens3D.h"
#include "engine/2d/Liquid.h"
#include "engine/2d/NodeGrid.h"
#include "engine/2d/PageTurn3D.h"
#include "engine/2d/Ripple3D.h"
#include "engine/2d/Shaky3D.h"
#include "engine/2d/Twirl.h"
#include "engine/2d/Waves.h"
#include "engine/2d/Waves3D.h"
#include "engine/renderer/Grid3D.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{

using ax::Grid3D;
using ax::Size;
using ax::Vec2;
using ax::Vec3;

// As a float this lies slightly above pi, so its sine is about -8.7e-8 instead of 0. The end state
// of the flips depends on that sign.
constexpr float kPi = 3.1415927f;
const Size kSize(4.0f, 3.0f);

// Runs effects on a grid node in the 64 x 64 window: a 4 x 3 grid has cells of 16 x 64/3.
class GridVertexEffectsTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base set-up returns from here, so _scene is not used after it.
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        node = ax::NodeGrid::create();
        _scene->addChild(node);
    }

    // Starts the action on the node and gives back the grid that the node then holds. The result
    // is null if that grid is no Grid3D, so callers assert on it before they update the effect.
    Grid3D* start(ax::Grid3DAction* action)
    {
        action->startWithTarget(node);
        return dynamic_cast<Grid3D*>(node->getGrid());
    }

    // Every vertex of the grid against the formula applied to its original position.
    // With a tolerance, within it; without, within a few units in the last place.
    static void expectAll(Grid3D* grid, const Size& size, const std::function<Vec3(int, int, Vec3)>& formula,
                          float tolerance = 0.0f)
    {
        // The bounds are inclusive because the size counts cells, not vertices: 4 x 3 cells have 5
        // x 4 = 20 vertices. The order, i outside and j inside, matters to formulas that draw
        // random numbers.
        for (int i = 0; i <= static_cast<int>(size.width); ++i)
            for (int j = 0; j <= static_cast<int>(size.height); ++j)
            {
                const Vec2 pos(static_cast<float>(i), static_cast<float>(j));
                // The formula gets a copy of the original vertex, so it can alter its argument and
                // return it without touching the grid.
                const Vec3 want = formula(i, j, grid->getOriginalVertex(pos));
                const Vec3 got = grid->getVertex(pos);
                if (tolerance > 0.0f)
                {
                    EXPECT_NEAR(got.x, want.x, tolerance) << "vertex " << i << ", " << j;
                    EXPECT_NEAR(got.y, want.y, tolerance) << "vertex " << i << ", " << j;
                    EXPECT_NEAR(got.z, want.z, tolerance) << "vertex " << i << ", " << j;
                    continue;
                }
                EXPECT_FLOAT_EQ(got.x, want.x) << "vertex " << i << ", " << j;
                EXPECT_FLOAT_EQ(got.y, want.y) << "vertex " << i << ", " << j;
                EXPECT_FLOAT_EQ(got.z, want.z) << "vertex " << i << ", " << j;
            }
    }

    ax::NodeGrid* node = nullptr;
};

TEST_F(GridVertexEffectsTest, WaveFormulasAtFixedProgress)
{
    const float t = 0.3f;
    // Without the wave count this is one full turn over the effect's duration. With two waves at
    // 0.3 it is 2 * 0.3 * pi * 2, about 3.77.
    const float phase = 2.0f * (t * kPi) * 2.0f; // two waves
    const float amp = 10.0f;

    {
        SCOPED_TRACE("Waves3D");
        auto* effect = ax::Waves3D::create(1.0f, kSize, 2, amp);
        Grid3D* grid = start(effect);
        ASSERT_NE(grid, nullptr);
        // The rate scales the amplitude, so the highest lift is 10 * 0.5 = 5. The other effects
        // leave their rate alone, and their formulas have no such factor.
        effect->setAmplitudeRate(0.5f);
        effect->update(t);
        expectAll(grid, kSize,
                  [&](int, int, Vec3 v)
                  {
                      v.z += std::sin(phase + (v.x + v.y) * 0.01f) * amp * 0.5f;
                      return v;
                  });
    }
    {
        SCOPED_TRACE("Liquid");
        auto* effect = ax::Liquid::create(1.0f, kSize, 2, amp);
        Grid3D* grid = start(effect);
        ASSERT_NE(grid, nullptr);
        effect->update(t);
        expectAll(grid, kSize,
                  [&](int i, int j, Vec3 v)
                  {
                      // The indices 4 and 3 are the last column and row of kSize and must change
                      // with it. Only the 3 x 2 inner vertices are left to move.
                      if (i == 0 || j == 0 || i == 4 || j == 3)
                          return v; // the border never moves
                      const float x = v.x;
                      v.x += std::sin(phase + x * 0.01f) * amp;
                      v.y += std::sin(phase + v.y * 0.01f) * amp;
                      return v;
                  });
    }
    struct Flags
    {
        bool horizontal;
        bool vertical;
    };
    for (const Flags f : {Flags{true, true}, Flags{true, false}, Flags{false, true}})
    {
        SCOPED_TRACE(testing::Message() << "Waves h=" << f.horizontal << " v=" << f.vertical);
        auto* effect = ax::Waves::create(1.0f, kSize, 2, amp, f.horizontal, f.vertical);
        Grid3D* grid = start(effect);
        ASSERT_NE(grid, nullptr);
        effect->update(t);
        expectAll(grid, kSize,
                  [&](int, int, Vec3 v)
                  {
                      // The order of the two steps counts when both flags are set: x moves first,
                      // by the original y, and y then moves by the new x. Swapping them would
                      // change both results.
                      if (f.vertical)
                          v.x += std::sin(phase + v.y * 0.01f) * amp;
                      if (f.horizontal)
                          v.y += std::sin(phase + v.x * 0.01f) * amp; // from the displaced x
                      return v;
                  });
    }
}

TEST_F(GridVertexEffectsTest, RippleLeavesEverythingAtOrBeyondItsRadius)
{
    const float t = 0.4f;
    const Vec2 centre(16.0f, 64.0f / 3.0f); // vertex (1, 1)
    const float radius = 16.0f;             // vertex (2, 1) and (0, 1) sit exactly on it
    auto* effect = ax::Ripple3D::create(1.0f, kSize, centre, radius, 3, 5.0f);
    Grid3D* grid = start(effect);
    ASSERT_NE(grid, nullptr);
    effect->update(t);
    const float phase = 3.0f * (t * kPi) * 2.0f;
    expectAll(grid, kSize,
              [&](int, int, Vec3 v)
              {
                  const float r =
                      std::sqrt((centre.x - v.x) * (centre.x - v.x) + (centre.y - v.y) * (centre.y - v.y));
                  // The comparison is strict, so a vertex at exactly the radius stays put. Cells
                  // are 16 wide and about 21.3 high, so with a radius of 16 only vertex (1, 1) is
                  // inside.
                  if (radius > r)
                      v.z += std::sin(phase + (radius - r) * 0.1f) * 5.0f *
                             std::pow((radius - r) / radius, 2.0f);
                  return v;
              });
    // At the centre r is 0 and the falloff is 1, which leaves the full amplitude: sin(7.54 + 1.6)
    // * 5, about 1.4.
    EXPECT_FLOAT_EQ(grid->getVertex(Vec2(1.0f, 1.0f)).z, std::sin(phase + radius * 0.1f) * 5.0f);
    EXPECT_EQ(grid->getVertex(Vec2(2.0f, 1.0f)).z, 0.0f);
}

TEST_F(GridVertexEffectsTest, TwirlTurnsAboutItsPosition)
{
    const float t = 0.2f;
    const Vec2 c(20.0f, 30.0f);
    auto* effect = ax::Twirl::create(1.0f, kSize, c, 1, 2.0f);
    Grid3D* grid = start(effect);
    ASSERT_NE(grid, nullptr);
    effect->update(t);
    const float phase = 1.0f * (t * kPi) * 2.0f;
    expectAll(grid, kSize,
              [&](int i, int j, Vec3 v)
              {
                  // The angle grows with the distance from the middle of the grid, (2, 1.5),
                  // counted in cells, while the turn itself is about c in window units. The two
                  // centres are independent.
                  const float gx = static_cast<float>(i) - 2.0f;
                  const float gy = static_cast<float>(j) - 1.5f;
                  // The cosine of a quarter turn plus the phase is minus the sine of the phase, so
                  // the twirl is zero at progress 0. Here it is about -0.951, and corner (0, 0),
                  // 2.5 cells from the middle, turns by 2.5 * -0.951 * 0.2, about -0.48 radians.
                  const float angle =
                      std::sqrt(gx * gx + gy * gy) * std::cos(1.5707964f + phase) * (2.0f * 0.1f);
                  const float dx = v.x - c.x;
                  const float dy = v.y - c.y;
                  // Both lines use dx and dy taken beforehand, so the new x does not leak into y.
                  // A positive angle turns clockwise with y pointing up.
                  v.x = c.x + std::cos(angle) * dx + std::sin(angle) * dy;
                  v.y = c.y + std::cos(angle) * dy - std::sin(angle) * dx;
                  return v;
              });
}

TEST_F(GridVertexEffectsTest, LensComputesOnceAndAgainOnlyAfterAMove)
{
    const Vec2 centre(32.0f, 64.0f / 3.0f); // vertex (2, 1): r = 0 keeps its z
    auto* effect = ax::Lens3D::create(1.0f, kSize, centre, 30.0f);
    Grid3D* grid = start(effect);
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(effect->isDirty());
    effect->update(0.0f);
    EXPECT_FALSE(effect->isDirty());
    // Builds the expected formula for a lens at p. The point is captured by value because the
    // inner lambda outlives this call's parameter.
    auto lens = [&](Vec2 p)
    {
        return [p](int, int, Vec3 v)
        {
            Vec2 d(p.x - v.x, p.y - v.y);
            const float r = d.length();
            // The lower bound keeps out the vertex at the centre itself, where the logarithm is
            // fine but there is no direction to normalize.
            if (30.0f > r && r > 0.0f)
            {
                float pre = (30.0f - r) / 30.0f;
                // This is pre to the power 0.7, scaled back to the radius. Vertex (1, 1) is 16
                // away from the first centre: pre is 14/30, newR about 17.6, and z rises by 0.7 of
                // that, about 12.3.
                const float newR = std::exp(std::log(pre) * 0.7f) * 30.0f;
                d.normalize();
                v.z += (d * newR).length() * 0.7f;
            }
            return v;
        };
    };
    expectAll(grid, kSize, lens(centre));
    EXPECT_EQ(grid->getVertex(Vec2(2.0f, 1.0f)).z, 0.0f);

    // Not dirty: an update writes nothing.
    grid->setVertex(Vec2(0.0f, 0.0f), Vec3(7.0f, 7.0f, 7.0f));
    effect->update(0.5f);
    EXPECT_EQ(grid->getVertex(Vec2(0.0f, 0.0f)), Vec3(7.0f, 7.0f, 7.0f));
    // Closer than FLT_EPSILON: still clean; a move of FLT_EPSILON or more: computed again.
    effect->setPosition(Vec2(centre.x + FLT_EPSILON * 0.25f, centre.y));
    EXPECT_FALSE(effect->isDirty());
    const Vec2 moved(40.0f, 20.0f);
    effect->setPosition(moved);
    EXPECT_TRUE(effect->isDirty());
    effect->update(0.5f);
    // Vertex (0, 0) still held (7, 7, 7) before this update and lies outside the moved lens. It
    // passes only if the recomputation starts from the original vertices and also writes those the
    // lens does not lift.
    expectAll(grid, kSize, lens(moved));

    // Created at (-1, -1): the position stays and the lens is still dirty.
    auto* corner = ax::Lens3D::create(1.0f, kSize, Vec2(-1.0f, -1.0f), 10.0f);
    EXPECT_EQ(corner->getPosition(), Vec2(-1.0f, -1.0f));
    EXPECT_TRUE(corner->isDirty());
    EXPECT_FLOAT_EQ(corner->getLensEffect(), 0.7f);
}

TEST_F(GridVertexEffectsTest, FlipsAtTheStartAndTheEnd)
{
    // The window-wide 1 x 1 grid: left edge at 0, right at 64, bottom 0, top 64.
    struct Case
    {
        bool flipY;
        float t;
        std::vector<Vec3> expected; // (0,0), (0,1), (1,0), (1,1)
    };
    // The sine of kPi is a tiny negative number, so the product is about -1.4e-6, floor takes it
    // to -1 and the absolute value is 1, not 0.
    const float zAtEnd = std::fabs(std::floor(64.0f * std::sin(kPi) * 0.25f));
    // The cosine of a quarter turn is almost 0, so this is 64 and the two opposite edges have
    // changed places at the end.
    const float spread = 64.0f - 64.0f * std::cos(kPi * 0.5f);
    const Case cases[] = {
        {false, 0.0f, {Vec3(0, 0, 0), Vec3(0, 64, 0), Vec3(64, 0, 0), Vec3(64, 64, 0)}},
        {false,
         1.0f,
         {Vec3(spread, 0, zAtEnd), Vec3(spread, 64, zAtEnd), Vec3(64 - spread, 0, -zAtEnd),
          Vec3(64 - spread, 64, -zAtEnd)}},
        {true, 0.0f, {Vec3(0, 0, 0), Vec3(0, 64, 0), Vec3(64, 0, 0), Vec3(64, 64, 0)}},
        {true,
         1.0f,
         {Vec3(0, spread, zAtEnd), Vec3(0, 64 - spread, -zAtEnd), Vec3(64, spread, zAtEnd),
          Vec3(64, 64 - spread, -zAtEnd)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << (c.flipY ? "FlipY3D" : "FlipX3D") << " at " << c.t);
        ax::Grid3DAction* effect =
            c.flipY ? static_cast<ax::Grid3DAction*>(ax::FlipY3D::create(1.0f)) : ax::FlipX3D::create(1.0f);
        Grid3D* grid = start(effect);
        ASSERT_NE(grid, nullptr);
        effect->update(c.t);
        // The same order as the expected vectors, which are matched by index.
        const Vec2 positions[] = {Vec2(0, 0), Vec2(0, 1), Vec2(1, 0), Vec2(1, 1)};
        for (int k = 0; k < 4; ++k)
        {
            const Vec3 got = grid->getVertex(positions[k]);
            EXPECT_NEAR(got.x, c.expected[k].x, 1e-4f) << "corner " << k;
            EXPECT_NEAR(got.y, c.expected[k].y, 1e-4f) << "corner " << k;
            EXPECT_NEAR(got.z, c.expected[k].z, 1e-4f) << "corner " << k;
        }
    }
    vorn::test::LogCapture log;
    auto* wide = new ax::FlipX3D();
    // Called directly so that its result can be checked; the flips accept a 1 x 1 grid, and 2 x 1
    // must be refused with a log line. The object comes from plain new and is deleted by the test.
    EXPECT_FALSE(wide->initWithSize(Size(2.0f, 1.0f), 1.0f));
    EXPECT_TRUE(log.contains("FlipX3D::initWithSize: refused the grid size 2 x 1")) << log.text();
    delete wide;
}

TEST_F(GridVertexEffectsTest, ShakyDrawsTheSeededSequenceInVertexOrder)
{
    struct Case
    {
        int range;
        bool shakeZ;
    };
    for (const Case c : {Case{3, false}, Case{2, true}, Case{1, false}})
    {
        SCOPED_TRACE(testing::Message() << "range " << c.range << " z " << c.shakeZ);
        auto* effect = ax::Shaky3D::create(1.0f, kSize, c.range, c.shakeZ);
        Grid3D* grid = start(effect);
        ASSERT_NE(grid, nullptr);
        // Seeded after the start, so that only the numbers drawn by update count.
        std::srand(77);
        effect->update(0.5f);
        // The next number after the update marks how far the sequence has advanced.
        const int after = std::rand();

        std::srand(77);
        // Replays the sequence from the same seed. The values match only if the effect visits the
        // vertices in the helper's order and draws x, then y, then z.
        expectAll(grid, kSize,
                  [&](int, int, Vec3 v)
                  {
                      // The remainder lies in 0 to 2 * range - 1, so the shift runs from -range to
                      // range - 1: -3 to 2 for a range of 3, and only -1 or 0 for a range of 1.
                      v.x += static_cast<float>(std::rand() % (c.range * 2) - c.range);
                      v.y += static_cast<float>(std::rand() % (c.range * 2) - c.range);
                      if (c.shakeZ)
                          v.z += static_cast<float>(std::rand() % (c.range * 2) - c.range);
                      return v;
                  });
        EXPECT_EQ(std::rand(), after); // exactly two (or three) numbers per vertex
    }

    // A range of 0 or less shakes nothing and draws nothing.
    for (int range : {0, -4})
    {
        // The formula above cannot serve here, since a range of 0 would make its modulus 0.
        // Shaking z is on, so all three axes are covered.
        auto* effect = ax::Shaky3D::create(1.0f, kSize, range, true);
        Grid3D* grid = start(effect);
        ASSERT_NE(grid, nullptr);
        std::srand(5);
        const int first = std::rand();
        std::srand(5);
        effect->update(0.5f);
        // Getting the first number of the seed again shows that update took none.
        EXPECT_EQ(std::rand(), first);
        expectAll(grid, kSize, [](int, int, Vec3 v) { return v; });
    }
}

TEST_F(GridVertexEffectsTest, PageTurnCurlsAboutTheLeftEdge)
{
    auto* effect = ax::PageTurn3D::create(1.0f, kSize);
    Grid3D* grid = start(effect);
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(grid->getNeedDepthTestForBlit());

    // Flat at the start: x and y kept (the curl's sines round a few millionths apart), z
    // lifted to 0.5.
    effect->update(0.0f);
    expectAll(
        grid, kSize,
        [](int, int, Vec3 v)
        {
            v.z = 0.5f;
            return v;
        },
        1e-3f);
    for (float t : {0.3f, 0.7f})
    {
        effect->update(t);
        for (int j = 0; j <= 3; ++j)
        {
            // On the left edge x is 0, so the curl angle beta in the formula below is 0 too, and
            // the point neither bends nor turns away. Its z then falls to the lower limit, exactly
            // 0.5.
            const Vec3 edge = grid->getVertex(Vec2(0.0f, static_cast<float>(j)));
            const Vec3 original = grid->getOriginalVertex(Vec2(0.0f, static_cast<float>(j)));
            EXPECT_NEAR(edge.x, original.x, 1e-4f);
            EXPECT_NEAR(edge.y, original.y, 1e-3f);
            EXPECT_EQ(edge.z, 0.5f);
        }
    }

    // At the end the apex is at -381.25; every vertex follows the curl from there.
    effect->update(1.0f);
    // The arithmetic is exact in binary floating point, 0.5625 * 500 = 281.25, which is why the
    // next line can compare for equality.
    const float ay = -100.0f - 0.75f * 0.75f * 500.0f;
    ASSERT_EQ(ay, -381.25f);
    // At a quarter turn the sine is 1 and the cosine nearly 0, so the cone is opened flat: x1 and
    // y1 come out as the original x and y, and z1 is about 0.
    const float theta = 1.0f * 1.5707964f;
    // A half turn about the left edge, which mirrors x. Vertex (64, 0) therefore ends near (-64,
    // 0, 0.5).
    const float rotation = (2.0f - 1.0f) * kPi;
    expectAll(
        grid, kSize,
        [&](int, int, Vec3 p)
        {
            // The distance from the vertex to the apex at (0, ay). As the apex is far below the
            // grid this is never 0, so the division two lines down holds.
            const float bigR = std::sqrt(p.x * p.x + (p.y - ay) * (p.y - ay));
            const float r = bigR * std::sin(theta);
            const float beta = std::asin(p.x / bigR) / std::sin(theta);
            const float x1 = r * std::sin(beta);
            const float y1 = bigR + ay - r * (1.0f - std::cos(beta)) * std::sin(theta);
            const float z1 = r * (1.0f - std::cos(beta)) * std::cos(theta);
            const float x2 = z1 * std::sin(rotation) + x1 * std::cos(rotation);
            const float z2 = z1 * std::cos(rotation) - x2 * std::sin(rotation);
            // The depth is flattened by 7 and held at 0.5 or above, the same limit that lifts the
            // flat page at the start.
            return Vec3(x2, y1, std::max(z2 / 7.0f, 0.5f));
        },
        1e-3f);
}

} // namespace
