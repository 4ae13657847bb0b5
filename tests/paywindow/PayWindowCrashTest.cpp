// Crash reports survive a popup in the client's process: the web view's script engine may
// install signal handlers of its own, which must not take the client's place.

#include "game/shell/CrashReporter.h"
#include "paywindow/LORIMPayApi.h"
#include "platform/msgloop/MsgLoop.h"
#include "tests/support/Command.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TempDir.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

using namespace vorn::test;

namespace
{

__attribute__((noinline)) void payCrashByNullWrite()
{
    volatile int* volatile target = nullptr;
    *target = 42;
}

struct PayCrashState
{
    CloseAllWindowFunction closeAll = nullptr;
    std::string logFile;
    int ticks = 0;
    bool ran = false;
};

} // namespace

// Run by the next test: handlers first, then a popup whose page ran a script, then a fault.
TEST(PayWindowCrashChild, ShowsAPopupThenFaults)
{
    const char* folder = std::getenv("VORN_PAY_CRASH_FOLDER");
    if (!folder)
        GTEST_SKIP() << "the child half of PayWindowCrash";
    installCrashHandlers(folder);
    void* library = ::dlopen(VORN_LORIMPAY_PATH, RTLD_NOW);
    ASSERT_NE(library, nullptr);
    auto show = reinterpret_cast<ShowDuiLibWindowFunction>(::dlsym(library, "ShowDuiLibWindow"));
    PayCrashState state;
    state.closeAll = reinterpret_cast<CloseAllWindowFunction>(::dlsym(library, "CloseAllWindow"));
    ASSERT_TRUE(show && state.closeAll);
    // The library logs to standard error: once its page (and so its script) has loaded, the
    // popup is closed.
    state.logFile = std::string(folder) + "../pay-stderr.txt";
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int fd = ::open(state.logFile.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    g_timeout_add(
        50,
        +[](gpointer data) -> gboolean
        {
            auto* s = static_cast<PayCrashState*>(data);
            std::fflush(stderr);
            const std::string out = TempDir::read(s->logFile);
            if (out.find("LORIMPay: page focused") == std::string::npos && ++s->ticks < 1200)
                return G_SOURCE_CONTINUE;
            s->ran = s->ticks < 1200;
            s->closeAll();
            return G_SOURCE_REMOVE;
        },
        &state);
    show(u"data:text/html,<script>document.title='ran';new Function('return 1')();</script>", u"支付", 400,
         300);
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    ASSERT_TRUE(state.ran);
    payCrashByNullWrite();
}

TEST(PayWindowCrash, AFaultAfterAPopupStillLeavesItsDumpAndSidecar)
{
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    TempDir home;
    TempDir scratch;
    const std::string crashFolder = scratch.file("crash/");
    std::filesystem::create_directories(crashFolder);
    const CommandResult child =
        runSelf("DISPLAY=" + display.name() + " NO_AT_BRIDGE=1 HOME=" + shellQuote(home.path()) +
                    " VORN_PAY_CRASH_FOLDER=" + shellQuote(crashFolder),
                "PayWindowCrashChild.ShowsAPopupThenFaults");
    EXPECT_EQ(child.status, 128 + SIGSEGV) << child.output;
    int dumps = 0;
    int sidecars = 0;
    for (const auto& entry : std::filesystem::directory_iterator(crashFolder))
    {
        dumps += entry.path().extension() == ".dmp" && entry.file_size() > 0;
        sidecars += entry.path().extension() == ".json" && entry.file_size() > 0;
    }
    EXPECT_EQ(dumps, 1) << child.output;
    EXPECT_EQ(sidecars, 1) << child.output;
}
