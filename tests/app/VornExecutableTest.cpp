// The built client run as a player's machine runs it: each start in a fresh copy of the
// runtime folder, judged by its exit code, its output and the files it leaves.

#include "tests/support/Command.h"
#include "tests/support/NamedSleepers.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

constexpr const char* kAccessCode = "246810";
constexpr const char* kSalt = "exe-test-salt-7";

const char* kNoViewLine = "Application::run: the launch gave the Director no GL view";

// Signs a launch object as the launcher does, dated now: the members come as JSON text
// (without braces), the salt as the first argument.
const char* kSignScript = R"PY(
import hashlib, json, sys, time
obj = json.loads("{" + sys.argv[2] + "}")
obj.setdefault("click_time", str(int(time.time())))
salt = hashlib.md5(sys.argv[1].encode()).hexdigest().upper()
signed = "".join(obj.get(k, "") for k in
    ["click_time", "game_id", "game_root_dir", "game_type", "logon_mod_dir", "engine_mod_dir"])
obj["sign"] = hashlib.md5((signed + salt).encode()).hexdigest().upper()
sys.stdout.write(json.dumps(obj))
)PY";

struct Settings
{
    Settings(bool withAccessCode = true, bool withSalt = false, std::optional<std::string> rawText = {})
        : accessCode(withAccessCode), salt(withSalt), raw(std::move(rawText))
    {
    }

    bool accessCode;
    bool salt;
    // Replaces the whole file when set; an empty text removes it.
    std::optional<std::string> raw;
};

// A file name for the client that no other process on the machine has: the instance limit
// counts every process of the client's own file name, so clients that other tests start at
// the same time must not count here, nor these there.
std::string uniqueClientName()
{
    static int copies = 0;
    return "vorn-t" + std::to_string(::getpid()) + "-" + std::to_string(++copies);
}

// A fresh copy of the runtime folder: the client (under a name of its own) and the shipped
// settings file, with the test's access code and salt added.
class RuntimeCopy
{
public:
    explicit RuntimeCopy(const Settings& settings = Settings()) : _name(uniqueClientName())
    {
        const std::string runtime = VORN_RUNTIME_DIR;
        std::error_code error;
        std::filesystem::create_hard_link(runtime + "/vorn", _dir.file(_name), error);
        if (error)
            std::filesystem::copy_file(runtime + "/vorn", _dir.file(_name));
        // The runtime folder carries the demo's settings (with the demo's access code): the
        // shipped file comes from the source tree.
        std::string shipped = TempDir::read(std::string(VORN_SOURCE_DIR) + "/game/shell/vorn-settings.json");
        std::string extra;
        if (settings.accessCode)
            extra += "\"developer_access_code\":\"" + std::string(kAccessCode) + "\",";
        if (settings.salt)
            extra += "\"launch_signature_salt\":\"" + std::string(kSalt) + "\",";
        shipped.insert(shipped.find('{') + 1, extra);
        if (!settings.raw)
            _dir.write("vorn-settings.json", shipped);
        else if (!settings.raw->empty())
            _dir.write("vorn-settings.json", *settings.raw);
    }

    const TempDir& dir() const { return _dir; }
    const std::string& name() const { return _name; }
    std::string file(const std::string& name) const { return _dir.file(name); }
    void write(const std::string& name, const std::string& content) const { _dir.write(name, content); }
    bool exists(const std::string& name) const { return std::filesystem::exists(_dir.file(name)); }
    std::string read(const std::string& name) const
    {
        return exists(name) ? TempDir::read(_dir.file(name)) : std::string();
    }

    void addFakeSdk() const
    {
        std::filesystem::copy_file(std::string(VORN_FAKE_SDK_FULL) + "libQzNet.so", _dir.file("libQzNet.so"));
    }

    // Runs the client in its folder with the arguments, its error output joined to the
    // output. Without a display of the test's own the client gets none.
    vorn::test::CommandResult run(const std::vector<std::string>& arguments,
                                  const std::string& display = "") const
    {
        std::string command = "cd " + shellQuote(_dir.path()) + " && env -u DISPLAY LIBGL_ALWAYS_SOFTWARE=1";
        if (!display.empty())
            command += " DISPLAY=" + shellQuote(display);
        command += " timeout 60 ./" + _name;
        for (const auto& argument : arguments)
            command += " " + shellQuote(argument);
        return runCommand(command + " 2>&1");
    }

private:
    TempDir _dir;
    std::string _name;
};

