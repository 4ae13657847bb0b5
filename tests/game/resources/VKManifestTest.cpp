/*
 * Checks how a manifest is parsed, saved and reported: odd field values, URLs built from a base,
 * the built-in version, malformed input, a full disk and too little memory. The fixture gives each
 * test a synchronous file log, and tests that look at it read it last, because reading closes it.
 * The two saves that must not damage an existing file are judged by that file's content and by one
 * exact log line. The memory test is split: a parent test starts this program again with an
 * environment variable set, and the child suite, skipped without it, works under an address space
 * cap.
 */
#include "game/resources/VKManifest.h"
#include "engine/base/FileLogger.h"
#include "tests/game/resources/ResourcesTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include <sys/resource.h>

namespace
{

class VKManifestTest : public vorn::test::ResourcesTest
{
protected:
    void SetUp() override
    {
        ResourcesTest::SetUp();
        logger = new ax::FileLogger("zumo", {}, 10 << 20);
        logger->setLevelMask(15);
        logger->setSynchronous(true);
    }
    void TearDown() override
    {
        // Runs a second time in tests that called logText(), so it has to accept a log that is
        // already closed.
        ax::FileLogger::destroyGlobal();
        ResourcesTest::TearDown();
    }
    // The file log's text so far; closes the log, so call it once, at the end.
    std::string logText()
    {
        // The path is taken first because the logger is gone after destroyGlobal().
        const std::string path = logger->getCurrentFilePath();
        ax::FileLogger::destroyGlobal();
        return vorn::test::TempDir::read(path);
    }
    // Ended through destroyGlobal(), not delete; the pointer must not be used after logText().
    ax::FileLogger* logger = nullptr;
};

TEST_F(VKManifestTest, SixtyFourBitSizesAndZeroStates)
{
    // The text is a Python literal (True, not true). Each entry bends one rule: a size past 32
    // bits, a fraction, a number past 64 bits, a state given as a string, a state past 32 bits, no
    // fields, and a value that is no object.
    const std::string path = writeJson("webres_project.manifest", R"({"version": "3", "assets": {
        "big": {"size": 5000000000, "md5": "m", "path": "p/big", "compressed": True},
        "half": {"size": 1.5, "downloadState": 2},
        "huge": {"size": 30000000000000000000, "downloadState": "1"},
        "negative": {"size": -5, "downloadState": 5000000000},
        "plain": {}, "notObject": [1]}})");
    VKManifest m;
    m.parseProjectFile("", path);
    ASSERT_TRUE(m.isLoaded());
    struct Expected
    {
        const char* key;
        const char* md5;
        const char* path;
        bool compressed;
        int64_t size;
        int32_t state;
    };
    // A value that does not fit its field reads as 0: 30000000000000000000 is past the int64
    // maximum of about 9.2e18, and 5000000000 is past the int32 maximum of 2147483647. A negative
    // size is kept. Without a path the key serves as the path, and an entry that is no object
    // still gets a row of defaults.
    const Expected table[] = {
        {"big", "m", "p/big", true, 5000000000, 0}, {"half", "", "half", false, 0, 2},
        {"huge", "", "huge", false, 0, 0},          {"negative", "", "negative", false, -5, 0},
        {"plain", "", "plain", false, 0, 0},        {"notObject", "", "notObject", false, 0, 0},
    };
    // The equal size rules out extra entries; at() below then throws for a missing one.
    ASSERT_EQ(m.assets().size(), std::size(table));
    for (const Expected& e : table)
    {
        const VKManifest::AssetEntry& entry = m.assets().at(e.key);
        EXPECT_EQ(entry.md5, e.md5) << e.key;
        EXPECT_EQ(entry.path, e.path) << e.key;
        EXPECT_EQ(entry.compressed, e.compressed) << e.key;
        EXPECT_EQ(entry.size, e.size) << e.key;
        EXPECT_EQ(entry.downloadState, e.state) << e.key;
    }
    EXPECT_EQ(logText().find("parse error"), std::string::npos);
}

