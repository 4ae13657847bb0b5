#include "engine/services/WebSocket.h"

#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/Scheduler.h"
#include "engine/base/Utils.h"
#include "tests/engine/services/ServerProcess.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using ax::network::WebSocket;

namespace
{

std::string nodeModules()
{
    return std::string(VORN_FIXTURES_DIR) + "/../../build/npm/node_modules";
}

// npm ws on 127.0.0.1 (over TLS with node's https server when a certificate is given). It
// echoes messages; "fragments" answers with one text in three fragments, "ping" pings with
// "pp" and reports the pong, "close" closes with 4001, "protocol" names the subprotocol.
std::string wsServerCommand(const std::string& certificate = {}, const std::string& key = {})
{
    const std::string script =
        "const { WebSocketServer } = require('ws'); const fs = require('fs');\n"
        "const [cert, key] = process.argv.slice(1);\n"
        "const server = cert ? require('https').createServer({ cert: fs.readFileSync(cert), key: "
        "fs.readFileSync(key) })\n"
        "  : require('http').createServer();\n"
        "const wss = new WebSocketServer({ server, handleProtocols: (p) => p.values().next().value });\n"
        "wss.on('connection', (ws) => {\n"
        "  ws.on('message', (data, isBinary) => {\n"
        "    const text = isBinary ? null : data.toString();\n"
        "    if (text === 'fragments') { ws.send('Hel', { fin: false }); ws.send('lo ', { fin: false });\n"
        "      ws.send('World', { fin: true }); }\n"
        "    else if (text === 'ping') ws.ping('pp');\n"
        "    else if (text === 'close') ws.close(4001, 'bye');\n"
        "    else if (text === 'protocol') ws.send('protocol [' + ws.protocol + ']');\n"
        "    else ws.send(data, { binary: isBinary });\n"
        "  });\n"
        "  ws.on('pong', (d) => ws.send('pong ' + d.toString()));\n"
        "});\n"
        "server.listen(0, '127.0.0.1', () => console.log(server.address().port));\n"
        "setTimeout(() => process.exit(0), 120000);\n";
    return "env NODE_PATH=" + vorn::test::shellQuote(nodeModules()) + " node -e " +
           vorn::test::shellQuote(script) +
           (certificate.empty()
                ? ""
                : " " + vorn::test::shellQuote(certificate) + " " + vorn::test::shellQuote(key));
}

// A Python socket server for answers that a real server would not give, chosen by the path
// of the handshake request. What the client sends after the handshake is logged to
// "<dir><path>.log" as lines of "<first header byte> <mask bit> <mask hex> <payload hex>".
std::string craftedServerCommand(const std::string& dir)
{
    const std::string script = R"PY(
import base64, hashlib, socket, struct, sys, threading, signal
signal.alarm(120)
D = sys.argv[1]
s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(32)
print(s.getsockname()[1], flush=True)

def frame(op, data, fin=True):
    n = len(data)
    h = bytes([(0x80 if fin else 0) | op])
    if n < 126: h += bytes([n])
    elif n < 65536: h += bytes([126]) + struct.pack('>H', n)
    else: h += bytes([127]) + struct.pack('>Q', n)
    return h + data

class Conn:
    def __init__(self, c): self.c = c; self.buf = b''
    def exact(self, n):
        while len(self.buf) < n:
            d = self.c.recv(65536)
            if not d: return None
            self.buf += d
        out, self.buf = self.buf[:n], self.buf[n:]
        return out
    def frame(self):
        h = self.exact(2)
        if h is None: return None
        n = h[1] & 127
        if n == 126: n = struct.unpack('>H', self.exact(2))[0]
        elif n == 127: n = struct.unpack('>Q', self.exact(8))[0]
        m = self.exact(4) if h[1] & 128 else b'\0\0\0\0'
        p = bytes(b ^ m[i % 4] for i, b in enumerate(self.exact(n)))
        return (h[0], h[1] >> 7, m, p)
    def hold(self):
        while self.c.recv(4096): pass

def log(path, frames):
    with open(D + path.strip('/') + '.log', 'w') as f:
        for h, masked, m, p in frames: f.write('%02x %d %s %s\n' % (h, masked, m.hex(), p.hex()))

def serve(c):
    k = Conn(c)
    while b'\r\n\r\n' not in k.buf:
        d = c.recv(4096)
        if not d: return
        k.buf += d
    head, k.buf = k.buf.split(b'\r\n\r\n', 1)
    lines = head.split(b'\r\n')
    path = lines[0].split(b' ')[1].decode().split('?')[0]
    key = [l.split(b': ', 1)[1] for l in lines if l.lower().startswith(b'sec-websocket-key:')][0]
    accept = base64.b64encode(hashlib.sha1(key + b'258EAFA5-E914-47DA-95CA-C5AB0DC85B11').digest())
    with open(D + path.strip('/') + '.req', 'wb') as f: f.write(head + b'\r\n\r\n')
    def ok(a=accept): return (b'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n'
                              b'Sec-WebSocket-Accept: ' + a + b'\r\n\r\n')
    if path == '/refused': c.sendall(b'HTTP/1.1 403 Forbidden\r\nContent-Length: 9\r\n\r\nforbidden'); k.hold()
    elif path == '/noaccept': c.sendall(b'HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n'); k.hold()
    elif path == '/case': c.sendall(ok(accept.swapcase())); k.hold()
    elif path == '/silent': k.hold()
    elif path == '/closeduring': c.close()
    elif path == '/first': c.sendall(ok() + frame(1, b'first') + frame(2, b'second')); k.hold()
    elif path == '/between':
        c.sendall(ok() + frame(1, b'Hel', False) + frame(9, b'x') + frame(0, b'lo'))
        f = k.frame(); log(path, [f])
        c.sendall(frame(1, b'pong payload ' + f[3])); k.hold()
    elif path in ('/closeframe', '/closeempty'):
        c.sendall(ok() + frame(8, struct.pack('>H', 4000) + b'bye' if path == '/closeframe' else b''))
        c.settimeout(5); f = k.frame(); log(path, [f] if f else []); c.close()
    elif path == '/huge': c.sendall(ok() + bytes([0x82, 0x7f, 0x80, 0, 0, 0, 0, 0, 0, 1])); k.hold()
    elif path == '/toolong': c.sendall(ok() + bytes([0x82, 0x7f, 0, 0, 0, 0, 0x80, 0, 0, 0]) + b'x' * 1000); k.hold()
    elif path == '/reserved': c.sendall(ok() + frame(3, b'odd') + frame(11, b'odd') + frame(1, b'after')); k.hold()
    elif path in ('/masked', '/longping', '/fragping'):
        bad = {'/masked': bytes([0x81, 0x85, 1, 2, 3, 4]) + bytes(b ^ (i % 4 + 1) for i, b in enumerate(b'hello')),
               '/longping': frame(9, b'p' * 126), '/fragping': frame(9, b'p', False) + frame(0, b'q')}[path]
        c.sendall(ok() + bad)
        c.settimeout(5); f = k.frame(); log(path, [f] if f else []); c.close()
    elif path == '/endless':
        chunk = b'e' * (1 << 20)
        try:
            c.sendall(ok() + frame(1, chunk, False))
            while True: c.sendall(frame(0, chunk, False))
        except OSError: pass
    elif path == '/endlessheader':
        try:
            c.sendall(b'HTTP/1.1 101 Switching Protocols\r\nX-Long: ')
            while True: c.sendall(b'h' * (1 << 20))
        except OSError: pass
    elif path == '/closemid': c.sendall(ok() + frame(1, b'complete') + frame(1, b'partial')[:4]); c.close()
    elif path == '/masks':
        c.sendall(ok()); frames = [k.frame() for _ in range(64)]
        if None in frames: return
        log(path, frames)
        c.sendall(frame(1, b'done')); k.hold()
    else: c.close()

while True:
    c, _ = s.accept()
    threading.Thread(target=serve, args=(c,), daemon=True).start()
)PY";
    return "python3 -c " + vorn::test::shellQuote(script) + " " + vorn::test::shellQuote(dir);
}

