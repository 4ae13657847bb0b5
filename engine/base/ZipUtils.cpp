/*
 * Inflates zlib and gzip streams and CCZ containers, with limits on how much output a given input
 * may produce. A container first passes through cczOpen, which checks the header, unscrambles a
 * private copy if needed and yields the zlib stream with its declared size. That stream is then
 * inflated in one call to exactly the declared size, or as a prefix through inflateCore, the
 * chunked loop that also serves the plain buffer functions. The shared state is an atomic ceiling,
 * read again for each limit computed, and a key stream built once.
 */
#include "engine/base/ZipUtils.h"

#include "engine/base/Log.h"
#include "engine/base/XXTEA.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace
{

std::atomic<uint64_t> zipUtilsInflateCeiling{ax::ZipUtils::kDefaultInflateCeiling};

// The scramble key of "CCZp" containers. Nothing sets it, so only containers scrambled
// with the all-zero key decode.
constexpr uint32_t kCczScrambleKey[4] = {0, 0, 0, 0};
constexpr size_t kCczKeyStreamWords = 1024;
constexpr size_t kCczHeaderSize = 16;
// The scrambled range starts inside the 16-byte header and covers its last four bytes, the
// declared length, which can therefore be read only after unscrambling.
constexpr size_t kCczScrambleOffset = 12;

using CczKeyStream = std::array<uint32_t, kCczKeyStreamWords>;

// Built on first use; the static's guarded initialisation makes two worker threads that
// decode their first "CCZp" at the same moment wait for one build.
const CczKeyStream& cczKeyStream()
{
    static const CczKeyStream stream = []
    {
        CczKeyStream words{};
        ax::xxteaEncryptWords(words.data(), words.size(), kCczScrambleKey);
        return words;
    }();
    return stream;
}

uint32_t cczReadBigEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

uint16_t cczReadBigEndian16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

void cczUnscramble(uint8_t* bytes, size_t length)
{
    const CczKeyStream& keys = cczKeyStream();
    // Needs a length of at least 12, or the subtraction wraps; isCCZData has already demanded 16.
    // Bytes behind the last whole word stay as they are: a length of 31 gives 4 words, bytes 12 to
    // 27, and leaves 3.
    const size_t wordCount = (length - kCczScrambleOffset) / 4;
    uint8_t* words = bytes + kCczScrambleOffset;
    auto xorWord = [words](size_t index, uint32_t key)
    {
        uint32_t word;
        // Copying through memcpy keeps the access valid whatever the buffer's alignment or type.
        std::memcpy(&word, words + 4 * index, 4);
        word ^= key;
        std::memcpy(words + 4 * index, &word, 4);
    };

    // The first 512 words each take the key of their own index. Behind them only one word in 64 is
    // changed, with keys from 512 on: word 512 takes key 512, word 576 key 513, and word 33280 is
    // the first to wrap round to key 0.
    const size_t dense = std::min<size_t>(wordCount, 512);
    for (size_t i = 0; i < dense; ++i)
        xorWord(i, keys[i]);
    size_t keyIndex = 512;
    for (size_t i = 512; i < wordCount; i += 64)
    {
        xorWord(i, keys[keyIndex]);
        if (++keyIndex == kCczKeyStreamWords)
            keyIndex = 0;
    }
}

// Ends the stream on every way out, a failed allocation included.
struct ZipUtilsInflateStream
{
    z_stream stream{};
    // Set only once inflateInit2 has succeeded, so a stream that was never initialised is not
    // ended.
    bool started = false;
    ~ZipUtilsInflateStream()
    {
        if (started)
            ::inflateEnd(&stream);
    }
};

void zipUtilsLogOutOfMemory()
{
    AXLOGW("{}ZipUtils: Out of memory while decompressing map data!\n");
}

} // namespace

