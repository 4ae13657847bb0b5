// WebSocket frames through WebSocketFrameParser as a server sends them: the input is parsed
// once whole and once in pieces (the first byte sets their size). Both must report the same
// frames, headers and unmasked payload bytes, and no payload piece may run past its frame.
#include "fuzz/FuzzSupport.h"

#include "platform/websocketframe/WebSocketFrame.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

// What one parse reported, with the payload folded into a running hash so that long frames
// cost no memory here.
struct FrameFuzzRecord
{
    std::string events;
    uint64_t payloadHash = 1469598103934665603ull;
};

void appendNumberFrameFuzz(std::string& out, uint64_t value)
{
    out.append(std::to_string(value)).push_back(',');
}

int onFrameHeaderFuzz(ax::WebSocketFrameParser& parser)
{
    auto& record = *static_cast<FrameFuzzRecord*>(parser.user);
    record.events.push_back('H');
    appendNumberFrameFuzz(record.events, parser.opcode());
    appendNumberFrameFuzz(record.events, parser.isFinal());
    appendNumberFrameFuzz(record.events, parser.isMasked());
    appendNumberFrameFuzz(record.events, parser.reservedBits());
    appendNumberFrameFuzz(record.events, parser.payloadLength());
    return 0;
}

int onFramePayloadFuzz(ax::WebSocketFrameParser& parser, char* data, size_t length)
{
    if (length == 0 || parser.payloadOffset() + length > parser.payloadLength())
        __builtin_trap();
    if (parser.isMasked())
        ax::websocketUnmask(data, length, parser.maskKey(), parser.payloadOffset());
    auto& record = *static_cast<FrameFuzzRecord*>(parser.user);
    for (size_t i = 0; i < length; ++i)
        record.payloadHash = (record.payloadHash ^ static_cast<uint8_t>(data[i])) * 1099511628211ull;
    return 0;
}

int onFrameEndFuzz(ax::WebSocketFrameParser& parser)
{
    auto& record = *static_cast<FrameFuzzRecord*>(parser.user);
    if (parser.payloadOffset() != parser.payloadLength())
        __builtin_trap();
    record.events.push_back('E');
    appendNumberFrameFuzz(record.events, record.payloadHash);
    return 0;
}

FrameFuzzRecord parseFrameFuzz(const uint8_t* data, size_t size, size_t piece)
{
    static const ax::WebSocketFrameParser::Callbacks callbacks{onFrameHeaderFuzz, onFramePayloadFuzz,
                                                               onFrameEndFuzz};
    FrameFuzzRecord record;
    ax::WebSocketFrameParser parser;
    parser.init(&callbacks, &record);
    // The callbacks unmask in place, as the client does: each parse gets its own copy.
    std::vector<char> bytes(data, data + size);
    size_t consumed = 0;
    for (size_t at = 0; at < size; at += piece)
    {
        const size_t length = std::min(piece, size - at);
        const size_t used = parser.execute(bytes.data() + at, length);
        consumed += used;
        if (used < length)
        {
            if (parser.error() == ax::WebSocketFrameParser::Error::None)
                __builtin_trap(); // stopped short without an error
            break;
        }
    }
    record.events.push_back('X');
    appendNumberFrameFuzz(record.events, static_cast<uint64_t>(parser.error()));
    appendNumberFrameFuzz(record.events, consumed);
    return record;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    uint8_t setting = 0;
    if (!vorn::fuzz::takeSettingByte(data, size, setting))
        return 0;
    const size_t piece = 1 + setting % 16;
    const FrameFuzzRecord whole = parseFrameFuzz(data, size, size == 0 ? 1 : size);
    const FrameFuzzRecord pieces = parseFrameFuzz(data, size, piece);
    if (whole.events != pieces.events)
        __builtin_trap();
    return 0;
}
