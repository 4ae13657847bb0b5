/*
 * Tests the response object without the client: the request text it builds is compared as a whole,
 * and bytes fed by hand stand in for a server's answer. Exchange pairs one request with one
 * response and prepares it for the URL; after that a test calls feed() and, where the peer would
 * hang up, finishOnClose(). Two fields tell the outcome: finished says that no more input is
 * needed, and statusCode stays -1 unless the message was complete. One test records the bytes of a
 * real Python server and feeds those.
 */
#include "engine/services/HttpResponse.h"

#include "engine/services/CookieJar.h"
#include "engine/services/HttpRequest.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using ax::network::CookieJar;
using ax::network::HttpRequest;
using ax::network::HttpResponse;

namespace
{

// Owns one reference to the request and one to the response for the length of a test.
struct Exchange
{
    HttpRequest* request = new HttpRequest();
    HttpResponse* response = nullptr;

    explicit Exchange(const std::string& url, HttpRequest::Type type = HttpRequest::Type::GET,
                      std::vector<std::string> headers = {}, std::string body = {})
    {
        request->type = type;
        request->url = url;
        request->headers = std::move(headers);
        request->body.assign(body.begin(), body.end());
        // The response takes its own reference to the request, so the request's count is 2 from
        // here.
        response = new HttpResponse(request);
        // Has to come before requestText and feed, as it parses the URL into the response's uri.
        // The false marks this as the first URL, so the redirect count stays 0.
        response->prepare(url.data(), url.size(), false);
    }
    ~Exchange()
    {
        // Deleting the response drops its hold on the request; the release after it drops the last
        // one.
        response->release();
        request->release();
    }
    // Can be called with pieces of any size; bytes that come after the end of the message have no
    // effect.
    void feed(const std::string& bytes) { response->feed(bytes.data(), bytes.size()); }
    std::string body() const { return std::string(response->body.begin(), response->body.end()); }
};

} // namespace

