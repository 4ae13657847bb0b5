// The main window's parts that need no display: the client's arguments, the page address, the
// command read back, the script bridge's requests and its origin check, the web view's events
// and the install bookkeeping (registry file read by Python, desktop entry checked by
// desktop-file-validate).

#include "launcher/GameLoaderWnd.h"

#include "launcher/IeBrowserUI.h"
#include "launcher/LauncherProcess.h"
#include "launcher/LauncherText.h"
#include "launcher/SettingFile.h"
#include "launcher/WebBrowserEvent.h"
#include "platform/registry/RegistryKey.h"
#include "platform/shellopen/ShellOpen.h"
#include "sdk/LaunchParams.h"
#include "tests/launcher/LauncherTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/NamedSleepers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

using vorn::test::ScopedEnvironment;
namespace msgloop = vorn::msgloop;

// A fresh home: data, desktop, registry and runtime folders of the test's own.
class GameLoaderFixture : public ::testing::Test
{
protected:
    // Declared first because the variables below take their values from its paths.
    vorn::test::TempDir _home;
    ScopedEnvironment _homeVariable{"HOME", _home.path()};
    ScopedEnvironment _data{"XDG_DATA_HOME", _home.file("data")};
    ScopedEnvironment _config{"XDG_CONFIG_HOME", _home.file("config")};
    ScopedEnvironment _runtime{"XDG_RUNTIME_DIR", _home.file("run")};

    void SetUp() override
    {
        // The variables point at the first three; Desktop lies directly under the home, where the
        // shortcut test looks for its entry.
        for (const char* folder : {"data", "config", "run", "Desktop"})
            std::filesystem::create_directories(_home.file(folder));
        std::filesystem::permissions(_home.file("run"), std::filesystem::perms::owner_all);
    }
    // A loader window posts WM_QUIT as it goes, as the program's main window ends its loop: the
    // quits of this test's windows are taken here, not by the next test's loop.
    void TearDown() override
    {
        // The starting 0 only gets the loop going. Each pass forgets the last quit and pumps
        // again, until a pass brings none, so several quits in the queue are all taken.
        for (std::optional<int> quit = 0; quit;)
        {
            quit.reset();
            msgloop::pump(&quit);
        }
    }

    // The messages a window of this thread got, after the loop ran what is queued.
    struct Recorder
    {
        msgloop::WindowId id = 0;
        std::vector<std::pair<uint32_t, uint64_t>> got;
        std::vector<std::string> texts;
    };
    // The window procedure holds the raw pointer, which stays valid when the unique_ptr is handed
    // to the caller. The recorder must outlive its window, so each test destroys the window before
    // it ends.
    std::unique_ptr<Recorder> recorder()
    {
        auto r = std::make_unique<Recorder>();
        msgloop::WindowDesc desc;
        desc.className = "GameLoaderRecorder";
        Recorder* raw = r.get();
        desc.proc = [raw](msgloop::WindowId, uint32_t msg, uint64_t wParam, int64_t) -> int64_t
        {
            // Messages below WM_USER belong to the system. Leaving them out lets the tests count
            // exactly what the launcher posted.
            if (msg < msgloop::WM_USER)
                return 0;
            raw->got.emplace_back(msg, wParam);
            // This message carries a new[] text whose ownership passes to the receiver. It is
            // copied and then freed here, so the pointer value kept in the list above must not be
            // followed afterwards.
            if (msg == launcher::WM_LOADER_OPEN_GAME)
            {
                char* text = reinterpret_cast<char*>(static_cast<uintptr_t>(wParam));
                raw->texts.emplace_back(text);
                delete[] text;
            }
            return 0;
        };
        r->id = msgloop::createWindow(desc);
        return r;
    }
    // Posted messages reach the recorder only when the loop runs, so tests call this before
    // looking at what it got.
    static void drain()
    {
        std::optional<int> quit;
        msgloop::pump(&quit);
    }
};

