// Bitmap fonts: text files written by msdf-bmfont-xml and read back by parse-bmfont-ascii,
// binary files written with Python's struct and accepted by parse-bmfont-binary.

#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/Log.h"
#include "engine/fonts/BMFontConfiguration.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/FontFNT.h"
#include "engine/renderer/TextureCache.h"
#include "tests/engine/fonts/FontTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using namespace vorn::test;

// The sample of a text .fnt that the format's documentation walks through.
const char* const kSampleFnt =
    "info face=\"Sample\" size=32 bold=0 italic=0 charset=\"\" unicode=1 stretchH=100 "
    "smooth=1 aa=1 padding=1,2,3,4 spacing=1,1 outline=0\n"
    "common lineHeight=40 base=30 scaleW=64 scaleH=64 pages=1 packed=0\n"
    "page id=0 file=\"sample.png\"\n"
    "chars count=2\n"
    "char id=65 x=1 y=2 width=20 height=24 xoffset=-1 yoffset=5 xadvance=19 page=0 chnl=15\n"
    "char id=66 x=22 y=2 width=18 height=24 xoffset=1 yoffset=5 xadvance=20 page=0 chnl=15\n"
    "kernings count=1\n"
    "kerning first=65 second=66 amount=-2\n";

// Each test here starts with a 64 by 64 sample.png in _dir, the size that kSampleFnt declares, so
// the sample's page line leads to a real image.
class BMFontTest : public FontGLFixture
{
protected:
    void SetUp() override
    {
        // An ASSERT that fails inside the base SetUp returns from that function alone. The wrapper
        // ends this one as well, so makeImage doesn't run on a half-made fixture.
        ASSERT_NO_FATAL_FAILURE(FontGLFixture::SetUp());
        makeImage("sample.png", 64, 64);
    }

    // Draws a plain white page image with ImageMagick's convert. The name may contain folders,
    // which are made first because convert doesn't create them. A failed ASSERT ends this method
    // alone; the calling test goes on with the failure recorded.
    void makeImage(const std::string& name, int width, int height)
    {
        const std::string path = _dir.file(name);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        const CommandResult made =
            runCommand("convert -size " + std::to_string(width) + "x" + std::to_string(height) +
                       " xc:white " + shellQuote(path) + " 2>&1");
        ASSERT_EQ(made.status, 0) << made.output;
    }
};

TEST_F(BMFontTest, SampleTextFileParses)
{
    const std::string path = _dir.write("sample.fnt", kSampleFnt);
    ax::BMFontConfiguration* config = ax::BMFontConfiguration::create(path);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->getFontSize(), 32);
    EXPECT_EQ(config->getCommonLineHeight(), 40);
    // padding=1,2,3,4 is read as top, right, bottom, left; four different values make a swapped
    // pair show up.
    EXPECT_EQ(config->getPadding().top, 1);
    EXPECT_EQ(config->getPadding().right, 2);
    EXPECT_EQ(config->getPadding().bottom, 3);
    EXPECT_EQ(config->getPadding().left, 4);
    EXPECT_EQ(config->getFontDefDictionary().size(), 2u);
    ASSERT_NE(config->getCharacterSet(), nullptr);
    EXPECT_EQ(*config->getCharacterSet(), (std::set<unsigned int>{65, 66}));
    ASSERT_EQ(config->getKerningDictionary().size(), 1u);
    EXPECT_EQ(config->getKerningDictionary().at(ax::BMFontConfiguration::kerningKey(65, 66)), -2);
    // The page line holds a bare file name, which comes back joined to the folder of the .fnt.
    EXPECT_EQ(config->getAtlasName(), _dir.file("sample.png"));
    const ax::BMFontDef& a = config->getFontDefDictionary().at(65);
    EXPECT_EQ(a.rect, ax::Rect(1, 2, 20, 24));
    EXPECT_EQ(a.xOffset, -1);
    EXPECT_EQ(a.yOffset, 5);
    EXPECT_EQ(a.xAdvance, 19);

    // Cached by name; a purge starts a new cache, and fonts keep their own.
    EXPECT_EQ(ax::BMFontConfiguration::create(path), config);
    ax::FontFNT* font = ax::FontFNT::create(path);
    ASSERT_EQ(font->getConfiguration(), config);
    // Retained by hand so that the font outlives the pool clear below. Once the cache and the pool
    // have let go, the remaining count of 1 is the font's own reference to config, and it is what
    // keeps the raw config pointer valid for the checks that follow.
    font->retain();
    ax::FontFNT::purgeCachedData();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(config->getReferenceCount(), 1u);
    // The font still holds the old configuration, so a new object can't take over its address and
    // comparing pointers is meaningful.
    EXPECT_NE(ax::BMFontConfiguration::create(path), config);
    EXPECT_EQ(font->getOriginalFontSize(), 32);
    font->release();
}

