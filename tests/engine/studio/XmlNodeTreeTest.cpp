/*
 * Converts single XML elements into node trees, in the loader and the simulator variant, without
 * going through a layout file. The fixture opens a builder on the shared serializer, builds the
 * tree, wraps it in a layout root together with the sheets gathered on the way, and copies the
 * bytes out. Buffers are then either decoded by flatc and compared by a short Python script, or
 * read directly through the generated accessors. The direct reads cover what the JSON comparison
 * does not show, such as absent options and the depth of a chain.
 */
#include "engine/studio/XmlLayoutSerializer.h"
#include "engine/studio/schema/LayoutFile_generated.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/Flatc.h"
#include "tests/support/LogCapture.h"

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace
{

using axstudio::XmlLayoutSerializer;
using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

// Fixture for tree building alone. build() makes the bytes, decode() turns several buffers into
// JSON in one flatc run, and expectJson() compares them in one Python run.
class XmlNodeTreeTest : public vorn::test::StudioTest
{
protected:
    void TearDown() override
    {
        // Needed even though build() releases its own builder: the serializer is shared, and a
        // test may leave early.
        serializer->releaseBuilder();
        serializer->_isSimulator = false;
        StudioTest::TearDown();
    }

    // The tree of the document's first element, finished as a layout root whose textures are
    // the sheet list of the build; the buffer's bytes.
    std::string build(const std::string& xml, bool forSimulator, const char* classType = "NodeObjectData")
    {
        // The document has to stay alive during the whole build, as first_child() is only a handle
        // into it.
        pugi::xml_document document;
        EXPECT_TRUE(document.load_string(xml.c_str())) << xml;
        // buildNodeTree writes into the serializer's open builder, so one must be opened first.
        // The pointer belongs to the serializer and is invalid after releaseBuilder().
        flatbuffers::FlatBufferBuilder* builder = serializer->createBuilderForTest();
        const auto tree = forSimulator
                              ? serializer->buildNodeTreeForSimulator(document.first_child(), classType)
                              : serializer->buildNodeTree(document.first_child(), classType);
        // Comes after the tree, because building the tree is what fills the sheet list. It also
        // has to come before the root table is started, since FlatBuffers does not allow a vector
        // to be made inside an open table.
        const auto textures = builder->CreateVector(serializer->_plistFiles);
        // The zero offsets leave the version and the texturePngs out of the buffer.
        builder->Finish(axstudio::fbs::CreateLayoutFileRoot(*builder, 0, textures, 0, tree));
        // Taken before the release, which ends the life of the memory behind the pointer.
        std::string bytes(reinterpret_cast<const char*>(builder->GetBufferPointer()), builder->GetSize());
        serializer->releaseBuilder();
        return bytes;
    }

    // flatc's strict JSON of layout roots whose tree levels hold the option tables `levels`.
    std::vector<std::string> decode(const std::vector<std::string>& buffers,
                                    const std::vector<std::string>& levels)
    {
        // Schema and output directory share one run number, and the data files use the next one.
        // The first call writes tree0.fbs, trees0 and tree1_0.bin, the second tree1.fbs, trees1
        // and tree2_0.bin, so nothing is overwritten.
        const std::string schema =
            dir.write("tree" + std::to_string(_runs) + ".fbs", vorn::test::layoutTreeSchema(levels));
        const std::string out = dir.file("trees" + std::to_string(_runs++));
        std::string files;
        std::vector<std::string> paths;
        for (size_t i = 0; i < buffers.size(); ++i)
        {
            paths.push_back(
                dir.write("tree" + std::to_string(_runs) + "_" + std::to_string(i) + ".bin", buffers[i]));
            files += " " + shellQuote(paths.back());
        }
        // The output directory is made first so that flatc has a place to write to.
        // --defaults-json prints scalars that were left out for being at their default, so that
        // expected texts can name them.
        const auto result =
            runCommand("mkdir -p " + shellQuote(out) +
                       " && flatc --json --strict-json --defaults-json --raw-binary --no-warnings -I " +
                       shellQuote(vorn::test::layoutSchemaDir()) + " --root-type fixture.Root -o " +
                       shellQuote(out) + " " + shellQuote(schema) + " --" + files + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        std::vector<std::string> texts;
        for (const std::string& path : paths)
        {
            // Rebuilds flatc's output name from the data file: ".../tree1_0.bin" becomes
            // "tree1_0.json" in the output directory. The texts keep the order of the buffers.
            const std::string base = path.substr(path.rfind('/') + 1);
            texts.push_back(TempDir::read(out + "/" + base.substr(0, base.rfind('.')) + ".json"));
        }
        return texts;
    }

    // Python's json: each expected object's members are in the actual one, recursively, and a
    // list matches a list of the same length element by element (trees are lists of objects).
    void expectJson(const std::vector<std::string>& decoded, const std::vector<std::string>& expected)
    {
        // The pairs below are formed by index, so a difference in length has to stop the
        // comparison here.
        ASSERT_EQ(decoded.size(), expected.size());
        std::string list = "[";
        // Builds one JSON list of [actual, expected] pairs, with a comma before each pair but the
        // first. The texts are inserted as they are, so one that is not valid JSON makes the
        // script fail as a whole.
        for (size_t i = 0; i < decoded.size(); ++i)
            list += std::string(i ? ", [" : "[") + decoded[i] + ", " + expected[i] + "]";
        list += "]";
        // Members that are only in the actual object are ignored, while lists must agree in
        // length. Python compares 1 and 1.0 as equal, so the spelling of a number does not matter.
        // The script goes through all cases before it exits with 1, so one run reports each
        // difference with its path.
        const char* script =
            "import json, sys\n"
            "def diff(a, e, at):\n"
            "    if isinstance(e, dict):\n"
            "        if not isinstance(a, dict):\n"
            "            return [f'{at}: {a!r} is no object']\n"
            "        out = []\n"
            "        for k, v in e.items():\n"
            "            out += diff(a[k], v, at + '.' + k) if k in a else [f'{at}.{k} missing']\n"
            "        return out\n"
            "    if isinstance(e, list):\n"
            "        if not isinstance(a, list) or len(a) != len(e):\n"
            "            return [f'{at}: {a!r} is no list of {len(e)}']\n"
            "        return [d for i, (x, y) in enumerate(zip(a, e)) for d in diff(x, y, f'{at}[{i}]')]\n"
            "    return [] if a == e else [f'{at}: {a!r} != {e!r}']\n"
            "bad = 0\n"
            "for i, (a, e) in enumerate(json.loads(sys.stdin.read())):\n"
            "    d = diff(a, e, '')\n"
            "    if d:\n"
            "        bad += 1\n"
            "        print(f'case {i}: ' + '; '.join(d))\n"
            "sys.exit(1 if bad else 0)\n";
        // The data goes in through standard input from a file, which keeps long trees off the
        // command line.
        const std::string input = dir.write("compare" + std::to_string(_runs) + ".json", list);
        const auto result =
            runCommand("python3 -c " + shellQuote(script) + " < " + shellQuote(input) + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
    }

    // The result points into the given bytes, so the string must outlive it and stay unchanged.
    static const axstudio::fbs::NodeTree* treeOf(const std::string& bytes)
    {
        return flatbuffers::GetRoot<axstudio::fbs::LayoutFileRoot>(bytes.data())->nodeTree();
    }

    XmlLayoutSerializer* serializer = XmlLayoutSerializer::getInstance();
    int _runs = 0;
};

// Covers how names, options and children are chosen. Of duplicate attributes the first counts
// here, so "Game.Root" and the sprite type win. Of several Children elements just the first is
// used, which is why "second list" is missing and "t" has no children, its first list being empty.
TEST_F(XmlNodeTreeTest, ClassNamesReadersChildrenAndCustomClassNames)
{
    // Root, a sprite, and a child of the sprite without "ctype"; the sprite lists its sheet.
    const char* sprites = R"(<ObjectData Name="root" CustomClassName="Game.Root" CustomClassName="second">
        <Children>
          <AbstractNodeData Name="s" ctype="SpriteObjectData" ctype="NodeObjectData">
            <FileData Type="PlistSubImage" Path="f.png" Plist="s.plist"/>
            <Children><AbstractNodeData Name="plain"/></Children>
          </AbstractNodeData>
          <!-- a comment is no child -->
          <AbstractNodeData Name="t" ctype="SpriteObjectData"><Children/><Children><X/></Children></AbstractNodeData>
        </Children>
        <Children><AbstractNodeData Name="second list"/></Children>
      </ObjectData>)";
    // The input has no marked images and no project nodes, so both variants are held to the same
    // expected text.
    const std::string forLoader = build(sprites, false);
    const std::string forSimulator = build(sprites, true);
    const std::string expected = R"({"textures": ["s.plist"], "nodeTree": {"classname": "Node",
        "customClassName": "Game.Root", "options": {"data": {"name": "root"}},
        "children": [{"classname": "Sprite", "customClassName": "",
                      "options": {"data": {"nodeOptions": {"name": "s"},
                                           "fileNameData": {"path": "f.png", "resourceType": 1}}},
                      "children": [{"classname": "Node", "options": {"data": {"name": "plain"}}, "children": []}]},
                     {"classname": "Sprite", "children": []}]}})";
    expectJson(decode({forLoader, forSimulator},
                      {"axstudio.fbs.NodeOptions", "axstudio.fbs.SpriteOptions", "axstudio.fbs.NodeOptions"}),
               {expected, expected});
    // Read from the buffer itself: the two sprites count, the comment and the second list do not.
    EXPECT_EQ(treeOf(forLoader)->children()->size(), 2u);

    // A class without "ObjectData" stays whole; no reader: no options, children kept; legacy
    // editor names are not mapped.
    const std::string unknown = build(R"(<ObjectData>
        <Children>
          <A ctype="Mystery"><Children><B Name="kept"/></Children></A>
          <C ctype="GameLayerObjectData"/>
          <D ctype="TextButtonObjectData"/>
        </Children></ObjectData>)",
                                      true, "Panel");
    expectJson(decode({unknown}, {"axstudio.fbs.NodeOptions", "axstudio.fbs.NodeOptions"}),
               {R"({"nodeTree": {"classname": "Panel", "children": [
                    {"classname": "Mystery", "children": [{"classname": "Node", "options": {"data": {"name": "kept"}}}]},
                    {"classname": "GameLayer"}, {"classname": "TextButton"}]}})"});
    // JSON matching passes over extra members, so the absence of options is checked on the buffer.
    const auto* tree = treeOf(unknown);
    EXPECT_EQ(tree->options(), nullptr);
    ASSERT_EQ(tree->children()->size(), 3u);
    // None of these three types yields options, but each keeps its class name with "ObjectData"
    // cut off.
    for (const auto* child : *tree->children())
        EXPECT_EQ(child->options(), nullptr) << child->classname()->str();
    // A parent without options does not stop its children: the inner element has no "ctype",
    // becomes a plain node and gets its options as usual.
    EXPECT_NE(tree->children()->Get(0)->children()->Get(0)->options(), nullptr);
}

