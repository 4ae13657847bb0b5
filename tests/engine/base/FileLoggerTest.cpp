#include "engine/base/FileLogger.h"

#include "engine/base/FileUtils.h"

#include "tests/support/HandleCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

using vorn::test::HandleCapture;
using vorn::test::TempDir;

// 2024-05-01 12:34:56.789 UTC in 100-nanosecond units since 1970.
constexpr int64_t fixedUnits = (1714566896LL * 1000 + 789) * 10000;

int64_t fixedClock()
{
    return fixedUnits;
}

class FileLoggerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        ax::FileLogger::setTimeSource(&fixedClock);
        ax::FileUtils::getInstance()->setWritablePath(_dir.path());
    }
    void TearDown() override
    {
        ax::FileLogger::destroyGlobal();
        ax::FileLogger::setTimeSource(nullptr);
    }

    // A logger as the Director sets it up: every level, synchronous.
    ax::FileLogger* makeLogger(std::string_view folder = {}, int32_t limit = 10 << 20)
    {
        auto* logger = new ax::FileLogger("zumo", folder, limit);
        logger->setLevelMask(15);
        logger->setSynchronous(true);
        return logger;
    }

    std::string readLog(const std::string& name = "zumo.log") const { return TempDir::read(_dir.file(name)); }

    TempDir _dir;
};

TEST_F(FileLoggerTest, TimestampFormat)
{
    EXPECT_EQ(ax::logTimestamp(fixedUnits), " 2024-05-01 12:34:56.789 ");
    EXPECT_EQ(ax::logTimestamp(fixedUnits).size(), 25u);
    EXPECT_EQ(ax::logTimestamp(0), " 1970-01-01 00:00:00.000 ");
}

TEST_F(FileLoggerTest, LinesCarryTimeLevelMarkAndText)
{
    HandleCapture out(STDOUT_FILENO);
    ax::FileLogger* logger = makeLogger();
    logger->writeInfo("hello");
    logger->write(ax::FileLogger::LevelError, "bad");
    logger->writeLuaPrint("from lua", ax::FileLogger::LevelDebug);
    logger->write(3, "odd");
    logger->write(ax::FileLogger::LevelWarn, "careful");
    ax::FileLogger::destroyGlobal();
    const std::string expected = " 2024-05-01 12:34:56.789 INFO hello\n"
                                 " 2024-05-01 12:34:56.789 ERRO bad\n"
                                 " 2024-05-01 12:34:56.789 DEBUG [LUA-print] from lua\n"
                                 " 2024-05-01 12:34:56.789 UNKNOWN odd\n"
                                 " 2024-05-01 12:34:56.789 WARN careful\n";
    EXPECT_EQ(readLog(), expected);
    EXPECT_EQ(out.take(), expected);
}

TEST_F(FileLoggerTest, LevelsOutsideTheMaskWriteNothing)
{
    ax::FileLogger* logger = makeLogger();
    logger->setLevelMask(3);
    logger->write(ax::FileLogger::LevelWarn, "dropped");
    logger->write(ax::FileLogger::LevelDebug, "kept");
    ax::FileLogger::destroyGlobal();
    EXPECT_EQ(readLog(), " 2024-05-01 12:34:56.789 DEBUG kept\n");
}

TEST_F(FileLoggerTest, LogFolderIsCreatedUnderTheWritablePath)
{
    makeLogger("logs");
    ax::logFileInfo("x");
    EXPECT_EQ(ax::FileLogger::getInstance()->getCurrentFilePath(), _dir.file("logs/zumo.log"));
    ax::FileLogger::destroyGlobal();
    EXPECT_EQ(readLog("logs/zumo.log"), " 2024-05-01 12:34:56.789 INFO x\n");
}

TEST_F(FileLoggerTest, EveryStartTruncatesTheFirstFile)
{
    _dir.write("zumo.log", "old run\n");
    makeLogger();
    ax::FileLogger::destroyGlobal();
    EXPECT_EQ(readLog(), "");
}

TEST_F(FileLoggerTest, LongTextsSkipTheConsole)
{
    const std::string shortText(2047, 's');
    const std::string longText(2048, 'l');
    HandleCapture out(STDOUT_FILENO);
    makeLogger();
    ax::logFileInfo(shortText);
    ax::logFileInfo(longText);
    ax::FileLogger::destroyGlobal();
    const std::string echoed = out.take();
    EXPECT_NE(echoed.find(shortText), std::string::npos);
    EXPECT_EQ(echoed.find(longText), std::string::npos);
    EXPECT_NE(readLog().find(longText), std::string::npos);
}

