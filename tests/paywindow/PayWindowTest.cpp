// The payment window as its callers see it: this program loads libLORIMPay.so by absolute path,
// hosts the message loop, and acts on the popup from loop sources while ShowDuiLibWindow blocks.

#include "paywindow/LORIMPayApi.h"
#include "platform/msgloop/MsgLoop.h"
#include "tests/engine/services/ServerProcess.h"
#include "tests/support/Command.h"
#include "tests/support/GtkProcess.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tests/support/TempDir.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace vorn::test;
namespace msgloop = vorn::msgloop;

namespace
{

// One certificate for every test of this program, named by the vorn-settings.json beside it
// (the library reads its "extra_ca_file" there); made once under a lock, as tests run side by side.
bool payCertificate(std::string& cert, std::string& key, std::string& error)
{
    const std::string folder = VORN_PAY_SETTINGS_DIR;
    cert = folder + "pay-ca.pem";
    key = folder + "pay-ca.key";
    const int lock = ::open((folder + "pay-ca.lock").c_str(), O_CREAT | O_RDWR, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0)
    {
        error = "no lock";
        return false;
    }
    bool ok = ::access(cert.c_str(), R_OK) == 0 && ::access(key.c_str(), R_OK) == 0;
    if (!ok)
    {
        ok = selfSignedCertificate("-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1", cert + ".new",
                                   key + ".new", error) &&
             std::rename((key + ".new").c_str(), key.c_str()) == 0 &&
             std::rename((cert + ".new").c_str(), cert.c_str()) == 0;
        std::ofstream(folder + "vorn-settings.json") << "{\"extra_ca_file\": \"" << cert << "\"}\n";
    }
    ::close(lock);
    return ok;
}

// The library's log lines go to standard error: collected in a file while the test runs.
class StderrCapture
{
public:
    StderrCapture()
    {
        std::fflush(stderr);
        _saved = ::dup(2);
        const int fd = ::open(_file.file("stderr.txt").c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
        ::dup2(fd, 2);
        ::close(fd);
    }
    ~StderrCapture()
    {
        std::fflush(stderr);
        ::dup2(_saved, 2);
        ::close(_saved);
    }
    std::string text() const
    {
        std::fflush(stderr);
        return TempDir::read(_file.file("stderr.txt"));
    }
    int count(const std::string& needle) const
    {
        const std::string all = text();
        int n = 0;
        for (size_t at = all.find(needle); at != std::string::npos; at = all.find(needle, at + 1))
            ++n;
        return n;
    }

private:
    TempDir _file;
    int _saved = -1;
};

CloseAllWindowFunction s_payCloseAll = nullptr;

// Steps run from a loop source every 20 ms while the popup's loop runs; a step returns true when
// it is done, and the next one starts. A step that is not done within a minute closes the popups,
// so nothing hangs.
class LoopScript
{
public:
    using Step = std::function<bool()>;
    explicit LoopScript(std::vector<Step> steps) : _steps(std::move(steps))
    {
        _start = std::chrono::steady_clock::now();
        _source = g_timeout_add(20, &LoopScript::tick, this);
    }
    ~LoopScript()
    {
        if (_source)
            g_source_remove(_source);
    }
    bool finished() const { return _next >= _steps.size(); }
    bool timedOut() const { return _timedOut; }
    // The step that was running, for a failure message.
    size_t step() const { return _next; }

private:
    static gboolean tick(gpointer data)
    {
        auto* self = static_cast<LoopScript*>(data);
        if (std::chrono::steady_clock::now() - self->_start > std::chrono::seconds(60))
        {
            self->_timedOut = true;
            self->_source = 0;
            s_payCloseAll();
            return G_SOURCE_REMOVE;
        }
        while (!self->finished() && self->_steps[self->_next]())
        {
            ++self->_next;
            self->_start = std::chrono::steady_clock::now();
        }
        if (self->finished())
        {
            self->_source = 0;
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }

    std::vector<Step> _steps;
    size_t _next = 0;
    guint _source = 0;
    bool _timedOut = false;
    std::chrono::steady_clock::time_point _start;
};

// A step that runs a program asks only every half second, so the loop keeps drawing in between.
class Throttle
{
public:
    bool due()
    {
        const auto now = std::chrono::steady_clock::now();
        if (now < _next)
            return false;
        _next = now + std::chrono::milliseconds(500);
        return true;
    }

private:
    std::chrono::steady_clock::time_point _next{};
};

// The popups of the loop's enumeration, in opening order.
std::vector<msgloop::WindowId> payPopups()
{
    std::vector<msgloop::WindowId> found;
    msgloop::enumWindows(
        [&](msgloop::WindowId window)
        {
            msgloop::WindowInfo info = msgloop::info(window);
            if (info.className == "DuiLibDemoWindow" && info.caption == "游戏弹窗")
                found.push_back(window);
            return true;
        });
    return found;
}

// The popup's X geometry from xwininfo: width and height, or -1 when it was not found.
std::pair<int, int> payGeometry()
{
    CommandResult info = runCommand("xwininfo -name 游戏弹窗 2>&1");
    int width = -1;
    int height = -1;
    for (const std::string& line : splitLines(info.output))
    {
        std::sscanf(line.c_str(), "  Width: %d", &width);
        std::sscanf(line.c_str(), "  Height: %d", &height);
    }
    return {width, height};
}

class PayWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        environment.emplace();
        ASSERT_TRUE(environment->ready()) << "Xvfb did not start";
        std::string error;
        ASSERT_TRUE(payCertificate(cert, key, error)) << error;
        bindLibrary();
    }

