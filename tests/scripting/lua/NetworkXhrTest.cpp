#include "engine/base/Director.h"
#include "engine/services/HttpClient.h"
#include "scripting/lua/LuaMinXmlHttpRequest.h"
#include "scripting/lua/ScriptHandlerMgr.h"
#include "tests/engine/services/NginxServer.h"
#include "tests/engine/services/ServerProcess.h"
#include "tests/scripting/lua/NetworkTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Python's http.server on loopback. Every request is recorded, before it is answered, as one
// line of "<dir>requests.log": method|path|header lines joined by tabs|body in hex.
std::string xhrServerCommand(const std::string& dir)
{
    const std::string script = R"PY(
import http.server, sys, time, signal
signal.alarm(120)
D = sys.argv[1]
seen = set()
class H(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *a): pass
    def answer(self, code, body, headers=()):
        self.send_response(code)
        for k, v in headers: self.send_header(k, v)
        self.send_header('Content-Length', str(len(body)))
        self.end_headers(); self.wfile.write(body)
    def handle_any(self):
        n = int(self.headers.get('Content-Length', '0'))
        body = self.rfile.read(n) if n else b''
        lines = '\t'.join('%s: %s' % (k, v) for k, v in self.headers.items())
        with open(D + 'requests.log', 'a') as f:
            f.write('%s|%s|%s|%s\n' % (self.command, self.path, lines, body.hex()))
        p = self.path.split('?')[0]
        if p == '/ok': self.answer(200, b'a\x00b\x00c', [('X-Rep', 'one'), ('X-Rep', 'two')])
        elif p == '/created': self.answer(201, b'made')
        elif p == '/missing': self.answer(404, b'no')
        elif p.endswith('.json'): self.answer(200, b'{"k": 1}')
        elif p == '/once':
            if p in seen: self.close_connection = True; return
            seen.add(p); self.answer(200, b'first')
        elif p == '/hold': time.sleep(0.3); self.answer(200, self.path.encode())
        else: self.answer(200, b'echo')
    do_GET = do_POST = do_PUT = do_PATCH = do_DELETE = handle_any
srv = http.server.ThreadingHTTPServer(('127.0.0.1', 0), H)
print(srv.server_address[1], flush=True)
srv.serve_forever()
)PY";
    return "python3 -c " + vorn::test::shellQuote(script) + " " + vorn::test::shellQuote(dir);
}

struct SeenRequest
{
    std::string method;
    std::string path;
    std::vector<std::string> headers;
    std::string bodyHex;
};

class XhrTest : public vorn::test::NetworkLuaFixture
{
protected:
    void SetUp() override
    {
        NetworkLuaFixture::SetUp();
        server = std::make_unique<vorn::test::ServerProcess>(xhrServerCommand(dir.path()));
        ASSERT_NE(server->port, 0);
        base = "http://127.0.0.1:" + std::to_string(server->port);
        ASSERT_EQ(run("base = '" + base +
                      "' calls = {} "
                      "function request(method, path, body, headers, responseType)\n"
                      "  local x = ax.XMLHttpRequest:new()\n"
                      "  if responseType then x.responseType = responseType end\n"
                      "  x:open(method, base .. path)\n"
                      "  for _, h in ipairs(headers or {}) do x:setRequestHeader(h[1], h[2]) end\n"
                      "  x:registerScriptHandler(function(arg) calls[#calls + 1] = {x = x, arg = arg,\n"
                      "    state = x.readyState, status = x.status, text = x.responseText} end)\n"
                      "  if body then x:send(body) else x:send() end\n"
                      "  return x\n"
                      "end"),
                  "");
    }

    std::vector<SeenRequest> seen() const
    {
        std::vector<SeenRequest> all;
        std::ifstream in(dir.file("requests.log"));
        std::string line;
        while (std::getline(in, line))
        {
            SeenRequest r;
            std::vector<std::string> parts;
            std::stringstream fields(line);
            std::string part;
            while (std::getline(fields, part, '|'))
                parts.push_back(part);
            parts.resize(4);
            r.method = parts[0];
            r.path = parts[1];
            std::stringstream lines(parts[2]);
            while (std::getline(lines, part, '\t'))
                r.headers.push_back(part);
            r.bodyHex = parts[3];
            all.push_back(r);
        }
        return all;
    }
    SeenRequest seenAt(const std::string& path) const
    {
        for (const SeenRequest& r : seen())
        {
            if (r.path == path)
                return r;
        }
        return {"none", path, {}, ""};
    }

