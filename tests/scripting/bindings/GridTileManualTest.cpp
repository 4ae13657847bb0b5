// The grid action and tile layer rows as scripts meet them: the generated rows of
// ax.GridAction, ax.FastTMXLayer and ax.FastTMXTiledMap, and the hand-written
// GridAction:reverse and FastTMXLayer:getTileGIDAt.
#include "tests/scripting/bindings/ManualFixture.h"

#include "engine/2d/ActionComposite.h"
#include "engine/2d/FastTMXLayer.h"
#include "engine/2d/FastTMXTiledMap.h"
#include "engine/2d/NodeGrid.h"
#include "engine/2d/Waves3D.h"
#include "engine/renderer/Grid3D.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using vorn::test::ManualFixture;

// File names are appended directly, so the trailing slash has to stay.
constexpr const char* kExamples = "/usr/share/doc/tiled/examples/";

// Python's standard library reads desert.tmx (zlib Base64, little-endian 32-bit cells),
// writes a copy whose first row carries the eight flip combinations (bits 31, 30, 29) in its
// first eight cells, and prints "x y gid flags" of the copy for the cells given.
constexpr const char* kDesertCells = R"(
import base64, re, struct, sys, zlib
text = open(sys.argv[1]).read()
data = re.search(r'<data encoding="base64" compression="zlib">\s*(\S+)\s*</data>', text)
cells = list(struct.unpack('<1600I', zlib.decompress(base64.b64decode(data.group(1)))))
for k in range(8):
    cells[k] |= k << 29
packed = base64.b64encode(zlib.compress(struct.pack('<1600I', *cells))).decode()
open(sys.argv[2], 'w').write(text[:data.start(1)] + packed + text[data.end(1):])
for x, y in zip(sys.argv[3::2], sys.argv[4::2]):
    cell = cells[int(y) * 40 + int(x)]
    print(x, y, cell & 0x1FFFFFFF, cell & 0xE0000000)
)";

// Not only failures: most rows hold an ordinary answer. A row that expects an error gets its text
// by returning the second result of pcall.
struct ErrorCase
{
    // A Lua chunk that has to return what it wants compared. Its locals end with it, while globals
    // stay for later chunks.
    const char* code;
    // The results joined with "|". Counts and sizes from generated rows read as floats and Lua's
    // own integers do not, so getLayerCount and # of the same single layer give "1.0|1".
    // getTileGIDAt answers in integers, as in "5|2147483648".
    const char* expected;
};

