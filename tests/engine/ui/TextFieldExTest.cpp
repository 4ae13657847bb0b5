/*
 * Tests text entry in a field: limits, caret, password display, long press, and the delayed timers
 * behind the press. The fixture places one field and offers helpers that tap it, send keys, insert
 * text and advance the scheduler. Most tests first tap to open input, edit, and then compare the
 * text with the caret's index in characters, its offset in bytes and its place on screen. Expected
 * places come from measuring labels in the field's own font and size. Objects live by reference
 * count, so the lifetime tests clear the autorelease pool by hand to make a field die at a chosen
 * moment.
 */
#include "engine/ui/TextFieldEx.h"

#include "engine/2d/Sprite.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/Scheduler.h"
#include "engine/fonts/Label.h"
#include "platform/beep/Beep.h"
#include "tests/engine/ui/SimpleWidgetTestSupport.h"
#include "tests/support/Command.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

using ax::Size;
using ax::stimer;
using ax::Vec2;
using ax::ui::TextFieldEx;

namespace
{

// Used for the fields and for the measuring labels alike; a different font in either would shift
// the expected caret positions.
const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// The bullet U+2022, three bytes in UTF-8, which is why one bullet counts as 3 in the display
// offset.
const std::string kBullet = "\xE2\x80\xA2";

class TextFieldExTest : public vorn::test::SimpleWidgetTest
{
protected:
    void SetUp() override
    {
        SimpleWidgetTest::SetUp();
        // The counter is shared by the whole process, so beeps from an earlier test would be
        // counted without this.
        ax::Beep::resetCount();
    }

    // A 200 x 40 field at (100, 100) of the scene, input enabled, placed by one frame.
    TextFieldEx* field()
    {
        TextFieldEx* f = TextFieldEx::create("name", kFontFile, 20);
        // Turned off before the size is set, so that the field keeps 200 x 40 and does not shrink
        // to its text.
        f->ignoreContentAdaptWithSize(false);
        f->setContentSize(Size(200, 40));
        f->setAnchorPoint(Vec2(0, 0));
        f->setPosition(Vec2(100, 100));
        f->enableIME(nullptr);
        scene->addChild(f);
        frame();
        return f;
    }

    // A tap at x of the field's own space, in its middle.
    void tap(float x)
    {
        // The field starts at (100, 100) and is 40 high, so y 120 is its middle.
        begin(100 + x, 120);
        end(100 + x, 120);
    }

    // Sends a key press. In the tests below 26 and 27 move the caret one character left and right,
    // while 23 and 46 delete the character after it.
    void key(int32_t code)
    {
        ax::EventKeyboard event(code, true);
        director->getEventDispatcher()->dispatchEvent(&event);
    }

    // Measures text as the field draws it. Each call makes a label that the autorelease pool holds
    // until it is cleared.
    static float width(const std::string& text)
    {
        return ax::Label::createWithTTF(text, kFontFile, 20)->getContentSize().width;
    }

    // Passes the size along with the pointer, so text with a zero byte inside reaches the field
    // whole.
    static void insert(TextFieldEx* f, const std::string& text) { f->insertText(text.data(), text.size()); }