    vorn::test::TempDir dir;
    std::unique_ptr<vorn::test::ServerProcess> server;
    std::string base;
};

std::string hexOf(const std::string& text)
{
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text)
    {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

bool hasHeader(const SeenRequest& r, const std::string& line)
{
    return std::find(r.headers.begin(), r.headers.end(), line) != r.headers.end();
}

} // namespace

// What the server saw of each request: the method by exact case, the body rules, and the
// header lines as the script set them.
TEST_F(XhrTest, RequestsAsTheServerSawThem)
{
    struct Case
    {
        const char* method;
        const char* path;
        const char* body; // null: send() without argument
        const char* seenMethod;
        std::string seenBody;
    };
    const Case cases[] = {
        {"POST", "/echo?1", "hello", "POST", "hello"},
        {"post", "/echo?2", "lower", "POST", "lower"},
        {"PUT", "/echo?3", "put body", "PUT", "put body"},
        {"Post", "/echo?4", "mixed", "GET", ""},
        {"GET", "/echo?5", "ignored", "GET", ""},
        {"DELETE", "/echo?6", "gone", "DELETE", ""},
        {"PATCH", "/echo?7", "patched", "PATCH", ""},
        {"POST", "/echo?8", "", "POST", ""},
        {"POST", "/echo?9", nullptr, "POST", ""},
        {"POST", "/echo?10", "a\\0b", "POST", std::string("a\0b", 3)},
    };
    for (const Case& c : cases)
    {
        const std::string body = c.body != nullptr ? "'" + std::string(c.body) + "'" : "nil";
        ASSERT_EQ(run("request('" + std::string(c.method) + "', '" + c.path + "', " + body + ")"), "")
            << c.path;
    }
    ASSERT_TRUE(pump("#calls == " + std::to_string(std::size(cases))));
    for (const Case& c : cases)
    {
        const SeenRequest r = seenAt(c.path);
        EXPECT_EQ(r.method, c.seenMethod) << c.path;
        EXPECT_EQ(r.bodyHex, hexOf(c.seenBody)) << c.path;
    }

    // Merged values without a space; names differing in case are two headers.
    ASSERT_EQ(run("request('GET', '/echo?h', nil, {{'X-One', '1'}, {'X-One', '2'}, {'x-one', '3'}})"), "");
    ASSERT_TRUE(pump("#calls == " + std::to_string(std::size(cases) + 1)));
    const SeenRequest h = seenAt("/echo?h");
    EXPECT_TRUE(hasHeader(h, "X-One: 1,2"));
    EXPECT_TRUE(hasHeader(h, "x-one: 3"));

    // A second send keeps the earlier body when no new one qualifies, and an empty header map
    // leaves the request's lines as they were.
    ASSERT_EQ(run("local x = request('POST', '/echo?k1', 'kept', {{'X-Keep', 'yes'}})\n"
                  "x:open('POST', base .. '/echo?k2') x:send()"),
              "");
    ASSERT_TRUE(pump("#calls == " + std::to_string(std::size(cases) + 3)));
    EXPECT_EQ(seenAt("/echo?k2").bodyHex, hexOf("kept"));
    EXPECT_TRUE(hasHeader(seenAt("/echo?k2"), "X-Keep: yes"));
}

