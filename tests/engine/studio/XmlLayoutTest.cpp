/*
 * Turns small editor XML documents into finished layout buffers and checks what they hold. The
 * fixture writes the XML into the test's directory, has the shared serializer build it, copies the
 * bytes out and releases the builder. flatc then prints the bytes as JSON, which is matched
 * against the members a test expects. The serializer is one instance for the whole process, so its
 * open builder, simulator flag and last version outlive a test; teardown resets the first two.
 * Decoding against the project schema shows node options as an empty table, so tests that look
 * into options decode with a fixture schema.
 */
#include "engine/base/JsonReader.h"
#include "engine/studio/StudioRegistrations.h"
#include "engine/studio/XmlLayoutSerializer.h"
#include "engine/studio/schema/LayoutFile_generated.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/Flatc.h"
#include "tests/support/LogCapture.h"

#include <flatbuffers/flatbuffers.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <utility>
#include <vector>

namespace
{

using axstudio::XmlLayoutSerializer;
using vorn::test::runCommand;
using vorn::test::shellQuote;

// An editor file: the outer content element carries its type, the inner one holds the layout.
std::string xmlLayoutDocument(const std::string& content, const std::string& version = "3.10.0.0")
{
    // An empty version leaves out the whole PropertyGroup element instead of writing an empty
    // attribute. That gives a document without a version, for which the serializer keeps the one
    // it read last.
    const std::string group =
        version.empty() ? "" : "<PropertyGroup Name=\"l\" Version=\"" + version + "\"/>";
    return "<GameFile>" + group + "<Content ctype=\"GameProjectContent\"><Content>" + content +
           "</Content></Content></GameFile>";
}

// Fixture around the shared serializer. A test normally calls build() for the bytes, asserts that
// they are not empty, and passes decode()'s JSON to expectContains().
class XmlLayoutTest : public vorn::test::StudioTest
{
protected:
    // Registers the creators again for each test, since the registry may have been made anew after
    // an earlier one.
    void SetUp() override
    {
        // A fatal failure in the base set-up returns here, so nothing is registered on a
        // half-prepared fixture.
        ASSERT_NO_FATAL_FAILURE(StudioTest::SetUp());
        // What program start registers, for a registry made again after an earlier test.
        axstudio::registerStudioCreators();
    }

    // The serializer outlives the test: a builder left open or a simulator flag left on would
    // change the next test's build. Both are reset before the base class tears down its own state.
    void TearDown() override
    {
        serializer->releaseBuilder();
        serializer->_isSimulator = false;
        StudioTest::TearDown();
    }

    // The finished buffer of the file `xml` saved as `name`, or empty when the build gave null.
    std::string build(const std::string& name, const std::string& xml)
    {
        // The serializer is given the bare name, not the path, so its file lookup has to reach the
        // test's directory.
        dir.write(name, xml);
        flatbuffers::FlatBufferBuilder* builder = serializer->buildLayoutFromXmlFile(name);
        if (builder == nullptr)
            return "";
        // The bytes are copied before the release because the pointer leads into the builder's own
        // memory. The size is passed because a binary buffer contains zero bytes, at which a plain
        // C string would end.
        std::string bytes(reinterpret_cast<const char*>(builder->GetBufferPointer()), builder->GetSize());
        // Closes the build so that the next one starts without an open builder. The caller keeps
        // an independent copy.
        serializer->releaseBuilder();
        return bytes;
    }

