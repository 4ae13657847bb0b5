/*
 * Runs a popup around one web page, built from a skin file. InitWindow does the setup: it starts
 * the page load and the focus timer, then sets title and size. Timer ticks arrive in HandleMessage
 * and go to onPageFocusTimer, which stops the timer itself; messages not handled here go to the
 * base class. The constructor keeps only the text pointers, so both texts must still be valid when
 * InitWindow reads them.
 */
#include "paywindow/DemoWnd.h"

#include "platform/logsink/LogSink.h"
#include "platform/msgloop/MsgLoop.h"
#include "platform/webview/WebBrowserUI.h"
#include "platform/widechar/WideChar.h"

#include <algorithm>
#include <string>

namespace msgloop = vorn::msgloop;
using vorn::platform::logLine;
using vorn::platform::LogSeverity;

namespace
{
std::string demoWndText(const char16_t* text)
{
    return text ? vorn::platform::utf16ToUtf8(text) : std::string();
}
} // namespace

CDemoWnd::CDemoWnd(const char16_t* url, const char16_t* title, int width, int height)
    : m_pUrl(url), m_pTitle(title), m_nWidth(width), m_nHeight(height)
{
}

CDemoWnd::~CDemoWnd() = default;

std::string CDemoWnd::GetWindowClassName() const
{
    return "DuiLibDemoWindow";
}

std::string CDemoWnd::GetSkinFolder()
{
    return "";
}

std::string CDemoWnd::GetSkinFile()
{
    return "demo.xml";
}

DuiLib::CControlUI* CDemoWnd::CreateControl(const std::string& className)
{
    // The class name "WebBrowser" is matched with its case; InitWindow looks the control up by its
    // own name, "webBrowser".
    return className == "WebBrowser" ? new DuiLib::CWebBrowserUI() : nullptr;
}

void CDemoWnd::OnClick(DuiLib::TNotifyUI& msg)
{
    if (msg.pSender && msg.pSender->GetName() == "closebtn")
        Close(1);
}

void CDemoWnd::InitWindow()
{
    // Null when the control is missing or is of another type. The window then opens without a
    // page, and the first timer tick stops the timer.
    m_pBrowser = dynamic_cast<DuiLib::CWebBrowserUI*>(FindControl("webBrowser"));
    if (m_pBrowser)
    {
        // An address the browser refuses is logged by it; the popup still opens, blank.
        m_pBrowser->SetHomePage(demoWndText(m_pUrl));
        m_pBrowser->NavigateHomePage();
    }
    msgloop::setTimer(GetHWND(), TIMER_PAGE_FOCUS, kPageFocusPeriodMs, nullptr);
    if (DuiLib::CControlUI* label = FindControl("pay_lab"))
        label->SetText(m_pTitle && *m_pTitle ? demoWndText(m_pTitle) : "支付");
    SetTaskbarTab(false);
    // Only two zeros select the default: 0 by 600 is passed on unchanged. The members are
    // overwritten, so width() and height() report 800 and 600 afterwards.
    if (m_nWidth == 0 && m_nHeight == 0)
    {
        m_nWidth = 800;
        m_nHeight = 600;
    }
    ResizeClient(m_nWidth, m_nHeight);
}

DuiLib::LRESULT CDemoWnd::HandleMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam)
{
    // A double click on the title bar must not maximise the popup.
    if (uMsg == msgloop::WM_NCLBUTTONDBLCLK)
        return 0;
    if (uMsg == msgloop::WM_TIMER && wParam == TIMER_PAGE_FOCUS)
    {
        onPageFocusTimer();
        return 0;
    }
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CDemoWnd::onPageFocusTimer()
{
    if (m_bPageFocused || !m_pBrowser)
    {
        msgloop::killTimer(GetHWND(), TIMER_PAGE_FOCUS);
        return;
    }
    // Leaving without killing the timer is the retry: the next tick, 300 ms later, asks again.
    if (m_pBrowser->get_ReadyState() != DuiLib::READYSTATE_COMPLETE || m_pBrowser->get_Busy())
        return;
    // Set before the focus call, so a tick still on its way ends at the first test and the focus
    // is not given twice.
    m_bPageFocused = true;
    msgloop::killTimer(GetHWND(), TIMER_PAGE_FOCUS);
    m_pBrowser->SetPageFocus();
    // Pay addresses carry order data: the line names none.
    logLine(LogSeverity::Info, "LORIMPay: page focused");
}
