// What a page or a home can hand the web view that it must not trust: bridge calls the reader
// refuses, main documents the view cannot show, and data folders that cannot be made.

#include "tests/platform/webview/WebViewFixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <sys/stat.h>

using namespace vorn::test;

namespace
{

std::string webViewHostileText(const DuiLib::VARIANT& value)
{
    return vorn::platform::utf16ToUtf8(value.bstrVal);
}

} // namespace

// Calls the page script would never write, sent straight as the bridge's DOM event: each is
// dropped with one line, and the calls around them arrive.
TEST_F(WebViewTest, BridgeCallsTheReaderRefusesAreDroppedWithALine)
{
    auto peer = startPeer();
    peer->page("hostile.html", R"(<html><body><script>
      function send(detail) { document.dispatchEvent(new CustomEvent("vorn-external-call", {detail: detail})); }
      window.external.f("before");
      send('{"n":"f","a":' + '['.repeat(20) + ']'.repeat(20) + '}');
      send('{"n":"f","a":[' + '{"t":"s","v":"x"},'.repeat(1100) + '{"t":"u"}]}');
      send('{"n":"f","a":[{"t":"s","v":"' + 'x'.repeat(1 << 20) + '"}');
      send('{"n":"f","a":[{"t":"q"}]}');
      send('{"n":"g","a":[]}');
      window.external.f("after");
    </script></body></html>)");
    DuiLib::CWebBrowserUI* browser = open();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->SetExternalBridge(peer->origin, {u"f"}));
    ASSERT_TRUE(browser->Navigate2(peer->origin + "/hostile.html"));
    ASSERT_TRUE(webViewWait([&] { return record.calls.size() >= 2; }));
    ASSERT_EQ(record.calls.size(), 2u);
    EXPECT_EQ(webViewHostileText(record.calls[0].at(0)), "before");
    EXPECT_EQ(webViewHostileText(record.calls[1].at(0)), "after");
    const struct
    {
        const char* what;
        std::string line;
    } refused[] = {
        {"nested past the reader's limit",
         "a bridge call of 54 bytes ignored (Exceeded stackLimit in readValue().)"},
        {"a megabyte unclosed", "a bridge call of 1048606 bytes ignored (malformed)"},
        {"too many arguments", "a bridge call of 19825 bytes ignored (malformed)"},
        {"an unknown kind", "a bridge call of 25 bytes ignored (malformed)"},
        {"an unknown name", "a bridge call of 16 bytes ignored (malformed)"},
    };
    for (const auto& r : refused)
        EXPECT_TRUE(webViewLogged(r.line)) << r.what << "\n" << webViewLogText();
}

// A main document the view cannot show, or an answer without one, fails as an unreachable one
// does, with a line naming the address and why; the next load goes as before.
TEST_F(WebViewTest, AMainDocumentTheViewCannotShowFailsWithALine)
{
    auto peer = startPeer();
    peer->page("blob", "<html><body>no extension</body></html>");
    peer->page("fine.html", "<html><body>fine</body></html>");
    const struct
    {
        const char* what;
        std::string path;
        std::string line;
    } cases[] = {
        {"a type it does not show", "/blob",
         "loading \"" + peer->origin +
             "/blob\" failed: its type \"application/octet-stream\" is none the view "
             "shows"},
        {"a download", "/attachment",
         "loading \"" + peer->origin + "/attachment\" failed: the server sends it as a download"},
        {"no content", "/empty/204",
         "loading \"" + peer->origin + "/empty/204\" failed: the server answered 204 without a document"},
        {"a reset", "/empty/205",
         "loading \"" + peer->origin + "/empty/205\" failed: the server answered 205 without a document"},
        {"not modified", "/empty/304",
         "loading \"" + peer->origin + "/empty/304\" failed: the server answered 304 without a document"},
    };
    DuiLib::CWebBrowserUI* browser = open();
    ASSERT_NE(browser, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        record.events.clear();
        ASSERT_TRUE(browser->Navigate2(peer->origin + c.path));
        ASSERT_TRUE(webViewWait([&] { return !record.events.empty(); }));
        // Room for a late second event.
        webViewWait([] { return false; }, 1);
        EXPECT_EQ(record.events, std::vector<std::string>{"NavigateError 3:800C0005"}) << webViewLogText();
        EXPECT_TRUE(webViewLogged(c.line)) << webViewLogText();
        record.events.clear();
        ASSERT_TRUE(browser->Navigate2(peer->origin + "/fine.html"));
        EXPECT_TRUE(loaded());
        EXPECT_EQ(browser->GetLocationURL(), peer->origin + "/fine.html");
    }
    // Refused before it became a download: none was started to be cancelled.
    EXPECT_FALSE(webViewLogged("CWebBrowserUI: a download of"));
}

