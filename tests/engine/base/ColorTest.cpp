/*
 * Compares and converts byte colours, float colours and HSV values. The left operand of a mixed
 * comparison decides the representation: a byte colour on the left turns the float side into
 * bytes, a float colour on the left turns the byte side into floats, so the two directions can
 * disagree. The HSV cases are tables that run through the HSV constructor and back through
 * toColor4F and toColor4B.
 */
#include "engine/base/Color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{

TEST(Color, ByteColourEquality)
{
    EXPECT_TRUE(ax::Color3B(1, 2, 3) == ax::Color3B(1, 2, 3));
    EXPECT_FALSE(ax::Color3B(1, 2, 3) == ax::Color3B(1, 2, 4));
    EXPECT_TRUE(ax::Color3B(1, 2, 3) != ax::Color3B(0, 2, 3));

    const ax::Color4B c(10, 20, 30, 40);
    EXPECT_TRUE(c == ax::Color4B(10, 20, 30, 40));
    EXPECT_FALSE(c != ax::Color4B(10, 20, 30, 40));
    for (int channel = 0; channel < 4; ++channel)
    {
        // Flips the lowest bit of one channel, so 10 becomes 11 and the other three stay equal.
        // Indexing from r relies on the four channels lying next to each other as bytes.
        ax::Color4B other = c;
        (&other.r)[channel] ^= 1;
        EXPECT_FALSE(c == other) << channel;
        EXPECT_TRUE(c != other) << channel;
    }
}

TEST(Color, ByteAndFloatComparisonsInBothDirections)
{
    const ax::Color4B orange(255, 128, 0, 255);
    const ax::Color4F divided(255 / 255.0f, 128 / 255.0f, 0, 255 / 255.0f);
    EXPECT_TRUE(orange == divided);
    EXPECT_TRUE(divided == orange);
    EXPECT_TRUE(ax::Color4F(orange) == divided);

    // trunc(0.5 x 255) is 127, but 127 / 255 is not 0.5.
    const ax::Color4B bytes(255, 127, 0, 255);
    const ax::Color4F floats(1, 0.5f, 0, 1);
    EXPECT_TRUE(bytes == floats);
    EXPECT_FALSE(bytes != floats);
    EXPECT_FALSE(floats == bytes);
    EXPECT_TRUE(floats != bytes);
}

TEST(Color, ByteSideComparisonKeepsTheLowEightBitsAndRejectsNaN)
{
    // 2 x 255 = 510 has the low byte 254; -255 has 1; a huge value is a multiple of 256.
    EXPECT_TRUE(ax::Color4B(254, 1, 0, 0) == ax::Color4F(2, -1, 1e30f, 0));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The byte side is all zero, so a NaN or infinity that was turned into 0 would wrongly match
    // here.
    EXPECT_FALSE(ax::Color4B(0, 0, 0, 0) == ax::Color4F(nan, 0, 0, 0));
    EXPECT_FALSE(ax::Color4B(0, 0, 0, 0) == ax::Color4F(0, std::numeric_limits<float>::infinity(), 0, 0));
}

TEST(Color, HsvFromFloatColour)
{
    struct Case
    {
        ax::Color4F in;
        ax::HSV expected;
    };
    // In the last row the maximum is 0.8 and the chroma 0.6, giving saturation 0.6 / 0.8 = 0.75
    // and hue 60 x (4 - 0.2 / 0.6) = 220. Grey and black have no chroma, so hue and saturation
    // must come out as 0.
    const Case cases[] = {
        {{1, 0, 0, 1}, {0, 1, 1, 1}},
        {{0, 0, 1, 1}, {240, 1, 1, 1}},
        {{0, 1, 0, 0.5f}, {120, 1, 1, 0.5f}},
        {{1, 0, 1, 1}, {300, 1, 1, 1}}, // the negative hue is wrapped
        {{0.5f, 0.5f, 0.5f, 1}, {0, 0, 0.5f, 1}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{0.2f, 0.4f, 0.8f, 1}, {220, 0.75f, 0.8f, 1}},
    };
    for (const Case& c : cases)
    {
        const ax::HSV h(c.in);
        // Hue is in degrees, and near 300 neighbouring floats are about 3e-5 apart, so it needs a
        // wider tolerance than the 0 to 1 channels.
        EXPECT_NEAR(h.h, c.expected.h, 1e-4f) << c.in.r << "," << c.in.g << "," << c.in.b;
        EXPECT_NEAR(h.s, c.expected.s, 1e-6f);
        EXPECT_NEAR(h.v, c.expected.v, 1e-6f);
        EXPECT_EQ(h.a, c.expected.a);
    }
}

TEST(Color, HsvToFloatColour)
{
    struct Case
    {
        ax::HSV in;
        ax::Color4F expected;
    };
    // For hue 330 the sector position is 5.5, so blue gets 1 - |1.5 - 1| = 0.5 beside full red.
    // Hue 480 wraps to 120.
    const Case cases[] = {
        {{240, 1, 1, 1}, {0, 0, 1, 1}},         {{0, 1, 1, 1}, {1, 0, 0, 1}},
        {{120, 1, 1, 0.25f}, {0, 1, 0, 0.25f}}, {{-120, 1, 1, 1}, {0, 1, 0, 1}}, // the hue's magnitude counts
        {{480, 1, 1, 1}, {0, 1, 0, 1}},         {{60, 1, 1, 1}, {1, 1, 0, 1}},
        {{180, 0.5f, 1, 1}, {0.5f, 1, 1, 1}},   {{300, 1, 0.5f, 1}, {0.5f, 0, 0.5f, 1}},
        {{330, 1, 1, 1}, {1, 0, 0.5f, 1}},      {{90, 0, 0.3f, 1}, {0.3f, 0.3f, 0.3f, 1}},
    };
    for (const Case& c : cases)
    {
        const ax::Color4F out = c.in.toColor4F();
        EXPECT_NEAR(out.r, c.expected.r, 1e-6f) << c.in.h;
        EXPECT_NEAR(out.g, c.expected.g, 1e-6f) << c.in.h;
        EXPECT_NEAR(out.b, c.expected.b, 1e-6f) << c.in.h;
        EXPECT_EQ(out.a, c.expected.a);
    }
}

TEST(Color, HsvToByteColourTruncates)
{
    EXPECT_EQ(ax::HSV(240, 1, 1, 1).toColor4B(), ax::Color4B(0, 0, 255, 255));
    // 0.5 x 255 = 127.5 truncates to 127.
    EXPECT_EQ(ax::HSV(300, 1, 0.5f, 0.5f).toColor4B(), ax::Color4B(127, 0, 127, 127));
    // A NaN hue falls outside every sector: grey at value minus chroma, not undefined bytes.
    const ax::HSV nanHue(std::numeric_limits<float>::quiet_NaN(), 0.5f, 1, 1);
    EXPECT_EQ(nanHue.toColor4B(), ax::Color4B(127, 127, 127, 255));
}

} // namespace
