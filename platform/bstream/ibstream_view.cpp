/*
 * Decodes integers and length-prefixed fields from a borrowed byte range. Each read checks how
 * many bytes are left before touching them, and a failed one leaves the position where it began.
 * The first failure sticks through good(), so a caller can chain reads and look at the error once
 * at the end.
 */
#include "platform/bstream/ibstream_view.h"

namespace ax
{

ibstream_view::ibstream_view(const void* data, size_t size)
    : _data(static_cast<const uint8_t*>(data)), _size(data != nullptr ? size : 0)
{
}

bool ibstream_view::fail(const char* error)
{
    if (_error == nullptr)
        _error = error;
    return false;
}

bool ibstream_view::readBE32(int32_t& value)
{
    if (!good())
        return false;
    // The position never passes the size, so this subtraction cannot wrap.
    if (_size - _position < 4)
        return fail(kOutOfRange);
    const uint8_t* p = _data + _position;
    value = static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                                 (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]));
    _position += 4;
    return true;
}

bool ibstream_view::read7BitEncodedInt(int32_t& value)
{
    if (!good())
        return false;
    // A local cursor: input that ends halfway through the number leaves _position alone.
    size_t at = _position;
    uint32_t result = 0;
    for (int shift = 0; shift < 28; shift += 7)
    {
        if (at >= _size)
            return fail(kOutOfRange);
        const uint8_t byte = _data[at++];
        // Bytes 0xAC, 0x02 give 44 | (2 << 7) = 300.
        result |= static_cast<uint32_t>(byte & 0x7F) << shift;
        if ((byte & 0x80) == 0)
        {
            _position = at;
            value = static_cast<int32_t>(result);
            return true;
        }
    }
    if (at >= _size)
        return fail(kOutOfRange);
    const uint8_t last = _data[at++];
    // Four bytes filled 28 bits, so four remain. A value from 8 to 15 sets bit 31 and makes the
    // result negative: FF FF FF FF 0F reads as -1.
    if (last > 15)
        return fail(kBad7BitInt);
    _position = at;
    value = static_cast<int32_t>(result | (static_cast<uint32_t>(last) << 28));
    return true;
}

bool ibstream_view::readField(std::string_view& field)
{
    const size_t start = _position;
    int32_t length = 0;
    if (!read7BitEncodedInt(length))
        return false;
    if (length <= 0)
    {
        field = {};
        return true;
    }
    if (static_cast<uint64_t>(length) > _size - _position)
    {
        // The length has already moved the position, so it is put back to before the length.
        _position = start;
        return fail(kOutOfRange);
    }
    field = std::string_view(reinterpret_cast<const char*>(_data + _position), static_cast<size_t>(length));
    _position += static_cast<size_t>(length);
    return true;
}

} // namespace ax
