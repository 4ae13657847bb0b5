/*
 * Checks the vector type's arithmetic against hand-worked numbers, with glm as an outside
 * reference for the cross product. The cases share no state and can run in any order.
 */
#include "engine/base/Vec3.h"

#include <glm/glm.hpp>
#include <gtest/gtest.h>

namespace
{

TEST(Vec3, CrossMatchesGlmAndMayWriteIntoAnInput)
{
    const ax::Vec3 a(1.5f, -2, 3);
    const ax::Vec3 b(-4, 0.25f, 6);
    const glm::vec3 expected = glm::cross(glm::vec3(1.5f, -2, 3), glm::vec3(-4, 0.25f, 6));

    ax::Vec3 d;
    ax::Vec3::cross(a, b, &d);
    EXPECT_EQ(d, ax::Vec3(expected.x, expected.y, expected.z));

    // The output is also the first operand here, so a cross that stored x before using the old x
    // for y and z would fail.
    ax::Vec3 inPlace = a;
    ax::Vec3::cross(inPlace, b, &inPlace);
    EXPECT_EQ(inPlace, d);

    ax::Vec3 member = a;
    member.cross(b);
    EXPECT_EQ(member, d);

    ax::Vec3 x(1, 0, 0);
    x.cross(ax::Vec3(0, 1, 0));
    EXPECT_EQ(x, ax::Vec3(0, 0, 1));
}

TEST(Vec3, DotSubtractAndOperators)
{
    const ax::Vec3 a(1, 2, 3);
    const ax::Vec3 b(-4, 5, 0.5f);
    EXPECT_FLOAT_EQ(ax::Vec3::dot(a, b), 7.5f);
    EXPECT_FLOAT_EQ(a.dot(b), 7.5f);
    ax::Vec3 d;
    ax::Vec3::subtract(a, b, &d);
    EXPECT_EQ(d, ax::Vec3(5, -3, 2.5f));
    EXPECT_EQ(a - b, d);
    EXPECT_EQ(a + b, ax::Vec3(-3, 7, 3.5f));
    EXPECT_EQ(a * 2.0f, ax::Vec3(2, 4, 6));
    EXPECT_EQ(2.0f * a, ax::Vec3(2, 4, 6));
    EXPECT_EQ(-a, ax::Vec3(-1, -2, -3));
    EXPECT_NE(a, b);
    // Step by step: (-3, 7, 3.5), then (-4, 6, 2.5), then doubled.
    ax::Vec3 c = a;
    c += b;
    c -= ax::Vec3(1, 1, 1);
    c *= 2.0f;
    EXPECT_EQ(c, ax::Vec3(-8, 12, 5));
}

TEST(Vec3, NormalizeFollowsTheVectorRule)
{
    ax::Vec3 zero;
    zero.normalize();
    EXPECT_EQ(zero, ax::Vec3(0, 0, 0));

    // The square of 1e-38 is far below the smallest float and becomes zero, so a vector this short
    // has to come back unchanged.
    ax::Vec3 tiny(1e-38f, 0, 0);
    tiny.normalize();
    EXPECT_EQ(tiny, ax::Vec3(1e-38f, 0, 0));

    ax::Vec3 v(2, 3, 6);
    v.normalize();
    EXPECT_FLOAT_EQ(v.x, 2.0f / 7);
    EXPECT_FLOAT_EQ(v.y, 3.0f / 7);
    EXPECT_FLOAT_EQ(v.z, 6.0f / 7);
    EXPECT_FLOAT_EQ(ax::Vec3(2, 3, 6).length(), 7.0f);
}

TEST(Vec3, PackedColourConstructor)
{
    // Red is the top byte: 0xFF, 0x80, 0x00 become 255, 128 and 0 over 255.
    const ax::Vec3 c(0xFF8000u);
    EXPECT_EQ(c, ax::Vec3(1.0f, 128.0f / 255.0f, 0.0f));
    // Bits above the 24 colour bits are ignored.
    EXPECT_EQ(ax::Vec3(0xAB000033u), ax::Vec3(0, 0, 0x33 / 255.0f));
}

} // namespace
