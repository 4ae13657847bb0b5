// The block-compressed texture containers of ax::Image: PVR, PKM, KTX, DDS and ASTC files.
// Every size is counted in 64 bits and every level is held against the real input before
// it is decoded or kept.
#include "engine/renderer/Image.h"

#include "engine/base/AstcDecompressJobManager.h"
#include "engine/base/Log.h"
#include "engine/renderer/TextureDecoders.h"
#include "engine/renderer/backend/PixelFormat.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

namespace ax
{

using backend::GPUFormatSupport;
using backend::PixelFormat;

namespace
{

// The two size fields of a PKM header are stored high byte first, so the bytes 01 00 read as 256.
// None of these readers checks a length; the caller has to have held the input against the header
// size first.
uint16_t ctexBig16(const uint8_t* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

// Bytes are assembled one by one, so the result depends neither on the host's byte order nor on
// the pointer's alignment.
uint32_t ctexLittle32(const uint8_t* p)
{
    // Each byte is widened before its shift: p[3] << 24 as a plain int would reach the sign bit
    // for values from 0x80 up.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// The low word comes first in the file; a PVR v3 pixel format is read this way.
uint64_t ctexLittle64(const uint8_t* p)
{
    return uint64_t(ctexLittle32(p)) | (uint64_t(ctexLittle32(p + 4)) << 32);
}

// ASTC headers keep their sides in three bytes, low byte first: 00 01 00 is 256, and the largest
// side is 16777215.
uint32_t ctexLittle24(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
}

// Low half of a PVR v3 pixel format that names its channels, first channel in the lowest byte.
// 'r','g','b','a' gives 0x61626772; an unused channel is 0.
constexpr uint64_t ctexChannels(char a, char b, char c, char d)
{
    // The step through uint8_t keeps a negative char from filling the higher bytes with ones.
    return uint64_t(uint8_t(a)) | (uint64_t(uint8_t(b)) << 8) | (uint64_t(uint8_t(c)) << 16) |
           (uint64_t(uint8_t(d)) << 24);
}

// High half of the same code, the bit count of each channel in the order of ctexChannels. 8,8,8,8
// gives 0x08080808 in the upper 32 bits, so OR-ing both halves yields the 64-bit case labels of
// decodePvrV3.
constexpr uint64_t ctexBits(int a, int b, int c, int d)
{
    return (uint64_t(a) | (uint64_t(b) << 8) | (uint64_t(c) << 16) | (uint64_t(d) << 24)) << 32;
}

// The next smaller level of a block format whose walk ends when both sides reach 0.
bool ctexHalve(int64_t* width, int64_t* height)
{
    *width /= 2;
    *height /= 2;
    // The test comes before the clamp to 1, or the walk would stay at 1 x 1. An 8 x 2 image goes
    // 8x2, 4x1, 2x1, 1x1 and then stops, with both sides left at 0.
    if (*width == 0 && *height == 0)
        return false;
    *width = std::max<int64_t>(*width, 1);
    *height = std::max<int64_t>(*height, 1);
    return true;
}

// A KTX file's internal format, sizes, level count and where level 0's size word sits;
// false, with a line, when the header or its key/value data runs past the input.
bool ctexKtxHeader(const uint8_t* data, int64_t dataLen, std::string_view name, int64_t* levelStart)
{
    // Callers read fields at offsets 28 to 56 after this returns true, and this check is what
    // keeps those reads inside the input.
    if (dataLen < 64)
    {
        AXLOGE("{}Image: the KTX image \"{}\" is cut inside its header ({} bytes)\n", name, dataLen);
        return false;
    }
    // The key/value length is widened before the addition, so a huge value gives a large start
    // that fails the next test instead of wrapping. With 32 bytes of key/value data the size word
    // sits at 96 and the pixels start at 100.
    const int64_t start = 64 + int64_t{ctexLittle32(data + 60)};
    if (start + 4 > dataLen)
    {
        AXLOGE("{}Image: the key/value data of the KTX image \"{}\" runs past its {} bytes\n", name, dataLen);
        return false;
    }
    *levelStart = start;
    return true;
}

} // namespace

// The view points into _filePath, so it must not outlive a change of that string.
std::string_view Image::logName() const
{
    return _filePath.empty() ? std::string_view("(data in memory)") : std::string_view(_filePath);
}

// Maps a file's format to the one the current device configuration takes. decodePvrV3 compares the
// result with RGBA8 to see whether PVRTC or ETC1 data has to be decoded in software.
PixelFormat Image::deviceFormatFor(PixelFormat format)
{
    return backend::deviceFormatFor(format, GPUFormatSupport::fromConfiguration());
}

// Appends one level that still points into the input. False ends the caller's walk, but *failed is
// set just when level 0 itself does not fit; a later level that is cut off leaves the earlier ones
// usable. The caller sets _numberOfMipmaps to 0 before its first call.
bool Image::addLevel(const char* format, const uint8_t* base, int64_t baseLength, int64_t offset,
                     int64_t length, bool* failed)
{
    // The count is also the next index into _mipmaps, so it has to be tested before the write
    // below.
    if (_numberOfMipmaps >= kMaxMipmaps)
    {
        AXLOGW("{}Image: the {} image \"{}\" describes more than {} levels; the first {} are kept\n", format,
               logName(), kMaxMipmaps, kMaxMipmaps);
        return false;
    }
    // Subtracting the offset, once it is known to lie within the input, avoids the overflow that
    // offset + length could have. With 100 bytes, offset 60 and length 50, 50 > 40 refuses the
    // level. The INT_MAX test protects the cast to the int length field.
    if (offset < 0 || length <= 0 || length > INT_MAX || offset > baseLength || length > baseLength - offset)
    {
        if (_numberOfMipmaps == 0)
        {
            AXLOGE("{}Image: level 0 of the {} image \"{}\" needs {} bytes at {}, the file holds {}\n",
                   format, logName(), length, offset, baseLength);
            *failed = true;
        }
        else
        {
            AXLOGW("{}Image: level {} of the {} image \"{}\" runs past the file's {} bytes; {} levels are "
                   "kept\n",
                   _numberOfMipmaps, format, logName(), baseLength, _numberOfMipmaps);
        }
        return false;
    }
    // The const_cast is for the field's type; the address is the caller's memory until
    // adoptOrCopyPixels or a software decoder settles who owns the pixels.
    _mipmaps[_numberOfMipmaps].address = const_cast<uint8_t*>(base + offset);
    _mipmaps[_numberOfMipmaps].length = static_cast<int>(length);
    ++_numberOfMipmaps;
    return true;
}

// Last step for data the device reads directly, run after the levels have been added. Adopting
// keeps the whole input, header included, as _data; copying keeps just the bytes after headerSize.
// On false nothing has been adopted and the levels still point into the input, so callers clear
// them.
bool Image::adoptOrCopyPixels(const uint8_t* data, int64_t dataLen, int64_t headerSize, bool adopt)
{
    if (headerSize < 0 || headerSize > dataLen)
        return false;
    if (adopt)
    {
        _data = const_cast<uint8_t*>(data);
        _dataLen = dataLen;
        // The pixels start behind the header inside the adopted buffer, which is why the offset is
        // not 0 here as it is for a copy.
        _offset = static_cast<int>(headerSize);
        return true;
    }
    const int64_t size = dataLen - headerSize;
    // At least one byte is requested because malloc(0) may return null, which would look like lack
    // of memory.
    auto* copy = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(std::max<int64_t>(size, 1))));
    if (!copy)
    {
        AXLOGE("{}Image: no memory for the {} bytes of \"{}\"\n", size, logName());
        return false;
    }
    std::memcpy(copy, data + headerSize, static_cast<size_t>(size));
    // Rebases the levels from the input to the copy. With a 52-byte header, a level at data + 116
    // moves to copy + 64. Without this they would dangle once the input is released.
    for (int i = 0; i < _numberOfMipmaps; ++i)
        _mipmaps[i].address = copy + (_mipmaps[i].address - (data + headerSize));
    _data = copy;
    _dataLen = size;
    _offset = 0;
    return true;
}

namespace
{

// Frees software-decoded levels of a read that failed half way.
void ctexDropLevels(Image::MipLevel* levels, int* count, bool* unpacked)
{
    // With the flag set each level owns its own malloc block. Otherwise the addresses point into
    // the input, which must not be freed here. The freeing has to come before the loop that clears
    // the addresses.
    if (*unpacked)
    {
        for (int i = 0; i < *count; ++i)
            std::free(levels[i].address);
    }
    for (int i = 0; i < *count; ++i)
        levels[i] = Image::MipLevel{};
    *count = 0;
    *unpacked = false;
}

} // namespace

// Checks the header, maps the format, then walks the levels from the largest down. PVRTC data on a
// device without PVRTC is decoded to RGBA8 level by level; other data is adopted or copied in one
// piece at the end.
bool Image::decodePvrV2(const uint8_t* data, int64_t dataLen, bool adopt)
{
    // The header is 52 bytes long with its magic at offset 44, so the length test must come first.
    if (dataLen < 52 || std::memcmp(data + 44, "PVR!", 4) != 0)
        return false;
    _hasPremultipliedAlpha = isCompressedImageHavePMA(PVRV2_PMA);

    // The low byte of this field selects the pixel format; the remaining bits are ignored.
    const uint32_t type = ctexLittle32(data + 16) & 0xFF;
    PixelFormat format = PixelFormat::NONE;
    switch (type)
    {
    case 0x10:
        format = PixelFormat::RGBA4;
        break;
    case 0x11:
        format = PixelFormat::RGB5A1;
        break;
    case 0x12:
        format = PixelFormat::RGBA8;
        break;
    case 0x13:
        format = PixelFormat::RGB565;
        break;
    case 0x15:
        format = PixelFormat::RGB8;
        break;
    case 0x16:
        format = PixelFormat::R8;
        break;
    case 0x17:
        format = PixelFormat::RG8;
        break;
    case 0x18:
        format = PixelFormat::PVRTC2A;
        break;
    case 0x19:
        format = PixelFormat::PVRTC4A;
        break;
    case 0x1A:
        format = PixelFormat::BGRA8;
        break;
    case 0x1B:
        format = PixelFormat::R8;
        break;
    default:
        return false;
    }
    const GPUFormatSupport support = GPUFormatSupport::fromConfiguration();
    const PixelFormat device = backend::deviceFormatFor(format, support);
    const int bpp = backend::pixelLayoutOf(device).bpp;
    // A format without a bit count gives no way to size its levels. BGRA data is accepted just
    // where the device takes it, since it is not converted here.
    if (bpp == 0 || (type == 0x1A && !support.bgra8888))
        return false;
    // Height is stored before width. Both are widened to 64 bits, so a value above INT_MAX stays
    // positive and reaches the size check as it is.
    const int64_t height = ctexLittle32(data + 4);
    const int64_t width = ctexLittle32(data + 8);
    if (width == 0 || height == 0)
    {
        AXLOGE("{}Image: the PVR image \"{}\" declares {} x {} pixels\n", logName(), width, height);
        return false;
    }
    // Has to stay ahead of the products of the sides below, which size the allocations.
    if (refuseDeclaredSize("PVR", width, height))
        return false;

    const bool pvrtc = type == 0x18 || type == 0x19;
    // In this case the device format is not PVRTC, so bpp no longer describes the bytes in the
    // file; the walk takes its rate from the type instead.
    const bool software = pvrtc && !support.pvrtc;
    // The walk ends where the header says the data ends, each level is held against the
    // bytes really there.
    const int64_t declared = ctexLittle32(data + 20);
    const int64_t available = dataLen - 52;
    const uint8_t* pixels = data + 52;
    int64_t offset = 0;
    int64_t w = width;
    int64_t h = height;
    bool failed = false;
    _numberOfMipmaps = 0;
    // The sides stop at 1 and do not end the walk. It ends at the declared length, at the level
    // limit or at the first level that does not fit.
    while (offset < declared)
    {
        // The 2-bit variant packs 8 x 4 pixels and the 4-bit one 4 x 4, both into 8 bytes: 8 * 4 *
        // 2 / 8 and 4 * 4 * 4 / 8.
        const int blockWidth = type == 0x18 ? 8 : pvrtc ? 4 : 1;
        const int blockHeight = pvrtc ? 4 : 1;
        const int rate = software ? (type == 0x18 ? 2 : 4) : bpp;
        // PVRTC stores at least two blocks in each direction. An 8 x 8 level at 2 bits has 1 block
        // across, raised to 2, and 2 down, so it takes 4 * 8 = 32 bytes.
        const int64_t across = std::max<int64_t>(w / blockWidth, 2);
        const int64_t down = std::max<int64_t>(h / blockHeight, 2);
        const int64_t size = std::min(across * down * (blockWidth * blockHeight * rate / 8),
                                      std::min(declared, available) - offset);
        // What the decoder or the upload really reads of this level.
        const int64_t needed = pvrtc ? int64_t(pvrtcImageBytes(w, h, type == 0x18)) : w * h * bpp / 8;
        // Passing the larger of the two makes a cut level fail although its size was clamped. A 4
        // x 4 RGBA8 level with 40 bytes left has size 40 but needs 64, and 64 is what gets tested.
        if (!addLevel("PVR", pixels, available, offset, size < needed ? needed : size, &failed))
            break;
        if (software)
        {
            auto* decoded = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w * h * 4)));
            if (!decoded)
            {
                // Takes back the level just added. Its address still points into the input, and
                // ctexDropLevels would free it if earlier levels had set _unpack.
                _mipmaps[--_numberOfMipmaps] = MipLevel{};
                // Running out of memory at a smaller level keeps the larger ones already decoded;
                // at level 0 the read fails.
                failed = _numberOfMipmaps == 0;
                break;
            }
            decodePvrtc(pixels + offset, static_cast<int>(w), static_cast<int>(h), decoded, type == 0x18);
            // The level now owns its decoded block instead of pointing into the input. _unpack
            // records that, so the cleanup frees the levels one by one.
            _mipmaps[_numberOfMipmaps - 1] = MipLevel{decoded, static_cast<int>(w * h * 4)};
            _unpack = true;
        }
        else
        {
            _mipmaps[_numberOfMipmaps - 1].length = static_cast<int>(size);
        }
        offset += size;
        w = std::max<int64_t>(w / 2, 1);
        h = std::max<int64_t>(h / 2, 1);
    }
    if (failed || _numberOfMipmaps == 0)
    {
        // Reached when the declared data length is 0 and the walk never ran; for other failures
        // addLevel has already logged.
        if (!failed)
            AXLOGE("{}Image: the PVR image \"{}\" holds no pixel data\n", logName());
        ctexDropLevels(_mipmaps, &_numberOfMipmaps, &_unpack);
        return false;
    }
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    _pixelFormat = device;
    if (_unpack)
    {
        // _data shares level 0's block; the smaller levels are separate allocations. Whoever
        // releases the image must not free that block twice.
        _data = _mipmaps[0].address;
        _dataLen = _mipmaps[0].length;
        return true;
    }
    if (!adoptOrCopyPixels(data, dataLen, 52, adopt))
    {
        // _unpack is false on this path, so this clears the level table without freeing anything.
        ctexDropLevels(_mipmaps, &_numberOfMipmaps, &_unpack);
        return false;
    }
    return true;
}

