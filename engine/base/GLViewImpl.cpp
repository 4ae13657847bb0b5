/*
 * Runs the engine's desktop window through GLFW: it creates the window with a 3.3 core GL context,
 * sizes it, and turns its callbacks into touches, mouse, keyboard and custom window events. The C
 * callbacks carry no view, so they go through one shared pointer to the latest view still in
 * charge. The move callback stores the cursor position in frame pixels, and the button and scroll
 * callbacks, which get no position, read it from there. Keys and characters go first to an edit
 * control that holds the keyboard, otherwise to the event dispatcher and the IME receiver. GLFW is
 * shared by the views and ends when the last one dies.
 */
#include "engine/base/GLViewImpl.h"

#include "engine/2d/Camera.h"
#include "engine/base/Application.h"
#include "engine/base/Director.h"
#include "engine/base/DirectorInstance.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/EventKeyboard.h"
#include "engine/base/EventMouse.h"
#include "engine/base/Log.h"
#include "engine/base/RefPtr.h"
#include "engine/base/StringUtils.h"
#include "engine/renderer/Image.h"
#include "engine/renderer/ImageRgba.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/DriverBase.h"
#include "engine/renderer/backend/PixelFormat.h"
#include "platform/editcontrol/EditControl.h"
#include "platform/messagebox/MessageBox.h"
#include "platform/msgloop/MsgLoop.h"
#include "platform/x11windows/X11ErrorLog.h"