    // Advances timers without running a whole frame, which would also clear the autorelease pool.
    void step(float dt) { director->getScheduler()->update(dt); }
};

TEST_F(TextFieldExTest, MaxLengthTakesWhatFitsThenBeeps)
{
    struct Case
    {
        int maxLength;
        std::string start;
        std::string pasted;
        std::string expected;
        uint64_t beeps;
    };
    // A beep means that nothing could be taken: "ab" plus "wxyz" under a limit of 3 takes the "w"
    // quietly, while "abc" plus "w" beeps. A limit of 0 stands for no limit, and a negative one
    // lets nothing in. The limit counts characters, so 2 keeps four bytes of the two-byte letters.
    const std::vector<Case> cases = {
        {3, "ab", "wxyz", "abw", 0},
        {3, "abc", "w", "abc", 1},
        {0, "", std::string(300, 'x') + "\xE4\xB8\xAD", std::string(300, 'x') + "\xE4\xB8\xAD", 0},
        {-4, "", "a", "", 1},
        // Whole characters only, up to the first zero byte.
        {2, "", "\xC3\xA9\xC3\xB6\xC3\xBC", "\xC3\xA9\xC3\xB6", 0},
        {0, "a", std::string("b\0c", 3), "ab", 0},
    };
    for (const Case& c : cases)
    {
        TextFieldEx* f = TextFieldEx::create("", kFontFile, 20);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->getMaxLength(), 2147483647);
        f->setMaxLength(c.maxLength);
        f->setString(c.start);
        // Follows setString, so that only the insertion's beeps are counted.
        ax::Beep::resetCount();
        insert(f, c.pasted);
        EXPECT_EQ(f->getString(), c.expected) << c.maxLength << " " << c.pasted.size();
        EXPECT_EQ(ax::Beep::getCount(), c.beeps) << c.maxLength;
    }
    TextFieldEx* f = TextFieldEx::create("", kFontFile, 20);
    f->setMaxLength(3);
    insert(f, "ab");
    // The same limit over several insertions: the first that overflows is cut without a beep, and
    // only the one that finds the field full beeps.
    insert(f, "wxyz");
    EXPECT_EQ(f->getString(), "abw");
    EXPECT_EQ(ax::Beep::getCount(), 0u);
    insert(f, "q");
    EXPECT_EQ(f->getString(), "abw");
    EXPECT_EQ(ax::Beep::getCount(), 1u);
}

TEST_F(TextFieldExTest, ImpossibleDeletionsBeepAndChangeNothing)
{
    TextFieldEx* f = field();
    tap(1);
    ASSERT_TRUE(f->isCursorShown());
    insert(f, "ab");
    ASSERT_EQ(f->getCursorIndex(), 2);
    // The caret stands at the end, so there is no character after it to delete.
    key(23);
    EXPECT_EQ(ax::Beep::getCount(), 1u) << "Delete at the end";
    key(26);
    key(26);
    EXPECT_EQ(f->getCursorIndex(), 0);
    f->deleteBackward(1);
    EXPECT_EQ(ax::Beep::getCount(), 2u) << "Backspace at the start";
    EXPECT_EQ(f->getString(), "ab");
    // Deletes the "a" after the caret, so the caret itself stays at 0.
    key(46);
    EXPECT_EQ(f->getString(), "b");
    EXPECT_EQ(f->getCursorIndex(), 0);
    key(27);
    // One step reaches the end of "b" and the second has nowhere to go. It leaves the caret at 1
    // and does not beep, as the count of 2 further down shows.
    key(27);
    EXPECT_EQ(f->getCursorIndex(), 1);

    // Not editable: insertion is ignored quietly, deletion beeps.
    f->setEditable(false);
    EXPECT_FALSE(f->isEditable());
    insert(f, "z");
    EXPECT_EQ(f->getString(), "b");
    EXPECT_EQ(ax::Beep::getCount(), 2u);
    f->deleteBackward(1);
    EXPECT_EQ(ax::Beep::getCount(), 3u);
    EXPECT_EQ(f->getString(), "b");
}

TEST_F(TextFieldExTest, PasswordModeShowsOneBulletPerByte)
{
    TextFieldEx* f = field();
    // One character of two bytes, so password mode draws two bullets while the stored text stays
    // as it is.
    f->setString("\xC3\xA9");
    f->setPasswordEnabled(true);
    EXPECT_EQ(f->getRenderLabel()->getString(), kBullet + kBullet);
    EXPECT_EQ(f->getString(), "\xC3\xA9");
    f->setPasswordEnabled(false);
    EXPECT_EQ(f->getRenderLabel()->getString(), "\xC3\xA9");
    f->setString("");
    // An empty text shows the placeholder given to create, in its own grey.
    EXPECT_EQ(f->getRenderLabel()->getString(), "name");
    EXPECT_EQ(f->getRenderLabel()->getTextColor(), ax::Color4B(166, 166, 166, 255));
}

