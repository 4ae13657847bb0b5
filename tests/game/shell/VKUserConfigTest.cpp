/*
 * Runs VKUserConfig against real files in a temporary writable folder and checks both the values
 * it returns and the bytes it leaves behind. The tests create a config by name, set or read values
 * and release it, which also saves. Payloads are written and read independently by xxtea-node in a
 * child process, so an error shared by the class's own reader and writer would still show. The
 * fixture replaces process-wide state, the FileUtils singleton and the shell settings, and undoes
 * that after each test.
 */
#include "game/shell/VKUserConfig.h"

#include "engine/base/FileUtils.h"
#include "game/shell/ShellSettings.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

namespace
{

// The fixture installs this key for the class and the node helpers default to it. It holds
// characters the shell would interpret, so on a command line it must go through shellQuote.
const char* kTestKey = "grentoqu^&*";

std::string xxteaModule()
{
    return std::string(VORN_SOURCE_DIR) + "/build/npm/node_modules/xxtea-node";
}

// The payload of a settings file decrypted by xxtea-node, or an error text.
std::string nodeDecrypt(const std::string& file, const std::string& key = kTestKey)
{
    // With node -e no script path stands in process.argv, so the module is argv[1], the file
    // argv[2] and the key argv[3]. The payload starts at byte 24, after the 12-byte name and three
    // 4-byte words.
    const std::string script = "const x=require(process.argv[1]);const fs=require('fs');"
                               "const b=fs.readFileSync(process.argv[2]);"
                               "const p=x.decrypt(b.subarray(24),Buffer.from(process.argv[3]));"
                               "process.stdout.write(p?Buffer.from(p):'<no payload>');";
    return runCommand("node -e " + shellQuote(script) + " " + shellQuote(xxteaModule()) + " " +
                      shellQuote(file) + " " + shellQuote(key) + " 2>&1")
        .output;
}

// Writes a settings file whose payload xxtea-node encrypted from the given text.
void nodeWrite(const std::string& file, const std::string& plain, const std::string& key = kTestKey)
{
    // The name fills bytes 0 to 11 with no terminator; little-endian words follow at 12, 16 and
    // 20, the last one the length of the encrypted payload.
    const std::string script =
        "const x=require(process.argv[1]);const fs=require('fs');"
        "const c=Buffer.from(x.encrypt(Buffer.from(process.argv[3]),Buffer.from(process.argv[4])));"
        "const h=Buffer.alloc(24);h.write('vkconfig.dat');h.writeUInt32LE(0x0134FFEB,12);"
        "h.writeUInt32LE(0x99999999,16);h.writeUInt32LE(c.length,20);"
        "fs.writeFileSync(process.argv[2],Buffer.concat([h,c]));";
    const auto result =
        runCommand("node -e " + shellQuote(script) + " " + shellQuote(xxteaModule()) + " " +
                   shellQuote(file) + " " + shellQuote(plain) + " " + shellQuote(key) + " 2>&1");
    // A fatal assertion needs a function returning void and leaves only this helper; the calling
    // test goes on after it.
    ASSERT_EQ(result.status, 0) << result.output;
}

// Reads four bytes as a little-endian word, highest byte first: EB FF 34 01 grows from 0x01 over
// 0x0134 and 0x0134FF to 0x0134FFEB. The cast keeps bytes from 0x80 up from being sign-extended.
// The string must reach at least to at + 3.
uint32_t wordAt(const std::string& bytes, size_t at)
{
    uint32_t word = 0;
    for (int i = 3; i >= 0; --i)
        word = word << 8 | static_cast<unsigned char>(bytes[at + i]);
    return word;
}

class VKUserConfigTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A new singleton drops the paths an earlier test left. The writable path must be set
        // before the first create, which resolves names against it.
        ax::FileUtils::destroyInstance();
        ax::FileUtils::getInstance()->setWritablePath(dir.path());
        saved = ShellSettings::current();
        ShellSettings settings = saved;
        settings.userConfigKey = kTestKey;
        ShellSettings::install(settings);
    }
    void TearDown() override
    {
        ShellSettings::install(saved);
        ax::FileUtils::destroyInstance();
    }

    TempDir dir;
    ShellSettings saved;
};

} // namespace

