// The main window in this process on a private display: InitWindow's steps, the installer's
// progress and the tip timer, the close notice to the platform window, and a peer's flood of
// failure reports while the failure box is open.

#include "launcher/GameLoaderWnd.h"

#include "launcher/LauncherSettings.h"
#include "launcher/LauncherText.h"
#include "platform/msgloop/MsgLoop.h"
#include "platform/winkit/WinKit.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/launcher/WindowPeer.h"
#include "tests/support/Command.h"
#include "tests/support/GtkProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Drives a live GameLoaderWnd from the test's own thread: a test opens a window, posts or sends
// messages to its handle, pumps the loop itself, and then reads widgets, log lines or another
// process's records. Closing frees the window object, so tests keep the handle and ask the message
// loop whether it still exists. A menu or box runs a loop of its own inside a pump, so whatever
// must happen meanwhile comes from a helper window's timer or a second thread. The flood test runs
// in a child process with a small stack, started by the last test.
void registerLauncherSkins();

namespace
{

using vorn::test::ScopedEnvironment;
namespace msgloop = vorn::msgloop;

class GameLoaderWindow : public ::testing::Test
{
protected:
    // The process's GTK display and web folders; a home of the test's own for the launcher.
    vorn::test::GtkEnvironment _gtk;
    // Members are built in this order, so the folder exists before the variables take paths from
    // it, and it is destroyed after them.
    vorn::test::TempDir _home;
    ScopedEnvironment _homeVariable{"HOME", _home.path()};
    ScopedEnvironment _config{"XDG_CONFIG_HOME", _home.file("config")};
    ScopedEnvironment _runtime{"XDG_RUNTIME_DIR", _home.file("run")};

    void SetUp() override
    {
        // The variables above only name these folders; nothing in them has created the folders
        // yet.
        for (const char* folder : {"config", "run"})
            std::filesystem::create_directories(_home.file(folder));
        // The XDG base directory rules want the runtime folder open to its owner alone, whatever
        // the umask gave it.
        std::filesystem::permissions(_home.file("run"), std::filesystem::perms::owner_all);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no window is opened
        // without a display.
        ASSERT_TRUE(_gtk.ready());
        registerLauncherSkins();
    }

