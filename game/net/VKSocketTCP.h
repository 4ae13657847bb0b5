#pragma once

#include "game/net/IVKSocketList.h"
#include "game/net/IVKSocketTCP.h"
#include "game/net/MemoryPool.h"
#include "game/net/ResizableBuffer.h"
#include "game/net/VKSocket.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The 16-byte header of every frame on a game-server connection, little-endian.
struct GameFrameHeader
{
    uint32_t magic;
    uint32_t length;
    uint16_t kind;
    uint16_t param;
    uint16_t headLength;
    uint16_t reserved;
};
static_assert(sizeof(GameFrameHeader) == 16);

// One element of the send and event queues.
struct NetRecord
{
    int32_t kind;
    int32_t length;
    int32_t headLength;
    int32_t bodyLength;
    uint8_t header[16];
    void* block;
};

enum ConnState : int32_t
{
    kConnStateIdle = 0,
    kConnStateConnected = 1,
    kConnStateConnecting = 2,
    kConnStateClosing = 3,
};

// One connection to a game server.
//
// - Scripts (main thread) set the callbacks, request a connect and send; the socket work
//   runs in Step on the manager's worker, and the callbacks run only in DispatchEvents,
//   from the manager's Update on the main thread, at most five events a frame.
// - A connection registers itself with the manager when made and lives until Release,
//   which unregisters and destroys it; one object serves any number of connects in turn.
// - Connect and ConnectHosts need the protocol keys (SetProtocolKeys); without them they
//   refuse with one log line. Every connect request takes the keys current then.
// - Closing ends in one shutdown event with its reason; closeReason 3 keeps the messages
//   received before it, every other reason discards them.
// - The messages waiting for the scripts are bounded in count and in the bytes of their
//   blocks (SetEventQueueBounds): a server that sends faster than the scripts read is a
//   protocol error (closeReason 4) once past either bound, so memory and the discard stay small.
// - The frames waiting to be sent are bounded in bytes too (SetSendQueueBound): a send past
//   the bound fails (false to the script, one line each time the queue fills). A full queue
//   whose socket has taken no whole frame for kSendQueueFullSeconds closes the connection as
//   a dead peer (closeReason 7), as an unanswered heartbeat does: the deadline measures what
//   the peer takes, so a live peer that reads everything keeps its connection however far
//   the script's sends run ahead of the link.
// - Queuing a frame, a connect request or a close wakes the list's worker, so that the work
//   is done at once and not at the worker's next timed pass.
class VKSocketTCP : public IVKSocketTCP
{
public:
    static constexpr uint32_t kMagic = 0xB9B9B9B9u;
    static constexpr int32_t kMaxFrameBody = 16384;
    static constexpr int32_t kEventsPerDispatch = 5;
    // Received control frames are echoed only while fewer frame bytes wait to be sent.
    static constexpr int64_t kMaxQueuedEchoBytes = 64 * 1024;
    // The default bounds of the messages waiting for the scripts: a backlog of half a
    // minute at five a frame, and memory a client can spare.
    static constexpr int64_t kDefaultEventQueueMessages = 10000;
    static constexpr int64_t kDefaultEventQueueBytes = 32 << 20;
    // The default bound of the frames waiting to be sent: 512 of the largest, two and a half
    // seconds of what one frame a step carries.
    static constexpr int64_t kDefaultSendQueueBytes = 8 << 20;
    static constexpr int64_t kSendQueueFullSeconds = 30;

    // Registers with the given list, which outlives the connection.
    explicit VKSocketTCP(IVKSocketList& list);

    // The sender value and the key constant of the wire protocol; absent members leave
    // Connect refusing.
    static void SetProtocolKeys(std::optional<uint16_t> sender, std::optional<uint16_t> keyConstant);