// The outcome as scripts read it, for each kind of answer.
TEST_F(XhrTest, ResponsesAsScriptsReadThem)
{
    ASSERT_EQ(run("ok = request('GET', '/ok')"), "");
    ASSERT_TRUE(pump("#calls == 1"));
    EXPECT_EQ(eval("local c = calls[1] return c.arg, c.state, c.status, #c.text, c.text == 'a\\0b\\0c'"),
              "\"\"|4|200|5|true");
    EXPECT_EQ(eval("return ok.statusText, ok:getResponseHeader('x-rep'), ok:getResponseHeader('X-Rep'), "
                   "ok:getResponseHeader('nothing')"),
              "\"\"|\"one\"|nil|nil");
    EXPECT_EQ(eval("return ok.response == 'a\\0b\\0c'"), "true");
    EXPECT_EQ(eval("ok.responseType = 1 return table.concat(ok.response, ',')"), "\"97,0,98,0,99\"");
    // Names in byte-wise order, one line each.
    const std::string all = eval("return ok:getAllResponseHeaders()");
    std::vector<std::string> names;
    std::stringstream lines(all.substr(1, all.size() - 2));
    std::string line;
    while (std::getline(lines, line))
        names.push_back(line.substr(0, line.find(':')));
    EXPECT_EQ(names, (std::vector<std::string>{"content-length", "date", "server", "x-rep"}));
    EXPECT_NE(all.find("x-rep: one\n"), std::string::npos);

    // 201 and 404 call the handler and change nothing; a refused port is code 0.
    ASSERT_EQ(run("created = request('GET', '/created') missing = request('GET', '/missing')\n"
                  "refused = ax.XMLHttpRequest:new() refused.responseType = 4\n"
                  "refused:open('GET', 'http://127.0.0.1:1/x.json')\n"
                  "refused:registerScriptHandler(function() calls[#calls + 1] = {} end) refused:send()"),
              "");
    ASSERT_TRUE(pump("#calls == 4"));
    EXPECT_EQ(eval("return created.readyState, created.status, created.responseText"), "1|0|\"\"");
    EXPECT_EQ(eval("return missing.readyState, missing.status, missing.responseText"), "1|0|\"\"");
    EXPECT_EQ(eval("return refused.readyState, refused.status, refused.statusText, refused.response"),
              "1|0|\"\"|nil");

    // The ".json" rule and the JSON type: nothing before the response, the text after.
    ASSERT_EQ(run("json = request('GET', '/data.json') before = json.response\n"
                  "short = ax.XMLHttpRequest:new() short:open('GET', '.json')\n"
                  "one = ax.XMLHttpRequest:new() one:open('GET', 'a.json')"),
              "");
    ASSERT_TRUE(pump("#calls == 5"));
    EXPECT_EQ(eval("return json.responseType, before, json.response, short.responseType, one.responseType"),
              "4.0|nil|\"{\"k\": 1}\"|0.0|4.0");

    // A second send answered by a close: the last success stays, the typed views give nothing.
    ASSERT_EQ(run("once = request('GET', '/once')"), "");
    ASSERT_TRUE(pump("#calls == 6"));
    ASSERT_EQ(run("once:send()"), "");
    ASSERT_TRUE(pump("#calls == 7"));
    EXPECT_EQ(
        eval("once.responseType = 4 return once.readyState, once.status, once.responseText, once.response"),
        "4|0|\"first\"|nil");
    EXPECT_EQ(eval("once.responseType = 1 return once.response"), "nil");
    EXPECT_EQ(eval("once.responseType = 0 return once.response"), "\"first\"");
}

// abort: the handler is not called, and the object still goes once its response is in.
TEST_F(XhrTest, AbortIgnoresTheResponse)
{
    // The handler holds no reference to the object, so the script's drop is the last one.
    ASSERT_EQ(run("aborted = ax.XMLHttpRequest:new() aborted:open('GET', base .. '/hold?a')\n"
                  "aborted:registerScriptHandler(function() calls[#calls + 1] = {} end)\n"
                  "aborted:send() aborted:abort() abortedState = aborted.readyState aborted:abort(1)"),
              "");
    void* address = object("return aborted");
    ASSERT_NE(address, nullptr);
    EXPECT_EQ(eval("return abortedState"), "0");
    ASSERT_EQ(run("aborted = nil collectgarbage() collectgarbage()"), "");
    // The hold of send keeps it until the response; its destructor then drops its handler.
    ASSERT_TRUE(vorn::test::pumpUntil(
        *scheduler,
        [&]
        {
            return ax::ScriptHandlerMgr::getInstance()->getObjectHandler(
                       address, ax::ScriptHandlerMgr::HandlerType::HTTP_REQUEST_STATE_CHANGE) == 0;
        }));
    EXPECT_EQ(eval("return #calls"), "0");
    EXPECT_EQ(seenAt("/hold?a").method, "GET");
}

