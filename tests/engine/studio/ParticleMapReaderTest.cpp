/*
 * Checks that the particle and game map readers turn XML elements into option tables, and that
 * ax::CSLoader turns compiled layouts holding such tables into live nodes. A typical test writes a
 * plist or TMX file into the fixture's folder, puts its path into JSON options, compiles those and
 * loads the result. The type of the returned node then tells the outcome: a particle system or
 * tiled map on success, a plain node otherwise. The last two tests destroy the reader, loader and
 * factory singletons and check that they come back. The tests run python3 and shell commands and
 * read the Tiled examples installed on the machine.
 */
#include "engine/2d/FastTMXTiledMap.h"
#include "engine/2d/ParticleSystemQuad.h"
#include "engine/2d/TMXMapInfo.h"
#include "engine/fonts/Label.h"
#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/GameMapReader.h"
#include "engine/studio/ParticleReader.h"
#include "engine/studio/StudioRegistrations.h"
#include "tests/engine/studio/TextWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using axstudio::GameMapReader;
using axstudio::ParticleReader;
using vorn::test::runCommand;
using vorn::test::shellQuote;

// The trailing slash matters: copyExamples appends "." to it so that cp takes the folder's
// contents, and another test appends bare file names.
constexpr const char* kTiledExamples = "/usr/share/doc/tiled/examples/";

// Fixture that adds file makers and map loading to the text widget fixture. Files go under `dir`,
// so a map finds its tilesets and images by relative path once they are copied there too.
class ParticleMapReaderTest : public vorn::test::TextWidgetTest
{
protected:
    // A particle plist by Python's plistlib; `fields` is a Python dict literal.
    std::string particleFile(const std::string& name, const std::string& fields)
    {
        // The path reaches Python as an argument and not as part of the script, so it needs shell
        // quoting only. `fields` is pasted into the script and must be a valid Python expression.
        const std::string path = dir.file(name);
        const auto result = runCommand(
            "python3 -c " +
            shellQuote("import plistlib, sys; plistlib.dump(" + fields + ", open(sys.argv[1], 'wb'))") + " " +
            shellQuote(path) + " 2>&1");
        // EXPECT and not ASSERT, because a fatal assertion can only be used in a function
        // returning void. After a failure the path is still returned, and the caller's own checks
        // run on.
        EXPECT_EQ(result.status, 0) << result.output;
        return path;
    }

    // The Debian examples in the test's folder, maps beside their tilesets.
    void copyExamples()
    {
        // The "/." form copies what is in the examples folder, so "desert.tmx" lands directly in
        // the test's folder and "rpg/island.tmx" one level below. The commands are joined by &&,
        // so a failure of either one gives a non-zero status.
        const auto result =
            runCommand("cp -r " + shellQuote(kTiledExamples) + ". " + shellQuote(dir.path()) +
                       " && gunzip -f " + shellQuote(dir.file("orthogonal-outside.tmx.gz")) + " 2>&1");
        // This leaves only the helper. Callers wrap the call in ASSERT_NO_FATAL_FAILURE to end the
        // test as well.
        ASSERT_EQ(result.status, 0) << result.output;
    }

