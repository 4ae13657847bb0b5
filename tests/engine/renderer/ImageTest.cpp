/*
 * Checks how Image recognises, decodes, converts and saves pictures, by comparing its bytes with
 * those that outside tools produce from the same file. Fixtures are made at run time: run()
 * executes a shell command such as convert or cwebp inside a TempDir, an Image loads the result,
 * and pixelsOf() is compared with PIL through reference(), with djpeg or dwebp output through
 * pnmPixels(), or with bytes written by hand. LogCapture objects are opened before the call whose
 * messages they should catch. The premultiply switch and the compressed-image mask are static
 * state of Image shared between tests, so a test that changes them has to put them back.
 */
#include "engine/renderer/Image.h"
#include "engine/renderer/backend/PixelFormat.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using ax::Image;
using ax::backend::PixelFormat;
using vorn::test::LogCapture;
using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

namespace
{

using Bytes = std::vector<uint8_t>;

// The distribution's interpreter carries PIL; a user-level python may not.
const char* const kPython = "/usr/bin/python3";
// An icon with an alpha channel, used where the built-in "rose:" picture, which is opaque, would
// not exercise alpha.
const char* const kIcon = "/usr/share/icons/Adwaita/48x48/legacy/face-smile.png";

// Writes the pixels PIL decodes from a file, converted to a PIL mode, optionally with the
// rows bottom first.
const char* const kReferenceScript = R"(import sys
from PIL import Image
im = Image.open(sys.argv[1]).convert(sys.argv[2])
if len(sys.argv) > 4:
    im = im.transpose(Image.FLIP_TOP_BOTTOM)
open(sys.argv[3], 'wb').write(im.tobytes())
)";

Bytes toBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

// The redirection puts the tool's error output into the failure message. ASSERT_EQ leaves just
// this helper, so after a failed command the calling test carries on and usually fails again at
// its next step.
void run(const std::string& command)
{
    auto result = runCommand(command + " 2>&1");
    ASSERT_EQ(result.status, 0) << command << "\n" << result.output;
}

// Each call rewrites ref.py and ref.raw in the same directory, which is harmless because the bytes
// are read back before returning. The word "flip" is a fifth entry in sys.argv; the script tests
// for more than four, so its value is irrelevant.
Bytes reference(const TempDir& dir, const std::string& file, const std::string& mode,
                bool bottomFirst = false)
{
    std::string script = dir.write("ref.py", kReferenceScript);
    std::string out = dir.file("ref.raw");
    run(std::string(kPython) + " " + shellQuote(script) + " " + shellQuote(file) + " " + mode + " " +
        shellQuote(out) + (bottomFirst ? " flip" : ""));
    return toBytes(TempDir::read(out));
}

// Copies the pixels, so the result stays valid after the image is changed or destroyed.
Bytes pixelsOf(Image& image)
{
    return Bytes(image.pixelData(), image.pixelData() + image.pixelDataLength());
}

// The engine's own premultiplication, applied to straight reference pixels.
Bytes premultipliedRgba(Bytes pixels)
{
    // Alpha is read at i + 3 and never written, so the three colour bytes see the same value.
    // Adding 1 to alpha makes 255 a factor of 256, which leaves opaque colours unchanged; 200 with
    // alpha 128 gives 200 x 129 = 25800, and 25800 >> 8 = 100.
    for (size_t i = 0; i + 3 < pixels.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            pixels[i + c] = static_cast<uint8_t>((pixels[i + c] * (pixels[i + 3] + 1u)) >> 8);
    return pixels;
}

// A reference from one of libjpeg's or libwebp's own tools in binary PNM or PAM form:
// the bytes after the header's last field.
Bytes pnmPixels(const std::string& text)
{
    size_t pos = 0;
    if (text.rfind("P7", 0) == 0)
    {
        // The marker is 7 characters long including its newline, hence pos + 7. A header without
        // it gives an empty result, which then fails the caller's comparison.
        pos = text.find("ENDHDR\n");
        return pos == std::string::npos ? Bytes() : toBytes(text.substr(pos + 7));
    }
    // P5/P6: magic, width, height, maxval, then one whitespace byte.
    int fields = 0;
    // Each round skips whitespace and then one field, so pos ends on the whitespace after maxval.
    // For "P6\n70 46\n255\n" that is index 12 and the pixels start at 13.
    while (pos < text.size() && fields < 4)
    {
        while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
        while (pos < text.size() && !std::isspace(static_cast<unsigned char>(text[pos])))
            ++pos;
        ++fields;
    }
    // Exactly one byte is skipped, since the first pixel bytes may themselves have whitespace
    // values.
    return toBytes(text.substr(pos + 1));
}

bool decodeFile(Image& image, const std::string& path)
{
    return image.initWithImageFile(path);
}

Bytes fileBytes(const std::string& path)
{
    return toBytes(TempDir::read(path));
}

// Turns the static premultiply switch back on when the test's scope ends. A destructor does it
// because a failing ASSERT returns early and would otherwise leave the switch off for later tests.
struct PremultiplySwitchGuard
{
    ~PremultiplySwitchGuard() { Image::setPNGPremultipliedAlphaEnabled(true); }
};

} // namespace

