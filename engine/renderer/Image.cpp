/*
 * Turns encoded image bytes into a pixel buffer owned by an Image, and writes RGB8 or RGBA8 pixels
 * back out as PNG or JPEG. Loads from a file and from memory meet in one function, which unpacks
 * gzip or CCZ wrapping, recognises the format by its content and runs the matching decoder. Sizes
 * declared by a file pass through refuseDeclaredSize before pixels are allocated for them. Buffers
 * change hands by plain pointers: a flag travels with the input to tell whether it may be kept or
 * must be freed. libpng and libjpeg report errors by jumping, so their code is arranged around one
 * jump point per call.
 */
#include "engine/renderer/Image.h"
#include "engine/renderer/ImageRgba.h"

#include "engine/base/Data.h"
#include "engine/base/FileStream.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/ZipUtils.h"
#include "engine/renderer/ImageLoadBudget.h"
#include "engine/renderer/TGAlib.h"
#include "engine/renderer/backend/PixelFormat.h"

#include <jpeglib.h>
#include <png.h>
#include <stb/stb_image.h>
#include <webp/decode.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ax
{

using backend::PixelFormat;

// These three settings are shared by all images, and a change affects the loads that come after
// it.
bool Image::s_enabledPremultipliedAlpha = true;
uint32_t Image::s_compressedImagesHavePMA = ETC1_ALPHA_PMA;
// 268435456 pixels. The first factor is 64-bit so that the product is computed in that width.
int64_t Image::s_maxPixelCount = int64_t{16384} * 16384;

namespace
{

uint16_t imageReadBigEndian16(const uint8_t* p)
{
    // The bytes 01 02 read as 0x0102 = 258 here and as 0x0201 = 513 in the little-endian reader.
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint16_t imageReadLittleEndian16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t imageReadBigEndian32(const uint8_t* p)
{
    // Each byte is widened to unsigned before the shift; as a promoted int, a first byte of 0x80
    // or more would be shifted into the sign bit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint32_t imageReadLittleEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

} // namespace

// The 16-byte PKM header: magic, version, data type, and encoded sizes at least the real
// sizes and less than 4 above them.
static bool imageIsPkm(const uint8_t* data, int64_t dataLen, const char* version)
{
    // The length test comes first, since everything below reads inside these 16 bytes.
    if (dataLen < 16 || std::memcmp(data, "PKM ", 4) != 0 || std::memcmp(data + 4, version, 2) != 0)
        return false;
    uint16_t type = imageReadBigEndian16(data + 6);
    // Version "10" goes with data type 0 alone, version "20" with 1 or 3.
    bool typeOk = version[0] == '1' ? type == 0 : (type == 1 || type == 3);
    if (!typeOk)
        return false;
    uint16_t encodedWidth = imageReadBigEndian16(data + 8);
    uint16_t encodedHeight = imageReadBigEndian16(data + 10);
    uint16_t width = imageReadBigEndian16(data + 12);
    uint16_t height = imageReadBigEndian16(data + 14);
    // A real width of 30 with an encoded width of 32 passes; 36 does not, being 6 above. Testing
    // >= first also rejects an encoded size below the real one, whose negative difference would
    // pass the second test.
    return encodedWidth >= width && encodedWidth - width < 4 && encodedHeight >= height &&
           encodedHeight - height < 4;
}

bool isPkmEtc1(const uint8_t* data, int64_t dataLen)
{
    return imageIsPkm(data, dataLen, "10");
}

bool isPkmEtc2(const uint8_t* data, int64_t dataLen)
{
    return imageIsPkm(data, dataLen, "20");
}

namespace
{

// A read cursor over bytes it does not own. offset never passes size, which pngReaderCallback
// relies on when it subtracts the two.
struct ImagePngSource
{
    const uint8_t* data;
    size_t size;
    size_t offset;
};

struct ImageJpegError
{
    // Must stay the first member: jpegErrorExit receives a pointer to it and casts that to the
    // whole struct to reach the jump buffer.
    jpeg_error_mgr manager;
    jmp_buf jump;
};

// libpng reports through longjmp only; nothing goes to the engine log or stderr.
void imagePngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void imagePngWarning(png_structp, png_const_charp) {}

// Chunks whose contents the decoder never uses, five bytes each (the name and a NUL).
const png_byte imagePngUnusedChunks[] = "tEXt\0zTXt\0iTXt\0iCCP\0sPLT\0eXIf\0pCAL\0sCAL";

// Has to exist although it does nothing: given a null flush function, libpng may use its default,
// which treats the stream pointer as a FILE.
void imagePngFlush(png_structp) {}

void imageJpegSilentMessage(j_common_ptr) {}

// Multiplying by alpha + 1 and shifting by 8 avoids a division and keeps both ends exact: alpha
// 255 leaves a colour unchanged and alpha 0 gives 0. A colour of 200 at alpha 128 becomes 200 *
// 129 >> 8 = 100.
void imagePremultiplyRgba(uint8_t* pixels, int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
    {
        uint8_t* p = pixels + i * 4;
        unsigned a = p[3] + 1u;
        p[0] = static_cast<uint8_t>((p[0] * a) >> 8);
        p[1] = static_cast<uint8_t>((p[1] * a) >> 8);
        p[2] = static_cast<uint8_t>((p[2] * a) >> 8);
    }
}

void imagePremultiplyGreyAlpha(uint8_t* pixels, int64_t count)
{
    for (int64_t i = 0; i < count; ++i)
    {
        uint8_t* p = pixels + i * 2;
        // Here the 1 is added to the product and not to the alpha: grey 200 at alpha 128 gives
        // 25601 >> 8 = 100.
        p[0] = static_cast<uint8_t>((p[0] * unsigned(p[1]) + 1u) >> 8);
    }
}

// An RGB copy of RGBA8 pixels, or null when the allocation fails.
uint8_t* imageDropAlpha(const uint8_t* rgba, int64_t pixelCount)
{
    // The caller frees the copy with std::free. Colours are copied as stored, so premultiplied
    // ones stay premultiplied.
    auto* rgb = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(pixelCount * 3)));
    if (!rgb)
        return nullptr;
    for (int64_t i = 0; i < pixelCount; ++i)
    {
        rgb[i * 3] = rgba[i * 4];
        rgb[i * 3 + 1] = rgba[i * 4 + 1];
        rgb[i * 3 + 2] = rgba[i * 4 + 2];
    }
    return rgb;
}

// The libpng part of saving; the caller owns every buffer, so a jump leaks nothing.
bool imagePngWrite(IFileStream* stream, png_uint_32 width, png_uint_32 height, int colorType, png_bytep* rows)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, imagePngError, imagePngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // A libpng error in the calls below returns here a second time with a non-zero value, through
    // imagePngError or png_error.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // The stream comes back to pngWriteCallback through png_get_io_ptr.
    png_set_write_fn(png, stream, Image::pngWriteCallback, imagePngFlush);
    png_set_IHDR(png, info, width, height, 8, colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

// The libjpeg part of saving: RGB pixels to a malloc'd JPEG in *output (the caller frees
// it, also after a failure).
bool imageJpegCompress(const uint8_t* rgb, int width, int height, unsigned char** output,
                       unsigned long* outputSize)
{
    jpeg_compress_struct cinfo;
    ImageJpegError error;
    // The error manager is installed before jpeg_create_compress, because creating the object can
    // already raise an error.
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = Image::jpegErrorExit;
    if (setjmp(error.jump))
    {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    // With *output null and *outputSize 0 on entry, libjpeg allocates the buffer itself and
    // enlarges it as it fills.
    jpeg_mem_dest(&cinfo, output, outputSize);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, which makes it the loop counter. The offset is
    // computed in size_t so that large pictures do not overflow int.
    while (cinfo.next_scanline < cinfo.image_height)
    {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + size_t(cinfo.next_scanline) * size_t(width) * 3);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

Image::Image() : _pixelFormat(PixelFormat::NONE) {}

Image::~Image()
{
    // With _unpack set, the mipmap levels are separate allocations; otherwise _data is the one
    // buffer to free. The second loop bound keeps the count from running past the array.
    if (_unpack)
    {
        for (int i = 0; i < _numberOfMipmaps && i < kMaxMipmaps; ++i)
            std::free(_mipmaps[i].address);
    }
    else
    {
        std::free(_data);
    }
}

bool Image::initWithImageFile(std::string_view path)
{
    // Looks the name up through FileUtils first; initWithResolvedPath skips that and uses the path
    // as given.
    return initWithFileBytes(FileUtils::getInstance()->fullPathForFilename(path));
}

bool Image::initWithResolvedPath(std::string_view fullPath)
{
    return initWithFileBytes(std::string(fullPath));
}

bool Image::initWithFileBytes(std::string fullPath)
{
    // Kept after loading too: log messages, the load budget and the suffix check of decodeTga use
    // it.
    _filePath = std::move(fullPath);
    Data data = FileUtils::getInstance()->getDataFromFile(_filePath);
    if (data.isNull() || data.getSize() == 0)
        return false;
    size_t size = 0;
    // The buffer leaves Data here, and passing true makes initWithImageData responsible for it on
    // success and on failure.
    uint8_t* bytes = data.takeBuffer(&size);
    return initWithImageData(bytes, static_cast<int64_t>(size), true);
}

bool Image::initWithImageData(const uint8_t* data, int64_t dataLen)
{
    return initWithImageData(data, dataLen, false);
}

// With adopt set, data must come from malloc, and it is freed or kept as _data on every way out.
// Without it the caller keeps the buffer and nothing here may free it.
bool Image::initWithImageData(const uint8_t* data, int64_t dataLen, bool adopt)
{
    if (!data || dataLen <= 0)
    {
        if (adopt)
            std::free(const_cast<uint8_t*>(data));
        return false;
    }

    // work is what the decoders read: the input itself, or its unpacked form. ownsWork follows it
    // and tells the decoders that receive it whether they may keep the buffer instead of copying
    // from it.
    const uint8_t* work = data;
    int64_t workLen = dataLen;
    bool ownsWork = adopt;
    const bool ccz = ZipUtils::isCCZData(data, static_cast<size_t>(dataLen));
    if (ccz || ZipUtils::isGzipData(data, static_cast<size_t>(dataLen)))
    {
        // The wrapped bytes have no use after this, so an adopted buffer is freed before decoding
        // and the two are not held together during it.
        Data inflated = unwrapImage(data, static_cast<size_t>(dataLen), ccz);
        if (adopt)
            std::free(const_cast<uint8_t*>(data));
        if (inflated.isNull() || inflated.getSize() == 0)
            return false;
        size_t size = 0;
        work = inflated.takeBuffer(&size);
        workLen = static_cast<int64_t>(size);
        // True even when the caller kept the input, because the unpacked buffer was created here.
        ownsWork = true;
    }

    bool ok = false;
    // The content decides, not the file name, so a PNG named .jpg still loads.
    _fileType = identifyFileType(work, workLen);
    switch (_fileType)
    {
    case FileType::PNG:
        ok = decodePng(work, workLen);
        break;
    case FileType::JPEG:
        ok = decodeJpeg(work, workLen);
        break;
    case FileType::BMP:
        ok = decodeBmp(work, workLen);
        break;
    case FileType::WEBP:
        ok = decodeWebp(work, workLen);
        break;
    case FileType::UNKNOWN:
    {
        // Unknown data is read as TGA: its 16-bit sizes are checked before the parser
        // allocates for them.
        if (workLen >= 16 &&
            refuseDeclaredSize("TGA", static_cast<int16_t>(imageReadLittleEndian16(work + 12)),
                               static_cast<int16_t>(imageReadLittleEndian16(work + 14))))
            break;
        TgaImage* tga = loadTgaBuffer(work, workLen);
        if (!tga || tga->status != TGA_STATUS_OK)
            AXLOGW("{}unsupported image format!\n");
        else
            ok = decodeTga(tga);
        // decodeTga leaves imageData null, having moved it into _data or freed it, so destroying
        // the parsed image does not free the pixels.
        destroyTga(tga);
        break;
    }
    case FileType::PVR:
        // The older layout is tried first; the second reader runs when the first one refuses.
        ok = decodePvrV2(work, workLen, ownsWork) || decodePvrV3(work, workLen, ownsWork);
        break;
    case FileType::ETC1:
        ok = decodeEtc1(work, workLen, ownsWork);
        break;
    case FileType::ETC2:
        ok = decodeEtc2(work, workLen, ownsWork);
        break;
    case FileType::S3TC:
        ok = decodeS3tc(work, workLen, ownsWork);
        break;
    case FileType::ATITC:
        ok = decodeAtitc(work, workLen, ownsWork);
        break;
    case FileType::ASTC:
        ok = decodeAstc(work, workLen, ownsWork);
        break;
    default:
        AXLOGW("{}unsupported image format!\n");
        break;
    }

    // A reader that adopted the buffer made it the Image's data.
    if (ownsWork && work != _data)
        std::free(const_cast<uint8_t*>(work));
    return ok;
}

namespace
{

// How much of a wrapped image is unpacked to read its declared size; it also stands for the
// header and the metadata that come with the pixels.
constexpr uint64_t kWrappedImageHeaderBytes = 64 * 1024;

// The width and height that the start of an image declares, with the name of its format;
// false when that start holds none this reader knows.
bool imageDeclaredSize(const uint8_t* data, int64_t dataLen, const char** format, int64_t* width,
                       int64_t* height)
{
    switch (Image::identifyFileType(data, dataLen))
    {
    case Image::FileType::PNG:
        // The signature, then the IHDR chunk's length and name, then its width and height.
        if (dataLen < 24 || std::memcmp(data + 12, "IHDR", 4) != 0)
            return false;
        *format = "PNG";
        *width = imageReadBigEndian32(data + 16);
        *height = imageReadBigEndian32(data + 20);
        return true;
    case Image::FileType::JPEG:
        // Segments up to the frame header (any SOF but the DHT, JPG and DAC markers).
        for (int64_t at = 2; at + 4 <= dataLen;)
        {
            // A segment must start with 0xFF. Anything else means the walk has lost its place, and
            // no size is reported.
            if (data[at] != 0xFF)
                return false;
            const uint8_t marker = data[at + 1];
            // Repeated 0xFF bytes are padding before a marker, so the walk moves on by one byte.
            if (marker == 0xFF)
            {
                ++at;
                continue;
            }
            if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            {
                // After the two marker bytes come the length at 2, the precision at 4, the height
                // at 5 and the width at 7, so nine bytes must be present.
                if (at + 9 > dataLen)
                    return false;
                *format = "JPEG";
                *height = imageReadBigEndian16(data + at + 5);
                *width = imageReadBigEndian16(data + at + 7);
                return true;
            }
            // The stored length counts its own two bytes but not the marker. A segment at 2 with
            // length 16 is followed by one at 20. Even a length of 0 moves on by 2, so the loop
            // ends.
            at += 2 + imageReadBigEndian16(data + at + 2);
        }
        // The data ended before a frame header, as can happen when long metadata fills the
        // unpacked start. No size is known then.
        return false;
    case Image::FileType::BMP:
    {
        // identifyFileType asks for more than 54 bytes before it answers BMP, so the fields read
        // here lie inside the data.
        const uint32_t infoSize = imageReadLittleEndian32(data + 14);
        *format = "BMP";
        // The 12-byte header stores its sizes as unsigned 16-bit numbers; the longer ones use
        // signed 32-bit fields at 18 and 22.
        if (infoSize == 12)
        {
            *width = imageReadLittleEndian16(data + 18);
            *height = imageReadLittleEndian16(data + 20);
            return true;
        }
        *width = static_cast<int32_t>(imageReadLittleEndian32(data + 18));
        *height = std::abs(static_cast<int64_t>(static_cast<int32_t>(imageReadLittleEndian32(data + 22))));
        return infoSize >= 40;
    }
    case Image::FileType::WEBP:
    {
        int w = 0;
        int h = 0;
        if (!WebPGetInfo(data, static_cast<size_t>(dataLen), &w, &h))
            return false;
        *format = "WebP";
        *width = w;
        *height = h;
        return true;
    }
    case Image::FileType::UNKNOWN:
        // Read as TGA, with its 16-bit sizes.
        if (dataLen < 16)
            return false;
        *format = "TGA";
        *width = static_cast<int16_t>(imageReadLittleEndian16(data + 12));
        *height = static_cast<int16_t>(imageReadLittleEndian16(data + 14));
        return true;
    // Compressed containers report no size here, so unwrapImage unpacks them without a limit
    // derived from one.
    default:
        return false;
    }
}

} // namespace

// Unpacks in two passes: a first piece of at most 64 KiB to learn the declared size, then the
// whole with a limit computed from it. An empty result means failure, and the caller keeps
// ownership of the wrapped bytes.
Data Image::unwrapImage(const uint8_t* data, size_t dataLen, bool ccz)
{
    // Only as far as the wrapped image's header first: the size it declares bounds the rest.
    bool more = false;
    Data head = ccz ? ZipUtils::inflateCCZPrefix(data, dataLen, kWrappedImageHeaderBytes, &more)
                    : ZipUtils::inflateBounded(data, dataLen, kWrappedImageHeaderBytes, &more);
    if (head.isNull() || head.getSize() == 0)
        return Data();
    const char* format = nullptr;
    int64_t width = 0;
    int64_t height = 0;
    // Stays unlimited unless a positive size is found below. For 1024 x 1024 the limit becomes
    // 4194304 * 4 / 3 + 65536 = 5657941 bytes.
    uint64_t bound = UINT64_MAX;
    if (imageDeclaredSize(head.getBytes(), static_cast<int64_t>(head.getSize()), &format, &width, &height))
    {
        // A size over the limit ends the load before the full unpacking is paid for.
        if (refuseDeclaredSize(format, width, height))
            return Data();
        // 4 bytes a pixel, a third more for mipmap levels, and the header.
        if (width > 0 && height > 0)
            bound = static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 * 4 / 3 +
                    kWrappedImageHeaderBytes;
    }
    // When a gzip stream ended within the first piece, that piece is already the whole image. CCZ
    // data goes on to the full pass either way.
    if (!ccz && !more)
        return head;
    // Frees the first piece before the second pass allocates the whole image.
    head.clear();

    const std::string_view name =
        _filePath.empty() ? std::string_view("(data in memory)") : std::string_view(_filePath);
    // Set when the limit was the reason to stop, which is logged here. Other failures come back as
    // an empty result without this message.
    bool over = false;
    if (ccz)
    {
        uint8_t* bytes = nullptr;
        const int64_t length = ZipUtils::inflateCCZData(data, dataLen, &bytes, bound, &over);
        if (over)
        {
            AXLOGE(
                "{}Image: the wrapped image \"{}\" declares more unpacked bytes than the {} that its {} x {} "
                "pixels can need\n",
                name, bound, width, height);
            return Data();
        }
        // A length of 0 or less leaves this empty, which initWithImageData treats as a failed
        // load.
        Data whole;
        if (length > 0)
            whole.fastSet(bytes, static_cast<size_t>(length));
        return whole;
    }
    Data whole = ZipUtils::inflateBounded(data, dataLen, bound, &over);
    if (over)
    {
        AXLOGE("{}Image: the wrapped image \"{}\" unpacks to more than the {} bytes that its {} x {} pixels "
               "can need\n",
               name, bound, width, height);
        return Data();
    }
    return whole;
}

// The two unnamed parameters are ignored. The copy reads width * height * 4 bytes, so data must
// hold that many: 24 for a 2 x 3 picture. The caller keeps its buffer, and preMulti is recorded
// without changing the pixels.
bool Image::initWithRawData(const uint8_t* data, int64_t, int width, int height, int, bool preMulti)
{
    if (!data || width <= 0 || height <= 0)
        return false;
    // Widened before multiplying, since the product of two ints and 4 can exceed int.
    int64_t length = int64_t(width) * height * 4;
    auto* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
    if (!pixels)
        return false;
    std::memcpy(pixels, data, static_cast<size_t>(length));
    _data = pixels;
    _dataLen = length;
    _offset = 0;
    _width = width;
    _height = height;
    _pixelFormat = PixelFormat::RGBA8;
    _hasPremultipliedAlpha = preMulti;
    return true;
}

int Image::getBitPerPixel() const
{
    return backend::pixelLayoutOf(_pixelFormat).bpp;
}

bool Image::hasAlpha() const
{
    return backend::pixelLayoutOf(_pixelFormat).alpha;
}

bool Image::isCompressed() const
{
    // Depends on the order of PixelFormat: the compressed formats have to be listed before RGBA8.
    // A format added on the wrong side would be misreported here.
    return static_cast<uint32_t>(_pixelFormat) < static_cast<uint32_t>(PixelFormat::RGBA8);
}

// Compares signatures one after another, with a length test in front of each so that no comparison
// reads past the data. UNKNOWN is not yet a refusal: initWithImageData still tries such data as
// TGA.
Image::FileType Image::identifyFileType(const uint8_t* data, int64_t dataLen)
{
    static const uint8_t kPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
    if (!data || dataLen <= 0)
        return FileType::UNKNOWN;
    if (dataLen > 8 && std::memcmp(data, kPngSignature, 8) == 0)
        return FileType::PNG;
    if (dataLen > 4 && data[0] == 0xFF && data[1] == 0xD8)
        return FileType::JPEG;
    // 54 bytes are the 14-byte file header plus a 40-byte information header.
    if (dataLen > 54 && data[0] == 'B' && data[1] == 'M')
        return FileType::BMP;
    if (dataLen > 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0)
        return FileType::WEBP;
    // One generation of the format has its mark at byte 44, at the end of a 52-byte header, the
    // other at the very start.
    if (dataLen >= 52 && (std::memcmp(data + 44, "PVR!", 4) == 0 || std::memcmp(data, "PVR\x03", 4) == 0))
        return FileType::PVR;
    if (isPkmEtc1(data, dataLen))
        return FileType::ETC1;
    if (isPkmEtc2(data, dataLen))
        return FileType::ETC2;
    if (dataLen >= 3 && std::memcmp(data, "DDS", 3) == 0)
        return FileType::S3TC;
    // The top four bits are masked off, so 0x5CA1AB13 and 0x0CA1AB13 both match.
    if (dataLen >= 4 && (imageReadLittleEndian32(data) & 0x0FFFFFFFu) == 0x0CA1AB13u)
        return FileType::ASTC;
    if (dataLen >= 64 && std::memcmp(data + 1, "KTX ", 4) == 0 && std::memcmp(data + 5, "11", 2) == 0)
    {
        // The internal-format field of a KTX header sits at byte 28 and picks the decoder. A value
        // not listed makes the file UNKNOWN.
        switch (imageReadLittleEndian32(data + 28))
        {
        case 0x8D64:
            return FileType::ETC1;
        case 0x87EE:
        case 0x8C92:
        case 0x8C93:
            return FileType::ATITC;
        case 0x9274:
        case 0x9278:
            return FileType::ETC2;
        default:
            return FileType::UNKNOWN;
        }
    }
    return FileType::UNKNOWN;
}

void Image::pngReaderCallback(png_struct_def* png, unsigned char* out, size_t length)
{
    auto* source = static_cast<ImagePngSource*>(png_get_io_ptr(png));
    // Compared with what is left instead of adding to the offset, which could wrap. png_error does
    // not return, so a short input never reaches the copy.
    if (length > source->size - source->offset)
        png_error(png, "pngReaderCallback failed");
    std::memcpy(out, source->data + source->offset, length);
    source->offset += length;
}

bool Image::decodePng(const uint8_t* data, int64_t dataLen)
{
    if (dataLen < 8 || png_sig_cmp(data, 0, 8) != 0)
        return false;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, imagePngError, imagePngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info)
    {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // libpng reads texts, profiles, palettes of suggestions and Exif data whole, allocating
    // the length a chunk declares before it reads a byte: a file of a few hundred bytes would
    // cost gigabytes. The decoder uses none of them, so libpng skips them unread.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, imagePngUnusedChunks,
                                static_cast<int>(sizeof(imagePngUnusedChunks) / 5));
    ImagePngSource source{data, static_cast<size_t>(dataLen), 0};
    // volatile because it is assigned after setjmp and read after a jump back; an ordinary local
    // could then hold a stale value. While it is still null, freeing it does nothing.
    png_bytep* volatile rows = nullptr;

    if (setjmp(png_jmpbuf(png)))
    {
        // The pixel buffer, when there is one, goes with the Image.
        std::free(rows);
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }

    png_set_read_fn(png, &source, pngReaderCallback);
    png_read_info(png, info);

    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    // Tested as soon as the header is known and before pixels are allocated. This is a normal
    // return, not a jump, so libpng's structs have to be destroyed here as well.
    if (refuseDeclaredSize("PNG", width, height))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    int bitDepth = png_get_bit_depth(png, info);
    int colorType = png_get_color_type(png, info);

    // These transforms bring every PNG to 8 bits a channel in grey, grey with alpha, RGB or RGBA.
    // A palette picture with transparency entries ends as RGBA, and a 4-bit grey of 15 becomes
    // 255.
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (bitDepth < 8)
        png_set_packing(png);
    png_set_interlace_handling(png);
    // Applies the requested transforms to the info struct. The colour type and row size must be
    // read after it, or they would still describe the file and not the output.
    png_read_update_info(png, info);

    colorType = png_get_color_type(png, info);
    switch (colorType)
    {
    case PNG_COLOR_TYPE_GRAY:
        _pixelFormat = PixelFormat::R8;
        break;
    case PNG_COLOR_TYPE_RGB:
        _pixelFormat = PixelFormat::RGB8;
        break;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        _pixelFormat = PixelFormat::RG8;
        break;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        _pixelFormat = PixelFormat::RGBA8;
        break;
    default:
        // Jumps to the cleanup above, so no case continues without a pixel format.
        png_error(png, "unexpected colour type");
    }

    size_t rowBytes = png_get_rowbytes(png, info);
    uint64_t length = uint64_t(rowBytes) * height;
    // Also catches a length that fits 64 bits but not size_t on a 32-bit platform, where the cast
    // below would cut it short.
    if (width == 0 || height == 0 || length > uint64_t(INT64_MAX) || length > SIZE_MAX)
        png_error(png, "image too large");
    _width = static_cast<int>(width);
    _height = static_cast<int>(height);
    _dataLen = static_cast<int64_t>(length);
    // Stored in the member at once, so the pixels stay owned by the Image if libpng jumps away
    // later.
    _data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
    rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * height));
    if (!_data || !rows)
        png_error(png, "out of memory");
    // The row pointers let png_read_image write straight into _data, and it makes all the passes
    // of an interlaced file by itself.
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = _data + uint64_t(y) * rowBytes;
    png_read_image(png, rows);
    png_read_end(png, nullptr);

    if (colorType == PNG_COLOR_TYPE_GRAY_ALPHA || colorType == PNG_COLOR_TYPE_RGB_ALPHA)
    {
        if (s_enabledPremultipliedAlpha)
            premultiplyAlpha();
        _hasPremultipliedAlpha = true;
    }

    std::free(rows);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// libjpeg requires this handler not to return, so it jumps to the setjmp of whichever function
// installed it: decodeJpeg or imageJpegCompress.
void Image::jpegErrorExit(jpeg_common_struct* cinfo)
{
    auto* error = reinterpret_cast<ImageJpegError*>(cinfo->err);
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    AXLOGW("{}jpeg error: {}\n", message);
    longjmp(error->jump, 1);
}

bool Image::decodeJpeg(const uint8_t* data, int64_t dataLen)
{
    // jpeg_mem_src takes an unsigned long, which has 32 bits on some platforms; a longer input
    // would be cut by the cast.
    if (uint64_t(dataLen) > ULONG_MAX)
        return false;
    jpeg_decompress_struct cinfo;
    ImageJpegError error;
    // The handler is set before jpeg_create_decompress, which may itself report an error.
    cinfo.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegErrorExit;
    // Warnings (a scan cut short) are libjpeg's to recover from, not ours to print.
    error.manager.output_message = imageJpegSilentMessage;

    // _data is not freed here. If it was already allocated it stays with the Image, whose
    // destructor releases it.
    if (setjmp(error.jump))
    {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }

    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(dataLen));
    jpeg_read_header(&cinfo, TRUE);
    if (refuseDeclaredSize("JPEG", cinfo.image_width, cinfo.image_height))
    {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Grey files keep one channel; all others are requested as RGB. The request has to come before
    // jpeg_start_decompress, which fixes the output size and component count used below.
    if (cinfo.jpeg_color_space == JCS_GRAYSCALE)
    {
        _pixelFormat = PixelFormat::R8;
    }
    else
    {
        cinfo.out_color_space = JCS_RGB;
        _pixelFormat = PixelFormat::RGB8;
    }
    jpeg_start_decompress(&cinfo);

    _width = static_cast<int>(cinfo.output_width);
    _height = static_cast<int>(cinfo.output_height);
    uint64_t rowBytes = uint64_t(cinfo.output_components) * cinfo.output_width;
    _dataLen = static_cast<int64_t>(rowBytes * cinfo.output_height);
    _data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(_dataLen)));
    if (!_data)
    {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // jpeg_read_scanlines advances output_scanline, so the row address moves with it.
    while (cinfo.output_scanline < cinfo.output_height)
    {
        JSAMPROW row = _data + uint64_t(cinfo.output_scanline) * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_destroy_decompress(&cinfo);
    return true;
}

bool Image::decodeWebp(const uint8_t* data, int64_t dataLen)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return false;
    if (WebPGetFeatures(data, static_cast<size_t>(dataLen), &config.input) != VP8_STATUS_OK)
        return false;
    if (config.input.width <= 0 || config.input.height <= 0)
        return false;
    if (refuseDeclaredSize("WebP", config.input.width, config.input.height))
        return false;

    bool alpha = config.input.has_alpha != 0;
    int channels = alpha ? 4 : 3;
    // MODE_rgbA makes libwebp write colours already multiplied by alpha, which is why
    // _hasPremultipliedAlpha follows alpha below and no separate pass is needed.
    config.output.colorspace = alpha ? MODE_rgbA : MODE_RGB;
    _width = config.input.width;
    _height = config.input.height;
    _dataLen = int64_t(_width) * _height * channels;
    _data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(_dataLen)));
    if (!_data)
        return false;
    // The decoder writes directly into _data. It needs the stride and total size in bytes: a
    // 100-pixel row with alpha has a stride of 400.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = _data;
    config.output.u.RGBA.stride = _width * channels;
    config.output.u.RGBA.size = static_cast<size_t>(_dataLen);
    if (WebPDecode(data, static_cast<size_t>(dataLen), &config) != VP8_STATUS_OK)
    {
        std::free(_data);
        // Cleared after the free, so that the destructor does not free the same buffer again.
        _data = nullptr;
        _dataLen = 0;
        return false;
    }
    _pixelFormat = alpha ? PixelFormat::RGBA8 : PixelFormat::RGB8;
    _hasPremultipliedAlpha = alpha;
    return true;
}

