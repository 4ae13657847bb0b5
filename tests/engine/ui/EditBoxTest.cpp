/*
 * Runs edit boxes against the emulated native edit control and checks what scripts, delegates and
 * labels get to see. Clicks and keys go in at the window layer, the control changes its text and
 * focus, and the box answers with began, changed, ended and return events that the recording
 * script engine stores in order. Focus changes may travel as posted messages, so the helpers and
 * tests drain the queue before looking. Two tests need a fresh process and are started again by a
 * parent test with an environment variable set.
 */
#include "engine/ui/EditBox.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/fonts/Label.h"
#include "engine/ui/EditBoxImplWin.h"
#include "engine/ui/Scale9Sprite.h"
#include "platform/editcontrol/EditControl.h"
#include "tests/engine/base/RecordingScriptEngine.h"
#include "tests/engine/ui/SimpleWidgetTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using ax::Size;
using ax::Vec2;
using ax::ui::EditBox;
using ax::ui::EditBoxImplWin;
namespace ec = vorn::editcontrol;

namespace
{

// Collects the editing actions an edit box reports to its listener.
class ActionDelegate : public ax::ui::EditBoxDelegate
{
public:
    // Action codes in the order they arrive; one finished edit adds one code.
    std::vector<int> actions;
    // Not recorded here: the tests read returns from the script events instead.
    void editBoxReturn(EditBox*) override {}
    void editBoxEditingDidEndWithAction(EditBox*, int action) override { actions.push_back(action); }
};

// Edit boxes in a running scene with the recording script engine installed; the script events
// are kept as "handler name" with the source box.
class EditBoxTest : public vorn::test::SimpleWidgetTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(SimpleWidgetTest::SetUp());
        // The callback is in place before the engine is installed at the end, so no event can
        // reach an unprepared record.
        record.onEvent = [this](const ax::ScriptEvent& event)
        {
            // Other kinds of script events carry different data, so the cast below is valid for
            // common events alone.
            if (event.type != ax::ScriptEventType::CommonEvent)
                return;
            const auto* data = static_cast<const ax::ScriptCommonData*>(event.data);
            events.push_back(std::to_string(data->handler) + " " + data->eventName);
            sources.push_back(data->eventSource);
            EXPECT_EQ(data->eventSourceClassName[0], '\0');
            // Runs last, after the event has been stored. A hook may destroy the box that sent the
            // event, and nothing here touches that box afterwards.
            if (onScriptEvent)
                onScriptEvent(data->eventName);
        };
        engine = std::make_unique<vorn::test::InstalledScriptEngine>(&record);
    }

    void TearDown() override
    {
        // Uninstalls the engine before the base class tears down, the reverse of the order in
        // SetUp.
        engine.reset();
        SimpleWidgetTest::TearDown();
    }

    // A 200 x 40 box with its lower left corner at (x, y), in the scene, single line.
    EditBox* box(float x, float y, int handler, int inputMode = 6)
    {
        EditBox* b = EditBox::create(Size(200, 40), "");
        b->setAnchorPoint(Vec2(0, 0));
        b->setPosition(Vec2(x, y));
        b->setInputMode(inputMode);
        // The handler number becomes the prefix of each recorded event, so "4 ended" and "5 began"
        // tell two boxes apart.
        b->registerScriptEditBoxHandler(handler);
        scene->addChild(b);
        frame();
        return b;
    }

    // An unchecked cast: it holds for boxes built with create, which have an implementation. A box
    // made with plain new has no editor to return.
    static EditBoxImplWin* impl(EditBox* b) { return static_cast<EditBoxImplWin*>(b->getImpl()); }

    // A click from the window layer: the controls see the press first, then the engine.
    void click(float x, float y)
    {
        // The window layer counts y from the top and the scene from the bottom, hence kHeight - y.
        // When a control takes the press, the engine gets no tap at all.
        if (!ec::leftButtonDown(x, kHeight - y))
            tap(x, y);
        ec::drainPostedMessages();
    }

    void type(const std::u32string& text)
    {
        // Sends one call per code point, so an emoji arrives as a single character although it
        // needs two UTF-16 units.
        for (char32_t c : text)
            ec::character(c);
    }

    vorn::test::ScriptRecord record;
    // Declared after the record it points to, so it is destroyed first.
    std::unique_ptr<vorn::test::InstalledScriptEngine> engine;
    std::vector<std::string> events;
    std::vector<ax::Object*> sources;
    std::function<void(const std::string&)> onScriptEvent;
};

