#include "platform/wsclient/WsClient.h"

#include "platform/logsink/LogSink.h"
#include "platform/websocketframe/WebSocketFrame.h"

#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vorn::wsclient
{

namespace
{

// Fixed by the WebSocket protocol: the server hashes it with the client's key, so changing a
// character makes every upgrade fail.
constexpr char kAcceptGuid[] = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
constexpr uint64_t kMaxControlPayload = 125;

std::string wsBase64(const unsigned char* data, size_t length)
{
    // Four characters for each started group of three bytes, plus one for the NUL that
    // EVP_EncodeBlock writes: the 16-byte nonce gets 4 * 6 + 1 = 25, and the resize below drops
    // the NUL to leave 24.
    std::string out(4 * ((length + 2) / 3) + 1, '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), data, static_cast<int>(length));
    out.resize(written > 0 ? static_cast<size_t>(written) : 0);
    return out;
}

// The hash covers the base64 text of the key as sent in the request, not the 16 bytes behind it.
std::string wsAcceptFor(const std::string& key)
{
    const std::string joined = key + kAcceptGuid;
    unsigned char digest[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(joined.data()), joined.size(), digest);
    return wsBase64(digest, sizeof digest);
}

// Returns a view into the caller's text, so it is valid only as long as that text is.
std::string_view wsTrim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Matches the name without regard to case. The colon must stand right after the name, which also
// keeps strncasecmp inside the line, as a view has no NUL to stop it. On false, value is left
// untouched.
bool wsHeaderIs(std::string_view line, std::string_view name, std::string_view& value)
{
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon != name.size() ||
        ::strncasecmp(line.data(), name.data(), name.size()) != 0)
        return false;
    value = wsTrim(line.substr(colon + 1));
    return true;
}

} // namespace

// Receiving side of the connection: the parser, its callbacks and the buffers in which frames grow
// into messages. The callbacks return 0 to go on and 1 once the client is closed.
struct WsClient::Frames
{
    WsClient* owner = nullptr;
    ax::WebSocketFrameParser parser;
    ax::WebSocketFrameParser::Callbacks callbacks;
    // Payload of the current frame alone, kept apart from message so that a ping between two
    // fragments does not disturb the part already joined.
    std::string frame;
    // The opcode of the message being joined; 0 when none is open.
    uint32_t messageOpcode = 0;
    std::string message;

    // The parser's user pointer is the Frames object given to init in the constructor; the cast
    // relies on that.
    static WsClient& of(ax::WebSocketFrameParser& parser)
    {
        return *static_cast<Frames*>(parser.user)->owner;
    }

    // Checks a frame by its header, before any of its payload is stored. Each failure closes the
    // connection through failProtocol and then returns 1 by the comma operator.
    static int header(ax::WebSocketFrameParser& parser)
    {
        WsClient& client = of(parser);
        Frames& frames = *client._frames;
        const uint32_t opcode = parser.opcode();
        // Bit 3 separates control frames (close 8, ping 9, pong 10) from text 1, binary 2 and
        // continuation 0.
        const bool control = (opcode & 0x8) != 0;
        if (parser.reservedBits() != 0)
            return client.failProtocol(1002, "a frame with reserved bits set"), 1;
        if (parser.isMasked())
            return client.failProtocol(1002, "a masked frame from the server"), 1;
        if (opcode != ax::kWsOpContinuation && opcode != ax::kWsOpText && opcode != ax::kWsOpBinary &&
            opcode != ax::kWsOpClose && opcode != ax::kWsOpPing && opcode != ax::kWsOpPong)
            return client.failProtocol(1002, "a reserved opcode " + std::to_string(opcode)), 1;
        if (control && (!parser.isFinal() || parser.payloadLength() > kMaxControlPayload))
            return client.failProtocol(1002, "a fragmented or long control frame"), 1;
        if (opcode == ax::kWsOpContinuation && frames.messageOpcode == 0)
            return client.failProtocol(1002, "a continuation without a message"), 1;
        if ((opcode == ax::kWsOpText || opcode == ax::kWsOpBinary) && frames.messageOpcode != 0)
            return client.failProtocol(1002, "a new message inside a fragmented one"), 1;
        // Control frames never join a message, so what is already gathered does not count against
        // them.
        const uint64_t joined = control ? 0 : frames.message.size();
        // Compared by subtraction because the peer picks a 64-bit length, and adding to it could
        // wrap. The difference cannot go below zero, since each earlier fragment passed this same
        // check.
        if (parser.payloadLength() > kMaxMessageBytes - joined)
            return client.failProtocol(1009, "a message over " + std::to_string(kMaxMessageBytes) + " bytes"),
                   1;
        frames.frame.clear();
        frames.frame.reserve(static_cast<size_t>(parser.payloadLength()));
        return 0;
    }

    static int payload(ax::WebSocketFrameParser& parser, char* data, size_t length)
    {
        // Appends, so a payload that arrives over several reads gathers in one string.
        of(parser)._frames->frame.append(data, length);
        return 0;
    }

    static int end(ax::WebSocketFrameParser& parser)
    {
        WsClient& client = of(parser);
        Frames& frames = *client._frames;
        const uint32_t opcode = parser.opcode();
        // A control frame is handled at once, even in the middle of a fragmented message, whose
        // opcode and text stay as they are.
        if ((opcode & 0x8) != 0)
        {
            client.onFrame(opcode, frames.frame);
            return client._state == State::Open ? 0 : 1;
        }
        // Continuations carry opcode 0, so the first frame's opcode is kept: text, continuation,
        // final continuation is delivered as one text message.
        if (opcode != ax::kWsOpContinuation)
            frames.messageOpcode = opcode;
        frames.message += frames.frame;
        frames.frame.clear();
        if (!parser.isFinal())
            return 0;
        // The message and its opcode are taken out before the handler runs, so the next message
        // starts from an empty state.
        std::string whole;
        whole.swap(frames.message);
        const uint32_t messageOpcode = std::exchange(frames.messageOpcode, 0u);
        client.onFrame(messageOpcode, whole);
        // The handler may have closed the client; 1 then keeps frames left in the same read from
        // being delivered.
        return client._state == State::Open ? 0 : 1;
    }
};

WsClient::WsClient(LogFunction logFunction) : _log(logFunction), _frames(new Frames)
{
    _frames->owner = this;
    _frames->callbacks = {&Frames::header, &Frames::payload, &Frames::end};
    _frames->parser.init(&_frames->callbacks, _frames);
    _wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

// Closes the descriptors without a Close frame and without calling the handler; closeNow
// beforehand gives both.
WsClient::~WsClient()
{
    if (_socket >= 0)
        ::close(_socket);
    if (_wake >= 0)
        ::close(_wake);
    delete _frames;
}

// Starts the connection and returns without waiting for it; the outcome arrives through the
// handler during later polls. On false the state is still Idle and no Close event follows.
bool WsClient::connect(uint16_t port, std::string_view path, Handler handler)
{
    if (_state != State::Idle)
    {
        log("WsClient: connect to port " + std::to_string(port) + " on a used client");
        return false;
    }
    _handler = std::move(handler);
    _port = port;
    _path = std::string(path);
    _socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (_socket < 0 || _wake < 0)
    {
        log("WsClient: no socket for port " + std::to_string(port) + ": " + std::strerror(errno));
        return false;
    }
    unsigned char nonce[16];
    if (RAND_bytes(nonce, sizeof nonce) != 1)
    {
        log("WsClient: no random key for port " + std::to_string(port));
        return false;
    }
    _key = wsBase64(nonce, sizeof nonce);
    _expectedAccept = wsAcceptFor(_key);
    // Queued before the socket is connected; the flush in poll sends it once the connection
    // stands.
    _out = "GET " + _path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + _key +
           "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    _state = State::Connecting;
    if (::connect(_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
        errno != EINPROGRESS)
        _state = State::Connecting; // the error shows at the first poll through SO_ERROR
    return true;
}

void WsClient::log(const std::string& line) const
{
    if (_log)
        _log(line);
    else
        vorn::platform::logLine(vorn::platform::LogSeverity::Warning, line);
}

// Makes a waiting poll return. The eventfd keeps its count, so a wake that comes before poll is
// not lost, and several wakes are drained by one read.
void WsClient::wake()
{
    if (_wake >= 0)
    {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(_wake, &one, sizeof one);
    }
}

void WsClient::poll(int timeoutMs)
{
    pollfd fds[2] = {{_wake, POLLIN, 0}, {_socket, 0, 0}};
    nfds_t count = 1;
    if (_state == State::Connecting || _state == State::Handshake || _state == State::Open)
    {
        // Writability is how a pending connect reports its end. Later it is asked for only while
        // bytes wait, as a connected socket is nearly always writable and poll would return at
        // once each time.
        fds[1].events =
            static_cast<short>(POLLIN | (_state == State::Connecting || !_out.empty() ? POLLOUT : 0));
        count = 2;
    }
    if (::poll(fds, count, timeoutMs) <= 0)
        return;
    if (fds[0].revents & POLLIN)
    {
        uint64_t drained = 0;
        [[maybe_unused]] const ssize_t got = ::read(_wake, &drained, sizeof drained);
    }
    // Reached with only the wake descriptor ready, or with no socket to watch in the Idle and
    // Closed states.
    if (count < 2 || fds[1].revents == 0)
        return;
    if (_state == State::Connecting)
    {
        int error = 0;
        socklen_t size = sizeof error;
        // A non-blocking connect leaves its result in SO_ERROR; errno is used only when getsockopt
        // itself fails.
        if (::getsockopt(_socket, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
        {
            log("WsClient: connect to 127.0.0.1:" + std::to_string(_port) + ": " +
                std::strerror(error ? error : errno));
            finish();
            return;
        }
        _state = State::Handshake;
    }
    if (!flush())
        return;
    if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
        onReadable();
}

// Returns false only when the client is closed. True may still leave bytes in _out, when the
// socket takes no more; poll then asks for POLLOUT.
bool WsClient::flush()
{
    while (!_out.empty() && _state != State::Closed)
    {
        // MSG_NOSIGNAL turns a write to a closed peer into an error here instead of a SIGPIPE that
        // would end the process.
        const ssize_t sent = ::send(_socket, _out.data(), _out.size(), MSG_NOSIGNAL);
        if (sent > 0)
        {
            _out.erase(0, static_cast<size_t>(sent));
            continue;
        }
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return true;
        log("WsClient: send to 127.0.0.1:" + std::to_string(_port) + ": " + std::strerror(errno));
        finish();
        return false;
    }
    return _state != State::Closed;
}

void WsClient::onReadable()
{
    char buffer[16384];
    // Reads until the socket is empty; the state is tested on each round because handling the
    // bytes can open or close the connection.
    while (_state == State::Handshake || _state == State::Open)
    {
        const ssize_t got = ::recv(_socket, buffer, sizeof buffer, 0);
        if (got > 0)
        {
            if (_state == State::Handshake)
                handshakeBytes(buffer, static_cast<size_t>(got));
            else
                frameBytes(buffer, static_cast<size_t>(got));
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        // The peer went away (or the socket failed) without a closing handshake.
        finish();
        return;
    }
}

void WsClient::handshakeBytes(char* data, size_t length)
{
    const size_t before = _handshake.size();
    _handshake.append(data, length);
    // The blank line may be split between reads, with up to three of its four bytes in the earlier
    // part, so the search steps back by three: with 100 bytes held before, it starts at 97.
    const size_t end = _handshake.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
    if (end == std::string::npos)
    {
        if (_handshake.size() > kMaxHandshakeBytes)
        {
            log("WsClient: the upgrade answer from 127.0.0.1:" + std::to_string(_port) + " is over " +
                std::to_string(kMaxHandshakeBytes) + " bytes");
            finish();
        }
        return;
    }
    // Measures the header alone, so frames that came in the same read do not count toward the
    // limit.
    if (end > kMaxHandshakeBytes)
    {
        log("WsClient: the upgrade answer from 127.0.0.1:" + std::to_string(_port) + " is over " +
            std::to_string(kMaxHandshakeBytes) + " bytes");
        finish();
        return;
    }
    const std::string_view head(_handshake.data(), end);
    const size_t lineEnd = head.find("\r\n");
    const std::string_view status = head.substr(0, lineEnd);
    // For "HTTP/1.1 101" the space is at 8 and the code is read from 9. Without a space, npos + 1
    // wraps to 0 and the text compared is "HTT", which does not match.
    bool upgraded = status.size() >= 12 && status.substr(0, 5) == "HTTP/" &&
                    status.substr(status.find(' ') + 1, 3) == "101";
    bool accepted = false;
    size_t at = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
    while (at < head.size())
    {
        size_t next = head.find("\r\n", at);
        if (next == std::string_view::npos)
            next = head.size();
        std::string_view value;
        // When the header is repeated, the last one decides.
        if (wsHeaderIs(head.substr(at, next - at), "Sec-WebSocket-Accept", value))
            accepted = value == _expectedAccept;
        at = next + 2;
    }
    if (!upgraded || !accepted)
    {
        log("WsClient: 127.0.0.1:" + std::to_string(_port) + " refused the upgrade: \"" +
            std::string(status) + "\"" + (upgraded ? ", wrong accept value" : ""));
        finish();
        return;
    }
    // The server may send frames right behind its answer. They are copied out before _handshake is
    // released, which also ends the views head and status.
    std::string rest = _handshake.substr(end + 4);
    std::string().swap(_handshake);
    _state = State::Open;
    if (_handler)
        _handler(WsEvent::Open, {});
    // The handler may have closed the client on Open.
    if (!rest.empty() && _state == State::Open)
        frameBytes(rest.data(), rest.size());
}

void WsClient::frameBytes(char* data, size_t length)
{
    _frames->parser.execute(data, length);
    // This error is read from the parser after execute; the state test avoids a second close when
    // a callback has already ended the connection.
    if (_frames->parser.error() == ax::WebSocketFrameParser::Error::LengthTooLarge && _state == State::Open)
        failProtocol(1002, "a 64-bit length with its top bit set");
}

void WsClient::onFrame(uint32_t opcode, std::string& payload)
{
    switch (opcode)
    {
    case ax::kWsOpText:
    case ax::kWsOpBinary:
        if (_handler)
            _handler(WsEvent::Message, payload);
        return;
    case ax::kWsOpPing:
        sendControl(ax::kWsOpPong, payload);
        // A server that pings and reads nothing would have its pongs wait here without end.
        if (flush() && _out.size() > kMaxUnsentBytes)
        {
            log("WsClient: 127.0.0.1:" + std::to_string(_port) + " reads none of what it is sent (" +
                std::to_string(_out.size()) + " bytes wait); closed");
            finish();
        }
        return;
    case ax::kWsOpPong:
        return;
    case ax::kWsOpClose:
    {
        // Answered once with the peer's code (none when it sent none), then the connection ends.
        std::string code = payload.size() >= 2 ? payload.substr(0, 2) : std::string();
        sendControl(ax::kWsOpClose, code);
        flush();
        finish();
        return;
    }
    default:
        return;
    }
}

// Only queues the frame; the caller must flush. Client frames have to be masked, so each gets its
// own mask.
void WsClient::sendControl(uint32_t opcode, std::string_view payload)
{
    uint8_t mask[4];
    if (RAND_bytes(mask, sizeof mask) != 1)
        std::memset(mask, 0x5A, sizeof mask);
    const uint32_t flags = opcode | ax::kWsFin | ax::kWsMasked;
    std::string frame(static_cast<size_t>(ax::websocketFrameSize(flags, payload.size())), '\0');
    ax::websocketBuildFrame(frame.data(), flags, mask, payload.data(), payload.size());
    _out += frame;
}

void WsClient::failProtocol(uint16_t code, std::string_view why)
{
    log("WsClient: closing 127.0.0.1:" + std::to_string(_port) + " with " + std::to_string(code) + ": " +
        std::string(why));
    // The code goes out high byte first: 1002 is 0x03EA, sent as 0x03 0xEA.
    const char body[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    sendControl(ax::kWsOpClose, std::string_view(body, 2));
    flush();
    finish();
}

// Sends a Close frame with code 1000 only when the connection is open, and does not wait for the
// peer's answer. Without a started connection, or after its end, it does nothing.
void WsClient::closeNow()
{
    if (_state == State::Idle || _state == State::Closed)
        return;
    if (_state == State::Open)
    {
        const char body[2] = {static_cast<char>(1000 >> 8), static_cast<char>(1000 & 0xFF)};
        sendControl(ax::kWsOpClose, std::string_view(body, 2));
        flush();
    }
    finish();
}

// The state changes before the handler is called, so a closeNow from inside the Close event
// returns at once and the event is not repeated.
void WsClient::finish()
{
    if (_state == State::Closed)
        return;
    _state = State::Closed;
    if (_socket >= 0)
    {
        ::close(_socket);
        _socket = -1;
    }
    if (_handler)
        _handler(WsEvent::Close, {});
}

} // namespace vorn::wsclient