// Like decodePvrV2, but the level count comes from the header instead of a data length, metadata
// may sit between header and pixels, and ETC1 and ETC2 data are accepted too.
bool Image::decodePvrV3(const uint8_t* data, int64_t dataLen, bool adopt)
{
    if (dataLen <= 51)
        return false;
    if (std::memcmp(data, "PVR\x03", 4) != 0)
    {
        AXLOGW("{}axon: WARNING: pvr file version mismatch\n");
        return false;
    }
    // One 64-bit field holds two schemes: small numbers stand for compressed formats, while
    // uncompressed ones spell channel letters in the low half and bit counts in the high half.
    const uint64_t code = ctexLittle64(data + 8);
    const GPUFormatSupport support = GPUFormatSupport::fromConfiguration();
    PixelFormat format = PixelFormat::NONE;
    switch (code)
    {
    case 0:
        format = PixelFormat::PVRTC2;
        break;
    case 1:
        format = PixelFormat::PVRTC2A;
        break;
    case 2:
        format = PixelFormat::PVRTC4;
        break;
    case 3:
        format = PixelFormat::PVRTC4A;
        break;
    case 6:
        format = PixelFormat::ETC1;
        break;
    case 22:
        // ETC2 has no software path in this function, so without device support the format becomes
        // NONE and is refused below. decodeEtc2 does decode it in software.
        format = support.etc2 ? PixelFormat::ETC2_RGB : PixelFormat::NONE;
        break;
    case 23:
        format = support.etc2 ? PixelFormat::ETC2_RGBA : PixelFormat::NONE;
        break;
    case ctexChannels('b', 'g', 'r', 'a') | ctexBits(8, 8, 8, 8):
        format = support.bgra8888 ? PixelFormat::BGRA8 : PixelFormat::NONE;
        break;
    case ctexChannels('r', 'g', 'b', 'a') | ctexBits(8, 8, 8, 8):
        format = PixelFormat::RGBA8;
        break;
    case ctexChannels('r', 'g', 'b', 'a') | ctexBits(4, 4, 4, 4):
        format = PixelFormat::RGBA4;
        break;
    case ctexChannels('r', 'g', 'b', 'a') | ctexBits(5, 5, 5, 1):
        format = PixelFormat::RGB5A1;
        break;
    case ctexChannels('r', 'g', 'b', 0) | ctexBits(5, 6, 5, 0):
        format = PixelFormat::RGB565;
        break;
    case ctexChannels('r', 'g', 'b', 0) | ctexBits(8, 8, 8, 0):
        format = PixelFormat::RGB8;
        break;
    case ctexChannels('a', 0, 0, 0) | ctexBits(8, 0, 0, 0):
        format = PixelFormat::R8;
        break;
    case ctexChannels('l', 0, 0, 0) | ctexBits(8, 0, 0, 0):
        format = PixelFormat::R8;
        break;
    case ctexChannels('l', 'a', 0, 0) | ctexBits(8, 8, 0, 0):
        format = PixelFormat::RG8;
        break;
    default:
        break;
    }
    // NONE is passed on unmapped, so the bit count test below handles unknown and unsupported
    // formats together.
    const PixelFormat device = format == PixelFormat::NONE ? format : deviceFormatFor(format);
    const int bpp = backend::pixelLayoutOf(device).bpp;
    if (bpp == 0)
    {
        AXLOGW("{}axon:WARNING: Unsupported PVR Pixel Format: 0x{:016X}. Re-encode it with a OpenGL pixel "
               "format "
               "variant\n",
               code);
        return false;
    }
    // The bit can set the flag but not clear it; a value from before stays when the bit is 0.
    if (ctexLittle32(data + 4) & 0x02)
        _hasPremultipliedAlpha = true;
    const int64_t height = ctexLittle32(data + 24);
    const int64_t width = ctexLittle32(data + 28);
    const int64_t levels = ctexLittle32(data + 44);
    // Pixels begin after the fixed 52 bytes plus the metadata. The 64-bit sum cannot wrap, so the
    // comparison with dataLen below holds for any stored length.
    const int64_t header = 52 + int64_t{ctexLittle32(data + 48)};
    if (width == 0 || height == 0)
    {
        AXLOGE("{}Image: the PVR image \"{}\" declares {} x {} pixels\n", logName(), width, height);
        return false;
    }
    if (refuseDeclaredSize("PVR", width, height))
        return false;
    // A header that ends exactly at the input's end passes here; addLevel then refuses level 0
    // because no bytes remain.
    if (header > dataLen)
    {
        AXLOGE("{}Image: the metadata of the PVR image \"{}\" runs past its {} bytes\n", logName(), dataLen);
        return false;
    }

    const bool pvrtc = code <= 3;
    const bool etc1 = code == 6;
    // deviceFormatFor gives ETC2_RGB for ETC1 data on a device with ETC2 only (an ETC2 decoder
    // reads ETC1 blocks), so only a device without either decodes ETC1 here.
    const bool software = (pvrtc || etc1) && device == PixelFormat::RGBA8;
    const uint8_t* pixels = data + header;
    const int64_t available = dataLen - header;
    int64_t offset = 0;
    int64_t w = width;
    int64_t h = height;
    bool failed = false;
    _numberOfMipmaps = 0;
    // A level count of 0 is read as one level. A count larger than the data supports does no harm,
    // as the walk stops at the first level that does not fit.
    for (int64_t level = 0; level < std::max<int64_t>(levels, 1); ++level)
    {
        const int blockWidth = code <= 1 ? 8 : (pvrtc || etc1) ? 4 : 1;
        const int blockHeight = (pvrtc || etc1) ? 4 : 1;
        // When decoding in software bpp is that of RGBA8, 32, and not that of the file, so the
        // compressed rate is given here: 4 bits for ETC1, 2 or 4 for PVRTC.
        const int rate = etc1 ? 4 : software ? (code <= 1 ? 2 : 4) : bpp;
        const int64_t across = std::max<int64_t>(w / blockWidth, 2);
        const int64_t down = std::max<int64_t>(h / blockHeight, 2);
        const int64_t size =
            std::min(across * down * (blockWidth * blockHeight * rate / 8), available - offset);
        // Block formats replace this value below, because their data comes in whole blocks and a
        // plain pixel count would fall short for small sides.
        int64_t needed = w * h * bpp / 8;
        if (pvrtc)
            needed = int64_t(pvrtcImageBytes(w, h, code <= 1));
        else if (etc1 || device == PixelFormat::ETC2_RGB)
            needed = int64_t(blockImageBytes(w, h, 4, 4, 8));
        else if (device == PixelFormat::ETC2_RGBA)
            needed = int64_t(blockImageBytes(w, h, 4, 4, 16));
        if (!addLevel("PVR", pixels, available, offset, size < needed ? needed : size, &failed))
            break;
        if (software)
        {
            if (etc1)
                AXLOGW("{}Hardware ETC1 decoder not present. Using software decoder\n");
            else
                AXLOGW("{}Hardware PVR decoder not present. Using software decoder\n");
            auto* decoded = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(w * h * 4)));
            if (!decoded)
            {
                // The entry is removed before the cleanup for the same reason as in decodePvrV2:
                // its address is not a malloc block. Here lack of memory at a later level fails
                // the whole read and drops the decoded levels.
                _mipmaps[--_numberOfMipmaps] = MipLevel{};
                failed = true;
                break;
            }
            if (etc1)
                decodeEtcImage(1, pixels + offset, decoded, static_cast<int>(w), static_cast<int>(h));
            else
                decodePvrtc(pixels + offset, static_cast<int>(w), static_cast<int>(h), decoded, code <= 1);
            _mipmaps[_numberOfMipmaps - 1] = MipLevel{decoded, static_cast<int>(w * h * 4)};
            _unpack = true;
        }
        else
        {
            // The length kept is the one addLevel has just held against the input.
            _mipmaps[_numberOfMipmaps - 1].length = static_cast<int>(size < needed ? needed : size);
        }
        offset += size;
        w = std::max<int64_t>(w / 2, 1);
        h = std::max<int64_t>(h / 2, 1);
    }
    if (failed || _numberOfMipmaps == 0)
    {
        ctexDropLevels(_mipmaps, &_numberOfMipmaps, &_unpack);
        return false;
    }
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    _pixelFormat = device;
    if (_unpack)
    {
        _data = _mipmaps[0].address;
        _dataLen = _mipmaps[0].length;
        return true;
    }
    if (!adoptOrCopyPixels(data, dataLen, header, adopt))
    {
        ctexDropLevels(_mipmaps, &_numberOfMipmaps, &_unpack);
        return false;
    }
    return true;
}

