#include "app/AppDelegate.h"

#include "engine/base/Data.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/GLView.h"
#include "engine/base/Scheduler.h"
#include "game/net/VKSocketManager.h"
#include "game/net/VKSocketTCP.h"
#include "game/resources/IVKListener.h"
#include "game/resources/VKListenerHub.h"
#include "game/resources/VKResourceMgr.h"
#include "game/shell/CrashReporter.h"
#include "game/shell/PlatformAdapterWin32.h"
#include "game/shell/ShellSettings.h"
#include "game/world/AtlasBuilder.h"
#include "game/world/AtlasInfo.h"
#include "game/world/MapDataCache.h"
#include "game/world/VKAnimationManager.h"
#include "game/world/VKAtlasManager.h"
#include "game/world/VKMapNameCache.h"
#include "game/world/VKPlistFramesCache.h"
#include "scripting/shell/AppLuaStartup.h"
#include "tests/game/net/LoopbackPort.h"
#include "tests/support/Command.h"
#include "tests/support/HiddenGLContext.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

// What main.lua sees of the steps before it, written to the file log.
const char* kOrderScript = R"LUA(
print(string.format("[order] print=release_print:%s bugly:%s vktools:%s cjson:%s ui:%s",
    tostring(print == release_print), type(buglyLog), type(VKTools), type(package.preload["cjson"]),
    type(axui)))
return 0
)LUA";

// A resource root of the test's own with main.lua in "gameres", the writable folder beside it.
class AppDelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ax::FileUtils::destroyInstance();
        auto* files = ax::FileUtils::getInstance();
        files->setDefaultResourceRootPath(_dir.path());
        files->setWritablePath(_dir.path());
        _defaults = files->getSearchPaths();
        _settings = ShellSettings::current();
    }

    // The engine goes after the delegate, as in the client. The next test makes its own
    // Director, whose file log is in its own folder, and finds neither this one's settings nor
    // paths into its removed folder.
    void TearDown() override
    {
        ax::Director::destroyInstance();
        ShellSettings::install(_settings);
        ax::FileUtils::destroyInstance();
    }

    void writeMain(const std::string& script) { _dir.write("gameres/main.lua", script); }
    std::string log() const { return TempDir::read(_dir.file("zumo.log")); }

    TempDir _dir;
    std::vector<std::string> _defaults;
    ShellSettings _settings;
};

TEST_F(AppDelegateTest, StartUpRunsItsStepsInOrder)
{
    writeMain(kOrderScript);
    vorn::test::LogCapture capture;
    AppDelegate app;
    EXPECT_FALSE(app.isCommandLineInited());

    app.initGLContextAttrs();
    const ax::GLContextAttrs attrs = ax::GLView::getGLContextAttrs();
    EXPECT_EQ(attrs.redBits, 8);
    EXPECT_EQ(attrs.greenBits, 8);
    EXPECT_EQ(attrs.blueBits, 8);
    EXPECT_EQ(attrs.alphaBits, 8);
    EXPECT_EQ(attrs.depthBits, 24);
    EXPECT_EQ(attrs.stencilBits, 8);
    EXPECT_EQ(attrs.multisamplingCount, 0);
    EXPECT_TRUE(attrs.visible);
    EXPECT_TRUE(attrs.decorated);
    EXPECT_TRUE(attrs.vsync);
    EXPECT_EQ(attrs.parentWindowHandle, nullptr);

    ASSERT_TRUE(app.applicationDidFinishLaunching());
    ax::Director* director = ax::Director::getInstance();
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60);
    // Frame interval, engine, modules and app functions, the print switch and the crash
    // functions all came before main.lua.
    EXPECT_NE(log().find("[order] print=release_print:true bugly:function vktools:table cjson:function "
                         "ui:table"),
              std::string::npos)
        << log();

    // "network" and "coreupdate" are scheduler keys of the delegate.
    EXPECT_TRUE(director->getScheduler()->isScheduled("coreupdate", &app));
    EXPECT_TRUE(director->getScheduler()->isScheduled("network", &app));
    EXPECT_FALSE(capture.contains("VKSocketManager::Start is not run"));
    EXPECT_FALSE(capture.contains("\"network\" pump (VKSocketManager::BindUpdate) is not scheduled"));
    EXPECT_FALSE(VKSocketManager::GetInstance()->Start()); // running already

    // Step 9's order, behind the engine's default paths.
    std::vector<std::string> expected = _defaults;
    for (const char* path : {"gameres/", "gameres/mod_start/", "res/"})
        expected.push_back(_dir.path() + path);
    EXPECT_EQ(ax::FileUtils::getInstance()->getSearchPaths(), expected);

    // No "version_number": the crash reporter gets an empty version; its folder follows
    // the writable folder.
    EXPECT_EQ(crashReporterVersion(), "");
    EXPECT_EQ(crashReporterFolder(), _dir.path() + "crash/");
    EXPECT_EQ(crashReporterBuildConfig(), "GameRelease");

    // The launch succeeded without a desktop window: the icon step says it had none.
    EXPECT_TRUE(capture.contains("no desktop window to take the icon \"res\\public\\game_icon.ico\""));
}