struct Entry
{
    std::string kind;
    std::string text;
    bool binary = false;
    int code = 0;
    int frame = 0;
};

class Recorder : public WebSocket::Delegate
{
public:
    explicit Recorder(const int* frame) : _frame(frame) {}
    void onOpen(WebSocket*) override { entries.push_back({"open", {}, false, 0, *_frame}); }
    void onMessage(WebSocket*, const WebSocket::Data& data) override
    {
        entries.push_back({"message", std::string(data.bytes, static_cast<size_t>(data.length)),
                           data.isBinary, 0, *_frame});
    }
    void onClose(WebSocket*) override { entries.push_back({"close", {}, false, 0, *_frame}); }
    void onError(WebSocket*, WebSocket::ErrorCode code) override
    {
        entries.push_back({"error", {}, false, static_cast<int>(code), *_frame});
    }
    size_t count(const std::string& kind) const
    {
        size_t n = 0;
        for (const Entry& e : entries)
            n += e.kind == kind ? 1 : 0;
        return n;
    }
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> out;
        for (const Entry& e : entries)
            out.push_back(e.kind == "message" ? "message " + e.text : e.kind);
        return out;
    }
    std::vector<Entry> entries;

private:
    const int* _frame;
};

class WebSocketTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        director = ax::Director::getInstance();
        director->startAnimation(0);
    }
    void TearDown() override { ax::Director::destroyInstance(); }

    // Steps frames until the condition holds or the seconds have passed.
    bool stepUntil(const std::function<bool()>& done, double seconds = 10)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            ++frame;
            director->getScheduler()->update(1.0f / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    std::unique_ptr<WebSocket> openSocket(Recorder& recorder, const std::string& url,
                                          const std::string& caFile = {}, const std::string& protocols = {},
                                          double handshakeTimeout = 30)
    {
        auto socket = std::make_unique<WebSocket>();
        socket->setHandshakeTimeout(handshakeTimeout);
        EXPECT_TRUE(socket->open(&recorder, url.data(), url.size(), caFile.data(), caFile.size(),
                                 protocols.data(), protocols.size()));
        return socket;
    }

    void sendText(WebSocket& socket, const std::string& text) { socket.sendText(text.data(), text.size()); }

    ax::Director* director = nullptr;
    int frame = 0;
};