// ETC1 and ETC2 keep one level; kind 1 is RGB (ETC1 data too), 3 RGBA.
bool Image::decodeEtcLevel(const char* name, const uint8_t* data, int64_t dataLen, bool adopt, int64_t width,
                           int64_t height, int64_t start, int kind, PixelFormat hardware)
{
    // Shared by decodeEtc1 and decodeEtc2 once they have found the sides and the start of the
    // pixels. NONE as hardware format selects software decoding.
    if (width == 0 || height == 0)
    {
        AXLOGE("{}Image: the {} image \"{}\" declares {} x {} pixels\n", name, logName(), width, height);
        return false;
    }
    if (refuseDeclaredSize(name, width, height))
        return false;
    bool failed = false;
    // Both kinds use 4 x 4 blocks, 8 bytes for RGB and 16 for RGBA: an 8 x 8 image takes 4 blocks,
    // so 32 or 64 bytes.
    const int64_t size = int64_t(blockImageBytes(width, height, 4, 4, kind == 3 ? 16 : 8));
    _numberOfMipmaps = 0;
    if (!addLevel(name, data, dataLen, start, size, &failed))
        return false;
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    if (hardware != PixelFormat::NONE)
    {
        _pixelFormat = hardware;
        // If the copy fails, the comma expression resets the count and yields false, so no level
        // is left counted that points into the caller's input.
        return adoptOrCopyPixels(data, dataLen, start, adopt) || (_numberOfMipmaps = 0, false);
    }
    if (std::strcmp(name, "ETC1") == 0)
        AXLOGW("{}Hardware ETC1 decoder not present. Using software decoder\n");
    else
        AXLOGW("{}Hardware ETC2 decoder not present. Using software decoder\n");
    const int64_t length = width * height * 4;
    auto* decoded = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
    // The null test comes first, so the decoder is not run without a buffer. The same branch frees
    // the buffer after a decoder error; free accepts null.
    if (!decoded ||
        decodeEtcImage(kind, data + start, decoded, static_cast<int>(width), static_cast<int>(height)) != 0)
    {
        std::free(decoded);
        _dataLen = 0;
        _numberOfMipmaps = 0;
        return false;
    }
    _data = decoded;
    _dataLen = length;
    _offset = 0;
    // Level 0 pointed into the input until now. It and _data share the decoded buffer, so _unpack
    // is not set. The input is not kept here, whatever `adopt` says.
    _mipmaps[0] = MipLevel{decoded, static_cast<int>(length)};
    _pixelFormat = PixelFormat::RGBA8;
    return true;
}