std::string signLaunchObject(const TempDir& scratch, const std::string& members)
{
    const std::string script = scratch.write("sign.py", kSignScript);
    const auto signedObject = runCommand("/usr/bin/python3 " + shellQuote(script) + " " + shellQuote(kSalt) +
                                         " " + shellQuote(members));
    EXPECT_EQ(signedObject.status, 0) << signedObject.output;
    return signedObject.output;
}

const char* kStartedScript = R"LUA(
local adapter = PlatformAdapter:GetInstance()
print("[test] started x=" .. tostring(adapter:GetCmdValue("x")) .. " token=" .. tostring(adapter:GetCmdValue("token")))
return 0
)LUA";

TEST(VornExecutableTest, RefusedStartsEndWithTheirExitCodes)
{
    struct Case
    {
        const char* what;
        Settings settings;
        std::vector<std::string> arguments;
        bool folderNamedLikeTheSdk;
        int exitCode;
        const char* line;
    };
    const Case cases[] = {
        {"no arguments", Settings(), {}, false, 255, "vorn: started without a command line"},
        {"options without the SDK library or a sign",
         Settings(),
         {"-x", "1"},
         false,
         255,
         "the start is refused"},
        {"a wrong access code",
         {},
         {"-internal_dev", "1", "-sign", "246811"},
         false,
         255,
         "the start is refused"},
        {"no access code configured",
         {false},
         {"-internal_dev", "1", "-sign", "246810"},
         false,
         255,
         "the start is refused"},
        {"a folder named libQzNet.so", Settings(), {"-x", "1"}, true, 255, "the start is refused"},
        {"a flag without value", Settings(), {"-internal_dev"}, false, 255, "the start is refused"},
        {"a damaged settings file",
         Settings(true, false, std::string("{\"developer_access_code\":")),
         {"-internal_dev", "1", "-sign", "246810"},
         false,
         255,
         "is not a valid settings file"},
        {"a missing settings file",
         Settings(true, false, std::string()),
         {"-internal_dev", "1", "-sign", "246810"},
         false,
         255,
         "vorn: no settings file"},
    };
    for (const auto& c : cases)
    {
        RuntimeCopy runtime(c.settings);
        runtime.write("gameres/main.lua", kStartedScript);
        if (c.folderNamedLikeTheSdk)
            std::filesystem::create_directories(runtime.file("libQzNet.so"));
        const auto result = runtime.run(c.arguments);
        EXPECT_EQ(result.status, c.exitCode) << c.what << "\n" << result.output;
        EXPECT_NE(result.output.find(c.line), std::string::npos) << c.what << "\n" << result.output;
        // Refused before the engine started: no log file, no script, no window.
        EXPECT_FALSE(runtime.exists("zumo.log")) << c.what;
        EXPECT_EQ(result.output.find("[test] started"), std::string::npos) << c.what;
    }
}

TEST(VornExecutableTest, OptionsReachTheAdapterWhenTheSdkLibraryIsThere)
{
    RuntimeCopy runtime;
    runtime.addFakeSdk();
    runtime.write("gameres/main.lua", kStartedScript);
    const auto result = runtime.run({"-x", "7", "-token", "abc"});
    // main.lua gives the Director no view: the loop ends with 1.
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find("[test] started x=7 token=abc"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find(kNoViewLine), std::string::npos) << result.output;
    EXPECT_NE(runtime.read("zumo.log").find("[test] started x=7"), std::string::npos);

    // Without the library the access code lets a developer in, and nothing reaches the
    // adapter.
    RuntimeCopy developer;
    developer.write("gameres/main.lua", kStartedScript);
    const auto byCode = developer.run({"-x", "7", "-internal_dev", "1", "-sign", kAccessCode});
    EXPECT_EQ(byCode.status, 1) << byCode.output;
    EXPECT_NE(byCode.output.find("[test] started x=nil"), std::string::npos) << byCode.output;
}

