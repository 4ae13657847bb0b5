// Saves killed midway: the file stays whole, old or new, and the next start removes what the
// dead writers left.
#include "engine/base/FileStream.h"
#include "engine/base/FileUtils.h"
#include "engine/base/UserDefault.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

namespace
{

using vorn::test::LogCapture;
using vorn::test::TempDir;

// Version n of a save: all one letter, 1 or 2 MiB, so that a part shows.
std::string killedSavesVersion(int n)
{
    return std::string(size_t{1} << (20 + n % 2), static_cast<char>('a' + n % 26));
}

bool killedSavesIsWhole(const std::string& bytes)
{
    return (bytes.size() == size_t{1} << 20 || bytes.size() == size_t{2} << 20) &&
           bytes.find_first_not_of(bytes[0]) == std::string::npos;
}

size_t killedSavesTemporaries(const std::string& folder)
{
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        count += entry.path().filename().string().rfind(".new-", 0) == 0 ? 1 : 0;
    return count;
}

class KilledSaves : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ax::UserDefault::destroyInstance();
        ax::UserDefault::setFileName("");
        ax::FileUtils::destroyInstance();
        ax::FileUtils::getInstance()->setWritablePath(dir.path());
    }
    void TearDown() override
    {
        ax::UserDefault::destroyInstance();
        ax::FileUtils::destroyInstance();
    }

    // The child saves versions 1, 2, 3... for good and says on a pipe before each; it is killed
    // as one of its first few saves begins, 30 times. `read` gives what the file holds then.
    void killDuringSaves(const std::function<void(int)>& save, const std::function<std::string()>& read,
                         bool leavesTemporaries = true)
    {
        std::mt19937 random(144);
        for (int kill = 0; kill < 30; ++kill)
        {
            int report[2];
            ASSERT_EQ(::pipe(report), 0);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0)
            {
                ::close(report[0]);
                for (int n = 1;; ++n)
                {
                    if (::write(report[1], "s", 1) != 1)
                        _exit(1);
                    save(n);
                }
            }
            ::close(report[1]);
            const int saves = 1 + static_cast<int>(random() % 3);
            char mark = 0;
            const size_t before = killedSavesTemporaries(dir.path());
            for (int i = 0; i < saves && ::read(report[0], &mark, 1) == 1; ++i)
            {
            }
            // Killed once its temporary is there, in the middle of the save (bounded wait).
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
            while (leavesTemporaries && killedSavesTemporaries(dir.path()) == before &&
                   std::chrono::steady_clock::now() < deadline)
            {
            }
            ::kill(child, SIGKILL);
            int status = 0;
            ::waitpid(child, &status, 0);
            ::close(report[0]);
            ASSERT_TRUE(WIFSIGNALED(status)) << kill;
            EXPECT_TRUE(killedSavesIsWhole(read())) << kill;
        }
        // What a start does: every temporary of the dead writers goes, with one line.
        const size_t left = killedSavesTemporaries(dir.path());
        // Kills in the middle of a save leave them (the store appends as often as it rewrites).
        if (leavesTemporaries)
        {
            EXPECT_GT(left, 0u);
        }
        LogCapture log;
        EXPECT_EQ(ax::FileUtils::removeKilledSaveTemporaries(), left);
        EXPECT_EQ(killedSavesTemporaries(dir.path()), 0u);
        EXPECT_EQ(log.count("temporary files that killed saves left under"), left > 0 ? 1u : 0u)
            << log.text();
        EXPECT_TRUE(killedSavesIsWhole(read()));
    }

    TempDir dir;
};

TEST_F(KilledSaves, WholeFileWrites)
{
    const std::string path = dir.file("save.bin");
    ASSERT_TRUE(ax::FileUtils::writeBinaryToFile(killedSavesVersion(0).data(), size_t{1} << 20, path));
    killDuringSaves(
        [&](int n)
        {
            const std::string bytes = killedSavesVersion(n);
            ax::FileUtils::writeBinaryToFile(bytes.data(), bytes.size(), path);
        },
        [&] { return TempDir::read(path); });
}

TEST_F(KilledSaves, StreamSaves)
{
    const std::string path = dir.file("picture.png");
    ASSERT_TRUE(ax::FileUtils::writeBinaryToFile(killedSavesVersion(0).data(), size_t{1} << 20, path));
    killDuringSaves(
        [&](int n)
        {
            const std::string bytes = killedSavesVersion(n);
            ax::FileStream stream;
            if (!stream.openReplacing(path))
                return;
            // In pieces, as an encoder writes.
            for (size_t at = 0; at < bytes.size(); at += 65536)
                stream.write(bytes.data() + at, 65536);
            stream.commit();
        },
        [&] { return TempDir::read(path); });
}

TEST_F(KilledSaves, UserDefaultRewrites)
{
    ax::UserDefault::getInstance()->setStringForKey("k", killedSavesVersion(0));
    ax::UserDefault::destroyInstance();
    killDuringSaves([&](int n)
                    { ax::UserDefault::getInstance()->setStringForKey("k", killedSavesVersion(n)); },
                    [&]
                    {
                        ax::UserDefault::destroyInstance();
                        const std::string value(ax::UserDefault::getInstance()->getStringForKey("k"));
                        ax::UserDefault::destroyInstance();
                        return value;
                    },
                    false);
}

// A live writer's temporary stays, and so does a file of the user's that only looks alike.
TEST_F(KilledSaves, TheSweepLeavesLiveWritersAndOtherNames)
{
    const std::string path = dir.file("picture.png");
    ax::FileStream stream;
    ASSERT_TRUE(stream.openReplacing(path));
    ASSERT_EQ(stream.write("new", 3), 3);
    dir.write(".new-notmine.tmp", "user");
    dir.write(".new-0123456789AB.tmp", "user");
    EXPECT_EQ(ax::FileUtils::removeKilledSaveTemporaries(), 0u);
    EXPECT_TRUE(stream.commit());
    EXPECT_EQ(TempDir::read(path), "new");
    EXPECT_EQ(killedSavesTemporaries(dir.path()), 2u);
}

// Another client starting while this one saves: its sweep, run over and over for a second,
// never takes a live writer's temporary, so no save fails.
TEST_F(KilledSaves, AnotherClientsSweepNeverFailsASave)
{
    const std::string path = dir.file("save.bin");
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        while (std::chrono::steady_clock::now() < end + std::chrono::milliseconds(100))
            ax::FileUtils::removeKilledSaveTemporaries();
        _exit(0);
    }
    int saves = 0;
    int failed = 0;
    {
        LogCapture log;
        for (; std::chrono::steady_clock::now() < end; ++saves)
            failed += ax::FileUtils::writeBinaryToFile("abc", 3, path) ? 0 : 1;
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_EQ(failed, 0) << "of " << saves;
    EXPECT_EQ(TempDir::read(path), "abc");
}

} // namespace
