/*
 * Converts raw pixel buffers between uncompressed formats. convertPixels picks a converter by
 * source format, the converter picks a per-pixel lambda by target format, and pixelConvertEach
 * runs that lambda over a new buffer. When no conversion takes place, the caller gets its own
 * input pointer back along with the source format, so the returned format, not the requested one,
 * tells what the output holds. Pixels of 16 bits are read and written low byte first on any
 * machine. Nothing is kept between calls.
 */
#include "engine/renderer/backend/PixelFormatUtils.h"

#include "engine/base/Log.h"

#include <cstdlib>
#include <limits>

namespace ax::backend
{

namespace
{

// A scoped enum does not turn into a number by itself; the log messages print the value from here.
uint32_t pixelConvertFormatId(PixelFormat format)
{
    return static_cast<uint32_t>(format);
}

// The const_cast hands out a writable pointer to the caller's const input, so writing through
// outData after a pass-through changes the source pixels.
PixelFormat pixelConvertPassThrough(const uint8_t* data, size_t dataLen, PixelFormat srcFormat,
                                    uint8_t*& outData, size_t& outDataLen)
{
    // The output aliases the input: the caller frees only outputs that differ from it.
    outData = const_cast<uint8_t*>(data);
    outDataLen = dataLen;
    return srcFormat;
}

// Reading byte by byte works at odd addresses and on any byte order: the bytes 00 F8 give 0xF800.
uint16_t pixelConvertReadWord(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Counterpart of pixelConvertReadWord: 0xF800 is stored as 00 F8. Bits above the 16th are dropped,
// so callers must keep each field within the word.
void pixelConvertWriteWord(uint8_t* p, unsigned word)
{
    p[0] = static_cast<uint8_t>(word & 0xFF);
    p[1] = static_cast<uint8_t>((word >> 8) & 0xFF);
}

// One pass over the whole pixels of the input into a buffer allocated once with its final
// size. Passes the input through when the input is missing or the output cannot be had.
template <size_t SrcBytes, size_t DstBytes, typename PixelFn>
PixelFormat pixelConvertEach(const uint8_t* data, size_t dataLen, PixelFormat srcFormat,
                             PixelFormat dstFormat, uint8_t*& outData, size_t& outDataLen,
                             PixelFn convertPixel)
{
    // Null data with length 0 is not refused: it goes on and yields an empty output in the target
    // format, with a pointer that is not null.
    if (!data && dataLen > 0)
    {
        AXLOGW("{}convertPixels: no input data to convert from format {} to format {}, keeping format {}\n",
               pixelConvertFormatId(srcFormat), pixelConvertFormatId(dstFormat),
               pixelConvertFormatId(srcFormat));
        return pixelConvertPassThrough(data, dataLen, srcFormat, outData, outDataLen);
    }
    // Bytes at the end that don't fill a pixel are dropped: 10 bytes of RGB8 are 3 pixels, which
    // become 12 bytes of RGBA8.
    const size_t pixels = dataLen / SrcBytes;
    uint8_t* out = nullptr;
    // Without this test pixels * DstBytes could wrap around and the loop would write past a buffer
    // that is too small. On overflow out stays null and takes the same path as a failed malloc. At
    // least 1 byte is requested because malloc(0) may return null, which would look like a
    // failure.
    if (pixels <= std::numeric_limits<size_t>::max() / DstBytes)
        out = static_cast<uint8_t*>(std::malloc(pixels * DstBytes > 0 ? pixels * DstBytes : 1));
    if (!out)
    {
        AXLOGW("{}convertPixels: can't allocate {} pixels of format {} to convert from format {}, keeping "
               "format {}\n",
               pixels, pixelConvertFormatId(dstFormat), pixelConvertFormatId(srcFormat),
               pixelConvertFormatId(srcFormat));
        return pixelConvertPassThrough(data, dataLen, srcFormat, outData, outDataLen);
    }
    const uint8_t* src = data;
    uint8_t* dst = out;
    // malloc leaves the memory unset, so convertPixel must write all DstBytes of its pixel; a byte
    // it skips would reach the image as garbage.
    for (size_t i = 0; i < pixels; ++i, src += SrcBytes, dst += DstBytes)
        convertPixel(src, dst);
    // From here the caller owns the buffer. It comes from malloc, so it must be released with free
    // and not with delete[].
    outData = out;
    outDataLen = pixels * DstBytes;
    return dstFormat;
}

} // namespace

// Treats the byte as a grey level and repeats it in each colour channel. RGBA8 also takes alpha
// from the grey, while RGBA4, RGB5A1 and RG8 get full alpha, so the same image can look different
// depending on the target.
PixelFormat convertFromR8(const uint8_t* data, size_t dataLen, PixelFormat dstFormat, uint8_t*& outData,
                          size_t& outDataLen)
{
    constexpr auto src = PixelFormat::R8;
    switch (dstFormat)
    {
    case PixelFormat::RGBA8:
        // Alpha follows the grey value: a black pixel becomes fully transparent.
        return pixelConvertEach<1, 4>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d) { d[0] = d[1] = d[2] = d[3] = s[0]; });
    case PixelFormat::RGB8:
        return pixelConvertEach<1, 3>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d) { d[0] = d[1] = d[2] = s[0]; });
    case PixelFormat::RGB565:
        return pixelConvertEach<1, 2>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d)
                                      {
                                          // Masking before the shift keeps the low bits of one
                                          // channel out of the next field. Grey 0x80 gives 0x8000
                                          // | 0x0400 | 0x10 = 0x8410.
                                          const unsigned l = s[0];
                                          pixelConvertWriteWord(d, ((l & 0xF8) << 8) | ((l & 0xFC) << 3) |
                                                                       (l >> 3));
                                      });
    case PixelFormat::RGBA4:
        return pixelConvertEach<1, 2>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d)
                                      {
                                          // The upper four bits are used three times, then alpha
                                          // is set to 15: 0xAB gives 0xA000 | 0x0A00 | 0xA0 | 0x0F
                                          // = 0xAAAF.
                                          const unsigned l = s[0];
                                          pixelConvertWriteWord(d, ((l >> 4) << 12) | ((l >> 4) << 8) |
                                                                       (l & 0xF0) | 0x0F);
                                      });
    case PixelFormat::RGB5A1:
        return pixelConvertEach<1, 2>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d)
                                      {
                                          // Red sits in bits 11 to 15, green in 6 to 10, blue in 1
                                          // to 5 and alpha in bit 0. Grey 0x80 gives 0x8000 |
                                          // 0x0400 | 0x20 | 1 = 0x8421.
                                          const unsigned l = s[0];
                                          pixelConvertWriteWord(d, ((l & 0xF8) << 8) | ((l & 0xF8) << 3) |
                                                                       ((l & 0xF8) >> 2) | 1);
                                      });
    case PixelFormat::RG8:
        return pixelConvertEach<1, 2>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d)
                                      {
                                          // Luminance comes first and alpha second, the order in
                                          // which convertFromRG8 reads them.
                                          d[0] = s[0];
                                          d[1] = 255;
                                      });
    // R8 itself gets here only on a direct call, since convertPixels returns equal formats before
    // it calls a converter.
    default:
        AXLOGW(
            "{}Can not convert image format PixelFormat::L8 to format ID:{}, we will use it's origin format "
            "PixelFormat::L8\n",
            pixelConvertFormatId(dstFormat));
        return pixelConvertPassThrough(data, dataLen, src, outData, outDataLen);
    }
}

