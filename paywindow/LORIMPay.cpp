// libLORIMPay.so: the payment popup's two exports and the list of popups they share.

#include "paywindow/DemoWnd.h"
#include "paywindow/LORIMPayApi.h"
#include "paywindow/PaySettings.h"
#include "platform/logsink/LogSink.h"
#include "platform/msgloop/MsgLoop.h"
#include "platform/webview/WebBrowserUI.h"
#include "platform/winkit/WindowImplBase.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

void registerPaySkins();

namespace
{

namespace msgloop = vorn::msgloop;
using vorn::platform::logLine;
using vorn::platform::LogSeverity;

// A popup's window is noted here once created, so that CloseAllWindow on another thread reads
// no field the popup's own thread writes. A close that finds the popup still being built
// marks it: it stays listed, and its maker closes it as soon as its window exists.
struct PayWindowEntry
{
    CDemoWnd* window = nullptr;
    msgloop::WindowId hwnd = 0;
    bool closeRequested = false;
};

std::mutex g_payWindowsMutex;
std::vector<PayWindowEntry> g_payWindows;

void payWindowsRemove(CDemoWnd* window)
{
    std::lock_guard<std::mutex> lock(g_payWindowsMutex);
    g_payWindows.erase(std::remove_if(g_payWindows.begin(), g_payWindows.end(),
                                      [window](const PayWindowEntry& e) { return e.window == window; }),
                       g_payWindows.end());
}

int payShow(const char16_t* url, const char16_t* title, int width, int height)
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       registerPaySkins();
                       DuiLib::CWebBrowserUI::SetExtraCaFile(payExtraCaFile());
                   });
    auto popup = std::make_unique<CDemoWnd>(url, title, width, height);
    {
        std::lock_guard<std::mutex> lock(g_payWindowsMutex);
        g_payWindows.push_back({popup.get(), 0});
    }
    const DuiLib::HWND hwnd =
        popup->Create(0, "游戏弹窗", DuiLib::WS_VISIBLE | DuiLib::WS_OVERLAPPEDWINDOW, DuiLib::WS_EX_TOPMOST);
    if (!hwnd)
    {
        // The kit's one line says why (no display, not the main thread).
        payWindowsRemove(popup.get());
        return 0;
    }
    bool closedWhileBuilt = false;
    {
        std::lock_guard<std::mutex> lock(g_payWindowsMutex);
        for (PayWindowEntry& entry : g_payWindows)
            if (entry.window == popup.get())
            {
                entry.hwnd = hwnd;
                closedWhileBuilt = entry.closeRequested;
            }
    }
    if (closedWhileBuilt)
    {
        // Closed before it could show: it never runs its loop, and ends as a close gives.
        logLine(LogSeverity::Info, "LORIMPay: ShowDuiLibWindow: closed while its window was made");
        payWindowsRemove(popup.get());
        popup.reset();
        return 0;
    }
    popup->CenterWindow();
    const int code = static_cast<int>(popup->ShowModal());
    // Out of the list before the object goes, so CloseAllWindow never reaches a freed popup;
    // a popup that a WM_QUIT ended still has its window, which the destructor takes down.
    payWindowsRemove(popup.get());
    popup.reset();
    return code;
}

} // namespace

extern "C"
{

    __attribute__((visibility("default"))) int ShowDuiLibWindow(const char16_t* url, const char16_t* title,
                                                                int width, int height)
    {
        try
        {
            return payShow(url, title, width, height);
        }
        catch (const std::bad_alloc&)
        {
            logLine(LogSeverity::Error, "LORIMPay: ShowDuiLibWindow: out of memory");
        }
        // A library's own exception (the JSON reader's, a thread's) never reaches the host.
        catch (const std::exception& error)
        {
            logLine(LogSeverity::Error, std::string("LORIMPay: ShowDuiLibWindow: ") + error.what());
        }
        return 0;
    }

    __attribute__((visibility("default"))) void CloseAllWindow()
    {
        std::lock_guard<std::mutex> lock(g_payWindowsMutex);
        for (PayWindowEntry& entry : g_payWindows)
        {
            if (!entry.hwnd)
                entry.closeRequested = true;
            else if (msgloop::isWindow(entry.hwnd))
                msgloop::post(entry.hwnd, msgloop::WM_CLOSE, 0, 0);
        }
        // Popups being built stay listed until their maker has seen the request.
        g_payWindows.erase(std::remove_if(g_payWindows.begin(), g_payWindows.end(),
                                          [](const PayWindowEntry& e) { return e.hwnd != 0; }),
                           g_payWindows.end());
    }
}
