/*
 * Parses Tiled maps with TMXMapInfo and checks the resulting layers, tilesets, objects, properties
 * and log lines. Real example maps are copied into a temp folder, and their layers are compared
 * with what a Python script decodes from the same files. Edge cases use small maps that mapXML
 * builds from strings, parsed either directly or from a file when the log has to name a path. The
 * two memory tests start this same binary again with an environment variable set, and the child
 * test puts a cap on its address space before it parses.
 */
#include "engine/2d/TMXMapInfo.h"

#include "engine/base/AutoreleasePool.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The example maps must be installed here. Without them the directory walk in copyExample throws,
// and the test that called it fails.
const std::string kTiledExamples = "/usr/share/doc/tiled/examples/";

std::string tmxReferenceScript()
{
    return std::string(VORN_FIXTURES_DIR) + "/tmx/tmx_reference.py";
}

// Layer name to GIDs, as Python's standard library decodes the file. With `encodings`, the same
// run also writes the map again as PATH.ENCODING.tmx in each of them.
std::map<std::string, std::vector<uint32_t>> pythonLayers(const std::string& path,
                                                          const std::vector<std::string>& encodings = {})
{
    // Every argument is quoted before it reaches the shell, so a temp path with spaces stays one
    // word. The script takes the mode first, then the map, then the encodings.
    std::string command = "python3 " + vorn::test::shellQuote(tmxReferenceScript());
    command += encodings.empty() ? " decode " : " decode-and-encode ";
    command += vorn::test::shellQuote(path);
    for (const auto& encoding : encodings)
        command += " " + vorn::test::shellQuote(encoding);
    auto result = vorn::test::runCommand(command);
    // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
    // value. After a failed run the function still returns whatever lines it could read, so a
    // caller has to check the result itself.
    EXPECT_EQ(result.status, 0) << path;
    std::map<std::string, std::vector<uint32_t>> layers;
    for (const auto& line : vorn::test::splitLines(result.output))
    {
        std::istringstream in(line);
        std::string name;
        // The name runs up to the tab, so it may hold spaces. What follows is split at white
        // space: "Ground", a tab and "1 2 3" give the key "Ground" with three GIDs.
        std::getline(in, name, '\t');
        std::vector<uint32_t> gids;
        uint32_t gid;
        while (in >> gid)
            gids.push_back(gid);
        // A second layer of the same name would replace the first here, and the map would then
        // hold fewer entries than the file has layers.
        layers[name] = gids;
    }
    return layers;
}

// The tile array carries no length of its own, so the cell count comes from the layer's size: 3 x
// 1 reads three GIDs. A layer whose data wasn't decoded has a null array and gives an empty
// vector.
std::vector<uint32_t> layerGids(ax::TMXLayerInfo* layer)
{
    if (!layer->_tiles)
        return {};
    size_t cells = static_cast<size_t>(layer->_layerSize.x * layer->_layerSize.y);
    return std::vector<uint32_t>(layer->_tiles, layer->_tiles + cells);
}

// Shared setup for the tests that read files or check the log. Each test gets its own temp folder
// and log capture, so files and warnings don't carry over from one test to the next.
class TMXMapInfoTest : public ::testing::Test
{
protected:
    // Copies a Tiled example (and the files beside it) into the temp folder.
    std::string copyExample(const std::string& relative)
    {
        auto from = std::filesystem::path(kTiledExamples) / relative;
        // Keeps the folder below the examples root: "rpg/island.tmx" lands in the temp folder's
        // "rpg". For a map at the root the relative part is ".", which lexically_normal takes out
        // again below, so the returned path can be compared with one from _dir.file.
        auto toDir =
            std::filesystem::path(_dir.path()) / from.parent_path().lexically_relative(kTiledExamples);
        std::filesystem::create_directories(toDir);
        // The neighbours come along because a map names its tilesets and images relative to
        // itself. Subfolders are not copied. Overwriting is needed when one test copies two
        // examples from the same folder, as the second call meets the files of the first.
        for (const auto& entry : std::filesystem::directory_iterator(from.parent_path()))
            if (entry.is_regular_file())
                std::filesystem::copy_file(entry.path(), toDir / entry.path().filename(),
                                           std::filesystem::copy_options::overwrite_existing);
        return (toDir / from.filename()).lexically_normal().string();
    }

    // The tests don't release the maps they get from create; they leave them to this pool. It is
    // declared first and so destroyed last, after the log capture and the temp folder.
    ax::AutoreleasePool _pool{"TMXMapInfoTest"};
    vorn::test::TempDir _dir;
    vorn::test::LogCapture _log;
};

