#include "tests/support/LogCapture.h"

#include "engine/2d/NinePatchImageParser.h"
#include "engine/base/Director.h"
#include "engine/renderer/Image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace
{

TEST(NinePatchImageParser, Suffix)
{
    EXPECT_TRUE(ax::NinePatchImageParser::hasNinePatchSuffix("button.9.png"));
    EXPECT_TRUE(ax::NinePatchImageParser::hasNinePatchSuffix("a.9.png"));
    EXPECT_FALSE(ax::NinePatchImageParser::hasNinePatchSuffix(".9.png"));
    EXPECT_FALSE(ax::NinePatchImageParser::hasNinePatchSuffix("button.9.PNG"));
    EXPECT_FALSE(ax::NinePatchImageParser::hasNinePatchSuffix("button.png"));
}

// An RGBA8 image whose alpha is 255 exactly where `opaque` says.
ax::Image* makeAlphaImage(int width, int height, const std::vector<std::pair<int, int>>& opaque)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0);
    for (auto [x, y] : opaque)
        pixels[(static_cast<size_t>(y) * width + x) * 4 + 3] = 255;
    auto* image = new ax::Image();
    EXPECT_TRUE(image->initWithRawData(pixels.data(), static_cast<int64_t>(pixels.size()), width, height, 8));
    return image;
}

class NinePatchParserTest : public ::testing::Test
{
protected:
    void SetUp() override { ax::Director::getInstance()->setContentScaleFactor(1.0f); }
    void TearDown() override { ax::Director::destroyInstance(); }
};

TEST_F(NinePatchParserTest, BorderRunsGiveInsets)
{
    // Top row opaque from the 4th to the 9th pixel; left column from the 3rd to the 5th.
    std::vector<std::pair<int, int>> opaque;
    for (int x = 3; x <= 8; ++x)
        opaque.emplace_back(x, 0);
    for (int y = 2; y <= 4; ++y)
        opaque.emplace_back(0, y);
    ax::Image* image = makeAlphaImage(12, 10, opaque);
    ax::NinePatchImageParser parser(image, ax::Rect(0, 0, 12, 10), false);
    ax::Rect insets = parser.parseCapInsets();
    EXPECT_FLOAT_EQ(insets.origin.x, 3.0f);
    EXPECT_FLOAT_EQ(insets.size.width, 6.0f);
    EXPECT_FLOAT_EQ(insets.origin.y, 2.0f);
    EXPECT_FLOAT_EQ(insets.size.height, 3.0f);

    ax::Director::getInstance()->setContentScaleFactor(2.0f);
    insets = parser.parseCapInsets();
    EXPECT_FLOAT_EQ(insets.origin.x, 1.5f);
    EXPECT_FLOAT_EQ(insets.size.width, 3.0f);
    image->release();
}

TEST_F(NinePatchParserTest, RotatedFrameUsesRightColumn)
{
    // A rotated 4 x 6 frame is stored 6 wide and 4 high: top row runs over h = 6 columns,
    // the border column is x + h - 1 = 5, walked over w = 4 rows.
    std::vector<std::pair<int, int>> opaque = {{1, 0}, {2, 0}, {5, 1}, {5, 2}};
    ax::Image* image = makeAlphaImage(6, 4, opaque);
    ax::NinePatchImageParser parser(image, ax::Rect(0, 0, 4, 6), true);
    const ax::Rect insets = parser.parseCapInsets();
    // s1 = 1, s2 = 3, t1 = 1, t2 = 3: (t2, h - s2, t2 - t1, s2 - s1).
    EXPECT_FLOAT_EQ(insets.origin.x, 3.0f);
    EXPECT_FLOAT_EQ(insets.origin.y, 3.0f);
    EXPECT_FLOAT_EQ(insets.size.width, 2.0f);
    EXPECT_FLOAT_EQ(insets.size.height, 2.0f);
    image->release();
}

TEST_F(NinePatchParserTest, WalksStayInsideTheImage)
{
    // A frame reaching past the image and a run open to the edge: the walk stops at the edge.
    std::vector<std::pair<int, int>> opaque = {{2, 0}, {3, 0}};
    ax::Image* image = makeAlphaImage(4, 4, opaque);
    ax::NinePatchImageParser parser(image, ax::Rect(0, 0, 400, 400), false);
    const ax::Rect insets = parser.parseCapInsets();
    EXPECT_FLOAT_EQ(insets.origin.x, 2.0f);
    EXPECT_FLOAT_EQ(insets.size.width, -2.0f);

    ax::NinePatchImageParser outside(image, ax::Rect(50, 50, 4, 4), true);
    const ax::Rect none = outside.parseCapInsets();
    EXPECT_FLOAT_EQ(none.size.width, 0.0f);
    EXPECT_FLOAT_EQ(none.size.height, 0.0f);
    image->release();
}

TEST_F(NinePatchParserTest, NonRgbaImageIsRefused)
{
    vorn::test::LogCapture cap;
    ax::NinePatchImageParser empty(nullptr, ax::Rect(0, 0, 4, 4), false);
    const ax::Rect insets = empty.parseCapInsets();
    EXPECT_FLOAT_EQ(insets.size.width, 0.0f);
    EXPECT_TRUE(cap.contains("an RGBA8 image is required"));
}

} // namespace