// Takes PKM or KTX input and reduces both to sides and a pixel offset for decodeEtcLevel. Input
// that isPkmEtc1 does not recognise is read as KTX.
bool Image::decodeEtc1(const uint8_t* data, int64_t dataLen, bool adopt)
{
    int64_t width = 0;
    int64_t height = 0;
    // Pixels follow the 16-byte PKM header; the KTX branch overwrites this value.
    int64_t start = 16;
    if (isPkmEtc1(data, dataLen))
    {
        width = ctexBig16(data + 12);
        height = ctexBig16(data + 14);
    }
    else
    {
        if (!ctexKtxHeader(data, dataLen, logName(), &start))
            return false;
        width = ctexLittle32(data + 36);
        height = ctexLittle32(data + 40);
        // Steps over the 4-byte size word in front of level 0. Its value is not read; the size is
        // worked out from the sides.
        start += 4;
    }
    const GPUFormatSupport support = GPUFormatSupport::fromConfiguration();
    // ETC1 support is preferred. ETC2_RGB is the second choice because ETC2 decoders also read
    // ETC1 blocks, and NONE leads to software decoding.
    const PixelFormat hardware = support.etc1   ? PixelFormat::ETC1
                                 : support.etc2 ? PixelFormat::ETC2_RGB
                                                : PixelFormat::NONE;
    return decodeEtcLevel("ETC1", data, dataLen, adopt, width, height, start, 1, hardware);
}

