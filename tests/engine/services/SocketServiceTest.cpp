/*
 * Drives SocketService over real loopback connections: plain bytes, failed connects, timers and
 * TLS verification. Each test starts the service with a callback that copies events into an
 * EventLog, sets a remote, opens a channel and then waits on the log for the event kind it needs.
 * The peer is a one-shot Python script, a bound port that never listens, or nginx. The callback
 * holds a reference to the log, so the log is declared before the service and outlives it. Waits
 * on the log have a time limit, so a missing event fails the test instead of hanging it.
 */
#include "platform/socketservice/SocketService.h"

#include "tests/engine/services/NginxServer.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using ax::SocketEvent;
using ax::SocketService;

namespace
{

// A Python socket server on 127.0.0.1 with a port chosen by the system; the script prints the
// port first, then serves one connection. It ends by itself within 20 s.
class PythonSocketServer
{
public:
    // Returns once the port line has been read. The script calls listen before it prints, so a
    // client may connect at once, even before the script reaches accept. If the script prints
    // nothing, port stays 0, which tests must check first.
    explicit PythonSocketServer(const std::string& serve)
    {
        // SIGALRM's default action kills the interpreter, which bounds a script stuck in accept or
        // recv. The flush is needed because Python buffers output that goes to a pipe, and the
        // constructor would wait for the port.
        const std::string script = "import socket, sys, time, signal\n"
                                   "signal.alarm(20)\n"
                                   "s = socket.socket(); s.bind(('127.0.0.1', 0)); s.listen(4)\n"
                                   "print(s.getsockname()[1], flush=True)\n" +
                                   serve;
        std::string quoted = "'";
        // Nothing can be escaped inside shell single quotes, so each quote in the script closes
        // the string, adds an escaped quote and opens it again: b'' becomes b'\'''\''.
        for (char c : script)
            quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
        quoted += "'";
        _pipe = popen(("python3 -c " + quoted).c_str(), "r");
        char line[64] = {};
        // stoi stops at the newline, so a line "40123\n" gives 40123.
        if (_pipe != nullptr && std::fgets(line, sizeof(line), _pipe) != nullptr)
            port = static_cast<uint16_t>(std::stoi(line));
    }
    ~PythonSocketServer()
    {
        // pclose waits for the script to exit, so a script still blocked on its connection delays
        // this until it ends or its alarm fires.
        if (_pipe != nullptr)
            pclose(_pipe);
    }
    uint16_t port = 0;

private:
    FILE* _pipe = nullptr;
};

// A port of 127.0.0.1 that refuses connections: bound, so that no other process takes it
// while the test runs, and never listening.
class RefusingPort
{
public:
    RefusingPort()
    {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        // The port in address stays 0 from the initialiser, so bind lets the system choose one and
        // getsockname reads it back. If a call fails, port stays 0.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        if (_fd >= 0 && ::bind(_fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::getsockname(_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
    }
    ~RefusingPort()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    // A copy would close the same descriptor a second time.
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;

