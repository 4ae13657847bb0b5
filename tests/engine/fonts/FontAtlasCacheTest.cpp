/*
 * Requests atlases from ax::FontAtlasCache and checks which requests share one, which are refused
 * and when an entry leaves the table. A request fills in a TTFConfig, passes it to getFontAtlasTTF
 * and looks the result up in getAtlasMap() by its exact key text: size, outline, path and the two
 * page sizes, or "df" and the face size for a distance field. The table holds one reference of its
 * own to an atlas, so the reference counts checked here are that one plus what a test or label
 * retained. The later tests drop atlases through purges and through the Director's restart and
 * destruction, where event listeners, the autorelease pool and FreeType's shared font bytes also
 * matter. The Director's content scale changes the results, so tests that set it put it back to 1.
 */
#include "engine/fonts/FontAtlasCache.h"
#include "engine/base/EventCustom.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerCustom.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/FontFreeType.h"
#include "engine/fonts/Label.h"
#include "tests/engine/fonts/FontTestSupport.h"
#include "tests/support/LogCapture.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>

namespace
{

using namespace vorn::test;

// ON_DEMAND with no custom glyphs means that a new atlas starts without letters. faceSize is not
// set here, so it keeps the constructor's 32 until a request converts it.
ax::TTFConfig configFor(const std::string& path, float size, int outline = 0, bool distanceField = false)
{
    ax::TTFConfig config(path, size, ax::GlyphSet::ON_DEMAND, nullptr, distanceField, outline);
    return config;
}

// The match is on the whole key text, so a change in the key's format or number formatting fails
// these tests even if sharing still works.
bool hasKey(const std::string& key)
{
    return ax::FontAtlasCache::getAtlasMap().count(key) == 1;
}

class FontAtlasCacheTest : public FontGLFixture
{
};

// Bold, underline and the glyph set are not part of the key, so a request that differs only in
// these gets the existing atlas. The page size is part of it.
TEST_F(FontAtlasCacheTest, SameFileAndSizeShareOneAtlasUnderItsKey)
{
    ax::TTFConfig first = configFor(kDejaVuSans, 24.0f);
    ax::TTFConfig second = configFor(kDejaVuSans, 24.0f);
    second.bold = true;
    second.underline = true;
    second.glyphs = ax::GlyphSet::BASIC_LATIN; // the first request decided the glyph set
    ax::FontAtlas* a = ax::FontAtlasCache::getFontAtlasTTF(&first);
    ax::FontAtlas* b = ax::FontAtlasCache::getFontAtlasTTF(&second);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->getReferenceCount(), 1u); // the table's reference only
    EXPECT_TRUE(hasKey("24 0 " + kDejaVuSans + " -1 -1"));
    EXPECT_EQ(ax::FontAtlasCache::getAtlasMap().size(), 1u);
    // Nothing has asked for a letter yet, and the BASIC_LATIN of the second request did not fill
    // the atlas afterwards.
    EXPECT_TRUE(a->getLetterDefinitions().empty());
    EXPECT_EQ(a->getPageWidth(), 512);

    ax::TTFConfig batched = configFor(kDejaVuSans, 24.0f);
    // An explicit page size replaces the two -1 fields of the key, so the same face at the same
    // size gets a second atlas with larger pages.
    ax::FontAtlas* big = ax::FontAtlasCache::getFontAtlasTTF(&batched, 2048, 2048);
    ASSERT_NE(big, nullptr);
    EXPECT_NE(big, a);
    EXPECT_EQ(big->getPageWidth(), 2048);
    EXPECT_TRUE(hasKey("24 0 " + kDejaVuSans + " 2048 2048"));
}