// Recognition looks at signatures, a few header fields and the length, so nearly empty buffers are
// enough here. Several formats come in pairs one byte apart, which pins the smallest accepted
// length: a PNG signature needs 9 bytes in total, "BM" needs 55, and a WebP head needs 13.
TEST(ImageTest, IdentifyFileTypeTable)
{
    // Builds a zeroed buffer of the given length with each text copied to its offset. The copy is
    // unchecked, so offset plus text size must not exceed length.
    auto withHead = [](size_t length, std::initializer_list<std::pair<size_t, std::string>> parts)
    {
        Bytes bytes(length, 0);
        for (const auto& [offset, text] : parts)
            std::memcpy(bytes.data() + offset, text.data(), text.size());
        return bytes;
    };
    // Builds a PKM header with big-endian 16-bit fields. Both heights stay at 8, so the width pair
    // alone decides the padding cases: 7 encoded as 8 and 5 encoded as 8 are accepted, while 8
    // encoded as 12 is refused because a whole block of 4 is padding.
    auto pkm = [](const char* version, uint16_t type, uint16_t encodedWidth, uint16_t width)
    {
        Bytes bytes(32, 0);
        std::memcpy(bytes.data(), "PKM ", 4);
        std::memcpy(bytes.data() + 4, version, 2);
        auto put = [&](size_t at, uint16_t v)
        {
            bytes[at] = uint8_t(v >> 8);
            bytes[at + 1] = uint8_t(v);
        };
        put(6, type);
        put(8, encodedWidth);
        put(10, 8);
        put(12, width);
        put(14, 8);
        return bytes;
    };
    // Writes the internal format at byte 28, lowest byte first: 0x8D64 becomes 64 8D 00 00. The
    // other header fields stay zero, which is enough for recognition.
    auto ktx = [](uint32_t internalFormat)
    {
        Bytes bytes(64, 0);
        std::memcpy(bytes.data(), "\xABKTX 11\xBB", 8);
        for (int i = 0; i < 4; ++i)
            bytes[28 + i] = uint8_t(internalFormat >> (8 * i));
        return bytes;
    };
    const std::string png("\x89PNG\r\n\x1a\n", 8);
    struct Case
    {
        const char* name;
        Bytes bytes;
        Image::FileType expected;
    };
    const Case cases[] = {
        {"png", withHead(9, {{0, png}}), Image::FileType::PNG},
        {"png signature alone", withHead(8, {{0, png}}), Image::FileType::UNKNOWN},
        {"jpeg", withHead(5, {{0, "\xFF\xD8"}}), Image::FileType::JPEG},
        {"jpeg of 4 bytes", withHead(4, {{0, "\xFF\xD8"}}), Image::FileType::UNKNOWN},
        {"bmp", withHead(55, {{0, "BM"}}), Image::FileType::BMP},
        {"bmp of 54 bytes", withHead(54, {{0, "BM"}}), Image::FileType::UNKNOWN},
        {"webp of 13 bytes", withHead(13, {{0, "RIFF"}, {8, "WEBP"}}), Image::FileType::WEBP},
        {"webp of 12 bytes", withHead(12, {{0, "RIFF"}, {8, "WEBP"}}), Image::FileType::UNKNOWN},
        {"pvr v2", withHead(52, {{44, "PVR!"}}), Image::FileType::PVR},
        {"pvr v3", withHead(52, {{0, std::string("PVR\x03", 4)}}), Image::FileType::PVR},
        {"pvr v3 of 51 bytes", withHead(51, {{0, std::string("PVR\x03", 4)}}), Image::FileType::UNKNOWN},
        {"pkm 10", pkm("10", 0, 8, 7), Image::FileType::ETC1},
        {"pkm 10 padded by 4", pkm("10", 0, 12, 8), Image::FileType::UNKNOWN},
        {"pkm 10 with data type 1", pkm("10", 1, 8, 8), Image::FileType::UNKNOWN},
        {"pkm 20 rgb", pkm("20", 1, 8, 8), Image::FileType::ETC2},
        {"pkm 20 rgba", pkm("20", 3, 8, 5), Image::FileType::ETC2},
        {"pkm 20 with data type 0", pkm("20", 0, 8, 8), Image::FileType::UNKNOWN},
        {"dds", withHead(3, {{0, "DDS"}}), Image::FileType::S3TC},
        {"astc", withHead(16, {{0, "\x13\xAB\xA1\x5C"}}), Image::FileType::ASTC},
        {"astc with top bits clear", withHead(4, {{0, "\x13\xAB\xA1\x0C"}}), Image::FileType::ASTC},
        {"ktx etc1", ktx(0x8D64), Image::FileType::ETC1},
        {"ktx atc", ktx(0x8C92), Image::FileType::ATITC},
        {"ktx atc explicit", ktx(0x8C93), Image::FileType::ATITC},
        {"ktx atc rgb", ktx(0x87EE), Image::FileType::ATITC},
        {"ktx etc2", ktx(0x9274), Image::FileType::ETC2},
        {"ktx etc2 alpha", ktx(0x9278), Image::FileType::ETC2},
        {"ktx rgba8", ktx(0x8058), Image::FileType::UNKNOWN},
        {"one byte", Bytes{0xFF}, Image::FileType::UNKNOWN},
    };
    // The row name goes into the message because the rows share one assertion.
    for (const Case& c : cases)
        EXPECT_EQ(Image::identifyFileType(c.bytes.data(), int64_t(c.bytes.size())), c.expected) << c.name;
    // A null pointer has to be refused even when the length claims there is data.
    EXPECT_EQ(Image::identifyFileType(nullptr, 10), Image::FileType::UNKNOWN);
}