    void bindLibrary()
    {
        library = ::dlopen(VORN_LORIMPAY_PATH, RTLD_NOW);
        ASSERT_NE(library, nullptr) << ::dlerror();
        show = reinterpret_cast<ShowDuiLibWindowFunction>(::dlsym(library, "ShowDuiLibWindow"));
        closeAll = reinterpret_cast<CloseAllWindowFunction>(::dlsym(library, "CloseAllWindow"));
        ASSERT_TRUE(show && closeAll);
        s_payCloseAll = closeAll;
    }

    std::unique_ptr<ServerProcess> startPeer()
    {
        pages.write("requests.log", "");
        auto server = std::make_unique<ServerProcess>("python3 " + shellQuote(VORN_PAY_PEER_SCRIPT) + " " +
                                                      shellQuote(cert) + " " + shellQuote(key) + " " +
                                                      shellQuote(pages.path()));
        EXPECT_NE(server->port, 0) << "the page server did not start";
        origin = "https://127.0.0.1:" + std::to_string(server->port);
        return server;
    }

    bool asked(const std::string& path) const
    {
        for (const std::string& line : splitLines(TempDir::read(pages.file("requests.log"))))
            if (line == path)
                return true;
        return false;
    }

    // The X window of the popup, by its title.
    static std::string xWindow()
    {
        CommandResult info = runCommand("xwininfo -name 游戏弹窗 2>&1");
        const size_t at = info.output.find("Window id: ");
        if (info.status != 0 || at == std::string::npos)
            return "";
        return info.output.substr(at + 11, info.output.find(' ', at + 11) - at - 11);
    }