    // A window on the start path without a token: it stays up, hidden, and does nothing.
    launcher::GameLoaderWnd* open(const std::string& options)
    {
        // The options are pasted into the JSON object as they stand, so they must be empty or
        // begin with a comma: an empty string gives {"tokenLogin":"1"}.
        auto* window =
            new launcher::GameLoaderWnd(launcher::AnsiToWide("{\"tokenLogin\":\"1\"" + options + "}"));
        // Only after a failed Create does the object still belong to this function. Once created,
        // it goes with its window, and no test deletes it.
        if (!window->Create(0, launcher::GameTitle(), DuiLib::WS_OVERLAPPEDWINDOW, 0))
        {
            delete window;
            return nullptr;
        }
        return window;
    }
    // Runs one pass of the loop and drops any quit request, so a loader window that ends cannot
    // end the test's loop.
    static void pump()
    {
        std::optional<int> quit;
        msgloop::pump(&quit);
    }
    // Runs the loop until the window is gone (at most `limit`).
    static bool closed(DuiLib::HWND window, std::chrono::seconds limit = std::chrono::seconds(10))
    {
        // The limit is checked between passes only. A pass that enters a menu's or a box's loop
        // returns when that loop ends, even if the limit has gone by.
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (msgloop::isWindow(window) && std::chrono::steady_clock::now() < deadline)
            pump();
        // One more pass takes what the closing left in the queue, such as its quit, before the
        // same test opens another window.
        pump();
        return !msgloop::isWindow(window);
    }
};

TEST_F(GameLoaderWindow, InitWindowStepsInOrderAndTheStartingNotice)
{
    // The peer must be up under the id passed as gameMgrId before the window opens, because the
    // start notice goes out during the opening. The log tail also comes first, to catch the steps
    // logged by Create.
    vorn::test::WindowPeer manager("5151", "game manager", 1);
    ASSERT_TRUE(manager.ready());
    vorn::test::LauncherLogTail tail;
    launcher::GameLoaderWnd* window = open(",\"typeMode\":\"1\",\"gameMgrId\":\"5151\",\"installed\":\"0\"");
    ASSERT_NE(window, nullptr);
    std::vector<std::string> texts;
    // Keeps the launcher's own lines and cuts each one after "] : ", four characters long, so
    // prefixes that vary between runs don't enter the comparison.
    for (const std::string& line : tail.lines())
        if (line.find("GameLoaderWnd::") != std::string::npos)
            texts.push_back(line.substr(line.find("] : ") + 4));
    // The whole list is compared, so a missing, extra or swapped step fails. The first entry is
    // the command exactly as open() built it.
    const std::vector<std::string> expected = {
        "m_strCmdJson "
        "is:{\"tokenLogin\":\"1\",\"typeMode\":\"1\",\"gameMgrId\":\"5151\",\"installed\":\"0\"}",
        "m_nGameInstalled is 0", "GetBagFileParam fileparam=", "GameLoaderWnd LoadGame start"};
    EXPECT_EQ(texts, expected);
    const auto records = manager.records(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find("\"msg\": 1348"), std::string::npos) << records[0];
    EXPECT_FALSE(msgloop::info(window->GetHWND()).visible);
    // The handle is copied out while the object lives; after the close the window pointer must not
    // be used.
    const DuiLib::HWND id = window->GetHWND();
    msgloop::post(id, launcher::WM_LOADER_CLOSE, 0, 0);
    EXPECT_TRUE(closed(id));
}

// Checks how the bar and its tip react to progress values, then to timer ticks, without a real
// installer or a real wait.
TEST_F(GameLoaderWindow, ProgressAndTipFollowTheInstaller)
{
    launcher::GameLoaderWnd* window = open("");
    ASSERT_NE(window, nullptr);
    const DuiLib::HWND id = window->GetHWND();
    struct Step
    {
        uint64_t progress;
        int value;
        const char* tip;
    };
    // Kept as a string that outlives the table, since the steps hold pointers into it.
    const std::string first = "正在下载游戏文件，请耐心等待.";
    // Up to 100 the value is the bar's position and the tip stays on downloading. 150 leaves the
    // bar at 100 and switches the tip to unpacking, and a later 100 does not switch it back.
    const Step steps[] = {
        {40, 40, first.c_str()},
        {100, 100, first.c_str()},
        {150, 100, "正在释放文件"},
        {100, 100, "正在释放文件"},
    };
    for (const Step& step : steps)
    {
        // Sent rather than posted: the handler has finished when the call returns, so the widgets
        // can be read without a pump.
        msgloop::send(id, launcher::WM_LOADER_DOWNLOAD_PROGRESS, step.progress, 0);
        EXPECT_EQ(window->m_pProgress->GetValue(), step.value) << step.progress;
        EXPECT_EQ(window->m_pProgTip->GetText(), step.tip) << step.progress;
    }
    // Each tick adds a dot, and after three it starts again at one: 1, 2, 3, 1. The first tick
    // also replaces the unpacking text the steps above left behind.
    const char* const tips[] = {"正在下载游戏文件，请耐心等待.", "正在下载游戏文件，请耐心等待..",
                                "正在下载游戏文件，请耐心等待...", "正在下载游戏文件，请耐心等待."};
    for (const char* tip : tips)
    {
        msgloop::send(id, msgloop::WM_TIMER, launcher::TIMER_DOWNLOAD_TIP, 0);
        EXPECT_EQ(window->m_pProgTip->GetText(), tip);
    }
    msgloop::post(id, launcher::WM_LOADER_CLOSE, 0, 0);
    EXPECT_TRUE(closed(id));
}

// The notice needs both a source that is exactly "DW" and a winid that names an existing window;
// each refused case breaks one of the two.
TEST_F(GameLoaderWindow, ClosingSendsTheNoticeOnlyForDwAndALiveWindow)
{
    struct Case
    {
        const char* options;
        bool delivered;
    };
    // In order: everything matches, the source differs only in letter case, no window has the id
    // 6162, and the id is zero.
    const Case cases[] = {
        {",\"source\":\"DW\",\"winid\":\"6161\"", true},
        {",\"source\":\"dw\",\"winid\":\"6161\"", false},
        {",\"source\":\"DW\",\"winid\":\"6162\"", false},
        {",\"source\":\"DW\",\"winid\":\"0\"", false},
    };
    for (const Case& c : cases)
    {
        // Each case gets a new peer, so a notice from an earlier case cannot be counted again.
        vorn::test::WindowPeer platform("6161", "platform", 1);
        ASSERT_TRUE(platform.ready());
        launcher::GameLoaderWnd* window = open(c.options);
        ASSERT_NE(window, nullptr);
        const DuiLib::HWND id = window->GetHWND();
        DuiLib::PostDriverClick(id, "btnClose");
        EXPECT_TRUE(closed(id)) << c.options;
        // A notice that must come gets a long wait. Silence can only be shown by waiting it out,
        // so those cases use a short one.
        const auto records = platform.records(1, c.delivered ? 10000 : 300);
        ASSERT_EQ(records.size(), c.delivered ? 1u : 0u) << c.options;
        if (c.delivered)
        {
            // The comma closes the number, so an id such as 10 would not match.
            EXPECT_NE(records[0].find("\"gameId\": 1,"), std::string::npos) << records[0];
        }
    }
}

TEST_F(GameLoaderWindow, TheTrayMenusExitClosesTheWindow)
{
    launcher::GameLoaderWnd* window = open("");
    ASSERT_NE(window, nullptr);
    const DuiLib::HWND id = window->GetHWND();
    // The menu grabs the keyboard once it is up; its one item is chosen from there.
    std::atomic<bool> stop{false};
    // While the menu is open this thread is stuck in the menu's loop, so the keys must come from
    // another. They are repeated because the thread cannot tell when the menu is ready.
    std::thread keys(
        [&]
        {
            while (!stop)
            {
                vorn::test::runCommand("xdotool key Down Return 2>/dev/null");
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
        });
    // Posted, so that the menu opens inside the pumping of closed(), once the key thread is
    // running.
    msgloop::post(id, launcher::WM_LOADER_TRAY, 0, 0x0205);
    EXPECT_TRUE(closed(id));
    // The thread must be told to stop and be joined before the flag it reads goes out of scope;
    // destroying a running std::thread ends the process.
    stop = true;
    keys.join();
}

TEST_F(GameLoaderWindow, AReportWhileTheTrayMenuIsOpenShowsItsBoxOnceTheMenuIsGone)
{
    vorn::test::LauncherLogTail tail;
    launcher::GameLoaderWnd* window = open("");
    ASSERT_NE(window, nullptr);
    const DuiLib::HWND id = window->GetHWND();
    // Shared with the key thread, hence atomic. The other flag is touched only on the window
    // thread and can be plain.
    std::atomic<bool> boxSeen{false};
    bool answered = false;
    msgloop::WindowDesc desc;
    desc.className = "MenuWatch";
    desc.proc = [&](msgloop::WindowId, uint32_t msg, uint64_t, int64_t) -> int64_t
    {
        if (msg != msgloop::WM_TIMER || answered)
            return 0;
        msgloop::enumWindows(
            [&](msgloop::WindowId each)
            {
                if (msgloop::info(each).className == "CustomMsgBoxClass")
                {
                    boxSeen = true;
                    // A click that could not be delivered leaves the flag false, so the next tick
                    // tries again.
                    answered = DuiLib::PostDriverClick(each, "btnOk");
                }
                return !answered;
            });
        return 0;
    };
    const msgloop::WindowId watch = msgloop::createWindow(desc);
    ASSERT_TRUE(msgloop::setTimer(watch, 1, 50, nullptr));
    // The menu grabs the keyboard once it is up: Escape dismisses it.
    std::thread keys(
        [&]
        {
            // Escape stops once a box is seen, as it is meant for the menu and not for the box.
            // The pause comes first, giving the menu time to open with the report behind it.
            while (!boxSeen)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                vorn::test::runCommand("xdotool key Escape 2>/dev/null");
            }
        });
    // The order matters: the tray message opens the menu, and the failure report behind it is then
    // handled by the menu's loop.
    msgloop::post(id, launcher::WM_LOADER_TRAY, 0, 0x0205);
    msgloop::post(id, launcher::WM_LOADER_DOWNLOAD_RESULT, 1, 0);
    const bool gone = closed(id, std::chrono::seconds(60));
    // Set even if no box ever came; otherwise the key thread would go on and the join would never
    // return.
    boxSeen = true;
    keys.join();
    msgloop::destroyWindow(watch);
    EXPECT_TRUE(gone);
    EXPECT_TRUE(answered) << "no box after the menu";
    const auto lines = tail.messages("GameLoaderWnd::ShowFailureBox");
    EXPECT_EQ(lines, std::vector<std::string>{"\"网络异常\" waits for the open box"});
}

// A close that comes inside the box's loop, early or late (the page's close, the game's start),
// takes the window, its object and the box: the reports that follow find no window, and nothing
// of the object is touched after the loop.
TEST_F(GameLoaderWindow, ACloseInsideTheBoxsLoopTakesTheWindowAndTheBox)
{
    // Milliseconds between the first sight of the box and the close. With 0 the close is posted in
    // the same tick that finds the box; with 150, in the first tick at least that much later.
    for (const int delayMs : {0, 5, 50, 150})
    {
        SCOPED_TRACE(delayMs);
        launcher::GameLoaderWnd* window = open("");
        ASSERT_NE(window, nullptr);
        const DuiLib::HWND id = window->GetHWND();
        std::optional<std::chrono::steady_clock::time_point> seen;
        bool closing = false;
        msgloop::WindowDesc desc;
        desc.className = "CloseWatch";
        desc.proc = [&](msgloop::WindowId, uint32_t msg, uint64_t, int64_t) -> int64_t
        {
            if (msg != msgloop::WM_TIMER || closing)
                return 0;
            if (!seen)
                msgloop::enumWindows(
                    [&](msgloop::WindowId each)
                    {
                        if (msgloop::info(each).className == "CustomMsgBoxClass")
                            seen = std::chrono::steady_clock::now();
                        return !seen;
                    });
            if (seen && std::chrono::steady_clock::now() - *seen >= std::chrono::milliseconds(delayMs))
            {
                // Set before posting, so later ticks do nothing and the close is queued once.
                closing = true;
                msgloop::post(id, msgloop::WM_CLOSE, 1, 0);
                // Reports of every kind that come behind the close.
                msgloop::post(id, launcher::WM_LOADER_DOWNLOAD_RESULT, 1, 0);
                msgloop::post(id, launcher::WM_LOADER_RELEASE_RESULT, 1, 0);
                msgloop::post(id, launcher::WM_LOADER_DOWNLOAD_PROGRESS, 50, 0);
                msgloop::post(id, launcher::WM_LOADER_ACTIVATE, 0, 0);
            }
            return 0;
        };
        const msgloop::WindowId watch = msgloop::createWindow(desc);
        // A tick each millisecond keeps the short delays apart from one another.
        ASSERT_TRUE(msgloop::setTimer(watch, 1, 1, nullptr));
        // Two failures are queued, so the second reaches the window while the first one's box is
        // open.
        msgloop::post(id, launcher::WM_LOADER_DOWNLOAD_RESULT, 1, 0);
        msgloop::post(id, launcher::WM_LOADER_RELEASE_RESULT, 1, 0);
        const bool gone = closed(id, std::chrono::seconds(30));
        msgloop::destroyWindow(watch);
        EXPECT_TRUE(closing) << "no box came";
        EXPECT_TRUE(gone);
        bool boxLeft = false;
        msgloop::enumWindows(
            [&](msgloop::WindowId each)
            {
                boxLeft = boxLeft || msgloop::info(each).className == "CustomMsgBoxClass";
                return true;
            });
        EXPECT_FALSE(boxLeft);
        // The box's window being gone is not enough: its loop must have ended as well.
        EXPECT_FALSE(DuiLib::ModalLoopOpen());
    }
}

// A child: the process runs it on a 1 MiB stack.
class GameLoaderWindowChild : public GameLoaderWindow
{
};

TEST_F(GameLoaderWindowChild, AFloodOfFailureReports)
{
    // In an ordinary run this test skips itself; the variable is set only by the parent test that
    // limits the stack.
    if (!std::getenv("VORN_LAUNCHER_REPORTS_CHILD"))
        GTEST_SKIP() << "run by GameLoaderWindow.AFloodOfFailureReportsSharesOneBox";
    vorn::test::LauncherLogTail tail;
    launcher::GameLoaderWnd* window = open("");
    ASSERT_NE(window, nullptr);
    const DuiLib::HWND id = window->GetHWND();
    std::atomic<bool> peerDone{false};
    std::string peerOutput;
    // The highest number of boxes seen at one tick; one box for the whole flood keeps it at 1.
    size_t most = 0;
    bool answered = false;
    msgloop::WindowDesc desc;
    desc.className = "ReportWatch";
    desc.proc = [&](msgloop::WindowId, uint32_t msg, uint64_t, int64_t) -> int64_t
    {
        if (msg != msgloop::WM_TIMER)
            return 0;
        std::vector<msgloop::WindowId> boxes;
        msgloop::enumWindows(
            [&](msgloop::WindowId each)
            {
                if (msgloop::info(each).className == "CustomMsgBoxClass")
                    boxes.push_back(each);
                return true;
            });
        most = std::max(most, boxes.size());
        // The answer waits until the peer has delivered everything, because it closes the launcher
        // and later reports would find no window.
        if (peerDone && !boxes.empty() && !answered)
            answered = DuiLib::PostDriverClick(boxes.front(), "btnOk");
        return 0;
    };
    const msgloop::WindowId watch = msgloop::createWindow(desc);
    ASSERT_TRUE(msgloop::setTimer(watch, 1, 20, nullptr));
    // A timer runs inside whatever loop is running: it counts the boxes, and answers the box
    // once the peer is through.
    std::thread peer(
        [&]
        {
            peerOutput = vorn::test::runCommand("python3 " VORN_REPORT_PEER_SCRIPT " " + std::to_string(id) +
                                                " 1000 2>&1")
                             .output;
            peerDone = true;
        });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (msgloop::isWindow(id) && std::chrono::steady_clock::now() < deadline)
        pump();
    msgloop::destroyWindow(watch);
    // The output is written by the peer's thread, so it may be read only after the join.
    peer.join();
    EXPECT_FALSE(msgloop::isWindow(id)) << "the box's answer closes the launcher";
    EXPECT_EQ(most, 1u);
    EXPECT_NE(peerOutput.find("delivered 1000"), std::string::npos) << peerOutput;
    // The release failure's text replaced the download's in the one box, and the next download
    // failure's replaced it: a line for each change, none for the same text again.
    std::vector<std::string> changes;
    for (const std::string& line : tail.messages("platform"))
        if (line.find("ShowCustomMsgBox: ") == 0)
            changes.push_back(line);
    EXPECT_EQ(changes,
              (std::vector<std::string>{"ShowCustomMsgBox: a box is open; it now shows \"释放文件出错\"",
                                        "ShowCustomMsgBox: a box is open; it now shows \"网络异常\""}));
}

// Each report used to open a box inside the last one's loop, until the stack ran out.
TEST(GameLoaderWindowReports, AFloodOfFailureReportsSharesOneBox)
{
    // The limit is in KiB, so 1024 is the 1 MiB stack. It applies to the shell started for the
    // child and leaves this process alone.
    const auto result = vorn::test::runSelf("ulimit -s 1024 && VORN_LAUNCHER_REPORTS_CHILD=1",
                                            "GameLoaderWindowChild.AFloodOfFailureReports");
    EXPECT_EQ(result.status, 0) << result.output;
    // A skipped test also exits with status 0, so the summary line is what proves that the child
    // ran its test.
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

} // namespace