bool editBoxTestIsChild()
{
    // The variable's presence decides, not its value. The parent tests set it when they start the
    // child.
    return std::getenv("VORN_EDITBOX_CHILD") != nullptr;
}

// The child halves: their own suite, so that ctest leaves them to their parents.
class EditBoxChild : public EditBoxTest
{
};

// The ids count from the program's start, so the first editor is made in a process of its own.
TEST_F(EditBoxChild, ControlIdsDefaultsAndFontSize)
{
    if (!editBoxTestIsChild())
        GTEST_SKIP() << "runs in a child of TheFirstEditorsTakeIds104And108";
    EditBox* first = box(10, 10, 0);
    EditBox* second = box(10, 100, 0);
    // Ids grow by 4 for each editor: 104, then 108. This holds only while no other test has
    // created an editor in the same process.
    EXPECT_EQ(impl(first)->getControlId(), 104);
    EXPECT_EQ(impl(second)->getControlId(), 108);
    EXPECT_EQ(ec::getChildId(impl(second)->getNativeControl()), 108);

    // No input mode is set on this one, so it shows the defaults: font size 40 for both text and
    // placeholder, and input flag 4.
    EditBox* big = EditBox::create(Size(300, 60), "");
    EXPECT_EQ(big->getFontSize(), 40);
    EXPECT_EQ(big->getPlaceholderFontSize(), 40);
    EXPECT_STREQ(big->getFontName(), "Arial");
    EXPECT_EQ(big->getInputFlag(), 4);
    // A multi-line box's text label waits until editing ends.
    big->setFontName("Sans");
    EXPECT_EQ(big->getFontSize(), 40);
    big->setFontSize(12);
    EXPECT_STREQ(big->getFontName(), "Sans");

    // Without an editor the getters answer their defaults.
    auto* bare = new EditBox();
    EXPECT_EQ(bare->getFontSize(), -1);
    EXPECT_EQ(bare->getInputMode(), 6);
    EXPECT_EQ(bare->getInputFlag(), 5);
    EXPECT_EQ(bare->getPlaceholderFontColor(), ax::Color4B(166, 166, 166, 255));
    EXPECT_STREQ(bare->getText(), "");
    bare->setText("ignored");
    bare->release();
}

