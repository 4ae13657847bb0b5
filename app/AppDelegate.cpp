/*
 * Starts the game client and keeps its native services fed while the Lua scripts run.
 * applicationDidFinishLaunching installs the script engine, passes the installed settings to the
 * network, download, unpacking and text caches, schedules two per-frame callbacks and runs
 * "main.lua" last, so that the script finds everything ready. A script that fails is routed to
 * showStartupError, which puts a scene with the error into the script's window or a new one and
 * lets the loop go on; a non-zero result ends the launch instead. Later frames reach this class
 * through onCoreUpdate, and its destructor takes the singletons down.
 */
#include "app/AppDelegate.h"

#include "engine/2d/LayerColor.h"
#include "engine/2d/Scene.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventListenerKeyboard.h"
#include "engine/base/FileLogger.h"
#include "engine/base/FileUtils.h"
#include "engine/base/GLView.h"
#include "engine/base/GLViewImpl.h"
#include "engine/base/Log.h"
#include "engine/base/Scheduler.h"
#include "engine/base/ScriptEngineProtocol.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/Label.h"
#include "engine/fonts/LabelTextureBudget.h"
#include "engine/services/DownloadTaskCURL.h"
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
#include <vector>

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

// The attributes go to a static setter, not to a window, so they apply whether "main.lua" or
// showStartupError creates the view later.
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

// The flag is set only when the adapter accepts the text. On false, main leaves with its refusal
// code without ever entering the loop.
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

// True means that the loop should run, not that the script succeeded: a failed script whose error
// could be shown also gives true, and hasStartupFailed tells the two apart.
bool AppDelegate::applicationDidFinishLaunching()
{
    // Before anything saves: what saves of an earlier run that was killed left goes.
    ax::FileUtils::removeKilledSaveTemporaries();
    ax::Director* director = ax::Director::getInstance();
    director->setAnimationInterval(1.0f / 60);

    ax::ScriptEngineProtocol* engine = installAppLuaEngine();
    registerAppLuaModules();

    // Every connect request takes the protocol keys current then.
    const ShellSettings& settings = ShellSettings::current();
    // main installs the settings before it makes this object, so current() already holds the
    // file's values or the defaults. These calls come before the sockets start and before a script
    // can ask for a connection.
    VKSocketTCP::SetProtocolKeys(settings.netSenderValue, settings.netKeyConstant);
    VKSocketTCP::SetEventQueueBounds(settings.netQueueMessages, settings.netQueueBytes);
    VKSocketTCP::SetSendQueueBound(settings.netSendQueueBytes);
    // A setting of zero or less leaves that member at the default of DownloadDeadline; the two
    // members are decided independently.
    DownloadDeadline deadline;
    if (settings.downloadDeadlineSeconds > 0)
        deadline.base = std::chrono::seconds(settings.downloadDeadlineSeconds);
    if (settings.downloadDeadlineSecondsPer4MiB > 0)
        deadline.perStep = std::chrono::seconds(settings.downloadDeadlineSecondsPer4MiB);
    // 0 gives the downloader's own floor.
    ax::network::DownloadTaskCURL::setProgressFloor(settings.downloadFloorBytes,
                                                    settings.downloadFloorSeconds);
    VKResourceMgr* resources = VKResourceMgr::GetInstance();
    resources->SetWorldSink(VKWorldResourceSink::GetInstance());
    resources->setDownloadDeadline(deadline);
    // Zero or negative settings select the built-in limits. The cast comes before the shift so
    // that the MiB are turned into bytes in 64 bits: 4096 MiB becomes 4294967296, which 32 bits
    // could not hold.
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
    // The lambda holds a bare pointer to this object, which must therefore outlive the frame loop;
    // main keeps it on its stack around run().
    scheduler->schedule([this](float dt) { onCoreUpdate(dt); }, this, 0.0f, ax::kRepeatForever, 0.0f, false,
                        "coreupdate");

    // The search paths have to be in place before "main.lua" and the window icon are looked up.
    auto* files = ax::FileUtils::getInstance();
    files->addSearchPath("gameres", false);
    files->addSearchPath("gameres/mod_start", false);

    // Rebinds the global print for every script run afterwards, hence before "main.lua". The name
    // release_print must be bound by now, or print would become nil.
    engine->executeString("print=release_print");

    PlatformAdapterWin32* adapter = PlatformAdapterWin32::GetInstance();
    // Set up ahead of "main.lua", so the reporter already covers the script's own run.
    initCrashReporter(files->getWritablePath(), adapter->GetCmdValue("version_number").asString(),
                      kAppDelegateBuildTime, ax::axonVersion(), "GameRelease", adapter->GetMachineID());

    files->addSearchPath("res", false);
    registerAppCrashReportFunctions();

    // Two outcomes are kept apart: a script that could not run to its end has its error shown in a
    // window, while one that ended with a non-zero result fails the launch with a log line only.
    const AppScriptRun run = runAppScriptFile("main.lua");
    if (run.failed)
        return showStartupError(run.error, run.logged);
    if (run.result != 0)
    {
        AXLOGE("{}AppDelegate: \"main.lua\" gave a non-zero result; the launch fails\n");
        return false;
    }

    // Comes after the script because the window is normally made there.
    setWindowIcon();
    return true;
}