TEST_F(VKUserConfigTest, TheFirstRunWritesAnEmptySettingsFile)
{
    // The second name needs folders that do not exist yet, and shows that the header says
    // vkconfig.dat whatever the file is called.
    for (const std::string name : {"vkconfig.dat", "sub/folder/other.cfg"})
    {
        SCOPED_TRACE(name);
        VKUserConfig* config = VKUserConfig::create(name);
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->getCfgValue("music"), "");
        const std::string bytes = TempDir::read(dir.file(name));
        // 24 bytes of header and 16 of payload: the 11 characters of {"keys":[]} are padded to 12,
        // and XXTEA adds a word with the true length.
        ASSERT_EQ(bytes.size(), 40u);
        EXPECT_EQ(bytes.substr(0, 12), "vkconfig.dat");
        EXPECT_EQ(wordAt(bytes, 12), 0x0134FFEBu);
        EXPECT_EQ(wordAt(bytes, 16), 0x99999999u);
        EXPECT_EQ(wordAt(bytes, 20), 16u);
        EXPECT_EQ(nodeDecrypt(dir.file(name)), "{\"keys\":[]}");
        config->release();
    }
}

// Names come from scripts: one that would leave the writable folder is refused before any
// file is touched, with one line; dots inside a name are no ".." part.
TEST_F(VKUserConfigTest, NamesOutsideTheWritableFolderAreRefused)
{
    // Deep enough that no name below leaves the temp folder, even if it were let through.
    const std::string writable = dir.file("a/b/writable/");
    std::filesystem::create_directories(writable);
    ax::FileUtils::getInstance()->setWritablePath(writable);
    vorn::test::LogCapture log;
    const std::vector<std::string> names = {
        "../x.dat", "../../x.dat", "a/../../x.dat", "..", dir.file("absolute.dat"), ""};
    for (const std::string& name : names)
    {
        SCOPED_TRACE(name);
        log.clear();
        EXPECT_EQ(VKUserConfig::create(name), nullptr);
        EXPECT_EQ(
            log.count("VKUserConfig: create: \"" + name + "\" names no file inside the writable folder"), 1u)
            << log.text();
    }
    std::vector<std::string> written;
    // The folders form a single chain, so the listing has one possible order. A refused name must
    // not leave even a folder behind.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        written.push_back(entry.path().lexically_relative(dir.path()).string());
    EXPECT_EQ(written, (std::vector<std::string>{"a", "a/b", "a/b/writable"}));

    VKUserConfig* config = VKUserConfig::create("x..y.dat");
    ASSERT_NE(config, nullptr);
    config->release();
    EXPECT_TRUE(std::filesystem::exists(writable + "x..y.dat"));
}