TEST_F(FileLoggerTest, RotationFollowsTheCountedSize)
{
    struct Case
    {
        bool synchronous;
        int32_t limit;
        bool rotates;
    };
    // A 5-byte text counts 25 bytes, whatever the real line length. In synchronous mode
    // the check runs at shutdown only; the writer thread checks after its batch.
    for (const Case& c :
         {Case{true, 25, true}, Case{true, 26, false}, Case{false, 25, true}, Case{false, 26, false}})
    {
        TempDir dir;
        ax::FileUtils::getInstance()->setWritablePath(dir.path());
        makeLogger({}, c.limit)->setSynchronous(c.synchronous);
        ax::logFileDebug("12345");
        if (c.synchronous)
        {
            EXPECT_EQ(ax::FileLogger::getInstance()->getCurrentFilePath(), dir.file("zumo.log"));
        }
        ax::FileLogger::destroyGlobal();
        EXPECT_EQ(TempDir::read(dir.file("zumo.log")), " 2024-05-01 12:34:56.789 DEBUG 12345\n");
        EXPECT_EQ(std::filesystem::exists(dir.file("zumo1.log")), c.rotates)
            << "limit " << c.limit << " synchronous " << c.synchronous;
        if (c.rotates)
        {
            EXPECT_EQ(std::filesystem::file_size(dir.file("zumo1.log")), 0u);
        }
    }
}

TEST_F(FileLoggerTest, AsynchronousLinesArriveInOrder)
{
    auto* logger = new ax::FileLogger("zumo", {}, 1 << 20);
    logger->setLevelMask(15);
    for (int i = 0; i < 1000; ++i)
        logger->writeInfo("line " + std::to_string(i));
    ax::FileLogger::destroyGlobal();
    std::istringstream lines(readLog());
    std::string line;
    int n = 0;
    while (std::getline(lines, line))
    {
        ASSERT_EQ(line, " 2024-05-01 12:34:56.789 INFO line " + std::to_string(n));
        ++n;
    }
    EXPECT_EQ(n, 1000);
}

TEST_F(FileLoggerTest, SynchronousWritesFromManyThreadsStayWhole)
{
    makeLogger();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < 200; ++i)
                    ax::logFileError("thread " + std::to_string(t) + " line " + std::to_string(i));
            });
    for (auto& thread : threads)
        thread.join();
    ax::FileLogger::destroyGlobal();
    std::istringstream lines(readLog());
    std::string line;
    std::vector<int> next(8, 0);
    int total = 0;
    while (std::getline(lines, line))
    {
        int t = -1;
        int i = -1;
        ASSERT_EQ(std::sscanf(line.c_str(), " 2024-05-01 12:34:56.789 ERRO thread %d line %d", &t, &i), 2)
            << line;
        ASSERT_TRUE(t >= 0 && t < 8);
        EXPECT_EQ(i, next[t]++);
        ++total;
    }
    EXPECT_EQ(total, 1600);
}

TEST_F(FileLoggerTest, SynchronousWritesFromManyThreadsCountEveryLine)
{
    // The lock guards the byte counter: a lost update leaves it short of the limit, and the
    // shutdown check then does not rotate. (A data race here also fails the tsan run.)
    constexpr int kThreads = 8;
    constexpr int kLines = 250;
    constexpr int32_t kCounted = kThreads * kLines * (17 + 20); // "thread t line nnn" + 20
    for (const int32_t limit : {kCounted, kCounted + 1})
    {
        TempDir dir;
        ax::FileUtils::getInstance()->setWritablePath(dir.path());
        makeLogger({}, limit);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back(
                [t]
                {
                    char text[32];
                    for (int i = 0; i < kLines; ++i)
                    {
                        std::snprintf(text, sizeof text, "thread %d line %03d", t, i);
                        ax::logFileInfo(text);
                    }
                });
        for (auto& thread : threads)
            thread.join();
        ax::FileLogger::destroyGlobal();
        // Every line whole in the file: the real size is known too.
        EXPECT_EQ(std::filesystem::file_size(dir.file("zumo.log")),
                  static_cast<uintmax_t>(kThreads * kLines) * (25 + 5 + 17 + 1));
        EXPECT_EQ(std::filesystem::exists(dir.file("zumo1.log")), limit == kCounted) << "limit " << limit;
    }
}

TEST_F(FileLoggerTest, FreeFunctionsDoNothingWithoutALogger)
{
    EXPECT_EQ(ax::FileLogger::getInstance(), nullptr);
    ax::logFileInfo("nowhere");
    EXPECT_FALSE(std::filesystem::exists(_dir.file("zumo.log")));
}

} // namespace
