#include "engine/renderer/TGAlib.h"

#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace ax
{

namespace
{

constexpr int64_t kTgaHeaderSize = 18;

// Zeroed: the run-length packets may stop short of the last pixel.
uint8_t* tgaAllocPixels(int64_t size)
{
    // size is at least 1 here: sizes of 0 are refused before allocation.
    return static_cast<uint8_t*>(std::calloc(static_cast<std::size_t>(size), 1));
}

// Run-length packets: a header byte h gives (h & 0x7F) + 1 pixels, one repeated value when
// bit 7 is set, else that many literal values. Stops at the end of the input or the output,
// whichever comes first; pixels never reached stay zero.
void tgaDecodeRunLength(const uint8_t* in, int64_t inLength, uint8_t* out, int64_t pixelCount,
                        int64_t pixelSize)
{
    int64_t pos = kTgaHeaderSize;
    int64_t written = 0;
    while (pos < inLength && written < pixelCount)
    {
        const uint8_t header = in[pos++];
        int64_t count = (header & 0x7F) + 1;
        if (count > pixelCount - written)
            count = pixelCount - written;
        if (header & 0x80)
        {
            if (inLength - pos < pixelSize)
                break;
            for (int64_t i = 0; i < count; ++i)
                std::memcpy(out + (written + i) * pixelSize, in + pos, pixelSize);
            pos += pixelSize;
            written += count;
        }
        else
        {
            const int64_t available = (inLength - pos) / pixelSize;
            if (count > available)
                count = available;
            std::memcpy(out + written * pixelSize, in + pos, count * pixelSize);
            pos += count * pixelSize;
            written += count;
            if (count == 0)
                break;
        }
    }
}

void tgaSwapRedBlue(uint8_t* pixels, int64_t pixelCount, int64_t pixelSize)
{
    for (int64_t i = 0; i < pixelCount; ++i)
        std::swap(pixels[i * pixelSize], pixels[i * pixelSize + 2]);
}

void tgaReverseRows(uint8_t* pixels, int64_t rowSize, int64_t rows)
{
    for (int64_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels + top * rowSize, pixels + (top + 1) * rowSize, pixels + bottom * rowSize);
}

int16_t tgaReadInt16(const uint8_t* bytes)
{
    return static_cast<int16_t>(static_cast<uint16_t>(bytes[0] | (bytes[1] << 8)));
}

} // namespace

TgaImage* loadTgaBuffer(const uint8_t* bytes, int64_t length)
{
    if (!bytes)
        return nullptr;

    auto* image = new TgaImage();
    if (length > 2)
        image->type = bytes[2];
    if (length > 13)
        image->width = tgaReadInt16(bytes + 12);
    if (length > 15)
        image->height = tgaReadInt16(bytes + 14);
    if (length > 16)
        image->pixelDepth = bytes[16];
    if (length < kTgaHeaderSize)
    {
        image->status = TGA_STATUS_BAD_HEADER_OR_MEMORY;
        return image;
    }
    const bool topFirst = (bytes[17] & 0x20) != 0;

    if (image->type == 1)
    {
        image->status = TGA_STATUS_COLOR_MAPPED;
        return image;
    }
    if (image->type != 2 && image->type != 3 && image->type != 10)
    {
        image->status = TGA_STATUS_UNSUPPORTED_TYPE;
        return image;
    }

    const int64_t width = image->width;
    const int64_t height = image->height;
    const int64_t pixelSize = image->pixelDepth / 8;
    if (width <= 0 || height <= 0 || pixelSize == 0)
    {
        AXLOGW("{}loadTgaBuffer: unusable size {} x {} at {} bits a pixel\n", width, height,
               static_cast<int>(image->pixelDepth));
        image->status = TGA_STATUS_BAD_HEADER_OR_MEMORY;
        return image;
    }
    const int64_t pixelCount = width * height;
    const int64_t size = pixelCount * pixelSize;

    // The data is checked before allocating so that a short file cannot ask for gigabytes.
    // Raw data holds every pixel; a run-length packet of 1 + pixelSize bytes gives at most
    // 128 pixels.
    const int64_t dataLength = length - kTgaHeaderSize;
    const int64_t mostPixels =
        image->type == 10 ? dataLength / (1 + pixelSize) * 128 : dataLength / pixelSize;
    if (pixelCount > mostPixels)
    {
        image->status = TGA_STATUS_SHORT_DATA;
        return image;
    }

    uint8_t* pixels = tgaAllocPixels(size);
    if (!pixels)
    {
        image->status = TGA_STATUS_BAD_HEADER_OR_MEMORY;
        return image;
    }
    if (image->type == 10)
        tgaDecodeRunLength(bytes, length, pixels, pixelCount, pixelSize);
    else
        std::memcpy(pixels, bytes + kTgaHeaderSize, static_cast<std::size_t>(size));

    if (pixelSize == 3 || pixelSize == 4)
        tgaSwapRedBlue(pixels, pixelCount, pixelSize);
    if (topFirst)
        tgaReverseRows(pixels, width * pixelSize, height);

    image->imageData = pixels;
    image->flipped = 0;
    image->status = TGA_STATUS_OK;
    return image;
}

TgaImage* loadTgaFile(std::string_view path)
{
    Data data = FileUtils::getInstance()->getDataFromFile(path);
    if (data.isNull() || data.getSize() == 0)
        return nullptr;
    return loadTgaBuffer(data.getBytes(), static_cast<int64_t>(data.getSize()));
}

void destroyTga(TgaImage* image)
{
    if (!image)
        return;
    std::free(image->imageData);
    delete image;
}

} // namespace ax