// The rows run in order on one map, layer and grid, so a change made by one is seen by those after
// it. The reversal reports 2.0 only because it stands before the row that sets the duration to 3.
// The tile rows write to separate cells, (2, 2), (3, 2) and (4, 2), for the same reason. Positions
// count from the bottom: tile (1, 0) of the 40 rows of 32 lies at x = 1 * 32 = 32 and y = (40 - 0
// - 1) * 32 = 1248.
const ErrorCase kGridTileCases[] = {
    // Hand-written rows: counts, receivers, conversions.
    {"return select(2, pcall(grid.reverse, grid, 1))",
     "ax.GridAction:reverse has wrong number of arguments: 1, was expecting 0 \n"},
    {"return select(2, pcall(grid.reverse, nil))", "invalid 'cobj' in function 'axlua_GridAction_reverse'"},
    {"return select(2, pcall(layer.getTileGIDAt, layer))",
     "ax.FastTMXLayer:getTileGIDAt has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(layer.getTileGIDAt, layer, {x = 0, y = 0}, 0, 1))",
     "ax.FastTMXLayer:getTileGIDAt has wrong number of arguments: 3, was expecting 1 \n"},
    {"return select(2, pcall(layer.getTileGIDAt, grid, {x = 0, y = 0}))",
     "invalid 'cobj' in function 'axlua_FastTMXLayer_getTileGIDAt'"},
    {"return select('#', layer:getTileGIDAt('x'))", "0"},
    {"return select('#', layer:getTileGIDAt({x = 0, y = 0}, 'x'))", "0"},
    // Outside the layer (NaN included): 0 and 0.
    {"return layer:getTileGIDAt({x = 40, y = 0})", "0|0"},
    {"return layer:getTileGIDAt({x = 0 / 0, y = 0}, 7)", "0|0"},
    // The reversal is a time-reversed copy, which has no Lua class of its own.
    {"local r = grid:reverse() return axlua.type(r), r:getDuration()", "ax.GridAction|2.0"},
    // Generated grid action rows: no grid before the action runs on a grid node.
    {"return grid:getGrid(), grid:getGridRect().width", "nil|0.0"},
    {"return ax.GridAction.initWithDuration(grid, 3, {width = 4, height = 5}), grid:getDuration()",
     "true|3.0"},
    {"return ax.GridAction.initWithDuration(grid, 3, {width = 0, height = 5})", "false"},
    // Generated tile layer rows.
    {"return layer:getLayerName(), layer:getLayerSize().x, layer:getMapTileSize().y", "Ground|40.0|32.0"},
    {"return axlua.type(layer:getTileSet()), layer:getLayerOrientation()", "ax.TMXTilesetInfo|0.0"},
    {"return rawequal(layer:getAnimTileCoord(), layer)", "true"},
    {"layer:setTileGID(5, {x = 2, y = 2}) return layer:getTileGIDAt({x = 2, y = 2}, 0)", "5|0"},
    {"layer:setTileGID(5, {x = 3, y = 2}, 2147483648) return layer:getTileGIDAt({x = 3, y = 2}, 0)",
     "5|2147483648"},
    {"return select(2, pcall(layer.setTileGID, layer, 5, 'x'))",
     "ax.FastTMXLayer:setTileGID has wrong number of arguments: 2, was expecting 2 \n"},
    {"layer:removeTileAt({x = 4, y = 2}) return layer:getTileGIDAt({x = 4, y = 2})", "0|0"},
    {"return axlua.type(layer:getTileAt({x = 6, y = 6})), layer:getTileAt({x = 99, y = 0})", "ax.Sprite|nil"},
    {"local p = layer:getPositionAt({x = 1, y = 0}) return p.x, p.y", "32.0|1248.0"},
    {"layer:setProperties({a = 1, b = 'two'}) local p = layer:getProperties() return p.a, p.b", "1.0|two"},
    {"return layer:hasTileAnimation(), layer:getTileAnimManager()", "false|nil"},
    // Generated map rows.
    {"return map:getLayerCount(), #map:getLayers(), axlua.type(map:getLayers()[1])", "1.0|1|ax.FastTMXLayer"},
    {"return #map:getObjectGroups(), map:getObjectGroup('none'), map:getLayer('none')", "0|nil|nil"},
    {"return map:getMapSize().x, map:getTileSize().x, map:getMapOrientation()", "40.0|32.0|0.0"},
    {"return axlua.type(map:getMapInfo()), axlua.type(map:getTilesetInfo('Desert'))",
     "ax.TMXMapInfo|ax.TMXTilesetInfo"},
    {"return rawequal(map:getLayer('Ground'), layer)", "true"},
    {"return select(2, pcall(ax.FastTMXTiledMap.create, ax.FastTMXTiledMap, 'desert.tmx', 1))",
     "invalid arguments in function 'lua_ax_base_FastTMXTiledMap_create'"},
    {"return ax.FastTMXTiledMap:create('missing.tmx')", "nil"},
};

