// Letters handed out as sprites: where they sit, what they write into the page quads, and
// how they follow relayouts.

#include "engine/fonts/LabelLetter.h"
#include "engine/2d/Scene.h"
#include "engine/2d/SpriteBatchNode.h"
#include "engine/fonts/FontAtlas.h"
#include "engine/fonts/Label.h"
#include "engine/renderer/TextureAtlas.h"
#include "tests/engine/fonts/LabelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using namespace vorn::test;
using ax::Label;

// Builds labels from the block font, whose 10 by 20 cells make every expected position a round
// number, and drives single letters through the sprites that getLetter returns. The sprite and the
// label share state: moving or hiding a sprite changes the glyph's quad in the page atlas, and a
// new layout moves or drops the sprites. Tests that change text or spacing call updateContent
// before they look at the letters. Drawing tests add the label to _scene, run a frame and read the
// window back.
class LabelLetterTest : public LabelGLFixture
{
};

TEST_F(LabelLetterTest, LetterIsTheCentreOfItsCellAndIsKept)
{
    Label* label = blockLabel("AB C");
    ax::Sprite* first = label->getLetter(0);
    ASSERT_NE(first, nullptr);
    // The first cell spans 0..10 x 0..20 (the label is 20 high, its first line's top at 20).
    EXPECT_EQ(first->getPosition(), ax::Vec2(5, 10));
    EXPECT_EQ(label->getLetter(0), first);
    EXPECT_EQ(first->getParent(), label);

    // Null for a space, past the text, below 0 and while a font change is pending.
    EXPECT_EQ(label->getLetter(2), nullptr);
    // The text has four characters, so 4 is the first index past its end; index 3 is the C after
    // the space.
    EXPECT_EQ(label->getLetter(4), nullptr);
    EXPECT_EQ(label->getLetter(-1), nullptr);
    // Index 1 is the B, an ordinary letter, so the null below can only come from the pending font
    // change.
    label->setSystemFontName("Arial");
    EXPECT_EQ(label->getLetter(1), nullptr);

    // A TrueType letter sits at the centre of its cell as the layout placed it.
    Label* trueType = Label::createWithTTF("AB", kDejaVuSans, 20);
    ASSERT_NE(trueType, nullptr);
    ax::Sprite* a = trueType->getLetter(0);
    ASSERT_NE(a, nullptr);
    ax::FontLetterDefinition def;
    ASSERT_TRUE(trueType->getFontAtlas()->getLetterDefinitionForChar(U'A', def));
    const ax::LetterInfo& info = trueType->getLettersInfo()[0];
    // The layout stores the cell's top left corner with y pointing up, so the centre is half a
    // width to the right and half a height down.
    EXPECT_FLOAT_EQ(a->getPositionX(), info.positionX + def.width * 0.5f);
    EXPECT_FLOAT_EQ(a->getPositionY(), info.positionY - def.height * 0.5f + trueType->getLetterOffsetY());
    EXPECT_EQ(trueType->getLetter(0), a);
}

TEST_F(LabelLetterTest, RemovedLetterIsMadeAgain)
{
    Label* label = blockLabel("AB");
    ax::Sprite* letter = label->getLetter(1);
    ASSERT_NE(letter, nullptr);
    // Holds the removed sprite alive; if it were freed, the new one could get the same address and
    // the pointer comparison would prove nothing.
    letter->retain();
    label->removeChild(letter, true);
    EXPECT_TRUE(label->getLetters().empty());
    ax::Sprite* again = label->getLetter(1);
    EXPECT_NE(again, nullptr);
    EXPECT_NE(again, letter);
    letter->release();
}