// An unusable URL is answered inside the client's send: the handler still runs on a later
// frame, never inside send, and the object outlives the answer even when the script drops it.
TEST_F(XhrTest, AnswerDeliveredInsideSendWaitsForTheNextFrame)
{
    ASSERT_EQ(run("local x = ax.XMLHttpRequest:new() x:open('GET', '')\n"
                  "x:registerScriptHandler(function(arg) calls[#calls + 1] = arg end)\n"
                  "x:send() inside = #calls x = nil collectgarbage() collectgarbage()"),
              "");
    EXPECT_EQ(eval("return inside"), "0");
    ASSERT_TRUE(pump("#calls == 1"));
    EXPECT_EQ(eval("return calls[1]"), "\"\"");
}

// open and send while an earlier exchange still reads the request: each exchange keeps the
// request it was given.
TEST_F(XhrTest, ReopenWhileInFlightLeavesTheEarlierRequestAlone)
{
    ASSERT_EQ(run("x = ax.XMLHttpRequest:new()\n"
                  "x:registerScriptHandler(function() calls[#calls + 1] = {} end)\n"
                  "x:open('POST', base .. '/hold?first') x:setRequestHeader('X-N', '1') x:send('one')\n"
                  "x:open('PUT', base .. '/hold?second') x:setRequestHeader('X-N', '2') x:send('two')"),
              "");
    ASSERT_TRUE(pump("#calls == 2"));
    const SeenRequest first = seenAt("/hold?first");
    const SeenRequest second = seenAt("/hold?second");
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.bodyHex, hexOf("one"));
    EXPECT_TRUE(hasHeader(first, "X-N: 1"));
    EXPECT_EQ(second.method, "PUT");
    EXPECT_EQ(second.bodyHex, hexOf("two"));
    EXPECT_TRUE(hasHeader(second, "X-N: 1,2"));
}

// A destroyed object takes its handler with it: a later object at that address finds none.
TEST_F(XhrTest, DestroyedObjectLeavesNoHandler)
{
    ASSERT_EQ(run("gone = ax.XMLHttpRequest:new() gone:registerScriptHandler(function() end)"), "");
    void* address = object("return gone");
    ASSERT_NE(address, nullptr);
    EXPECT_NE(ax::ScriptHandlerMgr::getInstance()->getObjectHandler(
                  address, ax::ScriptHandlerMgr::HandlerType::HTTP_REQUEST_STATE_CHANGE),
              0);
    ASSERT_EQ(run("gone = nil collectgarbage() collectgarbage()"), "");
    EXPECT_EQ(ax::ScriptHandlerMgr::getInstance()->getObjectHandler(
                  address, ax::ScriptHandlerMgr::HandlerType::HTTP_REQUEST_STATE_CHANGE),
              0);
}

// Counts and receivers: the class's own texts, and the cobj text for a wrong receiver.
TEST_F(XhrTest, BadArguments)
{
    struct Case
    {
        const char* code;
        const char* error;
    };
    const Case cases[] = {
        {"ax.XMLHttpRequest.new()", "XMLHttpRequest has wrong number of arguments: -1, was expecting 0 \n"},
        {"ax.XMLHttpRequest:new(1)", "XMLHttpRequest has wrong number of arguments: 1, was expecting 0 \n"},
        {"x:open('GET')",
         "'open' function of XMLHttpRequest wrong number of arguments: 1, was expecting 2\n"},
        {"x:setRequestHeader('a')",
         "'setRequestHeader' function of XMLHttpRequest wrong number of arguments: 1, was expecting 2\n"},
        {"x:getAllResponseHeaders(1)", "'getAllResponseHeaders' function of XMLHttpRequest wrong number of "
                                       "arguments: 1, was expecting 0\n"},
        {"x:getResponseHeader()",
         "'getResponseHeader' function of XMLHttpRequest wrong number of arguments: 0, was expecting 1\n"},
        {"x:registerScriptHandler()", "'registerScriptHandler' function of XMLHttpRequest wrong number of "
                                      "arguments: 0, was expecting 1\n"},
        {"x:unregisterScriptHandler(1)", "'unregisterScriptHandler' function of XMLHttpRequest wrong number "
                                         "of arguments: 1, was expecting 0\n"},
        {"getmetatable(x)['.set'].timeout(x)",
         "'setTimeout' function of XMLHttpRequest wrong number of arguments: 0, was expecting 1\n"},
        {"x.open({}, 'GET', 'u')", "invalid 'cobj' in function 'axlua_XMLHttpRequest_open'"},
        {"x.send(5)", "invalid 'cobj' in function 'axlua_XMLHttpRequest_send'"},
    };
    ASSERT_EQ(run("x = ax.XMLHttpRequest:new()"), "");
    for (const Case& c : cases)
    {
        const std::string error = run(c.code);
        EXPECT_NE(error.find(c.error), std::string::npos) << c.code << " -> " << error;
    }
    // Values of other types read as empty text or as nothing; a non-function stores nothing.
    EXPECT_EQ(run("x:open({}, {}) x:setRequestHeader({}, {}) x:registerScriptHandler(5) "
                  "x.timeout = -3 x.withCredentials = nil x.responseType = 1.9"),
              "");
    EXPECT_EQ(eval("return x.readyState, x.timeout, x.withCredentials, x.responseType"), "1|0.0|false|1.0");
    EXPECT_EQ(eval("x.timeout = 7.8 return x.timeout, x.status, x.statusText"), "7.0|0|\"\"");
    // abort with an argument does nothing.
    EXPECT_EQ(eval("x:open('GET', 'u') x:abort(1) return x.readyState"), "1");
}