// Follows the same two header routes as decodeEtc1, and also finds out whether the data has alpha,
// which decides the block size and the device format.
bool Image::decodeEtc2(const uint8_t* data, int64_t dataLen, bool adopt)
{
    int64_t width = 0;
    int64_t height = 0;
    int64_t start = 16;
    int kind = 1;
    if (isPkmEtc2(data, dataLen))
    {
        width = ctexBig16(data + 12);
        height = ctexBig16(data + 14);
        // Just type 3 means RGBA with 16-byte blocks; other values are read as RGB with 8-byte
        // blocks. The KTX branch does the same with its internal format.
        kind = ctexBig16(data + 6) == 3 ? 3 : 1;
    }
    else
    {
        if (!ctexKtxHeader(data, dataLen, logName(), &start))
            return false;
        width = ctexLittle32(data + 36);
        height = ctexLittle32(data + 40);
        kind = ctexLittle32(data + 28) == 0x9278 ? 3 : 1;
        start += 4;
    }
    _hasPremultipliedAlpha = isCompressedImageHavePMA(ETC2_PMA);
    const PixelFormat hardware = !GPUFormatSupport::fromConfiguration().etc2 ? PixelFormat::NONE
                                 : kind == 3                                 ? PixelFormat::ETC2_RGBA
                                                                             : PixelFormat::ETC2_RGB;
    return decodeEtcLevel("ETC2", data, dataLen, adopt, width, height, start, kind, hardware);
}

