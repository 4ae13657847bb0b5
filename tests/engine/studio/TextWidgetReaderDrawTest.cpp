#include "engine/2d/Sprite.h"
#include "engine/base/AffineTransform.h"
#include "engine/fonts/Label.h"
#include "engine/studio/TextBMFontReader.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/TextAtlas.h"
#include "engine/ui/TextBMFont.h"
#include "engine/ui/TextField.h"
#include "tests/engine/studio/ReaderDrawSupport.h"
#include "tests/support/Command.h"
#include "tests/support/Flatc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using vorn::test::describe;
using vorn::test::near;
using vorn::test::pixelAt;

constexpr const char* kDrawFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Common options that put a widget's lower left corner on the window's.
constexpr const char* kDrawAtOrigin = R"("nodeOptions": {"position": {"x": 0, "y": 0}, )"
                                      R"("scale": {"x": 1, "y": 1}, "anchorPoint": {"x": 0, "y": 0}})";

// What the text and check widgets of layout files draw.
class TextWidgetReaderDrawTest : public vorn::test::ReaderDrawTest
{
protected:
    // ImageMagick's RGBA bytes of what `arguments` make, `width` x `height`.
    std::vector<uint8_t> magickPixels(const std::string& arguments, int width, int height)
    {
        const std::string out = _dir.file("reference" + std::to_string(_files++) + ".rgba");
        const auto made = vorn::test::runCommand("convert " + arguments + " -depth 8 rgba:" + out + " 2>&1");
        EXPECT_EQ(made.status, 0) << made.output;
        const std::string bytes = vorn::test::TempDir::read(out);
        EXPECT_EQ(bytes.size(), size_t(width) * height * 4);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }
};

TEST_F(TextWidgetReaderDrawTest, CheckBoxShowsItsFiveImagesInItsFiveStates)
{
    // Five Adwaita icons of 32 x 32 with transparent parts, so a cross shows over its background.
    const std::string icons = "/usr/share/icons/Adwaita/32x32/";
    const std::string back = icons + "devices/drive-harddisk.png";
    const std::string backSelected = icons + "places/folder.png";
    const std::string cross = icons + "devices/printer.png";
    const std::string backDisabled = icons + "devices/computer.png";
    const std::string crossDisabled = icons + "devices/media-optical.png";
    auto reference = [](const std::string& path)
    { return R"({"path": ")" + path + R"(", "plistFile": "", "resourceType": 0})"; };
    auto* box = dynamic_cast<ax::ui::CheckBox*>(
        loadLayout("CheckBox", "axstudio.fbs.CheckBoxOptions",
                   R"({"backGroundBoxData": )" + reference(back) + R"(, "backGroundBoxSelectedData": )" +
                       reference(backSelected) + R"(, "frontCrossData": )" + reference(cross) +
                       R"(, "backGroundBoxDisabledData": )" + reference(backDisabled) +
                       R"(, "frontCrossDisabledData": )" + reference(crossDisabled) +
                       R"(, "selectedState": false, )" + kDrawAtOrigin + "}"));
    ASSERT_NE(box, nullptr);
    box->retain();

    struct Row
    {
        const char* state;
        bool selected;
        bool enabled;
        bool highlighted;
        std::vector<std::string> layers;
    };
    const Row rows[] = {
        {"normal", false, true, false, {back}},
        {"selected", true, true, false, {back, cross}},
        {"pressed", false, true, true, {backSelected}},
        {"disabled", false, false, false, {backDisabled}},
        {"disabled and selected", true, false, false, {backDisabled, crossDisabled}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.state);
        // The selection first: the state change then shows the cross of that state.
        box->setEnabled(true);
        box->setHighlighted(false);
        box->setSelected(row.selected);
        box->setEnabled(row.enabled);
        box->setHighlighted(row.highlighted);
        const std::vector<uint8_t> pixels = draw(box);
        ASSERT_FALSE(pixels.empty());
        // The same layers over black by ImageMagick.
        std::string layers = "-size 32x32 xc:black";
        for (const std::string& layer : row.layers)
            layers += " " + layer + " -composite";
        const std::vector<uint8_t> expected = magickPixels(layers, 32, 32);
        ASSERT_EQ(expected.size(), size_t(32 * 32 * 4));
        // Alpha is premultiplied at load and blended by the software renderer: a step or two
        // apart from ImageMagick's rounding, per layer.
        int mismatches = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
            {
                const ax::Color4B want = pixelAt(expected.data(), 32, x, y);
                const ax::Color4B got = pixelAt(pixels.data(), kWindowSize, x, kWindowSize - 32 + y);
                if (!near(ax::Color4B(got.r, got.g, got.b, 255), ax::Color4B(want.r, want.g, want.b, 255),
                          4) &&
                    mismatches++ < 3)
                    ADD_FAILURE() << x << "," << y << ": " << describe(got) << " against " << describe(want);
            }
        EXPECT_EQ(mismatches, 0);
    }
    box->release();
}