// A shown page that moves on its own to a document the view cannot show (a link, a script)
// stays where it is, with a line: no failed load is reported for it, and the next load goes.
TEST_F(WebViewTest, AShownPagesMoveToAFileIsRefusedAndThePageStays)
{
    auto peer = startPeer();
    peer->page("blob", "<html><body>no extension</body></html>");
    peer->page("fine.html", "<html><body>fine</body></html>");
    const struct
    {
        const char* what;
        std::string page; // a page of its own: the view may keep an earlier one of the same name
        std::string target;
        std::string line;
    } cases[] = {
        {"a type it does not show", "moves-blob.html", "/blob",
         "the page's move to \"" + peer->origin +
             "/blob\" refused: its type \"application/octet-stream\" is none the view shows; the page stays"},
        {"a download by a redirect", "moves-attachment.html", "/redirect?to=/attachment",
         "the page's move to \"" + peer->origin +
             "/attachment\" refused: the server sends it as a download; the page stays"},
    };
    DuiLib::CWebBrowserUI* browser = open();
    ASSERT_NE(browser, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        peer->page(c.page, "<html><body><script>window.addEventListener('load', function () {"
                           " setTimeout(function () { location = '" +
                               c.target + "'; }, 0); });</script></body></html>");
        record.events.clear();
        ASSERT_TRUE(browser->Navigate2(peer->origin + "/" + c.page));
        // The view names the move's address until its refused load has ended.
        ASSERT_TRUE(webViewWait(
            [&]
            { return webViewLogged(c.line) && browser->GetLocationURL() == peer->origin + "/" + c.page; }))
            << webViewLogText();
        EXPECT_EQ(record.events, std::vector<std::string>{"DocumentComplete"});
        record.events.clear();
        ASSERT_TRUE(browser->Navigate2(peer->origin + "/fine.html"));
        EXPECT_TRUE(loaded());
        EXPECT_EQ(record.events, std::vector<std::string>{"DocumentComplete"});
    }
}

namespace
{

// One start of the program with the home and folders its parent chose: loads a page, and says
// whether it loaded.
class WebViewFolderChild : public WebViewTest
{
};

} // namespace

TEST_F(WebViewFolderChild, Load)
{
    const char* origin = std::getenv("VORN_WEBVIEW_ORIGIN");
    if (!origin)
        GTEST_SKIP() << "the child half of TheViewsFoldersComeFromTheProcessOrATemporaryOne";
    if (const char* folder = std::getenv("VORN_WEBVIEW_FOLDER"))
    {
        ASSERT_TRUE(DuiLib::CWebBrowserUI::SetDataFolder(folder));
    }
    // The fixture's own folders are made; the view's temporary one goes where the parent says.
    if (const char* temporary = std::getenv("VORN_WEBVIEW_TMPDIR"))
        ::setenv("TMPDIR", temporary, 1);
    DuiLib::CWebBrowserUI* browser = open();
    ASSERT_NE(browser, nullptr);
    if (!browser->Navigate2(std::string(origin) + "/cookie"))
    {
        std::printf("LOADED=no\n%s", webViewLogText().c_str());
        return;
    }
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(DuiLib::CWebBrowserUI::SetDataFolder("/elsewhere"));
    std::printf("LOADED=yes\n%s", webViewLogText().c_str());
}

