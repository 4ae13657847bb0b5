#include "platform/webview/WebBrowserUI.h"

#include "platform/logsink/LogSink.h"
#include "platform/widechar/WideChar.h"

#include <gtk/gtk.h>
#include <json/json.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <sstream>
#include <utility>

#include <sys/stat.h>

namespace DuiLib
{

using vorn::platform::logLine;
using vorn::platform::LogSeverity;

// Scheme, host and port of a document.
struct WebBrowserOrigin
{
    std::string scheme;
    std::string host;
    int port = -1;

    bool operator==(const WebBrowserOrigin&) const = default;
};

namespace
{

// The isolated world that alone holds the bridge's message handler, and the DOM event that
// carries a call from the page's world into it.
constexpr const char* kWebBrowserWorld = "vorn-external";
constexpr const char* kWebBrowserHandler = "vornExternal";
// A call's JSON text; several MiB of arguments pass, a runaway page does not.
constexpr size_t kWebBrowserMaxCallBytes = 32u << 20;
constexpr size_t kWebBrowserMaxArguments = 1024;
constexpr off_t kWebBrowserMaxCaFileBytes = 4 << 20;
// WebKit hands an allowed certificate to its network process apart from the load, so a retry
// can reach it first and be refused again; a certificate that passed the extra CA is retried
// a few times before its load fails.
constexpr int kWebBrowserTlsRetries = 3;

bool s_webBrowserSuppressCookies = false;
std::string s_webBrowserExtraCaFile;
std::string s_webBrowserDataFolder;
WebKitWebContext* s_webBrowserContext = nullptr;

// Addresses in log lines lose their query and fragment (tokens travel there) and are cut short.
std::string webBrowserLoggable(const std::string& url)
{
    std::string shown = url.substr(0, url.find_first_of("?#"));
    if (shown.size() > 200)
        shown = shown.substr(0, 200) + "...";
    return shown;
}

// Scheme, host and port of an absolute address (the scheme's default port when none is given).
bool webBrowserParseOrigin(const std::string& url, WebBrowserOrigin& origin)
{
    GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri)
        return false;
    const char* scheme = g_uri_get_scheme(uri);
    const char* host = g_uri_get_host(uri);
    origin.scheme = scheme ? scheme : "";
    std::transform(origin.scheme.begin(), origin.scheme.end(), origin.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    origin.host = host ? host : "";
    std::transform(origin.host.begin(), origin.host.end(), origin.host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    origin.port = g_uri_get_port(uri);
    if (origin.port < 0)
        origin.port = origin.scheme == "https" ? 443 : origin.scheme == "http" ? 80 : -1;
    g_uri_unref(uri);
    return true;
}

// Makes `folder` with its parents (new ones 0700); false with the reason when one of them cannot
// be made or is no folder.
bool webBrowserMakeFolder(const std::string& folder, std::string& why)
{
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
    {
        why = std::strerror(errno);
        return false;
    }
    if (!g_file_test(folder.c_str(), G_FILE_TEST_IS_DIR))
    {
        why = std::strerror(ENOTDIR);
        return false;
    }
    return true;
}

// The data and cache folders of the web context: those the process named (or the user's data
// and cache folders), else a temporary folder of this process; false when none can be made.
// The sandbox binds both into the web process, which cannot start without them.
bool webBrowserFolders(std::string& data, std::string& cache)
{
    if (!s_webBrowserDataFolder.empty())
    {
        data = s_webBrowserDataFolder + "/data";
        cache = s_webBrowserDataFolder + "/cache";
    }
    else
    {
        const char* program = program_invocation_short_name;
        gchar* d = g_build_filename(g_get_user_data_dir(), "vorn-webview", program, nullptr);
        gchar* c = g_build_filename(g_get_user_cache_dir(), "vorn-webview", program, nullptr);
        data = d;
        cache = c;
        g_free(d);
        g_free(c);
    }
    std::string why;
    std::string failed;
    if (!webBrowserMakeFolder(data, why))
        failed = data;
    else if (!webBrowserMakeFolder(cache, why))
        failed = cache;
    if (failed.empty())
        return true;
    GError* error = nullptr;
    gchar* temporary = g_dir_make_tmp("vorn-webview-XXXXXX", &error);
    if (!temporary)
    {
        logLine(LogSeverity::Error, "CWebBrowserUI: can't make the folder \"" + failed + "\": " + why +
                                        ", nor a temporary one: " + (error ? error->message : "?") +
                                        "; no web view");
        g_clear_error(&error);
        return false;
    }
    data = std::string(temporary) + "/data";
    cache = std::string(temporary) + "/cache";
    g_free(temporary);
    std::string again;
    if (!webBrowserMakeFolder(data, again) || !webBrowserMakeFolder(cache, again))
    {
        logLine(LogSeverity::Error, "CWebBrowserUI: can't make the folder \"" + failed + "\": " + why +
                                        ", nor in a temporary one: " + again + "; no web view");
        return false;
    }
    logLine(LogSeverity::Warning, "CWebBrowserUI: can't make the folder \"" + failed + "\": " + why +
                                      "; the web view keeps its data in \"" + data + "\" for this run");
    return true;
}

// True when `folder` is a folder or could be made one: the nearest part of it that exists is a
// folder. The sandbox binds the user's folders (fonts, themes, caches) when they exist and cannot
// start when a file stands in their way.
bool webBrowserFolderPossible(const std::string& folder, std::string& why)
{
    std::string probe = folder;
    while (!probe.empty())
    {
        struct stat info
        {
        };
        if (::stat(probe.c_str(), &info) == 0)
        {
            if (S_ISDIR(info.st_mode))
                return true;
            why = "\"" + probe + "\" is no folder";
            return false;
        }
        if (errno != ENOENT)
        {
            why = "\"" + probe + "\": " + std::strerror(errno);
            return false;
        }
        const size_t slash = probe.rfind('/');
        probe = slash == std::string::npos || slash == 0 ? std::string() : probe.substr(0, slash);
    }
    return true;
}

// A download the view never wanted (a link's download attribute): cancelled, with one line.
void webBrowserOnDownload(WebKitWebContext*, WebKitDownload* download, gpointer)
{
    WebKitURIRequest* request = webkit_download_get_request(download);
    const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    logLine(LogSeverity::Warning, "CWebBrowserUI: a download of \"" + webBrowserLoggable(uri ? uri : "") +
                                      "\" refused (the view saves no files)");
    webkit_download_cancel(download);
}

// The one web context of the process, made with the first view: sandboxed, its cookies kept
// on disk unless the process suppressed that first. Null (one line) when there is no folder
// for its data.
WebKitWebContext* webBrowserContext()
{
    if (s_webBrowserContext)
        return s_webBrowserContext;
    // The sandbox binds paths under each of these when they exist (the runtime folder's sound
    // socket, the home's, the data folders' fonts, the X authority file).
    std::vector<std::string> folders = {g_get_user_data_dir(), g_get_user_cache_dir(),
                                        g_get_user_config_dir(), g_get_user_runtime_dir(), g_get_home_dir()};
    for (const gchar* const* system = g_get_system_data_dirs(); system && *system; ++system)
        folders.emplace_back(*system);
    if (const char* authority = g_getenv("XAUTHORITY"); authority && *authority)
    {
        gchar* parent = g_path_get_dirname(authority);
        folders.emplace_back(parent);
        g_free(parent);
    }
    for (const std::string& folder : folders)
    {
        std::string why;
        if (!folder.empty() && !webBrowserFolderPossible(folder, why))
        {
            logLine(LogSeverity::Error, "CWebBrowserUI: the user's folder \"" + folder +
                                            "\" cannot be had (" + why +
                                            "): the page's sandbox would not start; no web view");
            return nullptr;
        }
    }
    WebKitWebsiteDataManager* manager = nullptr;
    std::string cookies;
    if (s_webBrowserSuppressCookies)
    {
        manager = webkit_website_data_manager_new_ephemeral();
    }
    else
    {
        std::string data;
        std::string cache;
        if (!webBrowserFolders(data, cache))
            return nullptr;
        manager = webkit_website_data_manager_new("base-data-directory", data.c_str(), "base-cache-directory",
                                                  cache.c_str(), nullptr);
        cookies = data + "/cookies.sqlite";
    }
    s_webBrowserContext = webkit_web_context_new_with_website_data_manager(manager);
    if (!cookies.empty())
        webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(manager),
                                                     cookies.c_str(),
                                                     WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    g_object_unref(manager);
    webkit_web_context_set_sandbox_enabled(s_webBrowserContext, TRUE);
    g_signal_connect(s_webBrowserContext, "download-started", G_CALLBACK(webBrowserOnDownload), nullptr);
    return s_webBrowserContext;
}

// A JSON text as a JavaScript literal (JSON is a subset of it apart from U+2028 and U+2029,
// which the writer leaves as they are).
std::string webBrowserJsString(const std::string& text)
{
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    writer["emitUTF8"] = false;
    return Json::writeString(writer, Json::Value(text));
}

// The page's world: window.external with one function per name. A call hands its arguments
// as JSON in a DOM event; only the isolated world below listens and can post it.
std::string webBrowserPageScript(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ",") + webBrowserJsString(name);
    return R"JS((function () {
  if (window !== window.top) return;
  var names = [)JS" +
           list +
           R"JS(];
  var send = EventTarget.prototype.dispatchEvent, target = document, Ev = CustomEvent;
  var stringify = JSON.stringify, finite = Number.isFinite, push = Array.prototype.push;
  var external = Object.create(null);
  names.forEach(function (name) {
    external[name] = function () {
      var args = [];
      for (var i = 0; i < arguments.length; ++i) {
        var a = arguments[i], t = typeof a, item;
        if (t === "string") item = { t: "s", v: typeof a.toWellFormed === "function" ? a.toWellFormed() : a };
        else if (t === "number") item = finite(a) ? { t: "n", v: a } : { t: "x", v: String(a) };
        else if (t === "boolean") item = { t: "b", v: a };
        else if (a === undefined) item = { t: "u" };
        else if (a === null) item = { t: "z" };
        else item = { t: "o" };
        push.call(args, item);
      }
      send.call(target, new Ev("vorn-external-call", { detail: stringify({ n: name, a: args }) }));
    };
  });
  try {
    Object.defineProperty(window, "external", { value: Object.freeze(external), configurable: false, writable: false });
  } catch (e) {}
})();)JS";
}

