/*
 * Checks the decoding of icon files and the setting of a window's icon against references made by
 * other programs. The fixture runs a Python script that writes icons with PNG and BMP pictures,
 * along with the raw pixels expected of each; the tests decode the same icons and compare. Copies
 * damaged at chosen bytes show that one bad picture costs only itself, while a bad directory
 * yields no pictures. The last test applies an icon to a real window and reads it back from the X
 * server through xprop.
 */
#include "game/shell/WindowIcon.h"

#include "engine/base/FileUtils.h"
#include "tests/game/shell/OwnDisplayView.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

// Pillow writes two icon files and, for every picture in file order, the pixels a reader
// must see as straight RGBA (width, height and the name of a raw file per line):
// - png.ico: PNG pictures of 16 and 32 pixels, alpha 255, 128 and 0 in bands;
// - bmp.ico: BMP pictures of 32 pixels at 32, 24, 8 and 1 bits. Pillow leaves the AND mask
//   of the lower depths clear; the script sets it for the last 8 columns, which a reader
//   must then show transparent;
// - bmp4.ico: a 4-bit picture from ImageMagick's BMP writer, with the same mask.
const char* kIconScript = R"PY(
import struct, sys
from PIL import Image
out = sys.argv[1]

def pattern(size, alpha_bands):
    im = Image.new("RGBA", (size, size))
    for y in range(size):
        for x in range(size):
            a = 255
            if alpha_bands:
                a = 255 if x < size // 2 else (128 if x < size * 3 // 4 else 0)
            im.putpixel((x, y), (x * 255 // (size - 1), y * 255 // (size - 1), (x * y) % 256, a))
    return im

lines = []
def reference(name, im):
    im.convert("RGBA").save(out + name + ".png")
    with open(out + name + ".rgba", "wb") as f:
        f.write(im.convert("RGBA").tobytes())
    lines.append("%d %d %s.rgba" % (im.width, im.height, name))

big, small = pattern(32, True), pattern(16, True)
big.save(out + "png.ico", sizes=[(16, 16), (32, 32)], append_images=[small])
reference("png16", small)
reference("png32", big)

rgba = pattern(32, True)
rgb = pattern(32, False).convert("RGB")
pal = rgb.quantize(colors=16).convert("P")
mono = rgb.convert("1")
rgba.save(out + "bmp.ico", sizes=[(32, 32)], bitmap_format="bmp", append_images=[rgb, pal, mono])

data = bytearray(open(out + "bmp.ico", "rb").read())
count = struct.unpack_from("<H", data, 4)[0]
for i in range(count):
    bits, length, offset = struct.unpack_from("<HII", data, 6 + 16 * i + 6)
    if bits == 32:
        reference("bmp%d" % bits, rgba)
        continue
    mask = offset + length - 4 * 32
    for row in range(32):
        data[mask + 4 * row: mask + 4 * row + 4] = b"\x00\x00\x00\xff"
    im = {24: rgb, 8: pal, 1: mono}[bits].convert("RGBA")
    for y in range(32):
        for x in range(24, 32):
            r, g, b, _ = im.getpixel((x, y))
            im.putpixel((x, y), (r, g, b, 0))
    reference("bmp%d" % bits, im)
open(out + "bmp.ico", "wb").write(data)

# 4 bits a pixel, which Pillow does not write: ImageMagick's BMP, its pixel rows taken into
# an icon entry with an AND mask that hides the last 8 columns.
import subprocess
rgb.save(out + "four.png")
subprocess.run(["convert", out + "four.png", "-colors", "16", "BMP3:" + out + "four.bmp"], check=True)
bmp = open(out + "four.bmp", "rb").read()
assert struct.unpack_from("<H", bmp, 28)[0] == 4
dib = bytearray(bmp[14:])
struct.pack_into("<i", dib, 8, 64)
dib += b"\x00\x00\x00\xff" * 32
entry = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 32, 32, 16, 0, 1, 4, len(dib), 22)
open(out + "bmp4.ico", "wb").write(entry + dib)
im = Image.open(out + "four.bmp").convert("RGBA")
for y in range(32):
    for x in range(24, 32):
        r, g, b, _ = im.getpixel((x, y))
        im.putpixel((x, y), (r, g, b, 0))
reference("bmp4", im)
print("\n".join(lines))
)PY";