// The two channels spread as red = X, green = Y, blue = X, alpha = Y, so a shader reading
// the first two channels sees what it would from RG8.
PixelFormat convertFromRG8(const uint8_t* data, size_t dataLen, PixelFormat dstFormat, uint8_t*& outData,
                           size_t& outDataLen)
{
    constexpr auto src = PixelFormat::RG8;
    switch (dstFormat)
    {
    case PixelFormat::RGBA8:
        return pixelConvertEach<2, 4>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d)
                                      {
                                          d[0] = d[2] = s[0];
                                          d[1] = d[3] = s[1];
                                      });
    case PixelFormat::RGB8:
        return pixelConvertEach<2, 3>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d)
                                      {
                                          d[0] = d[2] = s[0];
                                          d[1] = s[1];
                                      });
    case PixelFormat::RGB565:
        return pixelConvertEach<2, 2>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d)
                                      {
                                          // X fills the two 5-bit fields and Y the 6-bit one: X =
                                          // 0xFF and Y = 0x80 give 0xF800 | 0x0400 | 0x1F =
                                          // 0xFC1F.
                                          const unsigned x = s[0];
                                          const unsigned y = s[1];
                                          pixelConvertWriteWord(d, ((x & 0xF8) << 8) | ((y & 0xFC) << 3) |
                                                                       (x >> 3));
                                      });
    case PixelFormat::RGBA4:
        return pixelConvertEach<2, 2>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d)
                                      {
                                          // The upper halves alternate in the word: X = 0xAB and Y
                                          // = 0xCD give 0xACAC.
                                          const unsigned x = s[0];
                                          const unsigned y = s[1];
                                          pixelConvertWriteWord(d, ((x >> 4) << 12) | ((y >> 4) << 8) |
                                                                       ((x >> 4) << 4) | (y >> 4));
                                      });
    case PixelFormat::RGB5A1:
        return pixelConvertEach<2, 2>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d)
                                      {
                                          // Only the top bit of Y is left for alpha, so Y = 127
                                          // becomes transparent and Y = 128 opaque, while green
                                          // still keeps five bits of Y.
                                          const unsigned x = s[0];
                                          const unsigned y = s[1];
                                          pixelConvertWriteWord(d, ((x >> 3) << 11) | ((y >> 3) << 6) |
                                                                       ((x >> 3) << 1) | (y >> 7));
                                      });
    case PixelFormat::R8:
        // Keeps the second channel, which is alpha in a luminance-alpha texture: the pixel (200,
        // 90) becomes 90. The luminance is lost, so this does not undo the R8 to RG8 conversion,
        // which puts the grey value first.
        return pixelConvertEach<2, 1>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d) { d[0] = s[1]; });
    default:
        AXLOGW(
            "{}Can not convert image format PixelFormat::LA8 to format ID:{}, we will use it's origin format "
            "PixelFormat::RG8\n",
            pixelConvertFormatId(dstFormat));
        return pixelConvertPassThrough(data, dataLen, src, outData, outDataLen);
    }
}

