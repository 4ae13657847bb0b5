#pragma once

// A growable byte buffer written front to back.
//
// Stands in for: the binary stream kit's writer that the user defaults store was written
// against.
//
// Keeps: 32-bit big-endian integers, 7-bit variable-length integers, and fields made of
// such a length followed by the bytes; the buffer starts with room for 128 bytes and
// grows as needed.
//
// LIMITATIONS: only what the store writes; no seeking, no other integer widths.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ax
{

class BinaryWriter
{
public:
    BinaryWriter();

    void writeBE32(uint32_t value);
    // While the value is at least 128: the byte (value mod 128) + 128, then value >> 7;
    // then the rest as one byte.
    void write7BitEncodedInt(uint32_t value);
    // The length, then the bytes; returns the offset of the bytes in the buffer, so that
    // the caller can transform them in place.
    size_t writeField(std::string_view bytes);

    char* data() { return _buffer.data(); }
    const char* data() const { return _buffer.data(); }
    size_t size() const { return _buffer.size(); }
    std::string_view view() const { return _buffer; }

private:
    std::string _buffer;
};

} // namespace ax