TEST_F(BMFontTest, DirectorPurgeDropsTheConfigurationCache)
{
    const std::string path = _dir.write("sample.fnt", kSampleFnt);
    ax::BMFontConfiguration* before = ax::BMFontConfiguration::create(path);
    ASSERT_NE(before, nullptr);
    // Retained so its memory can't be reused. If the purge freed it, the next configuration might
    // land at the same address and the final comparison would fail by chance.
    before->retain();
    // The atlas map is filled first, or finding it empty after the purge would prove nothing.
    ASSERT_NE(ax::FontAtlasCache::getFontAtlasFNT(path), nullptr);
    _director->purgeCachedData();
    EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().empty());
    ax::BMFontConfiguration* after = ax::BMFontConfiguration::create(path);
    EXPECT_NE(after, before);
    before->release();
}

// The page name has 120 + 1 + 120 + 1 + 60 = 302 characters before .png, and three runs of 700
// spaces take the line of id 70 past 2100, so a fixed buffer would cut either one. The line of id
// 72 has no line feed and must be dropped, which leaves the set {70, 71}.
TEST_F(BMFontTest, LinesAreReadWholeAndOnlyWhenALineFeedEndsThem)
{
    // Longer than any fixed name buffer: folders, since one name may not pass 255 bytes.
    const std::string longName =
        std::string(120, 'p') + "/" + std::string(120, 'q') + "/" + std::string(60, 'r');
    makeImage(longName + ".png", 8, 8);
    const std::string spaces(700, ' ');
    // A later line that lacks a key leaves the earlier value alone: the second common line has
    // lineHeight without an equals sign, so the height stays 30, and the second info line keeps
    // size -20 and the padding. A new char entry has no earlier value to keep, so the width of id
    // 71 is 0.
    const std::string text = "info face=\"x\" size=-20 padding=5,6,7,8\n"
                             "common lineHeight=30 base=20\n"
                             "common lineHeight base=20\n" // lacks its key: the height stays
                             "info face=\"x\" bold=1\n"    // lacks size= and padding=
                             "page id=0 file=\"" +
                             longName +
                             ".png\"\n"
                             "char id=70" +
                             spaces + "x=3" + spaces + "y=4 width=5 height=6 xoffset=7 yoffset=8 xadvance=9" +
                             spaces +
                             "\n"
                             "char id=71 x=1 y=1 height=2 xadvance=3\n" // no width=: it stays 0
                             "char id=72 x=1 y=1 width=1 height=1 xoffset=0 yoffset=0 xadvance=4";
    const std::string path = _dir.write("long.fnt", text);
    ax::BMFontConfiguration* config = ax::BMFontConfiguration::create(path);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->getFontSize(), -20);
    EXPECT_EQ(config->getCommonLineHeight(), 30);
    EXPECT_EQ(config->getPadding().top, 5);
    EXPECT_EQ(config->getPadding().left, 8);
    EXPECT_EQ(config->getAtlasName(), _dir.file(longName + ".png"));
    EXPECT_EQ(*config->getCharacterSet(), (std::set<unsigned int>{70, 71}));
    const ax::BMFontDef& f = config->getFontDefDictionary().at(70);
    EXPECT_EQ(f.rect, ax::Rect(3, 4, 5, 6));
    EXPECT_EQ(f.xOffset, 7);
    EXPECT_EQ(f.yOffset, 8);
    EXPECT_EQ(f.xAdvance, 9);
    const ax::BMFontDef& g = config->getFontDefDictionary().at(71);
    EXPECT_EQ(g.rect, ax::Rect(1, 1, 0, 2));
    EXPECT_EQ(g.xAdvance, 3);

    // Without any line feed nothing is read: it parses, but makes no atlas.
    const std::string oneLine = _dir.write("one.fnt", "char id=65 x=0 y=0 width=4 height=4 xadvance=4");
    // A file with nothing usable still gives an object with an empty set, so a non-null
    // configuration doesn't prove that the font can be used. The atlas call is the one that
    // returns null.
    ax::BMFontConfiguration* empty = ax::BMFontConfiguration::create(oneLine);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->getCharacterSet()->empty());
    EXPECT_EQ(ax::FontAtlasCache::getFontAtlasFNT(oneLine), nullptr);
}

