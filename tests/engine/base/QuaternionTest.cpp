/*
 * Pins down the default value of a quaternion, its conversion to a matrix and the limits of
 * normalising.
 */
#include "engine/base/Quaternion.h"

#include "engine/base/Mat4.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

TEST(Quaternion, DefaultIsTheIdentityRotation)
{
    const ax::Quaternion q;
    EXPECT_EQ(q, ax::Quaternion(0, 0, 0, 1));
    ax::Mat4 m;
    ax::Mat4::createRotation(q, &m);
    EXPECT_EQ(std::memcmp(m.m, ax::Mat4().m, sizeof(m.m)), 0);
}

TEST(Quaternion, NormalizeUsesTheCoarseThreshold)
{
    // The squares sum to 1 + 4 + 4 + 16 = 25, so the length is 5 and each component is divided by
    // 5.
    ax::Quaternion q(1, 2, 2, 4);
    q.normalize();
    EXPECT_FLOAT_EQ(q.x, 0.2f);
    EXPECT_FLOAT_EQ(q.y, 0.4f);
    EXPECT_FLOAT_EQ(q.z, 0.4f);
    EXPECT_FLOAT_EQ(q.w, 0.8f);

    // A length of 1e-7 counts as zero here, unlike for vectors.
    ax::Quaternion small(1e-7f, 0, 0, 0);
    small.normalize();
    EXPECT_EQ(small, ax::Quaternion(1e-7f, 0, 0, 0));

    ax::Quaternion unit(0, 1, 0, 0);
    unit.normalize();
    EXPECT_EQ(unit, ax::Quaternion(0, 1, 0, 0));
}

} // namespace
