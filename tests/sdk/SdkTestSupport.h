#pragma once

// Shared pieces of the SDK tests: an SDK log in a fresh folder at a fixed local time, and
// Python run on hex-encoded bytes.

#include "sdk/SdkEnvironment.h"
#include "sdk/SdkState.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Set in the address-sanitizer builds, which GCC and clang announce differently.
#if defined(__SANITIZE_ADDRESS__)
#define VORN_SDK_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORN_SDK_TEST_SANITIZED 1
#endif
#endif

namespace vorn::test
{

// 2025-01-31 08:05:09 UTC.
inline std::chrono::system_clock::time_point sdkFixedTime()
{
    return std::chrono::system_clock::time_point(std::chrono::seconds(1738310709));
}

// The SDK's flags and the handles in its state, which releaseSdkState leaves as they are: as a
// test found them, put back after it.
struct SdkFlags
{
    int channelId = qznet::sChannelID;
    bool microClient = qznet::sIsMicroClient;
    bool logined = qznet::sIsLogined;
    bool autoRoleReport = qznet::sAutoRoleReport;
    bool tarnAuthChecked = qznet::sTarnAuthChecked;
    int64_t lastTimerStart = qznet::sLastTimerStart;
    void* tarnEngine = qznet::sTarnEngine;
    DllBase::CTarnGameEngineHelper engineHelper = qznet::sTarnGameEngineHelper;
    qznet::SdkTarnFunctions tarnFunctions = qznet::sSdkTarnFunctions;

    void restore() const
    {
        qznet::sChannelID = channelId;
        qznet::sIsMicroClient = microClient;
        qznet::sIsLogined = logined;
        qznet::sAutoRoleReport = autoRoleReport;
        qznet::sTarnAuthChecked = tarnAuthChecked;
        qznet::sLastTimerStart = lastTimerStart;
        qznet::sTarnEngine = tarnEngine;
        qznet::sTarnGameEngineHelper = engineHelper;
        qznet::sSdkTarnFunctions = tarnFunctions;
    }
};

// The executable's folder is the temp folder, the log is on, the clock stands still at
// sdkFixedTime in UTC. Everything is restored afterwards, the SDK's flags too.
class SdkLogFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _savedFlags = SdkFlags();
        const char* tz = std::getenv("TZ");
        _savedTz = tz ? std::optional<std::string>(tz) : std::nullopt;
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        qznet::setExecutableFolder(dir.path());
        qznet::setWallClock(&sdkFixedTime);
        qznet::sDebugLog = true;
        qznet::sCallback = nullptr;
    }

    void TearDown() override
    {
        qznet::sDebugLog = false;
        qznet::sCallback = nullptr;
        qznet::setWallClock(nullptr);
        qznet::setExecutableFolder("");
        _savedFlags.restore();
        if (_savedTz)
            ::setenv("TZ", _savedTz->c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

    std::string logPath() const { return dir.file("qzsdk.log"); }
    bool logExists() const { return std::filesystem::exists(logPath()); }
    std::string logBytes() const { return logExists() ? TempDir::read(logPath()) : std::string(); }

    // The messages of the log's lines: byte order mark, time prefix and CR LF checked and
    // taken off.
    std::vector<std::string> logMessages() const
    {
        std::string bytes = logBytes();
        std::vector<std::string> messages;
        if (bytes.empty())
            return messages;
        EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
        bytes.erase(0, 3);
        size_t start = 0;
        while (start < bytes.size())
        {
            const size_t end = bytes.find("\r\n", start);
            EXPECT_NE(end, std::string::npos) << "a line without CR LF: " << bytes.substr(start);
            if (end == std::string::npos)
                break;
            const std::string line = bytes.substr(start, end - start);
            // The fixed time and one blank.
            constexpr std::string_view prefix = "2025-01-31 08:05:09 ";
            EXPECT_EQ(line.substr(0, prefix.size()), prefix) << line;
            messages.push_back(line.substr(std::min(prefix.size(), line.size())));
            start = end + 2;
        }
        return messages;
    }

    TempDir dir;

private:
    std::optional<std::string> _savedTz;
    SdkFlags _savedFlags;
};

inline std::string toHex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes)
    {
        out.push_back(digits[static_cast<unsigned char>(c) >> 4]);
        out.push_back(digits[static_cast<unsigned char>(c) & 15]);
    }
    return out;
}

// Runs a Python script with the arguments; its standard output, the status checked.
inline std::string runPython(const std::string& script, const std::vector<std::string>& arguments = {})
{
    std::string command = "/usr/bin/python3 -c " + shellQuote(script);
    for (const auto& argument : arguments)
        command += " " + shellQuote(argument);
    const CommandResult result = runCommand(command + " 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    return result.output;
}

} // namespace vorn::test
