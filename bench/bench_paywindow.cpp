// The payment window against bare GTK and WebKitGTK, in the same run:
// - ShowDuiLibWindow of a loopback page from the call until the loaded page reports back
//   (its onload fetches "/loaded" from the bench's own server, which then closes the popup),
//   against a bare WebKitWebView in a new GTK window loading the same page to the same report;
// - CloseAllWindow from another thread until ShowDuiLibWindow returns, against a bare
//   std::condition_variable hand-off between two threads.
// Needs an X display (run under xvfb-run); without one the benchmarks are skipped.

#include "BaselineReporter.h"

#include "paywindow/LORIMPayApi.h"
#include "platform/msgloop/MsgLoop.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{

namespace msgloop = vorn::msgloop;

ShowDuiLibWindowFunction s_benchPayShow = nullptr;
CloseAllWindowFunction s_benchPayClose = nullptr;
std::string s_benchPayPage;
// Set by the server thread when the page reported its load; the main loop is woken by a post.
std::atomic<int> s_benchPayLoaded{0};
msgloop::WindowId s_benchPayWake = 0;
// What the wake-up does on the main thread: close the popup, or end the bare load.
bool s_benchPayBareDone = false;
bool s_benchPayBare = false;

constexpr char kBenchPayHtml[] = "<html><body style=\"background:#3366cc\" "
                                 "onload=\"fetch('/loaded')\"><p>pay</p></body></html>";

// A plain HTTP server of one thread: the page for "/", 204 for "/loaded" (and the wake-up).
void benchPayServe(int listener)
{
    for (;;)
    {
        const int client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            return;
        char request[2048];
        const ssize_t n = ::recv(client, request, sizeof(request) - 1, 0);
        request[n > 0 ? n : 0] = 0;
        std::string answer;
        if (std::strncmp(request, "GET /loaded", 11) == 0)
        {
            answer = "HTTP/1.1 204 No Content\r\nAccess-Control-Allow-Origin: *\r\nConnection: close\r\n\r\n";
            s_benchPayLoaded.fetch_add(1);
            msgloop::post(s_benchPayWake, msgloop::WM_USER + 1, 0, 0);
        }
        else
        {
            answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\nConnection: "
                     "close\r\nContent-Length: " +
                     std::to_string(sizeof(kBenchPayHtml) - 1) + "\r\n\r\n" + kBenchPayHtml;
        }
        ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(client);
    }
}

bool benchPayStart()
{
    static bool started = false;
    static bool ready = false;
    if (started)
        return ready;
    started = true;
    if (!std::getenv("DISPLAY"))
        return false;
    void* library = ::dlopen(VORN_LORIMPAY_PATH, RTLD_NOW);
    if (!library)
        return false;
    s_benchPayShow = reinterpret_cast<ShowDuiLibWindowFunction>(::dlsym(library, "ShowDuiLibWindow"));
    s_benchPayClose = reinterpret_cast<CloseAllWindowFunction>(::dlsym(library, "CloseAllWindow"));
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    s_benchPayPage = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/page.html";
    std::thread(benchPayServe, listener).detach();
    msgloop::WindowDesc desc;
    desc.className = "BenchPayWake";
    desc.proc = [](msgloop::WindowId, uint32_t msg, uint64_t, int64_t)
    {
        if (msg == msgloop::WM_USER + 1)
        {
            if (s_benchPayBare)
                s_benchPayBareDone = true;
            else
                s_benchPayClose();
        }
        return int64_t{0};
    };
    s_benchPayWake = msgloop::createWindow(desc);
    // As the kit starts GTK: the process locale stays as it is.
    gtk_disable_setlocale();
    ready = s_benchPayShow && s_benchPayClose && gtk_init_check(nullptr, nullptr);
    return ready;
}

