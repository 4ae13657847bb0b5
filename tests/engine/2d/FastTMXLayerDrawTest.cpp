#include "engine/2d/Camera.h"
#include "engine/2d/FastTMXLayer.h"
#include "engine/2d/FastTMXTiledMap.h"
#include "engine/2d/TMXMapInfo.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Utils.h"
#include "engine/renderer/CustomCommand.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "tests/support/BuildTreeCache.h"
#include "tests/support/Command.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace
{

class FastTMXLayerDrawTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        auto r = vorn::test::runCommand("convert -size 256x256 xc:blue " +
                                        vorn::test::shellQuote("PNG32:" + _dir.file("tiles.png")) + " 2>&1");
        ASSERT_EQ(r.status, 0) << r.output;
    }

    // An orthogonal map of one w x h layer of 32-pixel tiles from the 256 x 256 image.
    ax::FastTMXTiledMap* mapOf(int w, int h, const std::string& csv, const std::string& layerExtra = "")
    {
        std::string xml =
            "<map orientation=\"orthogonal\" width=\"" + std::to_string(w) + "\" height=\"" +
            std::to_string(h) +
            "\" tilewidth=\"32\" tileheight=\"32\"><tileset firstgid=\"1\" name=\"t\" tilewidth=\"32\" "
            "tileheight=\"32\"><image source=\"tiles.png\"/></tileset><layer name=\"L\" width=\"" +
            std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" " + layerExtra + ">" +
            "<data encoding=\"csv\">" + csv + "</data></layer></map>";
        auto* map = ax::FastTMXTiledMap::createWithXML(xml, _dir.path().substr(0, _dir.path().size() - 1));
        EXPECT_NE(map, nullptr);
        if (map)
            _scene->addChild(map);
        return map;
    }

    static std::string cells(int n, const std::string& first = "", const char* fill = "0")
    {
        std::string s = first;
        for (int i = first.empty() ? 0 : 1; i < n; ++i)
            s += (s.empty() ? "" : ",") + std::string(fill);
        return s;
    }

    static size_t liveCommands(ax::FastTMXLayer* layer)
    {
        size_t n = 0;
        for (const auto& [z, command] : layer->getDrawCommands())
            n += command->getIndexDrawCount() != 0;
        return n;
    }
};

TEST_F(FastTMXLayerDrawTest, QuadTextureCoordinatesFlipsAndColours)
{
    // Cell (0,0) shows GID 2 (tile rect 32,0,32,32); cell (1,0) the same flipped horizontally.
    ax::FastTMXTiledMap* map = mapOf(2, 1, "2,2147483650", "opacity=\"0.503\"");
    ASSERT_NE(map, nullptr);
    frame();
    ax::FastTMXLayer* layer = map->getLayer("L");
    const auto& v = layer->getQuadVertices();
    ASSERT_EQ(v.size(), 8u);
    const float uL = 0.12512207f, uR = 0.24987793f, vT = 0.00012207f, vB = 0.12487793f;
    for (int q = 0; q < 2; ++q)
    {
        EXPECT_NEAR(v[q * 4 + 0].texCoord.u, uL, 1e-7);
        EXPECT_NEAR(v[q * 4 + 0].texCoord.v, vB, 1e-7);
        EXPECT_NEAR(v[q * 4 + 1].texCoord.v, vT, 1e-7);
        EXPECT_NEAR(v[q * 4 + 3].texCoord.u, uR, 1e-7);
    }
    // Unflipped: tl at the cell's lower-left corner, tr 32 to the right.
    EXPECT_EQ(v[0].position, ax::Vec3(0, 0, 0));
    EXPECT_EQ(v[2].position, ax::Vec3(32, 0, 0));
    // Flipped: the x positions exchanged.
    EXPECT_EQ(v[4].position, ax::Vec3(64, 0, 0));
    EXPECT_EQ(v[6].position, ax::Vec3(32, 0, 0));

    uint8_t alpha = layer->getDisplayedOpacity();
    EXPECT_EQ(alpha, 128);
    ax::Texture2D* texture =
        ax::Director::getInstance()->getTextureCache()->getTextureForKey(_dir.file("tiles.png"));
    ASSERT_NE(texture, nullptr);
    bool premultiplied = texture->hasPremultipliedAlpha();
    ax::Color4B expected = premultiplied ? ax::Color4B(128, 128, 128, 128) : ax::Color4B(255, 255, 255, 128);
    for (const auto& vertex : v)
        EXPECT_EQ(vertex.color, expected);
    EXPECT_EQ(liveCommands(layer), 1u);
}

