#pragma once

#include "engine/base/Application.h"

#include <cstdint>
#include <string_view>

// The client's application: the engine's loop calls it to set up the GL context and to
// start the game, which from then on the Lua scripts drive.
//
// - One per process, made by the entry point on its stack after the launch gate; its
//   constructor makes it the application singleton.
// - applicationDidFinishLaunching wires the native services in a fixed order and ends by
//   running "main.lua"; a non-zero result of that script fails the launch.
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

private:
    void setWindowIcon();

    bool commandLineInited = false;
};
