#include "game/shell/UtilEx.h"

#include "tests/game/shell/UtilExTestSupport.h"
#include "tests/support/LogCapture.h"
#include "tests/support/PrivateDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sys/stat.h>
#include <thread>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

bool pathExists(const std::string& path)
{
    struct stat info;
    return ::stat(path.c_str(), &info) == 0;
}

// Waits up to ten seconds for a file that another process writes.
bool waitForFile(const std::string& path)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!pathExists(path))
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class UtilExShell : public vorn::test::UtilExFixture
{
};

TEST(UtilExCommandLine, SplitsLikeTheWindowsRules)
{
    struct Case
    {
        const char* text;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"a b\tc", {"a", "b", "c"}},
        {"\"a b\" c", {"a b", "c"}},
        {"$(touch x) `id`", {"$(touch", "x)", "`id`"}},
        {"\"$(touch x)\"", {"$(touch x)"}},
        {"a\\\\b", {"a\\\\b"}},
        {"a\\\"b", {"a\"b"}},
        {"a\\\\\"b c\"", {"a\\b c"}},
        {"\"\"", {""}},
        {"\"unbalanced rest", {"unbalanced rest"}},
        {"x\"y z\"w", {"xy zw"}},
        {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UtilEx::splitCommandLine(c.text), c.arguments) << c.text;
}

TEST_F(UtilExShell, OpenExecuteExePassesArgumentsWithoutAShell)
{
    const std::string out = dir.file("args.txt");
    const std::string recorder =
        dir.write("recorder.sh", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > "
                                 "\"$0.part\"\nmv \"$0.part\" " +
                                     shellQuote(out) + "\n");
    ASSERT_EQ(::chmod(recorder.c_str(), 0755), 0);
    const std::string marker = dir.file("touched");
    UtilEx::openExecuteExe(recorder, "\"a b\" c $(touch " + marker + ")");
    ASSERT_TRUE(waitForFile(out));
    EXPECT_EQ(TempDir::read(out), "a b\nc\n$(touch\n" + marker + ")\n");
    EXPECT_FALSE(pathExists(marker));

    vorn::test::LogCapture log;
    UtilEx::openExecuteExe(dir.file("no-such-program"), "x");
    EXPECT_TRUE(log.contains("openExecuteExe"));
    UtilEx::PrintOnTime("nothing happens");
}

TEST_F(UtilExShell, DialogsGiveNothingWithoutADisplay)
{
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const std::string savedWayland = wayland ? wayland : "";
    ::unsetenv("WAYLAND_DISPLAY");
    EXPECT_EQ(UtilEx::openFileDlg(std::string("Text\0*.txt\0\0", 12), "Open"), "");
    EXPECT_EQ(UtilEx::saveFileDlg("", "Save", dir.path()), "");
    if (display)
        ::setenv("DISPLAY", saved.c_str(), 1);
    if (wayland)
        ::setenv("WAYLAND_DISPLAY", savedWayland.c_str(), 1);
}