    uint16_t port = 0;

private:
    int _fd = -1;
};

// Carries events from the service's callback to the waiting test. The mutex guards the vector, and
// each added event wakes the waiters to test their condition again.
class EventLog
{
public:
    void add(SocketEvent& event)
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Stores a copy, so the log does not depend on the event object after the callback
        // returns.
        _events.push_back(event);
        _changed.notify_all();
    }
    bool waitFor(const std::function<bool(const std::vector<SocketEvent>&)>& done, int seconds = 10)
    {
        std::unique_lock<std::mutex> lock(_mutex);
        // The condition is tested before the first sleep, so an event that came earlier is not
        // missed. It runs with the mutex held and must not call this log's own methods. On
        // time-out the result is the condition's last value.
        return _changed.wait_for(lock, std::chrono::seconds(seconds), [&] { return done(_events); });
    }
    // Returns a copy, so the caller can go through it without the lock while more events arrive.
    std::vector<SocketEvent> events()
    {
        std::lock_guard<std::mutex> lock(_mutex);
        return _events;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<SocketEvent> _events;
};

bool hasKind(const std::vector<SocketEvent>& events, SocketEvent::Kind kind)
{
    for (const SocketEvent& e : events)
    {
        if (e.kind == kind)
            return true;
    }
    return false;
}

// The pointer leads into the given vector: with a temporary such as log.events() it is valid only
// until the end of that full expression. It is null when the kind is absent, so callers wait for
// that kind first.
const SocketEvent* firstOf(const std::vector<SocketEvent>& events, SocketEvent::Kind kind)
{
    for (const SocketEvent& e : events)
    {
        if (e.kind == kind)
            return &e;
    }
    return nullptr;
}

// Joins the payloads because TCP keeps byte order but not message borders: "one " and "two " may
// come as one packet or several, and the joined text is the same.
std::string packets(const std::vector<SocketEvent>& events)
{
    std::string text;
    for (const SocketEvent& e : events)
    {
        if (e.kind == SocketEvent::Kind::Packet)
            text.append(e.data.begin(), e.data.end());
    }
    return text;
}

} // namespace

TEST(SocketServiceTest, ExchangesBytesAndReportsTheClose)
{
    // Reads until END, however the two writes are split on the way, then sends three pieces, the
    // last being what it received. The pauses make separate arrivals likely, but the test does not
    // depend on them.
    PythonSocketServer server("c, _ = s.accept()\n"
                              "data = b''\n"
                              "while not data.endswith(b'END'): data += c.recv(100)\n"
                              "for piece in (b'one ', b'two ', data):\n"
                              "    c.sendall(piece); time.sleep(0.05)\n"
                              "c.close()\n");
    ASSERT_NE(server.port, 0);
    EventLog log;
    SocketService service(3);
    ASSERT_TRUE(service.start([&log](SocketEvent& e) { log.add(e); }));
    // Only the address matters: userData must hand back the same pointer.
    int marker = 7;
    service.setUserData(2, &marker);
    service.setRemote(2, "127.0.0.1", server.port);
    service.open(2);
    ASSERT_TRUE(log.waitFor([](auto& ev) { return hasKind(ev, SocketEvent::Kind::Connected); }));
    EXPECT_EQ(firstOf(log.events(), SocketEvent::Kind::Connected)->status, ax::kSocketOk);
    EXPECT_TRUE(service.isConnected(2));
    EXPECT_EQ(service.userData(2), &marker);
    service.write(2, std::vector<char>{'h', 'i', ' '});
    service.write(2, std::vector<char>{'E', 'N', 'D'});
    // Closed serves as the end mark: the log is read after it, when the whole reply is expected to
    // be there.
    ASSERT_TRUE(log.waitFor([](auto& ev) { return hasKind(ev, SocketEvent::Kind::Closed); }));
    const std::vector<SocketEvent> events = log.events();
    EXPECT_EQ(packets(events), "one two hi END");
    EXPECT_EQ(firstOf(events, SocketEvent::Kind::Closed)->status, ax::kSocketEndOfStream);
    EXPECT_EQ(firstOf(events, SocketEvent::Kind::Closed)->channel, 2);
    EXPECT_FALSE(service.isConnected(2));
    // Counting after stop also catches a second Closed that stop itself might report for a channel
    // already closed.
    service.stop();
    size_t closes = 0;
    for (const SocketEvent& e : log.events())
        closes += e.kind == SocketEvent::Kind::Closed ? 1 : 0;
    EXPECT_EQ(closes, 1u);
}