// All three files end in null, but the log tells them apart: an empty file is silent, a missing
// one gives a warning with its path, and a leading zero byte gives the parse error.
TEST_F(BMFontTest, EmptyAndZeroLeadingFilesGiveNull)
{
    LogCapture log;
    EXPECT_EQ(ax::BMFontConfiguration::create(_dir.write("empty.fnt", "")), nullptr);
    EXPECT_TRUE(log.lines().empty()) << log.text();
    // A file that is not there is named.
    const std::string missing = _dir.file("missing.fnt");
    EXPECT_EQ(ax::BMFontConfiguration::create(missing), nullptr);
    // The capture has been running since the top of the test, so a total of one also shows that
    // the empty file added nothing.
    EXPECT_EQ(log.lines().size(), 1u) << log.text();
    EXPECT_TRUE(log.contains("BMFontConfiguration: can't find the font file \"" + missing + "\"",
                             static_cast<int>(ax::LogLevel::Warn)))
        << log.text();

    // The length 15 is given because the text starts with a zero byte. Built from the bare
    // literal, the string would be empty and repeat the first case.
    const std::string zero = _dir.write("zero.fnt", std::string("\0info face=\"x\"\n", 15));
    EXPECT_EQ(ax::BMFontConfiguration::create(zero), nullptr);
    EXPECT_TRUE(
        log.contains("axon: Error parsing FNTfile " + zero + "\n", static_cast<int>(ax::LogLevel::Warn)))
        << log.text();
}