TEST_F(TextFieldExTest, ATouchBetweenTheBulletsOfOneCharacterSnapsToItsStart)
{
    TextFieldEx* f = field();
    f->setPasswordEnabled(true);
    // Three bytes give three bullets, of which the last two belong to one character.
    f->setString("a\xC3\xA9");
    tap(1);
    ASSERT_TRUE(f->isCursorShown());
    // Past two of the three bullets: byte 2 lies inside the two-byte character.
    tap(width(kBullet + kBullet) + 0.5f);
    // The touch points at byte 2, in the middle of the character at bytes 1 and 2, so the caret
    // goes back to byte 1. One bullet precedes it, hence the display offset of 3.
    EXPECT_EQ(f->getCursorByteOffset(), 1);
    EXPECT_EQ(f->getCursorIndex(), 1);
    EXPECT_EQ(f->getCursorDisplayOffset(), 3);
    EXPECT_FLOAT_EQ(f->getCursor()->getPositionX(), width(kBullet));
    // An insertion at byte 2 would split the two-byte character and leave invalid UTF-8.
    insert(f, "b");
    EXPECT_EQ(f->getString(), "ab\xC3\xA9");
}

TEST_F(TextFieldExTest, TheCaretFollowsTouchesKeysAndEdits)
{
    TextFieldEx* f = field();
    std::vector<std::string> events;
    f->setOnInputOpened([&] { events.push_back("opened"); });
    f->setOnInputClosed([&] { events.push_back("closed"); });
    f->setOnTextModified([&] { events.push_back("modified"); });
    tap(5);
    EXPECT_TRUE(f->isCursorShown());
    // Open input and a visible on-screen keyboard are separate states.
    EXPECT_FALSE(TextFieldEx::isKeyboardShown());
    insert(f, "h\xC3\xA9llo");
    // Five characters but six bytes, because the accented letter takes two.
    EXPECT_EQ(f->getCursorIndex(), 5);
    EXPECT_EQ(f->getCursorByteOffset(), 6);
    EXPECT_FLOAT_EQ(f->getCursor()->getPositionX(), width("h\xC3\xA9llo"));

    // A touch inside while open moves the caret and keeps input open.
    tap(width("h\xC3\xA9") + 0.5f);
    EXPECT_TRUE(f->isCursorShown());
    EXPECT_EQ(f->getCursorIndex(), 2);
    EXPECT_EQ(f->getCursorByteOffset(), 3);
    EXPECT_FLOAT_EQ(f->getCursor()->getPositionX(), width("h\xC3\xA9"));
    // One step left crosses the two-byte letter, so the byte offset falls from 3 to 1.
    key(26);
    EXPECT_EQ(f->getCursorByteOffset(), 1);
    EXPECT_FLOAT_EQ(f->getCursor()->getPositionX(), width("h"));

    // setString with the caret at the end keeps it at the new end.
    key(27);
    key(27);
    key(27);
    key(27);
    ASSERT_EQ(f->getCursorIndex(), 5);
    f->setString("abcdefg");
    EXPECT_EQ(f->getCursorIndex(), 7);
    EXPECT_EQ(f->getCursorByteOffset(), 7);

    // A line feed ends the insertion and closes input.
    events.clear();
    insert(f, "x\ny");
    // The "x" before the line feed is kept and the "y" after it is dropped.
    EXPECT_EQ(f->getString(), "abcdefgx");
    EXPECT_FALSE(f->isCursorShown());
    EXPECT_EQ(events, (std::vector<std::string>{"modified", "closed"}));

    // A touch that ends outside closes.
    tap(5);
    // Cleared after the tap, so the "opened" entry does not appear in the comparison.
    events.clear();
    // The field covers x 100..300 and y 100..140, so (20, 20) is outside.
    begin(20, 20);
    end(20, 20);
    EXPECT_EQ(events, (std::vector<std::string>{"closed"}));
}

TEST_F(TextFieldExTest, BackspaceOverSeveralCharactersKeepsTheCaretOnTheText)
{
    TextFieldEx* g = field();
    tap(1);
    insert(g, "abcdef");
    key(26);
    key(26);
    // The caret after "d".
    ASSERT_EQ(g->getCursorIndex(), 4);
    // Removes "c" and "d", so the caret has to go back from 4 to 2. Left at 4, it would stand
    // behind "abef".
    g->deleteBackward(2);
    EXPECT_EQ(g->getString(), "abef");
    EXPECT_EQ(g->getCursorIndex(), 2);
    EXPECT_EQ(g->getCursorByteOffset(), 2);
    // Inserting tests where the caret really is, not just the numbers it reports.
    insert(g, "X");
    EXPECT_EQ(g->getString(), "abXef");

    // More than there is before the caret: everything before it goes.
    g->deleteBackward(100);
    EXPECT_EQ(g->getString(), "ef");
    EXPECT_EQ(g->getCursorIndex(), 0);
}

