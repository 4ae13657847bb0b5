// System-font text: face choice, measuring, placement, the RGBA formula, the refusals of bad
// sizes, Texture2D::initWithString and the screen metrics.

#include "engine/2d/Sprite.h"
#include "engine/fonts/BitmapDC.h"
#include "engine/fonts/Device.h"
#include "engine/fonts/FontDefinition.h"
#include "engine/fonts/Label.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/backend/DriverBase.h"
#include "platform/gditext/GdiText.h"
#include "tests/engine/fonts/FontTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace vorn::test;
namespace gdi = vorn::gditext;

// The face is monospaced, so tests can turn a character count into a width: "A&B" must be three
// times as wide as "A", and 1700 letters at 20 pixels come to 1700 * 12 pixels.
const std::string kMonoFace = "DejaVu Sans Mono";

// One rendering, copied out so that several can be compared. Rows follow each other without
// padding, four bytes a pixel, so rgba holds width * height * 4 bytes, or none when the text was
// refused.
struct Rendered
{
    std::vector<uint8_t> rgba;
    int width = 0;
    int height = 0;
    bool premultiplied = true;

    // The caller keeps x and y inside the bitmap, as the index is not checked. With a width of 10,
    // pixel (2, 1) has its alpha at (10 + 2) * 4 + 3 = 51.
    uint8_t alpha(int x, int y) const { return rgba[(static_cast<size_t>(y) * width + x) * 4 + 3]; }
};

// A width or height left at 0 asks for no fixed size on that side, and the bitmap then takes the
// measured size of the text.
ax::FontDefinition monoDefinition(int size, float width = 0.0f, float height = 0.0f, bool wrap = false)
{
    ax::FontDefinition def;
    def.fontName = kMonoFace;
    def.fontSize = size;
    def.fontDimensions = ax::Size(width, height);
    def.enableWrap = wrap;
    return def;
}

// The low hex digit of align places the text horizontally (1 left, 2 right, 3 centre), the high
// one vertically (1 top, 2 bottom, 3 centre). The call also leaves its font selected in the shared
// BitmapDC, which many tests inspect right afterwards.
Rendered render(const std::string& text, const ax::FontDefinition& def, int align = 0x11)
{
    Rendered out;
    const ax::Data data =
        ax::Device::getTextureDataForText(text, def, align, out.width, out.height, out.premultiplied);
    // The bytes are copied because data ends with this function.
    out.rgba.assign(data.getBytes(), data.getBytes() + data.getSize());
    return out;
}

// The ink box (x0, y0, x1, y1), exclusive ends; all -1 without ink.
std::vector<int> inkBox(const Rendered& r)
{
    // The start values are the reverse of a box, so the first inked pixel replaces all four. If x1
    // is still -1 after the loops, no pixel had ink.
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x)
            if (r.alpha(x, y) > 0)
            {
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                // The + 1 makes the end exclusive, so x1 - x0 is the width: a single inked pixel
                // at x = 5 gives 5 and 6.
                x1 = std::max(x1, x + 1);
                y1 = std::max(y1, y + 1);
            }
    if (x1 < 0)
        return {-1, -1, -1, -1};
    return {x0, y0, x1, y1};
}

class SystemFontTest : public FontFixture
{
};

// Uses fontconfig's own command as the reference: the file it names for a face must be the file
// behind the font that rendering left in the shared device context.
TEST_F(SystemFontTest, FaceNamesResolveAsFontconfigMatchesThemWithoutALogLine)
{
    // fc-match prints its closest match even for a face that is not installed, so the unknown name
    // has an expected file as well.
    for (const std::string name : {"Arial", "Helvetica", "Verdana", "", "NoSuchFaceQwxz"})
    {
        SCOPED_TRACE(name);
        // The format has no line break at its end, so the output can be compared with the path as
        // it stands.
        const CommandResult oracle = runCommand("fc-match -f '%{file}' " + shellQuote(name));
        ASSERT_EQ(oracle.status, 0);
        LogCapture log;
        const Rendered r = render("Abc",
                                  [&]
                                  {
                                      ax::FontDefinition def = monoDefinition(16);
                                      def.fontName = name;
                                      return def;
                                  }());
        EXPECT_GT(r.width, 0);
        ASSERT_NE(ax::BitmapDC::getInstance().getDC(), nullptr);
        EXPECT_EQ(gdi::fontFilePath(*ax::BitmapDC::getInstance().getDC()), oracle.output);
        EXPECT_FALSE(log.contains("Can't found font"));
    }
}