// One outside tool writes the font and another parser prints its fields; the engine's reading is
// then held against that print. No glyph position is written into the test, since the tool decides
// the layout.
TEST_F(BMFontTest, IndependentWriterAndReaderAgree)
{
    const std::string cli = npmModule("msdf-bmfont-xml") + "/cli.js";
    ASSERT_TRUE(std::filesystem::exists(cli)) << "run scripts/install-deps";
    _dir.write("charset.txt", "AVWaTo.,!?gjy\"'");
    const std::string font = _dir.file("DejaVuSans.ttf");
    // The tool runs inside _dir and gets a bare file name, so the font has to be there.
    std::filesystem::copy_file(kDejaVuSans, font);
    // The tool's msdfgen brings its own older libstdc++, which the sanitizer run's preloaded
    // Mesa driver cannot load with.
    const CommandResult made =
        runCommand("cd " + shellQuote(_dir.path()) + " && env -u LD_PRELOAD node " + shellQuote(cli) +
                   " -f txt -s 32 -m 256,256 -i charset.txt -o page DejaVuSans.ttf 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string fnt = _dir.file("DejaVuSans.fnt");
    ASSERT_TRUE(std::filesystem::exists(fnt)) << made.output;

    // Prints one fact to a line, led by a word that tells the loop below how to read the rest. The
    // fields of a char line must stay in the order of the >> chain there. Under node -e,
    // process.argv[1] is the first argument after the script.
    const std::string script =
        "const f = require(process.argv[1])(require('fs').readFileSync(process.argv[2], 'utf8'));"
        "console.log('size', f.info.size); console.log('line', f.common.lineHeight);"
        "console.log('page', f.pages[0]);"
        "for (const c of f.chars) console.log('char', c.id, c.x, c.y, c.width, c.height, c.xoffset, "
        "c.yoffset, "
        "c.xadvance);"
        "for (const k of f.kernings) console.log('kern', k.first, k.second, k.amount);";
    const CommandResult parsed =
        runCommand("node -e " + shellQuote(script) + " " + shellQuote(npmModule("parse-bmfont-ascii")) + " " +
                   shellQuote(fnt));
    ASSERT_EQ(parsed.status, 0) << parsed.output;

    ax::BMFontConfiguration* config = ax::BMFontConfiguration::create(fnt);
    ASSERT_NE(config, nullptr);
    // Counted so that the comparison works both ways: the loop shows that the engine has each
    // printed entry, and the equal sizes after it show that it has nothing extra.
    size_t chars = 0;
    size_t kerns = 0;
    for (const std::string& line : splitLines(parsed.output))
    {
        std::istringstream in(line);
        std::string kind;
        in >> kind;
        if (kind == "size")
        {
            int size = 0;
            in >> size;
            EXPECT_EQ(config->getFontSize(), size);
        }
        else if (kind == "line")
        {
            int height = 0;
            in >> height;
            EXPECT_EQ(config->getCommonLineHeight(), height);
        }
        else if (kind == "page")
        {
            std::string page;
            in >> page;
            EXPECT_EQ(config->getAtlasName(), _dir.file(page));
        }
        else if (kind == "char")
        {
            unsigned id = 0;
            float x, y, w, h;
            int xo, yo, xa;
            in >> id >> x >> y >> w >> h >> xo >> yo >> xa;
            SCOPED_TRACE(line);
            // Fatal, because at() on a missing id would throw instead of giving a readable
            // failure.
            ASSERT_EQ(config->getFontDefDictionary().count(id), 1u);
            const ax::BMFontDef& def = config->getFontDefDictionary().at(id);
            EXPECT_EQ(def.rect, ax::Rect(x, y, w, h));
            EXPECT_EQ(def.xOffset, xo);
            EXPECT_EQ(def.yOffset, yo);
            EXPECT_EQ(def.xAdvance, xa);
            ++chars;
        }
        else if (kind == "kern")
        {
            unsigned first = 0, second = 0;
            int amount = 0;
            in >> first >> second >> amount;
            EXPECT_EQ(config->getKerningDictionary().at(ax::BMFontConfiguration::kerningKey(first, second)),
                      amount);
            ++kerns;
        }
    }
    // charset.txt lists 15 different characters. Without this lower bound an empty print would
    // pass, as the sizes below would compare 0 with 0.
    EXPECT_GE(chars, 15u);
    EXPECT_EQ(config->getFontDefDictionary().size(), chars);
    EXPECT_EQ(config->getKerningDictionary().size(), kerns);

    // The atlas takes every rectangle as a letter and the page image as page 0.
    ax::FontAtlas* atlas = ax::FontAtlasCache::getFontAtlasFNT(fnt);
    ASSERT_NE(atlas, nullptr);
    // With no image region given, the key begins with a zero offset, two decimals each, followed
    // by the font path.
    EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().count("0.00 0.00 " + fnt));
    EXPECT_FLOAT_EQ(atlas->getLineHeight(), static_cast<float>(config->getCommonLineHeight()));
    ASSERT_NE(atlas->getTexture(0), nullptr);
    EXPECT_EQ(atlas->getTexture(0)->getPixelsWide(), 256);
    // No region shifts the letters here, so U and V equal the rectangle's origin in pixels and
    // aren't scaled to the texture size.
    for (const auto& entry : config->getFontDefDictionary())
    {
        ax::FontLetterDefinition letter;
        ASSERT_TRUE(atlas->getLetterDefinitionForChar(entry.first, letter));
        EXPECT_EQ(letter.U, entry.second.rect.origin.x);
        EXPECT_EQ(letter.V, entry.second.rect.origin.y);
        EXPECT_EQ(letter.width, entry.second.rect.size.width);
        EXPECT_EQ(letter.offsetX, entry.second.xOffset);
        EXPECT_EQ(letter.offsetY, entry.second.yOffset);
        EXPECT_EQ(letter.xAdvance, entry.second.xAdvance);
        EXPECT_EQ(letter.pageIndex, 0);
        EXPECT_FALSE(letter.rotated);
    }
    // Bitmap atlases render nothing and have no paged form.
    EXPECT_FALSE(atlas->prepareLetterDefinitions(U"AZ"));
    EXPECT_EQ(atlas->getFont()->createFontAtlas(64, 64), nullptr);
    // The font object itself reports 0, while the atlas returns the configuration's line height,
    // as checked above. Layout code has to ask the atlas.
    EXPECT_EQ(atlas->getFont()->getFontLineHeight(), 0);
    EXPECT_EQ(atlas->getFontName(), "");
}