// The settings' protocol pair reaches the connections, and the "network" pump hands
// their events to the callbacks as the scheduler steps.
TEST_F(AppDelegateTest, TheNetworkPumpDeliversConnectionEvents)
{
    const vorn::test::net::LoopbackPort listener(true);
    ASSERT_NE(listener.port, 0);

    const ShellSettings saved = ShellSettings::current();
    ShellSettings settings = saved;
    settings.netSenderValue = 321;
    settings.netKeyConstant = 654;
    ShellSettings::install(settings);
    writeMain("return 0");
    AppDelegate app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    ShellSettings::install(saved);

    auto* connection = new VKSocketTCP(*VKSocketManager::GetInstance());
    bool connected = false;
    connection->SetConnectSuccessCall([&] { connected = true; });
    ASSERT_TRUE(connection->Connect("127.0.0.1", listener.port));
    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!connected && std::chrono::steady_clock::now() < deadline)
    {
        scheduler->update(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(connected);
    connection->Release();
}

// The crash reporter keeps a version it stored for the rest of the process, so the launch that
// gives it one runs in a process of its own: later launches here still find none.
TEST_F(AppDelegateTest, TheCrashReporterTakesTheLaunchVersion)
{
    const vorn::test::CommandResult child = vorn::test::runSelf(
        "VORN_APP_VERSION_CHILD=1", "AppDelegateChild.TheCrashReporterTakesTheLaunchVersion");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test."), std::string::npos) << child.output;
}

class AppDelegateChild : public AppDelegateTest
{
};

TEST_F(AppDelegateChild, TheCrashReporterTakesTheLaunchVersion)
{
    if (std::getenv("VORN_APP_VERSION_CHILD") == nullptr)
        GTEST_SKIP() << "runs in the child process of AppDelegateTest.TheCrashReporterTakesTheLaunchVersion";
    writeMain("return 0");
    PlatformAdapterWin32::GetInstance()->SetCmdValue("version_number", "2.7.1");
    {
        AppDelegate app;
        ASSERT_TRUE(app.applicationDidFinishLaunching());
    }
    EXPECT_EQ(crashReporterVersion(), "2.7.1");
}

TEST_F(AppDelegateTest, LuaHeapFigureOnEveryHundredthCoreUpdate)
{
    // A script that keeps what it makes: the heap grows between the figures.
    writeMain("keep = {} return 0");
    AppDelegate app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    ax::Director* director = ax::Director::getInstance();
    ax::Scheduler* scheduler = director->getScheduler();
    constexpr int32_t kUnset = -7;

    // The counter is process-wide: run up to the first figure, then check whole periods. A
    // new timer's first frame only starts it, so frames are one more than calls at first.
    director->setLuaVMMemory(kUnset);
    int first = 0;
    while (director->getLuaVMMemory() == kUnset && first < 200)
    {
        scheduler->update(1.0f / 60);
        ++first;
    }
    EXPECT_LE(first, AppDelegate::kLuaHeapPeriod + 1);

    for (int period = 0; period < 3; ++period)
    {
        director->setLuaVMMemory(kUnset);
        for (int call = 1; call < AppDelegate::kLuaHeapPeriod; ++call)
        {
            scheduler->update(1.0f / 60);
            ASSERT_EQ(director->getLuaVMMemory(), kUnset) << "call " << call << " of period " << period;
        }
        scheduler->update(1.0f / 60);
        EXPECT_EQ(director->getLuaVMMemory(), appLuaHeapBytes()) << "period " << period;
        EXPECT_GT(director->getLuaVMMemory(), 0);
    }
}

TEST_F(AppDelegateTest, AFailingMainScriptFailsTheLaunch)
{
    writeMain("return 1");
    vorn::test::LogCapture capture;
    AppDelegate app;
    EXPECT_FALSE(app.applicationDidFinishLaunching());
    EXPECT_TRUE(capture.contains("\"main.lua\" gave a non-zero result"));
    // The icon step is skipped.
    EXPECT_FALSE(capture.contains("game_icon.ico"));
}

TEST_F(AppDelegateTest, TeardownGoesInItsOrderBeforeTheEngine)
{
    writeMain("return 0");
    _dir.write("official/data_config/mapPlistResConf.json",
               R"({"tiles": [{"index": 3, "start": 100, "end": 199}]})");
    vorn::test::LogCapture capture;
    // The atlas builder's pages are textures: a context for them while the builder lives.
    vorn::test::HiddenGLContext context;
    ASSERT_TRUE(context.ok());
    {
        AppDelegate app;
        ASSERT_TRUE(app.applicationDidFinishLaunching());
        ASSERT_NE(ax::AtlasBuilder::GetInstance(), nullptr);
        ASSERT_TRUE(VKMapNameCache::GetInstance()->InitMapNameCache(0));
        ASSERT_EQ(VKMapNameCache::GetInstance()->GetMapNameTiles(3, 100), "scene/tiles/T_3_100_199.png");
        // A manager made during the run, made ready without a server.
        VKResourceMgr::GetInstance()->LoadLocalCacheManifest();
        ASSERT_TRUE(VKResourceMgr::GetInstance()->IsReadyForDynamicDownload());
        ax::Data bytes;
        bytes.copy(reinterpret_cast<const uint8_t*>("map"), 3);
        ASSERT_TRUE(MapDataCache::GetInstance()->Put("maps/a.map", bytes));
        VKPlistFramesCache::GetInstance()->AddFramesCache("ui/a.png", 4);
        auto* atlas = new AtlasInfo();
        atlas->name = "ui/a.png";
        VKAtlasManager::GetInstance()->AddAtlas("ui/a.png", atlas);
        VKAnimationManager::GetInstance();
        capture.clear();
    }
    // The caches went with the delegate: new ones are empty.
    EXPECT_EQ(VKMapNameCache::GetInstance()->GetMapNameTiles(3, 100), "");
    VKMapNameCache::DestroyInstance();
    EXPECT_EQ(MapDataCache::GetInstance()->Get("maps/a.map"), nullptr);
    MapDataCache::DestroyInstance();
    EXPECT_EQ(VKPlistFramesCache::GetInstance()->GetFramesCount("ui/a.png"), 0);
    VKPlistFramesCache::DestroyInstance();
    EXPECT_TRUE(VKAtlasManager::GetInstance()->getPlistAtlases().empty());
    VKAtlasManager::DestroyInstance();
    // Every studio step is built: none says it is not run.
    EXPECT_FALSE(capture.contains("axstudio::destroyStudioSingletons:")) << capture.text();
    // The animation manager and the atlas builder went too, and nothing made them again.
    EXPECT_EQ(VKAnimationManager::GetExistingInstance(), nullptr);
    EXPECT_EQ(ax::AtlasBuilder::GetExistingInstance(), nullptr);
    for (const char* built : {"VKMapNameCache", "MapDataCache", "VKAtlasManager", "VKAnimationManager",
                              "VKPlistFramesCache", "ax::AtlasBuilder"})
        EXPECT_FALSE(capture.contains(std::string(built) + "::DestroyInstance is not run")) << capture.text();
    // The manager went with the delegate: the one asked for now is a fresh one.
    EXPECT_FALSE(VKResourceMgr::GetInstance()->IsReadyForDynamicDownload());
    VKResourceMgr::DestroyInstance();
}

// Counts the messages it hears.
class AppDelegateHubCounter : public IVKListener
{
public:
    bool OnMessage(int32_t, const void*, int32_t) override
    {
        ++heard;
        return true;
    }
    int heard = 0;
};

TEST_F(AppDelegateTest, CoreUpdateDeliversTheHubsMessages)
{
    writeMain("return 0");
    AppDelegate app;
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    AppDelegateHubCounter counter;
    VKListenerHub* hub = VKListenerHub::GetInstance();
    hub->AddListener(&counter, DownloadStarted);
    hub->PostName(DownloadStarted, 0, "a/b.png");
    ax::Scheduler* scheduler = ax::Director::getInstance()->getScheduler();
    // A new timer's first frame only starts it.
    for (int frame = 0; frame < 2; ++frame)
        scheduler->update(1.0f / 60);
    hub->RemoveListener(&counter, DownloadStarted);
    EXPECT_EQ(counter.heard, 1);
}

TEST_F(AppDelegateTest, LaunchObjectsGoToTheAdapter)
{
    ShellSettings settings;
    settings.launchSignatureSalt = "delegate-salt";
    ShellSettings::install(settings);
    const auto signedObject = runCommand(
        "/usr/bin/python3 -c " +
        shellQuote(
            "import hashlib, json, time\n"
            "obj = {'click_time': str(int(time.time())), 'game_id': 'g1', 'token': 'tok-d-1',"
            " 'update_api_url': 'https://api.invalid/'}\n"
            "salt = hashlib.md5(b'delegate-salt').hexdigest().upper()\n"
            "obj['sign'] = hashlib.md5((obj['click_time'] + 'g1' + salt).encode()).hexdigest().upper()\n"
            "print(json.dumps(obj), end='')"));
    ASSERT_EQ(signedObject.status, 0) << signedObject.output;
    {
        AppDelegate app;
        ASSERT_TRUE(app.initCommandLine(signedObject.output));
        EXPECT_TRUE(app.isCommandLineInited());
        EXPECT_EQ(PlatformAdapterWin32::GetInstance()->GetCmdValue("token").asString(), "tok-d-1");
    }
    {
        // Dated long ago: refused, and the line in the file log keeps the token out.
        AppDelegate app;
        const std::string stale = "{\"click_time\":\"1000\",\"token\":\"tok-d-2\",\"sign\":\"ABCDEF0123\"}";
        EXPECT_FALSE(app.initCommandLine(stale));
        EXPECT_FALSE(app.isCommandLineInited());
    }
    const std::string text = log();
    EXPECT_NE(
        text.find("ERRO cmd line init failed:{\"click_time\":\"1000\",\"token\":\"***\",\"sign\":\"***\"}"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("tok-d-2"), std::string::npos) << text;
    EXPECT_EQ(text.find("ABCDEF0123"), std::string::npos) << text;
    ShellSettings::install(ShellSettings());
}

} // namespace

// The error window's text: what fits, the message first and the traceback's end last.
TEST(AppDelegateErrorText, KeepsTheHeadAndTheTailOfWhatDoesNotFit)
{
    EXPECT_EQ(AppDelegate::startupErrorShownText("main.lua:1: boom\n\tin main chunk", 10),
              "main.lua:1: boom\n in main chunk\n");

    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "line " + std::to_string(i) + "\n";
    many += "last";
    const std::string shown = AppDelegate::startupErrorShownText(many, 9);
    EXPECT_EQ(shown, "line 0\nline 1\nline 2\n... (93 lines left out; the whole text is in zumo.log)\n"
                     "line 96\nline 97\nline 98\nline 99\nlast\n");

    // A long line is cut on a character boundary; a 10 MB message stays within the bound.
    const std::string wide =
        std::string(AppDelegate::kStartupErrorShownLineBytes - 1, 'a') + "\xe4\xb8\xad" + "tail";
    const std::string cut = AppDelegate::startupErrorShownText(wide, 5);
    EXPECT_EQ(cut, std::string(AppDelegate::kStartupErrorShownLineBytes - 1, 'a') + " ...\n");
    const std::string huge = AppDelegate::startupErrorShownText(std::string(10 << 20, 'x'), 40);
    EXPECT_LT(huge.size(), AppDelegate::kStartupErrorShownLineBytes + 8);
    // Fewer than three lines of room still shows the message, the gap and the last line.
    EXPECT_EQ(AppDelegate::startupErrorShownText("a\nb\nc\nd\ne", 0),
              "a\n... (3 lines left out; the whole text is in zumo.log)\ne\n");
}