TEST_F(VKUserConfigTest, ValuesSurviveASaveAndALoad)
{
    // The control characters are split into two literals because \x01b would be read as a single
    // hex escape.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"music", "0"},
        {"quote\"key", "back\\slash \"quoted\""},
        {"controls", std::string("a\x01"
                                 "b\bc\fd\ne\rf\tg\x1f\x7f",
                                 15)},
        {"中文", "设置值"},
        {"emoji", "smile \xF0\x9F\x98\x80!"},
        {"", "empty key"},
    };
    VKUserConfig* config = VKUserConfig::create("vkconfig.dat");
    for (const auto& [key, value] : values)
        config->setCfgValue(key, value);
    ASSERT_TRUE(config->flush());
    config->release();

    // An outside reader sees the document, with the emoji as a UTF-16 surrogate pair.
    const std::string plain = nodeDecrypt(dir.file("vkconfig.dat"));
    // U+1F600 less 0x10000 is 0xF600: its upper ten bits, 0x3D, give D83D and its lower ten,
    // 0x200, give DE00.
    EXPECT_NE(plain.find("smile \\uD83D\\uDE00!"), std::string::npos) << plain;
    EXPECT_NE(plain.find("\\u4E2D\\u6587"), std::string::npos) << plain;
    // Keys are compared sorted, so the order of the entries is left open. A failed assert in the
    // script prints a traceback, which is not "True".
    const auto parsed = runCommand(
        "python3 -c " +
        shellQuote("import json,sys\nd=json.loads(open(sys.argv[1],'rb').read().decode('utf-8'))\n"
                   "assert list(d.keys())==['keys']\n"
                   "assert all(list(e.keys())==['key','val'] for e in d['keys'])\n"
                   "print(sorted(e['key'] for e in d['keys'])==sorted(sys.argv[2:]))") +
        " " + shellQuote(dir.write("plain.json", plain)) + " music 'quote\"key' controls 中文 emoji '' 2>&1");
    EXPECT_EQ(parsed.output, "True\n");

    VKUserConfig* again = VKUserConfig::create("vkconfig.dat");
    for (const auto& [key, value] : values)
        EXPECT_EQ(again->getCfgValue(key), value) << key;
    again->release();
}

TEST_F(VKUserConfigTest, APayloadFromAnotherWriterLoads)
{
    // Blanks between tokens, unknown members, an entry without "val", and the two escapes
    // that older files hold for an emoji (read as the two characters they always gave).
    nodeWrite(dir.file("vkconfig.dat"),
              "{ \"v\" : 2, \"keys\" : [ {\"key\":\"music\", \"x\":[1], \"val\":\"0\"},"
              " {\"key\":\"novalue\"}, {\"key\":\"old\",\"val\":\"\\u0001\\uF600\"},"
              " {\"key\":\"music\",\"val\":\"1\"} ] }");
    VKUserConfig* config = VKUserConfig::create("vkconfig.dat");
    EXPECT_EQ(config->getCfgValue("music"), "1");
    EXPECT_EQ(config->getCfgValue("novalue"), "");
    // U+0001 stays one byte; U+F600 becomes the three UTF-8 bytes EF 98 80.
    EXPECT_EQ(config->getCfgValue("old"), "\x01\xEF\x98\x80");
    config->release();
}