// Returns false when no window or no scene can be had, which the caller passes on as a failed
// launch.
bool AppDelegate::showStartupError(const std::string& error, bool alreadyLogged)
{
    // Set before anything below can return early. main turns a result of 0 into 1 when it finds
    // this flag.
    startupFailed = true;
    // The log holds the error once: the stack's own line, or this one.
    const std::string report =
        alreadyLogged ? std::string("AppDelegate: \"main.lua\" failed (its error is logged above); "
                                    "the client shows the error and ends")
                      : "AppDelegate: \"main.lua\" failed; the client shows the error and ends:\n" + error;
    AXLOGE("{}{}\n", report);
    ax::logFileError(report);

    ax::Director* director = ax::Director::getInstance();
    if (!director->getGLView())
    {
        // The script failed before it made a window: one is made for the error.
        ax::GLViewImpl* view = ax::GLViewImpl::createWithRect(
            "vorn", ax::Rect(0, 0, kStartupErrorWindowWidth, kStartupErrorWindowHeight), 1.0f, false);
        if (!view)
        {
            AXLOGE("{}AppDelegate: no window can show the error of \"main.lua\"; the client ends\n");
            return false;
        }
        director->setGLView(view);
    }
    // The text is laid out in the window's own pixels, whatever design size the script set.
    ax::GLView* view = director->getGLView();
    // With the design size equal to the frame, one unit is one pixel: 1280 by 720 gives a scale of
    // 1. A frame without area is skipped, since no scale can be derived from it.
    const ax::Size frame = view->getFrameSize();
    if (frame.width > 0 && frame.height > 0)
        view->setDesignResolutionSize(frame.width, frame.height, ax::ResolutionPolicy::SHOW_ALL);
    // Must follow the change of design size, because the layout reads the visible size from the
    // Director.
    ax::Scene* scene = makeStartupErrorScene(error);
    if (!scene)
    {
        AXLOGE("{}AppDelegate: the error of \"main.lua\" cannot be drawn; the client ends\n");
        return false;
    }
    // The script may have started a scene before it failed; runWithScene is for the first scene
    // only.
    if (director->getRunningScene())
        director->replaceScene(scene);
    else
        director->runWithScene(scene);
    return true;
}

ax::Scene* AppDelegate::makeStartupErrorScene(const std::string& error)
{
    ax::Director* director = ax::Director::getInstance();
    const ax::Vec2 origin = director->getVisibleOrigin();
    const ax::Size size = director->getVisibleSize();
    // Both sides must exceed 48, twice the margin, or no room is left for text. The negated form
    // also turns away a NaN size.
    if (!(size.width > 2 * kStartupErrorMargin) || !(size.height > 2 * kStartupErrorMargin))
        return nullptr;

    ax::Scene* scene = ax::Scene::create();
    auto* background = ax::LayerColor::create(ax::Color4B(40, 12, 12, 255), size.width, size.height);
    background->setPosition(origin);
    scene->addChild(background);

    const float width = size.width - 2 * kStartupErrorMargin;
    // The y axis points up, so the layout starts at the top edge and moves down: a height of 720
    // with origin 0 starts at 696.
    float top = origin.y + size.height - kStartupErrorMargin;
    auto* heading = ax::Label::createWithSystemFont(
        "The game's start-up script failed. Escape or the close button ends the client.", kStartupErrorFont,
        kStartupErrorHeadingSize, ax::Size(width, 0));
    if (heading)
    {
        heading->setTextColor(ax::Color4B(255, 200, 120, 255));
        // Anchored at its upper left corner, so the position is the label's top edge and top can
        // simply drop by its height plus 12.
        heading->setAnchorPoint(ax::Vec2(0, 1));
        heading->setPosition(origin.x + kStartupErrorMargin, top);
        scene->addChild(heading);
        top -= heading->getContentSize().height + kStartupErrorMargin / 2;
    }
    // Lines are cut short enough not to wrap at most window widths.
    const float lineHeight = kStartupErrorTextSize * 1.3f;
    // The comparison keeps a negative number from being converted to size_t, which is undefined.
    // With top at 658 and origin 0, 634 / 19.5 gives 32 whole lines.
    const size_t fit = top > origin.y + kStartupErrorMargin
                           ? static_cast<size_t>((top - origin.y - kStartupErrorMargin) / lineHeight)
                           : 0;
    auto* text = ax::Label::createWithSystemFont(startupErrorShownText(error, fit), kStartupErrorFont,
                                                 kStartupErrorTextSize, ax::Size(width, 0));
    if (text)
    {
        text->setTextColor(ax::Color4B(240, 240, 240, 255));
        text->setAnchorPoint(ax::Vec2(0, 1));
        text->setPosition(origin.x + kStartupErrorMargin, top);
        scene->addChild(text);
    }

    auto* keys = ax::EventListenerKeyboard::create();
    keys->onKeyPressed = [](int32_t keyCode, ax::Event*)
    {
        if (keyCode == kStartupErrorQuitKey)
            ax::Director::getInstance()->end();
    };
    // Tied to the scene, so the key is handled only while this scene is in place.
    scene->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, scene);
    return scene;
}

