#pragma once

// Stands in for the small event-driven network kit that the SDK's game-hall client was written
// against: a WebSocket client connection, an event callback and a poll call with a time-out.
//
// Keeps: one plain (unencrypted) connection to 127.0.0.1 at a port, the upgrade request with a
// random key (RAND_bytes) and the server's Sec-WebSocket-Accept checked; server frames with
// 7-, 16- and 64-bit lengths, text and binary, fragmented messages joined, a ping answered by a
// masked pong; the events open (handshake done), message (a whole message) and close (once,
// also after a failed connect or handshake). Bytes that arrive with the 101 answer are frames;
// control frames between fragments stay apart; a close from the server is answered at once,
// once, with its code; after a close nothing more is read.
//
// LIMITATIONS: listen-only: no data frames are ever sent, no extensions or subprotocols, no
// TLS, no proxy, loopback only. A protocol fault (reserved bits or opcodes, a masked server
// frame, a 64-bit length with its top bit set, a broken fragment sequence, a control frame
// over 125 bytes or fragmented) closes with 1002, a message over 1 MiB with 1009. A server
// that leaves more than kMaxUnsentBytes of the client's pongs unread is closed at once, with
// one line and no close frame.
//
// - One thread drives a client (connect, poll, close); `wake` alone may be called from any
//   other thread, to end a poll early.
// - The handler runs inside `poll` and `closeNow` on that thread.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vorn::wsclient
{

enum class WsEvent
{
    Open,
    Message,
    Close,
};

// Refuses a handshake answer larger than this.
inline constexpr size_t kMaxHandshakeBytes = 16 * 1024;
inline constexpr uint64_t kMaxMessageBytes = 1024 * 1024;
// What the client lets wait unsent for a server that does not read.
inline constexpr size_t kMaxUnsentBytes = 64 * 1024;

class WsClient
{
public:
    // The message's bytes for WsEvent::Message, empty otherwise.
    using Handler = std::function<void(WsEvent event, std::string_view payload)>;

    // Where the client's own lines go; null is platform/logsink.
    using LogFunction = void (*)(std::string_view line);

    explicit WsClient(LogFunction logFunction = nullptr);
    ~WsClient();
    WsClient(const WsClient&) = delete;
    WsClient& operator=(const WsClient&) = delete;

    // Starts connecting to 127.0.0.1:port with the request path (already percent-encoded).
    // False (one log line, no event) only when no socket can be made; a refused connection
    // shows later as a close event.
    bool connect(uint16_t port, std::string_view path, Handler handler);
    // Waits up to timeoutMs for the socket or a wake-up, then handles what arrived.
    void poll(int timeoutMs);
    // Ends a poll that is waiting, from any thread.
    void wake();
    // Closes the connection now (a close event when it was open or connecting).
    void closeNow();
    bool closed() const { return _state == State::Closed; }

private:
    enum class State
    {
        Idle,
        Connecting,
        Handshake,
        Open,
        Closed,
    };

    void onWritable();
    void onReadable();
    bool flush();
    void handshakeBytes(char* data, size_t length);
    void frameBytes(char* data, size_t length);
    void onFrame(uint32_t opcode, std::string& payload);
    void sendControl(uint32_t opcode, std::string_view payload);
    void failProtocol(uint16_t code, std::string_view why);
    void finish();

    void log(const std::string& line) const;

    LogFunction _log = nullptr;
    State _state = State::Idle;
    int _socket = -1;
    int _wake = -1;
    uint16_t _port = 0;
    std::string _path;
    std::string _key;
    std::string _expectedAccept;
    std::string _out;
    std::string _handshake;
    Handler _handler;

public:
    // The frame parser and the message being joined from fragments.
    struct Frames;

private:
    Frames* _frames = nullptr;
};

} // namespace vorn::wsclient