// epoxy must come before GLFW, which then declares no GL of its own.
#include <epoxy/gl.h>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <malloc.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace ax
{

// Positioned and resized events carry a Vec2*, close carries a bool* that a listener sets to false
// to keep the window open, and the two focus events carry null. The pointers lead to locals of the
// callback that sends the event, so a listener must not keep them.
const char* const GLViewImpl::EVENT_WINDOW_POSITIONED = "glview_window_positioned";
const char* const GLViewImpl::EVENT_WINDOW_RESIZED = "glview_window_resized";
const char* const GLViewImpl::EVENT_WINDOW_FOCUSED = "glview_window_focused";
const char* const GLViewImpl::EVENT_WINDOW_UNFOCUSED = "glview_window_unfocused";
const char* const GLViewImpl::EVENT_WINDOW_CLOSE = "glview_window_close";

namespace
{

// The view that receives the GLFW callbacks, whichever view's window they come from. A constructor
// points it at the new view; a destructor changes it only when it still points at the dying one.
// It owns nothing and may be null.
GLViewImpl* glViewImplCurrent = nullptr;
// Views alive: GLFW is ended with the last.
int glViewImplLiveViews = 0;
// The longest side of a window the X protocol can describe.
constexpr double kGLViewImplLargestSide = 32767.0;

// Whether a frame of width x height at the zoom is a window the window system can make: a
// positive zoom, 1 to the largest side each way. GLFW asserts on a negative window size, which
// a NaN, a negative or a huge figure turns into.
bool glViewImplWindowFits(double width, double height, double zoom)
{
    // The products are taken in double, so a large float size cannot overflow before it is
    // compared. 960 x 640 at zoom 1.5 gives 1440 x 960 and fits; a side of 20000 at zoom 2 gives
    // 40000 and does not.
    const double windowWidth = width * zoom;
    const double windowHeight = height * zoom;
    // Written as conditions that must hold: a comparison with NaN is false, so a NaN in the size
    // or the zoom is refused without a test of its own.
    return zoom > 0.0 && windowWidth >= 1.0 && windowWidth <= kGLViewImplLargestSide && windowHeight >= 1.0 &&
           windowHeight <= kGLViewImplLargestSide;
}
GLViewImpl::IMEReceiver* glViewImplIMEReceiver = nullptr;

// GLFW key code to engine key code; a lookup of an unknown key adds it with 0.
std::unordered_map<int, int32_t> glViewImplKeyCodeMap;

// Rows in table order: a later row overrides an earlier one with the same GLFW key.
void glViewImplBuildKeyCodeMap()
{
    auto& map = glViewImplKeyCodeMap;
    // Each constructor rebuilds the table, which also drops the zero entries that lookups of
    // unknown keys have added since.
    map.clear();
    auto row = [&map](int glfwKey, int32_t engineKey) { map[glfwKey] = engineKey; };
    // Maps a run of GLFW keys to a run of engine codes by their distance from the first. It fits
    // only where both sides keep the same order without gaps: GLFW_KEY_3 in the row starting at 76
    // becomes 76 + 3 = 79.
    auto rows = [&row](int firstGlfwKey, int lastGlfwKey, int32_t firstEngineKey)
    {
        for (int key = firstGlfwKey; key <= lastGlfwKey; ++key)
            row(key, firstEngineKey + (key - firstGlfwKey));
    };
    auto zeros = [&row](int firstGlfwKey, int lastGlfwKey)
    {
        for (int key = firstGlfwKey; key <= lastGlfwKey; ++key)
            row(key, 0);
    };

    row(GLFW_KEY_UNKNOWN, 0);
    row(GLFW_KEY_SPACE, 59);
    row(GLFW_KEY_APOSTROPHE, 67);
    rows(GLFW_KEY_COMMA, GLFW_KEY_SLASH, 72);
    rows(GLFW_KEY_0, GLFW_KEY_9, 76);
    row(GLFW_KEY_SEMICOLON, 87);
    row(GLFW_KEY_EQUAL, 89);
    rows(GLFW_KEY_A, GLFW_KEY_Z, 124);
    rows(GLFW_KEY_LEFT_BRACKET, GLFW_KEY_RIGHT_BRACKET, 119);
    row(GLFW_KEY_GRAVE_ACCENT, 123);
    row(GLFW_KEY_WORLD_1, 123);
    row(GLFW_KEY_WORLD_2, 0);
    row(GLFW_KEY_ESCAPE, 6);
    row(GLFW_KEY_ENTER, 164);
    row(GLFW_KEY_TAB, 8);
    row(GLFW_KEY_BACKSPACE, 7);
    row(GLFW_KEY_INSERT, 20);
    row(GLFW_KEY_DELETE, 23);
    row(GLFW_KEY_RIGHT, 27);
    row(GLFW_KEY_LEFT, 26);
    row(GLFW_KEY_DOWN, 29);
    row(GLFW_KEY_UP, 28);
    row(GLFW_KEY_PAGE_UP, 22);
    row(GLFW_KEY_PAGE_DOWN, 25);
    row(GLFW_KEY_HOME, 21);
    row(GLFW_KEY_END, 24);
    row(GLFW_KEY_CAPS_LOCK, 11);
    row(GLFW_KEY_SCROLL_LOCK, 2);
    row(GLFW_KEY_NUM_LOCK, 30);
    row(GLFW_KEY_PRINT_SCREEN, 3);
    row(GLFW_KEY_PAUSE, 1);
    rows(GLFW_KEY_F1, GLFW_KEY_F12, 47);
    zeros(GLFW_KEY_F13, GLFW_KEY_F25);
    // The keypad digits, decimal point and equal sign share the codes of the main keys, so a
    // listener cannot tell them apart. Keypad enter has its own code, 35 against 164, and code
    // that waits for enter must test both.
    rows(GLFW_KEY_KP_0, GLFW_KEY_KP_9, 76);
    row(GLFW_KEY_KP_DECIMAL, 74);
    row(GLFW_KEY_KP_DIVIDE, 34);
    row(GLFW_KEY_KP_MULTIPLY, 33);
    row(GLFW_KEY_KP_SUBTRACT, 32);
    row(GLFW_KEY_KP_ADD, 31);
    row(GLFW_KEY_KP_ENTER, 35);
    row(GLFW_KEY_KP_EQUAL, 89);
    row(GLFW_KEY_LEFT_SHIFT, 12);
    row(GLFW_KEY_LEFT_CONTROL, 14);
    row(GLFW_KEY_LEFT_ALT, 16);
    row(GLFW_KEY_LEFT_SUPER, 19);
    row(GLFW_KEY_RIGHT_SHIFT, 13);
    row(GLFW_KEY_RIGHT_CONTROL, 15);
    row(GLFW_KEY_RIGHT_ALT, 17);
    row(GLFW_KEY_RIGHT_SUPER, 19);
    row(GLFW_KEY_MENU, 18);
    row(GLFW_KEY_MENU, 0);
}

// The virtual key an edit control reads for a GLFW key; letters and digits share their codes.
int glViewImplVirtualKey(int key)
{
    namespace ec = vorn::editcontrol;
    // A result of 0 means that the key has no virtual key here. Keypad digits end up there too,
    // since their GLFW codes lie outside the two ranges; what they type still reaches the control
    // through the character callback.
    switch (key)
    {
    case GLFW_KEY_BACKSPACE:
        return ec::VK_BACK;
    case GLFW_KEY_TAB:
        return ec::VK_TAB;
    case GLFW_KEY_ENTER:
    case GLFW_KEY_KP_ENTER:
        return ec::VK_RETURN;
    case GLFW_KEY_END:
        return ec::VK_END;
    case GLFW_KEY_HOME:
        return ec::VK_HOME;
    case GLFW_KEY_LEFT:
        return ec::VK_LEFT;
    case GLFW_KEY_RIGHT:
        return ec::VK_RIGHT;
    case GLFW_KEY_DELETE:
        return ec::VK_DELETE;
    default:
        return (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) || (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) ? key : 0;
    }
}

// Tells which engine codes go to the IME receiver as control keys. Among them are the codes that
// the key table gives for escape (6), home (21), delete (23), end (24), left (26), right (27),
// keypad enter (35) and enter (164). The numbers must follow the table when it changes.
bool glViewImplIsControlKey(int32_t engineKey)
{
    switch (engineKey)
    {
    case 6:
    case 21:
    case 23:
    case 24:
    case 26:
    case 27:
    case 35:
    case 36:
    case 46:
    case 164:
        return true;
    default:
        return false;
    }
}

// Must equal the code that the key table gives GLFW_KEY_BACKSPACE. Backspace is kept out of the
// control keys because the receiver has a call of its own for it.
constexpr int32_t kGLViewImplBackspace = 7;

// Private-use code points that some keyboards send for function keys; never text.
bool glViewImplIsIgnoredCharacter(const std::string& utf8)
{
    static const char* const ignored[] = {
        "\xEF\x9C\x80", "\xEF\x9C\x81", "\xEF\x9C\x82", "\xEF\x9C\x83", "\xEF\x9C\xA8",
        "\xEF\x9C\xA9", "\xEF\x9C\xAB", "\xEF\x9C\xAC", "\xEF\x9C\xAD", "\xEF\x9C\xB9",
    };
    // The caller converts one code point at a time, so comparing whole strings matches exactly one
    // character.
    for (const char* text : ignored)
        if (utf8 == text)
            return true;
    return false;
}

// Cuts towards zero: 10.9 gives 10 and -10.9 gives -10. The value must be finite and within the
// int32 range, because the conversion is undefined otherwise.
int32_t glViewImplTruncToInt32(float value)
{
    return static_cast<int32_t>(value);
}

uint32_t glViewImplTruncToUint32(float value)
{
    // A negative size is no size at all; converting it straight would be undefined.
    return value > 0.0f ? static_cast<uint32_t>(value) : 0u;
}

// May return null; the two helpers below then drop the event.
EventDispatcher* glViewImplDispatcher()
{
    return Director::getInstance()->getEventDispatcher();
}

void glViewImplDispatchCustom(const char* name, void* userData)
{
    if (EventDispatcher* dispatcher = glViewImplDispatcher())
        dispatcher->dispatchCustomEvent(name, userData);
}

// Callers pass an event from their own stack, so the pointer is good only for the length of this
// call.
void glViewImplDispatch(Event* event)
{
    if (EventDispatcher* dispatcher = glViewImplDispatcher())
        dispatcher->dispatchEvent(event);
}

// Straight (not premultiplied) RGBA, as GLFW takes cursors and icons; empty when the image
// has no pixels of a plain layout.
std::vector<uint8_t> glViewImplStraightRgba(Image& image)
{
    std::vector<uint8_t> rgba;
    // Straight pixels, and the empty result of a failed copy, go back unchanged; only
    // premultiplied pixels need the division below.
    if (!copyRgba8Pixels(image, rgba) || !image.hasPremultipliedAlpha())
        return rgba;
    for (size_t i = 0; i + 3 < rgba.size(); i += 4)
    {
        // Undoes the premultiplication: 64 at alpha 128 becomes 64 * 255 / 128 = 127.5, rounded up
        // to 128. A colour above its alpha would pass 255 and is capped there. Alpha 0 is left
        // alone because it would divide by zero, and alpha 255 because the division would change
        // nothing.
        uint8_t* out = rgba.data() + i;
        if (out[3] != 0 && out[3] != 255)
            for (int c = 0; c < 3; ++c)
                out[c] = static_cast<uint8_t>(std::min(255.0f, std::ceil(out[c] * 255.0f / out[3])));
    }
    return rgba;
}

} // namespace

// The C callbacks that GLFW calls; each hands over to the current view.
struct GLViewImplCallbacks
{
    static void onError(int errorID, const char* errorDesc)
    {
        if (glViewImplCurrent)
            glViewImplCurrent->onGLFWError(errorID, errorDesc);
    }
    static void onMouse(GLFWwindow* window, int button, int action, int modify)
    {
        if (glViewImplCurrent)
            glViewImplCurrent->onGLFWMouseCallBack(window, button, action, modify);
    }
    static void onMouseMove(GLFWwindow* window, double x, double y)
    {
        if (glViewImplCurrent)
            glViewImplCurrent->onGLFWMouseMoveCallBack(window, x, y);
    }
    static void onScroll(GLFWwindow* window, double x, double y)
    {
        if (glViewImplCurrent)
            glViewImplCurrent->onGLFWMouseScrollCallback(window, x, y);
    }
    static void onChar(GLFWwindow* window, unsigned int character)
    {
        if (glViewImplCurrent)
            glViewImplCurrent->onGLFWCharCallback(window, character);
    }
    static void onKey(GLFWwindow* window, int key, int scancode, int action, int mods)
    {
        if (glViewImplCurrent)
            glViewImplCurrent->onGLFWKeyCallback(window, key, scancode, action, mods);
    }
    static void onWindowPos(GLFWwindow* window, int x, int y)
    {
        if (glViewImplCurrent)
            glViewImplCurrent->onGLFWWindowPosCallback(window, x, y);
    }
    static void onWindowSize(GLFWwindow* window, int width, int height)
    {
        if (glViewImplCurrent)
            glViewImplCurrent->onGLFWWindowSizeCallback(window, width, height);
    }
    static void onWindowIconify(GLFWwindow* window, int iconified)
    {
        if (glViewImplCurrent)
            glViewImplCurrent->onGLFWWindowIconifyCallback(window, iconified);
    }
    static void onWindowFocus(GLFWwindow* window, int focused)
    {
        if (glViewImplCurrent)
            glViewImplCurrent->onGLFWWindowFocusCallback(window, focused);
    }
    static void onWindowClose(GLFWwindow* window)
    {
        if (glViewImplCurrent)
            glViewImplCurrent->onGLFWWindowCloseCallback(window);
    }
};

GLViewImpl::IMEReceiver::~IMEReceiver() = default;

// One receiver serves the whole process, and null switches text delivery off. The pointer is only
// borrowed, so a receiver has to be unset before it is destroyed.
void GLViewImpl::setIMEReceiver(IMEReceiver* receiver)
{
    glViewImplIMEReceiver = receiver;
}

GLViewImpl::IMEReceiver* GLViewImpl::getIMEReceiver()
{
    return glViewImplIMEReceiver;
}

GLViewImpl* GLViewImpl::create(std::string_view viewName)
{
    return createWithRect(viewName, Rect(0.0f, 0.0f, 960.0f, 640.0f), 1.0f, false);
}

// Returns null when the size is refused or the setup fails. Otherwise the view's one reference
// belongs to the autorelease pool, and a caller that wants to keep the view must retain it.
GLViewImpl* GLViewImpl::createWithRect(std::string_view viewName, const Rect& rect, float frameZoomFactor,
                                       bool resizable)
{
    // A size the window system cannot make would end the process through the fatal window
    // message: a script's size is refused here instead.
    if (!glViewImplWindowFits(rect.size.width, rect.size.height, frameZoomFactor))
    {
        AXLOGW("{}GLViewImpl::createWithRect: a window of {} x {} at zoom {} is refused (1 to {} a side)\n",
               rect.size.width, rect.size.height, frameZoomFactor, kGLViewImplLargestSide);
        return nullptr;
    }
    auto* view = new GLViewImpl(true);
    if (view->initWithRect(viewName, rect, frameZoomFactor, resizable))
    {
        view->autorelease();
        return view;
    }
    // Dropping the sole reference runs the destructor, which takes back the live count and the
    // callback pointer that the constructor set.
    view->release();
    return nullptr;
}

GLViewImpl* GLViewImpl::createWithFullScreen(std::string_view viewName)
{
    // The view comes before the monitor query because its constructor initialises GLFW, without
    // which no monitor can be asked for. The monitor kept in the view is what later makes
    // initWithRect open the window full screen.
    auto* view = new GLViewImpl(true);
    view->_monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = view->_monitor ? glfwGetVideoMode(view->_monitor) : nullptr;
    if (!mode)
    {
        AXLOGE("{}GLViewImpl::createWithFullScreen: no primary monitor for \"{}\"\n", viewName);
        view->release();
        return nullptr;
    }
    glfwWindowHint(GLFW_REFRESH_RATE, mode->refreshRate);
    glfwWindowHint(GLFW_RED_BITS, mode->redBits);
    glfwWindowHint(GLFW_BLUE_BITS, mode->blueBits);
    glfwWindowHint(GLFW_GREEN_BITS, mode->greenBits);
    // The frame is the monitor's current mode at zoom 1, so frame pixels and window coordinates
    // are the same here.
    const Rect rect(0.0f, 0.0f, static_cast<float>(mode->width), static_cast<float>(mode->height));
    if (view->initWithRect(viewName, rect, 1.0f, false))
    {
        view->autorelease();
        return view;
    }
    view->release();
    return nullptr;
}

// With initGLFW false GLFW must already have been initialised by someone else, since nothing later
// does it.
GLViewImpl::GLViewImpl(bool initGLFW)
{
    _viewName = "axon2";
    ++glViewImplLiveViews;
    glViewImplBuildKeyCodeMap();
    glViewImplCurrent = this;
    if (initGLFW)
    {
        // GLFW accepts an error callback before glfwInit, and the current view is already set, so
        // an error during glfwInit reaches onGLFWError as well. For a further view glfwInit finds
        // the library running and returns at once.
        glfwSetErrorCallback(GLViewImplCallbacks::onError);
        glfwInit();
    }
}

GLViewImpl::~GLViewImpl()
{
    // The Director's own view, when it is another one: it takes the callbacks and the context
    // back from a view a script made and let go.
    Director* director = getExistingDirector();
    // Null when there is no Director or its view is of another class. It is also cleared when the
    // Director's own view is the one dying, and the callbacks then have no target until another
    // view is made.
    auto* kept = director ? dynamic_cast<GLViewImpl*>(director->getGLView()) : nullptr;
    if (kept == this)
        kept = nullptr;
    // A view created after this one keeps receiving the callbacks.
    if (glViewImplCurrent == this)
        glViewImplCurrent = kept;
    // The handle is cleared before destroyWindow runs, so a call that comes back into this view
    // finds no window to destroy twice.
    if (_loopWindow)
        vorn::msgloop::destroyWindow(std::exchange(_loopWindow, 0));
    // GLFW ends with the last view: another view's death takes only its own window.
    if (--glViewImplLiveViews > 0)
    {
        // end() clears _mainWindow but leaves _ownWindow, which therefore still names the window
        // to destroy.
        if (_ownWindow)
        {
            // Asked before the window goes, because destroying it detaches its context and the
            // answer would be lost.
            const bool wasCurrent = glfwGetCurrentContext() == _ownWindow;
            glfwDestroyWindow(std::exchange(_ownWindow, nullptr));
            if (wasCurrent && kept && kept->_mainWindow)
                glfwMakeContextCurrent(kept->_mainWindow);
        }
        return;
    }
    // Terminating GLFW destroys its remaining windows and cursors, so the last view does not
    // destroy its own window first.
    glfwTerminate();
}

// Closes the view without destroying the GLFW window, which is left to the destructor. With
// _mainWindow null, isOpenGLReady turns false, windowShouldClose turns true, and calls such as
// swapBuffers and setCursorVisible do nothing.
void GLViewImpl::end()
{
    if (_mainWindow)
    {
        glfwSetWindowShouldClose(_mainWindow, GLFW_TRUE);
        _mainWindow = nullptr;
    }
    if (_loopWindow)
        vorn::msgloop::destroyWindow(std::exchange(_loopWindow, 0));
    // This may be the last reference and run the destructor, so no member may be touched after it.
    release();
}

bool GLViewImpl::isOpenGLReady()
{
    return _mainWindow != nullptr;
}

void GLViewImpl::swapBuffers()
{
    if (_mainWindow)
        glfwSwapBuffers(_mainWindow);
}

// Nothing has to be opened for text: characters go to the IME receiver whenever one is set and no
// edit control holds the keyboard.
void GLViewImpl::setIMEKeyboardState(bool /*open*/) {}

bool GLViewImpl::windowShouldClose()
{
    if (!_mainWindow)
        return true;
    return glfwWindowShouldClose(_mainWindow) != 0;
}

void GLViewImpl::pollEvents()
{
    // GLFW runs the callbacks of the queued events inside this call and on the calling thread, so
    // the input state is up to date when it returns.
    glfwPollEvents();
    // Edit-control messages posted from the callbacks run once the window's own are in.
    vorn::editcontrol::drainPostedMessages();
}

void GLViewImpl::setFrameSize(float width, float height)
{
    if (!glViewImplWindowFits(width, height, _frameZoomFactor))
    {
        AXLOGW("{}GLViewImpl::setFrameSize: a frame of {} x {} at zoom {} is refused (1 to {} a side)\n",
               width, height, _frameZoomFactor, kGLViewImplLargestSide);
        return;
    }
    // The base call stores the frame in _screenSize, which updateFrameSize then multiplies by the
    // zoom, so it has to come first. A frame of 960 x 640 at zoom 1.5 asks for a window of 1440 x
    // 960. A refused size leaves both frame and window as they were.
    GLView::setFrameSize(width, height);
    updateFrameSize();
}

void GLViewImpl::setFrameZoomFactor(float zoomFactor)
{
    if (std::fabs(_frameZoomFactor - zoomFactor) < FLT_EPSILON)
        return;
    // Without a frame yet, the zoom alone is checked.
    const bool framed = _screenSize.width > 0.0f && _screenSize.height > 0.0f;
    if (framed ? !glViewImplWindowFits(_screenSize.width, _screenSize.height, zoomFactor)
               : !glViewImplWindowFits(1.0, 1.0, std::max(zoomFactor, 1.0f)))
    {
        AXLOGW("{}GLViewImpl::setFrameZoomFactor: a zoom of {} for a frame of {} x {} is refused (1 to {} a "
               "side)\n",
               zoomFactor, _screenSize.width, _screenSize.height, kGLViewImplLargestSide);
        return;
    }
    // The frame keeps its size and the window follows the zoom: 960 x 640 at zoom 0.5 asks for a
    // window of 480 x 320.
    _frameZoomFactor = zoomFactor;
    updateFrameSize();
}

float GLViewImpl::getFrameZoomFactor() const
{
    return _frameZoomFactor;
}

void GLViewImpl::setCursorVisible(bool isVisible)
{
    if (_mainWindow)
        glfwSetInputMode(_mainWindow, GLFW_CURSOR, isVisible ? GLFW_CURSOR_NORMAL : GLFW_CURSOR_HIDDEN);
}

// Returns a new GLFW cursor, or null after a warning. The operation is the calling method's name
// and serves only the log text. The hot spot counts in image pixels from the top left corner.
GLFWcursor* GLViewImpl::loadCursor(const char* operation, const std::string& filename, int hotX, int hotY)
{
    RefPtr<Image> image = RefPtr<Image>::adopt(new Image());
    std::vector<uint8_t> rgba;
    if (image->initWithImageFile(filename))
        rgba = glViewImplStraightRgba(*image);
    if (rgba.empty())
    {
        AXLOGW("{}GLViewImpl::{}: can't load the cursor image \"{}\"\n", operation, filename);
        return nullptr;
    }
    // GLFW copies the pixels before glfwCreateCursor returns, so the image and the buffer may die
    // with this method.
    GLFWimage cursorImage{image->getWidth(), image->getHeight(), rgba.data()};
    GLFWcursor* cursor = glfwCreateCursor(&cursorImage, hotX, hotY);
    if (!cursor)
        AXLOGW("{}GLViewImpl::{}: GLFW made no cursor of \"{}\"\n", operation, filename);
    return cursor;
}

// An image that fails to load leaves the previous cursor in place. A new one shows at once on the
// window of the Director's view, and _normalCursor is used again when a captured press is
// released, to take back the click cursor.
void GLViewImpl::setNormalCursorIcon(const std::string& filename, int hotX, int hotY)
{
    GLFWcursor* cursor = loadCursor("setNormalCursorIcon", filename, hotX, hotY);
    if (!cursor)
        return;
    _normalCursor = cursor;
    auto* view = dynamic_cast<GLViewImpl*>(Director::getInstance()->getGLView());
    if (view && view->_mainWindow)
        glfwSetCursor(view->_mainWindow, cursor);
}

// Only stores the cursor; it shows from the next press that lands in the viewport.
void GLViewImpl::setClickCursorIcon(const std::string& filename, int hotX, int hotY)
{
    if (GLFWcursor* cursor = loadCursor("setClickCursorIcon", filename, hotX, hotY))
        _clickCursor = cursor;
}

// A null cursor makes GLFW show the standard arrow. With both members null, presses and releases
// no longer change the cursor.
void GLViewImpl::resetClickCursorIcon()
{
    _normalCursor = nullptr;
    _clickCursor = nullptr;
    auto* view = dynamic_cast<GLViewImpl*>(Director::getInstance()->getGLView());
    if (view && view->_mainWindow)
        glfwSetCursor(view->_mainWindow, nullptr);
}

int GLViewImpl::getRetinaFactor() const
{
    return _retinaFactor;
}

void GLViewImpl::setViewPortInPoints(float x, float y, float w, float h)
{
    // Takes frame pixels to framebuffer pixels. The viewport origin is already in frame pixels, so
    // it gets this factor but not the scale. With scale 2, origin 40 and factor 1.5, a design x of
    // 100 becomes 100 * 2 * 1.5 + 40 * 1.5 = 360.
    const float factor = static_cast<float>(_retinaFactor) * _frameZoomFactor;
    Viewport viewport;
    viewport.x = glViewImplTruncToInt32(x * _scaleX * factor + _viewPortRect.origin.x * factor);
    viewport.y = glViewImplTruncToInt32(y * _scaleY * factor + _viewPortRect.origin.y * factor);
    viewport.width = glViewImplTruncToUint32(w * _scaleX * factor);
    viewport.height = glViewImplTruncToUint32(h * _scaleY * factor);
    Camera::setDefaultViewport(viewport);
}

void GLViewImpl::setViewName(std::string_view viewname)
{
    // The server refuses a title longer than one request carries; the title is cut there, at
    // a character's start.
    const std::size_t limit = vorn::x11windows::titleLimit();
    if (viewname.size() > limit)
    {
        // The cut is the index of the first byte dropped, which exists because the name is longer
        // than the limit. Bytes of the form 10xxxxxx continue a UTF-8 character: with a limit of
        // 10 and a two-byte character at 9 and 10, the cut moves back to 9 and the whole character
        // goes.
        std::size_t cut = limit;
        while (cut > 0 && (static_cast<unsigned char>(viewname[cut]) & 0xC0) == 0x80)
            --cut;
        AXLOGW("{}GLViewImpl::setViewName: a title of {} bytes is cut to {}, the most the window system "
               "takes\n",
               viewname.size(), cut);
        viewname = viewname.substr(0, cut);
    }
    GLView::setViewName(viewname);
    // initWithRect calls this before there is a window. The name is then just stored, already cut,
    // and passed to glfwCreateWindow.
    if (_mainWindow)
    {
        vorn::x11windows::installErrorLog();
        glfwSetWindowTitle(_mainWindow, _viewName.c_str());
    }
    if (_loopWindow)
        vorn::msgloop::setCaption(_loopWindow, _viewName);
}

void GLViewImpl::setScissorInPoints(float x, float y, float w, float h)
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    if (!renderer)
        return;
    // The same mapping as in setViewPortInPoints, which getScissorRect reverses; the three have to
    // change together.
    const float factor = static_cast<float>(_retinaFactor) * _frameZoomFactor;
    renderer->setScissorRect(
        static_cast<float>(glViewImplTruncToInt32(x * _scaleX * factor + _viewPortRect.origin.x * factor)),
        static_cast<float>(glViewImplTruncToInt32(y * _scaleY * factor + _viewPortRect.origin.y * factor)),
        static_cast<float>(glViewImplTruncToUint32(w * _scaleX * factor)),
        static_cast<float>(glViewImplTruncToUint32(h * _scaleY * factor)));
}

