/*
 * Drives the kit's modal boxes and skin windows on a real X display and checks their results,
 * their log lines and what the owner window is told. A modal call blocks the test, so show() first
 * starts a timer whose callback runs the test's script inside the box's own loop; the script looks
 * at the screen through X tools and ends the box. What the owner receives is recorded with a mark
 * for whether the box had returned by then. Cases that need a particular process state, such as no
 * display or an untouched locale, start this program again with an environment variable that
 * enables their child half.
 */
#include "launcher/CustomMsgBox.h"
#include "platform/logsink/LogSink.h"
#include "platform/msgloop/MsgLoop.h"
#include "platform/winkit/WinKit.h"
#include "tests/support/Command.h"
#include "tests/support/GtkProcess.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

// Declared outside the unnamed namespace; inside it, this would name a separate function local to
// this file.
void registerLauncherSkins();

using namespace vorn::msgloop;

namespace
{

std::mutex s_msgBoxLogMutex;
std::vector<std::string> s_msgBoxLog;

// How long a script may take inside a box's loop. Each step runs X tools (xwininfo, import,
// xdotool), which take a second or more each on a loaded machine.
constexpr std::chrono::seconds kScriptTime{60};

void msgBoxCollect(vorn::platform::LogSeverity, std::string_view line)
{
    // The same lock guards the clearing in SetUp and the search in msgBoxLogged.
    std::lock_guard<std::mutex> lock(s_msgBoxLogMutex);
    s_msgBoxLog.emplace_back(line);
}

// Finds a substring in any line gathered since the last clearing, so it shows that a line was
// logged, not how often or when.
bool msgBoxLogged(const std::string& needle)
{
    std::lock_guard<std::mutex> lock(s_msgBoxLogMutex);
    for (const std::string& line : s_msgBoxLog)
        if (line.find(needle) != std::string::npos)
            return true;
    return false;
}

// Gives the first window of the box's class, or 0 when there is none. With two such boxes open, as
// in the nesting test, the order of enumeration decides which one it is.
WindowId findBox()
{
    WindowId found = 0;
    enumWindows(
        [&](WindowId window)
        {
            if (info(window).className == "CustomMsgBoxClass")
                found = window;
            // Returning false ends the enumeration, so the first match stays.
            return found == 0;
        });
    return found;
}

Json::Value parseJson(const std::string& text)
{
    Json::Value value;
    std::istringstream in(text);
    // No error text is taken, so text that does not parse shows up in the comparisons the caller
    // makes.
    Json::parseFromStream(Json::CharReaderBuilder(), in, &value, nullptr);
    return value;
}

// The process's GTK display with an openbox of the test's own, an owner window that records
// its messages, and a script that runs inside the box's modal loop (a 50 ms timer until it
// says it is done).
class CustomMsgBoxTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> lock(s_msgBoxLogMutex);
            s_msgBoxLog.clear();
        }
        vorn::platform::setLogSink(msgBoxCollect);
        // The display comes before the window manager that runs on it, and TearDown takes them
        // down the other way round. A failed ASSERT here skips the test body, but TearDown still
        // runs, so it must cope with an owner of 0 and an empty manager.
        environment.emplace(false);
        ASSERT_TRUE(environment->ready()) << "Xvfb did not start";
        manager.emplace();
        ASSERT_TRUE(manager->ready()) << "openbox did not start";
        WindowDesc desc;
        desc.className = "OwnerClass";
        desc.caption = "owner";
        // Each message is stored with the current `boxReturned`, which is how a test tells a
        // message handled inside the box's loop from one handled after it.
        desc.proc = [this](WindowId, uint32_t msg, uint64_t wParam, int64_t lParam) -> int64_t
        {
            got.push_back({msg, wParam, lParam, boxReturned});
            return 0;
        };
        owner = createWindow(desc);
        // The timer takes a callback without captures, which can reach the fixture only through a
        // static pointer.
        s_self = this;
    }
    void TearDown() override
    {
        killTimer(0, 1);
        destroyWindow(owner);
        manager.reset();
        vorn::platform::setLogSink(nullptr);
        s_self = nullptr;
        environment.reset();
    }

    // Runs `step` every 50 ms inside the box's loop until it returns true (kScriptTime at most).
    int show(const std::string& text, std::function<bool(WindowId box)> step)
    {
        script = std::move(step);
        // Set before the timer starts, since the first tick already compares against it.
        deadline = std::chrono::steady_clock::now() + kScriptTime;
        setTimer(0, 1, 50,
                 [](WindowId, uint32_t, uintptr_t, uint32_t)
                 {
                     CustomMsgBoxTest* self = s_self;
                     WindowId box = findBox();
                     // When time runs out, the failure is recorded and the box is asked to close.
                     // Without that, ShowCustomMsgBox would not return and the whole run would
                     // hang.
                     if (std::chrono::steady_clock::now() > self->deadline)
                     {
                         ADD_FAILURE() << "the script did not finish";
                         killTimer(0, 1);
                         if (box)
                             post(box, WM_CLOSE, 99, 0);
                         return;
                     }
                     // The script runs only while a box exists. Returning false means "again in 50
                     // ms", so a script may simply give up for this tick when the box is not
                     // mapped or a click could not be posted.
                     if (box && self->script(box))
                         killTimer(0, 1);
                 });
        // Blocks until the box has ended; all the script's work happens inside this call.
        int code = launcher::ShowCustomMsgBox(owner, text);
        boxReturned = true;
        // Needed for scripts that never return true, such as the one for the close button: their
        // timer is still running here.
        killTimer(0, 1);
        return code;
    }

    // xwininfo's line "  Absolute upper-left X:  123" etc. for the mapped box; empty until mapped.
    static std::optional<std::pair<int, int>> boxOrigin()
    {
        // Also serves as the test for "the box is on the screen": a window that is missing, not
        // viewable or not 440 by 260 gives no origin.
        auto result = vorn::test::runCommand("xwininfo -name CustomMsgBox 2>/dev/null");
        if (result.status != 0 || result.output.find("IsViewable") == std::string::npos ||
            result.output.find("Width: 440") == std::string::npos ||
            result.output.find("Height: 260") == std::string::npos)
            return std::nullopt;
        // The number is read from right behind the key: in "Absolute upper-left X:  123" atoi
        // skips the two blanks and gives 123. A missing key gives -1.
        auto read = [&](const char* key)
        {
            size_t at = result.output.find(key);
            return at == std::string::npos ? -1 : std::atoi(result.output.c_str() + at + std::strlen(key));
        };
        return std::make_pair(read("Absolute upper-left X:"), read("Absolute upper-left Y:"));
    }

    int countOf(uint32_t msg) const
    {
        int n = 0;
        for (const Got& g : got)
            n += g.msg == msg;
        return n;
    }

    // A message to the owner; `afterBox` is true if it came once show() had its result.
    struct Got
    {
        uint32_t msg;
        uint64_t wParam;
        int64_t lParam;
        bool afterBox;
    };
    static inline CustomMsgBoxTest* s_self = nullptr;
    std::optional<vorn::test::GtkEnvironment> environment;
    std::optional<vorn::test::WindowManager> manager;
    WindowId owner = 0;
    std::vector<Got> got;
    // Stays true from the first show() on, so `afterBox` says something only about the first box
    // of a test.
    bool boxReturned = false;
    std::function<bool(WindowId)> script;
    std::chrono::steady_clock::time_point deadline;
};

