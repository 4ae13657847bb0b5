/*
 * Turns an icon file into straight-alpha RGBA pictures and gives them all to GLFW as candidates
 * for the window's icon. applyIconFile finds and reads the file, and decodeIco walks its directory
 * and sends each picture to the PNG or the bitmap decoder, judging by its first bytes. A picture
 * that fails is logged and skipped while the others are still used. The decoders trust no size
 * from the file: offsets are computed in 64 bits and compared with the data's length before pixels
 * are read.
 */
#include "game/shell/WindowIcon.h"

#include "engine/base/Data.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/backend/PixelFormat.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{

// Builds the value from single bytes, lowest first, so it depends neither on the machine's byte
// order nor on the alignment of the address.
uint16_t windowIconU16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t windowIconU32(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Alpha back to straight colour: the window system blends the icon itself.
void windowIconUnpremultiply(std::vector<uint8_t>& rgba)
{
    // Each colour is divided by its alpha and rounded up: 64 at alpha 128 gives 127.5, stored as
    // 128. Alpha 0 is skipped because it would divide by zero, and 255 because nothing would
    // change. The cap handles a colour larger than its alpha, such as 200 at 100, which would give
    // 510.
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    {
        const uint8_t alpha = rgba[i + 3];
        if (alpha == 0 || alpha == 255)
            continue;
        for (size_t c = 0; c < 3; ++c)
        {
            const float value = std::ceil(rgba[i + c] * 255.0f / alpha);
            rgba[i + c] = static_cast<uint8_t>(std::min(value, 255.0f));
        }
    }
}

// Every failing return comes before out is first written, so a refused picture leaves it
// untouched.
bool windowIconDecodePng(const uint8_t* bytes, size_t size, WindowIconImage& out)
{
    const auto image = ax::RefPtr<ax::Image>::adopt(new ax::Image());
    if (!image->initWithImageData(bytes, static_cast<int64_t>(size)))
        return false;
    const int width = image->getWidth();
    const int height = image->getHeight();
    if (width <= 0 || height <= 0 || width > windowicon::kMaxSide || height > windowicon::kMaxSide)
        return false;
    const uint8_t* pixels = image->pixelData();
    const uint64_t count = uint64_t(width) * uint64_t(height);
    size_t channels = 0;
    switch (image->getPixelFormat())
    {
    case ax::backend::PixelFormat::RGBA8:
        channels = 4;
        break;
    case ax::backend::PixelFormat::RGB8:
        channels = 3;
        break;
    case ax::backend::PixelFormat::RG8:
        channels = 2;
        break;
    case ax::backend::PixelFormat::R8:
        channels = 1;
        break;
    default:
        return false;
    }
    // The decoder's buffer must cover width x height pixels of this format, because the loop below
    // reads by that count and not by the buffer's length.
    if (!pixels || uint64_t(image->pixelDataLength()) < count * channels)
        return false;
    out.width = width;
    out.height = height;
    out.rgba.resize(count * 4);
    for (uint64_t i = 0; i < count; ++i)
    {
        const uint8_t* p = pixels + i * channels;
        uint8_t* q = out.rgba.data() + i * 4;
        // All formats are widened to four bytes. One channel is grey, so 200 becomes
        // 200,200,200,255; with two, the second is the alpha.
        switch (channels)
        {
        case 4:
            std::memcpy(q, p, 4);
            break;
        case 3:
            q[0] = p[0], q[1] = p[1], q[2] = p[2], q[3] = 255;
            break;
        case 2:
            q[0] = q[1] = q[2] = p[0], q[3] = p[1];
            break;
        default:
            q[0] = q[1] = q[2] = p[0], q[3] = 255;
            break;
        }
    }
    // PNGs with alpha come out of the decoder premultiplied (the client never turns that off).
    if (image->hasPremultipliedAlpha() && (channels == 4 || channels == 2))
        windowIconUnpremultiply(out.rgba);
    return true;
}

// A BITMAPINFOHEADER, its palette, the colour rows and the AND mask, rows from the bottom.
bool windowIconDecodeBmp(const uint8_t* bytes, size_t size, WindowIconImage& out, std::string& fault)
{
    // The fields read below lie within the first 40 bytes, so this check has to come before them.
    if (size < 40)
    {
        fault = "the bitmap header is cut short";
        return false;
    }
    const uint32_t headerSize = windowIconU32(bytes);
    const int32_t width = static_cast<int32_t>(windowIconU32(bytes + 4));
    // Read as signed, since a negative height marks rows stored from the top. A 32 x 32 picture
    // normally stores 64 here. The absolute value is taken in 64 bits because the most negative
    // 32-bit number has no positive 32-bit counterpart.
    const int32_t doubleHeight = static_cast<int32_t>(windowIconU32(bytes + 8));
    const uint16_t bits = windowIconU16(bytes + 14);
    const uint32_t compression = windowIconU32(bytes + 16);
    const uint32_t coloursUsed = windowIconU32(bytes + 32);
    // The header may be longer than 40 bytes; its own size tells where the palette starts, so it
    // must also fit in the data.
    if (headerSize < 40 || headerSize > size)
    {
        fault = "the bitmap header size is wrong";
        return false;
    }
    // The height counts the colour rows and the mask rows.
    const int64_t height = std::abs(int64_t(doubleHeight)) / 2;
    if (width <= 0 || height <= 0 || width > windowicon::kMaxSide || height > windowicon::kMaxSide)
    {
        fault = "the size " + std::to_string(width) + " x " + std::to_string(height) + " is out of range";
        return false;
    }
    if (compression != 0)
    {
        fault = "compression " + std::to_string(compression) + " is not supported";
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    {
        fault = std::to_string(bits) + " bits a pixel is not supported";
        return false;
    }
    const bool topDown = doubleHeight < 0;

    uint64_t paletteCount = 0;
    if (bits <= 8)
    {
        const uint64_t most = uint64_t(1) << bits;
        // A count of 0 stands for the full palette, 16 entries at 4 bits. A larger count than the
        // depth can address is cut to that number.
        paletteCount = coloursUsed == 0 ? most : std::min<uint64_t>(coloursUsed, most);
    }
    const uint64_t paletteOffset = headerSize;
    const uint64_t colourOffset = paletteOffset + paletteCount * 4;
    // Rows are padded to a multiple of 4 bytes. At 17 pixels of 4 bits, 68 bits round up to 3
    // words, or 12 bytes; the mask row below, with 1 bit a pixel, takes 4 bytes.
    const uint64_t colourStride = ((uint64_t(width) * bits + 31) / 32) * 4;
    const uint64_t maskOffset = colourOffset + colourStride * uint64_t(height);
    const uint64_t maskStride = ((uint64_t(width) + 31) / 32) * 4;
    // An incomplete mask is no error and is merely not used. Only the palette and the colour rows
    // have to be present, which the next check ensures for the reads in the loop.
    const bool hasMask = maskOffset + maskStride * uint64_t(height) <= size;
    if (maskOffset > size)
    {
        fault = "the pixel rows run past the entry";
        return false;
    }

    out.width = width;
    out.height = static_cast<int>(height);
    out.rgba.assign(uint64_t(width) * uint64_t(height) * 4, 0);
    // Notes whether a 32-bit picture uses its alpha bytes at all, which decides below where the
    // transparency comes from. It stays false for the other depths.
    bool anyAlpha = false;
    for (int64_t y = 0; y < height; ++y)
    {
        // The output runs from the top, so with 32 rows stored from the bottom, output row 0 is
        // read from stored row 31.
        const int64_t row = topDown ? y : height - 1 - y;
        const uint8_t* colours = bytes + colourOffset + colourStride * uint64_t(row);
        uint8_t* target = out.rgba.data() + uint64_t(y) * uint64_t(width) * 4;
        for (int32_t x = 0; x < width; ++x)
        {
            uint8_t* q = target + uint64_t(x) * 4;
            uint8_t b = 0, g = 0, r = 0, a = 255;
            if (bits == 32)
            {
                const uint8_t* p = colours + uint64_t(x) * 4;
                b = p[0], g = p[1], r = p[2], a = p[3];
                anyAlpha = anyAlpha || a != 0;
            }
            else if (bits == 24)
            {
                const uint8_t* p = colours + uint64_t(x) * 3;
                b = p[0], g = p[1], r = p[2];
            }
            else if (bits == 16)
            {
                const uint16_t v = windowIconU16(colours + uint64_t(x) * 2);
                // Each colour has 5 bits, scaled so that 31 becomes 255 and 16 becomes 131; the
                // top bit of the pair of bytes is ignored.
                r = static_cast<uint8_t>(((v >> 10) & 31) * 255 / 31);
                g = static_cast<uint8_t>(((v >> 5) & 31) * 255 / 31);
                b = static_cast<uint8_t>((v & 31) * 255 / 31);
            }
            else
            {
                const uint64_t bit = uint64_t(x) * bits;
                // Pixels are packed from the high bits down. At 4 bits, x = 3 starts at bit 12:
                // byte 1, shift 8 - 4 - 4 = 0, the low half; x = 2 has shift 4, the high half.
                const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
                const uint32_t index = (colours[bit / 8] >> shift) & ((1u << bits) - 1);
                // An index past a shortened palette would read colour rows as palette entries;
                // such a pixel stays black.
                if (index < paletteCount)
                {
                    const uint8_t* p = bytes + paletteOffset + uint64_t(index) * 4;
                    b = p[0], g = p[1], r = p[2];
                }
            }
            q[0] = r, q[1] = g, q[2] = b, q[3] = a;
        }
    }
    // Lower depths, and 32-bit pictures whose alpha is all 0, take their transparency from
    // the AND mask: a set bit is a transparent pixel. Without a whole mask they are opaque.
    if (hasMask && (bits != 32 || !anyAlpha))
    {
        for (int64_t y = 0; y < height; ++y)
        {
            const int64_t row = topDown ? y : height - 1 - y;
            const uint8_t* mask = bytes + maskOffset + maskStride * uint64_t(row);
            uint8_t* target = out.rgba.data() + uint64_t(y) * uint64_t(width) * 4;
            // The leftmost pixel is the highest bit of a mask byte, so x = 10 is bit 5 of byte 1.
            for (int32_t x = 0; x < width; ++x)
                target[uint64_t(x) * 4 + 3] = ((mask[x / 8] >> (7 - x % 8)) & 1) ? 0 : 255;
        }
    }
    else if (!anyAlpha)
    {
        for (size_t i = 3; i < out.rgba.size(); i += 4)
            out.rgba[i] = 255;
    }
    return true;
}

} // namespace

namespace windowicon
{

// Returns the pictures in directory order, or an empty list when the header or directory is
// unusable. The name serves only the log lines.
std::vector<WindowIconImage> decodeIco(const uint8_t* bytes, size_t size, const std::string& name)
{
    std::vector<WindowIconImage> images;
    if (!bytes || size < 6 || windowIconU16(bytes) != 0 || windowIconU16(bytes + 2) != 1)
    {
        AXLOGW("{}WindowIcon: \"{}\" is not an icon file\n", name);
        return images;
    }
    const uint16_t count = windowIconU16(bytes + 4);
    // The directory is 6 bytes plus 16 for each picture, so 3 pictures need 54 bytes. Checking
    // this once lets the loop read each entry without a further test.
    if (6 + uint64_t(count) * 16 > size)
    {
        AXLOGW("{}WindowIcon: the directory of \"{}\" names {} pictures but the file ends before them\n",
               name, count);
        return images;
    }
    static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    for (uint16_t i = 0; i < count; ++i)
    {
        const uint8_t* entry = bytes + 6 + uint64_t(i) * 16;
        // Only the data's length and offset are taken from the entry; width, height and depth come
        // from the picture itself.
        const uint64_t length = windowIconU32(entry + 8);
        const uint64_t offset = windowIconU32(entry + 12);
        // The offset is compared first, so that size - offset cannot wrap round to a huge number.
        if (length == 0 || offset > size || length > size - offset)
        {
            AXLOGW("{}WindowIcon: picture {} of \"{}\" lies outside the file\n", i, name);
            continue;
        }
        const uint8_t* data = bytes + offset;
        WindowIconImage image;
        std::string fault;
        if (length >= 8 && std::memcmp(data, pngSignature, 8) == 0)
        {
            if (!windowIconDecodePng(data, length, image))
                fault = "the PNG picture does not decode";
        }
        else
        {
            // The result can be ignored here because a failure always leaves a text in fault,
            // which is tested next for both kinds.
            windowIconDecodeBmp(data, length, image, fault);
        }
        if (!fault.empty())
        {
            AXLOGW("{}WindowIcon: picture {} of \"{}\" is skipped: {}\n", i, name, fault);
            continue;
        }
        images.push_back(std::move(image));
    }
    return images;
}

// The result true says that pictures were handed to GLFW, whose call reports nothing back. On
// false the window has not been touched.
bool applyIconFile(GLFWwindow* window, const std::string& fileName)
{
    auto* files = ax::FileUtils::getInstance();
    const std::string path = files->fullPathForFilename(fileName);
    if (path.empty())
    {
        AXLOGW("{}WindowIcon: no icon file \"{}\"; the window keeps its default icon\n", fileName);
        return false;
    }
    const ax::Data data = files->getDataFromFile(path);
    std::vector<WindowIconImage> images = decodeIco(data.getBytes(), data.getSize(), path);
    if (images.empty())
    {
        AXLOGW("{}WindowIcon: \"{}\" holds no usable picture; the window keeps its default icon\n", path);
        return false;
    }
    // The entries only point into the pixels held by images, which must stay unchanged until
    // glfwSetWindowIcon returns. GLFW copies the pixels during that call, so both lists may go
    // afterwards.
    std::vector<GLFWimage> candidates;
    for (auto& image : images)
        candidates.push_back({image.width, image.height, image.rgba.data()});
    glfwSetWindowIcon(window, static_cast<int>(candidates.size()), candidates.data());
    return true;
}

} // namespace windowicon
