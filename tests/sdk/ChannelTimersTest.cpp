// The post-login hook and its timers on the real message loop, with the loop's clock and the
// SDK's wall clock stepped together; the SDK server peer answers the hall's login check and
// the fake platform libraries record the heartbeat and the Tarn check.

#include "platform/libloader/LibraryLoader.h"
#include "platform/msgloop/MsgLoop.h"
#include "sdk/ChannelHooks.h"
#include "sdk/ChannelLibraries.h"
#include "sdk/GameWindow.h"
#include "sdk/SdkServerSettings.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"
#include "tests/sdk/SdkServerPeer.h"
#include "tests/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

namespace
{

using vorn::test::stringMember;
namespace msgloop = vorn::msgloop;

std::atomic<int64_t> s_timersNowMs{0};

std::chrono::system_clock::time_point timersWallClock()
{
    return vorn::test::sdkFixedTime() + std::chrono::milliseconds(s_timersNowMs.load());
}

std::vector<std::string> s_timersCallbacks;

void timersCallback(const char16_t* api, int code, const char16_t* msg, const char16_t*, const char16_t*)
{
    s_timersCallbacks.push_back(qznet::wideToUtf8(api) + " " + std::to_string(code) + " " +
                                qznet::wideToUtf8(msg));
}

class SdkChannelTimers : public vorn::test::SdkServerLogFolder
{
protected:
    void SetUp() override
    {
        SdkServerLogFolder::SetUp();
        qznet::releaseSdkState();
        s_timersNowMs = 0;
        s_timersCallbacks.clear();
        msgloop::setClock([] { return static_cast<uint64_t>(1000000 + s_timersNowMs.load()); });
        qznet::setWallClock(&timersWallClock);
        ax::LibraryLoader::setModuleFolder(VORN_SDK_FAKES_DIR);
        ::setenv("VORN_FAKE_CHANNEL_LOG", calls.c_str(), 1);
        msgloop::WindowDesc desc;
        desc.className = "vorn";
        desc.caption = "vorn";
        desc.visible = true;
        // An owned and a hidden window come first: the game window is the visible, ownerless one.
        msgloop::WindowDesc hidden = desc;
        hidden.visible = false;
        _hidden = msgloop::createWindow(hidden);
        window = msgloop::createWindow(desc);
        std::optional<int> quit;
        msgloop::pump(&quit);
    }

    void TearDown() override
    {
        msgloop::destroyWindow(window);
        msgloop::destroyWindow(_hidden);
        ::unsetenv("VORN_FAKE_CHANNEL_LOG");
        ::unsetenv("VORN_FAKE_TR_AUTH");
        ax::LibraryLoader::setModuleFolder("");
        qznet::sChannelID = 0;
        qznet::sTarnAuthChecked = false;
        qznet::sLastTimerStart = 0;
        qznet::releaseSdkState();
        msgloop::setClock(nullptr);
        SdkServerLogFolder::TearDown();
    }

    // Moves both clocks one period on and runs what is due.
    void tick(uint32_t periodMs)
    {
        s_timersNowMs += periodMs;
        std::optional<int> quit;
        msgloop::pump(&quit);
    }

    std::vector<std::string> calledFunctions() const
    {
        std::vector<std::string> out;
        for (const std::string& line : vorn::test::splitLines(
                 std::filesystem::exists(calls) ? vorn::test::TempDir::read(calls) : std::string()))
            if (!line.empty())
                out.push_back(line);
        return out;
    }

    // The log's messages; the time stamps move with the clock here.
    std::vector<std::string> messages() const
    {
        std::string bytes = logBytes();
        if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
            bytes.erase(0, 3);
        std::vector<std::string> out;
        for (std::string line : vorn::test::splitLines(bytes))
        {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() >= 20)
                out.push_back(line.substr(20));
        }
        return out;
    }

    size_t loginChecks() const
    {
        size_t count = 0;
        for (const vorn::test::Json& request : peer.requests())
            count +=
                stringMember(cJSON_GetObjectItemCaseSensitive(request.get(), "query"), "ac") == "is_login";
        return count;
    }

    vorn::test::TempDir fakeDir;
    std::string calls = fakeDir.file("calls.jsonl");
    msgloop::WindowId window = 0;
    vorn::test::SdkServerPeer peer;

private:
    msgloop::WindowId _hidden = 0;
};

TEST_F(SdkChannelTimers, TheGameWindowIsTheFirstVisibleOwnerlessOne)
{
    EXPECT_EQ(qznet::findMainWindow(), window);
    msgloop::setVisible(window, false);
    EXPECT_EQ(qznet::findMainWindow(), 0u);
}

