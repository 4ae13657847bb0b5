// Game-server frames through one connection's receive path, as the network worker feeds it:
// the first byte sets how the connection stands and the size of the reads the rest arrives in
// (bit 0: connected, so control frames are echoed; bit 1: a data frame sent first, so
// received data bodies are unmasked; bits 2-7: the read size, 0 for the worker's 8192-byte
// reads). Reads stop at the first protocol error, as the worker's do; then the queued events
// are dispatched as the main thread does, every message's head and body read, and the
// connection is closed by the scripts' call.
#include "fuzz/FuzzSupport.h"

#include "game/net/VKSocketManager.h"
#include "game/net/VKSocketTCP.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace
{

// What the callbacks saw: their count, and the bytes they were given folded into a hash.
struct WireFramesFuzzSink
{
    size_t events = 0;
    uint64_t hash = 1469598103934665603ull;

    void fold(const uint8_t* bytes, int32_t length)
    {
        for (int32_t i = 0; i < length; ++i)
            hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    static const bool keys = []
    {
        VKSocketTCP::SetProtocolKeys(0x3A5C, 0x91E7);
        return true;
    }();
    (void)keys;
    uint8_t setting = 0;
    if (!vorn::fuzz::takeSettingByte(data, size, setting))
        return 0;
    const bool connected = (setting & 1) != 0;
    const bool sentData = (setting & 2) != 0;
    const size_t piece = (setting >> 2) == 0 ? 8192 : setting >> 2;

    WireFramesFuzzSink sink;
    auto* connection = new VKSocketTCP(*VKSocketManager::GetInstance());
    connection->SetConnectSuccessCall([&sink] { ++sink.events; });
    connection->SetConnectFailedCall([&sink](int32_t, const std::string&) { ++sink.events; });
    connection->SetShutDownCall([&sink](int32_t, const std::string&) { ++sink.events; });
    connection->SetReadMessageCall(
        [&sink](const uint8_t* header, const uint8_t* body, int32_t headLength, int32_t bodyLength)
        {
            ++sink.events;
            sink.fold(header, 16);
            sink.fold(body, headLength + bodyLength);
            return true;
        });
    if (connected)
    {
        (void)connection->Connect("127.0.0.1", 1);
        connection->SimulateConnected();
        if (sentData)
        {
            static const uint8_t message[] = {0x0A, 0x01, 0x02, 'h', 'e', 'l', 'l', 'o'};
            (void)connection->SendGameDataPb(message, 3, 5);
        }
    }
    for (size_t at = 0; at < size; at += piece)
    {
        const auto length = static_cast<int32_t>(std::min(piece, size - at));
        if (!connection->ParseReceived(data + at, length))
            break;
    }
    for (;;)
    {
        const size_t before = sink.events;
        connection->DispatchEvents(0.0f);
        if (sink.events == before)
            break;
    }
    (void)connection->ClientClose();
    connection->Release();
    return 0;
}
