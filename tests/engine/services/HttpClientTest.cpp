/*
 * Runs the HTTP client against local servers (Python scripts and nginx) and checks what reaches
 * each request's callback. The fixture holds the client and the Director; send() turns the
 * callback's response into a Result, and stepUntil() updates the scheduler by hand, so answers
 * from the network arrive while a test steps frames. An invalid URL is answered inside send()
 * itself. The Python servers bind to port 0 and print the port they got, which is read before the
 * first request. Callbacks write into the test's own vector by reference, so that vector has to
 * outlive the exchanges it was passed to.
 */
#include "engine/services/HttpClient.h"

#include "engine/base/Director.h"
#include "engine/base/Scheduler.h"
#include "engine/services/HttpRequest.h"
#include "engine/services/HttpResponse.h"
#include "platform/socketservice/SocketService.h"
#include "tests/engine/services/HostileHttpServer.h"
#include "tests/engine/services/NginxServer.h"
#include "tests/engine/services/ServerProcess.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

using ax::network::HttpClient;
using ax::network::HttpRequest;
using ax::network::HttpResponse;

namespace
{

// Python's threading HTTP server on 127.0.0.1, a port chosen by the system; /quit ends it.
class PythonHttpServer
{
public:
    // With a certificate and key the server speaks https.
    explicit PythonHttpServer(const std::string& certificate = {}, const std::string& key = {},
                              const std::string& downgradeTo = {})
    {
        // The three arguments are pasted into single-quoted Python strings, so they must hold no
        // quote or backslash. An empty certificate turns the later check into "if ''", which is
        // false, and the socket stays plain. The alarm ends the process after 60 seconds even if
        // /quit never comes. srv.shutdown blocks until serve_forever has returned, so it gets a
        // thread of its own and the handler does not wait for it.
        const std::string script =
            "import http.server, signal, threading, time, urllib.parse\n"
            "signal.alarm(60)\n"
            "class H(http.server.BaseHTTPRequestHandler):\n"
            "    protocol_version = 'HTTP/1.1'\n"
            "    def log_message(self, *a): pass\n"
            "    def answer(self, code, body, headers=(), length=True):\n"
            "        self.send_response(code)\n"
            "        for k, v in headers: self.send_header(k, v)\n"
            "        if length: self.send_header('Content-Length', str(len(body)))\n"
            "        else: self.send_header('Connection', 'close')\n"
            "        self.end_headers(); self.wfile.write(body)\n"
            "        if not length: self.close_connection = True\n"
            "    def do_GET(self):\n"
            "        p = self.path\n"
            "        if p == '/quit': self.answer(200, b''); threading.Thread(target=srv.shutdown).start()\n"
            "        elif p == '/ok': self.answer(200, b'hello', [('Set-Cookie', 'a=1'), ('Set-Cookie', "
            "'b=2')])\n"
            "        elif p == '/close': self.answer(200, b'until the end', length=False)\n"
            "        elif p == '/dir/rel': self.answer(302, b'', [('Location', 'ok2')])\n"
            "        elif p == '/dir/ok2': self.answer(200, b'relative ' + self.headers.get('Authorization', "
            "'-').encode())\n"
            "        elif p == '/cross': self.answer(302, b'', [('Location', 'http://localhost:%d/dir/ok2' % "
            "self.server.server_address[1])])\n"
            "        elif p == '/down': self.answer(302, b'', [('Location', '" +
            downgradeTo +
            "')])\n"
            "        elif p == '/loop': self.answer(301, b'', [('Location', '/loop')])\n"
            "        elif p.startswith('/r/') and '?to=' in p: self.answer(302, b'', [('Location', "
            "urllib.parse.unquote(p.split('?to=', 1)[1]))])\n"
            "        elif p.startswith('/r/'): self.answer(200, p.encode())\n"
            "        elif p.startswith('/hold'): time.sleep(0.5); self.answer(200, p.encode())\n"
            "        elif p == '/slow': time.sleep(3); self.answer(200, b'late')\n"
            "        else: self.answer(404, b'no')\n"
            "    def do_POST(self):\n"
            "        n = int(self.headers.get('Content-Length', '0')); data = self.rfile.read(n)\n"
            "        if self.path == '/see': self.answer(302, b'', [('Location', '/dir/ok2')])\n"
            "        else: self.answer(200, b'posted ' + data)\n"
            "srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)\n"
            "if '" +
            certificate +
            "':\n"
            "    import ssl\n"
            "    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER); ctx.load_cert_chain('" +
            certificate + "', '" + key +
            "')\n"
            "    srv.socket = ctx.wrap_socket(srv.socket, server_side=True)\n"
            "print(srv.server_address[1], flush=True)\n"
            "srv.serve_forever()\n";
        // Kept for the destructor, which has to ask for /quit with the scheme the server speaks.
        _secure = !certificate.empty();
        // The read end of the script's standard output. The script prints its port after the
        // socket is listening and flushes at once, so the fgets below blocks just until requests
        // can be sent.
        _pipe = popen(("python3 -c " + vorn::test::shellQuote(script)).c_str(), "r");
        char line[64] = {};
        // With no shell, no Python or a script that exits early there is no line, and port stays
        // 0; that is why tests assert on the port first. stoi stops at the newline, so "40213\n"
        // gives 40213.
        if (_pipe != nullptr && std::fgets(line, sizeof(line), _pipe) != nullptr)
            port = std::stoi(line);
    }
    // The order matters: pclose waits for the child to exit, so without /quit it would block until
    // the script's alarm fires.
    ~PythonHttpServer()
    {
        // curl gets -k because the certificate is signed by a CA made for the test, which curl
        // does not know. The request does not go through the HttpClient, which may be in any state
        // here.
        if (port != 0)
            vorn::test::runCommand("curl -s -k -o /dev/null " + std::string(_secure ? "https" : "http") +
                                   "://127.0.0.1:" + std::to_string(port) + "/quit");
        if (_pipe != nullptr)
            pclose(_pipe);
    }
    // Builds a plain http address whatever the server speaks; the https test puts its own base
    // together with localhost.
    std::string url(const std::string& path) const
    {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    // 0 means that the server did not start.
    int port = 0;

private:
    FILE* _pipe = nullptr;
    bool _secure = false;
};

// What a test keeps of a response. The fields are copied inside the callback, so they can be
// checked after it has returned without holding a reference to the response.
struct Result
{
    // The HTTP status, or -1 when the exchange brought no complete response.
    int statusCode = 0;
    // How the exchange ended. The tests expect -20 after a response with a length and after one
    // that broke a cap, ax::kSocketEndOfStream when the close ended the body, -28 after a read
    // timeout and 0 for an empty URL.
    int internalCode = 0;
    std::string body;
    // One entry for each Set-Cookie line, in order of arrival.
    std::vector<std::string> cookies;
    int redirects = 0;
    // The fixture's frame count when the callback ran. Two results with the same number were
    // delivered by the same scheduler update.
    int frame = -1;
};

// Gives each test a new Director and client, since TearDown destroys both singletons and the next
// getInstance creates them again.
class HttpClientTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        director = ax::Director::getInstance();
        director->startAnimation(0);
        client = HttpClient::getInstance();
    }
    // The client goes first because it works with the Director's scheduler. The test body's local
    // vectors are already destroyed here, so a callback that ran from this point on would write
    // through a dangling reference.
    void TearDown() override
    {
        HttpClient::destroyInstance();
        ax::Director::destroyInstance();
    }