TEST(SocketServiceTest, ConnectFailuresCarryTheirStatus)
{
    RefusingPort closedPort;
    ASSERT_NE(closedPort.port, 0);
    // The silent resolver answers only once the test has seen the timeout; a detached
    // resolver thread may outlive the test, so the gate is shared.
    auto release = std::make_shared<std::promise<void>>();
    // std::function needs a lambda that can be copied, and a shared_future can be. Each copy keeps
    // the shared state alive for a resolver thread that is still waiting.
    std::shared_future<void> released = release->get_future().share();
    struct Case
    {
        std::string name;
        ax::SocketResolver resolver;
        // A failing resolver answers at once, however late its thread runs: its timeout
        // must not end the wait first. The silent one's timeout is what is tested.
        int resolveTimeoutMs;
        int expected;
    };
    // Both resolver cases use an IP literal as host, so they also rely on the resolver being asked
    // for literals.
    const std::vector<Case> cases = {
        {"refused", nullptr, 300, ax::kSocketRefused},
        {"resolver fails", [](const std::string&, std::vector<std::string>&) { return false; }, 60000,
         ax::kSocketResolveFailed},
        {"resolver silent",
         [released](const std::string&, std::vector<std::string>&)
         {
             released.wait();
             return false;
         },
         300, ax::kSocketResolveTimedOut},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EventLog log;
        SocketService service(1);
        // The "refused" case has no resolver and keeps the service's own, so it gets as far as the
        // connect itself.
        if (c.resolver)
            service.setResolver(c.resolver);
        service.setResolveTimeout(c.resolveTimeoutMs);
        ASSERT_TRUE(service.start([&log](SocketEvent& e) { log.add(e); }));
        service.setRemote(0, "127.0.0.1", closedPort.port);
        service.open(0);
        ASSERT_TRUE(log.waitFor([](auto& ev) { return hasKind(ev, SocketEvent::Kind::Connected); }))
            << "no connect result within 10 s";
        service.stop();
        const std::vector<SocketEvent> events = log.events();
        EXPECT_EQ(firstOf(events, SocketEvent::Kind::Connected)->status, c.expected);
        // A failed open is reported by Connected with an error status alone; Closed belongs to
        // connections that were made.
        EXPECT_FALSE(hasKind(events, SocketEvent::Kind::Closed));
    }
    // Lets the silent resolver return. If an ASSERT leaves the test early, destroying the promise
    // makes the future ready too, so the thread is not stuck.
    release->set_value();
}

TEST(SocketServiceTest, TimerFiresOnceAndCancelsAndStopDeliversNothing)
{
    // The client sends nothing, so recv keeps the connection open and the peer causes no Closed
    // before stop is called.
    PythonSocketServer server("c, _ = s.accept()\n"
                              "c.recv(1)\n");
    ASSERT_NE(server.port, 0);
    EventLog log;
    SocketService service(2);
    ASSERT_TRUE(service.start([&log](SocketEvent& e) { log.add(e); }));
    service.armTimer(1, 0.05);
    // Channel 0 is armed and cancelled while channel 1's timer is pending; the channel check below
    // shows that the one Timer event came from channel 1.
    service.armTimer(0, 30);
    service.cancelTimer(0);
    ASSERT_TRUE(log.waitFor([](auto& ev) { return hasKind(ev, SocketEvent::Kind::Timer); }));
    service.setRemote(0, "127.0.0.1", server.port);
    service.open(0);
    ASSERT_TRUE(log.waitFor([](auto& ev) { return hasKind(ev, SocketEvent::Kind::Connected); }));
    // Stopping with a connection open joins the thread and reports nothing more.
    service.stop();
    const std::vector<SocketEvent> events = log.events();
    // Exactly one Timer and one Connected: a timer that fired twice, or a Closed reported by stop,
    // would make three.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, SocketEvent::Kind::Timer);
    EXPECT_EQ(events[0].channel, 1);
    EXPECT_EQ(events[1].kind, SocketEvent::Kind::Connected);
    EXPECT_FALSE(service.isConnected(0));
}

