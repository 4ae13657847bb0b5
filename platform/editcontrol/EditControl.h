#pragma once

// Stands in for the Win32 "EDIT" control the edit box puts over the game window, together
// with the window services it is driven through: creation and destruction of child windows,
// styles, user data, replaceable window procedures (subclassing), sent and posted messages,
// keyboard focus, visibility and frames.
//
// Keeps: one edit model per control holding its text in UTF-16, a selection (EM_SETSEL, where
// a start of -1 drops the selection and an end of -1 means the end of the text) and a limit in
// UTF-16 units (0 and negative values mean none). ES_MULTILINE, ES_PASSWORD (masks a
// single-line control with its password character, '*' until EM_SETPASSWORDCHAR changes it),
// ES_NUMBER (non-digits are refused), ES_UPPERCASE and the alignment bits. "Send" runs the
// procedure at once; "post" queues the message until the window layer drains the queue right
// after it polls its events. One window has the keyboard focus: the game window or a control;
// hiding or destroying the focused control gives it back to the game window, and hiding
// delivers the control's WM_KILLFOCUS. A control's own procedure types characters, handles
// Backspace, Delete, Left, Right, Home, End and Enter (a line feed when multi-line), and
// reports each user edit to the game window as WM_COMMAND with EN_CHANGE.
//
// LIMITATIONS: no clipboard, no IME composition, no scrolling, no drawing (the edit box draws
// the text), no mouse selection inside a control. WM_CHAR carries a whole code point, not a
// UTF-16 unit. Window handles are never reused.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

namespace vorn::editcontrol
{

using Handle = uint32_t;
constexpr Handle kNoWindow = 0;
constexpr Handle kGameWindow = 1;

// Message numbers, as Win32 numbers them.
enum : uint32_t
{
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_SETCURSOR = 0x0020,
    WM_SETFONT = 0x0030,
    WM_KEYDOWN = 0x0100,
    WM_CHAR = 0x0102,
    WM_COMMAND = 0x0111,
    WM_LBUTTONDOWN = 0x0201,
    EM_SETSEL = 0x00B1,
    EM_SCROLLCARET = 0x00B7,
    EM_LIMITTEXT = 0x00C5,
    EM_SETPASSWORDCHAR = 0x00CC,
};

// The WM_COMMAND notification code of a change.
constexpr uint32_t EN_CHANGE = 0x0300;

// Style bits.
enum : uint32_t
{
    ES_LEFT = 0x0000,
    ES_CENTER = 0x0001,
    ES_RIGHT = 0x0002,
    ES_MULTILINE = 0x0004,
    ES_UPPERCASE = 0x0008,
    ES_PASSWORD = 0x0020,
    ES_AUTOVSCROLL = 0x0040,
    ES_AUTOHSCROLL = 0x0080,
    ES_NUMBER = 0x2000,
    WS_TABSTOP = 0x00010000,
    WS_BORDER = 0x00800000,
    WS_CLIPCHILDREN = 0x02000000,
    WS_CHILD = 0x40000000,
};

// Virtual-key codes the controls and the edit box read.
enum : int
{
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_CONTROL = 0x11,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_RIGHT = 0x27,
    VK_DELETE = 0x2E,
};

using WindowProc =
    std::function<intptr_t(Handle window, uint32_t message, uintptr_t wParam, intptr_t lParam)>;

struct Frame
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// ---- The Win32 calls the edit box makes ----

// A hidden "EDIT" child of the game window, with the given style and child id.
Handle createEditControl(uint32_t style, int childId);
bool destroyWindow(Handle window);
bool isWindow(Handle window);
uint32_t getStyle(Handle window);
void setStyle(Handle window, uint32_t style);
void* getUserData(Handle window);
void setUserData(Handle window, void* data);
// Installs a procedure and returns the one it replaces; the replaced one handles what the new
// one passes on through callWindowProc. Null for a window that does not exist.
WindowProc setWindowProc(Handle window, WindowProc proc);
intptr_t callWindowProc(const WindowProc& proc, Handle window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam);
intptr_t sendMessage(Handle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool postMessage(Handle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
void showWindow(Handle window, bool show);
bool isWindowVisible(Handle window);
bool setWindowText(Handle window, std::u16string_view text);
std::u16string getWindowText(Handle window);
int getWindowTextLength(Handle window);
void setWindowPos(Handle window, int x, int y, int width, int height);
Frame getWindowFrame(Handle window);
int getChildId(Handle window);
Handle getFocus();
// Negative while the key is down (only VK_CONTROL is tracked).
short getKeyState(int virtualKey);

// ---- What the window layer hands over ----

// Runs the posted messages in order, also those posted while draining.
void drainPostedMessages();
// True while a shown control has the keyboard focus: keys and characters go to it.
bool controlHasKeyboard();
// A key press or repeat: WM_KEYDOWN, then the WM_CHAR a translation gives (Backspace, Tab,
// Enter, Ctrl+A) to the focused control.
void keyDown(int virtualKey, bool control);
void character(char32_t codePoint);
// A left press at window pixels (x, y): inside a shown control the control takes the focus
// and true comes back; elsewhere the game window gets WM_LBUTTONDOWN and false comes back.
bool leftButtonDown(float x, float y);

// ---- Inspection ----

// The selection as (start, end) in UTF-16 units; the caret stands at the end.
std::pair<int, int> getSelection(Handle window);
int getLimit(Handle window);
char16_t getPasswordChar(Handle window);
// The text as the control shows it: masked for a single-line password control.
std::u16string getShownText(Handle window);

} // namespace vorn::editcontrol
