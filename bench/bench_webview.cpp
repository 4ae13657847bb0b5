// The web-browser control against a bare WebKitGTK web view, in the same run:
// - a loopback page (Python's http.server on 127.0.0.1) from Navigate2 to DocumentComplete,
//   against a bare WebKitWebView of the same web context loading it with only its
//   load-changed signal watched;
// - one bridge call from the page (window.external.f with one text) to Invoke, against a bare
//   script message handler's post of the same text, both started by evaluate_javascript.
// Needs an X display (run under xvfb-run); without one the benchmarks are skipped.

#include "BaselineReporter.h"

#include "platform/webview/WebBrowserUI.h"
#include "platform/winkit/WinKit.h"
#include "platform/winkit/WindowImplBase.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <signal.h>
#include <unistd.h>

namespace
{

// Two names here are matched by the window class below: IeBrowser is the class name it creates a
// browser for, and ie is the name it finds the control by.
constexpr char kBenchWebViewSkin[] =
    R"(<Window size="400,300"><VerticalLayout><IeBrowser name="ie" /></VerticalLayout></Window>)";

// Counts finished page loads and received script calls, for the control and the bare view alike. A
// benchmark must therefore have only one operation outstanding when it waits, or it could take one
// event for another.
int s_benchWebViewDone = 0;
// Stays empty until the page server has reported its port; the benchmarks take an empty origin as
// a reason to skip.
std::string s_benchWebViewOrigin;

// Each iteration blocks until the main context has something to dispatch, so waiting burns no CPU.
// There is no timeout: the awaited event has to come. If the count is already at the target, it
// returns at once.
void benchWebViewRunUntil(int target)
{
    while (s_benchWebViewDone < target)
        g_main_context_iteration(nullptr, TRUE);
}

class BenchWebViewHandler : public DuiLib::CWebBrowserEventHandler
{
public:
    void DocumentComplete(DuiLib::CWebBrowserUI*, const std::string&) override { ++s_benchWebViewDone; }
};

// Acts as its own external object. A call from the page is first resolved by name, where only f is
// known, and then reaches Invoke, which raises the shared counter.
class BenchWebViewBrowser : public DuiLib::CWebBrowserUI
{
public:
    CWebBrowserUI* GetExternal() override { return this; }
    DuiLib::HRESULT GetIDsOfNames(const std::u16string& name, DuiLib::DISPID& id) override
    {
        id = 1;
        return name == u"f" ? DuiLib::S_OK : DuiLib::DISP_E_UNKNOWNNAME;
    }
    // The id is ignored because f is the only name that resolves.
    DuiLib::HRESULT Invoke(DuiLib::DISPID, const std::vector<DuiLib::VARIANT>& args) override
    {
        benchmark::DoNotOptimize(args.data());
        ++s_benchWebViewDone;
        return DuiLib::S_OK;
    }
};

class BenchWebViewWindow : public DuiLib::WindowImplBase
{
public:
    std::string GetWindowClassName() const override { return "BenchWebViewClass"; }
    std::string GetSkinFolder() override { return ""; }
    std::string GetSkinFile() override { return "BenchWebView.xml"; }
    DuiLib::CControlUI* CreateControl(const std::string& className) override
    {
        return className == "IeBrowser" ? new BenchWebViewBrowser : nullptr;
    }
    // The cast relies on CreateControl having made the control named ie as a BenchWebViewBrowser.
    DuiLib::CWebBrowserUI* browser() { return static_cast<DuiLib::CWebBrowserUI*>(FindControl("ie")); }
};

// The kit window of the control, made once for the run and destroyed before main returns.
std::unique_ptr<BenchWebViewWindow> s_benchWebViewWindow;

DuiLib::CWebBrowserUI* benchWebViewControl(BenchWebViewHandler& handler)
{
    // Creation is tried once. If the window gets no handle, the object is kept, and later calls
    // return null without trying again.
    auto& window = s_benchWebViewWindow;
    if (!window)
    {
        DuiLib::RegisterSkin("BenchWebView.xml", kBenchWebViewSkin);
        window = std::make_unique<BenchWebViewWindow>();
        window->Create(0, "bench", DuiLib::WS_VISIBLE, 0);
        // The bridge is set up for the page server's origin and the single name f, so the origin
        // must be known before the first call.
        if (window->GetHWND())
            window->browser()->SetExternalBridge(s_benchWebViewOrigin, {u"f"});
    }
    if (!window->GetHWND())
        return nullptr;
    // Set on every call, not just at creation, because each benchmark passes a handler that lives
    // on its own stack and the previous one is gone by now.
    window->browser()->SetWebBrowserEventHandler(&handler);
    return window->browser();
}

// A bare view in a window of its own, sharing the control's web context (made by the control).
WebKitWebView* benchWebViewBare(DuiLib::CWebBrowserUI* control)
{
    static WebKitWebView* view = nullptr;
    // Returns the existing view, or null while the control has no web view whose context could be
    // shared.
    if (view || !control->GetWebView())
        return view;
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // The name after the two colons must match the handler registered below and the one the page
    // script posts to. Connecting first means no message can arrive unheard.
    g_signal_connect(content, "script-message-received::bench",
                     G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer)
                                {
                                    benchmark::DoNotOptimize(result);
                                    ++s_benchWebViewDone;
                                }),
                     nullptr);
    webkit_user_content_manager_register_script_message_handler(content, "bench");
    // Both the context and the content manager can only be given at construction, so the view is
    // made through its properties.
    view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                        webkit_web_view_get_context(control->GetWebView()),
                                        "user-content-manager", content, nullptr));
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer)
                                {
                                    // The signal also fires when a load starts and when it is
                                    // committed; counting only the finish gives one count per
                                    // load.
                                    if (event == WEBKIT_LOAD_FINISHED)
                                        ++s_benchWebViewDone;
                                }),
                     nullptr);
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    // The same size as the control's window in the skin, so both lay out and paint the page at
    // comparable cost.
    gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    gtk_widget_show_all(window);
    return view;
}

