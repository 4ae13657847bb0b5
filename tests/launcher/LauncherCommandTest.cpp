// The command text against Python's json module, and the exit notice against a platform
// client peer (a Python copy named as the platform's process).

#include "launcher/LauncherCommand.h"
#include "launcher/GameNotifyData.h"
#include "launcher/LauncherText.h"
#include "launcher/SettingFile.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/launcher/WindowPeer.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using vorn::test::ScopedEnvironment;

// Runs the parser and turns its UTF-16 result back into bytes, so the tests can compare plain
// strings. The check is an EXPECT and not an ASSERT because a fatal assertion can't stand in a
// function that returns a value; after a failed parse the text is still converted and returned.
std::string launcherCommandText(const std::vector<std::string>& arguments)
{
    std::u16string text;
    EXPECT_TRUE(launcher::ParseCmdParam(text, arguments));
    return launcher::WideToMultiByte(launcher::CP_ACP, text);
}

// One Python script prints one line for each case, in the order of the table, so line i of its
// output belongs to case i.
TEST(LauncherCommand, OptionsGiveWhatPythonsJsonWritesForTheSameObject)
{
    // A row sets either options or text and leaves the other null.
    struct Case
    {
        std::vector<std::string> arguments;
        // The expected options as a Python dict literal; None: the text is given whole.
        const char* options;
        // The whole expected text, its final newline included if there is one. When it is set, the
        // Python line for the row is only a placeholder.
        const char* text;
    };
    // An option is found anywhere inside an element, which is why "xx--source=DW" sets source.
    // Elements without a known option add nothing, and when a key comes twice the later element
    // wins.
    const Case cases[] = {
        {{"/opt/vorn/vorn_main", "--token=T", "--tokenLogin=1"},
         "{'token': 'T', 'tokenLogin': '1'}",
         nullptr},
        {{"/opt/vorn/vorn_main", "xx--source=DW", "--winid=42"}, "{'source': 'DW', 'winid': '42'}", nullptr},
        // --source= is tried before --token=, and one element sets one key.
        {{"/p", "--token=A--source=B", "--x"}, "{'source': 'B'}", nullptr},
        {{"/p", "--token=first", "--token=second"}, "{'token': 'second'}", nullptr},
        {{"/p", "--token=", "--dwext=e f"}, "{'token': '', 'dwext': 'e f'}", nullptr},
        {{"/p", "a", "b"}, nullptr, "null\n"},
        // The program path is an element like the others.
        {{"/opt/--instGamePath=/games", "--typeMode=1", "-"},
         "{'instGamePath': '/games', 'typeMode': '1'}",
         nullptr},
        {{"/p", "--gameMgrId=1234", "--cacheGamePath=/c", "--installed=01"},
         "{'gameMgrId': '1234', 'cacheGamePath': '/c', 'installed': '01'}",
         nullptr},
        {{"/p", "--token=\xe6\xb8\xb8\xe6\x88\x8f\"\\\t\x01", "--source=\xf0\x9f\x98\x80"},
         "{'token': '\\u6e38\\u620f\"\\\\\\t\\x01', 'source': '\\U0001F600'}",
         nullptr},
        // A byte that starts no UTF-8 sequence becomes U+FFFD.
        {{"/p", "--token=a\xff", "x"}, "{'token': 'a\\ufffd'}", nullptr},
        // One argument: itself, or the object of "--installed=" alone.
        {{"/p", "{\"type\":1}"}, nullptr, "{\"type\":1}"},
        {{"/p", "--token=T --installed=1"}, "{'installed': '1'}", nullptr},
        {{"/opt/vorn/vorn_main"}, nullptr, "/opt/vorn/vorn_main"},
        {{"/opt/--installed=/vorn_main"}, "{'installed': '/vorn_main'}", nullptr},
    };
    // Each item is followed by a comma, the last one too, which a Python list allows. A row
    // without options puts None in its place.
    std::string script = "import json\nfor o in [";
    for (const Case& c : cases)
        script += std::string(c.options ? c.options : "None") + ",";
    script +=
        "]:\n    print(json.dumps(o, sort_keys=True, separators=(',', ':')) if o is not None else '-')\n";
    vorn::test::TempDir folder;
    const std::string scriptPath = folder.write("expected.py", script);
    const vorn::test::CommandResult python =
        vorn::test::runCommand("python3 " + vorn::test::shellQuote(scriptPath));
    ASSERT_EQ(python.status, 0);
    const std::vector<std::string> expected = vorn::test::splitLines(python.output);
    // Guards expected[i] in the loop below against a missing line.
    ASSERT_EQ(expected.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        const Case& c = cases[i];
        // splitLines works on lines, so the newline that ends an object's text is put back here.
        // The texts given whole differ: "null\n" has a newline, the single argument passed through
        // has none.
        const std::string want = c.text ? std::string(c.text) : expected[i] + "\n";
        EXPECT_EQ(launcherCommandText(c.arguments), want) << "case " << i;
    }
}

