#pragma once

// The launcher's message box: a skinned window with a title, one line of text, an OK and a
// close button, shown modally over its owner by ShowCustomMsgBox. Closing it closes the owner.
//
// - Main thread only; ShowCustomMsgBox creates, runs and destroys the box.
// - Close codes: 1 the OK button, 8 the close button, 0 when no WM_CLOSE reached the box
//   through the queue (the system close sends it directly).

#include "platform/winkit/WindowImplBase.h"

#include <string>

namespace launcher
{

class CustomMsgBox : public DuiLib::WindowImplBase
{
public:
    std::string GetWindowClassName() const override;
    DuiLib::LRESULT HandleMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam) override;
    void InitWindow() override;
    void OnClick(DuiLib::TNotifyUI& msg) override;
    std::string GetSkinFolder() override;
    std::string GetSkinFile() override;
    DuiLib::UILIB_RESOURCETYPE GetResourceType() const override;
    std::string GetZIPFileName() const override;
    std::string GetResourceID() const override;

    DuiLib::CControlUI* m_pBtnClose = nullptr;
    DuiLib::CControlUI* m_pBtnOk = nullptr;
    bool m_bCloseOwner = false;
};

// What ShowCustomMsgBox returns when a box was open already: the text went into that box.
inline constexpr int kCustomMsgBoxUpdated = -1;

// Shows `text` (UTF-8; empty keeps the skin's empty line) in a CustomMsgBox over `owner` and
// returns its close code; 0 (one log line) when the box cannot be created or another modal
// loop runs. Boxes never nest: while one is open, the text replaces its line (one log line when
// it changes) and kCustomMsgBoxUpdated comes back at once.
int ShowCustomMsgBox(DuiLib::HWND owner, const std::string& text);
// True while ShowCustomMsgBox runs a box.
bool CustomMsgBoxOpen();

} // namespace launcher