std::string wsUrl(uint16_t port, const std::string& path, const char* scheme = "ws")
{
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(port) + path;
}

} // namespace

TEST_F(WebSocketTest, EchoFragmentsPingsAndSubprotocolWithWs)
{
    vorn::test::ServerProcess server(wsServerCommand());
    ASSERT_NE(server.port, 0);
    Recorder recorder(&frame);
    auto socket = openSocket(recorder, wsUrl(server.port, "/echo"), {}, "chat, superchat");
    EXPECT_EQ(socket->state(), WebSocket::State::CONNECTING);
    ASSERT_TRUE(stepUntil([&] { return recorder.count("open") == 1; }));
    EXPECT_EQ(socket->state(), WebSocket::State::OPEN);

    sendText(*socket, "hello");
    const std::string binary("\x00\x01\xff zero", 8);
    socket->sendBinary(binary.data(), binary.size());
    const std::string big(70000, 'b');
    sendText(*socket, big);
    // An empty message is not sent.
    socket->sendText("", 0);
    sendText(*socket, "fragments");
    sendText(*socket, "ping");
    sendText(*socket, "protocol");
    ASSERT_TRUE(stepUntil([&] { return recorder.count("message") == 6; }));
    const std::vector<Entry>& e = recorder.entries;
    EXPECT_EQ(e[1].text, "hello");
    EXPECT_FALSE(e[1].binary);
    EXPECT_EQ(e[2].text, binary);
    EXPECT_TRUE(e[2].binary);
    EXPECT_EQ(e[3].text, big);
    EXPECT_EQ(e[4].text, "Hello World");
    EXPECT_FALSE(e[4].binary);
    // The pong's report comes after the answer to the message sent behind the ping.
    EXPECT_EQ(e[5].text, "protocol [chat]");
    EXPECT_EQ(e[6].text, "pong pp");

    // A close from the server is answered, so ws ends the connection at once rather than
    // after its 30 s wait.
    const auto asked = std::chrono::steady_clock::now();
    sendText(*socket, "close");
    ASSERT_TRUE(stepUntil([&] { return recorder.count("close") == 1; }, 10));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
    EXPECT_EQ(socket->state(), WebSocket::State::CLOSED);
    EXPECT_EQ(recorder.count("error"), 0u);
}

