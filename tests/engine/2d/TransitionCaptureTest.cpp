#include "engine/2d/Sprite.h"
#include "engine/2d/TransitionCrossFade.h"
#include "engine/2d/TransitionFade.h"
#include "engine/2d/TransitionProgress.h"
#include "engine/2d/TransitionSlideInL.h"
#include "engine/2d/TransitionTurnOffTiles.h"
#include "tests/support/DirectorGLFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

namespace
{

using ax::Color4B;
using vorn::test::describe;
using vorn::test::near;
using vorn::test::pixelAt;

const Color4B kRed(255, 0, 0, 255);
const Color4B kBlue(0, 0, 255, 255);

// The outgoing scene is red, the incoming one blue, both filling the 64 x 64 window. T is 1,
// stepped in quarters; captures are taken at T/2.
class TransitionCaptureTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        _outSprite = vorn::test::solidSprite(kWindowSize, kWindowSize, kRed);
        _scene->addChild(_outSprite);
        frame();
        _in = ax::Scene::create();
        _in->retain();
        _in->addChild(vorn::test::solidSprite(kWindowSize, kWindowSize, kBlue));
    }

    void TearDown() override
    {
        _held = nullptr;
        if (_in)
            _in->release();
        DirectorGLFixture::TearDown();
    }

    // Starts the transition and steps to T/2; the last frame drew the window at T/2.
    void runToHalf(ax::TransitionScene* transition, const std::function<void()>& afterEnter = {})
    {
        ASSERT_NE(transition, nullptr);
        _held = ax::RefPtr<ax::TransitionScene>(transition);
        _director->replaceScene(transition);
        _director->mainLoop(0.25f); // the switch: the enter step runs
        if (afterEnter)
            afterEnter();
        _director->mainLoop(0.25f); // 0
        _director->mainLoop(0.25f); // T/4
        _director->mainLoop(0.25f); // T/2
    }

    // Every pixel against the reference for its column and row (rows counted from the bottom).
    void expectWindow(const std::function<Color4B(int x, int y)>& reference, int tolerance)
    {
        const std::vector<uint8_t> pixels = windowPixels();
        ASSERT_EQ(pixels.size(), size_t(kWindowSize) * kWindowSize * 4);
        int mismatches = 0;
        for (int y = 0; y < kWindowSize; ++y)
        {
            for (int x = 0; x < kWindowSize; ++x)
            {
                const Color4B expected = reference(x, y);
                if (expected.a == 0)
                    continue; // a pixel on an edge, not compared
                const Color4B actual = pixelAt(pixels.data(), kWindowSize, x, kWindowSize - 1 - y);
                if (!near(actual, expected, tolerance) && ++mismatches <= 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << describe(actual) << ", expected "
                                  << describe(expected);
            }
        }
        EXPECT_EQ(mismatches, 0);
    }

    ax::Sprite* _outSprite = nullptr;
    ax::Scene* _in = nullptr;
    ax::RefPtr<ax::TransitionScene> _held;
};

const Color4B kEdge(0, 0, 0, 0);

TEST_F(TransitionCaptureTest, FadeFillsTheWindowWithItsColourAtHalfTime)
{
    runToHalf(ax::TransitionFade::create(1.0f, _in, ax::Color3B(0, 255, 0)));
    // The layer is opaque at half time; rounding of Mesa's blending stays within 2.
    expectWindow([](int, int) { return Color4B(0, 255, 0, 255); }, 2);
}

TEST_F(TransitionCaptureTest, SlideInShowsBothScenesSideBySideAtHalfTime)
{
    runToHalf(ax::TransitionSlideInL::create(1.0f, _in));
    // Both moved by the eased distance: (W - 0.5) x (1/2)^(1/2). The outgoing scene is drawn
    // last, over the half point where the two meet.
    const float moved = (kWindowSize - 0.5f) * std::sqrt(0.5f);
    expectWindow(
        [moved](int x, int)
        {
            const float centre = x + 0.5f;
            if (std::fabs(centre - moved) < 1.5f)
                return kEdge;
            return centre < moved ? kBlue : kRed;
        },
        2);
}

TEST_F(TransitionCaptureTest, CrossFadeMixesTheSnapshotsAtOpacity127AndIgnoresLaterChanges)
{
    runToHalf(ax::TransitionCrossFade::create(1.0f, _in),
              [this]
              {
                  // After the snapshots: neither change may show.
                  _outSprite->setColor(ax::Color3B(0, 255, 0));
                  _in->setVisible(false);
              });
    // The outgoing snapshot at opacity 127 (255 / 2, truncated), premultiplied, over the
    // opaque incoming one: out x 127/255 + in x (1 - 127/255). Tolerance 3 for the rounding
    // of two blends.
    const auto mix = [](int out, int in)
    { return static_cast<uint8_t>(std::lround(out * 127 / 255.0 + in * 128 / 255.0)); };
    const Color4B expected(mix(255, 0), 0, mix(0, 255), 255);
    expectWindow([&](int, int) { return expected; }, 3);
}

TEST_F(TransitionCaptureTest, HorizontalProgressUncoversHalfTheWindowAtHalfTime)
{
    runToHalf(ax::TransitionProgressHorizontal::create(1.0f, _in));
    // The bar grows from the right edge: at 50 percent the snapshot of the outgoing scene
    // covers the right half, and the incoming scene shows on the left.
    const float edge = kWindowSize / 2.0f;
    expectWindow(
        [edge](int x, int)
        {
            const float centre = x + 0.5f;
            if (std::fabs(centre - edge) < 1.0f)
                return kEdge;
            return centre < edge ? kBlue : kRed;
        },
        2);
}

TEST_F(TransitionCaptureTest, TurnOffTilesHidesTheTilesThatRandPicksFromSeedZero)
{
    runToHalf(ax::TransitionTurnOffTiles::create(1.0f, _in));
    // A square window: 12 x 12 tiles. The order: 0 .. n-1 shuffled from the end with rand()
    // after srand(0); at half time the first half of the order is off.
    constexpr int tiles = 12;
    std::vector<unsigned int> order(tiles * tiles);
    std::iota(order.begin(), order.end(), 0u);
    std::srand(0);
    for (int k = static_cast<int>(order.size()) - 1; k >= 0; --k)
        std::swap(order[k], order[static_cast<unsigned int>(std::rand()) % static_cast<unsigned int>(k + 1)]);
    std::vector<bool> off(order.size(), false);
    for (size_t k = 0; k < order.size() / 2; ++k)
        off[order[k]] = true;

    const float tile = kWindowSize / static_cast<float>(tiles);
    expectWindow(
        [&](int x, int y)
        {
            const float cx = x + 0.5f;
            const float cy = y + 0.5f;
            const int column = static_cast<int>(cx / tile);
            const int row = static_cast<int>(cy / tile);
            // Pixels within a pixel of a tile edge are not compared.
            if (std::fabs(cx - std::round(cx / tile) * tile) < 1.0f ||
                std::fabs(cy - std::round(cy / tile) * tile) < 1.0f)
                return kEdge;
            // Tile v lies at column v / rows, row v % rows.
            return off[column * tiles + row] ? kBlue : kRed;
        },
        2);
}

} // namespace