    // Starts one request and appends its Result to the vector when the callback runs, which for an
    // invalid URL is before this returns. The body is set for a GET as well; that it stays off the
    // wire is something the tests check.
    void send(const std::string& url, std::vector<Result>& results,
              HttpRequest::Type type = HttpRequest::Type::GET, std::vector<std::string> headers = {},
              std::string body = {}, int64_t maxBodyBytes = HttpRequest::kDefaultMaxBodyBytes)
    {
        auto* request = new HttpRequest();
        request->maxBodyBytes = maxBodyBytes;
        request->type = type;
        request->url = url;
        request->headers = std::move(headers);
        request->body.assign(body.begin(), body.end());
        // Captures the fixture for its frame counter and the vector by reference, so neither may
        // go away while the exchange can still be delivered.
        request->callback = [this, &results](HttpClient*, HttpResponse* response)
        {
            Result r;
            r.statusCode = response->statusCode;
            r.internalCode = response->internalCode;
            r.body.assign(response->body.begin(), response->body.end());
            // The response stores header names in lower case, so this one spelling finds each
            // variant the server may send.
            auto [first, last] = response->headers.equal_range("set-cookie");
            for (auto it = first; it != last; ++it)
                r.cookies.push_back(it->second);
            r.redirects = response->redirectCount;
            r.frame = frame;
            results.push_back(r);
        };
        client->send(request);
        // Gives up the reference that came with new. From here the request lives on the references
        // taken by others, so it must not be touched after this line.
        request->release();
    }

