/*
 * Answers questions about pixel formats from one constant table and a set of support flags. The
 * table is indexed by the numeric value of the format, so finding a layout is a bounds check and a
 * lookup. The flags are read from the configuration in one go, and the caller then passes them to
 * the functions that judge or replace a format.
 */
#include "engine/renderer/backend/PixelFormat.h"

#include "engine/base/Configuration.h"
#include "engine/base/Value.h"

#include <array>

namespace ax::backend
{

namespace
{

// Rows must stand in the order of the enum values, since the value is the index; a swapped row
// gives a format the layout of another. A row left out at the end still compiles and becomes all
// zero with a null name. Block formats round bpp up: ASTC5x5 needs 16 * 8 / 25 = 5.12 bits and is
// stored as 6.
constexpr std::array<PixelLayout, static_cast<size_t>(PixelFormat::COUNT)> pixelFormatLayouts = {{
    {4, 4, 4, 8, 2, 2, false, "PVRTC4"},
    {4, 4, 4, 8, 2, 2, true, "PVRTC4A"},
    {2, 8, 4, 8, 2, 2, false, "PVRTC2"},
    {2, 8, 4, 8, 2, 2, true, "PVRTC2A"},
    {4, 4, 4, 8, 1, 1, false, "ETC1"},
    {4, 4, 4, 8, 1, 1, false, "ETC2"},
    {8, 4, 4, 16, 1, 1, true, "ETC2A"},
    // The three-colour mode has a transparent index.
    {4, 4, 4, 8, 1, 1, true, "BC1"},
    {8, 4, 4, 16, 1, 1, true, "BC2"},
    {8, 4, 4, 16, 1, 1, true, "BC3"},
    {4, 4, 4, 8, 1, 1, false, "ATC"},
    {8, 4, 4, 16, 1, 1, true, "ATCE"},
    {8, 4, 4, 16, 1, 1, true, "ATCI"},
    {8, 4, 4, 16, 1, 1, true, "ASTC4x4"},
    {6, 5, 5, 16, 1, 1, true, "ASTC5x5"},
    {4, 6, 6, 16, 1, 1, true, "ASTC6x6"},
    {4, 8, 5, 16, 1, 1, true, "ASTC8x5"},
    {3, 8, 6, 16, 1, 1, true, "ASTC8x6"},
    {2, 8, 8, 16, 1, 1, true, "ASTC8x8"},
    {3, 10, 5, 16, 1, 1, true, "ASTC10x5"},
    {32, 1, 1, 4, 1, 1, true, "RGBA8"},
    {32, 1, 1, 4, 1, 1, true, "BGRA8"},
    {24, 1, 1, 3, 1, 1, false, "RGB8"},
    {16, 1, 1, 2, 1, 1, false, "R5G6B5"},
    {16, 1, 1, 2, 1, 1, true, "RGBA4"},
    {16, 1, 1, 2, 1, 1, true, "RGB5A1"},
    // R8 and RG8 serve as alpha masks and luminance-alpha textures.
    {8, 1, 1, 1, 1, 1, true, "R8"},
    {16, 1, 1, 2, 1, 1, true, "RG8"},
    {128, 1, 1, 16, 1, 1, true, "RGBA32F"},
    {32, 1, 1, 4, 1, 1, false, "D24S8"},
}};

// Lives as long as the program, so pixelLayoutOf can return a reference to it.
constexpr PixelLayout pixelFormatNoLayout = {0, 0, 0, 0, 0, 0, false, ""};

bool pixelFormatSupportFlag(const Configuration& configuration, const char* key)
{
    return configuration.getValue(key).asBool(false);
}

} // namespace

const PixelLayout& pixelLayoutOf(PixelFormat format)
{
    const auto index = static_cast<uint32_t>(format);
    // The index is unsigned, so this one test covers all bad values: NONE is 65535 and fails
    // against a size of 30.
    if (index < pixelFormatLayouts.size())
        return pixelFormatLayouts[index];
    return pixelFormatNoLayout;
}

bool isCompressed(PixelFormat format)
{
    // Depends on the enum order: ASTC10x5 (19) is compressed, RGBA8 (20) is not.
    return static_cast<uint32_t>(format) < static_cast<uint32_t>(PixelFormat::RGBA8);
}

GPUFormatSupport GPUFormatSupport::fromConfiguration()
{
    const Configuration& configuration = *Configuration::getInstance();
    GPUFormatSupport support;
    support.pvrtc = pixelFormatSupportFlag(configuration, "supports_PVRTC");
    support.etc1 = pixelFormatSupportFlag(configuration, "supports_ETC1");
    support.etc2 = pixelFormatSupportFlag(configuration, "supports_ETC2");
    support.s3tc = pixelFormatSupportFlag(configuration, "supports_S3TC");
    support.atitc = pixelFormatSupportFlag(configuration, "supports_ATITC");
    support.astc = pixelFormatSupportFlag(configuration, "supports_ASTC");
    support.bgra8888 = pixelFormatSupportFlag(configuration, "supports_BGRA8888");
    return support;
}

bool isAcceptedByGPU(PixelFormat format, const GPUFormatSupport& support)
{
    switch (format)
    {
    case PixelFormat::PVRTC4:
    case PixelFormat::PVRTC4A:
    case PixelFormat::PVRTC2:
    case PixelFormat::PVRTC2A:
        return support.pvrtc;
    case PixelFormat::ETC1:
        return support.etc1 || support.etc2;
    case PixelFormat::ETC2_RGB:
    case PixelFormat::ETC2_RGBA:
        return support.etc2;
    case PixelFormat::S3TC_DXT1:
    case PixelFormat::S3TC_DXT3:
    case PixelFormat::S3TC_DXT5:
        return support.s3tc;
    case PixelFormat::ATC_RGB:
    case PixelFormat::ATC_EXPLICIT_ALPHA:
    case PixelFormat::ATC_INTERPOLATED_ALPHA:
        return support.atitc;
    case PixelFormat::ASTC4x4:
    case PixelFormat::ASTC5x5:
    case PixelFormat::ASTC6x6:
    case PixelFormat::ASTC8x5:
    case PixelFormat::ASTC8x6:
    case PixelFormat::ASTC8x8:
    case PixelFormat::ASTC10x5:
        return support.astc;
    case PixelFormat::BGRA8:
        return support.bgra8888;
    default:
        // Reached by the other uncompressed formats, whose bpp is not 0, and by values without a
        // layout, whose bpp is 0.
        return pixelLayoutOf(format).bpp != 0;
    }
}

PixelFormat deviceFormatFor(PixelFormat format, const GPUFormatSupport& support)
{
    switch (format)
    {
    case PixelFormat::ETC1:
        // ETC1 is tried first, so a device with both flags keeps the data as it is.
        if (support.etc1)
            return PixelFormat::ETC1;
        return support.etc2 ? PixelFormat::ETC2_RGB : PixelFormat::RGBA8;
    case PixelFormat::PVRTC4:
    case PixelFormat::PVRTC4A:
    case PixelFormat::PVRTC2:
    case PixelFormat::PVRTC2A:
        return support.pvrtc ? format : PixelFormat::RGBA8;
    // S3TC, ATC, ASTC and ETC2 come back even without support, so the result alone does not prove
    // that the GPU takes it; isAcceptedByGPU does that check.
    default:
        return format;
    }
}

} // namespace ax::backend
