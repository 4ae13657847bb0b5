// The SDK log: when it is written, its bytes (byte order mark, time prefix, CR LF), the masked
// credentials, where it goes, and what happens when it cannot be opened.

#include "sdk/SdkLog.h"

#include "sdk/SdkText.h"
#include "tests/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace
{

using vorn::test::TempDir;

class SdkLog : public vorn::test::SdkLogFolder
{
};

TEST_F(SdkLog, NothingIsWrittenWhileTheLogIsOff)
{
    qznet::sDebugLog = false;
    qznet::writeLog("token=abc");
    EXPECT_FALSE(logExists());
}

TEST_F(SdkLog, LinesCarryTheTimeAndCrLfAndTheFirstOneTheByteOrderMark)
{
    qznet::writeLog("first");
    qznet::writeLog("第二 line");
    EXPECT_EQ(logBytes(), "\xEF\xBB\xBF"
                          "2025-01-31 08:05:09 first\r\n"
                          "2025-01-31 08:05:09 第二 line\r\n");

    // An empty file counts as new; a file with text is appended to, never truncated.
    dir.write("qzsdk.log", "");
    qznet::writeLog("after empty");
    EXPECT_EQ(logBytes(), "\xEF\xBB\xBF"
                          "2025-01-31 08:05:09 after empty\r\n");
    dir.write("qzsdk.log", "old\r\n");
    qznet::writeLog("appended");
    EXPECT_EQ(logBytes(), "old\r\n2025-01-31 08:05:09 appended\r\n");
}

TEST_F(SdkLog, CredentialsAreMasked)
{
    struct Case
    {
        const char* message;
        const char* logged;
    };
    const Case cases[] = {
        {"token=abc&key=k1&x=1", "token=***&key=***&x=1"},
        {"--token=t1 --winid=5 --openkey=o1", "--token=*** --winid=5 --openkey=***"},
        {"https://h/p?sign=s1&a=b", "https://h/p?sign=***&a=b"},
        {"a,skey=s2 mkData=m1", "a,skey=*** mkData=***"},
        {"auth_key=a1&authKey=a2&ticket=t3", "auth_key=***&authKey=***&ticket=***"},
        // Not a key of its own: no separator before it.
        {"mytoken=abc&monkey=1&signature=x", "mytoken=abc&monkey=1&signature=x"},
        {"{\"token\":\"abc\",\"uid\":\"7\"}", "{\"token\":\"***\",\"uid\":\"7\"}"},
        {"{\"openkey\" : \"o1\", \"n\":1}", "{\"openkey\" : \"***\", \"n\":1}"},
        {"{\"skey\":12345,\"x\":1}", "{\"skey\":***,\"x\":1}"},
        {"{\"sign\":\"a\\\"b\",\"x\":1}", "{\"sign\":\"***\",\"x\":1}"},
        {"{\"a\":\"key\",\"b\":\"token\"}", "{\"a\":\"key\",\"b\":\"token\"}"},
        // Members escaped inside a JSON string, as the login data travels.
        {"{\"data\":\"{\\\"token\\\":\\\"t1\\\",\\\"mkData\\\":\\\"m1\\\",\\\"n\\\":2}\"}",
         "{\"data\":\"{\\\"token\\\":\\\"***\\\",\\\"mkData\\\":\\\"***\\\",\\\"n\\\":2}\"}"},
        {"{\\\"ticket\\\":99}", "{\\\"ticket\\\":***}"},
        {"{\"q\":\"x=1&token=t9\"}", "{\"q\":\"x=1&token=***\"}"},
        {"\\\"p\\\":\\\"token=t9\\\"", "\\\"p\\\":\\\"token=***\\\""},
        {"key=", "key=***"},
        {"no secrets here", "no secrets here"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qznet::maskCredentials(c.message), c.logged) << c.message;

    qznet::writeLog("--token=secret-1 {\"sign\":\"secret-2\"}");
    EXPECT_EQ(logMessages(), std::vector<std::string>{"--token=*** {\"sign\":\"***\"}"});
}

TEST_F(SdkLog, TheLogPathLeavesFoldersWithIdeographsForHome)
{
    const char* home = std::getenv("HOME");
    const std::string savedHome = home ? home : "";
    TempDir homeDir;
    ::setenv("HOME", homeDir.path().c_str(), 1);

    EXPECT_EQ(qznet::getLogPath(), dir.file("qzsdk.log"));
    struct Case
    {
        const char* folder;
        bool ideograph;
    };
    const Case cases[] = {
        {"游戏/", true},           {"a\xE4\xB8\x80/", true}, // U+4E00
        {"a\xE9\xBE\xAF/", true},                            // U+9FAF
        {"a\xE9\xBE\xB0/", false},                           // U+9FB0
        {"a\xE3\x80\x80/", false},                           // U+3000
        {"plain folder/", false},
    };
    for (const Case& c : cases)
    {
        const std::string folder = dir.file(c.folder);
        std::filesystem::create_directories(folder);
        qznet::setExecutableFolder(folder);
        const std::string expected = c.ideograph ? homeDir.file("qzsdk.log") : folder + "qzsdk.log";
        EXPECT_EQ(qznet::getLogPath(), expected) << c.folder;
    }

    qznet::setExecutableFolder(dir.file("游戏/"));
    qznet::writeLog("to home");
    EXPECT_EQ(TempDir::read(homeDir.file("qzsdk.log")), "\xEF\xBB\xBF"
                                                        "2025-01-31 08:05:09 to home\r\n");

    // Without HOME the fixed path cannot be opened: one console line, no file.
    ::unsetenv("HOME");
    EXPECT_EQ(qznet::getLogPath(), "");
    ::testing::internal::CaptureStdout();
    qznet::writeLog("nowhere");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "无法打开文件\n");
    if (home)
        ::setenv("HOME", savedHome.c_str(), 1);
}

TEST_F(SdkLog, AnUnopenableLogWritesTheConsoleLineOnly)
{
    std::filesystem::create_directories(dir.file("qzsdk.log"));
    ::testing::internal::CaptureStdout();
    qznet::writeLog("lost");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "无法打开文件\n");
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("qzsdk.log")));
}