TEST_F(CustomMsgBoxTest, OkGivesOneWithTheOwnerDisabledMeanwhileAndClosedAfterTheBoxsLoop)
{
    bool ownerWasDisabled = false;
    WindowId seenBox = 0;
    int code = show("网络异常",
                    [&](WindowId box)
                    {
                        // False until the window manager has mapped the box, so the click is
                        // posted to a box that is really on the screen.
                        if (!boxOrigin())
                            return false;
                        seenBox = box;
                        ownerWasDisabled = !info(owner).enabled;
                        // The click is posted, not carried out here: the box's loop handles it
                        // after the script has returned.
                        return DuiLib::PostDriverClick(box, "btnOk");
                    });
    EXPECT_EQ(code, 1);
    EXPECT_TRUE(ownerWasDisabled);
    EXPECT_TRUE(info(owner).enabled);
    EXPECT_FALSE(isWindow(seenBox));
    ASSERT_GE(got.size(), 1u);
    // The owner hears of the modal box before anything else, with the box's id in lParam.
    EXPECT_EQ(got[0].msg, DuiLib::WM_DUI_MODAL_POPUP);
    EXPECT_EQ(got[0].lParam, static_cast<int64_t>(seenBox));
    // Nothing has been pumped since the box returned, so the owner's WM_CLOSE is still waiting in
    // the queue. The pump below delivers it, and it is then marked as having come after the box.
    EXPECT_EQ(countOf(WM_CLOSE), 0) << "the owner's close ran inside the box's loop";
    pump(nullptr);
    ASSERT_EQ(countOf(WM_CLOSE), 1);
    EXPECT_EQ(got.back().wParam, 0u);
    EXPECT_TRUE(got.back().afterBox);
}