bool Image::decodeBmp(const uint8_t* data, int64_t dataLen)
{
    // stb_image takes its length as an int.
    if (dataLen > INT_MAX)
        return false;
    if (!checkBmpLayout(data, dataLen))
        return false;
    int width = 0;
    int height = 0;
    int channels = 0;
    // The decoder tells formats apart by itself: bytes that are no BMP (a TGA header, say) would
    // be decoded as what they are, at a size nothing above has checked.
    if (dataLen < 2 || data[0] != 'B' || data[1] != 'M' ||
        !stbi_info_from_memory(data, static_cast<int>(dataLen), &width, &height, &channels) ||
        refuseDeclaredSize("BMP", width, height))
        return false;
    // The final 4 asks for RGBA whatever the file holds, hence the fixed format and the 4 bytes a
    // pixel below. The destructor releases this buffer with std::free, so stb_image has to
    // allocate with malloc.
    uint8_t* pixels = stbi_load_from_memory(data, static_cast<int>(dataLen), &width, &height, &channels, 4);
    if (!pixels)
        return false;
    _data = pixels;
    _width = width;
    _height = height;
    _dataLen = int64_t(width) * height * 4;
    _fileType = FileType::BMP;
    _pixelFormat = PixelFormat::RGBA8;
    return true;
}