    // A copy of `map` as `out`, edited by Python through the fixtures' TMX reference reader:
    // `action` on the layer `layer` ("zero": every gid 0, "hide": zero and invisible, "flip":
    // zero but one cell of the first gid with the horizontal flip, "no-data": the data element
    // removed), or "no-layers" on the whole map. Layers are written back as zlib base64.
    std::string editMap(const std::string& map, const std::string& out, const std::string& layer,
                        const std::string& action)
    {
        // The arguments are the folder of tmx_reference, source, output, layer name and action.
        // Layers are collected in a list first because "no-layers" removes them while looping.
        // "flip" fills the middle cell: of 58 x 47 = 2726 cells, index 1363 becomes the first
        // tileset's first gid with the top bit set. The old data attributes are cleared so that no
        // earlier encoding or compression contradicts the new zlib base64 text, which packs each
        // gid as a little-endian 32-bit number.
        const std::string script = R"(
import base64, struct, sys, zlib
import xml.etree.ElementTree as ET
sys.path.insert(0, sys.argv[1])
import tmx_reference
src, out, name, action = sys.argv[2:6]
tree = ET.parse(src)
root = tree.getroot()
first = int(root.find('tileset').get('firstgid'))
for layer in list(root.iter('layer')):
    if action == 'no-layers':
        root.remove(layer)
        continue
    if layer.get('name') != name:
        continue
    gids = [0] * len(tmx_reference.layer_gids(layer))
    data = layer.find('data')
    if action == 'no-data':
        layer.remove(data)
        continue
    if action == 'flip':
        gids[len(gids) // 2] = first | 0x80000000
    if action == 'hide':
        layer.set('visible', '0')
    data.attrib.clear()
    data.set('encoding', 'base64')
    data.set('compression', 'zlib')
    data.text = base64.b64encode(zlib.compress(struct.pack('<%dI' % len(gids), *gids))).decode()
tree.write(out, encoding='UTF-8', xml_declaration=True)
)";
        // Quoting keeps an empty `layer` as an argument of its own; if it vanished, the script
        // would get three values for its four names. `action` goes in unquoted, so it must be a
        // single plain word.
        const auto result =
            runCommand("python3 -c " + shellQuote(script) + " " +
                       shellQuote(std::string(VORN_FIXTURES_DIR) + "/tmx") + " " + shellQuote(dir.file(map)) +
                       " " + shellQuote(dir.file(out)) + " " + shellQuote(layer) + " " + action + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return dir.file(out);
    }

    // Loads a one-node GameMap layout for `path`. The result is a FastTMXTiledMap when the map is
    // accepted, otherwise a plain node, so callers cast to find out. Both arguments are pasted
    // into JSON: `nodeOptions` must be a JSON object, and `path` must hold no character that needs
    // escaping.
    ax::Node* mapNode(const std::string& path, const std::string& nodeOptions = "{}")
    {
        return ax::CSLoader::createNode(
            csbOf("GameMap", "axstudio.fbs.GameMapOptions",
                  R"({"fileNameData": {"path": ")" + path + R"("}, "nodeOptions": )" + nodeOptions + "}"));
    }

    // The text of the error label a failed map carries; empty when it carries none.
    static std::string errorText(ax::Node* node)
    {
        // A failed map has the label as its single child. A loaded map with one layer also has one
        // child, but the cast to Label below turns that into an empty text.
        if (node == nullptr || node->getChildrenCount() != 1)
            return "";
        auto* label = dynamic_cast<ax::Label*>(node->getChildren().at(0));
        return label != nullptr ? std::string(label->getString()) : "";
    }
};

// Each pair is an XML element and the JSON of the table expected from it. The "<O/>" rows pin the
// defaults, such as blend factors 1 and 771 for a particle without a BlendFunc.
TEST_F(ParticleMapReaderTest, XmlElementsIntoTheirTables)
{
    std::vector<std::string> sheets;
    expectTables(ParticleReader::getInstance(),
                 {{"<O/>", R"({"nodeOptions": {"name": "", "visible": true},
                               "fileNameData": {"path": "", "plistFile": "", "resourceType": 0},
                               "blendFunc": {"src": 1, "dst": 771}})"},
                  // "Type" is ignored; a later "BlendFunc" wins.
                  {R"(<O Name="p"><FileData Type="PlistSubImage" Path="fx/fire.plist" Plist="s.plist"/>
                        <BlendFunc Src="770" Dst="1"/><BlendFunc Src="1" Dst="1"/></O>)",
                   R"({"nodeOptions": {"name": "p"}, "fileNameData": {"path": "fx/fire.plist",
                       "plistFile": "s.plist", "resourceType": 0}, "blendFunc": {"src": 1, "dst": 1}})"}},
                 "axstudio.fbs.ParticleSystemOptions");
    // For these two readers a PlistSubImage reference must not report its sheet, although the
    // element names one. `sheets` is passed to both conversions and has to stay empty through
    // both.
    convert(ParticleReader::getInstance(),
            R"(<O><FileData Type="PlistSubImage" Path="a" Plist="s.plist"/></O>)", &sheets);
    EXPECT_TRUE(sheets.empty());

    expectTables(
        GameMapReader::getInstance(),
        {{"<O/>", R"({"nodeOptions": {"name": ""}, "fileNameData": {"path": "", "resourceType": 0}})"},
         {R"(<O Tag="4"><FileData Type="Normal" Path="maps/a.tmx" Plist="x"/></O>)",
          R"({"nodeOptions": {"tag": 4}, "fileNameData": {"path": "maps/a.tmx", "plistFile": "x",
                       "resourceType": 0}})"}},
        "axstudio.fbs.GameMapOptions");
    convert(GameMapReader::getInstance(),
            R"(<O><FileData Type="PlistSubImage" Path="a" Plist="s.plist"/></O>)", &sheets);
    EXPECT_TRUE(sheets.empty());
}

