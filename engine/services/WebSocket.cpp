/*
 * Runs the client side of a WebSocket connection: it asks for the upgrade, checks the answer, then
 * turns received bytes into events for a delegate. SocketService reports to handleNetworkEvent,
 * which feeds chunks to the HTTP parser while CONNECTING and to the frame parser once OPEN. The
 * parser callbacks collect headers, body and messages in the WebSocket's own fields, and the
 * outcome goes through queueEvent to a queue guarded by _eventsLock. The scheduler drains that
 * queue in dispatchEvents, so delegate calls are decoupled from network reads. _state decides how
 * each network event is read, and several steps set it before they close the channel because the
 * later Closed event reports according to it.
 */
#include "engine/services/WebSocket.h"

#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Utils.h"
#include "platform/socketservice/SocketService.h"
#include "platform/websocketframe/WebSocketFrame.h"

#include <fmt/format.h>
#include <llhttp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdint>
#include <future>
#include <new>

namespace ax::network
{

namespace
{

// The fixed string of RFC 6455 that both ends append to the handshake key before hashing, so it
// must match the standard byte for byte.
constexpr const char* kWebSocketGuid = "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
// The advance reservation for a message is capped; appending grows the buffer past it.
constexpr uint64_t kWebSocketReserveCap = 16777216;
// Close codes of a connection the client fails (RFC 6455 section 7.4.1).
constexpr uint16_t kWebSocketProtocolError = 1002;
// Also sent when memory for a message runs out, not only when the size limit is passed.
constexpr uint16_t kWebSocketMessageTooBig = 1009;
// 125 is the largest length that fits the 7-bit length field itself; 126 and 127 there announce a
// longer length field.
constexpr size_t kWebSocketMaxControlPayload = 125;

} // namespace

// Shared between close, which waits on the promise, and the Closed event, which fulfils it. The
// completed flag keeps a second Closed event from calling set_value again, which would throw.
struct WebSocketCloseWait
{
    std::promise<int32_t> promise;
    bool completed = false;
};

// Holds both parsers and the static callbacks they call. As a friend of WebSocket it writes the
// socket's fields directly. llhttp keeps a pointer to handshakeSettings, so the settings must live
// as long as the parser that uses them.
struct WebSocketParsers
{
    llhttp_t handshake{};
    llhttp_settings_t handshakeSettings{};
    WebSocketFrameParser frames;
    WebSocketFrameParser::Callbacks frameCallbacks;

    // The back pointers are set in resetHandshake; no parser may run before that.
    static WebSocket* of(llhttp_t* parser) { return static_cast<WebSocket*>(parser->data); }
    static WebSocket* of(WebSocketFrameParser& parser) { return static_cast<WebSocket*>(parser.user); }