// One line of the script's output, with the raw file already read in: four bytes a pixel, row by
// row.
struct Expected
{
    int width;
    int height;
    std::string rgba;
};

// The tests pick references by number, so the order of the script's reference calls matters: 0 and
// 1 are the PNG pictures of 16 and 32 pixels, 2 to 5 the BMP pictures of 32, 24, 8 and 1 bits, 6
// the 4-bit one.
class WindowIconTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The script joins file names directly to the folder path it is given, so that path has to
        // end in a slash for _dir.file to find the results.
        const std::string script = _dir.write("icons.py", kIconScript);
        const auto made =
            runCommand("/usr/bin/python3 " + shellQuote(script) + " " + shellQuote(_dir.path()));
        ASSERT_EQ(made.status, 0) << made.output;
        std::istringstream lines(made.output);
        Expected e;
        std::string name;
        while (lines >> e.width >> e.height >> name)
        {
            e.rgba = TempDir::read(_dir.file(name));
            _expected.push_back(e);
        }
        // Two PNG pictures, four in bmp.ico and one in bmp4.ico.
        ASSERT_EQ(_expected.size(), 7u) << made.output;
    }

    std::string bytes(const std::string& name) const { return TempDir::read(_dir.file(name)); }

    // The label "fixture" stands in for a file name and comes back in the log lines the damage
    // test looks for.
    static std::vector<WindowIconImage> decode(const std::string& data)
    {
        return windowicon::decodeIco(reinterpret_cast<const uint8_t*>(data.data()), data.size(), "fixture");
    }

    // Alpha within alphaTolerance; colour within colourTolerance where the pixel shows.
    static void expectPixels(const WindowIconImage& image, const Expected& expected, int colourTolerance,
                             int alphaTolerance, const std::string& what)
    {
        // With equal sizes settled first, one index is valid in both buffers. A mismatch leaves
        // this helper, not the test.
        ASSERT_EQ(image.width, expected.width) << what;
        ASSERT_EQ(image.height, expected.height) << what;
        ASSERT_EQ(image.rgba.size(), expected.rgba.size()) << what;
        int bad = 0;
        for (size_t i = 0; i < image.rgba.size() && bad < 5; i += 4)
        {
            // The reference bytes sit in a std::string, whose char may be signed: without the cast
            // 200 could read as -56.
            const auto want = [&](size_t c) { return static_cast<uint8_t>(expected.rgba[i + c]); };
            bool ok = std::abs(image.rgba[i + 3] - want(3)) <= alphaTolerance;
            // Colour under alpha 0 is not compared, because premultiplying by 0 wipes it out and
            // no decoder step can bring it back.
            for (size_t c = 0; c < 3 && want(3) != 0; ++c)
                ok = ok && std::abs(image.rgba[i + c] - want(c)) <= colourTolerance;
            if (!ok)
            {
                ++bad;
                ADD_FAILURE() << what << ": pixel " << i / 4 << " is " << int(image.rgba[i]) << ","
                              << int(image.rgba[i + 1]) << "," << int(image.rgba[i + 2]) << ","
                              << int(image.rgba[i + 3]) << ", expected " << int(want(0)) << ","
                              << int(want(1)) << "," << int(want(2)) << "," << int(want(3));
            }
        }
    }

    TempDir _dir;
    std::vector<Expected> _expected;
};

