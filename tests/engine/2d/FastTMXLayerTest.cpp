/*
 * Builds orthogonal, isometric and hexagonal maps from inline XML and checks how a tile layer
 * places, numbers, edits and frees its cells. The fixture writes the tileset images, map() parses
 * the XML, and layerOf() turns the first layer and tileset of the result into a probe whose stored
 * entries and dirty flags can be read. Cells are stored row by row, so cell (x, y) is entry x + y
 * * width, and an entry holds a GID in its low bits and flip flags in its top three. Once a cell
 * has a sprite, the sprite answers for it in place of the array. The last test skips the probe and
 * checks who owns the array when several layers share one description.
 */
#include "engine/2d/FastTMXLayer.h"

#include "engine/2d/Sprite.h"
#include "engine/2d/TMXMapInfo.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace
{

// Exposes the dirty flags so a test can see whether an edit sets them.
class FastTMXLayerProbe : public ax::FastTMXLayer
{
public:
    // Call this right before the edit under test, so that a flag found set afterwards can only
    // come from that edit and not from building the layer.
    void markClean()
    {
        _quadsDirty = false;
        _dirty = false;
    }
    // Returns the stored value with its flip bits and without asking a cell's sprite, so it can
    // differ from getTileGIDAt(). The index is not checked: it must lie within the array.
    uint32_t rawEntry(int index) const { return _tiles[index]; }
};

// Sets up a GL-backed director and two tileset images for each test, along with helpers that go
// from XML to a ready layer. The objects map() and layerOf() return belong to the autorelease
// pool, so a test that drains the pool must first hold a reference of its own.
class FastTMXLayerTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp() only returns from that function. The wrapper makes
        // it end this one too, before any image is written.
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        // Tilesets drawn by ImageMagick: 256 x 256 of 32 x 32 tiles and 128 x 32 of 64 x 32.
        for (const char* spec : {"256x256 tiles.png", "128x32 wide.png"})
        {
            std::string s(spec);
            // Each spec splits at its space into a size and a file name. The PNG32: prefix makes
            // ImageMagick write 32-bit RGBA, where a one-colour image could otherwise come out
            // with a palette, and 2>&1 puts its errors into r.output for the failure message.
            auto r = vorn::test::runCommand(
                "convert -size " + s.substr(0, s.find(' ')) + " xc:blue " +
                vorn::test::shellQuote("PNG32:" + _dir.file(s.substr(s.find(' ') + 1))) + " 2>&1");
            ASSERT_EQ(r.status, 0) << r.output;
        }
    }

    // A map of one layer; `cells` is its CSV data.
    ax::TMXMapInfo* map(const std::string& mapAttrs, const std::string& tileset,
                        const std::string& layerAttrs, const std::string& cells,
                        const std::string& layerBody = "")
    {
        std::string xml = "<map " + mapAttrs + ">" + tileset + "<layer name=\"L\" " + layerAttrs + ">" +
                          layerBody + "<data encoding=\"csv\">" + cells + "</data></layer></map>";
        // The image sources in the XML are bare names such as tiles.png, so the parser also gets
        // the temporary directory, passed without the last character of its path.
        ax::TMXMapInfo* info =
            ax::TMXMapInfo::createWithXML(xml, _dir.path().substr(0, _dir.path().size() - 1));
        // ASSERT_NE works only in functions that return void, so a parse failure is recorded here
        // without ending the test.
        EXPECT_NE(info, nullptr) << xml;
        return info;
    }

    // Takes the first layer and first tileset of the map, so a map with more than one of either is
    // only partly covered. The layer is handed to the autorelease pool last, once it is fully set
    // up.
    FastTMXLayerProbe* layerOf(ax::TMXMapInfo* info)
    {
        ax::TMXLayerInfo* layerInfo = info->getLayers().at(0);
        auto* layer = new FastTMXLayerProbe();
        layer->initWithTilesetInfo(info->getTilesets().at(0), layerInfo, info);
        layerInfo->_ownTiles = false; // as the map node does
        layer->setupTiles();
        layer->autorelease();
        return layer;
    }

    // Gives the CSV for n empty cells: zeros(3) is "0,0,0". n must equal width times height of the
    // layer it fills.
    static std::string zeros(int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += i ? ",0" : "0";
        return s;
    }

    const std::string kTiles32 =
        R"(<tileset firstgid="1" name="t" tilewidth="32" tileheight="32"><image source="tiles.png"/></tileset>)";
    // Is constructed with the fixture, ahead of SetUp(), so it also sees what is logged while a
    // layer is being built. Tests that count lines call clear() first when earlier output could
    // match.
    vorn::test::LogCapture _log;
};

