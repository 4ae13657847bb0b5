/*
 * Simulates, in memory, text fields driven by window messages beside one game window. keyDown,
 * character and leftButtonDown turn input into messages; sendMessage runs the target's current
 * procedure. For a control that starts as editControlDefaultProc, which edits the text and reports
 * changes to the game window as WM_COMMAND. setWindowProc can put another procedure in front,
 * which reaches the previous one through callWindowProc. The functions share one EditDesktop
 * without a lock, so calls must not overlap between threads.
 */
#include "platform/editcontrol/EditControl.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>

namespace vorn::editcontrol
{

namespace
{

// One record type serves the game window and the controls; `control` tells them apart, and
// functions that look up with editControlFindControl leave the game window alone.
struct EditWindow
{
    bool control = false;
    uint32_t style = 0;
    int childId = 0;
    void* userData = nullptr;
    WindowProc proc;
    bool visible = false;
    Frame frame;
    std::u16string text;
    // Both are offsets in UTF-16 units. The start may lie behind the end, since EM_SETSEL keeps
    // the order it is given; the end is where the caret is.
    int selectionStart = 0;
    int selectionEnd = 0;
    // In UTF-16 units; zero means no limit.
    int limit = 0;
    char16_t passwordChar = 0;
};

// Holds a handle and no pointer, so a message whose window is destroyed before the drain finds
// nothing and is dropped.
struct PostedMessage
{
    Handle window;
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
};

intptr_t editControlDefaultProc(Handle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
// Declared ahead because the EditDesktop constructor stores it.
intptr_t editControlGameWindowProc(Handle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

struct EditDesktop
{
    EditDesktop()
    {
        EditWindow game;
        game.visible = true;
        game.proc = editControlGameWindowProc;
        windows.emplace(kGameWindow, std::move(game));
    }

    // A map keeps its records in place while others come and go, so an EditWindow pointer stays
    // good until that window is erased.
    std::map<Handle, EditWindow> windows;
    std::deque<PostedMessage> posted;
    // Counts up and does not take back the handles of destroyed controls, so an old handle does
    // not reach a newer control.
    Handle nextHandle = kGameWindow + 1;
    Handle focus = kGameWindow;
    bool controlDown = false;
};

EditDesktop& editDesktop()
{
    static EditDesktop desktop;
    return desktop;
}

EditWindow* editControlFind(Handle window)
{
    auto& windows = editDesktop().windows;
    const auto it = windows.find(window);
    return it == windows.end() ? nullptr : &it->second;
}

// Null for the game window as well as for an unknown handle.
EditWindow* editControlFindControl(Handle window)
{
    EditWindow* found = editControlFind(window);
    return found && found->control ? found : nullptr;
}

// Focus moves; the control that loses it hears so.
void editControlMoveFocus(Handle to)
{
    EditDesktop& desktop = editDesktop();
    const Handle from = desktop.focus;
    if (from == to)
        return;
    // Changed before the message goes out, so a WM_KILLFOCUS handler that calls getFocus sees the
    // new owner.
    desktop.focus = to;
    if (editControlFindControl(from))
        sendMessage(from, WM_KILLFOCUS, to, 0);
}

int editControlLength(const EditWindow& w)
{
    return static_cast<int>(w.text.size());
}

void editControlNotifyChange(Handle window, const EditWindow& w)
{
    // The WM_COMMAND layout: notification code in the high word, child id in the low one. The mask
    // keeps a negative or large id from running into the code.
    const uintptr_t wParam =
        (static_cast<uintptr_t>(EN_CHANGE) << 16) | (static_cast<uint32_t>(w.childId) & 0xFFFF);
    sendMessage(kGameWindow, WM_COMMAND, wParam, static_cast<intptr_t>(window));
}

bool editControlIsHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool editControlIsLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

// Deletes the selection; false when it was empty.
bool editControlDeleteSelection(EditWindow& w)
{
    // The selection may run backwards: start 5 and end 2 removes units 2 to 4 and leaves the caret
    // at 2.
    const int from = std::min(w.selectionStart, w.selectionEnd);
    const int to = std::max(w.selectionStart, w.selectionEnd);
    if (from == to)
        return false;
    w.text.erase(static_cast<size_t>(from), static_cast<size_t>(to - from));
    w.selectionStart = w.selectionEnd = from;
    return true;
}

// Clamping here lets callers pass a caret one step outside the text, as VK_LEFT does at 0 and
// VK_RIGHT at the end.
void editControlCollapse(EditWindow& w, int caret)
{
    w.selectionStart = w.selectionEnd = std::clamp(caret, 0, editControlLength(w));
}

// All tests come before the first change, so a refused character leaves text and selection
// untouched; the false result also keeps EN_CHANGE from being sent.
bool editControlType(EditWindow& w, char32_t codePoint)
{
    if (codePoint > 0x10FFFF)
        return false;
    // The newline that Return types passes through here too, so a number field refuses it.
    if ((w.style & ES_NUMBER) && (codePoint < U'0' || codePoint > U'9'))
        return false;
    // Only the letters a to z are raised; accented ones stay as typed.
    if ((w.style & ES_UPPERCASE) && codePoint >= U'a' && codePoint <= U'z')
        codePoint -= U'a' - U'A';
    std::u16string units;
    if (codePoint > 0xFFFF)
    {
        // U+1F600 leaves 0xF600 here, which splits into 0xD83D and 0xDE00.
        const char32_t v = codePoint - 0x10000;
        units.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
    else
    {
        units.push_back(static_cast<char16_t>(codePoint));
    }
    // Selected text is about to be replaced, so it counts as free room: with limit 5, length 5 and
    // 2 units selected, one more unit gives 4 and fits. A surrogate pair needs two.
    const int selected = std::abs(w.selectionEnd - w.selectionStart);
    if (w.limit > 0 && editControlLength(w) - selected + static_cast<int>(units.size()) > w.limit)
        return false;
    editControlDeleteSelection(w);
    // Deleting has brought both ends together, so selectionEnd is the insertion point; with
    // nothing selected it already was.
    w.text.insert(static_cast<size_t>(w.selectionEnd), units);
    editControlCollapse(w, w.selectionEnd + static_cast<int>(units.size()));
    return true;
}

bool editControlBackspace(EditWindow& w)
{
    if (editControlDeleteSelection(w))
        return true;
    int caret = w.selectionEnd;
    if (caret == 0)
        return false;
    int from = caret - 1;
    // A surrogate pair is removed as one character; taking only its low half would leave a broken
    // text.
    if (from > 0 && editControlIsLowSurrogate(w.text[static_cast<size_t>(from)]) &&
        editControlIsHighSurrogate(w.text[static_cast<size_t>(from - 1)]))
        --from;
    w.text.erase(static_cast<size_t>(from), static_cast<size_t>(caret - from));
    editControlCollapse(w, from);
    return true;
}

bool editControlDelete(EditWindow& w)
{
    if (editControlDeleteSelection(w))
        return true;
    const int caret = w.selectionEnd;
    if (caret >= editControlLength(w))
        return false;
    int to = caret + 1;
    // The same pair rule looking forward. The caret does not move, because only text behind it
    // goes away.
    if (to < editControlLength(w) && editControlIsHighSurrogate(w.text[static_cast<size_t>(caret)]) &&
        editControlIsLowSurrogate(w.text[static_cast<size_t>(to)]))
        ++to;
    w.text.erase(static_cast<size_t>(caret), static_cast<size_t>(to - caret));
    return true;
}

intptr_t editControlDefaultProc(Handle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    EditWindow* w = editControlFindControl(window);
    if (!w)
        return 0;
    switch (message)
    {
    // Handling this message is what moves the focus. A replaced procedure that does not pass it on
    // keeps the focus where it was.
    case WM_SETFOCUS:
        editControlMoveFocus(window);
        return 0;
    case EM_SETSEL:
    {
        const int start = static_cast<int>(static_cast<intptr_t>(wParam));
        const int end = static_cast<int>(lParam);
        // A start of -1 only drops the selection and leaves the caret at its end.
        if (start == -1)
        {
            editControlCollapse(*w, w->selectionEnd);
            return 0;
        }
        const int length = editControlLength(*w);
        w->selectionStart = std::clamp(start, 0, length);
        // An end of -1 stands for the end of the text, so 0 and -1 select everything.
        w->selectionEnd = end == -1 ? length : std::clamp(end, 0, length);
        return 0;
    }
    case EM_LIMITTEXT:
    {
        const auto limit = static_cast<intptr_t>(wParam);
        // Zero, negative and larger values all lift the limit. Text that is already longer is not
        // cut; the limit is tested only when a character is typed.
        w->limit = limit > 0 && limit <= 0x7FFFFFFE ? static_cast<int>(limit) : 0;
        return 0;
    }
    case EM_SETPASSWORDCHAR:
        w->passwordChar = static_cast<char16_t>(wParam);
        return 0;
    case WM_KEYDOWN:
    {
        bool changed = false;
        switch (static_cast<int>(wParam))
        {
        case VK_LEFT:
            // With a selection, the arrow key only collapses it to the near edge; without one, the
            // caret moves by one unit.
            editControlCollapse(*w, w->selectionStart != w->selectionEnd
                                        ? std::min(w->selectionStart, w->selectionEnd)
                                        : w->selectionEnd - 1);
            break;
        case VK_RIGHT:
            editControlCollapse(*w, w->selectionStart != w->selectionEnd
                                        ? std::max(w->selectionStart, w->selectionEnd)
                                        : w->selectionEnd + 1);
            break;
        case VK_HOME:
            editControlCollapse(*w, 0);
            break;
        case VK_END:
            editControlCollapse(*w, editControlLength(*w));
            break;
        // Delete arrives only as a key, while Backspace is handled as the character 0x08 under
        // WM_CHAR. Handling Backspace here as well would erase twice.
        case VK_DELETE:
            changed = editControlDelete(*w);
            break;
        default:
            break;
        }
        // The last use of `w`: the game window's handler may destroy this control during the call.
        if (changed)
            editControlNotifyChange(window, *w);
        return 0;
    }
    case WM_CHAR:
    {
        const auto codePoint = static_cast<char32_t>(wParam);
        bool changed = false;
        // Return gives a newline only in a multi-line control. Other control codes, such as tab or
        // 0x01, match no branch and change nothing.
        if (codePoint == 0x08)
            changed = editControlBackspace(*w);
        else if (codePoint == 0x0D)
            changed = (w->style & ES_MULTILINE) && editControlType(*w, U'\n');
        else if (codePoint >= 0x20 && codePoint != 0x7F)
            changed = editControlType(*w, codePoint);
        if (changed)
            editControlNotifyChange(window, *w);
        return 0;
    }
    default:
        return 0;
    }
}

intptr_t editControlGameWindowProc(Handle /*window*/, uint32_t message, uintptr_t /*wParam*/,
                                   intptr_t /*lParam*/)
{
    // Everything else is dropped, so WM_COMMAND and outside clicks are noticed only by a procedure
    // installed with setWindowProc.
    if (message == WM_SETFOCUS)
        editControlMoveFocus(kGameWindow);
    return 0;
}

// The shown control with the keyboard, or none.
Handle editControlKeyboardTarget()
{
    const Handle focus = editDesktop().focus;
    const EditWindow* w = editControlFindControl(focus);
    return w && w->visible ? focus : kNoWindow;
}

} // namespace

// A new control is hidden, empty and unfocused. It takes keyboard input only after showWindow and
// a WM_SETFOCUS.
Handle createEditControl(uint32_t style, int childId)
{
    EditDesktop& desktop = editDesktop();
    const Handle handle = desktop.nextHandle++;
    EditWindow w;
    w.control = true;
    w.style = style;
    w.childId = childId;
    w.proc = editControlDefaultProc;
    w.passwordChar = (style & ES_PASSWORD) ? u'*' : 0;
    desktop.windows.emplace(handle, std::move(w));
    return handle;
}

bool destroyWindow(Handle window)
{
    // The game window is refused here, so the focus always has a window to fall back to.
    if (!editControlFindControl(window))
        return false;
    EditDesktop& desktop = editDesktop();
    desktop.windows.erase(window);
    // Set directly, since the erased control can no longer receive WM_KILLFOCUS.
    if (desktop.focus == window)
        desktop.focus = kGameWindow;
    return true;
}

bool isWindow(Handle window)
{
    return editControlFind(window) != nullptr;
}

uint32_t getStyle(Handle window)
{
    const EditWindow* w = editControlFind(window);
    return w ? w->style : 0;
}

// The password character stays as it is: createEditControl derives it from ES_PASSWORD once, and
// later only EM_SETPASSWORDCHAR changes it.
void setStyle(Handle window, uint32_t style)
{
    if (EditWindow* w = editControlFind(window))
        w->style = style;
}

void* getUserData(Handle window)
{
    const EditWindow* w = editControlFind(window);
    return w ? w->userData : nullptr;
}

void setUserData(Handle window, void* data)
{
    if (EditWindow* w = editControlFind(window))
        w->userData = data;
}

// The caller keeps the returned procedure to pass messages on. Installing an empty one silences
// the window, as sendMessage then returns 0.
WindowProc setWindowProc(Handle window, WindowProc proc)
{
    EditWindow* w = editControlFind(window);
    if (!w)
        return nullptr;
    WindowProc previous = std::move(w->proc);
    w->proc = std::move(proc);
    return previous;
}

intptr_t callWindowProc(const WindowProc& proc, Handle window, uint32_t message, uintptr_t wParam,
                        intptr_t lParam)
{
    return proc ? proc(window, message, wParam, lParam) : 0;
}

intptr_t sendMessage(Handle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    const EditWindow* w = editControlFind(window);
    if (!w || !w->proc)
        return 0;
    // A copy: the procedure may destroy its own window.
    const WindowProc proc = w->proc;
    return proc(window, message, wParam, lParam);
}

bool postMessage(Handle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // Checked now for the caller's result; sendMessage looks the window up again at delivery, when
    // it may be gone.
    if (!isWindow(window))
        return false;
    editDesktop().posted.push_back({window, message, wParam, lParam});
    return true;
}

void showWindow(Handle window, bool show)
{
    EditWindow* w = editControlFindControl(window);
    if (!w || w->visible == show)
        return;
    // Updated before the focus moves, so a WM_KILLFOCUS handler already finds the control hidden.
    w->visible = show;
    if (!show && editDesktop().focus == window)
        editControlMoveFocus(kGameWindow);
}

bool isWindowVisible(Handle window)
{
    const EditWindow* w = editControlFind(window);
    return w && w->visible;
}

bool setWindowText(Handle window, std::u16string_view text)
{
    EditWindow* w = editControlFindControl(window);
    if (!w)
        return false;
    w->text = text;
    // The old offsets could lie beyond the new text, so the caret returns to 0. No EN_CHANGE is
    // sent and the limit is not applied.
    editControlCollapse(*w, 0);
    return true;
}

std::u16string getWindowText(Handle window)
{
    const EditWindow* w = editControlFind(window);
    return w ? w->text : std::u16string();
}

int getWindowTextLength(Handle window)
{
    const EditWindow* w = editControlFind(window);
    return w ? editControlLength(*w) : 0;
}

void setWindowPos(Handle window, int x, int y, int width, int height)
{
    if (EditWindow* w = editControlFindControl(window))
        w->frame = Frame{x, y, width, height};
}

Frame getWindowFrame(Handle window)
{
    const EditWindow* w = editControlFind(window);
    return w ? w->frame : Frame{};
}

int getChildId(Handle window)
{
    const EditWindow* w = editControlFind(window);
    return w ? w->childId : 0;
}

Handle getFocus()
{
    return editDesktop().focus;
}

short getKeyState(int virtualKey)
{
    // -128 is 0xFF80 as a short, so both a test for a negative value and one of bit 0x8000 read it
    // as down. Only Control is tracked, and only while keyDown runs.
    return virtualKey == VK_CONTROL && editDesktop().controlDown ? static_cast<short>(-128) : 0;
}

void drainPostedMessages()
{
    EditDesktop& desktop = editDesktop();
    // Only what was posted before: a handler that posts again cannot keep the loop going.
    std::deque<PostedMessage> batch;
    batch.swap(desktop.posted);
    for (const PostedMessage& m : batch)
        sendMessage(m.window, m.message, m.wParam, m.lParam);
}

bool controlHasKeyboard()
{
    return editControlKeyboardTarget() != kNoWindow;
}

void keyDown(int virtualKey, bool control)
{
    const Handle target = editControlKeyboardTarget();
    if (target == kNoWindow)
        return;
    EditDesktop& desktop = editDesktop();
    desktop.controlDown = control;
    sendMessage(target, WM_KEYDOWN, static_cast<uintptr_t>(virtualKey), 0);
    char32_t translated = 0;
    // Only these keys and Ctrl+A produce a character here; other text enters through character().
    // The default procedure ignores 0x01, so selecting all is up to a replaced one.
    if (virtualKey == VK_BACK || virtualKey == VK_TAB || virtualKey == VK_RETURN)
        translated = static_cast<char32_t>(virtualKey);
    else if (virtualKey == 'A' && control)
        translated = 0x01;
    // The key handler may have destroyed the control. If it only moved the focus, the character
    // still goes to the first target.
    if (translated != 0 && isWindow(target))
        sendMessage(target, WM_CHAR, translated, 0);
    desktop.controlDown = false;
}

void character(char32_t codePoint)
{
    const Handle target = editControlKeyboardTarget();
    if (target != kNoWindow)
        sendMessage(target, WM_CHAR, codePoint, 0);
}

bool leftButtonDown(float x, float y)
{
    EditDesktop& desktop = editDesktop();
    // Handles ascend in map order, so where two shown controls overlap, the one created first
    // takes the click.
    for (const auto& [handle, w] : desktop.windows)
    {
        if (!w.control || !w.visible)
            continue;
        // Right and bottom edges are outside, so controls side by side do not share a pixel and
        // one of zero size is never hit.
        if (x >= static_cast<float>(w.frame.x) && x < static_cast<float>(w.frame.x + w.frame.width) &&
            y >= static_cast<float>(w.frame.y) && y < static_cast<float>(w.frame.y + w.frame.height))
        {
            // The return right after matters: the handler may destroy this control, and going on
            // with the loop would use an erased entry.
            if (desktop.focus != handle)
                sendMessage(handle, WM_SETFOCUS, desktop.focus, 0);
            return true;
        }
    }
    // Packed as x in the low 16 bits and y above them: x 10 and y 5 give 5 * 65536 + 10 = 327690.
    const intptr_t packed =
        (static_cast<intptr_t>(static_cast<int>(y)) << 16) | (static_cast<int>(x) & 0xFFFF);
    sendMessage(kGameWindow, WM_LBUTTONDOWN, 0, packed);
    return false;
}

std::pair<int, int> getSelection(Handle window)
{
    const EditWindow* w = editControlFind(window);
    return w ? std::make_pair(w->selectionStart, w->selectionEnd) : std::make_pair(0, 0);
}

int getLimit(Handle window)
{
    const EditWindow* w = editControlFind(window);
    return w ? w->limit : 0;
}

char16_t getPasswordChar(Handle window)
{
    const EditWindow* w = editControlFind(window);
    return w ? w->passwordChar : 0;
}

std::u16string getShownText(Handle window)
{
    const EditWindow* w = editControlFind(window);
    if (!w)
        return {};
    // A multi-line control shows its text unmasked even when a password character is set.
    if (w->passwordChar == 0 || (w->style & ES_MULTILINE))
        return w->text;
    std::u16string masked;
    for (size_t i = 0; i < w->text.size(); ++i)
    {
        // The low half of a pair is skipped, so one character gives one mask sign; a lone
        // surrogate still gets its own.
        if (editControlIsLowSurrogate(w->text[i]) && i > 0 && editControlIsHighSurrogate(w->text[i - 1]))
            continue;
        masked.push_back(w->passwordChar);
    }
    return masked;
}

} // namespace vorn::editcontrol
