/*
 * Sends real X keyboard and pointer events with xdotool to a GLFW window and checks what a text
 * field and an edit box make of them. A test first calls open, which sets up the director, a
 * scene, a key-press counter and the window id that pointer commands need. Input arrives
 * asynchronously, so a test sends it and then runs frames through frameUntil until the expected
 * result shows. The press counter tells two routes apart: it rises for keys the game window hears
 * and stays put for keys the edit control takes.
 */
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/GLViewImpl.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/ui/EditBox.h"
#include "engine/ui/TextField.h"
#include "tests/engine/base/RecordingScriptEngine.h"
#include "tests/engine/ui/WidgetWindowFixture.h"
#include "tests/support/Command.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

using vorn::test::runCommand;
using vorn::test::shellQuote;

namespace
{

const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Typing from the X server, end to end: xdotool, the GLFW window, the window layer, the
// input-method dispatcher or the edit-control stand-in, and the widgets.
class TextInputWindowTest : public vorn::test::WidgetWindowFixture
{
protected:
    // The fatal assertions only leave this function, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE; otherwise a test would go on with a null director or an empty
    // window id.
    void open(const std::string& name)
    {
        ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
        auto* view = new ax::GLViewImpl();
        // The process id keeps titles of parallel test processes apart, since the window is later
        // looked up by title alone.
        const std::string title = fmt::format("vorn-{}-{}", name, getpid());
        ASSERT_TRUE(view->initWithRect(title, ax::Rect(0, 0, 480, 320), 1.0f, false));
        director = ax::Director::getInstance();
        director->setGLView(view);
        view->release();
        scene = ax::Scene::create();
        director->runWithScene(scene);
        director->mainLoop(1.0f / 60.0f);
        auto* keys = ax::EventListenerKeyboard::create();
        keys->onKeyPressed = [this](ax::EventKeyboard::KeyCode, ax::Event*) { ++keyPresses; };
        director->getEventDispatcher()->addEventListenerWithFixedPriority(keys, 1);
        ASSERT_TRUE(pumpUntil(
            [&]
            {
                window = vorn::test::findWindowByTitle(title);
                return !window.empty();
            }));
        // Without a window manager the keyboard follows the pointer.
        const auto moved = runCommand("xdotool mousemove --window " + window + " 5 5 2>&1");
        ASSERT_EQ(moved.status, 0) << moved.output;
    }

    // A failed command ends only this helper, not the calling test. Standard error is merged into
    // the output so that the failure message shows what xdotool complained about.
    void xdotool(const std::string& arguments)
    {
        const auto sent = runCommand("xdotool " + arguments + " 2>&1");
        ASSERT_EQ(sent.status, 0) << sent.output;
    }

    // Runs one director frame before each check, so the condition sees input handled in that same
    // frame. The time step is fixed at 1/60 s whatever the real pace.
    bool frameUntil(const std::function<bool()>& done)
    {
        return pumpUntil(
            [&]
            {
                director->mainLoop(1.0f / 60.0f);
                return done();
            });
    }

