/*
 * Checks a fading trail that follows a moving point, from the arrays it fills up to the pixels it
 * draws. A test sets a position and calls update(), which ages the existing points, drops the dead
 * ones and then appends the new position if it is far enough from the last. Each point owns two
 * neighbouring vertices, so point i uses entries 2i and 2i + 1 of the vertex, colour and texture
 * coordinate arrays. The frame interval set in SetUp() matters because the point capacity is
 * derived from it at creation.
 */
#include "engine/2d/MotionStreak.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/CommandBuffer.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace
{

using ax::MotionStreak;
using ax::Vec2;

// Republishes protected arrays so that tests can read them. Objects have to be created as this
// type, which make() does; a streak from MotionStreak::create() must not be cast to it.
class StreakProbe : public MotionStreak
{
public:
    using MotionStreak::_colorPointer;
    using MotionStreak::_pointState;
    using MotionStreak::_pointVertexes;
    using MotionStreak::_texCoords;
    using MotionStreak::_vertices;
};

// An opaque white 8x8 texture: sampling it leaves the vertex colour unchanged, so the expected
// pixels follow from colour and alpha alone. The caller does not own the result, which goes away
// with the pool unless something retains it.
ax::Texture2D* makeTexture()
{
    std::vector<uint8_t> pixels(8 * 8 * 4, 255);
    auto* texture = new ax::Texture2D();
    texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                          ax::backend::PixelFormat::RGBA8, 8, 8, false);
    texture->autorelease();
    return texture;
}

class MotionStreakTest : public vorn::test::BackendGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        vorn::test::HeadlessGLView::attachTo(ax::Director::getInstance(), 64, 64);
        ax::Director::getInstance()->setAnimationInterval(1.0f / 60.0f);
    }

    void TearDown() override
    {
        // The order matters: pooled streaks and textures are released while the director and the
        // graphics backend still exist, then the director goes, and the backend last.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::Director::destroyInstance();
        BackendGLFixture::TearDown();
    }

    // Does by hand what a create function would, but for the probe type. A refused init deletes
    // the object and returns null; otherwise the streak belongs to the autorelease pool.
    static StreakProbe* make(float fade, float minSeg, float stroke, ax::Texture2D* texture)
    {
        auto* streak = new StreakProbe();
        if (!streak->initWithFade(fade, minSeg, stroke, ax::Color3B(10, 20, 30), texture))
        {
            delete streak;
            return nullptr;
        }
        streak->autorelease();
        return streak;
    }

    static unsigned drawnBatches(ax::Node* node)
    {
        ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
        // Resets the counter first, so that the result covers this node alone and not earlier
        // renders in the same test.
        renderer->clearDrawStats();
        node->visit(renderer, ax::Mat4(), 0);
        renderer->render();
        return renderer->getDrawnBatches();
    }
};

TEST_F(MotionStreakTest, PointCapacityFollowsTheFrameRate)
{
    auto* streak = make(1.0f, 3.0f, 10.0f, makeTexture());
    ASSERT_NE(streak, nullptr);
    // Both capacities in this test fit the whole part of fade x rate, plus 2: 59 + 2 = 61 here,
    // and 240 + 2 = 242 for the capped rate below.
    EXPECT_EQ(streak->getMaxPoints(), 61u) << "1/60 as a float is a rate just under 60";
    EXPECT_FLOAT_EQ(streak->getMinSegSquared(), 9.0f);
    EXPECT_FLOAT_EQ(streak->getFadeDelta(), 1.0f);
    EXPECT_TRUE(streak->isFastMode());

    ax::Director::getInstance()->setAnimationInterval(1.0f / 300.0f);
    streak = make(1.0f, -1.0f, 10.0f, makeTexture());
    ASSERT_NE(streak, nullptr);
    EXPECT_EQ(streak->getMaxPoints(), 242u) << "rates above 240 count as 240";
    // A fifth of the stroke 10 is 2, and its square is 4.
    EXPECT_FLOAT_EQ(streak->getMinSegSquared(), 4.0f) << "-1 means a fifth of the stroke";
}

TEST_F(MotionStreakTest, FadesThatCannotSizeTheArraysAreRefused)
{
    // Besides zero and negative values, the list has NaN, which fails every ordered comparison,
    // and values too large to size an array: 1e9 seconds at about 60 points each is 6e10, more
    // than 32 bits can count.
    const float fades[] = {
        0.0f, -1.0f, -0.05f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
        1e9f};
    for (float fade : fades)
    {
        // A new capture for each fade, so that the count of 1 cannot include a message from the
        // previous one.
        vorn::test::LogCapture log;
        EXPECT_EQ(MotionStreak::create(fade, 1.0f, 2.0f, ax::Color3B(255, 255, 255), makeTexture()), nullptr)
            << "fade " << fade;
        EXPECT_EQ(log.count("MotionStreak::initWithFade: fade " + fmt::format("{}", fade)), 1u) << log.text();
    }
}

