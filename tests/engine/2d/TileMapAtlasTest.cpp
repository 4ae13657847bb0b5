/*
 * Checks how TileMapAtlas turns a small TGA map into textured quads, and how it handles edits, bad
 * positions and unusable maps. The fixture writes one tile texture before each test, and its
 * helpers run ImageMagick or Pillow to write 4 x 3 maps; both paths then go to
 * TileMapAtlas::create. The tests read the results back through the pixel map, the table from
 * position to quad index, the quads themselves and the captured log. In the first two tests these
 * must agree: the red channel of a cell picks the tile, and the table says which quad shows it.
 */
#include "engine/2d/TileMapAtlas.h"

#include "engine/renderer/TGAlib.h"
#include "engine/renderer/TextureAtlas.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ax::Color3B;
using ax::TileMapAtlas;
using ax::Vec2;
using vorn::test::runCommand;
using vorn::test::shellQuote;

namespace
{

class TileMapAtlasTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        DirectorGLFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // the set-up would carry on with a broken fixture.
        if (HasFatalFailure())
            return;
        _tiles = _dir.file("tiles.png");
        // The PNG32: prefix makes ImageMagick write RGBA even though a plain white picture would
        // fit a smaller format.
        ASSERT_EQ(runCommand("convert -size 64x32 xc:white PNG32:" + shellQuote(_tiles)).status, 0);
    }

    // A 4 x 3 map with tiles 1, 2 and 3 at (0, 0), (1, 0) and (0, 2), written by ImageMagick
    // with the given options.
    std::string magickMap(const std::string& name, const std::string& options)
    {
        const std::string path = _dir.file(name);
        const auto made =
            runCommand("convert -size 4x3 xc:black -fill 'rgb(1,10,20)' -draw 'point 0,0' "
                       "-fill 'rgb(2,0,0)' -draw 'point 1,0' -fill 'rgb(3,0,0)' -draw 'point 0,2' " +
                       options + " " + shellQuote(path) + " 2>&1");
        // An ASSERT can't be used here because it returns without a value, and this function
        // returns a string. A failed command therefore still hands back the path.
        EXPECT_EQ(made.status, 0) << made.output;
        return path;
    }

    // The same map written by Pillow, which stores the bottom row first: the loader hands rows
    // over as stored, so the tiles go to the mirrored rows of Pillow's picture.
    std::string pillowMap(const std::string& name, const std::string& mode, bool rle)
    {
        // Tile 3 belongs in map row 2, so the script puts it in picture row 0 (3 - 1 - 2). Row 1
        // would be its own mirror.
        const std::string path = _dir.file(name);
        const std::string script =
            _dir.write("map.py", "import sys\nfrom PIL import Image\n"
                                 "im = Image.new('RGB', (4, 3))\n"
                                 "im.putpixel((0, 2), (1, 10, 20)); im.putpixel((1, 2), (2, 0, 0)); "
                                 "im.putpixel((0, 0), (3, 0, 0))\n"
                                 "im.convert(sys.argv[2]).save(sys.argv[1], rle=(sys.argv[3] == '1'))\n");
        const auto made = runCommand("/usr/bin/python3 " + shellQuote(script) + " " + shellQuote(path) + " " +
                                     mode + " " + (rle ? "1" : "0") + " 2>&1");
        EXPECT_EQ(made.status, 0) << made.output;
        return path;
    }

    // Path of the tile texture. Its 64 x 32 pixels cut into 16 x 16 cells give four columns and
    // two rows, so tile values 0 to 7 have a cell.
    std::string _tiles;
};

