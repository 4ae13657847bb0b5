// Layouts whose cost is not in their own bytes: nested files that chain or ring, and tile maps
// with many tilesets. Each runs in a child whose address space and processor time are capped,
// so a bound that is missing shows as a dead child instead of a stalled suite.
#include "engine/2d/FastTMXTiledMap.h"
#include "engine/base/Data.h"
#include "engine/fonts/Label.h"
#include "engine/studio/CSLoader.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using ax::CSLoader;
using vorn::test::LogCapture;

constexpr const char* kLayoutBombChildEnv = "VORN_LAYOUT_BOMB_CHILD";

// A layout whose root "Node" is `levels` plain nodes deep and whose deepest node holds one
// "ProjectNode" named "p" for each of `nested`.
std::string nestingLayout(const std::vector<std::string>& nested, int levels = 0)
{
    flatbuffers::FlatBufferBuilder builder;
    auto plain = [&builder](const std::vector<flatbuffers::Offset<axstudio::fbs::NodeTree>>& children)
    {
        const auto options = axstudio::fbs::CreateNodeOptions(builder, builder.CreateString("n"));
        const auto wrapper = axstudio::fbs::CreateNodeTreeOptions(
            builder, flatbuffers::Offset<axstudio::fbs::ReaderOptions>(options.o));
        return axstudio::fbs::CreateNodeTree(builder, builder.CreateString("Node"),
                                             children.empty() ? 0 : builder.CreateVector(children), wrapper);
    };
    std::vector<flatbuffers::Offset<axstudio::fbs::NodeTree>> projects;
    for (const std::string& file : nested)
    {
        const auto nodeOptions = axstudio::fbs::CreateNodeOptions(builder, builder.CreateString("p"));
        const auto options =
            axstudio::fbs::CreateProjectNodeOptions(builder, nodeOptions, builder.CreateString(file), 1.0f);
        const auto wrapper = axstudio::fbs::CreateNodeTreeOptions(
            builder, flatbuffers::Offset<axstudio::fbs::ReaderOptions>(options.o));
        projects.push_back(
            axstudio::fbs::CreateNodeTree(builder, builder.CreateString("ProjectNode"), 0, wrapper));
    }
    auto tree = plain(projects);
    for (int i = 0; i < levels; ++i)
        tree = plain({tree});
    builder.Finish(axstudio::fbs::CreateLayoutFileRoot(builder, 0, 0, 0, tree));
    return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
}

// How many project nodes deep the first project node of each level leads.
int projectDepth(ax::Node* node)
{
    int depth = 0;
    while (node != nullptr && (node = node->getChildByName("p")) != nullptr)
        ++depth;
    return depth;
}

// The processor time this process may still use, in seconds: a stall ends the child.
bool capProcessorTime(rlim_t seconds)
{
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0)
        return false;
    const rlimit limit{static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + seconds,
                       RLIM_INFINITY};
    return setrlimit(RLIMIT_CPU, &limit) == 0;
}

TEST(LayoutBomb, NestedFilesAndTilesetsStayWithinTheirCaps)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf(std::string(kLayoutBombChildEnv) + "=1", "LayoutBombChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 2 tests"), std::string::npos) << child.output;
#endif
}

class LayoutBombChild : public vorn::test::StudioTest
{
protected:
    void SetUp() override
    {
        if (std::getenv(kLayoutBombChildEnv) == nullptr)
            GTEST_SKIP() << "runs in the child process of NestedFilesAndTilesetsStayWithinTheirCaps";
        ASSERT_NO_FATAL_FAILURE(StudioTest::SetUp());
    }
};

