// The TMX map data, tile animation and image tile map rows against Debian's tiled examples and
// an ImageMagick map, each read a second time by Python's standard library.
#include "tests/scripting/bindings/ManualFixture.h"

#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <filesystem>
#include <string>
#include <vector>

namespace
{

using vorn::test::ManualFixture;

// Ends with a slash because file names, and "rpg/", are appended to it directly. SetUp only copies
// from here. The tests then work on the copies in their own directory, so an installed example is
// never opened through the rows under test.
constexpr const char* kExamples = "/usr/share/doc/tiled/examples/";

// One line a fact of the map: sizes, layers in file order with their properties, tilesets,
// object groups and each object by name (x truncated; y from the bottom of the map, as the
// map data keeps it), numbers through %g.
constexpr const char* kMapFacts = R"(
import sys, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
num = lambda v: '%g' % float(v)
props = lambda e: ' '.join('%s=%s' % (p.get('name'), p.get('value')) for p in
                           sorted(e.findall('properties/property'), key=lambda p: p.get('name')))
w, h, tw, th = (int(root.get(k)) for k in ('width', 'height', 'tilewidth', 'tileheight'))
print('map', num(w), num(h), num(tw), num(th), props(root))
for layer in root.findall('layer'):
    print('layer', layer.get('name'), num(layer.get('width')), num(layer.get('height')), props(layer))
print('tilesets', len(root.findall('tileset')))
for group in root.findall('objectgroup'):
    print('group', group.get('name'), len(group.findall('object')))
    for o in group.findall('object'):
        x, y = int(float(o.get('x'))), int(float(o.get('y')))
        height = int(float(o.get('height', '0')))
        print('object', o.get('name'), o.get('type'), num(x), num(h * th - y - height))
)";