// zenity under a display of the test's own: a file typed into the dialog comes back as the
// result, and a cancelled dialog gives "".
TEST_F(UtilExShell, DialogsReturnTheChosenPath)
{
    const char* previous = std::getenv("DISPLAY");
    const std::string saved = previous ? previous : "";
    vorn::test::PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    ::setenv("DISPLAY", display.name().c_str(), 1);
    const std::string chosen = dir.write("pick/zq.txt", "x");
    struct Case
    {
        bool save;
        const char* title;
        std::vector<std::string> keys;
        std::string expected;
    };
    const Case cases[] = {
        {false,
         "vorn open dialog",
         {"key ctrl+l", "key ctrl+a", "type --delay 30 zq.txt", "key Return"},
         chosen},
        {false, "vorn cancelled dialog", {"key Escape"}, ""},
        {true,
         "vorn save dialog",
         {"key ctrl+a", "type --delay 30 new.txt", "key Return"},
         dir.file("pick/new.txt")},
    };
    for (const Case& c : cases)
    {
        std::string result = "unset";
        std::atomic<bool> done{false};
        std::thread dialog(
            [&]
            {
                result = c.save ? UtilEx::saveFileDlg("ignored", c.title, dir.file("pick"))
                                : UtilEx::openFileDlg(std::string_view("Text\0*.txt;*.md\0All\0*\0\0", 23),
                                                      c.title, dir.file("pick"));
                done = true;
            });
        const std::string env = "DISPLAY=" + display.name() + " ";
        const auto found = runCommand(env + "timeout 60 xdotool search --sync --name " + shellQuote(c.title));
        EXPECT_EQ(found.status, 0);
        // The keys reach the dialog only once GTK has focused it, which a loaded machine can
        // delay past any fixed wait: they go again every few seconds until the dialog ends.
        // Each sequence starts from a cleared entry, so a repeat types the same name.
        std::string keys = "sleep 0.5";
        for (const std::string& key : c.keys)
            keys += "; " + env + "xdotool " + key + "; sleep 0.3";
        // A dialog that took no keys is closed, so the test never hangs on it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done && std::chrono::steady_clock::now() < deadline)
        {
            runCommand(keys);
            const auto next = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!done && std::chrono::steady_clock::now() < next)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        while (!done)
            runCommand(env + "xdotool key Escape; sleep 0.2");
        dialog.join();
        EXPECT_EQ(result, c.expected) << c.title;
    }
    if (previous)
        ::setenv("DISPLAY", saved.c_str(), 1);
    else
        ::unsetenv("DISPLAY");
}

int64_t probeTestTime = 1000000;
int64_t probeTestClock()
{
    return probeTestTime;
}

TEST_F(UtilExShell, ProbeAsksOncePerHour)
{
    // Python's http.server on loopback, counting HEAD requests per path.
    const std::string server = dir.write("server.py", R"PY(
import http.server, sys, os
counts = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_HEAD(self):
        with open(os.path.join(counts, self.path.strip('/') + '.count'), 'a') as f:
            f.write('x')
        self.send_response(200 if self.path == '/ok' else 404)
        self.send_header('Content-Length', '0')
        self.end_headers()
    def log_message(self, *args):
        pass
s = http.server.HTTPServer(('127.0.0.1', 0), Handler)
open(sys.argv[2] + '.part', 'w').write(str(s.server_address[1]))
os.rename(sys.argv[2] + '.part', sys.argv[2])
s.timeout = 30
for _ in range(8):
    s.handle_request()
)PY");
    const std::string portFile = dir.file("port");
    ASSERT_EQ(runCommand("/usr/bin/python3 " + shellQuote(server) + " " + shellQuote(dir.path()) + " " +
                         shellQuote(portFile) + " >/dev/null 2>&1 & echo $! > " + shellQuote(dir.file("pid")))
                  .status,
              0);
    ASSERT_TRUE(waitForFile(portFile));
    const std::string base = "http://127.0.0.1:" + TempDir::read(portFile);

    UtilEx::setProbeClock(probeTestClock);
    EXPECT_TRUE(UtilEx::isNetWorkFileIsExit(base + "/ok"));
    probeTestTime += 3599;
    EXPECT_TRUE(UtilEx::isNetWorkFileIsExit(base + "/ok"));
    EXPECT_EQ(TempDir::read(dir.file("ok.count")), "x");
    probeTestTime += 1;
    EXPECT_TRUE(UtilEx::isNetWorkFileIsExit(base + "/ok"));
    EXPECT_EQ(TempDir::read(dir.file("ok.count")), "xx");
    EXPECT_FALSE(UtilEx::isNetWorkFileIsExit(base + "/missing"));
    EXPECT_FALSE(UtilEx::isNetWorkFileIsExit(base + "/missing"));
    EXPECT_EQ(TempDir::read(dir.file("missing.count")), "x");
    UtilEx::setProbeClock(nullptr);
    runCommand("kill " + TempDir::read(dir.file("pid")));
}

} // namespace
