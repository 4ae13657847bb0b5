// The shell's files on a player's machine after another process changed them: a huge sparse
// settings file, FIFOs where files should be, a huge crash sidecar, links in a folder being
// written, saves that cannot complete and a settings file that no longer decrypts. Each case
// runs in a child under a cap on its address space and a time limit.

#include "engine/base/FileStream.h"
#include "engine/base/FileUtils.h"
#include "engine/renderer/Image.h"
#include "game/shell/CrashUpload.h"
#include "game/shell/ShellSettings.h"
#include "game/shell/UtilEx.h"
#include "game/shell/VKUserConfig.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{

using vorn::test::LogCapture;
using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

// The parent test sets this variable to 1 for each child process; without it SetUp skips, so an
// ordinary run of the whole binary doesn't apply the caps and limits to itself.
constexpr const char* kShellFilesChild = "VORN_HOSTILE_SHELL_FILES_CHILD";
const char* kShellFilesKey = "trevolium-43";

double shellSecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The names in a folder, so that a test sees a temporary file left behind.
std::vector<std::string> shellNamesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives no fixed order; sorting lets two listings be compared with ==.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each case its own folder as the writable path, with settings installed to match. Resource
// limits, installed settings and the FileUtils instance belong to the whole process, which is why
// each case gets a process to itself.
class HostileFilesShellChild : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (std::getenv(kShellFilesChild) == nullptr)
            GTEST_SKIP() << "runs in the child of HostileFilesShellTest.EachChildEndsWellInsideItsLimits";
        ax::FileUtils::destroyInstance();
        ax::FileUtils::getInstance()->setWritablePath(dir.path());
        ShellSettings settings = ShellSettings::current();
        settings.userConfigKey = kShellFilesKey;
        // Never contacted: every case here fails before a connection.
        settings.crashUpload = {"127.0.0.1:9", "AKIDtest", "secret"};
        ShellSettings::install(settings);
    }
    // Runs before dir is destroyed, so the FileUtils instance doesn't outlive the folder it points
    // at.
    void TearDown() override { ax::FileUtils::destroyInstance(); }

    TempDir dir;
};

TEST(HostileFilesShellTest, EachChildEndsWellInsideItsLimits)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    // Each name must match a case of HostileFilesShellChild: one left out of this list would be
    // skipped in an ordinary run and never started as a child.
    for (const char* child :
         {"HugeSettingsFileFailsCreate", "FifosInAFilesPlaceEndWithinASecond", "HugeCrashSidecarsAreNotRead",
          "LinkedFoldersAreNeverWrittenThrough", "SavesThatCannotCompleteKeepTheOldFile",
          "AKillDuringASaveLeavesAWholeFile", "AnUndecryptableSettingsFileIsKeptOnce",
          "HugeBlobsFailTheirRead", "ASettingsFileThatCannotBeKeptIsLeftWithNoTemporary",
          "EveryWriterAtEveryStepOfItsPath"})
    {
        SCOPED_TRACE(child);
        // timeout ends a child that hangs and returns a non-zero status, so a blocked open shows
        // up as a failure here and not as a stuck run.
        const auto result = vorn::test::runSelf(std::string(kShellFilesChild) + "=1 timeout 60",
                                                std::string("HostileFilesShellChild.") + child);
        EXPECT_EQ(result.status, 0) << result.output;
        // Status 0 is not enough: a filter that matches nothing, or a skipped case, also exits
        // with 0 but reports no passed test.
        EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
    }
#endif
}

TEST_F(HostileFilesShellChild, HugeSettingsFileFailsCreate)
{
    // truncate grows the empty file to 2^32 - 1 bytes without writing them, so it takes almost no
    // disk space while claiming over five times the 768 MiB the process may map.
    const std::string path = dir.write("vkconfig.dat", "");
    ASSERT_EQ(::truncate(path.c_str(), off_t{4294967295}), 0);
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t{768} << 20));
    LogCapture log;
    EXPECT_EQ(VKUserConfig::create("vkconfig.dat"), nullptr);
    EXPECT_EQ(log.count("VKUserConfig: can't read \"" + path + "\": holds 4294967295 bytes"), 1u)
        << log.text();
    struct stat info
    {
    };
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, off_t{4294967295});
    // The process lives on and reads again.
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    VKUserConfig* config = VKUserConfig::create("vkconfig.dat");
    ASSERT_NE(config, nullptr);
    config->release();
}