TEST_F(FastTMXLayerTest, CellPositionsAndContentSize)
{
    auto* ortho =
        layerOf(map(R"(orientation="orthogonal" width="10" height="8" tilewidth="32" tileheight="32")",
                    kTiles32, R"(width="10" height="8")", zeros(80)));
    // Rows count from the top while y points up, so row 0 of 8 lies at (8 - 0 - 1) * 32 = 224 and
    // row 7 at 0.
    EXPECT_EQ(ortho->getPositionAt(ax::Vec2(0, 0)), ax::Vec2(0, 224));
    EXPECT_EQ(ortho->getPositionAt(ax::Vec2(9, 7)), ax::Vec2(288, 0));
    EXPECT_EQ(ortho->getContentSize(), ax::Size(320, 256));
    EXPECT_EQ(ortho->getDescription(), "<FastTMXLayer | tag = -1, size = 32,32>");

    auto* iso = layerOf(map(R"(orientation="isometric" width="4" height="4" tilewidth="64" tileheight="32")",
                            kTiles32, R"(width="4" height="4")", zeros(16)));
    // With half tiles of 32 x 16, x is 32 * (4 + column - row - 1) and y is 16 * (8 - column - row
    // - 2). Cell (0, 0) gives 96, 96, cell (3, 0) gives 192, 48 and cell (0, 3) gives 0, 48.
    EXPECT_EQ(iso->getPositionAt(ax::Vec2(0, 0)), ax::Vec2(96, 96));
    EXPECT_EQ(iso->getPositionAt(ax::Vec2(3, 0)), ax::Vec2(192, 48));
    EXPECT_EQ(iso->getPositionAt(ax::Vec2(0, 3)), ax::Vec2(0, 48));

    auto* offset =
        layerOf(map(R"(orientation="orthogonal" width="4" height="4" tilewidth="32" tileheight="32")",
                    kTiles32, R"(width="4" height="4" x="2" y="1")", zeros(16)));
    // The layer's own x and y count in tiles, and y is negated because rows run downwards: 2 * 32
    // = 64 and -(1 * 32) = -32.
    EXPECT_EQ(offset->getPosition(), ax::Vec2(64, -32));
}

TEST_F(FastTMXLayerTest, VertexZAndUnsupportedOrientations)
{
    const std::string ortho =
        R"(orientation="orthogonal" width="2" height="10" tilewidth="32" tileheight="32")";
    auto* automatic =
        layerOf(map(ortho, kTiles32, R"(width="2" height="10")", zeros(20),
                    R"(<properties><property name="ax_vertexz" value="automatic"/></properties>)"));
    // The automatic value is the row minus the layer height, so lower rows come out nearer: row 0
    // of 10 gives -10 and row 9 gives -1. The column has no effect.
    EXPECT_EQ(automatic->vertexZAt(ax::Vec2(0, 0)), -10);
    EXPECT_EQ(automatic->vertexZAt(ax::Vec2(1, 9)), -1);
    auto* fixed = layerOf(map(ortho, kTiles32, R"(width="2" height="10")", zeros(20),
                              R"(<properties><property name="ax_vertexz" value="5"/></properties>)"));
    EXPECT_EQ(fixed->vertexZAt(ax::Vec2(0, 0)), 5);
    EXPECT_EQ(fixed->vertexZAt(ax::Vec2(1, 9)), 5);
    // Neither orthogonal layer may log the line, which leaves the hexagonal layer below as the
    // only source of the count of one.
    EXPECT_FALSE(_log.contains("FastTMX does not support"));

    auto* hex = layerOf(map(R"(orientation="hexagonal" width="2" height="2" tilewidth="32" tileheight="32")",
                            kTiles32, R"(width="2" height="2")", zeros(4),
                            R"(<properties><property name="ax_vertexz" value="automatic"/></properties>)"));
    // The hexagonal map asks for automatic depth as well, yet the value stays 0 and the
    // orientation is reported once.
    EXPECT_EQ(hex->vertexZAt(ax::Vec2(1, 1)), 0);
    EXPECT_EQ(_log.count("FastTMX does not support type 1"), 1u);
}

