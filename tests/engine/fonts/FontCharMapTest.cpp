/*
 * Checks atlases cut from a fixed grid of cells in an image, reached through an image path, an
 * existing texture or a property list. The fixture writes its images and lists into a temporary
 * directory, FontAtlasCache builds the atlas, and expectGrid compares each cell with the position
 * its character code implies. Cache keys, texture references and refusals are checked along the
 * way. The limit on the number of cells is tested in a child process with a capped address space,
 * so an unchecked grid fails there instead of exhausting the main run.
 */
#include "engine/fonts/FontCharMap.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/Label.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "tests/engine/fonts/FontTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

namespace
{

using namespace vorn::test;

class FontCharMapTest : public FontGLFixture
{
protected:
    // Draws a checkerboard with ImageMagick's convert, whose error text is folded into the output
    // for the failure message. EXPECT is used because gtest's ASSERT macros cannot return from a
    // function with a result.
    std::string makeGrid(const std::string& name, int width, int height)
    {
        const std::string path = _dir.file(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const CommandResult made =
            runCommand("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                       " pattern:checkerboard " + shellQuote(path) + " 2>&1");
        EXPECT_EQ(made.status, 0) << made.output;
        return path;
    }

    // A property list written by Python's plistlib from a dictionary literal.
    std::string makePlist(const std::string& name, const std::string& dict)
    {
        const std::string path = _dir.file(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const CommandResult made =
            runPython(_dir, "import plistlib, sys\nplistlib.dump(" + dict + ", open(sys.argv[1], 'wb'))\n",
                      shellQuote(path));
        EXPECT_EQ(made.status, 0) << made.output;
        return path;
    }
};

// Expects cells of 16 x 32 numbered row by row from first. With 10 columns and first 48, code 58
// is row 1, column 0, hence U 0 and V 32. A failing ASSERT leaves only this helper; the calling
// test runs on.
void expectGrid(ax::FontAtlas* atlas, int columns, int rows, int first)
{
    ASSERT_NE(atlas, nullptr);
    // The exact count catches surplus letters, which the loop over the expected codes would not
    // notice.
    EXPECT_EQ(atlas->getLetterDefinitions().size(), static_cast<size_t>(columns * rows));
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
        {
            ax::FontLetterDefinition letter;
            ASSERT_TRUE(
                atlas->getLetterDefinitionForChar(static_cast<char32_t>(first + r * columns + c), letter));
            EXPECT_EQ(letter.U, 16.0f * c);
            EXPECT_EQ(letter.V, 32.0f * r);
            EXPECT_EQ(letter.width, 16.0f);
            EXPECT_EQ(letter.height, 32.0f);
            EXPECT_EQ(letter.offsetX, 0.0f);
            EXPECT_EQ(letter.offsetY, 0.0f);
            EXPECT_EQ(letter.xAdvance, 16);
            EXPECT_EQ(letter.pageIndex, 0);
            EXPECT_FALSE(letter.rotated);
        }
    EXPECT_FLOAT_EQ(atlas->getLineHeight(), 32.0f);
    EXPECT_NE(atlas->getTexture(0), nullptr);
}

TEST_F(FontCharMapTest, GridFromAnImageFile)
{
    // 160 / 16 gives 10 columns and 64 / 32 gives 2 rows, so the codes run from 48 to 67 and 68 is
    // the first one without a cell.
    const std::string grid = makeGrid("grid.png", 160, 64);
    ax::FontAtlas* atlas = ax::FontAtlasCache::getFontAtlasCharMap(grid, 16, 32, 48);
    expectGrid(atlas, 10, 2, 48);
    ax::FontLetterDefinition colon;
    ASSERT_TRUE(atlas->getLetterDefinitionForChar(58, colon));
    EXPECT_EQ(colon.U, 0.0f);
    EXPECT_EQ(colon.V, 32.0f);
    EXPECT_EQ(atlas->getLetterDefinitions().count(68), 0u);
    // The key holds cell size, first code and path, so the same image cut differently gets its own
    // atlas, while an equal request returns the same one.
    EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().count("16 32 48 " + grid));
    EXPECT_EQ(ax::FontAtlasCache::getFontAtlasCharMap(grid, 16, 32, 48), atlas);

    // A partial column is left out.
    expectGrid(ax::FontAtlasCache::getFontAtlasCharMap(makeGrid("wide.png", 170, 64), 16, 32, 48), 10, 2, 48);

    // Char maps render nothing, have no kernings and no paged form.
    EXPECT_FALSE(atlas->prepareLetterDefinitions(U"0123"));
    // A marker value: along with the null result the count must be left untouched, so callers have
    // to test the pointer first.
    int count = -7;
    EXPECT_EQ(atlas->getFont()->getHorizontalKernings(U"0123", count), nullptr);
    EXPECT_EQ(count, -7);
    EXPECT_EQ(atlas->getFont()->createFontAtlas(64, 64), nullptr);
    EXPECT_EQ(atlas->getFont()->getFontLineHeight(), 0);

    const size_t before = ax::FontAtlasCache::getAtlasMap().size();
    EXPECT_EQ(ax::FontAtlasCache::getFontAtlasCharMap(_dir.file("missing.png"), 16, 32, 48), nullptr);
    // A failed load must not leave an entry that later requests would find.
    EXPECT_EQ(ax::FontAtlasCache::getAtlasMap().size(), before);
}

TEST_F(FontCharMapTest, GridFromATextureThatTheFontDoesNotRetain)
{
    ax::Texture2D* texture = _director->getTextureCache()->addImage(makeGrid("grid.png", 160, 64));
    ASSERT_NE(texture, nullptr);
    // Taken as a baseline, since the texture cache already holds the image.
    const auto references = texture->getReferenceCount();
    ax::FontCharMap* font = ax::FontCharMap::create(texture, 16, 32, 48);
    ASSERT_NE(font, nullptr);
    // The font only borrows the texture, so whoever creates it has to keep the texture alive until
    // an atlas holds it.
    EXPECT_EQ(texture->getReferenceCount(), references);

    ax::FontAtlas* atlas = ax::FontAtlasCache::getFontAtlasCharMap(texture, 16, 32, 48);
    expectGrid(atlas, 10, 2, 48);
    EXPECT_EQ(atlas->getTexture(0), texture);
    EXPECT_EQ(texture->getReferenceCount(), references + 1); // the atlas holds its page
    const std::string key =
        fmt::format("name:{}_16_32_48", reinterpret_cast<uintptr_t>(texture->getBackendTexture()));
    EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().count(key)) << key;
    EXPECT_EQ(ax::FontAtlasCache::getFontAtlasCharMap(nullptr, 16, 32, 48), nullptr);
}

TEST_F(FontCharMapTest, PropertyListNamesTheImageBesideItself)
{
    makeGrid("maps/img/grid.png", 160, 64);
    // A file of the same name on the search paths must not be taken.
    makeGrid("img/grid.png", 32, 32);
    ax::FileUtils::getInstance()->addSearchPath(_dir.path(), true);
    const std::string plist =
        makePlist("maps/digits.plist", "{'textureFilename': 'img/grid.png', 'itemWidth': 16, 'itemHeight': "
                                       "32, 'firstChar': 48, 'extra': 'x'}");
    ax::FontAtlas* atlas = ax::FontAtlasCache::getFontAtlasCharMap(plist);
    expectGrid(atlas, 10, 2, 48);
    EXPECT_EQ(atlas->getTexture(0)->getPixelsWide(), 160);
    EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().count(plist));