TEST_F(BMFontTest, ImageRegionsPlaceTheLettersAndRotationTurnsThem)
{
    const std::string path = _dir.write("sample.fnt", kSampleFnt);
    ax::FontAtlas* straight = ax::FontAtlasCache::getFontAtlasFNT(path, ax::Rect(10, 20, 100, 50), false);
    ASSERT_NE(straight, nullptr);
    ax::FontLetterDefinition b;
    ASSERT_TRUE(straight->getLetterDefinitionForChar(66, b));
    // Letter 66 sits at (22, 2) on its page, so a region starting at (10, 20) moves it to (32,
    // 22).
    EXPECT_EQ(b.U, 10.0f + 22.0f);
    EXPECT_EQ(b.V, 20.0f + 2.0f);
    // The key ignores the region's size and rotation.
    EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().count("10.00 20.00 " + path));
    // Another size and a rotation still return the first atlas, so the first request for an origin
    // decides the layout that later ones get. The turned case below starts at y 21 to have a key
    // of its own.
    EXPECT_EQ(ax::FontAtlasCache::getFontAtlasFNT(path, ax::Rect(10, 20, 7, 7), true), straight);

    ax::FontAtlas* turned = ax::FontAtlasCache::getFontAtlasFNT(path, ax::Rect(10, 21, 100, 50), true);
    ASSERT_NE(turned, nullptr);
    ASSERT_TRUE(turned->getLetterDefinitionForChar(66, b));
    // A turned region lies on its side, with its height of 50 running along x. The letter's bottom
    // edge, 2 + 24 = 26, is measured back from the far side at 10 + 50 = 60, which gives U = 34.
    // The letter's x becomes the step down: V = 21 + 22 = 43.
    EXPECT_EQ(b.U, 10.0f + 50.0f - (2.0f + 24.0f));
    EXPECT_EQ(b.V, 21.0f + 22.0f);
    EXPECT_TRUE(b.rotated);

    // A sprite frame's region, keyed by the frame's name.
    ax::Texture2D* sheet = _director->getTextureCache()->addImage(_dir.file("sample.png"));
    ASSERT_NE(sheet, nullptr);
    // The frame starts at (4, 6), which moves letter 65 from (1, 2) to (5, 8).
    ax::SpriteFrameCache::getInstance()->addSpriteFrame(
        ax::SpriteFrame::createWithTexture(sheet, ax::Rect(4, 6, 40, 40)), "digits.png");
    ax::FontAtlas* framed = ax::FontAtlasCache::getFontAtlasFNT(path, "digits.png");
    ASSERT_NE(framed, nullptr);
    EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().count("digits.png " + path));
    ASSERT_TRUE(framed->getLetterDefinitionForChar(65, b));
    EXPECT_EQ(b.U, 4.0f + 1.0f);
    EXPECT_EQ(b.V, 6.0f + 2.0f);
    // An unknown frame name gives null, with no fallback to the font's own page image.
    EXPECT_EQ(ax::FontAtlasCache::getFontAtlasFNT(path, "no-such-frame"), nullptr);
    // The frame cache is a singleton, so digits.png could otherwise stay registered for later
    // tests.
    ax::SpriteFrameCache::destroyInstance();
}

// The added line gives the reverse pair a value of its own, so a lookup that ignores order would
// show. The sample still declares kernings count=1, yet both lines are read: the declared count is
// no limit.
TEST_F(BMFontTest, KerningsSitAtTheLetterStartingEachPair)
{
    const std::string path =
        _dir.write("kern.fnt", std::string(kSampleFnt) + "kerning first=66 second=65 amount=3\n");
    ax::FontAtlas* atlas = ax::FontAtlasCache::getFontAtlasFNT(path);
    ASSERT_NE(atlas, nullptr);
    int count = 0;
    std::unique_ptr<int[]> kernings = atlas->getFont()->getHorizontalKernings(U"ABA", count);
    ASSERT_NE(kernings, nullptr);
    ASSERT_EQ(count, 3);
    // Each value belongs to the letter that opens its pair: A before B gives -2, B before A gives
    // 3, and the last A has no follower, so it gets 0.
    EXPECT_EQ(kernings[0], -2);
    EXPECT_EQ(kernings[1], 3);
    EXPECT_EQ(kernings[2], 0);
    // Empty text gives null and not an array of length 0, so a caller must test the pointer before
    // indexing.
    EXPECT_EQ(atlas->getFont()->getHorizontalKernings(U"", count), nullptr);
}

