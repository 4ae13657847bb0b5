/*
 * Draws widgets filled in by the studio readers and compares the pixels of the frame with values
 * worked out from the input. A widget comes from loadLayout, or is created fresh and given its
 * options through applyJsonOptions or applyBinaryOptions; draw() then returns the pixels, and
 * pixelAt picks one by column and by row counted from the top. ImageMagick supplies the plain test
 * images and the reference corners, so the expected colours do not depend on the engine's own
 * image code. The last test compares no pixels: it runs itself again in a child process and checks
 * that extreme numbers load and draw to the end.
 */
#include "engine/base/Data.h"
#include "engine/base/JsonReader.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/ImageViewReader.h"
#include "engine/studio/LayoutReader.h"
#include "engine/studio/ListViewReader.h"
#include "engine/studio/LoadingBarReader.h"
#include "engine/studio/PageViewReader.h"
#include "engine/studio/ScrollViewReader.h"
#include "engine/studio/SliderReader.h"
#include "engine/studio/StudioSingletons.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "engine/ui/LoadingBar.h"
#include "engine/ui/PageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Slider.h"
#include "tests/engine/studio/ReaderDrawSupport.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/Flatc.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>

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

// What the studio's readers draw.
class WidgetReaderDrawTest : public vorn::test::ReaderDrawTest
{
protected:
    // An ImageMagick image of one colour.
    std::string solid(const std::string& name, const std::string& size, const std::string& colour)
    {
        // ImageMagick picks the file format from the extension of `name`, and xc: fills a canvas
        // of the given size with the colour. The path is returned even if the command fails; the
        // failure is recorded, but the calling test goes on.
        const std::string path = _dir.file(name);
        const auto made =
            vorn::test::runCommand("convert -size " + size + " xc:" + colour + " " + path + " 2>&1");
        EXPECT_EQ(made.status, 0) << made.output;
        return path;
    }
};

