#include "sdk/GameWebSocketClient.h"

#include "platform/wsclient/WsClient.h"
#include "sdk/MsgDispatcher.h"
#include "sdk/SdkLog.h"
#include "sdk/SdkServerSettings.h"
#include "sdk/SdkText.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>
#include <utility>

namespace qznet
{

// What the worker and the posting side share: the connection, the stop request and the way
// back to the owner thread, cleared before the client goes.
void hallDebugLine(const std::string& text);
void hallKitLine(std::string_view line);

struct HallLink
{
    // Its lines go where the debug lines go: the worker never writes the SDK log.
    vorn::wsclient::WsClient ws{&hallKitLine};
    std::atomic<bool> stop{false};
    // The bytes of messages posted and not yet run, their bound, and why the worker closes the
    // connection as broken (a HallBreak).
    std::atomic<uint64_t> queuedBytes{0};
    uint64_t queueLimit = kDefaultHallQueueBytes;
    std::atomic<int> breaking{0};
    std::mutex mutex;
    kqh::MsgDispatcher* dispatcher = nullptr;
    game_websocket_client* client = nullptr;
};

namespace
{
constexpr int kHallPollMs = 1000;
// What a waiting message costs beyond its text (its task, its table entry and its post): an
// empty message is not free.
constexpr uint64_t kHallMessageCostBytes = 512;

enum HallBreak : int
{
    kHallNoBreak,
    kHallQueueFull,
    kHallOutOfMemory,
};

} // namespace

void hallDebugLine(const std::string& text)
{
    const std::string line = text + "\r\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void hallKitLine(std::string_view line)
{
    hallDebugLine("[krgamews]" + std::string(line));
}

namespace
{

// The port text as start_websocket receives it: decimal digits only, 1 to 65535.
bool hallPortNumber(const std::string& text, uint16_t& port)
{
    if (text.empty() || text.size() > 5)
        return false;
    unsigned value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535)
        return false;
    port = static_cast<uint16_t>(value);
    return true;
}
} // namespace

} // namespace qznet

using qznet::HallLink;

game_websocket_client::game_websocket_client() : _link(std::make_shared<HallLink>())
{
    _link->client = this;
}

game_websocket_client::~game_websocket_client()
{
    _link->stop = true;
    _link->ws.wake();
    {
        // After this no event reaches a task: a PostTask in progress finishes first.
        std::lock_guard lock(_link->mutex);
        _link->dispatcher = nullptr;
        _link->client = nullptr;
    }
    // Drops the pending tasks and waits for the worker.
    _dispatcher.reset();
    if (_link.use_count() == 1)
    {
        _link->ws.closeNow();
        _link->ws.poll(0);
    }
    _onConnect = nullptr;
    _onMessage = nullptr;
    _onBroken = nullptr;
}

bool game_websocket_client::start_websocket(const std::u16string& openId, const std::u16string& port,
                                            ConnectCallback onConnect, MessageCallback onMessage,
                                            BrokenCallback onBroken)
{
    _onConnect = std::move(onConnect);
    _onMessage = std::move(onMessage);
    _onBroken = std::move(onBroken);
    const std::string id = qznet::wideToUtf8(openId.c_str());
    const std::string portText = qznet::wideToUtf8(port.c_str());
    // The hall's ids are unreserved text already; anything else must not rewrite the request.
    const std::string path = "/websocket/" + qznet::urlEncode(id);
    qznet::hallDebugLine("[krgamews]connect: ws://127.0.0.1:" + portText + path);
    uint16_t number = 0;
    if (!qznet::hallPortNumber(portText, number))
    {
        qznet::writeLog("start_websocket: \"" + portText + "\" is no port from 1 to 65535");
        return false;
    }
    std::weak_ptr<HallLink> weak = _link;
    const bool connected = _link->ws.connect(number, path,
                                             [weak](vorn::wsclient::WsEvent event, std::string_view data)
                                             {
                                                 if (auto link = weak.lock())
                                                     handle_event(link, static_cast<int>(event), data);
                                             });
    if (!connected)
    {
        qznet::writeLog("start_websocket: no connection to 127.0.0.1:" + portText);
        return false;
    }
    if (!_dispatcher)
        _dispatcher = std::make_shared<kqh::MsgDispatcher>();
    if (!_dispatcher->ok())
    {
        qznet::writeLog("start_websocket: no dispatcher window on this thread");
        return false;
    }
    {
        std::lock_guard lock(_link->mutex);
        _link->dispatcher = _dispatcher.get();
        _link->queueLimit = qznet::sdkHallQueueBytes();
    }
    std::shared_ptr<HallLink> link = _link;
    if (!_dispatcher->StartWorker(
            [link]
            {
                // A connection the game cannot keep up with, or one the worker has no memory
                // left for, is closed here: its close event brings the game's onBroken.
                try
                {
                    while (!link->stop && !link->ws.closed())
                    {
                        link->ws.poll(qznet::kHallPollMs);
                        if (link->breaking != qznet::kHallNoBreak && !link->ws.closed())
                            link->ws.closeNow();
                    }
                }
                catch (const std::bad_alloc&)
                {
                    link->breaking = qznet::kHallOutOfMemory;
                    if (!link->ws.closed())
                        link->ws.closeNow();
                }
            }))
    {
        qznet::writeLog("start_websocket: no worker thread for 127.0.0.1:" + portText);
        return false;
    }
    return true;
}

