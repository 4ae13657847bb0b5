// What a kit window puts on the screen, read back from screenshots (ImageMagick's import) on
// the process's display: tab pages and hidden containers, the system buttons without images,
// skins the kit cannot draw whole, and the window manager's move from the caption and from
// WM_SYSCOMMAND SC_MOVE under openbox.

#include "platform/logsink/LogSink.h"
#include "platform/msgloop/MsgLoop.h"
#include "platform/winkit/WinKit.h"
#include "platform/winkit/WindowImplBase.h"
#include "tests/support/Command.h"
#include "tests/support/GtkProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace msgloop = vorn::msgloop;

std::mutex s_drawingLogMutex;
std::vector<std::string> s_drawingLog;

void drawingCollect(vorn::platform::LogSeverity, std::string_view line)
{
    std::lock_guard<std::mutex> lock(s_drawingLogMutex);
    s_drawingLog.emplace_back(line);
}

int drawingLogged(const std::string& needle)
{
    std::lock_guard<std::mutex> lock(s_drawingLogMutex);
    int count = 0;
    for (const std::string& line : s_drawingLog)
        count += line.find(needle) != std::string::npos;
    return count;
}

class DrawingWindow : public DuiLib::WindowImplBase
{
public:
    explicit DrawingWindow(std::string file) : _file(std::move(file)) {}
    std::string GetWindowClassName() const override { return "DrawingClass"; }
    std::string GetSkinFolder() override { return {}; }
    std::string GetSkinFile() override { return _file; }

private:
    std::string _file;
};

struct DrawingShot
{
    int width = 0;
    int height = 0;
    std::string rgb;

    // Pixels inside [left, right) x [top, bottom) within 2 per channel of #RRGGBB.
    int count(uint32_t colour, int left = 0, int top = 0, int right = 1 << 20, int bottom = 1 << 20) const
    {
        int n = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, height); ++y)
            for (int x = std::max(left, 0); x < std::min(right, width); ++x)
            {
                const size_t at = (static_cast<size_t>(y) * width + x) * 3;
                bool same = true;
                for (int c = 0; c < 3; ++c)
                    same = same && std::abs(static_cast<unsigned char>(rgb[at + c]) -
                                            static_cast<int>((colour >> (16 - 8 * c)) & 0xFF)) <= 2;
                n += same;
            }
        return n;
    }
};

// The process's display (and an openbox for the moves); the kit's log lines collected.
class WinKitDrawing : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> lock(s_drawingLogMutex);
            s_drawingLog.clear();
        }
        vorn::platform::setLogSink(drawingCollect);
        ASSERT_TRUE(_environment.ready()) << "Xvfb did not start";
    }
    void TearDown() override { vorn::platform::setLogSink(nullptr); }

    // Runs `command` on a thread of its own while this thread's loop goes on drawing.
    static std::string whileDrawing(const std::string& command)
    {
        std::atomic<bool> done{false};
        std::string output;
        std::thread worker(
            [&]
            {
                output = vorn::test::runCommand(command).output;
                done = true;
            });
        while (!done)
        {
            msgloop::pump(nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        worker.join();
        msgloop::pump(nullptr);
        return output;
    }
    // The X window of the caption, viewable; empty until then.
    static std::string xWindow(const std::string& caption)
    {
        const std::string info =
            vorn::test::runCommand("xwininfo -name " + vorn::test::shellQuote(caption) + " 2>/dev/null")
                .output;
        const size_t id = info.find("Window id: ");
        if (id == std::string::npos || info.find("IsViewable") == std::string::npos)
            return {};
        return info.substr(id + 11, info.find(' ', id + 11) - id - 11);
    }
    static std::optional<std::pair<int, int>> origin(const std::string& caption)
    {
        const std::string info =
            vorn::test::runCommand("xwininfo -name " + vorn::test::shellQuote(caption) + " 2>/dev/null")
                .output;
        const size_t x = info.find("Absolute upper-left X:");
        const size_t y = info.find("Absolute upper-left Y:");
        if (x == std::string::npos || y == std::string::npos || info.find("IsViewable") == std::string::npos)
            return std::nullopt;
        return std::make_pair(std::atoi(info.c_str() + x + 22), std::atoi(info.c_str() + y + 22));
    }
    DrawingShot shoot(const std::string& caption) const
    {
        DrawingShot shot;
        const std::string window = xWindow(caption);
        if (window.empty())
            return shot;
        const std::string raw = _folder.file("shot.rgb");
        const std::string size = whileDrawing("import -window " + window +
                                              " png:- 2>/dev/null | convert png:- -format '%w %h\\n' "
                                              "-write info:- -depth 8 rgb:" +
                                              vorn::test::shellQuote(raw) + " 2>/dev/null");
        if (std::sscanf(size.c_str(), "%d %d", &shot.width, &shot.height) != 2)
            return {};
        shot.rgb = vorn::test::TempDir::read(raw);
        if (shot.rgb.size() != static_cast<size_t>(shot.width) * shot.height * 3)
            return {};
        return shot;
    }
    // Takes pictures until `done` holds for one (at most 20 s); the last picture.
    DrawingShot shootUntil(const std::string& caption,
                           const std::function<bool(const DrawingShot&)>& done) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        DrawingShot shot;
        do
        {
            msgloop::pump(nullptr);
            shot = shoot(caption);
        } while (!(shot.width > 0 && done(shot)) && std::chrono::steady_clock::now() < deadline);
        return shot;
    }

    vorn::test::GtkEnvironment _environment{false};
    vorn::test::TempDir _folder;
};