// Stored forms that differ from the output are the point here: palette entries are expanded to
// RGB, 2-bit grey is widened to 8 bits and 16-bit channels are reduced to 8. None of these has
// alpha, so none may be marked as premultiplied.
TEST(ImageTest, PngKindsMatchReferencePixels)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        std::string make;
        const char* mode;
        PixelFormat format;
    };
    // The cases share one path. Each command overwrites the file, and the reference is taken anew
    // from that same file before the engine decodes it.
    const std::string out = dir.file("in.png");
    const Case cases[] = {
        {"palette", "convert rose: -type Palette png8:" + out, "RGB", PixelFormat::RGB8},
        {"grey", "convert rose: -colorspace Gray -define png:color-type=0 -define png:bit-depth=8 " + out,
         "L", PixelFormat::R8},
        {"grey 2-bit",
         "convert rose: -colorspace Gray -depth 2 -define png:bit-depth=2 -type Grayscale " + out, "L",
         PixelFormat::R8},
        {"rgb 16-bit", "convert rose: -depth 16 png48:" + out, "RGB", PixelFormat::RGB8},
        {"rgb interlaced", "convert rose: -interlace PNG png24:" + out, "RGB", PixelFormat::RGB8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        run(c.make);
        Bytes expected = reference(dir, out, c.mode);
        Image image;
        ASSERT_TRUE(decodeFile(image, out));
        EXPECT_EQ(image.getFileType(), Image::FileType::PNG);
        EXPECT_EQ(image.getPixelFormat(), c.format);
        EXPECT_EQ(image.getWidth(), 70);
        EXPECT_EQ(image.getHeight(), 46);
        EXPECT_FALSE(image.hasPremultipliedAlpha());
        EXPECT_EQ(pixelsOf(image), expected);
    }
}

// The guard is declared before the loop, so the switch is restored even if the second pass, which
// turns it off, stops early.
TEST(ImageTest, RgbaPngIsPremultipliedUnlessSwitchedOff)
{
    TempDir dir;
    PremultiplySwitchGuard guard;
    Bytes straight = reference(dir, kIcon, "RGBA");
    for (bool premultiply : {true, false})
    {
        SCOPED_TRACE(premultiply);
        Image::setPNGPremultipliedAlphaEnabled(premultiply);
        Image image;
        ASSERT_TRUE(decodeFile(image, kIcon));
        EXPECT_EQ(image.getPixelFormat(), PixelFormat::RGBA8);
        // The flag is expected to be true in both passes, also when the switch is off and the
        // pixels stay straight. The byte comparison below is what tells the two passes apart.
        EXPECT_TRUE(image.hasPremultipliedAlpha());
        EXPECT_TRUE(image.hasAlpha());
        EXPECT_EQ(image.getBitPerPixel(), 32);
        EXPECT_EQ(pixelsOf(image), premultiply ? premultipliedRgba(straight) : straight);
    }
}

// A grey PNG can mark one grey value as transparent. Value 77 occurs twice in the fixture, so two
// of the six pixels must come out as 0, 0 and the others with alpha 255.
TEST(ImageTest, GreyPngWithTransparencyBecomesPremultipliedGreyAlpha)
{
    TempDir dir;
    std::string path = dir.file("trns.png");
    run(std::string(kPython) + " -c " +
        shellQuote(
            "from PIL import Image\nim = Image.new('L', (3, 2))\nim.putdata([0, 77, 255, 77, 128, 200])\n"
            "im.save('" +
            path + "', transparency=77)\n"));
    // Makes sure PIL really wrote the transparency chunk; without it the file would be plain grey
    // and the test would check something else.
    ASSERT_NE(TempDir::read(path).find("tRNS"), std::string::npos);
    Image image;
    ASSERT_TRUE(decodeFile(image, path));
    EXPECT_EQ(image.getPixelFormat(), PixelFormat::RG8);
    EXPECT_TRUE(image.hasPremultipliedAlpha());
    // (L x A + 1) >> 8 with A = 255 for opaque pixels, 0 for the transparent grey.
    EXPECT_EQ(pixelsOf(image), (Bytes{0, 255, 0, 0, 254, 255, 0, 0, 127, 255, 199, 255}));
}

