// The registry stand-in against a hive that another process replaced by a FIFO: the write that
// holds the lock must not wait for a writer that never comes, or every other process's registry
// writes wait with it. Runs in a child under a time limit.

#include "platform/logsink/LogSink.h"
#include "platform/registry/RegistryKey.h"

#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using vorn::platform::RegistryKey;
using vorn::platform::RegistryStatus;

constexpr const char* kRegistryFilesChild = "VORN_REGISTRY_FILES_CHILD";

std::vector<std::string>& registryFilesLines()
{
    static std::vector<std::string> lines;
    return lines;
}

void registryFilesSink(vorn::platform::LogSeverity, std::string_view line)
{
    registryFilesLines().emplace_back(line);
}

TEST(RegistryFilesTest, AFifoInTheHivesPlaceEndsItsChildWithinItsLimit)
{
    const auto result = vorn::test::runSelf(std::string(kRegistryFilesChild) + "=1 timeout 30",
                                            "RegistryFilesChild.AFifoInTheHivesPlaceIsDamagedNotWaitedOn");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

TEST(RegistryFilesChild, AFifoInTheHivesPlaceIsDamagedNotWaitedOn)
{
    if (std::getenv(kRegistryFilesChild) == nullptr)
        GTEST_SKIP() << "runs in the child of AFifoInTheHivesPlaceEndsItsChildWithinItsLimit";
    vorn::test::TempDir dir;
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1), 0);
    ASSERT_EQ(::mkdir(dir.file("vorn-registry").c_str(), 0700), 0);
    const std::string hive = RegistryKey::hiveFilePath();
    ASSERT_EQ(hive.rfind(dir.path(), 0), 0u) << hive;
    ASSERT_EQ(::mkfifo(hive.c_str(), 0600), 0);
    vorn::platform::setLogSink(registryFilesSink);

    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RegistryKey::open("k").has_value());
    const auto key = RegistryKey::create("k");
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->setString("v", "w"), RegistryStatus::Success);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 1.0);

    const std::string damaged =
        "RegistryKey: \"" + hive +
        "\" is damaged (it is no regular file (a FIFO, not a regular file)); it reads as "
        "empty";
    EXPECT_EQ(registryFilesLines(), (std::vector<std::string>{damaged, damaged,
                                                              "RegistryKey: kept the damaged \"" + hive +
                                                                  "\" as \"" + hive + ".damaged\""}));
    std::string data;
    EXPECT_EQ(key->queryString("v", 64, data), RegistryStatus::Success);
    EXPECT_EQ(data, "w");
    vorn::platform::setLogSink(nullptr);
}

TEST(RegistryFilesTest, AHeldOrLinkedLockEndsItsChildWithinItsLimit)
{
    const auto result =
        vorn::test::runSelf(std::string(kRegistryFilesChild) + "=1 timeout 30",
                            "RegistryFilesChild.AHeldOrLinkedLockFailsTheWriteInsteadOfWaiting");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

// A lock that another process holds for good (stopped, hung) fails the write after a bounded
// wait, with one line, and the next write after its release goes through; a link at the lock's
// name is never followed.
TEST(RegistryFilesChild, AHeldOrLinkedLockFailsTheWriteInsteadOfWaiting)
{
    if (std::getenv(kRegistryFilesChild) == nullptr)
        GTEST_SKIP() << "runs in the child of AHeldOrLinkedLockEndsItsChildWithinItsLimit";
    vorn::test::TempDir dir;
    ASSERT_EQ(::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1), 0);
    ASSERT_EQ(::mkdir(dir.file("vorn-registry").c_str(), 0700), 0);
    const std::string lock = RegistryKey::hiveFilePath() + ".lock";
    vorn::platform::setLogSink(registryFilesSink);
    registryFilesLines().clear();

    // Another open of the lock file holds it, as another process would.
    const int other = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(RegistryKey::create("k").has_value());
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GE(waited, 1.5);
    EXPECT_LT(waited, 5.0);
    EXPECT_EQ(registryFilesLines(), (std::vector<std::string>{"RegistryKey: can't lock \"" + lock +
                                                              "\": another process has held it for 2 s"}));
    ASSERT_EQ(::flock(other, LOCK_UN), 0);
    ::close(other);
    const auto key = RegistryKey::create("k");
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->setString("v", "w"), RegistryStatus::Success);

    // A dangling link at the lock's name: the write fails with one line and makes nothing.
    registryFilesLines().clear();
    ASSERT_EQ(::unlink(lock.c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("made").c_str(), lock.c_str()), 0);
    EXPECT_EQ(key->setString("v", "x"), RegistryStatus::Failed);
    EXPECT_EQ(registryFilesLines().size(), 1u);
    struct stat info
    {
    };
    EXPECT_NE(::lstat(dir.file("made").c_str(), &info), 0);
    vorn::platform::setLogSink(nullptr);
}

} // namespace
