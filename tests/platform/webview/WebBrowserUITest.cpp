/*
 * Loads real pages into the browser control from local test servers and checks what the control's
 * owner sees: events, bridge calls, log lines, busy state and location. A test starts its servers
 * and gives them pages, opens the control, allows an origin for the bridge where it needs one,
 * then navigates. Nothing arrives unless the message loop runs, so tests pump it with webViewWait
 * or loaded() before they look at a result. The owner's side collects in the fixture's record,
 * which tests that load more than once clear or replace between rounds. The cookie test also
 * starts this program again as a child, because a restart is what it checks.
 */
#include "tests/platform/webview/WebViewFixture.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <cstdio>

#include <sys/stat.h>

using namespace vorn::test;
using DuiLib::VARIANT;

namespace
{

// The value of a script in the page's world as text; "<error: ...>" when it threw.
std::string webViewEval(DuiLib::CWebBrowserUI* browser, const std::string& script)
{
    struct Result
    {
        // Set as the callback's last step on both the value and the error path, so the wait below
        // ends even when the script threw, and text is complete by then.
        bool done = false;
        std::string text;
    } result;
    // The -1 says the script ends at its NUL, and the first null after it picks the page's own
    // world, so scripts here see the same globals as the page. The plus sign turns the lambda into
    // a plain function pointer, which is why it captures nothing and gets the result through the
    // data pointer.
    webkit_web_view_evaluate_javascript(
        browser->GetWebView(), script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* view, GAsyncResult* async, gpointer data)
        {
            auto* out = static_cast<Result*>(data);
            GError* error = nullptr;
            // Finish hands over either a value that the caller owns, to be unreferenced, or null
            // with the error filled in. The string taken from the value is a separate allocation,
            // copied into text before it is freed.
            JSCValue* value =
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), async, &error);
            if (value)
            {
                gchar* text = jsc_value_to_string(value);
                out->text = text;
                g_free(text);
                g_object_unref(value);
            }
            else
            {
                out->text = std::string("<error: ") + (error ? error->message : "?") + ">";
                g_clear_error(&error);
            }
            out->done = true;
        },
        &result);
    EXPECT_TRUE(webViewWait([&] { return result.done; })) << script;
    return result.text;
}

// Reads bstrVal whatever vt says, so a caller that cares about the kind has to check vt as well.
std::string webViewText(const VARIANT& value)
{
    return vorn::platform::utf16ToUtf8(value.bstrVal);
}

} // namespace

