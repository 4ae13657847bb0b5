/*
 * Drives check boxes and radio buttons with simulated taps and compares the order of their
 * callbacks with a written journal. Every button placed by the fixture writes its touch, click and
 * selection callbacks there, and tests with a listening group add the group's own entries.
 * Selection through a group is covered for taps, direct calls, refused arguments and removals. The
 * remaining tests check the pressed and disabled looks, what clones carry over, and that buttons
 * let go of a group once it is destroyed.
 */
#include "engine/2d/Sprite.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/ui/CheckBox.h"
#include "engine/ui/RadioButton.h"
#include "engine/ui/RadioButtonGroup.h"
#include "tests/engine/ui/SimpleWidgetTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using ax::Size;
using ax::Vec2;
using ax::ui::CheckBox;
using ax::ui::RadioButton;
using ax::ui::RadioButtonGroup;

namespace
{

// Holds the two pictures and the helpers that turn widget callbacks into journal entries such as
// "box touch 0", "box click" or "box select 1".
class CheckButtonTest : public vorn::test::SimpleWidgetTest
{
protected:
    // A touchable button of the rose picture, its lower left at (x, 100).
    template <class B>
    B* placed(B* button, float x, const std::string& name)
    {
        // With the anchor at zero the position is the lower left corner. A 70 x 46 button at x =
        // 10 then covers 10 to 80 and 100 to 146, which is why a tap at (20, 110) hits it.
        button->setAnchorPoint(Vec2(0, 0));
        button->setPosition(Vec2(x, 100));
        button->setName(name);
        scene->addChild(button);
        button->addTouchEventListener([this, name](ax::Object*, ax::ui::Widget::TouchEventType type)
                                      { journal.push_back(name + " touch " + std::to_string(int(type))); });
        button->addClickEventListener([this, name](ax::Object*) { journal.push_back(name + " click"); });
        // The lambda takes generic parameters because check boxes and radio buttons pass different
        // sender and event types. In the entries 0 means selected and 1 means unselected. The name
        // is captured by value, so renaming the widget later does not change what is written.
        button->addEventListener([this, name](auto*, auto type)
                                 { journal.push_back(name + " select " + std::to_string(int(type))); });
        return button;
    }

    RadioButton* radio(float x, const std::string& name)
    {
        return placed(RadioButton::create(rose, cross), x, name);
    }

    void SetUp() override
    {
        // A fatal failure in the base set-up returns only from that function; the wrapper makes
        // this one stop as well, before the pictures are made.
        ASSERT_NO_FATAL_FAILURE(SimpleWidgetTest::SetUp());
        rose = picture("rose:", "rose.png");
        cross = picture("pattern:checkerboard", "cross.png", "20x20");
    }