TEST_F(FastTMXLayerTest, AnimatedCellsOfStaggeredHexColumns)
{
    // Every cell shows the animated GID 1, so the order of its records shows which stored
    // column each visual column read.
    const std::string tileset =
        R"(<tileset firstgid="1" name="t" tilewidth="32" tileheight="32"><image source="tiles.png"/>)"
        R"(<tile id="0"><animation><frame tileid="0" duration="5"/></animation></tile></tileset>)";
    // 2147483649 is 0x80000001, GID 1 with the top flag bit set. Only stored column 4 carries it,
    // which makes that column recognisable among five otherwise equal cells.
    auto* hex = layerOf(map(
        R"(orientation="hexagonal" width="5" height="1" tilewidth="32" tileheight="32" staggeraxis="x" staggerindex="odd")",
        tileset, R"(width="5" height="1")", "1,1,1,1,2147483649"));
    ASSERT_TRUE(hex->hasTileAnimation());
    auto* coords = hex->getAnimTileCoord();
    // There is a single key even though one cell is flagged, so records are grouped by the GID
    // without its flag bits.
    ASSERT_EQ(coords->size(), 1u);
    const auto& records = (*coords)[1];
    ASSERT_EQ(records.size(), 5u);
    // The five visual columns read the even stored columns first and then the odd ones: 0, 2, 4,
    // then 1, 3.
    const float stored[] = {0, 2, 4, 1, 3};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(records[i]._position, ax::Vec2(stored[i], 0)) << i;
    EXPECT_EQ(records[1]._flags, 0u);
    EXPECT_EQ(records[4]._flags, 0u);
    // The flags have to come from the same stored column as the position. Record 2 reads column 4,
    // the flagged one, while record 4 reads column 3 and must have none.
    EXPECT_EQ(records[2]._flags, 0x80000000u); // stored column 4
}

TEST_F(FastTMXLayerTest, QueriesAndEdits)
{
    auto* layer =
        layerOf(map(R"(orientation="orthogonal" width="3" height="2" tilewidth="32" tileheight="32")",
                    kTiles32, R"(width="3" height="2")", "1,0,3,0,5,2147483654"));
    // Starts at a value that is not a possible result, so the check shows that the call overwrites
    // the variable and does not merge into it. The cell's entry 2147483654 is 0x80000006, which
    // splits into GID 6 and the flag 0x80000000.
    uint32_t flags = 1;
    EXPECT_EQ(layer->getTileGIDAt(ax::Vec2(2, 1), &flags), 6u);
    EXPECT_EQ(flags, 0x80000000u);
    EXPECT_EQ(layer->getTileAt(ax::Vec2(1, 0)), nullptr); // empty cell

    layer->markClean();
    ax::Sprite* sprite = layer->getTileAt(ax::Vec2(0, 0));
    ASSERT_NE(sprite, nullptr);
    // A second request must find the first sprite again. Making another would stack two sprites on
    // one cell.
    EXPECT_EQ(layer->getTileAt(ax::Vec2(0, 0)), sprite);
    // The sprite has taken the cell over: the stored entry drops to 0 so that the tile is not
    // drawn twice, and the GID now comes from the sprite. Both dirty flags must be set because the
    // quads still include that tile.
    EXPECT_EQ(layer->rawEntry(0), 0u);
    EXPECT_EQ(layer->getTileGIDAt(ax::Vec2(0, 0)), 1u);
    EXPECT_TRUE(layer->isQuadsDirty());
    EXPECT_TRUE(layer->isDirty());
    // The tag matches the cell's index, 0 + 0 * 3. An untagged node would report -1.
    EXPECT_EQ(sprite->getTag(), 0);
    EXPECT_EQ(sprite->getParent(), layer);

    // The next three calls each store what the cell already holds, counting GID and flags
    // together, so none of them may trigger a rebuild.
    layer->markClean();
    layer->setTileGID(3, ax::Vec2(2, 0)); // the current GID and flags
    layer->setTileGID(0, ax::Vec2(1, 0)); // 0 on an empty cell
    layer->setTileGID(6, ax::Vec2(2, 1), 0x80000000u);
    EXPECT_FALSE(layer->isQuadsDirty());
    EXPECT_FALSE(layer->isDirty());

    layer->setTileGID(7, ax::Vec2(1, 0));
    EXPECT_EQ(layer->rawEntry(1), 7u);
    EXPECT_TRUE(layer->isDirty());

    layer->setTileGID(9, ax::Vec2(0, 0)); // the sprite follows
    EXPECT_EQ(layer->getTileGIDAt(ax::Vec2(0, 0)), 9u);
    EXPECT_EQ(layer->getTileAt(ax::Vec2(0, 0)), sprite);

    layer->removeTileAt(ax::Vec2(0, 0));
    EXPECT_EQ(layer->getTileGIDAt(ax::Vec2(0, 0)), 0u);
    // Removing the cell must also take its sprite out of the layer. The removal that follows
    // covers a cell that has no sprite, where only the stored entry changes.
    EXPECT_EQ(layer->getChildrenCount(), 0u);
    layer->removeTileAt(ax::Vec2(2, 0));
    EXPECT_EQ(layer->getTileGIDAt(ax::Vec2(2, 0)), 0u);
}