TEST_F(TMXMapInfoTest, ExampleMapsDecodeAsPythonDoesInEveryEncoding)
{
    for (const char* example : {"desert.tmx", "rpg/island.tmx", "sewers.tmx", "perspective_walls.tmx",
                                "isometric_grass_and_water.tmx", "hexagonal-mini.tmx"})
    {
        std::string original = copyExample(example);
        // The expected GIDs come from the original file, and the same call writes the five other
        // forms. Each form therefore has to decode to the same numbers as the original, whatever
        // encoding that one used.
        auto expected = pythonLayers(original, {"csv", "xml", "base64", "gzip", "zlib"});
        ASSERT_FALSE(expected.empty()) << example;
        // The empty string stands for the map as it was written, so each example is parsed six
        // times.
        for (const char* encoding : {"", "csv", "xml", "base64", "gzip", "zlib"})
        {
            SCOPED_TRACE(std::string(example) + " as " + (*encoding ? encoding : "written"));
            std::string path = original;
            if (*encoding)
            {
                path = original + "." + encoding + ".tmx";
                ASSERT_TRUE(std::filesystem::exists(path));
            }
            ax::TMXMapInfo* info = ax::TMXMapInfo::create(path);
            ASSERT_NE(info, nullptr);
            // The sizes have to match before the loop. Looking up an unknown name in expected
            // inserts an empty vector, which would equal a layer without tiles, and a layer
            // missing from the parse would not be noticed at all.
            ASSERT_EQ(info->getLayers().size(), expected.size());
            for (auto* layer : info->getLayers())
                EXPECT_EQ(layerGids(layer), expected[layer->_name]) << layer->_name;
        }
    }
    EXPECT_FALSE(_log.contains("TiledMap:"));
}

TEST_F(TMXMapInfoTest, IslandObjectsAnimationsAndExternalTileset)
{
    ax::TMXMapInfo* info = ax::TMXMapInfo::create(copyExample("rpg/island.tmx"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getOrientation(), 0);
    EXPECT_EQ(info->getMapSize(), ax::Vec2(58, 47));
    EXPECT_EQ(info->getTileSize(), ax::Vec2(16, 16));
    EXPECT_EQ(info->getExternalTilesetFileName(), "beach_tileset.tsx");

    ASSERT_EQ(info->getTilesets().size(), 1u);
    ax::TMXTilesetInfo* tileset = info->getTilesets().at(0);
    EXPECT_EQ(tileset->_name, "beach_tileset");
    EXPECT_EQ(tileset->_firstGid, 1);
    EXPECT_EQ(tileset->_originSourceImage, "beach_tileset.png");
    // The image name is kept as written in _originSourceImage, while _sourceImage is the full
    // path, here in the same "rpg" folder as the map and its tileset file.
    EXPECT_EQ(tileset->_sourceImage, _dir.file("rpg/beach_tileset.png"));

    ASSERT_EQ(tileset->_animationInfo.size(), 2u);
    ax::TMXTileAnimInfo* water = tileset->getAnimationInfo(149);
    ASSERT_NE(water, nullptr);
    ASSERT_EQ(water->_frames.size(), 4u);
    // The tile's own number, 149, is also its first frame, and the following frames are 9 apart.
    uint32_t shown[] = {149, 158, 167, 176};
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(water->_frames[i]._tileID, shown[i]);
        EXPECT_EQ(water->_frames[i]._duration, 1000.0f);
    }

    ASSERT_EQ(info->getObjectGroups().size(), 1u);
    ax::TMXObjectGroup* group = info->getObjectGroups().at(0);
    EXPECT_EQ(group->getGroupName(), "Objects");
    ax::ValueMap start = group->getObject("Starting Point");
    EXPECT_EQ(start["type"].asString(), "start");
    EXPECT_EQ(start["x"].asFloat(), 794.0f);                 // atoi("794.667")
    EXPECT_EQ(start["y"].asFloat(), 47.0f * 16.0f - 471.0f); // measured from the bottom
    ax::ValueMap rest = group->getObject("Resting Spot");
    // The map is 47 * 16 = 752 high. An object's y is flipped and its height taken off too, which
    // gives its lower edge: 752 - 416 - 16 = 320. The starting point above has no height to take
    // off, so it is 752 - 471 = 281.
    EXPECT_EQ(rest["y"].asFloat(), 47.0f * 16.0f - 416.0f - 16.0f);
    EXPECT_EQ(rest["width"].asFloat(), 48.0f);
    EXPECT_EQ(rest["id"].asString(), "7");
    // An unknown name gives an empty map, not an error.
    EXPECT_TRUE(group->getObject("Nobody").empty());
}

