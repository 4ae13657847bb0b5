#include "engine/base/Vec2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

namespace
{

TEST(Vec2, NormalizeScalesToUnitLengthAndLeavesZeroAndUnitVectors)
{
    struct Case
    {
        ax::Vec2 in;
        ax::Vec2 expected;
    };
    const Case cases[] = {
        {{3, 4}, {0.6f, 0.8f}}, {{0, 0}, {0, 0}},
        {{0, -5}, {0, -1}},     {{1e-38f, 0}, {1e-38f, 0}}, // below the zero length: unchanged
        {{1, 0}, {1, 0}},
    };
    for (const Case& c : cases)
    {
        ax::Vec2 v = c.in;
        v.normalize();
        EXPECT_FLOAT_EQ(v.x, c.expected.x) << c.in.x << "," << c.in.y;
        EXPECT_FLOAT_EQ(v.y, c.expected.y) << c.in.x << "," << c.in.y;
    }
}

TEST(Vec2, GetNormalizedLeavesTheOriginalAndReturnsUnitVectorsBitForBit)
{
    const ax::Vec2 v(3, 4);
    const ax::Vec2 n = v.getNormalized();
    EXPECT_EQ(v, ax::Vec2(3, 4));
    EXPECT_FLOAT_EQ(n.length(), 1.0f);

    const ax::Vec2 unit(0.0f, -1.0f);
    EXPECT_EQ(unit.getNormalized(), unit);
    // 0.6 and 0.8 in floats square to a sum of exactly 1, so nothing is rescaled.
    const ax::Vec2 slanted(0.6f, 0.8f);
    const ax::Vec2 again = slanted.getNormalized();
    EXPECT_EQ(std::memcmp(&again, &slanted, sizeof(ax::Vec2)), 0);
}

TEST(Vec2, LengthDotAndOperators)
{
    const ax::Vec2 a(3, 4);
    const ax::Vec2 b(-2, 0.5f);
    EXPECT_FLOAT_EQ(a.length(), 5.0f);
    EXPECT_FLOAT_EQ(a.dot(b), -4.0f);
    EXPECT_EQ(a + b, ax::Vec2(1, 4.5f));
    EXPECT_EQ(a - b, ax::Vec2(5, 3.5f));
    EXPECT_EQ(-a, ax::Vec2(-3, -4));
    EXPECT_EQ(a * 2.0f, ax::Vec2(6, 8));
    EXPECT_EQ(2.0f * a, ax::Vec2(6, 8));
    EXPECT_NE(a, b);
    ax::Vec2 c = a;
    c += b;
    c -= ax::Vec2(1, 1);
    c *= 2.0f;
    EXPECT_EQ(c, ax::Vec2(0, 7));
}

TEST(Vec2, FuzzyEqualsIsInclusive)
{
    const ax::Vec2 a(1, 1);
    EXPECT_TRUE(a.fuzzyEquals(ax::Vec2(1.5f, 1), 0.5f));
    EXPECT_TRUE(a.fuzzyEquals(ax::Vec2(0.5f, 1.5f), 0.5f));
    EXPECT_FALSE(a.fuzzyEquals(ax::Vec2(1.5f, 1), 0.49f));
    EXPECT_FALSE(a.fuzzyEquals(ax::Vec2(1, 0.4f), 0.5f));
    EXPECT_TRUE(a.fuzzyEquals(a, 0.0f));
}

TEST(Vec2, RotateByAngleTurnsAboutThePivot)
{
    const float half = std::numbers::pi_v<float> / 2;
    const ax::Vec2 r = ax::Vec2(1, 0).rotateByAngle(ax::Vec2(0, 0), half);
    EXPECT_NEAR(r.x, 0.0f, 1e-6f);
    EXPECT_NEAR(r.y, 1.0f, 1e-6f);

    // (3, 1) about (2, 1) by a half turn lands on (1, 1); by a quarter turn on (2, 2).
    const ax::Vec2 h = ax::Vec2(3, 1).rotateByAngle(ax::Vec2(2, 1), 2 * half);
    EXPECT_NEAR(h.x, 1.0f, 1e-6f);
    EXPECT_NEAR(h.y, 1.0f, 1e-6f);
    const ax::Vec2 q = ax::Vec2(3, 1).rotateByAngle(ax::Vec2(2, 1), half);
    EXPECT_NEAR(q.x, 2.0f, 1e-6f);
    EXPECT_NEAR(q.y, 2.0f, 1e-6f);
}

TEST(Vec2, IsLineIntersect)
{
    struct Case
    {
        ax::Vec2 a, b, c, d;
        bool expected;
        float s, t;
    };
    const Case cases[] = {
        {{0, 0}, {2, 2}, {0, 2}, {2, 0}, true, 0.5f, 0.5f},
        // Lines, not segments: the crossing may lie beyond either end.
        {{0, 0}, {1, 0}, {3, -1}, {3, 1}, true, 3.0f, 0.5f},
        {{0, 0}, {2, 2}, {1, 0}, {3, 2}, false, 0, 0}, // parallel
        {{0, 0}, {2, 2}, {1, 1}, {3, 3}, false, 0, 0}, // overlapping
        {{1, 1}, {1, 1}, {0, 2}, {2, 0}, false, 0, 0}, // A equals B
        {{0, 0}, {2, 2}, {5, 5}, {5, 5}, false, 0, 0}, // C equals D
    };
    for (const Case& c : cases)
    {
        float s = -99, t = -99;
        EXPECT_EQ(ax::Vec2::isLineIntersect(c.a, c.b, c.c, c.d, &s, &t), c.expected);
        if (c.expected)
        {
            EXPECT_FLOAT_EQ(s, c.s);
            EXPECT_FLOAT_EQ(t, c.t);
        }
        else
        {
            EXPECT_EQ(s, -99);
            EXPECT_EQ(t, -99);
        }
    }
    // The parameters are optional.
    EXPECT_TRUE(ax::Vec2::isLineIntersect({0, 0}, {2, 2}, {0, 2}, {2, 0}));
}

} // namespace