// Inside a box's loop a second custom box puts its text into the open one, another kit window's
// ShowModal runs its own loop nested in the box's, and past the depth limit a stock box and a
// ShowModal are refused with their lines.
TEST_F(CustomMsgBoxTest, ModalLoopsNestUpToTheirLimit)
{
    // The starting values are ones that no expected result has, so a step that was skipped fails
    // its check below.
    int second = -1;
    unsigned nestedCode = 99;
    bool nestedShown = false;
    bool ownerHeld = false;
    bool entered = false;
    int stock = -1;
    unsigned refusedCode = 99;
    bool refusedGone = false;
    const int code = show(
        "网络异常",
        [&](WindowId box)
        {
            // The script's timer fires inside the nested loop too.
            if (entered || !boxOrigin())
                return false;
            // Set before the nested loop starts. The timer ticks in there too, and without the
            // flag each tick would start the whole sequence again.
            entered = true;
            // Returns at once with kCustomMsgBoxUpdated instead of opening a second box or waiting
            // for the first.
            second = launcher::ShowCustomMsgBox(owner, "释放文件出错");
            {
                launcher::CustomMsgBox nested;
                if (nested.Create(owner, "CustomMsgBox", DuiLib::WS_VISIBLE | DuiLib::WS_OVERLAPPEDWINDOW, 0))
                {
                    // The id is kept because the window is gone when ShowModal returns, and
                    // isWindow can then still be asked about it.
                    const WindowId made = nested.GetHWND();
                    // The click waits in the queue for the nested loop.
                    EXPECT_TRUE(DuiLib::PostDriverClick(made, "btnOk"));
                    nestedCode = nested.ShowModal();
                    nestedShown = !isWindow(made);
                    // The outer box still holds the owner they share.
                    ownerHeld = !info(owner).enabled;
                }
            }
            {
                // The box's loop and these make the limit.
                std::vector<std::unique_ptr<DuiLib::ModalLoopScope>> loops;
                // Counts from 1 because the outer box's own loop already takes one level: a limit
                // of N needs N - 1 scopes. They are released at the end of the block, so the outer
                // box is back at its own level before its click is handled.
                for (int depth = 1; depth < DuiLib::kModalLoopDepthLimit; ++depth)
                    loops.push_back(std::make_unique<DuiLib::ModalLoopScope>());
                stock = DuiLib::MessageBoxW(owner, u"inner", u"提示", DuiLib::MB_OK);
                launcher::CustomMsgBox refused;
                if (refused.Create(owner, "CustomMsgBox", DuiLib::WS_VISIBLE | DuiLib::WS_OVERLAPPEDWINDOW,
                                   0))
                {
                    const WindowId made = refused.GetHWND();
                    // At the limit ShowModal does not wait: it returns 0 and closes the window
                    // that Create had made.
                    refusedCode = refused.ShowModal();
                    refusedGone = !isWindow(made);
                }
            }
            return DuiLib::PostDriverClick(box, "btnOk");
        });
    EXPECT_EQ(code, 1);
    EXPECT_EQ(second, launcher::kCustomMsgBoxUpdated);
    EXPECT_TRUE(msgBoxLogged("ShowCustomMsgBox: a box is open; it now shows \"释放文件出错\""));
    EXPECT_EQ(nestedCode, 1u);
    EXPECT_TRUE(nestedShown);
    EXPECT_TRUE(ownerHeld) << "the nested box's end gave the owner back under the open box";
    EXPECT_TRUE(info(owner).enabled);
    EXPECT_EQ(stock, 0);
    EXPECT_EQ(refusedCode, 0u);
    EXPECT_TRUE(refusedGone);
    const std::string limit = std::to_string(DuiLib::kModalLoopDepthLimit);
    EXPECT_TRUE(msgBoxLogged("winkit: MessageBoxW \"inner\" inside " + limit + " modal loops; not shown"));
    EXPECT_TRUE(msgBoxLogged("winkit: ShowModal of \"CustomMsgBoxClass\" inside " + limit +
                             " modal loops; the window is closed unshown"));
    // Every level has been given back, the refused ones included.
    EXPECT_FALSE(DuiLib::ModalLoopOpen());
}