TEST_F(TMXMapInfoTest, ExternalTilesetTakesTheReferringFirstGidAndTileProperties)
{
    std::string desert = copyExample("desert.tmx");
    std::string edited = _dir.file("desert33.tmx");
    // The shell turns each escaped quote back into a plain one, so Python looks for firstgid="1"
    // and writes 33 in its place. The edited map is put next to the copied desert files, so its
    // relative references still resolve.
    ASSERT_EQ(vorn::test::runCommand(
                  "python3 -c \"import sys; t=open(sys.argv[1]).read(); "
                  "open(sys.argv[2],'w').write(t.replace('firstgid=\\\"1\\\"','firstgid=\\\"33\\\"'))\" " +
                  vorn::test::shellQuote(desert) + " " + vorn::test::shellQuote(edited))
                  .status,
              0);
    ax::TMXMapInfo* info = ax::TMXMapInfo::create(edited);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->getTilesets().size(), 1u);
    ax::TMXTilesetInfo* tileset = info->getTilesets().at(0);
    EXPECT_EQ(tileset->_firstGid, 33);
    EXPECT_EQ(tileset->_margin, 1);
    EXPECT_EQ(tileset->_spacing, 1);
    EXPECT_EQ(tileset->_tileSize, ax::Vec2(32, 32));

    ax::TMXMapInfo* walls = ax::TMXMapInfo::create(copyExample("perspective_walls.tmx"));
    ASSERT_NE(walls, nullptr);
    ax::TMXTilesetInfo* wallSet = walls->getTilesets().at(0);
    EXPECT_EQ(wallSet->_tileOffset, ax::Vec2(-32, 0));
    // Tile properties are stored by GID, which is the tileset's first GID plus the tile's id
    // within the set. Tile 13 of a set that starts at 1 is found under 14.
    int first = wallSet->_firstGid;
    auto& tiles = walls->getTileProperties();
    // Checked with count first, because the index operator on the next line would insert an empty
    // value for a missing key.
    ASSERT_TRUE(tiles.count(first + 13));
    EXPECT_EQ(tiles[first + 13].asValueMap()["door"].asString(), "true");
    EXPECT_EQ(tiles[first + 15].asValueMap()["pickup"].asString(), "true");

    ax::TMXMapInfo* sewers = ax::TMXMapInfo::create(copyExample("sewers.tmx"));
    ASSERT_NE(sewers, nullptr);
    // The product is 124.95 and the cast cuts it to 124; it does not round up to 125.
    EXPECT_EQ(sewers->getLayers().at(1)->_opacity, static_cast<uint8_t>(0.49f * 255.0f));
    EXPECT_EQ(sewers->getTilesets().at(0)->_sourceImage, _dir.file("sewer_tileset.png"));

    ax::TMXMapInfo* hex = ax::TMXMapInfo::create(copyExample("hexagonal-mini.tmx"));
    ASSERT_NE(hex, nullptr);
    EXPECT_EQ(hex->getOrientation(), 1);
    EXPECT_EQ(hex->getHexSideLength(), 6);
    EXPECT_EQ(hex->getStaggerAxis(), 1);
    EXPECT_EQ(hex->getStaggerIndex(), 0);
}

TEST_F(TMXMapInfoTest, StaggeredInfiniteMapParsesCleanly)
{
    std::string gz = copyExample("isometric_staggered_grass_and_water.tmx.gz");
    std::string tmx = _dir.file("staggered.tmx");
    // The example is gzipped as a whole, so Python unpacks it to a plain file first. Both files
    // are handled as bytes, which leaves the text unchanged.
    ASSERT_EQ(
        vorn::test::runCommand(
            "python3 -c \"import gzip,sys; open(sys.argv[2],'wb').write(gzip.open(sys.argv[1]).read())\" " +
            vorn::test::shellQuote(gz) + " " + vorn::test::shellQuote(tmx))
            .status,
        0);
    ax::TMXMapInfo* info = ax::TMXMapInfo::create(tmx);
    ASSERT_NE(info, nullptr);
    // The check stops at a successful parse and the orientation; the layers' contents are not
    // compared.
    EXPECT_EQ(info->getOrientation(), 3);
}

// Wraps body in a complete map document. The default is 10 x 10 tiles of 32, so 320 units high, a
// number that the object tests need for their flipped y. Passing attrs replaces the whole default
// set, tile size included.
std::string
mapXML(const std::string& body,
       const char* attrs =
           "orientation=\"orthogonal\" width=\"10\" height=\"10\" tilewidth=\"32\" tileheight=\"32\"")
{
    return std::string("<?xml version=\"1.0\"?>\n<map ") + attrs + ">\n" + body + "\n</map>\n";
}