// The request writes the face size back into the config. Without a distance field 20.7 becomes 20;
// with one, the font size of 50 is ignored and the face size of 32 stays.
TEST_F(FontAtlasCacheTest, FaceSizeIsTheTruncatedFontSizeUnlessTheDistanceFieldIsOn)
{
    ax::TTFConfig plain = configFor(kDejaVuSans, 20.7f);
    ASSERT_NE(ax::FontAtlasCache::getFontAtlasTTF(&plain), nullptr);
    EXPECT_EQ(plain.faceSize, 20);
    EXPECT_TRUE(hasKey("20 0 " + kDejaVuSans + " -1 -1"));

    ax::TTFConfig field = configFor(kDejaVuSans, 50.0f, 3, true);
    ax::FontAtlas* atlas = ax::FontAtlasCache::getFontAtlasTTF(&field);
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(field.faceSize, 32);
    // The outline is dropped with the distance field.
    EXPECT_TRUE(hasKey("df 32 " + kDejaVuSans + " -1 -1"));
    auto* font = static_cast<ax::FontFreeType*>(atlas->getFont());
    EXPECT_TRUE(font->isDistanceFieldEnabled());
    EXPECT_EQ(font->getOutlineSize(), 0.0f);
    EXPECT_EQ(font->getFontSize(), 32);
}

// The second number of the key is the outline, so outlines 1 and 2 of one face at one size do not
// share. An outlined atlas has two-channel pages.
TEST_F(FontAtlasCacheTest, OutlinesMakeAtlasesOfTheirOwn)
{
    ax::TTFConfig one = configFor(kDejaVuSans, 24.0f, 1);
    ax::TTFConfig two = configFor(kDejaVuSans, 24.0f, 2);
    ax::FontAtlas* a = ax::FontAtlasCache::getFontAtlasTTF(&one);
    ax::FontAtlas* b = ax::FontAtlasCache::getFontAtlasTTF(&two);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_TRUE(hasKey("24 1 " + kDejaVuSans + " -1 -1"));
    EXPECT_TRUE(hasKey("24 2 " + kDejaVuSans + " -1 -1"));
    EXPECT_EQ(b->getPixelFormat(), ax::backend::PixelFormat::RG8);
}

// At scale 2 the key holds the scaled size but the outline as configured: 12 becomes 24, while
// outline 1 stays 1 in the key and reaches the font as 2 pixels.
TEST_F(FontAtlasCacheTest, ContentScaleMultipliesThePixelSize)
{
    _director->setContentScaleFactor(2.0f);
    ax::TTFConfig config = configFor(kDejaVuSans, 12.0f, 1);
    ax::FontAtlas* atlas = ax::FontAtlasCache::getFontAtlasTTF(&config);
    ASSERT_NE(atlas, nullptr);
    EXPECT_TRUE(hasKey("24 1 " + kDejaVuSans + " -1 -1"));
    EXPECT_EQ(static_cast<ax::FontFreeType*>(atlas->getFont())->getOutlineSize(), 2.0f);
    _director->setContentScaleFactor(1.0f);
}

// A failed load must leave neither a null entry in the table nor a count on the font data. Either
// could make the second request, with the same config, fail after the file has appeared.
TEST_F(FontAtlasCacheTest, MissingFileLeavesTheTableAndIsTriedAgain)
{
    const std::string path = _dir.file("later.ttf");
    ax::TTFConfig config = configFor(path, 24.0f);
    EXPECT_EQ(ax::FontAtlasCache::getFontAtlasTTF(&config), nullptr);
    EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().empty());
    EXPECT_EQ(ax::FontFreeType::getSharedFontDataUseCount(path), 0);

    std::ifstream source(kDejaVuSans, std::ios::binary);
    _dir.write("later.ttf",
               std::string((std::istreambuf_iterator<char>(source)), std::istreambuf_iterator<char>()));
    EXPECT_NE(ax::FontAtlasCache::getFontAtlasTTF(&config), nullptr);
    EXPECT_EQ(ax::FontAtlasCache::getAtlasMap().size(), 1u);
}