TEST_F(WidgetReaderDrawTest, JsonPanelsShowTheirClassDefaultColour)
{
    struct Row
    {
        // Made in the loop: a frame drains the autorelease pool.
        std::function<ax::ui::Layout*()> make;
        // The reader is a shared instance the row does not own, and it has to match the class that
        // `make` returns.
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
    // The object gives a size and nothing else, so the colour and the opacity seen in the frame
    // have to come from the reader's defaults. All rows read this one document.
    ax::JsonDocument document;
    document.Parse(R"({"width": 64, "height": 64})");
    for (const Row& row : rows)
    {
        ax::ui::Layout* widget = row.make();
        SCOPED_TRACE(widget->getDescription());
        row.reader->applyJsonOptions(widget, document);
        // Set after the options so that it has the last word. With the anchor in the corner the 64
        // x 64 panel covers all the sample points; a centred anchor would move it by 32 pixels
        // each way.
        widget->setAnchorPoint(ax::Vec2(0, 0));
        const std::vector<uint8_t> pixels = draw(widget);
        ASSERT_FALSE(pixels.empty());
        // Opacity 100 over black: colour x 100 / 255; the software renderer rounds a step or
        // two apart.
        const ax::Color4B expected(row.colour.r * 100 / 255, row.colour.g * 100 / 255,
                                   row.colour.b * 100 / 255, 255);
        // One point in the middle and two near opposite corners show that the fill reaches across
        // the panel. For the plain Layout, 150, 200 and 255 become 58, 78 and 100.
        for (const auto& [x, y] : {std::pair{32, 32}, std::pair{3, 3}, std::pair{60, 60}})
        {
            const ax::Color4B actual = pixelAt(pixels.data(), kWindowSize, x, y);
            // The alpha read back is replaced by 255 on purpose, so that only the three colour
            // channels are compared.
            EXPECT_TRUE(near(ax::Color4B(actual.r, actual.g, actual.b, 255), expected, 2))
                << x << "," << y << ": " << describe(actual) << " against " << describe(expected);
        }
    }
}

TEST_F(WidgetReaderDrawTest, ScaleNineBackgroundKeepsTheImageCorners)
{
    // The inset starts at 8 and is 16 wide, which leaves 32 - 8 - 16 = 8 pixels for the far edge
    // as well. Stretched to 64, the middle grows from 16 to 48 while the four 8 x 8 corners keep
    // their size. The x and y of scale9Size are a width and a height.
    ax::ui::Layout* panel = dynamic_cast<ax::ui::Layout*>(
        loadLayout("Layout", "axstudio.fbs.LayoutOptions",
                   std::string(R"({"backGroundImageData": {"path": ")") + kNineImage +
                       R"("}, "backGroundScale9Enabled": true, "capInsets": {"x": 8, "y": 8, "width": 16,
                       "height": 16}, "scale9Size": {"x": 64, "y": 64}})"));
    ASSERT_NE(panel, nullptr);
    // The window positions of the corners below hold only for a panel of exactly this size.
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
    // A crop reads as width x height + left + top. The far corner starts at 32 - 8 = 24 in the
    // icon and at 64 - 8 = 56 in the window.
    const Corner corners[] = {
        {"8x8+0+0", 0, 0}, {"8x8+24+0", 56, 0}, {"8x8+0+24", 0, 56}, {"8x8+24+24", 56, 56}};
    for (const Corner& corner : corners)
    {
        SCOPED_TRACE(corner.crop);
        // The window position is part of the name, so each corner gets its own file.
        const std::string raw = _dir.file(std::string("corner") + std::to_string(corner.windowX) + "_" +
                                          std::to_string(corner.windowY) + ".rgba");
        // The rgba: output is bare pixel data without a header, four bytes a pixel at depth 8, top
        // row first. +repage drops the offset that the crop would otherwise keep.
        const auto cut = vorn::test::runCommand(std::string("convert ") + kNineImage + " -crop " +
                                                corner.crop + " +repage -depth 8 rgba:" + raw + " 2>&1");
        ASSERT_EQ(cut.status, 0) << cut.output;
        const std::string crop = vorn::test::TempDir::read(raw);
        // The loops below index the data without further checks; the last byte they can reach is
        // (7 * 8 + 7) * 4 + 3 = 255.
        ASSERT_EQ(crop.size(), 8u * 8u * 4u);
        int mismatches = 0;
        for (int y = 0; y < 8; ++y)
        {
            for (int x = 0; x < 8; ++x)
            {
                // Rows are 8 pixels long, so column 1 of row 2 starts at byte (2 * 8 + 1) * 4 =
                // 68.
                const auto* p = reinterpret_cast<const uint8_t*>(crop.data()) + (y * 8 + x) * 4;
                // Blended over black.
                const ax::Color4B expected(p[0] * p[3] / 255, p[1] * p[3] / 255, p[2] * p[3] / 255, 255);
                const ax::Color4B actual =
                    pixelAt(pixels.data(), kWindowSize, corner.windowX + x, corner.windowY + y);
                // A step or two of rounding in the software renderer's blend.
                if (!near(ax::Color4B(actual.r, actual.g, actual.b, 255), expected, 3))
                {
                    // Only the first three differing pixels of a corner are printed, to keep a
                    // failure readable; the count goes on and is checked after the loops.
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
    // The bar takes its size from this image, so the 50 columns here are the ones counted below.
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
        // Direction 0 fills from the left, columns 0 to 39; direction 1 fills from the right,
        // columns 10 to 49.
        const int filledFrom = direction == 0 ? 0 : 10;
        // The empty columns are checked for black as well, so a bar filled from the wrong side
        // fails. Columns 0, 39 and 40 are left out for direction 0, and 9, 10 and 49 for direction
        // 1.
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
    // In ImageMagick "lime" is full green (0, 255, 0), while "green" is only half as bright and
    // would miss the threshold of 200 used below.
    const std::string ball = solid("slider-ball.png", "6x6", "lime");
    // The ball's centre is expected at 2 + 60 * 25 / 100 = 17, so a change to the position, the
    // width or the percent has to be carried into the final check.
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
            // The limits on red and blue keep out the blue bar behind the ball, and leave some
            // room for rounding in the blend.
            if (c.g > 200 && c.r < 50 && c.b < 50)
            {
                // Columns are visited from left to right, so `first` is set once and `last` keeps
                // moving. For columns 14 to 19 the middle is (14 + 19 + 1) / 2 = 17, where the
                // added 1 accounts for the width of the last pixel.
                if (first < 0)
                    first = x;
                last = x;
            }
        }
    }
    // -1 means that no column matched; the middle worked out from it would say nothing about the
    // ball.
    ASSERT_GE(first, 0) << "no ball drawn";
    // Pixel centres: a 6-pixel ball centred at 17 covers columns 14 to 19.
    EXPECT_NEAR((first + last + 1) / 2.0, 17.0, 1.0) << first << ".." << last;
}

TEST_F(WidgetReaderDrawTest, HostileValuesLoadAndDrawWithoutHarm)
{
    // In a child whose address space is capped: a size taken from the data that made the
    // engine allocate would fail there at once.
    if (std::getenv("VORN_WIDGET_DRAW_CHILD") == nullptr)
    {
        // The parent starts the same test again with the variable set, which sends the child past
        // this block and stops it from starting another.
        const auto child = vorn::test::runSelf("VORN_WIDGET_DRAW_CHILD=1",
                                               "WidgetReaderDrawTest.HostileValuesLoadAndDrawWithoutHarm");
        EXPECT_EQ(child.status, 0) << child.output;
        // A status of 0 alone is not enough: a test filter that matches nothing also ends with
        // success. The summary line proves that one test ran.
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
        return;
    }
    const std::string image = solid("hostile.png", "8x8", "red");
    // 512 << 20 bytes is 512 MiB. The cap comes after the fixture has started up and before the
    // first load, so all the loads and draws below run under it.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(512) << 20));
    const std::string file = R"({"path": ")" + image + R"("})";
    // A piece without its outer braces, to which each row adds its own members. The flatbuffers
    // JSON parser takes bare inf and nan, words that standard JSON does not have.
    const std::string huge =
        R"("nodeOptions": {"size": {"x": inf, "y": nan}, "position": {"x": -inf, "y": 1e38},
        "scale": {"x": nan, "y": 1e30}})";
    const std::string rect = R"({"x": nan, "y": -inf, "width": 1e38, "height": -1e38})";
    struct Row
    {
        const char* className;
        const char* table;
        std::string json;
    };
    // The whole numbers sit at the two ends of a 32-bit int, 2147483647 and -2147483648, where
    // negating the lower one or adding to the upper one no longer fits. The floats are infinite,
    // not a number, or so large that a product of two overflows.
    const Row rows[] = {
        {"Layout", "axstudio.fbs.LayoutOptions",
         "{" + huge + R"(, "backGroundImageData": )" + file +
             R"(, "backGroundScale9Enabled": true, "capInsets": )" + rect +
             R"(, "scale9Size": {"x": nan, "y": inf}, "colorType": 2147483647, "clipEnabled": true,
             "colorVector": {"x": nan, "y": inf}})"},
        {"Layout", "axstudio.fbs.LayoutOptions", "{" + huge + R"(, "colorType": 2, "clipEnabled": true})"},
        {"ScrollView", "axstudio.fbs.ScrollViewOptions",
         "{" + huge + R"(, "innerSize": {"x": inf, "y": -inf}, "direction": -2147483648,
             "scrollbarAutoHideTime": nan, "colorType": 1})"},
        {"ListView", "axstudio.fbs.ListViewOptions",
         "{" + huge +
             R"(, "itemMargin": -2147483648, "directionType": "Vertical", "horizontalType": "Align_Right"})"},
        {"PageView", "axstudio.fbs.LayoutOptions", "{" + huge + R"(, "colorType": -5})"},
        {"ImageView", "axstudio.fbs.ImageViewOptions",
         "{" + huge + R"(, "fileNameData": )" + file + R"(, "scale9Enabled": true, "capInsets": )" + rect +
             R"(, "scale9Size": {"x": 1e38, "y": nan}})"},
        {"LoadingBar", "axstudio.fbs.LoadingBarOptions",
         "{" + huge + R"(, "textureData": )" + file +
             R"(, "percent": -2147483648, "direction": 2147483647})"},
        {"Slider", "axstudio.fbs.SliderOptions",
         "{" + huge + R"(, "barFileNameData": )" + file + R"(, "ballNormalData": )" + file +
             R"(, "progressBarData": )" + file + R"(, "percent": 2147483647})"},
    };
    for (const Row& row : rows)
    {
        // Several rows share a class name, so the options themselves identify a failing row.
        SCOPED_TRACE(row.json);
        ax::Node* node = loadLayout(row.className, row.table, row.json);
        ASSERT_NE(node, nullptr);
        // The pixels are ignored: coming back from the call is the whole check.
        draw(node);
    }

    // The JSON-era forms with numbers past every range.
    ax::JsonDocument document;
    // 1e300 fits a double but is far above the float limit of about 3.4e38 and any int, so the
    // trouble begins only when a reader narrows it. A number too large for a double would already
    // fail in the parser.
    document.Parse(R"({"width": 1e300, "height": -1e300, "innerWidth": 1e300, "innerHeight": -1e300,
        "direction": 1e300, "gravity": -1e300, "itemMargin": 1e300, "scale9Enable": true,
        "backGroundScale9Enable": true, "scale9Width": 1e300, "scale9Height": -1e300, "capInsetsX": 1e300,
        "capInsetsWidth": -1e300, "percent": 1e300, "length": 1e300, "layoutType": 1e300, "colorType": -1e300,
        "bgColorOpacity": 1e300, "vectorX": 1e300})");
    ASSERT_FALSE(document.HasParseError());
    struct JsonRow
    {
        std::function<ax::ui::Widget*()> make;
        axstudio::WidgetReader* reader;
    };
    // One list serves both the JSON pass and the binary pass. Widgets are made through a function
    // because they are autoreleased and would not outlive the frame drawn for an earlier row.
    const JsonRow jsonRows[] = {
        {[] { return ax::ui::Layout::create(); }, axstudio::LayoutReader::getInstance()},
        {[] { return ax::ui::ScrollView::create(); }, axstudio::ScrollViewReader::getInstance()},
        {[] { return ax::ui::ListView::create(); }, axstudio::ListViewReader::getInstance()},
        {[] { return ax::ui::PageView::create(); }, axstudio::PageViewReader::getInstance()},
        {[] { return ax::ui::ImageView::create(); }, axstudio::ImageViewReader::getInstance()},
        {[] { return ax::ui::LoadingBar::create(); }, axstudio::LoadingBarReader::getInstance()},
        {[] { return ax::ui::Slider::create(); }, axstudio::SliderReader::getInstance()},
    };
    for (const JsonRow& row : jsonRows)
    {
        ax::ui::Widget* widget = row.make();
        row.reader->applyJsonOptions(widget, document);
        draw(widget);
    }

    // Their binary twins with texts that no number holds.
    const std::string in =
        _dir.write("hostile.json",
                   R"({"width": 1, "height": 1, "innerWidth": 1, "innerHeight": 1, "direction": 1,
        "gravity": 1, "itemMargin": 1, "scale9Enable": 1, "backGroundScale9Enable": 1, "scale9Width": 1,
        "scale9Height": 1, "capInsetsX": 1, "capInsetsWidth": 1, "percent": 1, "length": 1, "layoutType": 1,
        "colorType": 1, "vectorX": 1, "opacity": 1, "colorR": 1})");
    // The ones in the source object stand in for the texts given by the --member options. Only the
    // two scale-9 switches are not named there and keep their 1.
    const std::string out = _dir.file("hostile.csb");
    // The texts cover several kinds of misfit: nan and inf, 1e39 above the float limit,
    // 99999999999 beyond 32 bits, and -1 and 9999 outside the 0 to 255 of an opacity or a colour.
    const auto written = vorn::test::runCommand(
        "python3 " + vorn::test::shellQuote(std::string(VORN_FIXTURES_DIR) + "/studio/axon_writer.py") + " " +
        in + " " + out +
        " --member width=6:nan --member height=6:-inf --member innerWidth=6:1e39 --member innerHeight=6:nan"
        " --member direction=6:-99999999999 --member gravity=6:99999999999 --member itemMargin=6:inf"
        " --member scale9Width=6:inf --member scale9Height=6:nan --member capInsetsX=6:nan"
        " --member capInsetsWidth=6:-1e39 --member percent=6:-99999999999 --member length=6:nan"
        " --member layoutType=6:77 --member colorType=6:-9 --member vectorX=6:nan --member opacity=6:-1"
        " --member colorR=6:9999 2>&1");
    // Stops here if the writer failed, before a missing or partial file reaches the loader.
    ASSERT_EQ(written.status, 0) << written.output;
    // Read once and kept outside the loop, so the bytes outlive each loader that is attached to
    // them.
    const std::string bytes = vorn::test::TempDir::read(out);
    for (const JsonRow& row : jsonRows)
    {
        // A new loader for each row keeps anything left from one reader away from the next. The
        // root node is asked for only after the buffer has been accepted.
        axstudio::AxonLoader loader;
        ASSERT_TRUE(loader.attachBuffer(bytes.data(), bytes.size()));
        ax::ui::Widget* widget = row.make();
        row.reader->applyBinaryOptions(widget, &loader, loader.getRootNode());
        draw(widget);
    }
}

} // namespace