TEST_F(TileMapAtlasTest, MapsFromImageMagickAndPillowGiveTheQuadsColumnByColumn)
{
    struct Case
    {
        const char* name;
        std::string path;
    };
    const std::vector<Case> cases = {
        {"ImageMagick raw", magickMap("raw.tga", "-type TrueColor")},
        {"ImageMagick RLE", magickMap("rle.tga", "-type TrueColor -compress RLE")},
        {"Pillow raw", pillowMap("pillow.tga", "RGB", false)},
        {"Pillow RLE", pillowMap("pillow-rle.tga", "RGB", true)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The loader hands the tiles over where the fixture put them.
        ax::TgaImage* raw = ax::loadTgaFile(c.path);
        ASSERT_NE(raw, nullptr);
        ASSERT_EQ(raw->pixelDepth, 24);
        // Pixel (x, y) starts at byte (y * 4 + x) * 3, so (0, 2) is at byte 24. TGA files store
        // blue first; reading 1 rather than 20 here shows that the loader returns red first.
        EXPECT_EQ(raw->imageData[(0 * 4 + 0) * 3], 1);
        EXPECT_EQ(raw->imageData[(0 * 4 + 1) * 3], 2);
        EXPECT_EQ(raw->imageData[(2 * 4 + 0) * 3], 3);
        ax::destroyTga(raw);

        TileMapAtlas* map = TileMapAtlas::create(_tiles, c.path, 16, 16);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->getItemsToRender(), 3);
        // 4 columns and 3 rows of 16 units each.
        EXPECT_EQ(map->getContentSize(), ax::Size(64.0f, 48.0f));
        const ax::ValueMap& keys = map->getPositionToAtlasIndex();
        ASSERT_EQ(keys.size(), 3u);
        // The keys are "x,y" and the indices run up each column before moving to the next, which
        // is why "0,2" comes before "1,0".
        EXPECT_EQ(keys.at("0,0").asInt(), 0);
        EXPECT_EQ(keys.at("0,2").asInt(), 1);
        EXPECT_EQ(keys.at("1,0").asInt(), 2);

        ax::TextureAtlas* atlas = map->getTextureAtlas();
        ASSERT_EQ(atlas->getTotalQuads(), 3);
        struct Quad
        {
            float x, y;
            int tile;
        };
        // In index order: the cell's position times 16, then its tile value. Cell (0, 2) gives x
        // 0, y 32 and tile 3.
        const Quad expected[] = {{0, 0, 1}, {0, 32, 3}, {16, 0, 2}};
        for (int i = 0; i < 3; ++i)
        {
            const ax::PosColorTexQuad& quad = atlas->getQuads()[i];
            // Bottom-left corner, then the cell of the tile in a texture 4 cells wide.
            EXPECT_EQ(quad.vertices[1].position.x, expected[i].x) << "quad " << i;
            EXPECT_EQ(quad.vertices[1].position.y, expected[i].y) << "quad " << i;
            EXPECT_EQ(quad.vertices[2].position.x, expected[i].x + 16.0f) << "quad " << i;
            // Tile 3 starts at 48 / 64 = 0.75. All three tiles lie in the first texture row, so v
            // runs from 0 to 16 / 32 = 0.5.
            EXPECT_FLOAT_EQ(quad.vertices[0].texCoord.u, expected[i].tile * 16.0f / 64.0f) << "quad " << i;
            EXPECT_FLOAT_EQ(quad.vertices[0].texCoord.v, 0.0f) << "quad " << i;
            EXPECT_FLOAT_EQ(quad.vertices[3].texCoord.v, 0.5f) << "quad " << i;
        }
        // Green and blue play no part in the choice of tile, but they must survive loading.
        EXPECT_EQ(map->getTileAt(Vec2(0.0f, 0.0f)), Color3B(1, 10, 20));
    }
}

TEST_F(TileMapAtlasTest, SetTileRewritesItsQuadAndRefusesWhatIsNotAMappedCell)
{
    vorn::test::LogCapture log;
    TileMapAtlas* map = TileMapAtlas::create(_tiles, magickMap("map.tga", "-type TrueColor"), 16, 16);
    ASSERT_NE(map, nullptr);
    // Kept across the later setTile and updateAtlasValues calls, so the checks below rely on the
    // atlas leaving its quad buffer in place.
    const ax::PosColorTexQuad* quads = map->getTextureAtlas()->getQuads();

    // Tile value 5 lies in texture row 1, column 1 (four cells a row).
    map->setTile(Color3B(5, 0, 0), Vec2(1.0f, 0.0f));
    EXPECT_EQ(map->getTileAt(Vec2(1.0f, 0.0f)), Color3B(5, 0, 0));
    // Cell (1, 0) owns quad 2. Column 1 gives u = 16 / 64 and row 1 gives v = 16 / 32.
    EXPECT_FLOAT_EQ(quads[2].vertices[0].texCoord.u, 0.25f);
    EXPECT_FLOAT_EQ(quads[2].vertices[0].texCoord.v, 0.5f);

    // An empty cell can't be set.
    map->setTile(Color3B(5, 0, 0), Vec2(3.0f, 1.0f));
    EXPECT_EQ(map->getTileAt(Vec2(3.0f, 1.0f)), Color3B(0, 0, 0));

    // A non-integral position finds the pixel of (0, 0) but no quad: quad 0 stays.
    const ax::PosColorTexQuad before = quads[0];
    // Tile 7 would move u from 0.25 to 0.75, so a wrong write to quad 0 would show.
    map->setTile(Color3B(7, 0, 0), Vec2(0.5f, 0.0f));
    EXPECT_TRUE(log.contains("TileMapAtlas::setTile: no tile quad at \"0.5,0\"")) << log.text();
    EXPECT_EQ(quads[0].vertices[0].texCoord.u, before.vertices[0].texCoord.u);
    // The pixel must stay as well: a refused edit may not leave map and quads disagreeing.
    EXPECT_EQ(map->getTileAt(Vec2(0.0f, 0.0f)), Color3B(1, 10, 20));

    // One past the last column, one past the last row, a negative column and NaN. NaN compares
    // false with everything, so a range test that only looks for too small or too large would let
    // it through.
    for (Vec2 outside : {Vec2(4.0f, 0.0f), Vec2(0.0f, 3.0f), Vec2(-1.0f, 0.0f), Vec2(0.0f, NAN)})
    {
        log.clear();
        EXPECT_EQ(map->getTileAt(outside), Color3B(0, 0, 0));
        map->setTile(Color3B(9, 9, 9), outside);
        // One message from getTileAt and one from setTile; the log is cleared for each position so
        // that the counts don't add up.
        EXPECT_EQ(log.count("lies outside the map of 4 x 3"), 2u) << log.text();
    }

    // A cell set to tile 0 empties: the next layout renumbers the quads after it.
    map->setTile(Color3B(0, 0, 0), Vec2(0.0f, 0.0f));
    map->updateAtlasValues();
    EXPECT_EQ(map->getPositionToAtlasIndex().at("0,2").asInt(), 0);
    EXPECT_EQ(map->getPositionToAtlasIndex().at("1,0").asInt(), 1);
    // A second layout with no edit in between must give the same numbers, so numbering has to
    // restart at 0 each time.
    map->updateAtlasValues();
    EXPECT_EQ(map->getPositionToAtlasIndex().at("1,0").asInt(), 1);
    // Quad 1 used to show cell (0, 2) at x 0; after the renumbering it shows cell (1, 0).
    EXPECT_EQ(quads[1].vertices[1].position.x, 16.0f);

    // From here on the pixels are gone, so reads give black and edits are refused, each with a
    // message.
    map->releaseMap();
    log.clear();
    EXPECT_EQ(map->getTileAt(Vec2(0.0f, 0.0f)), Color3B(0, 0, 0));
    map->setTile(Color3B(9, 9, 9), Vec2(0.0f, 0.0f));
    EXPECT_EQ(log.count("the map was released"), 2u) << log.text();
    // The tiles stay drawable.
    _scene->addChild(map);
    frame();
}