TEST_F(VKManifestTest, FixedUrlNamesUnderTheBase)
{
    const std::string path =
        writeJson("official/webres_version.manifest",
                  "{'version': '1.0.0.7', 'remoteManifestUrl': 'own/p', 'remoteVersionUrl': 'own/v',"
                  " 'packageUrl': 'own/a'}");
    VKManifest withBase;
    withBase.parseVersionFile("B", "official/webres_version.manifest");
    EXPECT_TRUE(withBase.isVersionLoaded());
    EXPECT_EQ(withBase.getVersion(), "1.0.0.7");
    // With a base, the URLs are the base plus fixed names, and the document's own URLs are
    // ignored.
    EXPECT_EQ(withBase.getManifestFileUrl(), "B/webres_project.bin");
    EXPECT_EQ(withBase.getVersionFileUrl(), "B/webres_version.manifest");
    EXPECT_EQ(withBase.getPackageUrl(), "B/assets/");

    VKManifest withoutBase;
    withoutBase.parseVersionFile("", path);
    // With an empty base the document's own manifest and version URLs are used, but its packageUrl
    // is not: the result is empty although the file says own/a.
    EXPECT_EQ(withoutBase.getManifestFileUrl(), "own/p");
    EXPECT_EQ(withoutBase.getVersionFileUrl(), "own/v");
    EXPECT_EQ(withoutBase.getPackageUrl(), "");

    // A document read stays: the built-in version only names the URLs.
    withoutBase.loadDefaultVersion("C");
    EXPECT_EQ(withoutBase.getVersion(), "1.0.0.7");
    EXPECT_EQ(withoutBase.getManifestFileUrl(), "C/webres_project.bin");
    withoutBase.saveToFile(dir.file("saved.manifest"));
    // Python's own dump is the reference, so the save must keep the key order, indent by four
    // spaces and end without a newline.
    EXPECT_EQ(
        vorn::test::TempDir::read(dir.file("saved.manifest")),
        python("import json\nprint(json.dumps(json.load(open('official/webres_version.manifest')), indent=4, "
               "ensure_ascii=False), end='')"));
}

TEST_F(VKManifestTest, BuiltInVersionWhenNothingWasRead)
{
    VKManifest m;
    m.parseVersionFile("B", dir.file("missing.manifest"));
    EXPECT_FALSE(m.isVersionLoaded());
    // The base alone is enough for the URLs, even though the file was missing and no version is
    // loaded.
    EXPECT_EQ(m.getManifestFileUrl(), "B/webres_project.bin");
    m.loadDefaultVersion("B");
    EXPECT_TRUE(m.isVersionLoaded());
    // The built-in version counts as a version document, not as a project file, so the two loaded
    // flags differ here.
    EXPECT_FALSE(m.isLoaded());
    EXPECT_EQ(m.getVersion(), "1.0.0.0");
    m.saveToFile(dir.file("out.manifest"));
    EXPECT_EQ(vorn::test::TempDir::read(dir.file("out.manifest")),
              "{\n    \"version\": \"1.0.0.0\",\n    \"engineVersion\": \"zadodi1.0\"\n}");
    // A stream that cannot be opened leaves nothing behind and says nothing.
    m.saveToFile(dir.file("no/such/folder/out.manifest"));
    EXPECT_EQ(logText(), "");
}

// Files of this process may not pass `bytes` while it lives, as on a disk that is full.
class VKManifestTestFileSizeCap
{
public:
    explicit VKManifestTestFileSizeCap(rlim_t bytes)
    {
        // Must come before the limit is lowered: a write past RLIMIT_FSIZE raises SIGXFSZ, which
        // by default ends the process. With the signal ignored the write fails with EFBIG instead.
        _signal = std::signal(SIGXFSZ, SIG_IGN);
        if (::getrlimit(RLIMIT_FSIZE, &_saved) != 0)
            return;
        // Lowers the soft limit and keeps the hard one, so the destructor can raise it again
        // without privileges.
        const rlimit limit{bytes, _saved.rlim_max};
        applied = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~VKManifestTestFileSizeCap()
    {
        // The limit goes back before the signal handler does, so no write meets the cap with the
        // default action in force.
        if (applied)
            ::setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _signal);
    }
    // A copy would restore the limit and the handler a second time, perhaps while the first object
    // still needs them.
    VKManifestTestFileSizeCap(const VKManifestTestFileSizeCap&) = delete;
    VKManifestTestFileSizeCap& operator=(const VKManifestTestFileSizeCap&) = delete;
    // Stays false when either limit call failed; the test asserts it, or the save would run
    // without a cap and prove nothing.
    bool applied = false;

private:
    rlimit _saved{};
    void (*_signal)(int) = SIG_DFL;
};

TEST_F(VKManifestTest, ASaveThatRunsOutOfDiskLeavesTheSavedVersion)
{
    const std::string saved = "{\n    \"version\": \"1\"\n}";
    const std::string target = dir.write("webres_version.manifest", saved);
    // The 20,000 characters of the note alone take the saved text past the cap of 8,192 bytes.
    const std::string remote =
        dir.write("remote.manifest", R"({"version": "2", "notes": ")" + std::string(20000, 'n') + R"("})");
    VKManifest m;
    m.parseVersionFile("", remote);
    ASSERT_TRUE(m.isVersionLoaded());
    vorn::test::LogCapture log;
    {
        // The cap covers the whole process, so its scope holds little more than the save.
        VKManifestTestFileSizeCap cap(8192);
        ASSERT_TRUE(cap.applied);
        m.saveToFile(target);
    }
    EXPECT_EQ(vorn::test::TempDir::read(target), saved);
    EXPECT_EQ(log.count("FileUtils::writeBinaryToFile: can't write \"" + target +
                        "\": File too large; the file keeps what it held"),
              1u)
        << log.text();
    EXPECT_EQ(log.lines().size(), 1u) << log.text();

    // With room again the same save replaces the file whole.
    m.saveToFile(target);
    VKManifest back;
    back.parseVersionFile("", target);
    EXPECT_EQ(back.getVersion(), "2");
}

