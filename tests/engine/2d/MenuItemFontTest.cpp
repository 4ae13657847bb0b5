/*
 * Checks that a font menu item copies the class-wide font size and name when it is made, and that
 * later changes to one item reach its label without touching the defaults. Those defaults are
 * static state shared between the tests, so the fixture puts them back after each one.
 */
#include "engine/2d/MenuItemFont.h"

#include "engine/fonts/Label.h"
#include "tests/engine/2d/MenuTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using ax::MenuItemFont;

class MenuItemFontTest : public vorn::test::MenuSceneTest
{
protected:
    void TearDown() override
    {
        // The defaults are class-wide: put them back for the next test.
        MenuItemFont::setFontSize(32);
        MenuItemFont::setFontName("Marker Felt");
        MenuSceneTest::TearDown();
    }
};

TEST_F(MenuItemFontTest, ItemsCopyTheClassWideDefaultsWhenMade)
{
    EXPECT_EQ(MenuItemFont::getFontSize(), 32);
    EXPECT_EQ(MenuItemFont::getFontName(), "Marker Felt");
    // Made before the setters run but read after them, so a item that looked the defaults up late
    // would show 20 here instead of 32.
    MenuItemFont* before = MenuItemFont::create("Play");
    MenuItemFont::setFontSize(20);
    MenuItemFont::setFontName("DejaVu Sans");
    MenuItemFont* after = MenuItemFont::create("Quit");

    auto* beforeLabel = dynamic_cast<ax::Label*>(before->getLabel());
    auto* afterLabel = dynamic_cast<ax::Label*>(after->getLabel());
    ASSERT_NE(beforeLabel, nullptr);
    ASSERT_NE(afterLabel, nullptr);
    EXPECT_EQ(before->getFontSizeObj(), 32);
    EXPECT_FLOAT_EQ(beforeLabel->getSystemFontSize(), 32.0f);
    EXPECT_EQ(before->getFontNameObj(), "Marker Felt");
    EXPECT_EQ(after->getFontSizeObj(), 20);
    EXPECT_FLOAT_EQ(afterLabel->getSystemFontSize(), 20.0f);
    EXPECT_EQ(afterLabel->getSystemFontName(), "DejaVu Sans");
    EXPECT_EQ(after->getString(), "Quit");
}

TEST_F(MenuItemFontTest, PerItemChangesReachTheLabelAndTheItemsSize)
{
    MenuItemFont* item = MenuItemFont::create("Options");
    auto* label = dynamic_cast<ax::Label*>(item->getLabel());
    ASSERT_NE(label, nullptr);
    item->setFontSizeObj(48);
    EXPECT_EQ(item->getFontSizeObj(), 48);
    EXPECT_FLOAT_EQ(label->getSystemFontSize(), 48.0f);
    // The item's size has to follow its label whenever the font changes, since the rectangle of a
    // menu item is built from its content size.
    EXPECT_EQ(item->getContentSize(), label->getContentSize());
    item->setFontNameObj("DejaVu Sans Mono");
    EXPECT_EQ(item->getFontNameObj(), "DejaVu Sans Mono");
    EXPECT_EQ(label->getSystemFontName(), "DejaVu Sans Mono");
    EXPECT_EQ(item->getContentSize(), label->getContentSize());
    EXPECT_EQ(MenuItemFont::getFontSize(), 32) << "the class-wide default is untouched";
}

} // namespace