std::string AppDelegate::startupErrorShownText(const std::string& error, size_t maxLines)
{
    // Lines cut to a bound on a character boundary, tabs as blanks.
    std::vector<std::string> lines;
    // The bound includes size(), so an empty error still gives one empty line, and a text ending
    // in a newline gives an empty last one.
    for (size_t start = 0; start <= error.size();)
    {
        size_t end = error.find('\n', start);
        if (end == std::string::npos)
            end = error.size();
        std::string line = error.substr(start, std::min(end - start, kStartupErrorShownLineBytes));
        if (end - start > kStartupErrorShownLineBytes)
        {
            // In UTF-8 the bytes after a character's first have the form 10xxxxxx. They are
            // dropped first, then the lead byte, so a cut never leaves part of a character. One
            // that ends exactly at the bound goes too; a final ASCII byte stays.
            while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80)
                line.pop_back();
            if (!line.empty() && static_cast<unsigned char>(line.back()) >= 0xC0)
                line.pop_back();
            line += " ...";
        }
        for (char& c : line)
            if (c == '\t')
                c = ' ';
        lines.push_back(std::move(line));
        start = end + 1;
    }
    // What does not fit is left out from the middle: the message opens the text and the
    // traceback's innermost calls close it; the log holds the whole.
    maxLines = std::max<size_t>(maxLines, 3);
    std::string shown;
    if (lines.size() <= maxLines)
    {
        for (const std::string& line : lines)
            shown += line + '\n';
        return shown;
    }
    // The note takes one line of the allowance. With maxLines 10 and 25 lines, head is 3 and tail
    // is 6, and the note reports 16 left out. The minimum of 3 gives one line to each part.
    const size_t head = maxLines / 3;
    const size_t tail = maxLines - head - 1;
    for (size_t i = 0; i < head; ++i)
        shown += lines[i] + '\n';
    shown += "... (" + std::to_string(lines.size() - head - tail) +
             " lines left out; the whole text is in zumo.log)\n";
    for (size_t i = lines.size() - tail; i < lines.size(); ++i)
        shown += lines[i] + '\n';
    return shown;
}

void AppDelegate::setWindowIcon()
{
    // This platform gives the process no console window of its own: only the game window
    // takes the icon.
    auto* view = dynamic_cast<ax::GLViewImpl*>(ax::Director::getInstance()->getGLView());
    // The cast gives null both for no view and for a view of another type. A missing icon never
    // fails the launch.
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
    // Listeners are dispatched on every call, the heap figure is read on every 100th: about every
    // 1.7 seconds at 60 frames a second.
    if (++coreUpdateCounter >= kLuaHeapPeriod)
    {
        coreUpdateCounter = 0;
        const int64_t bytes = appLuaHeapBytes();
        // The Director takes 32 bits, so a larger heap is held at 2147483647 rather than wrapping
        // to a negative figure.
        ax::Director::getInstance()->setLuaVMMemory(
            static_cast<int32_t>(std::min<int64_t>(bytes, INT32_MAX)));
    }
}