    // Steps frames until the count of results is reached or the seconds have passed.
    bool stepUntil(const std::vector<Result>& results, size_t count, int seconds = 15)
    {
        // A steady clock, so that a change of the system time neither cuts the wait short nor
        // stretches it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (results.size() < count && std::chrono::steady_clock::now() < deadline)
        {
            // Counted before the update, so a result delivered by that update carries the number
            // of its own frame.
            ++frame;
            director->getScheduler()->update(1.0f / 60);
            // Leaves the network time to move on. The scheduler is told 1/60 s for a pause of
            // about 1 ms, so its time runs well ahead of the real one, and 15 seconds allow at
            // most about 15000 frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // True also when more results than asked for have arrived. If they were there at the
        // start, no frame is stepped at all.
        return results.size() >= count;
    }

    ax::Director* director = nullptr;
    HttpClient* client = nullptr;
    // Counts the updates made by stepUntil; a test that calls the scheduler directly leaves it as
    // it is.
    int frame = 0;
};

} // namespace

// One request alone checks the fields of a plain answer, then three sent together check that the
// scheduler hands out at most one response per frame.
TEST_F(HttpClientTest, DeliversResponsesOnePerFrame)
{
    PythonHttpServer server;
    ASSERT_NE(server.port, 0);
    std::vector<Result> results;
    send(server.url("/ok"), results);
    ASSERT_TRUE(stepUntil(results, 1));
    EXPECT_EQ(results[0].statusCode, 200);
    EXPECT_EQ(results[0].internalCode, -20);
    EXPECT_EQ(results[0].body, "hello");
    EXPECT_EQ(results[0].cookies, (std::vector<std::string>{"a=1", "b=2"}));

    // A body that ends with the connection arrives complete.
    send(server.url("/close"), results);
    send(server.url("/missing"), results);
    send(server.url("/p"), results, HttpRequest::Type::POST, {}, "data");
    ASSERT_TRUE(stepUntil(results, 4));
    // The three exchanges overlap and may finish in any order, so this one is found by its body.
    // It stays -1 if that body never arrived, which fails the check after the loop.
    int closeDelimited = -1;
    for (const Result& r : results)
    {
        if (r.body == "until the end")
        {
            closeDelimited = r.statusCode;
            // The close is what completes this response, so the socket's code remains visible next
            // to a status of 200.
            EXPECT_EQ(r.internalCode, ax::kSocketEndOfStream);
        }
    }
    EXPECT_EQ(closeDelimited, 200);
    // For whole frame numbers this is the same as "less than", so the three results have three
    // different frames.
    EXPECT_EQ(results[1].frame + 1 <= results[2].frame, true);
    EXPECT_LT(results[2].frame, results[3].frame);
}

// No server and no stepUntil here: the result has to be in the vector as soon as send returns. A
// caller must therefore have its state ready before it sends.
TEST_F(HttpClientTest, InvalidUrlIsDeliveredInsideSend)
{
    vorn::test::LogCapture log;
    std::vector<Result> results;
    send("", results);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].statusCode, -1);
    EXPECT_EQ(results[0].internalCode, 0);
    EXPECT_TRUE(log.contains("Empty URI is invalid!"));
}

