/*
 * Appends integers and length-prefixed fields to the end of one string buffer.
 */
#include "platform/bstream/BinaryWriter.h"

namespace ax
{

BinaryWriter::BinaryWriter()
{
    _buffer.reserve(128);
}

void BinaryWriter::writeBE32(uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
                           static_cast<char>(value >> 8), static_cast<char>(value)};
    _buffer.append(bytes, sizeof bytes);
}

void BinaryWriter::write7BitEncodedInt(uint32_t value)
{
    while (value >= 128)
    {
        // 300 is written as 0xAC, 0x02: 44 with the top bit set, then 300 >> 7 = 2.
        _buffer.push_back(static_cast<char>((value & 0x7F) | 0x80));
        value >>= 7;
    }
    _buffer.push_back(static_cast<char>(value));
}

size_t BinaryWriter::writeField(std::string_view bytes)
{
    write7BitEncodedInt(static_cast<uint32_t>(bytes.size()));
    // Taken after the length is written, so it marks the first content byte. Unlike a pointer, it
    // survives a later growth of the buffer.
    const size_t offset = _buffer.size();
    _buffer.append(bytes);
    return offset;
}

} // namespace ax
