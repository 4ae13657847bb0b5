#pragma once

#include "engine/base/GLView.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

struct GLFWwindow;
struct GLFWmonitor;
struct GLFWcursor;

namespace ax
{

// The desktop window: a GLFW window with an OpenGL 3.3+ core context whose callbacks
// become engine input.
//
// - Mouse buttons and motion become touches (platform id 0) and mouse events; keys
//   become keyboard events through the key table; typed characters, backspace and the
//   control keys go to the input method; moves, resizes, focus changes and close
//   requests become custom events (a close listener may veto by storing false).
// - The view created last receives the callbacks; callbacks arriving while no view
//   exists are ignored.
// - A window that cannot be created ends the process with exit code 15 after a message
//   box: initWithRect does not return then.
// - Main thread only: callbacks run inside pollEvents.
class GLViewImpl : public GLView
{
public:
    static const char* const EVENT_WINDOW_POSITIONED;
    static const char* const EVENT_WINDOW_RESIZED;
    static const char* const EVENT_WINDOW_FOCUSED;
    static const char* const EVENT_WINDOW_UNFOCUSED;
    static const char* const EVENT_WINDOW_CLOSE;

    // Receives what the window hands to the input method. The UI layer's input-method
    // dispatcher plugs in here; while none is installed that input is dropped.
    class IMEReceiver
    {
    public:
        virtual ~IMEReceiver();
        // UTF-8 bytes of one typed character.
        virtual void insertText(const char* text, size_t length) = 0;
        virtual void deleteBackward(int count) = 0;
        // Engine key code of escape, home, delete, end, left, right, keypad enter or enter.
        virtual void controlKey(int32_t keyCode) = 0;
    };
    // Not owned; null drops the input again.
    static void setIMEReceiver(IMEReceiver* receiver);
    static IMEReceiver* getIMEReceiver();

    // A 960 x 640 window at zoom 1, not resizable; autoreleased.
    static GLViewImpl* create(std::string_view viewName);
    static GLViewImpl* createWithRect(std::string_view viewName, const Rect& rect,
                                      float frameZoomFactor = 1.0f, bool resizable = false);
    // A window of the primary monitor's video mode; null when there is no monitor.
    static GLViewImpl* createWithFullScreen(std::string_view viewName);

    // With initGLFW the GLFW error callback is installed and GLFW initialised.
    explicit GLViewImpl(bool initGLFW = true);
    ~GLViewImpl() override;

    void end() override;
    bool isOpenGLReady() override;
    void swapBuffers() override;
    void setIMEKeyboardState(bool open) override;
    bool windowShouldClose() override;
    void pollEvents() override;

    // Also resizes the window to the frame size times the zoom.
    void setFrameSize(float width, float height) override;
    void setFrameZoomFactor(float zoomFactor) override;
    float getFrameZoomFactor() const override;
    void setCursorVisible(bool isVisible) override;
    // Cursors from image files: the normal one applies at once, the click one at the next
    // left or right press. A file that does not load keeps the cursor as it was.
    void setNormalCursorIcon(const std::string& filename, int hotX, int hotY) override;
    void setClickCursorIcon(const std::string& filename, int hotX, int hotY) override;
    void resetClickCursorIcon() override;
    int getRetinaFactor() const override;

    // Viewport and scissor rectangles in framebuffer pixels: points times the design scale,
    // the retina factor and the frame zoom.
    void setViewPortInPoints(float x, float y, float w, float h) override;
    void setScissorInPoints(float x, float y, float w, float h) override;
    Rect getScissorRect() const override;
    void setViewName(std::string_view viewname) override;
    // The window's icons from image files, in list order; files that do not load are
    // skipped, and none loading keeps the icon as it was.
    void setIcon(const std::vector<std::string>& filelist) override;
    void setIcon(const std::string& filename) override;
    void setDefaultIcon() override;
    // There is no Win32 window here: null.
    void* getWin32Window() override;

    bool initWithRect(std::string_view viewName, const Rect& rect, float frameZoomFactor, bool resizable);
    // Resizes the window to the frame size times the zoom and detects a double-density
    // framebuffer.
    void updateFrameSize();
    // Whether framebuffer objects can be used; logs which way they are reached.
    bool loadFramebufferFunctions();

    GLFWwindow* getWindow() const { return _mainWindow; }
    // The window as the thread's message loop knows it (class "vorn", the view name as caption,
    // no owner): what the channel SDK finds as the game window and puts its timers on. 0 before
    // the window exists and after it went.
    uintptr_t getLoopWindow() const { return _loopWindow; }
    GLFWmonitor* getMonitor() const { return _monitor; }
    bool isInRetinaMonitor() const { return _isInRetinaMonitor; }
    // What GLFW reported: the last error once a window exists, every error before that.
    const std::string& getGLFWErrorText() const { return _glfwError; }

protected:
    void onGLFWError(int errorID, const char* errorDesc);
    void onGLFWMouseCallBack(GLFWwindow* window, int button, int action, int modify);
    void onGLFWMouseMoveCallBack(GLFWwindow* window, double x, double y);
    void onGLFWMouseScrollCallback(GLFWwindow* window, double x, double y);
    void onGLFWKeyCallback(GLFWwindow* window, int key, int scancode, int action, int mods);
    void onGLFWCharCallback(GLFWwindow* window, unsigned int character);
    void onGLFWWindowPosCallback(GLFWwindow* window, int x, int y);
    void onGLFWWindowSizeCallback(GLFWwindow* window, int width, int height);
    void onGLFWWindowIconifyCallback(GLFWwindow* window, int iconified);
    void onGLFWWindowFocusCallback(GLFWwindow* window, int focused);
    void onGLFWWindowCloseCallback(GLFWwindow* window);

private:
    friend struct GLViewImplCallbacks;

    // The mouse button held down, as the mouse events name it: left, right, middle or -1.
    int32_t pressedMouseButton() const;
    // A GLFW cursor from an image file, or null with a log line naming the operation.
    GLFWcursor* loadCursor(const char* operation, const std::string& filename, int hotX, int hotY);

    bool _captured = false;
    bool _isInRetinaMonitor = false;
    int32_t _retinaFactor = 1;
    float _frameZoomFactor = 1.0f;
    GLFWwindow* _mainWindow = nullptr;
    // The window this view made, destroyed with the view (end only stops using it).
    GLFWwindow* _ownWindow = nullptr;
    uintptr_t _loopWindow = 0;
    GLFWmonitor* _monitor = nullptr;
    std::string _glfwError;
    float _mouseX = 0.0f;
    float _mouseY = 0.0f;
    GLFWcursor* _normalCursor = nullptr;
    GLFWcursor* _clickCursor = nullptr;
};

} // namespace ax