// The generated grid rows: overload counts and texts, virtual operations, grids made anew.
const ErrorCase kGridRowCases[] = {
    {"return axlua.type(ax.NodeGrid:create()), axlua.type(ax.NodeGrid:create({x = 0, y = 0, width = 8, "
     "height = 8})), ax.NodeGrid:create():getGrid()",
     "ax.NodeGrid|ax.NodeGrid|nil"},
    {"return select(2, pcall(ax.NodeGrid.create, ax.NodeGrid, 'x'))",
     "ax.NodeGrid:create has wrong number of arguments: 1, was expecting 0"},
    {"local r = {x = 0, y = 0, width = 8, height = 8}"
     "return axlua.type(ax.Grid3D:create({x = 2, y = 2})), axlua.type(ax.Grid3D:create({x = 2, y = 2}, r)), "
     "axlua.type(ax.TiledGrid3D:create({width = 2, height = 2}, r))",
     "ax.Grid3D|ax.Grid3D|ax.TiledGrid3D"},
    {"return select(2, pcall(ax.Grid3D.create, ax.Grid3D, {x = 2, y = 2}, 1, 2, 3, 4))",
     "ax.Grid3D:create has wrong number of arguments: 5, was expecting 4"},
    {"return select(2, pcall(ax.TiledGrid3D.create, ax.TiledGrid3D, 'x'))",
     "ax.TiledGrid3D:create has wrong number of arguments: 1, was expecting 4"},
    {"local g = ax.Grid3D:create({x = 2, y = 2}) return select(2, pcall(g.initWithSize, g, 'x'))",
     "ax.GridBase:initWithSize has wrong number of arguments: 1, was expecting 4 \n"},
    {"local g = ax.Grid3D:new() return g:initWithSize({x = 3, y = 1}), g:getGridSize().x, g:isActive()",
     "true|3.0|false"},
    {"local g = ax.Grid3D:create({x = 2, y = 2}) g:setReuseGrid(2) g:setStep({x = 4, y = 5}) "
     "return g:getReuseGrid(), g:getStep().y, g:getNeedDepthTestForBlit()",
     "2.0|5.0|false"},
    {"return select(2, pcall(ax.StopGrid.create, ax.StopGrid, 1))",
     "ax.StopGrid:create has wrong number of arguments: 1, was expecting 0\n "},
    {"return select(2, pcall(ax.TurnOffTiles.create, ax.TurnOffTiles, 1, 'x'))",
     "ax.TurnOffTiles:create has wrong number of arguments: 2, was expecting 2"},
    {"return axlua.type(ax.TurnOffTiles:create(1, {x = 2, y = 2}, 7)), "
     "axlua.type(ax.TurnOffTiles:create(1, {x = 2, y = 2}))",
     "ax.TurnOffTiles|ax.TurnOffTiles"},
    {"local w = ax.Waves3D:create(1, {x = 2, y = 2}, 1, 5) local r = w:getAmplitudeRate() "
     "w:setAmplitude(0.3) "
     "return r, w:getAmplitude() == 0.30000001192092896",
     "1.0|true"},
    {"return select(2, pcall(ax.Ripple3D.create, ax.Ripple3D, 1, {x = 2, y = 2}, 'x', 1, 1, 1))",
     "invalid arguments in function 'lua_ax_base_Ripple3D_create'"},
    {"return select(2, pcall(ax.Lens3D.new, ax.Lens3D, 1))",
     "ax.Lens3D:Lens3D has wrong number of arguments: 1, "
     "was expecting 0 \n"},
    // testFunc is virtual: the bottom-left and top-right fades weigh a tile differently.
    {"local tr = ax.FadeOutTRTiles:create(1, {x = 4, y = 4}) local bl = ax.FadeOutBLTiles:create(1, {x = 4, "
     "y = 4}) "
     "return tr:testFunc({x = 3, y = 3}, 0.5) ~= bl:testFunc({x = 3, y = 3}, 0.5)",
     "true"},
    {"return ax.FlipX3D:create(2):getDuration(), ax.FlipY3D:new():initWithSize({x = 1, y = 1}, 3)",
     "2.0|true"},
    {"return ax.PageTurn3D.new", "nil"},
};