TEST_F(MotionStreakTest, HeadMovesButTheNodeStaysAtTheOrigin)
{
    auto* streak = make(1.0f, 1.0f, 4.0f, makeTexture());
    streak->update(0.5f);
    EXPECT_EQ(streak->getPointCount(), 0u) << "nothing happens before a position is set";
    EXPECT_FALSE(streak->isStartingPositionInitialized());

    streak->setPosition(5.0f, 6.0f);
    EXPECT_EQ(streak->getPosition(), Vec2(5.0f, 6.0f));
    // The qualified call reads the base class's own position. Points are stored at the positions
    // that were set, so a node that moved along with them would shift the strip twice.
    EXPECT_EQ(streak->Node::getPosition(), Vec2(0.0f, 0.0f));
    streak->setPositionX(7.0f);
    EXPECT_EQ(streak->getPosition3D(), ax::Vec3(7.0f, 6.0f, 0.0f));
    streak->setOpacity(200);
    // Fading is stored per point in the vertex alpha; the node's opacity is not used, and setting
    // it has no effect.
    EXPECT_EQ(streak->getOpacity(), 0);
}

TEST_F(MotionStreakTest, PointsAgeAndFade)
{
    auto* streak = make(1.0f, 1.0f, 4.0f, makeTexture());
    streak->setPosition(0.0f, 0.0f);
    streak->update(0.0f);
    ASSERT_EQ(streak->getPointCount(), 1u);
    EXPECT_EQ(streak->_colorPointer[0], ax::Color4B(10, 20, 30, 255));
    // Closer than the minimum segment: not appended.
    streak->setPosition(0.5f, 0.0f);
    streak->update(0.0f);
    EXPECT_EQ(streak->getPointCount(), 1u);

    streak->setPosition(10.0f, 0.0f);
    // Ageing comes before appending: the old point drops to 1 - 0.25 = 0.75, while the new one
    // starts at full life and has alpha 255.
    streak->update(0.25f);
    ASSERT_EQ(streak->getPointCount(), 2u);
    EXPECT_FLOAT_EQ(streak->_pointState[0], 0.75f);
    EXPECT_EQ(streak->_colorPointer[0].a, 191) << "255 x 0.75 truncated";
    EXPECT_EQ(streak->_colorPointer[1].a, 191);
    EXPECT_EQ(streak->_colorPointer[2].a, 255);
    // The coordinate is spread over the current number of points: point 1 of 2 gets 1/2.
    EXPECT_FLOAT_EQ(streak->_texCoords[2].v, 0.5f);

    // The first point dies; the second moves down with its vertices and colour.
    const Vec2 secondVertex = streak->_vertices[2];
    // The first point goes from 0.75 to -0.05 and is removed; the second goes from 1 to 0.2 and
    // moves to index 0. The head has not moved since, so no new point is added.
    streak->update(0.8f);
    ASSERT_EQ(streak->getPointCount(), 1u);
    EXPECT_EQ(streak->_pointVertexes[0], Vec2(10.0f, 0.0f));
    EXPECT_EQ(streak->_vertices[0], secondVertex);
    EXPECT_NEAR(streak->_pointState[0], 0.2f, 1e-6f);
    // Computed from the stored life rather than written as 51: the float result of 1 - 0.8 can lie
    // just under 0.2, and truncation would then give 50.
    EXPECT_EQ(streak->_colorPointer[0].a, static_cast<uint8_t>(streak->_pointState[0] * 255.0f));
    EXPECT_EQ(streak->_colorPointer[0].r, 10);

    streak->reset();
    EXPECT_EQ(streak->getPointCount(), 0u);
}

TEST_F(MotionStreakTest, DrawsOnlyFromTwoPoints)
{
    auto* streak = make(1.0f, 1.0f, 4.0f, makeTexture());
    streak->setPosition(10.0f, 10.0f);
    streak->update(0.0f);
    ASSERT_EQ(streak->getPointCount(), 1u);
    // One point has no segment to draw, so the visit must not produce a batch.
    EXPECT_EQ(drawnBatches(streak), 0u);
    streak->setPosition(30.0f, 10.0f);
    streak->update(0.0f);
    ASSERT_EQ(streak->getPointCount(), 2u);
    EXPECT_EQ(drawnBatches(streak), 1u);

    // Without a texture there is no program state and nothing is drawn.
    auto* bare = make(1.0f, 1.0f, 4.0f, nullptr);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getProgramState(), nullptr);
    bare->setPosition(10.0f, 10.0f);
    bare->update(0.0f);
    bare->setPosition(30.0f, 10.0f);
    bare->update(0.0f);
    EXPECT_EQ(drawnBatches(bare), 0u);
}