    // flatc's strict JSON of the buffer, without defaults, against the project schema or, when
    // `levels` is given, a fixture schema whose tree levels hold those option tables.
    std::string decode(const std::string& bytes, const std::vector<std::string>& levels = {})
    {
        // The counter gives each decode its own file names, so a test that decodes twice, such as
        // editor and simulator, cannot read the JSON of the first run.
        const std::string stem = "decoded" + std::to_string(_runs++);
        const std::string binary = dir.write(stem + ".bin", bytes);
        std::string schema = vorn::test::layoutSchemaDir() + "LayoutFile.fbs";
        std::string rootType = "axstudio.fbs.LayoutFileRoot";
        if (!levels.empty())
        {
            // The fixture schema's root ends at the node tree, so the action and the animation
            // list are spliced in after it. Their ids 4 and 5 have to match the slots of the real
            // root, as flatc finds fields by slot and not by name. If the tail text is not found,
            // replace() throws std::out_of_range instead of leaving the schema unchanged.
            std::string text = vorn::test::layoutTreeSchema(levels);
            const std::string tail = "nodeTree: Tree0 (id: 3); }";
            text.replace(text.find(tail), tail.size(),
                         "nodeTree: Tree0 (id: 3); action: axstudio.fbs.NodeAction (id: 4); "
                         "animationList: [axstudio.fbs.AnimationInfo] (id: 5); }");
            schema = dir.write(stem + ".fbs", text);
            // The spliced root lives in the fixture's namespace; the option tables come from the
            // project schema through the include path given to flatc.
            rootType = "fixture.Root";
        }
        // --raw-binary makes flatc accept a buffer without a file identifier, and the bare --
        // separates the schema from the data file. Error output is merged into the result so that
        // a failure can show flatc's message.
        const auto result = runCommand("flatc --json --strict-json --raw-binary --no-warnings -I " +
                                       shellQuote(vorn::test::layoutSchemaDir()) + " --root-type " +
                                       rootType + " -o " + shellQuote(dir.path()) + " " + shellQuote(schema) +
                                       " -- " + shellQuote(binary) + " 2>&1");
        // A non-fatal check, since the ASSERT macros need a function that returns void. After a
        // failed run the tests go on with whatever text the JSON file yields.
        EXPECT_EQ(result.status, 0) << result.output;
        // flatc names its output after the data file, so decoded0.bin gives decoded0.json in the
        // same directory.
        return vorn::test::TempDir::read(dir.file(stem + ".json"));
    }

    // Matches one document by its expected members; a mismatch prints both the reason and the full
    // JSON.
    void expectContains(const std::string& actual, const std::string& expected)
    {
        std::string error;
        EXPECT_TRUE(vorn::test::jsonContains({{actual, expected}}, error)) << error << "\n" << actual;
    }

