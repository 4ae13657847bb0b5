// The real launcher, end to end: exit notices to a platform client peer, a single instance,
// and the game start of a fake client, each in a home, runtime and install folder of its own.

#include "launcher/GameLoaderWnd.h"
#include "platform/winipc/WinIpc.h"
#include "tests/engine/services/ServerProcess.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/launcher/WindowPeer.h"
#include "tests/support/Command.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowManager.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs a copy of the launcher program as a child process and judges it from outside: by its exit
// code, its log text, the records that peer windows collect, the X windows on a private display
// and the JSON a fake client writes. The fixtures build on each other: the base makes the folders,
// environment and program copy, the next adds the display, and the last adds an HTTPS page server
// with the settings that name it. Environment, working folder and settings have to be in place
// before a launcher is spawned, because the child takes them over as it starts. What the launcher
// does then comes with a delay, so most checks poll through one wait helper instead of looking
// once.
extern char** environ;

namespace
{

using vorn::test::ScopedEnvironment;

// A file that cannot be opened gives an empty string and no error, so a caller cannot tell a
// missing file from an empty one.
std::string vornMainRead(const std::string& path)
{
    std::ifstream file(path);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// Polls `done` every 20 ms for at most `timeoutMs`.
template <typename Done>
bool vornMainWait(Done done, int timeoutMs = 20000)
{
    // The steady clock keeps the limit right even when the system time is changed during the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so it runs at least once even with a limit of
    // 0. The time is looked at only between two calls: a condition that itself takes 500 ms can
    // overrun the limit by about that much.
    while (!done())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A launcher process of the test's, started with the test's environment.
class LauncherRun
{
public:
    // The argv pointers point into the strings of `all`, so that vector must not change once they
    // are taken and must live until posix_spawn has returned. The program path itself becomes
    // argv[0].
    LauncherRun(const std::string& program, const std::vector<std::string>& arguments)
    {
        std::vector<std::string> all{program};
        all.insert(all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        // posix_spawn finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        // The child gets `environ` as it is at this moment: a ScopedEnvironment made earlier
        // reaches it, a later one does not.
        if (posix_spawn(&_pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            _pid = -1;
    }
    // Kills and reaps a child that is still running, so a test that leaves early through a failed
    // ASSERT leaves no launcher and no zombie behind. Once `_status` is set the child has been
    // reaped and its pid may belong to another process, so no signal is sent then.
    ~LauncherRun()
    {
        if (_pid > 0 && !_status)
        {
            ::kill(_pid, SIGKILL);
            ::waitpid(_pid, nullptr, 0);
        }
    }
    // The exit code once it ended within `timeoutMs`; -1 for a signal, nullopt while it runs.
    std::optional<int> exitCode(int timeoutMs)
    {
        // The result of the wait is not needed: after a timeout `_status` is still empty, and that
        // is what the caller gets.
        vornMainWait(
            [this]
            {
                int status = 0;
                // A child can be reaped only once, so its code is kept and later calls return the
                // same value at once. WNOHANG makes waitpid give 0 while the child runs. The -1
                // for a signal cannot be mistaken for an exit code, as those run from 0 to 255.
                if (!_status && ::waitpid(_pid, &status, WNOHANG) == _pid)
                    _status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                return _status.has_value();
            },
            timeoutMs);
        return _status;
    }

private:
    pid_t _pid = -1;
    // Empty until the child has been reaped; the destructor and exitCode() both go by it.
    std::optional<int> _status;
};

// The member order matters: `_home` comes first because the variables below take their paths from
// it, and as members are destroyed in reverse, the variables end before the folder does.
class VornMain : public ::testing::Test
{
protected:
    vorn::test::TempDir _home;
    ScopedEnvironment _homeVariable{"HOME", _home.path()};
    ScopedEnvironment _data{"XDG_DATA_HOME", _home.file("data")};
    ScopedEnvironment _config{"XDG_CONFIG_HOME", _home.file("config")};
    ScopedEnvironment _runtime{"XDG_RUNTIME_DIR", _home.file("run")};
    // GTK programs read this variable and leave the accessibility bus alone when it is 1.
    ScopedEnvironment _atBridge{"NO_AT_BRIDGE", std::string("1")};
    std::string _program;

    void SetUp() override
    {
        for (const char* folder : {"data", "config", "run", "Desktop", "inst"})
            std::filesystem::create_directories(_home.file(folder));
        // The XDG base directory rules want the runtime folder open to its owner alone, which is
        // mode 0700.
        std::filesystem::permissions(_home.file("run"), std::filesystem::perms::owner_all);
        // The launcher reads its settings beside itself, and looks for the client there.
        _program = _home.file("inst/vorn_main");
        // Each test runs its own copy, so a settings file or client that it puts into "inst" is
        // seen by its own launchers and by no other test's.
        std::filesystem::copy_file(VORN_MAIN_PROGRAM, _program);
    }

    // Joins the text of the files in the log folder. The directory order is unspecified, so a
    // search can rely on text within one file but not on the order between files. Before the
    // launcher has made the folder the result is empty, which lets a test start polling right
    // after the spawn.
    std::string log() const
    {
        std::string all;
        const std::string folder = _home.file("data/Vesk_Center/Log");
        if (std::filesystem::exists(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                all += vornMainRead(entry.path());
        return all;
    }
    // Searches the whole log of the test, lines of earlier launchers included. A test that starts
    // several in turn has to clear the folder between them if it waits for the same text again.
    bool logged(const std::string& needle) const { return log().find(needle) != std::string::npos; }
    // Counts matches that do not overlap, since the search goes on behind the last match: "aa" is
    // found twice in "aaaa". The needle must not be empty, as its length is what moves the search
    // forward.
    size_t loggedCount(const std::string& needle) const
    {
        const std::string text = log();
        size_t count = 0;
        for (size_t at = text.find(needle); at != std::string::npos;
             at = text.find(needle, at + needle.size()))
            ++count;
        return count;
    }
};

TEST_F(VornMain, AnExitNoticeIsDeliveredOrGives100)
{
    {
        // This run has a scope of its own, so it is over before the peer exists. Both runs get the
        // same argument, which leaves the peer as the one difference between exit code 100 and 0.
        LauncherRun run(_program, {"{\"type\":1,\"game_id\":2001}"});
        EXPECT_EQ(run.exitCode(20000), 100);
    }
    const std::string interpreter = vorn::test::WindowPeer::interpreterAs(_home.path(), "VeskCenter");
    vorn::test::WindowPeer peer("31", "Vesk Center", 1, interpreter);
    ASSERT_TRUE(peer.ready());
    LauncherRun run(_program, {"{\"type\":1,\"game_id\":2001}"});
    EXPECT_EQ(run.exitCode(20000), 0);
    const auto records = peer.records(1);
    ASSERT_EQ(records.size(), 1u);
    Json::Value record;
    ASSERT_TRUE(Json::Reader().parse(records[0], record));
    // The number given as "game_id" in the argument arrives under the name "gameId" in the peer's
    // record.
    EXPECT_EQ(record["gameId"].asInt(), 2001);
    EXPECT_EQ(record["text"].asString(), "1");
    EXPECT_EQ(record["status"].asInt(), 1);
    EXPECT_FALSE(logged("GameLoaderWnd")) << "no window for a notice";
}

// A private display for the tests that open the launcher window.
class VornMainWindow : public VornMain
{
protected:
    vorn::test::PrivateDisplay _display;
    // Optional because the display's name is known only once the display runs. Declared after
    // `_display`, it is destroyed before it.
    std::optional<ScopedEnvironment> _displayVariable;

    void SetUp() override
    {
        VornMain::SetUp();
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no launcher is started
        // without a display.
        ASSERT_FALSE(_display.name().empty()) << "Xvfb did not start";
        _displayVariable.emplace("DISPLAY", _display.name());
    }
};

TEST_F(VornMainWindow, ASecondLauncherOnlyActivatesTheFirst)
{
    // No token: the start does nothing, and the window stays hidden while the process runs.
    LauncherRun first(_program, {"--tokenLogin=1", "--source=DW"});
    // Both waits are needed before the second launcher starts: the log line shows that the first
    // has got as far as its game start, the window search that it can be found by its caption.
    ASSERT_TRUE(vornMainWait([this] { return logged("GameLoaderWnd LoadGame start"); }));
    ASSERT_TRUE(vornMainWait([] { return vorn::winipc::FindWindow("Vorn") != 0; }));

    const std::string interpreter = vorn::test::WindowPeer::interpreterAs(_home.path(), "VeskCenter");
    // This peer could take a notice, as in the exit notice test. That gives the empty record list
    // below its meaning: nothing was sent, although a receiver was there.
    vorn::test::WindowPeer platform("32", "Vesk Center", 1, interpreter);
    ASSERT_TRUE(platform.ready());
    // The first set is a game start, the second a notice. Both have to end with 0 while the first
    // launcher runs, and the notice must not end with the 100 that it gives when no peer is found.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--token=T", "--tokenLogin=1"}, std::vector<std::string>{"{\"type\":1}"}})
    {
        LauncherRun second(_program, arguments);
        EXPECT_EQ(second.exitCode(10000), 0) << arguments[0];
    }
    EXPECT_TRUE(vornMainWait([this] { return logged("OnShowMainWnd enter"); }));
    EXPECT_TRUE(platform.records(1, 500).empty()) << "the second launcher's notice is not acted on";

    // The game start's request never comes from another process, nor does any other number.
    const vorn::winipc::RemoteWindow window = vorn::winipc::FindWindow("Vorn");
    // A successful post says only that the message was sent. That the launcher refuses it is seen
    // in its log, which is polled because the two lines come later.
    EXPECT_TRUE(vorn::winipc::PostMessage(window, 1131, 0x41414141, 0));
    EXPECT_TRUE(vorn::winipc::PostMessage(window, 1130, 0, 0));
    EXPECT_TRUE(
        vornMainWait([this] { return logged("message 1131 dropped") && logged("message 1130 dropped"); }));
    // An empty result after 200 ms means that the process has not ended.
    EXPECT_FALSE(first.exitCode(200).has_value()) << "the launcher keeps running";
}

// Runs the same pair of launchers in two homes, one where the data folder can be made and one
// where it cannot. In both the second launcher has to end with 0 and bring up the first one's
// window while the first runs on.
TEST_F(VornMainWindow, ANewUserIsTheFirstInstanceOnceAndAMissingFolderStillRefusesASecond)
{
    struct Case
    {
        const char* name;
        std::string home;                    // a home without .local, as a new user's is
        // Without a value the launcher takes the XDG default, .local/share below HOME, which is
        // where the first case expects the log.
        std::optional<std::string> dataHome; // XDG_DATA_HOME
        std::string logFolder;               // where the launcher's log lands
        // Chooses the expectations as well as the setup: true looks for the files in the data
        // folder, false for the log lines that tell of the fallback.
        bool dataFolderMade;
    };
    // A file where the data folder should be: the log falls back to the working folder, and
    // the mutex needs no folder.
    std::filesystem::create_directories(_home.file("blocked/data"));
    // The stream is a temporary, so the file is written and closed by the end of this statement,
    // before a launcher starts.
    std::ofstream(_home.file("blocked/data/Vesk_Center")) << "x";
    const Case cases[] = {
        {"new user", _home.file("new"), std::nullopt, _home.file("new/.local/share/Vesk_Center/Log"), true},
        {"no data folder", _home.file("blocked"), _home.file("blocked/data"), _home.file("blocked/work"),
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::create_directories(c.home);
        // The test changes into this folder, so it has to exist. In the new user's case it is left
        // out on purpose, since there the launcher has to make the folders itself.
        if (!c.dataFolderMade)
            std::filesystem::create_directories(c.logFolder);
        // These two cover the fixture's variables for one turn of the loop. They are made before
        // the launchers and so destroyed after them.
        ScopedEnvironment home("HOME", c.home);
        ScopedEnvironment data("XDG_DATA_HOME", c.dataHome);
        // The working folder is put back however the case ends.
        const std::unique_ptr<const std::filesystem::path, void (*)(const std::filesystem::path*)> working(
            new std::filesystem::path(std::filesystem::current_path()),
            [](const std::filesystem::path* path)
            {
                // This deleter is what restores the folder: it runs when `working` goes out of
                // scope, also on the early return of a failed ASSERT.
                std::filesystem::current_path(*path);
                delete path;
            });
        // A child inherits the working folder when it is spawned, so the change has to come before
        // the first LauncherRun.
        if (!c.dataFolderMade)
            std::filesystem::current_path(c.logFolder);
        // Hides the fixture's logged(), which looks below the fixture's data folder, while these
        // launchers write to the folder of the case.
        const auto logged = [&c](const std::string& needle)
        {
            std::string all;
            if (std::filesystem::exists(c.logFolder))
                for (const auto& entry : std::filesystem::directory_iterator(c.logFolder))
                    all += vornMainRead(entry.path());
            return all.find(needle) != std::string::npos;
        };

        LauncherRun first(_program, {"--tokenLogin=1", "--source=DW"});
        ASSERT_TRUE(vornMainWait([&] { return logged("GameLoaderWnd LoadGame start"); }));
        if (c.dataFolderMade)
        {
            // The mask leaves the nine read, write and execute bits, so the comparison asks for
            // exactly 0700 on the .local folder that the launcher made.
            EXPECT_EQ(std::filesystem::status(c.home + "/.local").permissions() & std::filesystem::perms::all,
                      std::filesystem::perms::owner_all);
            EXPECT_TRUE(std::filesystem::exists(c.home + "/.local/share/Vesk_Center/vorn_main.lock"));
            EXPECT_TRUE(std::filesystem::exists(c.home + "/.local/share/Vesk_Center/setting.xml"));
        }
        else
        {
            // The path goes through a regular file, and "Not a directory" is the system's text for
            // that error.
            EXPECT_TRUE(logged("can't make the folder \"" + _home.file("blocked/data/Vesk_Center") +
                               "\": Not a directory"));
            EXPECT_TRUE(logged("no data folder for vorn_main.lock; the mutex is a socket"));
        }
        LauncherRun second(_program, {"--token=T", "--tokenLogin=1"});
        EXPECT_EQ(second.exitCode(10000), 0);
        EXPECT_TRUE(vornMainWait([&] { return logged("OnShowMainWnd enter"); }));
        EXPECT_FALSE(first.exitCode(200).has_value()) << "the first launcher keeps running";
    }
}

TEST_F(VornMainWindow, TheGameStartHandsTheOptionsToTheClientAndCloses)
{
    std::filesystem::copy_file(VORN_FAKE_CLIENT, _home.file("inst/vorn"));
    // The fake client writes its arguments as JSON to the file named here. The variable reaches it
    // through the launcher, which passes its own environment on.
    ScopedEnvironment out("VORN_FAKE_CLIENT_OUT", _home.file("client.json"));
    vorn::test::WindowPeer manager("1234", "game manager", 2);
    ASSERT_TRUE(manager.ready());
    // The token holds a space, a plus and a percent sign to show its encoding. The --winid of 77
    // differs from the --gameMgrId of 1234, so the client's arguments show which of the two is
    // handed on.
    LauncherRun run(_program, {"--source=DW", "--tokenLogin=1", "--token=a b+c%", "--gameMgrId=1234",
                               "--winid=77", "--installed=1"});
    EXPECT_EQ(run.exitCode(30000), 0);
    ASSERT_TRUE(std::filesystem::exists(_home.file("client.json")));
    Json::Value arguments;
    ASSERT_TRUE(Json::Reader().parse(vornMainRead(_home.file("client.json")), arguments));
    Json::Value expected(Json::arrayValue);
    // Traced from the start above: "a b+c%" becomes "a%20b%2Bc%25", --winid carries the manager's
    // 1234 instead of 77, and --gameMgrId and --installed are not passed. The arrays are compared
    // with their order, so the sequence counts too.
    for (const char* a : {"--source=DW", "--tokenLogin=1", "--token=a%20b%2Bc%25", "--winid=1234"})
        expected.append(a);
    EXPECT_EQ(arguments, expected);
    EXPECT_TRUE(manager.records(1, 500).empty()) << "no typeMode: nothing for the game manager";
    // The client the launcher started for this test, found by its path.
    if (const int client = launcher::FindProcessByPath(_home.file("inst/vorn")))
        ::kill(client, SIGTERM);
}

TEST_F(VornMainWindow, AClientRunningFromTheSamePathIsNotStartedAgain)
{
    std::filesystem::copy_file(VORN_FAKE_CLIENT, _home.file("inst/vorn"));
    struct Case
    {
        const char* folder;
        bool started;
    };
    // The same path in other letter case is the same client; another folder is another one.
    const Case cases[] = {{"Inst", false}, {"other", true}};
    for (const Case& c : cases)
    {
        std::filesystem::create_directories(_home.file(c.folder));
        const std::string running = _home.file(std::string(c.folder) + "/vorn");
        std::filesystem::copy_file(VORN_FAKE_CLIENT, running,
                                   std::filesystem::copy_options::overwrite_existing);
        // Optional so that the client can be started inside the block below, under that block's
        // variable, and still run on while the launcher looks for it. It is killed at the end of
        // the turn.
        std::optional<LauncherRun> client;
        {
            ScopedEnvironment out("VORN_FAKE_CLIENT_OUT", _home.file("running.json"));
            client.emplace(running, std::vector<std::string>{});
            // The file appears when the client has come up, so the launcher cannot look for it too
            // early.
            ASSERT_TRUE(vornMainWait([this] { return std::filesystem::exists(_home.file("running.json")); }));
        }
        // Left in place, this file would end the next case's wait before its client had started.
        std::filesystem::remove(_home.file("running.json"));
        // From here on a client writes to another file, so client.json can come only from one that
        // the launcher started.
        ScopedEnvironment out("VORN_FAKE_CLIENT_OUT", _home.file("client.json"));
        LauncherRun run(_program, {"--tokenLogin=1", "--token=T"});
        EXPECT_EQ(run.exitCode(30000), 0) << c.folder;
        EXPECT_EQ(std::filesystem::exists(_home.file("client.json")), c.started) << c.folder;
        // In the "Inst" case the search for "inst/vorn" can find the client that is already
        // running, which belongs to `client` and is ended by it. Hence the signal is sent only
        // where a second one is expected.
        if (const int second = launcher::FindProcessByPath(_home.file("inst/vorn")); second && c.started)
            ::kill(second, SIGTERM);
        // A file left over would make the next case look as if a client had been started. Removing
        // a file that is not there is no error.
        std::filesystem::remove(_home.file("client.json"));
    }
}

// No client is copied into "inst" here. The launcher still ends with 0, and the failure is seen in
// the two messages to the manager, which come in the order 1348, 1347.
TEST_F(VornMainWindow, AMissingClientIsReportedToTheGameManager)
{
    vorn::test::WindowPeer manager("1235", "game manager", 2);
    ASSERT_TRUE(manager.ready());
    // With --typeMode=1 the manager gets messages; the game start test leaves it out and expects
    // none.
    LauncherRun run(_program, {"--tokenLogin=1", "--token=T", "--gameMgrId=1235", "--typeMode=1"});
    EXPECT_EQ(run.exitCode(30000), 0);
    const auto records = manager.records(2);
    ASSERT_EQ(records.size(), 2u);
    // The text is matched with the blank after the colon, so it depends on how the record is laid
    // out as well as on its number.
    EXPECT_NE(records[0].find("\"msg\": 1348"), std::string::npos) << records[0];
    EXPECT_NE(records[1].find("\"msg\": 1347"), std::string::npos) << records[1];
    EXPECT_TRUE(logged("PathFileExists " + _home.file("inst/vorn") + " not exists"));
}

// The page path: a page server of the test's whose certificate the launcher trusts through
// "extra_ca_file", named by "launcher_page_url" in the settings beside the launcher.
class VornMainPage : public VornMainWindow
{
protected:
    // The folder that the page server is given: tests put their pages here, and the server's
    // requests.log is read from here.
    vorn::test::TempDir _site;
    // Made in SetUp, as the server needs the certificate files first. Declared after `_site`, it
    // is destroyed before the folder.
    std::unique_ptr<vorn::test::ServerProcess> _server;

    void SetUp() override
    {
        // The base steps come first: they make the "inst" folder that settings() writes to and
        // start the display.
        VornMainWindow::SetUp();
        std::string error;
        ASSERT_TRUE(
            vorn::test::selfSignedCertificate("-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1",
                                              _home.file("cert.pem"), _home.file("key.pem"), error))
            << error;
        // The log exists from the start, so asked() can read it before the first request has come
        // in.
        _site.write("requests.log", "");
        _server = std::make_unique<vorn::test::ServerProcess>(
            "python3 " + vorn::test::shellQuote(VORN_PAGE_PEER_SCRIPT) + " " +
            vorn::test::shellQuote(_home.file("cert.pem")) + " " +
            vorn::test::shellQuote(_home.file("key.pem")) + " " + vorn::test::shellQuote(_site.path()));
        ASSERT_NE(_server->port, 0);
        // The port is known only once the server runs, so the settings are written last.
        settings("https://127.0.0.1:" + std::to_string(_server->port) + "/client/index/vorn");
    }

    // Replaces the whole settings file, so a test can call it again to point the launcher
    // elsewhere. The call has to come before the launcher starts. The certificate is written each
    // time, since the launcher would not accept the test server without it.
    void settings(const std::string& pageUrl)
    {
        Json::Value root;
        root["launcher_page_url"] = pageUrl;
        root["extra_ca_file"] = _home.file("cert.pem");
        std::ofstream(_home.file("inst/vorn-settings.json")) << root.toStyledString();
    }
    // Writes the body for the path that SetUp puts into the settings.
    void page(const std::string& html) { _site.write("client/index/vorn", html); }
    // Compares whole lines, query included: asking for "/client/index/vorn" does not match a
    // request that came with "?fileparam=" behind it.
    bool asked(const std::string& target) const
    {
        for (const std::string& line :
             vorn::test::splitLines(vorn::test::TempDir::read(_site.file("requests.log"))))
            if (line == target)
                return true;
        return false;
    }
    // The X window of the launcher's caption that is viewable, or empty.
    static std::string viewableWindow()
    {
        // The anchors keep out windows that merely have the word somewhere in their name.
        const auto found = vorn::test::runCommand("xdotool search --onlyvisible --name '^Vorn$' 2>/dev/null");
        const auto lines = vorn::test::splitLines(found.output);
        return lines.empty() ? std::string() : lines.front();
    }
    // The window's picture as 8-bit RGB rows (ImageMagick's import); empty when it failed.
    struct Shot
    {
        // A failed picture is an empty Shot of 0 by 0, so a caller that checks for 960 by 620 also
        // catches the failure and can try again.
        int width = 0;
        int height = 0;
        std::string rgb;
        // Channels of the pixel at x,y.
        int at(int x, int y, int channel) const
        {
            // Rows follow each other without padding, three bytes to a pixel. At a width of 960
            // the red of pixel 480,310 is byte (310 * 960 + 480) * 3 = 894240. The cast keeps 0xCC
            // at 204, where a signed char would give -52. There is no range check, so x and y have
            // to lie inside the picture.
            return static_cast<unsigned char>(rgb[(static_cast<size_t>(y) * width + x) * 3 + channel]);
        }
    };
    Shot screenshot(const std::string& window) const
    {
        const std::string raw = _home.file("shot.rgb");
        // Without this a failed import could pass off the picture of an earlier call as a new one.
        std::filesystem::remove(raw);
        // import sends the window as PNG through the pipe; convert prints width and height to the
        // output read here and writes the bare pixel bytes to the file.
        const auto size = vorn::test::runCommand("import -window " + window +
                                                 " png:- 2>/dev/null | convert png:- "
                                                 "-format '%w %h\\n' -write info:- -depth 8 rgb:" +
                                                 vorn::test::shellQuote(raw) + " 2>/dev/null");
        Shot shot;
        if (std::sscanf(size.output.c_str(), "%d %d", &shot.width, &shot.height) != 2)
            return {};
        shot.rgb = vornMainRead(raw);
        // The file has to hold exactly width * height * 3 bytes, 1785600 for 960 by 620. That
        // bears out the index sum in Shot::at().
        if (shot.rgb.size() != static_cast<size_t>(shot.width) * shot.height * 3)
            return {};
        return shot;
    }
    // The window's absolute place (xwininfo), or nullopt.
    static std::optional<std::pair<int, int>> origin(const std::string& window)
    {
        const auto info = vorn::test::runCommand("xwininfo -id " + window + " 2>/dev/null");
        // Both labels are 22 characters long, which is the 22 added below. atoi then skips the
        // blanks before the number and takes a minus sign as well.
        const size_t x = info.output.find("Absolute upper-left X:");
        const size_t y = info.output.find("Absolute upper-left Y:");
        if (info.status != 0 || x == std::string::npos || y == std::string::npos)
            return std::nullopt;
        return std::make_pair(std::atoi(info.output.c_str() + x + 22),
                              std::atoi(info.output.c_str() + y + 22));
    }
    // The launcher's error box ("提示"), or empty while none shows.
    static std::string errorBox()
    {
        // xdotool's name patterns do not match CJK text in the C locale: names are compared whole.
        const auto found = vorn::test::runCommand(
            "for w in $(xdotool search --name '.*' 2>/dev/null); do "
            "[ \"$(xdotool getwindowname $w 2>/dev/null)\" = '提示' ] && echo $w; done");
        const auto lines = vorn::test::splitLines(found.output);
        return lines.empty() ? std::string() : lines.front();
    }
    // Return on the box until the launcher ends; its exit code.
    static std::optional<int> answerErrorBox(LauncherRun& run, const std::string& box)
    {
        // The key is sent again in each round, because a Return that comes before the box takes
        // input has no effect. Each round gives the launcher up to 500 ms to end.
        vornMainWait(
            [&]
            {
                vorn::test::runCommand("xdotool windowfocus " + box + " key Return 2>/dev/null");
                return run.exitCode(500).has_value();
            },
            20000);
        // If the launcher has ended, its code is already stored and comes back at once; otherwise
        // the result is empty after one more second.
        return run.exitCode(1000);
    }
};

TEST_F(VornMainPage, ThePageShowsTheWindowOnceReady)
{
    page("<html><body style='margin:0;background:#3366CC'></body></html>");
    LauncherRun run(_program, {"--token=T", "--source=DW", "--tokenLogin=0"});
    // The request shows how the start's options become the query: an empty fileparam first, then
    // token, source and tokenLogin, an order that differs from the command line's.
    EXPECT_TRUE(vornMainWait(
        [this] { return asked("/client/index/vorn?fileparam=&token=T&source=DW&tokenLogin=0"); }, 60000));
    ASSERT_TRUE(vornMainWait([this] { return logged("OnShowMainWnd enter"); }, 60000));
    std::string window;
    // The log line can come before the X server has mapped the window, so this is a wait of its
    // own. The condition also keeps the id it found.
    ASSERT_TRUE(vornMainWait([&] { return !(window = viewableWindow()).empty(); }));
    const auto info = vorn::test::runCommand("xwininfo -id " + window);
    EXPECT_NE(info.output.find("Map State: IsViewable"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Width: 960"), std::string::npos) << info.output;
    EXPECT_NE(info.output.find("Height: 620"), std::string::npos) << info.output;
    // The page's colour at the web view's centre, within 2 per channel.
    const std::string shot = _home.file("shot.png");
    std::string pixel;
    // A window can be on the screen before its page is painted, so the picture is taken anew until
    // the colour fits. Pixel 480,310 is the middle of 960 by 620. The int() in the format cuts
    // fractions off, so 51 may come out as 50, which the tolerance allows.
    EXPECT_TRUE(vornMainWait(
        [&]
        {
            vorn::test::runCommand("import -window " + window + " " + vorn::test::shellQuote(shot) +
                                   " 2>/dev/null");
            pixel =
                vorn::test::runCommand("convert " + vorn::test::shellQuote(shot) +
                                       " -format '%[fx:int(255*p{480,310}.r)],%[fx:int(255*p{480,310}.g)],"
                                       "%[fx:int(255*p{480,310}.b)]' info: 2>/dev/null")
                    .output;
            int r = 0, g = 0, b = 0;
            return std::sscanf(pixel.c_str(), "%d,%d,%d", &r, &g, &b) == 3 && std::abs(r - 0x33) <= 2 &&
                   std::abs(g - 0x66) <= 2 && std::abs(b - 0xCC) <= 2;
        },
        20000))
        << pixel;
}

// The page alone fills the window: outside the skin's minimise and close buttons every pixel is
// the page's (no progress bar, no tip text of the download page that is not selected), and
// each of the two buttons shows something of its own.
TEST_F(VornMainPage, ThePageAloneFillsTheWindowBesideItsVisibleButtons)
{
    page("<html><body style='margin:0;background:#3366CC'></body></html>");
    LauncherRun run(_program, {"--token=T"});
    ASSERT_TRUE(vornMainWait([this] { return logged("OnShowMainWnd enter"); }, 60000));
    std::string window;
    ASSERT_TRUE(vornMainWait([&] { return !(window = viewableWindow()).empty(); }));
    struct Box
    {
        const char* name;
        int left, top, right, bottom;
    };
    // Places in window coordinates, with right and bottom not included: btnMin covers x 902 to 925
    // and y 6 to 29, which is 24 by 24 pixels. They have to agree with the skin's layout.
    const Box buttons[] = {{"btnMin", 902, 6, 926, 30}, {"btnClose", 928, 4, 956, 34}};
    const auto inside = [](const Box& b, int x, int y)
    { return x >= b.left && x < b.right && y >= b.top && y < b.bottom; };
    // Within 2 per channel of the page's #3366CC (the software renderer's rounding).
    const auto isPage = [](const Shot& shot, int x, int y)
    {
        return std::abs(shot.at(x, y, 0) - 0x33) <= 2 && std::abs(shot.at(x, y, 1) - 0x66) <= 2 &&
               std::abs(shot.at(x, y, 2) - 0xCC) <= 2;
    };
    std::string report;
    const bool drawn = vornMainWait(
        [&]
        {
            const Shot shot = screenshot(window);
            // Covers a failed picture, which is 0 by 0, as well as a window of another size. Both
            // are tried again until the time is up.
            if (shot.width != 960 || shot.height != 620)
            {
                report = "no picture of 960x620";
                return false;
            }
            int stray = 0;
            int firstX = -1, firstY = -1;
            int own[2] = {0, 0};
            for (int y = 0; y < shot.height; ++y)
                for (int x = 0; x < shot.width; ++x)
                {
                    const bool page = isPage(shot, x, y);
                    bool inButton = false;
                    for (int b = 0; b < 2; ++b)
                        if (inside(buttons[b], x, y))
                        {
                            inButton = true;
                            // Adds 1 for a pixel inside the button that is not the page's colour.
                            own[b] += !page;
                        }
                    // The counter moves only when the two tests before it hold, so it counts the
                    // stray pixels, and the first one found, going row by row, leaves its place
                    // for the report.
                    if (!inButton && !page && stray++ == 0)
                    {
                        firstX = x;
                        firstY = y;
                    }
                }
            // Made anew for each picture, so a failure message describes the last one taken.
            report = std::to_string(stray) + " pixels outside the buttons are not the page's (the first at " +
                     std::to_string(firstX) + "," + std::to_string(firstY) + "); btnMin shows " +
                     std::to_string(own[0]) + " pixels of its own, btnClose " + std::to_string(own[1]);
            // The three conditions have to hold in one and the same picture.
            return stray == 0 && own[0] > 0 && own[1] > 0;
        },
        30000);
    EXPECT_TRUE(drawn) << report;
}

// "wnd_mousemove" from the page while the button is held: the window manager moves the window
// with the pointer.
TEST_F(VornMainPage, ThePagesDragMessageMovesTheWindowWithThePointer)
{
    // The launcher hands the drag over to the window manager, so one has to be running before the
    // launcher opens its window.
    vorn::test::WindowManager manager;
    ASSERT_TRUE(manager.ready()) << "openbox did not start";
    // The key is spelled "funcation_name" in the message that the launcher reads. The page has to
    // use that very spelling.
    page("<html><body style='margin:0;background:#3366CC'><script>"
         "document.addEventListener('mousedown', function () {"
         " window.external.g_callCppFunc(JSON.stringify({funcation_name: 'wnd_mousemove'})); });"
         "</script></body></html>");
    LauncherRun run(_program, {"--token=T"});
    ASSERT_TRUE(vornMainWait([this] { return logged("OnShowMainWnd enter"); }, 60000));
    std::string window;
    ASSERT_TRUE(vornMainWait([&] { return !(window = viewableWindow()).empty(); }));
    std::optional<std::pair<int, int>> before;
    ASSERT_TRUE(vornMainWait([&] { return (before = origin(window)).has_value(); }));
    // A point inside the 960 by 620 window, well below the system buttons at its top, so the press
    // lands on the page.
    const int x = before->first + 480;
    const int y = before->second + 400;
    // The press reaches the page, which sends the message.
    size_t calls = 0;
    // Presses the button and waits until the log holds as many drag calls as there were presses.
    // Only then does the pointer move on, so the drag does not run ahead of the page's message.
    // Counting makes this work when the stroke is pressed more than once.
    const auto press = [&]
    {
        vorn::test::runCommand("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                               " mousedown 1");
        ++calls;
        vornMainWait([&] { return loggedCount("wnd_mousemove call") >= calls; });
    };
    // The helper gives back an empty text for success and otherwise what went wrong, which the
    // comparison then prints.
    EXPECT_EQ(vorn::test::strokeMovesTheWindow(x, y, press, [&] { return origin(window); }), "");
}

// Without a page setting only the error box shows: the skin's blank home page that loads
// meanwhile does not show the window.
TEST_F(VornMainPage, WithoutAPageOnlyTheErrorBoxShows)
{
    // Replaces the settings from SetUp by a file without "launcher_page_url"; the certificate
    // entry stays.
    Json::Value root;
    root["extra_ca_file"] = _home.file("cert.pem");
    std::ofstream(_home.file("inst/vorn-settings.json")) << root.toStyledString();
    LauncherRun run(_program, {"--token=T"});
    // The X windows of the tree (xwininfo's lines: id "name": ...) with that name and mapped.
    const auto mapped = [](const std::string& name)
    {
        std::vector<std::string> found;
        for (const std::string& line :
             vorn::test::splitLines(vorn::test::runCommand("xwininfo -root -tree 2>/dev/null").output))
        {
            const size_t id = line.find("0x");
            // The quotes and the colon make this a match of the whole name. The id is the text
            // from "0x" to the next blank.
            if (id == std::string::npos || line.find(" \"" + name + "\": ") == std::string::npos)
                continue;
            const std::string window = line.substr(id, line.find(' ', id) - id);
            // The tree lists unmapped windows as well, so each match is asked for its map state.
            if (vorn::test::runCommand("xwininfo -id " + window + " 2>/dev/null").output.find("IsViewable") !=
                std::string::npos)
                found.push_back(window);
        }
        return found;
    };
    // The box has to be up before the watch that follows. That one expects its wait to fail, so a
    // good run spends the full 5 seconds there.
    ASSERT_TRUE(vornMainWait([&] { return !mapped("提示").empty(); }, 60000));
    // The home page's load would show the window within moments of the box: watched for a while.
    EXPECT_FALSE(
        vornMainWait([&] { return !mapped("Vorn").empty() || logged("OnShowMainWnd enter"); }, 5000));
    EXPECT_TRUE(vornMainWait(
        [&]
        {
            // Looks the boxes up again in each round, so one that opens later is answered too.
            for (const std::string& dialog : mapped("提示"))
                vorn::test::runCommand("xdotool windowfocus " + dialog + " key Return 2>/dev/null");
            return run.exitCode(500).has_value();
        },
        20000));
    EXPECT_EQ(run.exitCode(1000), 0);
    EXPECT_TRUE(logged("the setting \"launcher_page_url\" (\"\") is no http or https address"));
}

TEST_F(VornMainPage, ThePagesOpenGameStartsTheClientWithItsToken)
{
    std::filesystem::copy_file(VORN_FAKE_CLIENT, _home.file("inst/vorn"));
    ScopedEnvironment out("VORN_FAKE_CLIENT_OUT", _home.file("client.json"));
    // The page asks for the game start as soon as it has loaded, with a token that differs from
    // the command line's so that the client's arguments show which one counts.
    page("<html><body><script>window.addEventListener('load', function () {"
         " window.external.g_callCppFunc(JSON.stringify({funcation_name: 'open_game', token: 'T2'})); });"
         "</script></body></html>");
    LauncherRun run(_program, {"--source=DW", "--token=T", "--dwext=e"});
    EXPECT_EQ(run.exitCode(60000), 0);
    ASSERT_TRUE(std::filesystem::exists(_home.file("client.json")));
    Json::Value arguments;
    ASSERT_TRUE(Json::Reader().parse(vornMainRead(_home.file("client.json")), arguments));
    Json::Value expected(Json::arrayValue);
    // The page's T2 takes the place of T, while the order of the options and the --dwext value
    // stay as the launcher got them.
    for (const char* a : {"--source=DW", "--token=T2", "--dwext=e"})
        expected.append(a);
    EXPECT_EQ(arguments, expected);
    if (const int client = launcher::FindProcessByPath(_home.file("inst/vorn")))
        ::kill(client, SIGTERM);
}

TEST_F(VornMainPage, AnUnreachablePageShowsTheErrorThenClosesWithTheNotice)
{
    // A port that was free a moment ago: nothing listens there.
    int closedPort = 0;
    {
        // The port in `address` is zero, which lets the system choose a free one at bind.
        // getsockname then reads the choice back, in network byte order. The socket never listens
        // and is closed before the launcher starts, so a connection there is refused.
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), size), 0);
        ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size), 0);
        closedPort = ntohs(address.sin_port);
        ::close(fd);
    }
    // Takes the place of the working address that SetUp wrote.
    settings("https://127.0.0.1:" + std::to_string(closedPort) + "/client/index/vorn");
    vorn::test::WindowPeer platform("4321", "platform", 1);
    ASSERT_TRUE(platform.ready());
    // The --winid names the peer above, which gets the notice when the launcher closes.
    LauncherRun run(_program, {"--source=DW", "--winid=4321", "--token=T"});
    std::string dialog;
    ASSERT_TRUE(vornMainWait(
        [&]
        {
            // xdotool's name patterns do not match CJK text in the C locale: names are compared whole.
            const auto found = vorn::test::runCommand(
                "for w in $(xdotool search --name '.*' 2>/dev/null); do "
                "[ \"$(xdotool getwindowname $w 2>/dev/null)\" = '提示' ] && echo $w; done");
            const auto lines = vorn::test::splitLines(found.output);
            dialog = lines.empty() ? "" : lines.front();
            return !dialog.empty();
        },
        60000));
    EXPECT_TRUE(viewableWindow().empty()) << "the launcher window shows behind the box";
    EXPECT_TRUE(vornMainWait(
        [&]
        {
            vorn::test::runCommand("xdotool windowfocus " + dialog + " key Return 2>/dev/null");
            return run.exitCode(500).has_value();
        },
        20000));
    EXPECT_EQ(run.exitCode(1000), 0);
    const auto records = platform.records(1);
    ASSERT_EQ(records.size(), 1u);
    // The comma belongs to the search: without it a gameId of 10 or 1234 would match as well.
    EXPECT_NE(records[0].find("\"gameId\": 1,"), std::string::npos) << records[0];
}

TEST_F(VornMainPage, APageReachedByARedirectGetsNoBridge)
{
    std::filesystem::copy_file(VORN_FAKE_CLIENT, _home.file("inst/vorn"));
    ScopedEnvironment out("VORN_FAKE_CLIENT_OUT", _home.file("client.json"));
    vorn::test::TempDir otherSite;
    otherSite.write("requests.log", "");
    // The page calls the bridge while it loads, so a start would follow soon after the window
    // shows.
    otherSite.write(
        "evil", "<html><body><script>"
                "window.external.g_callCppFunc(JSON.stringify({funcation_name: 'open_game', token: 'X'}));"
                "</script></body></html>");
    // A second server with the same certificate and the same address: the launcher accepts its
    // connection, and only the port sets its pages apart from the one named in the settings.
    vorn::test::ServerProcess other("python3 " + vorn::test::shellQuote(VORN_PAGE_PEER_SCRIPT) + " " +
                                    vorn::test::shellQuote(_home.file("cert.pem")) + " " +
                                    vorn::test::shellQuote(_home.file("key.pem")) + " " +
                                    vorn::test::shellQuote(otherSite.path()));
    ASSERT_NE(other.port, 0);
    settings("https://127.0.0.1:" + std::to_string(_server->port) +
             "/redirect?to=https://127.0.0.1:" + std::to_string(other.port) + "/evil");
    LauncherRun run(_program, {"--token=T"});
    // The other port's page loads and shows the window, but starts nothing.
    ASSERT_TRUE(vornMainWait([this] { return logged("OnShowMainWnd enter"); }, 60000));
    // Shows that the redirect was followed. Otherwise the missing client could simply mean that
    // the second page was never loaded.
    EXPECT_NE(vorn::test::TempDir::read(otherSite.file("requests.log")).find("/evil"), std::string::npos);
    // Besides showing that the launcher runs on, this gives a wrongly started client 1.5 seconds
    // to write its file before the next line looks for it.
    EXPECT_FALSE(run.exitCode(1500).has_value());
    EXPECT_FALSE(std::filesystem::exists(_home.file("client.json")));
}

TEST_F(VornMainPage, NewWindowLinksReachTheDesktopOnlyForWebAddresses)
{
    // A recorder in place of xdg-open: one line per call, its arguments joined by "|".
    std::filesystem::create_directories(_home.file("bin"));
    // "$*" joins the arguments with the first character of IFS. The brackets make a subshell, so
    // the changed IFS stays inside it.
    const std::string recorder =
        _home.write("bin/xdg-open", "#!/bin/sh\n(IFS='|'; echo \"$*\") >> " +
                                        vorn::test::shellQuote(_home.file("opened")) + "\n");
    std::filesystem::permissions(recorder, std::filesystem::perms::owner_all);
    // The new folder stands first, so a program looked up by name finds the recorder before an
    // installed xdg-open. The old PATH is kept behind it because the launcher and the test's tools
    // need it.
    ScopedEnvironment path("PATH", _home.file("bin") + ":" + std::getenv("PATH"));
    // The query has an ampersand to show that the address arrives whole and as one argument.
    const std::string web = "https://127.0.0.1:" + std::to_string(_server->port) + "/help?a=1&b=2";
    // The three links stand side by side as strips 320 pixels wide, starting at x 0, 320 and 640,
    // and together cover the window.
    page("<html><body style='margin:0'>"
         "<a target='_blank' href='file:///etc/passwd' "
         "style='position:fixed;left:0;top:0;width:320px;height:620px'>f</a>"
         "<a target='_blank' href='vesk://run' "
         "style='position:fixed;left:320px;top:0;width:320px;height:620px'>v</a>"
         "<a target='_blank' href='" +
         web + "' style='position:fixed;left:640px;top:0;width:320px;height:620px'>w</a></body></html>");
    LauncherRun run(_program, {"--token=T"});
    ASSERT_TRUE(vornMainWait([this] { return logged("OnShowMainWnd enter"); }, 60000));
    std::string window;
    ASSERT_TRUE(vornMainWait([&] { return !(window = viewableWindow()).empty(); }));
    // The middle of each strip: 160, 480 and 800, taken relative to the window.
    for (int x : {160, 480, 800})
        vorn::test::runCommand("xdotool mousemove --window " + window + " " + std::to_string(x) +
                               " 300 click 1");
    // The recorder makes the file before it writes its line.
    EXPECT_TRUE(vornMainWait(
        [&]
        {
            const std::string text = vorn::test::TempDir::read(_home.file("opened"));
            return !text.empty() && text.back() == '\n';
        }));
    // The links are clicked in order, so the web address's arrival means the other two were
    // handled before it.
    EXPECT_EQ(vorn::test::TempDir::read(_home.file("opened")), web + "\n");
}

// Calls the page script would never write, sent by the page straight as the bridge's event:
// dropped with one line each, and the launcher goes on taking the page's calls.
TEST_F(VornMainPage, BridgeCallsTheReaderRefusesAreDroppedAndTheLauncherGoesOn)
{
    // Both bad calls fail by their nesting. The first has 25 characters before the brackets, then
    // 20 opening and 20 closing ones and a brace, which makes the 66 bytes in the log. The second
    // has 26 characters and 1048576 brackets, 1048602 bytes in all, and never closes them. The
    // proper call comes last, so its log line shows that the two before it have been dealt with.
    page("<html><body><script>"
         "function send(d) { document.dispatchEvent(new CustomEvent('vorn-external-call', {detail: d})); }"
         "window.addEventListener('load', function () {"
         " send('{\"n\":\"g_callCppFunc\",\"a\":' + '['.repeat(20) + ']'.repeat(20) + '}');"
         " send('{\"n\":\"g_callCppFunc\",\"a\":[' + '['.repeat(1 << 20));"
         " window.external.g_callCppFunc(JSON.stringify({funcation_name: 'min_wnd'})); });"
         "</script></body></html>");
    LauncherRun run(_program, {"--token=T"});
    ASSERT_TRUE(vornMainWait([this] { return logged("min_wnd call"); }, 60000)) << log();
    EXPECT_TRUE(
        logged("CWebBrowserUI: a bridge call of 66 bytes ignored (Exceeded stackLimit in readValue().)"));
    EXPECT_TRUE(logged("CWebBrowserUI: a bridge call of " + std::to_string(26 + (1 << 20)) +
                       " bytes ignored (Exceeded stackLimit in readValue().)"));
    EXPECT_FALSE(run.exitCode(1000).has_value()) << "the launcher keeps running";
}

// A page the web view will not show ends the start as an unreachable one does: one line naming
// the address and why, then the error box.
TEST_F(VornMainPage, APageTheViewCannotShowGivesItsLineAndTheErrorBox)
{
    const std::string address = "https://127.0.0.1:" + std::to_string(_server->port) + "/client/index/vorn";
    // Each case changes the response headers alone; the page's body stays the same. `line` is the
    // full text the launcher has to log.
    const struct
    {
        const char* what;
        std::string headers;
        std::string line;
    } cases[] = {
        {"octet-stream", "Content-Type: application/octet-stream\n",
         "loading \"" + address + "\" failed: its type \"application/octet-stream\" is none the view shows"},
        {"a download", "Content-Disposition: attachment; filename=vorn.html\n",
         "loading \"" + address + "\" failed: the server sends it as a download"},
        // Answers without a document: WebKit ends the load and keeps showing nothing.
        {"no content", "Status: 204\n",
         "loading \"" + address + "\" failed: the server answered 204 without a document"},
        {"a reset", "Status: 205\nContent-Length: 0\n",
         "loading \"" + address + "\" failed: the server answered 205 without a document"},
    };
    page("<html><body style='margin:0;background:#3366CC'></body></html>");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The server answers the page with the headers in this file, which each case writes over.
        _site.write("client/index/vorn.headers", c.headers);
        LauncherRun run(_program, {"--token=T"});
        std::string box;
        ASSERT_TRUE(vornMainWait([&] { return !(box = errorBox()).empty(); }, 60000)) << log();
        EXPECT_TRUE(viewableWindow().empty()) << "the launcher window shows behind the box";
        // Exactly one line: a failure that is reported a second time on another way would be
        // caught here.
        EXPECT_EQ(loggedCount(c.line), 1u) << log();
        EXPECT_EQ(answerErrorBox(run, box), std::optional<int>(0));
        // The next case counts log lines again and has to start from none. The launcher has been
        // answered and awaited by now, so it writes no more.
        std::filesystem::remove_all(_home.file("data/Vesk_Center/Log"));
    }
}

// A home whose .local is a file: the web view cannot have its sandbox's folders, says so, and
// the launcher shows its error box where it would show the page; a second launcher is still
// refused.
TEST_F(VornMainPage, AHomeWhoseLocalIsAFileGivesTheErrorBoxAndStillOneInstance)
{
    std::filesystem::create_directories(_home.file("odd"));
    std::ofstream(_home.file("odd/.local")) << "x";
    std::filesystem::create_directories(_home.file("odd/work"));
    ScopedEnvironment home("HOME", _home.file("odd"));
    ScopedEnvironment data("XDG_DATA_HOME", std::nullopt);
    // The log falls back to the working folder, which is put back however the test ends.
    const std::unique_ptr<const std::filesystem::path, void (*)(const std::filesystem::path*)> working(
        new std::filesystem::path(std::filesystem::current_path()),
        [](const std::filesystem::path* path)
        {
            std::filesystem::current_path(*path);
            delete path;
        });
    // Has to come before the launchers start, as they inherit the folder and their log lands in
    // it.
    std::filesystem::current_path(_home.file("odd/work"));
    // Reads the working folder itself, because the log files lie directly in it here and not in a
    // Log folder.
    const auto oddLog = [this]
    {
        std::string all;
        for (const auto& entry : std::filesystem::directory_iterator(_home.file("odd/work")))
            all += vornMainRead(entry.path());
        return all;
    };
    page("<html><body style='margin:0;background:#3366CC'></body></html>");
    const struct
    {
        const char* what;
        std::vector<std::string> arguments;
        // Whether the start gets as far as the error box. Without a token no page is asked for, so
        // there is none to wait for.
        bool box;
    } cases[] = {
        // No token: nothing but the skin's blank home page is loaded, and the window stays hidden.
        {"the issue's start", {"--tokenLogin=1", "--source=DW"}, false},
        {"the page's start", {"--token=T"}, true},
    };
    // The missing web view is logged in both cases, with or without a box, so this line is the
    // sign that the launcher has got that far.
    const std::string line = "CWebBrowserUI: the user's folder \"" + _home.file("odd/.local/share") +
                             "\" cannot be had (\"" + _home.file("odd/.local/share") +
                             "\": Not a directory): the page's sandbox would not start; no web view";
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LauncherRun first(_program, c.arguments);
        ASSERT_TRUE(vornMainWait([&] { return oddLog().find(line) != std::string::npos; }, 60000))
            << oddLog();
        std::string box;
        if (c.box)
        {
            // A failure here does not end the test: `box` stays empty, the check for the second
            // launcher still runs, and the answer to the box is skipped.
            EXPECT_TRUE(vornMainWait([&] { return !(box = errorBox()).empty(); }, 60000)) << oddLog();
        }
        // Started while the first launcher's box is still open, so the second has to be refused in
        // that state too.
        LauncherRun second(_program, {"--token=T2", "--tokenLogin=1"});
        EXPECT_EQ(second.exitCode(10000), 0);
        EXPECT_TRUE(vornMainWait([&] { return oddLog().find("OnShowMainWnd enter") != std::string::npos; }));
        EXPECT_FALSE(first.exitCode(200).has_value()) << "the first launcher keeps running";
        // With a box, the first launcher is ended through it and has to give 0. Without one it
        // runs on until its destructor kills it at the end of the turn.
        if (!box.empty())
        {
            EXPECT_EQ(answerErrorBox(first, box), std::optional<int>(0));
        }
        // The next case waits for the same log lines and would otherwise find those of this one.
        for (const auto& entry : std::filesystem::directory_iterator(_home.file("odd/work")))
            std::filesystem::remove_all(entry.path());
    }
}

// The system buttons of the skin, which gives them no colour, stand out from a light page and
// from a dark one: each shows pixels of at least 3:1 contrast against the page.
TEST_F(VornMainPage, TheSystemButtonsStandOutOnALightAndADarkPage)
{
    // The relative luminance that WCAG uses: each sRGB channel is made linear and the three are
    // weighted, green most. Black gives 0 and white gives 1.
    const auto luminance = [](int r, int g, int b)
    {
        const auto linear = [](int c)
        {
            const double v = c / 255.0;
            return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
    };
    struct Box
    {
        const char* name;
        int left, top, right, bottom;
    };
    const Box buttons[] = {{"btnMin", 902, 6, 926, 30}, {"btnClose", 928, 4, 956, 34}};
    // One light and one dark page, so a fixed button colour that suits just one of them fails the
    // test.
    for (const uint32_t colour : {0xFFFFFFu, 0x1E1E24u})
    {
        // Room for the hash, six hex digits and the closing zero.
        char css[8];
        std::snprintf(css, sizeof css, "#%06X", colour);
        SCOPED_TRACE(css);
        page(std::string("<html><body style='margin:0;background:") + css + "'></body></html>");
        const int pr = (colour >> 16) & 0xFF, pg = (colour >> 8) & 0xFF, pb = colour & 0xFF;
        const double pageLuminance = luminance(pr, pg, pb);
        LauncherRun run(_program, {"--token=T"});
        ASSERT_TRUE(vornMainWait([this] { return logged("OnShowMainWnd enter"); }, 60000));
        std::string window;
        ASSERT_TRUE(vornMainWait([&] { return !(window = viewableWindow()).empty(); }));
        std::string report;
        const bool standOut = vornMainWait(
            [&]
            {
                // A picture in which the middle is not yet the page's colour is left aside:
                // buttons drawn over a blank window would say nothing about their contrast with
                // the page.
                const Shot shot = screenshot(window);
                // The page is drawn first: its colour at the centre.
                if (shot.width != 960 || shot.height != 620 || std::abs(shot.at(480, 310, 0) - pr) > 2 ||
                    std::abs(shot.at(480, 310, 2) - pb) > 2)
                {
                    report = "the page is not drawn yet";
                    return false;
                }
                report.clear();
                bool all = true;
                for (const Box& b : buttons)
                {
                    int contrasting = 0;
                    for (int y = b.top; y < b.bottom; ++y)
                        for (int x = b.left; x < b.right; ++x)
                        {
                            const double l = luminance(shot.at(x, y, 0), shot.at(x, y, 1), shot.at(x, y, 2));
                            // The contrast ratio puts the lighter value on top, so it works for
                            // both pages. On white, 1.05 / (l + 0.05) reaches 3 for a luminance of
                            // 0.30 or less; on #1E1E24, whose luminance is about 0.013, a pixel
                            // needs about 0.14 or more.
                            contrasting +=
                                (std::max(l, pageLuminance) + 0.05) / (std::min(l, pageLuminance) + 0.05) >=
                                3;
                        }
                    report +=
                        std::string(b.name) + " " + std::to_string(contrasting) + " contrasting pixels; ";
                    // Ten pixels for each button, so a stray one or two do not pass for a visible
                    // sign.
                    all = all && contrasting >= 10;
                }
                return all;
            },
            30000);
        EXPECT_TRUE(standOut) << report;
        // Without this the second colour's wait for "OnShowMainWnd enter" would be met by the
        // first colour's log.
        std::filesystem::remove_all(_home.file("data/Vesk_Center/Log"));
    }
}

} // namespace