TEST(HttpResponseTest, RequestTextOfEachMethod)
{
    using T = HttpRequest::Type;
    struct Case
    {
        T type;
        std::string url;
        std::vector<std::string> headers;
        std::string body;
        std::string expected;
    };
    // Host carries the name without the port, so "h.example:8080" becomes "h.example", and an IPv6
    // address keeps its brackets. UNKNOWN is sent as GET. A default line is left out when the
    // caller has one of that name in any case, as with "ACCEPT". POST, PUT and PATCH always state
    // a length, here 0, 5 and 1.
    const std::vector<Case> cases = {
        {T::GET,
         "http://h.example:8080/a?b#c",
         {},
         "ignored",
         "GET /a?b#c HTTP/1.1\r\nHost: h.example\r\nUser-Agent: yasio-http\r\nAccept: */*;q=0.8\r\n\r\n"},
        {T::UNKNOWN,
         "http://[::1]:9/",
         {},
         "",
         "GET / HTTP/1.1\r\nHost: [::1]\r\nUser-Agent: yasio-http\r\nAccept: */*;q=0.8\r\n\r\n"},
        {T::POST,
         "http://h.example/p",
         {},
         "",
         "POST /p HTTP/1.1\r\nHost: h.example\r\nUser-Agent: yasio-http\r\nAccept: */*;q=0.8\r\n"
         "Content-Type: application/x-www-form-urlencoded;charset=UTF-8\r\nContent-Length: 0\r\n\r\n"},
        {T::PUT,
         "http://h.example/p",
         {"content-type: text/plain", "X-A: 1"},
         "hello",
         "PUT /p HTTP/1.1\r\nHost: h.example\r\ncontent-type: text/plain\r\nX-A: 1\r\nUser-Agent: "
         "yasio-http\r\nAccept: */*;q=0.8\r\nContent-Length: 5\r\n\r\nhello"},
        {T::PATCH,
         "https://h.example/",
         {"user-agent: me", "ACCEPT: text/html"},
         "x",
         "PATCH / HTTP/1.1\r\nHost: h.example\r\nuser-agent: me\r\nACCEPT: text/html\r\nContent-Type: "
         "application/x-www-form-urlencoded;charset=UTF-8\r\nContent-Length: 1\r\n\r\nx"},
        // A leading space matches no prefix; a Host line is sent in addition to the own one.
        {T::DELETE,
         "http://h.example/d",
         {" User-Agent: spaced", "Host: other"},
         "",
         "DELETE /d HTTP/1.1\r\nHost: h.example\r\n User-Agent: spaced\r\nHost: other\r\nUser-Agent: "
         "yasio-http\r\nAccept: */*;q=0.8\r\n\r\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.expected);
        Exchange exchange(c.url, c.type, c.headers, c.body);
        // Without a jar no Cookie line is written.
        EXPECT_EQ(exchange.response->requestText(nullptr), c.expected);
    }
}

TEST(HttpResponseTest, RequestTextCarriesTheJarsCookies)
{
    CookieJar jar;
    const std::string header = "sid=abc";
    Exchange exchange("http://h.example/x");
    // The header names no domain, so the cookie belongs to the host of the uri given here. It is
    // the same uri the request text is built for, which is why the jar returns it.
    jar.updateFromHeader(header.data(), header.size(), exchange.response->uri);
    EXPECT_EQ(exchange.response->requestText(&jar),
              "GET /x HTTP/1.1\r\nHost: h.example\r\nCookie: sid=abc\r\n"
              "User-Agent: yasio-http\r\nAccept: */*;q=0.8\r\n\r\n");
}

TEST(HttpResponseTest, ParsesResponsesFedInPieces)
{
    struct Case
    {
        std::string name;
        std::string bytes;
        bool closeAfter;
        int status;
        std::string body;
    };
    // In the chunked case the sizes 3 and 2 bring "abc" and "de", and the chunk of size 0 ends the
    // body without a close. With "short length" 3 of 10 bytes arrive, so the close cannot complete
    // it. The last two are refused while parsing, with no close needed.
    const std::vector<Case> cases = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, 200, "hello"},
        {"chunked",
         "HTTP/1.1 201 Created\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", false,
         201, "abcde"},
        // Ends with the connection: completes once the close is seen.
        {"close-delimited", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nall of it", true, 200, "all of it"},
        // Cut short: the length or chunks still owed keep the status at -1, the bytes so far stay.
        {"short length", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true, -1, "abc"},
        {"short chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", true, -1,
         "abc"},
        {"not http", "SSH-2.0-OpenSSH\r\n\r\n", false, -1, ""},
        {"bad chunk size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, -1, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Exchange exchange("http://h.example/");
        // One byte at a time: no field may depend on arriving in one piece.
        for (char byte : c.bytes)
            exchange.feed(std::string(1, byte));
        if (c.closeAfter)
        {
            // Shows that the close is what ends these cases; the bytes alone leave the response
            // waiting for more.
            EXPECT_FALSE(exchange.response->finished);
            exchange.response->finishOnClose();
        }
        // True for the failed cases as well: a response can be finished without being valid, so
        // success has to be read from the status.
        EXPECT_TRUE(exchange.response->finished);
        EXPECT_EQ(exchange.response->statusCode, c.status);
        EXPECT_EQ(exchange.body(), c.body);
    }
}

// Header names and values share one 64 KiB budget: exactly that much parses, one byte more
// ends the parse with one line, as a malformed answer does.
TEST(HttpResponseTest, HeaderBytesPastTheirCapEndTheParse)
{
    const size_t cap = HttpResponse::kMaxHeaderBytes;
    struct Case
    {
        std::string name;
        std::string head;
        bool parses;
    };
    // "X-Long" and "Content-Length" with its "0" take 21 bytes of the budget.
    const std::vector<Case> cases = {
        {"at the cap", "X-Long: " + std::string(cap - 21, 'v') + "\r\n", true},
        {"one past", "X-Long: " + std::string(cap - 20, 'v') + "\r\n", false},
        {"many lines",
         [cap]
         {
             // Each line counts its name and its one-byte value.
             std::string lines;
             // Runs until the counted bytes are past the cap, so the limit is broken before the
             // Content-Length line is reached. "X-0" with its value counts 4 bytes, "X-10" counts
             // 5; the colon, the space and the line end count nothing.
             for (size_t i = 0, counted = 0; counted <= cap; ++i)
             {
                 const std::string name = "X-" + std::to_string(i);
                 lines += name + ": v\r\n";
                 counted += name.size() + 1;
             }
             return lines;
         }(),
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        vorn::test::LogCapture log;
        // The URL has a query on purpose: the log line expected below ends at the path, so a token
        // in the query does not get into the log.
        Exchange exchange("http://h.example/p?token=t");
        exchange.feed("HTTP/1.1 200 OK\r\n" + c.head + "Content-Length: 0\r\n\r\n");
        EXPECT_TRUE(exchange.response->finished);
        EXPECT_EQ(exchange.response->statusCode, c.parses ? 200 : -1);
        // Exactly one line on failure, even though more input follows the byte that broke the
        // limit.
        EXPECT_EQ(
            log.count("HttpClient: the response from \"http://h.example/p\" has more than 65536 bytes of "
                      "headers"),
            c.parses ? 0u : 1u)
            << log.text();
    }
}

TEST(HttpResponseTest, KeepsRepeatedHeadersLowerCasedInArrivalOrder)
{
    Exchange exchange("http://h.example/");
    exchange.feed("HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nX-Other: y\r\nset-cookie: b=2\r\nSET-COOKIE: c=3\r\n"
                  "Content-Length: 0\r\n\r\n");
    ASSERT_TRUE(exchange.response->finished);
    // Equal keys keep the order in which they were inserted, so the values can be compared as a
    // list.
    auto [first, last] = exchange.response->headers.equal_range("set-cookie");
    std::vector<std::string> values;
    for (auto it = first; it != last; ++it)
        values.push_back(it->second);
    EXPECT_EQ(values, (std::vector<std::string>{"a=1", "b=2", "c=3"}));
    EXPECT_EQ(exchange.response->headers.count("x-other"), 1u);
    // These two collect the header that is being parsed. They must be empty at the end, or the
    // last header's text would still be lying in them.
    EXPECT_TRUE(exchange.response->headerName.empty());
    EXPECT_TRUE(exchange.response->headerValue.empty());
    // Bytes after the end are not parsed.
    exchange.feed("HTTP/1.1 500 Oops\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(exchange.response->statusCode, 200);
}

// What Python's BaseHTTPRequestHandler sends when it sets no Content-Length: the body ends with
// the connection. It must arrive as a complete 200.
TEST(HttpResponseTest, PythonResponseWithoutLengthCompletesOnClose)
{
    // Server and client live in one Python process. The socket listens before the thread starts,
    // so the connection cannot come too early, and handle_request serves a single request, so join
    // returns. The bytes are printed as hex, which keeps line ends and the like unchanged on their
    // way through the captured output.
    const std::string script = "import http.server, io, socket, threading, sys\n"
                               "class H(http.server.BaseHTTPRequestHandler):\n"
                               "    protocol_version = 'HTTP/1.1'\n"
                               "    def do_GET(self):\n"
                               "        self.send_response(200); self.send_header('Connection', 'close');\n"
                               "        self.end_headers(); self.wfile.write(b'streamed body')\n"
                               "    def log_message(self, *a): pass\n"
                               "s = http.server.HTTPServer(('127.0.0.1', 0), H)\n"
                               "t = threading.Thread(target=s.handle_request); t.start()\n"
                               "c = socket.create_connection(s.server_address)\n"
                               "c.sendall(b'GET / HTTP/1.1\\r\\nHost: x\\r\\n\\r\\n')\n"
                               "data = b''\n"
                               "while True:\n"
                               "    b = c.recv(4096)\n"
                               "    if not b: break\n"
                               "    data += b\n"
                               "t.join(); sys.stdout.write(data.hex())\n";
    const vorn::test::CommandResult result =
        vorn::test::runCommand("python3 -c " + vorn::test::shellQuote(script));
    ASSERT_EQ(result.status, 0) << result.output;
    std::string bytes;
    // Two digits give one byte: "48" becomes 0x48, the letter H. The condition i + 1 < size
    // ignores a single character left over at the end.
    for (size_t i = 0; i + 1 < result.output.size(); i += 2)
        bytes.push_back(static_cast<char>(std::stoi(result.output.substr(i, 2), nullptr, 16)));
    // Guards the premise of the test: with a length in the head the response would finish without
    // the close.
    ASSERT_EQ(bytes.find("Content-Length"), std::string::npos) << bytes;
    Exchange exchange("http://127.0.0.1/");
    exchange.feed(bytes);
    // All bytes are in, but without a length or chunks nothing marks the end of the body yet.
    EXPECT_FALSE(exchange.response->finished);
    exchange.response->finishOnClose();
    EXPECT_TRUE(exchange.response->finished);
    EXPECT_EQ(exchange.response->statusCode, 200);
    EXPECT_EQ(exchange.body(), "streamed body");
}

TEST(HttpResponseTest, PrepareResetsForEachUrlAndCountsRedirects)
{
    Exchange exchange("http://h.example/first");
    exchange.feed("HTTP/1.1 301 Moved\r\nLocation: /second\r\nContent-Length: 3\r\n\r\nabc");
    ASSERT_TRUE(exchange.response->finished);
    const std::string next = "http://h.example/second";
    // The true marks a redirect: it raises the count and clears status, headers and body of the
    // 301, so that the next answer is parsed from a fresh start.
    ASSERT_TRUE(exchange.response->prepare(next.data(), next.size(), true));
    EXPECT_EQ(exchange.response->redirectCount, 1);
    EXPECT_FALSE(exchange.response->finished);
    EXPECT_EQ(exchange.response->statusCode, -1);
    EXPECT_TRUE(exchange.response->body.empty());
    EXPECT_TRUE(exchange.response->headers.empty());
    EXPECT_EQ(exchange.response->uri.path, "/second");
    exchange.feed("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
    EXPECT_EQ(exchange.response->statusCode, 200);
    EXPECT_EQ(exchange.body(), "ok");
    // Without the redirect flag a valid uri stays; a bad URL fails and changes nothing.
    EXPECT_TRUE(exchange.response->prepare("http://x/", 9, false));
    EXPECT_EQ(exchange.response->uri.path, "/second");
    EXPECT_FALSE(exchange.response->prepare("1bad://", 7, true));
    // The count went to 1 with "/second" and goes to 2 here, although this URL was refused; the
    // body of the last good answer is still in place.
    EXPECT_EQ(exchange.response->redirectCount, 2);
    EXPECT_EQ(exchange.body(), "ok");
}

TEST(HttpResponseTest, ReferenceCountsKeepTheRequestAlive)
{
    auto* request = new HttpRequest();
    auto* response = new HttpResponse(request);
    // One reference is the test's own from new, the other was taken by the response's constructor.
    EXPECT_EQ(request->getReferenceCount(), 2);
    request->release();
    // The request outlives its creator's release because the response still holds it.
    EXPECT_EQ(request->getReferenceCount(), 1);
    response->retain();
    response->release();
    // The retain and release above cancel out and leave the one reference from new.
    EXPECT_EQ(response->getReferenceCount(), 1);
    response->release(); // deletes both; the sanitizer presets catch a leak or a double free
}
