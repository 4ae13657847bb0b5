#pragma once

// RFC 6455 framing for a WebSocket client.
//
// Stands in for: the WebSocket frame kit that the WebSocket client was written against (frame
// size, building a masked frame, an incremental parser with frame-header, payload and
// frame-end callbacks, unmasking in place).
//
// Keeps: the frame size for an opcode, the FIN and mask flags and a payload length, with the
// 7, 16 and 64-bit length forms; building a frame (masked when a key is given) into a buffer
// of that size; a parser fed arbitrary chunks that reports each frame's header, its payload
// bytes (as they arrive, possibly in several pieces) and its end; unmasking in place with a
// running offset into the payload.
//
// LIMITATIONS: client role only, no extensions: the RSV bits are read and reported, never
// interpreted. The parser checks only what framing itself needs (a 64-bit length with its top
// bit set is an error); the meaning of opcodes is its caller's.

#include <cstddef>
#include <cstdint>

namespace ax
{

// Opcodes.
inline constexpr uint32_t kWsOpContinuation = 0x0;
inline constexpr uint32_t kWsOpText = 0x1;
inline constexpr uint32_t kWsOpBinary = 0x2;
inline constexpr uint32_t kWsOpClose = 0x8;
inline constexpr uint32_t kWsOpPing = 0x9;
inline constexpr uint32_t kWsOpPong = 0xA;

// Flags of a frame: the opcode in the low four bits, then FIN and the mask bit.
inline constexpr uint32_t kWsOpcodeBits = 0x0F;
inline constexpr uint32_t kWsFin = 0x10;
inline constexpr uint32_t kWsMasked = 0x20;

// Bytes of a frame with these flags and payload length (header, mask key, payload).
uint64_t websocketFrameSize(uint32_t flags, uint64_t payloadLength);

// Writes the frame into `out`, which holds websocketFrameSize(flags, length) bytes; with
// kWsMasked the payload is masked with `mask` on the way. Returns the bytes written.
size_t websocketBuildFrame(char* out, uint32_t flags, const uint8_t mask[4], const char* payload,
                           size_t length);

// XORs the bytes with the mask, the first byte being byte `offset` of the payload.
void websocketUnmask(char* data, size_t length, const uint8_t mask[4], uint64_t offset);

class WebSocketFrameParser
{
public:
    // Each returns 0 to go on; anything else stops `execute` at that point.
    struct Callbacks
    {
        int (*onFrameHeader)(WebSocketFrameParser& parser) = nullptr;
        // The payload bytes as received (still masked when the frame is); the callback may
        // change them in place.
        int (*onFramePayload)(WebSocketFrameParser& parser, char* data, size_t length) = nullptr;
        int (*onFrameEnd)(WebSocketFrameParser& parser) = nullptr;
    };

    enum class Error
    {
        None,
        // A 64-bit length with its top bit set (RFC 6455 section 5.2).
        LengthTooLarge,
        // A callback returned non-zero.
        Stopped,
    };

    void init(const Callbacks* callbacks, void* user);
    // Parses the bytes; returns how many were consumed, fewer than `length` only after an
    // error (the parser then stays in error until init).
    size_t execute(char* data, size_t length);

    Error error() const { return _error; }
    uint32_t opcode() const { return _flags & kWsOpcodeBits; }
    bool isFinal() const { return (_flags & kWsFin) != 0; }
    bool isMasked() const { return (_flags & kWsMasked) != 0; }
    // The RSV1..RSV3 bits of the first header byte, in bits 2..0.
    uint32_t reservedBits() const { return _reserved; }
    uint64_t payloadLength() const { return _length; }
    // Offset in the payload of the next byte to arrive.
    uint64_t payloadOffset() const { return _offset; }
    const uint8_t* maskKey() const { return _mask; }

    void* user = nullptr;

private:
    enum class Stage
    {
        Head,
        Length,
        Mask,
        Payload,
    };

    bool endFrame();

    const Callbacks* _callbacks = nullptr;
    Stage _stage = Stage::Head;
    Error _error = Error::None;
    uint32_t _flags = 0;
    uint32_t _reserved = 0;
    uint64_t _length = 0;
    uint64_t _offset = 0;
    uint8_t _mask[4] = {};
    uint8_t _header[8] = {};
    int _headerNeeded = 0;
    int _headerHave = 0;
    bool _headerReported = false;
};

} // namespace ax