bool Image::decodeTga(TgaImage* tga)
{
    bool supported = true;
    // Types 2 and 10 are true colour, plain and run-length encoded; type 3 is grey. Other types,
    // colour-mapped ones among them, end in the last branch.
    if (tga->type == 2 || tga->type == 10)
    {
        switch (tga->pixelDepth)
        {
        case 16:
            _pixelFormat = PixelFormat::RGB5A1;
            break;
        case 24:
            _pixelFormat = PixelFormat::RGB8;
            break;
        case 32:
            _pixelFormat = PixelFormat::RGBA8;
            break;
        default:
            AXLOGW("{}Image WARNING: unsupported true color tga data pixel format. FILE: {}\n", _filePath);
            supported = false;
        }
    }
    else if (tga->type == 3 && tga->pixelDepth == 8)
    {
        _pixelFormat = PixelFormat::R8;
    }
    else
    {
        AXLOGW("{}Image WARNING: unsupported gray tga data pixel format. FILE: {}\n", _filePath);
        supported = false;
    }
    // On refusal the pixels are freed here and the pointer cleared, because the caller goes on to
    // destroy the parsed image.
    if (!supported || tga->width <= 0 || tga->height <= 0)
    {
        _pixelFormat = PixelFormat::NONE;
        std::free(tga->imageData);
        tga->imageData = nullptr;
        return false;
    }

    // The pixels move over without a copy, and clearing the source pointer leaves the Image as
    // their one owner.
    _data = tga->imageData;
    tga->imageData = nullptr;
    _width = tga->width;
    _height = tga->height;
    // The depth is in bits: 10 x 4 pixels at 16 bits take 4 * 16 * 10 / 8 = 80 bytes.
    _dataLen = int64_t(_height) * tga->pixelDepth * _width / 8;
    _fileType = FileType::TGA;
    // A different suffix only logs a warning; the image is still accepted.
    if (FileUtils::getPathExtension(_filePath) != ".tga")
        AXLOGW(
            "{}Image WARNING: the image file suffix is not tga, but parsed as a tga image file. FILE: {}\n",
            _filePath);
    return true;
}