Rect GLViewImpl::getScissorRect() const
{
    Renderer* renderer = Director::getInstance()->getRenderer();
    if (!renderer)
        return Rect();
    // Reverses the mapping: with scale 2, origin 40 and factor 1.5, pixel 360 gives (360 - 60) / 3
    // = 100 design units. The setter cuts to whole pixels, so a rectangle read back can differ
    // slightly from the one set. The scales must not be zero.
    const float factor = static_cast<float>(_retinaFactor) * _frameZoomFactor;
    const auto& rect = renderer->getScissorRect();
    return Rect((static_cast<float>(rect.x) - _viewPortRect.origin.x * factor) / (_scaleX * factor),
                (static_cast<float>(rect.y) - _viewPortRect.origin.y * factor) / (_scaleY * factor),
                static_cast<float>(rect.width) / (_scaleX * factor),
                static_cast<float>(rect.height) / (_scaleY * factor));
}

void GLViewImpl::setIcon(const std::vector<std::string>& filelist)
{
    std::vector<RefPtr<Image>> images;
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<GLFWimage> icons;
    for (const std::string& filename : filelist)
    {
        RefPtr<Image> image = RefPtr<Image>::adopt(new Image());
        std::vector<uint8_t> rgba;
        if (image->initWithImageFile(filename))
            rgba = glViewImplStraightRgba(*image);
        if (rgba.empty())
        {
            AXLOGW("{}GLViewImpl::setIcon: skipped \"{}\": it does not load as an image\n", filename);
            continue;
        }
        // The two lists grow together, so one index names the same file in both; a skipped file
        // enters neither.
        images.push_back(std::move(image));
        pixels.push_back(std::move(rgba));
    }
    // With no usable image the present icon stays. Going on would pass a count of 0, which GLFW
    // takes as a request for the default icon.
    if (pixels.empty() || !_mainWindow)
        return;
    for (size_t i = 0; i < pixels.size(); ++i)
        icons.push_back(GLFWimage{images[i]->getWidth(), images[i]->getHeight(), pixels[i].data()});
    glfwSetWindowIcon(_mainWindow, static_cast<int>(icons.size()), icons.data());
}