TEST_F(TMXMapInfoTest, AttributesAndDataEdgeCases)
{
    // Each oddity here is tolerated and the parse goes on: the unknown orientation becomes 0, the
    // negative first GID becomes 0, and the line break inside the CSV data is skipped.
    ax::TMXMapInfo* info = ax::TMXMapInfo::createWithXML(
        mapXML(R"(<tileset firstgid="-4" name="t" tilewidth="32" tileheight="32"/>
<layer name="a" width="2" height="2"><data encoding="csv">1,2,
3,4</data></layer>
<layer name="b" width="2" height="1" visible="0" opacity="0.5"><data encoding="csv">7</data></layer>
<layer name="c" width="3" height="1" visible="false"><data encoding="csv">1,2,3,4,5</data></layer>)",
               "orientation=\"diagonal\" width=\"10\" height=\"10\""),
        "");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getOrientation(), 0);
    EXPECT_EQ(info->getTilesets().at(0)->_firstGid, 0);
    auto& layers = info->getLayers();
    ASSERT_EQ(layers.size(), 3u);
    // Without the attributes a layer is visible and fully opaque.
    EXPECT_TRUE(layers.at(0)->_visible);
    EXPECT_EQ(layers.at(0)->_opacity, 255);
    EXPECT_EQ(layerGids(layers.at(0)), (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_FALSE(layers.at(1)->_visible);
    // 0.5 * 255 is 127.5, cut to 127.
    EXPECT_EQ(layers.at(1)->_opacity, 127);
    EXPECT_EQ(layerGids(layers.at(1)), (std::vector<uint32_t>{7, 0})); // short data padded with 0
    EXPECT_FALSE(layers.at(2)->_visible);
    EXPECT_EQ(layerGids(layers.at(2)), (std::vector<uint32_t>{1, 2, 3})); // long data cut

    // 2147483653 is 2^31 + 5, that is GID 5 with the top bit set. It doesn't fit a signed 32-bit
    // integer, so it also checks that GIDs are read as unsigned.
    ax::TMXMapInfo* xml = ax::TMXMapInfo::createWithXML(mapXML(R"(<layer name="x" width="2" height="1"><data>
<tile gid="2147483653"/><tile gid="9"/><tile gid="11"/></data></layer>)"),
                                                        "");
    ASSERT_NE(xml, nullptr);
    // The flip bit stays on the stored GID; the third child is beyond the layer.
    EXPECT_EQ(layerGids(xml->getLayers().at(0)), (std::vector<uint32_t>{0x80000005u, 9}));
}

TEST_F(TMXMapInfoTest, MixedEncodingsDecodeLaterLayersByTheFirstBitSet)
{
    // "AQAAAAIAAAA=" is GIDs 1, 2 little-endian. The later CSV layer goes down the Base64
    // path because the first layer set that bit; "3,4" is no Base64 and fails to decode.
    ax::TMXMapInfo* info = ax::TMXMapInfo::createWithXML(
        mapXML(R"(<layer name="a" width="2" height="1"><data encoding="base64">AQAAAAIAAAA=</data></layer>
<layer name="b" width="2" height="1"><data encoding="csv">3,4</data></layer>)"),
        "");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(layerGids(info->getLayers().at(0)), (std::vector<uint32_t>{1, 2}));
    // A layer that fails to decode is kept with a null array and the map is still returned, so
    // code that reads _tiles has to test it first.
    EXPECT_EQ(info->getLayers().at(1)->_tiles, nullptr);
    EXPECT_TRUE(_log.contains("TiledMap: decode data error"));
}

TEST_F(TMXMapInfoTest, BadDataGivesWarningsAndNoArray)
{
    struct Case
    {
        const char* data;
        const char* warning;
    };
    // The first text is not Base64. The second is valid Base64, but the bytes in it are no zlib
    // stream, so it fails one step later. With a null warning the array is checked and the log is
    // not.
    const Case cases[] = {
        {R"(<data encoding="base64">!!</data>)", "TiledMap: decode data error"},
        {R"(<data encoding="base64" compression="zlib">AQAAAAIAAAA=</data>)", "TiledMap: inflate data error"},
        {R"(<data encoding="rot13">abc</data>)", nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.data);
        // Without this, a warning left by an earlier case could satisfy the check of a later one.
        _log.clear();
        ax::TMXMapInfo* info = ax::TMXMapInfo::createWithXML(
            mapXML(std::string("<layer name=\"a\" width=\"2\" height=\"1\">") + c.data + "</layer>"), "");
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->getLayers().at(0)->_tiles, nullptr);
        if (c.warning)
        {
            EXPECT_TRUE(_log.contains(c.warning));
        }
    }
}