TEST_F(WebSocketTest, TlsWithWsOverNodeHttps)
{
    vorn::test::TempDir dir;
    const auto made = vorn::test::runCommand(
        "(cd " + vorn::test::shellQuote(dir.path()) +
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj /CN=TestCA"
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout other.key -out other.pem -days 2 -subj "
        "/CN=Other"
        " && openssl req -newkey rsa:2048 -nodes -keyout s.key -out s.csr -subj /CN=s"
        " && printf 'subjectAltName=IP:127.0.0.1\\n' > s.ext"
        " && openssl x509 -req -in s.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile s.ext "
        "-out s.pem) 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    vorn::test::ServerProcess server(wsServerCommand(dir.file("s.pem"), dir.file("s.key")));
    ASSERT_NE(server.port, 0);
    Recorder recorder(&frame);
    auto socket = openSocket(recorder, wsUrl(server.port, "/", "wss"), dir.file("ca.pem"));
    ASSERT_TRUE(stepUntil([&] { return recorder.count("open") == 1; }));
    sendText(*socket, "over tls");
    ASSERT_TRUE(stepUntil([&] { return recorder.count("message") == 1; }));
    EXPECT_EQ(recorder.entries[1].text, "over tls");
    socket->requestClose();
    // The socket thread may already have finished the closing handshake.
    const WebSocket::State closing = socket->state();
    EXPECT_TRUE(closing == WebSocket::State::CLOSING || closing == WebSocket::State::CLOSED);
    ASSERT_TRUE(stepUntil([&] { return recorder.count("close") == 1; }));

    // A CA that did not sign the certificate: the connect fails.
    Recorder foreign(&frame);
    auto refused = openSocket(foreign, wsUrl(server.port, "/", "wss"), dir.file("other.pem"));
    ASSERT_TRUE(stepUntil([&] { return foreign.count("error") == 1; }));
    EXPECT_EQ(foreign.entries[0].code, static_cast<int>(WebSocket::ErrorCode::CONNECT_FAILED));
    EXPECT_EQ(foreign.count("close"), 0u);
    EXPECT_EQ(refused->state(), WebSocket::State::CLOSED);
}

// The request lines as the server receives them.
TEST_F(WebSocketTest, HandshakeRequestLines)
{
    vorn::test::TempDir dir;
    vorn::test::ServerProcess server(craftedServerCommand(dir.path()));
    ASSERT_NE(server.port, 0);
    Recorder recorder(&frame);
    auto socket = openSocket(recorder, wsUrl(server.port, "/first?q=1#frag"), {}, "chat");
    ASSERT_TRUE(stepUntil([&] { return recorder.count("message") == 2; }));
    const std::string request = vorn::test::TempDir::read(dir.file("first.req"));
    const std::vector<std::string> lines = vorn::test::splitLines(request);
    ASSERT_EQ(lines.size(), 10u) << request;
    EXPECT_EQ(lines[0], "GET /first?q=1#frag HTTP/1.1\r");
    EXPECT_EQ(lines[1], "Host: 127.0.0.1\r");
    EXPECT_EQ(lines[2], "Connection: Upgrade\r");
    EXPECT_EQ(lines[3], "Upgrade: websocket\r");
    EXPECT_EQ(lines[4], "Sec-WebSocket-Version: 13\r");
    ASSERT_EQ(lines[5].rfind("Sec-WebSocket-Key: ", 0), 0u);
    EXPECT_EQ(lines[5].size(), 19u + 24u + 1u);
    EXPECT_EQ(lines[6], "Sec-WebSocket-Protocol: chat\r");
    EXPECT_EQ(lines[7], "User-Agent: yasio-ws\r");
    EXPECT_EQ(lines[8], "Accept: */*;q=0.8\r");
    EXPECT_EQ(lines[9], "\r");
}

// Answers that end the handshake, with their codes: each reaches onError once, never onClose.
TEST_F(WebSocketTest, RejectedHandshakes)
{
    vorn::test::TempDir dir;
    vorn::test::ServerProcess server(craftedServerCommand(dir.path()));
    ASSERT_NE(server.port, 0);
    using E = WebSocket::ErrorCode;
    struct Case
    {
        std::string url;
        E code;
    };
    const std::vector<Case> cases = {
        {wsUrl(server.port, "/refused"), E::UPGRADE_REFUSED},
        {wsUrl(server.port, "/noaccept"), E::NO_ACCEPT_HEADER},
        {wsUrl(server.port, "/case"), E::ACCEPT_MISMATCH},
        {wsUrl(server.port, "/silent"), E::HANDSHAKE_TIMEOUT},
        // Closed by the server during the handshake: only the timer ends it.
        {wsUrl(server.port, "/closeduring"), E::HANDSHAKE_TIMEOUT},
        {"ws://127.0.0.1:1/", E::CONNECT_FAILED},
        {"not a url at all ://", E::CONNECT_FAILED},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        vorn::test::LogCapture log;
        Recorder recorder(&frame);
        auto socket = openSocket(recorder, c.url, {}, {}, 0.5);
        ASSERT_TRUE(stepUntil([&] { return recorder.count("error") == 1; }));
        EXPECT_EQ(recorder.entries[0].code, static_cast<int>(c.code));
        EXPECT_EQ(socket->state(), WebSocket::State::CLOSED);
        // No second error when the handshake timer would have run out, and no close.
        stepUntil([] { return false; }, 0.8);
        EXPECT_EQ(recorder.kinds(), (std::vector<std::string>{"error"}));
        const bool withBody = c.code == E::UPGRADE_REFUSED;
        EXPECT_EQ(log.contains("WebSocket: handshake fail, detail: forbidden"), withBody) << log.text();
    }
}

// What a server sends right behind its 101, in the same chunk, is read as frames; all the
// events of a frame arrive in that frame, in order.
TEST_F(WebSocketTest, FramesInTheHandshakeChunkAndOneFrameDelivery)
{
    vorn::test::TempDir dir;
    vorn::test::ServerProcess server(craftedServerCommand(dir.path()));
    ASSERT_NE(server.port, 0);
    Recorder recorder(&frame);
    auto socket = openSocket(recorder, wsUrl(server.port, "/first"));
    ASSERT_TRUE(stepUntil([&] { return recorder.count("message") == 2; }));
    ASSERT_EQ(recorder.kinds(), (std::vector<std::string>{"open", "message first", "message second"}));
    EXPECT_FALSE(recorder.entries[1].binary);
    EXPECT_TRUE(recorder.entries[2].binary);
    EXPECT_EQ(recorder.entries[0].frame, recorder.entries[2].frame);
}

// A ping between the fragments of a message is answered with its own payload and leaves the
// message whole; every frame sent is final and masked.
TEST_F(WebSocketTest, PingBetweenFragments)
{
    vorn::test::TempDir dir;
    vorn::test::ServerProcess server(craftedServerCommand(dir.path()));
    ASSERT_NE(server.port, 0);
    Recorder recorder(&frame);
    auto socket = openSocket(recorder, wsUrl(server.port, "/between"));
    ASSERT_TRUE(stepUntil([&] { return recorder.count("message") == 2; }));
    EXPECT_EQ(recorder.kinds(),
              (std::vector<std::string>{"open", "message Hello", "message pong payload x"}));
    const std::string logged = vorn::test::TempDir::read(dir.file("between.log"));
    EXPECT_EQ(logged.substr(0, 5), "8a 1 ") << logged;
    EXPECT_EQ(logged.substr(logged.size() - 3), "78\n") << logged;
}

// A close frame from the server is answered once with its status code (empty when it had
// none); onClose follows when the server ends the connection.
TEST_F(WebSocketTest, ServerCloseFrameIsAnswered)
{
    vorn::test::TempDir dir;
    vorn::test::ServerProcess server(craftedServerCommand(dir.path()));
    ASSERT_NE(server.port, 0);
    struct Case
    {
        std::string path;
        std::string payloadHex;
    };
    for (const Case& c : std::vector<Case>{{"/closeframe", "0fa0"}, {"/closeempty", ""}})
    {
        SCOPED_TRACE(c.path);
        Recorder recorder(&frame);
        auto socket = openSocket(recorder, wsUrl(server.port, c.path));
        ASSERT_TRUE(stepUntil([&] { return recorder.count("close") == 1; }));
        EXPECT_EQ(recorder.kinds(), (std::vector<std::string>{"open", "close"}));
        const std::string logged = vorn::test::TempDir::read(dir.file(c.path.substr(1) + ".log"));
        ASSERT_EQ(vorn::test::splitLines(logged).size(), 1u) << logged;
        EXPECT_EQ(logged.substr(0, 5), "88 1 ");
        EXPECT_EQ(logged.substr(logged.rfind(' ') + 1), c.payloadHex + "\n");
    }
}

// Frames the client cannot take end the connection: the delegate gets onClose, and nothing
// wraps or reads past what arrived.
TEST_F(WebSocketTest, BadFramesEndTheConnection)
{
    vorn::test::TempDir dir;
    vorn::test::ServerProcess server(craftedServerCommand(dir.path()));
    ASSERT_NE(server.port, 0);
    struct Case
    {
        std::string path;
        std::vector<std::string> kinds;
        std::string logLine;
    };
    const std::vector<Case> cases = {
        {"/huge", {"open", "close"}, "a frame length with its top bit set"},
        {"/toolong", {"open", "close"}, "a message longer than 268435456 bytes"},
        {"/closemid", {"open", "message complete", "close"}, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        vorn::test::LogCapture log;
        Recorder recorder(&frame);
        auto socket = openSocket(recorder, wsUrl(server.port, c.path));
        ASSERT_TRUE(stepUntil([&] { return recorder.count("close") == 1; }));
        EXPECT_EQ(recorder.kinds(), c.kinds);
        EXPECT_EQ(socket->state(), WebSocket::State::CLOSED);
        if (!c.logLine.empty())
        {
            EXPECT_TRUE(log.contains(c.logLine)) << log.text();
        }
    }

    // Reserved opcodes carry nothing to the delegate; the next message still arrives.
    Recorder recorder(&frame);
    auto socket = openSocket(recorder, wsUrl(server.port, "/reserved"));
    ASSERT_TRUE(stepUntil([&] { return recorder.count("message") == 1; }));
    EXPECT_EQ(recorder.kinds(), (std::vector<std::string>{"open", "message after"}));
}

// A masked frame, a control frame over 125 bytes and a fragmented one are protocol errors: the
// client sends close 1002, ends the connection and logs one line.
TEST_F(WebSocketTest, FramesNoServerMaySendFailTheConnection)
{
    vorn::test::TempDir dir;
    vorn::test::ServerProcess server(craftedServerCommand(dir.path()));
    ASSERT_NE(server.port, 0);
    struct Case
    {
        std::string path;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"/masked", "WebSocket: a masked frame from \"127.0.0.1\"; closing the connection with 1002"},
        {"/longping",
         "WebSocket: a control frame of 126 bytes, more than 125 from \"127.0.0.1\"; closing the connection "
         "with 1002"},
        {"/fragping",
         "WebSocket: a fragmented control frame from \"127.0.0.1\"; closing the connection with 1002"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        vorn::test::LogCapture log;
        Recorder recorder(&frame);
        auto socket = openSocket(recorder, wsUrl(server.port, c.path));
        ASSERT_TRUE(stepUntil([&] { return recorder.count("close") == 1; }));
        EXPECT_EQ(recorder.kinds(), (std::vector<std::string>{"open", "close"}));
        EXPECT_EQ(log.count(c.line), 1u) << log.text();
        // What the server read: one masked, final close frame carrying 1002. The client ends
        // the connection itself, so the server may still be writing its log.
        const std::string logFile = dir.file(c.path.substr(1) + ".log");
        std::string logged;
        stepUntil(
            [&]
            {
                logged = vorn::test::TempDir::read(logFile);
                return !logged.empty() && logged.back() == '\n';
            },
            5);
        ASSERT_EQ(vorn::test::splitLines(logged).size(), 1u) << logged;
        EXPECT_EQ(logged.substr(0, 5), "88 1 ") << logged;
        EXPECT_EQ(logged.substr(logged.rfind(' ') + 1), "03ea\n") << logged;
    }
}

// An endless message and an endless handshake header, under a cap on the address space that
// either would pass: the connection fails with close 1009 at 256 MiB, the handshake at 64 KiB,
// and the process lives.
TEST_F(WebSocketTest, AnEndlessMessageOrHeaderFailsAtItsCap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_WS_BOMB_CHILD=1", "WebSocketBombChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

class WebSocketBombChild : public WebSocketTest
{
};

TEST_F(WebSocketBombChild, EndlessMessageAndHeader)
{
    if (std::getenv("VORN_WS_BOMB_CHILD") == nullptr)
        GTEST_SKIP() << "runs in the child process of AnEndlessMessageOrHeaderFailsAtItsCap";
    vorn::test::TempDir dir;
    vorn::test::ServerProcess server(craftedServerCommand(dir.path()));
    ASSERT_NE(server.port, 0);
    // The 256 MiB message and its last doubling fit; a message growing on past it does not.
    ASSERT_TRUE(vorn::test::capAddressSpace(640u << 20));
    vorn::test::LogCapture log;
    Recorder recorder(&frame);
    auto socket = openSocket(recorder, wsUrl(server.port, "/endless"));
    // 256 MiB through the service's 16 KiB reads takes a while on a busy machine.
    ASSERT_TRUE(stepUntil([&] { return recorder.count("close") == 1; }, 90));
    EXPECT_EQ(recorder.kinds(), (std::vector<std::string>{"open", "close"}));
    EXPECT_EQ(log.count("WebSocket: a message longer than 268435456 bytes from \"127.0.0.1\"; closing the "
                        "connection with 1009"),
              1u)
        << log.text();

    Recorder refused(&frame);
    auto other = openSocket(refused, wsUrl(server.port, "/endlessheader"));
    ASSERT_TRUE(stepUntil([&] { return refused.count("error") == 1; }, 20));
    EXPECT_EQ(refused.entries[0].code, static_cast<int>(WebSocket::ErrorCode::UPGRADE_REFUSED));
    EXPECT_EQ(
        log.count("WebSocket: the handshake answer from \"127.0.0.1\" has more than 65536 bytes of headers"),
        1u)
        << log.text();
}

// Keys and masks come from OpenSSL's generator: all 32 bits of a mask vary, as do all the
// key's bytes (a generator cut to 31 bits leaves every fourth byte's top bit clear).
TEST_F(WebSocketTest, KeysAndMasksUseEveryBit)
{
    vorn::test::TempDir dir;
    vorn::test::ServerProcess server(craftedServerCommand(dir.path()));
    ASSERT_NE(server.port, 0);
    Recorder recorder(&frame);
    auto socket = openSocket(recorder, wsUrl(server.port, "/masks"));
    ASSERT_TRUE(stepUntil([&] { return recorder.count("open") == 1; }));
    for (int i = 0; i < 64; ++i)
        sendText(*socket, "m" + std::to_string(i));
    ASSERT_TRUE(stepUntil([&] { return recorder.count("message") == 1; }));
    int topBits = 0;
    for (const std::string& line : vorn::test::splitLines(vorn::test::TempDir::read(dir.file("masks.log"))))
    {
        EXPECT_EQ(line.substr(0, 5), "81 1 ");
        topBits |= std::stoi(line.substr(11, 2), nullptr, 16) & 0x80;
    }
    EXPECT_EQ(topBits, 0x80);

    int keyBits = 0;
    for (int i = 0; i < 16; ++i)
    {
        Recorder r(&frame);
        auto s = openSocket(r, wsUrl(server.port, "/masks"));
        ASSERT_TRUE(stepUntil([&] { return r.count("open") == 1; }));
        const std::string request = vorn::test::TempDir::read(dir.file("masks.req"));
        const size_t at = request.find("Sec-WebSocket-Key: ") + 19;
        uint8_t* key = nullptr;
        ASSERT_EQ(ax::utils::base64Decode(request.data() + at, 24, &key), 16);
        keyBits |= (key[3] | key[7] | key[11] | key[15]) & 0x80;
        free(key);
        s->closeEvents();
    }
    EXPECT_EQ(keyBits, 0x80);
}

// "director_reset" closes every live socket through close, which waits for the end of the
// connection; onClose follows in the next frame.
TEST_F(WebSocketTest, DirectorResetClosesLiveSockets)
{
    vorn::test::ServerProcess server(wsServerCommand());
    ASSERT_NE(server.port, 0);
    Recorder first(&frame);
    Recorder second(&frame);
    auto a = openSocket(first, wsUrl(server.port, "/a"));
    auto b = openSocket(second, wsUrl(server.port, "/b"));
    ASSERT_TRUE(stepUntil([&] { return first.count("open") == 1 && second.count("open") == 1; }));
    // The Director enables its dispatcher with a view; this test has none.
    director->getEventDispatcher()->setEnabled(true);
    director->getEventDispatcher()->dispatchCustomEvent(ax::Director::EVENT_RESET);
    EXPECT_EQ(a->state(), WebSocket::State::CLOSED);
    EXPECT_EQ(b->state(), WebSocket::State::CLOSED);
    ASSERT_TRUE(stepUntil([&] { return first.count("close") == 1 && second.count("close") == 1; }));
}

// closeEvents drops what is queued and everything after; a second call reports false.
TEST_F(WebSocketTest, CloseEventsDeliversNothing)
{
    vorn::test::TempDir dir;
    vorn::test::ServerProcess server(craftedServerCommand(dir.path()));
    ASSERT_NE(server.port, 0);
    Recorder recorder(&frame);
    auto socket = std::make_unique<WebSocket>();
    const std::string url = wsUrl(server.port, "/first");
    // No delegate: the events wait.
    ASSERT_TRUE(socket->open(nullptr, url.data(), url.size()));
    stepUntil([] { return false; }, 0.5);
    EXPECT_EQ(socket->state(), WebSocket::State::OPEN);
    EXPECT_TRUE(socket->closeEvents());
    EXPECT_FALSE(socket->closeEvents());
    stepUntil([] { return false; }, 0.2);
    EXPECT_TRUE(recorder.entries.empty());
}

// A close during the handshake stops the service with a warning and no event; a later open
// starts it again. A requestClose before the connect ends leaves no connection behind.
TEST_F(WebSocketTest, CloseDuringTheHandshakeAndOpenAgain)
{
    vorn::test::TempDir dir;
    vorn::test::ServerProcess server(craftedServerCommand(dir.path()));
    ASSERT_NE(server.port, 0);
    Recorder recorder(&frame);
    auto socket = openSocket(recorder, wsUrl(server.port, "/silent"), {}, {}, 0.5);
    ASSERT_TRUE(
        stepUntil([&] { return vorn::test::runCommand("test -f " + dir.file("silent.req")).status == 0; }));
    vorn::test::LogCapture log;
    socket->close();
    EXPECT_EQ(socket->state(), WebSocket::State::CLOSED);
    EXPECT_TRUE(log.contains("WebSocket::close: connection not ready!")) << log.text();
    stepUntil([] { return false; }, 0.8);
    EXPECT_TRUE(recorder.entries.empty());

    const std::string url = wsUrl(server.port, "/first");
    ASSERT_TRUE(socket->open(&recorder, url.data(), url.size()));
    ASSERT_TRUE(stepUntil([&] { return recorder.count("message") == 2; }));

    Recorder early(&frame);
    auto quick = openSocket(early, wsUrl(server.port, "/early"), {}, {}, 0.3);
    quick->requestClose();
    EXPECT_EQ(quick->state(), WebSocket::State::CLOSED);
    stepUntil([] { return false; }, 0.8);
    EXPECT_TRUE(early.entries.empty());
    // The connect that ended after the close sent no handshake.
    EXPECT_NE(vorn::test::runCommand("test -f " + dir.file("early.req")).status, 0);
}