std::string webBrowserIsolatedScript()
{
    return std::string(R"JS((function () {
  if (window !== window.top) return;
  var handler = window.webkit.messageHandlers.)JS") +
           kWebBrowserHandler + R"JS(;
  document.addEventListener("vorn-external-call", function (e) {
    if (typeof e.detail === "string") handler.postMessage(e.detail);
  }, true);
})();)JS";
}

// A call's JSON text into its name and arguments; false for anything the page script would not
// have written.
bool webBrowserParseCall(const std::string& text, std::string& name, std::vector<VARIANT>& args)
{
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 8;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value call;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &call, &errors) || !call.isObject())
        return false;
    const Json::Value& n = call["n"];
    const Json::Value& a = call["a"];
    if (!n.isString() || !a.isArray() || a.size() > kWebBrowserMaxArguments)
        return false;
    name = n.asString();
    args.clear();
    args.reserve(a.size());
    for (const Json::Value& item : a)
    {
        if (!item.isObject() || !item["t"].isString())
            return false;
        const std::string kind = item["t"].asString();
        const Json::Value& v = item["v"];
        VARIANT value;
        if (kind == "s" && v.isString())
        {
            value.vt = VT_BSTR;
            value.bstrVal = vorn::platform::utf8ToUtf16(v.asString());
        }
        else if (kind == "n" && v.isNumeric())
        {
            double d = v.asDouble();
            if (d == std::trunc(d) && d >= -2147483648.0 && d <= 2147483647.0 && !(d == 0 && std::signbit(d)))
            {
                value.vt = VT_I4;
                value.lVal = static_cast<int32_t>(d);
            }
            else
            {
                value.vt = VT_R8;
                value.dblVal = d;
            }
        }
        else if (kind == "x" && v.isString())
        {
            value.vt = VT_R8;
            const std::string s = v.asString();
            value.dblVal = s == "Infinity" ? HUGE_VAL : s == "-Infinity" ? -HUGE_VAL : std::nan("");
        }
        else if (kind == "b" && v.isBool())
        {
            value.vt = VT_BOOL;
            value.boolVal = v.asBool();
        }
        else if (kind == "u")
            value.vt = VT_EMPTY;
        else if (kind == "z")
            value.vt = VT_NULL;
        else if (kind == "o")
            value.vt = VT_DISPATCH;
        else
            return false;
        args.push_back(std::move(value));
    }
    return true;
}

} // namespace