// The variants differ in the file name: the loader's tree refers to "ui/c.csb", the simulator's
// keeps "ui/c.csd".
TEST_F(XmlNodeTreeTest, ProjectNodesInBothVariants)
{
    // Duplicates follow opposite rules. For the path the last one wins, across elements and within
    // one, giving "ui/c". For InnerActionSpeed the first wins, giving 0.5. Without FileData the
    // name stays empty and no extension is added.
    const char* project = R"(<ObjectData><Children>
        <P Name="nested" ctype="ProjectNodeObjectData"><FileData Type="Normal" Path="ui/a.csd"/>
          <FileData Path="ui/b.csd" Path="ui/c.csd"/></P>
        <Q ctype="ProjectNodeObjectData" InnerActionSpeed="0.5" InnerActionSpeed="3"/>
      </Children></ObjectData>)";
    expectJson(decode({build(project, false), build(project, true)},
                      {"axstudio.fbs.NodeOptions", "axstudio.fbs.ProjectNodeOptions"}),
               {R"({"nodeTree": {"children": [
                    {"classname": "ProjectNode", "options": {"data": {"nodeOptions": {"name": "nested"},
                      "fileName": "ui/c.csb", "innerActionSpeed": 1.0}}},
                    {"classname": "ProjectNode", "options": {"data": {"fileName": "", "innerActionSpeed": 0.5}}}]}})",
                R"({"nodeTree": {"children": [
                    {"classname": "ProjectNode", "options": {"data": {"nodeOptions": {"name": "nested"},
                      "fileName": "ui/c.csd", "innerActionSpeed": 1.0}}},
                    {"classname": "ProjectNode", "options": {"data": {"fileName": "", "innerActionSpeed": 0.5}}}]}})"});
}