TEST(VornExecutableTest, TheSdkPackageIsTheLibraryBesideTheClient)
{
    struct Case
    {
        const char* what;
        bool library;
        bool folder;
        const char* line;
    };
    const Case cases[] = {
        {"libQzNet.so beside the client", true, false, "[test] sdk package=true"},
        {"a folder named libQzNet.so", false, true, "[test] sdk package=false"},
        {"nothing beside the client", false, false, "[test] sdk package=false"},
    };
    for (const Case& c : cases)
    {
        RuntimeCopy runtime;
        if (c.library)
            runtime.addFakeSdk();
        if (c.folder)
            std::filesystem::create_directories(runtime.file("libQzNet.so"));
        runtime.write("gameres/main.lua",
                      "print('[test] sdk package=' .. tostring(UtilEx:isThirdPartySdkPackage())) return 0");
        // Without the library only the access code lets the client start.
        const auto result =
            c.library ? runtime.run({"-x", "1"}) : runtime.run({"-internal_dev", "1", "-sign", kAccessCode});
        EXPECT_EQ(result.status, 1) << c.what << "\n" << result.output;
        EXPECT_NE(result.output.find(c.line), std::string::npos) << c.what << "\n" << result.output;
    }
}

TEST(VornExecutableTest, AThirdInstanceIsRefusedOutsideDeveloperMode)
{
    RuntimeCopy runtime;
    runtime.addFakeSdk();
    TempDir others;
    std::filesystem::create_directories(others.file("one"));
    std::filesystem::create_directories(others.file("two"));
    std::string upper = runtime.name();
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    vorn::test::NamedSleepers sleepers;
    ASSERT_TRUE(sleepers.start(others.file("one/" + runtime.name())));
    runtime.write("gameres/main.lua", kStartedScript);
    // A second client starts.
    const auto second = runtime.run({"-x", "2"});
    EXPECT_EQ(second.status, 1) << second.output;
    EXPECT_NE(second.output.find("[test] started x=2"), std::string::npos) << second.output;

    // Two run: the count reads each process's executable file name, in any letter case (the
    // command name, cut to 15 characters, would not match this long one).
    ASSERT_TRUE(sleepers.start(others.file("two/" + upper)));
    const auto third = runtime.run({"-x", "3"});
    EXPECT_EQ(third.status, 1) << third.output;
    EXPECT_NE(third.output.find("already run; at most 2 may"), std::string::npos) << third.output;
    EXPECT_EQ(third.output.find("[test] started"), std::string::npos) << third.output;

    const auto developer = runtime.run({"-x", "4", "-internal_dev", "1", "-sign", kAccessCode});
    EXPECT_EQ(developer.status, 1) << developer.output;
    EXPECT_NE(developer.output.find("[test] started x=4"), std::string::npos) << developer.output;
}

TEST(VornExecutableTest, ASignedLaunchObjectStartsInBoxMode)
{
    RuntimeCopy runtime(Settings(false, true));
    const std::string root = runtime.file("box/root");
    const std::string logon = runtime.file("box/logon");
    const std::string writable = runtime.file("box/write");
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(writable);
    // Only the logon folder holds a main.lua; the next one in the search order must not run.
    runtime.write("box/logon/main.lua", R"LUA(
local adapter = PlatformAdapter:GetInstance()
print("[test] box main version=" .. adapter:GetCmdValue("version_number") .. " type=" ..
    adapter:GetCmdValue("launcher_type") .. " api=" .. adapter:GetApiUrl())
return 0
)LUA");
    runtime.write("box/root/gameres/main.lua", "print('[test] wrong main') return 0");
    const std::string object = signLaunchObject(
        runtime.dir(), "\"launcher_type\":\"box\",\"game_id\":\"g1\",\"game_root_dir\":\"" + root +
                           "\",\"logon_mod_dir\":\"" + logon + "\",\"write_enable_dir\":\"" + writable +
                           "\",\"update_api_url\":\"https://api.invalid/\",\"version_number\":\"3.1.4\","
                           "\"token\":\"tok-box-1\"");
    const auto result = runtime.run({object});
    EXPECT_EQ(result.status, 1) << result.output;
    EXPECT_NE(result.output.find(kNoViewLine), std::string::npos) << result.output;
    // The log and the crash folder live in the launcher's writable folder.
    const std::string log = TempDir::read(writable + "/zumo.log");
    EXPECT_NE(log.find("[test] box main version=3.1.4 type=box api=https://api.invalid/"), std::string::npos)
        << log;
    EXPECT_EQ(log.find("[test] wrong main"), std::string::npos) << log;
    EXPECT_TRUE(std::filesystem::is_directory(writable + "/crash"));
    EXPECT_FALSE(runtime.exists("zumo.log"));
}