void GLViewImpl::setIcon(const std::string& filename)
{
    setIcon(std::vector<std::string>{filename});
}

// A count of 0 makes GLFW go back to the window's default icon.
void GLViewImpl::setDefaultIcon()
{
    if (_mainWindow)
        glfwSetWindowIcon(_mainWindow, 0, nullptr);
}

void* GLViewImpl::getWin32Window()
{
    return nullptr;
}

namespace
{

// Mesa's software driver allocates and frees blocks of several megabytes every frame. By
// default glibc gives the freed top of the heap back to the kernel each time and faults fresh
// zeroed pages in on the next frame, which costs a window running a frame loop a tenth of its
// frame. Keep up to 64 MB of freed heap and grow it 16 MB at a time instead; settings the user
// gave through glibc's own environment variables win.
void glViewImplKeepHeapTop()
{
    // The malloc settings hold for the whole process, so the first view makes them and later views
    // skip them.
    static bool done = false;
    if (done)
        return;
    done = true;
    if (!std::getenv("MALLOC_TRIM_THRESHOLD_"))
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
    if (!std::getenv("MALLOC_TOP_PAD_"))
        mallopt(M_TOP_PAD, 16 << 20);
}

} // namespace

// The order of the steps matters. Window hints count only for windows created after them, GL calls
// need the context to be current, and the callbacks need the frame size and the scales. The caller
// checks the size beforehand.
bool GLViewImpl::initWithRect(std::string_view viewName, const Rect& rect, float frameZoomFactor,
                              bool resizable)
{
    glViewImplKeepHeapTop();
    setViewName(viewName);
    _frameZoomFactor = frameZoomFactor;
    float neededWidth = rect.size.width * frameZoomFactor;
    float neededHeight = rect.size.height * frameZoomFactor;

    const GLContextAttrs attrs = getGLContextAttrs();
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    glfwWindowHint(GLFW_RESIZABLE, resizable ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_RED_BITS, attrs.redBits);
    glfwWindowHint(GLFW_GREEN_BITS, attrs.greenBits);
    glfwWindowHint(GLFW_BLUE_BITS, attrs.blueBits);
    glfwWindowHint(GLFW_ALPHA_BITS, attrs.alphaBits);
    glfwWindowHint(GLFW_DEPTH_BITS, attrs.depthBits);
    glfwWindowHint(GLFW_STENCIL_BITS, attrs.stencilBits);
    glfwWindowHint(GLFW_SAMPLES, attrs.multisamplingCount);
    glfwWindowHint(GLFW_VISIBLE, attrs.visible ? GLFW_TRUE : GLFW_FALSE);
    glfwWindowHint(GLFW_DECORATED, attrs.decorated ? GLFW_TRUE : GLFW_FALSE);
    if (attrs.parentWindowHandle)
        AXLOGW("{}GLViewImpl::initWithRect: a parent window is not supported, \"{}\" opens as a top-level "
               "window\n",
               _viewName);

    // An X error of a window call is a log line, not the end of the client.
    vorn::x11windows::installErrorLog();
    // The size is cut to whole pixels. A monitor makes the window full screen, while null gives an
    // ordinary one; the last argument says that no GL objects are shared with another window.
    _mainWindow = glfwCreateWindow(static_cast<int>(neededWidth), static_cast<int>(neededHeight),
                                   _viewName.c_str(), _monitor, nullptr);
    // Kept apart from _mainWindow so that the destructor can still find the window after end().
    _ownWindow = _mainWindow;
    // The X error handler is one for the whole process, and GLFW can set its own while it creates
    // a window and context, so the log is installed once more.
    vorn::x11windows::installErrorLog();
    if (!_mainWindow)
    {
        // As long as there is no window, onGLFWError appends instead of replacing, so the message
        // lists the errors since construction and not just the last.
        std::string message = "Can't create window";
        if (!_glfwError.empty())
            message.append("\nMore info: \n").append(_glfwError);
        MessageBox::showFatal("Error launch application", message);
    }

    if (_mainWindow)
    {
        // A companion window in the message loop that mirrors the GLFW window: it starts with the
        // same caption and visibility, and later gets title changes from setViewName and the
        // minimised state from the iconify callback.
        vorn::msgloop::WindowDesc loopWindow;
        loopWindow.className = "vorn";
        loopWindow.caption = _viewName;
        loopWindow.visible = attrs.visible;
        _loopWindow = vorn::msgloop::createWindow(loopWindow);
    }

    int realWidth = 0;
    int realHeight = 0;
    // The window system may grant another size than the one asked for, and the frame has to follow
    // the real one.
    glfwGetWindowSize(_mainWindow, &realWidth, &realHeight);
    if (realWidth != static_cast<int>(neededWidth))
        neededWidth = static_cast<float>(realWidth);
    if (realHeight != static_cast<int>(neededHeight))
        neededHeight = static_cast<float>(realHeight);

    glfwMakeContextCurrent(_mainWindow);

    // Calls the base version on purpose, since the override would resize the window again. The
    // window holds whole pixels, so the frame is worked back from them: a width of 101 at zoom 1.5
    // asks for 151.5, the window gets 151, and the frame becomes about 100.67.
    GLView::setFrameSize(std::trunc(neededWidth) / _frameZoomFactor,
                         std::trunc(neededHeight) / _frameZoomFactor);
    updateDesignResolutionSize();

    // Registered after the frame size and the scales are set, because the mouse handlers divide by
    // the scales.
    glfwSetMouseButtonCallback(_mainWindow, GLViewImplCallbacks::onMouse);
    glfwSetCursorPosCallback(_mainWindow, GLViewImplCallbacks::onMouseMove);
    glfwSetScrollCallback(_mainWindow, GLViewImplCallbacks::onScroll);
    glfwSetCharCallback(_mainWindow, GLViewImplCallbacks::onChar);
    glfwSetKeyCallback(_mainWindow, GLViewImplCallbacks::onKey);
    glfwSetWindowPosCallback(_mainWindow, GLViewImplCallbacks::onWindowPos);
    glfwSetWindowSizeCallback(_mainWindow, GLViewImplCallbacks::onWindowSize);
    glfwSetWindowIconifyCallback(_mainWindow, GLViewImplCallbacks::onWindowIconify);
    glfwSetWindowFocusCallback(_mainWindow, GLViewImplCallbacks::onWindowFocus);
    glfwSetWindowCloseCallback(_mainWindow, GLViewImplCallbacks::onWindowClose);

    // epoxy resolves every entry point on first use; what can fail is the context's version.
    if (epoxy_gl_version() >= 33)
        loadFramebufferFunctions();
    else
        AXLOGE("{}glad: Failed to Load GL\n");

    // The driver checks the context's version itself and ends the process when it is too old.
    backend::DriverBase::getInstance();
    // The swap interval and the GL switches below act on the current context, so they come before
    // the context may go back to the drawing view.
    glfwSwapInterval(attrs.vsync ? 1 : 0);

    // In a core profile the point size that a vertex shader writes counts only while this is on.
    glEnable(GL_PROGRAM_POINT_SIZE);
    if (attrs.multisamplingCount > 0)
        glEnable(GL_MULTISAMPLE);
    // A view made while the Director draws through another leaves that one's context current:
    // the renderer's objects live there.
    Director* director = getExistingDirector();
    auto* drawing = director ? dynamic_cast<GLViewImpl*>(director->getGLView()) : nullptr;
    if (drawing && drawing != this && drawing->_mainWindow)
        glfwMakeContextCurrent(drawing->_mainWindow);
    return true;
}

