// Label construction, font sources, text, view zoom and the atlas-reset listeners.

#include "engine/2d/Node.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/GLView.h"
#include "engine/base/Log.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/Label.h"
#include "tests/engine/fonts/LabelTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>

namespace
{

using namespace vorn::test;
using ax::Label;
using ax::LabelType;

// Checks a label's state from creation through font changes, layout and atlas events. Most tests
// change a label through its setters, bring it up to date with updateContent or a getter such as
// getContentSize, and then read back sizes, letters or the label type. Failures are checked twice:
// in the return value or the state the label falls back to, and in the log lines a LogCapture
// collects while it is in scope. The font atlas cache and the Director's view are shared by all
// labels, so some tests read or change them directly.
class LabelModelTest : public LabelGLFixture
{
};

TEST_F(LabelModelTest, NewLabelHasTheDefaults)
{
    Label* label = Label::create();
    EXPECT_EQ(label->getLabelType(), LabelType::STRING_TEXTURE);
    EXPECT_EQ(label->getSystemFontName(), "Helvetica");
    EXPECT_FLOAT_EQ(label->getSystemFontSize(), 12.0f);
    EXPECT_EQ(label->getAnchorPoint(), ax::Vec2(0.5f, 0.5f));
    EXPECT_TRUE(label->isWrapEnabled());
    // Without a bitmap font the size reads -1, while the scale stays at a neutral 1.
    EXPECT_FLOAT_EQ(label->getBMFontSize(), -1.0f);
    EXPECT_FLOAT_EQ(label->getBMFontScale(), 1.0f);
    EXPECT_EQ(label->getTextAlignment(), ax::TextHAlignment::LEFT);
    EXPECT_EQ(label->getVerticalAlignment(), ax::TextVAlignment::TOP);
    // This pair is the blend for premultiplied alpha: the source colour is added as it is, and the
    // target is dimmed by the source's alpha.
    EXPECT_EQ(label->getBlendFunc().src, ax::backend::BlendFactor::ONE);
    EXPECT_EQ(label->getBlendFunc().dst, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA);

    label->setTag(7);
    label->setString("Hi");
    EXPECT_EQ(label->getDescription(), "<Label | Tag = 7, Label = >Hi");
}

TEST_F(LabelModelTest, SetStringMarksDirtyOnlyForNewTextAndReplacesIllFormedSequences)
{
    Label* label = blockLabel("AB");
    // Lays the label out first, so that the flag starts clean and the next check shows the effect
    // of setString alone.
    label->updateContent();
    ASSERT_FALSE(label->isContentDirty());
    label->setString("AB");
    EXPECT_FALSE(label->isContentDirty());

    label->setString("ABC");
    EXPECT_TRUE(label->isContentDirty());
    label->updateContent();
    EXPECT_EQ(label->getStringLength(), 3);

    // Ill-formed UTF-8 is stored as given; what is laid out is its valid text with U+FFFD for
    // the bad sequence, never the text before it.
    vorn::test::LogCapture log;
    // The byte C3 opens a two-byte sequence that never gets its second byte, so the layout holds
    // two characters: A and the replacement.
    label->setString("A\xC3");
    EXPECT_EQ(label->getString(), "A\xC3");
    label->updateContent();
    EXPECT_EQ(label->getStringLength(), 2);
    EXPECT_EQ(label->getLettersInfo()[0].utf32Char, U'A');
    EXPECT_EQ(label->getLettersInfo()[1].utf32Char, U'\uFFFD');
    // One report for one bad string: the layout that follows must not log it again.
    EXPECT_EQ(log.count("Label::setString"), 1u) << log.text();
}

TEST_F(LabelModelTest, FontSourcesFailAsSpecified)
{
    EXPECT_EQ(Label::createWithBMFont(_dir.file("missing.fnt"), "A"), nullptr);
    EXPECT_EQ(Label::createWithTTF(ax::TTFConfig(_dir.file("missing.ttf")), "A"), nullptr);
    EXPECT_EQ(Label::createWithTTF("A", _dir.file("missing.ttf"), 12), nullptr);

    // A file that exists but is no font gives the blank label of the text form.
    const std::string notFont = _dir.write("not-a-font.ttf", "plain text");
    Label* blank = Label::createWithTTF("A", notFont, 12);
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->getLabelType(), LabelType::STRING_TEXTURE);
    // The "A" passed in is not kept, so a caller cannot tell success by a non-null label alone.
    EXPECT_EQ(blank->getString(), "");

