#pragma once

#include <cstdint>
#include <vector>

struct GLFWmonitor;
struct GLFWwindow;

// Keeps the game window's size, full-screen and maximised state in line with the engine's
// frame size and design resolution, and lets the scripts forbid closing the window.
//
// - One object for the process (instance); every operation first takes the GL view from
//   the Director and does nothing without one (or without its GLFW window).
// - Main thread only: GLFW calls the callbacks during event polling.
// - The remembered size is set by the first registerAdaption, enableMaximizeBox or
//   setWindowSize and kept for the process.
class WinConfig
{
public:
    WinConfig();

    static WinConfig* instance;

    static int rememberedWidth;
    static int rememberedHeight;
    static bool gamePlatform;

    struct Rect
    {
        int x;
        int y;
        int width;
        int height;
    };
    // The index of the monitor (work-area origin with its video-mode size) whose centre is
    // nearest to the window's centre; ties keep the earlier monitor; -1 for none.
    static int nearestMonitorIndex(const Rect& window, const std::vector<Rect>& monitors);
    // The design resolution policy for a frame size: fixed width below a width/height
    // ratio of 1.8, else fixed height.
    static int policyFor(int width, int height);

    void registerAdaption();
    // GLFW has no style that adds only a maximise box: the size is remembered, the
    // window's style is left as it is.
    void enableMaximizeBox();
    void centerWindow();
    void setFullScreen(bool on);
    void setWindowSize(int width, int height);
    GLFWmonitor* findNearestMonitor();

    // The remembered size as floats (0, 0 when none).
    static void getWindowSize(float& width, float& height);
    static bool getGamePlatform() { return gamePlatform; }

    void syncFrame();
    static void windowMoved(GLFWwindow* window, int x, int y);
    static void windowMaximize(GLFWwindow* window, int maximized);

    bool isFullScreen() const { return _fullScreen; }
    bool isMaximized() const { return _maximized; }

    static constexpr const char* kSyncKey = "WinConfig_syncFrameOnMaximize";
    static constexpr const char* kSyncRetryKey = "WinConfig_syncFrameOnMaximizeRetry";

private:
    bool refreshWindow();
    // Centres a window of the given size (the window's own size for 0 x 0).
    void centerWindowWithSize(int width, int height);
    void rememberSize();
    // Resizes the window, reads the size back and hands it to the view.
    void applySize(int width, int height);

    GLFWwindow* _window = nullptr;
    int _width = 0;
    int _height = 0;
    float _savedFrameWidth = 0;
    float _savedFrameHeight = 0;
    int _monitorIndex = 0;
    bool _fullScreen = false;
    bool _maximized = false;
};

// Whether closing the window is allowed (true at start).
extern bool windowCloseEnabled;
// Installs the listener of "glview_window_close" (priority 2147483647) that keeps the window
// open while windowCloseEnabled is false, unless it is still registered: a Director's reset (a
// restart) or a new Director drops it.
void ensureWindowCloseListener();
