// Another process's top-level windows found by its id and raised, under openbox and without
// any display.

#include "platform/x11windows/X11Windows.h"

#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{

using vorn::test::ScopedEnvironment;

// Tests the condition before the deadline, so it runs at least once and its side effects, such as
// filling a captured list, are in place when this returns true.
bool x11WindowsWait(const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Returns the child's pid, or -1 if it could not be spawned. The child gets the environment as it
// is at the call, so DISPLAY must already name the private server.
pid_t x11WindowsClient()
{
    char* argv[] = {const_cast<char*>(VORN_FAKE_CLIENT), nullptr};
    pid_t pid = -1;
    return posix_spawn(&pid, VORN_FAKE_CLIENT, nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

TEST(X11Windows, WithoutADisplayNothingIsFoundOrRaised)
{
    ScopedEnvironment display("DISPLAY", std::nullopt);
    vorn::test::PlatformSinkCapture sink;
    EXPECT_TRUE(vorn::x11windows::processWindows(::getpid()).empty());
    EXPECT_FALSE(vorn::x11windows::raise(1));
    // Each of the two calls above logs one line.
    ASSERT_EQ(sink.lines().size(), 2u);
    EXPECT_EQ(sink.lines()[0], "x11windows: processWindows: no display");
}

TEST(X11Windows, AProcessesWindowIsFoundAndRaisedToTheTop)
{
    vorn::test::PrivateDisplay server;
    ASSERT_FALSE(server.name().empty());
    // The order matters: the window manager and the clients find the server through DISPLAY, and
    // destruction runs in reverse, so the manager goes before the server.
    ScopedEnvironment display("DISPLAY", server.name());
    vorn::test::WindowManager manager;
    ASSERT_TRUE(manager.ready()) << "openbox did not start";

    const pid_t first = x11WindowsClient();
    std::vector<vorn::x11windows::XWindow> windows;
    // The predicate stores each result in windows, so once the wait succeeds the list is not empty
    // and front() is valid.
    ASSERT_TRUE(x11WindowsWait([&] { return !(windows = vorn::x11windows::processWindows(first)).empty(); }));
    const pid_t second = x11WindowsClient();
    std::vector<vorn::x11windows::XWindow> others;
    ASSERT_TRUE(x11WindowsWait([&] { return !(others = vorn::x11windows::processWindows(second)).empty(); }));
    EXPECT_NE(windows.front(), others.front());
    // xprop reads the owner's pid from the window itself, a check that does not go through
    // processWindows.
    const auto property =
        vorn::test::runCommand("xprop -id " + std::to_string(windows.front()) + " _NET_WM_PID");
    EXPECT_EQ(property.output, "_NET_WM_PID(CARDINAL) = " + std::to_string(first) + "\n");

    // The stacking list runs from bottom to top, so the last id is the topmost window. A line
    // ending in "0x200003, 0x400003" gives 0x400003, or 4194307; base 16 accepts the 0x prefix,
    // and the trailing newline ends the number. Output without a space gives 0.
    const auto topmost = []
    {
        const std::string stacking = vorn::test::runCommand("xprop -root _NET_CLIENT_LIST_STACKING").output;
        const size_t last = stacking.find_last_of(' ');
        return last == std::string::npos ? 0ul : std::stoul(stacking.substr(last + 1), nullptr, 16);
    };
    // The second window must be on top first, or the first could pass the check below without
    // having been raised.
    EXPECT_TRUE(x11WindowsWait([&] { return topmost() == others.front(); }));
    EXPECT_TRUE(vorn::x11windows::raise(windows.front()));
    // The window manager restacks in its own process, so the new order may show only some time
    // after raise returns.
    EXPECT_TRUE(x11WindowsWait([&] { return topmost() == windows.front(); }));

    for (pid_t pid : {first, second})
    {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
}

} // namespace