// GoogleTest builds a new fixture object for each test, so tiles or durations changed by one test
// don't reach the next. Within a single test they do last.
class GridTileManualTest : public ManualFixture
{
protected:
    // Leaves three Lua globals for the chunks: map, its layer "Ground" as layer, and a two-second
    // wave action as grid that has not run on a node.
    void SetUp() override
    {
        // The code below works with inherited members such as scene and dir, so the base set-up
        // comes first.
        ManualFixture::SetUp();
        // The map and its tileset files go side by side into the test's own directory, where the
        // flipped copy is later written next to them. copy_file throws if an example file is not
        // installed, which fails the test here.
        for (const char* name : {"desert.tmx", "desert.tsx", "tmw_desert_spacing.png"})
            std::filesystem::copy_file(std::string(kExamples) + name, dir.file(name));
        map = ax::FastTMXTiledMap::create(dir.file("desert.tmx"));
        // A fatal failure in SetUp keeps the test body from running, and the return here keeps
        // map->getLayer from being called on null.
        ASSERT_NE(map, nullptr);
        // create returns an autoreleased object; as a child of the scene the map is retained and
        // outlives the next drain of the pool.
        scene->addChild(map);
        setGlobal("map", map, "ax.FastTMXTiledMap");
        setGlobal("layer", map->getLayer("Ground"), "ax.FastTMXLayer");
        // Registered under its own class, ax.Waves3D, so the ax.GridAction methods in the rows are
        // reached through inheritance. The duration 2.0 is the one the reversal row expects.
        setGlobal("grid", ax::Waves3D::create(2.0f, ax::Size(4, 4), 1, 5.0f), "ax.Waves3D");
    }

    // The cells Python decodes from the flipped copy, "x y gid flags" each.
    std::vector<std::string> decodeFlippedCopy(const std::vector<std::pair<int, int>>& cells)
    {
        // The script takes two paths first and then x and y in turn, so the pairs have to stay
        // whole. Cell (13, 7) adds " 13 7" and is read at index 7 * 40 + 13 = 293 of the 1600.
        std::string args;
        for (const auto& [x, y] : cells)
            args += " " + std::to_string(x) + " " + std::to_string(y);
        // Besides printing the cells, this run writes flipped.tmx, so a test has to call this
        // method before it loads that map. Cell k of the first row gets k << 29: cell 5 gets 5 *
        // 536870912 = 2684354560, which is bits 31 and 29.
        auto decoded =
            vorn::test::runCommand("/usr/bin/python3 -c " + vorn::test::shellQuote(kDesertCells) + " " +
                                   vorn::test::shellQuote(dir.file("desert.tmx")) + " " +
                                   vorn::test::shellQuote(dir.file("flipped.tmx")) + args + " 2>&1");
        // An ASSERT can't be used in a method that returns a value, so a failed run goes on to the
        // return and the caller has to check the number of lines.
        EXPECT_EQ(decoded.status, 0) << decoded.output;
        // One line for each cell, in the order of the argument, so line i belongs to cells[i].
        return vorn::test::splitLines(decoded.output);
    }

    // Not owned here: the scene holds the map.
    ax::FastTMXTiledMap* map = nullptr;
};

TEST_F(GridTileManualTest, RowsAnswerAsTheTablesSay)
{
    // EXPECT lets the remaining rows run after a mismatch, but a row that depends on an earlier
    // one may then fail with it.
    for (const ErrorCase& row : kGridTileCases)
        EXPECT_EQ(eval(row.code), row.expected) << row.code;
}

// These rows make their own objects and keep them in locals, so unlike the tile rows they don't
// depend on their order. The amplitude row shows a value passing through a float: 0.3 comes back
// as 0.30000001192092896.
TEST_F(GridTileManualTest, GeneratedGridRowsAnswerAsTheirTables)
{
    for (const ErrorCase& row : kGridRowCases)
        EXPECT_EQ(eval(row.code), row.expected) << row.code;
}

