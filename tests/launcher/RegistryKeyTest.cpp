// The registry stand-in against files Python's json reads and writes: order, letter case, the
// 520-byte limit, foreign and damaged files, recursive deletion, and two writers at once.

#include "platform/registry/RegistryKey.h"

#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using vorn::platform::RegistryKey;
using vorn::platform::RegistryStatus;
using vorn::test::runCommand;
using vorn::test::ScopedEnvironment;
using vorn::test::shellQuote;
using vorn::test::TempDir;

constexpr const char* kEntry = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vorn";

class Registry : public ::testing::Test
{
protected:
    std::string hive() const { return dir.file("config/vorn-registry/HKCU.json"); }

    // Runs Python with `doc` bound to the hive's JSON (or writing it, when the script sets it).
    std::string python(const std::string& script) const
    {
        const auto result =
            runCommand("python3 -c " +
                       shellQuote("import json, os\nhive = " + shellQuote(hive()) + "\n" + script) + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }
    void writeDoc(const std::string& docPython) const
    {
        python("os.makedirs(os.path.dirname(hive), exist_ok=True)\njson.dump(" + docPython +
               ", open(hive, 'w'))\n");
    }

    std::string query(const char* key, const char* name, size_t bytes, RegistryStatus expected) const
    {
        const auto opened = RegistryKey::open(key);
        EXPECT_TRUE(opened.has_value()) << key;
        if (!opened)
            return {};
        std::string data = "unset";
        EXPECT_EQ(opened->queryString(name, bytes, data), expected) << name;
        return data;
    }

    TempDir dir;
    ScopedEnvironment config{"XDG_CONFIG_HOME", dir.file("config")};
    vorn::test::PlatformSinkCapture sink;
};

TEST_F(Registry, WrittenEntryReadsBackInPythonInOrder)
{
    const auto key = RegistryKey::create(kEntry);
    ASSERT_TRUE(key.has_value());
    const std::vector<std::pair<std::string, std::string>> values = {
        {"DisplayVersion", "3.9.1.6"},
        {"DisplayIcon", "/opt/games/vorn/vorn_main"},
        {"DisplayName", "\xE6\xB8\xB8\xE6\x88\x8F \xF0\x9F\x8E\xAE"},
        {"Publisher", ""},
        {"UninstallString", "/opt/games/vorn/VornGameLauncherUninst.exe"},
    };
    for (const auto& [name, data] : values)
        ASSERT_EQ(key->setString(name, data), RegistryStatus::Success);
    // Again under another spelling: the value keeps its place and its first name.
    ASSERT_EQ(key->setString("DISPLAYVERSION", "3.9.1.7"), RegistryStatus::Success);

    EXPECT_EQ(python("doc = json.load(open(hive, encoding='utf-8'))\n"
                     "for k in doc['keys']:\n"
                     "  print(k['path'])\n"
                     "  for v in k['values']: print(v['name'], v['type'], "
                     "v['data'].encode('unicode_escape').decode())\n"),
              std::string(kEntry) + "\n"
                                    "DisplayVersion REG_SZ 3.9.1.7\n"
                                    "DisplayIcon REG_SZ /opt/games/vorn/vorn_main\n"
                                    "DisplayName REG_SZ \\u6e38\\u620f \\U0001f3ae\n"
                                    "Publisher REG_SZ \n"
                                    "UninstallString REG_SZ /opt/games/vorn/VornGameLauncherUninst.exe\n");
    EXPECT_EQ(query(kEntry, "publisher", 520, RegistryStatus::Success), "");
    EXPECT_TRUE(sink.lines().empty());
}

TEST_F(Registry, NamesInOtherLetterCaseFindTheSameValue)
{
    writeDoc(
        "{'keys': [{'path': 'Software\\\\Vorn\\\\Entry', 'values': [{'name': 'FileParam', 'type': 'REG_SZ', "
        "'data': 'bag=1'}]}]}");
    for (const char* key : {"Software\\Vorn\\Entry", "SOFTWARE\\vorn\\ENTRY", "software\\\\vorn\\entry\\"})
        for (const char* name : {"FileParam", "fileparam", "FILEPARAM"})
            EXPECT_EQ(query(key, name, 520, RegistryStatus::Success), "bag=1") << key << " " << name;
    // A key above a listed one exists; a value it was never given is missing.
    EXPECT_EQ(query("software\\VORN", "FileParam", 520, RegistryStatus::NotFound), "unset");
    EXPECT_FALSE(RegistryKey::open("Software\\Vorn\\Entr").has_value());
    EXPECT_FALSE(RegistryKey::open("Software\\Vorn\\Entry\\Sub").has_value());

    // A key made under an ancestor spelt otherwise takes the listed spelling.
    ASSERT_TRUE(RegistryKey::create("SOFTWARE\\VORN\\Other").has_value());
    EXPECT_EQ(python("print([k['path'] for k in json.load(open(hive))['keys']])\n"),
              "['Software\\\\Vorn\\\\Entry', 'Software\\\\Vorn\\\\Other']\n");
}

TEST_F(Registry, TextIsMeasuredInUtf16UnitsWithItsTerminator)
{
    // 259 and 260 units: a character outside the BMP counts as two.
    writeDoc("{'keys': [{'path': 'k', 'values': ["
             "{'name': 'fits', 'type': 'REG_SZ', 'data': 'a' * 257 + '\\U0001F3AE'},"
             "{'name': 'long', 'type': 'REG_SZ', 'data': 'a' * 258 + '\\U0001F3AE'},"
             "{'name': 'wide', 'type': 'REG_SZ', 'data': '\\u6e38' * 259}]}]}");
    EXPECT_EQ(query("k", "fits", 520, RegistryStatus::Success), std::string(257, 'a') + "\xF0\x9F\x8E\xAE");
    EXPECT_EQ(query("k", "long", 520, RegistryStatus::MoreData), "unset");
    EXPECT_EQ(query("k", "long", 522, RegistryStatus::Success).size(), 262u);
    EXPECT_EQ(query("k", "wide", 520, RegistryStatus::Success).size(), 259u * 3);
}

TEST_F(Registry, ForeignValuesReadAsNotTextAndSurviveAWrite)
{
    writeDoc("{'note': 'kept', 'keys': [{'path': 'k', 'extra': [1, 2], 'values': ["
             "{'name': 'n', 'type': 'REG_SZ', 'data': 5},"
             "{'name': 'd', 'type': 'REG_DWORD', 'data': 7}]}]}");
    EXPECT_EQ(query("k", "n", 520, RegistryStatus::NotText), "unset");
    EXPECT_EQ(query("k", "d", 520, RegistryStatus::NotText), "unset");
    ASSERT_EQ(RegistryKey::open("k")->setString("s", "t"), RegistryStatus::Success);
    EXPECT_EQ(
        python("doc = json.load(open(hive))\nk = doc['keys'][0]\n"
               "print(doc['note'], k['extra'], [(v['name'], v['type'], v['data']) for v in k['values']])\n"),
        "kept [1, 2] [('n', 'REG_SZ', 5), ('d', 'REG_DWORD', 7), ('s', 'REG_SZ', 't')]\n");
    EXPECT_TRUE(sink.lines().empty());
}

TEST_F(Registry, DamagedFilesReadAsEmptyAndAreKeptAsideByTheNextWrite)
{
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case
    {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"not JSON", "{\"keys\": [", "it is not JSON"},
        {"an array", "[]", "the document is no object"},
        {"keys of a number", "{\"keys\": 5}", "\"keys\" is no array"},
        {"a numeric path", "{\"keys\": [{\"path\": 1}]}", "a key has no text \"path\""},
        {"values of text", "{\"keys\": [{\"path\": \"k\", \"values\": \"v\"}]}",
         "\"values\" of a key is no array"},
        {"a nameless value", "{\"keys\": [{\"path\": \"k\", \"values\": [{\"data\": \"v\"}]}]}",
         "a value has no text \"name\""},
        {"deep", deep, "it nests too deep"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.file("config"));
        dir.write("config/vorn-registry/HKCU.json", c.bytes);
        sink.clear();
        EXPECT_FALSE(RegistryKey::open("k").has_value());
        const std::string damaged =
            "RegistryKey: \"" + hive() + "\" is damaged (" + c.reason + "); it reads as empty";
        EXPECT_EQ(sink.lines(), std::vector<std::string>{damaged});

        sink.clear();
        const auto key = RegistryKey::create("k");
        ASSERT_TRUE(key.has_value());
        EXPECT_EQ(sink.lines(),
                  (std::vector<std::string>{damaged, "RegistryKey: kept the damaged \"" + hive() +
                                                         "\" as \"" + hive() + ".damaged\""}));
        EXPECT_EQ(TempDir::read(hive() + ".damaged"), c.bytes);
        EXPECT_EQ(key->setString("v", "w"), RegistryStatus::Success);
        EXPECT_EQ(python("print(json.load(open(hive)))\n"),
                  "{'keys': [{'path': 'k', 'values': [{'data': 'w', 'name': 'v', 'type': 'REG_SZ'}]}]}\n");
    }
}

