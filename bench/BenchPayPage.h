#pragma once

// The loopback pay page of the payment benchmarks and its two ends:
// - a plain HTTP server of one thread on 127.0.0.1 that answers "/loaded" with 204 and every
//   other path with a page whose onload fetches "/loaded"; each "/loaded" wakes the main loop;
// - the wake-up on the main thread: CloseAllWindow of the popup, or the end of a bare load;
// - the bare load: a WebKitWebView in a new GTK window loading the page until it reports.
// Start once, on the main thread, with a display; the server runs until the process ends.

#include "paywindow/LORIMPayApi.h"
#include "platform/msgloop/MsgLoop.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vorn::bench
{

inline constexpr char kBenchPayPageHtml[] = "<html><body style=\"background:#3366cc\" "
                                            "onload=\"fetch('/loaded')\"><p>pay</p></body></html>";

struct BenchPayPage
{
    std::string url;
    CloseAllWindowFunction close = nullptr;
    vorn::msgloop::WindowId wake = 0;
    std::atomic<int> loaded{0};
    // While true a wake-up ends the bare load instead of closing the popup.
    bool bare = false;
    bool bareDone = false;
};

inline BenchPayPage& benchPayPage()
{
    static BenchPayPage page;
    return page;
}

inline void serveBenchPayPage(int listener)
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
            benchPayPage().loaded.fetch_add(1);
            vorn::msgloop::post(benchPayPage().wake, vorn::msgloop::WM_USER + 1, 0, 0);
        }
        else
            answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nCache-Control: no-store\r\nConnection: "
                     "close\r\nContent-Length: " +
                     std::to_string(sizeof(kBenchPayPageHtml) - 1) + "\r\n\r\n" + kBenchPayPageHtml;
        ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        ::close(client);
    }
}

// The server, the wake window and GTK; false when a socket or GTK could not be had.
inline bool startBenchPayPage(CloseAllWindowFunction close)
{
    BenchPayPage& page = benchPayPage();
    page.close = close;
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(listener, 16) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return false;
    page.url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/page.html";
    std::thread(serveBenchPayPage, listener).detach();
    // As the kit starts GTK: the process locale stays as it is.
    gtk_disable_setlocale();
    vorn::msgloop::WindowDesc desc;
    desc.className = "BenchPayWake";
    desc.proc = [](vorn::msgloop::WindowId, uint32_t msg, uint64_t, int64_t)
    {
        if (msg == vorn::msgloop::WM_USER + 1)
        {
            if (benchPayPage().bare)
                benchPayPage().bareDone = true;
            else
                benchPayPage().close();
        }
        return int64_t{0};
    };
    page.wake = vorn::msgloop::createWindow(desc);
    return gtk_init_check(nullptr, nullptr);
}

// One bare load of the page in a window of that size, until the page reports.
inline void bareBenchPayLoad(int width, int height)
{
    BenchPayPage& page = benchPayPage();
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), width, height);
    GtkWidget* view = webkit_web_view_new();
    gtk_container_add(GTK_CONTAINER(window), view);
    gtk_widget_show_all(window);
    page.bareDone = false;
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), page.url.c_str());
    while (!page.bareDone)
        g_main_context_iteration(nullptr, TRUE);
    gtk_widget_destroy(window);
}

} // namespace vorn::bench