TEST_F(HostileFilesShellChild, FifosInAFilesPlaceEndWithinASecond)
{
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here; each reader must find out what it has before it waits.
    const std::string fifo = dir.file("in-place");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    ASSERT_EQ(::mkdir(dir.file("crash").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(dir.file("crash/prod_crash_1.json").c_str(), 0600), 0);
    // vkconfig.dat is a link to the FIFO, so the check has to look at what the link leads to,
    // while the logged path is still the link's own.
    ASSERT_EQ(::symlink(fifo.c_str(), dir.file("vkconfig.dat").c_str()), 0);
    struct Case
    {
        const char* name;
        std::function<bool()> call;
        // The log line expected exactly once; an empty one means the log is not checked for that
        // case.
        std::string line;
    };
    // Each call returns true when the reader refused the FIFO. The entry for runCrashUploadPass
    // looks at no result and always returns true, so its log line and the time decide.
    const Case cases[] = {
        {"VKUserConfig::create", [] { return VKUserConfig::create("vkconfig.dat") == nullptr; },
         "VKUserConfig: can't read \"" + dir.file("vkconfig.dat") + "\": a FIFO, not a regular file"},
        {"ShellSettings::load",
         [&]
         {
             ShellSettings out;
             return !ShellSettings::load(fifo, out);
         },
         "ShellSettings: can't read \"" + fifo + "\": a FIFO, not a regular file"},
        {"applyResourceKeys",
         [&]
         {
             // This object is not installed: applyResourceKeys acts on FileUtils, where the
             // private key must still be empty after the refusal.
             ShellSettings settings;
             settings.resourcePrivateKeyFile = fifo;
             settings.applyResourceKeys();
             return ax::FileUtils::getInstance()->getResourcePrivateKey().empty();
         },
         "can't read the resource key file \"" + fifo + "\": a FIFO, not a regular file"},
        {"UtilEx::readText", [&] { return UtilEx::readText(fifo).empty(); },
         "FileStream: can't open \"" + fifo + "\": a FIFO, not a regular file"},
        {"UtilEx::md5File", [&] { return UtilEx::md5File(fifo).empty(); },
         "UtilEx::openFile: can't read \"" + fifo + "\": a FIFO, not a regular file"},
        {"UtilEx::unZipFile", [&] { return !UtilEx::unZipFile(fifo, dir.file("out/"), "", ""); }, ""},
        {"runCrashUploadPass",
         [&]
         {
             runCrashUploadPass(dir.file("crash"), "prod/x/1");
             return true;
         },
         "uploadCrashFile: can't read \"" + dir.file("crash/prod_crash_1.json") +
             "\": a FIFO, not a regular file"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LogCapture log;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(c.call());
        EXPECT_LT(shellSecondsSince(start), 1.0);
        if (!c.line.empty())
        {
            EXPECT_EQ(log.count(c.line), 1u) << log.text();
        }
    }
}

TEST_F(HostileFilesShellChild, HugeCrashSidecarsAreNotRead)
{
    const std::string folder = dir.file("crash");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    // Grown to 256 MiB, 268435456 bytes, and sparse; read whole, it could not fit under the 128
    // MiB cap set below.
    const std::string sidecar = dir.write("crash/prod_crash_2.json", "");
    ASSERT_EQ(::truncate(sidecar.c_str(), off_t{256} << 20), 0);
    dir.write("crash/prod_crash_2.dmp", "dump");
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t{128} << 20));
    // ru_maxrss is the peak so far, so the difference is how much the pass raised it; 16 * 1024
    // KiB allows 16 MiB against a sidecar of 256.
    rusage before{};
    ::getrusage(RUSAGE_SELF, &before);
    LogCapture log;
    runCrashUploadPass(folder, "prod/x/1");
    rusage after{};
    ::getrusage(RUSAGE_SELF, &after);
    // ru_maxrss counts KiB: the pass stays far below the sidecar's size.
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024);
    EXPECT_EQ(log.count("runCrashUploadPass: \"" + sidecar +
                        "\" holds 268435456 bytes, more than the 1048576 of "
                        "a sidecar; removed it"),
              1u)
        << log.text();
    EXPECT_FALSE(std::filesystem::exists(sidecar));
}

