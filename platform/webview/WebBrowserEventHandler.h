#pragma once

// The events of the web-browser control (see WebBrowserUI.h) and the COM value types they
// carry: HRESULT, DISPID and a VARIANT of the kinds a page can hand over.

#include <cstdint>
#include <string>

namespace DuiLib
{

class CWebBrowserUI;

using HRESULT = int32_t;
using DISPID = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT DISP_E_MEMBERNOTFOUND = static_cast<HRESULT>(0x80020003);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
// A main-frame load that failed in transport (name lookup, connection, TLS).
constexpr HRESULT INET_E_RESOURCE_NOT_FOUND = static_cast<HRESULT>(0x800C0005);

enum VARENUM : uint16_t
{
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BSTR = 8,
    // A page object, array or function: it reaches native code as its kind only.
    VT_DISPATCH = 9,
    VT_BOOL = 11,
};

struct VARIANT
{
    uint16_t vt = VT_EMPTY;
    int32_t lVal = 0;
    double dblVal = 0;
    bool boolVal = false;
    std::u16string bstrVal;
};

// VariantChangeType to VT_BSTR: texts as they are, numbers in decimal ("%.15g" for VT_R8),
// booleans "True" or "False", VT_EMPTY as ""; false for VT_NULL and VT_DISPATCH.
bool VariantToText(const VARIANT& value, std::u16string& text);

// - Events arrive on the main thread, from inside the control's GTK signal handlers; a handler
//   may destroy the control's window (the control then stops at once).
// - The control does not own its handler: one that goes away first is detached with
//   CWebBrowserUI::SetWebBrowserEventHandler(nullptr).
class CWebBrowserEventHandler
{
public:
    CWebBrowserEventHandler() = default;
    virtual ~CWebBrowserEventHandler() = default;
    CWebBrowserEventHandler(const CWebBrowserEventHandler&) = delete;
    CWebBrowserEventHandler& operator=(const CWebBrowserEventHandler&) = delete;

    // A main-frame load failed: `statusCode` is VT_I4, INET_E_RESOURCE_NOT_FOUND for a failure
    // in transport, else the HTTP status (400 or more) of the main document.
    virtual void NavigateError(CWebBrowserUI* browser, const std::string& url, const VARIANT& statusCode);
    // The main frame's document finished loading, also an error page; once per main document.
    virtual void DocumentComplete(CWebBrowserUI* browser, const std::string& url);
    // The page asks for a new window with `url`. Set `cancel` to ignore it quietly; no window
    // is made either way.
    virtual void NewWindow3(CWebBrowserUI* browser, bool& cancel, const std::string& url);
};

} // namespace DuiLib