TEST_F(Registry, DeleteTreeTakesTheKeyAndEverythingBelowIt)
{
    writeDoc("{'keys': [{'path': p, 'values': [{'name': 'v', 'type': 'REG_SZ', 'data': p}]} "
             "for p in ['A\\\\B', 'A\\\\B\\\\C', 'A\\\\BC', 'X']]}");
    EXPECT_EQ(RegistryKey::deleteTree("a\\b"), RegistryStatus::Success);
    EXPECT_EQ(python("print([k['path'] for k in json.load(open(hive))['keys']])\n"), "['A\\\\BC', 'X']\n");
    EXPECT_EQ(RegistryKey::deleteTree("a\\b"), RegistryStatus::NotFound);
    EXPECT_EQ(RegistryKey::deleteTree("\\"), RegistryStatus::Failed);
    EXPECT_EQ(sink.lines(), std::vector<std::string>{"RegistryKey: refusing to delete the whole hive"});
    EXPECT_FALSE(RegistryKey::open("A\\B\\C").has_value());
    EXPECT_EQ(query("a\\bc", "V", 520, RegistryStatus::Success), "A\\BC");
}

TEST_F(Registry, WritesNeedAKeyAHomeAndValidText)
{
    EXPECT_EQ(RegistryKey::create("k")->setString("bad", "\xFF"), RegistryStatus::Failed);
    EXPECT_EQ(RegistryKey::create("k")->setString("\xC0\x80", "x"), RegistryStatus::Failed);
    EXPECT_EQ(sink.lines(),
              (std::vector<std::string>{"RegistryKey: refusing value data that is not valid UTF-8",
                                        "RegistryKey: refusing a value name that is not valid UTF-8"}));
    const auto key = RegistryKey::open("k");
    ASSERT_TRUE(key.has_value());
    ASSERT_EQ(RegistryKey::deleteTree("k"), RegistryStatus::Success);
    EXPECT_EQ(key->setString("v", "w"), RegistryStatus::NotFound);

    sink.clear();
    ScopedEnvironment relative("XDG_CONFIG_HOME", std::string("relative"));
    ScopedEnvironment noHome("HOME", std::nullopt);
    EXPECT_EQ(RegistryKey::hiveFilePath(), "");
    EXPECT_FALSE(RegistryKey::create("k").has_value());
    EXPECT_FALSE(RegistryKey::open("k").has_value());
    EXPECT_EQ(sink.lines().size(), 2u);
    EXPECT_EQ(sink.lines()[0], "RegistryKey: no hive file: neither XDG_CONFIG_HOME nor HOME is set");
}

