#include "game/shell/LaunchGate.h"

#include "game/shell/CommandLineArgs.h"
#include "tests/support/NamedSleepers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <optional>
#include <string>

namespace
{

using vorn::test::NamedSleepers;
using vorn::test::TempDir;

TEST(LaunchGateTest, DeveloperSwitchNeedsExactlyOneAndTheAccessCode)
{
    struct Case
    {
        std::string commandLine;
        std::optional<std::string> code;
        bool developer;
        bool accessCode;
    };
    const Case cases[] = {
        {"-internal_dev 1 -sign 480957", "480957", true, true},
        {"internal_dev=1&sign=480957", "480957", true, true},
        {"-internal_dev 1 -sign 480958", "480957", false, false},
        {"-internal_dev 2 -sign 480957", "480957", false, true},
        {"-internal_dev 01 -sign 480957", "480957", false, true},
        // A flag without a value reads "true".
        {"-sign 480957 -internal_dev", "480957", false, true},
        {"-internal_dev 1", "480957", false, false},
        {"-sign 480957", "480957", false, true},
        // Without a configured code, nothing matches, not even an empty "sign".
        {"-internal_dev 1 -sign 480957", std::nullopt, false, false},
        {"internal_dev=1&sign=", std::string(), false, false},
    };
    for (const auto& c : cases)
    {
        CommandLineArgs args;
        ASSERT_TRUE(parseCommandLine(args, c.commandLine.c_str()));
        EXPECT_EQ(launchgate::developerModeOn(args.table, c.code), c.developer) << c.commandLine;
        EXPECT_EQ(launchgate::accessCodeMatches(args.table, c.code), c.accessCode) << c.commandLine;
    }
}

TEST(LaunchGateTest, ExecutableNamesFromProcLinks)
{
    EXPECT_EQ(launchgate::executableName("/opt/game/vorn"), "vorn");
    EXPECT_EQ(launchgate::executableName("/opt/game/vorn (deleted)"), "vorn");
    EXPECT_EQ(launchgate::executableName("vorn"), "vorn");
    EXPECT_EQ(launchgate::ownExecutableName(), "test_game_shell");
}

TEST(LaunchGateTest, CountsProcessesByExecutableFileNameIgnoringCase)
{
    TempDir dir;
    std::filesystem::create_directories(dir.file("a"));
    std::filesystem::create_directories(dir.file("b"));
    // A name longer than the kernel's 15-character command name.
    const std::string name = "vorn-instance-count-" + std::to_string(::getpid());
    EXPECT_EQ(launchgate::countProcessesNamed(name, 2), 0);

    NamedSleepers sleepers;
    ASSERT_TRUE(sleepers.start(dir.file("a/" + name)));
    EXPECT_EQ(launchgate::countProcessesNamed(name, 2), 1);
    // Another folder, the same file name in other letter case.
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    ASSERT_TRUE(sleepers.start(dir.file("b/" + upper)));
    EXPECT_EQ(launchgate::countProcessesNamed(name, 2), 2);
    ASSERT_TRUE(sleepers.start(dir.file("a/" + upper)));
    EXPECT_EQ(launchgate::countProcessesNamed(name, 5), 3);
    ASSERT_TRUE(sleepers.start(dir.file("b/" + name)));
    // The walk stops at the first count above the limit.
    EXPECT_EQ(launchgate::countProcessesNamed(name, 2), 3);
    EXPECT_EQ(launchgate::countProcessesNamed(name, 9), 4);
    EXPECT_EQ(launchgate::countProcessesNamed(name + "x", 9), 0);
}

TEST(LaunchGateTest, SdkLibraryMustBeARegularFile)
{
    TempDir dir;
    EXPECT_FALSE(launchgate::channelSdkPresent(dir.path()));
    std::filesystem::create_directories(dir.file("libQzNet.so"));
    EXPECT_FALSE(launchgate::channelSdkPresent(dir.path()));
    std::filesystem::remove(dir.file("libQzNet.so"));
    dir.write("libqznet.so", "x");
    EXPECT_FALSE(launchgate::channelSdkPresent(dir.path()));
    dir.write("libQzNet.so", "");
    EXPECT_TRUE(launchgate::channelSdkPresent(dir.path()));
}

} // namespace