TEST_F(GridTileManualTest, GridActionsRunFromLuaOnAGridNode)
{
    // Split columns: that many columns and one row; getGrid makes a new grid on each call.
    auto* target = ax::NodeGrid::create();
    target->setContentSize(ax::Size(64, 64));
    scene->addChild(target);
    setGlobal("target", target, "ax.NodeGrid");
    // split is a global on purpose: the chunks below ask the same running action for its grid.
    ASSERT_EQ(eval("split = ax.SplitCols:create(1, 5) target:runAction(split) return 1"), "1");
    // The first tick of an interval action only sets its elapsed time to zero, whatever the delta.
    // Spending it on 0 lets the next step bring the one-second action to 0.1.
    step(0.0f);
    step(0.1f);
    EXPECT_EQ(eval("local g = target:getGrid() return axlua.type(g), g:getGridSize().x, g:getGridSize().y"),
              "ax.TiledGrid3D|5.0|1.0");
    // Two calls give two different grids, and neither is the one the node draws with, so changing
    // the result of getGrid would not change the picture.
    EXPECT_EQ(eval("local a, b = split:getGrid(), split:getGrid() "
                   "return rawequal(a, b), rawequal(a, target:getGrid()), axlua.type(a)"),
              "false|false|ax.TiledGrid3D");
    // SplitCols does not offer getGridRect to Lua, while Waves3D does and answers with width 0
    // before it has run.
    EXPECT_EQ(eval("return split.getGridRect == nil, ax.Waves3D:create(1, {x = 2, y = 2}, 1, "
                   "1):getGridRect().width"),
              "true|0.0");
}

TEST_F(GridTileManualTest, GridNodeLoopsAndInfiniteGridSizesAreRefused)
{
    // Has to exist before the chunk below, whose refusals are counted from it.
    vorn::test::LogCapture log;
    // A grid node visits its target inside its own visit: itself or an ancestor never ends.
    ASSERT_EQ(eval("local scene = ax.Director:getInstance():getRunningScene() "
                   "outer = ax.Node:create() outer:setTag(4) scene:addChild(outer) "
                   "grid = ax.NodeGrid:create() grid:setTag(5) outer:addChild(grid) "
                   "grid:setTarget(grid) grid:setTarget(outer) grid:setTarget(scene) "
                   "grid:setTarget(ax.Sprite:create()) return 'ok'"),
              "ok");
    // The three refused targets are the grid node itself (tag 5), its parent (tag 4) and the
    // scene, whose tag was not set and is therefore -1. The sprite set last is outside this chain
    // and draws no such message.
    for (const char* refused :
         {"node tag 5 named \"\": it is node tag 5", "node tag 4 named \"\": it is node tag 5",
          "node tag -1 named \"\": it is node tag 5"})
        EXPECT_EQ(
            log.count(std::string("NodeGrid::setTarget: refused ") + refused + " or one of its ancestors\n"),
            1u)
            << log.text();
    // The grid node is in the running scene, so this frame visits it. Had one of the refused
    // targets been kept, the visit would not return.
    director->mainLoop(1.0f / 60.0f);

    // Infinity is no whole number of columns: refused as NaN is, before anything is sized.
    log.clear();
    // Infinite values are tried in both coordinates and with both signs, through the actions and
    // through the grids themselves. Each create has to give nil, not a half-made object.
    EXPECT_EQ(eval("return ax.Waves3D:create(1, {x = math.huge, y = 1}, 3, 10), "
                   "ax.Waves3D:create(1, {x = 1, y = -math.huge}, 3, 10), "
                   "ax.Grid3D:create({x = math.huge, y = 2}), ax.TiledGrid3D:create({x = 2, y = math.huge})"),
              "nil|nil|nil|nil");
    // One message for each of the four calls; clearing the log above keeps the earlier refusals
    // out of the count.
    EXPECT_EQ(log.count("refused the grid size"), 4u) << log.text();
    // Only the first call has infinity as x and 1 as y. The second is refused as well, but with
    // its own size, so this text appears once.
    EXPECT_EQ(log.count("Grid3DAction::initWithDuration: refused the grid size inf x 1"), 1u) << log.text();
}