void Image::flipRawData()
{
    if (_pixelFormat != PixelFormat::RGBA8)
    {
        AXLOGE("{}Cannot flip image. Unsupported pixel format.\n");
        return;
    }
    uint8_t* pixels = pixelData();
    if (!pixels)
        return;
    size_t rowBytes = size_t(_width) * 4;
    // Swaps rows from both ends towards the middle. With 5 rows, 0 and 4 then 1 and 3 change
    // places, and row 2 stays.
    for (int y = 0; y < _height / 2; ++y)
        std::swap_ranges(pixels + y * rowBytes, pixels + (y + 1) * rowBytes,
                         pixels + (_height - 1 - y) * rowBytes);
}

// Expands 8-bit formats of one to four channels to RGBA. On false, out is left as it was, since it
// is resized after the last check.
bool copyRgba8Pixels(const Image& image, std::vector<uint8_t>& out)
{
    const int64_t count = int64_t(image.getWidth()) * image.getHeight();
    const uint8_t* pixels = image.pixelData();
    if (count <= 0 || !pixels)
        return false;
    int channels = 0;
    switch (image.getPixelFormat())
    {
    case PixelFormat::RGBA8:
        channels = 4;
        break;
    case PixelFormat::RGB8:
        channels = 3;
        break;
    case PixelFormat::RG8:
        channels = 2;
        break;
    case PixelFormat::R8:
        channels = 1;
        break;
    default:
        return false;
    }
    // Tests that the buffer really holds the pixels its dimensions promise before the loop reads
    // them.
    if (image.pixelDataLength() < count * channels)
        return false;
    out.resize(static_cast<size_t>(count) * 4);
    for (int64_t i = 0; i < count; ++i)
    {
        const uint8_t* in = pixels + i * channels;
        uint8_t* rgba = out.data() + i * 4;
        // One and two channels mean grey, repeated in red, green and blue. An RG8 pixel of 90, 128
        // becomes 90, 90, 90, 128, and an R8 pixel of 90 becomes 90, 90, 90, 255.
        const bool grey = channels <= 2;
        rgba[0] = in[0];
        rgba[1] = grey ? in[0] : in[1];
        rgba[2] = grey ? in[0] : in[2];
        rgba[3] = channels == 4 ? in[3] : channels == 2 ? in[1] : 255;
    }
    return true;
}