TEST_F(ParticleMapReaderTest, ParticleFilesInLayouts)
{
    // Free position type in the file; the layout's system is grouped all the same.
    const std::string fire = particleFile(
        "fire.plist", "{'maxParticles': 12, 'emitterType': 0, 'duration': -1.0, 'particleLifespan': 1.0, "
                      "'positionType': 0, 'blendFuncSource': 1, 'blendFuncDestination': 1}");
    // The file and the layout disagree on purpose. The file asks for blend factors 1 and 1, the
    // layout for 770 and 771, and the layout's must win.
    auto* system = fromCsb<ax::ParticleSystemQuad>(
        "Particle", "axstudio.fbs.ParticleSystemOptions",
        R"({"fileNameData": {"path": ")" + fire +
            R"("}, "blendFunc": {"src": 770, "dst": 771}, "nodeOptions": {"tag": 6, "name": "fire"}})");
    ASSERT_NE(system, nullptr);
    EXPECT_EQ(system->getPositionType(), ax::ParticleSystem::PositionType::Grouped);
    // This number stands only in the plist, so it shows that the file was really read.
    EXPECT_EQ(system->getTotalParticles(), 12);
    EXPECT_EQ(system->getBlendFunc().src, ax::backend::BlendFactor::SRC_ALPHA);
    EXPECT_EQ(system->getBlendFunc().dst, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(system->getTag(), 6);
    EXPECT_EQ(system->getName(), "fire");

    // A missing file, or a sheet reference, gives a plain node with the common options.
    for (const std::string& file :
         {std::string(R"({"path": "gone.plist"})"), R"({"path": ")" + fire + R"(", "resourceType": 1})"})
    {
        SCOPED_TRACE(file);
        // The second reference names a plist that loads well above, so only its resource type 1
        // can be what turns it into a plain node.
        ax::Node* node = ax::CSLoader::createNode(
            csbOf("Particle", "axstudio.fbs.ParticleSystemOptions",
                  R"({"fileNameData": )" + file + R"(, "nodeOptions": {"tag": 7}})"));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(dynamic_cast<ax::ParticleSystem*>(node), nullptr);
        EXPECT_EQ(node->getTag(), 7);
    }

    // A file that is there but makes no system drops the node and its subtree.
    const std::string bad = particleFile("bad.plist", "{'maxParticles': 12, 'emitterType': 2}");
    const std::string name = "tree.csb";
    // The root has two particle children. The first names the bad file and has a child of its own;
    // the second names no file and has tag 3. The schema lists both option types because the root
    // uses NodeOptions.
    layout(name,
           R"({"version": "10.0.3000.0", "nodeTree": {"classname": "Node", "options": {"data": {"tag": 1}},
               "children": [{"classname": "Particle", "options": {"data": {"fileNameData": {"path": ")" +
               bad + R"("}}}, "children": [{"classname": "Particle", "options": {"data": {}}}]},
                            {"classname": "Particle", "options": {"data": {"nodeOptions": {"tag": 3}}}}]}})",
           vorn::test::layoutTreeSchema({"axstudio.fbs.NodeOptions", "axstudio.fbs.ParticleSystemOptions"}));
    ax::Node* root = ax::CSLoader::createNode(name);
    ASSERT_NE(root, nullptr);
    // One child is left, the one with tag 3. A node without a file stays as a plain node, while
    // one whose file fails is dropped, and its child is not moved up to the root.
    ASSERT_EQ(root->getChildrenCount(), 1u);
    EXPECT_EQ(root->getChildren().at(0)->getTag(), 3);
}