void GLViewImpl::updateFrameSize()
{
    if (!_mainWindow || _screenSize.width <= 0.0f || _screenSize.height <= 0.0f)
        return;
    int windowWidth = 0;
    int windowHeight = 0;
    int framebufferWidth = 0;
    int framebufferHeight = 0;
    glfwGetWindowSize(_mainWindow, &windowWidth, &windowHeight);
    glfwGetFramebufferSize(_mainWindow, &framebufferWidth, &framebufferHeight);
    // A framebuffer exactly twice the window on both axes marks a high-density monitor, for
    // example 1920 x 1280 pixels behind a window of 960 x 640.
    if (framebufferWidth == windowWidth * 2 && framebufferHeight == windowHeight * 2)
    {
        _isInRetinaMonitor = true;
        _retinaFactor = 2;
        // Comes to 0.5 * 2 * zoom, which is the zoom itself. Both branches thus ask for the same
        // window size, and what differs is the retina factor that the viewport and scissor
        // mappings read.
        const float factor = 0.5f * static_cast<float>(_retinaFactor) * _frameZoomFactor;
        glfwSetWindowSize(_mainWindow, static_cast<int>(_screenSize.width * factor),
                          static_cast<int>(_screenSize.height * factor));
    }
    else
    {
        _isInRetinaMonitor = false;
        _retinaFactor = 1;
        glfwSetWindowSize(_mainWindow, static_cast<int>(_screenSize.width * _frameZoomFactor),
                          static_cast<int>(_screenSize.height * _frameZoomFactor));
    }
}