// Three elements give three messages, numbered from 0. The value after --token= must not show up
// in the log, while the one after --source= is logged in full.
TEST(LauncherCommand, EachElementIsLoggedWithItsIndexAndAnEmptyListFails)
{
    vorn::test::LauncherLogTail tail;
    launcherCommandText({"/p", "--token=secret", "--source=DW"});
    const auto messages = tail.messages("ParseCmdParam");
    // Fatal, because messages[2] is read next.
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "CommandLineToArgvW argCount:0 szArgList:/p");
    EXPECT_EQ(messages[2], "CommandLineToArgvW argCount:2 szArgList:--source=DW");
    EXPECT_EQ(messages[1].find("secret"), std::string::npos) << messages[1];

    // Starts with a value, so a parser that clears its output before it fails would be noticed.
    std::u16string text = u"kept";
    EXPECT_FALSE(launcher::ParseCmdParam(text, {}));
    EXPECT_EQ(text, u"kept");
    const auto failure = tail.messages("ParseCmdParam");
    // Looks at the last message only, so it doesn't matter whether the three from the first call
    // are still in the list.
    EXPECT_EQ(failure.back(), "CommandLineToArgvW szArgList is NULL");
}

// Checks the bytes at fixed offsets. 2001 is 0x07D1, so the low byte 0xD1 comes first and 0x07
// second. The text starts at offset 4 with a two-byte '1', and the zero at offset 6 belongs to the
// unit after it.
TEST(LauncherCommand, GameNotifyDataIsTheRecordThePeerUnpacks)
{
    const launcher::GameNotifyData data = launcher::MakeGameNotifyData(2001);
    // Any object may be read as unsigned char, and the unsigned type keeps 0xD1 at 209 instead of
    // a negative number.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&data);
    EXPECT_EQ(bytes[0], 2001 & 0xFF);
    EXPECT_EQ(bytes[1], 2001 >> 8);
    EXPECT_EQ(bytes[4], '1');
    EXPECT_EQ(bytes[5], 0);
    EXPECT_EQ(bytes[6], 0);
    EXPECT_EQ(bytes[524], 1);
}

// A home, data and runtime folder of the test's own, so no real platform client or setting
// file is seen.
class LauncherExitNotice : public ::testing::Test
{
protected:
    // Declared before the three variables because their initial values are paths inside it.
    // Members are destroyed in reverse order, so the folder also outlives them.
    vorn::test::TempDir _home;
    ScopedEnvironment _homeVariable{"HOME", _home.path()};
    ScopedEnvironment _data{"XDG_DATA_HOME", _home.file("data")};
    ScopedEnvironment _runtime{"XDG_RUNTIME_DIR", _home.file("run")};

    void SetUp() override
    {
        std::filesystem::create_directories(_home.file("run"));
        std::filesystem::create_directories(_home.file("data"));
        // Leaves mode 0700, which the XDG base directory rules ask of a runtime folder.
        std::filesystem::permissions(_home.file("run"), std::filesystem::perms::owner_all);
    }

    // setting.xml as Python's xml.etree writes it.
    void writeSettings(const std::string& source, const std::string& windowId)
    {
        const std::string path = launcher::GetSettingPath();
        ASSERT_FALSE(path.empty());
        const std::string script =
            "import sys, xml.etree.ElementTree as E\n"
            "r = E.Element('settings')\n"
            "E.SubElement(r, 'loginsource').text = sys.argv[2]\n"
            "E.SubElement(r, 'dwwindowid').text = sys.argv[3]\n"
            "E.ElementTree(r).write(sys.argv[1], encoding='utf-8', xml_declaration=True)\n";
        const std::string scriptPath = _home.write("settings.py", script);
        // Quoting keeps an empty source as an argument of its own and keeps the space in " 4242".
        ASSERT_EQ(vorn::test::runCommand("python3 " + vorn::test::shellQuote(scriptPath) + " " +
                                         vorn::test::shellQuote(path) + " " + vorn::test::shellQuote(source) +
                                         " " + vorn::test::shellQuote(windowId))
                      .status,
                  0);
    }
};