TEST_F(ParticleMapReaderTest, TiledExamplesLoadWithTheirOwnSize)
{
    ASSERT_NO_FATAL_FAILURE(copyExamples());
    struct Row
    {
        const char* map;
        float width;
        float height;
    } rows[] = {
        {"desert.tmx", 40 * 32, 40 * 32},
        {"rpg/island.tmx", 58 * 32, 47 * 32},
        {"perspective_walls.tmx", 32 * 31, 32 * 31},
        {"sewers.tmx", 50 * 24, 50 * 24},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.map);
        // The options carry a size of 7 x 9 that differs from the map's own, so a reader that
        // applied it would be caught below.
        ax::Node* node = mapNode(dir.file(row.map), R"({"tag": 9, "size": {"x": 7, "y": 9}})");
        auto* map = dynamic_cast<ax::FastTMXTiledMap*>(node);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->getTag(), 9);
        // The same file loaded without a layout gives the size to expect.
        auto* reference = ax::FastTMXTiledMap::create(dir.file(row.map));
        ASSERT_NE(reference, nullptr);
        EXPECT_EQ(map->getContentSize(), reference->getContentSize());
        EXPECT_NE(map->getContentSize(), ax::Size(7, 9));
    }
}

// A visible layer needs at least one cell whose gid belongs to a tileset, or the whole map is
// replaced by a node with an error label naming that layer. The rows cover an all-zero layer, a
// hidden one, a single flipped tile, a map without layers (the name in the message is then empty)
// and a layer without data.
TEST_F(ParticleMapReaderTest, TheLayerCheckAndItsErrorLabel)
{
    ASSERT_NO_FATAL_FAILURE(copyExamples());
    struct Row
    {
        const char* map;
        const char* layer;
        const char* action;
        // Empty when the map loads.
        const char* error;
    } rows[] = {
        {"rpg/island.tmx", "Fringe", "zero", "Some error of gid are in TMX Layer 'Fringe'"},
        {"desert.tmx", "Ground", "zero", "Some error of gid are in TMX Layer 'Ground'"},
        {"rpg/island.tmx", "Fringe", "hide", ""},
        {"rpg/island.tmx", "Fringe", "flip", ""},
        {"desert.tmx", "", "no-layers", "Some error of gid are in TMX Layer ''"},
        {"sewers.tmx", "Top", "no-data", "Some error of gid are in TMX Layer 'Top'"},
    };
    int copies = 0;
    for (const Row& row : rows)
    {
        SCOPED_TRACE(std::string(row.map) + " " + row.layer + " " + row.action);
        // Beside the original, so its tilesets are found.
        const std::string original(row.map);
        // For "rpg/island.tmx" the slash is at 3, so the prefix is "rpg/" and the first copy is
        // "rpg/edited0.tmx". Without a slash rfind gives npos, npos + 1 wraps to 0 and the prefix
        // is empty, as in "edited1.tmx". The counter gives each row a file of its own.
        const std::string copy =
            original.substr(0, original.rfind('/') + 1) + "edited" + std::to_string(copies++) + ".tmx";
        const std::string path = editMap(row.map, copy, row.layer, row.action);
        vorn::test::LogCapture capture;
        ax::Node* node = mapNode(path, R"({"tag": 5, "scale": {"x": 3, "y": 2}})");
        ASSERT_NE(node, nullptr);
        // The tag is applied whether or not the map loads, so it is checked before the two
        // outcomes part.
        EXPECT_EQ(node->getTag(), 5);
        if (*row.error == '\0')
        {
            EXPECT_NE(dynamic_cast<ax::FastTMXTiledMap*>(node), nullptr);
            continue;
        }
        EXPECT_EQ(dynamic_cast<ax::FastTMXTiledMap*>(node), nullptr);
        EXPECT_EQ(errorText(node), row.error);
        // The options ask for a scale of 3 by 2. Unlike the tag, it must not reach the node that
        // carries the label.
        EXPECT_EQ(node->getScaleX(), 1.0f);
        EXPECT_EQ(node->getScaleY(), 1.0f);
    }
}

