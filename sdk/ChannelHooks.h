#pragma once

// SDK work outside the export calls, on the game's main thread: the game-hall connection and
// its callbacks (channel 1), the hall's hourly login check and the Moskel heartbeat (channel 3)
// as timer 1 on the game window, and the post-login hook that arms them.
//
// - Everything runs on the thread that calls the exports: the hall callbacks as dispatcher
//   tasks, the timers from that thread's message loop.
// - postLoginHook kills timer 1 before it arms it again, so a second login restarts the hour.
// - A port that is not a number from 1 to 65535, or a hall client that cannot start, goes on as
//   a connection that closed at once ("onWsBroken-----", no step "20").

#include <cstdint>
#include <string>

namespace qznet
{

inline constexpr uintptr_t kChannelTimerId = 1;
inline constexpr uint32_t kHallPollPeriodMs = 60000;
inline constexpr uint32_t kMoskelHeartbeatPeriodMs = 10000;
// One hour in 100 ns units.
inline constexpr int64_t kHallLoginCheckTicks = 36000000000LL;

void startHallConnection(const std::string& openId, const std::string& port);
void onHallConnect(bool connected);
void onHallMessage(const std::string& text);
void onHallBroken();
// Window-timer procedures: (window, WM_TIMER, timer id, clock); the arguments are not used.
void hallLoginPoll(uintptr_t window, uint32_t msg, uintptr_t id, uint32_t time);
void moskelHeartbeat(uintptr_t window, uint32_t msg, uintptr_t id, uint32_t time);

// QZ_LOGIN's hook after a successful login; the launch data copy is not used.
void postLoginHook(const std::string& channelData);

// The SDK's wall clock as 100 ns ticks since 1970-01-01.
int64_t fileTimeNow();

} // namespace qznet