TEST_F(TMXMapInfoTest, ObjectsShapesAndProperties)
{
    // Duplicate names are resolved differently by place: on the map the first value stays, on a
    // tile or an object the last one wins. A property directly in a tileset goes to the map as
    // long as no tile has come before it; after a tile it goes to that tile, even though the tile
    // element is closed.
    ax::TMXMapInfo* info = ax::TMXMapInfo::createWithXML(mapXML(R"(<property name="p" value="first"/>
<property name="p" value="second"/>
<tileset firstgid="1" name="t" tilewidth="32" tileheight="32">
 <property name="inTileset" value="map"/>
 <tile id="3"><property name="kind" value="a"/><property name="kind" value="b"/></tile>
 <property name="afterTile" value="tile"/>
</tileset>
<objectgroup name="g" x="2" y="0">
 <property name="gp" value="1"/>
 <object name="o" x="10" y="20" height="16">
  <polygon points="0,0 32,0 32,32"/>
  <property name="q" value="one"/>
  <property name="q" value="two"/>
  <property name="text">line one
line two</property>
 </object>
 <object name="o" x="1" y="1"/>
</objectgroup>)"),
                                                         "");
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->getProperties()["p"].asString(), "first");
    EXPECT_EQ(info->getProperties()["inTileset"].asString(), "map");
    // First GID 1 plus tile id 3.
    auto& tile = info->getTileProperties()[4];
    EXPECT_EQ(tile.asValueMap()["kind"].asString(), "b");
    EXPECT_EQ(tile.asValueMap()["afterTile"].asString(), "tile");
    EXPECT_FALSE(info->getProperties().count("afterTile"));

    ax::TMXObjectGroup* group = info->getObjectGroups().at(0);
    // The group's x and y are counted in tiles: 2 * 32 = 64.
    EXPECT_EQ(group->getPositionOffset(), ax::Vec2(64, 0));
    EXPECT_EQ(group->getProperty("gp").asString(), "1");
    EXPECT_TRUE(group->getProperty("none").isNull());
    // Two objects share this name and the first is returned; the second would have x = 65. Both
    // stay in the group's list, as the last check of this test shows.
    ax::ValueMap o = group->getObject("o");
    // The group's offset is added to the object's position: 64 + 10 = 74. For y, 320 - 20 - 16 =
    // 284.
    EXPECT_EQ(o["x"].asFloat(), 74.0f);
    EXPECT_EQ(o["y"].asFloat(), 284.0f);
    EXPECT_EQ(o["q"].asString(), "two");
    // A property without a value attribute takes the element's text, line break included.
    EXPECT_EQ(o["text"].asString(), "line one\nline two");
    const ax::ValueVector& points = o["points"].asValueVector();
    ASSERT_EQ(points.size(), 3u);
    // Points are moved by the group's 64 but not by the object's own 10, and their y isn't
    // flipped: "32,32" becomes 96, 32.
    int expected[3][2] = {{64, 0}, {96, 0}, {96, 32}};
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(points[i].asValueMap().at("x").asInt(), expected[i][0]);
        EXPECT_EQ(points[i].asValueMap().at("y").asInt(), expected[i][1]);
    }
    EXPECT_EQ(group->getObjects().size(), 2u);
}

TEST_F(TMXMapInfoTest, RectForGid)
{
    ax::TMXTilesetInfo tileset;
    tileset._tileSize = ax::Vec2(32, 32);
    tileset._firstGid = 1;
    tileset._imageSize = ax::Vec2(256, 256);
    EXPECT_EQ(tileset.getRectForGID(1), ax::Rect(0, 0, 32, 32));
    // The image holds 256 / 32 = 8 columns. GID 10 is index 9, so column 1 of row 1.
    EXPECT_EQ(tileset.getRectForGID(10), ax::Rect(32, 32, 32, 32));
    // The three highest bits are flags and have to be masked off before the index is worked out.
    EXPECT_EQ(tileset.getRectForGID(10 | 0xE0000000u), ax::Rect(32, 32, 32, 32));

    // Two columns take 2 + 32 + 2 + 32 + 2 = 70 of the 100; a third would need 104. GID 2 thus
    // starts at 2 + 34 = 36, and GID 3 wraps to the second row.
    tileset._imageSize = ax::Vec2(100, 100);
    tileset._margin = 2;
    tileset._spacing = 2;
    EXPECT_EQ(tileset.getRectForGID(2), ax::Rect(36, 2, 32, 32));
    EXPECT_EQ(tileset.getRectForGID(3), ax::Rect(2, 36, 32, 32)); // two columns

    tileset._imageSize = ax::Vec2(20, 20); // no column fits
    // With no whole column there is nothing to divide the index by, so the rect falls back to the
    // place of the first tile, at the margin.
    EXPECT_EQ(tileset.getRectForGID(7), ax::Rect(2, 2, 32, 32));
}

