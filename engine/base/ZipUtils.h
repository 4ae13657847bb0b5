#pragma once

#include "engine/base/Data.h"

#include <cstddef>
#include <cstdint>

namespace ax
{

// zlib and gzip streams held in memory, and the CCZ container of compressed assets.
// Every output is capped: no more than zlib's largest ratio (1032) times the compressed
// input, and never more than the inflate ceiling, so a forged length or a bomb fails with
// the out-of-memory line instead of exhausting memory. All operations run on any thread.
class ZipUtils
{
public:
    ZipUtils() = delete;

    // Default ceiling of one decompressed output: 256 MiB.
    static constexpr uint64_t kDefaultInflateCeiling = uint64_t(256) << 20;
    // zlib cannot expand one compressed byte to more than this many bytes.
    static constexpr uint64_t kMaxInflateRatio = 1032;

    static void setInflateCeiling(uint64_t bytes);
    static uint64_t getInflateCeiling();
    // The largest output that `compressedLength` bytes may decompress to.
    static uint64_t maxInflatedLength(uint64_t compressedLength);

    // At least 16 bytes starting with "CCZ!" or "CCZp".
    static bool isCCZData(const uint8_t* bytes, size_t length);
    static bool isGzipData(const uint8_t* bytes, size_t length);

    // Returns the uncompressed length and hands a malloc'd block to *out (free it with
    // free), or -1. The input is never modified; a scrambled container is unscrambled in a
    // copy.
    static int64_t inflateCCZData(const uint8_t* bytes, size_t length, uint8_t** out);
    // The same, but a header declaring more than `limit` bytes gives -1 with *overLimit set
    // and no log line, before anything is allocated for it: the caller names what it refused.
    static int64_t inflateCCZData(const uint8_t* bytes, size_t length, uint8_t** out, uint64_t limit,
                                  bool* overLimit);
    // The first bytes, at most maxLength, that a CCZ container unpacks to; *overLimit tells
    // that there is more. Empty on a refused header or a broken stream (with its line).
    static Data inflateCCZPrefix(const uint8_t* bytes, size_t length, uint64_t maxLength, bool* overLimit);

    // Decompresses a zlib or gzip stream (recognised by its header). A negative hint means
    // 4 times the input length. An empty result means failure.
    static Data inflateToBuffer(const uint8_t* input, size_t inputLength, int64_t sizeHint = -1);
    // Decompresses at most `limit` bytes of a zlib or gzip stream. When the stream holds more,
    // the first `limit` bytes come back with *overLimit set and no log line: a header read
    // wants only them, a bounded unwrap fails with a line of its own. The ceiling still holds.
    static Data inflateBounded(const uint8_t* input, size_t inputLength, uint64_t limit, bool* overLimit);

    // Returns the uncompressed length, 0 on failure; *out receives the malloc'd bytes or
    // null. Without an out pointer the bytes are freed.
    static size_t inflateWhole(const uint8_t* input, size_t inputLength, uint8_t** out);

private:
    // A null overLimit: no limit but the ceiling.
    static Data inflateCore(const uint8_t* input, size_t inputLength, int64_t sizeHint, uint64_t callerLimit,
                            bool* overLimit);
};

} // namespace ax