TEST_F(FontAtlasCacheTest, SizesThatCannotBecomeAFaceAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct
    {
        // Without a distance field this is the size that is judged, and faceSize is only checked
        // for being left alone.
        float fontSize;
        // With a distance field this one is judged instead, so those two cases carry a harmless
        // font size of 12.
        int faceSize;
        bool distanceField;
        // The size as the log message prints it, which also shows which of the two sizes was
        // refused.
        const char* shown;
    } cases[] = {{nan, 32, false, "nan"},      {inf, 32, false, "inf"},          {-inf, 32, false, "-inf"},
                 {4097.0f, 32, false, "4097"}, {-4097.5f, 32, false, "-4097.5"}, {1e30f, 32, false, "1e+30"},
                 {12.0f, 5000, true, "5000"},  {12.0f, -4100, true, "-4100"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.shown);
        ax::TTFConfig config = configFor(kDejaVuSans, c.fontSize, 0, c.distanceField);
        config.faceSize = c.faceSize;
        // A new capture for each case keeps the count of one message from adding up over the loop.
        LogCapture log;
        EXPECT_EQ(ax::FontAtlasCache::getFontAtlasTTF(&config), nullptr);
        EXPECT_EQ(config.faceSize, c.faceSize); // refused before any conversion
        EXPECT_EQ(log.count("refused font size"), 1u) << log.text();
        EXPECT_TRUE(log.contains(std::string("size ") + c.shown)) << log.text();
        EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().empty());
    }

    // The largest size kept, and the same limit in pixels under a content scale.
    ax::TTFConfig largest = configFor(kDejaVuSans, 4096.0f);
    EXPECT_NE(ax::FontAtlasCache::getFontAtlasTTF(&largest), nullptr);
    _director->setContentScaleFactor(2.0f);
    // 2049 is within the limit by itself, but at scale 2 it asks for 4098 pixels, above 4096.
    ax::TTFConfig scaled = configFor(kDejaVuSans, 2049.0f);
    EXPECT_EQ(ax::FontAtlasCache::getFontAtlasTTF(&scaled), nullptr);
    _director->setContentScaleFactor(1.0f);
}

// In a child with a capped address space: an outline that got through to the stroker would
// ask for glyph bitmaps of gigabytes.
TEST(FontAtlasCacheOutline, OutlinesAboveSixtyFourPixelsOrNegativeAreRefused)
{
    // The variable name must be the one the child test passes to inCappedChild, and the filter
    // must match the name of its fixture.
    runCappedChild("VORN_FONT_ATLAS_CACHE_CHILD", "FontAtlasCacheChild.*");
}

// A fixture name of its own lets the filter "FontAtlasCacheChild.*" pick the capped test without
// the FontAtlasCacheTest ones.
class FontAtlasCacheChild : public FontGLFixture
{
};

// The limit of 64 applies to pixels after the content scale: outline 33 at scale 2 is 66 and
// refused, 32 at scale 2 is 64 and kept.
TEST_F(FontAtlasCacheChild, OutlineSizes)
{
    // In an ordinary run the test skips itself, before the cap could affect the other tests of the
    // process.
    if (!inCappedChild("VORN_FONT_ATLAS_CACHE_CHILD"))
        GTEST_SKIP() << "runs in the child process of OutlinesAboveSixtyFourPixelsOrNegativeAreRefused";
    // 64u << 20 is 64 MiB.
    ASSERT_TRUE(capAddressSpace(64u << 20));
    const struct
    {
        int outline;
        float scale;
        bool distanceField;
        bool kept;
    } cases[] = {{100000, 1.0f, false, false},
                 {65, 1.0f, false, false},
                 {-1, 1.0f, false, false},
                 {33, 2.0f, false, false},
                 {64, 1.0f, false, true},
                 {32, 2.0f, false, true},
                 // The distance field takes no outline, so none reaches the stroker.
                 {100000, 1.0f, true, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << "outline " << c.outline << " scale " << c.scale
                                          << (c.distanceField ? " distance field" : ""));
        _director->setContentScaleFactor(c.scale);
        ax::TTFConfig config = configFor(kDejaVuSans, 24.0f, c.outline, c.distanceField);
        LogCapture log;
        ax::FontAtlas* atlas = ax::FontAtlasCache::getFontAtlasTTF(&config);
        if (c.kept)
        {
            ASSERT_NE(atlas, nullptr) << log.text();
            // Getting the atlas draws no glyph yet. Preparing a letter is what sends the accepted
            // outline through the stroker under the memory cap.
            ASSERT_TRUE(atlas->prepareLetterDefinitions(U"W"));
            ax::FontLetterDefinition letter;
            EXPECT_TRUE(atlas->getLetterDefinitionForChar(U'W', letter));
            EXPECT_EQ(log.count("refused"), 0u) << log.text();
        }
        else
        {
            EXPECT_EQ(atlas, nullptr);
            EXPECT_EQ(config.faceSize, 32); // refused before any conversion
            EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().empty());
            EXPECT_EQ(log.lines().size(), 1u) << log.text();
            // The message gives the outline as configured, not in scaled pixels: the case of 33 at
            // scale 2 reports 33.
            EXPECT_TRUE(log.contains("FontAtlasCache: refused outline size " + std::to_string(c.outline) +
                                         " of '" + kDejaVuSans + "': 0 to 64 pixels are expected",
                                     static_cast<int>(ax::LogLevel::Warn)))
                << log.text();
        }
        // Empties the table between cases, since a refused case expects to find no atlas at all.
        ax::FontAtlasCache::purgeCachedData();
    }
    _director->setContentScaleFactor(1.0f);
}