// The level walk of KTX (ATC) and DDS (S3TC) files: `wordBytes` is the size word before
// each level (4 in KTX, 0 in DDS). Software decoding puts every level in one buffer.
bool Image::decodeBlockLevels(const char* name, const uint8_t* data, int64_t dataLen, bool adopt,
                              int64_t width, int64_t height, int64_t levels, int64_t start, int wordBytes,
                              int blockBytes, PixelFormat hardware, int softwareKind)
{
    if (width == 0 || height == 0)
    {
        AXLOGE("{}Image: the {} image \"{}\" declares {} x {} pixels\n", name, logName(), width, height);
        return false;
    }
    if (refuseDeclaredSize(name, width, height))
        return false;
    bool failed = false;
    _numberOfMipmaps = 0;
    int64_t offset = start;
    int64_t w = width;
    int64_t h = height;
    int64_t decodedBytes = 0;
    for (int64_t level = 0; level < levels; ++level)
    {
        // The size follows from the sides, and a KTX size word is skipped without being read.
        // Device and software paths both rely on this walk for level addresses.
        const int64_t size = int64_t(blockImageBytes(w, h, 4, 4, blockBytes));
        if (!addLevel(name, data, dataLen, offset + wordBytes, size, &failed))
            break;
        // Added after addLevel accepts the level, so the sum covers exactly the levels kept. An 8
        // x 8 image with three levels needs 256 + 64 + 16 = 336 bytes.
        decodedBytes += w * h * 4;
        offset += wordBytes + size;
        if (!ctexHalve(&w, &h))
            break;
    }
    if (failed || _numberOfMipmaps == 0)
    {
        // A level count of 0 ends up here without a message from addLevel. decodeS3tc raises its
        // count to at least 1; decodeAtitc passes it on as stored.
        if (!failed)
            AXLOGE("{}Image: the {} image \"{}\" describes no levels\n", name, logName());
        _numberOfMipmaps = 0;
        return false;
    }
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    if (hardware != PixelFormat::NONE)
    {
        _pixelFormat = hardware;
        // The header length includes level 0's size word, so a copy starts at its first pixel
        // byte. Size words between later levels stay in the copy and the rebased addresses skip
        // them.
        return adoptOrCopyPixels(data, dataLen, start + wordBytes, adopt) || (_numberOfMipmaps = 0, false);
    }
    // The size word width also tells the containers apart: 4 means KTX with ATC blocks, 0 means
    // DDS with S3TC blocks.
    const bool atc = wordBytes != 0;
    if (atc)
        AXLOGW("{}Hardware ATITC decoder not present. Using software decoder\n");
    auto* decoded = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(decodedBytes)));
    if (!decoded)
    {
        AXLOGE("{}Image: no memory for the {} decoded bytes of \"{}\"\n", decodedBytes, logName());
        _numberOfMipmaps = 0;
        return false;
    }
    // The first walk has changed the sides, so the second restarts from level 0 and halves them
    // the same way. Otherwise the output offsets would not match decodedBytes.
    w = width;
    h = height;
    int64_t at = 0;
    for (int i = 0; i < _numberOfMipmaps; ++i)
    {
        if (!atc)
            AXLOGW("{}Hardware S3TC decoder not present. Using software decoder\n");
        if (atc)
            decodeAtcBlocks(_mipmaps[i].address, decoded + at, static_cast<int>(w), static_cast<int>(h),
                            softwareKind);
        else
            decodeS3tcBlocks(_mipmaps[i].address, decoded + at, static_cast<int>(w), static_cast<int>(h),
                             softwareKind);
        // The source address must be used by the decoder before it is replaced here. The levels
        // now point inside one shared buffer owned through _data, so they must not be freed singly
        // and _unpack stays untouched.
        _mipmaps[i] = MipLevel{decoded + at, static_cast<int>(w * h * 4)};
        at += w * h * 4;
        ctexHalve(&w, &h);
    }
    _data = decoded;
    _dataLen = decodedBytes;
    _offset = 0;
    _pixelFormat = PixelFormat::RGBA8;
    return true;
}