// The .fnt itself is well formed, so the font object is made. The atlas is what fails, for lack of
// its page image, and the failed attempt leaves no entry in the map for a later request to find.
TEST_F(BMFontTest, MissingPageImageGivesNoAtlas)
{
    std::string text = kSampleFnt;
    text.replace(text.find("sample.png"), 10, "absent.png");
    const std::string path = _dir.write("absent.fnt", text);
    EXPECT_NE(ax::FontFNT::create(path), nullptr);
    EXPECT_EQ(ax::FontAtlasCache::getFontAtlasFNT(path), nullptr);
    EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().empty());
}

// A binary .fnt (version 3) from fields given on the command line; every block in full.
const char* const kBinaryWriter = R"(
import struct, sys
out, size = sys.argv[1], int(sys.argv[2])
def block(kind, body): return struct.pack('<BI', kind, len(body)) + body
info = struct.pack('<hBBHBBBBBBBB', size, 0xC0, 0, 100, 1, 1, 2, 3, 4, 1, 1, 0) + b'Sample\0'
common = struct.pack('<HHHHHBBBBB', 40, 30, 64, 64, 1, 0, 0, 0, 0, 0)
pages = b'sample.png\0'
chars = struct.pack('<IHHHHhhhBB', 65, 1, 2, 20, 24, -1, 5, 19, 0, 15) + \
        struct.pack('<IHHHHhhhBB', 66, 22, 2, 18, 24, 1, 5, 20, 0, 15)
kerns = struct.pack('<IIh', 65, 66, -2)
data = b'BMF\3' + block(1, info) + block(2, common) + block(3, pages) + block(4, chars) + block(5, kerns)
open(out, 'wb').write(data)
)";

// The hand-packed file goes through a separate reader first, which confirms its layout before the
// engine is judged on it.
TEST_F(BMFontTest, BinaryFileParsesAsItsReferenceReaderReadsIt)
{
    const std::string path = _dir.file("binary.fnt");
    const CommandResult made = runPython(_dir, kBinaryWriter, shellQuote(path) + " -24");
    ASSERT_EQ(made.status, 0) << made.output;
    const std::string check =
        "const f = require(process.argv[1])(require('fs').readFileSync(process.argv[2]));"
        "console.log(f.info.size, f.common.lineHeight, f.pages[0], f.chars.length, "
        "f.kernings.length, f.info.padding.join(','));";
    const CommandResult parsed =
        runCommand("node -e " + shellQuote(check) + " " + shellQuote(npmModule("parse-bmfont-binary")) + " " +
                   shellQuote(path));
    ASSERT_EQ(parsed.status, 0) << parsed.output;
    EXPECT_EQ(parsed.output, "-24 40 sample.png 2 1 1,2,3,4\n");

    ax::BMFontConfiguration* config = ax::BMFontConfiguration::create(path);
    ASSERT_NE(config, nullptr);
    // The writer stores -24 in 16 bits as 0xFFE8. The reference reader prints it signed, but the
    // engine gives 65536 - 24 = 65512. The offset of -1 below does keep its sign.
    EXPECT_EQ(config->getFontSize(), 65512); // read unsigned
    EXPECT_EQ(config->getCommonLineHeight(), 40);
    EXPECT_EQ(config->getAtlasName(), _dir.file("sample.png"));
    EXPECT_EQ(config->getPadding().top, 1);
    EXPECT_EQ(config->getPadding().right, 2);
    EXPECT_EQ(config->getPadding().bottom, 3);
    EXPECT_EQ(config->getPadding().left, 4);
    EXPECT_EQ(*config->getCharacterSet(), (std::set<unsigned int>{65, 66}));
    const ax::BMFontDef& a = config->getFontDefDictionary().at(65);
    EXPECT_EQ(a.rect, ax::Rect(1, 2, 20, 24));
    EXPECT_EQ(a.xOffset, -1);
    EXPECT_EQ(a.xAdvance, 19);
    EXPECT_EQ(config->getKerningDictionary().at(ax::BMFontConfiguration::kerningKey(65, 66)), -2);
    EXPECT_NE(ax::FontAtlasCache::getFontAtlasFNT(path), nullptr);
}