// Narrower targets cut off low bits without rounding. RGBA8, RGBA4 and RGB5A1 get full alpha, as
// the source has none.
PixelFormat convertFromRGB8(const uint8_t* data, size_t dataLen, PixelFormat dstFormat, uint8_t*& outData,
                            size_t& outDataLen)
{
    constexpr auto src = PixelFormat::RGB8;
    switch (dstFormat)
    {
    case PixelFormat::RGBA8:
        return pixelConvertEach<3, 4>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d)
                                      {
                                          d[0] = s[0];
                                          d[1] = s[1];
                                          d[2] = s[2];
                                          d[3] = 255;
                                      });
    case PixelFormat::RGB565:
        // The shifts to the right cut the channels to 5, 6 and 5 bits: (255, 128, 64) gives 31 <<
        // 11 | 32 << 5 | 8 = 0xFC08.
        return pixelConvertEach<3, 2>(
            data, dataLen, src, dstFormat, outData, outDataLen,
            [](const uint8_t* s, uint8_t* d)
            { pixelConvertWriteWord(d, ((s[0] >> 3) << 11) | ((s[1] >> 2) << 5) | (s[2] >> 3)); });
    case PixelFormat::RGBA4:
        // The upper half of blue already lies in bits 4 to 7, so a mask is enough: (255, 128, 64)
        // gives 0xF84F.
        return pixelConvertEach<3, 2>(
            data, dataLen, src, dstFormat, outData, outDataLen,
            [](const uint8_t* s, uint8_t* d)
            { pixelConvertWriteWord(d, ((s[0] >> 4) << 12) | ((s[1] >> 4) << 8) | (s[2] & 0xF0) | 0x0F); });
    case PixelFormat::RGB5A1:
        // Green has five bits here, one fewer than in RGB565: (255, 128, 64) gives 31 << 11 | 16
        // << 6 | 8 << 1 | 1 = 0xFC11.
        return pixelConvertEach<3, 2>(
            data, dataLen, src, dstFormat, outData, outDataLen,
            [](const uint8_t* s, uint8_t* d)
            { pixelConvertWriteWord(d, ((s[0] >> 3) << 11) | ((s[1] >> 3) << 6) | ((s[2] >> 3) << 1) | 1); });
    case PixelFormat::R8:
        // Takes red alone and computes no brightness: (10, 200, 30) becomes 10.
        return pixelConvertEach<3, 1>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d) { d[0] = s[0]; });
    case PixelFormat::RG8:
        // Red and green are copied and blue is lost; the second byte is green here, not an alpha
        // value.
        return pixelConvertEach<3, 2>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d)
                                      {
                                          d[0] = s[0];
                                          d[1] = s[1];
                                      });
    default:
        AXLOGW("{}Can not convert image format PixelFormat::RGB8 to format ID:{}, we will use it's origin "
               "format "
               "PixelFormat::RGB8\n",
               pixelConvertFormatId(dstFormat));
        return pixelConvertPassThrough(data, dataLen, src, outData, outDataLen);
    }
}