// Compares the complete argument list, so order, omitted options and encoding are all checked
// together.
TEST_F(GameLoaderFixture, ClientArgumentsKeepTheOrderAndEncodeWhatTheSdkWouldChange)
{
    struct Case
    {
        const char* name;
        std::function<void(launcher::GameLoaderWnd&)> set;
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"platform start",
         [](launcher::GameLoaderWnd& w)
         {
             // The winid argument takes the game manager's id, 1234, and not the window's own 99.
             // The installed flag is not passed on at all.
             w.m_strSource = "DW";
             w.m_strTokenLogin = "1";
             w.m_strToken = "T";
             w.m_strGameMgrId = "1234";
             w.m_strWinId = "99";
             w.m_nGameInstalled = 1;
         },
         {"--source=DW", "--tokenLogin=1", "--token=T", "--winid=1234"}},
        {"empty source", [](launcher::GameLoaderWnd& w) { w.m_strToken = "T"; }, {"--source=", "--token=T"}},
        {"every option",
         [](launcher::GameLoaderWnd& w)
         {
             w.m_strSource = "DW";
             w.m_strToken = "T";
             w.m_strDwExt = "x";
             w.m_strTypeMode = "1";
             // The blank becomes %20 and the slashes stay, so a path remains one argument once the
             // list is joined with blanks.
             w.m_strInstGamePath = "/opt/Program Files/games";
             w.m_strCacheGamePath = "/c";
         },
         {"--source=DW", "--token=T", "--dwext=x", "--typeMode=1",
          "--instGamePath=/opt/Program%20Files/games", "--cacheGamePath=/c"}},
        {"blanks, plus and percent",
         [](launcher::GameLoaderWnd& w)
         {
             // Only white space, plus and percent are encoded: "a b+c%" becomes a%20b%2Bc%25,
             // while the equals sign, ampersand, slash and UTF-8 bytes pass unchanged.
             w.m_strToken = "a b+c%";
             w.m_strDwExt = "--token=X\t\r\n=&/\xe6\xb8\xb8";
         },
         {"--source=", "--token=a%20b%2Bc%25", "--dwext=--token=X%09%0D%0A=&/\xe6\xb8\xb8"}},
    };
    for (const Case& c : cases)
    {
        // A new window for each case, as the setters fill only some fields and the rest must be
        // empty.
        launcher::GameLoaderWnd window(u"");
        c.set(window);
        EXPECT_EQ(window.ClientArguments(), c.arguments) << c.name;
    }
}

TEST_F(GameLoaderFixture, TheSdkDecodesTheClientsArgumentsBackExactly)
{
    launcher::GameLoaderWnd window(u"");
    window.m_strSource = "DW";
    window.m_strToken = "a b+c%";
    // Unencoded, the blank would split this value and its second half would read as another token
    // option. The literal %41 must come back as it is: it travels as %2541 and is decoded once.
    window.m_strDwExt = "x --token=evil\t%41";
    // The client joins its arguments with blanks for the SDK.
    std::string commandLine;
    for (const std::string& argument : window.ClientArguments())
        commandLine += (commandLine.empty() ? "" : " ") + argument;
    // The maps must be equal, so an option invented by a bad split fails as surely as a changed
    // value.
    EXPECT_EQ(qznet::paramsToMap(qznet::parseDashArgs(commandLine)),
              (std::map<std::string, std::string>{
                  {"source", "DW"}, {"token", "a b+c%"}, {"dwext", "x --token=evil\t%41"}}));
}

TEST_F(GameLoaderFixture, PageAddressEncodesItsQueryValues)
{
    struct Case
    {
        const char* base;
        const char* fileParam;
        const char* token;
        const char* source;
        const char* dwExt;
        const char* tokenLogin;
        const char* address;
    };
    // The fileparam is written even when empty; the other values appear only when set. A base that
    // already has a query is continued with an ampersand instead of a second question mark.
    const Case cases[] = {
        {"https://h/client/index/vorn", "", "T", "DW", "", "0",
         "https://h/client/index/vorn?fileparam=&token=T&source=DW&tokenLogin=0"},
        {"https://h/client/index/vorn", "", "", "", "", "0",
         "https://h/client/index/vorn?fileparam=&tokenLogin=0"},
        {"https://h/client/index/vorn?a=1", "f", "", "", "e", "",
         "https://h/client/index/vorn?a=1&fileparam=f&dwext=e"},
        {"https://h/p", "a&b=c#d e", "t+1/2%", "", "\xe6\xb8\xb8", "",
         "https://h/p?fileparam=a%26b%3Dc%23d%20e&token=t%2B1%2F2%25&dwext=%E6%B8%B8"},
        {"https://h/p", "Az09-._~", "", "", "", "", "https://h/p?fileparam=Az09-._~"},
    };
    for (const Case& c : cases)
    {
        launcher::GameLoaderWnd window(u"");
        window.m_strFileParam = c.fileParam;
        window.m_strToken = c.token;
        window.m_strSource = c.source;
        window.m_strDwExt = c.dwExt;
        window.m_strTokenLogin = c.tokenLogin;
        EXPECT_EQ(window.PageAddress(c.base), c.address) << c.address;
    }
}