TEST_F(HostileFilesShellChild, LinkedFoldersAreNeverWrittenThrough)
{
    // This folder stands beside dest and linked but is still under the writable folder, so a write
    // through linked is refused for the link itself and not because it ends up elsewhere.
    const std::string outside = dir.file("outside");
    ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir.file("dest").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(outside.c_str(), dir.file("dest/sub").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), dir.file("linked").c_str()), 0);
    // The entries to be refused come between two good ones: fine/last.txt can exist only if
    // unpacking went on after sub/evil.txt and sub/deeper/evil.txt.
    const auto zip = runCommand("/usr/bin/python3 -c " +
                                shellQuote("import sys, zipfile\n"
                                           "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                                           "    z.writestr('first.txt', 'first')\n"
                                           "    z.writestr('sub/evil.txt', 'evil')\n"
                                           "    z.writestr('sub/deeper/evil.txt', 'evil')\n"
                                           "    z.writestr('fine/last.txt', 'last')\n") +
                                " " + shellQuote(dir.file("pack.zip")) + " 2>&1");
    ASSERT_EQ(zip.status, 0) << zip.output;

    LogCapture log;
    // Refused entries make the unpacking fail; the others are all written.
    EXPECT_FALSE(UtilEx::unZipFile(dir.file("pack.zip"), dir.file("dest/"), "", ""));
    EXPECT_EQ(TempDir::read(dir.file("dest/first.txt")), "first");
    EXPECT_EQ(TempDir::read(dir.file("dest/fine/last.txt")), "last");
    EXPECT_EQ(log.count("UtilEx::unZipFile: refused the entry \"sub/evil.txt\" of \"" + dir.file("pack.zip") +
                        "\""),
              1u)
        << log.text();
    EXPECT_EQ(log.count("UtilEx::unZipFile: refused the entry \"sub/deeper/evil.txt\""), 1u) << log.text();

    // The file writes under the writable folder: a link on the way is refused, one line each.
    EXPECT_FALSE(UtilEx::writeFileData(dir.file("linked/evil.txt"), "evil", 4));
    EXPECT_FALSE(UtilEx::writeText(dir.file("linked/deeper/evil.txt"), "evil"));
    EXPECT_FALSE(UtilEx::copyFile(dir.file("dest/first.txt"), dir.file("linked/copied.txt")));
    EXPECT_FALSE(UtilEx::moveFile(dir.file("dest/first.txt"), dir.file("linked/moved.txt")));
    EXPECT_EQ(log.count("UtilEx::writeFileData: can't write \"" + dir.file("linked/evil.txt") + "\""), 1u)
        << log.text();
    EXPECT_EQ(log.count("UtilEx::moveFile: can't move"), 1u) << log.text();
    // No file exists there yet, so create returns an object and the link becomes a matter of
    // refusal only when flush writes.
    VKUserConfig* config = VKUserConfig::create("linked/vkconfig.dat");
    ASSERT_NE(config, nullptr);
    EXPECT_FALSE(config->flush());
    config->release();
    EXPECT_TRUE(shellNamesIn(outside).empty());
    // A link as the file itself is replaced, not written through.
    ASSERT_EQ(::symlink(dir.file("outside/target").c_str(), dir.file("dest/named.txt").c_str()), 0);
    // The link's target doesn't exist, so a write through it would create outside/target; the
    // empty listing and the text in dest/named.txt together show that the link gave way to a file.
    EXPECT_TRUE(UtilEx::writeText(dir.file("dest/named.txt"), "mine"));
    EXPECT_TRUE(shellNamesIn(outside).empty());
    EXPECT_EQ(TempDir::read(dir.file("dest/named.txt")), "mine");
}