TEST_F(SystemFontTest, CharactersTheFaceLacksComeFromTheFallbackList)
{
    ax::FontDefinition def = monoDefinition(24);
    def.fontName = "Arial";
    // Each character takes three UTF-8 bytes; the first three encode U+4E2D.
    const Rendered chinese = render("\xe4\xb8\xad\xe6\x96\x87", def); // two CJK characters
    const std::vector<int> box = inkBox(chinese);
    ASSERT_GE(box[0], 0);
    // Two full-width glyphs: wider than a missing-glyph box pair would be and solidly inked.
    int inked = 0;
    // Starting at 3 and stepping by 4 visits the alpha bytes. Each comparison adds 1 for a pixel
    // more than half covered.
    for (size_t i = 3; i < chinese.rgba.size(); i += 4)
        inked += chinese.rgba[i] > 128;
    // Two full-width glyphs at size 24 advance about 48 pixels together, so 40 leaves room for the
    // blank margins at their sides.
    EXPECT_GE(box[2] - box[0], 40);
    EXPECT_GT(inked, 60);
}

// Pillow measures the same font file at the same size. The basic layout engine keeps its answer
// independent of whether Raqm is available, and the anchor 'la' counts from the left end of the
// ascender line, which corresponds to the top left corner of the bitmap.
TEST_F(SystemFontTest, GlyphInkMatchesPillowWithinOnePixel)
{
    TempDir dir;
    const std::string text = "Hagfy Qj";
    const int size = 20;
    const CommandResult py =
        runPython(dir,
                  "import sys\n"
                  "from PIL import ImageFont\n"
                  "f = ImageFont.truetype(sys.argv[1], int(sys.argv[2]), "
                  "layout_engine=ImageFont.Layout.BASIC)\n"
                  "print(*f.getbbox(sys.argv[3], anchor='la'))\n",
                  shellQuote(kDejaVuSansMono) + " " + std::to_string(size) + " " + shellQuote(text));
    ASSERT_EQ(py.status, 0) << py.output;
    // The script prints left, top, right and bottom separated by spaces, the same order that
    // inkBox uses.
    std::istringstream in(py.output);
    std::vector<int> expected(4);
    in >> expected[0] >> expected[1] >> expected[2] >> expected[3];
    const Rendered r = render(text, monoDefinition(size));
    std::vector<int> box = inkBox(r);
    // Pillow's right edge is the farther of the ink and the pen's end.
    box[2] = std::max(box[2], r.width);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(box[i], expected[i], 1) << "edge " << i;
}

// The text contains a line break, yet with wrapping off it has to come out as a single line whose
// size equals a direct measurement with the same face, size and flags.
TEST_F(SystemFontTest, WrapOffAndWidthZeroGivesExactlyTheMeasuredLine)
{
    const std::string text = "one line\nstill one";
    const Rendered r = render(text, monoDefinition(18));
    const ax::BitmapDCSize measured = ax::BitmapDC::getInstance().sizeWithText(
        gdi::widenUtf8(text), gdi::DT_WORDBREAK | gdi::DT_SINGLELINE, kMonoFace, 18, 0, 0, false, 0);
    EXPECT_EQ(r.width, measured.width);
    EXPECT_EQ(r.height, measured.height);
    // One font line height, not two, shows that the break did not start a second line.
    EXPECT_EQ(r.height, gdi::fontLineHeight(*ax::BitmapDC::getInstance().getDC()));
    // Rendered starts this flag as true, so false proves that the call wrote it.
    EXPECT_FALSE(r.premultiplied);
}