TEST(EditBoxFirstStart, TheFirstEditorsTakeIds104And108)
{
    const auto result = vorn::test::runSelf("VORN_EDITBOX_CHILD=1 LIBGL_ALWAYS_SOFTWARE=1",
                                            "EditBoxChild.ControlIdsDefaultsAndFontSize");
    EXPECT_EQ(result.status, 0) << result.output;
    // The exit status alone is not enough, because a skipped child also ends successfully. Asking
    // for one passed test proves that the body ran.
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

TEST_F(EditBoxTest, ReturnEndsASingleLineBoxAndReportsReturnOnlyForAction3)
{
    // Each row pairs a return type with the events and the action it must lead to: 0 gives action
    // 0, 2 gives 3 and 5 gives 1.
    struct Case
    {
        int returnType;
        std::vector<std::string> events;
        int action;
    };
    const std::vector<Case> cases = {
        {0, {"7 began", "7 changed", "7 changed", "7 ended"}, 0},
        {2, {"7 began", "7 changed", "7 changed", "7 ended", "7 return"}, 3},
        {5, {"7 began", "7 changed", "7 changed", "7 ended"}, 1},
    };
    for (const Case& c : cases)
    {
        events.clear();
        sources.clear();
        EditBox* b = box(100, 100, 7);
        ActionDelegate delegate;
        b->setDelegate(&delegate);
        b->setReturnType(c.returnType);
        // The box covers 100 to 300 across and 100 to 140 up, so this click lands on it and opens
        // the editor.
        click(150, 120);
        EXPECT_TRUE(ec::controlHasKeyboard());
        EXPECT_EQ(b->getBrightStyle(), ax::ui::Widget::BrightStyle::HIGHLIGHT);
        type(U"ab");
        ec::keyDown(ec::VK_RETURN, false);
        // Two typed characters give two changed events; the Return key itself adds none in a
        // single-line box.
        EXPECT_EQ(events, c.events) << c.returnType;
        EXPECT_EQ(delegate.actions, std::vector<int>{c.action});
        for (ax::Object* source : sources)
            EXPECT_EQ(source, b);
        EXPECT_STREQ(b->getText(), "ab");
        EXPECT_FALSE(ec::controlHasKeyboard());
        EXPECT_FALSE(ec::isWindowVisible(impl(b)->getNativeControl()));
        EXPECT_EQ(b->getBrightStyle(), ax::ui::Widget::BrightStyle::NORMAL);
        EXPECT_TRUE(impl(b)->getTextLabel()->isVisible());
        // The delegate lives on this pass's stack, so it is detached before it goes away. The box
        // is removed too, leaving the spot free for the next row's box.
        b->setDelegate(nullptr);
        b->removeFromParent();
    }
}

TEST_F(EditBoxTest, MultiLineEnterTabAndAClickBesideTheBox)
{
    // Input mode 0 makes the box multi-line, so Return becomes text instead of ending the edit.
    EditBox* multi = box(100, 200, 3, 0);
    click(150, 220);
    type(U"a");
    ec::keyDown(ec::VK_RETURN, false);
    type(U"b");
    // The line break counts as a change like any letter: "a", Return and "b" make three.
    EXPECT_EQ(events, (std::vector<std::string>{"3 began", "3 changed", "3 changed", "3 changed"}));
    EXPECT_EQ(impl(multi)->getNativeText(), "a\nb");
    EXPECT_TRUE(ec::controlHasKeyboard());

    // A click on the game beside it ends with action 0.
    events.clear();
    ActionDelegate delegate;
    multi->setDelegate(&delegate);
    click(400, 20);
    EXPECT_EQ(events, (std::vector<std::string>{"3 ended"}));
    EXPECT_EQ(delegate.actions, std::vector<int>{0});
    EXPECT_STREQ(multi->getText(), "a\nb");

    // Tab ends this box with action 0 and opens the next one.
    EditBox* first = box(100, 100, 4);
    EditBox* next = box(100, 20, 5);
    first->tabNextEditBox(next);
    first->setDelegate(&delegate);
    delegate.actions.clear();
    events.clear();
    click(150, 120);
    ec::keyDown(ec::VK_TAB, false);
    // The keyboard moves on to the next box through the message queue, so it is emptied before
    // events and focus are compared.
    ec::drainPostedMessages();
    EXPECT_EQ(events, (std::vector<std::string>{"4 began", "4 ended", "5 began"}));
    EXPECT_EQ(delegate.actions, std::vector<int>{0});
    EXPECT_EQ(ec::getFocus(), impl(next)->getNativeControl());
    type(U"z");
    EXPECT_STREQ(next->getText(), "z");
    // Both boxes outlive this function's local delegate, so neither may keep pointing at it.
    first->setDelegate(nullptr);
    multi->setDelegate(nullptr);
}

TEST_F(EditBoxTest, TabAfterTheNextBoxIsGoneEndsWithoutOpeningAnything)
{
    EditBox* first = box(100, 100, 4);
    EditBox* next = box(100, 20, 5);
    EditBox* other = box(100, 200, 6);
    // Three boxes name the same target, the target itself among them. Destroying it has to clear
    // the links held by the others and cope with its own.
    first->tabNextEditBox(next);
    other->tabNextEditBox(next);
    next->tabNextEditBox(next);
    next->removeFromParent(); // its last reference: the box is destroyed here
    EXPECT_EQ(first->getNextEditBox(), nullptr);
    EXPECT_EQ(other->getNextEditBox(), nullptr);

    click(150, 120);
    ec::keyDown(ec::VK_TAB, false);
    ec::drainPostedMessages();
    EXPECT_EQ(events, (std::vector<std::string>{"4 began", "4 ended"}));

    // Pointing elsewhere first, then losing the old target, leaves the new one.
    EditBox* last = box(300, 20, 7);
    // The link is moved from first to last before first is destroyed. The old target's end must
    // not wipe a link that no longer points to it.
    other->tabNextEditBox(first);
    other->tabNextEditBox(last);
    first->removeFromParent();
    EXPECT_EQ(other->getNextEditBox(), last);
}

TEST_F(EditBoxTest, SelectAllReplacesAndProgramTextSendsNoChange)
{
    EditBox* b = box(100, 100, 9);
    b->setText("old");
    EXPECT_TRUE(events.empty());
    click(150, 120);
    // The first focus puts the caret at the end.
    EXPECT_EQ(ec::getSelection(impl(b)->getNativeControl()), std::make_pair(3, 3));
    // The second argument says whether Ctrl is held. Ctrl+A widens the selection from the empty
    // (3, 3) to (0, 3), so the next typed letter replaces all of "old".
    ec::keyDown('A', true);
    EXPECT_EQ(ec::getSelection(impl(b)->getNativeControl()), std::make_pair(0, 3));
    type(U"n");
    EXPECT_EQ(impl(b)->getNativeText(), "n");
    // A without Ctrl types.
    ec::keyDown('A', false);
    type(U"a");
    EXPECT_EQ(impl(b)->getNativeText(), "na");
    // While the control is up one label over the box shows its text and caret.
    frame();
    ASSERT_NE(impl(b)->getLiveLabel(), nullptr);
    EXPECT_TRUE(impl(b)->getLiveLabel()->isVisible());
    // The bar in the label marks the caret: after both letters at first, between them once the
    // left arrow has moved it.
    EXPECT_EQ(impl(b)->getLiveLabel()->getString(), "na|");
    ec::keyDown(ec::VK_LEFT, false);
    frame();
    EXPECT_EQ(impl(b)->getLiveLabel()->getString(), "n|a");
    // Just the two typed letters count as changes; selecting, moving the caret and the program's
    // own setText add nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"9 began", "9 changed", "9 changed"}));
    click(400, 20);
    frame();
    EXPECT_FALSE(impl(b)->getLiveLabel()->isVisible());
}

TEST_F(EditBoxTest, PasswordDigitsAndUpperCaseModes)
{
    EditBox* b = box(100, 100, 0);
    // Input flag 0 hides the text. The engine label and the native control mask it separately, so
    // both are looked at.
    b->setInputFlag(0);
    b->setText("\xc3\xa9");
    // One character of two bytes: one star per byte.
    EXPECT_EQ(impl(b)->getTextLabel()->getString(), "**");
    b->setText("abc");
    // The control is read after the queue has been emptied, so that whatever the setters posted
    // has taken effect.
    ec::drainPostedMessages();
    EXPECT_EQ(ec::getShownText(impl(b)->getNativeControl()), u"***");
    b->setInputFlag(1);
    ec::drainPostedMessages();
    EXPECT_EQ(ec::getShownText(impl(b)->getNativeControl()), u"abc");

    EditBox* digits = box(100, 200, 0, 2);
    click(150, 220);
    // Mode 2 lets digits through and drops the letter between them.
    type(U"1a2");
    EXPECT_EQ(impl(digits)->getNativeText(), "12");
    click(400, 20);

    EditBox* upper = box(100, 20, 0);
    upper->setInputFlag(4);
    click(150, 40);
    // Flag 4 turns typed letters into capitals; one that is a capital already stays as it is.
    type(U"xY");
    EXPECT_EQ(impl(upper)->getNativeText(), "XY");
}

TEST_F(EditBoxTest, LimitsInUtf16UnitsAndHugeText)
{
    EditBox* b = box(100, 100, 0);
    // Zero and a negative limit both reach the control as 0.
    for (int limit : {0, -5})
    {
        b->setMaxLength(limit);
        EXPECT_EQ(ec::getLimit(impl(b)->getNativeControl()), 0) << limit;
    }
    b->setMaxLength(3);
    click(150, 120);
    // Traced against the limit of 3: "ab" uses two units, the emoji would make four and is
    // refused, "c" makes three and is taken.
    type(U"ab\U0001F600c");
    // The emoji takes two units: it does not fit after "ab", "c" does.
    EXPECT_EQ(impl(b)->getNativeText(), "abc");
    click(400, 20);
    // About a million characters set by the program come back in full although the limit is still
    // 3: the limit applies to typing, not to setText.
    const std::string huge(1 << 20, 'x');
    b->setText(huge.c_str());
    EXPECT_EQ(std::string(b->getText()).size(), huge.size());
}

TEST_F(EditBoxTest, TextThatDoesNotConvertIsEmptyWithAWarning)
{
    EditBox* b = box(100, 100, 2);
    click(150, 120);
    vorn::test::LogCapture log;
    // A lone high surrogate is not valid UTF-16, so turning it into UTF-8 fails when editing ends.
    ec::setWindowText(impl(b)->getNativeControl(), std::u16string(1, u'\xD800'));
    ec::keyDown(ec::VK_RETURN, false);
    EXPECT_STREQ(b->getText(), "");
    EXPECT_TRUE(log.contains("warning, editbox input text conversion error.\n", 3)) << log.text();
}

TEST_F(EditBoxTest, KeyboardWillShowCountsTouchingBordersAndHandlersAreReplaced)
{
    EditBox* b = box(100, 100, 11);
    ax::IMEKeyboardInfo info;
    // The tracked bottom is 100 - 4 = 96.
    info.end = ax::Rect(0, 0, 480, 120);
    b->keyboardWillShow(info);
    // The keyboard reaches up to 120 and the box's tracked bottom is at 96, so the box has to rise
    // by 24.
    EXPECT_FLOAT_EQ(b->getKeyboardAdjustHeight(), 24.0f);
    info.end = ax::Rect(0, 0, 480, 95.5f);
    b->keyboardWillShow(info);
    // A keyboard ending at 95.5 stays below the box. The call then leaves the earlier result in
    // place instead of resetting it to 0.
    EXPECT_FLOAT_EQ(b->getKeyboardAdjustHeight(), 24.0f);
    info.end = ax::Rect(0, 0, 480, 96);
    b->keyboardWillShow(info);
    // At exactly 96 the two edges touch. That counts as an overlap, so the height is computed
    // anew: 96 - 96 = 0.
    EXPECT_FLOAT_EQ(b->getKeyboardAdjustHeight(), 0.0f);
    // The box never attaches to the input method.
    EXPECT_FALSE(b->attachWithIME());

    b->registerScriptEditBoxHandler(12);
    // Registering a second handler removes the first from the script engine, and destroying the
    // box below removes the second, so none is left behind.
    EXPECT_EQ(record.removedHandlers, std::vector<int>{11});
    EXPECT_EQ(b->getScriptEditBoxHandler(), 12);
    b->removeFromParent();
    EXPECT_EQ(record.removedHandlers, (std::vector<int>{11, 12}));
}

TEST_F(EditBoxTest, OneNormalImageServesEveryStateAndLabelsWaitForTheEnd)
{
    const std::string rose = picture("rose:", "rose.png");
    // Made directly instead of through the box helper, because it needs a background picture and a
    // placeholder. It gets no script handler, so no events are checked here.
    EditBox* b = EditBox::create(Size(200, 40), rose);
    b->setAnchorPoint(Vec2(0, 0));
    b->setPosition(Vec2(100, 100));
    b->setInputMode(6);
    b->setPlaceHolder("name");
    scene->addChild(b);
    frame();
    EXPECT_TRUE(b->getNormalRenderer()->isVisible());
    b->setHighlighted(true);
    EXPECT_TRUE(b->getNormalRenderer()->isVisible());
    b->setHighlighted(false);
    b->setEnabled(false);
    EXPECT_TRUE(b->getNormalRenderer()->isVisible());
    // With no disabled picture the normal one stays visible and is greyed; enabling the box again
    // restores its colours.
    EXPECT_EQ(b->getNormalRenderer()->getState(), ax::ui::Scale9Sprite::State::GRAYED);
    b->setEnabled(true);
    EXPECT_EQ(b->getNormalRenderer()->getState(), ax::ui::Scale9Sprite::State::COLOR);

    // Empty: the placeholder shows; text set while editing stays hidden until the end.
    EXPECT_TRUE(impl(b)->getPlaceHolderLabel()->isVisible());
    EXPECT_FALSE(impl(b)->getTextLabel()->isVisible());
    click(150, 120);
    b->setText("set");
    // Setting text hides the placeholder immediately, even during editing, whereas the text label
    // has to wait for the edit to end.
    EXPECT_FALSE(impl(b)->getPlaceHolderLabel()->isVisible());
    EXPECT_FALSE(impl(b)->getTextLabel()->isVisible());
    click(400, 20);
    EXPECT_TRUE(impl(b)->getTextLabel()->isVisible());
    EXPECT_FALSE(impl(b)->getPlaceHolderLabel()->isVisible());

    // The vertical alignment is reported, the labels keep their placement.
    b->setTextVerticalAlignment(2);
    EXPECT_EQ(b->getTextVerticalAlignment(), 2);
    EXPECT_EQ(impl(b)->getTextLabel()->getVerticalAlignment(), ax::TextVAlignment::CENTER);
}

// Runs in a child with freed memory overwritten, so that touching a box a handler removed
// crashes the child instead of passing by luck.
TEST_F(EditBoxChild, AHandlerRemovesTheBoxMidEvent)
{
    if (!editBoxTestIsChild())
        GTEST_SKIP() << "runs in a child of HandlersMayRemoveTheBox";
    // One pass for each moment at which a script might remove the box: on opening, on a typed
    // character and on closing.
    for (const std::string removeOn : {"began", "changed", "ended"})
    {
        EditBox* b = box(100, 100, 21);
        // Only the scene holds it now.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        EditBox* doomed = b;
        // The event name is captured by value and doomed by reference, so the handler can set it
        // to null. That stops a later event of the same name from removing the box twice.
        onScriptEvent = [&, removeOn](const std::string& name)
        {
            if (name == removeOn && doomed)
            {
                doomed->removeFromParent();
                doomed = nullptr;
            }
        };
        // The same input runs in full on each pass. After a removal on "began", for instance, the
        // letter, Return and the last click arrive with no box left to receive them.
        click(150, 120);
        type(U"a");
        ec::keyDown(ec::VK_RETURN, false);
        ec::drainPostedMessages();
        click(400, 20);
        EXPECT_EQ(doomed, nullptr) << removeOn;
        EXPECT_FALSE(ec::controlHasKeyboard()) << removeOn;
        // The hook refers to this pass's local variables, so it is cleared before they go out of
        // scope.
        onScriptEvent = nullptr;
    }
}

TEST(EditBoxHostile, HandlersMayRemoveTheBox)
{
    const auto result =
        vorn::test::runSelf("VORN_EDITBOX_CHILD=1 MALLOC_PERTURB_=165 LIBGL_ALWAYS_SOFTWARE=1",
                            "EditBoxChild.AHandlerRemovesTheBoxMidEvent");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

} // namespace
