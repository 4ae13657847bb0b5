#pragma once

// A bounds-checked reader over a byte range that the caller keeps alive.
//
// Stands in for: the binary stream kit's reader view that the user defaults store was
// written against (fixed-size integers and 7-bit length-prefixed fields).
//
// Keeps: 32-bit big-endian integers, 7-bit variable-length integers of at most five
// bytes, and fields made of such a length followed by that many bytes, read as views
// into the range; the kit's two format errors with their texts.
//
// LIMITATIONS: only what the store reads. Where the kit throws, a read returns false,
// leaves the position where it was and keeps the first error's text; every later read
// fails too. Nothing here logs: the caller knows what the bytes were.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ax
{

class ibstream_view
{
public:
    static constexpr const char* kOutOfRange = "ibstream_view::consume out of range!";
    static constexpr const char* kBad7BitInt = "Format_Bad7BitInt32";

    ibstream_view(const void* data, size_t size);

    bool readBE32(int32_t& value);
    // Low 7 bits a byte, lowest group first, while bit 7 is set; a fifth byte is taken whole
    // as bits 28 to 31 and must be at most 15.
    bool read7BitEncodedInt(int32_t& value);
    // A length, then that many bytes. A length that reads as zero or as a negative number
    // gives an empty field and consumes nothing after it.
    bool readField(std::string_view& field);

    size_t position() const { return _position; }
    size_t size() const { return _size; }
    bool good() const { return _error == nullptr; }
    // The first error's text, or null.
    const char* error() const { return _error; }

private:
    bool fail(const char* error);

    const uint8_t* _data;
    size_t _size;
    size_t _position = 0;
    const char* _error = nullptr;
};

} // namespace ax