TEST_F(MotionStreakTest, StripVerticesTakeTheRightBranch)
{
    auto near = [](const Vec2& a, const Vec2& b)
    { return std::abs(a.x - b.x) < 1e-5f && std::abs(a.y - b.y) < 1e-5f; };
    {
        // Collinear: the straight-line branch, and the middle pair swapped once so that the
        // quads do not cross.
        const Vec2 points[] = {{0, 0}, {10, 0}, {20, 0}};
        // Three points with two vertices each. With a stroke of 2 they lie 1 to either side of the
        // line.
        Vec2 v[6];
        MotionStreak::buildStripVertices(points, 2.0f, v, 0, 3);
        const Vec2 expected[] = {{0, -1}, {0, 1}, {10, -1}, {10, 1}, {20, -1}, {20, 1}};
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(near(v[i], expected[i])) << "vertex " << i << " (" << v[i].x << ", " << v[i].y << ")";
    }
    {
        // A right angle: the side vector is the bisector itself.
        const Vec2 points[] = {{0, 0}, {10, 0}, {10, 10}};
        Vec2 v[6];
        MotionStreak::buildStripVertices(points, 2.0f, v, 0, 3);
        // The corner's vertices lie half a stroke, 1, from (10, 0) along the diagonal, so each
        // coordinate moves by the square root of 0.5, about 0.707. Which of the two comes first is
        // left open.
        const float r = std::sqrt(0.5f);
        const Vec2 inner(10 - r, r), outer(10 + r, -r);
        EXPECT_TRUE((near(v[2], inner) && near(v[3], outer)) || (near(v[2], outer) && near(v[3], inner)))
            << "(" << v[2].x << ", " << v[2].y << ") (" << v[3].x << ", " << v[3].y << ")";
    }
    {
        // A single point is no strip.
        const Vec2 points[] = {{3, 3}};
        // Filled with a marker value, so that any write for the single point would show.
        Vec2 v[2] = {{-7, -7}, {-7, -7}};
        MotionStreak::buildStripVertices(points, 2.0f, v, 0, 1);
        EXPECT_EQ(v[0], Vec2(-7, -7));
    }
}

TEST_F(MotionStreakTest, FullModeRebuildsWhatFastModeAppends)
{
    // The same path with and without fast mode: a straight line gives the same strip, and a
    // turn changes only the vertices that fast mode does not revisit.
    auto* fast = make(1.0f, 1.0f, 4.0f, makeTexture());
    auto* full = make(1.0f, 1.0f, 4.0f, makeTexture());
    full->setFastMode(false);
    // Steps of 10 are far above the minimum segment of 1, and five updates of 0.01 s kill no
    // point, so both streaks end with exactly five points.
    const Vec2 path[] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}, {30, 10}};
    for (const Vec2& p : path)
        for (auto* streak : {fast, full})
        {
            streak->setPosition(p);
            streak->update(0.01f);
        }
    ASSERT_EQ(fast->getPointCount(), 5u);
    ASSERT_EQ(full->getPointCount(), 5u);
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(std::abs(fast->_vertices[i].x - full->_vertices[i].x) < 1e-4f &&
                    std::abs(fast->_vertices[i].y - full->_vertices[i].y) < 1e-4f)
            << "vertex " << i;
    // Point 3 became a corner: only the full rebuild gives it the bisector.
    EXPECT_NE(fast->_vertices[6], full->_vertices[6]);

    // Tinting recolours the live vertices and keeps their alpha.
    const uint8_t alpha = full->_colorPointer[0].a;
    full->tintWithColor(ax::Color3B(1, 2, 3));
    EXPECT_EQ(full->_colorPointer[0], ax::Color4B(1, 2, 3, alpha));
    // Entry 9 is the second vertex of the newest point, which has not aged yet.
    EXPECT_EQ(full->_colorPointer[9], ax::Color4B(1, 2, 3, 255));
    EXPECT_EQ(full->getColor(), ax::Color3B(1, 2, 3));
}

TEST_F(MotionStreakTest, MissingTextureFileIsNamed)
{
    vorn::test::LogCapture log;
    auto* streak =
        MotionStreak::create(1.0f, 1.0f, 4.0f, ax::Color3B(255, 255, 255), "/nonexistent/streak.png");
    // Unlike a bad fade, a texture that cannot be loaded does not make creation fail: the streak
    // exists but has no program state, so it draws nothing.
    ASSERT_NE(streak, nullptr);
    EXPECT_EQ(streak->getTexture(), nullptr);
    EXPECT_EQ(streak->getProgramState(), nullptr);
    EXPECT_TRUE(
        log.contains("MotionStreak::initWithFade: can't load the texture \"/nonexistent/streak.png\""))
        << log.text();
}