bool benchWebViewReady(benchmark::State& state, BenchWebViewHandler& handler)
{
    // The origin is tested first, so without a page server no window is ever created.
    if (s_benchWebViewOrigin.empty() || !benchWebViewControl(handler))
    {
        state.SkipWithError("no page server (python3) or no X display: run under xvfb-run");
        return false;
    }
    return true;
}

void benchWebViewLoad(benchmark::State& state)
{
    BenchWebViewHandler handler;
    if (!benchWebViewReady(state, handler))
        return;
    DuiLib::CWebBrowserUI* control = benchWebViewControl(handler);
    const std::string page = s_benchWebViewOrigin + "/page.html";
    // The web process starts with the first load.
    control->Navigate2(page);
    benchWebViewRunUntil(s_benchWebViewDone + 1);
    for (auto _ : state)
    {
        // The target is taken before the navigation starts, so a completion counted during the
        // call itself would not be missed.
        int target = s_benchWebViewDone + 1;
        control->Navigate2(page);
        benchWebViewRunUntil(target);
    }
}
BENCHMARK(benchWebViewLoad)->Name("page_load/control")->UseRealTime()->Unit(benchmark::kMillisecond);

void benchWebViewLoadBaseline(benchmark::State& state)
{
    BenchWebViewHandler handler;
    if (!benchWebViewReady(state, handler))
        return;
    WebKitWebView* view = benchWebViewBare(benchWebViewControl(handler));
    const std::string page = s_benchWebViewOrigin + "/page.html";
    // An untimed load first, as for the control, keeps the one-off start-up cost of this view out
    // of the loop.
    webkit_web_view_load_uri(view, page.c_str());
    benchWebViewRunUntil(s_benchWebViewDone + 1);
    for (auto _ : state)
    {
        int target = s_benchWebViewDone + 1;
        webkit_web_view_load_uri(view, page.c_str());
        benchWebViewRunUntil(target);
    }
}
BENCHMARK(benchWebViewLoadBaseline)->Name("page_load/baseline")->UseRealTime()->Unit(benchmark::kMillisecond);

void benchWebViewCall(benchmark::State& state)
{
    BenchWebViewHandler handler;
    if (!benchWebViewReady(state, handler))
        return;
    DuiLib::CWebBrowserUI* control = benchWebViewControl(handler);
    int target = s_benchWebViewDone + 1;
    // The page has to be loaded first, since the script calls into the bridge from that page.
    control->Navigate2(s_benchWebViewOrigin + "/page.html");
    benchWebViewRunUntil(target);
    for (auto _ : state)
    {
        target = s_benchWebViewDone + 1;
        // The trailing 0 makes the script's value a plain number instead of the call's result. No
        // callback is passed, because the end of the exchange is seen when Invoke raises the
        // counter.
        webkit_web_view_evaluate_javascript(control->GetWebView(), "window.external.f('a bridge call'); 0",
                                            -1, nullptr, nullptr, nullptr, nullptr, nullptr);
        benchWebViewRunUntil(target);
    }
}
BENCHMARK(benchWebViewCall)->Name("bridge_call/control")->UseRealTime()->Unit(benchmark::kMicrosecond);