TEST_F(CustomMsgBoxTest, ARealClickOnTheCloseButtonGivesEightAndClosesTheOwner)
{
    // Remembers a click that was sent, so that the ticks that follow do not send another one while
    // the box is closing.
    bool clicked = false;
    int code =
        show("释放文件出错",
             [&](WindowId)
             {
                 if (clicked)
                     return false;
                 // The click goes to the middle of the button in screen coordinates: 408 + 12 =
                 // 420 and 8 + 12 = 20, added to the box's origin.
                 auto origin = boxOrigin();
                 if (!origin)
                     return false;
                 // The close button's skin rectangle: 408,8, 24 by 24.
                 clicked = vorn::test::runCommand("xdotool mousemove " + std::to_string(origin->first + 420) +
                                                  " " + std::to_string(origin->second + 20) + " click 1")
                               .status == 0;
                 return false;
             });
    EXPECT_EQ(code, 8);
    pump(nullptr);
    // Like the OK button, the close button also closes the owner; the message comes through the
    // queue after the box's loop.
    ASSERT_EQ(countOf(WM_CLOSE), 1);
    EXPECT_EQ(got.back().wParam, 0u);
}

TEST_F(CustomMsgBoxTest, TheSystemCloseGivesZeroAndLeavesTheOwnerOpen)
{
    int code = show("网络异常",
                    [&](WindowId)
                    {
                        if (!boxOrigin())
                            return false;
                        // Asks the window manager to close the window, which takes another path
                        // than the button in the skin: the result is 0, and the owner gets no
                        // WM_CLOSE.
                        return vorn::test::runCommand("wmctrl -c CustomMsgBox").status == 0;
                    });
    EXPECT_EQ(code, 0);
    pump(nullptr);
    EXPECT_EQ(countOf(WM_CLOSE), 0);
    EXPECT_TRUE(info(owner).enabled);
}

TEST_F(CustomMsgBoxTest, AQuitEndsTheBoxAndIsPostedAgain)
{
    int code = show("网络异常",
                    [&](WindowId)
                    {
                        // The quit lands in the box's loop, which must end for it and hand it on.
                        // If it were swallowed, the pump below would leave `quit` empty.
                        postQuit(5);
                        return true;
                    });
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(findBox());
    std::optional<int> quit;
    pump(&quit);
    EXPECT_EQ(quit, std::optional<int>(5));
}

// The stock message box: a GTK dialog titled with the caption, answered inside the loop. Enter
// on its button and the window manager's close both give IDOK and take the dialog down; a quit
// inside it ends the dialog and is posted again. Run with GTK's criticals fatal: the window
// manager's close destroys a dialog by default, and the box must not destroy it a second time.
TEST(WinKitStockBox, TheStockMessageBoxIsAnsweredInsideTheLoop)
{
    // The variables apply to the child process only, so the fatal criticals do not affect the
    // other tests.
    auto result = vorn::test::runSelf("VORN_WINKIT_STOCK_CHILD=1 G_DEBUG=fatal-criticals",
                                      "CustomMsgBoxChild.StockMessageBox");
    EXPECT_EQ(result.status, 0) << result.output;
}

