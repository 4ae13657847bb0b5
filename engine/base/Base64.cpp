/*
 * Converts bytes to Base64 text and back through two constant tables, the alphabet and its
 * inverse. Both directions work on 24-bit groups, three bytes against four 6-bit symbols, and
 * handle a shorter tail after the loop. Neither checks the room in out, so a caller sizes the
 * buffer with the matching length function first.
 */
#include "engine/base/Base64.h"

#include <array>

namespace ax::base64
{

namespace
{

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t base64Invalid = 0xFF;

constexpr std::array<uint8_t, 256> base64MakeReverse()
{
    std::array<uint8_t, 256> table{};
    // Zero is the value of 'A', so characters outside the alphabet need a mark of their own.
    for (auto& value : table)
        value = base64Invalid;
    for (uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(base64Alphabet[i])] = i;
    return table;
}

constexpr std::array<uint8_t, 256> base64Reverse = base64MakeReverse();

} // namespace

std::size_t encodedLength(std::size_t len)
{
    // The division drops a partial group and the second term adds it back whole: 7 bytes give 2 *
    // 4 + 4 = 12.
    return len / 3 * 4 + (len % 3 != 0 ? 4 : 0);
}

std::size_t decodedLength(std::size_t len)
{
    // A tail of 2 or 3 symbols holds 1 or 2 bytes, so 7 symbols give 3 + 2 = 5.
    const std::size_t rest = len % 4;
    return len / 4 * 3 + (rest > 1 ? rest - 1 : 0);
}

std::size_t encode(char* out, const uint8_t* in, std::size_t len)
{
    std::size_t written = 0;
    std::size_t i = 0;
    // Adding to i rather than subtracting from len keeps the unsigned test right for inputs under
    // 3 bytes.
    for (; i + 3 <= len; i += 3)
    {
        const uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8) | in[i + 2];
        out[written++] = base64Alphabet[(group >> 18) & 0x3F];
        out[written++] = base64Alphabet[(group >> 12) & 0x3F];
        out[written++] = base64Alphabet[(group >> 6) & 0x3F];
        out[written++] = base64Alphabet[group & 0x3F];
    }
    const std::size_t rest = len - i;
    if (rest == 1)
    {
        // The missing bytes count as zero bits: 0x4D alone becomes "TQ==".
        const uint32_t group = uint32_t{in[i]} << 16;
        out[written++] = base64Alphabet[(group >> 18) & 0x3F];
        out[written++] = base64Alphabet[(group >> 12) & 0x3F];
        out[written++] = '=';
        out[written++] = '=';
    }
    else if (rest == 2)
    {
        const uint32_t group = (uint32_t{in[i]} << 16) | (uint32_t{in[i + 1]} << 8);
        out[written++] = base64Alphabet[(group >> 18) & 0x3F];
        out[written++] = base64Alphabet[(group >> 12) & 0x3F];
        out[written++] = base64Alphabet[(group >> 6) & 0x3F];
        out[written++] = '=';
    }
    return written;
}

std::size_t decode(uint8_t* out, const char* in, std::size_t len)
{
    std::size_t written = 0;
    uint32_t group = 0;
    std::size_t collected = 0;
    for (std::size_t i = 0; i < len; ++i)
    {
        // The cast keeps a negative char from indexing before the table.
        const uint8_t value = base64Reverse[static_cast<unsigned char>(in[i])];
        if (value == base64Invalid) // '=' is outside the alphabet too
            break;
        group = (group << 6) | value;
        if (++collected == 4)
        {
            out[written++] = static_cast<uint8_t>(group >> 16);
            out[written++] = static_cast<uint8_t>(group >> 8);
            out[written++] = static_cast<uint8_t>(group);
            group = 0;
            collected = 0;
        }
    }
    // Two symbols carry 12 bits, of which the low 4 are filler: "TQ" collects 0x4D0 and yields
    // 0x4D.
    if (collected == 2)
    {
        out[written++] = static_cast<uint8_t>(group >> 4);
    }
    else if (collected == 3)
    {
        out[written++] = static_cast<uint8_t>(group >> 10);
        out[written++] = static_cast<uint8_t>(group >> 2);
    }
    return written;
}

} // namespace ax::base64
