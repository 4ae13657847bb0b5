#pragma once

#include <cstdint>

namespace ax::backend
{

// Every pixel format of the engine. Values below RGBA8 are block-compressed; scripts see
// the same numbers, so the values never change.
enum class PixelFormat : uint32_t
{
    PVRTC4 = 0,
    PVRTC4A = 1,
    PVRTC2 = 2,
    PVRTC2A = 3,
    ETC1 = 4,
    ETC2_RGB = 5,
    ETC2_RGBA = 6,
    S3TC_DXT1 = 7,
    S3TC_DXT3 = 8,
    S3TC_DXT5 = 9,
    ATC_RGB = 10,
    ATC_EXPLICIT_ALPHA = 11,
    ATC_INTERPOLATED_ALPHA = 12,
    ASTC4x4 = 13,
    ASTC5x5 = 14,
    ASTC6x6 = 15,
    ASTC8x5 = 16,
    ASTC8x6 = 17,
    ASTC8x8 = 18,
    ASTC10x5 = 19,
    RGBA8 = 20,
    BGRA8 = 21,
    RGB8 = 22,
    RGB565 = 23,
    RGBA4 = 24,
    RGB5A1 = 25,
    R8 = 26,
    RG8 = 27,
    RGBA32F = 28,
    D24S8 = 29,
    COUNT = 30,
    // An image that holds no pixels yet.
    NONE = 0xFFFF,
};

// How one format lays out its pixels. Uncompressed formats have 1x1 blocks.
struct PixelLayout
{
    // For block formats the rounded rate every user of bits per pixel sees; 0 marks an
    // unusable format.
    uint8_t bpp;
    uint8_t blockWidth;
    uint8_t blockHeight;
    uint8_t bytesPerBlock;
    uint8_t minBlockX;
    uint8_t minBlockY;
    bool alpha;
    // Never null; empty for values without a layout.
    const char* name;
};

// The layout of a format; values from COUNT on (NONE, garbage) give an all-zero record
// with an empty name.
const PixelLayout& pixelLayoutOf(PixelFormat format);

// True for the block-compressed formats (values below RGBA8).
bool isCompressed(PixelFormat format);

// The texture families the GPU takes, as the "supports_*" flags of ax::Configuration
// report them.
struct GPUFormatSupport
{
    bool pvrtc = false;
    bool etc1 = false;
    bool etc2 = false;
    bool s3tc = false;
    bool atitc = false;
    bool astc = false;
    bool bgra8888 = false;

    // Reads "supports_PVRTC", "supports_ETC1", "supports_ETC2", "supports_S3TC",
    // "supports_ATITC", "supports_ASTC" and "supports_BGRA8888"; a missing key is false.
    static GPUFormatSupport fromConfiguration();
};

// Whether data in this format may be uploaded as it is. Uncompressed formats always may,
// except BGRA8, which needs its flag; a compressed format needs its family's flag (an
// ETC2 device takes ETC1 data too); formats without a layout never may.
bool isAcceptedByGPU(PixelFormat format, const GPUFormatSupport& support);

// The format an image should carry on a device: ETC1 stays ETC1 with ETC1 support,
// becomes ETC2_RGB with only ETC2 support, else RGBA8; PVRTC stays PVRTC with PVRTC
// support, else RGBA8; every value above ETC1 comes back unchanged.
PixelFormat deviceFormatFor(PixelFormat format, const GPUFormatSupport& support);

} // namespace ax::backend