// Adds nothing to the fixture; it gives the child test a suite name of its own, by which the
// parent selects it.
class CustomMsgBoxChild : public CustomMsgBoxTest
{
};

TEST_F(CustomMsgBoxChild, StockMessageBox)
{
    // In an ordinary run the test is skipped; only the parent test sets the variable.
    if (!std::getenv("VORN_WINKIT_STOCK_CHILD"))
        GTEST_SKIP() << "the child half of WinKitStockBox.TheStockMessageBoxIsAnsweredInsideTheLoop";
    const auto viewable = []
    {
        auto result = vorn::test::runCommand("xwininfo -name '安装提示' 2>/dev/null");
        return result.status == 0 && result.output.find("IsViewable") != std::string::npos;
    };
    const struct
    {
        const char* how;
        const char* command;
    } cases[] = {{"enter", "wmctrl -a '安装提示' && xdotool key Return"},
                 {"close", "wmctrl -c '安装提示'"},
                 {"quit", nullptr}};
    // The timer's callback cannot capture, so it gets at the script through this static pointer.
    // It points to the member and not to one function, so each case's new script is picked up
    // without touching it.
    static std::function<bool(WindowId)>* step;
    step = &script;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        bool acted = false;
        deadline = std::chrono::steady_clock::now() + kScriptTime;
        // Driven by timer 2 below and not by show(), so it keeps the deadline itself.
        script = [&](WindowId)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ADD_FAILURE() << "the dialog was not answered";
                // Closes the dialog so that MessageBoxW returns and the failure is reported
                // instead of a hang.
                vorn::test::runCommand("wmctrl -c '安装提示'");
                return true;
            }
            if (!viewable())
                return false;
            // The case without a command ends the dialog by a quit posted from inside its loop.
            if (!c.command)
            {
                acted = true;
                postQuit(7);
                return true;
            }
            // Enter reaches the dialog only once it holds the focus: tried again until it ends it.
            acted = vorn::test::runCommand(c.command).status == 0 || acted;
            // Goes on ticking even after a command that succeeded, since success of the tool does
            // not prove that the dialog took the key. An earlier success stays in `acted`.
            return false;
        };
        setTimer(0, 2, 50,
                 [](WindowId, uint32_t, uintptr_t, uint32_t)
                 {
                     if ((*step)(0))
                         killTimer(0, 2);
                 });
        const int code = DuiLib::MessageBoxW(owner, u"磁盘空间不足", u"安装提示", DuiLib::MB_OK);
        // Must stop before this pass ends, because the script refers to the pass's local
        // variables.
        killTimer(0, 2);
        EXPECT_TRUE(acted);
        EXPECT_EQ(code, DuiLib::IDOK);
        std::optional<int> quit;
        pump(&quit);
        // An answered dialog leaves no quit behind; only the last case gets its 7 back.
        EXPECT_EQ(quit, c.command ? std::nullopt : std::optional<int>(7));
        const auto gone = std::chrono::steady_clock::now() + kScriptTime;
        // The X server may still report the window for a moment after the call returns, so the
        // loop is pumped until it is gone.
        while (viewable() && std::chrono::steady_clock::now() < gone)
            pump(nullptr);
        EXPECT_FALSE(viewable());
    }
}