// The two servers differ in their port alone, which is enough to make the frame's document another
// origin than the page around it. The bridge is allowed for the first origin, so calls from the
// page count and attempts from the frame must not.
TEST_F(WebViewTest, BridgeHandsThePagesArgumentsToInvokeAndNothingToAForeignFrame)
{
    auto first = startPeer();
    auto second = startPeer();
    // Each way in has its own try block, so one failure doesn't hide the next. The page around it
    // can't read a foreign frame's title, so the frame asks its server for /frame-done at the end;
    // that request tells the test that every attempt has been made.
    second->page("frame.html", R"(<html><body><script>
      var got = [];
      try { window.top.external.f("from the frame"); got.push("external"); } catch (e) {}
      try { window.top.webkit.messageHandlers.vornExternal.postMessage('{"n":"f","a":[]}'); got.push("top handler"); } catch (e) {}
      try { window.webkit.messageHandlers.vornExternal.postMessage('{"n":"f","a":[]}'); got.push("own handler"); } catch (e) {}
      try { top.document.dispatchEvent(new CustomEvent("vorn-external-call", {detail: '{"n":"f","a":[]}'})); got.push("event"); } catch (e) {}
      document.title = got.join(",") || "nothing";
      new Image().src = "/frame-done";
    </script></body></html>)");
    // The five calls cover one argument, two, none, a whole number, and a mix of the other kinds.
    // The title records what the page's world can see while it is parsed, for the check further
    // down.
    first->page("bridge.html", R"(<html><body><script>
      window.external.f("one");
      window.external.f("one", "two");
      window.external.f();
      window.external.f(42);
      window.external.f(4.5, true, null, undefined, {a: [1, [2]]}, [3], "a\u0000b");
      function answer() { return "answered"; }
      document.title = typeof window.webkit + "," + typeof window.external.g;
    </script><iframe src=")" + second->origin +
                                   R"(/frame.html"></iframe></body></html>)");
    DuiLib::CWebBrowserUI* browser = open();
    ASSERT_NE(browser, nullptr);
    // Comes before the navigation because the page's inline script calls the bridge as soon as it
    // is parsed.
    ASSERT_TRUE(browser->SetExternalBridge(first->origin, {u"f", u"g"}));
    ASSERT_TRUE(browser->Navigate2(first->origin + "/bridge.html"));
    ASSERT_TRUE(loaded());
    // Waits for at least five calls, as they may come later than the load's end; the exact count
    // is checked next, so a sixth would fail there.
    ASSERT_TRUE(webViewWait([&] { return record.calls.size() >= 5; }));

    ASSERT_EQ(record.calls.size(), 5u);
    ASSERT_EQ(record.calls[0].size(), 1u);
    EXPECT_EQ(record.calls[0][0].vt, DuiLib::VT_BSTR);
    EXPECT_EQ(webViewText(record.calls[0][0]), "one");
    ASSERT_EQ(record.calls[1].size(), 2u);
    EXPECT_EQ(webViewText(record.calls[1][1]), "two");
    EXPECT_TRUE(record.calls[2].empty());
    ASSERT_EQ(record.calls[3].size(), 1u);
    EXPECT_EQ(record.calls[3][0].vt, DuiLib::VT_I4);
    EXPECT_EQ(record.calls[3][0].lVal, 42);
    // Numbers split by value: 42 came as VT_I4, while 4.5 comes as VT_R8. Null and undefined stay
    // apart as VT_NULL and VT_EMPTY, and an object and an array both come as VT_DISPATCH.
    const std::vector<VARIANT>& mixed = record.calls[4];
    ASSERT_EQ(mixed.size(), 7u);
    EXPECT_EQ(mixed[0].vt, DuiLib::VT_R8);
    EXPECT_EQ(mixed[0].dblVal, 4.5);
    EXPECT_EQ(mixed[1].vt, DuiLib::VT_BOOL);
    EXPECT_TRUE(mixed[1].boolVal);
    EXPECT_EQ(mixed[2].vt, DuiLib::VT_NULL);
    EXPECT_EQ(mixed[3].vt, DuiLib::VT_EMPTY);
    EXPECT_EQ(mixed[4].vt, DuiLib::VT_DISPATCH);
    EXPECT_EQ(mixed[5].vt, DuiLib::VT_DISPATCH);
    // The length 3 is given because a u16string built from the bare literal would stop at the
    // inner NUL and hold just "a".
    EXPECT_EQ(mixed[6].bstrVal, std::u16string(u"a\0b", 3));

    // "g" is no name the owner answers, and the page's world has no message handlers.
    EXPECT_EQ(webViewEval(browser, "document.title"), "undefined,undefined");
    EXPECT_EQ(webViewEval(browser, "answer()"), "answered");
    // The frame of the second port reached nothing; only its own failures ran.
    EXPECT_EQ(webViewEval(browser, "document.querySelector('iframe').contentDocument === null"), "true");
    ASSERT_TRUE(webViewWait([&] { return second->asked("/frame-done"); }, 60, 100));
    // A condition that never holds pumps the loop for the whole time limit. A call from the frame
    // that was still on its way would land now and break the count of five.
    webViewWait([] { return false; }, 1);
    EXPECT_EQ(record.calls.size(), 5u);
    // Frames give no DocumentComplete of their own.
    EXPECT_EQ(record.events, std::vector<std::string>{"DocumentComplete"});
}

// The navigation starts at the allowed origin but the document that loads belongs to the other
// port. The call must be judged by the document it comes from, not by the address that was asked
// for.
TEST_F(WebViewTest, NoInvokeAfterARedirectToAnotherPort)
{
    auto first = startPeer();
    auto second = startPeer();
    second->page("landing.html", "<html><body><script>window.external && window.external.f('landed');"
                                 "document.title = typeof window.external;</script></body></html>");
    DuiLib::CWebBrowserUI* browser = open();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->SetExternalBridge(first->origin, {u"f"}));
    ASSERT_TRUE(browser->Navigate2(first->origin + "/redirect?to=" + second->origin + "/landing.html"));
    ASSERT_TRUE(loaded());
    // The script reaches the second port's page (the host matches) but its call goes nowhere.
    EXPECT_EQ(webViewEval(browser, "document.title"), "object");
    // Waiting for the log line comes before the check for no calls: an empty list alone could also
    // mean that the call had not arrived yet.
    EXPECT_TRUE(webViewWait([] { return webViewLogged("ignored (foreign document)"); }));
    EXPECT_TRUE(record.calls.empty());
}