// Checks the limit from both sides: a chain that just fits must come through whole and silently,
// and a huge one must be cut with a single message.
TEST_F(XmlNodeTreeTest, NestingPastTheBoundDropsTheChildrenWithOneLine)
{
    // Real layouts nest a few levels; the bound leaves 128 below the root.
    auto nested = [](int levels)
    {
        // Each level carries its number in its type, so the log line can be matched to the exact
        // level where the cut happens. With 128 levels, Level0 is the root and the Leaf sits at
        // depth 128.
        std::string xml;
        for (int i = 0; i < levels; ++i)
            xml += "<N ctype=\"Level" + std::to_string(i) + "ObjectData\"><Children>";
        xml += "<Leaf/>";
        for (int i = 0; i < levels; ++i)
            xml += "</Children></N>";
        return xml;
    };
    auto depthOf = [](const axstudio::fbs::NodeTree* tree)
    {
        // Counts steps down as long as there is exactly one child, and stops at the first node for
        // which that is not so. It loops instead of recursing, so its own stack use does not grow
        // with the tree.
        int depth = 0;
        for (; tree->children() && tree->children()->size() == 1; tree = tree->children()->Get(0))
            ++depth;
        return depth;
    };
    // One capture spans both builds, so the final count of 1 also includes the chain at the bound.
    vorn::test::LogCapture log;
    const std::string atBound = build(nested(XmlLayoutSerializer::kMaxNodeDepth), true);
    EXPECT_EQ(depthOf(treeOf(atBound)), XmlLayoutSerializer::kMaxNodeDepth);
    EXPECT_EQ(log.count("dropped"), 0u) << log.text();

    // Far past it, in a child under a capped address space: no stack overflow, one line.
    if (!std::getenv("VORN_XML_DEEP_CHILD"))
    {
        // Runs this same test again in a child process. There the variable is set, so the child
        // repeats the part above and then goes on to the deep chain.
        const auto child = vorn::test::runSelf(
            "VORN_XML_DEEP_CHILD=1", "XmlNodeTreeTest.NestingPastTheBoundDropsTheChildrenWithOneLine");
        EXPECT_EQ(child.status, 0) << child.output;
        // An exit status of 0 is not enough, as a filter that matches no test also ends with 0.
        // The line proves that the one test really ran.
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
        // The parent stops here because the memory cap applies to a whole process and would hit
        // the tests after this one.
        return;
    }
    // 512 << 20 is 536870912 bytes, or 512 MiB.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(512) << 20));
    const std::string deep = build(nested(200000), false);
    // The depth is the same as for the chain at the bound, whatever the length of the input.
    EXPECT_EQ(depthOf(treeOf(deep)), XmlLayoutSerializer::kMaxNodeDepth);
    // With Level0 as the root, the node at depth 128 is Level128; it is kept and its children go.
    EXPECT_EQ(log.count("XmlLayoutSerializer::buildNodeTree: the children of \"Level128\" are dropped"), 1u)
        << log.text().substr(0, 2000);
    // The remaining levels, nearly 200000 of them, must not add a line each.
    EXPECT_EQ(log.count("dropped"), 1u);
}

// A build call without an open builder has to report and return a null offset instead of writing
// anywhere.
TEST_F(XmlNodeTreeTest, NoBuilderGivesNoTree)
{
    pugi::xml_document document;
    document.load_string("<ObjectData/>");
    vorn::test::LogCapture log;
    EXPECT_TRUE(serializer->buildNodeTree(document.first_child(), "SpriteObjectData").IsNull());
    // The message carries the class name after its suffix was cut, "Sprite" for
    // "SpriteObjectData".
    EXPECT_EQ(log.count("XmlLayoutSerializer::buildNodeTree: no build is open for \"Sprite\""), 1u)
        << log.text();
    // Releasing with nothing open must be harmless, also repeatedly; the teardown does it once
    // more.
    serializer->releaseBuilder();
    serializer->releaseBuilder();
}

} // namespace