// Pages of distinct children, some of them nested deeper than the page: only the selected
// page's are drawn, and a hidden container hides what it holds whatever their own flags say.
TEST_F(WinKitDrawing, OnlyTheSelectedPageAndShownContainersAreDrawn)
{
    static const char skin[] =
        "<Window size=\"200,100\"><VerticalLayout bkcolor=\"#FFFFFFFF\"><TabLayout name=\"tabs\">"
        "<VerticalLayout name=\"p0\"><Control float=\"true\" pos=\"10,10,60,60\" bkcolor=\"#FFFF0000\"/>"
        "<VerticalLayout name=\"inner0\"><Control float=\"true\" pos=\"70,10,90,60\" bkcolor=\"#FF00FF00\"/>"
        "</VerticalLayout></VerticalLayout>"
        "<VerticalLayout name=\"p1\"><HorizontalLayout name=\"inner1\">"
        "<Control name=\"blue\" float=\"true\" pos=\"110,20,160,70\" bkcolor=\"#FF0000FF\"/>"
        "</HorizontalLayout></VerticalLayout></TabLayout></VerticalLayout></Window>";
    DuiLib::RegisterSkin("DrawingTabs.xml", skin);
    DrawingWindow window("DrawingTabs.xml");
    ASSERT_NE(window.Create(0, "drawing tabs", DuiLib::WS_VISIBLE, 0), 0u);
    DuiLib::CControlUI* tabs = window.FindControl("tabs");
    ASSERT_NE(tabs, nullptr);
    constexpr uint32_t red = 0xFF0000, green = 0x00FF00, blue = 0x0000FF;
    const struct
    {
        const char* step;
        std::function<void()> act;
        std::vector<uint32_t> drawn;
        std::vector<uint32_t> absent;
    } cases[] = {
        {"page 0 from the skin", [] {}, {red, green}, {blue}},
        {"page 1 selected", [&] { tabs->SelectItem(1); }, {blue}, {red, green}},
        {"page 0 selected again", [&] { tabs->SelectItem(0); }, {red, green}, {blue}},
        {"a child of the unselected page shown",
         [&] { window.FindControl("blue")->SetVisible(true); },
         {red, green},
         {blue}},
        {"page 0's inner layout hidden",
         [&] { window.FindControl("inner0")->SetVisible(false); },
         {red},
         {green, blue}},
        {"page 1, its inner layout hidden",
         [&]
         {
             window.FindControl("inner1")->SetVisible(false);
             tabs->SelectItem(1);
         },
         {},
         {red, green, blue}},
        {"page 1's inner layout shown",
         [&] { window.FindControl("inner1")->SetVisible(true); },
         {blue},
         {red, green}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.step);
        c.act();
        const auto matches = [&](const DrawingShot& shot)
        {
            bool all = shot.count(0xFFFFFF) > 0;
            for (uint32_t colour : c.drawn)
                all = all && shot.count(colour) >= 20 * 40;
            for (uint32_t colour : c.absent)
                all = all && shot.count(colour) == 0;
            return all;
        };
        const DrawingShot shot = shootUntil("drawing tabs", matches);
        ASSERT_EQ(shot.width, 200);
        for (uint32_t colour : c.drawn)
            EXPECT_GE(shot.count(colour), 20 * 40) << std::hex << colour;
        for (uint32_t colour : c.absent)
            EXPECT_EQ(shot.count(colour), 0) << std::hex << colour;
    }
    window.Close(0);
    msgloop::pump(nullptr);
}

