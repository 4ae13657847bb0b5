#pragma once

#include "engine/base/Object.h"

#include <cstdint>
#include <string>
#include <string_view>

struct jpeg_common_struct;
struct png_struct_def;

namespace ax
{

class Data;

namespace backend
{
enum class PixelFormat : uint32_t;
} // namespace backend

struct TgaImage;

// The 16-byte PKM headers of ETC1 ("10") and ETC2 ("20") files.
bool isPkmEtc1(const uint8_t* data, int64_t dataLen);
bool isPkmEtc2(const uint8_t* data, int64_t dataLen);

// A decoded picture: level 0's pixels (plus up to 16 mipmap levels for compressed
// containers) and whether its colours are premultiplied by alpha.
//
// - Fill a fresh Image once with one init operation; an init does not free an earlier fill.
// - One thread at a time; decoding keeps no shared state apart from the two process-wide
//   switches, which are written at start-up.
class Image : public Object
{
public:
    enum class FileType
    {
        JPEG = 0,
        PNG = 1,
        BMP = 2,
        WEBP = 3,
        PVR = 4,
        ETC1 = 5,
        ETC2 = 6,
        S3TC = 7,
        ATITC = 8,
        TGA = 9,
        ASTC = 10,
        UNKNOWN = 12,
    };

    // Bits of the compressed-PMA mask.
    enum PmaMask : uint32_t
    {
        ASTC_PMA = 1,
        ETC1_ALPHA_PMA = 2,
        ETC2_PMA = 4,
        PVRV2_PMA = 8,
    };

    struct MipLevel
    {
        uint8_t* address = nullptr;
        int length = 0;
    };

    static constexpr int kMaxMipmaps = 16;

    Image();
    ~Image() override;

    bool initWithImageFile(std::string_view path);
    bool initWithResolvedPath(std::string_view fullPath);
    // With adopt true the Image owns the malloc'd buffer from here on (freed unless it becomes
    // the Image's data); with adopt false the caller keeps it.
    bool initWithImageData(const uint8_t* data, int64_t dataLen, bool adopt);
    bool initWithImageData(const uint8_t* data, int64_t dataLen);
    // Copies width x height x 4 bytes as RGBA8; dataLen and bitsPerComponent are not read.
    bool initWithRawData(const uint8_t* data, int64_t dataLen, int width, int height, int bitsPerComponent,
                         bool preMulti = false);

    FileType getFileType() const { return _fileType; }
    backend::PixelFormat getPixelFormat() const { return _pixelFormat; }
    int getWidth() const { return _width; }
    int getHeight() const { return _height; }
    int getNumberOfMipmaps() const { return _numberOfMipmaps; }
    MipLevel* getMipmaps() { return _mipmaps; }
    bool hasPremultipliedAlpha() const { return _hasPremultipliedAlpha; }
    const std::string& getFilePath() const { return _filePath; }
    uint8_t* pixelData() const { return _data ? _data + _offset : nullptr; }
    int64_t pixelDataLength() const { return _dataLen - _offset; }
    int getBitPerPixel() const;
    bool hasAlpha() const;
    bool isCompressed() const;

    void flipRawData();
    void premultiplyAlpha();
    void reversePremultipliedAlpha();

    // Writes a PNG or JPEG file, chosen by the name's extension (".png", ".jpg", any case).
    bool saveToFile(std::string_view filename, bool isToRGB = true);

    static FileType identifyFileType(const uint8_t* data, int64_t dataLen);

    static void setPNGPremultipliedAlphaEnabled(bool enabled);
    static void setCompressedImagesHavePMA(uint32_t targets, bool havePMA);
    static bool isCompressedImageHavePMA(uint32_t target);

    // The most pixels a decoded image may have (16384 x 16384 unless set: the largest texture
    // the GL backend takes). Every decoder reads the declared size first; a larger one fails
    // before any pixel memory is allocated, with one log line naming the file and the size.
    static void setMaxPixelCount(int64_t pixels);
    static int64_t getMaxPixelCount();