TEST_F(TextFieldExTest, ATextShorterThanTheCaretMovesTheCaretIntoIt)
{
    TextFieldEx* f = field();
    tap(1);
    insert(f, "hello");
    key(26);
    key(26);
    ASSERT_EQ(f->getCursorIndex(), 3);
    f->setString("");
    // The caret stood at 3, which an empty text does not have; an insertion at the old offset
    // would reach past the end.
    EXPECT_EQ(f->getCursorIndex(), 0);
    EXPECT_EQ(f->getCursorByteOffset(), 0);
    insert(f, "ok");
    EXPECT_EQ(f->getString(), "ok");

    // A longer text with multi-byte characters: the caret keeps its character, on a boundary.
    key(26);
    f->setString("\xC3\xA9\xC3\xB6\xC3\xBC");
    EXPECT_EQ(f->getCursorIndex(), 1);
    // Index 1 is byte 2 in the new text. Keeping the old byte offset of 1 would put the caret
    // inside the first letter.
    EXPECT_EQ(f->getCursorByteOffset(), 2);
}

TEST_F(TextFieldExTest, EachOpeningRunsOneBlink)
{
    TextFieldEx* f = field();
    tap(1);
    tap(2);
    tap(3);
    // The first tap opens input and the other two only move the caret, so they must not add
    // another blink.
    EXPECT_EQ(f->getCursor()->getNumberOfRunningActions(), 1u);
    begin(10, 10);
    end(10, 10);
    EXPECT_EQ(f->getCursor()->getNumberOfRunningActions(), 0u);
    EXPECT_FALSE(f->getCursor()->isVisible());
}

TEST_F(TextFieldExTest, DisablingClosesInputWithoutTheWidgetsOwnHandling)
{
    TextFieldEx* f = field();
    int closed = 0;
    f->setOnInputClosed([&] { ++closed; });
    tap(1);
    ASSERT_TRUE(f->isCursorShown());
    f->setEnabled(false);
    EXPECT_FALSE(f->isEnabled());
    EXPECT_FALSE(f->isCursorShown());
    EXPECT_EQ(closed, 1);
    // The widget's own handling would have greyed it out.
    EXPECT_TRUE(f->isBright());
    // Input is already closed, so disabling again must not call back a second time.
    f->setEnabled(false);
    EXPECT_EQ(closed, 1);
    insert(f, "a");
    EXPECT_EQ(f->getString(), "");
    tap(1);
    EXPECT_FALSE(f->isCursorShown()) << "a disabled field does not open";
}

TEST_F(TextFieldExTest, ALongPressCallsBackOnceWithTheBeganLocation)
{
    TextFieldEx* f = field();
    std::vector<Vec2> presses;
    f->setOnLongPress([&](const Vec2& at) { presses.push_back(at); });
    tap(1);
    begin(130, 125);
    // The finger moves 10 points without cancelling the press, and the callback still gets the
    // place where it began.
    move(140, 125);
    // The first step only starts the timer's clock.
    step(0.0f);
    step(0.5f);
    EXPECT_TRUE(presses.empty());
    // Brings the total to 0.65, so the delay lies between 0.5 and 0.65 seconds.
    step(0.15f);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_NEAR(presses[0].x, 130.0f, 1e-3f);
    EXPECT_NEAR(presses[0].y, 125.0f, 1e-3f);
    step(1.0f);
    EXPECT_EQ(presses.size(), 1u);
    end(140, 125);

    // Lifting earlier cancels it.
    begin(130, 125);
    step(0.0f);
    // Less than the delay. The long step after the release would fire a timer that was still
    // alive.
    step(0.3f);
    end(130, 125);
    step(1.0f);
    EXPECT_EQ(presses.size(), 1u);
}

