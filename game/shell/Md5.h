#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The RFC 1321 message digest with raw and upper-case hexadecimal output. A finished digest
// is kept until the next update or reset. One thread at a time per object.
class Md5
{
public:
    Md5();

    void reset();
    void fromString(std::string_view text);
    void update(const void* bytes, size_t length);
    // Finishes the message on the first call after an update; later calls return the
    // same bytes. The running state is left as it was before the padding.
    const std::array<uint8_t, 16>& digest();
    // The digest as 32 upper-case hexadecimal characters.
    std::string hexDigest();

private:
    void transform(const uint8_t block[64]);

    uint32_t _state[4];
    uint32_t _count[2];
    uint8_t _buffer[64];
    std::array<uint8_t, 16> _digest{};
    bool _finished = false;
};