    // The bounds of the messages waiting for the scripts on each connection, in messages
    // and in bytes of their pool blocks; a value below 1 gives the default. Every connect
    // request takes the bounds current then.
    static void SetEventQueueBounds(int64_t messages, int64_t bytes);
    // The bound of the frames waiting to be sent on each connection, in bytes of frames (a frame
    // always enters an empty queue); a value below 1 gives the default. Every connect request
    // takes the bound current then.
    static void SetSendQueueBound(int64_t bytes);

    // The seconds clock of the heartbeat and of lastSend and lastRecv (system time).
    using SecondsClock = int64_t (*)();
    static void SetSecondsClock(SecondsClock clock);

    // Called on a probe thread of ConnectHosts before its connect and after its decision
    // (tests hold a probe back with it).
    struct ProbeHooks
    {
        std::function<void(const std::string& candidate)> beforeConnect;
        std::function<void(const std::string& candidate)> afterProbe;
    };
    static void SetProbeHooks(ProbeHooks hooks);

    bool ConnectHosts(const std::vector<std::string>& hosts, uint16_t port) override;
    bool Connect(const std::string& host, uint16_t port) override;
    void SetPublicIP(uint32_t value) override;
    void SetSocketID(uint32_t value) override;
    int SetDetectHeartTime(int seconds) override;
    int64_t GetNetStatus() override;
    bool IsConnected() override;
    int ClientClose() override;
    bool SetClientParam(uint16_t a, uint16_t b, uint16_t c, uint16_t d) override;
    bool SendFirstMessageString() override;
    bool SendVerifyMessageString(int value) override;
    bool SendHardCodeString() override;
    bool SendGameServerFirstMessage(const std::string& text1, const std::string& text2, int value) override;
    bool SendDataString(const void* header, const void* bytes, int32_t length) override;
    bool SendDataString(const void* header) override;
    bool SendGameData(int32_t ident, const void* header, const void* bytes, int32_t length) override;
    bool SendGameData(int32_t ident, const void* header) override;
    bool SendGameDataPb(const void* bytes, uint16_t headLength, uint16_t bodyLength) override;
    uint16_t GetSecretKey(uint16_t value) override;
    bool Release() override;
    std::string PrintInfo() override;
    void SetListener(IVKSocketListener* listener) override;
    void SetConnectSuccessCall(ConnectSuccessCall callback) override;
    void SetConnectFailedCall(StatusCall callback) override;
    void SetShutDownCall(StatusCall callback) override;
    void SetReadMessageCall(ReadMessageCall callback) override;
    void Reset() override;

    // Worker thread, under the manager's socket-list lock.
    void Step(float dt);
    // Main thread, under the same lock; dt is not used.
    void DispatchEvents(float dt);
    void SetAnswerTimeout(float seconds) { _answerTimeout = seconds; }
    // Tests and the fuzz target: the connection as a finished connect leaves it (connected,
    // its "connected" event queued) without a socket, so that bytes fed to ParseReceived
    // take the connected path (echoes, unmasking). Call after Connect.
    void SimulateConnected();

    // Read by the worker: appends received bytes and cuts every complete frame; false is
    // a protocol error.
    bool ParseReceived(const uint8_t* bytes, int32_t count);
    bool SendRawFrame(const void* bytes, int32_t length);

    // Worker, under the list lock after a step: the descriptor and the poll events that end
    // the wait before the next step (fd -1 or no events: only the timer), or false when the
    // next step is due at once. Room for a queued frame ends the wait; bytes to read end it
    // only while the scripts have taken every event.
    bool WaitDescriptor(int& fd, short& events);

    ConnState GetState() const { return static_cast<ConnState>(_state.load()); }
    int GetHeartbeatInterval() const { return _heartbeatInterval.load(); }

private:
    // The host race of ConnectHosts: probe threads hold this, never the connection, and a
    // probe of an earlier generation changes nothing.
    struct HostRace
    {
        std::recursive_mutex hostLock;
        std::string host;
        bool connectRequested = false;
        uint64_t generation = 0;
    };

    ~VKSocketTCP() override;

