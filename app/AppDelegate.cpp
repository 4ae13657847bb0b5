#include "app/AppDelegate.h"

#include "engine/base/Director.h"
#include "engine/base/FileLogger.h"
#include "engine/base/FileUtils.h"
#include "engine/base/GLView.h"
#include "engine/base/GLViewImpl.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/LabelTextureBudget.h"
#include "engine/studio/StudioSingletons.h"
#include "game/net/VKSocketManager.h"
#include "game/net/VKSocketTCP.h"
#include "game/resources/UpdaterZipAccess.h"
#include "game/resources/VKListenerHub.h"
#include "game/resources/VKResourceMgr.h"
#include "game/shell/CommandLineArgs.h"
#include "game/shell/CrashReporter.h"
#include "game/shell/PlatformAdapterWin32.h"
#include "game/shell/ShellSettings.h"
#include "game/shell/WindowIcon.h"
#include "game/world/AtlasBuilder.h"
#include "game/world/MapDataCache.h"
#include "game/world/VKAnimationManager.h"
#include "game/world/VKAtlasManager.h"
#include "game/world/VKMapNameCache.h"
#include "game/world/VKPlistFramesCache.h"
#include "game/world/VKWorldResourceSink.h"
#include "scripting/shell/AppLuaStartup.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace
{

// Calls of onCoreUpdate since the Lua heap figure was last stored.
int32_t coreUpdateCounter = 0;

// The compiler's date and time, "Mmm dd yyyy hh:mm:ss".
constexpr const char* kAppDelegateBuildTime = __DATE__ " " __TIME__;

} // namespace

AppDelegate::AppDelegate() = default;

AppDelegate::~AppDelegate()
{
    // The studio singletons, then the game's caches, in this order, before the engine goes.
    axstudio::destroyStudioSingletons();
    VKResourceMgr::DestroyInstance();
    MapDataCache::DestroyInstance();
    VKMapNameCache::DestroyInstance();
    VKAtlasManager::DestroyInstance();
    VKAnimationManager::DestroyInstance();
    VKPlistFramesCache::DestroyInstance();
    ax::AtlasBuilder::DestroyInstance();
}

void AppDelegate::initGLContextAttrs()
{
    ax::GLContextAttrs attrs;
    attrs.redBits = 8;
    attrs.greenBits = 8;
    attrs.blueBits = 8;
    attrs.alphaBits = 8;
    attrs.depthBits = 24;
    attrs.stencilBits = 8;
    attrs.multisamplingCount = 0;
    attrs.visible = true;
    attrs.decorated = true;
    attrs.vsync = true;
    attrs.parentWindowHandle = nullptr;
    ax::GLView::setGLContextAttrs(attrs);
}

bool AppDelegate::initCommandLine(std::string_view launchText)
{
    if (PlatformAdapterWin32::GetInstance()->InitCommandLine(std::string(launchText)))
    {
        commandLineInited = true;
        return true;
    }
    // The file log exists once the Director does; the line must reach it even this early.
    if (!ax::FileLogger::getInstance())
        ax::Director::getInstance();
    // The tail of the file log travels with crash reports: the launch object's credentials
    // stay out of it.
    ax::logFileError(fmt::format("cmd line init failed:{}", redactLaunchText(launchText)));
    return false;
}

bool AppDelegate::applicationDidFinishLaunching()
{
    ax::Director* director = ax::Director::getInstance();
    director->setAnimationInterval(1.0f / 60);

    ax::ScriptEngineProtocol* engine = installAppLuaEngine();
    registerAppLuaModules();

    // Every connect request takes the protocol keys current then.
    const ShellSettings& settings = ShellSettings::current();
    VKSocketTCP::SetProtocolKeys(settings.netSenderValue, settings.netKeyConstant);
    VKSocketTCP::SetEventQueueBounds(settings.netQueueMessages, settings.netQueueBytes);
    VKSocketTCP::SetSendQueueBound(settings.netSendQueueBytes);
    DownloadDeadline deadline;
    if (settings.downloadDeadlineSeconds > 0)
        deadline.base = std::chrono::seconds(settings.downloadDeadlineSeconds);
    if (settings.downloadDeadlineSecondsPer4MiB > 0)
        deadline.perStep = std::chrono::seconds(settings.downloadDeadlineSecondsPer4MiB);
    VKResourceMgr* resources = VKResourceMgr::GetInstance();
    resources->SetWorldSink(VKWorldResourceSink::GetInstance());
    resources->setDownloadDeadline(deadline);
    ax::extension::UpdaterZipBudget::setLimits(
        settings.unpackRatio > 0 ? static_cast<uint64_t>(settings.unpackRatio)
                                 : ax::extension::UpdaterZipBudget::kDefaultRatio,
        settings.unpackCapMiB > 0 ? static_cast<uint64_t>(settings.unpackCapMiB) << 20
                                  : ax::extension::UpdaterZipBudget::kDefaultCap);
    ax::FontAtlasCache::setIdleLimit(settings.fontAtlasIdleCache > 0
                                         ? static_cast<size_t>(settings.fontAtlasIdleCache)
                                         : ax::FontAtlasCache::DefaultIdleLimit);
    ax::LabelTextureBudget::setBudget(settings.labelTextureBudgetMiB > 0
                                          ? static_cast<size_t>(settings.labelTextureBudgetMiB) << 20
                                          : ax::LabelTextureBudget::DefaultBytes);
    VKSocketManager* sockets = VKSocketManager::GetInstance();
    sockets->Start();

    ax::Scheduler* scheduler = director->getScheduler();
    scheduler->schedule(sockets->BindUpdate(), this, 0.0f, ax::kRepeatForever, 0.0f, false, "network");
    scheduler->schedule([this](float dt) { onCoreUpdate(dt); }, this, 0.0f, ax::kRepeatForever, 0.0f, false,
                        "coreupdate");

    auto* files = ax::FileUtils::getInstance();
    files->addSearchPath("gameres", false);
    files->addSearchPath("gameres/mod_start", false);

    engine->executeString("print=release_print");

    PlatformAdapterWin32* adapter = PlatformAdapterWin32::GetInstance();
    initCrashReporter(files->getWritablePath(), adapter->GetCmdValue("version_number").asString(),
                      kAppDelegateBuildTime, ax::axonVersion(), "GameRelease", adapter->GetMachineID());

    files->addSearchPath("res", false);
    registerAppCrashReportFunctions();

    if (engine->executeScriptFile("main.lua") != 0)
    {
        AXLOGE("{}AppDelegate: \"main.lua\" gave a non-zero result; the launch fails\n");
        return false;
    }

    setWindowIcon();
    return true;
}

void AppDelegate::setWindowIcon()
{
    // This platform gives the process no console window of its own: only the game window
    // takes the icon.
    auto* view = dynamic_cast<ax::GLViewImpl*>(ax::Director::getInstance()->getGLView());
    if (!view || !view->getWindow())
    {
        AXLOGI("{}AppDelegate: no desktop window to take the icon \"{}\"\n", kWindowIconFile);
        return;
    }
    windowicon::applyIconFile(view->getWindow(), kWindowIconFile);
}

void AppDelegate::onCoreUpdate(float)
{
    VKListenerHub::GetInstance()->Dispatch();
    if (++coreUpdateCounter >= kLuaHeapPeriod)
    {
        coreUpdateCounter = 0;
        const int64_t bytes = appLuaHeapBytes();
        ax::Director::getInstance()->setLuaVMMemory(
            static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX)));
    }
}