void game_websocket_client::handle_event(const std::shared_ptr<HallLink>& link, int event,
                                         std::string_view data)
{
    using vorn::wsclient::WsEvent;
    kqh::Task task;
    uint64_t counted = 0;
    game_websocket_client* client = nullptr;
    {
        std::lock_guard lock(link->mutex);
        client = link->client;
    }
    if (!client)
        return;
    switch (static_cast<WsEvent>(event))
    {
    case WsEvent::Open:
        qznet::hallDebugLine("[krgamews]连接成功");
        task = [client]
        {
            if (client->_onConnect)
                client->_onConnect(true);
        };
        break;
    case WsEvent::Close:
    {
        qznet::hallDebugLine("[krgamews]连接断开");
        const int breaking = link->breaking;
        const uint64_t limit = link->queueLimit;
        task = [client, breaking, limit]
        {
            // The line goes with the break it explains, on the game's thread.
            if (breaking == qznet::kHallQueueFull)
                qznet::writeLog("game_websocket_client: the hall's messages waiting for the game passed " +
                                std::to_string(limit) + " bytes; the connection is closed as broken");
            else if (breaking == qznet::kHallOutOfMemory)
                qznet::writeLog("game_websocket_client: no memory for the hall's messages; the connection is "
                                "closed as broken");
            if (client->_onBroken)
                client->_onBroken();
        };
        break;
    }
    case WsEvent::Message:
    {
        // Once the connection is breaking nothing more is queued; the worker closes it.
        if (link->breaking != qznet::kHallNoBreak)
            return;
        const uint64_t size = data.size() + qznet::kHallMessageCostBytes;
        // A message alone always waits: the bound is at least one largest message.
        if (link->queuedBytes != 0 && link->queuedBytes + size > link->queueLimit)
        {
            link->breaking = qznet::kHallQueueFull;
            qznet::hallDebugLine("[krgamews]waiting messages over " + std::to_string(link->queueLimit) +
                                 " bytes: closing");
            return;
        }
        try
        {
            std::string text(data);
            qznet::hallDebugLine("[krgamews]received: " + text);
            HallLink* owner = link.get();
            task = [client, owner, size, text = std::move(text)]
            {
                owner->queuedBytes -= size;
                if (client->_onMessage)
                    client->_onMessage(text);
            };
        }
        catch (const std::bad_alloc&)
        {
            link->breaking = qznet::kHallOutOfMemory;
            return;
        }
        link->queuedBytes += size;
        counted = size;
        break;
    }
    default:
        return;
    }
    // The client's pointer is valid inside a task: the client drops its tasks before it goes.
    bool posted = false;
    try
    {
        std::lock_guard lock(link->mutex);
        posted = link->dispatcher && link->client == client && link->dispatcher->PostTask(std::move(task));
    }
    catch (const std::bad_alloc&)
    {
        link->breaking = qznet::kHallOutOfMemory;
    }
    if (!posted)
        link->queuedBytes -= counted;
}