TEST_F(TileMapAtlasTest, MapsThatAreNotTwentyFourBitTrueColourAreRefused)
{
    const std::string good = magickMap("good.tga", "-type TrueColor");
    const std::string truncated = _dir.file("truncated.tga");
    // A TGA header takes 18 bytes, which leaves at most 12 of the 36 bytes that 12 pixels need.
    ASSERT_EQ(runCommand("head -c 30 " + shellQuote(good) + " > " + shellQuote(truncated)).status, 0);
    // A 16-bit true-colour map: type 2 with 16 bits a pixel.
    const std::string sixteen = _dir.file("sixteen.tga");
    // The header is complete and twelve two-byte pixels follow, so the depth is the only ground
    // for refusing this map.
    const std::string script =
        _dir.write("sixteen.py", "import struct, sys\n"
                                 "head = struct.pack('<BBBHHBHHHHBB', 0, 0, 2, 0, 0, 0, 0, 0, 4, 3, 16, 0)\n"
                                 "open(sys.argv[1], 'wb').write(head + b'\\x00\\x7c' * 12)\n");
    ASSERT_EQ(runCommand("/usr/bin/python3 " + shellQuote(script) + " " + shellQuote(sixteen)).status, 0);

    struct Case
    {
        const char* name;
        std::string path;
        // End of the expected log message, which tells apart refusals for depth, image type,
        // decoding and reading.
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"32-bit", magickMap("alpha.tga", "-type TrueColorAlpha"), "it does not have 24 bits a pixel"},
        {"32-bit Pillow", pillowMap("rgba.tga", "RGBA", false), "it does not have 24 bits a pixel"},
        {"grey", magickMap("grey.tga", "-type Grayscale"), "it is not a true-colour image"},
        {"grey Pillow", pillowMap("grey-pillow.tga", "L", false), "it is not a true-colour image"},
        {"colour-mapped", magickMap("palette.tga", "-type Palette"), "it does not decode"},
        {"16-bit", sixteen, "it does not have 24 bits a pixel"},
        {"truncated", truncated, "it does not decode"},
        {"missing", _dir.file("missing.tga"), "it can't be read"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so a message from an earlier map can't satisfy the check.
        vorn::test::LogCapture log;
        EXPECT_EQ(TileMapAtlas::create(_tiles, c.path, 16, 16), nullptr);
        EXPECT_TRUE(log.contains("TileMapAtlas: refused the map \"" + c.path + "\": " + c.reason))
            << log.text();
    }
}

TEST_F(TileMapAtlasTest, ItemsWiderThanTheTextureLayOutNothing)
{
    TileMapAtlas* map = TileMapAtlas::create(_tiles, magickMap("map.tga", "-type TrueColor"), 128, 16);
    ASSERT_NE(map, nullptr);
    // 64 / 128 is 0 in whole numbers, so no tile value has a column in the texture. The node is
    // still created and must draw with no quads.
    EXPECT_EQ(map->getItemsPerRow(), 0);
    EXPECT_EQ(map->getTextureAtlas()->getTotalQuads(), 0);
    _scene->addChild(map);
    frame();
}

} // namespace