TEST_F(MotionStreakTest, StraightRibbonFadesAlongItsLength)
{
    ax::Director::getInstance()->setProjection(ax::Director::kProjection2D);
    ax::Renderer* renderer = ax::Director::getInstance()->getRenderer();
    renderer->setViewPort(0, 0, 64, 64);
    auto* streak = MotionStreak::create(1.0f, 1.0f, 8.0f, ax::Color3B(255, 255, 255), makeTexture());
    ASSERT_NE(streak, nullptr);
    // Eight points 8 apart along y = 32, one a frame of 0.1 s: the newest has life 1, each older
    // one 0.1 less, and a vertex's alpha is 255 x life, truncated.
    constexpr int kPoints = 8;
    std::array<float, kPoints> life{};
    for (int i = 0; i < kPoints; ++i)
    {
        streak->setPosition(4.0f + 8.0f * i, 32.0f);
        streak->update(0.1f);
    }
    // Repeats the subtraction once per update instead of multiplying, so that rounding follows the
    // same steps as the streak before the alpha is truncated. Point 0 is aged seven times and ends
    // near 0.3, alpha 76.
    for (int i = 0; i < kPoints; ++i)
    {
        float l = 1.0f;
        for (int k = i + 1; k < kPoints; ++k)
            l -= 0.1f * 1.0f;
        life[i] = l;
    }
    ASSERT_EQ(streak->getPointCount(), static_cast<uint32_t>(kPoints));

    renderer->clear(ax::backend::TargetBufferFlags::ALL, ax::Color4F(0, 0, 0, 1), 1.0f, 0, -10000.0f);
    streak->visit(renderer, ax::Mat4(), 0);
    renderer->render();
    renderer->beginRenderPass();
    renderer->endRenderPass();
    // Starts out as zeros, so a read-back that does not deliver leaves the ribbon black and the
    // comparison below fails.
    std::vector<std::array<uint8_t, 4>> window(64 * 64);
    renderer->readPixels(renderer->getDefaultRenderTarget(),
                         [&](const ax::backend::PixelBufferDescriptor& pixels)
                         {
                             ASSERT_GE(pixels.data.getSize(), 64u * 64u * 4u);
                             // Copies the rows in reverse order. The ribbon covers rows 28 to 35
                             // of 64, which this maps onto themselves, as it does the pair 26 and
                             // 37 checked outside it.
                             for (int row = 0; row < 64; ++row)
                                 for (int x = 0; x < 64; ++x)
                                     std::copy_n(pixels.data.getBytes() + ((63 - row) * 64 + x) * 4, 4,
                                                 window[static_cast<std::size_t>(row * 64 + x)].begin());
                         });
    renderer->endFrame();
    auto red = [&](int x, int y)
    { return static_cast<int>(window[static_cast<std::size_t>(y * 64 + x)][0]); };

    int wrong = 0;
    // Columns 5 to 58 stay clear of the ribbon's ends at x = 4 and x = 60, where a pixel may be
    // partly covered.
    for (int x = 5; x < 59; ++x)
    {
        // Gouraud interpolation between the two points either side of the pixel centre.
        const float centre = static_cast<float>(x) + 0.5f;
        // For x = 20 the centre is 20.5 and (20.5 - 4) / 8 is 2.06, so the pixel lies just past
        // point 2, between x = 20 and x = 28. The upper limit keeps i + 1 inside the array.
        const int i = std::min(static_cast<int>((centre - 4.0f) / 8.0f), kPoints - 2);
        const float a0 = static_cast<float>(static_cast<uint8_t>(life[i] * 255.0f));
        const float a1 = static_cast<float>(static_cast<uint8_t>(life[i + 1] * 255.0f));
        const float expected = a0 + (a1 - a0) * (centre - (4.0f + 8.0f * i)) / 8.0f;
        // Inside the stroke (y 28 to 36): white scaled by alpha over black. Mesa interpolates
        // and blends in 8 bits: within 3 steps.
        for (int y = 29; y < 35; ++y)
            if (std::abs(red(x, y) - expected) > 3.0f && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << red(x, y) << ", expected "
                              << expected;
        // Outside the stroke: nothing.
        for (int y : {26, 37})
            if (red(x, y) != 0 && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") outside the ribbon: " << red(x, y);
    }
    // Counts every mismatch, while the loop above reports only the first five, so a broken ribbon
    // does not flood the output.
    EXPECT_EQ(wrong, 0);
    EXPECT_LT(red(8, 32), red(56, 32)) << "the old end is fainter";
}

} // namespace