namespace
{

// A CA and two server certificates made by openssl: one for localhost and 127.0.0.1, one for
// another name only; and a second CA that signed nothing here.
struct TestCertificates
{
    vorn::test::TempDir dir;
    bool ok = false;
    TestCertificates()
    {
        const std::string d = dir.path();
        const std::string commands =
            "(cd " + vorn::test::shellQuote(d) +
            " && openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.pem -days 2 -subj "
            "/CN=TestCA"
            " && openssl req -x509 -newkey rsa:2048 -nodes -keyout other-ca.key -out other-ca.pem -days 2 "
            "-subj /CN=OtherCA"
            " && for n in good:DNS:localhost,IP:127.0.0.1 wrongname:DNS:other.example; do"
            "   name=${n%%:*}; san=${n#*:};"
            "   openssl req -newkey rsa:2048 -nodes -keyout $name.key -out $name.csr -subj /CN=$name"
            "   && printf 'subjectAltName=%s\\n' $san > $name.ext"
            "   && openssl x509 -req -in $name.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2"
            "      -extfile $name.ext -out $name.pem || exit 1;"
            " done"
            // Signed ten days ago for two days: expired now.
            " && openssl req -newkey rsa:2048 -nodes -keyout expired.key -out expired.csr -subj /CN=expired"
            " && printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\\n' > expired.ext"
            " && faketime -f -10d openssl x509 -req -in expired.csr -CA ca.pem -CAkey ca.key -CAcreateserial"
            "    -days 2 -extfile expired.ext -out expired.pem) 2>&1";
        const auto result = vorn::test::runCommand(commands);
        // A missing openssl or faketime also ends here, with the shell's message in the output.
        ok = result.status == 0;
        if (!ok)
            std::fprintf(stderr, "%s\n", result.output.c_str());
    }
    std::string file(const std::string& name) const { return dir.file(name); }
};

// Continues the PythonSocketServer script, which supplies the listening socket s. A client that
// rejects the certificate can make wrap_socket or sendall raise; the except lets the script end
// quietly. The paths stand in Python single quotes, so they must contain no quote or backslash.
std::string tlsServerScript(const std::string& certificate, const std::string& key)
{
    return "import ssl\n"
           "ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)\n"
           "ctx.load_cert_chain('" +
           certificate + "', '" + key +
           "')\n"
           "c, _ = s.accept()\n"
           "try:\n"
           "    t = ctx.wrap_socket(c, server_side=True)\n"
           "    t.sendall(b'secret hello'); t.close()\n"
           "except Exception: pass\n";
}

} // namespace