// The kit draws no images: the system buttons draw a glyph in their own colours, a button with
// a text its text, and any other button nothing; each control with images says so in a line.
TEST_F(WinKitDrawing, SystemButtonsDrawAGlyphAndTextButtonsTheirText)
{
    static const char skin[] =
        "<Window size=\"300,40\"><VerticalLayout bkcolor=\"#FFFFFFFF\">"
        "<Button name=\"btnClose\" float=\"true\" pos=\"0,0,40,40\" textcolor=\"#FFFF0000\" "
        "normalimage=\"close.png\" hotimage=\"close_hot.png\"/>"
        "<Button name=\"minbtn\" float=\"true\" pos=\"50,0,90,40\" textcolor=\"#FF0000FF\"/>"
        "<Button name=\"BtnMax\" float=\"true\" pos=\"100,0,140,40\" bkcolor=\"#FF00FF00\"/>"
        "<Button name=\"restorebtn\" float=\"true\" pos=\"150,0,190,40\"/>"
        "<Button name=\"ok\" text=\"OK\" float=\"true\" pos=\"200,0,240,40\" normalimage=\"file='ok.png' "
        "corner='2,2,2,2'\"/>"
        "<Button name=\"btnAdmin\" float=\"true\" pos=\"250,0,290,40\" normalimage=\"admin.png\"/>"
        "</VerticalLayout></Window>";
    DuiLib::RegisterSkin("DrawingButtons.xml", skin);
    DrawingWindow window("DrawingButtons.xml");
    ASSERT_NE(window.Create(0, "drawing buttons", DuiLib::WS_VISIBLE, 0), 0u);
    const struct
    {
        const char* name;
        int left;
        // The pixels of the button that are not the window's white, and of that many in its
        // own colour (0: any colour).
        bool drawn;
        uint32_t colour;
    } cases[] = {
        {"btnClose", 0, true, 0xFF0000}, {"minbtn", 50, true, 0x0000FF}, {"BtnMax", 100, true, 0},
        {"restorebtn", 150, true, 0},    {"ok", 200, true, 0},           {"btnAdmin", 250, false, 0},
    };
    const DrawingShot shot =
        shootUntil("drawing buttons", [](const DrawingShot& s)
                   { return s.count(0xFF0000, 0, 0, 40, 40) > 0 && s.count(0x0000FF) > 0; });
    ASSERT_EQ(shot.width, 300);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int other = 40 * 40 - shot.count(0xFFFFFF, c.left, 0, c.left + 40, 40);
        if (c.drawn)
        {
            EXPECT_GT(other, 10);
        }
        else
        {
            EXPECT_EQ(other, 0);
        }
        if (c.colour)
        {
            EXPECT_GT(shot.count(c.colour, c.left, 0, c.left + 40, 40), 10);
        }
    }
    // The glyph of the green one sits on its green.
    EXPECT_GT(shot.count(0x00FF00, 100, 0, 140, 40), 40 * 30);
    EXPECT_EQ(drawingLogged("winkit: skin \"DrawingButtons.xml\": \"btnClose\" is drawn without its images "
                            "\"close.png\", \"close_hot.png\""),
              1);
    EXPECT_EQ(drawingLogged("\"ok\" is drawn without its images \"ok.png\""), 1);
    EXPECT_EQ(drawingLogged("\"btnAdmin\" is drawn without its images \"admin.png\""), 1);
    EXPECT_EQ(drawingLogged("\"minbtn\""), 0);
    window.Close(0);
    msgloop::pump(nullptr);
}