// Zero means the text is no exit notice at all. The type has to be the number 1: the string "1"
// and 1.5 don't count, and 4294967297 is 2^32 + 1, which would turn into 1 if it were cut to 32
// bits. The bare form has to match exactly, so "type:1 " with its trailing space fails.
TEST_F(LauncherExitNotice, TextsThatAreNoNoticeGiveZero)
{
    const char* const texts[] = {
        "{\"type\":\"1\"}",
        "{\"type\":2}",
        "[1]",
        "[{\"type\":1}]",
        "null\n",
        "5",
        "\"type:1\"",
        "type:1 ",
        "{}",
        "{\"type\":1.5}",
        "{\"type\":4294967297}",
        "/opt/vorn/vorn_main",
        "{\"token\":\"T\",\"type\":1",
        "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[",
    };
    for (const char* text : texts)
        EXPECT_EQ(launcher::IsGameExit(launcher::AnsiToWide(text)), 0) << text;
    vorn::test::LauncherLogTail tail;
    launcher::IsGameExit(u"not json");
    const auto messages = tail.messages("IsGameExit");
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1], "reader.parse:not json false");
}

// Two means a notice was recognised but reached nobody. 1.0 counts as 1, and the unquoted forms
// are accepted although they are not JSON.
TEST_F(LauncherExitNotice, NoticesWithoutAPlatformClientAreNotDelivered)
{
    const char* const texts[] = {"{\"type\":1}", "{\"type\":1.0,\"game_id\":\"2001\"}", "type:1", "{type:1}"};
    for (const char* text : texts)
        EXPECT_EQ(launcher::IsGameExit(launcher::AnsiToWide(text)), 2) << text;
}

// No setting file is written here, so the process name and the window title alone lead to the
// peer. One is the result for a delivered notice.
TEST_F(LauncherExitNotice, ThePlatformClientFoundByProcessAndTitleGetsTheRecord)
{
    const std::string interpreter = vorn::test::WindowPeer::interpreterAs(_home.path(), "VeskCenter");
    vorn::test::WindowPeer peer("77", "Vesk Center", 1, interpreter);
    ASSERT_TRUE(peer.ready());
    EXPECT_EQ(launcher::IsGameExit(u"{\"type\":1,\"game_id\":2001}"), 1);
    const auto records = peer.records(1);
    ASSERT_EQ(records.size(), 1u);
    Json::Value record;
    ASSERT_TRUE(Json::Reader().parse(records[0], record));
    EXPECT_EQ(record["msg"].asInt(), 0x4A);
    EXPECT_EQ(record["tag"].asInt(), 1);
    EXPECT_EQ(record["gameId"].asInt(), 2001);
    EXPECT_EQ(record["text"].asString(), "1");
    EXPECT_EQ(record["status"].asInt(), 1);
}

TEST_F(LauncherExitNotice, TheRememberedWindowNeedsALoginSource)
{
    // Not the platform's process: only the setting file can lead to it.
    vorn::test::WindowPeer peer("4242", "any", 1);
    ASSERT_TRUE(peer.ready());
    // The window id is right but the source is empty, so the window isn't used. Next comes a
    // source with an id that is no number, and last a valid pair whose id has a leading space.
    writeSettings("", "4242");
    EXPECT_EQ(launcher::IsGameExit(u"{\"type\":1}"), 2);
    writeSettings("DW", "junk");
    EXPECT_EQ(launcher::IsGameExit(u"{\"type\":1}"), 2);
    writeSettings("DW", " 4242");
    EXPECT_EQ(launcher::IsGameExit(u"{\"type\":1,\"game_id\":7}"), 1);
    const auto records = peer.records(1);
    ASSERT_EQ(records.size(), 1u);
    // Only the third notice carried game_id 7, so this record comes from that call.
    EXPECT_NE(records[0].find("\"gameId\": 7"), std::string::npos) << records[0];
}

// The window is found through the setting file as in the test above, but this peer is told to
// refuse, so finding a window doesn't yet count as delivery.
TEST_F(LauncherExitNotice, ARefusedRecordIsNotDelivered)
{
    vorn::test::WindowPeer peer("4243", "any", 1, "python3", true);
    ASSERT_TRUE(peer.ready());
    writeSettings("DW", "4243");
    EXPECT_EQ(launcher::IsGameExit(u"{\"type\":1}"), 2);
}

} // namespace
