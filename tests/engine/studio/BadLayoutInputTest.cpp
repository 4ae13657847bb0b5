#include "engine/base/Data.h"
#include "engine/fonts/Label.h"
#include "engine/studio/CSLoader.h"
#include "engine/ui/Button.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace
{

using ax::CSLoader;
using vorn::test::TempDir;

// A small layout of the common kinds of field: strings, structs, a nested table and children.
const char* kSmallLayout = R"({"version": "10.0.3000.0", "textures": ["none.plist"], "nodeTree": {
    "classname": "Node", "options": {"data": {"name": "root", "position": {"x": 1, "y": 2},
    "color": {"a": 1, "r": 2, "g": 3, "b": 4}, "layoutComponent": {"horizontalEdge": "LeftEdge"}}},
    "children": [{"classname": "Node", "options": {"data": {"name": "child", "customProperty": "x"}}},
                 {"classname": "SingleNode"}]}})";

// flatc's JSON parser stops at 64 levels of nesting, two a tree level: deep trees come from
// the builder of flatc's generated code.
std::string deepTree(int levels)
{
    flatbuffers::FlatBufferBuilder builder;
    flatbuffers::Offset<axstudio::fbs::NodeTree> tree =
        axstudio::fbs::CreateNodeTree(builder, builder.CreateString("Node"));
    for (int i = 0; i < levels; ++i)
    {
        const std::vector<flatbuffers::Offset<axstudio::fbs::NodeTree>> children = {tree};
        tree = axstudio::fbs::CreateNodeTree(builder, builder.CreateString("Node"),
                                             builder.CreateVector(children));
    }
    builder.Finish(axstudio::fbs::CreateLayoutFileRoot(builder, 0, 0, 0, tree));
    return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
}

// Offsets may point many times at one table: `fanOut` children that are all one node, whose
// `fanOut` children are all one leaf, make fanOut squared nodes from a few kilobytes.
std::string sharedSubtrees(int fanOut)
{
    flatbuffers::FlatBufferBuilder builder;
    const auto leaf = axstudio::fbs::CreateNodeTree(builder, builder.CreateString("Node"));
    const std::vector<flatbuffers::Offset<axstudio::fbs::NodeTree>> leaves(static_cast<size_t>(fanOut), leaf);
    const auto middle =
        axstudio::fbs::CreateNodeTree(builder, builder.CreateString("Node"), builder.CreateVector(leaves));
    const std::vector<flatbuffers::Offset<axstudio::fbs::NodeTree>> middles(static_cast<size_t>(fanOut),
                                                                            middle);
    const auto root =
        axstudio::fbs::CreateNodeTree(builder, builder.CreateString("Node"), builder.CreateVector(middles));
    builder.Finish(axstudio::fbs::CreateLayoutFileRoot(builder, 0, 0, 0, root));
    return std::string(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
}

class BadLayoutInputTest : public vorn::test::StudioTest
{
protected:
    // The cases run in a child whose address space is capped, so a size taken from the
    // buffer cannot reach for memory it does not have.
    bool inChild() const { return std::getenv("VORN_BAD_LAYOUT_CHILD") != nullptr; }

    void runInChild(const char* test)
    {
        const auto child =
            vorn::test::runSelf("VORN_BAD_LAYOUT_CHILD=1", std::string("BadLayoutInputTest.") + test);
        EXPECT_EQ(child.status, 0) << child.output;
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    }
};

TEST_F(BadLayoutInputTest, DamagedFilesGiveNullAndOneLineNamingThem)
{
    if (!inChild())
        return runInChild("DamagedFilesGiveNullAndOneLineNamingThem");
    const std::string schema = vorn::test::layoutTreeSchema({"axstudio.fbs.NodeOptions"});
    const std::string good = TempDir::read(layout("good.csb", kSmallLayout, schema));
    ASSERT_NE(CSLoader::createNode("good.csb"), nullptr);
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(512) << 20));

    vorn::test::LogCapture capture;
    const std::string cut = dir.file("cut.csb");
    for (size_t length = 0; length < good.size(); ++length)
    {
        dir.write("cut.csb", good.substr(0, length));
        capture.clear();
        EXPECT_EQ(CSLoader::createNode("cut.csb"), nullptr) << length;
        EXPECT_EQ(capture.lines().size(), 1u) << length << ": " << capture.text();
        EXPECT_EQ(capture.count("\"" + (length == 0 ? std::string("cut.csb") : cut) + "\""), 1u)
            << length << ": " << capture.text();
    }

    // Random bytes, from memory: the line names the buffer.
    std::mt19937 random(72);
    for (int i = 0; i < 300; ++i)
    {
        std::string bytes(1 + random() % 512, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random());
        ax::Data data;
        data.copy(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<ssize_t>(bytes.size()));
        capture.clear();
        EXPECT_EQ(CSLoader::createNode(data), nullptr) << i;
        EXPECT_EQ(capture.count("layout data is not a sound layout file"), 1u) << i << capture.text();
    }

    // Every single-bit flip: built or refused, never read outside the buffer (the sanitizer
    // run checks that); a refusal says so.
    for (size_t bit = 0; bit < good.size() * 8; ++bit)
    {
        std::string flipped = good;
        flipped[bit / 8] = static_cast<char>(flipped[bit / 8] ^ (1 << (bit % 8)));
        ax::Data data;
        data.copy(reinterpret_cast<const uint8_t*>(flipped.data()), static_cast<ssize_t>(flipped.size()));
        capture.clear();
        if (CSLoader::createNode(data) == nullptr)
        {
            EXPECT_GE(capture.lines().size(), 1u) << bit;
        }
    }
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

