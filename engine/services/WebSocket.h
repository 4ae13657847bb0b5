#pragma once

#include "engine/services/Uri.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace ax
{
class EventDispatcher;
class EventListenerCustom;
class Scheduler;
class SocketService;
struct SocketEvent;
} // namespace ax

namespace ax::network
{

struct WebSocketParsers;
struct WebSocketCloseWait;

// The engine's RFC 6455 client: one socket service of one channel per socket, the opening
// handshake over HTTP/1.1, frames in and out, and events delivered to the delegate on the
// main thread, all of a frame's at once, in arrival order.
// - `open` in state CLOSED; `sendText`/`sendBinary` while OPEN; `requestClose` does not wait,
//   `close` waits until the service has seen the connection end.
// - Delegate callbacks run with the events lock held: a callback must not call `close`.
// - "director_reset" closes every live socket; `closeEvents` (and destruction) end it all
//   without further events.
class WebSocket
{
public:
    // Bounds of what a server may send: the handshake answer's header names and values
    // together, and one message (its body, for the handshake answer). Past them the handshake
    // fails as a malformed answer, or the connection is failed with close code 1009.
    static constexpr size_t kMaxHandshakeHeaderBytes = 65536;
    static constexpr size_t kMaxMessageBytes = 268435456;

    enum class State : int32_t
    {
        CONNECTING = 0,
        OPEN = 1,
        CLOSING = 2,
        CLOSED = 3,
    };

    enum class ErrorCode : int32_t
    {
        HANDSHAKE_TIMEOUT = 1,
        CONNECT_FAILED = 2,
        NO_ACCEPT_HEADER = 3,
        ACCEPT_MISMATCH = 4,
        UPGRADE_REFUSED = 5,
    };

    // One received message, valid only during onMessage.
    struct Data
    {
        char* bytes = nullptr;
        int32_t length = 0;
        int32_t reserved = 0;
        bool isBinary = false;
        void* extension = nullptr;
    };

    class Delegate
    {
    public:
        virtual ~Delegate() = default;
        virtual void onOpen(WebSocket* socket) = 0;
        virtual void onMessage(WebSocket* socket, const Data& data) = 0;
        virtual void onClose(WebSocket* socket) = 0;
        virtual void onError(WebSocket* socket, ErrorCode code) = 0;
    };

    // Events queued by the service thread for the main thread.
    struct Event
    {
        enum Type : int32_t
        {
            OPEN = 0,
            ERROR = 1,
            CLOSE = 2,
            MESSAGE = 3,
        };
        explicit Event(Type t) : type(t) {}
        virtual ~Event() = default;
        Type type;
    };
    struct WsOpenEvent : Event
    {
        WsOpenEvent() : Event(OPEN) {}
    };
    struct ErrorEvent : Event
    {
        explicit ErrorEvent(int32_t c) : Event(ERROR), code(c) {}
        int32_t code;
    };
    struct CloseEvent : Event
    {
        CloseEvent() : Event(CLOSE) {}
    };
    struct MessageEvent : Event
    {
        MessageEvent(std::vector<char>&& bytes, bool binary)
            : Event(MESSAGE), data(std::move(bytes)), isBinary(binary)
        {
        }
        std::vector<char> data;
        bool isBinary;
    };

    WebSocket();
    virtual ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    bool open(Delegate* delegate, const char* url, size_t urlLength, const char* caFile = nullptr,
              size_t caFileLength = 0, const char* protocols = nullptr, size_t protocolsLength = 0);
    void sendText(const char* bytes, size_t length);
    void sendBinary(const char* bytes, size_t length);
    void requestClose();
    void close();
    virtual bool closeEvents();

    // The ready state that scripts read.
    State state() const { return _state.load(); }
    // Seconds from the handshake request to its answer; 30 unless set.
    void setHandshakeTimeout(double seconds) { _handshakeTimeout = seconds; }

private:
    friend struct WebSocketParsers;

    void handleNetworkEvent(SocketEvent& event);
    void handshakeAnswered(int channel);
    void sendFrame(const char* bytes, size_t length, uint32_t opcode);
    void queueEvent(std::unique_ptr<Event> event);
    void dispatchEvents();
    // Feeds received bytes to the frame parser; a frame it cannot take fails the connection.
    void readFrames(char* data, size_t length);
    // Sends a close frame with the code and closes the channel, with one log line; the close
    // event follows.
    void failConnection(uint16_t code, const std::string& why);
    void resetHandshake();

    Scheduler* _scheduler = nullptr;
    EventDispatcher* _dispatcher = nullptr;
    std::shared_ptr<std::atomic<bool>> _destroyed;
    std::mutex _closeWaitMutex;
    std::shared_ptr<WebSocketCloseWait> _closeWait;
    std::string _url;
    Uri _uri;
    std::string _caPath;
    std::string _handshakeKey;
    std::string _expectedAccept;
    Delegate* _delegate = nullptr;
    std::unique_ptr<SocketService> _service;
    // Channel index of the connection while OPEN or CLOSING, -1 otherwise.
    std::atomic<int> _transport{-1};
    std::atomic<State> _state{State::CLOSED};
    bool _handshakeDone = false;
    std::unique_ptr<WebSocketParsers> _parsers;
    int32_t _frameState = 0;
    uint32_t _opcode = 0;
    std::string _headerName;
    std::string _headerValue;
    std::multimap<std::string, std::string> _handshakeHeaders;
    std::string _handshakeBody;
    int32_t _handshakeStatus = -1;
    std::vector<char> _receiveBuffer;
    std::recursive_mutex _receiveLock;
    // Control frames (ping, pong, close) are assembled here, apart from the message.
    uint32_t _controlOpcode = 0;
    std::vector<char> _controlBuffer;
    bool _closeAnswered = false;
    bool _framesFailed = false;
    // Why a parser callback stopped its parser; logged once the parser has returned.
    enum class Refusal : uint8_t
    {
        None,
        Headers,
        Body,
        NoMemory,
    };
    enum class FrameFault : uint8_t
    {
        Masked,
        FragmentedControl,
        LongControl,
        MessageTooBig,
        NoMemory,
    };
    void logHandshakeRefusal();
    FrameFault _frameFault = FrameFault::Masked;
    uint64_t _frameFaultFigure = 0;
    Refusal _handshakeRefusal = Refusal::None;
    size_t _handshakeHeaderBytes = 0;
    EventListenerCustom* _resetListener = nullptr;
    std::recursive_mutex _eventsLock;
    std::deque<std::unique_ptr<Event>> _events;
    // Service thread only: the events of the chunk being read, queued together at its end.
    bool _inChunk = false;
    std::vector<std::unique_ptr<Event>> _chunkEvents;
    std::string _protocols;
    double _handshakeTimeout = 30.0;
};

} // namespace ax::network