// In RG8 the second channel is the alpha. The flag is not consulted first, so calling this twice
// multiplies twice and darkens the picture.
void Image::premultiplyAlpha()
{
    uint8_t* pixels = pixelData();
    if (!pixels)
        return;
    if (_pixelFormat == PixelFormat::RGBA8)
        imagePremultiplyRgba(pixels, pixelDataLength() / 4);
    else if (_pixelFormat == PixelFormat::RG8)
        imagePremultiplyGreyAlpha(pixels, pixelDataLength() / 2);
    else
        return; // no alpha channel of a known layout to apply
    _hasPremultipliedAlpha = true;
}

void Image::reversePremultipliedAlpha()
{
    uint8_t* pixels = pixelData();
    if (!pixels || _pixelFormat != PixelFormat::RGBA8)
        return;
    int64_t count = pixelDataLength() / 4;
    for (int64_t i = 0; i < count; ++i)
    {
        uint8_t* p = pixels + i * 4;
        // Dividing by zero alpha is impossible, and the colours of such a pixel are already lost.
        if (p[3] == 0)
            continue;
        for (int c = 0; c < 3; ++c)
        {
            // Rounding up offsets the rounding down of the multiplication: 200 at alpha 128 was
            // stored as 100, and 100 * 255 / 128 = 199.2 becomes 200 again.
            float value = std::ceil(p[c] * 255.0f / p[3]);
            // A colour above its alpha would leave the byte range: 200 at alpha 100 gives 510 and
            // is held at 255.
            p[c] = static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f));
        }
    }
    _hasPremultipliedAlpha = false;
}