TEST_F(FastTMXLayerDrawTest, EmptyLayerMakesNoCommandsAndAutomaticVertexZMakesOnePerRow)
{
    ax::FastTMXTiledMap* empty = mapOf(2, 2, "0,0,0,5");
    ASSERT_NE(empty, nullptr);
    ax::FastTMXLayer* layer = empty->getLayer("L");
    layer->removeTileAt(ax::Vec2(1, 1));
    frame();
    EXPECT_TRUE(layer->getDrawCommands().empty());

    ax::FastTMXTiledMap* rows =
        mapOf(1, 2, "1,1", "><properties><property name=\"ax_vertexz\" value=\"automatic\"/></properties");
    ASSERT_NE(rows, nullptr);
    frame();
    ax::FastTMXLayer* automatic = rows->getLayer("L");
    ASSERT_EQ(automatic->getDrawCommands().size(), 2u);
    EXPECT_TRUE(automatic->getDrawCommands().count(-2));
    EXPECT_TRUE(automatic->getDrawCommands().count(-1));
    EXPECT_EQ(automatic->getDrawCommands().at(-2)->getIndexDrawCount(), 6u);
    EXPECT_EQ(automatic->getDrawCommands().at(-1)->getIndexDrawOffset(), 6u * 4u);
}

TEST_F(FastTMXLayerDrawTest, IndexListFollowsTheCameraByMoreThanOneTile)
{
    // 100 x 100 cells with GID 1; the 64 x 64 view sees a few of them.
    ax::FastTMXTiledMap* map = mapOf(100, 100, cells(100 * 100, "", "1"));
    ASSERT_NE(map, nullptr);
    frame();
    ax::FastTMXLayer* layer = map->getLayer("L");
    ax::Camera* camera = _scene->getDefaultCamera();
    ax::Vec3 start = camera->getPosition3D();
    auto before = layer->getIndices();

    camera->setPosition3D(start + ax::Vec3(32, 0, 0)); // exactly one tile: kept
    frame();
    EXPECT_EQ(layer->getIndices(), before);

    camera->setPosition3D(start + ax::Vec3(33, 0, 0)); // a little more: rebuilt
    frame();
    EXPECT_NE(layer->getIndices(), before);
}

TEST_F(FastTMXLayerDrawTest, FlippedDesertCellsMatchTiledsRasterizer)
{
    // A 2 x 2 map on desert.tsx (margin and spacing 1) whose cells carry the horizontal,
    // vertical, diagonal and all three flip bits; it fills the 64 x 64 window exactly.
    for (const char* name : {"desert.tsx", "tmw_desert_spacing.png"})
        std::filesystem::copy_file(std::string("/usr/share/doc/tiled/examples/") + name, _dir.file(name));
    const uint32_t cells[] = {30u | 0x80000000u, 31u | 0x40000000u, 32u | 0x20000000u, 33u | 0xE0000000u};
    std::string csv;
    for (uint32_t c : cells)
        csv += (csv.empty() ? "" : ",") + std::to_string(c);
    std::string tmx =
        _dir.write("crop.tmx", "<?xml version=\"1.0\"?><map version=\"1.4\" orientation=\"orthogonal\" "
                               "renderorder=\"right-down\" width=\"2\" height=\"2\" tilewidth=\"32\" "
                               "tileheight=\"32\"><tileset firstgid=\"1\" source=\"desert.tsx\"/><layer "
                               "id=\"1\" name=\"Ground\" width=\"2\" height=\"2\"><data encoding=\"csv\">" +
                                   csv + "</data></layer></map>");
    auto ref = vorn::test::runCommand("QT_QPA_PLATFORM=offscreen tmxrasterizer --no-smoothing " +
                                      vorn::test::shellQuote(tmx) + " " +
                                      vorn::test::shellQuote(_dir.file("ref.png")) + " 2>&1");
    ASSERT_EQ(ref.status, 0) << ref.output;

    ax::FastTMXTiledMap* map = ax::FastTMXTiledMap::create(tmx);
    ASSERT_NE(map, nullptr);
    _scene->addChild(map);
    frame();
    frame();
    std::vector<uint8_t> pixels = windowPixels();
    ASSERT_EQ(pixels.size(), size_t(kWindowSize) * kWindowSize * 4);
    _dir.write("ours.rgba", std::string(pixels.begin(), pixels.end()));
    auto png = vorn::test::runCommand("convert -size 64x64 -depth 8 " +
                                      vorn::test::shellQuote("rgba:" + _dir.file("ours.rgba")) + " " +
                                      vorn::test::shellQuote(_dir.file("ours.png")) + " 2>&1");
    ASSERT_EQ(png.status, 0) << png.output;
    // Fuzz 3%: the software renderer may round a channel a step or two from Qt's raster.
    auto diff = vorn::test::runCommand("compare -channel RGB -metric AE -fuzz 3% " +
                                       vorn::test::shellQuote(_dir.file("ours.png")) + " " +
                                       vorn::test::shellQuote(_dir.file("ref.png")) + " null: 2>&1");
    EXPECT_EQ(diff.output, "0") << diff.output;
}