// SetExternalBridge is left out on purpose; without it the page must find no window.external at
// all, not one that ignores calls.
TEST_F(WebViewTest, WithoutAnAllowedOriginThePageHasNoExternal)
{
    auto peer = startPeer();
    peer->page("plain.html",
               "<html><body><script>document.title = typeof window.external;</script></body></html>");
    DuiLib::CWebBrowserUI* browser = open();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->Navigate2(peer->origin + "/plain.html"));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(webViewEval(browser, "document.title"), "undefined");
}

// Runs one control through a table of good and bad addresses and compares the complete event list
// of each load. A failed load is expected to report NavigateError and then still end with
// DocumentComplete.
TEST_F(WebViewTest, EventsOfFailedLoadsAndCertificates)
{
    auto ours = startPeer();
    std::string error;
    ASSERT_TRUE(selfSignedCertificate("-subj /CN=127.0.0.1/O=Other -addext subjectAltName=IP:127.0.0.1",
                                      certs.file("other.pem"), certs.file("other.key"), error))
        << error;
    auto other = startPeer("other");
    ours->page("fine.html", "<html><body>fine</body></html>");
    other->page("fine.html", "<html><body>fine</body></html>");
    // A port that was just free: nothing listens there.
    uint16_t closed = 0;
    {
        // The inner scope ends this server before the table is used, and its port number outlives
        // it.
        auto gone = startPeer();
        closed = gone->port;
    }
    const std::string notFound = "NavigateError 3:800C0005";
    // The label is printed on failure and also picks the case with the extra certificate check.
    // For an HTTP failure the event carries the status in hexadecimal: 404 is 194 (256 + 144 + 4)
    // and 500 is 1F4 (256 + 240 + 4). Loads that end without a final answer share the one code in
    // notFound.
    struct Case
    {
        const char* what;
        std::string url;
        bool extraCa;
        std::vector<std::string> events;
    } cases[] = {
        // First: while WebKit still ends an earlier load's requests, it can report a refused
        // certificate as a cancelled load, without the certificate to check (and the line).
        {"another CA", other->origin + "/fine.html", true, {notFound, "DocumentComplete"}},
        {"closed port",
         "https://127.0.0.1:" + std::to_string(closed) + "/",
         true,
         {notFound, "DocumentComplete"}},
        {"no such name", "https://no-such-host.invalid/", true, {notFound, "DocumentComplete"}},
        {"404", ours->origin + "/status/404", true, {"NavigateError 3:194", "DocumentComplete"}},
        {"500", ours->origin + "/status/500", true, {"NavigateError 3:1F4", "DocumentComplete"}},
        // An interim answer is no answer: alone it is a connection that ended, and the final
        // answer after one is what loads.
        {"interim 100 alone", ours->origin + "/interim/100", true, {notFound, "DocumentComplete"}},
        {"interim 199 alone", ours->origin + "/interim/199", true, {notFound, "DocumentComplete"}},
        {"103 then 200", ours->origin + "/early/103", true, {"DocumentComplete"}},
        {"our CA", ours->origin + "/fine.html", true, {"DocumentComplete"}},
        // Last: while WebKit still ends the loop's requests, it can report the next load's
        // refused certificate as a cancelled load, without the certificate to check.
        {"redirect loop", ours->origin + "/loop", true, {notFound, "DocumentComplete"}},
    };
    DuiLib::CWebBrowserUI* browser = open();
    ASSERT_NE(browser, nullptr);
    for (const Case& c : cases)
    {
        // The control and the record are shared by all cases, so events of the case before must go
        // before the next navigation.
        record.events.clear();
        ASSERT_TRUE(browser->Navigate2(c.url)) << c.what;
        EXPECT_TRUE(loaded()) << c.what;
        // Room for a late second event.
        webViewWait([] { return false; }, 1);
        EXPECT_EQ(record.events, c.events) << c.what << "\n" << webViewLogText();
        EXPECT_EQ(browser->get_ReadyState(), DuiLib::READYSTATE_COMPLETE) << c.what;
        // The view makes this compare the text; comparing the two char pointers would compare
        // addresses.
        if (std::string_view(c.what) == "another CA")
        {
            EXPECT_TRUE(webViewLogged("does not pass the extra CA either")) << webViewLogText();
        }
    }
}

TEST_F(WebViewTest, OurCertificateFailsWithoutTheExtraCa)
{
    // A certificate of its own: the process's web context keeps allowing, for the rest of the
    // process, one that an earlier test's extra CA passed.
    std::string error;
    ASSERT_TRUE(selfSignedCertificate("-subj /CN=127.0.0.1/O=Unallowed -addext subjectAltName=IP:127.0.0.1",
                                      certs.file("unallowed.pem"), certs.file("unallowed.key"), error))
        << error;
    auto ours = startPeer("unallowed");
    ours->page("fine.html", "<html><body>fine</body></html>");
    DuiLib::CWebBrowserUI* browser = open(std::string());
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->Navigate2(ours->origin + "/fine.html"));
    ASSERT_TRUE(loaded());
    webViewWait([] { return false; }, 1);
    // The same error as for an unknown issuer in the table above, and again followed by
    // DocumentComplete.
    EXPECT_EQ(record.events, (std::vector<std::string>{"NavigateError 3:800C0005", "DocumentComplete"}));
}