    std::string rose;
    std::string cross;
};

TEST_F(CheckButtonTest, CheckBoxFlipsAfterTouchAndClickCallbacks)
{
    CheckBox* box = placed(CheckBox::create(rose, cross), 10, "box");
    EXPECT_EQ(box->getDescription(), "CheckBox");
    EXPECT_FALSE(box->isSelected());
    EXPECT_FALSE(box->getRendererFrontCross()->isVisible());

    box->setSelected(true);
    box->setSelected(false);
    EXPECT_TRUE(journal.empty()) << "setSelected sends nothing";

    tap(20, 110);
    // The order is the contract: touch began (0), touch ended (2), click, and the selection event
    // last. A click handler therefore runs before the selection callback.
    EXPECT_EQ(journal, (std::vector<std::string>{"box touch 0", "box touch 2", "box click", "box select 0"}));
    EXPECT_TRUE(box->isSelected());
    EXPECT_TRUE(box->getRendererFrontCross()->isVisible());
    journal.clear();
    tap(20, 110);
    EXPECT_EQ(journal.back(), "box select 1");
    EXPECT_FALSE(box->isSelected());

    // A touch that ends elsewhere flips nothing.
    journal.clear();
    // Pressing inside and letting go at (400, 300) yields began, moved and cancelled (3) instead
    // of ended (2), so neither a click nor a selection follows.
    begin(20, 110);
    move(400, 300);
    end(400, 300);
    EXPECT_EQ(journal, (std::vector<std::string>{"box touch 0", "box touch 1", "box touch 3"}));
    EXPECT_FALSE(box->isSelected());
}

TEST_F(CheckButtonTest, PressAndDisabledLooksOfTheBox)
{
    CheckBox* box = placed(CheckBox::create(rose, cross), 10, "box");
    // One frame runs before the press. The zoom multiplies the scale the parts were fitted with,
    // here 1.0, which gives the 1.1 expected below.
    frame();
    ax::Sprite* back = box->getRendererBackground();
    box->setHighlighted(true);
    EXPECT_FLOAT_EQ(back->getScaleX(), 1.1f) << "no pressed box: zoom on the fitted scale";
    EXPECT_FLOAT_EQ(box->getRendererFrontCross()->getScaleY(), 1.1f);
    box->setHighlighted(false);
    EXPECT_FLOAT_EQ(back->getScaleX(), 1.0f);

    box->setEnabled(false);
    // Checked fatally because the next line reads through it. The grey look is a different shader
    // program on the same sprite, so the program type is what reveals it.
    ASSERT_NE(back->getProgramState(), nullptr);
    EXPECT_EQ(back->getProgramState()->getProgram()->getProgramType(), ax::backend::ProgramType::GRAY_LUMA);

    // The pictures are background, pressed background, cross, disabled background and disabled
    // cross. With a disabled background at hand the normal one is hidden and keeps its ordinary
    // program.
    CheckBox* full = placed(CheckBox::create(rose, rose, cross, rose, cross), 200, "full");
    full->setEnabled(false);
    EXPECT_FALSE(full->getRendererBackground()->isVisible());
    EXPECT_TRUE(full->getRendererBackgroundDisabled()->isVisible());
    EXPECT_EQ(full->getRendererBackground()->getProgramState()->getProgram()->getProgramType(),
              ax::backend::ProgramType::POSITION_TEXTURE_COLOR);
}

TEST_F(CheckButtonTest, TapOnBWithASelectedSendsBThenAThenTheGroup)
{
    RadioButtonGroup* group = RadioButtonGroup::create();
    scene->addChild(group);
    // The group's entries hold the button's name, its index in the group and the event type, for
    // example "group B 1 0".
    group->addEventListener(
        [this](RadioButton* button, int index, RadioButtonGroup::EventType type)
        {
            journal.push_back("group " + button->getName() + " " + std::to_string(index) + " " +
                              std::to_string(int(type)));
        });
    RadioButton* a = radio(10, "A");
    RadioButton* b = radio(200, "B");
    group->addRadioButton(a);
    group->addRadioButton(b);
    EXPECT_TRUE(a->isSelected()) << "the first member is selected without events";
    EXPECT_TRUE(journal.empty());

    tap(210, 110);
    // The tapped button reports its own selection first, then the old one reports losing it, and
    // the group speaks last. By the time the group callback runs, both buttons have already sent
    // their events.
    EXPECT_EQ(journal, (std::vector<std::string>{"B touch 0", "B touch 2", "B click", "B select 0",
                                                 "A select 1", "group B 1 0"}));
    EXPECT_EQ(group->getSelectedButtonIndex(), 1);

    // A tap on the selected button sends no selection event.
    journal.clear();
    // Unlike a check box, a selected radio button is not switched off by a second tap; touch and
    // click still arrive.
    tap(210, 110);
    EXPECT_EQ(journal, (std::vector<std::string>{"B touch 0", "B touch 2", "B click"}));
    EXPECT_TRUE(b->isSelected());

    // The already selected button: only the group callback.
    journal.clear();
    group->setSelectedButton(b);
    EXPECT_EQ(journal, (std::vector<std::string>{"group B 1 0"}));
}

// This group has no listener, so the journal can show just the buttons' own events here.
TEST_F(CheckButtonTest, GroupSelectionRulesAndRefusals)
{
    vorn::test::LogCapture log;
    RadioButtonGroup* group = RadioButtonGroup::create();
    scene->addChild(group);
    RadioButton* a = radio(10, "A");
    RadioButton* b = radio(100, "B");
    RadioButton* c = radio(200, "C");
    RadioButton* stranger = radio(300, "S");
    group->addRadioButton(a);
    group->addRadioButton(b);
    group->addRadioButton(c);
    // A null button is ignored: the count stays at 3.
    group->addRadioButton(nullptr);
    EXPECT_EQ(group->getNumberOfRadioButtons(), 3);
    EXPECT_EQ(a->getGroup(), group);

    struct Case
    {
        int index;
        bool found;
    };
    // Both ends of the range and the first index beyond each are tried. Inside the loop the name c
    // means the row and hides the radio button of that name.
    for (const Case& c : {Case{0, true}, Case{2, true}, Case{3, false}, Case{-1, false}})
    {
        log.clear();
        EXPECT_EQ(group->getRadioButtonByIndex(c.index) != nullptr, c.found) << c.index;
        // The log line has to appear exactly when the lookup fails, and it names the requested
        // index, so clearing the log before each pass matters.
        EXPECT_EQ(log.contains("Out of array index! length=3, requestedIndex=" + std::to_string(c.index)),
                  !c.found);
    }

    // Indices and strangers outside the group change nothing.
    journal.clear();
    log.clear();
    group->setSelectedButton(5);
    group->setSelectedButtonWithoutEvent(-2);
    // One line for index 5 and one for -2: both setters check the range, the silent one included.
    EXPECT_EQ(log.count("Out of array index! length=3"), 2u);
    group->setSelectedButtonWithoutEvent(stranger);
    group->removeRadioButton(stranger);
    EXPECT_EQ(log.count("The radio button does not belong to this group!"), 2u);
    // The first member is still selected, as it was when it was added, so the four refused calls
    // left the selection alone.
    EXPECT_EQ(group->getSelectedButtonIndex(), 0);
    EXPECT_TRUE(journal.empty());

    // Removing the selected member: its unselected event, then the new first is selected silently.
    group->removeRadioButton(a);
    EXPECT_EQ(journal, (std::vector<std::string>{"A select 1"}));
    EXPECT_EQ(a->getGroup(), nullptr);
    // B has moved up to index 0 after the removal and is selected without an event of its own.
    EXPECT_EQ(group->getSelectedButtonIndex(), 0);
    EXPECT_TRUE(b->isSelected());

    // With no selection allowed, null clears it with the old button's event.
    journal.clear();
    group->setAllowedNoSelection(true);
    // The silent setter leaves out the newly chosen side, but the button that loses its selection
    // still reports it.
    group->setSelectedButtonWithoutEvent(nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"B select 1"}));
    EXPECT_EQ(group->getSelectedButtonIndex(), -1);
    // Forbidding an empty selection while nothing is selected has to repair the state at once, so
    // the first member, B, is picked.
    group->setAllowedNoSelection(false);
    EXPECT_EQ(group->getSelectedButtonIndex(), 0) << "requiring a selection selects the first, with events";

    group->removeAllRadioButtons();
    EXPECT_EQ(group->getNumberOfRadioButtons(), 0);
    EXPECT_EQ(c->getGroup(), nullptr);
}