// Reads the KTX fields and leaves the walk to decodeBlockLevels. An internal format other than the
// two tested is treated as ATC_RGB.
bool Image::decodeAtitc(const uint8_t* data, int64_t dataLen, bool adopt)
{
    int64_t start = 0;
    if (!ctexKtxHeader(data, dataLen, logName(), &start))
        return false;
    const uint32_t internal = ctexLittle32(data + 28);
    const bool supported = GPUFormatSupport::fromConfiguration().atitc;
    PixelFormat hardware = PixelFormat::ATC_RGB;
    int kind = 1;
    if (internal == 0x8C93)
    {
        hardware = PixelFormat::ATC_EXPLICIT_ALPHA;
        kind = 3;
    }
    else if (internal == 0x87EE)
    {
        hardware = PixelFormat::ATC_INTERPOLATED_ALPHA;
        kind = 5;
    }
    // `start` is the position of level 0's size word, which the 4 here tells the walk to skip. RGB
    // blocks take 8 bytes, those with alpha 16.
    return decodeBlockLevels("ATITC", data, dataLen, adopt, ctexLittle32(data + 36), ctexLittle32(data + 40),
                             ctexLittle32(data + 56), start, 4, kind == 1 ? 8 : 16,
                             supported ? hardware : PixelFormat::NONE, kind);
}