TEST_F(HostileFilesShellChild, SavesThatCannotCompleteKeepTheOldFile)
{
    const std::string old = "the old file, whole";
    // 20000 bytes, well over the 8192-byte limit set below, so no file written under that limit
    // can hold it.
    const std::string big(20000, 'n');
    for (const char* name : {"data.bin", "text.txt", "copy.bin"})
        dir.write(name, old);
    dir.write("source.bin", big);
    VKUserConfig* config = VKUserConfig::create("vkconfig.dat");
    ASSERT_NE(config, nullptr);
    config->setCfgValue("music", "1");
    ASSERT_TRUE(config->flush());
    const std::string settings = TempDir::read(dir.file("vkconfig.dat"));
    const std::vector<std::string> names = shellNamesIn(dir.path());

    // Files of this process may not pass 8 KiB until the end of the test.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG, "File too large"; by default
    // the signal would end the process. saved keeps the old limit for the end.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit drops; the hard one stays, because an unprivileged process could not
    // raise it again.
    const rlimit limit{8192, saved.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    LogCapture log;
    EXPECT_FALSE(UtilEx::writeFileData(dir.file("data.bin"), big.data(), big.size()));
    EXPECT_FALSE(UtilEx::writeText(dir.file("text.txt"), big));
    EXPECT_FALSE(UtilEx::copyFile(dir.file("source.bin"), dir.file("copy.bin")));
    config->setCfgValue("filler", big);
    EXPECT_FALSE(config->flush());
    for (const char* name : {"data.bin", "text.txt", "copy.bin"})
        EXPECT_TRUE(TempDir::read(dir.file(name)) == old) << name;
    EXPECT_TRUE(TempDir::read(dir.file("vkconfig.dat")) == settings);
    EXPECT_EQ(log.count("UtilEx::writeFileData: can't write \"" + dir.file("data.bin") +
                        "\": File too large; the file keeps what it held"),
              1u)
        << log.text();
    // Names past NAME_MAX fail with their line too.
    const std::string longName = dir.file(std::string(300, 'n'));
    // One byte is within the size limit, so the 300-character name is what fails here: Linux
    // allows 255.
    EXPECT_FALSE(UtilEx::writeText(longName, "x"));
    EXPECT_EQ(log.count("UtilEx::writeFileData: can't write \"" + longName + "\": File name too long"), 1u)
        << log.text();
    // No temporary file is left behind by any of them.
    EXPECT_EQ(shellNamesIn(dir.path()), names);
    // Letting go of the object saves once more, so it happens while the limit still holds and
    // after the names were compared.
    config->release();
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &saved), 0);
}

TEST_F(HostileFilesShellChild, AKillDuringASaveLeavesAWholeFile)
{
    const std::string path = dir.file("save.bin");
    // The two contents differ in letter and length, so a mixture is recognisable: second written
    // in place over first would leave 200000 times b followed by 100000 times a.
    const std::string first(300000, 'a');
    const std::string second(200000, 'b');
    ASSERT_TRUE(UtilEx::writeFileData(path, first.data(), first.size()));
    // Each round waits longer before the kill, from 20000 to 400000 yields, so that the kills land
    // at different stages of a save.
    for (int round = 0; round < 20; ++round)
    {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // The child has no way out of this loop, so it never returns into the test framework;
            // only a signal ends it.
            for (int i = 0;; ++i)
            {
                const std::string& bytes = i % 2 == 0 ? second : first;
                UtilEx::writeFileData(path, bytes.data(), bytes.size());
            }
        }
        // Killed at whatever point of a save it has reached after its first few.
        for (int spins = 0; spins < (round + 1) * 20000; ++spins)
            ::sched_yield();
        ::kill(child, SIGKILL);
        // The child must be gone before the file is read: until then it might still be replacing
        // it.
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        const std::string now = TempDir::read(path);
        EXPECT_TRUE(now == first || now == second) << "round " << round << ": " << now.size() << " bytes";
    }
}