TEST_F(TMXMapInfoTest, FailedParses)
{
    EXPECT_EQ(ax::TMXMapInfo::createWithXML("", ""), nullptr);
    EXPECT_EQ(ax::TMXMapInfo::createWithXML("<map><layer", ""), nullptr);

    // Made with new, because create gives null on failure and the state after a failed init
    // couldn't be looked at. The test owns this reference and has to release it.
    ax::TMXMapInfo* missing = new ax::TMXMapInfo();
    EXPECT_FALSE(missing->initWithTMXFile("no-such-map-anywhere.tmx"));
    EXPECT_EQ(missing->getTMXFileName(), "");
    missing->release();
}

TEST_F(TMXMapInfoTest, SizesOutOfBoundsFailTheParse)
{
    // One size whose product is too large, one negative, and two that are numbers to a float
    // parser but can't be a cell count. The data stays tiny, so the declared size alone has to
    // fail the parse.
    for (const char* size : {R"(width="100000" height="100000")", R"(width="-1" height="4")",
                             R"(width="nan" height="4")", R"(width="inf" height="1")"})
    {
        SCOPED_TRACE(size);
        _log.clear();
        std::string path = _dir.write(
            "big.tmx",
            mapXML(std::string("<layer name=\"huge\" ") + size +
                   "><data encoding=\"base64\" compression=\"zlib\">eJxjYGBgAAAABAAB</data></layer>"));
        EXPECT_EQ(ax::TMXMapInfo::create(path), nullptr);
        // Exactly one line, naming both the layer and the file.
        EXPECT_EQ(_log.count("layer 'huge' in '" + path + "' has a size out of bounds"), 1u) << _log.text();
    }
    // The map's own size is bounded as well, even with no layer in it. "1e9" has to be read in
    // full as a float; stopping at the 1 would give a harmless 1 x 1 map.
    _log.clear();
    std::string path =
        _dir.write("bigmap.tmx", mapXML("", R"(width="1e9" height="1e9" tilewidth="1" tileheight="1")"));
    EXPECT_EQ(ax::TMXMapInfo::create(path), nullptr);
    EXPECT_TRUE(_log.contains("the map in '" + path + "' has a size out of bounds"));
}

// Each layer takes memory for all its cells, so the map's layers together are bounded too: a
// small file of three 4096 x 4096 layers fails at the second one. In a child under an
// address-space cap that all three layers' tiles would not fit in.
TEST(TMXMapInfoCells, LayersPastTheMapBoundFailTheParse)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the limit leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_TMX_CELLS_CHILD=1", "TMXMapInfoCellsChild.LayersPastTheMapBound");
    EXPECT_EQ(child.status, 0) << child.output;
    // A skipped test also ends with status 0, as does a filter that matches nothing. The summary
    // line proves that the child really ran its test.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

TEST(TMXMapInfoCellsChild, LayersPastTheMapBound)
{
    if (std::getenv("VORN_TMX_CELLS_CHILD") == nullptr)
        GTEST_SKIP() << "runs in the child process of LayersPastTheMapBoundFailTheParse";
    ax::AutoreleasePool pool("TMXMapInfoCellsChild");
    vorn::test::TempDir dir;
    vorn::test::LogCapture log;
    // Each layer declares up to 4096 x 4096 cells but holds a single GID, so the file stays small
    // while the array is full size, the rest padded with 0.
    auto layers = [](const std::vector<std::pair<const char*, int>>& named)
    {
        std::string body;
        for (const auto& [name, height] : named)
            body += std::string("<layer name=\"") + name + "\" width=\"4096\" height=\"" +
                    std::to_string(height) + "\"><data encoding=\"csv\">1</data></layer>\n";
        return body;
    };
    // Layer a fills the bound of 2^24 cells exactly, so b is the first to go past it. At 4 bytes a
    // cell each layer is 64 MiB, and three would need 192 MiB, more than the 160 MiB cap set
    // below.
    const std::string three = dir.write("three.tmx", mapXML(layers({{"a", 4096}, {"b", 4096}, {"c", 4096}})));
    // Exactly 2^24 cells in all.
    const std::string halves = dir.write("halves.tmx", mapXML(layers({{"a", 2048}, {"b", 2048}})));
    ASSERT_TRUE(vorn::test::capAddressSpace(160u << 20));

    EXPECT_EQ(ax::TMXMapInfo::create(three), nullptr);
    EXPECT_EQ(
        log.count("TMXMapInfo: layer 'b' takes the layers of '" + three + "' past 16777216 cells in all"), 1u)
        << log.text();
    // A single line in all shows that the parse stops at b and doesn't go on to complain about c.
    EXPECT_EQ(log.lines().size(), 1u) << log.text();

    log.clear();
    ax::TMXMapInfo* info = ax::TMXMapInfo::create(halves);
    ASSERT_NE(info, nullptr) << log.text();
    ASSERT_EQ(info->getLayers().size(), 2u);
    EXPECT_EQ(info->getLayers().at(1)->_tiles[0], 1u);
    EXPECT_EQ(log.lines().size(), 0u) << log.text();
}