TEST_F(BMFontTest, DamagedBinaryBlocksGiveNullWithOneWarning)
{
    // Each case rewrites the good file's bytes.
    const char* script = R"(
import struct, sys
good, out, case = open(sys.argv[1], 'rb').read(), sys.argv[2], sys.argv[3]
def block(kind, body, length=None):
    return struct.pack('<BI', kind, len(body) if length is None else length) + body
head = b'BMF\3'
data = {
  'past-end': head + block(2, struct.pack('<HH', 40, 30), 1000),
  'short-info': head + block(1, b'\x20\x00' + b'\x00' * 8),
  'short-common': head + block(2, b'\x28'),
  'unterminated-pages': head + block(3, b'sample.png'),
  'cut-header': good + b'\x04\x10\x00',
  'signature-only': b'BMF',
  'huge-length': head + block(4, b'\x00' * 20, 0xFFFFFFFF),
}[case]
open(out, 'wb').write(data)
)";
    const std::string good = _dir.file("good.fnt");
    ASSERT_EQ(runPython(_dir, kBinaryWriter, shellQuote(good) + " 32").status, 0);
    // A block opens with a kind byte and a 4-byte length. past-end claims 1000 bytes but has 4.
    // cut-header adds 3 bytes to a good file, too few for another 5-byte block header, and that
    // alone fails the whole file. huge-length claims 0xFFFFFFFF bytes: added in 32 bits to the 9
    // bytes before its body, that wraps around to 8, so a simple end check could be fooled.
    for (const char* name : {"past-end", "short-info", "short-common", "unterminated-pages", "cut-header",
                             "signature-only", "huge-length"})
    {
        SCOPED_TRACE(name);
        const std::string path = _dir.file(std::string(name) + ".fnt");
        const CommandResult made =
            runPython(_dir, script, shellQuote(good) + " " + shellQuote(path) + " " + name);
        ASSERT_EQ(made.status, 0) << made.output;
        // A new capture for each case, so the count of one warning belongs to that case alone.
        LogCapture log;
        EXPECT_EQ(ax::BMFontConfiguration::create(path), nullptr);
        EXPECT_EQ(log.lines().size(), 1u) << log.text();
        EXPECT_TRUE(log.contains(path, static_cast<int>(ax::LogLevel::Warn))) << log.text();
    }

    // Chars and kerning blocks take their whole records; a loose tail is ignored.
    const char* tails = R"(
import struct, sys
def block(kind, body): return struct.pack('<BI', kind, len(body)) + body
chars = struct.pack('<IHHHHhhhBB', 65, 1, 2, 3, 4, 0, 0, 5, 0, 15) + b'\x42\x00\x00'
kerns = struct.pack('<IIh', 65, 65, 1) + b'\x01\x02'
open(sys.argv[1], 'wb').write(b'BMF\3' + block(2, struct.pack('<H', 10)) + block(4, chars) + block(5, kerns))
)";
    // A char record takes 20 bytes and a kerning record 10; the blocks hold 23 and 12, so each
    // yields one record. The 3 loose char bytes look like the start of id 66, which must not reach
    // the set. A common block of 2 bytes is enough for the line height, and parsing succeeds with
    // neither an info nor a page block.
    const std::string tail = _dir.file("tail.fnt");
    ASSERT_EQ(runPython(_dir, tails, shellQuote(tail)).status, 0);
    ax::BMFontConfiguration* config = ax::BMFontConfiguration::create(tail);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(*config->getCharacterSet(), (std::set<unsigned int>{65}));
    EXPECT_EQ(config->getKerningDictionary().size(), 1u);
    EXPECT_EQ(config->getCommonLineHeight(), 10);
}

} // namespace
