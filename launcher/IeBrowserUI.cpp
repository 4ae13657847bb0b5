#include "launcher/IeBrowserUI.h"

#include "launcher/GameLoaderWnd.h"
#include "launcher/LauncherCommand.h"
#include "launcher/LauncherText.h"
#include "launcher/Logger.h"
#include "launcher/WebBrowserEvent.h"
#include "platform/shellopen/ShellOpen.h"

#include <json/json.h>

#include <memory>

namespace launcher
{

namespace
{

struct IeBrowserRequest
{
    const char* name;
    const char* logText;
    uint32_t message;
};

constexpr IeBrowserRequest kIeBrowserRequests[] = {
    {"min_wnd", "min_wnd call", WM_LOADER_MINIMIZE},
    {"close_wnd", "close_wnd call", WM_LOADER_CLOSE},
    {"open_game", "open_game call", WM_LOADER_OPEN_GAME},
    {"wnd_mousemove", "wnd_mousemove call", WM_LOADER_DRAG},
};

bool ieBrowserIsWebAddress(const std::string& url)
{
    return !AddressOrigin(url).empty();
}

} // namespace

std::string AddressOrigin(const std::string& url)
{
    std::string scheme;
    if (url.compare(0, 8, "https://") == 0)
        scheme = "https";
    else if (url.compare(0, 7, "http://") == 0)
        scheme = "http";
    else
        return {};
    const size_t start = scheme.size() + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = url.size();
    std::string authority = url.substr(start, end - start);
    // User information never names the origin.
    const size_t at = authority.rfind('@');
    if (at != std::string::npos)
        authority.erase(0, at + 1);
    if (authority.empty())
        return {};
    for (char& c : authority)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const std::string defaultPort = scheme == "https" ? ":443" : ":80";
    if (authority.size() > defaultPort.size() &&
        authority.compare(authority.size() - defaultPort.size(), defaultPort.size(), defaultPort) == 0)
        authority.erase(authority.size() - defaultPort.size());
    return scheme + "://" + authority;
}

std::string CallCppFunc(DuiLib::HWND owner, const std::string& request)
{
    Json::Value root;
    const bool parsed = ReadJsonText(request, root);
    if (!parsed)
        return "{}";
    std::string name;
    if (root.isObject() && root["funcation_name"].isString())
        name = root["funcation_name"].asString();
    for (const IeBrowserRequest& entry : kIeBrowserRequests)
    {
        if (name != entry.name)
            continue;
        LAUNCHER_LOG(2, entry.logText);
        if (entry.message == WM_LOADER_OPEN_GAME)
            PostOpenGame(owner, request);
        else
            vorn::msgloop::post(owner, entry.message, 0, 0);
        break;
    }
    return "{}";
}

CIeBrowserUI::~CIeBrowserUI() = default;

void CIeBrowserUI::SetAllowedOrigin(const std::string& origin)
{
    _allowedOrigin = origin;
    if (!origin.empty())
        SetExternalBridge(origin, {u"g_callCppFunc"});
}

DuiLib::CWebBrowserUI* CIeBrowserUI::GetExternal()
{
    return this;
}

DuiLib::HRESULT CIeBrowserUI::GetIDsOfNames(const std::u16string& name, DuiLib::DISPID& dispId)
{
    if (name != u"g_callCppFunc")
        return DuiLib::DISP_E_UNKNOWNNAME;
    dispId = kCallCppFuncId;
    return DuiLib::S_OK;
}

DuiLib::HRESULT CIeBrowserUI::Invoke(DuiLib::DISPID dispId, const std::vector<DuiLib::VARIANT>& args)
{
    if (dispId != kCallCppFuncId)
        return CWebBrowserUI::Invoke(dispId, args);
    // A page reached by a redirect or a link must not close the launcher or start the game.
    const std::string origin = AddressOrigin(GetLocationURL());
    if (_allowedOrigin.empty() || origin != _allowedOrigin)
    {
        LAUNCHER_LOG(0, "CallCppFunc refused for the document of \"" + origin + "\"");
        return DuiLib::S_OK;
    }
    if (args.size() != 1)
        return CWebBrowserUI::Invoke(dispId, args);
    std::u16string text;
    if (DuiLib::VariantToText(args[0], text))
        CallCppFunc(m_hOwner, WideToMultiByte(CP_ACP, text));
    return CWebBrowserUI::Invoke(dispId, args);
}

void CWebBrowserEvent::NavigateError(DuiLib::CWebBrowserUI*, const std::string&,
                                     const DuiLib::VARIANT& statusCode)
{
    if (statusCode.vt == DuiLib::VT_I4 && statusCode.lVal == DuiLib::INET_E_RESOURCE_NOT_FOUND)
    {
        m_bError = true;
        vorn::msgloop::post(m_hWnd, WM_LOADER_NETWORK_ERROR, 0, 0);
    }
}

void CWebBrowserEvent::DocumentComplete(DuiLib::CWebBrowserUI*, const std::string&)
{
    if (!m_bError)
        vorn::msgloop::post(m_hWnd, WM_LOADER_PAGE_READY, 0, 0);
}

void CWebBrowserEvent::NewWindow3(DuiLib::CWebBrowserUI*, bool& cancel, const std::string& url)
{
    cancel = true;
    // Only web pages go to the desktop's browser: a frame must not open files or programs.
    if (!ieBrowserIsWebAddress(url))
    {
        LAUNCHER_LOG(0, "NewWindow3: \"" + url + "\" is no http or https address; dropped");
        return;
    }
    ax::ShellOpen::open(url);
}

} // namespace launcher