TEST(SocketServiceTest, TlsVerifiesThePeerAndItsName)
{
    TestCertificates certs;
    ASSERT_TRUE(certs.ok);
    struct Case
    {
        std::string name;
        std::string certificate;
        std::string caFile;
        std::string host;
        int expected;
    };
    // In the "another host name" row the chain is valid and only the name differs, so it fails
    // only if names are checked as well as signatures.
    const std::vector<Case> cases = {
        {"right CA, name", "good", "ca.pem", "localhost", ax::kSocketOk},
        {"right CA, IP literal", "good", "ca.pem", "127.0.0.1", ax::kSocketOk},
        {"wrong CA", "good", "other-ca.pem", "localhost", ax::kSocketTlsFailed},
        {"another host name", "wrongname", "ca.pem", "localhost", ax::kSocketTlsFailed},
        {"system store", "good", "", "localhost", ax::kSocketTlsFailed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The script serves a single connection, so each case needs a server of its own.
        PythonSocketServer server(
            tlsServerScript(certs.file(c.certificate + ".pem"), certs.file(c.certificate + ".key")));
        ASSERT_NE(server.port, 0);
        EventLog log;
        SocketService service(1);
        service.setCaFile(c.caFile.empty() ? std::string() : certs.file(c.caFile));
        ASSERT_TRUE(service.start([&log](SocketEvent& e) { log.add(e); }));
        service.setRemote(0, c.host, server.port);
        service.open(0, true);
        ASSERT_TRUE(log.waitFor([](auto& ev) { return hasKind(ev, SocketEvent::Kind::Connected); }));
        // The TLS outcome arrives in the Connected event, so that event must not be reported
        // before the handshake has been judged.
        const int status = firstOf(log.events(), SocketEvent::Kind::Connected)->status;
        EXPECT_EQ(status, c.expected);
        if (status == ax::kSocketOk)
        {
            ASSERT_TRUE(log.waitFor([](auto& ev) { return hasKind(ev, SocketEvent::Kind::Closed); }));
            EXPECT_EQ(packets(log.events()), "secret hello");
        }
        service.stop();
    }
}

// The same checks against nginx, one TLS server per certificate; an expired certificate from
// the right CA fails like a foreign one.
TEST(SocketServiceTest, TlsAgainstNginx)
{
    TestCertificates certs;
    ASSERT_TRUE(certs.ok);
    std::string blocks;
    const std::vector<std::string> names = {"good", "wrongname", "expired"};
    for (size_t i = 0; i < names.size(); ++i)
    {
        // Index i ties the three together: the second block listens on @PORT1@, uses the wrongname
        // certificate, and is reached through nginx.port(1). The doubled backslash leaves \n for
        // nginx to turn into a newline.
        blocks += "server { listen 127.0.0.1:@PORT" + std::to_string(i) + "@ ssl; ssl_certificate " +
                  certs.file(names[i] + ".pem") + "; ssl_certificate_key " + certs.file(names[i] + ".key") +
                  "; location / { return 200 \"tls " + names[i] + "\\n\"; } }\n";
    }
    vorn::test::NginxServer nginx(blocks, static_cast<int>(names.size()));
    ASSERT_TRUE(nginx.ok()) << nginx.errorLog();
    struct Case
    {
        std::string name;
        int server;
        std::string caFile;
        std::string host;
        int expected;
    };
    // The server column indexes names: 0 is good, 1 is wrongname, 2 is expired.
    const std::vector<Case> cases = {
        {"right CA", 0, "ca.pem", "localhost", ax::kSocketOk},
        {"right CA, IP literal", 0, "ca.pem", "127.0.0.1", ax::kSocketOk},
        {"wrong CA", 0, "other-ca.pem", "localhost", ax::kSocketTlsFailed},
        {"another host name", 1, "ca.pem", "localhost", ax::kSocketTlsFailed},
        {"expired", 2, "ca.pem", "localhost", ax::kSocketTlsFailed},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EventLog log;
        SocketService service(1);
        service.setCaFile(certs.file(c.caFile));
        ASSERT_TRUE(service.start([&log](SocketEvent& e) { log.add(e); }));
        service.setRemote(0, c.host, nginx.port(c.server));
        service.open(0, true);
        ASSERT_TRUE(log.waitFor([](auto& ev) { return hasKind(ev, SocketEvent::Kind::Connected); }));
        const int status = firstOf(log.events(), SocketEvent::Kind::Connected)->status;
        EXPECT_EQ(status, c.expected);
        if (status == ax::kSocketOk)
        {
            // "Connection: close" makes nginx end the connection after its answer, which brings
            // the Closed event awaited below; with keep-alive it would stay open for a while.
            // HTTP/1.1 requires a Host header, but its value does not matter here.
            const std::string request = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
            service.write(0, std::vector<char>(request.begin(), request.end()));
            ASSERT_TRUE(log.waitFor([](auto& ev) { return hasKind(ev, SocketEvent::Kind::Closed); }));
            const std::string answer = packets(log.events());
            // Searching backwards from position 0 can match only at the start, so this is a prefix
            // test.
            EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
            // Only server 0 is expected to pass verification, hence the fixed text.
            EXPECT_NE(answer.find("tls good\n"), std::string::npos);
        }
        service.stop();
    }
}