// The control's state and its web view, made at the first navigation.
struct WebBrowserView
{
    CWebBrowserUI& owner;
    // Cleared when the control goes: callbacks already queued (idle sources) see it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    CWebBrowserEventHandler* handler = nullptr;
    GtkWidget* box = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    bool viewDestroyed = false;
    std::string homePage;
    bool autoNavigation = false;
    bool navigated = false;
    bool silent = false;
    READYSTATE state = READYSTATE_UNINITIALIZED;
    std::string committedUri;
    // The load was cut short to retry it with an allowed certificate: no events for it.
    bool retrying = false;
    // The load failed: its end gives no DocumentComplete (WebKit's error page that follows
    // does, unless the load was replaced by another).
    bool failed = false;
    // The owner's load has shown its document: a later move of the page's own is no failed load.
    bool shown = false;
    std::string retriedUri;
    int retries = 0;
    std::string allowedOrigin;
    WebBrowserOrigin allowed;
    std::vector<std::u16string> externalNames;
    std::map<std::string, DISPID> dispIds;

    explicit WebBrowserView(CWebBrowserUI& control) : owner(control) {}

    ~WebBrowserView()
    {
        *alive = false;
        if (content)
        {
            g_signal_handlers_disconnect_by_data(content, this);
            g_object_unref(content);
        }
        if (view)
        {
            g_signal_handlers_disconnect_by_data(view, this);
            if (!viewDestroyed)
            {
                webkit_web_view_stop_loading(view);
                gtk_widget_destroy(GTK_WIDGET(view));
            }
            g_object_unref(view);
        }
    }