// djpeg writes P6 for colour and P5 for grey, and pnmPixels() reads both. The comparison is exact,
// so the engine's decoder settings must give the same bytes as djpeg's defaults.
TEST(ImageTest, JpegMatchesDjpeg)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        const char* options;
        PixelFormat format;
    };
    const Case cases[] = {{"rgb", "", PixelFormat::RGB8}, {"grey", "-colorspace Gray", PixelFormat::R8}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(std::string(c.name) + ".jpg");
        run(std::string("convert rose: ") + c.options + " " + path);
        run("djpeg -pnm -outfile " + dir.file("ref.pnm") + " " + path);
        LogCapture cap;
        Image image;
        ASSERT_TRUE(decodeFile(image, path)) << cap.text();
        EXPECT_EQ(image.getFileType(), Image::FileType::JPEG);
        EXPECT_EQ(image.getPixelFormat(), c.format);
        EXPECT_EQ(image.getWidth(), 70);
        EXPECT_EQ(pixelsOf(image), pnmPixels(TempDir::read(dir.file("ref.pnm"))));
    }
}

TEST(ImageTest, JpegTruncatedInHeaderFailsAndInScanDecodes)
{
    TempDir dir;
    std::string path = dir.file("rose.jpg");
    run("convert rose: -quality 95 " + path);
    Bytes whole = fileBytes(path);
    // Keeps the second cut below meaningful: with more than 2000 bytes, dropping 1000 still leaves
    // well over the 100 bytes used for the cut in the header.
    ASSERT_GT(whole.size(), 2000u);
    {
        LogCapture cap;
        Image image;
        // The ownership argument is left out, so the vector keeps its memory and can be used again
        // in the next block.
        EXPECT_FALSE(image.initWithImageData(whole.data(), 100));
        EXPECT_TRUE(cap.contains("jpeg error: ", 3)) << cap.text();
    }
    {
        Image image;
        ASSERT_TRUE(image.initWithImageData(whole.data(), int64_t(whole.size() - 1000)));
        EXPECT_EQ(image.getWidth(), 70);
        // The pixel buffer has the full 70 x 46 x 3 = 9660 bytes although part of the scan is
        // missing.
        EXPECT_EQ(image.pixelDataLength(), 70 * 46 * 3);
    }
}

TEST(ImageTest, WebpWithAndWithoutAlpha)
{
    TempDir dir;
    std::string alphaPath = dir.file("icon.webp");
    run(std::string("cwebp -quiet -lossless ") + kIcon + " -o " + alphaPath);
    // The reference is decoded from the WebP rather than taken from the icon, so anything cwebp
    // changes while encoding affects both sides equally.
    run("dwebp -quiet -pam " + alphaPath + " -o " + dir.file("icon.pam"));
    Bytes straight = pnmPixels(TempDir::read(dir.file("icon.pam")));
    Image alpha;
    ASSERT_TRUE(decodeFile(alpha, alphaPath));
    EXPECT_EQ(alpha.getFileType(), Image::FileType::WEBP);
    EXPECT_EQ(alpha.getPixelFormat(), PixelFormat::RGBA8);
    EXPECT_TRUE(alpha.hasPremultipliedAlpha());
    Bytes pixels = pixelsOf(alpha);
    // Must stop the test on a mismatch, because the loop indexes both buffers with the same i.
    ASSERT_EQ(pixels.size(), straight.size());
    // The index i - i % 4 + 3 finds the alpha of the pixel that byte i belongs to: for i = 6 it is
    // 6 - 2 + 3 = 7. Alpha bytes themselves are compared unscaled.
    for (size_t i = 0; i < pixels.size(); ++i)
    {
        // libwebp premultiplies with its own fixed-point rounding: within 1 of c x a / 255.
        int expected = i % 4 == 3 ? straight[i] : straight[i] * straight[i - i % 4 + 3] / 255;
        ASSERT_NEAR(pixels[i], expected, 1) << "byte " << i;
    }

    // The opaque half: without alpha the output is RGB8 and needs no premultiplying, so it can be
    // compared exactly.
    std::string rosePng = dir.file("rose.png");
    std::string opaquePath = dir.file("rose.webp");
    run("convert rose: " + rosePng);
    run("cwebp -quiet -lossless " + rosePng + " -o " + opaquePath);
    run("dwebp -quiet -ppm " + opaquePath + " -o " + dir.file("rose.ppm"));
    Image opaque;
    ASSERT_TRUE(decodeFile(opaque, opaquePath));
    EXPECT_EQ(opaque.getPixelFormat(), PixelFormat::RGB8);
    EXPECT_FALSE(opaque.hasPremultipliedAlpha());
    EXPECT_EQ(pixelsOf(opaque), pnmPixels(TempDir::read(dir.file("rose.ppm"))));
}

