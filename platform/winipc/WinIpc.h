#pragma once

// Stands in for window messages between processes: FindWindowW by title, IsWindow,
// PostMessageW and SendMessageW (WM_COPYDATA included) to another program's top-level window.
//
// Keeps: a window made reachable (`publish`) is a SOCK_SEQPACKET endpoint named by its window
// id in the endpoint folder, $XDG_RUNTIME_DIR/vorn-windows (else /tmp/vorn-windows-<uid>, and
// when that name is not this user's own 0700 folder, which another user may have made first,
// $XDG_CACHE_HOME (else ~/.cache)/vorn-windows, with one line); the folder must be a directory
// of the caller's user with mode 0700, made so when missing. Beside
// the endpoint, "<id>.title" holds the window's title (UTF-8, at most kMaxTitleBytes).
// FindWindow takes the lowest id with that exact title whose endpoint answers; IsWindow is
// "the endpoint answers" (a connection is accepted). No pointer ever crosses: WM_COPYDATA's
// block travels as data.
//
// The protocol, for the platform client, the game manager and the installer. One connection
// per message; every number little-endian:
//
//   record  = header (32 bytes) + data
//   header  = u32 magic 0x31495756 ("VWI1") | u32 message | u64 wParam | i64 lParam
//             | u32 data tag | u32 data length (at most kMaxDataBytes; 0 without data)
//   reply   = u32 magic 0x31495756 | u32 status (1 delivered, 0 refused) | i64 result
//
// The sender connects, sends one record in one packet and, for SendMessage, waits at most
// kSendTimeoutMs for the reply; PostMessage closes without waiting. WM_COPYDATA carries the
// block's dwData as the data tag and its bytes as the data (wParam: the sender's window, 0
// here). The receiver answers every record it reads. It refuses records of another user
// (SO_PEERCRED), records whose length is not 32 plus the data length, a foreign magic, data
// on any message but WM_COPYDATA, and messages its `accept` filter turns down, each with one
// log line. An accepted record without data is posted to the window (status 1 once posted);
// a WM_COPYDATA is sent to it with a COPYDATASTRUCT that lives during the call, and the reply
// carries the window's answer.
//
// LIMITATIONS: a SendMessage to a window of the calling thread's own process waits for its
// own loop and so times out; no broadcast, no message-only windows, no window classes, no
// owner or z-order, ids are the publisher's (a live endpoint of the same id makes publish
// fail). A connection carries one record: it is closed once the record is answered, or after
// kIdleTimeoutMs without one (one line); at most kMaxConnections are open at a time, and one
// more closes the oldest unread (one line).
// Stale endpoints (a publisher that died) stay until their id is published again, and are
// skipped because they do not answer.

#include "platform/msgloop/MsgLoop.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorn::winipc
{

// A window id across processes; 0 is no window.
using RemoteWindow = uint64_t;

constexpr uint32_t WM_COPYDATA = 0x004A;
constexpr uint32_t kMagic = 0x31495756;
constexpr size_t kHeaderBytes = 32;
constexpr size_t kReplyBytes = 16;
constexpr size_t kMaxDataBytes = 64 * 1024;
constexpr size_t kMaxTitleBytes = 1024;
constexpr size_t kMaxConnections = 32;
constexpr int kSendTimeoutMs = 10000;
constexpr int kIdleTimeoutMs = 5000;

struct COPYDATASTRUCT
{
    uint64_t dwData = 0;
    uint32_t cbData = 0;
    const void* lpData = nullptr;
};

// Which messages another process may bring to a window.
using AcceptFilter = std::function<bool(uint32_t msg)>;

// The endpoint folder, made when missing; empty (one log line) when it cannot be had or is not
// the caller's own.
std::string endpointFolder();
// Where the shared fallback folder is made ("/tmp"; empty puts it back), for tests.
void setFallbackRoot(const std::string& root);

// - `publish` runs on the window's thread; the receiver reads on that thread's GLib context,
//   so records reach the window between its other messages.
// - `unpublish` (same thread) removes the endpoint, its title and every open connection; a
//   window that is destroyed stays published until then.
bool publish(vorn::msgloop::WindowId window, const std::string& title, AcceptFilter accept);
void unpublish(vorn::msgloop::WindowId window);

// Any thread. Every failure logs one line naming the call and the window.
RemoteWindow FindWindow(std::string_view title);
bool IsWindow(RemoteWindow window);
bool PostMessage(RemoteWindow window, uint32_t msg, uint64_t wParam, int64_t lParam);
// True only with the receiver's reply "delivered" within kSendTimeoutMs; `result` (when
// given) gets the window's answer.
bool SendMessage(RemoteWindow window, uint32_t msg, uint64_t wParam, int64_t lParam,
                 const COPYDATASTRUCT* data = nullptr, int64_t* result = nullptr);

// A window handle held as decimal text ("winid", "gameMgrId"): leading blanks and a sign
// allowed, reading stops at the first other character; no digit, a negative value or one past
// 64 bits gives 0.
RemoteWindow WindowFromText(std::string_view text);

} // namespace vorn::winipc
