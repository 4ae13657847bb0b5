#pragma once

// The web view's events for the launcher window: page ready, page unreachable, and new-window
// requests, which never open inside the launcher.

#include "platform/webview/WebBrowserEventHandler.h"
#include "platform/winkit/WindowImplBase.h"

namespace launcher
{

class CWebBrowserEvent : public DuiLib::CWebBrowserEventHandler
{
public:
    explicit CWebBrowserEvent(DuiLib::HWND window) : m_hWnd(window) {}

    void NavigateError(DuiLib::CWebBrowserUI* browser, const std::string& url,
                       const DuiLib::VARIANT& statusCode) override;
    void DocumentComplete(DuiLib::CWebBrowserUI* browser, const std::string& url) override;
    // Cancels the window; only an absolute http or https address goes to the desktop's
    // browser, anything else is logged and dropped.
    void NewWindow3(DuiLib::CWebBrowserUI* browser, bool& cancel, const std::string& url) override;

    DuiLib::HWND m_hWnd = 0;
    // Set by an unreachable page, never cleared: no later document shows the window.
    bool m_bError = false;
};

} // namespace launcher