    // Runs `work` on the loop later unless the control is gone by then.
    void later(std::function<void(WebBrowserView&)> work)
    {
        struct Later
        {
            std::weak_ptr<bool> alive;
            WebBrowserView* self;
            std::function<void(WebBrowserView&)> work;
        };
        g_idle_add_full(
            G_PRIORITY_DEFAULT,
            +[](gpointer data) -> gboolean
            {
                auto* item = static_cast<Later*>(data);
                if (auto token = item->alive.lock(); token && *token)
                    item->work(*item->self);
                return G_SOURCE_REMOVE;
            },
            new Later{alive, this, std::move(work)},
            +[](gpointer data) { delete static_cast<Later*>(data); });
    }

    bool ensureView()
    {
        if (view)
            return true;
        if (!box)
        {
            logLine(LogSeverity::Error, "CWebBrowserUI: no web view for \"" + owner.GetName() +
                                            "\": the control is not in a window");
            return false;
        }
        WebKitWebContext* context = webBrowserContext();
        if (!context)
            return false;
        content = webkit_user_content_manager_new();
        g_signal_connect(content, (std::string("script-message-received::") + kWebBrowserHandler).c_str(),
                         G_CALLBACK(onScriptMessage), this);
        webkit_user_content_manager_register_script_message_handler_in_world(content, kWebBrowserHandler,
                                                                             kWebBrowserWorld);
        view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                            "user-content-manager", content, nullptr));
        g_object_ref_sink(view);
        g_signal_connect(view, "destroy", G_CALLBACK(onDestroy), this);
        g_signal_connect(view, "load-changed", G_CALLBACK(onLoadChanged), this);
        g_signal_connect(view, "load-failed", G_CALLBACK(onLoadFailed), this);
        g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(onTlsErrors), this);
        g_signal_connect(view, "create", G_CALLBACK(onCreate), this);
        g_signal_connect(view, "script-dialog", G_CALLBACK(onScriptDialog), this);
        g_signal_connect(view, "print", G_CALLBACK(onPrint), this);
        g_signal_connect(view, "decide-policy", G_CALLBACK(onDecidePolicy), this);
        g_signal_connect(view, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);
        installBridge();
        gtk_box_pack_start(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
        gtk_widget_show(GTK_WIDGET(view));
        return true;
    }

    // The bridge's two scripts for the allowed origin's documents, with the names the owner
    // answers now.
    void installBridge()
    {
        dispIds.clear();
        if (!content)
            return;
        webkit_user_content_manager_remove_all_scripts(content);
        if (allowedOrigin.empty())
            return;
        CWebBrowserUI* external = owner.GetExternal();
        if (!external)
            return;
        std::vector<std::string> names;
        for (const std::u16string& name : externalNames)
        {
            DISPID id = 0;
            if (external->GetIDsOfNames(name, id) != S_OK)
                continue;
            std::string utf8 = vorn::platform::utf16ToUtf8(name);
            if (dispIds.emplace(utf8, id).second)
                names.push_back(utf8);
        }
        if (names.empty())
            return;
        std::string host =
            allowed.host.find(':') != std::string::npos ? "[" + allowed.host + "]" : allowed.host;
        std::string pattern = allowed.scheme + "://" + host + "/*";
        const gchar* allowList[] = {pattern.c_str(), nullptr};
        WebKitUserScript* page =
            webkit_user_script_new(webBrowserPageScript(names).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allowList, nullptr);
        WebKitUserScript* isolated = webkit_user_script_new_for_world(
            webBrowserIsolatedScript().c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, kWebBrowserWorld, allowList, nullptr);
        webkit_user_content_manager_add_script(content, isolated);
        webkit_user_content_manager_add_script(content, page);
        webkit_user_script_unref(isolated);
        webkit_user_script_unref(page);
    }

    bool load(const std::string& url)
    {
        if (!ensureView())
            return false;
        navigated = true;
        shown = false;
        retriedUri.clear();
        retries = 0;
        webkit_web_view_load_uri(view, url.c_str());
        return true;
    }

    // The handler's call; false when the control went away inside it. It runs inside WebKit's
    // signals: what it throws ends the call with one line.
    template <typename Call>
    bool notify(Call&& call)
    {
        if (!handler)
            return true;
        std::shared_ptr<bool> token = alive;
        try
        {
            call(*handler);
        }
        catch (const std::exception& error)
        {
            logLine(LogSeverity::Error,
                    std::string("CWebBrowserUI: an event's handler stopped by: ") + error.what());
        }
        return *token;
    }

    static void onDestroy(GtkWidget*, gpointer data)
    {
        static_cast<WebBrowserView*>(data)->viewDestroyed = true;
    }

    static void onLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data)
    {
        auto* self = static_cast<WebBrowserView*>(data);
        const char* current = webkit_web_view_get_uri(view);
        std::string uri = current ? current : "";
        switch (event)
        {
        case WEBKIT_LOAD_STARTED:
        case WEBKIT_LOAD_REDIRECTED:
            self->state = READYSTATE_LOADING;
            return;
        case WEBKIT_LOAD_COMMITTED:
        {
            self->state = READYSTATE_INTERACTIVE;
            self->committedUri = uri;
            WebKitWebResource* resource = webkit_web_view_get_main_resource(view);
            WebKitURIResponse* response = resource ? webkit_web_resource_get_response(resource) : nullptr;
            guint status = response ? webkit_uri_response_get_status_code(response) : 0;
            if (status >= 400 && status < 1000)
            {
                VARIANT code;
                code.vt = VT_I4;
                code.lVal = static_cast<int32_t>(status);
                self->notify([&](CWebBrowserEventHandler& h) { h.NavigateError(&self->owner, uri, code); });
            }
            return;
        }
        case WEBKIT_LOAD_FINISHED:
            if (self->retrying)
            {
                self->retrying = false;
                self->later([uri = self->retriedUri](WebBrowserView& me)
                            { webkit_web_view_load_uri(me.view, uri.c_str()); });
                return;
            }
            if (std::exchange(self->failed, false))
            {
                self->state = READYSTATE_LOADING;
                return;
            }
            self->state = READYSTATE_COMPLETE;
            self->shown = true;
            self->notify([&](CWebBrowserEventHandler& h) { h.DocumentComplete(&self->owner, uri); });
            return;
        }
    }

    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar* failingUri, GError* error,
                                 gpointer data)
    {
        auto* self = static_cast<WebBrowserView*>(data);
        if (self->retrying)
            return TRUE;
        self->failed = true;
        // A load replaced by another one, or turned into a download, is no error of the page.
        if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
            g_error_matches(error, WEBKIT_POLICY_ERROR,
                            WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE))
            return FALSE;
        std::string uri = failingUri ? failingUri : "";
        logLine(LogSeverity::Warning, "CWebBrowserUI: loading \"" + webBrowserLoggable(uri) +
                                          "\" failed: " + (error && error->message ? error->message : "?"));
        VARIANT code;
        code.vt = VT_I4;
        code.lVal = INET_E_RESOURCE_NOT_FOUND;
        self->notify([&](CWebBrowserEventHandler& h) { h.NavigateError(&self->owner, uri, code); });
        return FALSE;
    }

    // The view's main document must be one it shows: a response of a type WebKit does not
    // show, one the server sends as a download (WebKit would save it), or an answer without a
    // document (204, 205, 304, 1xx) would end the load without a word. It is refused as a failed load, with
    // one line; once the owner's load has shown its page, the page's own move to such a document is refused
    // and the page stays.
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer data)
    {
        if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE)
            return FALSE;
        auto* self = static_cast<WebBrowserView*>(data);
        WebKitResponsePolicyDecision* answer = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        if (!webkit_response_policy_decision_is_main_frame_main_resource(answer))
            return FALSE;
        WebKitURIResponse* response = webkit_response_policy_decision_get_response(answer);
        const char* mime = response ? webkit_uri_response_get_mime_type(response) : nullptr;
        SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
        const char* disposition =
            headers ? soup_message_headers_get_one(headers, "Content-Disposition") : nullptr;
        const guint status = response ? webkit_uri_response_get_status_code(response) : 0;
        std::string why;
        while (disposition && (*disposition == ' ' || *disposition == '\t'))
            ++disposition;
        // No content (204), a reset (205), a "not modified" the view holds nothing for (304) and
        // an interim answer end the load with no document: WebKit keeps what it showed, which
        // for the owner's load is nothing at all.
        if (status == 204 || status == 205 || status == 304 || (status >= 100 && status < 200))
            why = "the server answered " + std::to_string(status) + " without a document";
        else if (disposition && g_ascii_strncasecmp(disposition, "attachment", 10) == 0)
            why = "the server sends it as a download";
        else if (!webkit_response_policy_decision_is_mime_type_supported(answer))
            why = std::string("its type \"") + (mime ? mime : "") + "\" is none the view shows";
        else
            return FALSE;
        const char* target = response ? webkit_uri_response_get_uri(response) : nullptr;
        const std::string uri = target ? target : "";
        webkit_policy_decision_ignore(decision);
        self->failed = true;
        // A link or a script of a shown page that leads to a file: the page stays, as it would
        // beside a download.
        if (self->shown)
        {
            logLine(LogSeverity::Warning, "CWebBrowserUI: the page's move to \"" + webBrowserLoggable(uri) +
                                              "\" refused: " + why + "; the page stays");
            return TRUE;
        }
        logLine(LogSeverity::Warning,
                "CWebBrowserUI: loading \"" + webBrowserLoggable(uri) + "\" failed: " + why);
        VARIANT code;
        code.vt = VT_I4;
        code.lVal = INET_E_RESOURCE_NOT_FOUND;
        self->notify([&](CWebBrowserEventHandler& h) { h.NavigateError(&self->owner, uri, code); });
        return TRUE;
    }

    // The page's process ended (a crash, or over its memory): the document is gone, as a failed
    // load's is.
    static void onWebProcessTerminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason,
                                       gpointer data)
    {
        auto* self = static_cast<WebBrowserView*>(data);
        const char* current = webkit_web_view_get_uri(view);
        const std::string uri = current ? current : "";
        self->state = READYSTATE_LOADING;
        logLine(LogSeverity::Error,
                "CWebBrowserUI: the page process of \"" + webBrowserLoggable(uri) + "\" ended (" +
                    (reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT ? "over its memory" : "it crashed") +
                    ")");
        VARIANT code;
        code.vt = VT_I4;
        code.lVal = INET_E_RESOURCE_NOT_FOUND;
        self->notify([&](CWebBrowserEventHandler& h) { h.NavigateError(&self->owner, uri, code); });
    }

    // A certificate the system does not trust: checked against the extra CA, allowed for its
    // host when it passes, and the load retried once.
    static gboolean onTlsErrors(WebKitWebView*, gchar* failingUri, GTlsCertificate* certificate,
                                GTlsCertificateFlags, gpointer data)
    {
        auto* self = static_cast<WebBrowserView*>(data);
        std::string uri = failingUri ? failingUri : "";
        if (s_webBrowserExtraCaFile.empty() ||
            (uri == self->retriedUri && self->retries >= kWebBrowserTlsRetries))
            return FALSE;
        GUri* parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
        if (!parsed)
            return FALSE;
        std::string host = g_uri_get_host(parsed) ? g_uri_get_host(parsed) : "";
        int port = g_uri_get_port(parsed);
        g_uri_unref(parsed);
        if (host.empty() || !verifyWithExtraCa(certificate, host, port < 0 ? 443 : port))
            return FALSE;
        webkit_web_context_allow_tls_certificate_for_host(webBrowserContext(), certificate, host.c_str());
        self->retries = uri == self->retriedUri ? self->retries + 1 : 1;
        self->retriedUri = uri;
        self->retrying = true;
        return TRUE;
    }

    static bool verifyWithExtraCa(GTlsCertificate* certificate, const std::string& host, int port)
    {
        const std::string& file = s_webBrowserExtraCaFile;
        struct stat info
        {
        };
        if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_size > kWebBrowserMaxCaFileBytes)
        {
            logLine(LogSeverity::Error,
                    "CWebBrowserUI: extra CA file \"" + file + "\" is missing or too large");
            return false;
        }
        GError* error = nullptr;
        GList* authorities = g_tls_certificate_list_new_from_file(file.c_str(), &error);
        if (!authorities)
        {
            logLine(LogSeverity::Error, "CWebBrowserUI: extra CA file \"" + file +
                                            "\" holds no certificate: " + (error ? error->message : "empty"));
            g_clear_error(&error);
            return false;
        }
        GSocketConnectable* identity = g_network_address_new(host.c_str(), static_cast<guint16>(port));
        bool passed = false;
        for (GList* item = authorities; item && !passed; item = item->next)
            passed = g_tls_certificate_verify(certificate, identity, G_TLS_CERTIFICATE(item->data)) == 0;
        g_object_unref(identity);
        g_list_free_full(authorities, g_object_unref);
        if (!passed)
            logLine(LogSeverity::Warning,
                    "CWebBrowserUI: the certificate of \"" + host + "\" does not pass the extra CA either");
        return passed;
    }

    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer data)
    {
        auto* self = static_cast<WebBrowserView*>(data);
        WebKitURIRequest* request = webkit_navigation_action_get_request(action);
        const char* target = request ? webkit_uri_request_get_uri(request) : nullptr;
        std::string url = target ? target : "";
        bool cancel = false;
        if (!self->notify([&](CWebBrowserEventHandler& h) { h.NewWindow3(&self->owner, cancel, url); }))
            return nullptr;
        if (!cancel)
            logLine(LogSeverity::Info, "CWebBrowserUI: new window for \"" + webBrowserLoggable(url) +
                                           "\" not opened (no second view)");
        return nullptr;
    }

    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data)
    {
        auto* self = static_cast<WebBrowserView*>(data);
        if (!self->silent)
            return FALSE;
        // Answered as a dismissed dialog would be; leaving a page is never held up.
        switch (webkit_script_dialog_get_dialog_type(dialog))
        {
        case WEBKIT_SCRIPT_DIALOG_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
            break;
        case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
            webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
            break;
        default:
            break;
        }
        return TRUE;
    }

    static gboolean onPrint(WebKitWebView*, WebKitPrintOperation*, gpointer data)
    {
        return static_cast<WebBrowserView*>(data)->silent;
    }

    static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data)
    {
        auto* self = static_cast<WebBrowserView*>(data);
        JSCValue* value = webkit_javascript_result_get_js_value(result);
        if (!value || !jsc_value_is_string(value) || !self->view)
            return;
        // The document must still be one of the allowed origin, port included: the script goes
        // into every document of the allowed scheme and host.
        WebBrowserOrigin current;
        WebBrowserOrigin committed;
        const char* uri = webkit_web_view_get_uri(self->view);
        if (self->allowedOrigin.empty() || !uri || !webBrowserParseOrigin(uri, current) ||
            !webBrowserParseOrigin(self->committedUri, committed) || !(current == self->allowed) ||
            !(committed == self->allowed))
        {
            logLine(LogSeverity::Warning, "CWebBrowserUI: a bridge call from \"" +
                                              webBrowserLoggable(uri ? uri : "") +
                                              "\" ignored (foreign document)");
            return;
        }
        GBytes* bytes = jsc_value_to_string_as_bytes(value);
        gsize size = 0;
        const char* text = bytes ? static_cast<const char*>(g_bytes_get_data(bytes, &size)) : nullptr;
        if (!text || size > kWebBrowserMaxCallBytes)
        {
            logLine(LogSeverity::Warning, "CWebBrowserUI: a bridge call of " + std::to_string(size) +
                                              " bytes ignored (over " +
                                              std::to_string(kWebBrowserMaxCallBytes) + ")");
            if (bytes)
                g_bytes_unref(bytes);
            return;
        }
        std::string name;
        std::vector<VARIANT> args;
        bool parsed = false;
        std::string why = "malformed";
        // Nothing the reader throws may leave this signal handler: a page can nest its call
        // past the reader's limit.
        try
        {
            parsed = webBrowserParseCall(std::string(text, size), name, args);
        }
        catch (const Json::Exception& error)
        {
            why = error.what();
        }
        catch (const std::bad_alloc&)
        {
            why = "out of memory";
        }
        g_bytes_unref(bytes);
        auto id = self->dispIds.find(name);
        CWebBrowserUI* external = self->owner.GetExternal();
        if (!parsed || id == self->dispIds.end() || !external)
        {
            std::replace(why.begin(), why.end(), '\n', ' ');
            logLine(LogSeverity::Warning, "CWebBrowserUI: a bridge call of " + std::to_string(size) +
                                              " bytes ignored (" + why.substr(0, 200) + ")");
            return;
        }
        try
        {
            external->Invoke(id->second, args);
        }
        catch (const std::exception& error)
        {
            logLine(LogSeverity::Error, "CWebBrowserUI: the bridge call \"" + name.substr(0, 100) +
                                            "\" stopped by: " + error.what());
        }
    }
};