TEST_F(FastTMXLayerTest, CellsOutsideTheLayerAreNeverTouched)
{
    auto* layer =
        layerOf(map(R"(orientation="orthogonal" width="2" height="2" tilewidth="32" tileheight="32")",
                    kTiles32, R"(width="2" height="2")", "1,2,3,4"));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Covers one cell past each side, a NaN, and -0.5, which a cast to int would turn into row 0.
    // The range therefore has to be checked on the float, before any conversion.
    for (ax::Vec2 cell :
         {ax::Vec2(-1, 0), ax::Vec2(2, 0), ax::Vec2(0, 2), ax::Vec2(nan, 0), ax::Vec2(0, -0.5f)})
    {
        SCOPED_TRACE(cell.x);
        _log.clear();
        EXPECT_EQ(layer->getTileGIDAt(cell), 0u);
        EXPECT_EQ(layer->getTileAt(cell), nullptr);
        layer->setTileGID(7, cell);
        layer->removeTileAt(cell);
        // One line from each of the four calls above. The log is cleared on every pass, so the
        // count belongs to this cell alone.
        EXPECT_EQ(_log.count("is outside layer 'L' (2 x 2)"), 4u) << _log.text();
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(layer->rawEntry(i), uint32_t(i + 1));
}

TEST_F(FastTMXLayerTest, MissingObjectsAreRefusedWithALine)
{
    // What a script may hand the layer: no sprite, no layer or map description.
    ax::TMXMapInfo* info =
        map(R"(orientation="orthogonal" width="2" height="2" tilewidth="32" tileheight="32")", kTiles32,
            R"(width="2" height="2")", "1,2,3,4");
    auto* layer = layerOf(info);
    layer->setupTileSprite(nullptr, ax::Vec2(0, 0), 1);
    // The sprite is missing but the layer is complete, so the message can still name it.
    EXPECT_EQ(_log.count("FastTMXLayer::setupTileSprite: no sprite for layer 'L'"), 1u) << _log.text();

    auto fresh = ax::RefPtr<ax::FastTMXLayer>::adopt(new ax::FastTMXLayer());
    EXPECT_FALSE(fresh->initWithTilesetInfo(info->getTilesets().at(0), nullptr, info));
    EXPECT_FALSE(fresh->initWithTilesetInfo(nullptr, info->getLayers().at(0), nullptr));
    EXPECT_EQ(ax::FastTMXLayer::create(nullptr, nullptr, nullptr), nullptr);
    // Comes from the first initWithTilesetInfo() call and from create(). With everything null only
    // the layer description is reported, which is why the map line below appears just once.
    EXPECT_EQ(_log.count("FastTMXLayer::initWithTilesetInfo: no layer description"), 2u) << _log.text();
    EXPECT_EQ(_log.count("FastTMXLayer::initWithTilesetInfo: no map description"), 1u) << _log.text();
    // The refused calls must leave the layer in a state that can still be queried, with an empty
    // name.
    EXPECT_EQ(fresh->getLayerName(), "");
}

TEST_F(FastTMXLayerTest, SizesBeyondTheTileArrayNeverReadPastIt)
{
    // The layer and tile sizes are plain setters that scripts reach; the 2 x 2 array stays.
    auto* layer =
        layerOf(map(R"(orientation="orthogonal" width="2" height="2" tilewidth="32" tileheight="32")",
                    kTiles32, R"(width="2" height="2")", "1,2,3,4"));
    // The scene keeps its own reference to the layer, so it no longer depends on the autorelease
    // pool while frames run, and it gets drawn.
    _scene->addChild(layer);
    layer->setLayerSize(ax::Vec2(1000, 1000));
    frame();
    // Four vertices for each of the four stored tiles, although the layer now claims a million
    // cells.
    EXPECT_EQ(layer->getQuadVertices().size(), 16u);
    EXPECT_EQ(layer->getTileGIDAt(ax::Vec2(3, 0)), 4u); // the array's fourth entry
    _log.clear();
    // With a width of 1000, cell (1, 1) is entry 1001 and cell (500, 500) is entry 500500. Both
    // are inside the claimed size but past the four entries, so they get a message of their own.
    EXPECT_EQ(layer->getTileGIDAt(ax::Vec2(1, 1)), 0u);
    layer->setTileGID(2, ax::Vec2(500, 500));
    EXPECT_EQ(_log.count("of layer 'L' lies beyond its 4 tiles"), 2u) << _log.text();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Sizes whose product overflows an int, is NaN, is merely far too large, or is negative. Each
    // goes through setup, an edit and a frame, as each of those derives indices from the size.
    for (ax::Vec2 size : {ax::Vec2(1e30f, 1e30f), ax::Vec2(nan, 2), ax::Vec2(1, 1e9f), ax::Vec2(-3, 2)})
    {
        SCOPED_TRACE(size.x);
        layer->setLayerSize(size);
        layer->setupTiles();
        layer->setTileGID(1, ax::Vec2(0, 0));
        frame();
        EXPECT_LE(layer->getQuadVertices().size(), 16u);
        layer->setMapTileSize(ax::Vec2(0, nan)); // no tile size: the visible cells come from NaN
        frame();
        layer->setMapTileSize(ax::Vec2(32, 32));
    }
    // The loop may only have written GID 1 to an existing entry, so a value above 4 would mean
    // that something else was stored over the array.
    for (int i = 0; i < 4; ++i)
        EXPECT_LE(layer->rawEntry(i), 4u);

    // A map whose tiles have no size draws nothing and reads nothing past its array.
    auto* flat = layerOf(map(R"(orientation="orthogonal" width="2" height="2" tilewidth="0" tileheight="0")",
                             kTiles32, R"(width="2" height="2")", "1,2,3,4"));
    _scene->addChild(flat);
    frame();
    EXPECT_EQ(flat->getTileGIDAt(ax::Vec2(1, 1)), 4u);
}

TEST_F(FastTMXLayerTest, CellSpritesRotateFlipAndCoverTheirQuad)
{
    // Lists the eight combinations of the three flag bits. The diagonal bit 0x20000000 becomes a
    // quarter turn, and the other two then choose between 90 and 270 degrees and whether a flip is
    // still needed.
    struct Case
    {
        uint32_t flags;
        float rotation;
        bool flippedX;
        bool flippedY;
    };
    const Case cases[] = {
        {0, 0, false, false},
        {0x80000000u, 0, true, false},
        {0x40000000u, 0, false, true},
        {0xC0000000u, 0, true, true},
        {0x20000000u, 270, true, false},
        {0xA0000000u, 90, false, false},
        {0x60000000u, 270, false, false},
        {0xE0000000u, 90, true, false},
    };
    // 64 x 32 tiles: the sprite's centre must sit at the centre of the cell's 64 x 32 quad
    // unless the diagonal bit turns it on its side.
    auto* layer = layerOf(map(
        R"(orientation="orthogonal" width="8" height="1" tilewidth="64" tileheight="32")",
        R"(<tileset firstgid="1" name="w" tilewidth="64" tileheight="32"><image source="wide.png"/></tileset>)",
        R"(width="8" height="1")", zeros(8)));
    for (int i = 0; i < 8; ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.flags);
        ax::Vec2 cell(float(i), 0);
        // The flags must be in the cell before getTileAt() creates the sprite, since that is when
        // they become rotation and flips.
        layer->setTileGID(1, cell, c.flags);
        ax::Sprite* sprite = layer->getTileAt(cell);
        ASSERT_NE(sprite, nullptr);
        EXPECT_EQ(sprite->getRotation(), c.rotation);
        EXPECT_EQ(sprite->isFlippedX(), c.flippedX);
        EXPECT_EQ(sprite->isFlippedY(), c.flippedY);
        ax::Vec2 corner = layer->getPositionAt(cell);
        // A turned 64 x 32 tile covers 32 x 64, so its centre is (16, 32) from the corner. Upright
        // it is (32, 16).
        if (c.flags & 0x20000000u)
            EXPECT_EQ(sprite->getPosition(), corner + ax::Vec2(16, 32));
        else
            EXPECT_EQ(sprite->getPosition(), corner + ax::Vec2(32, 16));
    }
}

} // namespace

