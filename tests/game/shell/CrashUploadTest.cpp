/*
 * Tests how crash files are named, signed and sent. The name tests call the plain functions with
 * fixed inputs. The fixture gives each test a new HTTPS peer and points the shared shell settings
 * at it, so uploads run against a server that calculates signatures for itself. Results are read
 * from two places: the peer's log shows what was sent, and the folder shows what was kept. A pass
 * runs in the background, so it must be waited for before either is read.
 */
#include "game/shell/CrashUpload.h"

#include "game/shell/ShellSettings.h"
#include "tests/game/shell/CrashUploadPeer.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using vorn::test::TempDir;

namespace
{

const char* kDummySecret = "dummy-secret-for-tests-0123456789";

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

void writeSized(const std::string& path, size_t size)
{
    std::ofstream out(path, std::ios::binary);
    out << std::string(size, 'd');
}

class CrashUploadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.ok) << "the HTTPS peer did not start";
        // The settings are shared by the process, so the old ones are kept for TearDown and just
        // the upload and CA entries of a copy are changed.
        saved = ShellSettings::current();
        ShellSettings settings = saved;
        settings.crashUpload = {peer.host, "AKIDtest", kDummySecret};
        settings.extraCaFile = peer.caFile;
        ShellSettings::install(settings);
    }
    void TearDown() override { ShellSettings::install(saved); }

    // Runs one pass through flushCrashUploads and waits for its end.
    void pass(const std::string& label)
    {
        flushCrashUploads(folder.path(), label);
        ASSERT_TRUE(waitForCrashUploads(std::chrono::seconds(60)));
    }
    size_t requestCount() const
    {
        // The peer logs one line per PUT, refused ones included, so the newlines count attempts
        // and not successes.
        const std::string log = peer.requests();
        return static_cast<size_t>(std::count(log.begin(), log.end(), '\n'));
    }

    CrashUploadPeer peer{kDummySecret};
    TempDir folder;
    ShellSettings saved;
};

} // namespace

TEST(CrashUploadNamesTest, KeysPathsAndLabels)
{
    // Leading slashes go and the prefix is added once, so a key that already has it stays as it
    // is. The path form keeps slashes but encodes a space as %20 and the bytes C3 A9 as %C3%A9.
    const struct
    {
        std::string_view in;
        std::string key;
        std::string path;
    } keys[] = {
        {"/a/b.json", "official-resources/errordump/a/b.json", "official-resources/errordump/a/b.json"},
        {"official-resources/errordump/x.dmp", "official-resources/errordump/x.dmp",
         "official-resources/errordump/x.dmp"},
        {"//a b\xC3\xA9~_-.!", "official-resources/errordump/a b\xC3\xA9~_-.!",
         "official-resources/errordump/a%20b%C3%A9~_-.%21"},
    };
    for (const auto& k : keys)
    {
        EXPECT_EQ(crashObjectKey(k.in), k.key);
        EXPECT_EQ(percentEncode(crashObjectKey(k.in), true), k.path);
    }
    EXPECT_EQ(percentEncode("a/b:c", false), "a%2Fb%3Ac");

    // Slashes and backslashes are trimmed from both ends, and a label with nothing left becomes
    // "unknown".
    const std::pair<std::string_view, std::string> labels[] = {
        {"/prod/GameRelease/1.0.3/", "prod/GameRelease/1.0.3"},
        {"\\\\dev/x\\", "dev/x"},
        {"", "unknown"},
        {"//\\/", "unknown"}};
    for (const auto& [in, out] : labels)
        EXPECT_EQ(sanitizeCrashFolder(in), out) << in;
    EXPECT_EQ(joinWindowsPath("a", "b"), "a/b");
    EXPECT_EQ(joinWindowsPath("a/", "b"), "a/b");
    EXPECT_EQ(joinWindowsPath("", "b"), "b");
}