    // Shared and not owned by the fixture; it is neither created nor destroyed per test.
    XmlLayoutSerializer* serializer = XmlLayoutSerializer::getInstance();
    int _runs = 0;
};

// Repeated elements are treated in two ways. The second Animation replaces the first, so duration
// is 10 and not 99, while the two AnimationList elements add up to three entries in document
// order. Loose text between the entries is skipped, and an empty AnimationInfo still makes an
// entry.
TEST_F(XmlLayoutTest, TheInnerContentBecomesTheRootWithItsTreeActionAndAnimationList)
{
    // A root of class "GameLayerObjectData" with a sprite and a child without "ctype"; two
    // animation lists; text where numbers belong reads as 0.
    const std::string bytes = build("layer.csd", xmlLayoutDocument(R"(
        <AnimationList><AnimationInfo Name="walk" StartIndex="0" EndIndex="5"/></AnimationList>
        <Animation Duration="99" Speed="9"/>
        <Animation Duration="10" Speed="0.5" ActivedAnimationName="walk">
          <Timeline ActionTag="7" Property="Unknown"><PointFrame X="1"/></Timeline>
        </Animation>
        <ObjectData Name="Layer" ctype="GameLayerObjectData" CustomClassName="Game.Layer">
          <Children>
            <AbstractNodeData Name="s" ctype="SpriteObjectData"/>
            <AbstractNodeData Name="plain"/>
          </Children>
        </ObjectData>
        <AnimationList><AnimationInfo Name="run" StartIndex="six" EndIndex="9"/>text<AnimationInfo/></AnimationList>
    )"));
    // A null build comes back as an empty string, and there is no point in handing that to flatc.
    ASSERT_FALSE(bytes.empty());
    // The root's "GameLayerObjectData" becomes "Node" here, whereas "SpriteObjectData" just loses
    // its suffix and a child without "ctype" is a "Node" too. The timeline with an unknown
    // property is kept, but its PointFrame is not read, so its frames list is empty.
    expectContains(decode(bytes), R"({
        "version": "3.10.0.0",
        "textures": [], "texturePngs": [],
        "nodeTree": {"classname": "Node", "customClassName": "Game.Layer", "children": [
            {"classname": "Sprite", "children": [], "options": {"data": {}}, "customClassName": ""},
            {"classname": "Node", "children": [], "options": {"data": {}}, "customClassName": ""}]},
        "action": {"duration": 10, "speed": 0.5, "currentAnimationName": "walk",
                   "timelines": [{"property": "Unknown", "actionTag": 7, "frames": []}]},
        "animationList": [{"name": "walk", "endIndex": 5}, {"name": "run", "endIndex": 9}, {"name": ""}]})");
}

// The property name of the timeline selects the frame table, not the element name: the ScaleFrame
// elements under "RotationSkew" and "AnchorPoint" are read as scale frames because of their
// timelines. A missing "Tween" means true, and of the given values only "True" does, so
// Tween="true" on the second point frame gives false.
TEST_F(XmlLayoutTest, EveryPropertyMakesItsFrameKindWithTweenEasingAndColourRules)
{
    // The values are picked at the edges. R="300" is cut to one byte, 300 - 256 = 44, while
    // Alpha="300" stays 300 because an int frame is wider. A="10" in a colour frame is expected as
    // 255, so the given alpha has no effect. "abc" reads as 0. A BlendFuncFrame without Src and
    // Dst falls back to 1 and 771. "SingleFrame" maps to 2, "NoLoopAction" to 1, and an unknown
    // inner action type stays at the default.
    const std::string bytes = build("frames.csd", xmlLayoutDocument(R"(
        <Animation Duration="20">
          <Timeline ActionTag="1" Property="Position">
            <PointFrame X="1" Y="2"><EasingData Type="3"><Points><PointF X="0.25" Y="0.5"/><PointF X="1" Y="1"/></Points></EasingData></PointFrame>
            <PointFrame FrameIndex="5" Tween="true" X="3" Y="4"/>
          </Timeline>
          <Timeline Property="Scale"><ScaleFrame FrameIndex="1" Tween="True" X="2" Y="3"/></Timeline>
          <Timeline Property="RotationSkew"><ScaleFrame X="10" Y="abc"/></Timeline>
          <Timeline Property="AnchorPoint"><ScaleFrame X="0.5" Y="0.5"/></Timeline>
          <Timeline Property="VisibleForFrame"><BoolFrame Value="False"/><BoolFrame Value="True"/></Timeline>
          <Timeline Property="CColor"><ColorFrame FrameIndex="2"><Color A="10" R="300" G="1" B="2"/></ColorFrame></Timeline>
          <Timeline Property="FileData"><TextureFrame FrameIndex="3" Tween="False"><TextureFile Path="a.png" Type="Normal" Plist=""/></TextureFrame></Timeline>
          <Timeline Property="FrameEvent"><EventFrame Value="hit"/></Timeline>
          <Timeline Property="Alpha"><IntFrame Value="300"/></Timeline>
          <Timeline Property="ZOrder"><IntFrame Value="abc"/></Timeline>
          <Timeline Property="ActionValue">
            <InnerActionFrame InnerActionType="SingleFrame" CurrentAniamtionName="run" SingleFrameIndex="4"/>
            <InnerActionFrame InnerActionType="NoLoopAction"/><InnerActionFrame InnerActionType="Other"/>
          </Timeline>
          <Timeline Property="BlendFunc"><BlendFuncFrame><EasingData Type="2"/></BlendFuncFrame><BlendFuncFrame Src="770" Dst="1"/></Timeline>
        </Animation>
        <ObjectData Name="n"/>
    )"));
    // Stops before the long comparison, whose mismatch report would hide that nothing was built.
    ASSERT_FALSE(bytes.empty());
    // Exact lists: a field at its default is not written, so what is absent shows too.
    expectContains(decode(bytes), R"({"action": {"duration": 20, "timelines": [
        {"property": "Position", "actionTag": 1, "frames": [
            {"pointFrame": {"position": {"x": 1.0, "y": 2.0},
                            "easingData": {"type": 3, "points": [{"x": 0.25, "y": 0.5}, {"x": 1.0, "y": 1.0}]}}},
            {"pointFrame": {"frameIndex": 5, "tween": false, "position": {"x": 3.0, "y": 4.0}}}]},
        {"property": "Scale", "frames": [{"scaleFrame": {"frameIndex": 1, "scale": {"x": 2.0, "y": 3.0}}}]},
        {"property": "RotationSkew", "frames": [{"scaleFrame": {"scale": {"x": 10.0, "y": 0.0}}}]},
        {"property": "AnchorPoint", "frames": [{"scaleFrame": {"scale": {"x": 0.5, "y": 0.5}}}]},
        {"property": "VisibleForFrame", "frames": [{"boolFrame": {"value": false}}, {"boolFrame": {}}]},
        {"property": "CColor", "frames": [
            {"colorFrame": {"frameIndex": 2, "color": {"a": 255, "r": 44, "g": 1, "b": 2}, "easingData": {}}}]},
        {"property": "FileData", "frames": [
            {"textureFrame": {"frameIndex": 3, "tween": false,
                              "textureFile": {"path": "a.png", "plistFile": ""}, "easingData": {"type": 0}}}]},
        {"property": "FrameEvent", "frames": [{"eventFrame": {"value": "hit"}}]},
        {"property": "Alpha", "frames": [{"intFrame": {"value": 300}}]},
        {"property": "ZOrder", "frames": [{"intFrame": {}}]},
        {"property": "ActionValue", "frames": [
            {"innerActionFrame": {"innerActionType": 2, "currentAnimationName": "run", "singleFrameIndex": 4}},
            {"innerActionFrame": {"innerActionType": 1, "currentAnimationName": ""}},
            {"innerActionFrame": {"currentAnimationName": ""}}]},
        {"property": "BlendFunc", "frames": [
            {"blendFrame": {"blendFunc": {"src": 1, "dst": 771}}},
            {"blendFrame": {"blendFunc": {"src": 770, "dst": 1}}}]}]}})");
}

