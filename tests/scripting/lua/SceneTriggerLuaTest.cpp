/*
 * Loads small scenes through the scene reader and checks which trigger text, if any, reaches a Lua
 * function. writeScene turns one JSON text into an indented JSON scene and a binary one; the
 * reader loads either, the Lua receiver saves its arguments to a file, and a Python script judges
 * that file. The receiver has to be defined before the load, because it is called while the node
 * is created. The memory test runs in a second process, so its cap on the address space does not
 * touch the other tests.
 */
#include "engine/studio/SceneReader.h"
#include "tests/scripting/lua/LuaEngineTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

// Scene triggers handed to the Lua engine: a "__onParseConfig" of the test's own writes what it
// was given to a file, and Python's json reads it back.
class SceneTriggerLuaTest : public vorn::test::LuaSceneFixture
{
protected:
    void TearDown() override
    {
        // The reader is a singleton that outlives a single test; it goes before the base fixture
        // is torn down, so the next test starts with a new one.
        axstudio::SceneReader::destroyInstance();
        LuaSceneFixture::TearDown();
    }

    // `answer` is pasted in as Lua source, so "false" makes a receiver that refuses the triggers.
    // For kind 1 and the text [] the file holds "integer 1", a line break, then []. A later call
    // overwrites it.
    void defineReceiver(const std::string& answer = "true")
    {
        ASSERT_EQ(eval("function __onParseConfig(kind, text) local f = io.open('" + dir.file("received") +
                       "', 'w') f:write(math.type(kind), ' ', kind, '\\n', text) f:close() return " + answer +
                       " end"),
                  "");
    }

    // A scene root with its triggers at member 13, the binary form's position for them; `flags`
    // go to the binary form's writer.
    std::string writeScene(const std::string& stem, const std::string& triggers,
                           const std::string& flags = "")
    {
        // The member order matters: counted from 0, "__type" is 0, "gameobjects" 11, "CanvasSize"
        // 12 and "Triggers" 13. A member added or removed before the list would shift it away from
        // its place in the binary form.
        const std::string source = dir.write(
            stem + ".source",
            R"({"__type": "Scene", "classname": "AXNode", "name": "scene", "x": 0, "y": 0, "visible": 1, "objecttag": 1,
                "zorder": 0, "scalex": 1, "scaley": 1, "rotation": 0, "gameobjects": [], "CanvasSize": null, "Triggers": )" +
                triggers + R"(, "version": "1.0", "components": []})");
        // The indented rewrite puts line breaks and spaces into the JSON scene, so a text without
        // white space at the receiver was written anew and not copied from the file.
        const auto json =
            runCommand("python3 -c " +
                       shellQuote("import json, sys; json.dump(json.load(open(sys.argv[1])), "
                                  "open(sys.argv[2], 'w'), indent=2)") +
                       " " + shellQuote(source) + " " + shellQuote(dir.file(stem + ".json")) + " 2>&1");
        EXPECT_EQ(json.status, 0) << json.output;
        // `flags` is not quoted, so the shell splits it: "--member value=6:nan" arrives as two
        // arguments.
        const auto csb = runCommand(
            "python3 " + shellQuote(std::string(VORN_FIXTURES_DIR) + "/studio/axon_writer.py") + " " +
            shellQuote(source) + " " + shellQuote(dir.file(stem + ".csb")) + " " + flags + " 2>&1");
        EXPECT_EQ(csb.status, 0) << csb.output;
        return dir.file(stem + ".json");
    }

    // Python's verdict on what the receiver got: `check` is a Python expression over `kind`,
    // `text` and `got` (the parsed text).
    std::string verdict(const std::string& check)
    {
        dir.write("check.py", "import json, sys\n"
                              "kind, text = open(sys.argv[1]).read().split('\\n', 1)\n"
                              "got = json.loads(text)\n"
                              "print('ok' if (" +
                                  check + ") else 'differs: ' + kind + ' ' + text)\n");
        const auto result = runCommand("python3 " + shellQuote(dir.file("check.py")) + " " +
                                       shellQuote(dir.file("received")) + " " +
                                       shellQuote(dir.file("source.json")) + " 2>&1");
        // The exit status is not looked at: a missing "received" file ends in a Python traceback,
        // which differs from "ok\n" just as a failed check does. The second path is opened only by
        // a check that reads sys.argv[2].
        return result.output;
    }
};