TEST(CrashUploadNamesTest, TheSignatureFollowsTheSha1Scheme)
{
    const CrashUploadConfig config{"bucket.example", "AKIDtest", "secret"};
    const std::string auth =
        signCrashUpload("put", "/official-resources/errordump/a.json", "bucket.example", config, 1700000000);
    // Python repeats the calculation so that the expected value doesn't come from the code under
    // test. The window runs from 60 seconds before the given time to 3,600 after: 1700000000 gives
    // 1699999940 and 1700003600. The empty end keeps a newline out of the signature.
    const auto python = vorn::test::runCommand(
        "python3 -c " +
        vorn::test::shellQuote("import hashlib,hmac\n"
                               "kt='1699999940;1700003600'\n"
                               "sk=hmac.new(b'secret',kt.encode(),hashlib.sha1).hexdigest()\n"
                               "c='put\\n/official-resources/errordump/a.json\\n\\nhost=bucket.example\\n'\n"
                               "s='sha1\\n'+kt+'\\n'+hashlib.sha1(c.encode()).hexdigest()+'\\n'\n"
                               "print(hmac.new(sk.encode(),s.encode(),hashlib.sha1).hexdigest(),end='')"));
    EXPECT_EQ(auth,
              "q-sign-algorithm=sha1&q-ak=AKIDtest&q-sign-time=1699999940;1700003600&q-key-time=1699999940;"
              "1700003600&q-header-list=host&q-url-param-list=&q-signature=" +
                  python.output);
}

TEST(CrashUploadNamesTest, ListsFilesBySuffixSorted)
{
    TempDir dir;
    for (const char* name : {"b.json", "A.JSON", "c.dmp", "d.json.bak"})
        dir.write(name, "x");
    std::filesystem::create_directory(dir.file("folder.json"));
    // Suffixes match without regard to case, "A" sorts before "b", and a folder is left out even
    // when its name fits.
    EXPECT_EQ(listFilesWithSuffix(dir.path(), ".json"), (std::vector<std::string>{"A.JSON", "b.json"}));
    EXPECT_TRUE(listFilesWithSuffix(dir.file("missing"), ".json").empty());
}