// The map file is parsed once: the layer check and the map share one description. A hidden
// layer whose data does not decode says so once per parse.
TEST_F(ParticleMapReaderTest, AMapInALayoutIsParsedOnce)
{
    const auto copied = vorn::test::runCommand("cp /usr/share/icons/Adwaita/16x16/places/user-trash.png " +
                                               vorn::test::shellQuote(dir.file("tiles.png")) + " 2>&1");
    ASSERT_EQ(copied.status, 0) << copied.output;
    // The text "!!" is no valid base64, so each parse of the file logs one decode error and the
    // log serves as a parse counter. The layer is hidden, so it does not make the layer check
    // fail.
    const std::string path = dir.write(
        "once.tmx", R"(<?xml version="1.0"?><map version="1.4" orientation="orthogonal" width="2" height="1"
 tilewidth="16" tileheight="16"><tileset firstgid="1" name="t" tilewidth="16" tileheight="16" tilecount="1">
 <image source="tiles.png" width="16" height="16"/></tileset>
 <layer name="shown" width="2" height="1"><data encoding="csv">1,1</data></layer>
 <layer name="hidden" width="2" height="1" visible="0"><data encoding="base64">!!</data></layer></map>)");
    // Capturing has to start before the map is loaded, or the decode message would be missed.
    vorn::test::LogCapture capture;
    auto* map = dynamic_cast<ax::FastTMXTiledMap*>(mapNode(path));
    ASSERT_NE(map, nullptr) << capture.text();
    EXPECT_EQ(capture.count("TiledMap: decode data error"), 1u) << capture.text();
    EXPECT_EQ(map->getResourceFile(), path);
    ASSERT_NE(map->getLayer("shown"), nullptr);
    // 2 x 1 tiles of 16 x 16 give 32 x 16.
    EXPECT_EQ(map->getContentSize(), ax::Size(32, 16));
    // The map holds the one description; nothing else does.
    ASSERT_NE(map->getMapInfo(), nullptr);
    // A second owner, or a description still waiting in the autorelease pool, would show as 2.
    EXPECT_EQ(map->getMapInfo()->getReferenceCount(), 1u);
}