// epoxy gives ten times the major version plus the minor, so 3.0 is 30 and 3.3 is 33. initWithRect
// calls this from 33 upwards, where the first check already answers true; the extension checks
// concern older contexts.
bool GLViewImpl::loadFramebufferFunctions()
{
    // Core 3.0 brings framebuffer objects under their plain names. Otherwise an extension
    // must provide them; epoxy resolves the suffixed entry points by itself, so what is
    // left here is the check.
    if (epoxy_gl_version() >= 30)
        return true;

    AXLOGW("{}OpenGL: glGenFramebuffers is nullptr, try to detect an extension\n");
    if (epoxy_has_gl_extension("GL_ARB_framebuffer_object"))
    {
        AXLOGI("{}OpenGL: ARB_framebuffer_object is supported\n");
        return true;
    }
    if (epoxy_has_gl_extension("GL_EXT_framebuffer_object"))
    {
        AXLOGI("{}OpenGL: EXT_framebuffer_object is supported\n");
        return true;
    }
    if (epoxy_has_gl_extension("GL_ANGLE_framebuffer_blit"))
    {
        AXLOGI("{}OpenGL: GL_ANGLE_framebuffer_object is supported\n");
        return true;
    }
    AXLOGE("{}OpenGL: No framebuffers extension is supported\n");
    AXLOGE("{}OpenGL: Any call to Fbo will crash!\n");
    return false;
}