TEST_F(HttpClientTest, FollowsRedirectsAndResolvesRelativeLocations)
{
    PythonHttpServer server;
    ASSERT_NE(server.port, 0);
    std::vector<Result> results;
    // "/dir/rel" answers with the Location "ok2", which becomes "/dir/ok2". That page puts the
    // Authorization value it received into its body, or "-" when there was none.
    send(server.url("/dir/rel"), results, HttpRequest::Type::GET, {"Authorization: Basic eDp5"});
    ASSERT_TRUE(stepUntil(results, 1));
    EXPECT_EQ(results[0].statusCode, 200);
    // Same host and port: the Authorization line is kept.
    EXPECT_EQ(results[0].body, "relative Basic eDp5");
    EXPECT_EQ(results[0].redirects, 1);

    // Another host: the credentials stay behind.
    send(server.url("/cross"), results, HttpRequest::Type::GET, {"Authorization: Basic eDp5", "Cookie: s=1"});
    ASSERT_TRUE(stepUntil(results, 2));
    EXPECT_EQ(results[1].statusCode, 200);
    EXPECT_EQ(results[1].body, "relative -");
    // Removes the second result so that the next one is at index 1 again.
    results.erase(results.begin() + 1);

    // Three redirects are followed, the fourth 3xx is delivered.
    send(server.url("/loop"), results);
    ASSERT_TRUE(stepUntil(results, 2));
    // "/loop" points to itself: the answers 1 to 3 are followed, which makes redirects 3, and the
    // fourth 301 is handed over as the result.
    EXPECT_EQ(results[1].statusCode, 301);
    EXPECT_EQ(results[1].redirects, 3);

    // A 302 to a POST continues as a GET.
    send(server.url("/see"), results, HttpRequest::Type::POST, {}, "x");
    ASSERT_TRUE(stepUntil(results, 3));
    EXPECT_EQ(results[2].statusCode, 200);
    // The server's do_POST would have answered "/dir/ok2" with "posted ...", so this text can only
    // come from a GET.
    EXPECT_EQ(results[2].body, "relative -");
}

// A relative Location resolves against the path that answered it, dot segments removed: the
// server's body is the path it was asked for after the redirect.
TEST_F(HttpClientTest, RelativeLocationsResolveAgainstTheBasePath)
{
    PythonHttpServer server;
    ASSERT_NE(server.port, 0);
    struct Case
    {
        std::string location;
        std::string requested;
    };
    // The base is "/r/a/b" and its own query is always dropped. "./d/./e/../f" is joined to
    // "/r/a/" and loses "./", "./" and "e/../", which leaves "/r/a/d/f". "../../../../r/i" climbs
    // four levels where two exist; the surplus ones stop at the root. No expected path contains
    // "?to=", so the server answers it with 200 instead of another redirect.
    const std::vector<Case> cases = {
        {"?q", "/r/a/b?q"},           {"?", "/r/a/b"},       {"x?y=1", "/r/a/x?y=1"},     {"../c", "/r/c"},
        {"./d/./e/../f", "/r/a/d/f"}, {"/g/../r/h", "/r/h"}, {"../../../../r/i", "/r/i"}, {"..", "/r/"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.location);
        // Each byte is escaped, so that the dots, slashes and question marks of the location
        // survive the first request as plain query text; the server decodes them into its Location
        // header.
        std::string encoded;
        for (const unsigned char ch : c.location)
        {
            // Room for the percent sign, two digits and the terminating zero: '?' becomes "%3F".
            // The loop variable is unsigned because a negative char would print more than two
            // digits.
            char hex[4];
            std::snprintf(hex, sizeof(hex), "%%%02X", ch);
            encoded += hex;
        }
        std::vector<Result> results;
        send(server.url("/r/a/b?to=" + encoded), results);
        ASSERT_TRUE(stepUntil(results, 1));
        EXPECT_EQ(results[0].statusCode, 200);
        EXPECT_EQ(results[0].redirects, 1);
        EXPECT_EQ(results[0].body, c.requested);
    }
}

TEST_F(HttpClientTest, RefusedConnectAndReadTimeout)
{
    PythonHttpServer server;
    ASSERT_NE(server.port, 0);
    // One second against the three that "/slow" sleeps, so the timeout comes first with a wide
    // margin.
    client->setReadTimeout(1);
    std::vector<Result> results;
    send(server.url("/slow"), results);
    send("http://127.0.0.1:1/", results);
    ASSERT_TRUE(stepUntil(results, 2));
    // The two failures are independent and may arrive in either order, so each is searched for
    // among the results. Code and status have to match in the same result.
    bool sawRefused = false;
    bool sawTimeout = false;
    for (const Result& r : results)
    {
        sawRefused |= r.internalCode == ax::kSocketRefused && r.statusCode == -1;
        sawTimeout |= r.internalCode == -28 && r.statusCode == -1;
    }
    EXPECT_TRUE(sawRefused);
    EXPECT_TRUE(sawTimeout);
}

