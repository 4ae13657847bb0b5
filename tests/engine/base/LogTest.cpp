/*
 * Checks the log from both ends: which bytes reach standard output, standard error or an installed
 * output, and how the prefix is put together from the flags and the level. Flags, minimum level
 * and output are process-wide, so the tests share a fixture that puts the first two back, and
 * whoever installs an output removes it again. Output tests capture the real handles; prefix tests
 * mostly build a log item directly and read its prefix.
 */
#include "engine/base/Log.h"

#include "tests/support/HandleCapture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <regex>
#include <string>

namespace
{

using vorn::test::HandleCapture;

// Restores the process-wide log settings a test changes.
class LogSettings : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The other tests count on these values: no prefix, and Info as the lowest level that is
        // printed.
        ax::setLogFlags(0);
        ax::setLogLevel(static_cast<int32_t>(ax::LogLevel::Info));
    }
};

using LogOutputTest = LogSettings;
using LogPrefixTest = LogSettings;

TEST_F(LogOutputTest, LevelsReachTheirHandlesWithExactBytes)
{
    struct Case
    {
        ax::LogLevel level;
        std::string expectedOut;
        std::string expectedErr;
    };
    // Warnings go to standard output with the infos, and errors alone go to standard error. Debug
    // and Verbose are below the minimum, so both handles stay empty.
    const Case cases[] = {
        {ax::LogLevel::Info, "Hello\n", ""},  {ax::LogLevel::Warn, "Hello\n", ""},
        {ax::LogLevel::Error, "", "Hello\n"}, {ax::LogLevel::Debug, "", ""},
        {ax::LogLevel::Verbose, "", ""},
    };
    for (const Case& c : cases)
    {
        HandleCapture out(STDOUT_FILENO);
        HandleCapture err(STDERR_FILENO);
        // The leading {} is the place of the prefix, which is empty while no flags are set.
        ax::printLog(c.level, "{}Hello\n");
        std::string gotErr = err.take();
        std::string gotOut = out.take();
        EXPECT_EQ(gotOut, c.expectedOut) << "level " << static_cast<int>(c.level);
        EXPECT_EQ(gotErr, c.expectedErr) << "level " << static_cast<int>(c.level);
    }
}

TEST_F(LogOutputTest, ArgumentsFollowThePrefix)
{
    HandleCapture out(STDOUT_FILENO);
    // The prefix fills the first {} without using up an argument, so "a.png" goes to the second
    // and 2 to the third.
    AXLOGI("{}FileUtils: can't open \"{}\" ({})\n", "a.png", 2);
    EXPECT_EQ(out.take(), "FileUtils: can't open \"a.png\" (2)\n");
}

TEST_F(LogOutputTest, LoweredMinimumLevelLetsDebugThrough)
{
    ax::setLogLevel(static_cast<int32_t>(ax::LogLevel::Debug));
    HandleCapture out(STDOUT_FILENO);
    AXLOGD("{}dbg\n");
    AXLOGV("{}verbose\n");
    // The exact comparison also shows that Verbose, which ranks below Debug, is still dropped.
    EXPECT_EQ(out.take(), "dbg\n");
}

TEST_F(LogOutputTest, InstalledOutputReceivesItemsInsteadOfTheHandles)
{
    HandleCapture out(STDOUT_FILENO);
    std::string captured;
    {
        vorn::test::LogCapture capture;
        AXLOGW("{}careful {}\n", 3);
        EXPECT_TRUE(capture.contains("careful 3\n", static_cast<int>(ax::LogLevel::Warn)));
        EXPECT_EQ(capture.text(), "careful 3\n");
    }
    EXPECT_EQ(out.take(), "");
    // Leaving the inner block ended the capture, which must leave no output installed behind it.
    EXPECT_EQ(ax::getLogOutput(), nullptr);
}

TEST_F(LogPrefixTest, ColouredItemsCarryTheSequenceLettersAndReset)
{
    ax::setLogFlags(ax::LogFmtColored);
    struct Grab : ax::LogOutput
    {
        std::string message, text;
        bool coloured = false;
        int qualifier = 0;
        void write(const ax::LogItem& item, const char* tag) override
        {
            // The strings are copied here because they are compared after the log call has
            // returned.
            message = item.message;
            text = std::string(item.text());
            coloured = item.coloured;
            qualifier = item.qualifierSize;
            EXPECT_STREQ(tag, "axon");
        }
    } grab;
    ax::setLogOutput(&grab);
    AXLOGI("{}Hi\n");
    // The log holds a pointer to a local object, so it is taken out before that object goes away.
    ax::setLogOutput(nullptr);
    EXPECT_TRUE(grab.coloured);
    EXPECT_EQ(grab.message, "\x1b[92mI/Hi\n\x1b[m");
    EXPECT_EQ(grab.text, "I/Hi\n");
    // The colour sequence is 5 bytes and "I/" is 2, which makes 7; the closing reset adds 3.
    // text() drops the two sequences but keeps the letter.
    EXPECT_EQ(grab.qualifier, 7 + 3);
}

TEST_F(LogPrefixTest, PrefixPieces)
{
    struct Case
    {
        uint32_t flags;
        int32_t level;
        std::string expectedPrefix;
    };
    // Colour brings the level letter even without LogFmtLevel. A level outside the known ones,
    // such as 7, gets "?/" and no colour although colour is asked for.
    const Case cases[] = {
        {ax::LogFmtLevel, 3, "W/"},
        {ax::LogFmtLevel | ax::LogFmtColored, 7, "?/"},
        {ax::LogFmtColored, 4, "\x1b[31mE/"},
        {ax::LogFmtNone, 4, ""},
        {ax::LogFmtProcessId, 2, fmt::format("[PID:{:x}]", static_cast<unsigned>(getpid()))},
    };
    for (const Case& c : cases)
    {
        ax::setLogFlags(c.flags);
        ax::LogItem item(c.level);
        ax::buildLogPrefix(item);
        EXPECT_EQ(std::string(item.prefix()), c.expectedPrefix)
            << "flags " << c.flags << " level " << c.level;
        // rfind from position 0 asks whether the prefix begins with an escape, so the item's flag
        // must agree with what was really written.
        EXPECT_EQ(item.coloured, c.expectedPrefix.rfind("\x1b", 0) == 0);
    }
}

TEST_F(LogPrefixTest, TimeStampAndThreadIdFollowTheLevel)
{
    ax::setLogFlags(ax::LogFmtLevel | ax::LogFmtTimeStamp | ax::LogFmtThreadId);
    ax::LogItem item(3);
    ax::buildLogPrefix(item);
    const std::string prefix(item.prefix());
    EXPECT_TRUE(std::regex_match(
        prefix, std::regex(R"(W/\[\d{4,}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\]\[TID:[0-9a-f]+\])")))
        << prefix;
    // The level and time take 27 characters and the thread's brackets and label 6, so a 16-digit
    // thread id gives 49.
    EXPECT_LE(prefix.size(), 60u);
}

} // namespace