CWebBrowserUI::CWebBrowserUI() : _view(std::make_unique<WebBrowserView>(*this)) {}

CWebBrowserUI::~CWebBrowserUI() = default;

void CWebBrowserUI::SetHomePage(const std::string& url)
{
    _view->homePage = url;
}

const std::string& CWebBrowserUI::GetHomePage() const
{
    return _view->homePage;
}

void CWebBrowserUI::SetAutoNavigation(bool autoNavigation)
{
    _view->autoNavigation = autoNavigation;
}

bool CWebBrowserUI::IsAutoNavigation() const
{
    return _view->autoNavigation;
}

void CWebBrowserUI::SetWebBrowserEventHandler(CWebBrowserEventHandler* handler)
{
    _view->handler = handler;
}

bool CWebBrowserUI::Navigate2(const std::string& url)
{
    WebBrowserOrigin origin;
    static const char* const schemes[] = {"http", "https", "file", "about", "data"};
    bool known = webBrowserParseOrigin(url, origin) &&
                 std::find(std::begin(schemes), std::end(schemes), origin.scheme) != std::end(schemes) &&
                 (!(origin.scheme == "http" || origin.scheme == "https") || !origin.host.empty());
    if (!known)
    {
        logLine(LogSeverity::Error, "CWebBrowserUI: Navigate2 \"" + webBrowserLoggable(url) +
                                        "\": not an absolute http, https, file, about or data address");
        return false;
    }
    return _view->load(url);
}