TEST(VornExecutableTest, RejectedLaunchObjectsLogNoSecret)
{
    struct Case
    {
        const char* what;
        std::string object;
    };
    TempDir scratch;
    const Case cases[] = {
        {"an empty object", "{}"},
        {"a stale object",
         signLaunchObject(scratch, "\"click_time\":\"1000\",\"game_id\":\"g1\","
                                   "\"token\":\"tok-stale-1\",\"refresh_token\":\"ref-stale-1\"")},
        {"a malformed object", "{\"token\":\"tok-stale-1\",}"},
    };
    for (const auto& c : cases)
    {
        // The salt is there: only the object's own fault refuses it.
        RuntimeCopy runtime(Settings(false, true));
        runtime.write("gameres/main.lua", kStartedScript);
        const auto result = runtime.run({c.object});
        EXPECT_EQ(result.status, 255) << c.what << "\n" << result.output;
        const std::string log = runtime.read("zumo.log");
        EXPECT_NE(log.find("cmd line init failed:"), std::string::npos) << c.what << "\n" << log;
        for (const char* secret : {"tok-stale-1", "ref-stale-1"})
        {
            EXPECT_EQ(log.find(secret), std::string::npos) << c.what << "\n" << log;
            EXPECT_EQ(result.output.find(secret), std::string::npos) << c.what << "\n" << result.output;
        }
        EXPECT_EQ(result.output.find("[test] started"), std::string::npos) << c.what;
    }
}

TEST(VornExecutableTest, StartUpScriptResults)
{
    struct Case
    {
        const char* what;
        std::optional<std::string> mainLua;
        int exitCode;
        const char* line;
    };
    // Without a display, a start-up script that fails ends at once: its error with its
    // traceback on standard error and in zumo.log, then the window that cannot be made for it
    // ends the process with 15.
    const Case cases[] = {
        {"main.lua returns 1", std::string("print('[test] ran') return 1"), 1,
         "\"main.lua\" gave a non-zero result"},
        {"no main.lua", std::nullopt, 15, "cannot read the script file \"main.lua\""},
        {"main.lua raises", std::string("local function f() error('[test] raised on purpose') end f()"), 15,
         "[test] raised on purpose\nstack traceback:"},
        {"main.lua does not compile", std::string("this is not lua ("), 15, "syntax error"},
        {"a missing module", std::string("require('app.missing_module')"), 15,
         "module 'app.missing_module' not found"},
    };
    for (const auto& c : cases)
    {
        RuntimeCopy runtime;
        if (c.mainLua)
            runtime.write("gameres/main.lua", *c.mainLua);
        const auto result = runtime.run({"-internal_dev", "1", "-sign", kAccessCode});
        EXPECT_EQ(result.status, c.exitCode) << c.what << "\n" << result.output;
        EXPECT_NE(result.output.find(c.line), std::string::npos) << c.what << "\n" << result.output;
        EXPECT_TRUE(runtime.exists("zumo.log")) << c.what;
        if (c.exitCode == 15)
        {
            EXPECT_NE(runtime.read("zumo.log").find(c.line), std::string::npos) << c.what;
            EXPECT_NE(result.output.find("Can't create window"), std::string::npos) << c.what;
        }
    }
}