TEST_F(SdkChannelTimers, HallLoginCheckHourlyAndEveryTickAfterAFailure)
{
    qznet::setSdkServerSettings(peer.settings());
    qznet::sChannelID = 1;
    qznet::sChannelData = "pfkey=1&port=2";
    peer.script(R"({"is_login": {"json": {"code": 1, "msg": "no"}}})");
    qznet::postLoginHook(qznet::sChannelData);
    EXPECT_EQ(qznet::sLastTimerStart, qznet::fileTimeNow());
    // Half an hour later a second login re-arms timer 1 and restarts the hour.
    for (int i = 0; i < 30; ++i)
        tick(qznet::kHallPollPeriodMs);
    qznet::postLoginHook(qznet::sChannelData);
    for (int i = 1; i <= 59; ++i)
        tick(qznet::kHallPollPeriodMs);
    EXPECT_EQ(loginChecks(), 0u);
    tick(qznet::kHallPollPeriodMs); // the 60th
    EXPECT_EQ(loginChecks(), 1u);
    peer.script(R"({"is_login": {"json": {"code": 0, "msg": "ok"}}})");
    tick(qznet::kHallPollPeriodMs); // the 61st: retried, succeeds
    EXPECT_EQ(loginChecks(), 2u);
    for (int i = 62; i <= 120; ++i)
        tick(qznet::kHallPollPeriodMs);
    EXPECT_EQ(loginChecks(), 2u);
    tick(qznet::kHallPollPeriodMs); // the 121st
    EXPECT_EQ(loginChecks(), 3u);
    const auto messages = this->messages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "Check IsLogin ...."), 3);
    // The request carries the common fields and the launch data.
    const auto requests = peer.requests();
    EXPECT_EQ(stringMember(cJSON_GetObjectItemCaseSensitive(requests.back().get(), "decoded"), "pfkey"), "1");
}

TEST_F(SdkChannelTimers, FailedRepliesKeepTheSchedule)
{
    qznet::setSdkServerSettings(peer.settings());
    qznet::sChannelID = 1;
    qznet::postLoginHook("");
    for (const char* answer :
         {R"({"is_login": {"raw": "not json"}})", R"({"is_login": {"json": {"msg": "no code"}}})",
          R"({"is_login": {"status": 500, "raw": ""}})"})
    {
        peer.script(answer);
        s_timersNowMs += 3600000 - qznet::kHallPollPeriodMs;
        const size_t before = loginChecks();
        tick(qznet::kHallPollPeriodMs);
        tick(qznet::kHallPollPeriodMs);
        EXPECT_EQ(loginChecks(), before + 2) << answer;
    }
}

TEST_F(SdkChannelTimers, TheHallLoginReplyIsReadWithoutRegardToCase)
{
    qznet::setSdkServerSettings(peer.settings());
    qznet::sChannelID = 1;
    qznet::postLoginHook("");
    for (const char* answer :
         {R"({"is_login": {"json": {"Code": 0}}})", R"({"is_login": {"json": {"CODE": 0}}})"})
    {
        peer.script(answer);
        s_timersNowMs += 3600000 - qznet::kHallPollPeriodMs;
        const size_t before = loginChecks();
        tick(qznet::kHallPollPeriodMs);
        // A success restarts the hour: the next tick checks nothing.
        tick(qznet::kHallPollPeriodMs);
        EXPECT_EQ(loginChecks(), before + 1) << answer;
    }
}

TEST_F(SdkChannelTimers, MoskelHeartbeatEveryTenSeconds)
{
    qznet::sChannelID = 3;
    qznet::sChannelData = "gameId=g7&userId=u9";
    qznet::postLoginHook(qznet::sChannelData);
    qznet::postLoginHook(qznet::sChannelData);
    tick(qznet::kMoskelHeartbeatPeriodMs - 1);
    EXPECT_TRUE(calledFunctions().empty());
    tick(1);
    tick(qznet::kMoskelHeartbeatPeriodMs);
    // "userId" missing: the empty text.
    qznet::sChannelData = "gameId=g8";
    tick(qznet::kMoskelHeartbeatPeriodMs);
    EXPECT_EQ(calledFunctions(), (std::vector<std::string>{
                                     R"({"function":"MK_Heartbeat","args":["g7","u9"]})",
                                     R"({"function":"MK_Heartbeat","args":["g7","u9"]})",
                                     R"({"function":"MK_Heartbeat","args":["g8",""]})",
                                 }));
    EXPECT_EQ(qznet::sMoskelUserId, "");
    EXPECT_EQ(qznet::sMoskelGameId, "g8");
}

TEST_F(SdkChannelTimers, TarnCheckRelaunchesOnANegativeAnswerOnlyOnce)
{
    qznet::sChannelID = 2;
    qznet::sCallback = &timersCallback;
    ::setenv("VORN_FAKE_TR_AUTH", "3", 1);
    qznet::postLoginHook("");
    qznet::postLoginHook("");
    EXPECT_EQ(calledFunctions(),
              (std::vector<std::string>{
                  R"({"function":"TR_UserAuthentic","args":[)" + std::to_string(window) + "]}",
                  R"({"function":"TR_OpenTarnGame","args":[]})",
              }));
    EXPECT_EQ(s_timersCallbacks, std::vector<std::string>{"QZ_EXIT 0 退出游戏"});
    EXPECT_TRUE(qznet::sTarnAuthChecked);
    const auto messages = this->messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "TRTarnSDKFunction, ExitProcess renzheng 0"),
              messages.end());
}

TEST_F(SdkChannelTimers, OtherChannelsArmNothing)
{
    qznet::sChannelID = 5;
    qznet::sLastTimerStart = 77;
    qznet::postLoginHook("");
    EXPECT_EQ(qznet::sLastTimerStart, 77);
    EXPECT_TRUE(calledFunctions().empty());
}

} // namespace
