/*
 * Checks ax::Size and ax::Rect against hand-computed values: comparison, arithmetic, derived edges
 * and point containment. Equality is expected to absorb a difference of one float epsilon but not
 * one of a thousandth, while containment is probed a hundredth outside each edge.
 */
#include "engine/base/Geometry.h"

#include <gtest/gtest.h>

namespace
{

// This is 2^-23, the gap between 1 and the next float, so 1 + floatEpsilon really differs from 1
// and an exact comparison would fail.
constexpr float floatEpsilon = 1.1920929e-7f;

TEST(Size, EqualityAllowsTheFloatEpsilon)
{
    const ax::Size s(1, 2);
    EXPECT_TRUE(s == ax::Size(1 + floatEpsilon, 2));
    EXPECT_TRUE(s.equals(ax::Size(1, 2 - floatEpsilon)));
    EXPECT_FALSE(s == ax::Size(1, 2.001f));
    EXPECT_TRUE(s != ax::Size(1.001f, 2));
    // Zero and the smallest denormals compare equal.
    EXPECT_TRUE(ax::Size(0, 0) == ax::Size(1e-40f, -1e-40f));
}

TEST(Size, OperatorsAndLayout)
{
    const ax::Size a(3, 4);
    EXPECT_EQ(a + ax::Size(1, 1), ax::Size(4, 5));
    EXPECT_EQ(a - ax::Size(1, 1), ax::Size(2, 3));
    EXPECT_EQ(a * 0.5f, ax::Size(1.5f, 2));
    EXPECT_EQ(ax::Size(ax::Vec2(7, 8)), ax::Size(7, 8));
    // Breaks the build, not the run, if Size grows beyond a Vec2.
    static_assert(sizeof(ax::Size) == sizeof(ax::Vec2));
}

TEST(Rect, MinMaxAndEquality)
{
    const ax::Rect r(10, 20, 30, 40);
    EXPECT_EQ(r.getMinX(), 10);
    EXPECT_EQ(r.getMaxX(), 40);
    EXPECT_EQ(r.getMinY(), 20);
    EXPECT_EQ(r.getMaxY(), 60);
    EXPECT_EQ(r, ax::Rect(ax::Vec2(10, 20), ax::Size(30, 40)));
    EXPECT_TRUE(ax::Rect(0, 0, 1, 1) == ax::Rect(floatEpsilon, 0, 1, 1 - floatEpsilon));
    EXPECT_FALSE(ax::Rect(0, 0, 1, 1) == ax::Rect(0, 0.01f, 1, 1));
    EXPECT_TRUE(ax::Rect(0, 0, 1, 1) != ax::Rect(0, 0, 1.01f, 1));
}

TEST(Rect, ContainsPointIsInclusiveOnAllEdges)
{
    const ax::Rect r(10, 20, 30, 40);
    struct Case
    {
        ax::Vec2 point;
        bool inside;
    };
    // The centre, the four corners, then one point just past each side in turn.
    const Case cases[] = {
        {{25, 30}, true},      {{10, 20}, true},      {{40, 60}, true},
        {{10, 60}, true},      {{40, 20}, true},      {{9.99f, 30}, false},
        {{40.01f, 30}, false}, {{25, 19.99f}, false}, {{25, 60.01f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(r.containsPoint(c.point), c.inside) << c.point.x << "," << c.point.y;
}

} // namespace
