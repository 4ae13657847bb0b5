#include "engine/base/AffineTransform.h"

#include "engine/base/Mat4.h"

#include <gtest/gtest.h>

#include <cmath>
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

void expectAffineNear(const ax::AffineTransform& actual, const ax::AffineTransform& expected, float tolerance)
{
    EXPECT_NEAR(actual.a, expected.a, tolerance);
    EXPECT_NEAR(actual.b, expected.b, tolerance);
    EXPECT_NEAR(actual.c, expected.c, tolerance);
    EXPECT_NEAR(actual.d, expected.d, tolerance);
    EXPECT_NEAR(actual.tx, expected.tx, tolerance);
    EXPECT_NEAR(actual.ty, expected.ty, tolerance);
}

TEST(AffineTransform, ConcatAppliesTheFirstTransformFirst)
{
    const ax::AffineTransform identity;
    const ax::AffineTransform t{2, 0.5f, -1, 3, 7, -4};
    expectAffineNear(ax::AffineTransformConcat(identity, t), t, 0.0f);
    expectAffineNear(ax::AffineTransformConcat(t, identity), t, 0.0f);

    // Scale by 2 then shift by (10, 0): (1, 1) goes to (12, 2); the other order gives (22, 2).
    const ax::AffineTransform scale{2, 0, 0, 2, 0, 0};
    const ax::AffineTransform shift{1, 0, 0, 1, 10, 0};
    const ax::Vec2 p = ax::PointApplyAffineTransform(ax::Vec2(1, 1), ax::AffineTransformConcat(scale, shift));
    EXPECT_EQ(p, ax::Vec2(12, 2));
    const ax::Vec2 q = ax::PointApplyAffineTransform(ax::Vec2(1, 1), ax::AffineTransformConcat(shift, scale));
    EXPECT_EQ(q, ax::Vec2(22, 2));

    // Against applying the two one after the other.
    const ax::AffineTransform u{0.3f, -1.2f, 0.8f, 0.25f, -3, 9};
    const ax::Vec2 point(4.5f, -2.25f);
    const ax::Vec2 chained = ax::PointApplyAffineTransform(ax::PointApplyAffineTransform(point, t), u);
    const ax::Vec2 combined = ax::PointApplyAffineTransform(point, ax::AffineTransformConcat(t, u));
    EXPECT_NEAR(combined.x, chained.x, 1e-4f);
    EXPECT_NEAR(combined.y, chained.y, 1e-4f);
}

TEST(AffineTransform, InvertUndoesTheTransform)
{
    expectAffineNear(ax::AffineTransformInvert(ax::AffineTransform{1, 0, 0, 1, 5, -7}),
                     ax::AffineTransform{1, 0, 0, 1, -5, 7}, 0.0f);

    const ax::AffineTransform t{2, 0.5f, -1, 3, 7, -4};
    expectAffineNear(ax::AffineTransformConcat(t, ax::AffineTransformInvert(t)), ax::AffineTransform(),
                     1e-6f);
    expectAffineNear(ax::AffineTransformConcat(ax::AffineTransformInvert(t), t), ax::AffineTransform(),
                     1e-6f);
}

TEST(AffineTransform, InvertOfASingularTransformIsNotFinite)
{
    const ax::AffineTransform inverse = ax::AffineTransformInvert(ax::AffineTransform{1, 2, 2, 4, 0, 0});
    EXPECT_FALSE(std::isfinite(inverse.a));
}

TEST(AffineTransform, PointApplyAffineTransform)
{
    // A quarter turn followed by a shift.
    EXPECT_EQ(ax::PointApplyAffineTransform(ax::Vec2(1, 0), ax::AffineTransform{0, 1, -1, 0, 5, 0}),
              ax::Vec2(5, 1));
    // The sums are formed in double precision: 1e8 + 1 - 1e8 keeps its 1.
    const ax::Vec2 p =
        ax::PointApplyAffineTransform(ax::Vec2(1e8f, 1), ax::AffineTransform{1, 0, 1, 1, -1e8f, 0});
    EXPECT_EQ(p.x, 1.0f);
}

TEST(AffineTransform, MatrixProductAppliesTheRightOperandFirst)
{
    ax::Mat4 rotate;
    ax::Mat4::createRotationZ(std::numbers::pi_v<float> / 2, &rotate);
    ax::Mat4 move;
    ax::Mat4::createTranslation(100, 50, 7, &move);
    ax::Mat4 expected;
    ax::Mat4::multiply(move, rotate, &expected);
    const ax::Mat4 product = move * rotate;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(product.m[i], expected.m[i]) << i;
    const ax::Vec2 p = ax::PointApplyTransform(ax::Vec2(1, 0), product);
    EXPECT_NEAR(p.x, 100, 1e-5f);
    EXPECT_NEAR(p.y, 51, 1e-5f);
}

} // namespace