TEST_F(GridTileManualTest, GridMembersOnGridsNeverInitialisedOrMisusedStayHarmless)
{
    // What a script can do with a grid it made itself, then a grid node drawing it.
    vorn::test::LogCapture log;
    // Works on whatever the global g holds, so the same sequence serves three kinds of grid. The
    // drawing members are called out of their usual order and before the grid is active. Then the
    // size is set to 1e9 by 1e9, which would mean 10^18 cells, and the vertices are asked for
    // again.
    const std::string calls =
        "for _, name in ipairs({'beforeBlit', 'afterBlit', 'blit', 'reuse', 'calculateVertexPoints', "
        "'beforeDraw', "
        "'set2DProjection'}) do g[name](g) end g:afterDraw(nil) g:afterDraw(ax.Node:create()) "
        "g:setActive(true) "
        "g:setTextureFlipped(true) g:setGridSize({x = 1e9, y = 1e9}) g:calculateVertexPoints() g:blit() "
        "g:setActive(false) ";
    // new skips initWithSize, so this grid has no texture. The two after it come from create and
    // are initialised, so the calls meet both states.
    EXPECT_EQ(eval("g = ax.Grid3D:new() " + calls + "return 'ok'"), "ok");
    EXPECT_EQ(eval("g = ax.Grid3D:create({x = 2, y = 2}) " + calls + "return 'ok'"), "ok");
    EXPECT_EQ(eval("g = ax.TiledGrid3D:create({x = 2, y = 2}) " + calls + "return 'ok'"), "ok");
    // n is a local, but the running scene keeps the node after the chunk ends. Its grid was never
    // initialised and is made active, so the frames below have to draw through it.
    EXPECT_EQ(eval("local n = ax.NodeGrid:create() n:setGrid(ax.Grid3D:new()) n:addChild(ax.Node:create()) "
                   "n:setTarget(nil) ax.Director:getInstance():getRunningScene():addChild(n) "
                   "n:getGrid():setActive(true) return 'ok'"),
              "ok");
    director->mainLoop(1.0f / 60.0f);
    director->mainLoop(1.0f / 60.0f);
    // contains asks only whether the message was logged, not how often, since both the direct
    // calls and the frames may cause it.
    for (const char* operation : {"blit", "calculateVertexPoints", "beforeDraw", "afterDraw"})
        EXPECT_TRUE(log.contains(std::string("GridBase::") + operation +
                                 ": the grid has no texture (initWithSize did not run or failed)"))
            << operation;
    // A size the grid kind refuses builds no vertices.
    EXPECT_TRUE(log.contains("Grid3D::initWithSize: refused the grid size 1000000000 x 1000000000"))
        << log.text();
}