// RGB8, RGB565, R8 and RG8 drop alpha without multiplying the colours by it, so a transparent
// pixel shows up with its stored colour. RGBA4 keeps four bits of alpha and RGB5A1 one.
PixelFormat convertFromRGBA8(const uint8_t* data, size_t dataLen, PixelFormat dstFormat, uint8_t*& outData,
                             size_t& outDataLen)
{
    constexpr auto src = PixelFormat::RGBA8;
    switch (dstFormat)
    {
    case PixelFormat::RGB8:
        return pixelConvertEach<4, 3>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d)
                                      {
                                          d[0] = s[0];
                                          d[1] = s[1];
                                          d[2] = s[2];
                                      });
    case PixelFormat::RGB565:
        // Packs as the RGB8 source does; the step of 4 source bytes skips over alpha.
        return pixelConvertEach<4, 2>(
            data, dataLen, src, dstFormat, outData, outDataLen,
            [](const uint8_t* s, uint8_t* d)
            { pixelConvertWriteWord(d, ((s[0] >> 3) << 11) | ((s[1] >> 2) << 5) | (s[2] >> 3)); });
    case PixelFormat::RGBA4:
        return pixelConvertEach<4, 2>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d) {
                                          // Each channel keeps its upper four bits: 12 34 56 78
                                          // (hex) gives 0x1357.
                                          pixelConvertWriteWord(d, ((s[0] >> 4) << 12) | ((s[1] >> 4) << 8) |
                                                                       (s[2] & 0xF0) | (s[3] >> 4));
                                      });
    case PixelFormat::RGB5A1:
        return pixelConvertEach<4, 2>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d) {
                                          // Alpha is reduced to its top bit: 127 gives 0 and 128
                                          // gives 1, so soft edges turn hard.
                                          pixelConvertWriteWord(d, ((s[0] >> 3) << 11) | ((s[1] >> 3) << 6) |
                                                                       ((s[2] >> 3) << 1) | (s[3] >> 7));
                                      });
    case PixelFormat::R8:
        // Takes red, so a mask held in the alpha channel does not survive; the RG8 source, by
        // contrast, hands on its second channel.
        return pixelConvertEach<4, 1>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d) { d[0] = s[0]; });
    case PixelFormat::RG8:
        return pixelConvertEach<4, 2>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d)
                                      {
                                          d[0] = s[0];
                                          d[1] = s[1];
                                      });
    // BGRA8 is among the targets that end here: convertPixels swaps channels only from BGRA8 to
    // RGBA8, not the other way round.
    default:
        AXLOGW("{}Can not convert image format PixelFormat::RGBA8 to format ID:{}, we will use it's origin "
               "format "
               "PixelFormat::RGBA8\n",
               pixelConvertFormatId(dstFormat));
        return pixelConvertPassThrough(data, dataLen, src, outData, outDataLen);
    }
}

