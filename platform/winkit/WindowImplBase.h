#pragma once

// Stands in for the DuiLib window kit over Win32: CWindowWnd (a window with a message hook and
// a final message) and WindowImplBase (a window built from an XML skin, with the hooks the
// launcher, the SDK and the payment window override), made of GTK 3 widgets and msgloop
// windows.
//
// Keeps: the hooks (class name, message hook, final message, InitWindow, click notification,
// skin folder and file, skin kind and archive name, resource id, system-command hook, custom
// message hook, control factory); the control tree read with TinyXML, where a later name wins
// a lookup; vertical, horizontal and tab layouts, floating controls at their skin positions,
// Label, Button, Progress, Control and the browser class (handed to the control factory). A
// kit window is an undecorated GTK window of the skin's size (not resizable when the minimum
// and maximum sizes are the skin's) and a msgloop window of its class and caption. The skin's
// caption rectangle drags the window where no control that takes the pointer (a button, the
// browser) covers it, and so does WM_SYSCOMMAND SC_MOVE; a double click there reaches the
// message hook as WM_NCLBUTTONDBLCLK; the window manager's close is WM_SYSCOMMAND SC_CLOSE,
// which the base answers by sending WM_CLOSE 0; WM_CLOSE destroys the window. ShowModal runs
// the Win32 modal loop over msgloop::runModal. GTK starts on the first window, on the main thread, without
// touching the process locale.
//
// LIMITATIONS: layouts are placed by the kit (DuiLib's rules: fixed sizes first, the rest
// shared) into one GtkFixed rather than GTK boxes; what is drawn still follows the tree (a
// control shows when it and every container above it are visible and, in a tab layout, its
// page is the selected one), and a control reaching outside its window is clipped to it. No
// images, icons, shadows, size boxes, ZIP resources or resource ids (skins are compiled in,
// see WinKit.h): a control with images logs one line naming them, a button with a text draws
// the text, and the system buttons without one (close, min, max, restore, with or without
// "btn" before or after) draw a plain glyph in their own colours. Backgrounds and text colours
// come from the skin through GTK CSS, fonts from fontconfig's fallback. Kit windows live on
// the main thread only. No keyboard navigation, no hot or pushed states.

#include "platform/msgloop/MsgLoop.h"
#include "platform/winkit/ControlUI.h"

#include <cstdint>
#include <memory>
#include <string>

namespace DuiLib
{

using HWND = vorn::msgloop::WindowId;
using UINT = uint32_t;
using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;

enum : uint32_t
{
    WS_VISIBLE = 0x10000000,
    WS_OVERLAPPEDWINDOW = 0x00CF0000,
};
// The one extended style the kit honours: the window manager's keep-above hint.
constexpr uint32_t WS_EX_TOPMOST = 0x00000008;
enum : int
{
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
};
// WM_SYSCOMMAND's move (Win32 adds the hit-test code, HTCAPTION 2 for a caption drag).
constexpr uint64_t SC_MOVE = 0xF010;
// The kit's notice to an owner that a modal popup opened (lParam: the popup).
constexpr uint32_t WM_DUI_MODAL_POPUP = vorn::msgloop::WM_USER + 600;

enum class UILIB_RESOURCETYPE
{
    UILIB_FILE = 1,
    UILIB_ZIP,
    UILIB_RESOURCE,
    UILIB_ZIPRESOURCE,
};

struct TNotifyUI
{
    std::string sType;
    CControlUI* pSender = nullptr;
};

struct WinKitWindow;

// - Create on the main thread; HandleMessage runs there for every message of the window.
// - Destroy (or WM_CLOSE) ends the window: WM_DESTROY, then OnFinalMessage, where an object
//   made with new may delete itself.
class CWindowWnd
{
public:
    CWindowWnd();
    virtual ~CWindowWnd();
    CWindowWnd(const CWindowWnd&) = delete;
    CWindowWnd& operator=(const CWindowWnd&) = delete;

    virtual std::string GetWindowClassName() const = 0;
    virtual LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam);
    virtual void OnFinalMessage(HWND hWnd);

    // 0 (and one log line) without a display or off the main thread.
    HWND Create(HWND owner, const std::string& caption, uint32_t style, uint32_t exStyle);
    HWND GetHWND() const { return _hwnd; }
    void ShowWindow(int show);
    void CenterWindow();
    // Keeps the request (negative as 0) as the skin size; a side of 0 becomes one pixel.
    void ResizeClient(int width, int height);
    // The taskbar list's DeleteTab/AddTab: the window manager's skip-taskbar hint.
    void SetTaskbarTab(bool shown);
    // Posts WM_CLOSE with the code.
    void Close(UINT code = 0);
    // A window-manager move from the pointer's place while its first button is held, as a drag
    // of the caption would start; false (one log line) for a window not shown or a pointer
    // without that button down. WM_SYSCOMMAND SC_MOVE reaches it through HandleMessage.
    bool BeginMoveDrag();
    // The Win32 modal loop: shows the window, disables the owner, sends it WM_DUI_MODAL_POPUP,
    // runs until the window is gone or a WM_QUIT (posted again); returns the wParam of the
    // WM_CLOSE that came through the queue, 0 when none did.
    UINT ShowModal();

protected:
    // Builds the content of the GTK window once it exists; the base builds nothing.
    virtual bool OnCreateContent(WinKitWindow& window);

private:
    friend struct WinKitWindow;
    friend struct WinKitBuilder;
    LRESULT route(UINT uMsg, WPARAM wParam, LPARAM lParam);

    HWND _hwnd = 0;

protected:
    std::unique_ptr<WinKitWindow> _kit;

private:
    UINT* _modalResult = nullptr;
    // Whether the owner took input when the modal loop began: one that a loop outside held
    // stays held when this one ends.
    bool _modalOwnerWasEnabled = true;
    bool _dying = false;
};

class WindowImplBase : public CWindowWnd
{
public:
    WindowImplBase();
    ~WindowImplBase() override;

    LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
    void OnFinalMessage(HWND hWnd) override;
    virtual void InitWindow() {}
    virtual void Notify(TNotifyUI& msg);
    virtual void OnClick(TNotifyUI& msg);
    virtual std::string GetSkinFolder() = 0;
    virtual std::string GetSkinFile() = 0;
    virtual UILIB_RESOURCETYPE GetResourceType() const { return UILIB_RESOURCETYPE::UILIB_FILE; }
    virtual std::string GetZIPFileName() const { return {}; }
    virtual std::string GetResourceID() const { return {}; }
    virtual LRESULT OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    virtual LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled);
    // The control factory: a control for a skin class the kit does not build, or null.
    virtual CControlUI* CreateControl(const std::string& className);

    // The last control of that name in skin order; null when none.
    CControlUI* FindControl(const std::string& name) const;
    // The skin's requested size.
    int SkinWidth() const;
    int SkinHeight() const;

protected:
    bool OnCreateContent(WinKitWindow& window) override;
};

} // namespace DuiLib