// Builds the same XML twice, changing only the simulator flag. The sheet list takes one entry per
// frame without removing duplicates, so "s.plist" appears twice.
TEST_F(XmlLayoutTest, TextureFramesListTheirSheetsAndTheSimulatorReadsMarkedImagesAsFiles)
{
    // Two frames share a sheet to show the duplicate, and the third is of the "MarkedSubImage"
    // type, which the two modes treat differently.
    const std::string frames = R"(
        <Animation><Timeline Property="FileData">
          <TextureFrame><TextureFile Path="a.png" Type="PlistSubImage" Plist="s.plist"/></TextureFrame>
          <TextureFrame><TextureFile Path="b.png" Type="PlistSubImage" Plist="s.plist"/></TextureFrame>
          <TextureFrame><TextureFile Path="c.png" Type="MarkedSubImage" Plist="m.plist"/></TextureFrame>
        </Timeline></Animation>
        <ObjectData Name="n"/>)";
    const std::string editor = build("editor.csd", xmlLayoutDocument(frames));
    ASSERT_FALSE(editor.empty());
    // Outside the simulator a marked image counts as part of a sheet, so "m.plist" is listed as
    // well.
    expectContains(decode(editor), R"({"textures": ["s.plist", "s.plist", "m.plist"]})");

    // Has to be set before the build, which reads it while converting. TearDown switches it off
    // again.
    serializer->_isSimulator = true;
    const std::string simulator = build("simulator.csd", xmlLayoutDocument(frames));
    ASSERT_FALSE(simulator.empty());
    // In the simulator the marked image adds no sheet and has no resourceType of 1, yet its frame
    // still carries the "m.plist" name.
    expectContains(decode(simulator), R"({"textures": ["s.plist", "s.plist"], "action": {"timelines": [
        {"property": "FileData", "frames": [
            {"textureFrame": {"textureFile": {"path": "a.png", "plistFile": "s.plist", "resourceType": 1},
                              "easingData": {"type": 0}}},
            {"textureFrame": {"textureFile": {"path": "b.png", "plistFile": "s.plist", "resourceType": 1},
                              "easingData": {"type": 0}}},
            {"textureFrame": {"textureFile": {"path": "c.png", "plistFile": "m.plist"}, "easingData": {"type": 0}}}]}]}})");
}