// The chunks build on each other: the global island is loaded once, loses its object groups, and
// has a tileset taken away before it is drawn.
TEST_F(GridTileManualTest, MapRowsListLayersAndGroupsOfTheIsland)
{
    // Has to come before the copies, since copy_file does not create missing directories.
    std::filesystem::create_directories(dir.file("rpg"));
    for (const char* name : {"island.tmx", "beach_tileset.tsx", "beach_tileset.png"})
        std::filesystem::copy_file(std::string(kExamples) + "rpg/" + name,
                                   dir.file(std::string("rpg/") + name));
    // Three tile layers in file order; a child that is no layer is left out.
    EXPECT_EQ(eval("island = ax.FastTMXTiledMap:create('" + dir.file("rpg/island.tmx") +
                   "') island:addChild(ax.Node:create()) local names = {} "
                   "for i, l in ipairs(island:getLayers()) do names[i] = l:getLayerName() end "
                   "return table.concat(names, ','), #island:getObjectGroups(), "
                   "axlua.type(island:getObjectGroup('Objects'))"),
              "Ground,Fringe,Over|1|ax.TMXObjectGroup");
    // Tile (0, 0) has GID 149 and no flags. The same question is asked again below with animation
    // on, and the answer must not change.
    EXPECT_EQ(eval("local g = island:getLayer('Ground') return g:hasTileAnimation(), "
                   "axlua.type(g:getTileAnimManager()), g:getTileGIDAt({x = 0, y = 0})"),
              "true|ax.TMXTileAnimManager|149|0");
    EXPECT_EQ(
        eval("island:setTileAnimEnabled(true) return island:getLayer('Ground'):getTileGIDAt({x = 0, y = 0})"),
        "149|0");
    // Replacing the object groups with none, and the properties with a table of our own.
    EXPECT_EQ(eval("island:setObjectGroups({}) island:setProperties({k = 'v'}) "
                   "return #island:getObjectGroups(), island:getProperties().k, island:getProperty('k')"),
              "0|v|v");
    // A layer whose tileset a script took away draws and answers without one.
    EXPECT_EQ(
        eval("over = island:getLayer('Over') over:setTileSet(nil) ax.Director:getInstance():getRunningScene()"
             ":addChild(island) return over:getTileSet(), axlua.type(over:getTileAt({x = 0, y = 0}))"),
        "nil|nil");
    // The chunk above put the island into the running scene, so this frame draws the layer Over
    // while it has no tileset.
    director->mainLoop(1.0f / 60.0f);
    // setTileGID still works without a tileset and returns the layer itself. It changes a cell
    // after the first drawing, so the second frame meets a changed layer and not only what the
    // first one built.
    EXPECT_EQ(eval("return axlua.type(ax.Sprite:create()), over:setTileGID(5, {x = 1, y = 1}) == over"),
              "ax.Sprite|true");
    director->mainLoop(1.0f / 60.0f);
}

TEST_F(GridTileManualTest, TileGidsEqualPythonsDecodeWithAndWithoutFlags)
{
    // The first eight cells carry the flag combinations, and (8, 0) is the first one without. (39,
    // 39) is index 39 * 40 + 39 = 1599, the last of the 1600 cells, so a wrong row length or a
    // decode that is cut short would show.
    const std::vector<std::pair<int, int>> cells = {{0, 0}, {1, 0}, {2, 0}, {3, 0},  {4, 0},   {5, 0},
                                                    {6, 0}, {7, 0}, {8, 0}, {13, 7}, {20, 31}, {39, 39}};
    // Also writes flipped.tmx, so it stays above the chunk that loads that map.
    const std::vector<std::string> expected = decodeFlippedCopy(cells);
    // The loop indexes expected by the position in cells; a failed Python run may give fewer
    // lines, or an error text in their place.
    ASSERT_EQ(expected.size(), cells.size());
    // The global flipped holds the layer, not the map, so the chunks below can use it just as they
    // use layer.
    ASSERT_EQ(eval("flipped = ax.FastTMXTiledMap:create('" + dir.file("flipped.tmx") +
                   "'):getLayer('Ground') return axlua.type(flipped)"),
              "ax.FastTMXLayer");
    for (size_t i = 0; i < cells.size(); ++i)
    {
        // For cell 1 the line ends in 536870912, which is 1 << 29. The question is then built for
        // {x = 1, y = 0}, and the last check expects that number after the GID.
        std::istringstream words(expected[i]);
        std::string x, y, gid, flags;
        words >> x >> y >> gid >> flags;
        const std::string at = "{x = " + x + ", y = " + y + "}";
        SCOPED_TRACE(expected[i]);
        // The original map has no flags; the copy has them only where Python set them.
        EXPECT_EQ(eval("return layer:getTileGIDAt(" + at + ")"), gid + "|0");
        // The second argument asks for the flags, and its value is not handed back: 12 on a cell
        // without flags still gives 0.
        EXPECT_EQ(eval("return layer:getTileGIDAt(" + at + ", 12)"), gid + "|0");
        EXPECT_EQ(eval("return flipped:getTileGIDAt(" + at + ")"), gid + "|0");
        // This and the check above read the same cell. Without the second argument the flags come
        // back as 0 even where they are set; with it, even as 0, the real ones are returned.
        EXPECT_EQ(eval("return flipped:getTileGIDAt(" + at + ", 0)"), gid + "|" + flags);
    }
    // The eight combinations are all there, each once.
    EXPECT_EQ(eval("local seen = {} for x = 0, 7 do local _, f = flipped:getTileGIDAt({x = x, y = 0}, 0) "
                   "seen[f] = true end local n = 0 for _ in pairs(seen) do n = n + 1 end return n"),
              "8");
}