// The page's one image is answered only after /release is asked for, which keeps the load open for
// as long as the test needs to look at it.
TEST_F(WebViewTest, ReadyStateIsCompleteOnlyOnceTheLastResourceArrived)
{
    auto peer = startPeer();
    peer->page("busy.html", "<html><body><img src=\"/hold\"></body></html>");
    DuiLib::CWebBrowserUI* browser = open();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->get_ReadyState(), DuiLib::READYSTATE_UNINITIALIZED);
    EXPECT_FALSE(browser->get_Busy());
    ASSERT_TRUE(browser->Navigate2(peer->origin + "/busy.html"));
    // loaded() can't be used here, since the load doesn't end while the image is held. The image
    // request reaching the server shows that the page itself has arrived and been parsed.
    ASSERT_TRUE(webViewWait([&] { return peer->asked("/hold"); }, 60, 100));
    webViewWait([] { return false; }, 1);
    EXPECT_TRUE(browser->get_Busy());
    EXPECT_NE(browser->get_ReadyState(), DuiLib::READYSTATE_COMPLETE);
    EXPECT_TRUE(record.events.empty());
    // A separate process sends the release, so the page under test takes no part in it. The -k
    // lets curl accept the test server's certificate.
    runCommand("curl -sk " + peer->origin + "/release >/dev/null");
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(browser->get_Busy());
    EXPECT_EQ(browser->get_ReadyState(), DuiLib::READYSTATE_COMPLETE);
}

TEST_F(WebViewTest, SilentAnswersAlertWithoutAWindow)
{
    auto peer = startPeer();
    DuiLib::CWebBrowserUI* browser =
        openAt(*peer, "alert.html",
               "<html><body><script>alert('boo'); document.title = String(confirm('sure?'));"
               "</script></body></html>",
               true);
    ASSERT_NE(browser, nullptr);
    // The title is set after both dialogs have returned, so "false" shows two things: alert did
    // not block the script, and confirm was answered as if cancelled.
    EXPECT_EQ(webViewEval(browser, "document.title"), "false");
    // The X window tree lists windows with their names, so a dialog named after the message or the
    // page's host would turn up in it.
    CommandResult tree = runCommand("xwininfo -root -tree 2>&1");
    ASSERT_EQ(tree.status, 0) << tree.output;
    // The kit window is the one top-level window with a name.
    EXPECT_NE(tree.output.find("\"webview\""), std::string::npos) << tree.output;
    EXPECT_EQ(tree.output.find("boo"), std::string::npos) << tree.output;
    EXPECT_EQ(tree.output.find("127.0.0.1"), std::string::npos) << tree.output;
}

// The link is a block of 400 by 300 pixels with no margin around it, so a click at 200,150 hits
// its middle.
TEST_F(WebViewTest, ABlankTargetLinkClickedGivesNewWindow3AndNoSecondView)
{
    auto peer = startPeer();
    DuiLib::CWebBrowserUI* browser =
        openAt(*peer, "link.html",
               "<html><body style=\"margin:0\"><a href=\"/elsewhere.html?x=1\" target=\"_blank\""
               " style=\"display:block;width:400px;height:300px\">out</a></body></html>");
    ASSERT_NE(browser, nullptr);
    // Drops the page's own DocumentComplete, so that the first event after this is the one the
    // click caused.
    record.events.clear();
    std::string window = xWindow();
    ASSERT_FALSE(window.empty());
    bool clicked = false;
    // The click may come before the window is mapped on a loaded machine: try until it lands.
    webViewWait(
        [&]
        {
            // Looked at before each click, so no further click is sent once the event has come.
            // After a click the answer is still false, because the event needs another turn of the
            // loop to arrive.
            if (!record.events.empty())
                return true;
            clicked =
                runCommand("xdotool mousemove --window " + window + " 200 150 click 1 2>&1").status == 0;
            return false;
        },
        60, 500);
    EXPECT_TRUE(clicked);
    ASSERT_FALSE(record.events.empty());
    // The owner gets the link's address made absolute. The two checks after it show that the
    // address was neither fetched nor loaded in the existing view.
    EXPECT_EQ(record.events[0], "NewWindow3 " + peer->origin + "/elsewhere.html?x=1");
    EXPECT_FALSE(peer->asked("/elsewhere.html"));
    EXPECT_EQ(browser->GetLocationURL(), peer->origin + "/link.html");
}

