#pragma once

// The launcher's web view: the kit's browser control with one script function,
// window.external.g_callCppFunc(text), through which the platform's page asks the launcher
// window to minimise, close, move or start the game.
//
// - Made by GameLoaderWnd's control factory, owned by its control tree; main thread only.
// - Served only while the top document is of the page's own origin (scheme, host and port of
//   "launcher_page_url"); a call from anywhere else logs one line and does nothing.
// - Every request becomes a message posted to the owner window; nothing here touches it.

#include "platform/webview/WebBrowserUI.h"
#include "platform/winkit/WindowImplBase.h"

#include <string>

namespace launcher
{

constexpr DuiLib::DISPID kCallCppFuncId = 1000;

// Posts the request named by the JSON text's "funcation_name"; answers "{}".
std::string CallCppFunc(DuiLib::HWND owner, const std::string& request);
// "scheme://host[:port]" of an absolute http or https address, else empty.
std::string AddressOrigin(const std::string& url);

class CIeBrowserUI : public DuiLib::CWebBrowserUI
{
public:
    ~CIeBrowserUI() override;

    CWebBrowserUI* GetExternal() override;
    DuiLib::HRESULT GetIDsOfNames(const std::u16string& name, DuiLib::DISPID& dispId) override;
    DuiLib::HRESULT Invoke(DuiLib::DISPID dispId, const std::vector<DuiLib::VARIANT>& args) override;

    // Where the bridge is served; empty serves nothing.
    void SetAllowedOrigin(const std::string& origin);

    DuiLib::HWND m_hOwner = 0;

private:
    std::string _allowedOrigin;
};

} // namespace launcher
