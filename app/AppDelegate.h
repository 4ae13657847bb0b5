#pragma once

#include "engine/base/Application.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ax
{
class Scene;
}

// The client's application: the engine's loop calls it to set up the GL context and to
// start the game, which from then on the Lua scripts drive.
//
// - One per process, made by the entry point on its stack after the launch gate; its
//   constructor makes it the application singleton.
// - applicationDidFinishLaunching wires the native services in a fixed order and ends by
//   running "main.lua"; a non-zero result of that script fails the launch. When the script
//   fails (missing, not compiled, an error), its error and traceback go to the log and to
//   the window (one is made when the script made none) until Escape or the close button;
//   startupFailed then tells the entry point to end with a non-zero code. Without a display
//   the launch fails at once.
// - Everything runs on the main thread.
class AppDelegate : public ax::Application
{
public:
    // The icon file, found through the search paths.
    static constexpr const char* kWindowIconFile = "res\\public\\game_icon.ico";
    // The Lua heap figure is refreshed on every this many "coreupdate" calls.
    static constexpr int32_t kLuaHeapPeriod = 100;

    AppDelegate();
    ~AppDelegate() override;

    bool applicationDidFinishLaunching() override;
    // Minimising and restoring pause nothing in native code.
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
    void applicationReservedNotification() override {}
    void initGLContextAttrs() override;
    // Hands a JSON launch object to the platform adapter.
    bool initCommandLine(std::string_view launchText) override;
    bool isCommandLineInited() override { return commandLineInited; }

    // The per-frame callback under the scheduler key "coreupdate".
    void onCoreUpdate(float dt);

    // Whether "main.lua" failed: the window showed its error instead of the game.
    bool hasStartupFailed() const { return startupFailed; }

    // What the error window shows of an error in at most maxLines lines: each line cut to a
    // bound, and lines left out from the middle where there are more.
    static std::string startupErrorShownText(const std::string& error, size_t maxLines);

    static constexpr size_t kStartupErrorShownLineBytes = 160;

private:
    static constexpr float kStartupErrorWindowWidth = 1280;
    static constexpr float kStartupErrorWindowHeight = 720;
    static constexpr float kStartupErrorMargin = 24;
    static constexpr float kStartupErrorHeadingSize = 22;
    static constexpr float kStartupErrorTextSize = 15;
    static constexpr const char* kStartupErrorFont = "DejaVu Sans Mono";
    // The engine's key code of Escape.
    static constexpr int32_t kStartupErrorQuitKey = 6;

    void setWindowIcon();
    bool showStartupError(const std::string& error, bool alreadyLogged);
    ax::Scene* makeStartupErrorScene(const std::string& error);

    bool commandLineInited = false;
    bool startupFailed = false;
};