    bool ReadSocket();
    bool cutFrames(int32_t& cut);
    bool requestConnect(const std::string& host, const std::vector<std::string>* candidates, uint16_t port,
                        const char* operation);
    void stepConnected(float dt);
    void stepConnecting(float dt);
    void stepClosing();
    void writeHeadFrame();
    void queueStatusEvent(int32_t kind, int32_t code);
    void queueEvent(const NetRecord& record);
    bool messageFits(int32_t length);
    void queueEcho(const uint8_t* frame);
    // False, with one line for the first refusal since the queue last turned over, when a
    // frame of `length` bytes would pass the send bound.
    bool sendFits(int32_t length, const char* operation);
    void queueFrame(void* block, int32_t length);
    // Worker: ends a full queue's wait once it turned over; true when the socket has taken no
    // whole frame for the deadline while the queue was full.
    bool sendQueueStalled();
    void freeSendQueue();
    void closeFromDispatch();
    void deliverMessage(const std::function<bool()>& deliver);
    static void runProbe(std::shared_ptr<HostRace> race, uint64_t generation, std::string candidate,
                         uint16_t port);
    static void probeCandidate(const std::shared_ptr<HostRace>& race, uint64_t generation,
                               const std::string& candidate, uint16_t port);

    // The list this connection is registered with; its lock guards what a step uses.
    IVKSocketList& _list;
    std::atomic<int32_t> _state{kConnStateIdle};
    std::shared_ptr<HostRace> _race = std::make_shared<HostRace>();
    std::vector<std::string> _candidateHosts;
    uint16_t _port = 0;
    int32_t _closeReason = 0;
    VKSocket _socket;
    ResizableBuffer _receiveBuffer;
    MemoryPool _pool;

    std::deque<NetRecord> _sendQueue;
    int32_t _sendOffset = 0; // bytes of the head frame already written
    int64_t _queuedSendBytes = 0;
    bool _echoDropLogged = false;
    int64_t _maxQueuedSendBytes = kDefaultSendQueueBytes;
    // Set when a send was refused: when, the bytes then queued, and the bytes sent by then.
    bool _sendQueueFull = false;
    int64_t _sendFullSince = 0;
    // When the socket last took a whole frame (seconds clock).
    int64_t _sendTakenAt = 0;
    int64_t _sendFullBacklog = 0;
    int64_t _sendFullSentBefore = 0;
    std::recursive_mutex _sendMutex;
    std::deque<NetRecord> _eventQueue;
    int64_t _queuedMessages = 0;     // message events in the queue
    int64_t _queuedMessageBytes = 0; // the bytes of their blocks
    int64_t _maxQueuedMessages = kDefaultEventQueueMessages;
    int64_t _maxQueuedMessageBytes = kDefaultEventQueueBytes;
    std::recursive_mutex _eventMutex;

    uint16_t _senderValue = 0;
    uint16_t _keyConstant = 0;
    std::array<uint8_t, 16> _sendKey{};
    std::array<uint8_t, 16> _recvKey{};
    bool _sendKeyReady = false;
    bool _recvKeyReady = false;
    std::atomic<int32_t> _sendCount{0};
    int32_t _recvCount = 0;
    std::atomic<int64_t> _sendBytes{0};
    std::atomic<int64_t> _recvBytes{0};
    std::atomic<int64_t> _lastSend{0};
    int64_t _lastRecv = 0;

    float _connectElapsed = 0.0f;
    float _connectTimeout = 3.0f;
    std::atomic<int32_t> _heartbeatInterval{10};
    bool _heartbeatPending = false;
    float _heartbeatElapsed = 0.0f;
    float _answerTimeout = 10.0f;

    uint32_t _publicIP = 16777215;
    uint32_t _socketID = 0;
    int64_t _netStatus = 0;
    std::array<uint16_t, 4> _clientParams{};
    uint16_t _paramKey = 0;

    IVKSocketListener* _listener = nullptr;
    ConnectSuccessCall _connectSuccessCall;
    StatusCall _connectFailedCall;
    StatusCall _shutDownCall;
    ReadMessageCall _readMessageCall;
};