// RGBA8 is the one target. Getting to another format takes a second call on the RGBA8 result, and
// the caller then has two buffers to free.
PixelFormat convertFromRGB565(const uint8_t* data, size_t dataLen, PixelFormat dstFormat, uint8_t*& outData,
                              size_t& outDataLen)
{
    constexpr auto src = PixelFormat::RGB565;
    if (dstFormat == PixelFormat::RGBA8)
        return pixelConvertEach<2, 4>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d)
                                      {
                                          const unsigned p = pixelConvertReadWord(s);
                                          // Each field moves to the top of its byte and the low
                                          // bits stay 0, so full intensity comes back as 248 for
                                          // red and blue and 252 for green: 0xF800 gives (248, 0,
                                          // 0, 255).
                                          d[0] = static_cast<uint8_t>((p >> 8) & 0xF8);
                                          d[1] = static_cast<uint8_t>((p >> 3) & 0xFC);
                                          // The shift moves green and red above bit 7, where the
                                          // mask removes them.
                                          d[2] = static_cast<uint8_t>((p << 3) & 0xFF);
                                          d[3] = 255;
                                      });
    AXLOGW(
        "{}Can not convert image format PixelFormat::RGB565 to format ID:{}, we will use it's origin format "
        "PixelFormat::RGB565\n",
        pixelConvertFormatId(dstFormat));
    return pixelConvertPassThrough(data, dataLen, src, outData, outDataLen);
}

PixelFormat convertFromRGBA4(const uint8_t* data, size_t dataLen, PixelFormat dstFormat, uint8_t*& outData,
                             size_t& outDataLen)
{
    constexpr auto src = PixelFormat::RGBA4;
    if (dstFormat == PixelFormat::RGBA8)
        return pixelConvertEach<2, 4>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d)
                                      {
                                          const unsigned p = pixelConvertReadWord(s);
                                          // 15 * 17 = 255, so the factor spreads 0 to 15 evenly
                                          // over the full byte and white stays white: 0xF80A gives
                                          // (255, 136, 0, 170).
                                          d[0] = static_cast<uint8_t>(((p >> 12) & 15) * 17);
                                          d[1] = static_cast<uint8_t>(((p >> 8) & 15) * 17);
                                          d[2] = static_cast<uint8_t>(((p >> 4) & 15) * 17);
                                          d[3] = static_cast<uint8_t>((p & 15) * 17);
                                      });
    AXLOGW(
        "{}Can not convert image format PixelFormat::RGBA444 to format ID:{}, we will use it's origin format "
        "PixelFormat::RGBA4\n",
        pixelConvertFormatId(dstFormat));
    return pixelConvertPassThrough(data, dataLen, src, outData, outDataLen);
}

