#pragma once

// The process's GTK display and home, HTTPS page servers (tests/platform/webview/peer) with
// certificates of the openssl CLI, and a kit window of the test holding one browser control
// whose events and bridge calls the test reads.

#include "platform/logsink/LogSink.h"
#include "platform/msgloop/MsgLoop.h"
#include "platform/webview/WebBrowserUI.h"
#include "platform/widechar/WideChar.h"
#include "platform/winkit/WinKit.h"
#include "platform/winkit/WindowImplBase.h"
#include "tests/engine/services/ServerProcess.h"
#include "tests/support/Command.h"
#include "tests/support/GtkProcess.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tests/support/TempDir.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vorn::test
{

inline std::mutex s_webViewLogMutex;
inline std::vector<std::string> s_webViewLog;

inline void webViewCollect(platform::LogSeverity, std::string_view line)
{
    std::lock_guard<std::mutex> lock(s_webViewLogMutex);
    s_webViewLog.emplace_back(line);
}

inline bool webViewLogged(const std::string& needle)
{
    std::lock_guard<std::mutex> lock(s_webViewLogMutex);
    for (const std::string& line : s_webViewLog)
        if (line.find(needle) != std::string::npos)
            return true;
    return false;
}

// Every line the views logged, for a failure message.
inline std::string webViewLogText()
{
    std::lock_guard<std::mutex> lock(s_webViewLogMutex);
    std::string text;
    for (const std::string& line : s_webViewLog)
        text += line + "\n";
    return text;
}

// Runs the main loop until `done` holds or `seconds` pass; false on the time-out. A check that
// runs a program asks every `everyMs` only, so the loop keeps drawing in between.
inline bool webViewWait(const std::function<bool()>& done, int seconds = 60, int everyMs = 0)
{
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::seconds(seconds);
    auto nextCheck = start;
    guint beat = g_timeout_add(
        20, +[](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
    bool met = done();
    while (!met && std::chrono::steady_clock::now() < deadline)
    {
        g_main_context_iteration(nullptr, TRUE);
        if (std::chrono::steady_clock::now() < nextCheck)
            continue;
        nextCheck = std::chrono::steady_clock::now() + std::chrono::milliseconds(everyMs);
        met = done();
    }
    g_source_remove(beat);
    return met;
}

// One page server: its folder (pages the test writes), its port and the paths it was asked for.
class WebViewPeer
{
public:
    WebViewPeer(const std::string& cert, const std::string& key)
    {
        _dir.write("requests.log", "");
        _server = std::make_unique<ServerProcess>("python3 " + shellQuote(VORN_WEBVIEW_PEER_SCRIPT) + " " +
                                                  shellQuote(cert) + " " + shellQuote(key) + " " +
                                                  shellQuote(_dir.path()));
        port = _server->port;
        origin = "https://127.0.0.1:" + std::to_string(port);
    }

    void page(const std::string& name, const std::string& html) const { _dir.write(name, html); }
    bool asked(const std::string& path) const
    {
        for (const std::string& line : splitLines(TempDir::read(_dir.file("requests.log"))))
            if (line == path)
                return true;
        return false;
    }

    uint16_t port = 0;
    std::string origin;

private:
    TempDir _dir;
    std::unique_ptr<ServerProcess> _server;
};

// What reached the handler and Invoke, in order.
struct WebViewRecord
{
    std::vector<std::string> events;
    std::vector<std::vector<DuiLib::VARIANT>> calls;
    bool cancelNewWindow = true;
    std::function<void()> onInvoke;
};

class WebViewHandler : public DuiLib::CWebBrowserEventHandler
{
public:
    explicit WebViewHandler(WebViewRecord& record) : _record(record) {}
    void NavigateError(DuiLib::CWebBrowserUI*, const std::string&, const DuiLib::VARIANT& code) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "NavigateError %d:%X", code.vt, static_cast<unsigned>(code.lVal));
        _record.events.push_back(text);
    }
    void DocumentComplete(DuiLib::CWebBrowserUI*, const std::string&) override
    {
        _record.events.push_back("DocumentComplete");
    }
    void NewWindow3(DuiLib::CWebBrowserUI*, bool& cancel, const std::string& url) override
    {
        _record.events.push_back("NewWindow3 " + url);
        cancel = _record.cancelNewWindow;
    }

private:
    WebViewRecord& _record;
};

// The control as an owner that answers "f" (DISPID 7) on window.external.
class WebViewBrowser : public DuiLib::CWebBrowserUI
{
public:
    explicit WebViewBrowser(WebViewRecord& record) : _record(record) {}
    CWebBrowserUI* GetExternal() override { return this; }
    DuiLib::HRESULT GetIDsOfNames(const std::u16string& name, DuiLib::DISPID& id) override
    {
        if (name != u"f")
            return DuiLib::DISP_E_UNKNOWNNAME;
        id = 7;
        return DuiLib::S_OK;
    }
    DuiLib::HRESULT Invoke(DuiLib::DISPID id, const std::vector<DuiLib::VARIANT>& args) override
    {
        if (id != 7)
            return DuiLib::DISP_E_MEMBERNOTFOUND;
        _record.calls.push_back(args);
        if (_record.onInvoke)
            _record.onInvoke();
        return DuiLib::S_OK;
    }

private:
    WebViewRecord& _record;
};

inline constexpr char kWebViewSkin[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="400,300" mininfo="400,300" maxinfo="400,300">
  <VerticalLayout bkcolor="#FF000000">
    <IeBrowser name="ie" homepage="about:blank" autonavi="false" />
  </VerticalLayout>
</Window>)";

class WebViewWindow : public DuiLib::WindowImplBase
{
public:
    WebViewWindow(WebViewRecord& record, std::string skin) : _record(record), _skin(std::move(skin)) {}
    std::string GetWindowClassName() const override { return "WebViewTestClass"; }
    std::string GetSkinFolder() override { return ""; }
    std::string GetSkinFile() override { return _skin; }
    void InitWindow() override
    {
        if (onInit)
            onInit(*this);
    }
    DuiLib::CControlUI* CreateControl(const std::string& className) override
    {
        return className == "IeBrowser" ? new WebViewBrowser(_record) : nullptr;
    }
    DuiLib::CWebBrowserUI* browser() { return static_cast<DuiLib::CWebBrowserUI*>(FindControl("ie")); }

    std::function<void(WebViewWindow&)> onInit;

private:
    WebViewRecord& _record;
    std::string _skin;
};

class WebViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::setLogSink(webViewCollect);
        // A child of the cookie test keeps the home its parent chose.
        environment.emplace(!std::getenv("VORN_WEBVIEW_KEEP_HOME"));
        ASSERT_TRUE(environment->ready()) << "Xvfb did not start";
        std::string error;
        ASSERT_TRUE(selfSignedCertificate("-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1",
                                          certs.file("ours.pem"), certs.file("ours.key"), error))
            << error;
        DuiLib::RegisterSkin("WebViewTest.xml", kWebViewSkin);
    }

    void TearDown() override
    {
        if (window && window->GetHWND())
        {
            window->browser()->SetWebBrowserEventHandler(nullptr);
            DuiLib::HWND hwnd = window->GetHWND();
            vorn::msgloop::destroyWindow(hwnd);
        }
        window.reset();
        platform::setLogSink(nullptr);
    }

    std::unique_ptr<WebViewPeer> startPeer(const std::string& certName = "ours")
    {
        auto peer =
            std::make_unique<WebViewPeer>(certs.file(certName + ".pem"), certs.file(certName + ".key"));
        EXPECT_NE(peer->port, 0) << "the page server did not start";
        return peer;
    }

    // The kit window with its browser; the extra CA is ours unless `extraCa` says otherwise.
    DuiLib::CWebBrowserUI* open(std::optional<std::string> extraCa = std::nullopt,
                                std::string skin = "WebViewTest.xml",
                                std::function<void(WebViewWindow&)> onInit = {})
    {
        DuiLib::CWebBrowserUI::SetExtraCaFile(extraCa ? *extraCa : certs.file("ours.pem"));
        window = std::make_unique<WebViewWindow>(record, std::move(skin));
        window->onInit = std::move(onInit);
        if (!window->Create(0, "webview", DuiLib::WS_VISIBLE, 0))
            return nullptr;
        DuiLib::CWebBrowserUI* browser = window->browser();
        if (browser)
            browser->SetWebBrowserEventHandler(&handler);
        return browser;
    }

    // The window with `html` served as `name` by `peer` and loaded; null (a failure) otherwise.
    DuiLib::CWebBrowserUI* openAt(const WebViewPeer& peer, const std::string& name, const std::string& html,
                                  bool silent = false)
    {
        peer.page(name, html);
        DuiLib::CWebBrowserUI* browser = open();
        if (!browser)
            return nullptr;
        browser->put_Silent(silent);
        if (!browser->Navigate2(peer.origin + "/" + name) || !loaded())
        {
            ADD_FAILURE() << name << " did not load";
            return nullptr;
        }
        return browser;
    }

    // The kit window's X window id, for xdotool and import.
    static std::string xWindow()
    {
        CommandResult id = runCommand("xdotool search --name '^webview$' 2>&1 | head -1");
        std::vector<std::string> lines = splitLines(id.output);
        EXPECT_TRUE(id.status == 0 && !lines.empty()) << id.output;
        return lines.empty() ? "" : lines[0];
    }

    bool loaded(size_t count = 1)
    {
        return webViewWait(
            [&]
            {
                size_t n = 0;
                for (const std::string& e : record.events)
                    n += e == "DocumentComplete";
                return n >= count;
            });
    }

    std::optional<GtkEnvironment> environment;
    TempDir certs;
    WebViewRecord record;
    WebViewHandler handler{record};
    std::unique_ptr<WebViewWindow> window;
};

} // namespace vorn::test