TEST_F(TextWidgetReaderDrawTest, AtlasTextDrawsItsCellsInTextOrder)
{
    // Ten cells of 16 x 32 in ten colours, "0" to "9" from left to right, by ImageMagick.
    const char* const colours[] = {"red",     "lime",  "blue",   "yellow", "cyan",
                                   "magenta", "white", "orange", "purple", "gray"};
    std::string cells;
    for (const char* colour : colours)
        cells += std::string(" -size 16x32 xc:") + colour;
    const std::string map = _dir.file("digits.png");
    const auto made = vorn::test::runCommand("convert" + cells + " +append " + map + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::vector<uint8_t> swatches = magickPixels(cells + " +append", 160, 32);
    ASSERT_EQ(swatches.size(), size_t(160 * 32 * 4));

    ax::Node* atlas = loadLayout("TextAtlas", "axstudio.fbs.TextAtlasOptions",
                                 R"({"charMapFileData": {"path": ")" + map +
                                     R"("}, "stringValue": "3021", "startCharMap": "0", "itemWidth": 16,
                                       "itemHeight": 32, )" +
                                     kDrawAtOrigin + "}");
    ASSERT_NE(atlas, nullptr);
    const std::vector<uint8_t> pixels = draw(atlas);
    ASSERT_FALSE(pixels.empty());
    const int digits[] = {3, 0, 2, 1};
    for (int i = 0; i < 4; ++i)
    {
        const ax::Color4B want = pixelAt(swatches.data(), 160, digits[i] * 16 + 8, 16);
        // Inside each cell, away from its edges, where filtering could mix in a neighbour.
        for (const auto& [dx, row] : {std::pair{3, 36}, std::pair{8, 48}, std::pair{12, 60}})
        {
            const ax::Color4B got = pixelAt(pixels.data(), kWindowSize, i * 16 + dx, row);
            EXPECT_TRUE(near(got, want, 2)) << "cell " << i << " at " << dx << "," << row << ": "
                                            << describe(got) << " against " << describe(want);
        }
    }
    // Above the one row of cells the window stays clear.
    EXPECT_TRUE(near(pixelAt(pixels.data(), kWindowSize, 30, 10), ax::Color4B(0, 0, 0, 255), 2));
}