TEST_F(LabelLetterTest, HiddenLetterKeepsATransparentQuad)
{
    Label* label = blockLabel("AB");
    ax::Sprite* letter = label->getLetter(0);
    ASSERT_NE(letter, nullptr);
    letter->setVisible(false);
    EXPECT_FALSE(letter->isVisible());
    ax::TextureAtlas* atlas = label->getBatchNodes()[0]->getTextureAtlas();
    // The hidden letter still counts, so B stays at quad 1 and indices do not shift.
    ASSERT_EQ(atlas->getTotalQuads(), 2);
    for (const auto& vertex : atlas->getQuads()[0].vertices)
        EXPECT_EQ(vertex.color.a, 0);
    for (const auto& vertex : atlas->getQuads()[1].vertices)
        EXPECT_EQ(vertex.color.a, 255);
    // The alpha comes back at once, without a layout or a frame in between.
    letter->setVisible(true);
    EXPECT_EQ(atlas->getQuads()[0].vertices[0].color.a, 255);
}

TEST_F(LabelLetterTest, MovingALetterMovesTheDrawnGlyph)
{
    Label* label = blockLabel("AB");
    // With the anchor at the bottom left, A starts on 10..20 x 10..30 and B on 20..30 x 10..30.
    label->setAnchorPoint(ax::Vec2(0, 0));
    label->setPosition(10, 10);
    _scene->addChild(label);
    ax::Sprite* letter = label->getLetter(0);
    ASSERT_NE(letter, nullptr);
    letter->setPosition(letter->getPosition() + ax::Vec2(0, 20));
    frame();
    const std::vector<uint8_t> pixels = windowPixels();
    // Test coordinates count y from the bottom, so it is flipped into a row: in a window 64 high,
    // y 40 is row 23.
    const auto at = [&](int x, int y) { return pixelAt(pixels.data(), kWindowSize, x, kWindowSize - 1 - y); };
    // A moved from 10..20 x 10..30 to 10..20 x 30..50; B stays. Tolerance 2 for Mesa's rounding.
    EXPECT_TRUE(near(at(15, 40), ax::Color4B(255, 0, 0, 255), 2)) << describe(at(15, 40));
    EXPECT_TRUE(near(at(15, 20), ax::Color4B(0, 0, 0, 255), 2)) << describe(at(15, 20));
    EXPECT_TRUE(near(at(25, 20), ax::Color4B(0, 255, 0, 255), 2)) << describe(at(25, 20));

    // Starts from the position already moved, which puts A at 20..30 x 30..50, right above B.
    letter->setPosition(letter->getPosition() + ax::Vec2(10, 0));
    frame();
    const std::vector<uint8_t> moved = windowPixels();
    const auto movedAt = [&](int x, int y)
    { return pixelAt(moved.data(), kWindowSize, x, kWindowSize - 1 - y); };
    EXPECT_TRUE(near(movedAt(25, 40), ax::Color4B(255, 0, 0, 255), 2)) << describe(movedAt(25, 40));
    EXPECT_TRUE(near(movedAt(15, 40), ax::Color4B(0, 0, 0, 255), 2)) << describe(movedAt(15, 40));
}

TEST_F(LabelLetterTest, ShorterTextDropsTheLettersPastIt)
{
    Label* label = blockLabel("ABCDE");
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(label->getLetter(i), nullptr);
    EXPECT_EQ(label->getChildrenCount(), 5u);
    label->setString("AB");
    // setString alone does not lay out; this call trims the letters to the new length.
    label->updateContent();
    EXPECT_EQ(label->getLetters().size(), 2u);
    EXPECT_EQ(label->getChildrenCount(), 2u);
    EXPECT_TRUE(label->getLetters().count(0) && label->getLetters().count(1));
}

TEST_F(LabelLetterTest, ScaledLettersStayPutAcrossRelayouts)
{
    Label* label = blockLabel("AB");
    label->setBMFontSize(40);
    ax::Sprite* letter = label->getLetter(1);
    ASSERT_NE(letter, nullptr);
    ASSERT_FLOAT_EQ(label->getBMFontScale(), 2.0f);
    // The second cell at scale 2 spans 20..40 x 0..40.
    EXPECT_EQ(letter->getPosition(), ax::Vec2(30, 20));
    // Spacing cannot shift a single line, yet it forces a relayout; scaling the already scaled
    // position again would give 60, 40.
    label->setLineSpacing(1);
    label->updateContent();
    EXPECT_EQ(letter->getPosition(), ax::Vec2(30, 20));
}

} // namespace