// An opaque BMP still becomes four bytes per pixel, so the reference is converted to RGBA as well.
// Both ways of loading from a path must record that path and give the same pixels.
TEST(ImageTest, BmpDecodesToRgbaAndShortBmpFails)
{
    TempDir dir;
    std::string path = dir.file("rose.bmp");
    run("convert rose: " + path);
    Image image;
    ASSERT_TRUE(decodeFile(image, path));
    EXPECT_EQ(image.getFileType(), Image::FileType::BMP);
    EXPECT_EQ(image.getPixelFormat(), PixelFormat::RGBA8);
    EXPECT_EQ(pixelsOf(image), reference(dir, path, "RGBA"));
    EXPECT_EQ(image.getFilePath(), path);
    Image resolved;
    ASSERT_TRUE(resolved.initWithResolvedPath(path));
    EXPECT_EQ(resolved.getFilePath(), path);
    EXPECT_EQ(pixelsOf(resolved), pixelsOf(image));

    Bytes whole = fileBytes(path);
    // 54 bytes is the largest length that is not recognised as BMP, so these buffers fail as an
    // unknown format before any BMP decoding.
    for (int64_t length : {54, 40, 20})
    {
        LogCapture cap;
        Image shortImage;
        EXPECT_FALSE(shortImage.initWithImageData(whole.data(), length)) << length;
        EXPECT_TRUE(cap.contains("unsupported image format!")) << length;
    }
}

// Unpacking has to come before recognition: the type is expected to be PNG although the names end
// in .gz and .ccz. The CCZ wrapper is four letters, then a big-endian header whose last field is
// the unpacked length, then a zlib stream.
TEST(ImageTest, GzipAndCczWrappedPngsDecode)
{
    TempDir dir;
    std::string png = dir.file("rose.png");
    run("convert rose: " + png);
    run(std::string(kPython) + " -c " +
        shellQuote("import gzip, zlib, struct, sys\nd = open(sys.argv[1], 'rb').read()\n"
                   "open(sys.argv[2], 'wb').write(gzip.compress(d))\n"
                   "open(sys.argv[3], 'wb').write(b'CCZ!' + struct.pack('>HHII', 0, 2, 0, len(d)) + "
                   "zlib.compress(d))\n") +
        " " + png + " " + dir.file("rose.png.gz") + " " + dir.file("rose.ccz"));
    Bytes expected = reference(dir, png, "RGB");
    for (const char* name : {"rose.png.gz", "rose.ccz"})
    {
        Image image;
        ASSERT_TRUE(decodeFile(image, dir.file(name))) << name;
        EXPECT_EQ(image.getFileType(), Image::FileType::PNG) << name;
        EXPECT_EQ(pixelsOf(image), expected) << name;
    }
}

// A wrapped image longer than the part unpacked first to read its header.
TEST(ImageTest, WrappedImagesPastTheirFirstUnpackedPartDecode)
{
    TempDir dir;
    std::string png = dir.file("noise.png");
    run("convert -size 300x300 xc: +noise Random " + png);
    // Random noise barely compresses, which keeps the file large. If the fixture ever shrank to 64
    // KiB or less, the test would stop here rather than pass without covering the longer case.
    ASSERT_GT(fileBytes(png).size(), 64u * 1024);
    run(std::string(kPython) + " -c " +
        shellQuote("import gzip, zlib, struct, sys\nd = open(sys.argv[1], 'rb').read()\n"
                   "open(sys.argv[2], 'wb').write(gzip.compress(d))\n"
                   "open(sys.argv[3], 'wb').write(b'CCZ!' + struct.pack('>HHII', 0, 2, 0, len(d)) + "
                   "zlib.compress(d))\n") +
        " " + png + " " + dir.file("noise.png.gz") + " " + dir.file("noise.ccz"));
    Bytes expected = reference(dir, png, "RGB");
    for (const char* name : {"noise.png.gz", "noise.ccz"})
    {
        Image image;
        ASSERT_TRUE(decodeFile(image, dir.file(name))) << name;
        EXPECT_EQ(image.getWidth(), 300) << name;
        EXPECT_EQ(pixelsOf(image), expected) << name;
    }
}

TEST(ImageTest, TruncatedAndUnsupportedBuffersFail)
{
    TempDir dir;
    std::string png = dir.file("rose.png");
    run("convert rose: " + png);
    Bytes whole = fileBytes(png);
    // The cuts fall at different depths. 9 bytes is just enough to be recognised as PNG, and 40
    // ends shortly after the 8-byte signature and the 25-byte IHDR chunk. The closing IEND chunk
    // takes 12 bytes, so dropping 13 also removes the last byte of the chunk before it.
    for (size_t length : {size_t(9), size_t(40), whole.size() / 2, whole.size() - 13})
    {
        Image image;
        EXPECT_FALSE(image.initWithImageData(whole.data(), int64_t(length))) << length;
    }

    Bytes ktx(64, 0);
    std::memcpy(ktx.data(), "\xABKTX 11\xBB", 8);
    // Together these bytes are 0x8058, the KTX format that the recognition table lists as UNKNOWN.
    ktx[28] = 0x58;
    ktx[29] = 0x80;
    {
        LogCapture cap;
        Image image;
        EXPECT_FALSE(image.initWithImageData(ktx.data(), int64_t(ktx.size())));
        EXPECT_TRUE(cap.contains("unsupported image format!", 3)) << cap.text();
    }
    // A PVR header of zero size is read, and refused for its size.
    Bytes pvr(64, 0);
    // With 64 bytes the buffer is past the 52 needed to be recognised as PVR, so the refusal comes
    // from the zero width and height.
    std::memcpy(pvr.data(), "PVR\x03", 4);
    {
        LogCapture cap;
        Image image;
        EXPECT_FALSE(image.initWithImageData(pvr.data(), int64_t(pvr.size())));
        EXPECT_TRUE(cap.contains("declares 0 x 0 pixels")) << cap.text();
    }

    // One Image takes three failing calls in a row: null data with a length, data with length 0,
    // and a file that does not exist.
    Image empty;
    EXPECT_FALSE(empty.initWithImageData(nullptr, 10));
    EXPECT_FALSE(empty.initWithImageData(whole.data(), 0));
    EXPECT_FALSE(empty.initWithImageFile(dir.file("missing.png")));
}