// Python's standard library edits an example map as a comparison needs it: "flips" gives the
// first eight cells of the first layer the eight combinations of the flip bits (31, 30, 29),
// "nooffset" removes the tileset's tile offset (the layer does not apply tile offsets).
constexpr const char* kEditExampleMap = R"(
import base64, re, struct, sys, zlib
mode, source, target = sys.argv[1:4]
text = open(source).read()
if mode == 'flips':
    data = re.search(r'<data encoding="base64" compression="zlib">\s*(\S+)\s*</data>', text)
    raw = zlib.decompress(base64.b64decode(data.group(1)))
    cells = list(struct.unpack('<%dI' % (len(raw) // 4), raw))
    for k in range(8):
        cells[k] = (cells[k] & 0x1FFFFFFF) | (k << 29)
    packed = base64.b64encode(zlib.compress(struct.pack('<%dI' % len(cells), *cells))).decode()
    text = text[:data.start(1)] + packed + text[data.end(1):]
elif mode == 'nooffset':
    text, count = re.subn(r'\s*<tileoffset[^>]*/>', '', text)
    assert count == 1
open(target, 'w').write(text)
)";

TEST_F(FastTMXLayerDrawTest, WholeMapsMatchTiledsRasterizer)
{
    struct Case
    {
        const char* name;
        const char* folder; // under the examples, with the map's tileset and image
        std::vector<const char*> files;
        const char* map;
        const char* edit; // kEditExampleMap's mode, or null for the map as shipped
        const char* rasterizerOptions;
        float animated; // seconds of tile animation before the capture, or < 0 for none
    };
    const std::vector<Case> cases = {
        {"desert", "", {"desert.tmx", "desert.tsx", "tmw_desert_spacing.png"}, "desert.tmx", nullptr, "", -1},
        {"desert with the eight flips",
         "",
         {"desert.tmx", "desert.tsx", "tmw_desert_spacing.png"},
         "desert.tmx",
         "flips",
         "",
         -1},
        {"island",
         "rpg/",
         {"island.tmx", "beach_tileset.tsx", "beach_tileset.png"},
         "island.tmx",
         nullptr,
         "--hide-layer Objects",
         -1},
        {"island after 1 s",
         "rpg/",
         {"island.tmx", "beach_tileset.tsx", "beach_tileset.png"},
         "island.tmx",
         nullptr,
         "--hide-layer Objects --advance-animations 1000",
         1.0f},
        {"island after 1.5 s",
         "rpg/",
         {"island.tmx", "beach_tileset.tsx", "beach_tileset.png"},
         "island.tmx",
         nullptr,
         "--hide-layer Objects --advance-animations 1500",
         1.5f},
        {"island after 2.5 s",
         "rpg/",
         {"island.tmx", "beach_tileset.tsx", "beach_tileset.png"},
         "island.tmx",
         nullptr,
         "--hide-layer Objects --advance-animations 2500",
         2.5f},
        {"isometric without its tile offset",
         "",
         {"isometric_grass_and_water.tmx", "isometric_grass_and_water.png"},
         "isometric_grass_and_water.tmx",
         "nooffset",
         "",
         -1},
    };
    for (size_t i = 0; i < cases.size(); ++i)
    {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const std::string folder = _dir.file("case" + std::to_string(i) + "/");
        // The map as edited and Tiled's picture of it depend only on the inputs below: they are
        // made once per build tree and copied into this test's folder.
        std::string key =
            std::string(c.edit ? c.edit : "") + "\n" + c.rasterizerOptions + "\n" + kEditExampleMap;
        std::error_code noTime;
        key += "\n" + std::to_string(std::filesystem::last_write_time("/usr/bin/tmxrasterizer", noTime)
                                         .time_since_epoch()
                                         .count());
        for (const char* name : c.files)
            key += std::string("\n") + name + "\n" +
                   vorn::test::TempDir::read(std::string("/usr/share/doc/tiled/examples/") + c.folder + name);
        std::string cacheError;
        const std::string made = vorn::test::buildTreeCache(
            "tmx-rasterized", key,
            [&](const std::string& into, std::string& error)
            {
                for (const char* name : c.files)
                    std::filesystem::copy_file(
                        std::string("/usr/share/doc/tiled/examples/") + c.folder + name, into + name);
                const std::string tmx = into + c.map;
                if (c.edit)
                {
                    auto edited = vorn::test::runCommand(
                        "/usr/bin/python3 -c " + vorn::test::shellQuote(kEditExampleMap) + " " + c.edit +
                        " " + vorn::test::shellQuote(tmx) + " " + vorn::test::shellQuote(tmx) + " 2>&1");
                    if (edited.status != 0)
                    {
                        error = "editing the map: " + edited.output;
                        return false;
                    }
                }
                auto rasterized = vorn::test::runCommand(
                    "QT_QPA_PLATFORM=offscreen tmxrasterizer --no-smoothing " +
                    std::string(c.rasterizerOptions) + " " + vorn::test::shellQuote(tmx) + " " +
                    vorn::test::shellQuote(into + "ref.png") + " 2>&1");
                if (rasterized.status != 0)
                {
                    error = "tmxrasterizer: " + rasterized.output;
                    return false;
                }
                auto size = vorn::test::runCommand("identify -format '%w %h' " +
                                                   vorn::test::shellQuote(into + "ref.png") + " > " +
                                                   vorn::test::shellQuote(into + "ref.size") + " 2>&1");
                error = "identify: " + vorn::test::TempDir::read(into + "ref.size");
                return size.status == 0;
            },
            cacheError);
        ASSERT_FALSE(made.empty()) << cacheError;
        std::filesystem::create_directories(folder);
        for (const char* name : c.files)
            std::filesystem::copy_file(made + name, folder + name);
        std::filesystem::copy_file(made + "ref.png", folder + "ref.png");
        const std::string tmx = folder + c.map;
        const std::string ref = folder + "ref.png";
        const std::string size = vorn::test::TempDir::read(made + "ref.size");
        int width = 0, height = 0;
        ASSERT_EQ(std::sscanf(size.c_str(), "%d %d", &width, &height), 2) << size;

        // A layer draws the cells inside the view around the camera; the capture draws without
        // one (the view centred on the origin), so a view twice the map's size covers it all.
        vorn::test::HeadlessGLView::attachTo(_director, 2.0f * width + 128, 2.0f * height + 128);
        ax::FastTMXTiledMap* map = ax::FastTMXTiledMap::create(tmx);
        ASSERT_NE(map, nullptr);
        // The rasterizer's picture may reach above the map (tiles taller than their cells): the
        // capture holds a node of the picture's size with the map at its bottom.
        ax::Node* frameNode = ax::Node::create();
        frameNode->setContentSize(ax::Size(static_cast<float>(width), static_cast<float>(height)));
        frameNode->addChild(map);
        _scene->addChild(frameNode);
        if (c.animated >= 0)
        {
            // Scheduler steps of 10 ms (a timer counts from its first step on). The rasterizer
            // leaves a frame only past its end, so at 1000 ms both still show the first frames.
            map->setTileAnimEnabled(true);
            for (int step = 0; step < static_cast<int>(c.animated * 100 + 0.5f); ++step)
                _director->getScheduler()->update(0.01f);
        }
        // The capture's frame adds no animation time.
        _director->setNextDeltaTimeZero(true);

        std::optional<ax::RefPtr<ax::Image>> captured;
        ax::utils::captureNode(frameNode, [&](ax::RefPtr<ax::Image> image) { captured = std::move(image); });
        frame();
        ASSERT_TRUE(captured && *captured);
        const ax::Image& image = **captured;
        ASSERT_EQ(image.getWidth(), width);
        ASSERT_EQ(image.getHeight(), height);
        _dir.write("case" + std::to_string(i) + "/ours.rgba",
                   std::string(reinterpret_cast<const char*>(image.pixelData()),
                               static_cast<size_t>(width) * height * 4));
        // The capture holds what the renderer blended into a clear target: colours multiplied
        // by their alpha, as the premultiplied tileset textures give them. So the colours are
        // compared on black (the reference's straight colours flattened, ours as they are) and
        // the alpha on its own. Fuzz 3% per pixel (the software renderer may round a channel a
        // step or two from Qt's raster) and not one pixel beyond it. One ImageMagick run a plane:
        // ours straight from the raw capture, the reference's plane in parentheses.
        const struct
        {
            const char* ours;
            const char* reference;
        } planes[] = {{"-alpha off", "-background black -flatten"}, {"-alpha extract", "-alpha extract"}};
        for (const auto& plane : planes)
        {
            SCOPED_TRACE(plane.ours);
            auto diff = vorn::test::runCommand(
                "convert -size " + std::to_string(width) + "x" + std::to_string(height) + " -depth 8 " +
                vorn::test::shellQuote("rgba:" + folder + "ours.rgba") + " " + plane.ours + " \\( " +
                vorn::test::shellQuote(ref) + " " + plane.reference +
                " \\) -metric AE -fuzz 3% -compare -format '%[distortion]' info: 2>&1");
            EXPECT_EQ(diff.output, "0") << diff.output << " pixels differ";
        }
        frameNode->removeFromParent();
    }
}

} // namespace