    // No exception may cross llhttp's C frames: an allocation that fails ends the parse. The
    // callbacks only note why they stopped it; the line is logged once llhttp has returned.
    template <typename Step>
    static int guarded(WebSocket* ws, Step step)
    {
        try
        {
            step();
            return 0;
        }
        catch (const std::bad_alloc&)
        {
            ws->_handshakeRefusal = WebSocket::Refusal::NoMemory;
            return -1;
        }
    }
    // Header names and values share one budget.
    static int appendHeaderBytes(WebSocket* ws, std::string& to, const char* at, size_t length)
    {
        // The used count never exceeds the limit, so the subtraction cannot wrap. With 65000 bytes
        // used, 536 remain, and a piece of 600 is refused before anything is appended.
        if (length > WebSocket::kMaxHandshakeHeaderBytes - ws->_handshakeHeaderBytes)
        {
            ws->_handshakeRefusal = WebSocket::Refusal::Headers;
            return -1;
        }
        ws->_handshakeHeaderBytes += length;
        return guarded(ws, [&] { to.append(at, length); });
    }
    static int onHeaderField(llhttp_t* parser, const char* at, size_t length)
    {
        return appendHeaderBytes(of(parser), of(parser)->_headerName, at, length);
    }
    static int onHeaderFieldComplete(llhttp_t* parser)
    {
        // Lowercases ASCII letters once the name is whole, since llhttp may hand it over in
        // several pieces. handshakeAnswered looks the header up by its lowercase name, so the
        // server's spelling does not matter.
        for (char& c : of(parser)->_headerName)
        {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return 0;
    }
    static int onHeaderValue(llhttp_t* parser, const char* at, size_t length)
    {
        return appendHeaderBytes(of(parser), of(parser)->_headerValue, at, length);
    }
    static int onHeaderValueComplete(llhttp_t* parser)
    {
        WebSocket* ws = of(parser);
        return guarded(ws,
                       [ws]
                       {
                           // The multimap keeps repeated headers as separate entries.
                           ws->_handshakeHeaders.emplace(std::move(ws->_headerName),
                                                         std::move(ws->_headerValue));
                           // A moved-from string has an unspecified value, so both are cleared
                           // before the next header is appended to them.
                           ws->_headerName.clear();
                           ws->_headerValue.clear();
                       });
    }
    static int onBody(llhttp_t* parser, const char* at, size_t length)
    {
        WebSocket* ws = of(parser);
        // Bounds the sum of all body pieces, not just this one. The body serves only as detail in
        // the log line of a refused handshake.
        if (length > WebSocket::kMaxMessageBytes - ws->_handshakeBody.size())
        {
            ws->_handshakeRefusal = WebSocket::Refusal::Body;
            return -1;
        }
        return guarded(ws, [&] { ws->_handshakeBody.append(at, length); });
    }
    static int onMessageComplete(llhttp_t* parser)
    {
        WebSocket* ws = of(parser);
        // The status is stored only here, so an answer that breaks off earlier leaves it at -1 and
        // is treated as refused.
        ws->_handshakeStatus = llhttp_get_status_code(parser);
        ws->_handshakeDone = true;
        // Stop right after the answer: what follows it in the chunk is already frames.
        return HPE_PAUSED;
    }

    // Stops the parser; readFrames fails the connection for the recorded fault.
    static int refuse(WebSocket* ws, WebSocket::FrameFault fault, uint64_t figure = 0)
    {
        // The nonzero result makes the parser stop. The figure is the byte count quoted in the log
        // line and matters only for LongControl and NoMemory.
        ws->_frameFault = fault;
        ws->_frameFaultFigure = figure;
        return 1;
    }

    static int onFrameHeader(WebSocketFrameParser& parser)
    {
        WebSocket* ws = of(parser);
        std::lock_guard<std::recursive_mutex> lock(ws->_receiveLock);
        // A server never masks (RFC 6455 section 5.1), and control frames are short and whole
        // (section 5.5).
        if (parser.isMasked())
            return refuse(ws, WebSocket::FrameFault::Masked);
        const uint32_t opcode = parser.opcode();
        // Control opcodes start at close (8); the data opcodes continuation, text and binary lie
        // below it.
        if (opcode >= kWsOpClose)
        {
            if (!parser.isFinal())
                return refuse(ws, WebSocket::FrameFault::FragmentedControl);
            if (parser.payloadLength() > kWebSocketMaxControlPayload)
                return refuse(ws, WebSocket::FrameFault::LongControl, parser.payloadLength());
            // A control frame may come between the fragments of a message: it has its own
            // buffer and leaves the message alone.
            ws->_controlOpcode = opcode;
            ws->_controlBuffer.clear();
            return 0;
        }
        // A continuation keeps the opcode of the message's first frame. A text frame without the
        // final bit followed by a final continuation therefore still ends as text.
        if (opcode != kWsOpContinuation)
            ws->_opcode = opcode;
        // The states are 0 before any data frame, 1 after a header, 2 within a payload, 3 after a
        // fragment and 4 after a whole message. A message in two fragments goes 1, 2, 3, 1, 2, 4,
        // and the buffer is emptied only when a new message begins, so the second fragment appends
        // to the first.
        if (ws->_frameState == 0 || ws->_frameState == 4)
            ws->_receiveBuffer.clear();
        // Checks the announced length before any payload arrives, counting the fragments already
        // held. Since every data frame passes here, the buffer stays within the limit and the
        // subtraction cannot wrap.
        if (parser.payloadLength() > WebSocket::kMaxMessageBytes - ws->_receiveBuffer.size())
            return refuse(ws, WebSocket::FrameFault::MessageTooBig);
        // A payload of 100 bytes asks for 101; one of 200000000 bytes asks for 16777216, so a
        // header alone cannot claim the full announced size.
        const uint64_t wanted = std::min<uint64_t>(parser.payloadLength() + 1, kWebSocketReserveCap);
        try
        {
            if (ws->_receiveBuffer.capacity() < wanted)
                ws->_receiveBuffer.reserve(static_cast<size_t>(wanted));
        }
        catch (const std::bad_alloc&)
        {
            return refuse(ws, WebSocket::FrameFault::NoMemory, wanted);
        }
        ws->_frameState = 1;
        return 0;
    }

    static int onFramePayload(WebSocketFrameParser& parser, char* data, size_t length)
    {
        WebSocket* ws = of(parser);
        std::lock_guard<std::recursive_mutex> lock(ws->_receiveLock);
        if (parser.isMasked())
            websocketUnmask(data, length, parser.maskKey(), parser.payloadOffset());
        // Decided by the current frame's opcode, so a ping between two fragments leaves both
        // _receiveBuffer and _frameState as they were.
        if (parser.opcode() >= kWsOpClose)
        {
            ws->_controlBuffer.insert(ws->_controlBuffer.end(), data, data + length);
            return 0;
        }
        ws->_frameState = 2;
        try
        {
            ws->_receiveBuffer.insert(ws->_receiveBuffer.end(), data, data + length);
        }
        catch (const std::bad_alloc&)
        {
            return refuse(ws, WebSocket::FrameFault::NoMemory, ws->_receiveBuffer.size() + length);
        }
        return 0;
    }

    static int onFrameEnd(WebSocketFrameParser& parser)
    {
        WebSocket* ws = of(parser);
        std::lock_guard<std::recursive_mutex> lock(ws->_receiveLock);
        if (parser.opcode() >= kWsOpClose)
        {
            // A ping is answered with its own payload. A pong matches neither branch and is simply
            // discarded.
            if (ws->_controlOpcode == kWsOpPing)
            {
                ws->sendFrame(ws->_controlBuffer.data(), ws->_controlBuffer.size(), kWsOpPong);
            }
            else if (ws->_controlOpcode == kWsOpClose && !ws->_closeAnswered)
            {
                // Answered once, with the server's status code (none when it sent none); the
                // server then ends the connection.
                ws->_closeAnswered = true;
                ws->sendFrame(ws->_controlBuffer.data(), std::min<size_t>(ws->_controlBuffer.size(), 2),
                              kWsOpClose);
            }
            ws->_controlBuffer.clear();
            return 0;
        }
        // State 3 keeps the collected bytes for the next continuation; only a final frame goes on
        // to state 4 and hands the message over.
        ws->_frameState = 3;
        if (!parser.isFinal())
            return 0;
        ws->_frameState = 4;
        if (ws->_opcode == kWsOpText || ws->_opcode == kWsOpBinary)
        {
            const bool binary = ws->_opcode == kWsOpBinary;
            // The buffer is moved into the event, so a large message is not copied. The field then
            // gets a fresh vector, because a moved-from one has no specified content.
            ws->queueEvent(std::make_unique<WebSocket::MessageEvent>(std::move(ws->_receiveBuffer), binary));
            ws->_receiveBuffer = std::vector<char>();
        }
        return 0;
    }
};

// The socket is live from construction: its service is started and its dispatch is scheduled,
// though no connection exists until open.
WebSocket::WebSocket()
    : _destroyed(std::make_shared<std::atomic<bool>>(false)), _service(std::make_unique<SocketService>(1)),
      _parsers(std::make_unique<WebSocketParsers>())
{
    _service->setResolveTimeout(3000);
    _service->start([this](SocketEvent& event) { handleNetworkEvent(event); });
    Director* director = Director::getInstance();
    // Both are kept until the socket ends, so a socket that outlives the Director can still
    // unregister itself.
    _scheduler = director->getScheduler();
    _scheduler->retain();
    _dispatcher = director->getEventDispatcher();
    _dispatcher->retain();
    // The lambda holds its own reference to the destroyed flag, so it can test the flag without
    // touching the socket and calls close only while the socket has not been torn down.
    _resetListener = _dispatcher->addCustomEventListener(Director::EVENT_RESET,
                                                         [this, destroyed = _destroyed](EventCustom*)
                                                         {
                                                             if (!destroyed->load())
                                                                 close();
                                                         });
    _resetListener->retain();
    // An interval of 0 runs dispatchEvents on every scheduler update. Passing this as the target
    // lets closeEvents unschedule it.
    _scheduler->scheduleForever([this](float) { dispatchEvents(); }, this, 0, false, "#");
}

WebSocket::~WebSocket()
{
    // Virtual calls do not reach a derived override from a destructor, and the qualified name
    // makes that plain. If closeEvents already ran, this call does nothing.
    WebSocket::closeEvents();
}

// Puts both parsers and everything they collect back to the start, so that nothing of an earlier
// connection leaks into the next. open calls it before the channel is opened.
void WebSocket::resetHandshake()
{
    _handshakeHeaders.clear();
    _handshakeBody.clear();
    _headerName.clear();
    _headerValue.clear();
    _handshakeDone = false;
    _handshakeStatus = -1;
    _handshakeHeaderBytes = 0;
    _handshakeRefusal = Refusal::None;
    llhttp_settings_init(&_parsers->handshakeSettings);
    _parsers->handshakeSettings.on_header_field = WebSocketParsers::onHeaderField;
    _parsers->handshakeSettings.on_header_field_complete = WebSocketParsers::onHeaderFieldComplete;
    _parsers->handshakeSettings.on_header_value = WebSocketParsers::onHeaderValue;
    _parsers->handshakeSettings.on_header_value_complete = WebSocketParsers::onHeaderValueComplete;
    _parsers->handshakeSettings.on_body = WebSocketParsers::onBody;
    _parsers->handshakeSettings.on_message_complete = WebSocketParsers::onMessageComplete;
    // llhttp_init clears the parser structure, so the data pointer has to be set after it.
    llhttp_init(&_parsers->handshake, HTTP_RESPONSE, &_parsers->handshakeSettings);
    _parsers->handshake.data = this;

    // The frame callbacks take the same lock whenever they touch these fields.
    std::lock_guard<std::recursive_mutex> lock(_receiveLock);
    _frameState = 0;
    _opcode = 0;
    _receiveBuffer.clear();
    _controlOpcode = 0;
    _controlBuffer.clear();
    _closeAnswered = false;
    _framesFailed = false;
    _frameFault = FrameFault::Masked;
    _frameFaultFigure = 0;
    _parsers->frameCallbacks.onFrameHeader = WebSocketParsers::onFrameHeader;
    _parsers->frameCallbacks.onFramePayload = WebSocketParsers::onFramePayload;
    _parsers->frameCallbacks.onFrameEnd = WebSocketParsers::onFrameEnd;
    _parsers->frames.init(&_parsers->frameCallbacks, this);
}

// Starts connecting and returns at once; true means only that the attempt began, and its outcome
// arrives as an onOpen or onError event. On false no event is queued and the state is unchanged.
bool WebSocket::open(Delegate* delegate, const char* url, size_t urlLength, const char* caFile,
                     size_t caFileLength, const char* protocols, size_t protocolsLength)
{
    if (!_service)
    {
        AXLOGE("{}WebSocket::open: the socket has been torn down\n");
        return false;
    }
    if (_state.load() != State::CLOSED)
    {
        AXLOGE("{}WebSocket::open: \"{}\" while not closed\n",
               std::string(url != nullptr ? url : "", urlLength));
        return false;
    }
    _delegate = delegate;
    // The text is copied, so the caller's buffers need not outlive the call. A null pointer counts
    // as empty whatever length comes with it.
    _url.assign(url != nullptr ? url : "", url != nullptr ? urlLength : 0);
    const std::string ca(caFile != nullptr ? caFile : "", caFile != nullptr ? caFileLength : 0);
    _caPath = ca.empty() ? std::string() : FileUtils::getInstance()->fullPathForFilename(ca);
    _uri = Uri::parse(_url.data(), _url.size());
    _protocols.assign(protocols != nullptr ? protocols : "", protocols != nullptr ? protocolsLength : 0);
    resetHandshake();

    // The key (and every mask) must be unpredictable: OpenSSL's generator, not a seeded one.
    unsigned char key[16];
    if (RAND_bytes(key, sizeof(key)) != 1)
    {
        AXLOGE("{}WebSocket::open: no random bytes for the handshake key of \"{}\"\n", _url);
        return false;
    }
    _handshakeKey = utils::base64Encode(std::string_view(reinterpret_cast<const char*>(key), sizeof(key)));
    // The server must prove it read the key: the expected answer is the Base64 form of the SHA-1
    // digest of key plus GUID. It is computed now and compared in handshakeAnswered.
    const std::string keyed = _handshakeKey + kWebSocketGuid;
    _expectedAccept = utils::base64Encode(utils::digestBytes(keyed.data(), keyed.size(), "sha1", false));

    if (!_caPath.empty())
        _service->setCaFile(_caPath);
    // A close during the handshake stops the service; a later open starts it again.
    _service->start([this](SocketEvent& event) { handleNetworkEvent(event); });
    _service->setRemote(0, _uri.bareHost, _uri.port);
    // Set before the service opens the channel, because the Connected handler gives up on any
    // other state.
    _state = State::CONNECTING;
    _service->open(0, _uri.secure);
    return true;
}

// Handles each service event by kind and by the current state. Connected, Timer and Closed finish
// inside the switch; only a Packet goes on to the parsing below it.
void WebSocket::handleNetworkEvent(SocketEvent& event)
{
    switch (event.kind)
    {
    case SocketEvent::Kind::Connected:
        if (event.status != 0)
        {
            // Closed by its user before the connect ended: nothing to report.
            if (_state.load() != State::CONNECTING)
                return;
            _state = State::CLOSED;
            queueEvent(std::make_unique<ErrorEvent>(static_cast<int32_t>(ErrorCode::CONNECT_FAILED)));
            return;
        }
        // The user closed the socket while the connect was under way, so the new channel is
        // dropped without sending a request.
        if (_state.load() != State::CONNECTING)
        {
            _service->close(event.channel);
            return;
        }
        {
            std::string text;
            text.reserve(256);
            text.append("GET ").append(_uri.requestTarget).append(" HTTP/1.1\r\n");
            text.append("Host: ").append(_uri.host).append("\r\n");
            text.append("Connection: Upgrade\r\nUpgrade: websocket\r\nSec-WebSocket-Version: 13\r\n");
            text.append("Sec-WebSocket-Key: ").append(_handshakeKey).append("\r\n");
            // The header is left out altogether when no subprotocol was asked for.
            if (!_protocols.empty())
                text.append("Sec-WebSocket-Protocol: ").append(_protocols).append("\r\n");
            text.append("User-Agent: yasio-ws\r\nAccept: */*;q=0.8\r\n\r\n");
            _service->write(event.channel, std::vector<char>(text.begin(), text.end()));
        }
        // The handshake time counts from the request, so time spent resolving and connecting is
        // not charged to it.
        _service->cancelTimer(event.channel);
        _service->armTimer(event.channel, _handshakeTimeout);
        return;
    case SocketEvent::Kind::Timer:
        // Cancelled once the handshake is decided; a late expiry finds the state moved on.
        if (_state.load() != State::CONNECTING)
            return;
        queueEvent(std::make_unique<ErrorEvent>(static_cast<int32_t>(ErrorCode::HANDSHAKE_TIMEOUT)));
        // With the state already CLOSED, the Closed event that follows adds no close event, and
        // the delegate gets only the timeout error.
        _state = State::CLOSED;
        _service->close(event.channel);
        return;
    case SocketEvent::Kind::Closed:
    {
        // close tests _transport and installs its wait under this mutex, so clearing _transport
        // and looking for the wait must happen under it as well.
        std::lock_guard<std::mutex> lock(_closeWaitMutex);
        _transport = -1;
        const State state = _state.load();
        // A close event is reported only for a connection that was open or being closed. A failed
        // handshake has set CLOSED and reported its error already.
        if (state == State::OPEN || state == State::CLOSING)
        {
            _state = State::CLOSED;
            queueEvent(std::make_unique<CloseEvent>());
        }
        if (_closeWait && !_closeWait->completed)
        {
            _closeWait->completed = true;
            _closeWait->promise.set_value(event.status);
        }
        return;
    }
    case SocketEvent::Kind::Packet:
        break;
    }

    // The events of one received chunk join the queue together, so one frame delivers them.
    struct Flush
    {
        WebSocket* socket;
        ~Flush()
        {
            // Runs on every return below, including the early ones. An accepted answer followed by
            // two whole text frames in one chunk thus puts open, message, message into the queue
            // in a single step.
            std::lock_guard<std::recursive_mutex> lock(socket->_eventsLock);
            for (auto& event : socket->_chunkEvents)
                socket->_events.push_back(std::move(event));
            socket->_chunkEvents.clear();
            socket->_inChunk = false;
        }
    } flush{this};
    _inChunk = true;

    const State state = _state.load();
    if (state == State::OPEN)
    {
        // Once the connection has failed, later chunks are ignored, since the stopped parser
        // cannot find the next frame boundary.
        if (_framesFailed || event.data.empty())
            return;
        readFrames(event.data.data(), event.data.size());
        return;
    }
    if (state != State::CONNECTING || _handshakeDone)
        return;
    const char* data = event.data.data();
    size_t consumed = event.data.size();
    // HPE_OK means the answer is still incomplete; the parser keeps its place and continues with
    // the next chunk.
    const llhttp_errno_t result = llhttp_execute(&_parsers->handshake, data, event.data.size());
    if (result != HPE_OK)
    {
        // Every stop decides the handshake, be it a whole answer, a malformed one or a refusal by
        // a callback. handshakeAnswered tells them apart by the status.
        _handshakeDone = true;
        logHandshakeRefusal();
        if (result == HPE_PAUSED || result == HPE_PAUSED_UPGRADE)
        {
            const char* at = llhttp_get_error_pos(&_parsers->handshake);
            // The pause position divides answer from frames. If the answer takes 129 bytes of a
            // 150-byte chunk, consumed becomes 129 and the last 21 bytes go to readFrames.
            if (at != nullptr && at >= data && at <= data + event.data.size())
                consumed = static_cast<size_t>(at - data);
        }
    }
    if (!_handshakeDone)
        return;
    handshakeAnswered(event.channel);
    // Frames the server sent right behind its answer arrive in the same chunk.
    if (_state.load() == State::OPEN && consumed < event.data.size())
        readFrames(event.data.data() + consumed, event.data.size() - consumed);
}

// Accepts the connection only for status 101 with the exact Sec-WebSocket-Accept value. Any other
// status, including the -1 of an answer that was cut short, ends as UPGRADE_REFUSED.
void WebSocket::handshakeAnswered(int channel)
{
    ErrorCode code = ErrorCode::UPGRADE_REFUSED;
    bool accepted = false;
    if (_handshakeStatus == 101)
    {
        const auto accept = _handshakeHeaders.find("sec-websocket-accept");
        if (accept == _handshakeHeaders.end())
            code = ErrorCode::NO_ACCEPT_HEADER;
        else if (accept->second != _expectedAccept)
            code = ErrorCode::ACCEPT_MISMATCH;
        else
            accepted = true;
    }
    if (accepted)
    {
        _state = State::OPEN;
        _service->cancelTimer(channel);
        // From here on sendFrame has a channel to write to; until now _transport was -1 and sends
        // were dropped.
        _transport = channel;
        queueEvent(std::make_unique<WsOpenEvent>());
        return;
    }
    if (!_handshakeBody.empty())
        AXLOGE("{}WebSocket: handshake fail, detail: {}\n", _handshakeBody);
    // Comes before the channel is closed, so that the Closed event does not add a close event to
    // the error queued below.
    _state = State::CLOSED;
    _service->cancelTimer(channel);
    _service->close(channel);
    queueEvent(std::make_unique<ErrorEvent>(static_cast<int32_t>(code)));
}

void WebSocket::readFrames(char* data, size_t length)
{
    WebSocketFrameParser& frames = _parsers->frames;
    frames.execute(data, length);
    if (frames.error() == WebSocketFrameParser::Error::None)
        return;
    // The parser itself detects this error. Other stops come from a callback, which has left its
    // reason in _frameFault.
    if (frames.error() == WebSocketFrameParser::Error::LengthTooLarge)
    {
        failConnection(kWebSocketProtocolError, "a frame length with its top bit set");
        return;
    }
    switch (_frameFault)
    {
    case FrameFault::Masked:
        failConnection(kWebSocketProtocolError, "a masked frame");
        break;
    case FrameFault::FragmentedControl:
        failConnection(kWebSocketProtocolError, "a fragmented control frame");
        break;
    case FrameFault::LongControl:
        failConnection(kWebSocketProtocolError, fmt::format("a control frame of {} bytes, more than {}",
                                                            _frameFaultFigure, kWebSocketMaxControlPayload));
        break;
    case FrameFault::MessageTooBig:
        failConnection(kWebSocketMessageTooBig,
                       fmt::format("a message longer than {} bytes", kMaxMessageBytes));
        break;
    case FrameFault::NoMemory:
        failConnection(kWebSocketMessageTooBig,
                       fmt::format("no memory for a message of {} bytes", _frameFaultFigure));
        break;
    }
}

void WebSocket::logHandshakeRefusal()
{
    // Called after any stop of the handshake parser, a normal one included, in which case the
    // reason is None and nothing is logged.
    switch (_handshakeRefusal)
    {
    case Refusal::None:
        break;
    case Refusal::Headers:
        AXLOGW("{}WebSocket: the handshake answer from \"{}\" has more than {} bytes of headers\n", _uri.host,
               kMaxHandshakeHeaderBytes);
        break;
    case Refusal::Body:
        AXLOGW("{}WebSocket: the handshake answer from \"{}\" has a body over {} bytes\n", _uri.host,
               kMaxMessageBytes);
        break;
    case Refusal::NoMemory:
        AXLOGW("{}WebSocket: no memory for the handshake answer from \"{}\"\n", _uri.host);
        break;
    }
}

void WebSocket::failConnection(uint16_t code, const std::string& why)
{
    AXLOGW("{}WebSocket: {} from \"{}\"; closing the connection with {}\n", why, _uri.host, code);
    // The state stays OPEN, so the Closed event that follows still queues the delegate's close
    // event.
    _framesFailed = true;
    // The close frame goes out before the channel closes: the service writes in order.
    const char payload[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    sendFrame(payload, sizeof(payload), kWsOpClose);
    _service->close(0);
}

// Builds one final, masked frame and hands it to the service. Every frame gets a new random mask,
// as RFC 6455 asks of clients; without random bytes nothing is sent.
void WebSocket::sendFrame(const char* bytes, size_t length, uint32_t opcode)
{
    uint8_t mask[4];
    if (RAND_bytes(mask, sizeof(mask)) != 1)
    {
        AXLOGE("{}WebSocket: no random bytes for a frame mask; {} bytes not sent\n", length);
        return;
    }
    const uint32_t flags = opcode | kWsFin | kWsMasked;
    std::vector<char> frame(static_cast<size_t>(websocketFrameSize(flags, length)));
    websocketBuildFrame(frame.data(), flags, mask, bytes, length);
    // Read once into a local, because the Closed event can set it to -1 between the test and the
    // write.
    const int transport = _transport.load();
    if (transport >= 0 && _service)
        _service->write(transport, std::move(frame));
}

void WebSocket::sendText(const char* bytes, size_t length)
{
    // Text is dropped silently when it is empty or when no connection is established; the caller
    // gets no error.
    if (_transport.load() >= 0 && length != 0)
        sendFrame(bytes, length, kWsOpText);
}

void WebSocket::sendBinary(const char* bytes, size_t length)
{
    if (_transport.load() >= 0 && length != 0)
        sendFrame(bytes, length, kWsOpBinary);
}

void WebSocket::requestClose()
{
    const State state = _state.load();
    if (state == State::CLOSING || state == State::CLOSED || !_service)
        return;
    // A connected channel ends through its Closed event, which sets CLOSED and queues the close
    // event. Without one the state goes to CLOSED at once, and a connect that completes later
    // finds it changed and is dropped.
    if (_service->isConnected(0))
    {
        _state = State::CLOSING;
        _service->cancelTimer(0);
        _service->close(0);
    }
    else
    {
        _state = State::CLOSED;
    }
}

// Blocks until the Closed event of an open connection has been handled. It must not run on the
// thread that handles network events, because that thread fulfils the promise it waits for. If
// requestClose has already set CLOSING, it returns without waiting.
void WebSocket::close()
{
    const State state = _state.load();
    if (state == State::CLOSING || state == State::CLOSED || !_service)
        return;
    if (!_service->isConnected(0))
    {
        _state = State::CLOSED;
        return;
    }
    _state = State::CLOSING;
    _service->cancelTimer(0);
    std::shared_ptr<WebSocketCloseWait> wait;
    {
        // If the Closed event got here first, _transport is already -1, no wait is installed, and
        // the call takes the path that stops the service instead of waiting forever.
        std::lock_guard<std::mutex> lock(_closeWaitMutex);
        // The wait exists before the close is asked for, so the close event always finds it.
        if (_transport.load() >= 0)
        {
            wait = std::make_shared<WebSocketCloseWait>();
            _closeWait = wait;
        }
    }
    if (wait)
    {
        std::future<int32_t> done = wait->promise.get_future();
        _service->close(0);
        done.wait();
        std::lock_guard<std::mutex> lock(_closeWaitMutex);
        _closeWait.reset();
        return;
    }
    // The handshake is still running: stopping the service ends it without an event.
    _service->stop();
    _state = State::CLOSED;
    AXLOGW("{}WebSocket::close: connection not ready!\n");
}

// Tears the socket down for good: the service is gone afterwards, so open returns false. The first
// call returns true and later ones return false without doing anything.
bool WebSocket::closeEvents()
{
    if (_destroyed->load())
        return false;
    if (_resetListener != nullptr)
    {
        _dispatcher->removeEventListener(_resetListener);
        _resetListener->release();
        _resetListener = nullptr;
    }
    _destroyed->store(true);
    if (_service)
    {
        // The service is stopped before the queue is emptied below, since its events are what
        // fills it.
        _service->stop();
        _service.reset();
    }
    _transport = -1;
    if (_scheduler != nullptr)
    {
        _scheduler->unscheduleAllForTarget(this);
        _scheduler->release();
        _scheduler = nullptr;
    }
    if (_dispatcher != nullptr)
    {
        _dispatcher->release();
        _dispatcher = nullptr;
    }
    std::lock_guard<std::recursive_mutex> lock(_eventsLock);
    // Events not yet delivered are discarded, so their callbacks do not happen.
    _events.clear();
    return true;
}

void WebSocket::queueEvent(std::unique_ptr<Event> event)
{
    // Within a chunk the events wait in _chunkEvents without taking the lock; Flush moves them
    // over in the same order.
    if (_inChunk)
    {
        _chunkEvents.push_back(std::move(event));
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(_eventsLock);
    _events.push_back(std::move(event));
}

void WebSocket::dispatchEvents()
{
    // Without a delegate the events stay queued rather than being lost.
    if (_delegate == nullptr)
        return;
    // Held across the callbacks. A callback that calls close would wait for the Closed event,
    // whose handler needs this lock to queue its event before it fulfils the promise, so neither
    // side could go on.
    std::lock_guard<std::recursive_mutex> lock(_eventsLock);
    while (!_events.empty())
    {
        // The local owns the event during its callback and frees it afterwards, which is why
        // message bytes do not outlive onMessage.
        std::unique_ptr<Event> event = std::move(_events.front());
        _events.pop_front();
        switch (event->type)
        {
        case Event::OPEN:
            _delegate->onOpen(this);
            break;
        case Event::ERROR:
            _delegate->onError(this, static_cast<ErrorCode>(static_cast<ErrorEvent*>(event.get())->code));
            break;
        case Event::CLOSE:
            _delegate->onClose(this);
            break;
        case Event::MESSAGE:
        {
            auto* message = static_cast<MessageEvent*>(event.get());
            Data data;
            data.bytes = message->data.data();
            // A message is limited to 268435456 bytes, which fits a signed 32-bit length.
            data.length = static_cast<int32_t>(message->data.size());
            data.isBinary = message->isBinary;
            _delegate->onMessage(this, data);
            break;
        }
        }
    }
}

} // namespace ax::network