TEST_F(WebViewTest, ThePictureShowsThePagesBackgroundAtTheCentre)
{
    auto peer = startPeer();
    DuiLib::CWebBrowserUI* browser =
        openAt(*peer, "colour.html", "<html><body style=\"background:#3366cc\"></body></html>");
    ASSERT_NE(browser, nullptr);
    std::string window = xWindow();
    ASSERT_FALSE(window.empty());
    std::string pixel;
    // The page is drawn a few frames after it loaded.
    auto near = [](const std::string& text)
    {
        int r = -1, g = -1, b = -1;
        // The tool's error output is mixed into the text, so a failed capture usually doesn't
        // parse as three numbers and counts as not there yet instead of ending the test.
        if (std::sscanf(text.c_str(), "%d,%d,%d", &r, &g, &b) != 3)
            return false;
        // With 2 either way, red may be 49 to 53, green 100 to 104 and blue 202 to 206.
        const int tolerance = 2; // software rendering rounds
        return std::abs(r - 0x33) <= tolerance && std::abs(g - 0x66) <= tolerance &&
               std::abs(b - 0xcc) <= tolerance;
    };
    // Takes a new capture on each try until the colour fits. The last one stays in pixel, so a
    // failure prints what was really on the screen.
    webViewWait(
        [&]
        {
            CommandResult shot = runCommand("import -window " + window +
                                            " -crop 1x1+200+150 -format '%[fx:int(255*r)],%[fx:int(255*g)],"
                                            "%[fx:int(255*b)]' info: 2>&1");
            pixel = shot.output;
            return near(pixel);
        },
        60, 500);
    EXPECT_TRUE(near(pixel)) << pixel;
}

// The list has relative addresses, schemes the control doesn't load, and an https address with no
// host. Each must be refused with a log line that quotes it.
TEST_F(WebViewTest, AddressesThatAreNoAbsoluteKnownOnesAreRefused)
{
    DuiLib::CWebBrowserUI* browser = open();
    ASSERT_NE(browser, nullptr);
    for (const char* url : {"", "page.html", "/abs/path", "javascript:alert(1)", "ftp://127.0.0.1/",
                            "https:///x", "vorn-unknown://thing"})
    {
        EXPECT_FALSE(browser->Navigate2(url)) << url;
        EXPECT_TRUE(webViewLogged("CWebBrowserUI: Navigate2 \"" + std::string(url) + "\"")) << url;
    }
    // All of the refusals came before a view was made, so a bad address leaves the control as it
    // was opened.
    EXPECT_EQ(browser->GetWebView(), nullptr);
    // A control outside any window has nowhere to put a view.
    DuiLib::CWebBrowserUI loose;
    EXPECT_FALSE(loose.Navigate2("https://127.0.0.1/"));
    EXPECT_TRUE(webViewLogged("the control is not in a window"));
    EXPECT_EQ(loose.get_ReadyState(), DuiLib::READYSTATE_UNINITIALIZED);
    EXPECT_FALSE(browser->SetExternalBridge("file:///tmp", {u"f"}));
    EXPECT_TRUE(webViewLogged("SetExternalBridge \"file:///tmp\": not an http(s) origin"));
}

namespace
{

// One start of the program with the home its parent chose: "set" loads the cookie page, "read"
// prints the page's document.cookie.
class WebViewCookieChild : public WebViewTest
{
};

} // namespace

// Does nothing in a normal run of the tests: without the two variables from the parent it skips
// itself.
TEST_F(WebViewCookieChild, Step)
{
    const char* origin = std::getenv("VORN_WEBVIEW_ORIGIN");
    const char* step = std::getenv("VORN_WEBVIEW_STEP");
    if (!origin || !step)
        GTEST_SKIP() << "the child half of ACookieWithMaxAgeSurvivesARestartUnlessPersistenceIsSuppressed";
    const bool suppress = std::getenv("VORN_WEBVIEW_SUPPRESS") != nullptr;
    // Has to come before open() and the navigation, because the choice can't be changed once a
    // view exists.
    if (suppress)
    {
        ASSERT_TRUE(DuiLib::CWebBrowserUI::SuppressCookiePersist());
    }
    DuiLib::CWebBrowserUI* browser = open();
    ASSERT_NE(browser, nullptr);
    const std::string page = std::string(step) == "set" ? "/cookie" : "/plain.html";
    ASSERT_TRUE(browser->Navigate2(origin + page));
    ASSERT_TRUE(loaded());
    // This printed line is how the value gets back to the parent, which searches the child's
    // output for it. The brackets let it tell an empty cookie, COOKIE=[], from a line that is
    // missing.
    std::printf("COOKIE=[%s]\n", webViewEval(browser, "document.cookie").c_str());
    if (!suppress)
    {
        // Too late once a view exists.
        EXPECT_FALSE(DuiLib::CWebBrowserUI::SuppressCookiePersist());
        EXPECT_TRUE(webViewLogged("SuppressCookiePersist after the first view"));
    }
}