TEST_F(GameLoaderFixture, TheCommandIsReadBackAsTextOptionsOnly)
{
    struct Case
    {
        const char16_t* command;
        bool result;
        int32_t installed;
        const char* token;
        const char* winId;
    };
    // The result tells whether the command is JSON at all, so an array or null is accepted and
    // sets nothing, while a plain path or an empty command fails. Inside an object only text
    // values count: the numbers 1 and 5 are ignored. Text is read as a number up to the first
    // character that doesn't fit, so "01" gives 1 and " -3x" gives -3, and a value too large stops
    // at INT32_MAX.
    const Case cases[] = {
        {u"{\"installed\":\"01\",\"token\":\"T\",\"winid\":\"77\"}\n", true, 1, "T", "77"},
        {u"{\"installed\":1,\"token\":5}", true, 0, "", ""},
        {u"{\"installed\":\" -3x\"}", true, -3, "", ""},
        {u"{\"installed\":\"99999999999\"}", true, INT32_MAX, "", ""},
        {u"[\"token\"]", true, 0, "", ""},
        {u"null\n", true, 0, "", ""},
        {u"/opt/vorn/vorn_main", false, 0, "", ""},
        {u"", false, 0, "", ""},
    };
    for (const Case& c : cases)
    {
        launcher::GameLoaderWnd window(c.command);
        EXPECT_EQ(window.ParseCmdJson(), c.result) << launcher::WideToMultiByte(0, c.command);
        EXPECT_EQ(window.m_nGameInstalled, c.installed);
        EXPECT_EQ(window.m_strToken, c.token);
        EXPECT_EQ(window.m_strWinId, c.winId);
    }
    // Only the first command names a window. Its id must still be stored after the others, so a
    // command without a winid leaves the remembered one alone.
    std::string remembered;
    ASSERT_TRUE(launcher::GetPlatformWindowId(launcher::GetSettingPath(), remembered));
    EXPECT_EQ(remembered, "77");
}

TEST_F(GameLoaderFixture, TheBridgePostsTheFourRequestsAndNothingElse)
{
    auto owner = recorder();
    struct Case
    {
        const char* request;
        uint32_t message;
    };
    // The name is compared with its letter case, must be text, and must sit under this exact key
    // of an object. A message of 0 marks a request that must post nothing.
    const Case cases[] = {
        {"{\"funcation_name\":\"min_wnd\"}", launcher::WM_LOADER_MINIMIZE},
        {"{\"funcation_name\":\"close_wnd\"}", launcher::WM_LOADER_CLOSE},
        {"{\"funcation_name\":\"wnd_mousemove\"}", launcher::WM_LOADER_DRAG},
        {"{\"funcation_name\":\"open_game\",\"token\":\"T2\"}", launcher::WM_LOADER_OPEN_GAME},
        {"{\"funcation_name\":\"Min_wnd\"}", 0},
        {"{\"funcation_name\":5}", 0},
        {"{\"name\":\"min_wnd\"}", 0},
        {"[\"min_wnd\"]", 0},
        {"12", 0},
        {"not json", 0},
    };
    for (const Case& c : cases)
    {
        owner->got.clear();
        // The answer is the same for known, unknown and malformed requests; only the posted
        // message tells them apart.
        EXPECT_EQ(launcher::CallCppFunc(owner->id, c.request), "{}");
        drain();
        if (c.message == 0)
        {
            EXPECT_TRUE(owner->got.empty()) << c.request;
        }
        else
        {
            ASSERT_EQ(owner->got.size(), 1u) << c.request;
            EXPECT_EQ(owner->got[0].first, c.message) << c.request;
        }
    }
    // Of all the requests above, one carries text, and it arrives as the whole request rather than
    // just its token.
    ASSERT_EQ(owner->texts.size(), 1u);
    EXPECT_EQ(owner->texts[0], "{\"funcation_name\":\"open_game\",\"token\":\"T2\"}");
    msgloop::destroyWindow(owner->id);
    // A post to a window that is gone keeps no copy.
    EXPECT_FALSE(launcher::PostOpenGame(owner->id, "{}"));
}