class SdkThreads : public vorn::test::SdkLogFolder
{
};

TEST_F(SdkThreads, LinesFromSeveralThreadsStayWhole)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [t]
            {
                for (int i = 0; i < kLines; ++i)
                    qznet::writeLog("thread " + std::to_string(t) + " line " + std::to_string(i) +
                                    std::string(100, 'x'));
            });
    for (auto& thread : threads)
        thread.join();
    const auto messages = logMessages();
    ASSERT_EQ(messages.size(), size_t(kThreads * kLines));
    for (const auto& message : messages)
        EXPECT_EQ(message.substr(message.size() - 100), std::string(100, 'x')) << message;
}

TEST_F(SdkThreads, WideToAnsiLeavesTheLocaleAlone)
{
    // The user's default differs from the process's "C": a conversion that chose the user's
    // default would show.
    const char* savedAll = std::getenv("LC_ALL");
    const std::string saved = savedAll ? savedAll : "";
    ::setenv("LC_ALL", "C.UTF-8", 1);
    const std::string before = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_EQ(before, "C");

    std::atomic<bool> stop{false};
    std::atomic<long> formatted{0};
    std::thread numbers(
        [&]
        {
            char text[64];
            while (!stop.load())
            {
                std::snprintf(text, sizeof text, "%.3f %d", 3.25, 42);
                formatted.fetch_add(1);
            }
        });
    // The other thread formats numbers all through the conversions.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (formatted.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_GT(formatted.load(), 0);
    for (int i = 0; i < 500; ++i)
    {
        EXPECT_EQ(qznet::wideToAnsi(u"中文 text"), "中文 text");
        const std::string after = std::setlocale(LC_CTYPE, nullptr);
        EXPECT_EQ(after, before) << "after conversion " << i;
        if (after != before)
            break;
    }
    stop = true;
    numbers.join();
    if (savedAll)
        ::setenv("LC_ALL", saved.c_str(), 1);
    else
        ::unsetenv("LC_ALL");
}

} // namespace