TEST_F(SceneTriggerLuaTest, TheJsonListReachesTheScriptAsCompactText)
{
    defineReceiver();
    const std::string triggers =
        R"([{"id": 1, "conditions": [{"classname": "NearBoss", "dataitems": [{"key": "range", "value": 12.5}]}],
            "actions": [{"classname": "Spawn", "count": 3}], "events": [{"id": 4}, {"id": -2}]},
           {"id": 2, "conditions": [], "actions": [], "events": []}])";
    const std::string json = writeScene("scene", triggers);
    dir.write("source.json", triggers);
    ASSERT_NE(axstudio::SceneReader::getInstance()->createNodeWithSceneFile(json), nullptr);
    // math.type gives "integer" for the kind, so a float 1.0 would fail. No string in the list
    // holds a space, so white space found in the text could only be formatting.
    EXPECT_EQ(verdict("kind == 'integer 1' and got == json.load(open(sys.argv[2])) and not any(c.isspace() "
                      "for c in text)"),
              "ok\n");
}

// The input has "ignored" in a condition and "other" in a trigger, and the expected list has
// neither: unlike the JSON form above, the binary form is not passed on whole.
TEST_F(SceneTriggerLuaTest, TheBinaryListIsConverted)
{
    defineReceiver();
    // The binary form types a member by its class, the first object of its member names: the
    // text item names its members in another order to be a class of its own.
    const std::string triggers =
        R"([{"id": 1, "conditions": [{"classname": "NearBoss", "dataitems": [{"key": "range", "value": 3},
              {"key": "ratio", "value": 0.5}, {"value": "boss", "key": "who"}], "ignored": 1}],
            "actions": [{"classname": "Spawn", "dataitems": []}], "events": [{"id": 4}, {"id": 7}, {"id": 9}],
            "other": 5}])";
    const std::string json = writeScene("scene", triggers);
    ASSERT_NE(axstudio::SceneReader::getInstance()->createNodeWithSceneFile(dir.file("scene.csb")), nullptr);
    const std::string expected =
        R"([{'id': 1, 'conditions': [{'classname': 'NearBoss', 'dataitems': [{'key': 'range', 'value': 3}, )"
        R"({'key': 'ratio', 'value': 0.5}, {'value': 'boss', 'key': 'who'}]}], )"
        R"('actions': [{'classname': 'Spawn', 'dataitems': []}], 'events': [{'id': 4}, {'id': 7}, {'id': 9}]}])";
    dir.write("source.json", "[]");
    // Python finds 3 == 3.0 true, so equality alone would accept a whole number turned into a
    // float; the type checks hold 3 to int and 0.5 to float.
    EXPECT_EQ(verdict("got == " + expected +
                      " and type(got[0]['conditions'][0]['dataitems'][0]['value']) is int"
                      " and type(got[0]['conditions'][0]['dataitems'][1]['value']) is float"
                      " and not any(c.isspace() for c in text)"),
              "ok\n");
}

// 1e999 overflows a double, nan is no number, and -1e300 fits a double but not a float, whose
// largest magnitude is about 3.4e38. Only the "value" member goes: the item stays as {'key':
// 'range'}, and the scene still loads.
TEST_F(SceneTriggerLuaTest, ANumberThatIsNoFiniteFloatIsLeftOutOfTheConvertedList)
{
    // The binary form keeps a number's text: JSON has no value for these, and the text handed
    // over must still be JSON.
    for (const char* number : {"1e999", "nan", "-1e300"})
    {
        SCOPED_TRACE(number);
        defineReceiver();
        writeScene("scene", R"([{"id": 1, "conditions": [{"classname": "NearBoss", "dataitems": [
                                    {"key": "range", "value": 1}]}], "events": [{"id": 4}]}])",
                   std::string("--member value=6:") + number);
        vorn::test::LogCapture capture;
        ASSERT_NE(axstudio::SceneReader::getInstance()->createNodeWithSceneFile(dir.file("scene.csb")),
                  nullptr);
        EXPECT_EQ(verdict("got == [{'id': 1, 'conditions': [{'classname': 'NearBoss', 'dataitems': "
                          "[{'key': 'range'}]}], 'events': [{'id': 4}]}]"),
                  "ok\n");
        EXPECT_TRUE(capture.contains(std::string("TriggerMng::parse: the data item number \"") + number +
                                     "\" is no finite float"))
            << capture.text();
        // Without this, a round in which the receiver is not called would judge the file of the
        // round before.
        std::filesystem::remove(dir.file("received"));
    }
}

