#pragma once

// The game hall's local WebSocket service (channel 1): one listen-only connection for the life
// of the process, its network loop on a dispatcher worker, its events handed back as tasks to
// the thread that started it.
//
// - start_websocket runs on the thread whose message loop runs the callbacks (the game's main
//   thread); the worker alone drives the connection while it runs.
// - Callbacks run on that thread in the order the events came: onConnect(true) once the
//   handshake is done, onMessage per message, onBroken once when the connection ends (also when
//   it never opened). Nothing is sent and nothing reconnects.
// - The messages waiting for the thread's loop hold at most "sdk_hall_queue_bytes" in all
//   (SdkServerSettings.h), each counted with 512 bytes for its task, and one alone always
//   waits: one more closes the connection as broken, with one line before onBroken; the
//   worker's lack of memory does the same.
// - Destroying the client drops the callbacks still pending (they never run), stops the worker
//   at once through its wake-up, and waits for it (MsgDispatcher's rules); what the worker
//   touches it holds by shared ownership.
// - The "[krgamews]" debug lines go to standard error; the worker never writes the SDK log.

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace kqh
{
class MsgDispatcher;
}

namespace qznet
{
struct HallLink;
}

class game_websocket_client
{
public:
    using ConnectCallback = std::function<void(bool)>;
    using MessageCallback = std::function<void(const std::string&)>;
    using BrokenCallback = std::function<void()>;

    game_websocket_client();
    ~game_websocket_client();
    game_websocket_client(const game_websocket_client&) = delete;
    game_websocket_client& operator=(const game_websocket_client&) = delete;

    // Connects to 127.0.0.1:port at "/websocket/" + the open id (percent-encoded outside RFC
    // 3986's unreserved bytes). False (one log line) when no connection or worker could be
    // started; a connection that fails later shows as onBroken.
    bool start_websocket(const std::u16string& openId, const std::u16string& port, ConnectCallback onConnect,
                         MessageCallback onMessage, BrokenCallback onBroken);

    // The network kit's event, on the worker: posts the matching callback.
    static void handle_event(const std::shared_ptr<qznet::HallLink>& link, int event, std::string_view data);

private:
    std::shared_ptr<qznet::HallLink> _link;
    std::shared_ptr<kqh::MsgDispatcher> _dispatcher;
    ConnectCallback _onConnect;
    MessageCallback _onMessage;
    BrokenCallback _onBroken;
};