    // A failed source resets the label and removes every child, also the caller's.
    Label* label = blockLabel("A");
    label->addChild(ax::Node::create());
    EXPECT_FALSE(label->setCharMap(_dir.file("missing.png"), 10, 20, 32));
    EXPECT_EQ(label->getChildrenCount(), 0u);
    EXPECT_EQ(label->getLabelType(), LabelType::STRING_TEXTURE);
    EXPECT_EQ(label->getFontAtlas(), nullptr);
}

TEST_F(LabelModelTest, MissingFontFilesAreNamedInOneLine)
{
    // A bitmap font whose page image is gone.
    writeBlockFont(_dir, "pageless");
    // writeBlockFont made both files; deleting only the image leaves a readable .fnt that names a
    // missing page.
    std::filesystem::remove(_dir.file("pageless.png"));
    const std::string missingFnt = _dir.file("missing.fnt");
    const std::string missingPng = _dir.file("missing.png");
    const std::string missingPlist = _dir.file("missing.plist");
    const struct
    {
        const char* what;
        // Deferred, so that the label is created inside the loop while that case's LogCapture is
        // listening.
        std::function<Label*()> create;
        std::string line;
    } cases[] = {
        {"font file", [&] { return Label::createWithBMFont(missingFnt, "A"); },
         "BMFontConfiguration: can't find the font file \"" + missingFnt + "\""},
        // A name that no search path resolves.
        {"font name", [] { return Label::createWithBMFont("nowhere/missing.fnt", "A"); },
         "BMFontConfiguration: can't find the font file \"nowhere/missing.fnt\""},
        {"page image", [&] { return Label::createWithBMFont(_dir.file("pageless.fnt"), "A"); },
         "TextureCache: can't find the image \"" + _dir.file("pageless.png") + "\""},
        {"char-map image", [&] { return Label::createWithCharMap(missingPng, 10, 20, 32); },
         "TextureCache: can't find the image \"" + missingPng + "\""},
        {"char-map name", [] { return Label::createWithCharMap("nowhere/missing.png", 10, 20, 32); },
         "TextureCache: can't find the image \"nowhere/missing.png\""},
        {"char-map list", [&] { return Label::createWithCharMap(missingPlist); },
         "FontCharMap: can't find the property list \"" + missingPlist + "\""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LogCapture log;
        EXPECT_EQ(c.create(), nullptr);
        // The failure passes through several layers, but only the one that misses the file may
        // report it.
        EXPECT_EQ(log.lines().size(), 1u) << log.text();
        EXPECT_TRUE(log.contains(c.line, static_cast<int>(ax::LogLevel::Warn))) << log.text();
    }
}

TEST_F(LabelModelTest, BitmapFontSizeComesFromTheFileOrTheArgument)
{
    Label* label = blockLabel("A");
    EXPECT_FLOAT_EQ(label->getBMFontSize(), 20.0f);
    // A size that is not above 0 falls back to the size=20 written in the .fnt.
    EXPECT_TRUE(label->setBMFontFilePath(_fnt, -3.0f));
    EXPECT_FLOAT_EQ(label->getBMFontSize(), 20.0f);
    label->setBMFontSize(40.0f);
    label->updateContent();
    // 40 over the file's 20 gives scale 2, which turns the single 10 x 20 cell into 20 x 40.
    EXPECT_FLOAT_EQ(label->getBMFontScale(), 2.0f);
    EXPECT_EQ(label->getContentSize(), ax::Size(20, 40));
}

TEST_F(LabelModelTest, ViewZoomScalesSizesInAndOut)
{
    ax::GLView* view = ax::Director::getInstance()->getGLView();
    // The window is 64 high: a design height of 64 / 1.5 gives a real-size zoom of 1.5.
    view->setDesignResolutionSize(64.0f / 1.5f, 64.0f / 1.5f, ax::ResolutionPolicy::FIXED_HEIGHT);
    ASSERT_FLOAT_EQ(view->getRealSizeZoom(), 1.5f);
    Label* zoomed = Label::create();
    // The setters multiply by the zoom on the way in, so the getters return the zoomed values: 12
    // * 1.5 = 18, and for the line width 100 * 1.5 = 150.
    zoomed->setSystemFontSize(12);
    EXPECT_FLOAT_EQ(zoomed->getSystemFontSize(), 18.0f);
    zoomed->setMaxLineWidth(100);
    EXPECT_FLOAT_EQ(zoomed->getMaxLineWidth(), 150.0f);

    // A design height of 32 in the 64 high window enlarges everything twice, and the size zoom is
    // the inverse, 0.5.
    view->setDesignResolutionSize(32.0f, 32.0f, ax::ResolutionPolicy::FIXED_HEIGHT);
    ASSERT_FLOAT_EQ(view->getScaleSizeZoom(), 0.5f);
    Label* label = blockLabel("AAAAAAAAAA");
    label->setScale(3.0f);
    // Ten cells with advance 10 make 100, halved by the zoom to 50; the node's scale of 3 does not
    // enter the content size.
    EXPECT_FLOAT_EQ(label->getContentSize().width, 50.0f);
    // The zoom does enter the label's transform: 3 * 0.5 = 1.5 on the x axis.
    EXPECT_FLOAT_EQ(label->getNodeToParentTransform().m[0], 1.5f);
    // Other nodes keep their scale.
    ax::Node* node = ax::Node::create();
    node->setScale(3.0f);
    EXPECT_FLOAT_EQ(node->getNodeToParentTransform().m[0], 3.0f);
}

TEST_F(LabelModelTest, SystemFontSizesSaturateIntoTheDefinition)
{
    struct Case
    {
        float size;
        int expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Converting NaN or a float outside the int range is undefined in C++, so these results have
    // to be chosen before the cast: NaN becomes 0 and the rest stop at the int limits. An ordinary
    // size is cut, not rounded: 12.7 gives 12.
    for (const Case& c : {Case{12.7f, 12}, Case{nan, 0}, Case{1e30f, INT_MAX}, Case{-1e30f, INT_MIN},
                          Case{std::numeric_limits<float>::infinity(), INT_MAX}})
    {
        SCOPED_TRACE(c.size);
        Label* label = Label::create();
        label->setSystemFontSize(c.size);
        EXPECT_EQ(label->getFontDefinition().fontSize, c.expected);
    }
}

TEST_F(LabelModelTest, SystemFontLabelsDrawOneTextSpriteAndLogTheStroke)
{
    LogCapture log;
    Label* label = Label::createWithSystemFont("Hi", "Helvetica", 12);
    label->enableOutline(ax::Color4B(255, 0, 0, 255), 2);
    label->updateContent();
    EXPECT_TRUE(log.contains("Stroke Currently only supported on iOS and Android!",
                             static_cast<int>(ax::LogLevel::Error)));
    EXPECT_NE(label->getTextSprite(), nullptr);
    // The whole text is one sprite, so there are no single letters to hand out.
    EXPECT_EQ(label->getLetter(0), nullptr);
    // The texture has no stroke to change: another outline keeps the drawn text.
    const uint32_t drawn = label->getTextSprite()->getObjectId();
    label->enableOutline(ax::Color4B(0, 0, 255, 255), 3);
    // Called for its side effect: it brings pending content up to date, so a redraw caused by the
    // outline would show here.
    label->getContentSize();
    ASSERT_NE(label->getTextSprite(), nullptr);
    EXPECT_EQ(label->getTextSprite()->getObjectId(), drawn);

    label->setAdditionalKerning(3);
    EXPECT_TRUE(log.contains("Label::setAdditionalKerning not supported on LabelType::STRING_TEXTURE",
                             static_cast<int>(ax::LogLevel::Warn)));
    EXPECT_FLOAT_EQ(label->getAdditionalKerning(), 0.0f);
}

TEST_F(LabelModelTest, ShrinkEndsAtTheFirstSizeThatFits)
{
    // The line height at 20 decides where the search stops: it lays out scaled copies.
    ax::TTFConfig probe(kDejaVuSans, 20);
    ax::FontAtlas* atlas20 = ax::FontAtlasCache::getFontAtlasTTF(&probe);
    ASSERT_NE(atlas20, nullptr);
    const float lh20 = atlas20->getLineHeight();
    // The real line height at 17 need not be exactly 17/20 of the one at 20, so it is measured
    // from its own atlas.
    ax::TTFConfig probe17(kDejaVuSans, 17);
    ax::FontAtlas* atlas17 = ax::FontAtlasCache::getFontAtlasTTF(&probe17);
    ASSERT_NE(atlas17, nullptr);
    const float lh17 = atlas17->getLineHeight();
    // Two lines must fit at 17 both as a scaled copy of size 20 (17 / 20 = 0.85) and with the real
    // atlas of 17; the 0.01 absorbs float rounding.
    const float height = std::max(2.0f * lh20 * 0.85f, 2.0f * lh17) + 0.01f;
    // Guards the setup: 18 / 20 = 0.9 must still be too tall, or the search would stop at 18 and
    // the check for 17 would mean nothing.
    ASSERT_LT(height, 2.0f * lh20 * 0.9f);

    Label* label = Label::createWithTTF("Hello\nWorld", kDejaVuSans, 20);
    ASSERT_NE(label, nullptr);
    label->setDimensions(300, height);
    label->setOverflow(Label::Overflow::SHRINK);
    label->updateContent();
    // A shrinking layout can leave the label dirty after it changes the font size; a second pass
    // then settles it.
    if (label->isContentDirty())
        label->updateContent();
    EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, 17.0f);
    // The size asked for is kept apart from the size the search found.
    EXPECT_FLOAT_EQ(label->getBaseFontSize(), 20.0f);
    // The label holds the atlas of size 17 only; the one of size 20 is the cache's alone.
    const auto& table = ax::FontAtlasCache::getAtlasMap();
    ASSERT_EQ(table.count("17 0 " + kDejaVuSans + " -1 -1"), 1u);
    EXPECT_EQ(table.at("17 0 " + kDejaVuSans + " -1 -1"), label->getFontAtlas());
    // One reference is the cache's and one the label's; a third would mean that the search kept
    // one it no longer needs.
    EXPECT_EQ(label->getFontAtlas()->getReferenceCount(), 2u);
    EXPECT_EQ(atlas20->getReferenceCount(), 1u);

    // A text that never fits stops the search at size 1, never at 0.
    label->setString("Hello\nWorld\nAgain\nAnd\nAgain");
    // A height of 1 is too small for five lines at any size the search tries, which drives it to
    // its lower end.
    label->setDimensions(300, 1);
    label->updateContent();
    if (label->isContentDirty())
        label->updateContent();
    EXPECT_FLOAT_EQ(label->getTTFConfig().fontSize, 1.0f);
    EXPECT_NE(label->getFontAtlas(), nullptr);
}

TEST_F(LabelModelTest, CjkCharactersBreakOnePerToken)
{
    // Three characters of three UTF-8 bytes each, with no space between them where a line could
    // break.
    Label* label = Label::createWithTTF("\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96", kWqyMicroHei, 20);
    ASSERT_NE(label, nullptr);
    label->updateContent();
    // The first character starts the line, so the second one's x serves as the width of one
    // character.
    const float one = label->getLettersInfo()[1].positionX;
    ASSERT_GT(one, 0.0f);
    // Room for one and a half characters: each of them goes on a line of its own.
    label->setMaxLineWidth(one * 1.5f);
    label->updateContent();
    EXPECT_EQ(label->getStringNumLines(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(label->getLettersInfo()[static_cast<size_t>(i)].lineIndex, i);
}

TEST_F(LabelModelTest, AtlasEventsActOnlyForTheLabelsOwnTrueTypeAtlas)
{
    Label* bitmap = blockLabel("AB");
    Label* label = Label::createWithTTF("AB", kDejaVuSans, 20);
    ASSERT_NE(label, nullptr);
    // Both labels are laid out before any event, so that a dirty flag or a missing batch node
    // later can only come from the events.
    label->updateContent();
    bitmap->updateContent();
    ax::FontAtlas* atlas = label->getFontAtlas();
    ax::EventDispatcher* dispatcher = ax::Director::getInstance()->getEventDispatcher();

    // Events naming another atlas, or a bitmap label's own, change nothing.
    dispatcher->dispatchCustomEvent(ax::FontAtlas::CMD_PURGE_FONTATLAS, bitmap->getFontAtlas());
    dispatcher->dispatchCustomEvent(ax::FontAtlas::CMD_RESET_FONTATLAS, bitmap->getFontAtlas());
    EXPECT_EQ(label->getFontAtlas(), atlas);
    EXPECT_EQ(label->getBatchNodes().size(), 1u);
    EXPECT_EQ(bitmap->getBatchNodes().size(), 1u);
    EXPECT_FALSE(bitmap->isContentDirty());

    // The cache's purge rebuilds the pages: the label drops them and asks for its letters again.
    ax::Sprite* letter = label->getLetter(0);
    ASSERT_NE(letter, nullptr);
    ax::FontAtlasCache::purgeCachedData();
    ASSERT_NE(label->getFontAtlas(), nullptr);
    // The sprite taken before the purge is kept and handed out again. The call also lays the label
    // out, which is why the clean flag is checked after it.
    EXPECT_EQ(label->getLetter(0), letter);
    EXPECT_FALSE(label->isContentDirty());
    EXPECT_EQ(label->getBatchNodes().size(), 1u);
    // An index of 0 or more shows that the letter has a quad in the rebuilt page.
    EXPECT_GE(label->getLettersInfo()[0].atlasIndex, 0);
}

TEST_F(LabelModelTest, CharMapLabelsLayOutCellsAndRefuseShrink)
{
    // The page holds its 10 x 20 blocks in one row from A on, so with 'A' as the first character
    // each letter maps to its own block.
    Label* label = Label::createWithCharMap(_dir.file("blocks.png"), 10, 20, 'A');
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getLabelType(), LabelType::CHARMAP);
    label->setString("ABC");
    EXPECT_EQ(label->getContentSize(), ax::Size(30, 20));
    label->setOverflow(Label::Overflow::SHRINK);
    // The refused mode leaves the earlier one in place.
    EXPECT_EQ(label->getOverflow(), Label::Overflow::NONE);
    label->setTextColor(ax::Color4B(10, 20, 30, 255));
    EXPECT_EQ(label->getColor(), ax::Color3B(10, 20, 30));
    // A character map has no font size of its own; the cell height of 20 stands for it.
    EXPECT_FLOAT_EQ(label->getRenderingFontSize(), 20.0f);
    EXPECT_EQ(Label::createWithCharMap(_dir.file("missing.png"), 10, 20, 'A'), nullptr);
}

TEST_F(LabelModelTest, UnusableFontSizesAreRefused)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float size : {nan, 1e30f, -1e30f, std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE(size);
        LogCapture log;
        // Each size gets a fresh, working label, because a refusal resets the label and would hide
        // what the next size does.
        Label* label = Label::createWithTTF("AB", kDejaVuSans, 20);
        ASSERT_NE(label, nullptr);
        EXPECT_FALSE(label->setTTFConfig(ax::TTFConfig(kDejaVuSans, size)));
        EXPECT_TRUE(log.contains("FontAtlasCache: refused font size"));
        EXPECT_EQ(label->getLabelType(), LabelType::STRING_TEXTURE);
        EXPECT_EQ(label->getFontAtlas(), nullptr);
    }
    // A bitmap label ignores a size that is not above 0.
    Label* bitmap = blockLabel("AB");
    // Every comparison with NaN is false, so a test for "0 or below" would let it through; only a
    // test for "above 0" turns it away.
    bitmap->setBMFontSize(nan);
    bitmap->setBMFontSize(-4);
    EXPECT_FLOAT_EQ(bitmap->getBMFontSize(), 20.0f);
    // Two unscaled cells of 10 x 20: neither rejected size left a trace in the layout.
    EXPECT_EQ(bitmap->getContentSize(), ax::Size(20, 20));
}

} // namespace
