/*
 * Drives a text field and a scrolling table through a real window, with key presses and mouse
 * drags sent by the external xdotool program rather than by calls into the engine. Each test first
 * calls open, which brings up the view, runs a scene and waits until the window can be found by
 * its title. The id found there then addresses the xdotool commands. Input arrives asynchronously,
 * so a test sends a command and then runs frames through frameUntil until the widget shows the
 * expected state.
 */
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/Director.h"
#include "engine/base/GLViewImpl.h"
#include "engine/fonts/Label.h"
#include "engine/ui/TextFieldEx.h"
#include "engine/ui/extension/TableView.h"
#include "engine/ui/extension/TableViewCell.h"
#include "engine/ui/extension/TableViewDataSource.h"
#include "engine/ui/extension/TableViewDelegate.h"
#include "tests/engine/ui/WidgetWindowFixture.h"
#include "tests/support/Command.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

using vorn::test::runCommand;
using vorn::test::shellQuote;

namespace
{

const char* const kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

class WindowListSource : public ax::extension::TableViewDataSource
{
public:
    // Twenty rows of 50 make 1000 units of content; a table 200 high shows four rows at rest.
    ax::Size tableCellSizeForIndex(ax::extension::TableView*, ssize_t) override { return ax::Size(200, 50); }
    ax::extension::TableViewCell* tableCellAtIndex(ax::extension::TableView* table, ssize_t) override
    {
        // A cell that scrolled out is taken back before a new one is made, so the table can go on
        // with few cells while it scrolls.
        if (ax::extension::TableViewCell* cell = table->dequeueCell())
            return cell;
        return ax::extension::TableViewCell::create();
    }
    ssize_t numberOfCellsInTableView(ax::extension::TableView*) override { return 20; }
};

class WindowRecycleCounter : public ax::extension::TableViewDelegate
{
public:
    void onCellTouched(ax::extension::TableView*, ax::extension::TableViewCell*) override {}
    void onCellWillRecycle(ax::extension::TableView*, ax::extension::TableViewCell*) override { ++recycled; }
    int recycled = 0;
};

// The extended text field and the table view in a real window, driven by xdotool.
class ExtensionWindowTest : public vorn::test::WidgetWindowFixture
{
protected:
    // The ASSERT macros return from this function only, so a test wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop when no window came up.
    void open(const std::string& name)
    {
        ASSERT_FALSE(display->name().empty()) << "Xvfb did not start";
        auto* view = new ax::GLViewImpl();
        // The process id keeps the title apart from windows of test processes running at the same
        // time, since the window is looked up by title.
        const std::string title = fmt::format("vorn-ext-{}-{}", name, getpid());
        ASSERT_TRUE(view->initWithRect(title, ax::Rect(0, 0, 480, 320), 1.0f, false));
        director = ax::Director::getInstance();
        director->setGLView(view);
        view->release();
        scene = ax::Scene::create();
        director->runWithScene(scene);
        director->mainLoop(1.0f / 60.0f);
        ASSERT_TRUE(pumpUntil(
            [&]
            {
                window = vorn::test::findWindowByTitle(title);
                return !window.empty();
            }));
    }

    void xdotool(const std::string& arguments)
    {
        // The arguments go into a shell command line as they are, so free text must pass through
        // shellQuote first. Folding stderr into the output puts xdotool's own message into the
        // failure text.
        const auto sent = runCommand("xdotool " + arguments + " 2>&1");
        ASSERT_EQ(sent.status, 0) << sent.output;
    }

    bool frameUntil(const std::function<bool()>& done)
    {
        return pumpUntil(
            [&]
            {
                // A frame runs before each check, so the condition sees the state after the engine
                // has had a chance to handle the input.
                director->mainLoop(1.0f / 60.0f);
                return done();
            });
    }