// The extension picks the encoder, and another one is refused before a file is opened. isToRGB
// matters for PNG alone, as a JPEG has no alpha and drops it regardless.
bool Image::saveToFile(std::string_view filename, bool isToRGB)
{
    if (_pixelFormat != PixelFormat::RGBA8 && _pixelFormat != PixelFormat::RGB8)
    {
        AXLOGW("{}Image: saveToFile is only support for backend::PixelFormat::RGB8 or "
               "backend::PixelFormat::RGBA8 uncompressed data for now\n");
        return false;
    }
    std::string extension = FileUtils::getPathExtension(filename);
    if (extension == ".png")
        return savePng(filename, isToRGB);
    if (extension == ".jpg")
        return saveJpeg(filename);
    AXLOGW("{}Image: saveToFile no support file extension(only .png or .jpg) for file: {}\n", filename);
    return false;
}

void Image::pngWriteCallback(png_struct_def* png, unsigned char* bytes, size_t length)
{
    auto* stream = static_cast<IFileStream*>(png_get_io_ptr(png));
    // write takes an unsigned int count, so a longer block is refused instead of cut. A partial
    // write is an error too, and png_error jumps to the setjmp in imagePngWrite.
    if (length > UINT_MAX || stream->write(bytes, static_cast<unsigned int>(length)) != int64_t(length))
        png_error(png, "Write Error");
}

