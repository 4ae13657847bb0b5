/*
 * Drives one TCP connection through the states idle, connecting, connected and closing. Connect,
 * or the first successful probe of ConnectHosts, leaves a request in the shared HostRace; Step, on
 * the worker, picks it up, follows the connect, then reads, writes and watches for a dead peer.
 * Outgoing frames wait in _sendQueue and incoming messages and status changes in _eventQueue,
 * which DispatchEvents hands to the callbacks. The blocks of both queues come from _pool, and
 * whoever takes a record off a queue frees its block. Where the list lock is needed, it is taken
 * before the race, event and send locks.
 */
#include "game/net/VKSocketTCP.h"

#include "engine/base/FileLogger.h"
#include "engine/base/Log.h"
#include "engine/base/StringUtils.h"
#include "game/net/SocketError.h"
#include "game/net/VKSocketEx.h"
#include "game/shell/Md5.h"

#include <fmt/format.h>

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>
#include <thread>

namespace
{

constexpr int32_t kTcpStatusBlockSize = 132;
constexpr uint16_t kTcpKindHeartbeat = 1;
constexpr uint16_t kTcpKindData = 3;
constexpr int32_t kTcpReadChunk = 8192;

// Shared by all connections and copied by requestConnect, so a change takes effect at a
// connection's next connect. The two keys have no default, and a connect without them is refused.
struct TcpConnectSettings
{
    std::mutex mutex;
    std::optional<uint16_t> sender;
    std::optional<uint16_t> keyConstant;
    int64_t maxQueuedMessages = VKSocketTCP::kDefaultEventQueueMessages;
    int64_t maxQueuedMessageBytes = VKSocketTCP::kDefaultEventQueueBytes;
    int64_t maxQueuedSendBytes = VKSocketTCP::kDefaultSendQueueBytes;
};

TcpConnectSettings& tcpConnectSettings()
{
    static TcpConnectSettings keys;
    return keys;
}

int64_t tcpSystemSeconds()
{
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::atomic<VKSocketTCP::SecondsClock> tcpSecondsClock{&tcpSystemSeconds};

int64_t tcpNow()
{
    return tcpSecondsClock.load()();
}

std::mutex tcpProbeHooksMutex;
VKSocketTCP::ProbeHooks tcpProbeHooks;

VKSocketTCP::ProbeHooks currentProbeHooks()
{
    // Returns a copy, so the hooks run without this lock and a probe keeps the set it began with.
    std::lock_guard lock(tcpProbeHooksMutex);
    return tcpProbeHooks;
}

// A key is the MD5 digest of the 16-bit value A followed by the key constant, both
// little-endian.
std::array<uint8_t, 16> tcpDeriveKey(uint16_t value, uint16_t keyConstant)
{
    // A value of 0x1234 with a constant of 0x5678 is hashed as the bytes 34 12 78 56.
    const uint8_t input[4] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(keyConstant & 0xFF),
                              static_cast<uint8_t>(keyConstant >> 8)};
    Md5 md5;
    md5.reset();
    md5.update(input, sizeof(input));
    return md5.digest();
}

void tcpMask(uint8_t* body, size_t length, const std::array<uint8_t, 16>& key)
{
    // The 16 key bytes repeat, so byte 17 is mixed with key byte 1. Applying the same key twice
    // restores the body, which is why sending and receiving share this function.
    for (size_t i = 0; i < length; ++i)
        body[i] ^= key[i & 15];
}

uint16_t tcpRead16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t tcpRead32(const uint8_t* p)
{
    // Each byte is widened to unsigned before its shift; a high last byte shifted by 24 as a
    // signed int would run into the sign bit.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void tcpWrite16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value & 0xFF);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void tcpWrite32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// Lays out the 16 bytes that precede a body: magic at 0, length at 4, kind at 8, param at 10, head
// length at 12, zero at 14. The length counts the body without these 16 bytes.
void tcpWriteHeader(uint8_t* p, uint32_t length, uint16_t kind, uint16_t param, uint16_t headLength)
{
    tcpWrite32(p, VKSocketTCP::kMagic);
    tcpWrite32(p + 4, length);
    tcpWrite16(p + 8, kind);
    tcpWrite16(p + 10, param);
    tcpWrite16(p + 12, headLength);
    tcpWrite16(p + 14, 0);
}

void tcpFileInfo(const std::string& text)
{
    if (ax::FileLogger* logger = ax::FileLogger::getInstance())
        logger->writeInfo(text);
}

} // namespace

VKSocketTCP::VKSocketTCP(IVKSocketList& list) : _list(list)
{
    _pool.Init();
    const int64_t now = tcpNow();
    _lastSend = now;
    _lastRecv = now;
    // Registration comes last, because the worker may step the connection as soon as it is in the
    // list.
    _list.AddSocket(this);
}

VKSocketTCP::~VKSocketTCP()
{
    // The pool frees every block of both queues with itself.
    _socket.Close();
}

void VKSocketTCP::SetProtocolKeys(std::optional<uint16_t> sender, std::optional<uint16_t> keyConstant)
{
    TcpConnectSettings& keys = tcpConnectSettings();
    std::lock_guard lock(keys.mutex);
    keys.sender = sender;
    keys.keyConstant = keyConstant;
}

void VKSocketTCP::SetEventQueueBounds(int64_t messages, int64_t bytes)
{
    TcpConnectSettings& keys = tcpConnectSettings();
    std::lock_guard lock(keys.mutex);
    // Each bound falls back on its own, so a caller can pass 0 for the one it does not want to
    // change from the default.
    keys.maxQueuedMessages = messages > 0 ? messages : kDefaultEventQueueMessages;
    keys.maxQueuedMessageBytes = bytes > 0 ? bytes : kDefaultEventQueueBytes;
}

void VKSocketTCP::SetSendQueueBound(int64_t bytes)
{
    TcpConnectSettings& keys = tcpConnectSettings();
    std::lock_guard lock(keys.mutex);
    keys.maxQueuedSendBytes = bytes > 0 ? bytes : kDefaultSendQueueBytes;
}

void VKSocketTCP::SetSecondsClock(SecondsClock clock)
{
    tcpSecondsClock.store(clock != nullptr ? clock : &tcpSystemSeconds);
}

void VKSocketTCP::SetProbeHooks(ProbeHooks hooks)
{
    std::lock_guard lock(tcpProbeHooksMutex);
    tcpProbeHooks = std::move(hooks);
}

// The common path of Connect and ConnectHosts; null candidates mean that host is used directly.
// True says that the attempt was accepted, while its outcome arrives later as an event.
bool VKSocketTCP::requestConnect(const std::string& host, const std::vector<std::string>* candidates,
                                 uint16_t port, const char* operation)
{
    std::optional<uint16_t> sender, keyConstant;
    int64_t maxMessages = 0, maxMessageBytes = 0, maxSendBytes = 0;
    {
        TcpConnectSettings& keys = tcpConnectSettings();
        std::lock_guard lock(keys.mutex);
        sender = keys.sender;
        keyConstant = keys.keyConstant;
        maxMessages = keys.maxQueuedMessages;
        maxMessageBytes = keys.maxQueuedMessageBytes;
        maxSendBytes = keys.maxQueuedSendBytes;
    }
    // Checked before anything is touched, so a refused connect leaves the connection as it was.
    if (!sender || !keyConstant)
    {
        AXLOGW("{}VKSocketTCP::{}: no protocol keys (\"{}\" is not set in the settings file); the connect to "
               "port {} is refused\n",
               operation, !sender ? "net_sender_value" : "net_key_constant", port);
        return false;
    }
    std::lock_guard listLock(_list.SocketListLock());
    {
        std::lock_guard raceLock(_race->hostLock);
        const int32_t state = _state.load();
        // A probe race without a winner passes this test: a new call replaces it, and the raised
        // generation makes the old probes' results void.
        if (_race->connectRequested || state == kConnStateConnecting || state == kConnStateConnected)
            return false;
    }
    // Must precede the assignments below, since it clears the port and the candidate list.
    Reset();
    _senderValue = *sender;
    _keyConstant = *keyConstant;
    _port = port;
    {
        std::lock_guard lock(_eventMutex);
        _maxQueuedMessages = maxMessages;
        _maxQueuedMessageBytes = maxMessageBytes;
    }
    {
        std::lock_guard lock(_sendMutex);
        _maxQueuedSendBytes = maxSendBytes;
    }
    std::lock_guard raceLock(_race->hostLock);
    ++_race->generation;
    if (candidates == nullptr)
    {
        _race->host = host;
        _race->connectRequested = true;
        _list.WakeWorker();
        return true;
    }
    _candidateHosts = *candidates;
    // An empty host marks the race as open; the first probe to succeed fills it in.
    _race->host.clear();
    size_t skipped = 0;
    std::string reason;
    for (const std::string& candidate : _candidateHosts)
    {
        try
        {
            // The thread gets its own copies and a share of the race, not the connection, so a
            // probe that outlives the connection touches no freed memory.
            std::thread(&VKSocketTCP::runProbe, _race, _race->generation, candidate, port).detach();
        }
        catch (const std::system_error& error)
        {
            ++skipped;
            reason = error.what();
        }
    }
    if (skipped > 0)
        AXLOGW("{}VKSocketTCP::ConnectHosts: can't start {} of {} probes ({}); those hosts are skipped\n",
               skipped, _candidateHosts.size(), reason);
    return true;
}

bool VKSocketTCP::Connect(const std::string& host, uint16_t port)
{
    return requestConnect(host, nullptr, port, "Connect");
}

bool VKSocketTCP::ConnectHosts(const std::vector<std::string>& hosts, uint16_t port)
{
    return requestConnect({}, &hosts, port, "ConnectHosts");
}

void VKSocketTCP::runProbe(std::shared_ptr<HostRace> race, uint64_t generation, std::string candidate,
                           uint16_t port)
{
    try
    {
        // An exception leaving a detached thread would end the process, so running out of memory
        // is caught here.
        probeCandidate(race, generation, candidate, port);
    }
    catch (const std::bad_alloc&)
    {
        // The probe only ends sooner: nothing is changed for the race.
    }
}

// Tests whether a candidate accepts a connection and, if it is first, names it as the host. The
// test socket is closed either way; the worker then opens the real connection to the winner in
// Step.
void VKSocketTCP::probeCandidate(const std::shared_ptr<HostRace>& race, uint64_t generation,
                                 const std::string& candidate, uint16_t port)
{
    const ProbeHooks hooks = currentProbeHooks();
    if (hooks.beforeConnect)
        hooks.beforeConnect(candidate);
    bool stillOpen;
    {
        std::lock_guard lock(race->hostLock);
        // Saves a pointless connect when another host has won or a newer attempt runs: a probe of
        // generation 4 stops here once the race is at 5.
        stillOpen = race->generation == generation && race->host.empty();
    }
    if (stillOpen)
    {
        VKSocketEx probe;
        if (probe.Connect(candidate, port))
        {
            std::lock_guard lock(race->hostLock);
            // The test is repeated because the connect ran without the lock, and another probe may
            // have won or a new attempt begun in the meantime.
            if (race->generation == generation && race->host.empty() && !race->connectRequested)
            {
                race->host = candidate;
                race->connectRequested = true;
            }
        }
        probe.Close();
    }
    if (hooks.afterProbe)
        hooks.afterProbe(candidate);
}

void VKSocketTCP::SetPublicIP(uint32_t value)
{
    _publicIP = value;
}

void VKSocketTCP::SetSocketID(uint32_t value)
{
    _socketID = value;
}

int VKSocketTCP::SetDetectHeartTime(int seconds)
{
    // 2 becomes 5 and 600 becomes 300; the return value is 5 whatever was passed.
    _heartbeatInterval = std::clamp(seconds, 5, 300);
    return 5;
}

int64_t VKSocketTCP::GetNetStatus()
{
    return _netStatus;
}

bool VKSocketTCP::IsConnected()
{
    return _state.load() == kConnStateConnected;
}

// Closes on the calling thread without passing through the closing state. On return the shutdown
// event has been delivered, and the messages queued ahead of it too. A connection that is not
// connected gives -1 and is left alone.
int VKSocketTCP::ClientClose()
{
    std::lock_guard listLock(_list.SocketListLock());
    if (_state.load() != kConnStateConnected)
        return -1;
    _closeReason = 13;
    // Set before the callbacks run, so a message refused during the loop below finds no live
    // connection to close again.
    _state = kConnStateIdle;
    _socket.Close();
    freeSendQueue();
    queueStatusEvent(5, 13);
    // One DispatchEvents takes a limited batch, so it is repeated until the queue is empty. The
    // event lock is released before each round, as the callbacks may queue or close.
    for (;;)
    {
        {
            std::lock_guard lock(_eventMutex);
            if (_eventQueue.empty())
                break;
        }
        DispatchEvents(0.0f);
    }
    return 0;
}

// The parameter key of the older message scheme: a and c shifted by amounts that b
// selects, c masked to its low byte, mixed with d.
bool VKSocketTCP::SetClientParam(uint16_t a, uint16_t b, uint16_t c, uint16_t d)
{
    _clientParams = {a, b, c, d};
    // With a = 1, b = 10, c = 0x1FF and d = 0x0F, the shifts are 2 and 1: left is 4, right is
    // 0xFF, and 0xFF mixed with 0x0F gives 0xF0.
    const uint32_t left = static_cast<uint32_t>(a) << (b & 7);
    const uint32_t right = (static_cast<uint32_t>(c) >> ((b >> 3) & 7)) & 0xFF;
    _paramKey = static_cast<uint16_t>((left | right) ^ d);
    return true;
}

// The older scheme's per-value key: the value shifted, plus the parameter key, mixed with
// the value again.
uint16_t VKSocketTCP::GetSecretKey(uint16_t value)
{
    // With a parameter key of 0xF0 the value 2 gives 16 + 240 = 256, mixed with 2 to 258. The sum
    // is made in 32 bits and cut to 16.
    return static_cast<uint16_t>(((static_cast<uint32_t>(value) << 3) + _paramKey) ^ value);
}

bool VKSocketTCP::SendFirstMessageString()
{
    return false;
}

bool VKSocketTCP::SendVerifyMessageString(int)
{
    return false;
}

bool VKSocketTCP::SendHardCodeString()
{
    return false;
}

bool VKSocketTCP::SendGameServerFirstMessage(const std::string&, const std::string&, int)
{
    return false;
}

bool VKSocketTCP::SendDataString(const void*, const void*, int32_t)
{
    return true;
}

bool VKSocketTCP::SendDataString(const void* header)
{
    return IsConnected() && SendDataString(header, nullptr, 0);
}

bool VKSocketTCP::SendGameData(int32_t, const void*, const void*, int32_t)
{
    return true;
}

bool VKSocketTCP::SendGameData(int32_t ident, const void* header)
{
    if (!IsConnected())
        return false;
    SendGameData(ident, header, nullptr, 0);
    return true;
}

// Builds one data frame from a head directly followed by its body, masks both and queues the
// frame. False means nothing was queued: not connected, null bytes, no head, too long or no room.
bool VKSocketTCP::SendGameDataPb(const void* bytes, uint16_t headLength, uint16_t bodyLength)
{
    if (!IsConnected())
        return false;
    const int32_t total = int32_t{headLength} + bodyLength;
    if (total > kMaxFrameBody || bytes == nullptr || headLength == 0)
        return false;
    // Asked before the allocation, so a refused frame costs no block. The 16 bytes of the frame
    // header count towards the bound.
    if (!sendFits(total + 16, "SendGameDataPb"))
        return false;
    auto* frame = static_cast<uint8_t*>(_pool.Alloc(total + 16));
    tcpWriteHeader(frame, static_cast<uint32_t>(total), kTcpKindData, _senderValue, headLength);
    std::memcpy(frame + 16, bytes, static_cast<size_t>(total));
    // The key comes with the first data frame, whatever control frames were echoed before
    // it: otherwise an early echo would leave every body of the connection unmasked.
    if (!_sendKeyReady)
    {
        _sendKey = tcpDeriveKey(_senderValue, _keyConstant);
        _sendKeyReady = true;
    }
    // The header stays readable, as its param holds the value the key is derived from. After
    // queueFrame the block belongs to the queue.
    tcpMask(frame + 16, static_cast<size_t>(total), _sendKey);
    queueFrame(frame, total + 16);
    return true;
}

// Queues the bytes as they are, without adding a header or masking, so the caller supplies a
// complete frame; heartbeats and echoes go this way.
bool VKSocketTCP::SendRawFrame(const void* bytes, int32_t length)
{
    if (length <= 0 || length > kMaxFrameBody || bytes == nullptr || !IsConnected())
        return false;
    if (!sendFits(length, "SendRawFrame"))
        return false;
    void* block = _pool.Alloc(length);
    std::memcpy(block, bytes, static_cast<size_t>(length));
    queueFrame(block, length);
    return true;
}

bool VKSocketTCP::sendFits(int32_t length, const char* operation)
{
    std::lock_guard lock(_sendMutex);
    // The bound is on the frames waiting: one always fits an empty queue, so that a bound set
    // below the largest frame refuses a backlog and not every such message for good.
    if (_queuedSendBytes == 0 || _queuedSendBytes + length <= _maxQueuedSendBytes)
        return true;
    // The first refusal notes the time, the backlog and the bytes sent so far for
    // sendQueueStalled. Later ones leave these values alone, or the stall would seem to begin anew
    // with each attempt.
    if (!_sendQueueFull)
    {
        AXLOGW("{}VKSocketTCP::{}: {} bytes of frames wait to be sent and a frame of {} would pass the bound "
               "of {}; the send fails\n",
               operation, _queuedSendBytes, length, _maxQueuedSendBytes);
        _sendQueueFull = true;
        _sendFullSince = tcpNow();
        _sendFullBacklog = _queuedSendBytes;
        _sendFullSentBefore = _sendBytes.load();
    }
    return false;
}

// Tells stepConnected that the peer has stopped taking data. It can be true only after sendFits
// has refused a frame.
bool VKSocketTCP::sendQueueStalled()
{
    std::lock_guard lock(_sendMutex);
    if (!_sendQueueFull)
        return false;
    // The backlog of that moment has gone out: with 900 bytes waiting and 5000 sent at the
    // refusal, the mark is lifted once 5900 are sent.
    if (_sendBytes.load() - _sendFullSentBefore >= _sendFullBacklog)
    {
        _sendQueueFull = false;
        return false;
    }
    // The peer's pace, not the client's: a backlog that the link drains slower than the script
    // fills it is a live peer as long as the socket keeps taking frames.
    const int64_t idle = tcpNow() - std::max(_sendFullSince, _sendTakenAt);
    if (idle < kSendQueueFullSeconds)
        return false;
    AXLOGW("{}VKSocketTCP: {} bytes of frames wait to be sent with the queue full and the socket has taken "
           "no frame for {} s; the peer is taken as dead\n",
           _queuedSendBytes, idle);
    return true;
}

void VKSocketTCP::queueFrame(void* block, int32_t length)
{
    bool first;
    {
        std::lock_guard lock(_sendMutex);
        // Read before the push, which would make the queue non-empty in every case.
        first = _sendQueue.empty();
        _sendQueue.push_back(NetRecord{3, length, 0, 0, {}, block});
        _queuedSendBytes += length;
    }
    // A count above zero also switches on the heartbeat in stepConnected and the unmasking in
    // cutFrames.
    ++_sendCount;
    _lastSend = tcpNow();
    // A queue that already held frames has the worker waiting for room on the socket.
    if (first)
        _list.WakeWorker();
}

void VKSocketTCP::queueEcho(const uint8_t* frame)
{
    // One frame leaves per step while one read brings hundreds of control frames: past the
    // bound, echoes are dropped so that a flooding server cannot grow the queue for ever.
    {
        std::lock_guard lock(_sendMutex);
        if (_queuedSendBytes + 16 > kMaxQueuedEchoBytes)
        {
            if (!_echoDropLogged)
                AXLOGW("{}VKSocketTCP::ParseReceived: {} bytes of frames wait to be sent; control frames are "
                       "not "
                       "echoed while that many wait\n",
                       _queuedSendBytes);
            _echoDropLogged = true; // once a connection
            return;
        }
    }
    SendRawFrame(frame, 16);
}

// Appends the bytes to what an earlier read left over and cuts off whole frames. False makes
// ReadSocket close the connection with reason 4.
bool VKSocketTCP::ParseReceived(const uint8_t* bytes, int32_t count)
{
    try
    {
        _recvBytes += count;
        if (!_receiveBuffer.append(bytes, count))
            return false;
        // Frames are cut at a moving offset and the buffer is moved once at the end, not
        // once a frame.
        int32_t cut = 0;
        const bool result = cutFrames(cut);
        if (cut > 0)
            _receiveBuffer.consume(cut);
        return result;
    }
    catch (const std::bad_alloc&)
    {
        AXLOGW("{}VKSocketTCP::ParseReceived: out of memory for {} received bytes; protocol error\n", count);
        return false;
    }
}

// Advances cut past each complete frame and returns true when the rest is too short. With 50 bytes
// buffered, a frame of 16 + 10 moves cut to 26; if the next header claims 20 bytes, just 8 have
// arrived, and it stays for the next read.
bool VKSocketTCP::cutFrames(int32_t& cut)
{
    for (;;)
    {
        const int32_t buffered = _receiveBuffer.length - cut;
        if (buffered < 16)
            return true;
        const uint8_t* head = _receiveBuffer.data() + cut;
        if (tcpRead32(head) != kMagic)
        {
            // The received bytes need not contain a zero, so the search stops at the end of the
            // buffer and the text then runs to that end.
            const auto* end =
                static_cast<const uint8_t*>(std::memchr(head, 0, static_cast<size_t>(buffered)));
            const std::string text(reinterpret_cast<const char*>(head), end != nullptr
                                                                            ? static_cast<size_t>(end - head)
                                                                            : static_cast<size_t>(buffered));
            tcpFileInfo(ax::StringUtils::format("error error error error old proto=%s", text.c_str()));
            tcpFileInfo("package verison error");
            return false;
        }
        const GameFrameHeader header{tcpRead32(head),      tcpRead32(head + 4),  tcpRead16(head + 8),
                                     tcpRead16(head + 10), tcpRead16(head + 12), tcpRead16(head + 14)};
        // A length no pool block can hold is refused before any body is awaited, so a bad
        // header cannot grow the buffer.
        if (header.length > static_cast<uint32_t>(MemoryPool::kMaxPayload))
        {
            AXLOGW(
                "{}VKSocketTCP::ParseReceived: a frame header claims {} body bytes, more than {}; protocol "
                "error\n",
                header.length, MemoryPool::kMaxPayload);
            return false;
        }
        // Keeps the body length computed below, length minus headLength, from going negative. A
        // frame without a body may carry any head length.
        if (header.length > 0 && header.headLength > header.length)
        {
            AXLOGW("{}VKSocketTCP::ParseReceived: a frame's head of {} bytes is longer than its body of {}; "
                   "protocol error\n",
                   header.headLength, header.length);
            return false;
        }
        const int32_t length = static_cast<int32_t>(header.length);
        if (buffered - 16 < length)
            return true;
        // The first data frame fixes the key for the whole connection; the param of later ones is
        // not used for it.
        if (!_recvKeyReady && header.kind == kTcpKindData)
        {
            _recvKey = tcpDeriveKey(header.param, _keyConstant);
            _recvKeyReady = true;
        }
        if (length > 0)
        {
            if (!messageFits(length))
                return false;
            auto* block = static_cast<uint8_t*>(_pool.Alloc(length));
            // The record carries a copy of the header and owns the block, because the receive
            // buffer is moved on once parsing ends.
            NetRecord record{4, length, header.headLength, length - header.headLength, {}, block};
            std::memcpy(record.header, head, 16);
            std::memcpy(block, head + 16, static_cast<size_t>(length));
            // Bodies of other kinds, and data that arrives before the client has queued any frame,
            // are passed on as received.
            if (header.kind == kTcpKindData && _sendCount.load() > 0 && _recvKeyReady)
                tcpMask(block, static_cast<size_t>(length), _recvKey);
            queueEvent(record);
        }
        else if (header.param == 5 || header.param == 6)
        {
            queueEcho(head);
        }
        cut += 16 + length;
        ++_recvCount;
        // Any complete frame counts as an answer to the heartbeat, whatever its kind.
        _heartbeatPending = false;
        _lastRecv = tcpNow();
    }
}

// Scripts read five messages a frame; a server that keeps sending faster would grow the
// queue, and the discard when the connection ends, without limit.
bool VKSocketTCP::messageFits(int32_t length)
{
    std::lock_guard lock(_eventMutex);
    // Counts the size of the pool block, which is the memory really held, and not the shorter
    // message. DispatchEvents subtracts the same figure, so the two must stay alike.
    const int64_t blockSize = MemoryPool::FindSizeClass(length).blockSize;
    if (_queuedMessages >= _maxQueuedMessages)
    {
        AXLOGW("{}VKSocketTCP::ParseReceived: {} messages wait for the scripts, the bound of a connection's "
               "queue; protocol error\n",
               _queuedMessages);
        return false;
    }
    if (_queuedMessageBytes + blockSize > _maxQueuedMessageBytes)
    {
        AXLOGW("{}VKSocketTCP::ParseReceived: {} bytes of messages wait for the scripts, and a message of {} "
               "bytes would pass the bound of {} bytes a connection queues; protocol error\n",
               _queuedMessageBytes, length, _maxQueuedMessageBytes);
        return false;
    }
    return true;
}

void VKSocketTCP::queueEvent(const NetRecord& record)
{
    std::lock_guard lock(_eventMutex);
    _eventQueue.push_back(record);
    // Connect and status events stay out of the counts, so a queue full of messages cannot keep a
    // shutdown from being reported.
    if (record.kind == 4)
    {
        ++_queuedMessages;
        _queuedMessageBytes += MemoryPool::FindSizeClass(record.length).blockSize;
    }
}

void VKSocketTCP::queueStatusEvent(int32_t kind, int32_t code)
{
    // The code fills the first four bytes of a zeroed block, where DispatchEvents reads it back.
    auto* block = static_cast<uint8_t*>(_pool.Alloc(kTcpStatusBlockSize));
    std::memset(block, 0, kTcpStatusBlockSize);
    std::memcpy(block, &code, sizeof(code));
    queueEvent(NetRecord{kind, kTcpStatusBlockSize, 0, 0, {}, block});
}

void VKSocketTCP::freeSendQueue()
{
    std::lock_guard lock(_sendMutex);
    for (const NetRecord& record : _sendQueue)
        _pool.Free(record.block);
    _sendQueue.clear();
    // The offset belongs to the frame just freed; left as it was, it would skip the beginning of
    // the next one.
    _sendOffset = 0;
    _queuedSendBytes = 0;
    _sendQueueFull = false;
}

// Returns counters, keys, timers and buffer to those of a fresh connection, but keeps queued
// frames and undelivered events. The list lock is recursive, so requestConnect can call this while
// holding it.
void VKSocketTCP::Reset()
{
    std::lock_guard listLock(_list.SocketListLock());
    _sendCount = 0;
    _recvCount = 0;
    _clientParams = {};
    _paramKey = 0;
    _netStatus = 0;
    _receiveBuffer.clear();
    _sendBytes = 0;
    {
        std::lock_guard lock(_sendMutex);
        _sendQueueFull = false;
    }
    _recvBytes = 0;
    _sendKeyReady = false;
    _recvKeyReady = false;
    _connectElapsed = 0.0f;
    _heartbeatPending = false;
    _heartbeatElapsed = 0.0f;
    _candidateHosts.clear();
    _port = 0;
    _closeReason = 0;
    _state = kConnStateIdle;
    {
        std::lock_guard raceLock(_race->hostLock);
        // Withdraws a request the worker has not yet picked up.
        _race->connectRequested = false;
    }
    {
        // A frame partly written to the old socket goes out whole on the next one.
        std::lock_guard lock(_sendMutex);
        _sendOffset = 0;
        _echoDropLogged = false;
    }
    // The heartbeat and stall times start from now, or the silence before this connect would count
    // against the new connection.
    const int64_t now = tcpNow();
    _lastSend = now;
    _lastRecv = now;
    {
        std::lock_guard lock(_sendMutex);
        _sendTakenAt = now;
    }
}

// Tells waitForWork what to poll. False asks for a pass at once; true with a descriptor of -1
// leaves the connection to the timed pass.
bool VKSocketTCP::WaitDescriptor(int& fd, short& events)
{
    fd = -1;
    events = 0;
    {
        std::lock_guard raceLock(_race->hostLock);
        if (_race->connectRequested)
            return false;
    }
    switch (_state.load())
    {
    case kConnStateClosing:
        return false;
    case kConnStateConnected:
    {
        fd = _socket.Handle();
        {
            // Bytes that arrive while the scripts still have events to take wait for the
            // timed pass, as before: reading sooner would only fill the queue sooner.
            std::lock_guard lock(_eventMutex);
            if (_eventQueue.empty())
                events = POLLIN;
        }
        std::lock_guard lock(_sendMutex);
        // Room to write is asked for only while frames wait: an idle socket is nearly always
        // writable, and the worker would spin.
        if (!_sendQueue.empty())
            events |= POLLOUT;
        return true;
    }
    default:
        // A connect in progress is polled on the timer: a refused one stays ready for
        // ever while PollConnect still says pending.
        return true;
    }
}

void VKSocketTCP::Step(float dt)
{
    bool requested = false;
    std::string host;
    {
        std::lock_guard raceLock(_race->hostLock);
        if (_race->connectRequested)
        {
            // Taken and cleared under the lock, so one request causes one connect; the connect
            // itself runs after the lock is released.
            _race->connectRequested = false;
            requested = true;
            host = _race->host;
        }
    }
    if (requested)
    {
        if (_socket.Connect(host, _port))
        {
            _state = kConnStateConnecting;
            // The outcome is first polled in the next step.
            return;
        }
        ax::logFileInfo(fmt::format("Connect = false code = {}", _socket.LastError()));
        // The attempt ends as a connect-failed event with code 2, and the idle state gives the
        // switch below nothing to do.
        _state = kConnStateIdle;
        queueStatusEvent(2, 2);
    }
    switch (_state.load())
    {
    case kConnStateConnected:
        stepConnected(dt);
        break;
    case kConnStateConnecting:
        stepConnecting(dt);
        break;
    case kConnStateClosing:
        stepClosing();
        break;
    default:
        break;
    }
}

// Checks for a dead peer first, then reads one chunk and writes at most one frame. Each early
// return leaves the closing to the next step.
void VKSocketTCP::stepConnected(float dt)
{
    if (sendQueueStalled())
    {
        _state = kConnStateClosing;
        _closeReason = 7;
        return;
    }
    if (_sendCount.load() > 0)
    {
        if (_heartbeatPending)
        {
            _heartbeatElapsed += dt;
            // The time is summed from dt: with a limit of 10 seconds and steps of 0.005, about
            // 2000 steps without a frame from the peer end the connection.
            if (_heartbeatElapsed >= _answerTimeout)
            {
                _state = kConnStateClosing;
                _closeReason = 7;
                return;
            }
        }
        else
        {
            const int64_t now = tcpNow();
            const int64_t interval = _heartbeatInterval.load();
            // Silence in either direction is enough: with an interval of 60, a frame received 10
            // seconds ago does not prevent a heartbeat if the last send was 60 seconds ago.
            if (now - _lastRecv >= interval || now - _lastSend.load() >= interval)
            {
                _heartbeatPending = true;
                _heartbeatElapsed = 0.0f;
                ax::logFileInfo("send heart");
                uint8_t frame[16];
                tcpWriteHeader(frame, 0, kTcpKindHeartbeat, 0, 0);
                SendRawFrame(frame, sizeof(frame));
            }
        }
    }
    // ReadSocket returns true when it has begun to close, and then nothing more is written.
    if (_socket.IsReadable() && ReadSocket())
        return;
    if (_state.load() == kConnStateConnected && _socket.IsWritable())
        writeHeadFrame();
}

void VKSocketTCP::writeHeadFrame()
{
    std::lock_guard lock(_sendMutex);
    if (_sendQueue.empty())
        return;
    // If a frame of 100 bytes has 60 taken and then the socket accepts none, the offset stays at
    // 60 and the next step sends the other 40.
    NetRecord& record = _sendQueue.front();
    const auto* frame = static_cast<const uint8_t*>(record.block);
    // A socket that takes nothing more keeps the offset: the next step goes on from there,
    // so a peer that never reads stalls only its own connection.
    while (_sendOffset < record.length)
    {
        const int sent = _socket.Send(frame + _sendOffset, record.length - _sendOffset);
        if (sent < 0)
        {
            _state = kConnStateClosing;
            return;
        }
        if (sent == 0)
            return;
        _sendOffset += sent;
    }
    // Counted when the whole frame is out, not for each part; sendQueueStalled judges the peer's
    // progress by this total and the time below.
    _sendBytes += record.length;
    _sendTakenAt = tcpNow();
    _queuedSendBytes -= record.length;
    _pool.Free(record.block);
    _sendQueue.pop_front();
    _sendOffset = 0;
}

// PollConnect gives 1 for established and 2 for still pending; anything else is a failure.
void VKSocketTCP::stepConnecting(float dt)
{
    switch (_socket.PollConnect())
    {
    case 1:
        _state = kConnStateConnected;
        tcpFileInfo(fmt::format("client connect successed port {}", _socket.GetLocalPort()));
        queueEvent(NetRecord{1, 0, 0, 0, {}, nullptr});
        break;
    case 2:
        // Compared before dt is added, so the attempt lasts slightly longer than the limit. A
        // timeout reports code 8, a failed connect code 2.
        if (_connectElapsed > _connectTimeout)
        {
            _state = kConnStateIdle;
            _socket.Close();
            queueStatusEvent(2, 8);
            _connectElapsed = 0.0f;
        }
        else
        {
            _connectElapsed += dt;
        }
        break;
    default:
        _state = kConnStateIdle;
        queueStatusEvent(2, 2);
        break;
    }
}

void VKSocketTCP::SimulateConnected()
{
    {
        std::lock_guard raceLock(_race->hostLock);
        _race->connectRequested = false;
    }
    // No socket is opened: the state and the event alone make the connection look established.
    _state = kConnStateConnected;
    queueEvent(NetRecord{1, 0, 0, 0, {}, nullptr});
}

// Completes a close begun by a step or a refused message: it frees the socket and the unsent
// frames and queues the shutdown event with the stored reason.
void VKSocketTCP::stepClosing()
{
    _state = kConnStateIdle;
    _socket.Close();
    freeSendQueue();
    auto* block = static_cast<uint8_t*>(_pool.Alloc(kTcpStatusBlockSize));
    std::memset(block, 0, kTcpStatusBlockSize);
    std::memcpy(block, &_closeReason, sizeof(_closeReason));
    const NetRecord shutdown{5, kTcpStatusBlockSize, 0, 0, {}, block};
    std::lock_guard lock(_eventMutex);
    // Reason 3 means the peer ended the stream in order, so messages it sent before are still
    // delivered. After any other reason they are dropped, and the shutdown is the next event.
    if (_closeReason != 3)
    {
        for (const NetRecord& record : _eventQueue)
            _pool.Free(record.block);
        _eventQueue.clear();
        _queuedMessages = 0;
        _queuedMessageBytes = 0;
    }
    _eventQueue.push_back(shutdown);
}

// Reads at most one chunk of 8192 bytes a step. True means the connection is now closing.
bool VKSocketTCP::ReadSocket()
{
    if (_state.load() != kConnStateConnected)
        return false;
    uint8_t buffer[kTcpReadChunk];
    const int received = _socket.Recv(buffer, sizeof(buffer));
    if (received <= 0)
    {
        // Saved at once, since a later call may overwrite errno. Having no data, or being
        // interrupted by a signal, does not end the connection.
        const int error = errno;
        if (received < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == EINTR))
            return false;
        _state = kConnStateClosing;
        _closeReason = received == 0 ? 3 : winsockErrorCode(error);
        return true;
    }
    if (!ParseReceived(buffer, received))
    {
        _state = kConnStateClosing;
        _closeReason = 4;
        return true;
    }
    return false;
}