// Renders the text once at its own size and then in a box 80 pixels wider and 70 higher. The
// second bitmap must be the first one shifted by (dx, dy) with nothing around it.
TEST_F(SystemFontTest, AlignmentPlacesTheMeasuredTextInTheRequestedSize)
{
    const std::string text = "Centre me";
    const Rendered plain = render(text, monoDefinition(18));
    // Without this check an empty rendering would have no text pixels to compare.
    ASSERT_GT(plain.width, 0);
    struct Case
    {
        int align;
        int dx;
        int dy;
    };
    // Centring takes half of the spare room, 40 and 35, and right or bottom takes all of it, 80
    // and 70. So 0x13, centred at the top, shifts by (40, 0), and 0x32, right and centred, by (80,
    // 35).
    for (const Case c :
         {Case{0x11, 0, 0}, Case{0x33, 40, 35}, Case{0x22, 80, 70}, Case{0x13, 40, 0}, Case{0x32, 80, 35}})
    {
        SCOPED_TRACE(c.align);
        const Rendered placed = render(
            text,
            monoDefinition(18, static_cast<float>(plain.width + 80), static_cast<float>(plain.height + 70)),
            c.align);
        ASSERT_EQ(placed.width, plain.width + 80);
        ASSERT_EQ(placed.height, plain.height + 70);
        // Differences are counted first, so a misplaced text gives one failure instead of one for
        // each pixel.
        int mismatches = 0;
        for (int y = 0; y < placed.height; ++y)
            for (int x = 0; x < placed.width; ++x)
            {
                // Maps the pixel back into the plain rendering: with dx = 40, column 45 shows its
                // column 5.
                const int sx = x - c.dx;
                const int sy = y - c.dy;
                // This has to be settled before alpha() is called, because a pixel outside the
                // plain bitmap has no valid index there.
                const bool inside = sx >= 0 && sy >= 0 && sx < plain.width && sy < plain.height;
                const uint8_t want = inside ? plain.alpha(sx, sy) : 0;
                mismatches += placed.alpha(x, y) != want;
            }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(SystemFontTest, ARequestedHeightBelowTheTextCutsItAndKeepsTheFirstRows)
{
    const std::string text = "Tall Text";
    const Rendered full = render(text, monoDefinition(30));
    ASSERT_GT(full.height, 10);
    const Rendered cut = render(text, monoDefinition(30, static_cast<float>(full.width), 10.0f));
    ASSERT_EQ(cut.width, full.width);
    ASSERT_EQ(cut.height, 10);
    // Equal widths mean equal row lengths, so the first ten rows are simply the first bytes of the
    // full bitmap. The checks above also keep the comparison within full.rgba.
    EXPECT_TRUE(std::equal(cut.rgba.begin(), cut.rgba.end(), full.rgba.begin()));
}

// The box is built from a rendering at 21 pixels plus a small margin, so a definition of size 20
// whose text fits on the first try must end with the 21 pixel font.
TEST_F(SystemFontTest, ShrinkOverflowMeasuresFirstAtOnePixelAboveTheSize)
{
    const std::string text = "fits";
    const Rendered bigger = render(text, monoDefinition(21));
    ax::FontDefinition def =
        monoDefinition(20, static_cast<float>(bigger.width + 4), static_cast<float>(bigger.height + 4));
    def.overflow = 2;
    const Rendered shrunk = render(text, def);
    // The description stores a requested pixel size as a negative height, so -21 stands for size
    // 21.
    EXPECT_EQ(gdi::fontDescription(*ax::BitmapDC::getInstance().getDC()).height, -21);

    // Too narrow for 21 pixels: the loop goes down until the text fits.
    def.fontDimensions = ax::Size(static_cast<float>(bigger.width / 2), static_cast<float>(bigger.height));
    render(text, def);
    // Read before the next render, which selects a font in the same shared context.
    const int chosen = -gdi::fontDescription(*ax::BitmapDC::getInstance().getDC()).height;
    EXPECT_LT(chosen, 21);
    EXPECT_GE(chosen, 1);
    // Rendering at the chosen size without shrinking confirms that the text really fits the halved
    // width.
    EXPECT_LE(render(text, monoDefinition(chosen)).width, bigger.width / 2);
}

// Renders the same glyphs twice, once with alpha 255 to obtain the coverage and once in
// half-transparent red, and derives each byte of the second from the first.
TEST_F(SystemFontTest, PixelsAreTheFillColourWithAlphaScaledByCoverage)
{
    ax::FontDefinition opaque = monoDefinition(40);
    const Rendered coverage = render("M#", opaque);
    ax::FontDefinition red = opaque;
    red.fontFillColor = ax::Color3B(255, 0, 0);
    red.fontAlpha = 128;
    const Rendered r = render("M#", red);
    ASSERT_EQ(r.rgba.size(), coverage.rgba.size());
    bool sawFull = false;
    bool sawEmpty = false;
    for (size_t i = 0; i < r.rgba.size(); i += 4)
    {
        // The colour bytes keep the fill colour even where the alpha is 0, as expected of colour
        // that is not premultiplied.
        ASSERT_EQ(r.rgba[i], 255);
        ASSERT_EQ(r.rgba[i + 1], 0);
        ASSERT_EQ(r.rgba[i + 2], 0);
        const uint8_t c = coverage.rgba[i + 3]; // alpha 255 gives the coverage itself
        // The cast cuts off the fraction: a coverage of 100 gives 50.2 and is stored as 50.
        ASSERT_EQ(r.rgba[i + 3], static_cast<uint8_t>(128.0f / 255.0f * c));
        sawFull |= c == 255;
        sawEmpty |= c == 0;
        // Checked as a plain number too, since cutting off a fraction could turn full coverage
        // into 127.
        if (c == 255)
        {
            EXPECT_EQ(r.rgba[i + 3], 128);
        }
    }
    // Both ends of the range have to occur, or the loop would have tested the formula on partial
    // coverage alone.
    EXPECT_TRUE(sawFull);
    EXPECT_TRUE(sawEmpty);
}

// GDI text drawing can treat an ampersand as a prefix mark. A swallowed one would leave "A&B" two
// advances wide, a doubled one four.
TEST_F(SystemFontTest, TheAmpersandIsDrawnOnce)
{
    // Every glyph of the monospaced face has the same advance.
    const Rendered one = render("A", monoDefinition(20));
    const Rendered three = render("A&B", monoDefinition(20));
    EXPECT_EQ(three.width, 3 * one.width);
    const Rendered amp = render("&", monoDefinition(20));
    EXPECT_EQ(amp.width, one.width);
    EXPECT_GE(inkBox(amp)[0], 0);
}

TEST_F(SystemFontTest, TheSameFaceSizeAndWeightKeepTheFontObject)
{
    ax::BitmapDC& dc = ax::BitmapDC::getInstance();
    ASSERT_TRUE(dc.setFont(kMonoFace, 17));
    // The address serves as the font's identity: the same request must return the same object, and
    // another size a different one.
    gdi::TextFont* first = dc.getDC();
    ASSERT_TRUE(dc.setFont(kMonoFace, 17));
    EXPECT_EQ(dc.getDC(), first);
    ASSERT_TRUE(dc.setFont(kMonoFace, 18));
    EXPECT_NE(dc.getDC(), first);
    // Face and size stay as they were, so the weight is the one thing that can cause a new font
    // here.
    ASSERT_TRUE(dc.setFont(kMonoFace, 18, true));
    EXPECT_EQ(gdi::fontDescription(*dc.getDC()).weight, gdi::kWeightBold);
    // Size 0 keeps the stock font's height.
    ASSERT_TRUE(dc.setFont(kMonoFace, 0));
    EXPECT_EQ(gdi::fontDescription(*dc.getDC()).height, -11);
    // A negative size is a cell height: ascender - descender come to its magnitude.
    ASSERT_TRUE(dc.setFont(kMonoFace, -30));
    // The sign is turned round on the way into the description: a request of -30 is stored as 30,
    // while a request of 21 is stored as -21.
    EXPECT_EQ(gdi::fontDescription(*dc.getDC()).height, 30);
    EXPECT_NEAR(gdi::fontLineHeight(*dc.getDC()), 30, 1);
}

TEST_F(SystemFontTest, WordWrapBreaksAtSpacesWithinTheWidth)
{
    // One character gives both units the test needs, the advance and the height of a line.
    const Rendered one = render("A", monoDefinition(20));
    // Room for five characters: "aaa bbb ccc" breaks into three lines.
    const Rendered wrapped =
        render("aaa bbb ccc", monoDefinition(20, static_cast<float>(one.width * 5), 0.0f, true));
    EXPECT_EQ(wrapped.height, 3 * one.height);
    // With no width to wrap at, the line break alone splits the text.
    const Rendered lines = render("a\nb", monoDefinition(20, 0.0f, 0.0f, true));
    EXPECT_EQ(lines.height, 2 * one.height);
    // A word longer than the width breaks between characters: "abc", "def", "gh".
    const Rendered longWord =
        render("abcdefgh", monoDefinition(20, static_cast<float>(one.width * 3), 0.0f, true));
    EXPECT_EQ(longWord.height, 3 * one.height);
    EXPECT_LE(longWord.width, one.width * 3);
}

TEST_F(SystemFontTest, IllFormedUtf8BecomesOneReplacementPerBadSequence)
{
    struct Case
    {
        std::string in;
        std::u16string out;
    };
    // The first literal is split because a hex escape takes in every hex digit after it, the b
    // included. A three-byte sequence cut short after two bytes gives one U+FFFD, while the
    // overlong pair C0 80 gives one for each byte. The four-byte character becomes a surrogate
    // pair, two UTF-16 units.
    for (const Case& c : {Case{"a\xff"
                               "b",
                               u"a\uFFFDb"},
                          Case{"\xe4\xb8", u"\uFFFD"}, Case{"\xc0\x80z", u"\uFFFD\uFFFDz"},
                          Case{"\xf0\x9f\x98\x80", u"\U0001F600"}, Case{"\xe4\xb8\xad", u"\u4e2d"}})
    {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(gdi::widenUtf8(c.in), c.out);
    }
}

TEST_F(SystemFontTest, BadInputGivesTheSettledResults)
{
    int w = -1, h = -1;
    bool pma = true;
    EXPECT_TRUE(ax::Device::getTextureDataForText("", monoDefinition(20), 0x11, w, h, pma).isNull());
    // Control characters neither draw nor advance: nothing to make a bitmap of.
    EXPECT_TRUE(render("\x01\x02\x03", monoDefinition(20)).rgba.empty());
    // Line breaks in single-line mode neither break nor draw.
    EXPECT_EQ(render("ab\r\ncd", monoDefinition(20)).rgba, render("abcd", monoDefinition(20)).rgba);
    // Neither byte is valid UTF-8, but the replacement characters they turn into do take up width.
    EXPECT_GT(render("\xff\xfe", monoDefinition(20)).width, 0);
    // A long face name is cut to the description's 31 units.
    ax::FontDefinition longName = monoDefinition(20);
    longName.fontName = std::string(200, 'x');
    LogCapture log;
    EXPECT_GT(render("abc", longName).width, 0);
    EXPECT_EQ(gdi::fontDescription(*ax::BitmapDC::getInstance().getDC()).faceName.size(), 31u);
    EXPECT_FALSE(log.contains("Can't found font"));
    // Dimensions that are not finite count as 0.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The reference leaves both dimensions at 0, so equal bytes show that NaN and infinity had no
    // effect on the size.
    EXPECT_EQ(render("abc", monoDefinition(20, nan, std::numeric_limits<float>::infinity())).rgba,
              render("abc", monoDefinition(20)).rgba);
}

TEST_F(SystemFontTest, SizesOutOfRangeAreRefusedWithALine)
{
    struct Case
    {
        ax::FontDefinition def;
        std::string text;
        std::string line;
    };
    const std::string longLine(6000, 'M'); // about 72,000 pixels at 20 pixels
    // INT_MIN has no positive counterpart in an int, so it must be refused before its sign is
    // turned. In the last case 4097 * 4096 is 16,781,312, which is 4096 pixels over the total
    // allowed.
    for (const Case& c : {Case{monoDefinition(5000), "abc", "font size 5000 is out of range"},
                          Case{monoDefinition(INT_MIN), "abc", "is out of range"},
                          Case{monoDefinition(20, 1e9f, 10.0f), "abc", "are too large"},
                          Case{monoDefinition(20), longLine, "too large (at most 65536 pixels a side"},
                          // Each side fits, the two together hold more than 4096 x 4096 pixels.
                          Case{monoDefinition(20, 4097.0f, 4096.0f), "abc",
                               "a bitmap of 4097x4096 pixels is too large (at most 65536 pixels a side and "
                               "16777216 pixels)"}})
    {
        SCOPED_TRACE(c.line);
        LogCapture log;
        const Rendered r = render(c.text, c.def);
        EXPECT_TRUE(r.rgba.empty());
        // Exactly one line: the refusal must be reported, and not repeated by a second layer.
        EXPECT_EQ(log.count(c.line), 1u) << log.text();
    }
}

class SystemFontGLTest : public FontGLFixture
{
};

// Row 0 of the texture is the first row that was uploaded, so the result can be compared byte for
// byte with Rendered::rgba.
std::vector<uint8_t> readRgba(ax::Texture2D* texture)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(texture->getPixelsWide()) * texture->getPixelsHigh() * 4);
    // With a pack alignment of 8, odd widths would get padding after each row and the pixels would
    // no longer be contiguous.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // This call names the texture directly, so it leaves the current texture bindings as they are.
    glGetTextureImage(static_cast<GLuint>(texture->getBackendTexture()->getHandler()), 0, GL_RGBA,
                      GL_UNSIGNED_BYTE, static_cast<GLsizei>(pixels.size()), pixels.data());
    return pixels;
}