// A skin the kit cannot draw whole still makes its window of the skin's size: a missing image,
// an empty caption and a control larger than the window, each named in one line.
TEST_F(WinKitDrawing, ASkinThatCannotBeDrawnWholeKeepsItsWindow)
{
    static const char skin[] = "<Window size=\"120,80\" caption=\"\"><VerticalLayout bkcolor=\"#FFFFFFFF\">"
                               "<Label name=\"big\" float=\"true\" pos=\"-20,10,500,400\" "
                               "bkcolor=\"#FF0000FF\" bkimage=\"gone.png\"/>"
                               "<Button name=\"btnClose\" text=\"\" float=\"true\" pos=\"90,0,120,30\"/>"
                               "</VerticalLayout></Window>";
    DuiLib::RegisterSkin("DrawingBad.xml", skin);
    DrawingWindow window("DrawingBad.xml");
    ASSERT_NE(window.Create(0, "drawing bad", DuiLib::WS_VISIBLE, 0), 0u);
    const DrawingShot shot =
        shootUntil("drawing bad", [](const DrawingShot& s) { return s.count(0x0000FF) >= 100 * 50; });
    EXPECT_EQ(shot.width, 120);
    EXPECT_EQ(shot.height, 80);
    // Blue from the window's left edge to the bottom, white above it; the close glyph over it.
    EXPECT_GE(shot.count(0x0000FF, 0, 10, 90, 80), 90 * 70);
    EXPECT_EQ(shot.count(0xFFFFFF, 0, 0, 90, 10), 90 * 10);
    EXPECT_LT(shot.count(0x0000FF, 90, 10, 120, 30) + shot.count(0xFFFFFF, 90, 0, 120, 30), 30 * 30);
    EXPECT_EQ(
        drawingLogged("winkit: skin \"DrawingBad.xml\": \"big\" is drawn without its images \"gone.png\""),
        1);
    EXPECT_EQ(drawingLogged("winkit: skin \"DrawingBad.xml\": \"big\" at -20,10,500,400 is clipped to the "
                            "window's 120x80"),
              1);
    // A press where a caption would be starts nothing.
    const auto before = origin("drawing bad");
    ASSERT_TRUE(before.has_value());
    vorn::test::runCommand("xdotool mousemove " + std::to_string(before->first + 10) + " " +
                           std::to_string(before->second + 5) + " click 1");
    whileDrawing("true");
    EXPECT_EQ(origin("drawing bad"), before);
    window.Close(0);
    msgloop::pump(nullptr);
}