TEST_F(WebViewTest, TheViewsFoldersComeFromTheProcessOrATemporaryOne)
{
    auto peer = startPeer();
    TempDir root;
    std::filesystem::create_directories(root.file("home"));
    // A home whose .local is a file, as the user's own setup may leave it.
    std::filesystem::create_directories(root.file("odd"));
    std::ofstream(root.file("odd/.local")) << "x";
    std::ofstream(root.file("file")) << "x";
    std::filesystem::create_directories(root.file("tmp"));
    const auto environment = [&](const std::string& home, const std::string& folder, const std::string& tmp)
    {
        return "VORN_WEBVIEW_KEEP_HOME=1 HOME=" + shellQuote(root.file(home)) +
               " XDG_DATA_HOME= XDG_CACHE_HOME= XDG_CONFIG_HOME= VORN_WEBVIEW_ORIGIN=" + peer->origin +
               " VORN_WEBVIEW_FOLDER=" + shellQuote(root.file(folder)) +
               " VORN_WEBVIEW_TMPDIR=" + shellQuote(root.file(tmp));
    };
    const struct
    {
        const char* what;
        std::string environment;
        bool loads;
        std::string line;
        std::string cookies; // where the cookie lands, when anywhere of the test's
    } cases[] = {
        {"the folder the process names", environment("home", "given/web", "tmp"), true, "",
         root.file("given/web/data/cookies.sqlite")},
        {"that folder under a file", environment("home", "file/web", "tmp"), true,
         "CWebBrowserUI: can't make the folder \"" + root.file("file/web/data") +
             "\": Not a directory; the web view keeps its data in \"" + root.file("tmp/vorn-webview-"),
         ""},
        {"no temporary folder either", environment("home", "file/web", "file/tmp"), false,
         "CWebBrowserUI: can't make the folder \"" + root.file("file/web/data") +
             "\": Not a directory, nor a temporary one: ",
         ""},
        {"a home whose .local is a file", environment("odd", "given/odd", "tmp"), false,
         "CWebBrowserUI: the user's folder \"" + root.file("odd/.local/share") + "\" cannot be had (\"" +
             root.file("odd/.local/share") +
             "\": Not a directory): the page's sandbox would not start; no web view",
         ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CommandResult child = runSelf(c.environment, "WebViewFolderChild.Load");
        EXPECT_EQ(child.status, 0) << child.output;
        EXPECT_NE(child.output.find(c.loads ? "LOADED=yes" : "LOADED=no"), std::string::npos) << child.output;
        if (!c.line.empty())
        {
            EXPECT_NE(child.output.find(c.line), std::string::npos) << child.output;
        }
        if (!c.cookies.empty())
        {
            EXPECT_TRUE(std::filesystem::exists(c.cookies)) << child.output;
        }
    }
    // The one run that needed it made one temporary folder.
    int temporary = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root.file("tmp")))
        temporary += entry.path().filename().string().rfind("vorn-webview-", 0) == 0;
    EXPECT_EQ(temporary, 1);
}