TEST(ImageTest, AdoptedBufferIsReleased)
{
    TempDir dir;
    std::string png = dir.file("rose.png");
    run("convert rose: " + png);
    Bytes whole = fileBytes(png);
    // The third argument of the load call hands this block to the image, so the test must not free
    // it. A vector's memory could not be given away like that, hence the separate copy.
    auto* adopted = static_cast<uint8_t*>(std::malloc(whole.size()));
    std::memcpy(adopted, whole.data(), whole.size());
    Image image;
    // The address sanitizer reports the buffer if the Image does not free it.
    EXPECT_TRUE(image.initWithImageData(adopted, int64_t(whole.size()), true));
}

// PIL returns rows top first whatever the file says, while the engine keeps the order in which
// these files store them, so the reference is flipped. The 32-bit rows compare with straight
// pixels, so the alpha of a TGA is not multiplied in on loading.
TEST(ImageTest, TgaFromImageMagickIsBottomRowFirst)
{
    TempDir dir;
    struct Case
    {
        const char* name;
        std::string source;
        const char* options;
        const char* mode;
        PixelFormat format;
    };
    const Case cases[] = {
        {"24-bit", "rose:", "-compress None", "RGB", PixelFormat::RGB8},
        {"24-bit run-length", "rose:", "-compress RLE", "RGB", PixelFormat::RGB8},
        {"32-bit", kIcon, "-compress None", "RGBA", PixelFormat::RGBA8},
        {"32-bit run-length", kIcon, "-compress RLE", "RGBA", PixelFormat::RGBA8},
        {"grey", "rose:", "-colorspace Gray -type Grayscale -compress None", "L", PixelFormat::R8},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("in.tga");
        // "+set comment" removes the comment that would otherwise be written as the image-ID
        // field. Byte 0 of a TGA holds that field's length, which the next assertion checks.
        run("convert " + c.source + " +set comment " + c.options + " " + path);
        ASSERT_EQ(fileBytes(path)[0], 0) << "the fixture has an image-ID field";
        Bytes expected = reference(dir, path, c.mode, true);
        LogCapture cap;
        Image image;
        ASSERT_TRUE(decodeFile(image, path));
        EXPECT_EQ(image.getFileType(), Image::FileType::TGA);
        EXPECT_EQ(image.getPixelFormat(), c.format);
        EXPECT_EQ(pixelsOf(image), expected);
        EXPECT_FALSE(cap.contains("suffix"));
    }
}

TEST(ImageTest, TgaDepthRulesAndSuffixWarning)
{
    TempDir dir;
    // Builds an 18-byte TGA header followed by the pixels, with width and height stored lowest
    // byte first. The sizes are signed so that negative ones can be passed: -2 is stored as FE FF.
    // Bytes not set here, such as the image-ID length, stay zero.
    auto tga = [](uint8_t type, uint8_t depth, int16_t width, int16_t height, const Bytes& pixels)
    {
        Bytes bytes(18 + pixels.size(), 0);
        std::copy(pixels.begin(), pixels.end(), bytes.begin() + 18);
        bytes[2] = type;
        bytes[12] = uint8_t(width);
        bytes[13] = uint8_t(uint16_t(width) >> 8);
        bytes[14] = uint8_t(height);
        bytes[15] = uint8_t(uint16_t(height) >> 8);
        bytes[16] = depth;
        return bytes;
    };
    {
        // 16-bit pixels stay exactly as stored.
        Bytes file = tga(2, 16, 2, 1, {0x1F, 0x80, 0xE0, 0x03});
        Image image;
        ASSERT_TRUE(image.initWithImageData(file.data(), int64_t(file.size())));
        EXPECT_EQ(image.getPixelFormat(), PixelFormat::RGB5A1);
        EXPECT_EQ(pixelsOf(image), (Bytes{0x1F, 0x80, 0xE0, 0x03}));
    }
    {
        // The depth has to suit the image type: 8 bits is refused for true colour (type 2), and
        // below 16 bits is refused for grey (type 3).
        LogCapture cap;
        Bytes file = tga(2, 8, 2, 1, {1, 2});
        Image image;
        EXPECT_FALSE(image.initWithImageData(file.data(), int64_t(file.size())));
        EXPECT_TRUE(cap.contains("Image WARNING: unsupported true color tga data pixel format. FILE: ", 3))
            << cap.text();
    }
    {
        LogCapture cap;
        Bytes file = tga(3, 16, 1, 1, {1, 2});
        Image image;
        EXPECT_FALSE(image.initWithImageData(file.data(), int64_t(file.size())));
        EXPECT_TRUE(cap.contains("Image WARNING: unsupported gray tga data pixel format. FILE: ", 3))
            << cap.text();
    }
    {
        LogCapture cap;
        // The explicit length of 20 is 18 header bytes plus 2 pixels. It is needed because the
        // header contains zero bytes, at which a plain C string would end. The content decides the
        // type; the misleading .png suffix just causes a warning.
        std::string path = dir.write(
            "looks.png", std::string(reinterpret_cast<const char*>(tga(3, 8, 2, 1, {9, 8}).data()), 20));
        Image image;
        ASSERT_TRUE(decodeFile(image, path));
        EXPECT_EQ(image.getFileType(), Image::FileType::TGA);
        EXPECT_TRUE(cap.contains(
            "Image WARNING: the image file suffix is not tga, but parsed as a tga image file. FILE: " + path,
            3))
            << cap.text();
    }
    // The 48 pixel bytes would be enough for 4 x 4 at 24 bits, so a refusal comes from the zero or
    // negative size and not from missing data.
    for (auto [width, height] : {std::pair<int16_t, int16_t>{0, 4}, {4, 0}, {-2, 4}, {4, -1}})
    {
        Bytes file = tga(2, 24, width, height, Bytes(48, 7));
        Image image;
        EXPECT_FALSE(image.initWithImageData(file.data(), int64_t(file.size()))) << width << "x" << height;
    }
    {
        // A run that claims more pixels than the image has, and a buffer cut short.
        Bytes file = tga(10, 24, 2, 2, {0xFF, 1, 2, 3, 0xFF, 4, 5, 6});
        // In run-length data the byte 0xFF means a run of 127 + 1 = 128 pixels, while the image
        // has 4. The return value is left open; the call has to come back without writing past the
        // pixel buffer.
        Image image;
        image.initWithImageData(file.data(), int64_t(file.size()));
        // 4 x 4 pixels at 32 bits need 64 bytes and 10 are present.
        Bytes cut = tga(2, 32, 4, 4, Bytes(10, 1));
        Image cutImage;
        EXPECT_FALSE(cutImage.initWithImageData(cut.data(), int64_t(cut.size())));
    }
}