TEST_F(BadLayoutInputTest, SharedSubtreesCannotMultiplyTheNodes)
{
    if (!inChild())
        return runInChild("SharedSubtreesCannotMultiplyTheNodes");
    // A real layout of a few hundred nodes still loads.
    dir.write("shared-small.csb", sharedSubtrees(20));
    ax::Node* small = CSLoader::createNode("shared-small.csb");
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->getChildrenCount(), 20u);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();

    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(512) << 20));
    const std::string path = dir.write("shared.csb", sharedSubtrees(700));
    ASSERT_LT(TempDir::read(path).size(), size_t(8192));
    vorn::test::LogCapture capture;
    EXPECT_EQ(CSLoader::createNode("shared.csb"), nullptr);
    EXPECT_EQ(capture.count("\"" + path + "\" is not a sound layout file"), 1u) << capture.text();
}

TEST_F(BadLayoutInputTest, NestingHasABoundWellAboveRealLayouts)
{
    dir.write("deep.csb", deepTree(128));
    ax::Node* node = CSLoader::createNode("deep.csb");
    ASSERT_NE(node, nullptr);
    int levels = 0;
    for (; node->getChildrenCount() == 1; node = node->getChildren().at(0))
        ++levels;
    EXPECT_EQ(levels, 128);

    const std::string path = dir.write("deeper.csb", deepTree(400));
    vorn::test::LogCapture capture;
    EXPECT_EQ(CSLoader::createNode("deeper.csb"), nullptr);
    EXPECT_EQ(capture.count("\"" + path + "\" is not a sound layout file"), 1u) << capture.text();
}

TEST_F(BadLayoutInputTest, ASystemFontTitleTooLargeForABitmapIsRefusedOnceForItsTextAndShadow)
{
    // Found by fuzzing: a bold, outlined button whose system-font title is 2,053 pixels high
    // and two lines long, about 6,555 x 7,173 pixels. Its text is refused once, when its size
    // is set, and its shadow once, when bold is switched on; the outline draws nothing again.
    const std::string path =
        std::string(VORN_FIXTURES_DIR) + "/fuzz/csloader/csloader-system-font-button-slow.csb";
    vorn::test::LogCapture capture;
    auto* button = dynamic_cast<ax::ui::Button*>(CSLoader::createNode(path));
    ASSERT_NE(button, nullptr) << capture.text();
    ASSERT_NE(button->getTitleRenderer(), nullptr);
    EXPECT_EQ(button->getTitleRenderer()->getContentSize(), ax::Size(0, 0));
    EXPECT_EQ(capture.count("pixels is too large (at most 65536 pixels a side and 16777216 pixels)"), 2u)
        << capture.text();
}

} // namespace