// initWithString has to work out the alignment flag from the two enum values, while render is
// handed it. Equal pixels therefore prove the conversion, for instance LEFT and BOTTOM to 0x21.
TEST_F(SystemFontGLTest, InitWithStringMakesATextureOfTheRenderedText)
{
    const Rendered plain = render("Texture", monoDefinition(18));
    struct Case
    {
        ax::TextHAlignment h;
        ax::TextVAlignment v;
        int align;
    };
    for (const Case c : {Case{ax::TextHAlignment::LEFT, ax::TextVAlignment::TOP, 0x11},
                         Case{ax::TextHAlignment::CENTER, ax::TextVAlignment::CENTER, 0x33},
                         Case{ax::TextHAlignment::RIGHT, ax::TextVAlignment::BOTTOM, 0x22},
                         Case{ax::TextHAlignment::LEFT, ax::TextVAlignment::BOTTOM, 0x21}})
    {
        SCOPED_TRACE(c.align);
        ax::FontDefinition def =
            monoDefinition(18, static_cast<float>(plain.width + 20), static_cast<float>(plain.height + 10));
        def.fontAlignmentH = c.h;
        def.fontAlignmentV = c.v;
        def.shadow.shadowEnabled = true;
        const Rendered expected = render("Texture", def, c.align);
        auto* texture = new ax::Texture2D();
        ASSERT_TRUE(texture->initWithString("Texture", def));
        EXPECT_EQ(texture->getPixelsWide(), plain.width + 20);
        EXPECT_EQ(texture->getPixelsHigh(), plain.height + 10);
        EXPECT_EQ(texture->getContentSize(), ax::Size(plain.width + 20.0f, plain.height + 10.0f));
        EXPECT_FALSE(texture->hasPremultipliedAlpha());
        EXPECT_EQ(readRgba(texture), expected.rgba);
        // Gives up the reference that new created; each case makes its own texture.
        texture->release();
    }
}