TEST_F(SceneTriggerLuaTest, EmptyListsAndRefusals)
{
    // No triggers: the script is not asked.
    defineReceiver();
    const std::string empty = writeScene("empty", "[]");
    ASSERT_NE(axstudio::SceneReader::getInstance()->createNodeWithSceneFile(empty), nullptr);
    ASSERT_NE(axstudio::SceneReader::getInstance()->createNodeWithSceneFile(dir.file("empty.csb")), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.file("received")));

    // A function that refuses, and no function at all: the triggers are dropped without a word.
    const std::string json = writeScene("one", R"([{"id": 1, "events": [{"id": 3}]}])");
    vorn::test::LogCapture capture;
    defineReceiver("false");
    ASSERT_NE(axstudio::SceneReader::getInstance()->createNodeWithSceneFile(json), nullptr);
    // The receiver writes before it answers, so the file shows that the script was asked although
    // it returned false.
    EXPECT_TRUE(std::filesystem::exists(dir.file("received")));
    ASSERT_EQ(eval("__onParseConfig = nil"), "");
    ASSERT_NE(axstudio::SceneReader::getInstance()->createNodeWithSceneFile(json), nullptr);
    ASSERT_NE(axstudio::SceneReader::getInstance()->createNodeWithSceneFile(dir.file("one.csb")), nullptr);
    EXPECT_FALSE(capture.contains("Trigger")) << capture.text();
    EXPECT_FALSE(engine->parseConfig(1, "[]"));
}

// The list holds 100000 nested brackets, far past the 256 levels named in the log line. The scene
// is written straight to disk, as writeScene would send it through Python's json module, which has
// a recursion limit of its own. The node is still created: only the triggers are dropped.
TEST_F(SceneTriggerLuaTest, ADeepListIsNotWritten)
{
    defineReceiver();
    std::string deep;
    for (int i = 0; i < 100000; ++i)
        deep += "[";
    for (int i = 0; i < 100000; ++i)
        deep += "]";
    dir.write("deep.json", R"({"classname": "AXNode", "Triggers": [)" + deep + "]}");
    vorn::test::LogCapture capture;
    EXPECT_NE(axstudio::SceneReader::getInstance()->createNodeWithSceneFile(dir.file("deep.json")), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.file("received")));
    EXPECT_TRUE(capture.contains("TriggerMng::parse: a trigger list nested deeper than 256 levels"))
        << capture.text();
}

constexpr const char* kSceneTriggerMemoryChildEnv = "VORN_SCENE_TRIGGER_MEMORY_CHILD";

class SceneTriggerLuaTestChild : public SceneTriggerLuaTest
{
protected:
    void SetUp() override
    {
        if (std::getenv(kSceneTriggerMemoryChildEnv) == nullptr)
            GTEST_SKIP() << "runs in the child process of ATextThatDoesNotFitIsNotHandedOver";
        // Set before the base set-up runs, so a set-up that fails halfway is still torn down.
        setUp = true;
        SceneTriggerLuaTest::SetUp();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown even after a skip in SetUp, and the base would then take down
        // what was never set up.
        if (setUp)
            SceneTriggerLuaTest::TearDown();
    }
    bool setUp = false;
};

TEST_F(SceneTriggerLuaTestChild, ABinaryListWhoseTextDoesNotFit)
{
    defineReceiver();
    // The binary form keeps a string value's 8 million control characters as 8 MB, and the
    // document as 8 MB more; the list's compact text writes each as six ("\u0001"), 48 MB.
    std::string controls;
    for (int i = 0; i < 8000000; ++i)
        controls += "\\u0001";
    writeScene(
        "huge",
        R"([{"id": 1, "conditions": [{"classname": "NearBoss", "dataitems": [{"key": "who", "value": ")" +
            controls + R"("}]}], "events": [{"id": 4}]}])");
    writeScene("small", R"([{"id": 2, "events": [{"id": 5}]}])");
    // The cap comes after both scenes are written, so Python runs without it. 32 << 20 is 33554432
    // bytes: the 16 MB for the binary scene lie below that and the 48 MB of text above, so the
    // load succeeds and only the text fails.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t{32} << 20));
    vorn::test::LogCapture capture;
    EXPECT_NE(axstudio::SceneReader::getInstance()->createNodeWithSceneFile(dir.file("huge.csb")), nullptr);
    EXPECT_FALSE(std::filesystem::exists(dir.file("received")));
    EXPECT_EQ(capture.count("TriggerMng::parse: the triggers of \"" + dir.file("huge.csb") +
                            "\" are not handed to the script engine: their text does not fit in memory"),
              1u)
        << capture.text().substr(0, 2000);
    EXPECT_EQ(capture.lines().size(), 1u) << capture.text().substr(0, 2000);

    // The next scene's triggers reach the script.
    ASSERT_NE(axstudio::SceneReader::getInstance()->createNodeWithSceneFile(dir.file("small.csb")), nullptr);
    EXPECT_TRUE(std::filesystem::exists(dir.file("received")));
}

TEST_F(SceneTriggerLuaTest, ATextThatDoesNotFitIsNotHandedOver)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf(std::string(kSceneTriggerMemoryChildEnv) + "=1", "SceneTriggerLuaTestChild.*");
    EXPECT_EQ(child.status, 0) << child.output.substr(0, 4000);
    // Status 0 alone is not enough: a run in which the filter matched nothing or the test was
    // skipped also ends with 0, but reports no passed test.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output.substr(0, 4000);
#endif
}

} // namespace