// The text goes to the later "labelTip" (the message line); the title keeps its text. A double
// click on the caption changes nothing. The skin's white shows at the box's centre.
TEST_F(CustomMsgBoxTest, TextTitleCaptionAndBackground)
{
    const struct
    {
        std::string text;
        std::string line;
    } cases[] = {{"", ""}, {"网络异常", "网络异常"}};
    for (const auto& c : cases)
    {
        std::vector<std::string> snapshots;
        std::string pixel;
        // Step of the script: 0 takes the picture and the first description and double-clicks, 1
        // takes the second description, 2 presses OK.
        int phase = 0;
        std::thread camera;
        // Set by the camera thread after `pixel` is written. The script reads `pixel` only once
        // this is true and the thread has been joined.
        std::atomic<bool> shot{false};
        int attempts = 0;
        int code = show(
            c.text,
            [&](WindowId box)
            {
                auto origin = boxOrigin();
                if (!origin)
                    return false;
                if (phase == 0)
                {
                    // The picture is taken by a thread of its own, so the loop goes on drawing meanwhile.
                    if (!camera.joinable())
                    {
                        camera = std::thread(
                            [&pixel, &shot]
                            {
                                std::string id =
                                    vorn::test::runCommand("xwininfo -name CustomMsgBox | sed -n "
                                                           "'s/.*Window id: \\(0x[0-9a-f]*\\).*/\\1/p'")
                                        .output;
                                // Cuts one pixel out at 220,130, the middle of the 440 by 260 box,
                                // and prints it as text.
                                pixel =
                                    vorn::test::runCommand(
                                        "import -window " + id.substr(0, id.find('\n')) +
                                        " png:- | convert png:- -crop 1x1+220+130 -depth 8 txt:- | tail -1")
                                        .output;
                                shot = true;
                            });
                        return false;
                    }
                    if (!shot)
                        return false;
                    // After the join the thread is no longer joinable, so the next tick starts a
                    // new one if the picture has to be taken again.
                    camera.join();
                    // A window not drawn yet reads black: take it again.
                    if (pixel.find("#000000") != std::string::npos && ++attempts < 40)
                    {
                        // Cleared for the next picture. After 40 black ones the script goes on,
                        // and the colour check below then fails.
                        shot = false;
                        return false;
                    }
                    DuiLib::PostDriverDescribe(box,
                                               [&](const std::string& json) { snapshots.push_back(json); });
                    vorn::test::runCommand("xdotool mousemove " + std::to_string(origin->first + 100) + " " +
                                           std::to_string(origin->second + 200) +
                                           " click --repeat 2 --delay 50 1");
                    // The second description waits for a later tick, so the loop gets to run
                    // between the double click and it.
                    phase = 1;
                    return false;
                }
                if (phase == 1)
                {
                    DuiLib::PostDriverDescribe(box,
                                               [&](const std::string& json) { snapshots.push_back(json); });
                    phase = 2;
                    return false;
                }
                return DuiLib::PostDriverClick(box, "btnOk");
            });
        // If the script ran out of time, the camera may still be at work, and destroying a thread
        // that is still joinable ends the program.
        if (camera.joinable())
            camera.join();
        EXPECT_EQ(code, 1) << c.text;
        // Fatal, because both entries are indexed below.
        ASSERT_EQ(snapshots.size(), 2u) << c.text;
        Json::Value before = parseJson(snapshots[0]);
        EXPECT_EQ(before["caption"].asString(), "CustomMsgBox");
        EXPECT_EQ(before["className"].asString(), "CustomMsgBoxClass");
        EXPECT_EQ(before["real"]["width"].asInt(), 440);
        EXPECT_EQ(before["real"]["height"].asInt(), 260);
        std::vector<Json::Value> tips;
        for (const Json::Value& control : before["controls"])
            if (control["name"].asString() == "labelTip")
                tips.push_back(control);
        // The skin uses the name twice: the first control is the title, which keeps its own text,
        // and the second is the line that shows the message.
        ASSERT_EQ(tips.size(), 2u);
        EXPECT_EQ(tips[0]["text"].asString(), "提示");
        EXPECT_EQ(tips[1]["text"].asString(), c.line);
        EXPECT_EQ(tips[1]["rect"][1].asInt(), 134);
        // A double click on the caption: same state, size and place.
        Json::Value after = parseJson(snapshots[1]);
        EXPECT_EQ(after["visible"], before["visible"]);
        EXPECT_EQ(after["minimised"], before["minimised"]);
        EXPECT_EQ(after["real"], before["real"]);
        // ImageMagick's text line: "220,130: (65535,65535,65535)  #FFFFFF  white" (exact white;
        // tolerance 2 per channel would accept #FDFDFD and up).
        size_t hash = pixel.find('#');
        ASSERT_NE(hash, std::string::npos) << pixel;
        for (int channel = 0; channel < 3; ++channel)
        {
            // Reads two hex digits per channel, at 1, 3 and 5 behind the '#'. FF is 255, and 253
            // (FD) is the lowest value accepted.
            int value = std::stoi(pixel.substr(hash + 1 + 2 * channel, 2), nullptr, 16);
            EXPECT_GE(value, 253) << pixel;
        }
    }
}