namespace
{

// Scripts can make any number of layers from one parsed description and let go of them in any
// order: each layer works on a tile array of its own, and none is freed twice (asan preset).
TEST_F(FastTMXLayerTest, LayersFromOneDescriptionOwnTheirTilesWhateverGoesFirst)
{
    // Runs both release orders: the description before its layers, then the layers before the
    // description.
    for (const bool descriptionFirst : {true, false})
    {
        SCOPED_TRACE(descriptionFirst);
        ax::RefPtr<ax::TMXMapInfo> info(
            map(R"(orientation="orthogonal" width="2" height="2" tilewidth="32" tileheight="32")", kTiles32,
                R"(width="2" height="2")", "1,2,3,4"));
        ax::TMXLayerInfo* description = info->getLayers().at(0);
        ax::TMXTilesetInfo* tileset = info->getTilesets().at(0);
        ax::RefPtr<ax::FastTMXLayer> first(ax::FastTMXLayer::create(tileset, description, info.get()));
        ax::RefPtr<ax::FastTMXLayer> second(ax::FastTMXLayer::create(tileset, description, info.get()));
        ASSERT_NE(first.get(), nullptr);
        ASSERT_NE(second.get(), nullptr);
        // From here the RefPtrs hold the only references.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        first->setTileGID(4, ax::Vec2(0, 0));
        EXPECT_EQ(first->getTileGIDAt(ax::Vec2(0, 0)), 4u);
        // The edit to the first layer must not show in the second, which still has the parsed GID
        // 1.
        EXPECT_EQ(second->getTileGIDAt(ax::Vec2(0, 0)), 1u);
        if (descriptionFirst)
        {
            // Drops the last reference to the description while both layers live on, so their
            // reads only work if the arrays do not belong to it.
            info = nullptr;
            EXPECT_EQ(first->getTileGIDAt(ax::Vec2(1, 1)), 4u);
            EXPECT_EQ(second->getTileGIDAt(ax::Vec2(1, 0)), 2u);
            first = nullptr;
            second = nullptr;
            continue;
        }
        // The first layer hands its array back: a later layer from the description sees its cells.
        first = nullptr;
        second = nullptr;
        ax::RefPtr<ax::FastTMXLayer> third(ax::FastTMXLayer::create(tileset, description, info.get()));
        ASSERT_NE(third.get(), nullptr);
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        // GID 4 is the first layer's edit, so the third layer got the array that was handed back
        // and not a fresh parse, which would give 1.
        EXPECT_EQ(third->getTileGIDAt(ax::Vec2(0, 0)), 4u);
        EXPECT_EQ(third->getTileGIDAt(ax::Vec2(0, 1)), 3u);
        info = nullptr;
        EXPECT_EQ(third->getTileGIDAt(ax::Vec2(1, 1)), 4u);
    }
    // Initialising one layer twice from one description keeps one array and one reference to
    // its texture.
    ax::RefPtr<ax::TMXMapInfo> info(
        map(R"(orientation="orthogonal" width="2" height="2" tilewidth="32" tileheight="32")", kTiles32,
            R"(width="2" height="2")", "5,6,7,8"));
    ax::TMXTilesetInfo* tileset = info->getTilesets().at(0);
    auto* layer = new ax::FastTMXLayer();
    EXPECT_TRUE(layer->initWithTilesetInfo(tileset, info->getLayers().at(0), info.get()));
    ax::Texture2D* texture =
        ax::Director::getInstance()->getTextureCache()->getTextureForKey(tileset->_sourceImage);
    ASSERT_NE(texture, nullptr);
    // Taken after the first initialisation, so it already includes this layer's reference. The
    // second one must leave the count equal, and release() must lower it by exactly one.
    const unsigned int references = texture->getReferenceCount();
    EXPECT_TRUE(layer->initWithTilesetInfo(tileset, info->getLayers().at(0), info.get()));
    EXPECT_EQ(texture->getReferenceCount(), references);
    EXPECT_EQ(layer->getTileGIDAt(ax::Vec2(1, 1)), 8u);
    layer->release();
    EXPECT_EQ(texture->getReferenceCount(), references - 1);
}

} // namespace