void VKSocketTCP::closeFromDispatch()
{
    // Only a live connection closes: a refusal after the shutdown was queued, or while a
    // new connect runs, must not add a second shutdown or break the new connection.
    if (_state.load() == kConnStateConnected)
    {
        _state = kConnStateClosing;
        _closeReason = 6;
        _list.WakeWorker();
    }
}

// A handler that returns false and one that throws a standard exception are treated alike: the
// connection closes with reason 6.
void VKSocketTCP::deliverMessage(const std::function<bool()>& deliver)
{
    bool accepted = false;
    try
    {
        accepted = deliver();
    }
    catch (const std::exception& error)
    {
        AXLOGW("{}VKSocketTCP::DispatchEvents: a message handler failed: {}; the connection closes\n",
               error.what());
    }
    if (!accepted)
        closeFromDispatch();
}

// Moves a batch out under the event lock and delivers it without that lock, so a callback can
// send, close or connect. The rest of the batch is still delivered after a callback closes the
// connection.
void VKSocketTCP::DispatchEvents(float)
{
    NetRecord local[kEventsPerDispatch];
    size_t count = 0;
    {
        std::lock_guard lock(_eventMutex);
        while (count < kEventsPerDispatch && !_eventQueue.empty())
        {
            const NetRecord& record = _eventQueue.front();
            if (record.kind == 4)
            {
                // The space is given back when the message leaves the queue, before its handler
                // has run.
                --_queuedMessages;
                _queuedMessageBytes -= MemoryPool::FindSizeClass(record.length).blockSize;
            }
            local[count++] = record;
            _eventQueue.pop_front();
        }
        // The worker reads again as soon as bytes arrive (WaitDescriptor).
        if (count > 0 && _eventQueue.empty())
            _list.WakeWorker();
    }
    for (size_t i = 0; i < count; ++i)
    {
        const NetRecord& record = local[i];
        switch (record.kind)
        {
        case 1:
            if (_connectSuccessCall)
                _connectSuccessCall();
            if (_listener != nullptr)
                _listener->OnConnected(0, 0);
            break;
        case 2:
        case 5:
        {
            int32_t code = 0;
            std::memcpy(&code, record.block, sizeof(code));
            const std::string text;
            // Kind 2 is a failed connect and kind 5 a shutdown. They have separate callbacks, but
            // the listener gets OnClosed for both.
            const StatusCall& call = record.kind == 2 ? _connectFailedCall : _shutDownCall;
            if (call)
                call(code, text);
            if (_listener != nullptr)
                _listener->OnClosed(0, code, text);
            break;
        }
        case 4:
        {
            const auto* data = static_cast<const uint8_t*>(record.block);
            // The callback and the listener each get the message when both are set, and a refusal
            // by either closes the connection.
            if (_readMessageCall)
                deliverMessage(
                    [&]
                    { return _readMessageCall(record.header, data, record.headLength, record.bodyLength); });
            if (_listener != nullptr)
                deliverMessage(
                    [&] { return _listener->OnMessage(0, data, record.headLength, record.bodyLength); });
            break;
        }
        default:
            break;
        }
        // Freed after both receivers have run; the data pointer they were given is valid during
        // the call alone.
        _pool.Free(record.block);
    }
}