bool Image::savePng(std::string_view filePath, bool isToRGB)
{
    uint8_t* pixels = pixelData();
    if (!pixels || _width <= 0 || _height <= 0)
        return false;
    // A save: the new picture replaces the old one whole or not at all, and never through a link.
    auto stream = std::make_unique<FileStream>();
    if (!stream->openReplacing(filePath))
        return false;

    // Everything that can fail without libpng is done before the jump point.
    const int colorType =
        isToRGB || _pixelFormat == PixelFormat::RGB8 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
    const uint8_t* source = pixels;
    uint8_t* rgbCopy = nullptr;
    // An RGB file from RGBA pixels needs a packed copy; in the other cases the rows point directly
    // into the Image.
    if (colorType == PNG_COLOR_TYPE_RGB && _pixelFormat == PixelFormat::RGBA8)
    {
        rgbCopy = imageDropAlpha(pixels, int64_t(_width) * _height);
        if (!rgbCopy)
            return false;
        source = rgbCopy;
    }
    size_t rowBytes = size_t(_width) * (colorType == PNG_COLOR_TYPE_RGB ? 3 : 4);
    auto* rows = static_cast<png_bytep*>(std::malloc(sizeof(png_bytep) * size_t(_height)));
    if (!rows)
    {
        std::free(rgbCopy);
        return false;
    }
    for (int y = 0; y < _height; ++y)
        rows[y] = const_cast<png_bytep>(source + size_t(y) * rowBytes);

    bool written = imagePngWrite(stream.get(), static_cast<png_uint_32>(_width),
                                 static_cast<png_uint_32>(_height), colorType, rows);
    // Reached on success and on failure, because imagePngWrite catches libpng's jump and returns
    // normally.
    std::free(rows);
    std::free(rgbCopy);
    // commit runs only after a complete write; a failed one returns false without committing the
    // stream.
    return written && stream->commit();
}