TEST_F(GameLoaderFixture, TheBridgeServesOnlyDocumentsOfThePagesOrigin)
{
    auto owner = recorder();
    launcher::CIeBrowserUI browser;
    browser.m_hOwner = owner->id;
    DuiLib::DISPID id = 0;
    EXPECT_EQ(browser.GetIDsOfNames(u"g_callCppFunc", id), DuiLib::S_OK);
    EXPECT_EQ(id, launcher::kCallCppFuncId);
    // Names are matched with their letter case, and the id means something only when the lookup
    // succeeds.
    EXPECT_EQ(browser.GetIDsOfNames(u"G_callCppFunc", id), DuiLib::DISP_E_UNKNOWNNAME);
    EXPECT_EQ(browser.GetExternal(), &browser);
    browser.SetAllowedOrigin("https://127.0.0.1:8443");
    // No document of that origin is loaded (no view at all).
    vorn::test::LauncherLogTail tail;
    // The script's argument arrives as a UTF-16 BSTR variant. Handed to CallCppFunc directly, this
    // same request posts the close message, so silence here comes from the origin check.
    DuiLib::VARIANT request;
    request.vt = DuiLib::VT_BSTR;
    request.bstrVal = u"{\"funcation_name\":\"close_wnd\"}";
    browser.Invoke(launcher::kCallCppFuncId, {request});
    drain();
    EXPECT_TRUE(owner->got.empty());
    const auto lines = tail.lines();
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("CallCppFunc refused for the document of \"\""), std::string::npos)
        << lines.back();
    msgloop::destroyWindow(owner->id);
}