TEST_F(CheckButtonTest, ClonesKeepStateCallbacksAndTheGroupReference)
{
    CheckBox* box = placed(CheckBox::create(rose, cross), 10, "box");
    box->setSelected(true);
    box->setZoomScale(0.3f);
    auto* boxCopy = dynamic_cast<CheckBox*>(box->clone());
    ASSERT_NE(boxCopy, nullptr);
    EXPECT_TRUE(boxCopy->isSelected());
    EXPECT_FLOAT_EQ(boxCopy->getZoomScale(), 0.3f);
    // The clone receives the texture but not the file name, so the renderer measures 70 x 46 while
    // the recorded name stays empty.
    EXPECT_EQ(boxCopy->getBackNormalFile().file, "") << "names are not copied";
    EXPECT_EQ(boxCopy->getRendererBackground()->getContentSize(), Size(70, 46));

    // A tapped clone of a member still reports to the group, though it is not in its list.
    RadioButtonGroup* group = RadioButtonGroup::create();
    scene->addChild(group);
    group->addEventListener(
        [this](RadioButton* button, int index, RadioButtonGroup::EventType)
        { journal.push_back("group " + button->getName() + " " + std::to_string(index)); });
    RadioButton* a = radio(100, "A");
    RadioButton* b = radio(200, "B");
    group->addRadioButton(a);
    group->addRadioButton(b);
    auto* copy = dynamic_cast<RadioButton*>(b->clone());
    ASSERT_NE(copy, nullptr);
    // Renaming the clone separates the two sources of names: its copied listeners still write the
    // captured "B", while the group asks the button itself and gets "copy".
    copy->setName("copy");
    copy->setPosition(Vec2(300, 100));
    scene->addChild(copy);
    journal.clear();
    tap(310, 110);
    // A was selected as the first member and is deselected by the clone's tap. The clone is not in
    // the group's list, hence index -1.
    EXPECT_EQ(journal, (std::vector<std::string>{"B touch 0", "B touch 2", "B click", "B select 0",
                                                 "A select 1", "group copy -1"}))
        << "the copy carries B's callbacks";
    EXPECT_EQ(group->getNumberOfRadioButtons(), 2);
}

TEST_F(CheckButtonTest, ButtonsAndClonesOutliveTheirGroup)
{
    RadioButton* a = RadioButton::create(rose, cross);
    RadioButton* b = RadioButton::create(rose, cross);
    // These buttons have no parent, so the test holds its own references; otherwise clearing the
    // pool below would destroy them.
    a->retain();
    b->retain();
    auto* group = RadioButtonGroup::create();
    group->retain();
    group->addRadioButton(a);
    group->addRadioButton(b);
    auto* clone = dynamic_cast<RadioButton*>(b->clone());
    ASSERT_NE(clone, nullptr);
    clone->retain();
    EXPECT_EQ(clone->getGroup(), group) << "a clone shares the group reference";
    auto* groupClone = dynamic_cast<RadioButtonGroup*>(group->clone());
    ASSERT_NE(groupClone, nullptr);
    groupClone->retain();
    EXPECT_EQ(groupClone->getNumberOfRadioButtons(), 2);

    // Two references keep the group alive: the test's own and the pool's. Releasing the first and
    // clearing the pool drops both, and the group is destroyed here while its buttons live on.
    group->release();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(a->getGroup(), nullptr);
    EXPECT_EQ(b->getGroup(), nullptr);
    EXPECT_EQ(clone->getGroup(), nullptr);

    // Selecting them afterwards reaches no freed group.
    clone->setSelected(false);
    scene->addChild(clone);
    clone->setAnchorPoint(Vec2(0, 0));
    clone->setPosition(Vec2(10, 10));
    tap(20, 20);
    EXPECT_TRUE(clone->isSelected());

    // Gives back the references taken above, one release for each retain still open.
    groupClone->release();
    clone->release();
    a->release();
    b->release();
}

} // namespace
