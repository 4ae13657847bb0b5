// "setting.xml" against files Python's xml.etree writes and reads, and the uninstall entry's
// two reads against registry files Python's json writes.

#include "launcher/SettingFile.h"

#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using vorn::test::LauncherLogTail;
using vorn::test::runCommand;
using vorn::test::ScopedEnvironment;
using vorn::test::shellQuote;
using vorn::test::TempDir;

std::string python(const std::string& script)
{
    const auto result = runCommand("python3 -c " + shellQuote(script) + " 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
}

// Each element of the root as "tag=text", one a line, under "root:tag".
std::string etreeView(const std::string& path)
{
    return python("import xml.etree.ElementTree as E\n"
                  "r = E.parse(" +
                  shellQuote(path) +
                  ").getroot()\n"
                  "print('root:' + r.tag)\n"
                  "for e in r: print(e.tag + '=' + (e.text or ''))\n");
}

void expectXmllintAccepts(const std::string& path)
{
    const auto result = runCommand("xmllint --noout " + shellQuote(path) + " 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output, "");
}

class SettingFile : public ::testing::Test
{
protected:
    // A fixture made by xml.etree from Python source building `root`.
    std::string etreeFixture(const std::string& name, const std::string& build)
    {
        const std::string path = dir.file(name);
        python("import xml.etree.ElementTree as E\n" + build + "\nE.ElementTree(root).write(" +
               shellQuote(path) + ", encoding='utf-8', xml_declaration=True)\n");
        return path;
    }

    TempDir dir;
};

TEST_F(SettingFile, FirstRunMakesTheFolderAndAPlainSettingsDocument)
{
    ScopedEnvironment data("XDG_DATA_HOME", dir.file("data"));
    std::filesystem::create_directories(dir.file("data"));
    const std::string path = launcher::GetSettingPath();
    EXPECT_EQ(path, dir.file("data/Vesk_Center/setting.xml"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("data/Vesk_Center")));
    EXPECT_FALSE(std::filesystem::exists(path));

    ASSERT_TRUE(launcher::SetLoginSource("DW", path));
    EXPECT_EQ(TempDir::read(path).rfind("<settings>", 0), 0u) << TempDir::read(path);
    EXPECT_EQ(etreeView(path), "root:settings\nloginsource=DW\n");
    expectXmllintAccepts(path);

    ASSERT_TRUE(launcher::SetPlatformWindowId("4242", path));
    EXPECT_EQ(etreeView(path), "root:settings\nloginsource=DW\ndwwindowid=4242\n");
    std::string id = "before", source = "before";
    EXPECT_TRUE(launcher::GetPlatformWindowId(path, id));
    EXPECT_TRUE(launcher::GetLoginSource(path, source));
    EXPECT_EQ(id, "4242");
    EXPECT_EQ(source, "DW");
    expectXmllintAccepts(path);
}

TEST_F(SettingFile, ANewUsersFirstRunMakesTheDataFolderWithItsParents)
{
    ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
    ScopedEnvironment home("HOME", dir.file("home"));
    std::filesystem::create_directories(dir.file("home"));
    const std::string path = launcher::GetSettingPath();
    EXPECT_EQ(path, dir.file("home/.local/share/Vesk_Center/setting.xml"));
    ASSERT_TRUE(launcher::SetLoginSource("DW", path));
    EXPECT_EQ(etreeView(path), "root:settings\nloginsource=DW\n");

    // A folder that cannot be made is named, and nothing is written.
    const std::string file = dir.write("file", "x");
    ScopedEnvironment blocked("HOME", file);
    LauncherLogTail tail;
    EXPECT_EQ(launcher::GetSettingPath(), "");
    EXPECT_EQ(tail.messages("GetSettingPath"),
              std::vector<std::string>{"can't make the folder \"" + file +
                                       "/.local/share/Vesk_Center\": Not a directory"});
}

TEST_F(SettingFile, WithoutADataFolderNothingIsMadeAtTheRoot)
{
    ASSERT_FALSE(std::filesystem::exists("/Vesk_Center"));
    ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
    ScopedEnvironment home("HOME", std::nullopt);
    LauncherLogTail tail;
    EXPECT_EQ(launcher::GetSettingPath(), "");
    EXPECT_EQ(tail.messages("GetSettingPath"),
              std::vector<std::string>{"no local application data folder (XDG_DATA_HOME and HOME unset)"});
    EXPECT_FALSE(std::filesystem::exists("/Vesk_Center"));
    EXPECT_FALSE(launcher::SetLoginSource("DW", ""));
}

TEST_F(SettingFile, WritesKeepTheRootAndOtherElementsAndRewriteTheFirstMatch)
{
    struct Case
    {
        const char* name;
        const char* build;
        const char* element; // written with "9"
        const char* before;  // what the element reads as before (null: not found)
        const char* after;   // etree's view after the write
    };
    const Case cases[] = {
        {"foreign root", "root = E.Element('config')\nE.SubElement(root, 'other', a='1').text = 'x'",
         "dwwindowid", nullptr, "root:config\nother=x\ndwwindowid=9\n"},
        {"two elements",
         "root = E.Element('settings')\nE.SubElement(root, 'dwwindowid').text = '1'\n"
         "E.SubElement(root, 'dwwindowid').text = '2'",
         "dwwindowid", "1", "root:settings\ndwwindowid=9\ndwwindowid=2\n"},
        {"empty element", "root = E.Element('settings')\nE.SubElement(root, 'loginsource')", "loginsource",
         "unchanged", "root:settings\nloginsource=9\n"},
        {"nested value",
         "root = E.Element('settings')\nd = E.SubElement(root, 'dwwindowid')\nd.text = '7'\n"
         "E.SubElement(d, 'inner').text = 'z'",
         "dwwindowid", "7", "root:settings\ndwwindowid=9\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = etreeFixture(std::string(c.name) + ".xml", c.build);
        const bool windowId = std::string(c.element) == "dwwindowid";
        std::string value = "unchanged";
        const bool found =
            windowId ? launcher::GetPlatformWindowId(path, value) : launcher::GetLoginSource(path, value);
        EXPECT_EQ(found, c.before != nullptr);
        if (c.before)
        {
            EXPECT_EQ(value, c.before);
        }
        ASSERT_TRUE(windowId ? launcher::SetPlatformWindowId("9", path)
                             : launcher::SetLoginSource("9", path));
        EXPECT_EQ(etreeView(path), c.after);
        expectXmllintAccepts(path);
    }
}

TEST_F(SettingFile, EmptyValueLeavesTheElementWithoutTextAndTheReaderUnchanged)
{
    const std::string path = dir.file("setting.xml");
    ASSERT_TRUE(launcher::SetPlatformWindowId("123", path));
    ASSERT_TRUE(launcher::SetPlatformWindowId("", path));
    EXPECT_EQ(etreeView(path), "root:settings\ndwwindowid=\n");
    std::string value = "kept";
    EXPECT_TRUE(launcher::GetPlatformWindowId(path, value));
    EXPECT_EQ(value, "kept");
    expectXmllintAccepts(path);
}

TEST_F(SettingFile, ByteOrderMarkOfAFileStays)
{
    const std::string path =
        dir.write("bom.xml", "\xEF\xBB\xBF<settings><loginsource>A</loginsource></settings>");
    ASSERT_TRUE(launcher::SetLoginSource("B", path));
    EXPECT_EQ(TempDir::read(path).rfind("\xEF\xBB\xBF<settings>", 0), 0u);
    EXPECT_EQ(etreeView(path), "root:settings\nloginsource=B\n");
}

TEST_F(SettingFile, DamagedFilesAreNeverWrittenOver)
{
    const auto repeatedTags = [](int count)
    {
        std::string tags;
        for (int i = 0; i < count; ++i)
            tags += "<a>";
        return tags;
    };
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* line; // the start of the reader's log line, after the path
    };
    const Case cases[] = {
        {"malformed", "<settings><dwwindowid>1</settings>", "\" is not well-formed: "},
        {"no element", "<?xml version=\"1.0\"?>", "\" has no root element"},
        {"empty", "", "\" is not well-formed: "},
        {"deep", "", "\" nests elements deeper than 64"},
        // End tags outside every element close nothing: they must not hide the depth after them.
        {"deep after closers", "", "\" nests elements deeper than 64"},
        // The parser reads on where a scan that stopped at the first "-->" or '>' would not.
        {"nesting behind a short comment", "<!--><![CDATA[-->" + repeatedTags(21000),
         "\" nests elements deeper than 64"},
        {"nesting behind a quoted declaration", "<?xml version=\"><!--\"?>" + repeatedTags(21000) + "-->",
         "\" nests elements deeper than 64"},
        {"huge", "<settings>" + std::string(70 * 1024, ' ') + "</settings>",
         "\" can't be read or is over 65536 bytes"},
        {"a folder", "", "\" can't be read: a directory, not a regular file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string path;
        if (std::string(c.name) == "a folder")
        {
            path = dir.file("folder.xml");
            std::filesystem::create_directories(path);
        }
        else if (std::string(c.name).rfind("deep", 0) == 0)
        {
            const bool closers = std::string(c.name) == "deep after closers";
            std::string deep;
            if (closers)
                for (int i = 0; i < 6000; ++i)
                    deep += "</x>";
            for (int i = 0; i < (closers ? 6000 : 20000); ++i)
                deep += "<a>";
            path = dir.write(std::string(c.name) + ".xml", deep);
        }
        else
            path = dir.write(std::string(c.name) + ".xml", c.bytes);
        const std::string before = std::filesystem::is_regular_file(path) ? TempDir::read(path) : "";
        LauncherLogTail tail;
        std::string value = "unchanged";
        EXPECT_FALSE(launcher::GetPlatformWindowId(path, value));
        EXPECT_FALSE(launcher::SetPlatformWindowId("9", path));
        EXPECT_EQ(value, "unchanged");
        if (std::filesystem::is_regular_file(path))
        {
            EXPECT_EQ(TempDir::read(path), before);
        }
        const auto read = tail.messages("GetPlatformWindowId");
        const auto written = tail.messages("SetPlatformWindowId");
        ASSERT_EQ(read.size(), 1u);
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(read[0].rfind("\"" + path + c.line, 0), 0u) << read[0];
        EXPECT_EQ(written[0], read[0]);
    }

    LauncherLogTail tail;
    std::string value;
    EXPECT_FALSE(launcher::GetLoginSource(dir.file("missing.xml"), value));
    EXPECT_EQ(tail.messages("GetLoginSource"),
              std::vector<std::string>{"can't open \"" + dir.file("missing.xml") +
                                       "\": No such file or directory"});
}

// The uninstall entry, written the way an outside installer writes it.
class InstallEntry : public ::testing::Test
{
protected:
    void writeHive(const std::string& valuesJson)
    {
        const std::string file = dir.file("config/vorn-registry/HKCU.json");
        python("import json, os\n"
               "os.makedirs(os.path.dirname(" +
               shellQuote(file) +
               "), exist_ok=True)\n"
               "doc = {'keys': [{'path': "
               "'Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\vorn', "
               "'values': " +
               valuesJson +
               "}]}\n"
               "json.dump(doc, open(" +
               shellQuote(file) + ", 'w'))\n");
    }

    TempDir dir;
    ScopedEnvironment config{"XDG_CONFIG_HOME", dir.file("config")};
};

TEST_F(InstallEntry, InstallFolderIsTheFolderOfDisplayIcon)
{
    struct Case
    {
        const char* icon;
        const char* folder;
    };
    const Case cases[] = {
        {"/opt/games/vorn/vorn_main", "/opt/games/vorn/"},
        {"C:\\Games\\vorn\\vorn_main.exe", "C:/Games/vorn/"},
        {"C:/Games/vorn/vorn_main.exe", "C:/Games/vorn/"},
        {"vorn_main", "vorn_main"},
    };
    for (const Case& c : cases)
    {
        writeHive("[{'name': 'DisplayIcon', 'type': 'REG_SZ', 'data': r'" + std::string(c.icon) + "'}]");
        EXPECT_EQ(launcher::GetInstallDir("vorn"), c.folder) << c.icon;
        EXPECT_EQ(launcher::GetInstallDir("VORN"), c.folder) << c.icon;
    }
    writeHive("[{'name': 'FileParam', 'type': 'REG_SZ', 'data': 'bag=1&x=\\u6e38'}]");
    EXPECT_EQ(launcher::GetBagFileParam("vorn"), "bag=1&x=\xE6\xB8\xB8");
}

TEST_F(InstallEntry, MissingLongAndNonTextValuesAreEmptyWithALine)
{
    const std::string key = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vorn";
    struct Case
    {
        const char* name;
        std::string values;
        const char* line;
    };
    const Case cases[] = {
        {"missing", "[]", "failed: no such value"},
        {"too long", "[{'name': 'DisplayIcon', 'type': 'REG_SZ', 'data': '/' * 260}]",
         "failed: longer than 520 bytes"},
        {"a number", "[{'name': 'DisplayIcon', 'type': 'REG_SZ', 'data': 5}]", "failed: not text"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        writeHive(c.values);
        LauncherLogTail tail;
        EXPECT_EQ(launcher::GetInstallDir("vorn"), "");
        EXPECT_EQ(tail.messages("GetInstallDir"),
                  std::vector<std::string>{"RegQueryValueExW \"DisplayIcon\" of \"" + key + "\" " + c.line});
    }
    LauncherLogTail tail;
    EXPECT_EQ(launcher::GetBagFileParam("other"), "");
    EXPECT_EQ(tail.messages("GetBagFileParam"),
              std::vector<std::string>{
                  "RegOpenKeyExW \"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\other\" failed"});
}

} // namespace
