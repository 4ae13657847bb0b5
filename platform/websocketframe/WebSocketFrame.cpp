#include "platform/websocketframe/WebSocketFrame.h"

#include <algorithm>
#include <cstring>

namespace ax
{

uint64_t websocketFrameSize(uint32_t flags, uint64_t payloadLength)
{
    uint64_t size = 2 + payloadLength;
    if (payloadLength > 0xFFFF)
        size += 8;
    else if (payloadLength > 125)
        size += 2;
    if ((flags & kWsMasked) != 0)
        size += 4;
    return size;
}

size_t websocketBuildFrame(char* out, uint32_t flags, const uint8_t mask[4], const char* payload,
                           size_t length)
{
    auto* p = reinterpret_cast<uint8_t*>(out);
    const bool masked = (flags & kWsMasked) != 0;
    *p++ = static_cast<uint8_t>(((flags & kWsFin) != 0 ? 0x80 : 0) | (flags & kWsOpcodeBits));
    const uint8_t maskBit = masked ? 0x80 : 0;
    const uint64_t n = length;
    if (n <= 125)
    {
        *p++ = static_cast<uint8_t>(maskBit | n);
    }
    else if (n <= 0xFFFF)
    {
        *p++ = static_cast<uint8_t>(maskBit | 126);
        *p++ = static_cast<uint8_t>(n >> 8);
        *p++ = static_cast<uint8_t>(n);
    }
    else
    {
        *p++ = static_cast<uint8_t>(maskBit | 127);
        for (int shift = 56; shift >= 0; shift -= 8)
            *p++ = static_cast<uint8_t>(n >> shift);
    }
    if (masked)
    {
        std::memcpy(p, mask, 4);
        p += 4;
        for (size_t i = 0; i < length; ++i)
            p[i] = static_cast<uint8_t>(payload[i]) ^ mask[i & 3];
    }
    else if (length > 0)
    {
        std::memcpy(p, payload, length);
    }
    p += length;
    return static_cast<size_t>(p - reinterpret_cast<uint8_t*>(out));
}

void websocketUnmask(char* data, size_t length, const uint8_t mask[4], uint64_t offset)
{
    for (size_t i = 0; i < length; ++i)
        data[i] = static_cast<char>(static_cast<uint8_t>(data[i]) ^ mask[(offset + i) & 3]);
}

void WebSocketFrameParser::init(const Callbacks* callbacks, void* userData)
{
    *this = WebSocketFrameParser();
    _callbacks = callbacks;
    user = userData;
}

bool WebSocketFrameParser::endFrame()
{
    _stage = Stage::Head;
    _headerHave = 0;
    _headerReported = false;
    if (_callbacks != nullptr && _callbacks->onFrameEnd != nullptr && _callbacks->onFrameEnd(*this) != 0)
    {
        _error = Error::Stopped;
        return false;
    }
    return true;
}

size_t WebSocketFrameParser::execute(char* data, size_t length)
{
    size_t at = 0;
    while (_error == Error::None)
    {
        if (_stage == Stage::Payload)
        {
            if (!_headerReported)
            {
                _headerReported = true;
                if (_callbacks != nullptr && _callbacks->onFrameHeader != nullptr &&
                    _callbacks->onFrameHeader(*this) != 0)
                {
                    _error = Error::Stopped;
                    return at;
                }
            }
            if (_offset == _length)
            {
                if (!endFrame())
                    return at;
                continue;
            }
            if (at == length)
                break;
            const size_t count = static_cast<size_t>(std::min<uint64_t>(_length - _offset, length - at));
            if (_callbacks != nullptr && _callbacks->onFramePayload != nullptr &&
                _callbacks->onFramePayload(*this, data + at, count) != 0)
            {
                _error = Error::Stopped;
                return at + count;
            }
            _offset += count;
            at += count;
            continue;
        }
        if (at == length)
            break;
        const auto byte = static_cast<uint8_t>(data[at++]);
        switch (_stage)
        {
        case Stage::Head:
            _header[_headerHave++] = byte;
            if (_headerHave < 2)
                break;
            _flags = (_header[0] & 0x0F) | ((_header[0] & 0x80) != 0 ? kWsFin : 0) |
                     ((_header[1] & 0x80) != 0 ? kWsMasked : 0);
            _reserved = (_header[0] >> 4) & 0x07;
            _length = _header[1] & 0x7F;
            _offset = 0;
            _headerHave = 0;
            _headerNeeded = _length == 126 ? 2 : _length == 127 ? 8 : 0;
            if (_headerNeeded != 0)
                _length = 0;
            _stage = _headerNeeded != 0 ? Stage::Length : isMasked() ? Stage::Mask : Stage::Payload;
            break;
        case Stage::Length:
            _length = (_length << 8) | byte;
            if (++_headerHave < _headerNeeded)
                break;
            _headerHave = 0;
            if ((_length >> 63) != 0)
            {
                _error = Error::LengthTooLarge;
                return at;
            }
            _stage = isMasked() ? Stage::Mask : Stage::Payload;
            break;
        case Stage::Mask:
            _mask[_headerHave++] = byte;
            if (_headerHave == 4)
            {
                _headerHave = 0;
                _stage = Stage::Payload;
            }
            break;
        case Stage::Payload:
            break;
        }
    }
    return at;
}

} // namespace ax