    // Through the search paths, by a relative name: the key is the name as given.
    ax::FontAtlas* relative = ax::FontAtlasCache::getFontAtlasCharMap("maps/digits.plist");
    expectGrid(relative, 10, 2, 48);
    // The same list now sits in the cache under two names, because the key is not resolved to a
    // full path.
    EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().count("maps/digits.plist"));

    const std::string noFirst = makePlist(
        "maps/nofirst.plist", "{'textureFilename': 'img/grid.png', 'itemWidth': 16, 'itemHeight': 32}");
    // Without firstChar numbering starts at 0, so the codes are 0 to 19.
    expectGrid(ax::FontAtlasCache::getFontAtlasCharMap(noFirst), 10, 2, 0);

    const std::string noWidth =
        makePlist("maps/nowidth.plist", "{'textureFilename': 'img/grid.png', 'itemHeight': 32}");
    // A missing cell width gives no cells to cut, yet the atlas and its page are still made; a
    // missing image, below, gives no atlas at all.
    ax::FontAtlas* empty = ax::FontAtlasCache::getFontAtlasCharMap(noWidth);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->getLetterDefinitions().empty());
    EXPECT_NE(empty->getTexture(0), nullptr);

    const std::string noImage =
        makePlist("maps/noimage.plist", "{'textureFilename': 'img/none.png', 'itemWidth': 16}");
    EXPECT_EQ(ax::FontAtlasCache::getFontAtlasCharMap(noImage), nullptr);
}

