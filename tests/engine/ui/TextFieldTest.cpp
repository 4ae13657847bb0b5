#include "engine/ui/TextField.h"
#include "engine/2d/Camera.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/TextFieldTTF.h"
#include "engine/base/FileUtils.h"
#include "engine/fonts/Label.h"
#include "engine/ui/UICCTextField.h"
#include "tests/engine/ui/SimpleWidgetTestSupport.h"

#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

using ax::Color4B;
using ax::Size;
using ax::Vec2;
using ax::ui::TextField;
using ax::ui::UICCTextField;

namespace
{

const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class TextFieldTest : public vorn::test::SimpleWidgetTest
{
protected:
    // What the label shows, not the input text.
    static std::string shown(ax::TextFieldTTF* field) { return field->Label::getString(); }

    // A TrueType renderer, attached, with the cursor on, not in the scene.
    UICCTextField* cursorField()
    {
        UICCTextField* field = UICCTextField::create();
        field->setTTFConfig(ax::TTFConfig(kFontFile, 20));
        field->setCursorEnabled(true);
        EXPECT_TRUE(field->attachWithIME());
        return field;
    }

    // A widget in the scene recording its events as numbers.
    TextField* recordedField(std::vector<int>* events)
    {
        TextField* field = TextField::create("type here", kFontFile, 20);
        field->addEventListener([events](ax::Object*, TextField::EventType type)
                                { events->push_back(static_cast<int>(type)); });
        scene->addChild(field);
        return field;
    }
};

// Refuses what it is told to and counts what it was offered.
class VetoDelegate : public ax::TextFieldDelegate
{
public:
    bool refuseInsert = false;
    bool refuseDelete = false;
    std::vector<std::string> offered;
    bool onTextFieldInsertText(ax::TextFieldTTF*, const char* text, size_t len) override
    {
        offered.emplace_back(text, len);
        return refuseInsert;
    }
    bool onTextFieldDeleteBackward(ax::TextFieldTTF*, const char*, size_t) override { return refuseDelete; }
};

TEST_F(TextFieldTest, PlaceholderPasswordAndCountsByLeadBytes)
{
    UICCTextField* field = UICCTextField::create();
    field->setPlaceHolder("name");
    EXPECT_EQ(shown(field), "name");
    EXPECT_EQ(field->getTextColor(), Color4B(127, 127, 127, 255));

    field->setString("abc");
    EXPECT_EQ(shown(field), "abc");
    EXPECT_EQ(field->getTextColor(), Color4B(255, 255, 255, 255));
    field->setPasswordEnabled(true);
    EXPECT_EQ(shown(field), "\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2");
    field->setPasswordStyleText("ab");
    EXPECT_EQ(shown(field), "ababab");
    field->setPasswordStyleText("");
    EXPECT_EQ(field->getPasswordStyleText(), "ab");
    EXPECT_EQ(field->getString(), "abc");
    field->setPasswordEnabled(false);

    // Lead bytes up to the first zero byte; ill-formed text is kept, not refused.
    struct Case
    {
        std::string text;
        size_t count;
    };
    const std::vector<Case> cases = {
        {"h\xc3\xa9llo", 5},
        {std::string("ab\0cd", 5), 2},
        {"\xff\xfe", 2},
        {"\x80\x80", 0},
    };
    for (const Case& c : cases)
    {
        field->setString(c.text);
        EXPECT_EQ(field->getCharCount(), c.count) << c.text;
        EXPECT_EQ(field->getString(), c.text);
    }
    field->setString("");
    EXPECT_EQ(shown(field), "name");
}

TEST_F(TextFieldTest, InsertStopsAtALineFeedAndDetachesUnlessRefused)
{
    UICCTextField* field = UICCTextField::create();
    ASSERT_TRUE(field->attachWithIME());
    field->insertText("ab\ncd", 5);
    EXPECT_EQ(field->getString(), "ab");
    EXPECT_FALSE(field->isAttachedWithIME());

    ASSERT_TRUE(field->attachWithIME());
    field->insertText("\nzz", 3);
    EXPECT_EQ(field->getString(), "ab");
    EXPECT_FALSE(field->isAttachedWithIME());

    // A refused insertion drops the line feed too.
    VetoDelegate veto;
    veto.refuseInsert = true;
    field->setDelegate(&veto);
    ASSERT_TRUE(field->attachWithIME());
    field->insertText("xy\nq", 4);
    EXPECT_EQ(field->getString(), "ab");
    EXPECT_TRUE(field->isAttachedWithIME());
    EXPECT_EQ(veto.offered, (std::vector<std::string>{"xy"}));
    // Without the cursor, Escape and Enter keep the field attached.
    field->controlKey(6);
    field->controlKey(164);
    EXPECT_TRUE(field->isAttachedWithIME());
    field->setDelegate(nullptr);
    field->detachWithIME();
}

TEST_F(TextFieldTest, DeleteBackwardWithoutCursorWalksCharacters)
{
    struct Case
    {
        std::string text;
        size_t count;
        std::string left;
    };
    const std::vector<Case> cases = {
        {"a\xc3\xa9"
         "aaa",
         5, ""},
        {"a\xc3\xa9"
         "aaaa",
         5, "a"},
        {"ab\xc3\xa9", 1, "ab"},
        {"ab", 9, ""},
        {"", 1, ""},
    };
    for (const Case& c : cases)
    {
        UICCTextField* field = UICCTextField::create();
        field->setString(c.text);
        field->deleteBackward(c.count);
        EXPECT_EQ(field->getString(), c.left) << c.text;
    }
}

TEST_F(TextFieldTest, CursorMarkMovesWithTheControlKeys)
{
    UICCTextField* field = cursorField();
    field->insertText("ab", 2);
    EXPECT_EQ(shown(field), "ab\b|");
    EXPECT_EQ(field->getCursorPosition(), 2u);

    struct Step
    {
        int key;
        std::string shown;
        size_t cursor;
    };
    const std::vector<Step> steps = {
        {26, "a\b|b", 1}, // Left
        {26, "\b|ab", 0}, // Left
        {26, "\b|ab", 0}, // Left at 0: nothing
        {27, "a\b|b", 1}, // Right
        {24, "ab\b|", 2}, // End
        {27, "ab\b|", 2}, // Right at the end: nothing
        {21, "\b|ab", 0}, // Home
        {23, "\b|b", 0},  // Delete removes the character at the cursor
        {99, "\b|b", 0},  // another key: nothing
    };
    for (const Step& s : steps)
    {
        field->controlKey(s.key);
        EXPECT_EQ(shown(field), s.shown) << s.key;
        EXPECT_EQ(field->getCursorPosition(), s.cursor) << s.key;
    }
    EXPECT_EQ(field->getString(), "b");

    // Typing goes in at the cursor; Backspace takes exactly the character before it.
    field->insertText("x\xc3\xa9", 3);
    EXPECT_EQ(field->getString(), "x\xc3\xa9"
                                  "b");
    EXPECT_EQ(field->getCursorPosition(), 2u);
    // Two characters offered, less than the whole text: only the one before the cursor goes.
    field->deleteBackward(2);
    EXPECT_EQ(field->getString(), "xb");
    EXPECT_EQ(field->getCursorPosition(), 1u);

    // Past the count is ignored.
    field->setCursorPosition(3);
    EXPECT_EQ(field->getCursorPosition(), 1u);

    // At 0 with two characters Backspace does nothing; with one it clears the text.
    field->controlKey(21);
    field->deleteBackward(1);
    EXPECT_EQ(field->getString(), "xb");
    field->setString("q");
    field->controlKey(21);
    field->deleteBackward(1);
    EXPECT_EQ(field->getString(), "");
    EXPECT_EQ(shown(field), "\b|");

    // With the cursor on, Escape detaches.
    field->controlKey(6);
    EXPECT_FALSE(field->isAttachedWithIME());
}

TEST_F(TextFieldTest, SystemFontCursorHasNoMarkAndTheTrueTypeOneBlinks)
{
    UICCTextField* plain = UICCTextField::create();
    plain->setSystemFontName("Sans");
    plain->setCursorEnabled(true);
    ASSERT_TRUE(plain->attachWithIME());
    plain->insertText("ab", 2);
    EXPECT_EQ(shown(plain), "ab|");
    plain->detachWithIME();

    UICCTextField* field = cursorField();
    field->insertText("ab", 2);
    scene->addChild(field);
    frame(0.0f);
    // Shown for 1 s after a move, then 0.5 hidden, 0.5 shown.
    struct Step
    {
        float dt;
        bool visible;
    };
    const std::vector<Step> steps = {{0.5f, true},  {0.49f, true}, {0.02f, false}, {0.47f, false},
                                     {0.03f, true}, {0.45f, true}, {0.06f, false}};
    for (const Step& s : steps)
    {
        field->update(s.dt);
        ax::Sprite* cursor = field->getLetter(static_cast<int>(field->getCursorPosition() + 1));
        ASSERT_NE(cursor, nullptr);
        EXPECT_EQ(cursor->getOpacity(), s.visible ? 255 : 0) << field->getCursorShowingTime();
    }
    field->detachWithIME();
}

TEST_F(TextFieldTest, MaxLengthLimitsTypingPastingAndTheText)
{
    std::vector<int> events;
    TextField* field = recordedField(&events);
    frame();
    field->setMaxLengthEnabled(true);
    field->setMaxLength(5);
    field->attachWithIME();
    field->getRenderer()->insertText("abcde", 5);
    frame();
    events.clear();
    // A sixth character never reaches the delegate: no event.
    field->getRenderer()->insertText("f", 1);
    frame();
    EXPECT_EQ(field->getString(), "abcde");
    EXPECT_TRUE(events.empty());

    field->setString("abcd");
    field->getRenderer()->insertText("xyz", 3);
    EXPECT_EQ(field->getString(), "abcdx");
    field->setMaxLength(3);
    EXPECT_EQ(field->getString(), "abc");

    // Text offered for insertion ends at its first zero byte.
    field->setMaxLength(10);
    field->getRenderer()->insertText("q\0rs", 4);
    EXPECT_EQ(field->getString(), "abcq");

    // A limit of 0, or below, takes nothing.
    for (int limit : {0, -3})
    {
        field->setMaxLength(limit);
        EXPECT_EQ(field->getString(), "") << limit;
        field->getRenderer()->insertText("a", 1);
        EXPECT_EQ(field->getString(), "") << limit;
    }
    field->detachWithIME();
}

// Ill-formed text is drawn with one U+FFFD a bad sequence; the limit counts it so and keeps
// a chat field as short as its limit.
TEST_F(TextFieldTest, MaxLengthCountsIllFormedTextAsItIsDrawn)
{
    std::vector<int> events;
    TextField* field = recordedField(&events);
    field->setMaxLengthEnabled(true);
    field->setMaxLength(5);
    struct Case
    {
        std::string text;
        std::string kept;
    };
    const std::vector<Case> cases = {
        {"城门口等你好的\xe4\xb8", "城门口等你"},
        {std::string(1000, 'a') + "\xff", "aaaaa"},
        {"ab\xff\xfe\x80" "cd", "ab\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
        {"ab\xff", "ab\xff"},
    };
    for (const Case& c : cases)
    {
        field->setString(c.text);
        EXPECT_EQ(field->getString(), c.kept) << c.text.substr(0, 20);
    }

    // Typed or pasted ill-formed text stops at the limit too.
    field->setString("abc");
    field->attachWithIME();
    field->getRenderer()->insertText("\xff\xff\xff\xff", 4);
    EXPECT_EQ(field->getString(), "abc\xef\xbf\xbd\xef\xbf\xbd");
    field->getRenderer()->insertText("\xff", 1);
    EXPECT_EQ(field->getString(), "abc\xef\xbf\xbd\xef\xbf\xbd");
    field->detachWithIME();
}

TEST_F(TextFieldTest, FlagsBecomeEventsOncePerFrameDetachFirst)
{
    std::vector<int> events;
    TextField* field = recordedField(&events);
    frame();
    field->attachWithIME();
    frame();
    EXPECT_EQ(events, (std::vector<int>{0}));
    events.clear();

    // Detach and attach again in one frame arrive in that order.
    field->didNotSelectSelf();
    field->attachWithIME();
    field->getRenderer()->insertText("ab", 2);
    field->getRenderer()->deleteBackward(1);
    frame();
    EXPECT_EQ(events, (std::vector<int>{1, 0, 3, 2}));
    events.clear();
    frame();
    EXPECT_TRUE(events.empty());

    // A password setString enters through insertText: INSERT_TEXT next frame.
    field->setPasswordEnabled(true);
    field->setString("xyz");
    EXPECT_EQ(shown(field->getRenderer()), "\xe2\x80\xa2\xe2\x80\xa2\xe2\x80\xa2");
    EXPECT_EQ(field->getString(), "xyz");
    frame();
    EXPECT_EQ(events, (std::vector<int>{2}));
    field->detachWithIME();
}

TEST_F(TextFieldTest, TouchAreaIsPlacedByTheAnchor)
{
    TextField* field = TextField::create();
    field->ignoreContentAdaptWithSize(false);
    field->setContentSize(Size(200, 40));
    field->setAnchorPoint(Vec2(0.5f, 0.5f));
    field->setPosition(Vec2(240, 160));
    field->setTouchAreaEnabled(true);
    field->setTouchSize(Size(100, 40));
    scene->addChild(field);
    frame();
    const ax::Camera* camera = scene->getDefaultCamera();
    // The widget spans x 140..340; the touch area only 190..290.
    for (const auto& [x, inside] : std::vector<std::pair<float, bool>>{
             {150, false}, {185, false}, {195, true}, {240, true}, {285, true}, {295, false}, {330, false}})
        EXPECT_EQ(field->hitTest(Vec2(x, 160), camera, nullptr), inside) << x;
    field->setTouchAreaEnabled(false);
    EXPECT_TRUE(field->hitTest(Vec2(150, 160), camera, nullptr));

    // A touch on it attaches, a touch beside it detaches.
    tap(240, 160);
    EXPECT_TRUE(field->getRenderer()->isAttachedWithIME());
    tap(20, 20);
    EXPECT_FALSE(field->getRenderer()->isAttachedWithIME());
}

TEST_F(TextFieldTest, FontNamesPickTheRendererType)
{
    TextField* field = TextField::create();
    EXPECT_EQ(field->getFontName(), "Thonburi");
    EXPECT_EQ(field->getFontSize(), 10);

    bitmapFont("blocks.FNT");
    const auto copied = vorn::test::runCommand("cp " + std::string(kFontFile) + " " +
                                               vorn::test::shellQuote(dir.file("abc")));
    ASSERT_EQ(copied.status, 0);
    ax::FileUtils::getInstance()->addSearchPath(dir.path());

    field->setFontName("blocks.FNT");
    EXPECT_EQ(field->getRenderer()->getLabelType(), ax::LabelType::BMFONT);
    field->setFontName("abc");
    EXPECT_EQ(field->getRenderer()->getLabelType(), ax::LabelType::TTF);
    EXPECT_EQ(field->getRenderer()->getTTFConfig().fontFilePath, "abc");
    field->setFontSize(24);
    EXPECT_FLOAT_EQ(field->getRenderer()->getTTFConfig().fontSize, 24.0f);
    field->setFontName("NoSuchFace");
    EXPECT_EQ(field->getRenderer()->getSystemFontName(), "NoSuchFace");
    EXPECT_EQ(field->getFontName(), "NoSuchFace");
}

TEST_F(TextFieldTest, ATouchMovesTheCursorToTheTouchedLetter)
{
    UICCTextField* field = cursorField();
    field->insertText("abcd", 4);
    field->setAnchorPoint(Vec2(0, 0));
    field->setPosition(Vec2(100, 100));
    scene->addChild(field);
    // The same letters without the mark, as the field lays them out while it looks.
    ax::Label* twin = ax::Label::createWithTTF(ax::TTFConfig(kFontFile, 20), "abcd");
    twin->setAnchorPoint(Vec2(0, 0));
    twin->setPosition(Vec2(100, 100));
    scene->addChild(twin);
    frame();
    const ax::Camera* camera = scene->getDefaultCamera();

    // Outside the label nothing moves.
    field->setCursorFromPoint(Vec2(20, 20), camera);
    EXPECT_EQ(field->getCursorPosition(), 4u);
    ax::Sprite* c = twin->getLetter(2);
    ASSERT_NE(c, nullptr);
    field->setCursorFromPoint(c->convertToWorldSpace(Vec2(c->getContentSize().width / 2, 2)), camera);
    EXPECT_EQ(field->getCursorPosition(), 2u);
    EXPECT_EQ(shown(field), "ab\b|cd");
    EXPECT_TRUE(field->isAttachedWithIME());
    field->detachWithIME();
}

bool textFieldTestIsChild()
{
    return std::getenv("VORN_TEXTFIELD_CHILD") != nullptr;
}

// The child half: its own suite, so that ctest leaves it to its parent.
class TextFieldChild : public TextFieldTest
{
};

TEST_F(TextFieldChild, HugePasswordMasks)
{
    if (!textFieldTestIsChild())
        GTEST_SKIP() << "runs in a child of PasswordMasksStayWithinAMemoryBudget";
    UICCTextField* field = UICCTextField::create();
    field->setPasswordEnabled(true);
    field->setPasswordStyleText(std::string(65536, '*'));
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(256) << 20));
    vorn::test::LogCapture log;
    // 100,000 characters of a 64 KiB style text would be 6.5 GB.
    field->setString(std::string(100000, 'a'));
    EXPECT_EQ(shown(field).size(), ax::TextFieldTTF::kMaxPasswordMaskBytes);
    EXPECT_TRUE(log.contains("TextFieldTTF: password mask of 100000 characters cut to 16", 3)) << log.text();
    EXPECT_EQ(field->getString().size(), 100000u);
}

TEST(TextFieldHostile, PasswordMasksStayWithinAMemoryBudget)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const auto child =
        vorn::test::runSelf("VORN_TEXTFIELD_CHILD=1 LIBGL_ALWAYS_SOFTWARE=1", "TextFieldChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

} // namespace