    ax::Director* director = nullptr;
    ax::Scene* scene = nullptr;
    // X window id as text, pasted into xdotool commands; empty until open has found the window.
    std::string window;
    // Tests compare this with a value read just before sending keys, because earlier typing has
    // already raised it.
    int keyPresses = 0;
};

TEST_F(TextInputWindowTest, TypingAndKeysReachTheAttachedTextField)
{
    ASSERT_NO_FATAL_FAILURE(open("textfield"));
    ax::ui::TextField* field = ax::ui::TextField::create("", kFontFile, 20);
    field->setPosition(ax::Vec2(240, 160));
    field->setCursorEnabled(true);
    scene->addChild(field);
    director->mainLoop(1.0f / 60.0f);
    field->attachWithIME();

    // A layout that has é and ö on keys of their own (AltGr+e, AltGr+p): xdotool would
    // otherwise map them to a spare key only for an instant, racing the window's reading.
    const auto layout = runCommand("setxkbmap -display " + display->name() + " -layout us -variant intl 2>&1");
    ASSERT_EQ(layout.status, 0) << layout.output;
    const std::string text = "h\xc3\xa9llo w\xc3\xb6rld";
    xdotool("type --delay 30 " + shellQuote(text));
    ASSERT_TRUE(frameUntil([&] { return field->getString() == text; })) << field->getString();

    ax::ui::UICCTextField* renderer = field->getRenderer();
    struct Step
    {
        std::string key;
        std::string text;
        size_t cursor;
    };
    // The cursor counts characters, not bytes: after the first BackSpace the text is 12 bytes long
    // but the cursor stands at 10. Two Rights from 0 stop behind é, and the next BackSpace removes
    // both of its bytes at once, leaving 9 characters and the cursor at 1.
    const std::vector<Step> steps = {
        {"BackSpace", "h\xc3\xa9llo w\xc3\xb6rl", 10},
        {"Home", "h\xc3\xa9llo w\xc3\xb6rl", 0},
        {"Right", "h\xc3\xa9llo w\xc3\xb6rl", 1},
        {"Right", "h\xc3\xa9llo w\xc3\xb6rl", 2},
        {"BackSpace", "hllo w\xc3\xb6rl", 1},
        {"End", "hllo w\xc3\xb6rl", 9},
        {"Left", "hllo w\xc3\xb6rl", 8},
    };
    for (const Step& s : steps)
    {
        const int before = keyPresses;
        xdotool("key " + s.key);
        // Home, End, Left and Right leave the text unchanged, so the wait is for the press counter
        // and not for new text.
        ASSERT_TRUE(frameUntil([&] { return keyPresses > before; })) << s.key;
        EXPECT_EQ(field->getString(), s.text) << s.key;
        EXPECT_EQ(renderer->getCursorPosition(), s.cursor) << s.key;
    }
    xdotool("key Escape");
    ASSERT_TRUE(frameUntil([&] { return !renderer->isAttachedWithIME(); }));
    // Escape has detached the field, so it must be attached again before Return can be seen to
    // detach it too.
    field->attachWithIME();
    xdotool("key Return");
    ASSERT_TRUE(frameUntil([&] { return !renderer->isAttachedWithIME(); }));

    // Nothing attached: the keys still arrive as keyboard events, the text goes nowhere.
    const int before = keyPresses;
    xdotool("type --delay 30 zz");
    // One press for each z: waiting for both shows that the keys did arrive before the text is
    // found unchanged.
    ASSERT_TRUE(frameUntil([&] { return keyPresses >= before + 2; }));
    EXPECT_EQ(field->getString(), "hllo w\xc3\xb6rl");
}

TEST_F(TextInputWindowTest, TheEditBoxTakesClicksAndKeysThroughItsControl)
{
    ASSERT_NO_FATAL_FAILURE(open("editbox"));
    vorn::test::ScriptRecord record;
    std::vector<std::string> events;
    record.onEvent = [&](const ax::ScriptEvent& event)
    {
        if (event.type == ax::ScriptEventType::CommonEvent)
            events.emplace_back(static_cast<const ax::ScriptCommonData*>(event.data)->eventName);
    };
    // Declared after the record and the event list, so it is destroyed before the objects its
    // callback writes to.
    vorn::test::InstalledScriptEngine engine(&record);

    // GL (100..300, 100..140) is window (100..300, 180..220).
    ax::ui::EditBox* box = ax::ui::EditBox::create(ax::Size(200, 40), "");
    box->setAnchorPoint(ax::Vec2(0, 0));
    box->setPosition(ax::Vec2(100, 100));
    box->setInputMode(6);
    box->registerScriptEditBoxHandler(5);
    scene->addChild(box);
    director->mainLoop(1.0f / 60.0f);

    xdotool("mousemove --window " + window + " 150 200 click 1");
    // The totals 1, 3 and 4 stand for the click, one change for each of the two letters, and
    // Return. Waiting for each total keeps the next input from overtaking the last.
    ASSERT_TRUE(frameUntil([&] { return events.size() == 1; }));
    const int pressesBefore = keyPresses;
    xdotool("type --delay 30 ab");
    ASSERT_TRUE(frameUntil([&] { return events.size() == 3; }));
    xdotool("key Return");
    ASSERT_TRUE(frameUntil([&] { return events.size() == 4; }));
    EXPECT_EQ(events, (std::vector<std::string>{"began", "changed", "changed", "ended"}));
    EXPECT_STREQ(box->getText(), "ab");
    // The game window heard none of the keys the control took.
    EXPECT_EQ(keyPresses, pressesBefore);
}

} // namespace