bool Image::saveJpeg(std::string_view filePath)
{
    uint8_t* pixels = pixelData();
    if (!pixels || _width <= 0 || _height <= 0)
        return false;
    // A save: the new picture replaces the old one whole or not at all, and never through a link.
    auto stream = std::make_unique<FileStream>();
    if (!stream->openReplacing(filePath))
        return false;

    uint8_t* rgbCopy = nullptr;
    const uint8_t* source = pixels;
    if (_pixelFormat == PixelFormat::RGBA8)
    {
        rgbCopy = imageDropAlpha(pixels, int64_t(_width) * _height);
        if (!rgbCopy)
            return false;
        source = rgbCopy;
    }

    // Both start empty, as imageJpegCompress expects, so that libjpeg allocates the output.
    unsigned char* output = nullptr;
    unsigned long outputSize = 0;
    bool compressed = imageJpegCompress(source, _width, _height, &output, &outputSize);
    std::free(rgbCopy);
    if (!compressed)
    {
        // libjpeg may have allocated part of the output before it failed.
        std::free(output);
        return false;
    }
    // unsigned long can be wider than the unsigned int that write accepts, so the size is tested
    // before the cast.
    bool written = outputSize <= UINT_MAX &&
                   stream->write(output, static_cast<unsigned int>(outputSize)) == int64_t(outputSize);
    std::free(output);
    return written && stream->commit();
}

void Image::setPNGPremultipliedAlphaEnabled(bool enabled)
{
    s_enabledPremultipliedAlpha = enabled;
}

void Image::setMaxPixelCount(int64_t pixels)
{
    // A limit of 0 would refuse every image with positive sides.
    s_maxPixelCount = pixels;
}

int64_t Image::getMaxPixelCount()
{
    return s_maxPixelCount;
}

// True means the load must stop. Sides of zero or less return false and are left to the decoder,
// which keeps them out of the division. At the default limit 16384 x 16384 passes, since 268435456
// / 16384 = 16384, but 20000 x 20000 does not, since 268435456 / 20000 = 13421.
bool Image::refuseDeclaredSize(const char* format, int64_t width, int64_t height) const
{
    // Divided, not multiplied: two 32-bit sides overflow a 64-bit product.
    if (width <= 0 || height <= 0 || width <= s_maxPixelCount / height)
    {
        // Charged once: a wrapped image's header and the image inside declare the same size.
        if (_chargedToLoad || width <= 0 || height <= 0)
            return false;
        // An image within the pixel limit can still be refused by the budget for the whole load.
        if (!ImageLoadBudget::charge(_filePath, width, height))
            return true;
        // Set after a successful charge, so later checks of this Image return early.
        _chargedToLoad = true;
        return false;
    }
    AXLOGE("{}Image: the {} image \"{}\" declares {} x {} pixels, more than the {} an image may have\n",
           format, _filePath.empty() ? std::string_view("(data in memory)") : std::string_view(_filePath),
           width, height, s_maxPixelCount);
    return true;
}

// False means refuse. True also covers headers this function cannot interpret, which are left for
// stb_image to judge.
bool Image::checkBmpLayout(const uint8_t* data, int64_t dataLen) const
{
    // The file header (14 bytes) and the size of the information header that follows.
    if (dataLen < 18)
        return true;
    const uint32_t pixelOffset = imageReadLittleEndian32(data + 10);
    const uint32_t infoSize = imageReadLittleEndian32(data + 14);
    int64_t width = 0;
    int64_t height = 0;
    uint32_t bitsPerPixel = 0;
    uint32_t compression = 0;
    // 26 bytes reach the end of the size fields in both header kinds, which is as much as these
    // branches need.
    if (infoSize == 12 && dataLen >= 26)
    {
        width = imageReadLittleEndian16(data + 18);
        height = imageReadLittleEndian16(data + 20);
        bitsPerPixel = imageReadLittleEndian16(data + 24);
    }
    else if (infoSize >= 40 && dataLen >= 26)
    {
        width = static_cast<int32_t>(imageReadLittleEndian32(data + 18));
        // Negative heights store the rows top first.
        height = std::abs(static_cast<int64_t>(static_cast<int32_t>(imageReadLittleEndian32(data + 22))));
        // A file cut inside its header still declares a size: the decoder reads the missing
        // fields as zeros and allocates for that size.
        if (dataLen >= 34)
        {
            bitsPerPixel = imageReadLittleEndian16(data + 28);
            compression = imageReadLittleEndian32(data + 30);
        }
    }
    else
    {
        // A header the decoder itself refuses.
        return true;
    }
    if (refuseDeclaredSize("BMP", width, height))
        return false;
    // Uncompressed rows (plain or with bit-field masks) have a known size. The decoder reads
    // what is missing as zeros, so a short file would pass for a large empty picture.
    if ((compression == 0 || compression == 3) && width > 0 && height > 0 && bitsPerPixel > 0)
    {
        // Rows are padded to a multiple of 4 bytes: 5 pixels at 24 bits are 120 bits, (120 + 31) /
        // 32 * 4 = 16 bytes. With 3 rows and pixels starting at byte 54, the file needs 54 + 48 =
        // 102 bytes.
        const int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
        const int64_t needed = int64_t{pixelOffset} + rowBytes * height;
        if (dataLen < needed)
        {
            AXLOGE(
                "{}Image: the BMP image \"{}\" holds {} bytes, its {} x {} rows at {} bits a pixel need {}\n",
                _filePath.empty() ? std::string_view("(data in memory)") : std::string_view(_filePath),
                dataLen, width, height, bitsPerPixel, needed);
            return false;
        }
    }
    return true;
}

// targets is a set of flag bits: the named ones are switched on or off together, and the rest keep
// their value.
void Image::setCompressedImagesHavePMA(uint32_t targets, bool havePMA)
{
    if (havePMA)
        s_compressedImagesHavePMA |= targets;
    else
        s_compressedImagesHavePMA &= ~targets;
}

bool Image::isCompressedImageHavePMA(uint32_t target)
{
    // With several bits in target, one match is enough for true.
    return (s_compressedImagesHavePMA & target) != 0;
}

} // namespace ax