// The server lives in this process, so both children see the same origin and port, and a cookie
// that the first one stored still belongs to the page the second one loads.
TEST_F(WebViewTest, ACookieWithMaxAgeSurvivesARestartUnlessPersistenceIsSuppressed)
{
    auto peer = startPeer();
    peer->page("plain.html", "<html><body>plain</body></html>");
    for (bool suppress : {false, true})
    {
        // One home for each round, shared by its two children. A cookie kept in the first round
        // can't show up in the second, where none may be found.
        TempDir childHome;
        std::string environment = "VORN_WEBVIEW_KEEP_HOME=1 HOME=" + shellQuote(childHome.path()) +
                                  " XDG_DATA_HOME=" + shellQuote(childHome.file("data")) +
                                  " XDG_CACHE_HOME=" + shellQuote(childHome.file("cache")) +
                                  " VORN_WEBVIEW_ORIGIN=" + peer->origin +
                                  (suppress ? " VORN_WEBVIEW_SUPPRESS=1" : "");
        // The first child has ended before the second starts, so whatever the second reads came
        // from disk. The first must see its cookie even with persistence suppressed, as the cookie
        // still works within that run.
        CommandResult set = runSelf(environment + " VORN_WEBVIEW_STEP=set", "WebViewCookieChild.Step");
        ASSERT_EQ(set.status, 0) << set.output;
        EXPECT_NE(set.output.find("COOKIE=[kept=1]"), std::string::npos) << set.output;
        CommandResult read = runSelf(environment + " VORN_WEBVIEW_STEP=read", "WebViewCookieChild.Step");
        ASSERT_EQ(read.status, 0) << read.output;
        EXPECT_NE(read.output.find(suppress ? "COOKIE=[]" : "COOKIE=[kept=1]"), std::string::npos)
            << suppress << read.output;
        struct stat info
        {
        };
        // The cookie file must exist exactly when persistence was not suppressed, so a suppressed
        // run is checked for leaving nothing on disk, not just for reading nothing back.
        EXPECT_EQ(stat(childHome.file("data/vorn-webview/test_platform_webview/cookies.sqlite").c_str(),
                       &info) == 0,
                  !suppress);
    }
}

// Checks order with 3,000 short calls, then size and odd text with four more. The call that is too
// big sits between good ones, which shows that dropping it doesn't stop or reorder those after it.
TEST_F(WebViewTest, ThousandsOfCallsAndTextsOfSeveralMiBArriveWholeAndInOrder)
{
    auto peer = startPeer();
    peer->page("many.html", R"(<html><body><script>
      for (var i = 0; i < 3000; ++i) window.external.f(String(i));
      window.external.f("\u00e9".repeat(3 << 20) + "\u{1F600}", "x\u0000y");
      window.external.f("over".repeat(9 << 20));
      window.external.f("\ud800");
      window.external.f("last");
    </script></body></html>)");
    DuiLib::CWebBrowserUI* browser = open();
    ASSERT_NE(browser, nullptr);
    ASSERT_TRUE(browser->SetExternalBridge(peer->origin, {u"f"}));
    ASSERT_TRUE(browser->Navigate2(peer->origin + "/many.html"));
    // 3,003 calls arrive (the one over the bound is dropped); the texts are checked once, after.
    ASSERT_TRUE(webViewWait([&] { return record.calls.size() >= 3003; }, 120));
    ASSERT_EQ(record.calls.size(), 3003u);
    EXPECT_EQ(webViewText(record.calls.back().at(0)), "last");
    // Stops at the first call out of place; an EXPECT here could print thousands of failures for
    // one lost call.
    for (size_t i = 0; i < 3000; ++i)
        ASSERT_EQ(webViewText(record.calls[i].at(0)), std::to_string(i));
    // Calls 0 to 2999 are the numbers, so the long text is at 3000. The dropped call takes no
    // place, which puts the surrogate at 3001 and "last" at 3002.
    const std::vector<VARIANT>& big = record.calls[3000];
    ASSERT_EQ(big.size(), 2u);
    // The repeated letter is one UTF-16 unit each, 3,145,728 in all, and the emoji after it is a
    // surrogate pair, which adds 2.
    EXPECT_EQ(big[0].bstrVal.size(), (3u << 20) + 2);
    EXPECT_EQ(big[0].bstrVal.substr(big[0].bstrVal.size() - 2), u"\U0001F600");
    EXPECT_EQ(big[1].bstrVal, std::u16string(u"x\0y", 3));
    // 36 MiB of JSON is over the bound: that call alone is dropped.
    EXPECT_TRUE(webViewLogged("CWebBrowserUI: a bridge call of " + std::to_string((36u << 20) + 32) +
                              " bytes ignored (over 33554432)"));
    // A lone surrogate arrives as U+FFFD, as the code-page conversions make it.
    EXPECT_EQ(record.calls[3001].at(0).bstrVal, u"\uFFFD");
}