// https through nginx: the client's CA verifies it, a wrong CA fails as code 0.
TEST_F(XhrTest, TlsWithRightAndWrongCa)
{
    vorn::test::TempDir certs;
    const auto made = vorn::test::runCommand(
        "(cd " + vorn::test::shellQuote(certs.path()) +
        " && printf 'subjectAltName=IP:127.0.0.1\\n' > s.ext"
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=TestCA"
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj "
        "/CN=Other"
        " && openssl req -newkey rsa:2048 -nodes -keyout s.key -out s.csr -subj /CN=s"
        " && openssl x509 -req -in s.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile s.ext "
        "-out s.pem) 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    certs.write("file.txt", "over tls");
    vorn::test::NginxServer nginx("server {\n  listen 127.0.0.1:@PORT0@ ssl;\n  ssl_certificate " +
                                  certs.file("s.pem") + ";\n  ssl_certificate_key " + certs.file("s.key") +
                                  ";\n  root " + certs.path() + ";\n}\n");
    ASSERT_TRUE(nginx.ok()) << nginx.errorLog();
    const std::string url = "https://127.0.0.1:" + std::to_string(nginx.port()) + "/file.txt";
    ax::network::HttpClient::getInstance()->setCaFile(certs.file("ca.pem"));
    ASSERT_EQ(run("good = ax.XMLHttpRequest:new() good:open('GET', '" + url +
                  "')\n"
                  "good:registerScriptHandler(function() calls[#calls + 1] = {} end) good:send()"),
              "");
    ASSERT_TRUE(pump("#calls == 1"));
    EXPECT_EQ(eval("return good.status, good.responseText"), "200|\"over tls\"");
    ax::network::HttpClient::getInstance()->setCaFile(certs.file("other.pem"));
    ASSERT_EQ(run("bad = ax.XMLHttpRequest:new() bad:open('GET', '" + url +
                  "')\n"
                  "bad:registerScriptHandler(function() calls[#calls + 1] = {} end) bad:send()"),
              "");
    ASSERT_TRUE(pump("#calls == 2"));
    EXPECT_EQ(eval("return bad.readyState, bad.status, bad.responseText"), "1|0|\"\"");
}

namespace
{

int xhrTestOnMainThread(lua_State* L)
{
    lua_pushboolean(L, static_cast<uint32_t>(::gettid()) == ax::Director::getInstance()->getAxonThreadId());
    return 1;
}

} // namespace

// With the client delivering on its service thread, the handler still runs on the main thread.
TEST_F(XhrTest, ServiceThreadDeliveryReachesTheHandlerOnTheMainThread)
{
    lua_register(L, "onMainThread", xhrTestOnMainThread);
    ax::network::HttpClient::getInstance()->setDispatchOnWorkThread(true);
    ASSERT_EQ(run("x = ax.XMLHttpRequest:new() x:open('GET', base .. '/ok')\n"
                  "x:registerScriptHandler(function() calls[#calls + 1] = onMainThread() end) x:send()"),
              "");
    ASSERT_TRUE(pump("#calls == 1"));
    EXPECT_EQ(eval("return calls[1], x.status, #x.responseText"), "true|200|5");
}
