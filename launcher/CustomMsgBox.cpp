#include "launcher/CustomMsgBox.h"

#include "platform/logsink/LogSink.h"

void registerLauncherSkins();

namespace launcher
{

namespace msgloop = vorn::msgloop;

std::string CustomMsgBox::GetWindowClassName() const
{
    return "CustomMsgBoxClass";
}

DuiLib::LRESULT CustomMsgBox::HandleMessage(DuiLib::UINT uMsg, DuiLib::WPARAM wParam, DuiLib::LPARAM lParam)
{
    // The whole box is its caption: a double click there must not maximise or restore it.
    if (uMsg == msgloop::WM_NCLBUTTONDBLCLK)
        return 0;
    return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

void CustomMsgBox::InitWindow()
{
    m_pBtnClose = FindControl("btnClose");
    m_pBtnOk = FindControl("btnOk");
}

// The box's own WM_CLOSE goes first, so its modal loop ends before the owner's close runs.
void CustomMsgBox::OnClick(DuiLib::TNotifyUI& msg)
{
    DuiLib::HWND box = GetHWND();
    DuiLib::HWND owner = msgloop::info(box).owner;
    if (msg.pSender == m_pBtnClose && m_pBtnClose)
    {
        if (msgloop::isWindow(box))
            msgloop::post(box, msgloop::WM_CLOSE, 8, 0);
        msgloop::post(owner, msgloop::WM_CLOSE, 0, 0);
    }
    else if (msg.pSender == m_pBtnOk && m_pBtnOk)
    {
        if (msgloop::isWindow(box))
            msgloop::post(box, msgloop::WM_CLOSE, 1, 0);
        if (m_bCloseOwner)
            msgloop::post(owner, msgloop::WM_CLOSE, 0, 0);
    }
}

std::string CustomMsgBox::GetSkinFolder()
{
    return {};
}

std::string CustomMsgBox::GetSkinFile()
{
    return "CustomMsgBox.xml";
}

// The skin is compiled in: kind and id say where the original kept it.
DuiLib::UILIB_RESOURCETYPE CustomMsgBox::GetResourceType() const
{
    return DuiLib::UILIB_RESOURCETYPE::UILIB_ZIPRESOURCE;
}

std::string CustomMsgBox::GetZIPFileName() const
{
    return {};
}

std::string CustomMsgBox::GetResourceID() const
{
    return "130";
}

namespace
{
// The box ShowCustomMsgBox runs, and the text it shows (main thread only).
CustomMsgBox* s_openCustomMsgBox = nullptr;
std::string s_openCustomMsgBoxText;
} // namespace

bool CustomMsgBoxOpen()
{
    return s_openCustomMsgBox != nullptr;
}

int ShowCustomMsgBox(DuiLib::HWND owner, const std::string& text)
{
    if (s_openCustomMsgBox)
    {
        if (!text.empty() && text != s_openCustomMsgBoxText)
        {
            if (DuiLib::CControlUI* line = s_openCustomMsgBox->FindControl("labelTip"))
                line->SetText(text);
            s_openCustomMsgBoxText = text;
            vorn::platform::logLine(vorn::platform::LogSeverity::Info,
                                    "ShowCustomMsgBox: a box is open; it now shows \"" + text + "\"");
        }
        return kCustomMsgBoxUpdated;
    }
    registerLauncherSkins();
    CustomMsgBox box;
    box.m_bCloseOwner = true;
    if (!box.Create(owner, "CustomMsgBox", DuiLib::WS_VISIBLE | DuiLib::WS_OVERLAPPEDWINDOW, 0))
    {
        vorn::platform::logLine(vorn::platform::LogSeverity::Error,
                                "ShowCustomMsgBox: the box for \"" + text + "\" could not be created");
        return 0;
    }
    if (!text.empty())
        if (DuiLib::CControlUI* line = box.FindControl("labelTip"))
            line->SetText(text);
    box.CenterWindow();
    s_openCustomMsgBox = &box;
    s_openCustomMsgBoxText = text;
    const int code = static_cast<int>(box.ShowModal());
    s_openCustomMsgBox = nullptr;
    s_openCustomMsgBoxText.clear();
    return code;
}

} // namespace launcher