// Like the RGB565 converter it has RGBA8 as its one target and leaves the low three bits of each
// colour at 0, so full intensity comes back as 248.
PixelFormat convertFromRGB5A1(const uint8_t* data, size_t dataLen, PixelFormat dstFormat, uint8_t*& outData,
                              size_t& outDataLen)
{
    constexpr auto src = PixelFormat::RGB5A1;
    if (dstFormat == PixelFormat::RGBA8)
        return pixelConvertEach<2, 4>(data, dataLen, src, dstFormat, outData, outDataLen,
                                      [](const uint8_t* s, uint8_t* d)
                                      {
                                          const unsigned p = pixelConvertReadWord(s);
                                          // The shifts bring each 5-bit field to bits 3 to 7 and
                                          // the mask clears what its neighbours leave below:
                                          // 0x07C1 gives (0, 248, 0, 255).
                                          d[0] = static_cast<uint8_t>((p >> 8) & 0xF8);
                                          d[1] = static_cast<uint8_t>((p >> 3) & 0xF8);
                                          d[2] = static_cast<uint8_t>((p << 2) & 0xF8);
                                          // The single bit becomes either end of the range;
                                          // passing on a plain 1 would be almost transparent in
                                          // RGBA8.
                                          d[3] = (p & 1) ? 255 : 0;
                                      });
    AXLOGW(
        "{}Can not convert image format PixelFormat::RGB5A1 to format ID:{}, we will use it's origin format "
        "PixelFormat::RGB51A\n",
        pixelConvertFormatId(dstFormat));
    return pixelConvertPassThrough(data, dataLen, src, outData, outDataLen);
}

// The returned format can differ from dstFormat, for example RGB8 when RGB8 to BGRA8 is requested,
// so callers must go on with the returned one.
PixelFormat convertPixels(const uint8_t* data, size_t dataLen, PixelFormat srcFormat, PixelFormat dstFormat,
                          uint8_t*& outData, size_t& outDataLen)
{
    // Tested first, so equal formats cost no copy and no warning, even those without a converter,
    // such as ETC1.
    if (srcFormat == dstFormat)
        return pixelConvertPassThrough(data, dataLen, srcFormat, outData, outDataLen);
    switch (srcFormat)
    {
    case PixelFormat::R8:
        return convertFromR8(data, dataLen, dstFormat, outData, outDataLen);
    case PixelFormat::RG8:
        return convertFromRG8(data, dataLen, dstFormat, outData, outDataLen);
    case PixelFormat::RGB8:
        return convertFromRGB8(data, dataLen, dstFormat, outData, outDataLen);
    case PixelFormat::RGBA8:
        return convertFromRGBA8(data, dataLen, dstFormat, outData, outDataLen);
    case PixelFormat::RGB565:
        return convertFromRGB565(data, dataLen, dstFormat, outData, outDataLen);
    case PixelFormat::RGBA4:
        return convertFromRGBA4(data, dataLen, dstFormat, outData, outDataLen);
    case PixelFormat::RGB5A1:
        return convertFromRGB5A1(data, dataLen, dstFormat, outData, outDataLen);
    case PixelFormat::BGRA8:
        // Other targets pass through without a message.
        if (dstFormat == PixelFormat::RGBA8)
            return pixelConvertEach<4, 4>(data, dataLen, srcFormat, dstFormat, outData, outDataLen,
                                          [](const uint8_t* s, uint8_t* d)
                                          {
                                              // Red and blue change places, green and alpha stay:
                                              // the bytes 1 2 3 4 become 3 2 1 4.
                                              d[0] = s[2];
                                              d[1] = s[1];
                                              d[2] = s[0];
                                              d[3] = s[3];
                                          });
        return pixelConvertPassThrough(data, dataLen, srcFormat, outData, outDataLen);
    // Takes in the block-compressed formats, whose bytes describe blocks and can't be walked pixel
    // by pixel, as well as RGBA32F, D24S8 and NONE.
    default:
        AXLOGW("{}unsupported conversion from format {} to format {}\n", pixelConvertFormatId(srcFormat),
               pixelConvertFormatId(dstFormat));
        return pixelConvertPassThrough(data, dataLen, srcFormat, outData, outDataLen);
    }
}

} // namespace ax::backend