// 21 channels: the 22nd request waits for the first channel freed, the ones after it in order.
TEST_F(HttpClientTest, RequestsBeyondTheChannelsWaitInOrder)
{
    PythonHttpServer server;
    ASSERT_NE(server.port, 0);
    std::vector<Result> results;
    for (int i = 0; i < 21; ++i)
        send(server.url("/hold/" + std::to_string(i)), results);
    send(server.url("/ok"), results);
    send(server.url("/close"), results);
    // 21 held requests and the two that waited. The server has a thread for each connection, so
    // the held ones sleep their half second side by side.
    ASSERT_TRUE(stepUntil(results, 23));
    // Both start at 0, so a body that never arrives fails the checks below in the same way as one
    // that arrives first.
    size_t okAt = 0;
    size_t closeAt = 0;
    for (size_t i = 0; i < results.size(); ++i)
    {
        EXPECT_EQ(results[i].statusCode, 200);
        if (results[i].body == "hello")
            okAt = i;
        if (results[i].body == "until the end")
            closeAt = i;
    }
    // The waiting ones only start once a held exchange has finished.
    EXPECT_GE(okAt, 1u);
    EXPECT_GE(closeAt, 1u);
}

// https works through the CA bundle set on the client; a redirect from https to http is not
// followed: the 3xx arrives as it was.
TEST_F(HttpClientTest, HttpsAndNoDowngradeOnRedirect)
{
    vorn::test::TempDir dir;
    // Makes a CA and a server certificate signed by it. The subjectAltName entries are needed
    // because the client connects by name and that name is matched against them. Errors go to the
    // captured output, so a failed step explains itself in the assertion.
    const auto made = vorn::test::runCommand(
        "(cd " + vorn::test::shellQuote(dir.path()) +
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=TestCA"
        " && openssl req -newkey rsa:2048 -nodes -keyout s.key -out s.csr -subj /CN=s"
        " && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > s.ext"
        " && openssl x509 -req -in s.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile s.ext "
        "-out s.pem)"
        " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    PythonHttpServer plain;
    ASSERT_NE(plain.port, 0);
    // The plain server has to exist first: its address is written into this one's script as the
    // target of "/down".
    PythonHttpServer secure(dir.file("s.pem"), dir.file("s.key"), plain.url("/ok"));
    ASSERT_NE(secure.port, 0);
    // Has to be set before the first https request, since the system's own bundle does not contain
    // this CA.
    client->setCaFile(dir.file("ca.pem"));
    const std::string base = "https://localhost:" + std::to_string(secure.port);
    std::vector<Result> results;
    send(base + "/dir/ok2", results);
    ASSERT_TRUE(stepUntil(results, 1));
    EXPECT_EQ(results[0].statusCode, 200);
    EXPECT_EQ(results[0].body, "relative -");

    // Starts after the first exchange, so the text searched below comes from the redirect alone.
    vorn::test::LogCapture log;
    send(base + "/down", results);
    ASSERT_TRUE(stepUntil(results, 2));
    EXPECT_EQ(results[1].statusCode, 302);
    // 0 shows that the redirect was refused at once and did not run into the limit of three.
    EXPECT_EQ(results[1].redirects, 0);
    EXPECT_TRUE(log.contains("not following a redirect from https")) << log.text();
}

// The Director's teardown takes the client with it, so nothing keeps its freed scheduler: the
// next client works with the next Director.
TEST_F(HttpClientTest, DirectorTeardownDestroysTheClient)
{
    PythonHttpServer server;
    ASSERT_NE(server.port, 0);
    std::vector<Result> results;
    // Still waiting for its answer when the Director goes away. The results vector outlives both
    // clients, so a late callback would show up in it.
    send(server.url("/hold/a"), results);
    ax::Director::destroyInstance();
    // The fixture's old pointers are dangling after the teardown and must be replaced before send
    // or stepUntil uses them. TearDown works through the static functions and so destroys the new
    // pair.
    director = ax::Director::getInstance();
    director->startAnimation(0);
    client = HttpClient::getInstance();
    send(server.url("/ok"), results);
    ASSERT_TRUE(stepUntil(results, 1));
    EXPECT_EQ(results[0].body, "hello");
    // The exchange dropped with the first client never reaches its callback (its answer
    // comes after half a second).
    for (int i = 0; i < 100; ++i)
    {
        // 100 rounds of 10 ms are at least a second, twice the time "/hold" sleeps, so a surviving
        // exchange would have had its chance to report.
        director->getScheduler()->update(1.0f / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(results.size(), 1u);
}

// The bytes as the server receives them: a Python socket server answers each request with
// the request's own bytes as its body.
TEST_F(HttpClientTest, RequestBytesAsReceived)
{
    using T = HttpRequest::Type;
    struct Case
    {
        T type;
        std::string target;
        std::vector<std::string> headers;
        std::string body;
        std::string expected;
    };
    // The lines the client adds when the caller's headers do not start with the same name,
    // compared without regard to case. They come after the caller's lines, which come after Host.
    const std::string defaults = "User-Agent: yasio-http\r\nAccept: */*;q=0.8\r\n";
    const std::string form = "Content-Type: application/x-www-form-urlencoded;charset=UTF-8\r\n";
    // Each expected text is the whole request. The GET's body is left out, while an empty POST
    // still gets its content type and a length of 0. "a=1&b=" and two control bytes make the 8 of
    // the PUT. The line with a leading space does not count as a User-Agent, so the default is
    // added too.
    const std::vector<Case> cases = {
        {T::GET,
         "/a?b=1#frag",
         {},
         "not sent",
         "GET /a?b=1#frag HTTP/1.1\r\nHost: 127.0.0.1\r\n" + defaults + "\r\n"},
        {T::UNKNOWN, "", {}, "", "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n" + defaults + "\r\n"},
        {T::DELETE,
         "/d",
         {"X-One: 1", "X-Two: 2"},
         "",
         "DELETE /d HTTP/1.1\r\nHost: 127.0.0.1\r\nX-One: 1\r\nX-Two: 2\r\n" + defaults + "\r\n"},
        {T::POST,
         "/p",
         {},
         "",
         "POST /p HTTP/1.1\r\nHost: 127.0.0.1\r\n" + defaults + form + "Content-Length: 0\r\n\r\n"},
        {T::PUT,
         "/u",
         {"content-type: text/plain"},
         "a=1&b=\x01\x02",
         "PUT /u HTTP/1.1\r\nHost: 127.0.0.1\r\ncontent-type: text/plain\r\n" + defaults +
             "Content-Length: 8\r\n\r\na=1&b=\x01\x02"},
        {T::PATCH,
         "/x",
         {"user-agent: mine", "ACCEPT: text/html"},
         "z",
         "PATCH /x HTTP/1.1\r\nHost: 127.0.0.1\r\nuser-agent: mine\r\nACCEPT: text/html\r\n" + form +
             "Content-Length: 1\r\n\r\nz"},
        {T::GET,
         "/s",
         {" User-Agent: spaced", "Host: other"},
         "",
         "GET /s HTTP/1.1\r\nHost: 127.0.0.1\r\n User-Agent: spaced\r\nHost: other\r\n" + defaults + "\r\n"},
    };
    // Reads up to the blank line, takes the length from a lower-cased copy of the head, then waits
    // for head, 4 bytes of blank line and body before it echoes the untouched bytes. It accepts
    // exactly one connection per case and then ends, so a case that opened a second connection
    // would leave a later one without a server.
    const std::string script =
        "import socket, signal, threading\n"
        "signal.alarm(60)\n"
        "s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(8)\n"
        "print(s.getsockname()[1], flush=True)\n"
        "def serve(c):\n"
        "    data = b''\n"
        "    while b'\\r\\n\\r\\n' not in data: data += c.recv(4096)\n"
        "    head = data.split(b'\\r\\n\\r\\n', 1)[0].lower()\n"
        "    n = 0\n"
        "    for line in head.split(b'\\r\\n'):\n"
        "        if line.startswith(b'content-length:'): n = int(line[15:])\n"
        "    while len(data) < len(head) + 4 + n: data += c.recv(4096)\n"
        "    c.sendall(b'HTTP/1.1 200 OK\\r\\nContent-Length: %d\\r\\n\\r\\n' % len(data) + data)\n"
        "    c.close()\n"
        "for _ in range(" +
        std::to_string(cases.size()) +
        "):\n"
        "    c, _ = s.accept()\n"
        "    threading.Thread(target=serve, args=(c,)).start()\n";
    // exec puts Python in the shell's place, so the process that pclose waits for is the server
    // itself.
    FILE* pipe = popen(("exec python3 -c " + vorn::test::shellQuote(script)).c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    char line[64] = {};
    ASSERT_NE(std::fgets(line, sizeof(line), pipe), nullptr);
    // Cuts off the newline that Python's print adds, because the port is used as text here.
    const std::string base = "http://127.0.0.1:" + std::string(line, std::strlen(line) - 1);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected.substr(0, c.expected.find('\r')));
        std::vector<Result> results;
        send(base + c.target, results, c.type, c.headers, c.body);
        ASSERT_TRUE(stepUntil(results, 1));
        EXPECT_EQ(results[0].statusCode, 200);
        EXPECT_EQ(results[0].body, c.expected);
    }
    // Returns once the server has answered its last connection and exited, so it belongs after the
    // loop.
    pclose(pipe);
}

namespace
{

// nginx serving a folder over http on the first port and https on the second, with
// redirect chains and a location that names the method and length it received.
std::string nginxHttpBlocks(const std::string& root, const std::string& certificate, const std::string& key)
{
    // Shared by both server blocks, so each chain exists over http and https. "/r3" reaches the
    // file in three steps (r2, r1, file.bin); "/r4" needs four and therefore ends at the 307 of
    // "/r1".
    const std::string locations =
        "  root " + root +
        ";\n"
        "  location = /r1 { return 307 /file.bin; }\n"
        "  location = /r2 { return 302 /r1; }\n"
        "  location = /r3 { return 301 /r2; }\n"
        "  location = /r4 { return 301 /r3; }\n"
        "  location = /see { return 303 /file.bin; }\n"
        "  location = /p302 { return 302 /method; }\n"
        "  location = /p307 { return 307 /method; }\n"
        "  location = /method { return 200 \"$request_method [$http_content_length]\"; }\n";
    // The port marks have to agree with nginx.port(0) and nginx.port(1) in the test: plain http
    // first, TLS second.
    return "server {\n  listen 127.0.0.1:@PORT0@;\n" + locations +
           "}\n"
           "server {\n  listen 127.0.0.1:@PORT1@ ssl;\n  ssl_certificate " +
           certificate + ";\n  ssl_certificate_key " + key + ";\n" + locations + "}\n";
}

} // namespace

TEST_F(HttpClientTest, NginxFilesRedirectsAndTls)
{
    vorn::test::TempDir dir;
    // The file is random, so zero bytes and line ends can occur in it and have to come through
    // unchanged. The certificate is made as in the https test above.
    const auto made = vorn::test::runCommand(
        "(cd " + vorn::test::shellQuote(dir.path()) +
        " && head -c 4096 /dev/urandom > file.bin"
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=TestCA"
        " && openssl req -newkey rsa:2048 -nodes -keyout s.key -out s.csr -subj /CN=s"
        " && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > s.ext"
        " && openssl x509 -req -in s.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile s.ext "
        "-out s.pem) 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    vorn::test::NginxServer nginx(nginxHttpBlocks(dir.path(), dir.file("s.pem"), dir.file("s.key")), 2);
    ASSERT_TRUE(nginx.ok()) << nginx.errorLog();
    client->setCaFile(dir.file("ca.pem"));
    const std::string file = vorn::test::TempDir::read(dir.file("file.bin"));
    const std::string http = "http://127.0.0.1:" + std::to_string(nginx.port(0));
    const std::string https = "https://localhost:" + std::to_string(nginx.port(1));
    using T = HttpRequest::Type;
    struct Case
    {
        std::string url;
        T type;
        int status;
        int redirects;
        std::string body;
    };
    const std::vector<Case> cases = {
        {http + "/file.bin", T::GET, 200, 0, file},
        {https + "/file.bin", T::GET, 200, 0, file},
        // 301, 302 and 307 are followed, three at most: the fourth 3xx is delivered.
        {http + "/r3", T::GET, 200, 3, file},
        {https + "/r3", T::GET, 200, 3, file},
        {http + "/r4", T::GET, 307, 3, ""},
        {http + "/see", T::GET, 303, 0, ""},
        // A 302 turns a POST into a GET without a body; a 307 keeps both.
        {http + "/p302", T::POST, 200, 1, "GET []"},
        {http + "/p307", T::POST, 200, 1, "POST [4]"},
        {http + "/missing", T::GET, 404, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        std::vector<Result> results;
        // The same four-byte body goes with each request. A GET drops it; the 307 case gets it
        // back as the "4" in "POST [4]".
        send(c.url, results, c.type, {}, "body");
        ASSERT_TRUE(stepUntil(results, 1));
        EXPECT_EQ(results[0].statusCode, c.status);
        EXPECT_EQ(results[0].internalCode, -20);
        EXPECT_EQ(results[0].redirects, c.redirects);
        // With these statuses nginx sends an error or redirect page of its own, whose text is not
        // worth pinning down.
        if (c.status != 404 && c.status != 307 && c.status != 303)
        {
            EXPECT_EQ(results[0].body, c.body);
        }
    }
}

// The body cap of each request: a body of exactly the cap arrives, one byte more fails the
// exchange as a malformed answer would, with one line and nothing of the body kept.
TEST_F(HttpClientTest, BodiesPastTheRequestsCapFail)
{
    vorn::test::ServerProcess server(vorn::test::hostileHttpServerCommand());
    ASSERT_NE(server.port, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port);
    struct Case
    {
        int64_t cap;
        int size;
        int status;
    };
    // A cap of 0 is a real limit and does not mean "unlimited": an empty body passes it and a
    // single byte fails.
    const std::vector<Case> cases = {{1000, 1000, 200}, {1000, 1001, -1}, {0, 0, 200}, {0, 1, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.cap) + " " + std::to_string(c.size));
        vorn::test::LogCapture log;
        std::vector<Result> results;
        send(base + "/sized/" + std::to_string(c.size), results, HttpRequest::Type::GET, {}, {}, c.cap);
        ASSERT_TRUE(stepUntil(results, 1));
        EXPECT_EQ(results[0].statusCode, c.status);
        EXPECT_EQ(results[0].internalCode, -20);
        EXPECT_EQ(results[0].body, c.status == 200 ? std::string(static_cast<size_t>(c.size), 'y') : "");
        // The logged URL leaves out the port although the request had one.
        const std::string line = "HttpClient: the body from \"http://127.0.0.1/sized/" +
                                 std::to_string(c.size) + "\" exceeds " + std::to_string(c.cap) + " bytes";
        EXPECT_EQ(log.count(line), c.status == 200 ? 0u : 1u) << log.text();
    }
}

// An endless body and an endless header, under a cap on the address space that an unbounded
// body or header would pass: each fails with one line at its bound, and the process lives.
TEST_F(HttpClientTest, EndlessBodiesAndHeadersFailAtTheirCaps)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    // The address space is capped in a child process because the limit would otherwise stay in
    // force for the tests that run after this one. The variable and the filter have to match the
    // suite below.
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_HTTP_BOMB_CHILD=1", "HttpClientBombChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    // The exit status alone is not enough: a run in which the test was skipped or the filter
    // matched nothing also ends with 0, but reports 0 tests passed.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

// A suite name of its own, so that the parent's filter selects this test and nothing else.
class HttpClientBombChild : public HttpClientTest
{
};

TEST_F(HttpClientBombChild, EndlessPeers)
{
    // In an ordinary run of the whole binary the test steps aside, before any limit is set.
    if (std::getenv("VORN_HTTP_BOMB_CHILD") == nullptr)
        GTEST_SKIP() << "runs in the child process of EndlessBodiesAndHeadersFailAtTheirCaps";
    // Started before the address space is capped, so that the Python process does not run under
    // the limit.
    vorn::test::ServerProcess server(vorn::test::hostileHttpServerCommand());
    ASSERT_NE(server.port, 0);
    const std::string base = "http://127.0.0.1:" + std::to_string(server.port);
    // The 256 MiB body and its last doubling fit; a body growing on past it does not.
    ASSERT_TRUE(vorn::test::capAddressSpace(640u << 20));
    struct Case
    {
        std::string path;
        std::string line;
    };
    // 268435456 is 256 MiB, the default body cap. "/header" never finishes its one value, so the
    // bytes have to be counted as they arrive. "/headers" sends 4000 lines of 7 name and 10 value
    // bytes, 68000 in all, which passes 65536 although each line is short.
    const std::vector<Case> cases = {
        {"/body", "HttpClient: the body from \"http://127.0.0.1/body\" exceeds 268435456 bytes"},
        {"/header",
         "HttpClient: the response from \"http://127.0.0.1/header\" has more than 65536 bytes of headers"},
        {"/headers",
         "HttpClient: the response from \"http://127.0.0.1/headers\" has more than 65536 bytes of headers"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        vorn::test::LogCapture log;
        std::vector<Result> results;
        send(base + c.path, results);
        // 256 MiB through the service's 16 KiB reads takes a while on a busy machine.
        ASSERT_TRUE(stepUntil(results, 1, 60));
        EXPECT_EQ(results[0].statusCode, -1);
        EXPECT_EQ(results[0].internalCode, -20);
        // The bytes received before the cap was hit are given up and not handed to the callback.
        EXPECT_TRUE(results[0].body.empty());
        EXPECT_EQ(log.count(c.line), 1u) << log.text();
    }
}