TEST_F(LayoutBombChild, ChainsAndRingsOfNestedFiles)
{
    // Ten thousand distinct files, each nesting the next, and a ring of three; the JSON road
    // nests its files as "SubGraph" nodes through the same chain.
    constexpr int kChain = 10000;
    for (int i = 0; i < kChain; ++i)
        dir.write(fmt::format("c{}.csb", i), nestingLayout({fmt::format("c{}.csb", i + 1)}));
    for (const char* ring : {"ra", "rb", "rc"})
    {
        const std::string next = ring == std::string("ra") ? "rb" : ring == std::string("rb") ? "rc" : "ra";
        dir.write(std::string(ring) + ".csb", nestingLayout({next + ".csb"}));
    }
    for (int i = 0; i < 300; ++i)
        dir.write(fmt::format("j{}.json", i),
                  fmt::format(R"({{"nodeTree": {{"classname": "Node", "options": {{}}, "children": [
                      {{"classname": "SubGraph", "options": {{"fileName": "j{}.json"}}}}]}}}})",
                              i + 1));
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(512) << 20));
    ASSERT_TRUE(capProcessorTime(60));

    struct Row
    {
        std::string file;
        int depth;
        std::string line;
    } rows[] = {
        // The outermost file and 127 nested ones are built; the 128th nested file stands plain.
        {"c0.csb", CSLoader::kMaxFileNesting,
         fmt::format("\"{}\" nests \"{}\" deeper than 128 nested files", dir.file("c127.csb"),
                     dir.file("c128.csb"))},
        // ra > rb > rc, and the second ra stands plain.
        {"ra.csb", 3,
         fmt::format("\"{}\" nests \"{}\", which is already being built", dir.file("rc.csb"),
                     dir.file("ra.csb"))},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.file);
        LogCapture capture;
        ax::Node* root = CSLoader::createNode(row.file);
        ASSERT_NE(root, nullptr) << capture.text();
        EXPECT_EQ(projectDepth(root), row.depth);
        EXPECT_EQ(capture.count(row.line), 1u) << capture.text();
        EXPECT_EQ(capture.count("CSLoader: "), 1u) << capture.text();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    // Files that nest the next one twice double at every step: a binary layout fails at the
    // load's budget, a JSON layout leaves the nodes past it out.
    for (int i = 0; i < 40; ++i)
    {
        const std::string next = fmt::format("d{}.csb", i + 1);
        dir.write(fmt::format("d{}.csb", i), nestingLayout({next, next}));
        const std::string subGraph =
            fmt::format(R"({{"classname": "SubGraph", "options": {{"fileName": "dj{}.json"}}}})", i + 1);
        dir.write(fmt::format("dj{}.json", i),
                  R"({"nodeTree": {"classname": "Node", "options": {}, "children": [)" + subGraph + ", " +
                      subGraph + "]}}");
    }
    {
        LogCapture capture;
        EXPECT_EQ(CSLoader::createNode("d0.csb"), nullptr);
        EXPECT_EQ(capture.count(fmt::format("\"{}\" builds more than 100000 nodes", dir.file("d0.csb"))), 1u)
            << capture.text();
        capture.clear();
        ax::Node* doubled = CSLoader::createNode("dj0.json");
        ASSERT_NE(doubled, nullptr) << capture.text();
        EXPECT_EQ(capture.count("builds more than 100000 nodes"), 1u) << capture.text();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    LogCapture capture;
    ax::Node* json = CSLoader::createNode("j0.json");
    ASSERT_NE(json, nullptr) << capture.text();
    int levels = 0;
    for (ax::Node* node = json; node->getChildrenCount() == 1; node = node->getChildren().at(0))
        ++levels;
    EXPECT_EQ(levels, CSLoader::kMaxFileNesting);
    EXPECT_EQ(capture.count(fmt::format("deeper than 128 nested files")), 1u) << capture.text();
}

TEST_F(LayoutBombChild, TileMapsWithManyTilesets)
{
    // Python writes each map: a layer of `side` x `side` cells as zlib and base64, all 0 but for
    // the last cell, and one-tile tilesets of first gids 1, 2, 3 ...
    auto map = [this](const std::string& name, int tilesets, int side, int lastGid)
    {
        const std::string path = dir.file(name);
        const auto made = vorn::test::runCommand("python3 -c " + vorn::test::shellQuote(R"(
import base64, struct, sys, zlib
path, tilesets, side, last = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
cells = bytearray(side * side * 4)
cells[-4:] = struct.pack('<I', last)
sets = ''.join('<tileset firstgid="%d" name="t%d" tilewidth="16" tileheight="16" tilecount="1">'
               '<image source="tiles.png" width="16" height="16"/></tileset>' % (i + 1, i)
               for i in range(tilesets))
with open(path, 'w') as out:
    out.write('<?xml version="1.0"?><map version="1.4" orientation="orthogonal" width="%d" height="%d" '
              'tilewidth="16" tileheight="16">%s<layer name="L" width="%d" height="%d">'
              '<data encoding="base64" compression="zlib">%s</data></layer></map>'
              % (side, side, sets, side, side, base64.b64encode(zlib.compress(bytes(cells))).decode()))
)") + " " + vorn::test::shellQuote(path) + fmt::format(" {} {} {} 2>&1", tilesets, side, lastGid));
        EXPECT_EQ(made.status, 0) << made.output;
        return path;
    };
    const auto copied = vorn::test::runCommand("cp /usr/share/icons/Adwaita/16x16/places/user-trash.png " +
                                               vorn::test::shellQuote(dir.file("tiles.png")) + " 2>&1");
    ASSERT_EQ(copied.status, 0) << copied.output;
    struct Row
    {
        std::string path;
        bool loads;
    } rows[] = {
        // Empty layers: every tileset once scanned every cell.
        {map("empty-2000.tmx", 2000, 4096, 0), false},
        {map("empty-65536.tmx", 65536, 4096, 0), false},
        // One tile of the first tileset, in the last cell: the check passes at once, and the
        // map looks for the layer's tileset from the last one down.
        {map("last-65536.tmx", 65536, 1024, 1), true},
    };
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(1) << 30));
    ASSERT_TRUE(capProcessorTime(60));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.path);
        flatbuffers::FlatBufferBuilder builder;
        const auto file = axstudio::fbs::CreateFileReference(builder, builder.CreateString(row.path));
        const auto options = axstudio::fbs::CreateGameMapOptions(builder, 0, file);
        const auto wrapper = axstudio::fbs::CreateNodeTreeOptions(
            builder, flatbuffers::Offset<axstudio::fbs::ReaderOptions>(options.o));
        builder.Finish(axstudio::fbs::CreateLayoutFileRoot(
            builder, 0, 0, 0,
            axstudio::fbs::CreateNodeTree(builder, builder.CreateString("GameMap"), 0, wrapper)));
        ax::Data data;
        data.copy(builder.GetBufferPointer(), builder.GetSize());
        ax::Node* node = CSLoader::createNode(data);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(dynamic_cast<ax::FastTMXTiledMap*>(node) != nullptr, row.loads);
        if (!row.loads)
        {
            ASSERT_EQ(node->getChildrenCount(), 1u);
            auto* label = dynamic_cast<ax::Label*>(node->getChildren().at(0));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->getString(), "Some error of gid are in TMX Layer 'L'");
        }
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

} // namespace
