#pragma once

// The payment popup: a kit window of the skin "demo.xml" whose "webBrowser" shows one page.
//
// - Made and run by ShowDuiLibWindow on the main thread; the caller owns the object and frees
//   it after the window is gone (the final message does not delete it).
// - The texts it points to are the caller's and live as long as that call.
// - The focus timer polls the page until it has loaded, then gives it the keyboard focus once;
//   a page that never loads keeps the timer running until the popup closes.

#include "platform/winkit/WindowImplBase.h"

#include <cstdint>

namespace DuiLib
{
class CWebBrowserUI;
}

class CDemoWnd : public DuiLib::WindowImplBase
{
public:
    static constexpr uintptr_t TIMER_PAGE_FOCUS = 23041;
    static constexpr uint32_t kPageFocusPeriodMs = 300;

    CDemoWnd(const char16_t* url, const char16_t* title, int width, int height);

    std::string GetWindowClassName() const override;
    DuiLib::LRESULT HandleMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam) override;
    ~CDemoWnd() override;
    void InitWindow() override;
    std::string GetSkinFolder() override;
    std::string GetSkinFile() override;
    // The kit builds no browser of its own: the skin's "WebBrowser" is made here.
    DuiLib::CControlUI* CreateControl(const std::string& className) override;
    // The close button ends the popup with 1, as the kit's original base does.
    void OnClick(DuiLib::TNotifyUI& msg) override;

    int width() const { return m_nWidth; }
    int height() const { return m_nHeight; }

private:
    void onPageFocusTimer();

    const char16_t* m_pUrl;
    const char16_t* m_pTitle;
    int m_nWidth;
    int m_nHeight;
    DuiLib::CWebBrowserUI* m_pBrowser = nullptr;
    bool m_bPageFocused = false;
};
