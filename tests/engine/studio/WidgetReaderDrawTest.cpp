#include "engine/base/Data.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/LayoutReader.h"
#include "engine/studio/ListViewReader.h"
#include "engine/studio/PageViewReader.h"
#include "engine/studio/ScrollViewReader.h"
#include "engine/studio/StudioSingletons.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "engine/ui/PageView.h"
#include "engine/ui/ScrollView.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/Flatc.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using vorn::test::describe;
using vorn::test::near;
using vorn::test::pixelAt;

// An Adwaita icon whose corners are opaque, for the scale-9 corners.
constexpr const char* kNineImage = "/usr/share/icons/Adwaita/32x32/devices/printer.png";

// What the studio's readers draw, over the black clear colour of a 64 x 64 window.
class WidgetReaderDrawTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        _director->setClearColor(ax::Color4F(0, 0, 0, 1));
    }
    void TearDown() override
    {
        axstudio::destroyStudioSingletons();
        DirectorGLFixture::TearDown();
    }

    // A flatc-made layout file whose root is `className` with `optionsJson` as its `table`.
    ax::Node* loadLayout(const std::string& className, const std::string& table,
                         const std::string& optionsJson)
    {
        std::string error;
        const std::string binary =
            vorn::test::flatcBinary(_dir, "layout" + std::to_string(_files++),
                                    R"({"version": "10.0.3000.0", "nodeTree": {"classname": ")" + className +
                                        R"(", "options": {"data": )" + optionsJson + "}}}",
                                    vorn::test::layoutTreeSchema({table}), error);
        EXPECT_FALSE(binary.empty()) << error;
        const std::string bytes = vorn::test::TempDir::read(binary);
        ax::Data data;
        data.copy(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<ssize_t>(bytes.size()));
        return ax::CSLoader::createNode(data);
    }

    // One frame with only `node` in the scene; the window's pixels, rows top first.
    std::vector<uint8_t> draw(ax::Node* node)
    {
        _scene->removeAllChildren();
        _scene->addChild(node);
        frame();
        std::vector<uint8_t> pixels = windowPixels();
        EXPECT_EQ(pixels.size(), size_t(kWindowSize) * kWindowSize * 4);
        return pixels;
    }

    // An ImageMagick image of one colour.
    std::string solid(const std::string& name, const std::string& size, const std::string& colour)
    {
        const std::string path = _dir.file(name);
        const auto made =
            vorn::test::runCommand("convert -size " + size + " xc:" + colour + " " + path + " 2>&1");
        EXPECT_EQ(made.status, 0) << made.output;
        return path;
    }

    int _files = 0;
};

TEST_F(WidgetReaderDrawTest, JsonPanelsShowTheirClassDefaultColour)
{
    struct Row
    {
        // Made in the loop: a frame drains the autorelease pool.
        std::function<ax::ui::Layout*()> make;
        axstudio::WidgetReader* reader;
        ax::Color3B colour;
    };
    const Row rows[] = {
        {[] { return ax::ui::Layout::create(); }, axstudio::LayoutReader::getInstance(), {150, 200, 255}},
        {[] { return ax::ui::PageView::create(); }, axstudio::PageViewReader::getInstance(), {150, 150, 100}},
        {[] { return ax::ui::ListView::create(); }, axstudio::ListViewReader::getInstance(), {150, 150, 255}},
        {[] { return ax::ui::ScrollView::create(); },
         axstudio::ScrollViewReader::getInstance(),
         {255, 150, 100}},
    };
    rapidjson::Document document;
    document.Parse(R"({"width": 64, "height": 64})");
    for (const Row& row : rows)
    {
        ax::ui::Layout* widget = row.make();
        SCOPED_TRACE(widget->getDescription());
        row.reader->applyJsonOptions(widget, document);
        widget->setAnchorPoint(ax::Vec2(0, 0));
        const std::vector<uint8_t> pixels = draw(widget);
        ASSERT_FALSE(pixels.empty());
        // Opacity 100 over black: colour x 100 / 255; the software renderer rounds a step or
        // two apart.
        const ax::Color4B expected(row.colour.r * 100 / 255, row.colour.g * 100 / 255,
                                   row.colour.b * 100 / 255, 255);
        for (const auto& [x, y] : {std::pair{32, 32}, std::pair{3, 3}, std::pair{60, 60}})
        {
            const ax::Color4B actual = pixelAt(pixels.data(), kWindowSize, x, y);
            EXPECT_TRUE(near(ax::Color4B(actual.r, actual.g, actual.b, 255), expected, 2))
                << x << "," << y << ": " << describe(actual) << " against " << describe(expected);
        }
    }
}