TEST_F(TextFieldExTest, APendingLongPressDiesWithTheField)
{
    TextFieldEx* f = field();
    int presses = 0;
    f->setOnLongPress([&](const Vec2&) { ++presses; });
    tap(1);
    begin(130, 125);
    step(0.0f);
    // Out of the scene: the press is cancelled.
    f->retain();
    f->removeFromParent();
    step(1.0f);
    EXPECT_EQ(presses, 0);
    end(130, 125);

    scene->addChild(f);
    // The scene holds the field again, so the test's own reference can go and a later removal
    // destroys it.
    f->release();
    tap(1);
    // Other timers may be live already, so the checks compare with this count and not with 0.
    const size_t live = stimer::getLiveTimerCount();
    begin(130, 125);
    EXPECT_EQ(stimer::getLiveTimerCount(), live + 1);
    // Destroyed while the press is pending: its timer goes with it.
    f->getParent()->removeChild(f);
    // Drops references the pool still holds, so the field is destroyed here and not at the end of
    // a frame.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(stimer::getLiveTimerCount(), live);
    step(1.0f);
    EXPECT_EQ(presses, 0);
    end(130, 125);
}

TEST_F(TextFieldExTest, TheQueuedLabelPlacementSkipsAFieldThatDied)
{
    TextFieldEx* f = TextFieldEx::create("p", kFontFile, 20);
    // The step does not hold it (a director torn down first would keep both).
    EXPECT_EQ(f->getReferenceCount(), 1u);
    // Gone before the step runs: the step must not reach it (the asan build sees any touch).
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    frame();
    TextFieldEx* g = TextFieldEx::create("p", kFontFile, 20);
    // Needed because the frame clears the pool. The count goes to 2 here and is back at 1
    // afterwards, the test's own.
    g->retain();
    g->ignoreContentAdaptWithSize(false);
    g->setContentSize(Size(100, 60));
    frame();
    // The label sits at half the field's height of 60.
    EXPECT_EQ(g->getRenderLabel()->getPosition(), Vec2(0, 30));
    EXPECT_EQ(g->getReferenceCount(), 1u);
    g->release();
}

TEST_F(TextFieldExTest, BadCaretSizesMakeNoCaret)
{
    for (float size : {0.0f, -3.0f, 1e9f, std::numeric_limits<float>::quiet_NaN()})
    {
        TextFieldEx* f = TextFieldEx::create("", kFontFile, 20, size);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->getCursor(), nullptr);
        // Editing has to work without a caret object, so each place that moves or shows the caret
        // must allow for null.
        insert(f, "ab");
        f->deleteBackward(1);
        EXPECT_EQ(f->getString(), "a");
    }
}

TEST(StimerTest, DelayRunsOnceOnItsTargetAndKillCancels)
{
    ax::Director* director = ax::Director::getInstance();
    ax::Scheduler* scheduler = director->getScheduler();
    int runs = 0;
    // An id of 0 means that no timer was made, which is the answer to a delay that is zero,
    // negative or NaN.
    EXPECT_EQ(stimer::delay(0.0f, [&] { ++runs; }), 0u);
    EXPECT_EQ(stimer::delay(-1.0f, [&] { ++runs; }), 0u);
    EXPECT_EQ(stimer::delay(std::numeric_limits<float>::quiet_NaN(), [&] { ++runs; }), 0u);

    const size_t live = stimer::getLiveTimerCount();
    const stimer::TIMER_ID global = stimer::delay(
        0.5f, [&] { ++runs; }, true);
    // Adds 10 where the other timer adds 1, so the total tells which of them ran.
    const stimer::TIMER_ID local = stimer::delay(
        0.5f, [&] { runs += 10; }, false);
    EXPECT_GE(global, 1u);
    EXPECT_EQ(local, global + 1);
    // The two targets are made-up addresses that serve as keys: -1 for global timers and -2 for
    // local ones.
    auto* globalTarget = reinterpret_cast<void*>(static_cast<intptr_t>(-1));
    auto* localTarget = reinterpret_cast<void*>(static_cast<intptr_t>(-2));
    EXPECT_TRUE(scheduler->isScheduled(fmt::format("STMR#{}", global), globalTarget));
    EXPECT_TRUE(scheduler->isScheduled(fmt::format("STMR#{}", local), localTarget));
    EXPECT_EQ(stimer::getLiveTimerCount(), live + 2);
    // A timer's first update only starts its clock, so the 0.4 and 0.2 below are counted in full.
    scheduler->update(0.0f);

    // The flag selects the target to search, so the id is not found under the wrong one and the
    // timer goes on.
    stimer::kill(local, true);
    EXPECT_TRUE(scheduler->isScheduled(fmt::format("STMR#{}", local), localTarget)) << "the wrong target";
    stimer::kill(local, false);
    EXPECT_EQ(stimer::getLiveTimerCount(), live + 1);
    scheduler->update(0.4f);
    EXPECT_EQ(runs, 0);
    // 0.4 + 0.2 passes the delay of 0.5. The count of 1 also shows that the killed timer did not
    // run.
    scheduler->update(0.2f);
    EXPECT_EQ(runs, 1);
    scheduler->update(1.0f);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(stimer::getLiveTimerCount(), live);
    // This timer has already run, and 0 belongs to none; killing either must do nothing.
    stimer::kill(global);
    stimer::kill(0);

    // More than one block of pooled objects.
    std::vector<stimer::TIMER_ID> ids;
    for (int i = 0; i < 300; ++i)
        ids.push_back(stimer::delay(1.0f, [&] { ++runs; }));
    EXPECT_EQ(stimer::getLiveTimerCount(), live + 300);
    scheduler->update(0.0f);
    // Kills every second timer. The other 150 run, and with the one from before that makes 151.
    for (size_t i = 0; i < ids.size(); i += 2)
        stimer::kill(ids[i]);
    scheduler->update(1.5f);
    EXPECT_EQ(runs, 151);
    EXPECT_EQ(stimer::getLiveTimerCount(), live);
    // No fixture stands behind this test, so it takes down the director it created.
    ax::Director::destroyInstance();
}