// The option tables differ by node type, so each row names the table with which its buffer is
// decoded. The node is the root itself, so a single tree level is enough.
TEST_F(XmlLayoutTest, ParticleAndTileMapNodesTakeTheirOptionsFromTheirReaders)
{
    // A row holds the editor type, the option table for the fixture schema, and the members
    // expected after decoding.
    const struct
    {
        const char* ctype;
        const char* table;
        const char* expected;
    } cases[] = {
        {"ParticleObjectData", "axstudio.fbs.ParticleSystemOptions",
         R"({"nodeTree": {"classname": "Particle", "options": {"data": {"nodeOptions": {"name": "n"},
             "fileNameData": {"path": "fx/fire.plist"}}}}})"},
        {"GameMapObjectData", "axstudio.fbs.GameMapOptions",
         R"({"nodeTree": {"classname": "GameMap", "options": {"data": {"nodeOptions": {"name": "n"},
             "fileNameData": {"path": "maps/desert.tmx"}}}}})"},
    };
    for (const auto& c : cases)
    {
        // The path has to agree with the one written in the row's expected JSON; a new row with
        // another file needs its own branch here.
        const std::string file =
            std::string(c.ctype) == "ParticleObjectData" ? "fx/fire.plist" : "maps/desert.tmx";
        const std::string bytes =
            build(std::string(c.ctype) + ".csd",
                  xmlLayoutDocument("<ObjectData Name=\"n\" ctype=\"" + std::string(c.ctype) +
                                    "\"><FileData Type=\"Normal\" Path=\"" + file + "\"/></ObjectData>"));
        // Names the type itself, as the trace that would add it is set up just after this check.
        ASSERT_FALSE(bytes.empty()) << c.ctype;
        SCOPED_TRACE(c.ctype);
        expectContains(decode(bytes, {c.table}), c.expected);
    }
}

// Of two FileData elements the later wins, so "p" gets "inner.csd", and the path keeps its editor
// extension. A missing speed becomes 1, and a missing file gives an empty name.
TEST_F(XmlLayoutTest, AProjectNodeTakesItsEditorPathAndSpeedOneWhenNoneIsGiven)
{
    const std::string bytes = build("project.csd", xmlLayoutDocument(R"(
        <ObjectData Name="root" ctype="GameNodeObjectData"><Children>
          <AbstractNodeData Name="p" Tag="3" ctype="ProjectNodeObjectData">
            <FileData Type="Normal" Path="first.csd"/><FileData Type="Normal" Path="inner.csd"/>
          </AbstractNodeData>
          <AbstractNodeData Name="q" InnerActionSpeed="2.5" ctype="ProjectNodeObjectData"/>
        </Children></ObjectData>)"));
    ASSERT_FALSE(bytes.empty());
    // One table per tree level: plain node options for the root, project node options for its
    // children.
    const std::string decoded =
        decode(bytes, {"axstudio.fbs.NodeOptions", "axstudio.fbs.ProjectNodeOptions"});
    expectContains(decoded, R"({"nodeTree": {"classname": "Node", "options": {"data": {"name": "root"}}}})");
    // Each child by itself: their node options carry every field the node reader writes.
    ax::JsonDocument document;
    // The JSON is parsed again so that each child can be compared alone.
    document.Parse(decoded.c_str());
    // Guards the member lookups below: a failed decode leaves text that does not parse to an
    // object, and rapidjson does not allow lookups by name on other values.
    ASSERT_TRUE(document.IsObject());
    const ax::JsonValue& children = document["nodeTree"]["children"];
    // Fatal because the loop uses the child index on the two expected texts; a third child would
    // read past them.
    ASSERT_EQ(children.Size(), 2u);
    const char* expected[] = {
        R"({"classname": "ProjectNode", "options": {"data": {"nodeOptions": {"name": "p", "tag": 3},
            "fileName": "inner.csd", "innerActionSpeed": 1.0}}})",
        R"({"classname": "ProjectNode", "options": {"data": {"nodeOptions": {"name": "q"}, "fileName": "",
            "innerActionSpeed": 2.5}}})"};
    for (rapidjson::SizeType i = 0; i < children.Size(); ++i)
    {
        // expectContains takes text, so the child is written back to JSON first. Buffer and writer
        // are made anew in each round, which keeps one child's text out of the next.
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        children[i].Accept(writer);
        expectContains(text.GetString(), expected[i]);
    }
}

