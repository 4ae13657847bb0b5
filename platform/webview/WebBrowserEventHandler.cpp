/*
 * Converts a page's VARIANT to text and gives the browser events empty default bodies, so a
 * handler overrides only those it needs.
 */
#include "platform/webview/WebBrowserEventHandler.h"

#include "platform/webview/WebBrowserUI.h"

#include <cstdio>

namespace DuiLib
{

bool VariantToText(const VARIANT& value, std::u16string& text)
{
    char buffer[64];
    switch (value.vt)
    {
    case VT_BSTR:
        text = value.bstrVal;
        return true;
    case VT_EMPTY:
        text.clear();
        return true;
    case VT_BOOL:
        text = value.boolVal ? u"True" : u"False";
        return true;
    case VT_I4:
        std::snprintf(buffer, sizeof(buffer), "%d", value.lVal);
        break;
    case VT_R8:
        // Fifteen significant digits hide binary rounding: 0.1 + 0.2 gives "0.3".
        std::snprintf(buffer, sizeof(buffer), "%.15g", value.dblVal);
        break;
    default:
        // `text` keeps its earlier content here.
        return false;
    }
    // Only the two number cases get this far.
    text.assign(buffer, buffer + std::char_traits<char>::length(buffer));
    return true;
}

void CWebBrowserEventHandler::NavigateError(CWebBrowserUI*, const std::string&, const VARIANT&) {}

void CWebBrowserEventHandler::DocumentComplete(CWebBrowserUI*, const std::string&) {}

// `cancel` stays as the caller set it: false from onCreate, which then logs the unopened window.
void CWebBrowserEventHandler::NewWindow3(CWebBrowserUI*, bool&, const std::string&) {}

} // namespace DuiLib