// Selections out of range, reversed and tiny rectangles, buttons of no size: drawn without a
// crash, and a tab without a valid selection shows none of its pages.
TEST_F(WinKitDrawing, OutOfRangeSelectionsAndDegenerateRectanglesDrawNothingWrong)
{
    static const char skin[] =
        "<Window size=\"100,60\" caption=\"0,0,0,-5\"><VerticalLayout bkcolor=\"#FFFFFFFF\">"
        "<TabLayout name=\"tabs\" selectedid=\"-3\"><Control bkcolor=\"#FFFF0000\"/>"
        "<Control bkcolor=\"#FFFF0000\"/></TabLayout>"
        "<TabLayout name=\"empty\" selectedid=\"99999999999\"/>"
        "<Button name=\"btnClose\" float=\"true\" pos=\"50,50,10,10\"/>"
        "<Button name=\"btnMin\" float=\"true\" pos=\"0,0,1,1\"/>"
        "<Button name=\"restore\" float=\"true\" pos=\"99,59,300000000,300000000\"/>"
        "</VerticalLayout></Window>";
    DuiLib::RegisterSkin("DrawingDegenerate.xml", skin);
    DrawingWindow window("DrawingDegenerate.xml");
    ASSERT_NE(window.Create(0, "drawing degenerate", DuiLib::WS_VISIBLE, 0), 0u);
    DuiLib::CControlUI* tabs = window.FindControl("tabs");
    DuiLib::CControlUI* empty = window.FindControl("empty");
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_FALSE(tabs->SelectItem(-1));
    EXPECT_FALSE(tabs->SelectItem(2));
    EXPECT_FALSE(empty->SelectItem(0));
    const DrawingShot shot =
        shootUntil("drawing degenerate", [](const DrawingShot& s) { return s.count(0xFFFFFF) > 0; });
    EXPECT_EQ(shot.width, 100);
    EXPECT_EQ(shot.height, 60);
    EXPECT_EQ(shot.count(0xFF0000), 0);
    EXPECT_EQ(drawingLogged("\"restore\" at 99,59,100000,100000 is clipped to the window's 100x60"), 1);
    window.Close(0);
    msgloop::pump(nullptr);
}

// Under a window manager: a press on the caption where no control takes it, and
// WM_SYSCOMMAND SC_MOVE while the button is held, move the window with the pointer; SC_MOVE
// without the button held, or on a hidden window, moves nothing and says why.
TEST_F(WinKitDrawing, TheCaptionAndScMoveMoveTheWindowWithThePointer)
{
    vorn::test::WindowManager manager;
    ASSERT_TRUE(manager.ready()) << "openbox did not start";
    static const char skin[] = "<Window size=\"300,200\" caption=\"0,0,0,40\">"
                               "<VerticalLayout bkcolor=\"#FFFFFFFF\"/></Window>";
    DuiLib::RegisterSkin("DrawingMove.xml", skin);
    DrawingWindow window("DrawingMove.xml");
    const DuiLib::HWND id = window.Create(0, "drawing move", DuiLib::WS_VISIBLE, 0);
    ASSERT_NE(id, 0u);
    const auto waitFor = [](const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            msgloop::pump(nullptr);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return done();
    };
    std::optional<std::pair<int, int>> at;
    ASSERT_TRUE(waitFor([&] { return (at = origin("drawing move")).has_value(); }));
    const struct
    {
        const char* how;
        int y; // where the press is, in the window
        bool scMove;
    } cases[] = {{"caption", 20, false}, {"SC_MOVE", 150, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        const auto before = origin("drawing move");
        ASSERT_TRUE(before.has_value());
        const int x = before->first + 150;
        const int y = before->second + c.y;
        const auto press = [&]
        {
            vorn::test::runCommand("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                                   " mousedown 1");
            if (c.scMove)
            {
                // GTK takes the press first; the move reads the button from the server.
                whileDrawing("true");
                msgloop::send(id, msgloop::WM_SYSCOMMAND, DuiLib::SC_MOVE + 2, 0);
            }
        };
        EXPECT_EQ(vorn::test::strokeMovesTheWindow(
                      x, y, press, [] { return origin("drawing move"); }, [] { msgloop::pump(nullptr); }),
                  "");
        whileDrawing("true");
    }
    // No button held: nothing moves, one line.
    msgloop::send(id, msgloop::WM_SYSCOMMAND, DuiLib::SC_MOVE + 2, 0);
    EXPECT_EQ(drawingLogged("winkit: move of \"DrawingClass\": the pointer's first button is not down"), 1);
    window.ShowWindow(DuiLib::SW_HIDE);
    EXPECT_FALSE(window.BeginMoveDrag());
    EXPECT_EQ(drawingLogged("winkit: move of \"DrawingClass\": the window is not shown"), 1);
    window.Close(0);
    msgloop::pump(nullptr);
}

} // namespace
