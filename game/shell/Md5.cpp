#include "game/shell/Md5.h"

#include <cstring>

namespace
{

constexpr uint32_t kMd5Sine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr int kMd5Shift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                               5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                               4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                               6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

inline uint32_t md5Rotate(uint32_t x, int n)
{
    return (x << n) | (x >> (32 - n));
}

} // namespace

Md5::Md5()
{
    reset();
}

void Md5::reset()
{
    _state[0] = 0x67452301;
    _state[1] = 0xefcdab89;
    _state[2] = 0x98badcfe;
    _state[3] = 0x10325476;
    _count[0] = _count[1] = 0;
    std::memset(_buffer, 0, sizeof(_buffer));
    _finished = false;
}

void Md5::fromString(std::string_view text)
{
    reset();
    update(text.data(), text.size());
}

void Md5::update(const void* bytes, size_t length)
{
    _finished = false;
    const auto* input = static_cast<const uint8_t*>(bytes);
    size_t index = (_count[0] >> 3) & 0x3F;
    const uint64_t bits = uint64_t(length) << 3;
    const uint32_t low = _count[0] + static_cast<uint32_t>(bits);
    if (low < _count[0])
        ++_count[1];
    _count[0] = low;
    _count[1] += static_cast<uint32_t>(bits >> 32);

    size_t i = 0;
    const size_t room = 64 - index;
    if (length >= room)
    {
        std::memcpy(&_buffer[index], input, room);
        transform(_buffer);
        for (i = room; i + 63 < length; i += 64)
            transform(&input[i]);
        index = 0;
    }
    if (length > i)
        std::memcpy(&_buffer[index], &input[i], length - i);
}

const std::array<uint8_t, 16>& Md5::digest()
{
    if (_finished)
        return _digest;
    uint32_t savedState[4];
    uint32_t savedCount[2];
    uint8_t savedBuffer[64];
    std::memcpy(savedState, _state, sizeof(_state));
    std::memcpy(savedCount, _count, sizeof(_count));
    std::memcpy(savedBuffer, _buffer, sizeof(_buffer));

    uint8_t lengthBytes[8];
    for (int i = 0; i < 4; ++i)
    {
        lengthBytes[i] = static_cast<uint8_t>(_count[0] >> (8 * i));
        lengthBytes[i + 4] = static_cast<uint8_t>(_count[1] >> (8 * i));
    }
    static const uint8_t padding[64] = {0x80};
    const size_t index = (_count[0] >> 3) & 0x3F;
    const size_t padLength = index < 56 ? 56 - index : 120 - index;
    update(padding, padLength);
    update(lengthBytes, 8);
    for (int i = 0; i < 4; ++i)
        for (int b = 0; b < 4; ++b)
            _digest[size_t(i * 4 + b)] = static_cast<uint8_t>(_state[i] >> (8 * b));

    std::memcpy(_state, savedState, sizeof(_state));
    std::memcpy(_count, savedCount, sizeof(_count));
    std::memcpy(_buffer, savedBuffer, sizeof(_buffer));
    _finished = true;
    return _digest;
}

std::string Md5::hexDigest()
{
    static const char digits[] = "0123456789ABCDEF";
    const auto& bytes = digest();
    std::string text(32, '0');
    for (size_t i = 0; i < 16; ++i)
    {
        text[2 * i] = digits[bytes[i] >> 4];
        text[2 * i + 1] = digits[bytes[i] & 0x0F];
    }
    return text;
}

void Md5::transform(const uint8_t block[64])
{
    uint32_t m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
               uint32_t(block[i * 4 + 3]) << 24;
    uint32_t a = _state[0], b = _state[1], c = _state[2], d = _state[3];
    // Four rounds of sixteen steps, unrolled; the step index picks the constant, the shift
    // and the message word of RFC 1321.
#define VORN_MD5_STEP(fn, w, x, y, z, i, g)                                                                  \
    w = x + md5Rotate(w + fn(x, y, z) + kMd5Sine[i] + m[g], kMd5Shift[i])
#define VORN_MD5_F(x, y, z) (((x) & (y)) | (~(x) & (z)))
#define VORN_MD5_G(x, y, z) (((x) & (z)) | ((y) & ~(z)))
#define VORN_MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define VORN_MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))
#define VORN_MD5_ROUND4(fn, i, g0, g1, g2, g3)                                                               \
    VORN_MD5_STEP(fn, a, b, c, d, i, g0);                                                                    \
    VORN_MD5_STEP(fn, d, a, b, c, i + 1, g1);                                                                \
    VORN_MD5_STEP(fn, c, d, a, b, i + 2, g2);                                                                \
    VORN_MD5_STEP(fn, b, c, d, a, i + 3, g3)
    VORN_MD5_ROUND4(VORN_MD5_F, 0, 0, 1, 2, 3);
    VORN_MD5_ROUND4(VORN_MD5_F, 4, 4, 5, 6, 7);
    VORN_MD5_ROUND4(VORN_MD5_F, 8, 8, 9, 10, 11);
    VORN_MD5_ROUND4(VORN_MD5_F, 12, 12, 13, 14, 15);
    VORN_MD5_ROUND4(VORN_MD5_G, 16, 1, 6, 11, 0);
    VORN_MD5_ROUND4(VORN_MD5_G, 20, 5, 10, 15, 4);
    VORN_MD5_ROUND4(VORN_MD5_G, 24, 9, 14, 3, 8);
    VORN_MD5_ROUND4(VORN_MD5_G, 28, 13, 2, 7, 12);
    VORN_MD5_ROUND4(VORN_MD5_H, 32, 5, 8, 11, 14);
    VORN_MD5_ROUND4(VORN_MD5_H, 36, 1, 4, 7, 10);
    VORN_MD5_ROUND4(VORN_MD5_H, 40, 13, 0, 3, 6);
    VORN_MD5_ROUND4(VORN_MD5_H, 44, 9, 12, 15, 2);
    VORN_MD5_ROUND4(VORN_MD5_I, 48, 0, 7, 14, 5);
    VORN_MD5_ROUND4(VORN_MD5_I, 52, 12, 3, 10, 1);
    VORN_MD5_ROUND4(VORN_MD5_I, 56, 8, 15, 6, 13);
    VORN_MD5_ROUND4(VORN_MD5_I, 60, 4, 11, 2, 9);
#undef VORN_MD5_ROUND4
#undef VORN_MD5_I
#undef VORN_MD5_H
#undef VORN_MD5_G
#undef VORN_MD5_F
#undef VORN_MD5_STEP
    _state[0] += a;
    _state[1] += b;
    _state[2] += c;
    _state[3] += d;
}