TEST_F(HostileFilesShellChild, AnUndecryptableSettingsFileIsKeptOnce)
{
    VKUserConfig* config = VKUserConfig::create("vkconfig.dat");
    ASSERT_NE(config, nullptr);
    config->setCfgValue("music", "under the first key");
    // No flush comes first: release itself writes the file that is read next.
    config->release();
    const std::string firstFile = TempDir::read(dir.file("vkconfig.dat"));
    const std::string kept = dir.file("vkconfig.dat.unloaded");

    // The key changes: the file no longer decrypts, and the next save would replace it.
    ShellSettings settings = ShellSettings::current();
    settings.userConfigKey = "another-key-now";
    ShellSettings::install(settings);
    {
        LogCapture log;
        config = VKUserConfig::create("vkconfig.dat");
        ASSERT_NE(config, nullptr);
        // create still returns an object, but without the values it couldn't decrypt; loading
        // alone leaves the file as it is.
        EXPECT_EQ(config->getCfgValue("music"), "");
        EXPECT_EQ(TempDir::read(dir.file("vkconfig.dat")), firstFile);
        config->setCfgValue("music", "under the second key");
        EXPECT_TRUE(config->flush());
        // The second flush finds a file this object wrote itself; keeping that one as well would
        // overwrite the copy of the first file.
        EXPECT_TRUE(config->flush());
        config->release();
        EXPECT_EQ(log.count("VKUserConfig: \"" + dir.file("vkconfig.dat") + "\" did not load; kept it as \"" +
                            kept + "\" before saving new settings"),
                  1u)
            << log.text();
    }
    EXPECT_EQ(TempDir::read(kept), firstFile);
    config = VKUserConfig::create("vkconfig.dat");
    EXPECT_EQ(config->getCfgValue("music"), "under the second key");
    config->release();
    EXPECT_EQ(TempDir::read(kept), firstFile);

    // A later file that fails to load replaces the one kept before.
    const std::string secondFile = TempDir::read(dir.file("vkconfig.dat"));
    settings.userConfigKey = "a-third-key";
    ShellSettings::install(settings);
    // No value is set this time: release alone is enough to bring the unreadable file's bytes to
    // the kept name.
    config = VKUserConfig::create("vkconfig.dat");
    config->release();
    EXPECT_EQ(TempDir::read(kept), secondFile);
}

// An encrypted blob is read whole before it is decrypted: a huge or sparse one fails with one
// line, before or when its bytes cannot be had, and the process lives on.
TEST_F(HostileFilesShellChild, HugeBlobsFailTheirRead)
{
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t{256} << 20));
    // The second size is one byte past the limit UtilEx sets itself. 300 MiB, 314572800 bytes,
    // can't be held under the 256 MiB cap in any event.
    const off_t sizes[] = {off_t{4294967295}, static_cast<off_t>(UtilEx::kMaxFileDataBytes) + 1,
                           off_t{300} << 20};
    for (const off_t size : sizes)
    {
        SCOPED_TRACE(size);
        const std::string blob = dir.write("pack.axen", "");
        ASSERT_EQ(::truncate(blob.c_str(), size), 0);
        LogCapture log;
        EXPECT_FALSE(UtilEx::materializeEncryptedFile("", blob, dir.file("out.bin")));
        EXPECT_FALSE(UtilEx::materializeAndUnzip("", blob, dir.file("out"), ""));
        EXPECT_EQ(log.count("UtilEx: can't read the blob \"" + blob + "\": it holds " + std::to_string(size) +
                            " bytes"),
                  2u)
            << log.text();
    }
}

// A settings file that did not load is kept before a save over it; when it cannot be kept (a
// folder at the kept name, a name that would grow past NAME_MAX) the save fails, the file
// stays as it was, and the half-made new file is gone, save after save.
TEST_F(HostileFilesShellChild, ASettingsFileThatCannotBeKeptIsLeftWithNoTemporary)
{
    const std::string garbage = "no settings file of ours, forty bytes..";
    const std::string folderInTheWay = "vkconfig.dat";
    // 251 characters where NAME_MAX is 255: the file itself can exist, but adding the nine of
    // .unloaded makes 260.
    const std::string tooLong(NAME_MAX - 4, 'n');
    for (const std::string* name : {&folderInTheWay, &tooLong})
    {
        SCOPED_TRACE(name->size());
        TempDir folder;
        ax::FileUtils::getInstance()->setWritablePath(folder.path());
        const std::string path = folder.write(*name, garbage);
        // A plain file can't be renamed over a folder, so the copy can't take the kept name.
        if (name == &folderInTheWay)
            folder.write(*name + ".unloaded/inside", "a folder at the kept name");
        LogCapture log;
        VKUserConfig* config = VKUserConfig::create(*name);
        ASSERT_NE(config, nullptr);
        config->setCfgValue("music", "new");
        EXPECT_FALSE(config->flush());
        config->release();
        // Two lines although flush is called once: release tries the save again and is refused
        // again.
        EXPECT_EQ(log.count("VKUserConfig: flush: can't write \"" + path + "\""), 2u) << log.text();
        EXPECT_EQ(TempDir::read(path), garbage);
        const std::vector<std::string> names = shellNamesIn(folder.path());
        // The folder case holds the settings file and the folder at the kept name, 2 entries; the
        // other holds just the settings file.
        EXPECT_EQ(names.size(), name == &folderInTheWay ? 2u : 1u);
        for (const std::string& left : names)
            EXPECT_EQ(left.rfind(".new-", 0), std::string::npos) << left;
    }
}

} // namespace