TEST_F(WindowIconTest, DecodesPngAndBmpPictures)
{
    const auto png = decode(bytes("png.ico"));
    ASSERT_EQ(png.size(), 2u);
    // PNG pictures pass through the decoder's premultiplied alpha and back: half-transparent
    // colours may be off by the rounding of those two steps.
    expectPixels(png[0], _expected[0], 2, 0, "png 16");
    // At alpha 128 one premultiplied step is worth 255 / 128, about 2 straight steps, which is the
    // colour tolerance. Alpha itself is not scaled and must match exactly.
    expectPixels(png[1], _expected[1], 2, 0, "png 32");

    const auto bmp = decode(bytes("bmp.ico"));
    ASSERT_EQ(bmp.size(), 4u);
    const char* depths[] = {"bmp 32-bit", "bmp 24-bit", "bmp 8-bit", "bmp 1-bit"};
    // BMP pixels are stored without premultiplying, so no rounding is allowed for.
    for (size_t i = 0; i < 4; ++i)
        expectPixels(bmp[i], _expected[2 + i], 0, 0, depths[i]);

    const auto four = decode(bytes("bmp4.ico"));
    ASSERT_EQ(four.size(), 1u);
    expectPixels(four[0], _expected[6], 0, 0, "bmp 4-bit");
}