// Small and negative sizes are not refused but give a face of one pixel. The key keeps the
// truncated number, so -3 has an entry apart from 0.
TEST_F(FontAtlasCacheTest, SizesBelowOneGiveTheOnePixelFace)
{
    for (float size : {0.0f, 0.4f, -3.0f})
    {
        SCOPED_TRACE(size);
        ax::TTFConfig config = configFor(kDejaVuSans, size);
        ax::FontAtlas* atlas = ax::FontAtlasCache::getFontAtlasTTF(&config);
        ASSERT_NE(atlas, nullptr);
        EXPECT_EQ(static_cast<ax::FontFreeType*>(atlas->getFont())->getFontFace()->size->metrics.y_ppem, 1);
        atlas->prepareLetterDefinitions(U"Ag");
        EXPECT_EQ(atlas->getLetterDefinitions().count(U'A'), 1u);
    }
    // 0 and 0.4 both truncate to face size 0: one atlas.
    EXPECT_EQ(ax::FontAtlasCache::getAtlasMap().size(), 2u);
}

// getFontAtlasTTF hands over no reference, so a user must retain. The count goes from 1 to 2 with
// the retain, back to 1 with the first release, and the second release removes the entry.
TEST_F(FontAtlasCacheTest, ReleaseDropsTheEntryOnlyWithTheLastReference)
{
    EXPECT_FALSE(ax::FontAtlasCache::releaseFontAtlas(nullptr));
    ax::TTFConfig config = configFor(kDejaVuSans, 24.0f);
    ax::FontAtlas* atlas = ax::FontAtlasCache::getFontAtlasTTF(&config);
    ASSERT_NE(atlas, nullptr);
    atlas->retain(); // a label
    EXPECT_TRUE(ax::FontAtlasCache::releaseFontAtlas(atlas));
    EXPECT_EQ(atlas->getReferenceCount(), 1u);
    EXPECT_EQ(ax::FontAtlasCache::getFontAtlasTTF(&config), atlas);

    EXPECT_TRUE(ax::FontAtlasCache::releaseFontAtlas(atlas)); // the table's own, the last one
    EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().empty());
    ax::FontAtlas* again = ax::FontAtlasCache::getFontAtlasTTF(&config);
    // Comparing with the old pointer would prove nothing here, because the new atlas may be placed
    // at the address of the freed one.
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(ax::FontAtlasCache::getAtlasMap().size(), 1u);
}