bool VKSocketTCP::Release()
{
    IVKSocketList& list = _list;
    // Waits for a running pass to end and removes the connection before deleting it, so the worker
    // meets no dangling pointer. The lock belongs to the list and can still be released after the
    // delete. The caller must not use the connection afterwards.
    std::lock_guard listLock(list.SocketListLock());
    list.RemoveSocket(this);
    delete this;
    return true;
}

std::string VKSocketTCP::PrintInfo()
{
    // The receive count is a plain integer that the worker changes during a step; the list lock
    // keeps steps out while it is read.
    std::lock_guard listLock(_list.SocketListLock());
    char line[128];
    std::string out = "total info:\n";
    std::snprintf(line, sizeof(line), "recvbytes = %lld,recvcount=%d\n",
                  static_cast<long long>(_recvBytes.load()), _recvCount);
    out += line;
    std::snprintf(line, sizeof(line), "sendbytes = %lld,sendcount=%d\n",
                  static_cast<long long>(_sendBytes.load()), _sendCount.load());
    out += line;
    out += _receiveBuffer.dumpInfo();
    out += _pool.DumpInfo();
    return out;
}

void VKSocketTCP::SetListener(IVKSocketListener* listener)
{
    // Kept as a plain pointer and not deleted here: the listener must stay alive until it is
    // replaced or set to null.
    _listener = listener;
}

void VKSocketTCP::SetConnectSuccessCall(ConnectSuccessCall callback)
{
    // DispatchEvents reads this callback and the ones set below without a lock, so they should be
    // set on the thread that dispatches.
    _connectSuccessCall = std::move(callback);
}

void VKSocketTCP::SetConnectFailedCall(StatusCall callback)
{
    _connectFailedCall = std::move(callback);
}

void VKSocketTCP::SetShutDownCall(StatusCall callback)
{
    _shutDownCall = std::move(callback);
}

void VKSocketTCP::SetReadMessageCall(ReadMessageCall callback)
{
    _readMessageCall = std::move(callback);
}