bool CWebBrowserUI::NavigateHomePage()
{
    return Navigate2(_view->homePage);
}

void CWebBrowserUI::put_Silent(bool silent)
{
    _view->silent = silent;
}

bool CWebBrowserUI::get_Silent() const
{
    return _view->silent;
}

READYSTATE CWebBrowserUI::get_ReadyState() const
{
    if (!_view->view)
        return READYSTATE_UNINITIALIZED;
    if (_view->state == READYSTATE_COMPLETE && webkit_web_view_is_loading(_view->view))
        return READYSTATE_LOADING;
    return _view->state;
}

bool CWebBrowserUI::get_Busy() const
{
    return _view->view && webkit_web_view_is_loading(_view->view);
}

bool CWebBrowserUI::SetPageFocus()
{
    if (!_view->view)
        return false;
    gtk_widget_grab_focus(GTK_WIDGET(_view->view));
    webkit_web_view_evaluate_javascript(_view->view, "window.focus()", -1, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
    return true;
}

std::string CWebBrowserUI::GetLocationURL() const
{
    const char* uri = _view->view ? webkit_web_view_get_uri(_view->view) : nullptr;
    return uri ? uri : "";
}

WebKitWebView* CWebBrowserUI::GetWebView() const
{
    return _view->view;
}

bool CWebBrowserUI::SetExternalBridge(const std::string& allowedOrigin,
                                      const std::vector<std::u16string>& names)
{
    WebBrowserOrigin origin;
    if (!allowedOrigin.empty() &&
        (!webBrowserParseOrigin(allowedOrigin, origin) ||
         (origin.scheme != "http" && origin.scheme != "https") || origin.host.empty()))
    {
        logLine(LogSeverity::Error, "CWebBrowserUI: SetExternalBridge \"" +
                                        webBrowserLoggable(allowedOrigin) + "\": not an http(s) origin");
        return false;
    }
    _view->allowedOrigin = allowedOrigin;
    _view->allowed = origin;
    _view->externalNames = names;
    _view->installBridge();
    return true;
}

CWebBrowserUI* CWebBrowserUI::GetExternal()
{
    return nullptr;
}

HRESULT CWebBrowserUI::GetIDsOfNames(const std::u16string&, DISPID&)
{
    return DISP_E_UNKNOWNNAME;
}

HRESULT CWebBrowserUI::Invoke(DISPID, const std::vector<VARIANT>&)
{
    return DISP_E_MEMBERNOTFOUND;
}

bool CWebBrowserUI::SuppressCookiePersist()
{
    if (s_webBrowserContext && !s_webBrowserSuppressCookies)
    {
        logLine(LogSeverity::Error,
                "CWebBrowserUI: SuppressCookiePersist after the first view: cookies stay");
        return false;
    }
    s_webBrowserSuppressCookies = true;
    return true;
}

bool CWebBrowserUI::SetDataFolder(const std::string& folder)
{
    if (s_webBrowserContext)
    {
        logLine(LogSeverity::Error,
                "CWebBrowserUI: SetDataFolder \"" + folder + "\" after the first view: ignored");
        return false;
    }
    s_webBrowserDataFolder = folder;
    return true;
}

void CWebBrowserUI::SetExtraCaFile(const std::string& path)
{
    s_webBrowserExtraCaFile = path;
}

void CWebBrowserUI::SetAttribute(const std::string& name, const std::string& value)
{
    if (name == "homepage")
        SetHomePage(value);
    else if (name == "autonavi")
        SetAutoNavigation(value == "true");
}

void CWebBrowserUI::DoInit()
{
    _view->box = static_cast<GtkWidget*>(GetNativeWidget());
    if (!_view->autoNavigation || _view->homePage.empty())
        return;
    // After the window's InitWindow: a navigation made there replaces the home page.
    _view->later(
        [](WebBrowserView& self)
        {
            if (!self.navigated)
                self.owner.NavigateHomePage();
        });
}

} // namespace DuiLib