// Destroys the window at two awkward moments: from within the owner's own callback, and between
// callbacks while the page still waits for its held image. After either, no call or event may
// reach the record.
TEST_F(WebViewTest, ADestroyedViewGivesNothingMoreToItsOwner)
{
    auto peer = startPeer();
    peer->page("calls.html", R"(<html><body><script>
      window.external.f("first"); window.external.f("second");
    </script><img src="/hold"></body></html>)");
    for (const char* when : {"inside Invoke", "while a load is under way"})
    {
        // A fresh record also drops the onInvoke hook of the round before, which would otherwise
        // try to destroy a window in this round too.
        record = WebViewRecord{};
        DuiLib::CWebBrowserUI* browser = open();
        ASSERT_NE(browser, nullptr);
        ASSERT_TRUE(browser->SetExternalBridge(peer->origin, {u"f"}));
        bool inside = std::string(when) == "inside Invoke";
        // The handle is kept as a value, and the hook copies it, because it is still needed to ask
        // about the window after that window is gone.
        DuiLib::HWND hwnd = window->GetHWND();
        if (inside)
            record.onInvoke = [hwnd] { vorn::msgloop::destroyWindow(hwnd); };
        ASSERT_TRUE(browser->Navigate2(peer->origin + "/calls.html"));
        ASSERT_TRUE(
            webViewWait([&] { return inside ? !vorn::msgloop::isWindow(hwnd) : record.calls.size() == 2; }))
            << when;
        if (!inside)
            vorn::msgloop::destroyWindow(hwnd);
        ASSERT_FALSE(vorn::msgloop::isWindow(hwnd));
        // The count is taken after the window is gone and compared after another second of
        // pumping, so it doesn't matter how many calls had arrived before.
        size_t calls = record.calls.size();
        webViewWait([] { return false; }, 1);
        EXPECT_EQ(record.calls.size(), calls) << when;
        EXPECT_TRUE(record.events.empty()) << when;
        window.reset();
    }
    // Lets the held image requests finish and pumps once more, so that late answers to views
    // already destroyed are handled while the test still runs.
    runCommand("curl -sk " + peer->origin + "/release >/dev/null");
    webViewWait([] { return false; }, 1);
}

TEST_F(WebViewTest, APageOpeningHundredsOfWindowsOpensNone)
{
    auto peer = startPeer();
    peer->page("storm.html", R"(<html><body style="margin:0"><script>
      for (var i = 0; i < 300; ++i) window.open("/w" + i + ".html");
      document.title = "opened";
    </script></body></html>)");
    DuiLib::CWebBrowserUI* browser = open();
    ASSERT_NE(browser, nullptr);
    // The owner doesn't cancel new windows here, so the absence of a second view can't be put down
    // to its refusal.
    record.cancelNewWindow = false;
    ASSERT_TRUE(browser->Navigate2(peer->origin + "/storm.html"));
    ASSERT_TRUE(loaded());
    EXPECT_EQ(webViewEval(browser, "document.title"), "opened");
    // Without a user's click the page may open nothing, and no second view is made either way.
    for (const std::string& e : record.events)
        EXPECT_TRUE(e == "DocumentComplete" || e.rfind("NewWindow3 ", 0) == 0) << e;
    EXPECT_FALSE(peer->asked("/w0.html"));
    EXPECT_EQ(browser->GetLocationURL(), peer->origin + "/storm.html");
}