namespace ax
{

void ZipUtils::setInflateCeiling(uint64_t bytes)
{
    // Relaxed order is enough because the number stands alone: no other data is published with it.
    zipUtilsInflateCeiling.store(bytes, std::memory_order_relaxed);
}

uint64_t ZipUtils::getInflateCeiling()
{
    return zipUtilsInflateCeiling.load(std::memory_order_relaxed);
}

uint64_t ZipUtils::maxInflatedLength(uint64_t compressedLength)
{
    const uint64_t ceiling = getInflateCeiling();
    // Dividing the ceiling avoids a product that could overflow. With a ratio of 10 and a ceiling
    // of 1000, say, 99 bytes give 990 and 101 bytes give 1000.
    if (compressedLength > ceiling / kMaxInflateRatio)
        return ceiling;
    return compressedLength * kMaxInflateRatio;
}

bool ZipUtils::isCCZData(const uint8_t* bytes, size_t length)
{
    // The length is tested before the bytes are touched, and a full header is required because
    // cczOpen reads fields up to byte 15.
    return bytes != nullptr && length >= kCczHeaderSize && bytes[0] == 'C' && bytes[1] == 'C' &&
           bytes[2] == 'Z' && (bytes[3] == '!' || bytes[3] == 'p');
}

bool ZipUtils::isGzipData(const uint8_t* bytes, size_t length)
{
    return bytes != nullptr && length >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B;
}

namespace
{

// The zlib stream of a CCZ container and the length its header declares; null, with the
// line, for a header this reader refuses. A scrambled container is unscrambled into *plain
// (malloc'd, the caller frees it); the caller's bytes stay as they are.
const uint8_t* cczOpen(const uint8_t* bytes, size_t length, uint8_t** plain, uint32_t* expected)
{
    *plain = nullptr;
    // The header is read whole, so a buffer shorter than it is no container either.
    if (!ax::ZipUtils::isCCZData(bytes, length))
    {
        AXLOGW("{}Invalid CCZ file\n");
        return nullptr;
    }
    // Both fields lie before the scrambled range, so an unsupported container is refused before
    // any copy is made.
    const uint16_t compressionType = cczReadBigEndian16(bytes + 4);
    const uint16_t version = cczReadBigEndian16(bytes + 6);
    const bool scrambled = bytes[3] == 'p';
    if (scrambled ? version != 0 : version > 2)
    {
        AXLOGW("{}Unsupported CCZ header format\n");
        return nullptr;
    }
    if (compressionType != 0)
    {
        AXLOGW("{}CCZ Unsupported compression method\n");
        return nullptr;
    }
    const uint8_t* container = bytes;
    if (scrambled)
    {
        *plain = static_cast<uint8_t*>(std::malloc(length));
        if (*plain == nullptr)
            throw std::bad_alloc();
        std::memcpy(*plain, bytes, length);
        cczUnscramble(*plain, length);
        container = *plain;
    }
    *expected = cczReadBigEndian32(container + 12);
    // Refusing zero keeps the later malloc from being asked for nothing. Freeing *plain is
    // harmless for an unscrambled container, where it is null.
    if (*expected == 0)
    {
        std::free(*plain);
        *plain = nullptr;
        AXLOGW("{}CCZ: Failed to allocate memory for texture\n");
        return nullptr;
    }
    // Points into *plain for a scrambled container and into the caller's bytes otherwise, so
    // *plain has to live until the stream has been inflated.
    return container + kCczHeaderSize;
}

} // namespace

int64_t ZipUtils::inflateCCZData(const uint8_t* bytes, size_t length, uint8_t** out)
{
    return inflateCCZData(bytes, length, out, UINT64_MAX, nullptr);
}

int64_t ZipUtils::inflateCCZData(const uint8_t* bytes, size_t length, uint8_t** out, uint64_t limit,
                                 bool* overLimit)
{
    if (out != nullptr)
        *out = nullptr;
    if (overLimit != nullptr)
        *overLimit = false;
    uint8_t* plain = nullptr;
    uint32_t expected = 0;
    const uint8_t* stream = cczOpen(bytes, length, &plain, &expected);
    if (stream == nullptr)
        return -1;
    const size_t streamLength = length - kCczHeaderSize;
    // The declared size is only a claim, so it is held against what the stream could yield before
    // memory is allocated for it.
    if (expected > maxInflatedLength(streamLength))
    {
        std::free(plain);
        zipUtilsLogOutOfMemory();
        return -1;
    }
    // The caller's limit counts only when overLimit is given. A size beyond the ceiling has
    // already failed above, with the flag still false.
    if (expected > limit && overLimit != nullptr)
    {
        std::free(plain);
        *overLimit = true;
        return -1;
    }

    auto* result = static_cast<uint8_t*>(std::malloc(expected));
    if (result == nullptr)
    {
        std::free(plain);
        throw std::bad_alloc();
    }
    // Holds the capacity on entry and the bytes written on return. A stream that yields fewer
    // bytes than declared fails the comparison below.
    uLongf produced = expected;
    const int status = ::uncompress(result, &produced, stream, streamLength);
    std::free(plain);
    if (status != Z_OK || produced != expected)
    {
        std::free(result);
        AXLOGW("{}CCZ: Failed to uncompress data\n");
        return -1;
    }
    // Without an out pointer the data is still inflated in full, so the call checks the container
    // and reports its size.
    if (out != nullptr)
        *out = result;
    else
        std::free(result);
    return static_cast<int64_t>(expected);
}

Data ZipUtils::inflateCCZPrefix(const uint8_t* bytes, size_t length, uint64_t maxLength, bool* overLimit)
{
    *overLimit = false;
    uint8_t* plain = nullptr;
    uint32_t expected = 0;
    // The declared size is not used after this check; the output's length comes from the stream
    // itself and maxLength.
    const uint8_t* stream = cczOpen(bytes, length, &plain, &expected);
    if (stream == nullptr)
        return Data();
    // The free must happen on every way out, a failed allocation included.
    std::unique_ptr<uint8_t, decltype(&std::free)> copy(plain, &std::free);
    return inflateBounded(stream, length - kCczHeaderSize, maxLength, overLimit);
}

Data ZipUtils::inflateToBuffer(const uint8_t* input, size_t inputLength, int64_t sizeHint)
{
    return inflateCore(input, inputLength, sizeHint, UINT64_MAX, nullptr);
}

Data ZipUtils::inflateBounded(const uint8_t* input, size_t inputLength, uint64_t limit, bool* overLimit)
{
    *overLimit = false;
    // A negative hint makes inflateCore start from four times the input length.
    return inflateCore(input, inputLength, -1, limit, overLimit);
}

Data ZipUtils::inflateCore(const uint8_t* input, size_t inputLength, int64_t sizeHint, uint64_t callerLimit,
                           bool* overLimit)
{
    Data buffer;
    ZipUtilsInflateStream guard;
    z_stream& stream = guard.stream;
    // 15 window bits plus 32: the zlib or gzip header is recognised automatically.
    if (inflateInit2(&stream, 15 + 32) != Z_OK)
        return buffer;
    guard.started = true;

    const uint64_t ceilingLimit = maxInflatedLength(inputLength);
    // Past a caller's limit below the ceiling the first bytes are kept; past the ceiling the
    // output fails.
    const bool keepsPrefix = overLimit != nullptr && callerLimit < ceilingLimit;
    // If the input allows 1000 bytes and the caller 300, output stops at 300 and is kept. With a
    // caller's limit of 1000 or more, passing 1000 is a failure.
    const uint64_t limit = keepsPrefix ? callerLimit : ceilingLimit;
    uint64_t hint = sizeHint < 0 ? uint64_t(inputLength) * 4 : uint64_t(sizeHint);
    // Never reserve more than the stream may produce.
    hint = std::min(hint, limit);
    if (hint > 0)
    {
        buffer.resize(static_cast<size_t>(hint));
        // The size must be zero again before the loop, which appends each chunk at getSize().
        buffer.resize(0);
    }

    const uint8_t* next = input;
    // A null input counts as empty, whatever its length says.
    size_t remaining = input == nullptr ? 0 : inputLength;
    uint8_t chunk[512];
    int status = Z_OK;
    for (;;)
    {
        if (stream.avail_in == 0 && remaining > 0)
        {
            // zlib counts input in 32 bits; larger inputs go in in pieces.
            const size_t piece = std::min<size_t>(remaining, UINT_MAX);
            stream.next_in = const_cast<Bytef*>(next);
            stream.avail_in = static_cast<uInt>(piece);
            next += piece;
            remaining -= piece;
        }
        stream.next_out = chunk;
        stream.avail_out = sizeof(chunk);
        status = ::inflate(&stream, Z_NO_FLUSH);
        // A truncated stream ends here too: with no input left and no progress possible, zlib
        // reports Z_BUF_ERROR.
        if (status != Z_OK && status != Z_STREAM_END)
            break;

        size_t produced = sizeof(chunk) - stream.avail_out;
        const size_t oldSize = buffer.getSize();
        // Output that ends exactly on the limit does not pass it; one byte more does.
        const bool passes = uint64_t(oldSize) + produced > limit;
        if (passes && !keepsPrefix)
        {
            status = Z_MEM_ERROR;
            break;
        }
        if (passes)
        {
            *overLimit = true;
            // Cuts the chunk to the room left: with a limit of 1000 and 900 bytes held, 100 of 512
            // are kept. The size never exceeds the limit, so the subtraction cannot wrap.
            produced = static_cast<size_t>(limit - oldSize);
        }
        if (produced > 0)
        {
            if (oldSize + produced > buffer.getCapacity())
            {
                // Doubling keeps appends linear once the hint is outgrown.
                const uint64_t grown = std::min<uint64_t>(
                    std::max<uint64_t>(uint64_t(buffer.getCapacity()) * 2, oldSize + produced), limit);
                buffer.resize(static_cast<size_t>(grown));
            }
            // Sets the true size after any growth, so the spare room is not counted as output.
            buffer.resize(oldSize + produced);
            std::memcpy(buffer.getBytes() + oldSize, chunk, produced);
        }
        if (status == Z_STREAM_END || passes)
            return buffer;
    }

    // A failure drops the partial output. Callers get an empty buffer, just as for a stream that
    // inflates to nothing.
    buffer.clear();
    switch (status)
    {
    case Z_NEED_DICT:
    case Z_DATA_ERROR:
        AXLOGW("{}ZipUtils: Incorrect zlib compressed data!\n");
        break;
    case Z_MEM_ERROR:
        zipUtilsLogOutOfMemory();
        break;
    default:
        AXLOGW("{}ZipUtils: Unknown error while decompressing map data!\n");
        break;
    }
    return buffer;
}

size_t ZipUtils::inflateWhole(const uint8_t* input, size_t inputLength, uint8_t** out)
{
    // The hint only sets the first reservation, cut to the limit for small inputs; longer output
    // still grows.
    Data buffer = inflateToBuffer(input, inputLength, 262144);
    const size_t size = buffer.getSize();
    // A failed and an empty result look alike: *out is null and the size 0.
    if (out != nullptr)
        *out = size > 0 ? buffer.takeBuffer() : nullptr;
    return size;
}

} // namespace ax