    // The codec libraries' callbacks; they jump back into the decode or save that called.
    static void jpegErrorExit(jpeg_common_struct* cinfo);
    static void pngReaderCallback(png_struct_def* png, unsigned char* out, size_t length);
    static void pngWriteCallback(png_struct_def* png, unsigned char* bytes, size_t length);

protected:
    bool decodePng(const uint8_t* data, int64_t dataLen);
    bool decodeJpeg(const uint8_t* data, int64_t dataLen);
    bool decodeWebp(const uint8_t* data, int64_t dataLen);
    bool decodeBmp(const uint8_t* data, int64_t dataLen);
    // Takes the parsed record's pixels when their layout is one of ours.
    bool decodeTga(TgaImage* tga);
    // The block-compressed containers. With adopt true a reader may keep `data` as the
    // Image's data (it stays the caller's to free otherwise).
    bool decodePvrV2(const uint8_t* data, int64_t dataLen, bool adopt);
    bool decodePvrV3(const uint8_t* data, int64_t dataLen, bool adopt);
    bool decodeEtc1(const uint8_t* data, int64_t dataLen, bool adopt);
    bool decodeEtc2(const uint8_t* data, int64_t dataLen, bool adopt);
    bool decodeAtitc(const uint8_t* data, int64_t dataLen, bool adopt);
    bool decodeS3tc(const uint8_t* data, int64_t dataLen, bool adopt);
    bool decodeAstc(const uint8_t* data, int64_t dataLen, bool adopt);
    // The format data of this format carries on this device, by the "supports_*" flags.
    static backend::PixelFormat deviceFormatFor(backend::PixelFormat format);
    // Keeps the bytes after a header of `headerSize` bytes as the pixels: the whole buffer
    // when adopted, else a copy. Level addresses are moved along with them.
    bool adoptOrCopyPixels(const uint8_t* data, int64_t dataLen, int64_t headerSize, bool adopt);

private:
    bool decodeEtcLevel(const char* name, const uint8_t* data, int64_t dataLen, bool adopt, int64_t width,
                        int64_t height, int64_t start, int kind, backend::PixelFormat hardware);
    bool decodeBlockLevels(const char* name, const uint8_t* data, int64_t dataLen, bool adopt, int64_t width,
                           int64_t height, int64_t levels, int64_t start, int wordBytes, int blockBytes,
                           backend::PixelFormat hardware, int softwareKind);

protected:
    bool savePng(std::string_view filePath, bool isToRGB);
    bool saveJpeg(std::string_view filePath);

private:
    bool initWithFileBytes(std::string fullPath);
    // The image inside a CCZ or gzip wrapper, unpacked no further than its declared size can
    // need; empty, with one line, when refused.
    Data unwrapImage(const uint8_t* data, size_t dataLen, bool ccz);
    // True, with the log line, when a declared width x height is beyond the ceiling or past what
    // the open load may still decode (ImageLoadBudget).
    bool refuseDeclaredSize(const char* format, int64_t width, int64_t height) const;
    // False, with a log line, for a BMP beyond the ceiling or whose uncompressed rows are
    // longer than the data.
    bool checkBmpLayout(const uint8_t* data, int64_t dataLen) const;
    // The file's name for log lines.
    std::string_view logName() const;
    // Adds a level of `length` bytes at `address` (into `base` of `baseLength` bytes). A level
    // beyond the data fails level 0 and ends the list at a later one, with one line; a 17th
    // level ends it too. False when the list is complete.
    bool addLevel(const char* format, const uint8_t* base, int64_t baseLength, int64_t offset, int64_t length,
                  bool* failed);

    uint8_t* _data = nullptr;
    int64_t _dataLen = 0;
    int _offset = 0;
    int _width = 0;
    int _height = 0;
    bool _unpack = false;
    FileType _fileType = FileType::UNKNOWN;
    backend::PixelFormat _pixelFormat;
    MipLevel _mipmaps[kMaxMipmaps];
    int _numberOfMipmaps = 0;
    bool _hasPremultipliedAlpha = false;
    std::string _filePath;
    // Set once the declared size is charged to the open load (ImageLoadBudget).
    mutable bool _chargedToLoad = false;

    static bool s_enabledPremultipliedAlpha;
    static uint32_t s_compressedImagesHavePMA;
    static int64_t s_maxPixelCount;
};

} // namespace ax
