#pragma once

// Stands in for the window kit's web-browser control (DuiLib's CWebBrowserUI hosting the
// Internet Explorer control: IWebBrowser2, IDocHostUIHandler and IDispatch) over a WebKitGTK
// 4.1 web view, and for WinINet's process-wide option that suppresses persistent cookies.
//
// Keeps: the skin's home page and autonavi; Navigate2; put_Silent (script dialogs and print
// answered without showing anything); the ready state and busy flag; the keyboard focus of the
// control and of the page window; the events NavigateError, DocumentComplete and NewWindow3
// (CWebBrowserEventHandler); the page's window.external as GetExternal, GetIDsOfNames and
// Invoke. Every view of the process shares one sandboxed web context: cookies persist in
// $XDG_DATA_HOME/vorn-webview/<program name>/cookies.sqlite (or under SetDataFolder's folder)
// unless SuppressCookiePersist ran before the first view. A main document the view cannot show
// (a type it does not show, a download) fails as an unreachable one does; other downloads are
// cancelled. TLS uses the system trust plus, when SetExtraCaFile names one, a CA
// that a failed certificate is checked against; a certificate that passes is allowed for its
// host and the load is retried once.
//
// LIMITATIONS: window.external serves only the documents of the allowed origin, in the top
// frame, with the names given to SetExternalBridge; its calls return nothing to the page. No
// second view is ever made for a new window. DocumentComplete comes once per main document,
// never for frames. No other browser events, no document object model, no context menu or
// accelerator hooks. Addresses are http, https, file, about and data only.

#include "platform/webview/WebBrowserEventHandler.h"
#include "platform/winkit/ControlUI.h"

#include <memory>
#include <string>
#include <vector>

using WebKitWebView = struct _WebKitWebView;

namespace DuiLib
{

enum READYSTATE
{
    READYSTATE_UNINITIALIZED = 0,
    READYSTATE_LOADING = 1,
    READYSTATE_LOADED = 2,
    READYSTATE_INTERACTIVE = 3,
    READYSTATE_COMPLETE = 4,
};

struct WebBrowserView;

// - Made by a window's control factory for the skin's browser class and owned by the window's
//   control tree; main thread only. The web view is made at the first navigation (the skin's
//   home page goes once the window's InitWindow has run, unless a navigation came first), so
//   process-wide options set in InitWindow still apply.
// - Events go to the handler given to SetWebBrowserEventHandler; the control posts and opens
//   nothing itself. Destroying the control (its window) stops loads and bridge calls: nothing
//   reaches the handler or Invoke afterwards.
// - Without a display (the kit's GTK start failed) there is no window and so no control.
class CWebBrowserUI : public CControlUI
{
public:
    CWebBrowserUI();
    ~CWebBrowserUI() override;

    void SetHomePage(const std::string& url);
    const std::string& GetHomePage() const;
    void SetAutoNavigation(bool autoNavigation);
    bool IsAutoNavigation() const;
    void SetWebBrowserEventHandler(CWebBrowserEventHandler* handler);
    // False (one log line) for an empty or relative address or one of another scheme.
    bool Navigate2(const std::string& url);
    bool NavigateHomePage();
    void put_Silent(bool silent);
    bool get_Silent() const;
    READYSTATE get_ReadyState() const;
    bool get_Busy() const;
    // The keyboard focus to the view's widget, then the page's window.focus(); false without a
    // view.
    bool SetPageFocus();
    // The address of the view's current document; empty without one.
    std::string GetLocationURL() const;
    // The web view, null before the first navigation.
    WebKitWebView* GetWebView() const;

    // The page-to-native bridge: documents of `allowedOrigin` (scheme://host[:port]) in the top
    // frame get window.external with one function for each of `names` that GetIDsOfNames
    // answers, once GetExternal answers a dispatch. An empty origin (the default) injects
    // nothing. False (one log line) for an origin that is not http or https.
    bool SetExternalBridge(const std::string& allowedOrigin, const std::vector<std::u16string>& names);
    // The dispatch behind window.external; the base answers none.
    virtual CWebBrowserUI* GetExternal();
    // DISP_E_UNKNOWNNAME in the base.
    virtual HRESULT GetIDsOfNames(const std::u16string& name, DISPID& dispId);
    // A page's call of a name GetIDsOfNames answered, with the page's arguments in order (not
    // reversed as DISPPARAMS holds them); DISP_E_MEMBERNOTFOUND in the base.
    virtual HRESULT Invoke(DISPID dispId, const std::vector<VARIANT>& args);

    // WinINet's INTERNET_SUPPRESS_COOKIE_PERSIST for the process: an ephemeral cookie store for
    // every view. False (one log line) once a view exists.
    static bool SuppressCookiePersist();
    // The folder under which every view of the process keeps its data and cache ("data" and
    // "cache" in it); empty (the default) for the user's data and cache folders. When the
    // folder cannot be made the views use a temporary one for the run, and without that no
    // view is made (one log line each). False (one log line) once a view exists.
    static bool SetDataFolder(const std::string& folder);
    // A PEM file of one or more CA certificates trusted besides the system's; empty for none.
    static void SetExtraCaFile(const std::string& path);

protected:
    void SetAttribute(const std::string& name, const std::string& value) override;
    void DoInit() override;

private:
    friend struct WebBrowserView;
    std::unique_ptr<WebBrowserView> _view;
};

} // namespace DuiLib