// Child: sets VORN_REGISTRY_WRITES values named after VORN_REGISTRY_WRITER in one key.
TEST(RegistryChild, Write)
{
    const char* writer = std::getenv("VORN_REGISTRY_WRITER");
    if (!writer)
        GTEST_SKIP() << "run by the test below";
    const auto key = RegistryKey::create("k");
    ASSERT_TRUE(key.has_value());
    const int writes = std::atoi(std::getenv("VORN_REGISTRY_WRITES"));
    for (int i = 0; i < writes; ++i)
        ASSERT_EQ(key->setString(std::string(writer) + std::to_string(i), "x"), RegistryStatus::Success);
}

TEST_F(Registry, TwoWritingProcessesLoseNoValue)
{
    const std::string program = vorn::test::selfPath();
    auto child = [&](const char* writer)
    {
        return "XDG_CONFIG_HOME=" + shellQuote(dir.file("config")) +
               " VORN_REGISTRY_WRITES=100 VORN_REGISTRY_WRITER=" + writer + " " + shellQuote(program) +
               " --gtest_filter=RegistryChild.Write >/dev/null 2>&1";
    };
    const auto result = runCommand("(" + child("a") + " & " + child("b") + " & wait) && echo done");
    ASSERT_EQ(result.output, "done\n");
    EXPECT_EQ(python("v = [x['name'] for x in json.load(open(hive))['keys'][0]['values']]\n"
                     "print(len(v), len(set(v)), sorted(v) == sorted(w + str(i) for w in 'ab' for i in "
                     "range(100)))\n"),
              "200 200 True\n");
    // No temporary file is left beside the hive.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("config/vorn-registry")))
        files += entry.path().filename().string().rfind(".HKCU", 0) == 0 ? 1 : 0;
    EXPECT_EQ(files, 0u);
}

} // namespace