TEST_F(VKUserConfigTest, DamagedFilesLoseNoStoredSetting)
{
    const auto good = [this](const std::string& key)
    {
        nodeWrite(dir.file("vkconfig.dat"), "{\"keys\":[{\"key\":\"music\",\"val\":\"0\"}]}", key);
        return TempDir::read(dir.file("vkconfig.dat"));
    };
    // music is the value expected after loading. rewritten tells whether create replaces the file
    // with the 40-byte empty one; if not, every byte must stay. A null logged skips the log check.
    const struct
    {
        const char* name;
        std::function<std::string()> file;
        const char* music;
        bool rewritten;
        const char* logged;
    } cases[] = {
        {"length word says more",
         [] {
             // The length word says 0x64, 100 bytes, but 96 follow. The explicit 4 keeps the zero
             // bytes, which would otherwise end the string.
             return std::string("vkconfig.datAAAABBBB") + std::string("\x64\0\0\0", 4) + std::string(96, 'x');
         },
         "", false, "no settings loaded"},
        {"23 bytes", [] { return std::string(23, 'v'); }, "", true, nullptr},
        {"edited header",
         [&]
         {
             std::string b = good(kTestKey);
             // Overwrites the name and the first two words, 20 bytes in all, and leaves the length
             // word alone: the settings must load without the rest.
             b.replace(0, 20, "other.file__________");
             return b;
         },
         "0", false, nullptr},
        {"another key", [&] { return good("another-key"); }, "", false, "no settings loaded"},
        {"not a document",
         [&]
         {
             nodeWrite(dir.file("vkconfig.dat"), "{\"keys\":[{\"key\":1,\"val\":\"0\"}]}");
             return TempDir::read(dir.file("vkconfig.dat"));
         },
         "", false, "holds no settings document"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string before = c.file();
        dir.write("vkconfig.dat", before);
        vorn::test::LogCapture log;
        auto* config = VKUserConfig::create("vkconfig.dat");
        ASSERT_NE(config, nullptr);
        EXPECT_EQ(config->getCfgValue("music"), c.music);
        const std::string after = TempDir::read(dir.file("vkconfig.dat"));
        if (c.rewritten)
            EXPECT_EQ(after.size(), 40u);
        else
            EXPECT_EQ(after, before);
        if (c.logged)
        {
            EXPECT_TRUE(log.contains(c.logged)) << log.text();
        }
        config->release();
    }
}

TEST_F(VKUserConfigTest, DestructionSavesAndInitMerges)
{
    auto* first = VKUserConfig::create("vkconfig.dat");
    first->setCfgValue("music", "0");
    first->release();

    auto* second = VKUserConfig::create("vkconfig.dat");
    EXPECT_EQ(second->getCfgValue("music"), "0");
    second->setCfgValue("music", "changed");
    second->setCfgValue("only-here", "kept");
    // init reads the file again into the object in use: the stored "0" replaces the unsaved
    // "changed", while a key missing from the file keeps its value in memory.
    ASSERT_TRUE(second->init());
    EXPECT_EQ(second->getCfgValue("music"), "0");
    EXPECT_EQ(second->getCfgValue("only-here"), "kept");
    second->release();
}

// Run by the next test under a file size limit.
TEST_F(VKUserConfigTest, DISABLED_ChildFlushesUnderASizeLimit)
{
    // Replaces the folder chosen by SetUp with the parent's, so the child works on the parent's
    // file.
    ax::FileUtils::getInstance()->setWritablePath(std::getenv("VORN_TEST_WRITABLE"));
    auto* config = VKUserConfig::create("vkconfig.dat");
    config->setCfgValue("big", std::string(20000, 'b'));
    // By default SIGXFSZ would end the process at the limit; ignored, it lets the write return an
    // error that flush can report.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8192, 8192};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::printf("flush=%d\n", config->flush() ? 1 : 0);
    std::fflush(stdout);
    config->release();
}

TEST_F(VKUserConfigTest, AWriteThatFailsMidwayKeepsTheOldFile)
{
    auto* config = VKUserConfig::create("vkconfig.dat");
    config->setCfgValue("music", "0");
    config->setCfgValue("filler", std::string(6000, 'f'));
    ASSERT_TRUE(config->flush());
    config->release();
    const std::string before = TempDir::read(dir.file("vkconfig.dat"));

    // The process number is needed: /proc/self would name whichever process looks it up, here the
    // shell or its child.
    const std::string self = "/proc/" + std::to_string(::getpid()) + "/exe";
    const auto child =
        runCommand("VORN_TEST_WRITABLE=" + shellQuote(dir.path()) + " " + shellQuote(self) +
                   " --gtest_also_run_disabled_tests"
                   " --gtest_filter=VKUserConfigTest.DISABLED_ChildFlushesUnderASizeLimit 2>&1");
    // Makes sure the child reached a failing flush; an early crash would leave the old file intact
    // too and prove nothing.
    EXPECT_NE(child.output.find("flush=0"), std::string::npos) << child.output;
    EXPECT_EQ(TempDir::read(dir.file("vkconfig.dat")), before);
    EXPECT_FALSE(std::filesystem::exists(dir.file("vkconfig.dat.tmp")));
    auto* again = VKUserConfig::create("vkconfig.dat");
    EXPECT_EQ(again->getCfgValue("music"), "0");
    again->release();
}