bool Image::decodeS3tc(const uint8_t* data, int64_t dataLen, bool adopt)
{
    // The pixels start at 128, and the fields read below lie before that, so this one test covers
    // them.
    if (dataLen < 128)
    {
        AXLOGE("{}Image: the DDS image \"{}\" is cut inside its header ({} bytes)\n", logName(), dataLen);
        return false;
    }
    PixelFormat hardware = PixelFormat::NONE;
    int kind = 0;
    if (std::memcmp(data + 84, "DXT1", 4) == 0)
    {
        hardware = PixelFormat::S3TC_DXT1;
        kind = 1;
    }
    else if (std::memcmp(data + 84, "DXT3", 4) == 0)
    {
        hardware = PixelFormat::S3TC_DXT3;
        kind = 3;
    }
    else if (std::memcmp(data + 84, "DXT5", 4) == 0)
    {
        hardware = PixelFormat::S3TC_DXT5;
        kind = 5;
    }
    else
    {
        AXLOGE("{}Image: the DDS image \"{}\" holds none of DXT1, DXT3, DXT5\n", logName());
        return false;
    }
    const bool supported = GPUFormatSupport::fromConfiguration().s3tc;
    // DDS stores height at 12 and width at 16, hence the reversed offsets. A level count of 0 is
    // taken as one level; a 0 after the start means no size words.
    return decodeBlockLevels("DDS", data, dataLen, adopt, ctexLittle32(data + 16), ctexLittle32(data + 12),
                             std::max<int64_t>(ctexLittle32(data + 28), 1), 128, 0, kind == 1 ? 8 : 16,
                             supported ? hardware : PixelFormat::NONE, kind);
}

// Reads a single level. The device path keeps the blocks as they are, while the software path
// hands them to the decompress job manager and stores RGBA8.
bool Image::decodeAstc(const uint8_t* data, int64_t dataLen, bool adopt)
{
    if (dataLen < 16)
    {
        AXLOGE("{}Image: the ASTC image \"{}\" is cut inside its header ({} bytes)\n", logName(), dataLen);
        return false;
    }
    // A zero footprint byte becomes 1 and is then refused by the test for at least 4, before it
    // can be used to divide the sides into blocks.
    const int blockWidth = std::max<int>(data[4], 1);
    const int blockHeight = std::max<int>(data[5], 1);
    const int64_t width = ctexLittle24(data + 7);
    const int64_t height = ctexLittle24(data + 10);
    if (width == 0 || height == 0)
        return false;
    if (blockWidth < 4 || blockHeight < 4)
    {
        AXLOGW("{}The ASTC block with and height should be >= 4\n");
        return false;
    }
    if (refuseDeclaredSize("ASTC", width, height))
        return false;
    _hasPremultipliedAlpha = isCompressedImageHavePMA(ASTC_PMA);
    bool failed = false;
    _numberOfMipmaps = 0;
    // An ASTC block is 16 bytes whatever its footprint: a 16 x 16 image takes 64 bytes with 8 x 8
    // blocks and 256 with 4 x 4.
    if (!addLevel("ASTC", data, dataLen, 16,
                  int64_t(blockImageBytes(width, height, unsigned(blockWidth), unsigned(blockHeight), 16)),
                  &failed))
        return false;
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    if (GPUFormatSupport::fromConfiguration().astc)
    {
        static const struct
        {
            int width;
            int height;
            PixelFormat format;
        } kFootprints[] = {{4, 4, PixelFormat::ASTC4x4},  {5, 5, PixelFormat::ASTC5x5},
                           {6, 6, PixelFormat::ASTC6x6},  {8, 5, PixelFormat::ASTC8x5},
                           {8, 6, PixelFormat::ASTC8x6},  {8, 8, PixelFormat::ASTC8x8},
                           {10, 5, PixelFormat::ASTC10x5}};
        for (const auto& footprint : kFootprints)
        {
            if (footprint.width == blockWidth && footprint.height == blockHeight)
                _pixelFormat = footprint.format;
        }
        return adoptOrCopyPixels(data, dataLen, 16, adopt) || (_numberOfMipmaps = 0, false);
    }
    AXLOGW("{}Hardware ASTC decoder not present. Using software decoder\n");
    const int64_t length = width * height * 4;
    auto* decoded = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
    // The call is synchronous, so input and output need to live just until it returns. A failed
    // allocation is given the nonzero result 2 and shares the error branch below.
    const int result = decoded ? astc_decompress_job_manager::get_instance()->decompress_parallel_sync(
                                     data + 16, uint64_t(dataLen - 16), decoded, unsigned(width),
                                     unsigned(height), unsigned(blockWidth), unsigned(blockHeight))
                               : 2;
    if (result != 0)
    {
        AXLOGE("{}Image: decoding the ASTC image \"{}\" failed ({})\n", logName(), result);
        std::free(decoded);
        _dataLen = 0;
        _numberOfMipmaps = 0;
        return false;
    }
    _data = decoded;
    _dataLen = length;
    _offset = 0;
    _mipmaps[0] = MipLevel{decoded, static_cast<int>(length)};
    _pixelFormat = PixelFormat::RGBA8;
    return true;
}

} // namespace ax