// Every writer of the player's files, with the target's name and each folder on its path in
// turn replaced by a link out of the writable folder, a dangling link, a FIFO, a folder (or a
// file where a folder should be) and a 255-character name: nothing outside changes, no write
// takes a second, and a refusal is one line.
TEST_F(HostileFilesShellChild, EveryWriterAtEveryStepOfItsPath)
{
    // Not below the writable folder of a case: those are the numbered folders made later beside
    // it.
    const std::string outside = dir.file("outside/");
    ASSERT_EQ(::mkdir(outside.c_str(), 0700), 0);
    ASSERT_EQ(TempDir::read(dir.write("outside/kept", "the player's file")), "the player's file");
    const std::string source = dir.write("source.bin", "new bytes");
    // The lz4 tool makes a real frame, so lz4UnFile has valid input and its result depends on the
    // target.
    const auto frame =
        runCommand("lz4 -q -f " + shellQuote(source) + " " + shellQuote(dir.file("source.lz4")));
    ASSERT_EQ(frame.status, 0);
    // Lists each path, with the content of regular files, in one string, so a file added, removed
    // or changed under outside alters the result.
    const auto treeOf = [&]
    {
        std::string tree;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(outside))
            tree += entry.path().string() +
                    (entry.is_regular_file() ? "=" + TempDir::read(entry.path()) : "") + "\n";
        return tree;
    };
    const std::string before = treeOf();
    struct Writer
    {
        const char* name;
        std::function<bool(const std::string&)> write;
    };
    const Writer writers[] = {
        {"writeBinaryToFile",
         [](const std::string& p) { return ax::FileUtils::writeBinaryToFile("x", 1, p); }},
        {"writeText", [](const std::string& p) { return UtilEx::writeText(p, "x"); }},
        {"copyFile", [&](const std::string& p) { return UtilEx::copyFile(source, p); }},
        {"moveFile",
         [&](const std::string& p)
         {
             // Made anew on each call, since a move that succeeds takes the file away.
             const std::string moved = dir.write("moved.bin", "moved");
             return UtilEx::moveFile(moved, p);
         }},
        {"stream save",
         [](const std::string& p)
         {
             ax::FileStream stream;
             return stream.openReplacing(p) && stream.write("x", 1) == 1 && stream.commit();
         }},
        {"lz4UnFile", [&](const std::string& p) { return UtilEx::lz4UnFile(dir.file("source.lz4"), p); }},
        {"image save",
         [](const std::string& p)
         {
             const uint8_t pixel[4] = {1, 2, 3, 4};
             auto* image = new ax::Image();
             const bool saved = image->initWithRawData(pixel, 4, 1, 1, 8) && image->saveToFile(p, false);
             image->release();
             return saved;
         }},
    };
    struct Kind
    {
        const char* name;
        // Puts the kind at `at`; `folder` says whether a folder stood there.
        std::function<int(const std::string& at, bool folder)> make;
    };
    // make returns 0 on success like the system calls it wraps. A link in place of a folder leads
    // to outside, one in place of t.png to outside/kept. Nothing exists at outside/made, so a
    // write through the dangling link would create it and show in treeOf.
    const Kind kinds[] = {
        {"link out", [&](const std::string& at, bool folder)
         { return ::symlink((folder ? outside : outside + "kept").c_str(), at.c_str()); }},
        {"dangling link",
         [&](const std::string& at, bool) { return ::symlink((outside + "made").c_str(), at.c_str()); }},
        {"fifo", [](const std::string& at, bool) { return ::mkfifo(at.c_str(), 0600); }},
        {"other kind",
         [](const std::string& at, bool folder)
         {
             // Puts the opposite of what belongs there: a folder in place of the target, an empty
             // file in place of a folder.
             if (!folder)
                 return ::mkdir(at.c_str(), 0700);
             const int fd = ::open(at.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
             return fd < 0 ? -1 : ::close(fd);
         }},
    };
    // 251 + 4 = 255 characters, the longest name Linux allows. It is legal, so the write must
    // succeed, and a temporary file named by lengthening the target's name would not fit.
    const std::string longName = std::string(251, 'n') + ".png";
    // A link out is tried under other spellings of the same path too: containment is never a
    // matter of how the path is written.
    const char* const spellings[] = {"", "./", "/", "a/../"};
    // Seven writers at three steps, each with eight variants: the link out in four spellings, the
    // other three kinds and the long name in one spelling each. That makes 168 cases.
    int round = 0;
    for (const Writer& writer : writers)
        for (int step = 0; step < 3; ++step)
            for (size_t kind = 0; kind <= std::size(kinds); ++kind)
                for (const char* spelling : spellings)
                {
                    if (kind != 0 && *spelling != '\0')
                        continue;
                    // Each case in a writable folder of its own: root/a/b/t.png.
                    const std::string root = dir.file("case" + std::to_string(round++) + "/");
                    ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
                    ax::FileUtils::getInstance()->setWritablePath(root);
                    // The index one past the last kind stands for the long name, which changes a
                    // part of the path and replaces nothing.
                    const bool named = kind == std::size(kinds);
                    std::vector<std::string> parts = {"a", "b", "t.png"};
                    if (named)
                        parts[static_cast<size_t>(step)] = longName;
                    std::string at = root;
                    // Real folders are made up to the step being tested. At step 1, a is a folder
                    // and b below it is what gets replaced; at step 2 both are folders and t.png
                    // is replaced.
                    for (int i = 0; i < step; ++i)
                    {
                        at += parts[static_cast<size_t>(i)] + "/";
                        ASSERT_EQ(::mkdir(at.c_str(), 0700), 0);
                    }
                    at += parts[static_cast<size_t>(step)];
                    if (named && step < 2)
                    {
                        ASSERT_EQ(::mkdir(at.c_str(), 0700), 0);
                    }
                    if (!named)
                    {
                        ASSERT_EQ(kinds[kind].make(at, step < 2), 0);
                    }
                    // With a/../ in front and a replaced by the link, the kernel would go through
                    // outside to its parent, while reading the text alone leads back to root.
                    std::string path = root + spelling + parts[0] + "/" + parts[1] + "/" + parts[2];
                    // At step 0 the loop above made no folders, so the long first folder still
                    // lacks its b.
                    if (named && step == 0)
                    {
                        ASSERT_EQ(::mkdir((root + longName + "/b").c_str(), 0700), 0);
                    }
                    const std::string trace = std::string(writer.name) + " at step " + std::to_string(step) +
                                              ", " + (named ? "a 255-character name" : kinds[kind].name) +
                                              ", spelled " + path;
                    SCOPED_TRACE(trace);
                    LogCapture log;
                    const auto start = std::chrono::steady_clock::now();
                    const bool written = writer.write(path);
                    // A FIFO opened for writing with no reader would normally block, which this
                    // bound would show.
                    EXPECT_LT(shellSecondsSince(start), 1.0);
                    // Checked whether or not the write succeeded: replacing a link that stands at
                    // t.png is a fair outcome, writing through it is not.
                    EXPECT_EQ(treeOf(), before);
                    const std::string text = log.text();
                    const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
                    // The long name is the one variant that must be written; the others may
                    // succeed or be refused.
                    if (named)
                    {
                        EXPECT_TRUE(written) << text;
                    }
                    else if (!written)
                    {
                        EXPECT_EQ(lines, 1u) << text;
                    }
                }
}
