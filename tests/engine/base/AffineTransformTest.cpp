#include "engine/base/AffineTransform.h"

#include "engine/base/Mat4.h"

#include <gtest/gtest.h>

#include <numbers>

namespace
{

void expectRectNear(const ax::Rect& actual, const ax::Rect& expected, float tolerance)
{
    EXPECT_NEAR(actual.origin.x, expected.origin.x, tolerance);
    EXPECT_NEAR(actual.origin.y, expected.origin.y, tolerance);
    EXPECT_NEAR(actual.size.width, expected.size.width, tolerance);
    EXPECT_NEAR(actual.size.height, expected.size.height, tolerance);
}

TEST(AffineTransform, DefaultIsIdentity)
{
    const ax::Rect r(1, 2, 3, 4);
    EXPECT_EQ(ax::RectApplyAffineTransform(r, ax::AffineTransform()), r);
}

TEST(AffineTransform, RectApplyAffineTransformBoundsTheMappedCorners)
{
    struct Case
    {
        ax::AffineTransform t;
        ax::Rect expected;
    };
    const ax::Rect r(1, 2, 3, 4);
    const Case cases[] = {
        {{1, 0, 0, 1, 10, -5}, {11, -3, 3, 4}},
        {{2, 0, 0, -1, 0, 0}, {2, -6, 6, 4}},
        // A quarter turn: (x, y) -> (-y, x).
        {{0, 1, -1, 0, 0, 0}, {-6, 1, 4, 3}},
        // A shear widens the box.
        {{1, 0, 1, 1, 0, 0}, {3, 2, 7, 4}},
    };
    for (const Case& c : cases)
        expectRectNear(ax::RectApplyAffineTransform(r, c.t), c.expected, 1e-6f);
}

TEST(AffineTransform, RectApplyAffineTransformComputesInDoublePrecision)
{
    // In floats 1 + 1e-8 rounds to 1 and the corner would land on 0; in doubles it keeps 1e-8.
    const ax::AffineTransform t{1, 0, 1, 1, -1, 0};
    const ax::Rect mapped = ax::RectApplyAffineTransform(ax::Rect(1, 1e-8f, 0, 0), t);
    EXPECT_EQ(mapped.origin.x, static_cast<float>(1.0 + static_cast<double>(1e-8f) - 1.0));
    EXPECT_NE(mapped.origin.x, 0.0f);
}

TEST(AffineTransform, PointAndRectApplyTransformWithAMatrix)
{
    ax::Mat4 rotate;
    ax::Mat4::createRotationZ(std::numbers::pi_v<float> / 2, &rotate);
    ax::Mat4 move;
    ax::Mat4::createTranslation(100, 50, 7, &move);
    ax::Mat4 m;
    ax::Mat4::multiply(move, rotate, &m);

    const ax::Vec2 p = ax::PointApplyTransform(ax::Vec2(1, 2), m);
    EXPECT_NEAR(p.x, 98, 1e-5f);
    EXPECT_NEAR(p.y, 51, 1e-5f);

    expectRectNear(ax::RectApplyTransform(ax::Rect(1, 2, 3, 4), m), ax::Rect(94, 51, 4, 3), 1e-5f);
    expectRectNear(ax::RectApplyTransform(ax::Rect(1, 2, 3, 4), ax::Mat4()), ax::Rect(1, 2, 3, 4), 0.0f);
}

} // namespace