    ax::Director* director = nullptr;
    ax::Scene* scene = nullptr;
    std::string window;
};

TEST_F(ExtensionWindowTest, TypedTextArrivesWholeInAnOpenFieldAndTheCaretFollows)
{
    ASSERT_NO_FATAL_FAILURE(open("textfieldex"));
    // GL (100..300, 100..140) is window (100..300, 180..220).
    ax::ui::TextFieldEx* field = ax::ui::TextFieldEx::create("name", kFontFile, 20);
    field->ignoreContentAdaptWithSize(false);
    field->setContentSize(ax::Size(200, 40));
    field->setAnchorPoint(ax::Vec2(0, 0));
    field->setPosition(ax::Vec2(100, 100));
    field->enableIME(nullptr);
    scene->addChild(field);
    director->mainLoop(1.0f / 60.0f);

    xdotool("mousemove --window " + window + " 150 200 click 1");
    // Typing must wait for the caret: keys sent before the field is open would not reach it.
    ASSERT_TRUE(frameUntil([&] { return field->isCursorShown(); }));
    // The US international layout has keys for the two accented letters of the text.
    const auto layout =
        runCommand("setxkbmap -display " + display->name() + " -layout us -variant intl 2>&1");
    ASSERT_EQ(layout.status, 0) << layout.output;
    const std::string text = "h\xc3\xa9llo w\xc3\xb6rld";
    xdotool("type --delay 30 " + shellQuote(text));
    ASSERT_TRUE(frameUntil([&] { return field->getString() == text; })) << field->getString();
    // The index counts characters and the byte offset counts UTF-8 bytes: 11 characters, but 13
    // bytes, as the two accented letters take two each.
    EXPECT_EQ(field->getCursorIndex(), 11);
    EXPECT_EQ(field->getCursorByteOffset(), static_cast<int>(text.size()));
    const float width = ax::Label::createWithTTF(text, kFontFile, 20)->getContentSize().width;
    EXPECT_FLOAT_EQ(field->getCursor()->getPositionX(), width);

    // Two steps left take the caret from 11 to 9; BackSpace then removes the character before it,
    // the r, and leaves the caret at 8.
    xdotool("key Left key Left key BackSpace");
    ASSERT_TRUE(frameUntil([&] { return field->getString() == "h\xc3\xa9llo w\xc3\xb6ld"; }))
        << field->getString();
    EXPECT_EQ(field->getCursorIndex(), 8);
}

TEST_F(ExtensionWindowTest, ADragScrollsTheTableAndRecyclesTheCellsThatLeave)
{
    ASSERT_NO_FATAL_FAILURE(open("tableview"));
    WindowListSource source;
    WindowRecycleCounter counter;
    // GL (100..300, 60..260) is window (100..300, 60..260).
    ax::extension::TableView* table = ax::extension::TableView::create(&source, ax::Size(200, 200));
    table->setVerticalFillOrder(ax::extension::TableView::TOP_DOWN);
    table->setDelegate(&counter);
    table->setPosition(ax::Vec2(100, 60));
    scene->addChild(table);
    table->reloadData();
    director->mainLoop(1.0f / 60.0f);
    ASSERT_NE(table->cellAtIndex(0), nullptr);
    // Row 6 starts 300 below the top, outside the 200 visible, so it has no cell yet.
    ASSERT_EQ(table->cellAtIndex(6), nullptr);
    const float start = table->getContentOffset().y;

    // Up the window is up in GL: the container follows the finger and later cells come in.
    xdotool("mousemove --window " + window + " 200 240 mousedown 1 mousemove --window " + window +
            " 200 210 mousemove --window " + window + " 200 170 mousemove --window " + window +
            " 200 130 mousemove --window " + window + " 200 90 mouseup 1");
    ASSERT_TRUE(frameUntil([&] { return counter.recycled > 0 && !table->isDragging(); }));
    EXPECT_GT(table->getContentOffset().y, start);
    EXPECT_EQ(table->cellAtIndex(0), nullptr);
    bool later = false;
    // The drag covers 150 pixels, or three rows, so row 5 at 250 to 300 comes into view. The
    // search runs to the last row because the table may scroll further after the button is
    // released.
    for (ssize_t i = 5; i < 20; ++i)
        later = later || table->cellAtIndex(i) != nullptr;
    EXPECT_TRUE(later);
}

} // namespace
