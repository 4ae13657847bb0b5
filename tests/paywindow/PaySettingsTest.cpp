// The settings file beside the host that the payment window reads, in the forms a damaged or
// hostile install leaves it: the popup still opens, with the defaults, and one line says why.
// Each case runs a copy of this program in a folder of its own, beside its own settings file.

#include "paywindow/LORIMPayApi.h"
#include "tests/support/Command.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TempDir.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vorn::test;

namespace
{

struct PaySettingsState
{
    CloseAllWindowFunction closeAll = nullptr;
    std::string logFile;
    int ticks = 0;
    bool loaded = false;
};

} // namespace

// Run by the next test: one popup, closed once its page has loaded.
TEST(PaySettingsChild, OpensAPopup)
{
    const char* log = std::getenv("VORN_PAY_SETTINGS_LOG");
    if (!log)
        GTEST_SKIP() << "the child half of PaySettings";
    void* library = ::dlopen(VORN_LORIMPAY_PATH, RTLD_NOW);
    ASSERT_NE(library, nullptr);
    auto show = reinterpret_cast<ShowDuiLibWindowFunction>(::dlsym(library, "ShowDuiLibWindow"));
    PaySettingsState state;
    state.closeAll = reinterpret_cast<CloseAllWindowFunction>(::dlsym(library, "CloseAllWindow"));
    ASSERT_TRUE(show && state.closeAll);
    // The library logs to standard error, here a file the loop source reads.
    state.logFile = log;
    std::fflush(stderr);
    const int saved = ::dup(2);
    const int fd = ::open(log, O_CREAT | O_WRONLY | O_TRUNC, 0600);
    ::dup2(fd, 2);
    ::close(fd);
    g_timeout_add(
        50,
        +[](gpointer data) -> gboolean
        {
            auto* s = static_cast<PaySettingsState*>(data);
            std::fflush(stderr);
            if (TempDir::read(s->logFile).find("LORIMPay: page focused") == std::string::npos &&
                ++s->ticks < 1200)
                return G_SOURCE_CONTINUE;
            s->loaded = s->ticks < 1200;
            s->closeAll();
            return G_SOURCE_REMOVE;
        },
        &state);
    const int code = show(u"data:text/html,<body>pay</body>", u"支付", 400, 300);
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(state.loaded);
}

TEST(PaySettings, ADamagedSettingsFileStillOpensThePopupWithTheDefaults)
{
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* line;
    };
    const Case cases[] = {
        {"nested 5,000 deep",
         [](const std::string& path)
         {
             std::FILE* file = std::fopen(path.c_str(), "w");
             ASSERT_NE(file, nullptr);
             for (int i = 0; i < 5000; ++i)
                 std::fputc('[', file);
             for (int i = 0; i < 5000; ++i)
                 std::fputc(']', file);
             std::fclose(file);
         },
         "is no JSON object: "},
        {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "not read: a FIFO, not a regular file"},
        {"a folder", [](const std::string& path) { std::filesystem::create_directory(path); },
         "not read: a directory, not a regular file"},
        {"a device", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
         "not read: a character device, not a regular file"},
        {"a link loop",
         [](const std::string& path)
         {
             std::filesystem::create_symlink(path + ".other", path);
             std::filesystem::create_symlink(path, path + ".other");
         },
         "not read: Too many levels of symbolic links"},
    };
    char self[4096] = {};
    ASSERT_GT(::readlink("/proc/self/exe", self, sizeof(self) - 1), 0);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        TempDir folder;
        TempDir home;
        const std::string program = folder.file("test_paywindow");
        std::filesystem::copy_file(self, program);
        std::filesystem::permissions(program, std::filesystem::perms::owner_all);
        const std::string settings = folder.file("vorn-settings.json");
        c.make(settings);
        // A reader that waits on the FIFO is ended by the time limit.
        const CommandResult child =
            runCommand("DISPLAY=" + display.name() + " NO_AT_BRIDGE=1 HOME=" + shellQuote(home.path()) +
                       " VORN_PAY_SETTINGS_LOG=" + shellQuote(folder.file("stderr.txt")) + " timeout 60 " +
                       shellQuote(program) + " --gtest_filter=PaySettingsChild.OpensAPopup 2>&1");
        EXPECT_EQ(child.status, 0) << child.output;
        const std::string log = TempDir::read(folder.file("stderr.txt"));
        EXPECT_NE(log.find("LORIMPay: settings \"" + settings + "\" " + c.line), std::string::npos) << log;
    }
}
