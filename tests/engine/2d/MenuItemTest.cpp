/*
 * Exercises single menu items directly, without a menu or touches: the tests call selected(),
 * unselected(), activate() and setEnabled() themselves and read back size, scale, colour,
 * visibility and parent. Zooming runs as an action, so those checks step the Director with
 * frames(). Refused calls are recognised by their log text, which is why a capture is set up
 * before the calls and cleared between them.
 */
#include "engine/2d/MenuItem.h"
#include "engine/2d/MenuItemAtlasFont.h"
#include "engine/2d/MenuItemLabel.h"
#include "engine/2d/MenuItemSprite.h"
#include "engine/2d/MenuItemToggle.h"
#include "engine/fonts/LabelAtlas.h"
#include "tests/engine/2d/MenuTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ax::Color3B;
using ax::MenuItem;
using ax::MenuItemLabel;
using ax::MenuItemToggle;
using ax::Rect;
using ax::Size;
using ax::Vec2;
using Journal = std::vector<std::string>;

namespace
{

class MenuItemTest : public vorn::test::MenuSceneTest
{
};

TEST_F(MenuItemTest, RectDescriptionAndDisabledActivation)
{
    int calls = 0;
    MenuItem* item = MenuItem::create([&calls](ax::Object*) { ++calls; });
    item->setPosition(Vec2(100.0f, 50.0f));
    item->setContentSize(Size(40.0f, 20.0f));
    // The position marks the item's centre: 100 - 40 / 2 = 80 and 50 - 20 / 2 = 40 give the lower
    // left corner.
    EXPECT_EQ(item->rect(), Rect(80.0f, 40.0f, 40.0f, 20.0f));
    // The ignore-anchor flag is not consulted.
    item->setIgnoreAnchorPointForPosition(true);
    EXPECT_EQ(item->rect(), Rect(80.0f, 40.0f, 40.0f, 20.0f));
    item->setTag(5);
    EXPECT_EQ(item->getDescription(), "<MenuItem | tag = 5>");

    item->activate();
    item->setEnabled(false);
    item->activate();
    // Only the activation made while enabled counts; the second call runs with the item disabled
    // and must not reach the callback.
    EXPECT_EQ(calls, 1);
}

TEST_F(MenuItemTest, LabelZoomsWhilePressedAndGreysWhileDisabled)
{
    ax::Node* label = ax::Node::create();
    label->setContentSize(Size(30.0f, 10.0f));
    MenuItemLabel* item = MenuItemLabel::create(label);
    scene->addChild(item);
    EXPECT_EQ(item->getContentSize(), Size(30.0f, 10.0f));
    // With its anchor at the lower left, the label covers the item's rectangle from the item's own
    // origin.
    EXPECT_EQ(label->getAnchorPoint(), Vec2(0.0f, 0.0f));
    EXPECT_EQ(item->getDisabledColor(), Color3B(126, 126, 126));

    item->selected();
    // The zoom action is looked up by its tag before any frame has run, so this shows that
    // selected() starts it at once.
    ASSERT_NE(item->getActionByTag(static_cast<int>(0xC0C05002u)), nullptr);
    // Twelve steps of 1/60 s make 0.2 s, by which time the zoom has to have reached its end.
    frames(12);
    EXPECT_FLOAT_EQ(item->getScale(), 1.2f);
    // A second press while zooming back keeps the resting scale of the first one.
    item->unselected();
    // Three frames, 0.05 s, stop the way back somewhere between 1.2 and 1.0. Had the second press
    // taken that scale as its resting one, say 1.1, it would end at 1.32 rather than 1.2.
    frames(3);
    item->selected();
    frames(12);
    EXPECT_FLOAT_EQ(item->getScale(), 1.2f);
    item->unselected();
    frames(12);
    EXPECT_FLOAT_EQ(item->getScale(), 1.0f);

    // Activation snaps back to the resting scale.
    item->selected();
    frames(2);
    item->activate();
    EXPECT_FLOAT_EQ(item->getScale(), 1.0f);
    // The action has to be gone as well, or the next frames would go on zooming an item that has
    // already been reset.
    EXPECT_EQ(item->getActionByTag(static_cast<int>(0xC0C05002u)), nullptr);

    // The colour is set while the item is enabled, because that is the one enabling must bring
    // back after the grey.
    item->setColor(Color3B(10, 20, 30));
    item->setEnabled(false);
    EXPECT_EQ(item->getColor(), Color3B(126, 126, 126));
    EXPECT_EQ(label->getDisplayedColor(), Color3B(126, 126, 126));
    item->selected();
    EXPECT_EQ(item->getActionByTag(static_cast<int>(0xC0C05002u)), nullptr)
        << "a disabled item does not zoom";
    item->setEnabled(true);
    EXPECT_EQ(item->getColor(), Color3B(10, 20, 30));
}

TEST_F(MenuItemTest, LabelSwapsKeepTheLabelAndTextNeedsATextLabel)
{
    vorn::test::LogCapture log;
    ax::Node* label = ax::Node::create();
    MenuItemLabel* item = MenuItemLabel::create(label);
    // Setting the label it shows changes nothing.
    item->setLabel(label);
    EXPECT_EQ(item->getLabel(), label);
    EXPECT_EQ(label->getParent(), item);

    item->setString("7");
    EXPECT_TRUE(log.contains("MenuItemLabel::setString: the item has a label that shows no text"))
        << log.text();
    // Cleared so that the next check can match only a message written by getString() itself.
    log.clear();
    EXPECT_EQ(item->getString(), "");
    EXPECT_TRUE(log.contains("MenuItemLabel::getString")) << log.text();

    log.clear();
    // A null label is accepted at creation. Text calls then report the absent label, with a
    // different message from the one for a label that cannot show text.
    MenuItemLabel* bare = MenuItemLabel::create(nullptr);
    bare->setString("7");
    EXPECT_TRUE(log.contains("MenuItemLabel::setString: the item has no label")) << log.text();

    // A new label replaces the old one as the child.
    ax::Node* next = ax::Node::create();
    next->setContentSize(Size(5.0f, 6.0f));
    item->setLabel(next);
    // A swap has to detach the old label as well as attach the new one, or both would be drawn
    // inside the item.
    EXPECT_EQ(label->getParent(), nullptr);
    EXPECT_EQ(next->getParent(), item);
    EXPECT_EQ(item->getContentSize(), Size(5.0f, 6.0f));
}

TEST_F(MenuItemTest, AtlasFontItemShowsItsTextThroughTheCharacterMap)
{
    vorn::test::TempDir dir;
    const std::string strip = dir.file("digits.png");
    // The strip is 160 x 24, ten cells of 16 x 24 starting at '0', so each digit has a cell. A
    // plain white image will do because only text and sizes are checked.
    ASSERT_EQ(
        vorn::test::runCommand("convert -size 160x24 xc:white PNG32:" + vorn::test::shellQuote(strip)).status,
        0);
    auto* item = ax::MenuItemAtlasFont::create("12", strip, 16, 24, '0');
    ASSERT_NE(item->getLabel(), nullptr);
    EXPECT_EQ(item->getString(), "12");
    // Two characters of 16 make 32; the three set below make 48, which shows that the item is
    // resized with its text.
    EXPECT_EQ(item->getContentSize(), Size(32.0f, 24.0f));
    item->setString("345");
    EXPECT_EQ(item->getContentSize(), Size(48.0f, 24.0f));
    EXPECT_EQ(static_cast<ax::LabelAtlas*>(item->getLabel())->getString(), "345");
}

TEST_F(MenuItemTest, ToggleWrapsAndItsCallbackSeesTheNewIndex)
{
    std::vector<unsigned int> seen;
    ax::Vector<MenuItem*> subs;
    // Three different widths, so that the toggle's size tells which sub item it has taken it from.
    for (float w : {10.0f, 20.0f, 30.0f})
    {
        MenuItem* sub = MenuItem::create();
        sub->setContentSize(Size(w, 8.0f));
        subs.pushBack(sub);
    }
    MenuItemToggle* toggle = MenuItemToggle::createWithCallback(
        [&seen](ax::Object* sender)
        { seen.push_back(static_cast<MenuItemToggle*>(sender)->getSelectedIndex()); },
        subs);
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    EXPECT_EQ(toggle->getSelectedItem(), subs.at(0));
    EXPECT_EQ(toggle->getContentSize(), Size(10.0f, 8.0f));
    // The shown sub item sits at the middle of the toggle: 10 / 2 = 5 and 8 / 2 = 4.
    EXPECT_EQ(subs.at(0)->getPosition(), Vec2(5.0f, 4.0f));

    toggle->setSelectedIndex(2);
    EXPECT_EQ(subs.at(0)->getParent(), nullptr);
    EXPECT_EQ(subs.at(2)->getParent(), toggle);
    // Activation steps to the next index before the callback runs: from 2, the last of three, it
    // wraps to 0.
    toggle->activate();
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    // One entry also proves that setSelectedIndex(2) did not call the callback; otherwise a 2
    // would come first.
    EXPECT_EQ(seen, (std::vector<unsigned int>{0}));
    EXPECT_EQ(toggle->getChildrenCount(), 1u);

    // Highlights go to the shown sub item; enabling goes to all.
    toggle->selected();
    EXPECT_TRUE(subs.at(0)->isSelected());
    toggle->unselected();
    EXPECT_FALSE(subs.at(0)->isSelected());
    toggle->setEnabled(false);
    // Sub item 1 is not a child of the toggle at this point, so the state has to be passed on
    // through the list of sub items, not through the children.
    EXPECT_FALSE(subs.at(1)->isEnabled());
    toggle->activate();
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(MenuItemTest, ToggleWithoutSubItemsOrOutOfRange)
{
    vorn::test::LogCapture log;
    int calls = 0;
    MenuItemToggle* toggle = MenuItemToggle::create();
    // The largest unsigned value marks a toggle with nothing selected.
    EXPECT_EQ(toggle->getSelectedIndex(), 0xFFFFFFFFu);
    EXPECT_EQ(toggle->getSelectedItem(), nullptr);
    toggle->setCallback([&calls](ax::Object*) { ++calls; });
    // With no sub item to highlight or switch to, both calls must cope with a null selection, and
    // the callback still runs.
    toggle->selected();
    toggle->activate();
    EXPECT_EQ(calls, 1);

    toggle->addSubItem(MenuItem::create());
    // Adding a sub item does not select it, and index 4 is beyond the single one held, so the
    // selection stays null after the refusal.
    toggle->setSelectedIndex(4);
    EXPECT_TRUE(log.contains("MenuItemToggle::setSelectedIndex: refused index 4: the toggle holds 1 items"))
        << log.text();
    EXPECT_EQ(toggle->getSelectedItem(), nullptr);
    // The next activation shows the first sub item.
    toggle->activate();
    EXPECT_EQ(toggle->getSelectedIndex(), 0u);
    EXPECT_NE(toggle->getSelectedItem(), nullptr);
}

TEST_F(MenuItemTest, SpriteItemSwapsItsImagesByState)
{
    auto image = [](float w)
    {
        ax::Node* node = ax::Node::create();
        node->setContentSize(Size(w, w));
        return node;
    };
    ax::Node* normal = image(20.0f);
    ax::Node* selected = image(21.0f);
    auto* item = ax::MenuItemSprite::create(normal, selected);
    EXPECT_EQ(item->getContentSize(), Size(20.0f, 20.0f));
    EXPECT_EQ(normal->getAnchorPoint(), Vec2(0.0f, 0.0f));
    EXPECT_TRUE(normal->isVisible());
    // One image is visible at a time; the state of the item decides which.
    EXPECT_FALSE(selected->isVisible());

    item->selected();
    EXPECT_FALSE(normal->isVisible());
    EXPECT_TRUE(selected->isVisible());
    item->unselected();
    EXPECT_TRUE(normal->isVisible());

    // Without a disabled image the normal one stays visible while disabled.
    item->setEnabled(false);
    EXPECT_TRUE(normal->isVisible());
    ax::Node* disabled = image(22.0f);
    // Given while the item is already disabled, the image has to take over at once rather than at
    // the next change of state.
    item->setDisabledImage(disabled);
    EXPECT_FALSE(normal->isVisible());
    EXPECT_TRUE(disabled->isVisible());

    // The normal image given as the selected one changes nothing.
    item->setSelectedImage(normal);
    EXPECT_EQ(item->getSelectedImage(), selected);
    EXPECT_EQ(selected->getParent(), item);
}

} // namespace