// Polygons and polylines whose points text is mostly spaces, or holds more points than a map
// may have, and maps of many empty objects: spaces make no point, so memory follows the points,
// and the map's points and objects in all are bounded.
TEST(TMXMapInfoShapes, PointsTakeMemoryForPointsOnly)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the limit leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_TMX_SHAPES_CHILD=1", "TMXMapInfoShapesChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

TEST(TMXMapInfoShapesChild, SpacesAndManyPoints)
{
    if (std::getenv("VORN_TMX_SHAPES_CHILD") == nullptr)
        GTEST_SKIP() << "runs in the child process of PointsTakeMemoryForPointsOnly";
    ax::AutoreleasePool pool("TMXMapInfoShapesChild");
    vorn::test::TempDir dir;
    vorn::test::LogCapture log;
    // One object per text, with a polygon at even places and a polyline at odd ones. The check
    // loop further down picks its key by the same rule, so the two must agree.
    auto shapes = [](const std::vector<std::string>& texts)
    {
        std::string body = "<objectgroup name=\"g\">";
        for (size_t i = 0; i < texts.size(); ++i)
            body += "<object name=\"o" + std::to_string(i) + "\"><" + (i % 2 ? "polyline" : "polygon") +
                    " points=\"" + texts[i] + "\"/></object>";
        return mapXML(body + "</objectgroup>");
    };
    auto many = [](int64_t count)
    {
        std::string text;
        // "1,2" and then " 1,2" for each further point is just under 4 characters a point, so the
        // text is built without growing.
        text.reserve(static_cast<size_t>(count) * 4);
        for (int64_t i = 0; i < count; ++i)
            text += i ? " 1,2" : "1,2";
        return text;
    };
    auto objects = [](int64_t count)
    {
        std::string body = "<objectgroup name=\"g\">";
        for (int64_t i = 0; i < count; ++i)
            body += "<object/>";
        return mapXML(body + "</objectgroup>");
    };
    const std::string spaces(4 << 20, ' ');
    // In points, {} means that the parse fails, while {{}} means one object whose points aren't
    // listed. For a failing row, line is the end of the expected log line; otherwise it is null.
    struct Row
    {
        const char* what;
        std::string path;
        // The points of each object, in order; empty: the parse fails.
        std::vector<std::vector<std::pair<int, int>>> points;
        const char* line;
    };
    // The bounds count over the whole map, not per shape: one below the bound plus a single point
    // still passes, the full bound plus one point fails. The files are all written before the cap
    // is set, so building the long texts doesn't count against it.
    const Row rows[] = {
        {"spaces around and between",
         dir.write("around.tmx", shapes({"  0,0   32,0 32,32  ", " 5,6 "})),
         {{{0, 0}, {32, 0}, {32, 32}}, {{5, 6}}},
         nullptr},
        {"8 MB of spaces between three points",
         dir.write("spaces.tmx", shapes({"0,0" + spaces + "32,0" + spaces + "32,32"})),
         {{{0, 0}, {32, 0}, {32, 32}}},
         nullptr},
        {"only spaces", dir.write("blank.tmx", shapes({spaces})), {{}}, nullptr},
        {"the map's bound in two shapes",
         dir.write("bound.tmx", shapes({many(ax::TMXMapInfo::kMaxShapePoints - 1), "7,8"})),
         {{}, {{7, 8}}},
         nullptr},
        {"ten million points",
         dir.write("ten.tmx", shapes({many(10000000)})),
         {},
         "have more than 131072 points in all"},
        {"past the bound in the second shape",
         dir.write("past.tmx", shapes({many(ax::TMXMapInfo::kMaxShapePoints), "7,8"})),
         {},
         "have more than 131072 points in all"},
        // 7 MB of empty objects: a kilobyte of values each.
        {"eight hundred thousand objects",
         dir.write("objects.tmx", objects(800000)),
         {},
         "have more than 65536 objects in all"},
        {"the objects' bound", dir.write("objects-bound.tmx", objects(ax::TMXMapInfo::kMaxObjects)),
         std::vector<std::vector<std::pair<int, int>>>(static_cast<size_t>(ax::TMXMapInfo::kMaxObjects)),
         nullptr},
    };
    // The first map read maps what the file system needs once (its workers' stacks and heaps).
    ASSERT_NE(ax::TMXMapInfo::create(rows[0].path), nullptr);
    ASSERT_TRUE(vorn::test::capAddressSpace(256u << 20));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        log.clear();
        ax::TMXMapInfo* info = ax::TMXMapInfo::create(row.path);
        if (row.points.empty())
        {
            EXPECT_EQ(info, nullptr);
            // The first count allows one error line in total, the second ties it to this file and
            // this bound.
            EXPECT_EQ(log.count("TMXMapInfo: the "), 1u) << log.text();
            EXPECT_EQ(log.count(" of '" + row.path + "' " + row.line), 1u) << log.text();
            continue;
        }
        ASSERT_NE(info, nullptr) << log.text();
        const ax::ValueVector& objects = info->getObjectGroups().at(0)->getObjects();
        ASSERT_EQ(objects.size(), row.points.size());
        for (size_t i = 0; i < objects.size(); ++i)
        {
            const ax::ValueMap& object = objects[i].asValueMap();
            const auto found = object.find(i % 2 ? "polylinePoints" : "points");
            if (row.points[i].empty())
            {
                // The listing is left empty for shapes that hold no points and for the one with
                // too many to write out. So the key must be absent or the list long; a key with an
                // empty list would fail.
                EXPECT_TRUE(found == object.end() || found->second.asValueVector().size() > 1000) << i;
                continue;
            }
            ASSERT_NE(found, object.end()) << i;
            const ax::ValueVector& points = found->second.asValueVector();
            ASSERT_EQ(points.size(), row.points[i].size()) << i;
            for (size_t p = 0; p < points.size(); ++p)
            {
                EXPECT_EQ(points[p].asValueMap().at("x").asInt(), row.points[i][p].first);
                EXPECT_EQ(points[p].asValueMap().at("y").asInt(), row.points[i][p].second);
            }
        }
        // Frees this row's map before the next one is parsed. Otherwise the maps would add up
        // under the cap and a later row could fail for lack of memory.
        pool.clear();
    }
}