// One atlas is retained and outlives the purge; the other belongs to the table alone. The retained
// one must come out empty and detached, so that the next request builds a new one.
TEST_F(FontAtlasCacheTest, PurgeEmptiesHeldAtlasesAndAnnouncesIt)
{
    ax::TTFConfig held = configFor(kDejaVuSans, 24.0f);
    ax::TTFConfig loose = configFor(kDejaVuSans, 30.0f);
    ax::FontAtlas* atlas = ax::FontAtlasCache::getFontAtlasTTF(&held);
    ASSERT_NE(ax::FontAtlasCache::getFontAtlasTTF(&loose), nullptr);
    ASSERT_NE(atlas, nullptr);
    atlas->retain();
    // Gives the atlas letters, without which the check for empty definitions after the purge would
    // pass trivially.
    atlas->prepareLetterDefinitions(U"Hello");

    int resets = 0;
    int purges = 0;
    ax::EventDispatcher* dispatcher = _director->getEventDispatcher();
    // The event's user data is the atlas concerned. Adding the comparison counts events of the
    // held atlas only, so those of the other one do not disturb the expected 1.
    auto* onPurge = ax::EventListenerCustom::create(
        ax::FontAtlas::CMD_PURGE_FONTATLAS, [&](ax::EventCustom* e) { purges += e->getUserData() == atlas; });
    auto* onReset = ax::EventListenerCustom::create(
        ax::FontAtlas::CMD_RESET_FONTATLAS, [&](ax::EventCustom* e) { resets += e->getUserData() == atlas; });
    dispatcher->addEventListenerWithFixedPriority(onPurge, 1);
    dispatcher->addEventListenerWithFixedPriority(onReset, 2);

    ax::FontAtlasCache::purgeCachedData();
    // The listeners refer to the local counters, so they must be gone from the dispatcher before
    // the test returns.
    dispatcher->removeEventListener(onPurge);
    dispatcher->removeEventListener(onReset);

    EXPECT_EQ(purges, 1);
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().empty());
    // The table's reference is gone and the test's own remains, which is released at the end.
    EXPECT_EQ(atlas->getReferenceCount(), 1u);
    EXPECT_TRUE(atlas->getLetterDefinitions().empty());
    // A purged atlas still has one page, so a holder can go on using it.
    EXPECT_EQ(atlas->getTextures().size(), 1u);
    ax::FontAtlas* fresh = ax::FontAtlasCache::getFontAtlasTTF(&held);
    EXPECT_NE(fresh, nullptr);
    // The old atlas is still held at this point, so a different address does prove a new object.
    EXPECT_NE(fresh, atlas);
    atlas->release();
}

// A label as the purge sees it: it gives its atlas back on the purge event and asks the
// cache again on the reset event.
struct PurgeListeningLabel
{
    ax::TTFConfig config;
    ax::FontAtlas* atlas = nullptr;
    ax::EventListenerCustom* purge = nullptr;
    ax::EventListenerCustom* reset = nullptr;

    // The font must be loadable, because the atlas is retained without a check. Both listeners
    // capture this, so the object must stay where it is while they are registered.
    explicit PurgeListeningLabel(ax::TTFConfig c) : config(std::move(c))
    {
        atlas = ax::FontAtlasCache::getFontAtlasTTF(&config);
        atlas->retain();
        ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher();
        purge = ax::EventListenerCustom::create(ax::FontAtlas::CMD_PURGE_FONTATLAS,
                                                [this](ax::EventCustom* e)
                                                {
                                                    // The event also comes for atlases of others, which
                                                    // this label must not release.
                                                    if (e->getUserData() == atlas)
                                                    {
                                                        ax::FontAtlasCache::releaseFontAtlas(atlas);
                                                        // Null tells the reset listener that this label has
                                                        // to ask for an atlas again.
                                                        atlas = nullptr;
                                                    }
                                                });
        reset = ax::EventListenerCustom::create(ax::FontAtlas::CMD_RESET_FONTATLAS,
                                                [this](ax::EventCustom*)
                                                {
                                                    // Goes by the label's own state and not by the
                                                    // event's atlas, so with several reset events only
                                                    // the first one makes a request.
                                                    if (!atlas)
                                                    {
                                                        // This runs while purgeCachedData is still at work,
                                                        // so the cache gets a new entry under the key it is
                                                        // just purging.
                                                        atlas = ax::FontAtlasCache::getFontAtlasTTF(&config);
                                                        atlas->retain();
                                                        atlas->prepareLetterDefinitions(U"Again");
                                                    }
                                                });
        dispatcher->addEventListenerWithFixedPriority(purge, 1);
        dispatcher->addEventListenerWithFixedPriority(reset, 1);
    }
    // The listeners go first, so that no event can reach a destroyed label. The atlas is null if a
    // purge took it and no reset followed.
    ~PurgeListeningLabel()
    {
        ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher();
        dispatcher->removeEventListener(purge);
        dispatcher->removeEventListener(reset);
        if (atlas)
            ax::FontAtlasCache::releaseFontAtlas(atlas);
    }
};

