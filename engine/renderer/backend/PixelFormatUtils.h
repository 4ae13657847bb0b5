#pragma once

#include "engine/renderer/backend/PixelFormat.h"

#include <cstddef>
#include <cstdint>

namespace ax::backend
{

// Conversion of uncompressed pixel data between formats.
// - The result is the format of the output. On a conversion the output is a new buffer
//   from malloc, owned by the caller, who frees it with free().
// - When the target equals the source, the pair is unsupported, or the output cannot be
//   allocated, the output is the input pointer itself with the input length, and the
//   result is the source format. Never write through or free such an output: free it
//   only when it differs from the input.
// - The output length counts whole pixels of the input; a trailing partial pixel is
//   ignored. The input must hold dataLen readable bytes.
PixelFormat convertPixels(const uint8_t* data, size_t dataLen, PixelFormat srcFormat, PixelFormat dstFormat,
                          uint8_t*& outData, size_t& outDataLen);

// One routine per source format, with the same contract; a target the routine does not
// handle logs a warning and passes the input through.
PixelFormat convertFromR8(const uint8_t* data, size_t dataLen, PixelFormat dstFormat, uint8_t*& outData,
                          size_t& outDataLen);
PixelFormat convertFromRG8(const uint8_t* data, size_t dataLen, PixelFormat dstFormat, uint8_t*& outData,
                           size_t& outDataLen);
PixelFormat convertFromRGB8(const uint8_t* data, size_t dataLen, PixelFormat dstFormat, uint8_t*& outData,
                            size_t& outDataLen);
PixelFormat convertFromRGBA8(const uint8_t* data, size_t dataLen, PixelFormat dstFormat, uint8_t*& outData,
                             size_t& outDataLen);
PixelFormat convertFromRGB565(const uint8_t* data, size_t dataLen, PixelFormat dstFormat, uint8_t*& outData,
                              size_t& outDataLen);
PixelFormat convertFromRGBA4(const uint8_t* data, size_t dataLen, PixelFormat dstFormat, uint8_t*& outData,
                             size_t& outDataLen);
PixelFormat convertFromRGB5A1(const uint8_t* data, size_t dataLen, PixelFormat dstFormat, uint8_t*& outData,
                              size_t& outDataLen);

} // namespace ax::backend