void benchWebViewCallBaseline(benchmark::State& state)
{
    BenchWebViewHandler handler;
    if (!benchWebViewReady(state, handler))
        return;
    WebKitWebView* view = benchWebViewBare(benchWebViewControl(handler));
    int target = s_benchWebViewDone + 1;
    webkit_web_view_load_uri(view, (s_benchWebViewOrigin + "/page.html").c_str());
    benchWebViewRunUntil(target);
    for (auto _ : state)
    {
        target = s_benchWebViewDone + 1;
        // Same text and same trailing 0 as the control's call, so the difference lies in the path
        // the message takes.
        webkit_web_view_evaluate_javascript(
            view, "window.webkit.messageHandlers.bench.postMessage('a bridge call'); 0", -1, nullptr, nullptr,
            nullptr, nullptr, nullptr);
        benchWebViewRunUntil(target);
    }
}
BENCHMARK(benchWebViewCallBaseline)
    ->Name("bridge_call/baseline")
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// http.server on a fresh folder with one page; its first line is the port.
pid_t benchWebViewServe(const std::string& folder)
{
    // Returns the child's process id, or -1 if the page, the pipe or the fork fails. The origin is
    // set only when a valid port was read.
    FILE* page = std::fopen((folder + "/page.html").c_str(), "w");
    if (!page)
        return -1;
    std::fputs("<html><body style=\"background:#3366cc\"><p>bench</p></body></html>", page);
    std::fclose(page);
    int out[2];
    if (pipe(out) != 0)
        return -1;
    pid_t child = fork();
    if (child == 0)
    {
        // The child's standard output becomes the pipe, after which neither original descriptor is
        // needed.
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        // Port 0 lets the system choose. The number is printed after the server is bound and
        // listening, and flushed because output to a pipe would otherwise stay in Python's buffer
        // while the parent waits.
        const char* script = "import http.server, functools, sys\n"
                             "class H(http.server.SimpleHTTPRequestHandler):\n"
                             "    def log_message(self, *a): pass\n"
                             "s = http.server.ThreadingHTTPServer(('127.0.0.1', 0), "
                             "functools.partial(H, directory=sys.argv[1]))\n"
                             "print(s.server_address[1], flush=True)\n"
                             "s.serve_forever()\n";
        execlp("python3", "python3", "-c", script, folder.c_str(), static_cast<char*>(nullptr));
        // Reached only if python3 could not be started. _exit skips the exit handlers and buffered
        // output the child copied from its parent.
        _exit(127);
    }
    // The parent must drop its copy of the write end, or the read below would never see the end of
    // the pipe if the child dies without printing.
    close(out[1]);
    char line[32] = {};
    // One byte is left for the terminating zero. If the child printed nothing, the port becomes 0,
    // the origin stays empty and the benchmarks are skipped.
    ssize_t n = read(out[0], line, sizeof(line) - 1);
    close(out[0]);
    int port = n > 0 ? std::atoi(line) : 0;
    if (port > 0)
        s_benchWebViewOrigin = "http://127.0.0.1:" + std::to_string(port);
    return child;
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    char folder[] = "/tmp/bench-webview-XXXXXX";
    pid_t server = -1;
    // The kit starts GTK with the first window.
    if (std::getenv("DISPLAY") && mkdtemp(folder))
        server = benchWebViewServe(folder);
    vorn::bench::BaselineReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // Destroyed here, after the last benchmark, by its handle first and then as an object; a null
    // pointer or handle means there is nothing to destroy.
    if (s_benchWebViewWindow && s_benchWebViewWindow->GetHWND())
        vorn::msgloop::destroyWindow(s_benchWebViewWindow->GetHWND());
    s_benchWebViewWindow.reset();
    // The test matters: -1 marks a server that was not started, and kill with -1 would signal
    // every process this user may signal.
    if (server > 0)
        kill(server, SIGTERM);
    // Without a display the folder was never made and the name still holds its X characters;
    // removing a path that does not exist does nothing.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