void benchPayLoad(benchmark::State& state)
{
    if (!benchPayStart())
    {
        state.SkipWithError("no X display or no libLORIMPay.so: run under xvfb-run");
        return;
    }
    s_benchPayBare = false;
    const std::u16string page(s_benchPayPage.begin(), s_benchPayPage.end());
    // The web process starts with the first load.
    s_benchPayShow(page.c_str(), nullptr, 400, 300);
    for (auto _ : state)
        benchmark::DoNotOptimize(s_benchPayShow(page.c_str(), nullptr, 400, 300));
}
BENCHMARK(benchPayLoad)->Name("show_until_loaded/paywindow")->UseRealTime()->Unit(benchmark::kMillisecond);

void benchPayLoadBaseline(benchmark::State& state)
{
    if (!benchPayStart())
    {
        state.SkipWithError("no X display or no libLORIMPay.so: run under xvfb-run");
        return;
    }
    s_benchPayBare = true;
    auto once = []
    {
        GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        gtk_window_set_default_size(GTK_WINDOW(window), 400, 300);
        GtkWidget* view = webkit_web_view_new();
        gtk_container_add(GTK_CONTAINER(window), view);
        gtk_widget_show_all(window);
        s_benchPayBareDone = false;
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), s_benchPayPage.c_str());
        while (!s_benchPayBareDone)
            g_main_context_iteration(nullptr, TRUE);
        gtk_widget_destroy(window);
    };
    once();
    for (auto _ : state)
        once();
}
BENCHMARK(benchPayLoadBaseline)
    ->Name("show_until_loaded/baseline")
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The popup's own thread waits in ShowDuiLibWindow; a worker is asked to close it once it is up,
// and the time runs from that request until the call returns.
void benchPayClose(benchmark::State& state)
{
    if (!benchPayStart())
    {
        state.SkipWithError("no X display or no libLORIMPay.so: run under xvfb-run");
        return;
    }
    std::mutex mutex;
    std::condition_variable wake;
    int asked = 0;
    bool stop = false;
    std::chrono::steady_clock::time_point start;
    std::thread worker(
        [&]
        {
            int done = 0;
            std::unique_lock<std::mutex> lock(mutex);
            for (;;)
            {
                wake.wait(lock, [&] { return stop || asked > done; });
                if (stop)
                    return;
                ++done;
                start = std::chrono::steady_clock::now();
                s_benchPayClose();
            }
        });
    struct Ask
    {
        std::mutex* mutex;
        std::condition_variable* wake;
        int* asked;
    } ask{&mutex, &wake, &asked};
    for (auto _ : state)
    {
        g_idle_add(
            +[](gpointer data) -> gboolean
            {
                auto* a = static_cast<Ask*>(data);
                std::lock_guard<std::mutex> lock(*a->mutex);
                ++*a->asked;
                a->wake->notify_one();
                return G_SOURCE_REMOVE;
            },
            &ask);
        s_benchPayShow(u"about:blank", nullptr, 400, 300);
        std::lock_guard<std::mutex> lock(mutex);
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_one();
    worker.join();
}
BENCHMARK(benchPayClose)->Name("close_from_thread/paywindow")->UseManualTime()->Unit(benchmark::kMicrosecond);

void benchPayCloseBaseline(benchmark::State& state)
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable back;
    int asked = 0;
    int answered = 0;
    bool stop = false;
    std::chrono::steady_clock::time_point start;
    std::thread worker(
        [&]
        {
            std::unique_lock<std::mutex> lock(mutex);
            for (;;)
            {
                wake.wait(lock, [&] { return stop || asked > answered; });
                if (stop)
                    return;
                start = std::chrono::steady_clock::now();
                ++answered;
                back.notify_one();
            }
        });
    for (auto _ : state)
    {
        std::unique_lock<std::mutex> lock(mutex);
        const int target = ++asked;
        wake.notify_one();
        back.wait(lock, [&] { return answered >= target; });
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        stop = true;
    }
    wake.notify_one();
    worker.join();
}
BENCHMARK(benchPayCloseBaseline)
    ->Name("close_from_thread/baseline")
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    vorn::bench::BaselineReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