TEST(ImageTest, PremultiplyAndReverseCases)
{
    struct Case
    {
        Bytes straight;
        Bytes premultiplied;
        Bytes reversed;
    };
    // In the first row 200 x 129 >> 8 = 100, and going back 100 x 255 / 128 = 199.2 is expected as
    // 200, which agrees with rounding up. With alpha 0 the colour is lost for good, so reversing
    // leaves zeros. With alpha 1, 255 x 2 >> 8 = 1, and reversing gives 255 again.
    const Case cases[] = {
        {{200, 100, 50, 128}, {100, 50, 25, 128}, {200, 100, 50, 128}},
        {{255, 1, 0, 255}, {255, 1, 0, 255}, {255, 1, 0, 255}},
        {{90, 40, 10, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {{255, 255, 255, 1}, {1, 1, 1, 1}, {255, 255, 255, 1}},
    };
    for (const Case& c : cases)
    {
        Image image;
        ASSERT_TRUE(image.initWithRawData(c.straight.data(), 4, 1, 1, 8, false));
        EXPECT_FALSE(image.hasPremultipliedAlpha());
        image.premultiplyAlpha();
        EXPECT_TRUE(image.hasPremultipliedAlpha());
        EXPECT_EQ(pixelsOf(image), c.premultiplied);
        image.reversePremultipliedAlpha();
        EXPECT_FALSE(image.hasPremultipliedAlpha());
        EXPECT_EQ(pixelsOf(image), c.reversed);
    }
    Image raw;
    Bytes pixel{1, 2, 3, 4};
    EXPECT_FALSE(raw.initWithRawData(pixel.data(), 4, 0, 1, 8, false));
    // A data length of 0 is accepted, whereas a width of 0 was refused just above. The last
    // argument sets the premultiplied flag without touching pixels.
    ASSERT_TRUE(raw.initWithRawData(pixel.data(), 0, 1, 1, 8, true));
    EXPECT_TRUE(raw.hasPremultipliedAlpha());
    EXPECT_EQ(raw.getFileType(), Image::FileType::UNKNOWN);
    EXPECT_FALSE(raw.isCompressed());
}

// The flip swaps whole rows and keeps the order inside a row: with width 2, the rows 1 2, 3 4, 5 6
// become 5 6, 3 4, 1 2, and the middle row of an odd height stays put.
TEST(ImageTest, FlipRawDataMirrorsRgbaOnly)
{
    Bytes pixels{1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 6, 6, 6, 6};
    Image image;
    ASSERT_TRUE(image.initWithRawData(pixels.data(), 0, 2, 3, 8));
    image.flipRawData();
    EXPECT_EQ(pixelsOf(image),
              (Bytes{5, 5, 5, 5, 6, 6, 6, 6, 3, 3, 3, 3, 4, 4, 4, 4, 1, 1, 1, 1, 2, 2, 2, 2}));

    // A 1x2 grey TGA: header with type 3, width 1, height 2, depth 8.
    Bytes grey(20, 0);
    grey[2] = 3;
    grey[12] = 1;
    grey[14] = 2;
    grey[16] = 8;
    grey[18] = 3;
    grey[19] = 4;
    Image greyImage;
    ASSERT_TRUE(greyImage.initWithImageData(grey.data(), int64_t(grey.size())));
    ASSERT_EQ(greyImage.getPixelFormat(), PixelFormat::R8);
    LogCapture cap;
    greyImage.flipRawData();
    EXPECT_TRUE(cap.contains("Cannot flip image. Unsupported pixel format.", 4)) << cap.text();
    // A refused flip must leave the pixels as they were.
    EXPECT_EQ(pixelsOf(greyImage), (Bytes{3, 4}));
}

// Premultiplying is switched off so that the loaded icon holds straight colours, which can be
// compared directly with what PIL reads from the saved files.
TEST(ImageTest, SaveToFileWritesWhatOutsideToolsRead)
{
    TempDir dir;
    PremultiplySwitchGuard guard;
    Image::setPNGPremultipliedAlphaEnabled(false);
    Image icon;
    ASSERT_TRUE(decodeFile(icon, kIcon));
    Bytes straight = reference(dir, kIcon, "RGBA");
    Bytes rgb;
    // Drops each fourth byte, which gives the expected pixels for a save without alpha.
    for (size_t i = 0; i < straight.size(); i += 4)
        rgb.insert(rgb.end(), straight.begin() + long(i), straight.begin() + long(i) + 3);

    std::string rgbaPath = dir.file("OUT.PNG");
    // The upper-case name shows that the extension is matched regardless of case. Passing false
    // keeps the alpha channel; the default used for rgb.png below drops it.
    ASSERT_TRUE(icon.saveToFile(rgbaPath, false));
    run("pngcheck -q " + rgbaPath);
    EXPECT_EQ(reference(dir, rgbaPath, "RGBA"), straight);
    EXPECT_NE(TempDir::read(rgbaPath).find("IHDR"), std::string::npos);

    std::string rgbPath = dir.file("rgb.png");
    ASSERT_TRUE(icon.saveToFile(rgbPath));
    run("pngcheck -q " + rgbPath);
    EXPECT_EQ(reference(dir, rgbPath, "RGB"), rgb);
    // Colour type 2 (RGB) in the header.
    EXPECT_EQ(fileBytes(rgbPath)[25], 2);

    std::string jpgPath = dir.file("out.jpg");
    ASSERT_TRUE(icon.saveToFile(jpgPath));
    run("djpeg -pnm -outfile " + dir.file("back.pnm") + " " + jpgPath);
    // JPEG is lossy, so the size is compared and not the values.
    EXPECT_EQ(pnmPixels(TempDir::read(dir.file("back.pnm"))).size(), rgb.size());

    {
        LogCapture cap;
        EXPECT_FALSE(icon.saveToFile(dir.file("out.bmp")));
        EXPECT_TRUE(cap.contains("Image: saveToFile no support file extension(only .png or .jpg) for file: " +
                                     dir.file("out.bmp"),
                                 3))
            << cap.text();
    }
    {
        std::string greyPath = dir.file("grey.png");
        run("convert rose: -colorspace Gray -define png:color-type=0 -define png:bit-depth=8 " + greyPath);
        Image grey;
        ASSERT_TRUE(decodeFile(grey, greyPath));
        LogCapture cap;
        // The extension is fine here; the refusal comes from the R8 pixel format.
        EXPECT_FALSE(grey.saveToFile(dir.file("grey-out.png")));
        EXPECT_TRUE(cap.contains("Image: saveToFile is only support for backend::PixelFormat::RGB8 or "
                                 "backend::PixelFormat::RGBA8 uncompressed data for now",
                                 3))
            << cap.text();
    }
    // Missing folders are not created, so the save reports failure.
    EXPECT_FALSE(icon.saveToFile(dir.file("no-such-folder/out.png")));
}

// The mask is static. The test relies on the ETC1 alpha bit being set at the start and the ETC2
// bit being clear, and it clears the two bits it sets.
TEST(ImageTest, CompressedPmaMask)
{
    EXPECT_TRUE(Image::isCompressedImageHavePMA(Image::ETC1_ALPHA_PMA));
    Image::setCompressedImagesHavePMA(Image::ASTC_PMA | Image::PVRV2_PMA, true);
    EXPECT_TRUE(Image::isCompressedImageHavePMA(Image::ASTC_PMA));
    // A query with several bits is true as soon as one of them is set: the ETC2 bit is clear here,
    // as the next line shows.
    EXPECT_TRUE(Image::isCompressedImageHavePMA(Image::PVRV2_PMA | Image::ETC2_PMA));
    EXPECT_FALSE(Image::isCompressedImageHavePMA(Image::ETC2_PMA));
    Image::setCompressedImagesHavePMA(Image::ASTC_PMA | Image::PVRV2_PMA, false);
    EXPECT_FALSE(Image::isCompressedImageHavePMA(Image::ASTC_PMA));
    EXPECT_TRUE(Image::isCompressedImageHavePMA(Image::ETC1_ALPHA_PMA));
}