void GLViewImpl::onGLFWError(int errorID, const char* errorDesc)
{
    const char* description = errorDesc ? errorDesc : "";
    // With a window, just the latest error is kept. Without one the errors are collected line by
    // line, since initWithRect shows them in its fatal message.
    if (_mainWindow)
        _glfwError = fmt::format("GLFWError #{} Happen, {}", errorID, description);
    else
        _glfwError.append(fmt::format("GLFWError #{} Happen, {}\n", errorID, description));
    std::string_view text = _glfwError;
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    AXLOGE("{}{}\n", text);
}

// Reports a single button: left wins over right and right over middle, so with left and right both
// held the answer is 0. The numbers equal GLFW's own button numbers, which the button callback
// passes on unchanged, and -1 means that none is down.
int32_t GLViewImpl::pressedMouseButton() const
{
    if (!_mainWindow)
        return -1;
    if (glfwGetMouseButton(_mainWindow, GLFW_MOUSE_BUTTON_LEFT) == GLFW_PRESS)
        return 0;
    if (glfwGetMouseButton(_mainWindow, GLFW_MOUSE_BUTTON_RIGHT) == GLFW_PRESS)
        return 1;
    if (glfwGetMouseButton(_mainWindow, GLFW_MOUSE_BUTTON_MIDDLE) == GLFW_PRESS)
        return 2;
    return -1;
}

void GLViewImpl::onGLFWMouseCallBack(GLFWwindow* /*window*/, int button, int action, int /*modify*/)
{
    // The left and right buttons act as a touch and also send a mouse event; other buttons send
    // the mouse event alone.
    if (button == GLFW_MOUSE_BUTTON_LEFT || button == GLFW_MOUSE_BUTTON_RIGHT)
    {
        // Both buttons share touch id 0, so pressing the second while the first is held begins no
        // new touch. Left down, right down, right up ends the touch at that release, and the later
        // left release sends only its mouse event.
        intptr_t id = 0;
        float x = _mouseX;
        float y = _mouseY;
        // The edit controls over the game window see a left press first, as on Windows.
        if (button == GLFW_MOUSE_BUTTON_LEFT && action == GLFW_PRESS &&
            vorn::editcontrol::leftButtonDown(_mouseX, _mouseY))
            return;
        if (action == GLFW_PRESS)
        {
            // Set for a press outside the viewport too. No touch is active then, so the moves that
            // follow find no matching id and are skipped.
            _captured = true;
            const Rect& vp = _viewPortRect;
            // While the viewport is still all zero there is no area to test against, and a press
            // anywhere counts as inside.
            const bool zeroViewport =
                std::fabs(vp.origin.x) < FLT_EPSILON && std::fabs(vp.origin.y) < FLT_EPSILON &&
                std::fabs(vp.size.width) < FLT_EPSILON && std::fabs(vp.size.height) < FLT_EPSILON;
            // A press in a border begins no touch: with the viewport starting at y 40, a press at
            // y 20 is outside. Its mouse event is still sent below.
            const bool inside = vp.origin.x <= _mouseX && _mouseX <= vp.origin.x + vp.size.width &&
                                vp.origin.y <= _mouseY && _mouseY <= vp.origin.y + vp.size.height;
            if (zeroViewport || inside)
            {
                if (_clickCursor && _mainWindow)
                    glfwSetCursor(_mainWindow, _clickCursor);
                handleTouchesBegin(1, &id, &x, &y, button);
            }
        }
        else if (action == GLFW_RELEASE && _captured)
        {
            if (_normalCursor && _mainWindow)
                glfwSetCursor(_mainWindow, _normalCursor);
            _captured = false;
            handleTouchesEnd(1, &id, &x, &y, button);
        }
    }

    // Frame pixels to design units, as in the move and scroll handlers: x 240 with origin 40 and
    // scale 2 gives 100. Y is not flipped and keeps counting from the top.
    const float cursorX = (_mouseX - _viewPortRect.origin.x) / _scaleX;
    const float cursorY = (_mouseY - _viewPortRect.origin.y) / _scaleY;
    if (action == GLFW_PRESS || action == GLFW_RELEASE)
    {
        EventMouse event(action == GLFW_PRESS ? EventMouse::MouseEventType::MOUSE_DOWN
                                              : EventMouse::MouseEventType::MOUSE_UP);
        event.setMouseInfo(cursorX, cursorY, static_cast<EventMouse::MouseButton>(button));
        glViewImplDispatch(&event);
    }
}

void GLViewImpl::onGLFWMouseMoveCallBack(GLFWwindow* /*window*/, double x, double y)
{
    // GLFW reports window coordinates, and dividing by the zoom gives frame pixels: 300 at zoom
    // 1.5 becomes 200. Both members must be set before the touch and the event below, which are
    // built from them.
    _mouseX = static_cast<float>(x / _frameZoomFactor);
    _mouseY = static_cast<float>(y / _frameZoomFactor);
    if (_captured)
    {
        intptr_t id = 0;
        float touchX = _mouseX;
        float touchY = _mouseY;
        handleTouchesMove(1, &id, &touchX, &touchY);
    }

    const float cursorX = (_mouseX - _viewPortRect.origin.x) / _scaleX;
    const float cursorY = (_mouseY - _viewPortRect.origin.y) / _scaleY;
    EventMouse event(EventMouse::MouseEventType::MOUSE_MOVE);
    event.setMouseInfo(cursorX, cursorY, static_cast<EventMouse::MouseButton>(pressedMouseButton()));
    glViewImplDispatch(&event);
}