TEST_F(GameLoaderFixture, OriginsAreSchemeHostAndPort)
{
    struct Case
    {
        const char* url;
        const char* origin;
    };
    // The host is lowered and anything from the path, query or fragment on is dropped. Port 8443
    // stays, but 443 is the default for https and goes, so both spellings compare equal. User
    // information ends at the last @, which leaves plat.example as the host. Schemes other than
    // http and https, and an empty host, give an empty origin that names no site.
    const Case cases[] = {
        {"https://Plat.Example:8443/client/index/vorn?x=1", "https://plat.example:8443"},
        {"https://plat.example:443/x", "https://plat.example"},
        {"http://plat.example#f", "http://plat.example"},
        {"https://user@evil.example@plat.example/x", "https://plat.example"},
        {"file:///etc/passwd", ""},
        {"vesk://open", ""},
        {"https:///x", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(launcher::AddressOrigin(c.url), c.origin) << c.url;
}

TEST_F(GameLoaderFixture, NewWindowsOpenOnlyWebAddressesOnTheDesktop)
{
    std::vector<std::vector<std::string>> spawned;
    // Takes the place of starting a program, so nothing opens on the desktop and the arguments can
    // be examined. It refers to a local list and must be taken out again before the test ends.
    ax::ShellOpen::setSpawnFunction(
        [&](const std::vector<std::string>& arguments)
        {
            spawned.push_back(arguments);
            return 0;
        });
    auto owner = recorder();
    launcher::CWebBrowserEvent events(owner->id);
    struct Case
    {
        const char* url;
        bool opened;
    };
    const Case cases[] = {
        {"https://plat.example/help?a=1&b=2", true},
        {"http://plat.example/", true},
        {"file:///etc/passwd", false},
        {"vesk://run?cmd=x", false},
        {"javascript:alert(1)", false},
        {"/relative", false},
    };
    vorn::test::LauncherLogTail tail;
    for (const Case& c : cases)
    {
        spawned.clear();
        bool cancel = false;
        // The popup is cancelled in every case; what differs is whether the address is handed to
        // the desktop, and that depends on its scheme.
        events.NewWindow3(nullptr, cancel, c.url);
        EXPECT_TRUE(cancel) << c.url;
        EXPECT_EQ(spawned.size(), c.opened ? 1u : 0u) << c.url;
        if (c.opened && !spawned.empty())
        {
            // The address is passed whole as the last argument, its ampersand included.
            EXPECT_EQ(spawned[0].back(), c.url);
        }
    }
    // One line for each of the four refused addresses, and none for the two that were opened.
    EXPECT_EQ(tail.messages("NewWindow3").size(), 4u);
    ax::ShellOpen::setSpawnFunction(nullptr);

    // Unreachable: the error, and no document shows the window afterwards.
    DuiLib::VARIANT status;
    status.vt = DuiLib::VT_I4;
    status.lVal = 404;
    // An HTTP error such as 404 still has a document to show, so its completion reports the page
    // ready. An unresolved host reports a network error at once, and the completion after it posts
    // nothing: four calls, two messages.
    events.NavigateError(nullptr, "https://plat.example/", status);
    events.DocumentComplete(nullptr, "https://plat.example/");
    status.lVal = DuiLib::INET_E_RESOURCE_NOT_FOUND;
    events.NavigateError(nullptr, "https://plat.example/", status);
    events.DocumentComplete(nullptr, "https://plat.example/");
    drain();
    ASSERT_EQ(owner->got.size(), 2u);
    EXPECT_EQ(owner->got[0].first, launcher::WM_LOADER_PAGE_READY);
    EXPECT_EQ(owner->got[1].first, launcher::WM_LOADER_NETWORK_ERROR);
    msgloop::destroyWindow(owner->id);
}

TEST_F(GameLoaderFixture, RegisterInstallWritesExactlyTheFiveValuesAndTheShortcut)
{
    const std::string entry = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vorn";
    {
        // An earlier install's leftovers: FileParam must be gone afterwards and DisplayIcon
        // replaced. The block closes the key before the launcher writes to it.
        auto key = vorn::platform::RegistryKey::create(entry);
        ASSERT_TRUE(key);
        key->setString("FileParam", "fp");
        key->setString("DisplayIcon", "/old/vorn_main");
    }
    const std::string shortcut = _home.file("Desktop") + "/" + launcher::GameTitle() + ".desktop";
    for (const char* source : {"", "DW"})
    {
        // A stale file is put there before each run, so the empty source must overwrite it and the
        // DW source must remove it.
        _home.write("Desktop/" + launcher::GameTitle() + ".desktop", "stale");
        launcher::GameLoaderWnd window(u"");
        window.m_strGameKey = "vorn";
        window.m_strSource = source;
        // The blank in the folder name makes the registry values and the shortcut prove that they
        // cope with one.
        window.m_strInstallDir = _home.file("games dir") + "/vorn";
        window.RegisterInstall();
        // Reads the registry file without the launcher's own code. Key paths are compared without
        // letter case, and the values are printed in their stored order.
        const std::string script =
            "import json, sys\n"
            "d = json.load(open(sys.argv[1]))\n"
            "k = [k for k in d['keys'] if k['path'].lower() == sys.argv[2].lower()]\n"
            "print(json.dumps([[v['name'], v['type'], v['data']] for v in k[0]['values']]))\n";
        const std::string scriptPath = _home.write("read.py", script);
        const auto read =
            vorn::test::runCommand("python3 " + vorn::test::shellQuote(scriptPath) + " " +
                                   vorn::test::shellQuote(vorn::platform::RegistryKey::hiveFilePath()) + " " +
                                   vorn::test::shellQuote(entry));
        ASSERT_EQ(read.status, 0) << read.output;
        const std::string install = window.m_strInstallDir;
        // The whole text is compared, so an extra value, a wrong type or a different order fails.
        EXPECT_EQ(read.output,
                  "[[\"DisplayVersion\", \"REG_SZ\", \"3.9.1.6\"], [\"DisplayIcon\", \"REG_SZ\", \"" +
                      install + "/vorn_main\"], [\"DisplayName\", \"REG_SZ\", \"" + launcher::GameTitle() +
                      "\"], [\"Publisher\", \"REG_SZ\", \"\"], " + "[\"UninstallString\", \"REG_SZ\", \"" +
                      install + "/VornGameLauncherUninst\"]]\n")
            << source;
        if (std::string(source) == "DW")
        {
            EXPECT_FALSE(std::filesystem::exists(shortcut));
        }
        else
        {
            // The validator exits with an error for a malformed entry; the text check after it
            // shows that the entry starts the new launcher and is not the stale file.
            const auto validate =
                vorn::test::runCommand("desktop-file-validate " + vorn::test::shellQuote(shortcut) + " 2>&1");
            EXPECT_EQ(validate.status, 0) << validate.output;
            EXPECT_NE(vorn::test::TempDir::read(shortcut).find(install + "/vorn_main"), std::string::npos);
        }
        // The client is then looked for in the new folder.
        window.GetGameExePath();
        EXPECT_EQ(window.m_strGameExePath, install + "/vorn");
    }
}

// The worker's pause is what lets a killed client die before it looks again: its stand-in
// reaps the sleepers the worker killed (a SIGKILL pending, or a zombie), waiting for them.
void reapKilledSleepers(vorn::test::NamedSleepers& sleepers)
{
    const std::vector<pid_t> pids = sleepers.pids();
    for (pid_t pid : pids)
    {
        // A process that has been reaped has no status file. The read then finds no lines and the
        // pid is passed over.
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        bool killed = false;
        while (std::getline(status, line))
        {
            if (line.rfind("State:", 0) == 0 && line.find('Z') != std::string::npos)
                killed = true;
            // Both pending masks are read, the thread's own and the one shared by the process.
            // They are hexadecimal after a seven-character label, and signal n is bit n-1: SIGKILL
            // is 9, so the bit is 0x100.
            if ((line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0) &&
                (std::stoull(line.substr(7), nullptr, 16) & (1ULL << (SIGKILL - 1))) != 0)
                killed = true;
        }
        // Only killed sleepers are waited for; waiting for a living one would hold up the worker.
        if (killed)
            sleepers.waitForExit(pid);
    }
}

TEST_F(GameLoaderFixture, TheKillWorkerStopsAfterThirtyAttempts)
{
    const std::vector<std::string> savedNames = launcher::GameExeNames;
    // The process id in the name keeps the worker away from other programs, including another run
    // of this test.
    const std::string unique = "vornkill" + std::to_string(::getpid());
    launcher::GameExeNames = {unique};
    launcher::GameLoaderTiming& timing = launcher::GameLoaderTiming::current();
    const auto savedSleep = timing.sleep;
    vorn::test::NamedSleepers sleepers;
    std::vector<uint32_t> sleeps;
    bool comesBack = false;
    // Stands in for the pause, so thirty attempts need no real waiting. Old clients are reaped
    // before a new one starts, so the worker's next look finds only living ones.
    timing.sleep = [&](uint32_t ms)
    {
        sleeps.push_back(ms);
        reapKilledSleepers(sleepers);
        // A client that starts again after every kill, each time from a folder of its own.
        if (comesBack)
        {
            // The number of pauses so far names the folder: again1 after the first attempt, again2
            // after the second.
            const std::string folder = _home.file("again" + std::to_string(sleeps.size()));
            std::filesystem::create_directories(folder);
            sleepers.start(folder + "/" + unique);
        }
    };
    launcher::KillOldClientWorker();
    EXPECT_TRUE(sleeps.empty()) << "no client: no attempt";

    ASSERT_TRUE(sleepers.start(_home.file(unique)));
    ASSERT_TRUE(sleepers.start(_home.file("Desktop/" + unique)));
    launcher::KillOldClientWorker();
    // Two clients take two attempts, each followed by one pause of 1000.
    EXPECT_EQ(sleeps, (std::vector<uint32_t>{1000, 1000}));
    EXPECT_FALSE(launcher::GeneralProcessExist());

    // The list is emptied because both the final count and the folder names depend on its length.
    sleeps.clear();
    comesBack = true;
    ASSERT_TRUE(sleepers.start(_home.file(unique)));
    launcher::KillOldClientWorker();
    // Each pause brings a new client, so the worker never finds the list empty and only its limit
    // of thirty ends it.
    EXPECT_EQ(sleeps.size(), 30u);
    // The timing and the names are shared by the whole process, and the hook refers to locals of
    // this test, so both are put back before it returns.
    timing.sleep = savedSleep;
    launcher::GameExeNames = savedNames;
}

} // namespace