// Two kinds of state pass from build to build: the version is meant to stay, the open builder and
// its sheet names are not.
TEST_F(XmlLayoutTest, TheVersionStaysForADocumentWithoutOneAndABuildBeforeTheReleaseStartsAfresh)
{
    ASSERT_FALSE(build("versioned.csd", xmlLayoutDocument("<ObjectData/>", "2.1.0.0")).empty());
    dir.write("plain.csd",
              xmlLayoutDocument(
                  R"(<ObjectData><FileData Type="PlistSubImage" Plist="x.plist"/></ObjectData>)", ""));
    // Not released: the next build frees this builder and its sheet names.
    ASSERT_NE(serializer->buildLayoutFromXmlFile("plain.csd"), nullptr);
    // The pointer of the build before was deliberately not kept, as this call ends that builder's
    // life.
    flatbuffers::FlatBufferBuilder* builder = serializer->buildLayoutFromXmlFile("plain.csd");
    ASSERT_NE(builder, nullptr);
    // Copied by hand instead of through build(), because that helper releases after each build and
    // this case needs two builds in a row without a release.
    const std::string bytes(reinterpret_cast<const char*>(builder->GetBufferPointer()), builder->GetSize());
    expectContains(decode(bytes), R"({"version": "2.1.0.0", "textures": []})");
    // The version is a member of the serializer, not just a field in the buffer; that is why it
    // survives into later builds.
    EXPECT_EQ(serializer->_layoutVersion, "2.1.0.0");
}

// A content element directly inside another is what makes a file convertible. Without it the build
// returns null and logs the file's name.
TEST_F(XmlLayoutTest, FilesWithoutAnInnerContentGiveNullWithALine)
{
    // Each row fails for another reason: no inner content, no XML at all, missing end tags, no
    // bytes, or a content element off the walk's path. In "climb.csd" the walk enters A, then B,
    // and ends there, so the Content beside A is not seen.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"only-outer.csd",
         "<GameFile><Content ctype=\"GameProjectContent\"><ObjectData/></Content></GameFile>"},
        {"not-xml.csd", "{\"nodeTree\": {}}"},
        {"broken.csd", "<GameFile><Content><Content><ObjectData>"},
        {"empty.csd", ""},
        // The walk goes down or along, never back up: a content element after a closed
        // branch is not reached.
        {"climb.csd", "<GameFile><A><B/></A><Content><ObjectData/></Content></GameFile>"},
    };
    for (const auto& [name, xml] : rows)
    {
        SCOPED_TRACE(name);
        // A new capture for each row, so that a line logged for an earlier file cannot satisfy the
        // check for this one.
        vorn::test::LogCapture log;
        dir.write(name, xml);
        // Only whether a builder came back is kept; the pointer itself is not needed.
        const bool converted = serializer->buildLayoutFromXmlFile(name) != nullptr;
        if (name == "broken.csd")
        {
            // pugixml keeps what it read of a broken document; its content element converts.
            EXPECT_TRUE(converted);
            // This row did open a build, so it is closed before the next row runs.
            serializer->releaseBuilder();
            continue;
        }
        EXPECT_FALSE(converted);
        // The quoted name is part of the expected line, which ties the message to the file of this
        // row.
        EXPECT_TRUE(log.contains("XmlLayoutSerializer::buildLayoutFromXmlFile: \"" + name +
                                 "\" holds no content element to convert"))
            << log.text();
    }
    vorn::test::LogCapture log;
    // A file that does not exist ends in the same message as one without content, so callers see
    // null in both cases.
    EXPECT_EQ(serializer->buildLayoutFromXmlFile("missing.csd"), nullptr);
    EXPECT_TRUE(log.contains("\"missing.csd\" holds no content element")) << log.text();
}

// 300 nested children go well past the limit of 128. The build still succeeds, with the deeper
// part cut off and a line in the log.
TEST_F(XmlLayoutTest, ChildrenNestedPastTheBoundAreDroppedWithALine)
{
    std::string tree;
    // Opening and closing tags are added in separate loops, which yields one straight chain with a
    // single child per level.
    for (int i = 0; i < 300; ++i)
        tree += "<Children><AbstractNodeData>";
    for (int i = 0; i < 300; ++i)
        tree += "</AbstractNodeData></Children>";
    vorn::test::LogCapture log;
    const std::string bytes = build("deep.csd", xmlLayoutDocument("<ObjectData>" + tree + "</ObjectData>"));
    ASSERT_FALSE(bytes.empty());
    EXPECT_TRUE(log.contains("nested deeper than 128 levels")) << log.text();
    // The verifier's usual depth limit of 64 would refuse a tree that is correctly 128 levels
    // deep, so it is raised to 1000 here. The table limit of 100000 leaves ample room for such a
    // chain.
    flatbuffers::Verifier verifier(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1000,
                                   100000);
    // Checks that cutting the chain left offsets that are still in order, not only that some bytes
    // came out.
    EXPECT_TRUE(axstudio::fbs::VerifyLayoutFileRootBuffer(verifier));
}

} // namespace
