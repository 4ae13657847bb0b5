// The launcher log: its line and file name, its line ends, the folder fallbacks, the token
// mask, and whole lines from two threads and from two processes. The logger is made once per
// process, so each folder case runs in a child of this program named vorn_main.

#include "launcher/Logger.h"

#include "platform/logsink/LogSink.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace
{

using vorn::test::LauncherLogTail;
using vorn::test::shellQuote;
using vorn::test::TempDir;

constexpr const char* kExpectedLine = "2025-07-03 08:05:09.  7 [LoggerTest.cpp<42>fn] : text";

// What the child logs: VORN_LAUNCHER_LOG_FOLDER is the folder start-up hands over,
// VORN_LAUNCHER_LOG_LINES the number of lines (default 1), VORN_LAUNCHER_LOG_TEXT their text
// (default "text"); VORN_LAUNCHER_LOG_PLATFORM adds one line through the platform sink.
TEST(LoggerChild, Log)
{
    const char* folder = std::getenv("VORN_LAUNCHER_LOG_FOLDER");
    if (!folder)
        GTEST_SKIP() << "run by the tests below";
    launcher::Logger::setClock(&vorn::test::launcherFixedTime);
    launcher::Logger::initializePathDir(folder);
    const char* lines = std::getenv("VORN_LAUNCHER_LOG_LINES");
    const char* text = std::getenv("VORN_LAUNCHER_LOG_TEXT");
    const int count = lines ? std::atoi(lines) : 1;
    for (int i = 0; i < count; ++i)
        launcher::Logger::log(2, "/home/build/vorn/launcher/LoggerTest.cpp", 42, "fn", text ? text : "text");
    if (std::getenv("VORN_LAUNCHER_LOG_PLATFORM"))
        vorn::platform::logLine(vorn::platform::LogSeverity::Error, "a stand-in's line");
}

class LauncherLog : public ::testing::Test
{
protected:
    // Runs the child as "vorn_main" from its own folder, in UTC.
    vorn::test::CommandResult runChild(const std::string& environment, const std::string& folder)
    {
        const std::string program = vorn::test::linkSelfAs(dir.file("bin"), "vorn_main");
        EXPECT_FALSE(program.empty());
        return vorn::test::runTestProgram("TZ=UTC VORN_LAUNCHER_LOG_FOLDER=" + shellQuote(folder) + " " +
                                              environment,
                                          program, "LoggerChild.Log");
    }

    // Every regular file under the temp folder but the child program and its settings.
    std::vector<std::string> filesMade() const
    {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
            if (entry.is_regular_file() &&
                entry.path().parent_path() != std::filesystem::path(dir.file("bin")))
                files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        return files;
    }

    std::string unwritableFolder() const
    {
        // The tests run as root, which writes anywhere chmod forbids: a folder under a regular
        // file can't be made.
        return dir.write("plain-file", "x") + "/Log/";
    }

    TempDir dir;
};

TEST_F(LauncherLog, LineAndFileNameWithCrLfOnDiskAndLfOnStandardOutput)
{
    const std::string folder = dir.file("Log/");
    std::filesystem::create_directories(folder);
    const auto result = runChild("", folder);
    ASSERT_EQ(result.status, 0) << result.output;

    EXPECT_EQ(TempDir::read(folder + "vorn_main_2025_7_3.log"), std::string(kExpectedLine) + "\r\n");
    EXPECT_NE(result.output.find(std::string(kExpectedLine) + "\n"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find(std::string(kExpectedLine) + "\r"), std::string::npos);
    // The probe file is gone again: the log is the folder's only file.
    EXPECT_EQ(filesMade(), std::vector<std::string>{folder + "vorn_main_2025_7_3.log"});
}

// A FIFO, a folder or a link under the log's name is no log file: the line still reaches
// standard output, and the start never waits for a reader of the FIFO (the time limit would end
// the child).
TEST_F(LauncherLog, ALogNameThatHoldsNoFileIsPassedOver)
{
    const std::string folder = dir.file("Log/");
    std::filesystem::create_directories(folder);
    const std::string log = folder + "vorn_main_2025_7_3.log";
    const struct
    {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0); }},
        {"a link", [&] { std::filesystem::create_symlink(dir.file("elsewhere.log"), log); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(log);
        std::filesystem::remove_all(dir.file("bin"));
        c.make();
        const auto result = runChild("timeout 20", folder);
        EXPECT_EQ(result.status, 0) << result.output;
        EXPECT_NE(result.output.find(std::string(kExpectedLine) + "\n"), std::string::npos) << result.output;
        EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere.log")));
    }
}

TEST_F(LauncherLog, PlatformStandInLinesReachTheLauncherLog)
{
    const std::string folder = dir.file("Log/");
    std::filesystem::create_directories(folder);
    const auto result = runChild("VORN_LAUNCHER_LOG_PLATFORM=1", folder);
    ASSERT_EQ(result.status, 0) << result.output;
    const auto lines = vorn::test::splitLines(TempDir::read(folder + "vorn_main_2025_7_3.log"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find("platform] : a stand-in's line\r"), std::string::npos) << lines[1];
}

TEST_F(LauncherLog, UnwritableFolderFallsBackToTheDocumentsFolder)
{
    const std::string home = dir.file("home");
    std::filesystem::create_directories(home + "/Documents");
    const auto result = runChild(
        "HOME=" + shellQuote(home) + " XDG_CONFIG_HOME=" + shellQuote(home + "/.config"), unwritableFolder());
    ASSERT_EQ(result.status, 0) << result.output;

    EXPECT_EQ(TempDir::read(home + "/Documents/vorn_main_2025_7_3.log"), std::string(kExpectedLine) + "\r\n");
    EXPECT_EQ(filesMade(),
              (std::vector<std::string>{home + "/Documents/vorn_main_2025_7_3.log", dir.file("plain-file")}));
}

TEST_F(LauncherLog, WithoutAnyFolderOnlyTheFallbackFolderDecidesStandardOutput)
{
    struct Case
    {
        const char* name;
        // The setting "launcher_log_fallback_dir"; null leaves the default "/".
        const char* fallback;
        bool standardOutput;
    };
    const std::string missing = dir.file("no-such-folder");
    const Case cases[] = {
        {"default fallback", nullptr, true},
        {"missing fallback", missing.c_str(), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.file("bin"));
        if (c.fallback)
            dir.write("bin/vorn-settings.json",
                      std::string("{\"launcher_log_fallback_dir\": \"") + c.fallback + "\"}");
        const auto result = runChild("env -u HOME", unwritableFolder());
        ASSERT_EQ(result.status, 0) << result.output;
        EXPECT_EQ(result.output.find(kExpectedLine) != std::string::npos, c.standardOutput) << result.output;
        size_t lines = 0;
        for (size_t at = result.output.find("[LoggerTest.cpp<"); at != std::string::npos;
             at = result.output.find("[LoggerTest.cpp<", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.standardOutput ? 1u : 0u);
        EXPECT_EQ(filesMade(), std::vector<std::string>{dir.file("plain-file")});
    }
}

TEST_F(LauncherLog, TwoProcessesAppendWholeLines)
{
    const std::string folder = dir.file("Log/");
    std::filesystem::create_directories(folder);
    const std::string program = vorn::test::linkSelfAs(dir.file("bin"), "vorn_main");
    const std::string body(300, 'x');
    auto child = [&](const char* marker)
    {
        return "TZ=UTC VORN_LAUNCHER_LOG_FOLDER=" + shellQuote(folder) + " VORN_LAUNCHER_LOG_LINES=1000" +
               " VORN_LAUNCHER_LOG_TEXT=" + marker + body + " " + shellQuote(program) +
               " --gtest_filter=LoggerChild.Log >/dev/null 2>&1";
    };
    const auto result =
        vorn::test::runCommand("(" + child("A") + " & " + child("B") + " & wait) && echo done");
    ASSERT_EQ(result.output, "done\n");

    const std::string bytes = TempDir::read(folder + "vorn_main_2025_7_3.log");
    const std::string prefix = "2025-07-03 08:05:09.  7 [LoggerTest.cpp<42>fn] : ";
    int a = 0, b = 0;
    size_t at = 0;
    while (at < bytes.size())
    {
        const size_t end = bytes.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        const std::string line = bytes.substr(at, end - at);
        if (line == prefix + "A" + body)
            ++a;
        else if (line == prefix + "B" + body)
            ++b;
        else
            FAIL() << "mixed line at byte " << at << ": " << line.substr(0, 120);
        at = end + 2;
    }
    EXPECT_EQ(a, 1000);
    EXPECT_EQ(b, 1000);
}

TEST(LauncherLogMask, TokenValuesShowAsStars)
{
    struct Case
    {
        const char* text;
        const char* logged;
    };
    const Case cases[] = {
        {"--token=x", "--token=***"},
        {"--token=secret-1 --winid=5", "--token=*** --winid=5"},
        {"--token=", "--token=***"},
        {"{\"token\":\"x\",\"a\":1}", "{\"token\":\"***\",\"a\":1}"},
        {"{\"token\" : \"a\\\"b c\",\"a\":1}", "{\"token\" : \"***\",\"a\":1}"},
        {"{\"token\":\"unclosed", "{\"token\":\"***"},
        {"https://h/p?token=x&a=1", "https://h/p?token=***&a=1"},
        {"https://h/p?a=1&token=x#top", "https://h/p?a=1&token=***#top"},
        {"https://h/p?token=x y", "https://h/p?token=*** y"},
        {"--tokenLogin=1", "--tokenLogin=1"},
        {"{\"tokenLogin\":\"1\"}", "{\"tokenLogin\":\"1\"}"},
        {"?tokens=1&mytoken=2", "?tokens=1&mytoken=2"},
        {"{\"a\":\"token\",\"b\":\"c\"}", "{\"a\":\"token\",\"b\":\"c\"}"},
    };
    for (const Case& c : cases)
    {
        LauncherLogTail tail;
        LAUNCHER_LOG(2, c.text);
        EXPECT_EQ(tail.messages("TestBody"), std::vector<std::string>{c.logged}) << c.text;
    }
}

TEST(LauncherLogMask, LevelsAboveTheThresholdReachNoOutput)
{
    LauncherLogTail tail;
    LAUNCHER_LOG(3, "not shown");
    LAUNCHER_LOG(0, "shown");
    EXPECT_EQ(tail.messages("TestBody"), std::vector<std::string>{"shown"});
}

TEST(LauncherThreads, LinesOfTwoThreadsStayWhole)
{
    LauncherLogTail tail;
    const std::string body(200, 'y');
    auto writer = [&](char marker)
    {
        for (int i = 0; i < 500; ++i)
            launcher::Logger::log(2, "T.cpp", 1, "writer", std::string(1, marker) + body);
    };
    std::thread first(writer, 'A');
    std::thread second(writer, 'B');
    first.join();
    second.join();
    const auto messages = tail.messages("writer");
    ASSERT_EQ(messages.size(), 1000u);
    for (const std::string& message : messages)
        ASSERT_TRUE(message == "A" + body || message == "B" + body) << message.substr(0, 80);
    EXPECT_EQ(tail.lines().size(), 1000u);
}

} // namespace