// The child half: its own suite, so that ctest leaves it to its parent.
class TextFieldExChild : public TextFieldExTest
{
};

TEST_F(TextFieldExChild, TapsOnALongText)
{
    if (!std::getenv("VORN_TEXTFIELDEX_CHILD"))
        GTEST_SKIP() << "run by TextFieldExTest.ATapOnALongTextMeasuresAFewPrefixes";
    TextFieldEx* f = field();
    std::string text;
    // Each round adds three characters in four bytes, 18,000 characters and 24,000 bytes in all.
    for (int i = 0; i < 6000; ++i)
        text += "ab\xC3\xA9";
    f->setString(text);
    tap(5);
    ASSERT_TRUE(f->isCursorShown());
    // Set once the field and its text are in place, so the cap bears on the taps below.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(256) << 20));
    struct Case
    {
        float x;
        int index;
        int byteOffset;
    };
    // The caret passes a character only when the touch is beyond its full width: half a point
    // short of "a" gives 0. Just past five characters gives index 5 and byte 6, because one of
    // them takes two bytes.
    const Case cases[] = {
        {width("ab\xC3\xA9"
               "ab") +
             0.5f,
         5, 6},
        {width("a") - 0.5f, 0, 0},
        {width("ab\xC3\xA9") + 0.5f, 3, 4},
    };
    for (const Case& c : cases)
    {
        tap(c.x);
        EXPECT_EQ(f->getCursorIndex(), c.index) << c.x;
        EXPECT_EQ(f->getCursorByteOffset(), c.byteOffset) << c.x;
        // Measuring labels stay alive until the pool is cleared, so clearing it after each tap
        // keeps one tap's labels from adding to the next.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

// A tap on a text of 18,000 characters finds its character in a few measurements: trimming a
// character at a time made a label per character, all alive until the frame ended.
TEST_F(TextFieldExTest, ATapOnALongTextMeasuresAFewPrefixes)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    // The cap stays on the process that sets it, so the taps run in a child. The second variable
    // makes Mesa draw in software.
    const auto child = vorn::test::runSelf("VORN_TEXTFIELDEX_CHILD=1 LIBGL_ALWAYS_SOFTWARE=1",
                                           "TextFieldExChild.TapsOnALongText");
    EXPECT_EQ(child.status, 0) << child.output.substr(0, 2000);
    // A skipped test also exits with 0, so the summary line has to show that one test passed. The
    // output is cut to keep a failure readable.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output.substr(0, 2000);
#endif
}

} // namespace