TEST_F(TextWidgetReaderDrawTest, BitmapFontTextDrawsItsGlyphsAndKeepsItsFontOverBadFiles)
{
    // A .fnt and its page from DejaVuSans by msdf-bmfont-xml, the npm package the fonts' own
    // tests use; one glyph.
    const std::string repo = (std::filesystem::path(VORN_FIXTURES_DIR) / ".." / "..").lexically_normal();
    const std::string cli = repo + "/build/npm/node_modules/msdf-bmfont-xml/cli.js";
    ASSERT_TRUE(std::filesystem::exists(cli)) << "run scripts/install-deps";
    _dir.write("charset.txt", "H");
    std::filesystem::copy_file(kDrawFont, _dir.file("DejaVuSans.ttf"));
    // The tool's own libstdc++ cannot load a driver the sanitizer run preloads.
    const auto made = vorn::test::runCommand("cd " + vorn::test::shellQuote(_dir.path()) +
                                             " && env -u LD_PRELOAD node " + vorn::test::shellQuote(cli) +
                                             " -f txt -s 32 -m 128,128 -i charset.txt DejaVuSans.ttf 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string font = _dir.file("DejaVuSans.fnt");
    ASSERT_TRUE(std::filesystem::exists(font)) << made.output;
    const std::string garbled = _dir.write("garbled.fnt", "info nothing here\n");

    auto options = [&](const std::string& fnt)
    {
        return R"({"fileNameData": {"path": ")" + fnt + R"("}, "text": "H", )" + std::string(kDrawAtOrigin) +
               "}";
    };
    auto* shown = dynamic_cast<ax::ui::TextBMFont*>(
        loadLayout("TextBMFont", "axstudio.fbs.TextBMFontOptions", options(font)));
    ASSERT_NE(shown, nullptr);
    const std::vector<uint8_t> pixels = draw(shown);
    ASSERT_FALSE(pixels.empty());
    auto* renderer = dynamic_cast<ax::Label*>(shown->getVirtualRenderer());
    ASSERT_NE(renderer, nullptr);
    ax::Sprite* letter = renderer->getLetter(0);
    ASSERT_NE(letter, nullptr);
    const ax::Rect texels = letter->getTextureRect();
    ASSERT_GT(texels.size.width, 4);
    ASSERT_GT(texels.size.height, 4);
    // Where the glyph landed, in window pixels with rows from the bottom.
    const ax::Rect placed = ax::RectApplyAffineTransform(ax::Rect(ax::Vec2(0, 0), letter->getContentSize()),
                                                         letter->getNodeToWorldAffineTransform());

    // The page by ImageMagick, over black as the window shows it.
    const std::string page = _dir.file("DejaVuSans.png");
    ASSERT_TRUE(std::filesystem::exists(page));
    const std::vector<uint8_t> reference =
        magickPixels("-size 128x128 xc:black " + page + " -composite", 128, 128);
    ASSERT_EQ(reference.size(), size_t(128 * 128 * 4));
    // The glyph's inner texels against the window's pixels under them; the edges may filter.
    int compared = 0;
    int lit = 0;
    for (int v = 1; v + 1 < int(texels.size.height); ++v)
        for (int u = 1; u + 1 < int(texels.size.width); ++u)
        {
            const int column = int(std::lround(placed.origin.x)) + u;
            const int row = kWindowSize - int(std::lround(placed.origin.y + placed.size.height)) + v;
            if (column < 0 || column >= kWindowSize || row < 0 || row >= kWindowSize)
                continue;
            const ax::Color4B want =
                pixelAt(reference.data(), 128, int(texels.origin.x) + u, int(texels.origin.y) + v);
            const ax::Color4B got = pixelAt(pixels.data(), kWindowSize, column, row);
            ++compared;
            lit += (want.r | want.g | want.b) != 0;
            EXPECT_TRUE(
                near(ax::Color4B(got.r, got.g, got.b, 255), ax::Color4B(want.r, want.g, want.b, 255), 3))
                << u << "," << v << ": " << describe(got) << " against " << describe(want);
        }
    EXPECT_GT(compared, 16);
    EXPECT_GT(lit, 0);

    // A missing or garbled file, applied to a label that has the font, leaves that font: the
    // same glyph again.
    for (const std::string& bad : {garbled, _dir.file("nothere.fnt")})
    {
        SCOPED_TRACE(bad);
        std::string error;
        const std::string table = vorn::test::flatcBinary(
            _dir, "options" + std::to_string(_files++), options(bad),
            "include \"LayoutFile.fbs\";\nroot_type axstudio.fbs.TextBMFontOptions;\n", error);
        ASSERT_FALSE(table.empty()) << error;
        const std::string bytes = vorn::test::TempDir::read(table);
        auto* kept = ax::ui::TextBMFont::create("", font);
        ASSERT_NE(kept, nullptr);
        axstudio::TextBMFontReader::getInstance()->applyOptions(
            kept, flatbuffers::GetRoot<flatbuffers::Table>(bytes.data()));
        EXPECT_EQ(kept->getRenderFile().file, font);
        EXPECT_EQ(kept->getString(), "H");
        EXPECT_EQ(draw(kept), pixels);
    }
}

TEST_F(TextWidgetReaderDrawTest, LayoutTextFieldBreaksLinesWithoutSpaces)
{
    // "AB C" fits the width: broken at any letter, "C" stays on the first line; broken at
    // spaces only, its word would start the second.
    for (const char* customSize : {"false", "true"})
    {
        SCOPED_TRACE(customSize);
        auto* field = dynamic_cast<ax::ui::TextField*>(loadLayout(
            "TextField", "axstudio.fbs.TextFieldOptions",
            std::string(R"({"fontResource": {"path": ")") + kDrawFont +
                R"("}, "fontSize": 12, "text": "AB CDEFGHIJKLMNOP", "isCustomSize": )" + customSize +
                R"(, "nodeOptions": {"size": {"x": 40, "y": 60}, "scale": {"x": 1, "y": 1}}})"));
        ASSERT_NE(field, nullptr);
        draw(field);
        auto* renderer = dynamic_cast<ax::Label*>(field->getVirtualRenderer());
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(renderer->getDimensions(), ax::Size(40, 60));
        EXPECT_EQ(field->getContentSize(), ax::Size(40, 60));
        EXPECT_GT(renderer->getStringNumLines(), 2);
        ax::Sprite* first = renderer->getLetter(0);
        ax::Sprite* c = renderer->getLetter(3);
        ASSERT_NE(first, nullptr);
        ASSERT_NE(c, nullptr);
        EXPECT_FLOAT_EQ(c->getPositionY(), first->getPositionY());
        EXPECT_GT(c->getPositionX(), first->getPositionX());
    }
}

} // namespace