// A client started in the background on a display of the test's own: its output and exit code
// land in files of its folder.
class BackgroundClient
{
public:
    BackgroundClient(const RuntimeCopy& runtime, const std::string& display)
        : _runtime(runtime), _display(display)
    {
        runCommand("cd " + shellQuote(runtime.dir().path()) +
                   " && (env LIBGL_ALWAYS_SOFTWARE=1 DISPLAY=" + shellQuote(display) + " timeout 60 ./" +
                   runtime.name() + " -internal_dev 1 -sign " + kAccessCode +
                   " > out.txt 2>&1 & echo $! > pid.txt; wait $!; echo $? > rc.txt) > /dev/null 2>&1 &");
    }
    ~BackgroundClient()
    {
        // timeout hands the signal on to the client it runs.
        if (!ended() && !_runtime.read("pid.txt").empty())
            runCommand("kill -TERM " + std::to_string(std::atoi(_runtime.read("pid.txt").c_str())));
    }
    bool ended() const { return _runtime.exists("rc.txt") && !_runtime.read("rc.txt").empty(); }
    // Waits up to the given time for the client to end; its exit code, or -1.
    int wait(std::chrono::milliseconds limit) const
    {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!ended() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ended() ? std::stoi(_runtime.read("rc.txt")) : -1;
    }
    std::string output() const { return _runtime.read("out.txt"); }
    std::string x(const std::string& command) const
    {
        return runCommand("DISPLAY=" + shellQuote(_display) + " " + command + " 2>&1").output;
    }
    // The X id of the window with that title, waited for up to 20 s.
    std::string window(const std::string& title) const
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until && !ended())
        {
            const auto found = runCommand("DISPLAY=" + shellQuote(_display) + " xdotool search --name " +
                                          shellQuote("^" + title + "$") + " 2>/dev/null");
            if (found.status == 0 && !found.output.empty())
                return vorn::test::splitLines(found.output).front();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return {};
    }

private:
    const RuntimeCopy& _runtime;
    std::string _display;
};

// A start-up script that fails shows its error in the window, light text on a dark ground,
// until Escape; the client then ends with 1, and the log and standard error hold the error
// with its traceback.
TEST(VornExecutableTest, AFailedStartUpScriptShowsItsErrorUntilEscape)
{
    const struct
    {
        const char* what;
        const char* mainLua;
        const char* title;
        const char* message;
    } cases[] = {
        {"an error before any handler", "local function early() error('[test] early failure') end early()",
         "vorn", "[test] early failure"},
        {"an error after a handler",
         "function __G__TRACKBACK__(m) release_print('[test] handler saw ' .. tostring(m)) end\n"
         "ax.Director:getInstance():setGLView(ax.GLViewImpl:createWithRect('vorn-failed', "
         "{x = 0, y = 0, width = 800, height = 480}))\n"
         "local function late() error('[test] late failure') end late()",
         "vorn-failed", "[test] late failure"},
        {"a missing module",
         "ax.Director:getInstance():setGLView(ax.GLViewImpl:createWithRect('vorn-missing', "
         "{x = 0, y = 0, width = 800, height = 480}))\n"
         "require('app.missing_module')",
         "vorn-missing", "module 'app.missing_module' not found"},
        {"an error after a tiny design size",
         "local director = ax.Director:getInstance()\n"
         "local view = ax.GLViewImpl:createWithRect('vorn-tiny', {x = 0, y = 0, width = 800, height = 480})\n"
         "director:setGLView(view)\n"
         "view:setDesignResolutionSize(40, 24, 2)\n"
         "error('[test] tiny failure')",
         "vorn-tiny", "[test] tiny failure"},
    };
    for (const auto& c : cases)
    {
        vorn::test::PrivateDisplay display;
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        RuntimeCopy runtime;
        runtime.write("gameres/main.lua", c.mainLua);
        BackgroundClient client(runtime, display.name());
        const std::string window = client.window(c.title);
        ASSERT_FALSE(window.empty()) << c.what << "\n" << client.output();

        // The error's text shows: light pixels on the dark ground, polled until drawn.
        double lit = 0;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (lit < 0.004 && std::chrono::steady_clock::now() < until)
        {
            const std::string shot = runtime.file("shot.png");
            client.x("import -window " + window + " " + shellQuote(shot));
            lit = std::atof(
                client.x("convert " + shellQuote(shot) + " -threshold 60% -format '%[fx:mean]' info:")
                    .c_str());
        }
        EXPECT_GE(lit, 0.004) << c.what;
        EXPECT_FALSE(client.ended()) << c.what << ": the window must stay until Escape";

        client.x("xdotool windowfocus --sync " + window + " key Escape");
        EXPECT_EQ(client.wait(std::chrono::seconds(5)), 1) << c.what << "\n" << client.output();
        const std::string output = client.output();
        const std::string log = runtime.read("zumo.log");
        for (const std::string& text : {std::string(c.message), std::string("stack traceback:")})
        {
            EXPECT_NE(output.find(text), std::string::npos) << c.what << "\n" << output;
            EXPECT_NE(log.find(text), std::string::npos) << c.what << "\n" << log;
        }
        if (std::string(c.what) == "an error after a handler")
        {
            EXPECT_NE(log.find("[test] handler saw"), std::string::npos) << log;
        }
    }
}