TEST_F(CrashUploadTest, APassSendsTenPairsThenTheRest)
{
    for (int i = 0; i < 12; ++i)
    {
        const std::string name = "prod_crash_202607" + std::to_string(10 + i);
        folder.write(name + ".json", "{}");
        folder.write(name + ".dmp", "dump " + std::to_string(i));
    }
    // The second call finds the first pass busy and is dropped.
    flushCrashUploads(folder.path(), "/prod/GameRelease/1.0.3/");
    flushCrashUploads(folder.path(), "/prod/GameRelease/1.0.3/");
    ASSERT_TRUE(waitForCrashUploads(std::chrono::seconds(60)));
    // Ten pairs make 20 requests; a second pass would have raised this to 24. The two pairs left
    // are the last by name, from i = 10 and 11.
    EXPECT_EQ(requestCount(), 20u);
    EXPECT_EQ(namesIn(folder.path()),
              (std::vector<std::string>{"prod_crash_20260720.dmp", "prod_crash_20260720.json",
                                        "prod_crash_20260721.dmp", "prod_crash_20260721.json"}));
    const std::string log = peer.requests();
    EXPECT_EQ(log.find("401"), std::string::npos) << log;
    // The sidecar goes directly before its dump. The lengths are those of "{}" and "dump 0".
    EXPECT_NE(
        log.find("200 /official-resources/errordump/prod/GameRelease/1.0.3/prod_crash_20260710.json 2\n"
                 "200 /official-resources/errordump/prod/GameRelease/1.0.3/prod_crash_20260710.dmp 6\n"),
        std::string::npos)
        << log;

    pass("prod/GameRelease/1.0.3");
    // The log is cumulative: 20 from the first pass and 4 for the two remaining pairs.
    EXPECT_EQ(requestCount(), 24u);
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

TEST_F(CrashUploadTest, RefusedSizedEmptyAndOrphanDumps)
{
    folder.write("a_refuse.json", "{}");
    folder.write("a_refuse.dmp", "kept");
    folder.write("b_edge.json", "{}");
    // A dump of 8,388,608 bytes is still sent; with one byte more it is removed unsent, with or
    // without a sidecar.
    writeSized(folder.file("b_edge.dmp"), 8388608);
    folder.write("c_big.json", "{}");
    writeSized(folder.file("c_big.dmp"), 8388609);
    folder.write("d_zero.json", "{}");
    folder.write("d_zero.dmp", "");
    folder.write("e_orphan.dmp", "alone");
    folder.write("f_orphan_big.dmp", "");
    writeSized(folder.file("f_orphan_big.dmp"), 8388609);
    pass("dev/x/1");

    // A refused sidecar keeps its whole pair in the folder. The empty dump stays too, although its
    // sidecar is gone.
    EXPECT_EQ(namesIn(folder.path()),
              (std::vector<std::string>{"a_refuse.dmp", "a_refuse.json", "d_zero.dmp"}));
    const std::string log = peer.requests();
    EXPECT_NE(log.find("403 /official-resources/errordump/dev/x/1/a_refuse.json 2\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("200 /official-resources/errordump/dev/x/1/b_edge.dmp 8388608\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("200 /official-resources/errordump/dev/x/1/c_big.json 2\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("c_big.dmp"), std::string::npos) << log;
    EXPECT_EQ(log.find("d_zero.dmp"), std::string::npos) << log;
    EXPECT_EQ(log.find("f_orphan_big"), std::string::npos) << log;
    EXPECT_NE(log.find("200 /official-resources/errordump/dev/x/1/e_orphan.dmp 5\n"), std::string::npos)
        << log;
}

TEST_F(CrashUploadTest, StatusesAndEncodedKeys)
{
    const std::string file = folder.write("file.bin", "bytes");
    // Success means 200 or 206 here; an empty 204, a redirect, a 403 and a connection closed
    // without an answer all count as failures.
    const std::pair<std::string, bool> cases[] = {{"ok", true},      {"partial", true}, {"empty", false},
                                                  {"refuse", false}, {"moved", false},  {"hangup", false}};
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(uploadCrashFile(file, key), expected) << key;

    // Sent and signed with the same encoded path: the peer accepts the signature.
    EXPECT_TRUE(uploadCrashFile(file, "/dir/a b\xC3\xA9.json"));
    EXPECT_NE(peer.requests().find("200 /official-resources/errordump/dir/a%20b%C3%A9.json 5\n"),
              std::string::npos)
        << peer.requests();

    // Nothing is sent without a key, a file or complete settings.
    const size_t before = requestCount();
    EXPECT_FALSE(uploadCrashFile(file, ""));
    EXPECT_FALSE(uploadCrashFile("", "k"));
    EXPECT_FALSE(uploadCrashFile(folder.file("missing"), "k"));
    ShellSettings settings = ShellSettings::current();
    // A missing secret alone must stop the upload before a request goes out, which the unchanged
    // count confirms. TearDown puts the settings back.
    settings.crashUpload.secretKey.clear();
    ShellSettings::install(settings);
    EXPECT_FALSE(uploadCrashFile(file, "k"));
    EXPECT_EQ(requestCount(), before);
}

TEST_F(CrashUploadTest, AWrongSecretIsRefused)
{
    ShellSettings settings = ShellSettings::current();
    settings.crashUpload.secretKey = "not-the-peers-secret";
    ShellSettings::install(settings);
    // The 401 line shows that the request did reach the peer, so the failure comes from the
    // signature check and not from the connection.
    EXPECT_FALSE(uploadCrashFile(folder.write("file.bin", "x"), "k"));
    EXPECT_NE(peer.requests().find("401 /official-resources/errordump/k 1\n"), std::string::npos)
        << peer.requests();
}