TEST_F(GridTileManualTest, ReversedGridActionRunsBackwardOnAGridNode)
{
    // The reversal from Lua drives a grid node like ReverseTime made in C++ from the same action.
    auto* action = ax::Waves3D::create(1.0f, ax::Size(2, 2), 1, 10.0f);
    // The same C++ object serves both sides: Lua reverses it as w, and further down
    // ReverseTime::create wraps it directly.
    setGlobal("w", action, "ax.Waves3D");
    ASSERT_EQ(eval("reversed = w:reverse() return axlua.type(reversed)"), "ax.GridAction");
    lua_getglobal(L, "reversed");
    // static_cast checks nothing at run time, so the dynamic_cast below is what shows the real
    // type of the object.
    auto* reversed = static_cast<ax::ActionInterval*>(axlua_tousertype(L, -1, nullptr));
    // Only tidies the stack: the global reversed still refers to the action that is used from here
    // on.
    lua_pop(L, 1);
    ASSERT_NE(reversed, nullptr);
    EXPECT_NE(dynamic_cast<ax::ReverseTime*>(reversed), nullptr);
    EXPECT_FLOAT_EQ(reversed->getDuration(), 1.0f);

    // Each reversal gets a node of its own with the same content size, so both grids can be read
    // side by side after the same steps.
    auto* byLua = ax::NodeGrid::create();
    auto* byCpp = ax::NodeGrid::create();
    byLua->setContentSize(ax::Size(64, 64));
    byCpp->setContentSize(ax::Size(64, 64));
    scene->addChild(byLua);
    scene->addChild(byCpp);
    byLua->runAction(reversed);
    byCpp->runAction(ax::ReverseTime::create(action));
    // Uses up the first tick of both actions, so that the 0.25 below counts in full against their
    // one second.
    step(0.0f);
    step(0.25f);
    // getVertex belongs to Grid3D and not to the base type that getGrid returns. A missing grid or
    // one of another kind gives null here, and the assertions below stop before it is used.
    auto* luaGrid = dynamic_cast<ax::Grid3D*>(byLua->getGrid());
    auto* cppGrid = dynamic_cast<ax::Grid3D*>(byCpp->getGrid());
    ASSERT_NE(luaGrid, nullptr);
    ASSERT_NE(cppGrid, nullptr);
    // A quarter into the reversal (three quarters of the waves) the vertices are off their rest.
    bool moved = false;
    // A grid of 2 by 2 cells has 3 by 3 vertices, so both loops include 2 and compare nine points.
    for (int x = 0; x <= 2; ++x)
        for (int y = 0; y <= 2; ++y)
        {
            const ax::Vec2 at(static_cast<float>(x), static_cast<float>(y));
            // Exact equality is meant: both sides run the same calculation on the same inputs, so
            // no tolerance is needed.
            EXPECT_EQ(luaGrid->getVertex(at), cppGrid->getVertex(at)) << x << "," << y;
            moved = moved || luaGrid->getVertex(at) != luaGrid->getOriginalVertex(at);
        }
    // Without this the comparison would also pass if neither action had done anything, since two
    // grids at rest are equal.
    EXPECT_TRUE(moved);
    // w itself still reports no grid after both reversals have run.
    EXPECT_EQ(eval("return axlua.type(w:getGrid())"), "nil");
}

} // namespace