// The smallest kit window: a class name and the skin file the test picks, so that a skin can be
// tried without the launcher's own box class.
class TestSkinWindow : public DuiLib::WindowImplBase
{
public:
    explicit TestSkinWindow(std::string file) : _file(std::move(file)) {}
    std::string GetWindowClassName() const override { return "TestSkinClass"; }
    std::string GetSkinFolder() override { return {}; }
    std::string GetSkinFile() override { return _file; }

private:
    std::string _file;
};

TEST_F(CustomMsgBoxTest, SkinsBuildAndBadSkinsAreSkippedWithOneLine)
{
    // The windows below are created straight from the kit, without ShowCustomMsgBox, so the test
    // registers the skins itself.
    registerLauncherSkins();
    for (const char* file : {"CustomMsgBox.xml"})
    {
        TestSkinWindow window(file);
        ASSERT_NE(window.Create(0, file, 0, 0), 0u) << file;
        EXPECT_FALSE(msgBoxLogged("unknown class")) << file;
        DuiLib::CControlUI* tip = window.FindControl("labelTip");
        ASSERT_NE(tip, nullptr);
        EXPECT_EQ(tip->GetPos().top, 134); // the later of the two: the message line
        EXPECT_EQ(tip->GetText(), "");
    }
    // A skin with an unknown element at two levels, a range whose minimum is above its maximum, a
    // value outside it and a width of 0.
    static const char bad[] =
        "<Window><Fancy name=\"x\"/><VerticalLayout><Label/><Progress name=\"p\" "
        "min=\"10\" max=\"0\" value=\"99\" width=\"0\"/><Fancy/></VerticalLayout></Window>";
    DuiLib::RegisterSkin("Bad.xml", bad);
    TestSkinWindow window("Bad.xml");
    WindowId id = window.Create(0, "bad", DuiLib::WS_VISIBLE, 0);
    ASSERT_NE(id, 0u);
    EXPECT_TRUE(msgBoxLogged("winkit: skin \"Bad.xml\": unknown class \"Fancy\" skipped"));
    ASSERT_NE(window.FindControl("p"), nullptr);
    // With min 10 and max 0 the value 99 ends up at the minimum, 10.
    EXPECT_EQ(window.FindControl("p")->GetValue(), 10);
    EXPECT_EQ(window.SkinWidth(), 1);
    EXPECT_EQ(window.FindControl("nothing"), nullptr);
    // Posting succeeds because the window exists; the name is looked up when the click is handled.
    // An unknown one does nothing, and the window stays.
    EXPECT_TRUE(DuiLib::PostDriverClick(id, "nothing"));
    pump(nullptr);
    EXPECT_TRUE(isWindow(id));

    TestSkinWindow missing("Missing.xml");
    EXPECT_EQ(missing.Create(0, "missing", 0, 0), 0u);
    EXPECT_TRUE(msgBoxLogged("winkit: skin \"Missing.xml\" is not compiled in"));

    // The window is gone only after the queue has run, so isWindow is asked after the pump.
    window.Close(0);
    pump(nullptr);
    EXPECT_FALSE(isWindow(id));
    // The C++ object still exists here, but its window does not: the post is refused by id and
    // logged.
    EXPECT_FALSE(DuiLib::PostDriverClick(id, "p"));
    EXPECT_TRUE(msgBoxLogged("winkit: click on \"p\" for window " + std::to_string(id) + ", which is gone"));
    EXPECT_FALSE(DuiLib::PostDriverDescribe(id, [](const std::string&) {}));
}