// Other folders of the environment the page's sandbox binds from: a file or a link loop where
// one should be refuses the view with its line, where the sandbox would end the process.
TEST_F(WebViewTest, OtherFoldersTheSandboxBindsRefuseTheViewWithALine)
{
    auto peer = startPeer();
    TempDir root;
    for (const char* folder : {"home", "data", "cache", "config", "tmp"})
        std::filesystem::create_directories(root.file(folder));
    std::ofstream(root.file("file")) << "x";
    std::filesystem::create_directory_symlink(root.file("loop"), root.file("loop"));
    const std::string base = "VORN_WEBVIEW_KEEP_HOME=1 XDG_DATA_HOME=" + shellQuote(root.file("data")) +
                             " XDG_CACHE_HOME=" + shellQuote(root.file("cache")) +
                             " XDG_CONFIG_HOME=" + shellQuote(root.file("config")) +
                             " VORN_WEBVIEW_ORIGIN=" + peer->origin +
                             " VORN_WEBVIEW_TMPDIR=" + shellQuote(root.file("tmp")) + " HOME=";
    const auto refused = [&](const std::string& folder, const std::string& why)
    {
        return "CWebBrowserUI: the user's folder \"" + root.file(folder) + "\" cannot be had (\"" +
               root.file(why) + "\"";
    };
    const struct
    {
        const char* what;
        std::string environment;
        std::string line;
    } cases[] = {
        {"the runtime folder a file",
         shellQuote(root.file("home")) + " XDG_RUNTIME_DIR=" + shellQuote(root.file("file")),
         refused("file", "file") + " is no folder)"},
        {"the runtime folder a link loop",
         shellQuote(root.file("home")) + " XDG_RUNTIME_DIR=" + shellQuote(root.file("loop")),
         refused("loop", "loop") + ": Too many levels of symbolic links)"},
        {"the home a file", shellQuote(root.file("file")), refused("file", "file") + " is no folder)"},
        {"the X authority under a file",
         shellQuote(root.file("home")) + " XAUTHORITY=" + shellQuote(root.file("file/Xauthority")),
         refused("file", "file") + " is no folder)"},
        {"a system data folder under a file",
         shellQuote(root.file("home")) + " XDG_DATA_DIRS=" + shellQuote(root.file("file/share")) +
             ":/usr/share",
         refused("file/share", "file/share") + ": Not a directory)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const CommandResult child = runSelf(base + c.environment, "WebViewFolderChild.Load");
        EXPECT_EQ(child.status, 0) << child.output;
        EXPECT_NE(child.output.find("LOADED=no"), std::string::npos) << child.output;
        EXPECT_NE(child.output.find(c.line), std::string::npos) << child.output;
    }
}

namespace
{

// A handler whose every event throws, as an owner's allocation failure would.
class WebViewThrowingHandler : public DuiLib::CWebBrowserEventHandler
{
public:
    void NavigateError(DuiLib::CWebBrowserUI*, const std::string&, const DuiLib::VARIANT&) override
    {
        throw std::runtime_error("NavigateError");
    }
    void DocumentComplete(DuiLib::CWebBrowserUI*, const std::string&) override
    {
        ++completed;
        throw std::runtime_error("DocumentComplete");
    }
    int completed = 0;
};

} // namespace

// What the owner throws inside WebKit's signals (an Invoke, an event) ends that one call with a
// line; the page's next call and the next load still arrive.
TEST_F(WebViewTest, AnOwnerThatThrowsLosesOnlyThatCall)
{
    auto peer = startPeer();
    peer->page("two.html",
               "<html><body><script>window.external.f('a'); window.external.f('b');</script></body></html>");
    DuiLib::CWebBrowserUI* browser = open();
    ASSERT_NE(browser, nullptr);
    WebViewThrowingHandler throwing;
    browser->SetWebBrowserEventHandler(&throwing);
    ASSERT_TRUE(browser->SetExternalBridge(peer->origin, {u"f"}));
    record.onInvoke = [this]
    {
        if (record.calls.size() == 1)
            throw std::runtime_error("Invoke");
    };
    for (int load = 1; load <= 2; ++load)
    {
        SCOPED_TRACE(load);
        ASSERT_TRUE(browser->Navigate2(peer->origin + "/two.html"));
        ASSERT_TRUE(
            webViewWait([&] { return throwing.completed == load && record.calls.size() >= 2u * load; }));
    }
    EXPECT_EQ(record.calls.size(), 4u);
    EXPECT_TRUE(webViewLogged("CWebBrowserUI: the bridge call \"f\" stopped by: Invoke")) << webViewLogText();
    EXPECT_TRUE(webViewLogged("CWebBrowserUI: an event's handler stopped by: DocumentComplete"))
        << webViewLogText();
    browser->SetWebBrowserEventHandler(&handler);
}