TEST_F(TMXMapInfoTest, CyclicExternalTilesetsAreRefused)
{
    // Two kinds of cycle: a refers to b and b back to a, and one file refers to itself.
    _dir.write(
        "a.tsx",
        R"(<tileset name="a" tilewidth="8" tileheight="8"><tileset source="b.tsx" firstgid="1"/></tileset>)");
    _dir.write(
        "b.tsx",
        R"(<tileset name="b" tilewidth="8" tileheight="8"><tileset source="a.tsx" firstgid="1"/></tileset>)");
    _dir.write(
        "self.tsx",
        R"(<tileset name="s" tilewidth="8" tileheight="8"><tileset source="self.tsx" firstgid="1"/></tileset>)");
    std::string path = _dir.write("cycle.tmx", mapXML(R"(<tileset firstgid="1" source="a.tsx"/>
<tileset firstgid="50" source="self.tsx"/>
<layer name="l" width="1" height="1"><data encoding="csv">1</data></layer>)"));
    ax::TMXMapInfo* info = ax::TMXMapInfo::create(path);
    ASSERT_NE(info, nullptr);
    // The refused references don't fail the map: the layer after them is still read. Each cycle is
    // reported once, under the file that is reached a second time, so a.tsx is named and b.tsx is
    // not.
    EXPECT_EQ(layerGids(info->getLayers().at(0)), (std::vector<uint32_t>{1}));
    EXPECT_EQ(_log.count("tileset '" + _dir.file("a.tsx") + "' refers to itself"), 1u) << _log.text();
    EXPECT_EQ(_log.count("tileset '" + _dir.file("self.tsx") + "' refers to itself"), 1u) << _log.text();
}

TEST_F(TMXMapInfoTest, ElementsOutOfPlaceAreIgnored)
{
    // Each element here lacks the parent it belongs to: a tile and data outside a layer, shapes
    // without an object, an object without a group, a frame in a tileset but in no animation. They
    // must neither fail the parse nor be attached to anything.
    ax::TMXMapInfo* info = ax::TMXMapInfo::createWithXML(mapXML(R"(<tile gid="3"/><image source="x.png"/>
<tileoffset x="1" y="1"/><animation/><frame tileid="1" duration="5"/><object name="o"/>
<polygon points="1,1"/><polyline points="1,1"/>
<tileset firstgid="1" name="t" tilewidth="8" tileheight="8"><frame tileid="1" duration="5"/></tileset>
<data encoding="csv">1,2</data><data/>)"),
                                                         "");
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->getLayers().empty());
    EXPECT_TRUE(info->getObjectGroups().empty());
    EXPECT_TRUE(info->getTilesets().at(0)->_animationInfo.empty());
}

} // namespace