// An error in a scheduled callback with no handler is one line with its traceback, and the
// client runs on.
TEST(VornExecutableTest, AnErrorInACallbackWithoutAHandlerIsLoggedAndTheClientRunsOn)
{
    vorn::test::PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    RuntimeCopy runtime;
    runtime.write("gameres/main.lua", R"LUA(
local director = ax.Director:getInstance()
director:setGLView(ax.GLViewImpl:createWithRect("vorn-callback", {x = 0, y = 0, width = 160, height = 120}))
director:runWithScene(ax.Scene:create())
local frames = 0
director:getScheduler():scheduleScriptFunc(function()
    frames = frames + 1
    if frames == 2 then
        error("[test] callback failure")
    elseif frames == 8 then
        print("[test] still running")
        director:endToLua()
    end
end, 0, false)
return 0
)LUA");
    const auto result = runtime.run({"-internal_dev", "1", "-sign", kAccessCode}, display.name());
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("LuaStack: script error: main.lua:"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("[test] callback failure\nstack traceback:"), std::string::npos)
        << result.output;
    const std::string log = runtime.read("zumo.log");
    EXPECT_NE(log.find("[test] callback failure"), std::string::npos) << log;
    EXPECT_NE(log.find("[test] still running"), std::string::npos) << log;
}

TEST(VornExecutableTest, AWindowThatClosesEndsWithZero)
{
    vorn::test::PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    RuntimeCopy runtime;
    runtime.write("gameres/main.lua", R"LUA(
local director = ax.Director:getInstance()
director:setGLView(ax.GLViewImpl:createWithRect("vorn-exe-test", {x = 0, y = 0, width = 160, height = 120}))
director:runWithScene(ax.Scene:create())
local frames = 0
director:getScheduler():scheduleScriptFunc(function()
    frames = frames + 1
    if frames == 5 then
        print("[test] frames seen")
        director:endToLua()
    end
end, 0, false)
return 0
)LUA");
    const auto result = runtime.run({"-internal_dev", "1", "-sign", kAccessCode}, display.name());
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[test] frames seen"), std::string::npos) << result.output;
    // No icon file in this folder: the window keeps its default icon, with a line that says so.
    EXPECT_NE(result.output.find("no icon file \"res\\public\\game_icon.ico\""), std::string::npos)
        << result.output;
}

TEST(VornExecutableTest, TheWindowTakesTheIconFromTheResources)
{
    vorn::test::PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    RuntimeCopy runtime;
    std::filesystem::create_directories(runtime.file("res/public"));
    const auto made = runCommand(
        "/usr/bin/python3 -c " +
        shellQuote("import sys\nfrom PIL import Image\n"
                   "Image.new('RGBA', (16, 16), (200, 40, 10, 255)).save(sys.argv[1], sizes=[(16, 16)])") +
        " " + shellQuote(runtime.file("res/public/game_icon.ico")));
    ASSERT_EQ(made.status, 0) << made.output;
    // The script reads the window's icon property while the window is up.
    runtime.write("gameres/main.lua", R"LUA(
local director = ax.Director:getInstance()
director:setGLView(ax.GLViewImpl:createWithRect("vorn-exe-icon", {x = 0, y = 0, width = 160, height = 120}))
director:runWithScene(ax.Scene:create())
local frames = 0
director:getScheduler():scheduleScriptFunc(function()
    frames = frames + 1
    if frames == 3 then
        os.execute("xprop -name vorn-exe-icon _NET_WM_ICON > icon.txt 2>&1")
        director:endToLua()
    end
end, 0, false)
return 0
)LUA");
    const auto result = runtime.run({"-internal_dev", "1", "-sign", kAccessCode}, display.name());
    EXPECT_EQ(result.status, 0) << result.output;
    const std::string icon = runtime.read("icon.txt");
    EXPECT_NE(icon.find("Icon (16 x 16)"), std::string::npos) << icon;
    EXPECT_EQ(result.output.find("WindowIcon:"), std::string::npos) << result.output;
}

} // namespace