TEST_F(WebViewTest, TheSkinsHomePageLoadsUnlessInitWindowNavigatedFirst)
{
    auto peer = startPeer();
    peer->page("home.html", "<html><body>home</body></html>");
    peer->page("platform.html", "<html><body>platform</body></html>");
    // The kit keeps the skin's text for the process.
    static const std::string skin = std::string(R"(<Window size="400,300"><VerticalLayout>)") +
                                    "<IeBrowser name=\"ie\" homepage=\"" + peer->origin +
                                    "/home.html\" autonavi=\"true\" /></VerticalLayout></Window>";
    DuiLib::RegisterSkin("WebViewHome.xml", skin);
    // The order matters: the server remembers what it was asked for, so the round that must not
    // fetch /home.html has to run before the round that does.
    for (bool navigateInInit : {true, false})
    {
        record = WebViewRecord{};
        DuiLib::CWebBrowserUI* browser = open(std::nullopt, "WebViewHome.xml",
                                              [&](WebViewWindow& w)
                                              {
                                                  // Runs while the window is being set up, so the page
                                                  // chosen here has to win over the skin's home page
                                                  // even though autonavi is on.
                                                  if (navigateInInit)
                                                      w.browser()->Navigate2(peer->origin + "/platform.html");
                                              });
        ASSERT_NE(browser, nullptr);
        EXPECT_EQ(browser->GetHomePage(), peer->origin + "/home.html");
        EXPECT_TRUE(browser->IsAutoNavigation());
        ASSERT_TRUE(loaded()) << navigateInInit;
        EXPECT_EQ(browser->GetLocationURL(),
                  peer->origin + (navigateInInit ? "/platform.html" : "/home.html"));
        if (navigateInInit)
        {
            // Time for a home page load that merely came late; without it, the check below could
            // pass too early.
            webViewWait([] { return false; }, 1);
            EXPECT_FALSE(peer->asked("/home.html"));
        }
        browser->SetWebBrowserEventHandler(nullptr);
        vorn::msgloop::destroyWindow(window->GetHWND());
        window.reset();
    }
}

// The page replaces window.focus with a function that changes the title, so the title shows that
// the page's window was focused and not just the widget around it.
TEST_F(WebViewTest, PageFocusGoesToTheViewAndThePageWindow)
{
    auto peer = startPeer();
    peer->page("focus.html", "<html><body><script>window.focus = function () { document.title = 'focused'; };"
                             "</script></body></html>");
    DuiLib::CWebBrowserUI* browser = open();
    ASSERT_NE(browser, nullptr);
    // No page has been loaded yet, so there is no view to take the focus and the call must say so.
    EXPECT_FALSE(browser->SetPageFocus());
    ASSERT_TRUE(browser->Navigate2(peer->origin + "/focus.html"));
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(gtk_widget_is_focus(GTK_WIDGET(browser->GetWebView())));
    ASSERT_TRUE(browser->SetPageFocus());
    EXPECT_TRUE(gtk_widget_is_focus(GTK_WIDGET(browser->GetWebView())));
    // The page's script runs apart from this process's code, so the title is read again until the
    // call has taken effect.
    EXPECT_TRUE(webViewWait([&] { return webViewEval(browser, "document.title") == "focused"; }, 60, 100));
}

TEST(WebVariantTest, TextOfEachKind)
{
    // Sets the kind and leaves the value fields at their defaults; the "False" case below relies
    // on boolVal being false by default.
    auto variant = [](uint16_t vt)
    {
        VARIANT v;
        v.vt = vt;
        return v;
    };
    VARIANT text = variant(DuiLib::VT_BSTR);
    text.bstrVal = u"\u00e9t\u00e9";
    VARIANT i4 = variant(DuiLib::VT_I4);
    i4.lVal = -42;
    VARIANT r8 = variant(DuiLib::VT_R8);
    r8.dblVal = 0.1;
    VARIANT yes = variant(DuiLib::VT_BOOL);
    yes.boolVal = true;
    struct Case
    {
        VARIANT value;
        bool converts;
        std::u16string text;
    } cases[] = {
        {text, true, u"\u00e9t\u00e9"},
        {i4, true, u"-42"},
        {r8, true, u"0.1"},
        {yes, true, u"True"},
        {variant(DuiLib::VT_BOOL), true, u"False"},
        {variant(DuiLib::VT_EMPTY), true, u""},
        {variant(DuiLib::VT_NULL), false, u"kept"},
        {variant(DuiLib::VT_DISPATCH), false, u"kept"},
    };
    for (const Case& c : cases)
    {
        // Starts with a text that no successful case produces. Null and object values must fail
        // and leave it alone, while an empty value must succeed and clear it.
        std::u16string out = u"kept";
        EXPECT_EQ(DuiLib::VariantToText(c.value, out), c.converts) << c.value.vt;
        EXPECT_EQ(out, c.text) << c.value.vt;
    }
}
