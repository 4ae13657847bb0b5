#include "engine/base/XXTEA.h"

#include "engine/base/Log.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace
{

constexpr uint32_t kXxteaDelta = 0x9E3779B9u;
// The length word is 32 bits wide, so no longer plain text can be recorded.
constexpr uint64_t kXxteaMaxPlainLength = UINT32_MAX;
// The longest block whose length word can be valid: the data words of the longest plain
// text plus the length word.
constexpr uint64_t kXxteaMaxBlockLength = 4 * ((kXxteaMaxPlainLength + 3) / 4 + 1);

inline uint32_t xxteaMix(uint32_t z, uint32_t y, uint32_t sum, uint32_t keyWord)
{
    return ((z >> 5 ^ y << 2) + (y >> 3 ^ z << 4)) ^ ((sum ^ y) + (keyWord ^ z));
}

void xxteaPrepareKey(const unsigned char* key, size_t keyLength, uint32_t words[4])
{
    unsigned char padded[16] = {};
    if (key != nullptr)
        std::memcpy(padded, key, keyLength < 16 ? keyLength : 16);
    for (int i = 0; i < 4; ++i)
        words[i] = uint32_t(padded[4 * i]) | uint32_t(padded[4 * i + 1]) << 8 |
                   uint32_t(padded[4 * i + 2]) << 16 | uint32_t(padded[4 * i + 3]) << 24;
}

// Packs the bytes little-endian into words, zero-filling the last one; `words` holds at
// least (length + 3) / 4 words.
void xxteaBytesToWords(const unsigned char* bytes, size_t length, uint32_t* words)
{
    size_t count = (length + 3) / 4;
    if (count > 0)
        words[count - 1] = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (i % 4 == 0)
            words[i / 4] = 0;
        words[i / 4] |= uint32_t(bytes[i]) << (8 * (i % 4));
    }
}

// Writes the first `length` bytes of the words, little-endian, plus the uncounted zero.
unsigned char* xxteaWordsToBytes(const uint32_t* words, size_t length)
{
    auto* out = static_cast<unsigned char*>(std::malloc(length + 1));
    if (out == nullptr)
        throw std::bad_alloc();
    for (size_t i = 0; i < length; ++i)
        out[i] = static_cast<unsigned char>(words[i / 4] >> (8 * (i % 4)));
    out[length] = 0;
    return out;
}

struct XxteaFreeWords
{
    void operator()(uint32_t* words) const { std::free(words); }
};
using XxteaWords = std::unique_ptr<uint32_t[], XxteaFreeWords>;

XxteaWords xxteaAllocWords(size_t count)
{
    auto* words = static_cast<uint32_t*>(std::malloc(count * sizeof(uint32_t)));
    if (words == nullptr)
        throw std::bad_alloc();
    return XxteaWords(words);
}

// The caller's copy of the first `length` bytes of the words, with its length reported.
unsigned char* xxteaResult(const XxteaWords& words, size_t length, size_t* retLength)
{
    unsigned char* out = xxteaWordsToBytes(words.get(), length);
    if (retLength != nullptr)
        *retLength = length;
    return out;
}

} // namespace

namespace ax
{

void xxteaEncryptWords(uint32_t* v, size_t count, const uint32_t key[4])
{
    if (count < 2)
        return;
    const size_t n = count;
    uint32_t rounds = static_cast<uint32_t>(6 + 52 / n);
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    while (rounds-- > 0)
    {
        sum += kXxteaDelta;
        uint32_t e = (sum >> 2) & 3;
        for (size_t p = 0; p < n; ++p)
        {
            uint32_t y = v[p + 1 < n ? p + 1 : 0];
            z = v[p] += xxteaMix(z, y, sum, key[(p & 3) ^ e]);
        }
    }
}

void xxteaDecryptWords(uint32_t* v, size_t count, const uint32_t key[4])
{
    if (count < 2)
        return;
    const size_t n = count;
    uint32_t rounds = static_cast<uint32_t>(6 + 52 / n);
    uint32_t sum = rounds * kXxteaDelta;
    uint32_t y = v[0];
    while (sum != 0)
    {
        uint32_t e = (sum >> 2) & 3;
        for (size_t p = n; p-- > 0;)
        {
            uint32_t z = v[p > 0 ? p - 1 : n - 1];
            y = v[p] -= xxteaMix(z, y, sum, key[(p & 3) ^ e]);
        }
        sum -= kXxteaDelta;
    }
}

} // namespace ax

unsigned char* xxtea_encrypt(const unsigned char* data, size_t data_len, const unsigned char* key,
                             size_t key_len, size_t* ret_length)
{
    if (ret_length != nullptr)
        *ret_length = 0;
    if (data == nullptr && data_len > 0)
    {
        AXLOGW("{}xxtea_encrypt: no data for a length of {} bytes\n", data_len);
        return nullptr;
    }
    if (data_len > kXxteaMaxPlainLength)
    {
        AXLOGW("{}xxtea_encrypt: {} bytes are more than the length word can record (at most {})\n", data_len,
               kXxteaMaxPlainLength);
        return nullptr;
    }

    uint32_t keyWords[4];
    xxteaPrepareKey(key, key_len, keyWords);

    const size_t dataWords = (data_len + 3) / 4;
    const size_t count = dataWords + 1;
    const XxteaWords words = xxteaAllocWords(count);
    xxteaBytesToWords(data, data_len, words.get());
    words[dataWords] = static_cast<uint32_t>(data_len);
    ax::xxteaEncryptWords(words.get(), count, keyWords);
    return xxteaResult(words, count * 4, ret_length);
}

unsigned char* xxtea_decrypt(const unsigned char* data, size_t data_len, const unsigned char* key,
                             size_t key_len, size_t* ret_length)
{
    if (ret_length != nullptr)
        *ret_length = 0;
    if (data == nullptr || data_len == 0 || data_len > kXxteaMaxBlockLength)
    {
        AXLOGW("{}xxtea_decrypt: {} bytes are not an encrypted block\n", data == nullptr ? 0 : data_len);
        return nullptr;
    }

    uint32_t keyWords[4];
    xxteaPrepareKey(key, key_len, keyWords);

    const size_t count = (data_len + 3) / 4;
    const XxteaWords words = xxteaAllocWords(count);
    xxteaBytesToWords(data, data_len, words.get());
    ax::xxteaDecryptWords(words.get(), count, keyWords);

    // The plain text fills the data words but the last by at least one byte; for a single
    // word the lower bound wraps and nothing passes.
    const uint64_t blockBytes = uint64_t(count) * 4;
    const uint64_t plainLength = words[count - 1];
    if (plainLength < blockBytes - 7 || plainLength > blockBytes - 4)
    {
        AXLOGW("{}xxtea_decrypt: {} bytes are not a valid block for the key\n", data_len);
        return nullptr;
    }
    return xxteaResult(words, static_cast<size_t>(plainLength), ret_length);
}