// The label drops its atlas and requests the same key from inside the purge. The purge must
// neither throw out the new entry nor leak the old atlas.
TEST_F(FontAtlasCacheTest, PurgeSurvivesLabelsThatReleaseAndRequestDuringIt)
{
    PurgeListeningLabel label(configFor(kDejaVuSans, 24.0f));
    ax::FontAtlas* old = label.atlas;
    ax::Font* oldFont = old->getFont();
    // Drops references still waiting in the autorelease pool, which would make the exact counts
    // below too high.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    oldFont->retain(); // to see the old atlas go: it holds the font's other reference
    ASSERT_EQ(oldFont->getReferenceCount(), 2u);

    ax::FontAtlasCache::purgeCachedData();

    // The atlas asked for during the purge stays cached and shared.
    ASSERT_NE(label.atlas, nullptr);
    EXPECT_NE(label.atlas, old);
    ASSERT_TRUE(hasKey("24 0 " + kDejaVuSans + " -1 -1"));
    EXPECT_EQ(ax::FontAtlasCache::getAtlasMap().at("24 0 " + kDejaVuSans + " -1 -1"), label.atlas);
    // One reference is the table's and one the label's.
    EXPECT_EQ(label.atlas->getReferenceCount(), 2u);
    ax::TTFConfig same = configFor(kDejaVuSans, 24.0f);
    EXPECT_EQ(ax::FontAtlasCache::getFontAtlasTTF(&same), label.atlas);
    ax::FontLetterDefinition letter;
    // The reset listener prepared "Again", so the letter shows that the new atlas was not emptied
    // by the rest of the purge.
    EXPECT_TRUE(label.atlas->getLetterDefinitionForChar(U'A', letter));
    // The old one is gone, with nothing of it left behind.
    EXPECT_EQ(oldFont->getReferenceCount(), 1u);
    oldFont->release();
}

TEST_F(FontAtlasCacheTest, DirectorPurgesTheFontCaches)
{
    ax::TTFConfig config = configFor(kDejaVuSans, 24.0f);
    ASSERT_NE(ax::FontAtlasCache::getFontAtlasTTF(&config), nullptr);
    _director->purgeCachedData();
    EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().empty());

    // The teardown also shuts FreeType down: the shared bytes go though a font still lives.
    ASSERT_NE(ax::FontAtlasCache::getFontAtlasTTF(&config), nullptr);
    // Created directly and not through the cache, so purging atlases alone would not end its use
    // of the font data.
    ax::FontFreeType* loose =
        ax::FontFreeType::create(kDejaVuSansMono, 12, ax::GlyphSet::ON_DEMAND, "", false, 0.0f);
    ASSERT_NE(loose, nullptr);
    // Keeps the font alive when the pool is cleared on the next line.
    loose->retain();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(ax::FontFreeType::getSharedFontDataUseCount(kDejaVuSansMono), 1);
    _director->restart();
    // The restart is carried out by the Director's main loop, so a frame has to run before its
    // effects can be checked.
    frame();
    EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().empty());
    EXPECT_EQ(ax::FontFreeType::getSharedFontDataUseCount(kDejaVuSansMono), 0);
    EXPECT_EQ(ax::FontFreeType::getSharedFontDataUseCount(kDejaVuSans), 0);
    // The font is destroyed here after FreeType was shut down, so its cleanup must cope with that
    // too.
    loose->release();
}

// Without end (destroyInstance alone) the Director takes the font caches with it too: a
// cached atlas would keep pages of the context that goes and a face of FreeType's, and the
// next Director's labels would get it.
TEST_F(FontAtlasCacheTest, ADirectorDestroyedWithoutEndTakesTheFontCachesWithIt)
{
    ax::TTFConfig config = configFor(kDejaVuSans, 24.0f);
    ASSERT_NE(ax::FontAtlasCache::getFontAtlasTTF(&config), nullptr);
    ax::Label* label = ax::Label::createWithTTF("AB", kDejaVuSans, 20);
    ASSERT_NE(label, nullptr);
    _scene->addChild(label);
    frame();
    // The request at size 24 and the label at size 20 have an entry each.
    EXPECT_EQ(ax::FontAtlasCache::getAtlasMap().size(), 2u);
    // The scene and the label in it have to go before the Director does. The null keeps the
    // released scene from being used again, and clearing the pool drops the references that would
    // delay their destruction.
    _scene->release();
    _scene = nullptr;
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ax::Director::destroyInstance();
    EXPECT_TRUE(ax::FontAtlasCache::getAtlasMap().empty());
    EXPECT_EQ(ax::FontFreeType::getSharedFontDataUseCount(kDejaVuSans), 0);
}

} // namespace