// A cell counts as filled when its gid, without the flip bits, reaches some tileset's first gid.
// With first gids 10 and 60, gid 9 belongs to none, 10 is the first tile of the first tileset, and
// 59 still falls to that tileset because it lies below 60.
TEST_F(ParticleMapReaderTest, GidsAgainstFirstGidsFromTheLastTileset)
{
    // The maps below name the tileset by a relative path, so it has to lie beside them together
    // with its image.
    for (const char* name : {"desert.tsx", "tmw_desert_spacing.png"})
        copyIn((std::string(kTiledExamples) + name).c_str(), name);
    // A 2 x 2 map on two tilesets of first gids 10 and 60.
    auto mapOf = [this](const std::string& csv, const std::string& extra = "")
    {
        // Being static, the counter goes on across calls, so each call writes a new file and no
        // map replaces an earlier one.
        static int maps = 0;
        return dir.write(
            "grid" + std::to_string(maps++) + ".tmx",
            R"(<?xml version="1.0"?><map version="1.4" orientation="orthogonal" width="2" height="2"
                         tilewidth="32" tileheight="32"><tileset firstgid="10" source="desert.tsx"/>
                         <tileset firstgid="60" source="desert.tsx"/><layer name="L" width="2" height="2">
                         <data encoding="csv">)" +
                csv + "</data></layer>" + extra + "</map>");
    };
    struct Row
    {
        // The flipped gids are built as unsigned numbers to print as positive decimals: 9 with the
        // top bit is 2147483657. Compared as it stands, that would pass the first gid 10, so this
        // row fails only if the flag is removed first. Gid 10 with all three top bits is
        // 3758096394 and must still load.
        std::string csv;
        std::string extra;
        bool loads;
    } rows[] = {
        {"9,9,9,0", "", false},
        {"0,0,0,10", "", true},
        {"0,0,0,59", "", true},
        {std::to_string(9u | 0x80000000u) + ",0,0,0", "", false},
        {std::to_string(10u | 0x40000000u) + ",0,0,0", "", true},
        {std::to_string(10u | 0xE0000000u) + ",0,0,0", "", true},
        // An invisible empty layer is skipped; a visible one after a good one still fails.
        {"10,0,0,0",
         R"(<layer name="Hidden" width="2" height="2" visible="0"><data encoding="csv">0,0,0,0</data></layer>)",
         true},
        {"10,0,0,0",
         R"(<layer name="Empty" width="2" height="2"><data encoding="csv">0,0,0,0</data></layer>)", false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.csv + row.extra);
        ax::Node* node = mapNode(mapOf(row.csv, row.extra));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(dynamic_cast<ax::FastTMXTiledMap*>(node) != nullptr, row.loads);
    }
    // The message names the layer that failed, not the good layer "L" before it.
    EXPECT_EQ(errorText(mapNode(mapOf("10,0,0,0", R"(<layer name="Empty" width="2" height="2"><data
              encoding="csv">0,0,0,0</data></layer>)"))),
              "Some error of gid are in TMX Layer 'Empty'");

    // A fractional size: the rows the scan walks end past the array, and the scan stops there.
    const std::string fractional = dir.write(
        "fractional.tmx",
        R"(<?xml version="1.0"?><map version="1.4" width="2" height="2" tilewidth="32" tileheight="32">
        <tileset firstgid="10" source="desert.tsx"/><layer name="Frac" width="2.5" height="2.5">
        <data encoding="csv">0,0,0,0,0,0</data></layer></map>)");
    // The data holds six cells, all 0, while 2.5 x 2.5 is 6.25. No cell can satisfy the check, so
    // the expected end is the error label.
    EXPECT_EQ(errorText(mapNode(fractional)), "Some error of gid are in TMX Layer 'Frac'");

    // A map without tilesets fails on its first visible layer; a missing file or a sheet
    // reference gives a plain node with the common options and no label.
    const std::string bare =
        dir.write("bare.tmx", R"(<?xml version="1.0"?><map version="1.4" width="1" height="1"
        tilewidth="32" tileheight="32"><layer name="Only" width="1" height="1"><data encoding="csv">1</data></layer></map>)");
    // Gid 1 is not empty, but without a tileset there is no first gid for it to reach.
    EXPECT_EQ(errorText(mapNode(bare)), "Some error of gid are in TMX Layer 'Only'");
    // The second map would load as a plain file, since its last cell holds gid 10. Only the
    // resource type 1 keeps it from being used.
    for (const std::string& file : {std::string(R"({"path": "gone.tmx"})"),
                                    R"({"path": ")" + mapOf("0,0,0,10") + R"(", "resourceType": 1})"})
    {
        SCOPED_TRACE(file);
        ax::Node* node = ax::CSLoader::createNode(
            csbOf("GameMap", "axstudio.fbs.GameMapOptions",
                  R"({"fileNameData": )" + file + R"(, "nodeOptions": {"tag": 2}})"));
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(dynamic_cast<ax::FastTMXTiledMap*>(node), nullptr);
        EXPECT_EQ(node->getTag(), 2);
        // Having no child sets this case apart from a map that failed the layer check, whose node
        // carries the label.
        EXPECT_EQ(node->getChildrenCount(), 0u);
    }
}

// Looking a reader up by name must give the same object as its getInstance, and after the teardown
// getInstance must make a new one.
TEST_F(ParticleMapReaderTest, RegisteredByNameAndTornDown)
{
    ASSERT_NE(ax::CSLoader::getInstance(), nullptr);
    auto* factory = ax::ObjectFactory::getInstance();
    EXPECT_EQ(factory->createByName("ParticleReader"), ParticleReader::getInstance());
    EXPECT_EQ(factory->createByName("GameMapReader"), GameMapReader::getInstance());
    // The ids are copied out before the teardown, since the readers do not outlive it. Comparing
    // ids is also firmer than comparing pointers: a new reader may be allocated at the old one's
    // address.
    const uint32_t particle = ParticleReader::getInstance()->getObjectId();
    const uint32_t map = GameMapReader::getInstance()->getObjectId();
    axstudio::destroyStudioSingletons();
    EXPECT_NE(ParticleReader::getInstance()->getObjectId(), particle);
    EXPECT_NE(GameMapReader::getInstance()->getObjectId(), map);
}

TEST_F(ParticleMapReaderTest, ALoaderMadeAfterTheRegistrysEndFindsEveryReader)
{
    // The factory's start and the loader register one list: the loader's thirty names in their
    // order, then the older layouts' widget reader.
    std::vector<std::string> names;
    for (const axstudio::StudioReaderCreator& reader : axstudio::studioReaderCreators())
        names.push_back(reader.name);
    // Comparing whole vectors checks the order too, so a reader that is added, dropped or moved in
    // the list has to be changed here as well.
    EXPECT_EQ(names,
              (std::vector<std::string>{"NodeReader",         "SingleNodeReader",       "SpriteReader",
                                        "ParticleReader",     "GameMapReader",          "ButtonReader",
                                        "CheckBoxReader",     "ImageViewReader",        "TextBMFontReader",
                                        "TextReader",         "TextFieldReader",        "TextAtlasReader",
                                        "LoadingBarReader",   "SliderReader",           "LayoutReader",
                                        "ScrollViewReader",   "PageViewReader",         "ListViewReader",
                                        "ArmatureNodeReader", "Node3DReader",           "UserCameraReader",
                                        "GameNode3DReader",   "Light3DReader",          "TabControlReader",
                                        "BoneNodeReader",     "SkeletonNodeReader",     "RichTextReader",
                                        "RadioButtonReader",  "RadioButtonGroupReader", "TextFieldExReader",
                                        "WidgetReader"}));

    ASSERT_NO_FATAL_FAILURE(copyExamples());
    const std::string fire =
        particleFile("fire.plist", "{'maxParticles': 4, 'emitterType': 0, 'duration': -1.0}");
    // A minimal armature: one bone without a parent and one movement "walk" with frames at 0 and
    // 10. The layout below names that movement as its current animation.
    dir.write("Hero.ExportJson", R"({"armature_data": [{"name": "Hero", "version": 1.6, "bone_data": [
        {"name": "b", "parent": ""}]}], "animation_data": [{"name": "Hero", "mov_data": [{"name": "walk",
        "dr": 10, "mov_bone_data": [{"name": "b", "frame_data": [{"fi": 0}, {"fi": 10}]}]}]}]})");
    // One layout for each of four readers, compiled before the singletons are destroyed, so that
    // only loading remains to be done afterwards.
    const std::string files[] = {
        csbOf("Particle", "axstudio.fbs.ParticleSystemOptions",
              R"({"fileNameData": {"path": ")" + fire + R"("}})"),
        csbOf("GameMap", "axstudio.fbs.GameMapOptions",
              R"({"fileNameData": {"path": ")" + dir.file("desert.tmx") + R"("}})"),
        csbOf("ArmatureNode", "axstudio.fbs.ArmatureNodeOptions",
              R"({"fileData": {"path": ")" + dir.file("Hero.ExportJson") +
                  R"("}, "currentAnimationName": "walk"})"),
        csbOf("Node3D", "axstudio.fbs.Node3DOptions", R"({"position3D": {"x": 1, "y": 2, "z": 3}})"),
    };
    // With both the loader and the factory gone, the registrations made at the program's start are
    // gone too. The getInstance call below must register the readers again with a new factory, or
    // the names in the layouts would find nothing.
    ax::CSLoader::destroyInstance();
    ax::ObjectFactory::destroyInstance();
    ASSERT_NE(ax::CSLoader::getInstance(), nullptr);
    vorn::test::LogCapture capture;
    EXPECT_NE(dynamic_cast<ax::ParticleSystemQuad*>(ax::CSLoader::createNode(files[0])), nullptr)
        << capture.text();
    EXPECT_NE(dynamic_cast<ax::FastTMXTiledMap*>(ax::CSLoader::createNode(files[1])), nullptr)
        << capture.text();
    EXPECT_NE(dynamic_cast<axstudio::Armature*>(ax::CSLoader::createNode(files[2])), nullptr)
        << capture.text();
    ax::Node* node3D = ax::CSLoader::createNode(files[3]);
    ASSERT_NE(node3D, nullptr) << capture.text();
    // The type alone would not prove much here, as the node is only held as an ax::Node. The
    // position comes from Node3DOptions, so it shows that the table was read.
    EXPECT_EQ(node3D->getPosition3D(), ax::Vec3(1, 2, 3));
    // Loading the armature layout put Hero's data into this shared manager. Destroying it keeps
    // that data from reaching later tests in the same process.
    axstudio::ArmatureDataManager::destroyInstance();
}

} // namespace