void GLViewImpl::onGLFWMouseScrollCallback(GLFWwindow* /*window*/, double x, double y)
{
    const float cursorX = (_mouseX - _viewPortRect.origin.x) / _scaleX;
    const float cursorY = (_mouseY - _viewPortRect.origin.y) / _scaleY;
    EventMouse event(EventMouse::MouseEventType::MOUSE_SCROLL);
    // GLFW counts scrolling up as positive and the event takes the opposite sign, so one notch up
    // arrives as -1.
    event.setScrollData(static_cast<float>(x), -static_cast<float>(y));
    event.setMouseInfo(cursorX, cursorY, static_cast<EventMouse::MouseButton>(pressedMouseButton()));
    glViewImplDispatch(&event);
}

void GLViewImpl::onGLFWKeyCallback(GLFWwindow* /*window*/, int key, int /*scancode*/, int action, int mods)
{
    // A shown edit control with the focus takes the keys; the game window hears nothing.
    if (vorn::editcontrol::controlHasKeyboard())
    {
        // A repeat counts as a further press, so a held backspace goes on deleting. Releases are
        // not passed on, and typed text comes separately through the character callback.
        if (action == GLFW_PRESS || action == GLFW_REPEAT)
            vorn::editcontrol::keyDown(glViewImplVirtualKey(key), (mods & GLFW_MOD_CONTROL) != 0);
        return;
    }
    const int32_t keyCode = glViewImplKeyCodeMap[key];
    // A repeat is sent as pressed too, so a listener gets several presses before the one release.
    EventKeyboard event(keyCode, action != GLFW_RELEASE);
    glViewImplDispatch(&event);

    if (action != GLFW_PRESS && action != GLFW_REPEAT)
        return;
    // Read after the dispatch, so a listener that has just set or cleared the receiver decides who
    // gets this very key.
    IMEReceiver* receiver = glViewImplIMEReceiver;
    if (!receiver)
        return;
    if (keyCode == kGLViewImplBackspace)
        receiver->deleteBackward(1);
    else if (glViewImplIsControlKey(keyCode))
        receiver->controlKey(keyCode);
}

void GLViewImpl::onGLFWCharCallback(GLFWwindow* /*window*/, unsigned int character)
{
    if (vorn::editcontrol::controlHasKeyboard())
    {
        vorn::editcontrol::character(static_cast<char32_t>(character));
        return;
    }
    std::string utf8;
    const char32_t codePoint = static_cast<char32_t>(character);
    // A code point that cannot be converted inserts nothing. The text lies in a local string, so
    // the receiver has to copy what it wants to keep.
    if (StringUtils::UTF32ToUTF8(std::u32string_view(&codePoint, 1), utf8) && !utf8.empty() &&
        !glViewImplIsIgnoredCharacter(utf8) && glViewImplIMEReceiver)
        glViewImplIMEReceiver->insertText(utf8.data(), utf8.size());

    // Full-width digits 0 to 6 also arrive as the release of the plain digit key.
    if (character >= 0xFF10 && character <= 0xFF16)
    {
        // Full-width forms lie 0xFEE0 above their ASCII characters: 0xFF11 gives 0x31, which is
        // GLFW_KEY_1, and the table turns that into 77.
        EventKeyboard event(glViewImplKeyCodeMap[static_cast<int>(character - 0xFEE0)], false);
        glViewImplDispatch(&event);
    }
}

void GLViewImpl::onGLFWWindowPosCallback(GLFWwindow* /*window*/, int x, int y)
{
    Director::getInstance()->setViewport();
    Vec2 position(static_cast<float>(x), static_cast<float>(y));
    glViewImplDispatchCustom(EVENT_WINDOW_POSITIONED, &position);
}

void GLViewImpl::onGLFWWindowSizeCallback(GLFWwindow* /*window*/, int width, int height)
{
    // A zero side could lead to zero scales, by which the mouse handlers divide. With the policy
    // still UNKNOWN there is no design resolution to fit to the new size.
    if (width == 0 || height == 0 || _resolutionPolicy == ResolutionPolicy::UNKNOWN)
        return;
    // Kept to recognise the echo of the engine's own resize. After setFrameSize(1280, 720) at zoom
    // 1 the callback brings 1280 x 720 again, the whole-pixel sizes match, and no event goes out;
    // the scales are recomputed all the same.
    const Size previous = _screenSize;
    GLView::setFrameSize(static_cast<float>(width) / _frameZoomFactor,
                         static_cast<float>(height) / _frameZoomFactor);
    updateDesignResolutionSize();
    if (static_cast<int>(_screenSize.width) == static_cast<int>(previous.width) &&
        static_cast<int>(_screenSize.height) == static_cast<int>(previous.height))
        return;
    // The event carries the window's size, not the frame's; the two differ by the zoom.
    Vec2 size(static_cast<float>(width), static_cast<float>(height));
    glViewImplDispatchCustom(EVENT_WINDOW_RESIZED, &size);
}

void GLViewImpl::onGLFWWindowIconifyCallback(GLFWwindow* /*window*/, int iconified)
{
    // The message loop's window is updated before the application hears of the change, and also
    // when there is no application.
    if (_loopWindow)
        vorn::msgloop::setMinimised(_loopWindow, iconified == GLFW_TRUE);
    Application* application = Application::getInstance();
    if (!application)
        return;
    if (iconified == GLFW_TRUE)
        application->applicationDidEnterBackground();
    else
        application->applicationWillEnterForeground();
}

void GLViewImpl::onGLFWWindowFocusCallback(GLFWwindow* /*window*/, int focused)
{
    glViewImplDispatchCustom(focused == GLFW_TRUE ? EVENT_WINDOW_FOCUSED : EVENT_WINDOW_UNFOCUSED, nullptr);
}

void GLViewImpl::onGLFWWindowCloseCallback(GLFWwindow* window)
{
    // GLFW has already set the window's close flag when it calls this. With no listener the flag
    // stays and windowShouldClose answers true; a listener that writes false has the flag cleared,
    // and the window lives on.
    bool isClose = true;
    glViewImplDispatchCustom(EVENT_WINDOW_CLOSE, &isClose);
    if (!isClose && window)
        glfwSetWindowShouldClose(window, GLFW_FALSE);
}

} // namespace ax