// The same facts through the map data rows; a layer description's name and size have no row,
// so the map node built from the same file names them.
constexpr const char* kLuaFacts = R"(
local info = ax.TMXMapInfo:create(path)
local layers = ax.FastTMXTiledMap:create(path):getLayers()
local out = {}
local num = function(v) return string.format('%g', v) end
local props = function(p)
  local keys = {}
  for k in pairs(p) do keys[#keys + 1] = k end
  table.sort(keys)
  for i, k in ipairs(keys) do keys[i] = k .. '=' .. tostring(p[k]) end
  return table.concat(keys, ' ')
end
local m, t = info:getMapSize(), info:getTileSize()
out[#out + 1] = table.concat({'map', num(m.x), num(m.y), num(t.x), num(t.y), props(info:getProperties())}, ' ')
for i, l in ipairs(info:getLayers()) do
  local size = layers[i]:getLayerSize()
  out[#out + 1] = table.concat({'layer', layers[i]:getLayerName(), num(size.x), num(size.y),
                                props(l:getProperties())}, ' ')
end
out[#out + 1] = 'tilesets ' .. #info:getTilesets()
for _, g in ipairs(info:getObjectGroups()) do
  out[#out + 1] = 'group ' .. g:getGroupName() .. ' ' .. #g:getObjects()
  for _, o in ipairs(g:getObjects()) do
    local byName = g:getObject(o.name)
    out[#out + 1] = table.concat({'object', byName.name, byName.type, num(byName.x), num(byName.y)}, ' ')
  end
end
return table.concat(out, '\n')
)";

// Python decodes the island's Ground layer and counts the cells whose GID is 38 or 149.
constexpr const char* kAnimatedCells = R"(
import base64, struct, sys, zlib, xml.etree.ElementTree as ET
root = ET.parse(sys.argv[1]).getroot()
layer = [l for l in root.findall('layer') if l.get('name') == 'Ground'][0]
raw = zlib.decompress(base64.b64decode(layer.find('data').text.strip()))
cells = struct.unpack('<%dI' % (len(raw) // 4), raw)
print(sum(1 for c in cells if c & 0x1FFFFFFF in (38, 149)))
)";

// The r, g, b that the map data's cell (x, y) holds, y counted from the bottom row, read from
// the TGA file with struct: header, optional id field, BGR rows in the file's row order.
constexpr const char* kTgaPixels = R"(
import struct, sys
data = open(sys.argv[1], 'rb').read()
idlen, cmaptype, kind = data[0], data[1], data[2]
w, h, depth, desc = struct.unpack('<HHBB', data[12:18])
assert kind == 2 and depth == 24 and cmaptype == 0
top_first = bool(desc & 0x20)
pixels = data[18 + idlen:]
for x, y in zip(sys.argv[2::2], sys.argv[3::2]):
    x, y = int(x), int(y)
    row = h - 1 - y if top_first else y
    b, g, r = pixels[(row * w + x) * 3:(row * w + x) * 3 + 3]
    print(r, g, b)
)";

// One table row: a Lua chunk and the text that eval must give back for it. Rows run in table order
// in one Lua state, so a row that changed the shared info or folder globals would change what
// later rows see.
struct ScriptCase
{
    // A complete chunk that returns its results. Rows about bad arguments use select(2,
    // pcall(...)), which drops pcall's status and leaves the error text to compare.
    const char* code;
    // The chunk's results joined with '|'. An integer such as a # length reads "0", while a number
    // handed back as a float reads "0.0". nil reads "nil", and an empty string leaves nothing,
    // which is why one row ends in "v|". Error texts are compared whole, including their trailing
    // " \n" for constructors and "\n " for other functions.
    const char* expected;
};

// Texts, counts and plain accessors. Globals: info, a map info of desert.tmx, and folder, where
// the examples were copied.
const ScriptCase kTmxCases[] = {
    {"return select(2, pcall(ax.TMXTileAnimManager.new, ax.TMXTileAnimManager))",
     "ax.TMXTileAnimManager:TMXTileAnimManager has wrong number of arguments: 0, was expecting 1 \n"},
    {"return select(2, pcall(ax.TMXTileAnimManager.new, ax.TMXTileAnimManager, 5))",
     "invalid arguments in function 'lua_ax_base_TMXTileAnimManager_constructor'"},
    {"return select(2, pcall(ax.TMXTileAnimTask.new, ax.TMXTileAnimTask, nil, {}, {x = 1, y = 1}))",
     "invalid arguments in function 'lua_ax_base_TMXTileAnimTask_constructor'"},
    {"return select(2, pcall(ax.TMXTileAnimTask.new, ax.TMXTileAnimTask, nil, {}, {x = 1, y = 1}, 3))",
     "invalid arguments in function 'lua_ax_base_TMXTileAnimTask_constructor'"},
    {"return select(2, pcall(ax.TMXTileAnimTask.create, ax.TMXTileAnimTask, nil, {}, {x = 1, y = 1}))",
     "invalid arguments in function 'lua_ax_base_TMXTileAnimTask_create'"},
    {"return select(2, pcall(ax.TMXTileAnimTask.new, ax.TMXTileAnimTask, nil))",
     "ax.TMXTileAnimTask:TMXTileAnimTask has wrong number of arguments: 1, was expecting 3 \n"},
    {"return select(2, pcall(ax.TMXTileAnimTask.create, ax.TMXTileAnimTask))",
     "ax.TMXTileAnimTask:create has wrong number of arguments: 0, was expecting 3\n "},
    {"return select(2, pcall(ax.TMXMapInfo.createWithXML, ax.TMXMapInfo, ''))",
     "ax.TMXMapInfo:createWithXML has wrong number of arguments: 1, was expecting 2\n "},
    {"return select(2, pcall(info.setLayers, info, 3))",
     "invalid arguments in function 'lua_ax_base_TMXMapInfo_setLayers'"},
    {"return select(2, pcall(ax.TMXTilesetInfo.getRectForGID, info, 1))",
     "invalid 'cobj' in function 'lua_ax_base_TMXTilesetInfo_getRectForGID'"},
    // A map info has no Lua base: the reference counting rows of ax.Object are not found.
    {"return info.retain, info.release, axlua.type(info)", "nil|nil|ax.TMXMapInfo"},
    // The tileset learns its image's size when a layer loads it (margin 1, spacing 1).
    {"local r = ax.FastTMXTiledMap:create('desert.tmx'):getTilesetInfo('Desert'):getRectForGID(10) "
     "return r.x, r.y, r.width, r.height",
     "34.0|34.0|32.0|32.0"},
    {"local n = ax.TMXMapInfo:new() return #n:getLayers(), #n:getTilesets(), #n:getObjectGroups(), "
     "n:getOrientation(), n:getStaggerAxis(), n:getStaggerIndex()",
     "0|0|0|0.0|1.0|1.0"},
    {"local n = ax.TMXMapInfo:new() n:setHexSideLength(7) n:setOrientation(3) n:setStaggerAxis(0) "
     "n:setStaggerIndex(0) n:setParentGID(9) n:setParentElement(4) n:setLayerAttribs(2) "
     "n:setStoringCharacters(true) n:setCurrentString('abc') n:setTMXFileName('x.tmx') "
     "n:setMapSize({x = 3, y = 4}) n:setTileSize({x = 5, y = 6}) n:setProperties({k = 'v'}) "
     "return n:getHexSideLength(), n:getOrientation(), n:getStaggerAxis(), n:getStaggerIndex(), "
     "n:getParentGID(), n:getParentElement(), n:getLayerAttribs(), n:isStoringCharacters(), "
     "n:getCurrentString(), n:getTMXFileName(), n:getMapSize().y, n:getTileSize().x, n:getProperties().k, "
     "n:getExternalTilesetFileName()",
     "7.0|3.0|0.0|0.0|9.0|4.0|2.0|true|abc|x.tmx|4.0|5.0|v|"},
    // Tile properties: GID keys as decimal text both ways.
    {"local n = ax.TMXMapInfo:new() n:setTileProperties({[5] = {a = 1}, ['12'] = {b = 'x'}}) "
     "local p = n:getTileProperties() return p['5'].a, p['12'].b, p[5]",
     "1.0|x|nil"},
    {"local n = ax.TMXMapInfo:new() n:setLayers(info:getLayers()) n:setTilesets({}) "
     "n:setObjectGroups({ax.TMXObjectGroup:new()}) "
     "return #n:getLayers(), n:getLayers()[1] == info:getLayers()[1], #n:getTilesets(), #n:getObjectGroups()",
     "1|true|0|1"},
    {"local l = ax.TMXLayerInfo:new() l:setProperties({a = 'b'}) return l:getProperties().a, "
     "axlua.type(info:getLayers()[1])",
     "b|ax.TMXLayerInfo"},
    {"local g = ax.TMXObjectGroup:new() g:setGroupName('g') g:setPositionOffset({x = 2, y = 3}) "
     "g:setProperties({p = 1}) g:setObjects({{name = 'a', x = 1}, {name = 'b'}}) "
     "return g:getGroupName(), g:getPositionOffset().y, g:getProperty('p'), #g:getObjects(), "
     "g:getObject('a').x, "
     "next(g:getObject('zzz')), g:getProperty('none')",
     "g|3.0|1.0|2|1.0|nil|nil"},
    // Bad input: nil or false, no raise.
    {"local f = io.open(folder .. '/desert.tmx') local text = f:read('a') "
     "f:close() return ax.TMXMapInfo:create('missing.tmx'), ax.TMXMapInfo:createWithXML(text:sub(1, 200), "
     "''), "
     "ax.TMXMapInfo:new():parseXMLString('not xml'), ax.TMXMapInfo:new():initWithTMXFile(''), "
     "ax.FastTMXTiledMap:createWithXML(text:sub(1, 400), '')",
     "nil|nil|false|false|nil"},
    {"local t = ax.TMXTilesetInfo:new() local r = t:getRectForGID(4294967295) return r.width, "
     "info:getTilesets()[1]:getRectForGID(0).x, info:getTilesets()[1]:getRectForGID(99999).width",
     "0.0|1.0|32.0"},
    // Objects made by new and never initialised.
    {"local m = ax.TMXTileAnimManager:new(nil) m:startAll() m:stopAll() return #m:getTasks(), "
     "#ax.TMXTileAnimManager:create(ax.FastTMXLayer:new()):getTasks()",
     "0|0"},
    {"local a = ax.TileMapAtlas:new() a:releaseMap() a:setTile({r = 1, g = 2, b = 3}, {x = 0, y = 0}) "
     "local c = a:getTileAt({x = 0, y = 0}) return c.r, c.g, c.b",
     "0.0|0.0|0.0"},
    {"return ax.TileMapAtlas:create('none.png', 'none.tga', 8, 8), "
     "ax.TileMapAtlas:new():initWithTileFile('x', 'y', 1, 1)",
     "nil|false"},
};

// Gives each test its own copies of the example maps, the Lua globals folder and info, and a way
// to ask Python for the expected values. Anything that a test keeps between two eval calls must be
// a Lua global, since each call is a separate chunk.
class TmxDataBindingsTest : public ManualFixture
{
protected:
    // Fails rather than skips when the examples are not installed: copy_file without an error code
    // throws if its source is absent, and gtest reports that as a failure of the test.
    void SetUp() override
    {
        // Runs first, since everything below relies on the base fixture's dir and eval.
        ManualFixture::SetUp();
        // Maps, tilesets and images are copied side by side under their own names, because a map
        // names its tileset and image relative to itself. Adding a map here means adding the files
        // it refers to as well.
        for (const char* name :
             {"desert.tmx", "desert.tsx", "tmw_desert_spacing.png", "hexagonal-mini.tmx", "hexmini.png"})
            std::filesystem::copy_file(std::string(kExamples) + name, dir.file(name));
        // copy_file does not create directories, so the subfolder has to exist before the island's
        // files go in.
        std::filesystem::create_directories(dir.file("rpg"));
        for (const char* name : {"island.tmx", "beach_tileset.tsx", "beach_tileset.png"})
            std::filesystem::copy_file(std::string(kExamples) + "rpg/" + name,
                                       dir.file(std::string("rpg/") + name));
        // A fatal failure in SetUp keeps the test body from running, so no test starts with info
        // left nil. The bare name desert.tmx also shows that relative names reach the copies,
        // which many table rows depend on.
        ASSERT_EQ(eval("folder = '" + dir.path() +
                       "' info = ax.TMXMapInfo:create('desert.tmx') return axlua.type(info)"),
                  "ax.TMXMapInfo");
    }

    // Returns the script's output split into lines. The script is quoted here but args goes into
    // the shell command as it is, so callers must quote each path themselves; plain numbers can be
    // appended unquoted.
    std::vector<std::string> python(const char* script, const std::string& args)
    {
        // With -c, the first word of args becomes sys.argv[1], which is where the scripts expect
        // their file. Joining stderr to stdout puts a Python traceback into the output that the
        // failure message prints.
        auto result = vorn::test::runCommand("/usr/bin/python3 -c " + vorn::test::shellQuote(script) + " " +
                                             args + " 2>&1");
        // EXPECT and not ASSERT, because gtest's fatal assertions need a function returning void.
        // Execution goes on after a failed script, so callers that index the lines check their
        // count first.
        EXPECT_EQ(result.status, 0) << result.output;
        return vorn::test::splitLines(result.output);
    }
};

// A row that differs does not stop the others, and its Lua code is printed with the failure. The
// log checks after the loop count over the whole table, so adding a row that refuses a map can
// change the numbers expected here.
TEST_F(TmxDataBindingsTest, RowsAnswerAsTheTablesSay)
{
    // Must exist before the loop, or the lines logged by the refused maps would be missed.
    vorn::test::LogCapture log;
    for (const ScriptCase& c : kTmxCases)
        EXPECT_EQ(eval(c.code), c.expected) << c.code;
    // The missing file and the broken text were refused with the engine's lines.
    EXPECT_EQ(log.count("TMXMapInfo: can't find the map 'missing.tmx'"), 1u) << log.text();
    // The three are the broken texts of the bad input row: desert.tmx cut to 200 characters, 'not
    // xml', and the map cut to 400 characters. Text that has no file is reported under the name
    // '<string>'.
    EXPECT_EQ(log.count("TMXMapInfo: can't read or parse the map '<string>'"), 3u) << log.text();
    // Comes from the last row, whose map none.tga does not exist.
    EXPECT_TRUE(log.contains("TileMapAtlas: refused the map \"none.tga\"")) << log.text();
}

// Compares two independent readings line by line, in file order. Object heights are the part most
// easily got wrong: the file counts y down from the top, so in a map 10 tiles high with tiles of
// 32, an object at y 64 with height 32 is expected at 320 - 64 - 32 = 224. The Lua side looks
// every object up again by name, so a map added here needs object names that are unique within
// their group.
TEST_F(TmxDataBindingsTest, MapDataHoldsWhatPythonReadsFromTheExamples)
{
    for (const char* file : {"rpg/island.tmx", "desert.tmx"})
    {
        // Both maps go through the same assertions, so the trace is what tells which one failed.
        SCOPED_TRACE(file);
        const std::string path = dir.file(file);
        std::string expected;
        // Joins with a newline between facts and none at the end, the same shape as the Lua
        // chunk's table.concat(out, '\n').
        for (const std::string& fact : python(kMapFacts, vorn::test::shellQuote(path)))
            expected += (expected.empty() ? "" : "\n") + fact;
        // kLuaFacts is a fixed chunk that reads a global called path, so the path is set in a call
        // of its own first.
        ASSERT_EQ(eval("path = '" + path + "' return 1"), "1");
        EXPECT_EQ(eval(kLuaFacts), expected);
    }
}

// The expected number of tasks comes from the file itself and is not written down here, so the
// test checks one task per animated cell without fixing the count.
TEST_F(TmxDataBindingsTest, AnimatedCellsOfTheIslandHaveOneTaskEach)
{
    // The script masks each cell with 0x1FFFFFFF before comparing, because the top three bits of a
    // TMX cell hold flip flags. A flipped cell stored as 0x80000026 thus still counts as GID 38.
    const std::vector<std::string> count =
        python(kAnimatedCells, vorn::test::shellQuote(dir.file("rpg/island.tmx")));
    ASSERT_EQ(count.size(), 1u);
    // With no animated cell the comparisons below would hold for a manager that finds nothing, and
    // getTasks()[1] would be nil.
    ASSERT_NE(count[0], "0");
    // island and manager are globals because the later chunks go on using them.
    ASSERT_EQ(eval("island = ax.FastTMXTiledMap:create('" + dir.file("rpg/island.tmx") +
                   "') manager = ax.TMXTileAnimManager:create(island:getLayer('Ground')) "
                   "return #manager:getTasks(), axlua.type(manager:getTasks()[1])"),
              count[0] + "|ax.TMXTileAnimTask");
    // A manager made by new for the same layer finds the same cells.
    EXPECT_EQ(eval("return #ax.TMXTileAnimManager:new(island:getLayer('Ground')):getTasks()"), count[0]);
    // A chunk ending that returns how many tasks are running. It starts with a statement of its
    // own, so it can follow startAll() or stopAll() after a single space.
    const std::string states = "local n = 0 for _, t in ipairs(manager:getTasks()) do "
                               "if t:isRunning() then n = n + 1 end end return n";
    // Creating the manager must not start any task by itself.
    EXPECT_EQ(eval(states), "0");
    EXPECT_EQ(eval("manager:startAll() " + states), count[0]);
    EXPECT_EQ(eval("manager:stopAll() " + states), "0");
    // The running state is saved in a before stop(), so the results show it on and then off. The
    // last result checks that start() returns the task itself, and it leaves the first task
    // running.
    EXPECT_EQ(eval("local t = manager:getTasks()[1] t:start() local a = t:isRunning() t:stop() "
                   "return a, t:isRunning(), t:start() == t"),
              "true|false|true");
    // Stops the task left running above, then calls stopAll() when no task is running, so stopping
    // a stopped task has to be harmless.
    EXPECT_EQ(eval("manager:getTasks()[1]:stop() manager:stopAll() return 'ok'"), "ok");
}

// Reads one map by file name and then from its text. In the second chunk getStaggerIndex() follows
// initWithXML() in the return list, so its 0 comes from the parsed text; a fresh map info answers
// 1.
TEST_F(TmxDataBindingsTest, HexagonalMapGivesItsSideLengthAndStaggerCodes)
{
    // Orientation 1 and stagger index 0 both differ from a fresh map info's 0 and 1, so they must
    // have come from the file. The stagger axis, 1, equals the fresh value and proves less.
    EXPECT_EQ(
        eval("local h = ax.TMXMapInfo:create('hexagonal-mini.tmx') "
             "return h:getOrientation(), h:getHexSideLength(), h:getStaggerAxis(), h:getStaggerIndex(), "
             "h:getMapSize().x, h:getTileSize().y, #h:getTilesets()"),
        "1.0|6.0|1.0|0.0|20.0|12.0|1");
    // The same text through initWithXML and createWithXML with the folder it names its image from.
    EXPECT_EQ(eval("local f = io.open('" + dir.file("hexagonal-mini.tmx") +
                   "') local text = f:read('a') f:close() "
                   "local h = ax.TMXMapInfo:createWithXML(text, '" +
                   dir.path() +
                   "') local n = ax.TMXMapInfo:new() "
                   "return h:getHexSideLength(), n:initWithXML(text, '" +
                   dir.path() + "'), n:getStaggerIndex(), ax.TMXMapInfo:new():parseXMLString(text)"),
              "6.0|true|0.0|true");
}

// Checks every cell of a small generated map against Python's own reading of the file. The
// coloured points differ in all three channels, so swapped red and blue or a flipped row order
// would show.
TEST_F(TmxDataBindingsTest, TileMapAtlasReadsThePixelsPythonReads)
{
    // A 24-bit map with a few coloured cells, and a tile image, both from ImageMagick.
    const auto made = vorn::test::runCommand(
        "convert -size 5x4 xc:black -fill 'rgb(10,20,30)' -draw 'point 1,0' -fill 'rgb(200,100,50)' "
        "-draw 'point 4,3' -fill 'rgb(7,8,9)' -draw 'point 0,1' -fill 'rgb(255,1,128)' -draw 'point 2,2' "
        "-type TrueColor -depth 8 -compress None " +
        vorn::test::shellQuote(dir.file("map.tga")) + " && convert -size 16x16 xc:white " +
        vorn::test::shellQuote(dir.file("tiles.png")) + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    // cells and at are filled in the same order, x fastest, so line i of Python's output belongs
    // to at[i].
    std::string cells;
    std::vector<std::pair<int, int>> at;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x)
        {
            at.emplace_back(x, y);
            cells += " " + std::to_string(x) + " " + std::to_string(y);
        }
    // Map y counts from the bottom, so the point drawn at 1,0 is cell (1, 3). If the file stores
    // its top row first, the script takes row 4 - 1 - 3 = 0 and the bytes from (0 * 5 + 1) * 3 =
    // 3; if bottom row first, row 3 and the bytes from 48. Either way it swaps BGR and prints "10
    // 20 30".
    const std::vector<std::string> pixels =
        python(kTgaPixels, vorn::test::shellQuote(dir.file("map.tga")) + cells);
    // The loop below indexes pixels by the positions in at, so a short output has to stop the test
    // here.
    ASSERT_EQ(pixels.size(), at.size());
    ASSERT_EQ(eval("atlas = ax.TileMapAtlas:create('tiles.png', 'map.tga', 4, 4) return axlua.type(atlas)"),
              "ax.TileMapAtlas");
    int coloured = 0;
    for (size_t i = 0; i < at.size(); ++i)
    {
        const std::string where =
            "{x = " + std::to_string(at[i].first) + ", y = " + std::to_string(at[i].second) + "}";
        // %d accepts a float with a whole value, so a channel of 10.0 prints as "10" and matches
        // Python's integers.
        EXPECT_EQ(
            eval("local c = atlas:getTileAt(" + where + ") return string.format('%d %d %d', c.r, c.g, c.b)"),
            pixels[i])
            << where;
        // Adds one for each cell that is not black.
        coloured += pixels[i] != "0 0 0";
    }
    // All four drawn points must turn up; without this, an entirely black file would match an
    // atlas that only answers black.
    EXPECT_EQ(coloured, 4);
    // Outside the map, NaN included: black with the engine's line; released: black too.
    vorn::test::LogCapture log;
    // x = 5 is the first column outside a map 5 wide. NaN needs its own query because each ordered
    // comparison with it is false, so a check for "too small or too large" would let it through.
    // Summing the channels gives 0 only if all of them are 0. releaseMap() stands before the last
    // getTileAt() in the return list, so that query meets a released map although (1, 0) lies
    // inside it.
    EXPECT_EQ(
        eval("local a, b = atlas:getTileAt({x = 5, y = 0}), atlas:getTileAt({x = 0 / 0, y = 0}) "
             "return a.r + a.g + a.b + b.r, atlas:releaseMap() == atlas, atlas:getTileAt({x = 1, y = 0}).r"),
        "0.0|true|0.0");
    EXPECT_TRUE(log.contains("TileMapAtlas::getTileAt: (5, 0) lies outside the map of 5 x 4")) << log.text();
    EXPECT_TRUE(log.contains("TileMapAtlas::getTileAt: the map was released")) << log.text();
}

} // namespace