TEST_F(WidgetReaderDrawTest, ScaleNineBackgroundKeepsTheImageCorners)
{
    ax::ui::Layout* panel = dynamic_cast<ax::ui::Layout*>(
        loadLayout("Layout", "axstudio.fbs.LayoutOptions",
                   std::string(R"({"backGroundImageData": {"path": ")") + kNineImage +
                       R"("}, "backGroundScale9Enabled": true, "capInsets": {"x": 8, "y": 8, "width": 16,
                       "height": 16}, "scale9Size": {"x": 64, "y": 64}})"));
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->getContentSize(), ax::Size(64, 64));
    const std::vector<uint8_t> pixels = draw(panel);
    ASSERT_FALSE(pixels.empty());

    // Each 8 x 8 corner of the icon, cut by ImageMagick, stands in the same window corner.
    struct Corner
    {
        const char* crop;
        int windowX;
        int windowY;
    };
    const Corner corners[] = {
        {"8x8+0+0", 0, 0}, {"8x8+24+0", 56, 0}, {"8x8+0+24", 0, 56}, {"8x8+24+24", 56, 56}};
    for (const Corner& corner : corners)
    {
        SCOPED_TRACE(corner.crop);
        const std::string raw = _dir.file(std::string("corner") + std::to_string(corner.windowX) + "_" +
                                          std::to_string(corner.windowY) + ".rgba");
        const auto cut = vorn::test::runCommand(std::string("convert ") + kNineImage + " -crop " +
                                                corner.crop + " +repage -depth 8 rgba:" + raw + " 2>&1");
        ASSERT_EQ(cut.status, 0) << cut.output;
        const std::string crop = vorn::test::TempDir::read(raw);
        ASSERT_EQ(crop.size(), 8u * 8u * 4u);
        int mismatches = 0;
        for (int y = 0; y < 8; ++y)
        {
            for (int x = 0; x < 8; ++x)
            {
                const auto* p = reinterpret_cast<const uint8_t*>(crop.data()) + (y * 8 + x) * 4;
                // Blended over black.
                const ax::Color4B expected(p[0] * p[3] / 255, p[1] * p[3] / 255, p[2] * p[3] / 255, 255);
                const ax::Color4B actual =
                    pixelAt(pixels.data(), kWindowSize, corner.windowX + x, corner.windowY + y);
                // A step or two of rounding in the software renderer's blend.
                if (!near(ax::Color4B(actual.r, actual.g, actual.b, 255), expected, 3))
                {
                    if (++mismatches <= 3)
                        ADD_FAILURE()
                            << x << "," << y << ": " << describe(actual) << " against " << describe(expected);
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(WidgetReaderDrawTest, LoadingBarFillsItsPercentFromItsSide)
{
    const std::string texture = solid("bar.png", "50x10", "red");
    for (int direction : {0, 1})
    {
        SCOPED_TRACE(direction);
        // The table's 80 percent.
        auto* bar = loadLayout("LoadingBar", "axstudio.fbs.LoadingBarOptions",
                               R"({"textureData": {"path": ")" + texture + R"("}, "direction": )" +
                                   std::to_string(direction) + "}");
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->getContentSize(), ax::Size(50, 10));
        const std::vector<uint8_t> pixels = draw(bar);
        ASSERT_FALSE(pixels.empty());
        // The bar stands in the bottom rows: 40 of its 50 columns are red.
        const int row = kWindowSize - 5;
        const int filledFrom = direction == 0 ? 0 : 10;
        for (int x = 0; x < 50; ++x)
        {
            // One column either side of each edge may be blended.
            if (x == filledFrom - 1 || x == filledFrom || x == filledFrom + 39 || x == filledFrom + 40)
                continue;
            const bool filled = x >= filledFrom && x < filledFrom + 40;
            const ax::Color4B actual = pixelAt(pixels.data(), kWindowSize, x, row);
            EXPECT_TRUE(near(actual, filled ? ax::Color4B(255, 0, 0, 255) : ax::Color4B(0, 0, 0, 255), 2))
                << x << ": " << describe(actual);
        }
    }
}

TEST_F(WidgetReaderDrawTest, SliderBallStandsAtItsPercentOfTheBar)
{
    const std::string bar = solid("slider-bar.png", "60x4", "blue");
    const std::string ball = solid("slider-ball.png", "6x6", "lime");
    auto* slider =
        loadLayout("Slider", "axstudio.fbs.SliderOptions",
                   R"({"barFileNameData": {"path": ")" + bar + R"("}, "ballNormalData": {"path": ")" + ball +
                       R"("}, "percent": 25, "nodeOptions": {"position": {"x": 2, "y": 20},
                                  "size": {"x": 60, "y": 4}}})");
    ASSERT_NE(slider, nullptr);
    const std::vector<uint8_t> pixels = draw(slider);
    ASSERT_FALSE(pixels.empty());
    // The ball's columns: centred at 2 + 25 % of 60.
    int first = -1;
    int last = -1;
    for (int x = 0; x < kWindowSize; ++x)
    {
        for (int y = 0; y < kWindowSize; ++y)
        {
            const ax::Color4B c = pixelAt(pixels.data(), kWindowSize, x, y);
            if (c.g > 200 && c.r < 50 && c.b < 50)
            {
                if (first < 0)
                    first = x;
                last = x;
            }
        }
    }
    ASSERT_GE(first, 0) << "no ball drawn";
    // Pixel centres: a 6-pixel ball centred at 17 covers columns 14 to 19.
    EXPECT_NEAR((first + last + 1) / 2.0, 17.0, 1.0) << first << ".." << last;
}

} // namespace
