// The textures all labels hold together: past the budget the least recently drawn let theirs
// go and make them again when next drawn.

#include "engine/fonts/LabelTextureBudget.h"
#include "engine/2d/Sprite.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/Label.h"
#include "tests/engine/fonts/FontTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{

using namespace vorn::test;

// The window's pixels with a bright red channel.
size_t inkedPixels(const std::vector<uint8_t>& rgba)
{
    size_t lit = 0;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        lit += rgba[i] > 127 ? 1 : 0;
    return lit;
}

class LabelTextureBudgetTest : public FontGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FontGLFixture::SetUp());
        _budget = ax::LabelTextureBudget::getBudget();
        _idle = ax::FontAtlasCache::getIdleLimit();
    }

    void TearDown() override
    {
        ax::LabelTextureBudget::setBudget(_budget);
        ax::FontAtlasCache::setIdleLimit(_idle);
        FontGLFixture::TearDown();
    }

    ax::Label* shown(ax::Label* label)
    {
        EXPECT_NE(label, nullptr);
        label->setPosition(32.0f, 32.0f);
        _scene->addChild(label);
        return label;
    }

    // Shows only the given label for a frame.
    void drawOnly(ax::Label* label)
    {
        for (ax::Node* child : _scene->getChildren())
            if (dynamic_cast<ax::Label*>(child))
                child->setVisible(child == label);
        frame();
    }

    static size_t bytesOf(const ax::Label* label)
    {
        const ax::Texture2D* texture =
            label->getTextSprite() ? label->getTextSprite()->getTexture() : nullptr;
        return texture ? static_cast<size_t>(texture->getPixelsWide()) * texture->getPixelsHigh() * 4 : 0;
    }

    size_t _budget = 0;
    size_t _idle = 0;
};

TEST_F(LabelTextureBudgetTest, TheLeastRecentlyDrawnLetTheirTexturesGoAndMakeThemWhenDrawnAgain)
{
    ax::Label* a = shown(ax::Label::createWithSystemFont("WWW", "DejaVu Sans", 40));
    ax::Label* b = shown(ax::Label::createWithSystemFont("WWW", "DejaVu Sans", 40));
    ax::Label* c = shown(ax::Label::createWithSystemFont("WWW", "DejaVu Sans", 40));
    a->getContentSize();
    const size_t one = bytesOf(a);
    ASSERT_GT(one, 0u);
    const ax::Size size = a->getContentSize();
    ax::LabelTextureBudget::setBudget(2 * one + one / 2);

    drawOnly(a);
    drawOnly(b);
    drawOnly(c);
    // Three did not fit: the one drawn longest ago went, and kept its size.
    EXPECT_EQ(a->getTextSprite(), nullptr);
    EXPECT_NE(b->getTextSprite(), nullptr);
    EXPECT_NE(c->getTextSprite(), nullptr);
    EXPECT_EQ(a->getContentSize(), size);
    EXPECT_LE(ax::LabelTextureBudget::getHeldBytes(), 2 * one + one / 2);

    // Drawn again, it renders its text and the next least recent goes.
    drawOnly(a);
    ASSERT_NE(a->getTextSprite(), nullptr);
    EXPECT_EQ(bytesOf(a), one);
    EXPECT_EQ(b->getTextSprite(), nullptr);
    EXPECT_NE(c->getTextSprite(), nullptr);
    EXPECT_GT(inkedPixels(windowPixels()), 0u);

    // A frame that draws more than the budget draws all; the next starts within it.
    for (ax::Node* child : _scene->getChildren())
        child->setVisible(true);
    frame();
    EXPECT_LE(ax::LabelTextureBudget::getHeldBytes(), 2 * one + one / 2);
    EXPECT_EQ(ax::LabelTextureBudget::getLabelCount(), 2u);

    // A label that goes leaves the table.
    a->removeFromParent();
    b->removeFromParent();
    c->removeFromParent();
    frame();
    EXPECT_EQ(ax::LabelTextureBudget::getLabelCount(), 0u);
    EXPECT_EQ(ax::LabelTextureBudget::getHeldBytes(), 0u);
}

TEST_F(LabelTextureBudgetTest, ATrueTypeLabelGivesBackItsAtlasAndTakesItAgain)
{
    ax::FontAtlasCache::setIdleLimit(0);
    ax::Label* big = shown(ax::Label::createWithTTF("Wg", kDejaVuSans, 90.0f));
    ax::Label* small = shown(ax::Label::createWithTTF("Wg", kDejaVuSans, 91.0f));
    ASSERT_NE(big, nullptr);
    ASSERT_NE(small, nullptr);
    ASSERT_NE(big->getLetter(0), nullptr);
    drawOnly(big);
    drawOnly(small);
    ASSERT_EQ(ax::FontAtlasCache::getAtlasMap().size(), 2u);
    const size_t both = ax::LabelTextureBudget::getHeldBytes();
    ASSERT_GT(both, 0u);
    const ax::Size size = big->getContentSize();

    // Room for one atlas: the label drawn first gives its atlas back, which goes.
    ax::LabelTextureBudget::setBudget(both / 2 + both / 4);
    frame();
    EXPECT_EQ(ax::FontAtlasCache::getAtlasMap().size(), 1u);
    EXPECT_LE(ax::LabelTextureBudget::getHeldBytes(), both / 2 + both / 4);
    EXPECT_EQ(big->getContentSize(), size);

    // A letter asked for while it is off screen takes the atlas again.
    ax::Sprite* asked = big->getLetter(1);
    ASSERT_NE(asked, nullptr);
    EXPECT_NE(asked->getTexture(), nullptr);
    frame();

    // Drawn again, it takes an atlas and its letter a texture; the other label goes.
    drawOnly(big);
    EXPECT_EQ(big->getContentSize(), size);
    ax::Sprite* letter = big->getLetter(0);
    ASSERT_NE(letter, nullptr);
    EXPECT_NE(letter->getTexture(), nullptr);
    EXPECT_GT(inkedPixels(windowPixels()), 0u);
    EXPECT_EQ(ax::FontAtlasCache::getAtlasMap().size(), 1u);
    drawOnly(small);
    EXPECT_GT(inkedPixels(windowPixels()), 0u);
}

} // namespace