// In a child with a capped address space: 1 x 1 cells on a 2048 x 2048 image would make
// 4.2 million letters, some 400 MiB.
TEST(FontCharMapCells, GridsOfMoreThan65536CellsAreRefused)
{
    // The second argument is a test filter. It matches the fixture below, whose separate name
    // keeps the other char map tests out of the child.
    runCappedChild("VORN_FONT_CHAR_MAP_CHILD", "FontCharMapChild.*");
}

class FontCharMapChild : public FontCharMapTest
{
};

TEST_F(FontCharMapChild, CellCounts)
{
    // An ordinary run also meets this test, but without the cap it would lower the limit for all
    // tests after it.
    if (!inCappedChild("VORN_FONT_CHAR_MAP_CHILD"))
        GTEST_SKIP() << "runs in the child process of GridsOfMoreThan65536CellsAreRefused";
    // The images load before the cap; the atlases find them in the texture cache.
    const std::string big = makeGrid("big.png", 2048, 2048);
    const std::string edge = makeGrid("edge.png", 256, 256);
    const std::string over = makeGrid("over.png", 257, 256);
    for (const std::string& image : {big, edge, over})
        ASSERT_NE(_director->getTextureCache()->addImage(image), nullptr);
    // Must follow the image loading: making and decoding the 2048 x 2048 image takes memory of its
    // own, and only building the grid is to be measured against the cap.
    ASSERT_TRUE(capAddressSpace(64u << 20));

    const struct
    {
        std::string image;
        int cell;
        int64_t cells; // -1: refused
        std::string line;
    } cases[] = {
        {big, 1, -1,
         "FontCharMap: refused the 2048 x 2048 cells of 1 x 1 pixels in '" + big + "': at most 65536 cells"},
        {over, 1, -1,
         "FontCharMap: refused the 257 x 256 cells of 1 x 1 pixels in '" + over + "': at most 65536 cells"},
        {edge, 1, 65536, ""},
        {big, 8, 65536, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.image << " in cells of " << c.cell);
        LogCapture log;
        ax::FontAtlas* atlas = ax::FontAtlasCache::getFontAtlasCharMap(c.image, c.cell, c.cell, 0);
        if (c.cells < 0)
        {
            EXPECT_EQ(atlas, nullptr);
            // The whole map can be checked for emptiness because each round ends by purging the
            // cache.
            EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().empty());
            EXPECT_EQ(log.lines().size(), 1u) << log.text();
            EXPECT_TRUE(log.contains(c.line, static_cast<int>(ax::LogLevel::Warn))) << log.text();
        }
        else
        {
            ASSERT_NE(atlas, nullptr);
            EXPECT_EQ(atlas->getLetterDefinitions().size(), static_cast<size_t>(c.cells));
            // A grid right at the limit is accepted without any warning.
            EXPECT_TRUE(log.lines().empty()) << log.text();
        }
        ax::FontAtlasCache::purgeCachedData();
    }

    // A label over such a grid is not made.
    LogCapture log;
    EXPECT_EQ(ax::Label::createWithCharMap(big, 1, 1, 0), nullptr);
    // Exactly one line: the label must give up after the first refusal instead of asking for the
    // atlas again.
    EXPECT_EQ(log.count("FontCharMap: refused the 2048 x 2048 cells"), 1u) << log.text();
}

} // namespace