TEST_F(WindowIconTest, DamagedFilesKeepWhatStillDecodes)
{
    // Four pictures, so damage to one of them must leave exactly three.
    const std::string good = bytes("bmp.ico");
    // Stores a little-endian word over four bytes: 100000, or 0x000186A0, becomes A0 86 01 00.
    auto at32 = [](std::string& data, size_t offset, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            data[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    // Finds where a picture's data starts: 6 bytes of file header, 16 for each entry, and the
    // offset word at byte 12 of the entry, so for entry 3 at 6 + 48 + 12 = 66. It reads the
    // undamaged file, whatever a case has changed in its copy.
    auto entryOffset = [&](size_t entry)
    {
        const auto* p = reinterpret_cast<const uint8_t*>(good.data()) + 6 + 16 * entry + 12;
        return size_t(p[0]) | size_t(p[1]) << 8 | size_t(p[2]) << 16 | size_t(p[3]) << 24;
    };
    struct Case
    {
        const char* what;
        std::string data;
        size_t pictures;
        const char* line;
    };
    std::vector<Case> cases;
    cases.push_back({"not an icon", "GIF89a....", 0, "is not an icon file"});
    cases.push_back({"empty", "", 0, "is not an icon file"});
    {
        std::string data = good;
        // The picture count in bytes 4 and 5 becomes 65535, whose directory would need 6 + 65535 *
        // 16 = 1048566 bytes, far more than the file has.
        data[4] = char(0xFF), data[5] = char(0xFF);
        cases.push_back({"a directory longer than the file", data, 0, "the file ends before them"});
    }
    {
        // The directory still states the full length of picture 3, but only 20 bytes of it remain.
        std::string data = good.substr(0, entryOffset(3) + 20);
        cases.push_back(
            {"cut inside the last picture", data, 3, "picture 3 of \"fixture\" lies outside the file"});
    }
    {
        std::string data = good;
        // An offset this close to 2^32 also tries the bounds check for overflow: adding 0x20 to it
        // in 32 bits would wrap round to 0x10.
        at32(data, 6 + 16 * 1 + 12, 0xFFFFFFF0u);
        cases.push_back(
            {"an offset past the end", data, 3, "picture 1 of \"fixture\" lies outside the file"});
    }
    {
        std::string data = good;
        // Byte 4 of a BMP header is the width. The message says 32 for the height although the
        // header holds 64, since an icon's BMP height counts the AND mask as well.
        at32(data, entryOffset(0) + 4, 100000);
        cases.push_back({"a picture too wide", data, 3, "the size 100000 x 32 is out of range"});
    }
    {
        std::string data = good;
        // Byte 16 of the BMP header is the compression field.
        at32(data, entryOffset(2) + 16, 1);
        cases.push_back({"a compressed picture", data, 3, "compression 1 is not supported"});
    }
    {
        std::string data = bytes("png.ico");
        const auto* p = reinterpret_cast<const uint8_t*>(data.data()) + 6 + 12;
        const size_t offset = size_t(p[0]) | size_t(p[1]) << 8 | size_t(p[2]) << 16 | size_t(p[3]) << 24;
        // The PNG signature and size chunk take the first 8 + 25 bytes and stay whole, so the
        // picture is still recognised as PNG and fails only in decoding.
        for (size_t i = offset + 40; i < offset + 60; ++i)
            data[i] = 'x';
        cases.push_back({"a damaged PNG", data, 1, "the PNG picture does not decode"});
    }
    for (const auto& c : cases)
    {
        vorn::test::LogCapture log;
        EXPECT_EQ(decode(c.data).size(), c.pictures) << c.what;
        EXPECT_TRUE(log.contains(c.line)) << c.what << "\n" << log.text();
    }
}

// The pictures reach the window manager's property as ARGB cardinals.
TEST_F(WindowIconTest, TheWindowCarriesTheIcon)
{
    vorn::test::OwnDisplayView screen;
    ASSERT_FALSE(screen.displayName().empty()) << "Xvfb did not start";

    // The search path goes with the test's folder.
    auto* files = ax::FileUtils::getInstance();
    // Puts the search paths back however the test ends, also when an assertion returns early.
    // files must be declared before paths, whose initialiser reads it; the copy is taken before
    // the folder is added.
    struct SearchPathsBack
    {
        ax::FileUtils* files;
        std::vector<std::string> paths = files->getSearchPaths();
        ~SearchPathsBack() { files->setSearchPaths(paths); }
    } searchPathsBack{files};
    files->addSearchPath(_dir.path(), true);
    ax::GLViewImpl* view = screen.open("vorn-icon-test", 64, 64, false);
    ASSERT_NE(view, nullptr);

    vorn::test::LogCapture log;
    // The message must show the path as it was passed in, backslash included.
    EXPECT_FALSE(windowicon::applyIconFile(view->getWindow(), "missing\\icon.ico"));
    EXPECT_TRUE(log.contains("no icon file \"missing\\icon.ico\""));
    ASSERT_TRUE(windowicon::applyIconFile(view->getWindow(), "bmp.ico"));

    const auto property =
        runCommand("xprop -display " + shellQuote(screen.displayName()) +
                   " -name vorn-icon-test -notype -f _NET_WM_ICON 32c '=$0+\\n' _NET_WM_ICON");
    ASSERT_EQ(property.status, 0) << property.output;
    // The values follow the first '='. Without one, npos + 1 wraps to 0, so the whole output is
    // parsed and the count check below fails and prints it.
    std::string numbers = property.output.substr(property.output.find('=') + 1);
    for (char& c : numbers)
        if (c == ',')
            c = ' ';
    std::istringstream values(numbers);
    std::vector<uint64_t> cardinals;
    for (uint64_t v; values >> v;)
        cardinals.push_back(v);
    // Four pictures of 32 x 32, each with its width and height first.
    ASSERT_EQ(cardinals.size(), 4u * (2 + 32 * 32)) << property.output.substr(0, 200);
    for (size_t picture = 0; picture < 4; ++picture)
    {
        // Each picture takes 1026 cardinals, so picture 2 starts at 2052.
        const size_t base = picture * (2 + 32 * 32);
        EXPECT_EQ(cardinals[base], 32u);
        EXPECT_EQ(cardinals[base + 1], 32u);
        const std::string& want = _expected[2 + picture].rgba;
        for (size_t i = 0; i < 32 * 32; ++i)
        {
            const auto c = [&](size_t k) { return uint64_t(static_cast<uint8_t>(want[i * 4 + k])); };
            // Alpha goes to the top byte: the RGBA bytes 01 02 03 FF become 0xFF010203.
            const uint64_t argb = c(3) << 24 | c(0) << 16 | c(1) << 8 | c(2);
            // Unlike expectPixels, this also compares the colour of fully transparent pixels.
            if (cardinals[base + 2 + i] != argb)
            {
                ADD_FAILURE() << "picture " << picture << " pixel " << i << ": " << cardinals[base + 2 + i]
                              << " instead of " << argb;
                // One report per picture is enough; the next picture is still checked.
                break;
            }
        }
    }
}

} // namespace