TEST_F(SystemFontGLTest, InitWithStringRefusesEmptyTextBadAlignmentAndOversizedTextures)
{
    auto* texture = new ax::Texture2D();
    EXPECT_FALSE(texture->initWithString("", monoDefinition(18)));
    ax::FontDefinition bad = monoDefinition(18);
    bad.fontAlignmentV = static_cast<ax::TextVAlignment>(7);
    EXPECT_FALSE(texture->initWithString("abc", bad));

    const int maxSize = ax::backend::DriverBase::getInstance()->getMaxTextureSize();
    // The limit is pinned because the text below is sized to exceed it and the expected message
    // quotes it.
    ASSERT_EQ(maxSize, 16384);
    LogCapture log;
    const std::string wide(1700, 'M'); // about 20,000 pixels at 20 pixels
    // 1700 * 12 = 20,400 pixels is over the texture limit but below the 65,536 a bitmap may have,
    // so the text is rendered and the refusal comes from the texture step.
    EXPECT_FALSE(texture->initWithString(wide, monoDefinition(20)));
    const std::string line = fmt::format("Texture2D::initWithString fail, the texture size:{}x", 1700 * 12);
    EXPECT_TRUE(log.contains(line)) << log.text();
    EXPECT_TRUE(log.contains("too large, max texture size:16384"));

    // Emptied so that the count below covers the next call alone.
    log.clear();
    EXPECT_FALSE(texture->initWithString("abc", monoDefinition(INT_MAX)));
    EXPECT_EQ(log.count("Texture2D::initWithString: font size"), 1u);
    texture->release();
}