TEST_F(VKManifestTest, BadFilesWriteTheDebugLines)
{
    const std::string empty = dir.write("empty.manifest", "");
    const std::string broken = dir.write("broken.manifest", "{\"version\": x}");
    const std::string start = dir.write("start.manifest", "?");
    const std::string array = dir.write("array.manifest", "[1,2]");
    // One million nested arrays: the parser has to refuse them rather than run out of stack.
    const std::string deep = dir.write("deep.manifest", "{\"version\": " + std::string(1000000, '[') +
                                                            std::string(1000000, ']') + "}");
    // The first two cannot be read as JSON or are empty, the third fails at its first byte, and
    // the fourth is valid JSON whose root is no object. Both parse calls must leave the flags
    // unset.
    for (const std::string& path : {empty, broken, start, array})
    {
        VKManifest m;
        m.parseProjectFile("B", path);
        EXPECT_FALSE(m.isLoaded()) << path;
        EXPECT_FALSE(m.isVersionLoaded()) << path;
        m.parseVersionFile("B", path);
        EXPECT_FALSE(m.isVersionLoaded()) << path;
    }
    VKManifest deepManifest;
    deepManifest.parseVersionFile("B", deep);
    EXPECT_FALSE(deepManifest.isVersionLoaded());
    deepManifest.saveToFile(dir.file("deep.out"));
    // A refused document is saved as a JSON null, with no part of the input in it.
    EXPECT_EQ(vorn::test::TempDir::read(dir.file("deep.out")), "null");
    const std::string log = logText();
    EXPECT_NE(log.find("Fail to retrieve local file content: " + empty + "\n"), std::string::npos) << log;
    // RapidJSON's "invalid value" (3) one character before the offending byte.
    EXPECT_NE(log.find("File parse error 3 at < x}>\n"), std::string::npos) << log;
    // The bad byte is the first one, so there is no earlier character to show.
    EXPECT_NE(log.find("File parse error 3 at <?>\n"), std::string::npos) << log;
    // A well-formed root that is no object is refused without a log line.
    EXPECT_EQ(log.find("array.manifest"), std::string::npos) << log;
}

// A version manifest of 80 KB whose pretty text is about 64 MB: 40,000 numbers 400 levels down,
// each on a line of its own behind 1,600 spaces.
std::string vkManifestTestIndentedNumbers()
{
    std::string text = R"({"version": "2", "engineVersion": "e", "junk": )";
    // 400 levels still parse, unlike the million in deep.manifest, so the failure comes from the
    // save and not from the read.
    text += std::string(400, '[');
    for (int i = 0; i < 40000; ++i)
        text += i == 0 ? "0" : ",0";
    text += std::string(400, ']');
    return text + "}";
}

// Set by the parent test and looked up by the child's SetUp(); its presence counts, not its value.
constexpr const char* kVKManifestSaveChildEnv = "VORN_VK_MANIFEST_SAVE_CHILD";

class VKManifestTestChild : public VKManifestTest
{
protected:
    void SetUp() override
    {
        // Returns before the base SetUp(), and the body is not run. GoogleTest still calls
        // TearDown(), here without a logger having been made.
        if (std::getenv(kVKManifestSaveChildEnv) == nullptr)
            GTEST_SKIP() << "runs in the child process of APrettyTextThatDoesNotFitIsNotSaved";
        VKManifestTest::SetUp();
    }
};

TEST_F(VKManifestTestChild, APrettyTextThatDoesNotFitLeavesTheSavedFile)
{
    const std::string path = dir.write("huge.manifest", vkManifestTestIndentedNumbers());
    const std::string saved = "{\n    \"version\": \"1\"\n}";
    const std::string target = dir.write("webres_version.manifest", saved);
    // 32 << 20 is 33,554,432 bytes, about half of the 64 MB text. The files are written before the
    // cap, and nothing here lifts it again, which is why the test needs its own process.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t{32} << 20));
    VKManifest m;
    m.parseVersionFile("", path);
    ASSERT_TRUE(m.isVersionLoaded());
    vorn::test::LogCapture log;
    m.saveToFile(target);
    EXPECT_EQ(vorn::test::TempDir::read(target), saved);
    EXPECT_EQ(log.count("VKManifest::saveToFile: \"" + target +
                        "\" is not written: its text does not fit in memory"),
              1u)
        << log.text();
    EXPECT_EQ(log.lines().size(), 1u) << log.text();

    // The same manifest saves again once its document fits.
    m.parseVersionFile("", dir.write("small.manifest", R"({"version": "3"})"));
    m.saveToFile(target);
    EXPECT_EQ(vorn::test::TempDir::read(target), "{\n    \"version\": \"3\"\n}");
}

TEST_F(VKManifestTest, APrettyTextThatDoesNotFitIsNotSaved)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf(std::string(kVKManifestSaveChildEnv) + "=1", "VKManifestTestChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    // Status 0 is not enough: a run in which the child was skipped or matched no test also exits
    // with 0.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

} // namespace