TEST_F(CustomMsgBoxTest, TabLayoutsShowTheSelectedPage)
{
    static const char tabs[] =
        "<Window size=\"200,100\"><TabLayout name=\"tabs\" selectedid=\"1\">"
        "<VerticalLayout name=\"p0\"/><VerticalLayout name=\"p1\"/></TabLayout></Window>";
    DuiLib::RegisterSkin("Tabs.xml", tabs);
    TestSkinWindow window("Tabs.xml");
    ASSERT_NE(window.Create(0, "tabs", DuiLib::WS_VISIBLE, 0), 0u);
    DuiLib::CControlUI* tab = window.FindControl("tabs");
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(tab->GetCurSel(), 1);
    // selectedid counts from 0, so 1 shows the second page and hides the first.
    EXPECT_FALSE(window.FindControl("p0")->IsVisible());
    EXPECT_TRUE(window.FindControl("p1")->IsVisible());
    EXPECT_TRUE(tab->SelectItem(0));
    EXPECT_TRUE(window.FindControl("p0")->IsVisible());
    EXPECT_FALSE(window.FindControl("p1")->IsVisible());
    // There are two pages, 0 and 1. Index 2 is refused, and the selection stays where it was.
    EXPECT_FALSE(tab->SelectItem(2));
    EXPECT_EQ(tab->GetCurSel(), 0);
}

// Children: GTK starts once per process, so these run in a process of their own.
TEST(WinKitChild, LocaleStaysAfterTheFirstWindow)
{
    if (!std::getenv("VORN_WINKIT_LOCALE_CHILD"))
        GTEST_SKIP() << "the child half of WinKitLocale.TheFirstKitWindowLeavesTheLocaleAlone";
    std::setlocale(LC_ALL, "");
    // Copied into a string, since a later setlocale call may overwrite the text the pointer leads
    // to.
    std::string before = std::setlocale(LC_ALL, nullptr);
    registerLauncherSkins();
    TestSkinWindow window("CustomMsgBox.xml");
    ASSERT_NE(window.Create(0, "locale", 0, 0), 0u);
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
}

TEST(WinKitChild, NoDisplay)
{
    if (!std::getenv("VORN_WINKIT_NO_DISPLAY_CHILD"))
        GTEST_SKIP() << "the child half of WinKitNoDisplay.WindowsFailWithOneLine";
    // A plain TEST without the fixture, so it installs the log sink itself.
    vorn::platform::setLogSink(msgBoxCollect);
    EXPECT_EQ(launcher::ShowCustomMsgBox(0, "网络异常"), 0);
    EXPECT_TRUE(msgBoxLogged("winkit: Create of \"CustomMsgBoxClass\": gtk_init_check failed (no display)"));
    EXPECT_TRUE(msgBoxLogged("ShowCustomMsgBox: the box for \"网络异常\" could not be created"));
    // Without a display the stock box returns 0 and not IDOK, so a caller can tell that nobody
    // answered it.
    EXPECT_EQ(DuiLib::MessageBoxW(0, u"x", u"y", DuiLib::MB_OK), 0);
}

TEST(WinKitLocale, TheFirstKitWindowLeavesTheLocaleAlone)
{
    vorn::test::PrivateDisplay display;
    ASSERT_FALSE(display.name().empty());
    // The child takes its locale from this environment: LC_ALL is emptied because a value there
    // would override LANG.
    auto result = vorn::test::runSelf(
        "VORN_WINKIT_LOCALE_CHILD=1 LANG=C.UTF-8 LC_ALL= NO_AT_BRIDGE=1 DISPLAY=" + display.name(),
        "WinKitChild.LocaleStaysAfterTheFirstWindow");
    EXPECT_EQ(result.status, 0) << result.output;
    // The exit status is also 0 when the child test was skipped or the filter matched nothing;
    // this line proves that one test really ran.
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

TEST(WinKitNoDisplay, WindowsFailWithOneLine)
{
    // Both variables are removed, because GTK could otherwise still reach a Wayland display when
    // there is no X display.
    auto result = vorn::test::runSelf("env -u DISPLAY -u WAYLAND_DISPLAY VORN_WINKIT_NO_DISPLAY_CHILD=1",
                                      "WinKitChild.NoDisplay");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

} // namespace