TEST_F(SystemFontGLTest, ScreenMetricsUnderTheVirtualServer)
{
    EXPECT_EQ(ax::Device::getDPI(), 96);
    // Asked twice because a repeated call must give the same answer.
    EXPECT_EQ(ax::Device::getDPI(), 96);
    EXPECT_FLOAT_EQ(ax::Device::getPixelRatio(), 1.0f);
}

} // namespace

namespace
{

using namespace vorn::test;

class SystemFontLabelTest : public FontGLFixture
{
};

TEST_F(SystemFontLabelTest, ASystemFontLabelShowsItsTextAsOneSprite)
{
    ax::Label* label = ax::Label::createWithSystemFont("Hello label", kMonoFace, 20);
    label->setTextColor(ax::Color4B(0, 255, 0, 255));
    // Brings the text sprite up to date with the settings above, so it comes before the getters.
    label->updateContent();
    ax::Sprite* sprite = label->getTextSprite();
    ASSERT_NE(sprite, nullptr);
    ax::Texture2D* texture = sprite->getTexture();
    ASSERT_NE(texture, nullptr);

    ax::FontDefinition def = monoDefinition(20);
    def.fontFillColor = ax::Color3B(0, 255, 0);
    // With wrapping on but no width and no line break in the text, the result is still one line.
    def.enableWrap = true;
    const Rendered expected = render("Hello label", def);
    EXPECT_EQ(texture->getPixelsWide(), expected.width);
    EXPECT_EQ(texture->getPixelsHigh(), expected.height);
    EXPECT_EQ(readRgba(texture), expected.rgba);
    EXPECT_EQ(label->getContentSize(), sprite->getContentSize());
    EXPECT_EQ(sprite->getAnchorPoint(), ax::Vec2(0.0f, 0.0f));
    // Odd sides sit half a pixel in, so the text lands on whole pixels.
    EXPECT_FLOAT_EQ(sprite->getPosition().x, expected.width % 2 != 0 ? 0.5f : 0.0f);
    EXPECT_FLOAT_EQ(sprite->getPosition().y, expected.height % 2 != 0 ? 0.5f : 0.0f);
}

// A shadow in the text's own colour can reuse the text's texture at an offset; another colour
// needs a texture of its own, as the glyph colour is part of the pixels.
TEST_F(SystemFontLabelTest, TheShadowSharesTheTextureOnlyWhenItsColourIsTheText)
{
    ax::Label* same = ax::Label::createWithSystemFont("Shadow", kMonoFace, 20);
    same->setTextColor(ax::Color4B(10, 20, 30, 255));
    same->enableShadow(ax::Color4B(10, 20, 30, 255), ax::Size(2, -2));
    same->updateContent();
    ASSERT_NE(same->getTextSprite(), nullptr);
    ASSERT_NE(same->getShadowSprite(), nullptr);
    EXPECT_EQ(same->getShadowSprite()->getTexture(), same->getTextSprite()->getTexture());
    EXPECT_EQ(same->getShadowSprite()->getPosition(), ax::Vec2(2.0f, -2.0f));

    ax::Label* other = ax::Label::createWithSystemFont("Shadow", kMonoFace, 20);
    other->setTextColor(ax::Color4B(255, 255, 255, 255));
    other->enableShadow(ax::Color4B(200, 0, 0, 100), ax::Size(2, -2));
    other->updateContent();
    ASSERT_NE(other->getShadowSprite(), nullptr);
    ax::Texture2D* shadow = other->getShadowSprite()->getTexture();
    ASSERT_NE(shadow, other->getTextSprite()->getTexture());
    const std::vector<uint8_t> pixels = readRgba(shadow);
    uint8_t maxAlpha = 0;
    for (size_t i = 0; i < pixels.size(); i += 4)
    {
        // Checked at each pixel, transparent ones included, because the fill colour is written
        // regardless of coverage.
        ASSERT_EQ(pixels[i], 200);
        ASSERT_EQ(pixels[i + 1], 0);
        maxAlpha = std::max(maxAlpha, pixels[i + 3]);
    }
    // The highest alpha belongs to a fully covered pixel. Using the renderer's formula here lets
    // any float rounding agree on both sides.
    EXPECT_EQ(maxAlpha, static_cast<uint8_t>(100.0f / 255.0f * 255.0f));
}

} // namespace