    std::optional<GtkEnvironment> environment;
    TempDir pages;
    std::string cert;
    std::string key;
    std::string origin;
    void* library = nullptr;
    ShowDuiLibWindowFunction show = nullptr;
    CloseAllWindowFunction closeAll = nullptr;
};

std::u16string payUrl(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

} // namespace

TEST_F(PayWindowTest, ThePageLoadsAndCloseAllWindowFromAnotherThreadGivesZero)
{
    auto server = startPeer();
    pages.write("red.html", "<html><body style='margin:0;background:#ff0000'></body></html>");
    const std::u16string url = payUrl(origin + "/red.html");
    StderrCapture log;
    const std::string before = std::setlocale(LC_ALL, nullptr);

    msgloop::WindowId popup = 0;
    std::string xid;
    std::string pixel;
    std::string hints;
    int hostTicks = 0;
    std::atomic<bool> workerRan{false};
    std::thread closer;
    Throttle throttle;
    // A host window that a worker posts to while the popup is open.
    msgloop::WindowDesc desc;
    desc.className = "PayHost";
    desc.proc = [&](msgloop::WindowId, uint32_t msg, uint64_t, int64_t)
    {
        if (msg == msgloop::WM_USER + 1)
            workerRan = true;
        return int64_t{0};
    };
    const msgloop::WindowId host = msgloop::createWindow(desc);
    static int* s_ticks = nullptr;
    s_ticks = &hostTicks;
    msgloop::setTimer(
        0, 77, 20, +[](msgloop::WindowId, uint32_t, uintptr_t, uint32_t) { ++*s_ticks; });
    std::thread worker([host] { msgloop::post(host, msgloop::WM_USER + 1, 0, 0); });

    LoopScript script({
        [&]
        {
            std::vector<msgloop::WindowId> found = payPopups();
            popup = found.empty() ? 0 : found[0];
            return popup != 0;
        },
        [&] { return log.count("LORIMPay: page focused") == 1 && asked("/red.html"); },
        [&]
        {
            if (!throttle.due())
                return false;
            xid = xWindow();
            if (!xid.empty())
                hints = runCommand("xprop -id " + xid + " _NET_WM_STATE 2>&1").output;
            return !xid.empty();
        },
        [&]
        {
            // Below the 30-pixel title bar the page's colour shows.
            if (!throttle.due())
                return false;
            CommandResult shot = runCommand("import -window " + xid +
                                            " -crop 1x1+400+300 -format '%[fx:int(255*r)],%[fx:int(255*g)],"
                                            "%[fx:int(255*b)]' info: 2>&1");
            pixel = shot.output;
            int r = -1, g = -1, b = -1;
            if (std::sscanf(pixel.c_str(), "%d,%d,%d", &r, &g, &b) != 3)
                return false;
            const int tolerance = 2; // software rendering rounds
            return std::abs(r - 0xff) <= tolerance && g <= tolerance && b <= tolerance;
        },
        [&] { return hostTicks >= 3 && workerRan.load(); },
        [&]
        {
            closer = std::thread([this] { closeAll(); });
            return true;
        },
    });
    const int code = show(url.c_str(), u"支付", 800, 600);
    if (closer.joinable())
        closer.join();
    worker.join();
    msgloop::killTimer(0, 77);
    msgloop::destroyWindow(host);

    EXPECT_FALSE(script.timedOut()) << "step " << script.step() << " " << pixel << log.text();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(payPopups().empty());
    // The focus was given once and the focus timer is gone with the window.
    EXPECT_EQ(log.count("LORIMPay: page focused"), 1);
    EXPECT_FALSE(msgloop::killTimer(popup, 23041));
    EXPECT_EQ(std::string(std::setlocale(LC_ALL, nullptr)), before);
    // Above the game, and no tab of its own on the taskbar.
    EXPECT_NE(hints.find("_NET_WM_STATE_ABOVE"), std::string::npos) << hints;
    EXPECT_NE(hints.find("_NET_WM_STATE_SKIP_TASKBAR"), std::string::npos) << hints;
}

// A close from another thread at any moment of the popup's making takes effect: while its
// window is being built the popup is kept from showing, once it shows it closes. Either way
// ShowDuiLibWindow returns 0 soon after the close and no popup is left.
TEST_F(PayWindowTest, ACloseWhileThePopupIsBeingMadeIsNotLost)
{
    auto server = startPeer();
    pages.write("plain.html", "<html><body>pay</body></html>");
    const std::u16string url = payUrl(origin + "/plain.html");
    StderrCapture log;
    // The first show makes the library's skins once; later ones list the popup at once, so
    // each close lands after its popup is listed.
    for (int delayMs : {300, 150, 60, 5, 1})
    {
        using Clock = std::chrono::steady_clock;
        std::atomic<bool> started{false};
        std::atomic<bool> closed{false};
        Clock::time_point closedAt;
        std::thread closer(
            [&]
            {
                while (!started)
                    std::this_thread::yield();
                std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
                closedAt = Clock::now();
                closeAll();
                closed = true;
            });
        // A close that was lost leaves the popup up: the loop closes it after a while, and the
        // test fails rather than hang.
        static bool s_rescued = false;
        s_rescued = false;
        const guint rescue = g_timeout_add(
            10000,
            +[](gpointer) -> gboolean
            {
                s_rescued = true;
                for (msgloop::WindowId window : payPopups())
                    msgloop::post(window, msgloop::WM_CLOSE, 0, 0);
                return G_SOURCE_CONTINUE;
            },
            nullptr);
        started = true;
        const int code = show(url.c_str(), u"支付", 400, 300);
        const Clock::time_point returnedAt = Clock::now();
        g_source_remove(rescue);
        closer.join();
        const bool lost = s_rescued;
        EXPECT_FALSE(lost) << delayMs << " ms: the close was lost";
        EXPECT_TRUE(closed);
        EXPECT_EQ(code, 0) << delayMs << " ms";
        EXPECT_LT(returnedAt - closedAt, std::chrono::seconds(2)) << delayMs << " ms";
        EXPECT_TRUE(payPopups().empty()) << delayMs << " ms";
    }
    // A later popup is not closed by the requests before it.
    LoopScript script({[&] { return !payPopups().empty(); },
                       [&]
                       {
                           closeAll();
                           return true;
                       }});
    EXPECT_EQ(show(url.c_str(), nullptr, 400, 300), 0);
    EXPECT_FALSE(script.timedOut());
}

TEST_F(PayWindowTest, TheFocusTimerStopsAfterTheLoadAndRunsOnForAPageThatNeverFinishes)
{
    auto server = startPeer();
    pages.write("done.html", "<html><body>done</body></html>");
    pages.write("busy.html", "<html><body><img src='/hold'></body></html>");
    StderrCapture log;
    struct Case
    {
        std::string page;
        bool timerRuns;
    };
    for (const Case& c : {Case{"done.html", false}, Case{"busy.html", true}})
    {
        SCOPED_TRACE(c.page);
        const std::u16string url = payUrl(origin + "/" + c.page);
        bool timerAlive = false;
        std::optional<std::chrono::steady_clock::time_point> waitStart;
        LoopScript script({
            [&] { return !payPopups().empty() && asked(c.timerRuns ? "/hold" : "/" + c.page); },
            [&] { return c.timerRuns || log.count("LORIMPay: page focused") == 1; },
            [&]
            {
                // A few periods of the focus timer pass.
                if (!waitStart)
                    waitStart = std::chrono::steady_clock::now();
                return std::chrono::steady_clock::now() - *waitStart > std::chrono::seconds(1);
            },
            [&]
            {
                // The host kills the popup's timer itself: true only while it still ran.
                timerAlive = msgloop::killTimer(payPopups()[0], 23041);
                closeAll();
                return true;
            },
        });
        EXPECT_EQ(show(url.c_str(), nullptr, 600, 400), 0);
        EXPECT_FALSE(script.timedOut());
        EXPECT_EQ(timerAlive, c.timerRuns);
    }
    EXPECT_EQ(log.count("LORIMPay: page focused"), 1);
}

TEST_F(PayWindowTest, TheCloseButtonGivesOne)
{
    std::string xid;
    CommandResult click{0, ""};
    Throttle throttle;
    LoopScript script({
        [&]
        {
            if (!throttle.due())
                return false;
            xid = xWindow();
            return !payPopups().empty() && !xid.empty() && payGeometry().first == 800;
        },
        [&]
        {
            // "closebtn" is the skin's 40 pixels at the right end of the title bar.
            click = runCommand("xdotool mousemove --window " + xid + " 780 15 click 1 2>&1");
            return true;
        },
    });
    EXPECT_EQ(show(u"about:blank", u"", 800, 600), 1) << click.output;
    EXPECT_FALSE(script.timedOut());
    EXPECT_EQ(click.status, 0) << click.output;
}

TEST_F(PayWindowTest, SizesFollowTheRequestAndZeroByZeroIsTheSkinsSize)
{
    struct Case
    {
        const char16_t* title;
        int width;
        int height;
    };
    const Case cases[] = {
        {u"绑定手机号", 900, 537},
        {nullptr, 0, 0},
        {u"", 0, 500},
        {u"x", -5, 300},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const int wantHeight = c.height == 0 ? 600 : c.height;
        std::pair<int, int> geometry{-1, -1};
        Throttle throttle;
        LoopScript script({
            [&]
            {
                // GTK applies the size once the window is mapped.
                if (!throttle.due())
                    return false;
                geometry = payGeometry();
                return !payPopups().empty() && geometry.second == wantHeight;
            },
            [&]
            {
                closeAll();
                return true;
            },
        });
        EXPECT_EQ(show(u"about:blank", c.title, c.width, c.height), 0);
        EXPECT_FALSE(script.timedOut());
        EXPECT_EQ(geometry.second, wantHeight);
        if (c.width > 0)
            EXPECT_EQ(geometry.first, c.width);
        else if (c.height != 0)
            EXPECT_LT(geometry.first, 800);
        else
            EXPECT_EQ(geometry.first, 800);
    }
}

TEST_F(PayWindowTest, OneCloseAllWindowClosesANestedPopupWithItsOpener)
{
    int inner = -1;
    bool opened = false;
    LoopScript script({
        [&]
        {
            if (payPopups().size() != 1 || opened)
                return false;
            opened = true;
            // The second popup from inside the first one's loop.
            LoopScript nested({
                [&] { return payPopups().size() == 2; },
                [&]
                {
                    closeAll();
                    return true;
                },
            });
            inner = show(u"about:blank", u"inner", 400, 300);
            EXPECT_FALSE(nested.timedOut());
            return true;
        },
    });
    EXPECT_EQ(show(u"about:blank", u"outer", 800, 600), 0);
    EXPECT_EQ(inner, 0);
    EXPECT_FALSE(script.timedOut());
    EXPECT_TRUE(payPopups().empty());
    // Nothing is left listed: a second call finds nothing, as does one before any popup.
    closeAll();
    closeAll();
}

TEST_F(PayWindowTest, CloseAllWindowFromSeveralThreadsAtOnce)
{
    // Before any popup: nothing to close, nothing breaks.
    closeAll();
    std::vector<std::thread> closers;
    LoopScript script({
        [&]
        {
            if (payPopups().empty())
                return false;
            for (int i = 0; i < 8; ++i)
                closers.emplace_back([this] { closeAll(); });
            return true;
        },
    });
    EXPECT_EQ(show(u"about:blank", nullptr, 400, 300), 0);
    for (std::thread& closer : closers)
        closer.join();
    EXPECT_FALSE(script.timedOut());
    EXPECT_TRUE(payPopups().empty());
    // A popup the player closed stays listed with its window gone: nothing is posted for it.
    Throttle throttle;
    LoopScript clicked({
        [&]
        {
            const std::string xid = throttle.due() ? xWindow() : "";
            if (xid.empty() || payGeometry().first != 800)
                return false;
            runCommand("xdotool mousemove --window " + xid + " 780 15 click 1 2>&1");
            return true;
        },
    });
    EXPECT_EQ(show(u"about:blank", nullptr, 800, 600), 1);
    closeAll();
    EXPECT_FALSE(clicked.timedOut());
}

TEST_F(PayWindowTest, AQuitPostedInsideEndsThePopupAndReachesTheHostsLoop)
{
    LoopScript script({
        [&]
        {
            if (payPopups().empty())
                return false;
            msgloop::postQuit(7);
            return true;
        },
    });
    EXPECT_EQ(show(u"about:blank", nullptr, 0, 0), 0);
    EXPECT_TRUE(payPopups().empty());
    std::optional<int> quit;
    msgloop::pump(&quit);
    EXPECT_EQ(quit, std::optional<int>(7));
}

// Run by the next test without a display.
TEST(PayWindowChild, WithoutADisplay)
{
    if (!std::getenv("VORN_PAY_CHILD"))
        GTEST_SKIP() << "the child half of PayWindowNoDisplay";
    void* library = ::dlopen(VORN_LORIMPAY_PATH, RTLD_NOW);
    ASSERT_NE(library, nullptr);
    auto show = reinterpret_cast<ShowDuiLibWindowFunction>(::dlsym(library, "ShowDuiLibWindow"));
    auto closeAll = reinterpret_cast<CloseAllWindowFunction>(::dlsym(library, "CloseAllWindow"));
    ASSERT_TRUE(show && closeAll);
    closeAll();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(show(u"https://127.0.0.1:1/", u"支付", 800, 600), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    closeAll();
}

TEST(PayWindowNoDisplay, ReturnsZeroAtOnceWithItsLogLine)
{
    CommandResult child =
        runSelf("env -u DISPLAY -u WAYLAND_DISPLAY VORN_PAY_CHILD=1", "PayWindowChild.WithoutADisplay");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("winkit: Create of \"DuiLibDemoWindow\": gtk_init_check failed (no display)"),
              std::string::npos)
        << child.output;
}
