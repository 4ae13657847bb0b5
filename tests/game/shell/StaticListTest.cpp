#include "game/shell/StaticList.h"
#include "game/resources/CloudUrlSigner.h"
#include "game/shell/PlatformAdapterWin32.h"
#include "game/shell/ShellSettings.h"
#include "tests/engine/services/HostileHttpServer.h"
#include "tests/engine/services/ServerProcess.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SelfSignedCertificate.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

// Serves the files of a folder over HTTPS on a loopback port it writes to a file.
const char* kServerScript = R"PY(
import http.server, os, ssl, sys
root, cert, key, port_file = sys.argv[1:5]
class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = os.path.join(root, self.path.lstrip("/"))
        if self.path == "/" or not os.path.isfile(path):
            self.send_response(404); self.send_header("Content-Length", "0"); self.end_headers(); return
        body = open(path, "rb").read()
        self.send_response(200); self.send_header("Content-Length", str(len(body))); self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with open(port_file + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".tmp", port_file)
server.serve_forever()
)PY";

// Encrypts storage descriptors as the list's server does: AES-256-CBC, PKCS#7, the key
// the SHA-256 of the "sign" pieces, the IV in front, all in Base64.
const char* kEncryptScript = R"PY(
import base64, hashlib, json, os, sys
from cryptography.hazmat.primitives import padding
from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
sign, plain = sys.argv[1], sys.argv[2].encode()
key = hashlib.sha256("".join(sign.split("@#")).encode()).digest()
iv = os.urandom(16)
padder = padding.PKCS7(128).padder()
data = padder.update(plain) + padder.finalize()
enc = Cipher(algorithms.AES(key), modes.CBC(iv)).encryptor()
blob = iv + enc.update(data) + enc.finalize()
text = base64.b64encode(blob).decode()
# Line breaks inside the Base64 text are skipped by the reader.
sys.stdout.write(text[:20] + "\n" + text[20:])
)PY";

class HttpsPeer
{
public:
    explicit HttpsPeer(const TempDir& dir) : _dir(dir)
    {
        _cert = dir.file("ca.pem");
        _key = dir.file("key.pem");
        std::string certError;
        EXPECT_TRUE(vorn::test::selfSignedCertificate(
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1", _cert, _key, certError))
            << certError;
        const std::string script = dir.write("server.py", kServerScript);
        const std::string portFile = dir.file("port");
        const auto started = runCommand(
            "python3 " + shellQuote(script) + " " + shellQuote(dir.path() + "www") + " " + shellQuote(_cert) +
            " " + shellQuote(_key) + " " + shellQuote(portFile) + " >/dev/null 2>&1 & echo $!");
        _pid = std::atoi(started.output.c_str());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline)
        {
            std::ifstream in(portFile);
            if (in >> _port)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        EXPECT_GT(_port, 0) << "the HTTPS peer did not start";
    }

    ~HttpsPeer()
    {
        if (_pid > 0)
            ::kill(_pid, SIGTERM);
    }

    std::string url(const std::string& path) const
    {
        return "https://127.0.0.1:" + std::to_string(_port) + "/" + path;
    }
    void serve(const std::string& name, const std::string& content) const
    {
        _dir.write("www/" + name, content);
    }
    const std::string& caFile() const { return _cert; }

private:
    const TempDir& _dir;
    std::string _cert;
    std::string _key;
    int _pid = 0;
    int _port = 0;
};

class StaticListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        _dir.write("www/.keep", "");
        _peer = std::make_unique<HttpsPeer>(_dir);
        ShellSettings settings;
        settings.extraCaFile = _peer->caFile();
        ShellSettings::install(settings);
        _encrypt = _dir.write("encrypt.py", kEncryptScript);
    }
    void TearDown() override { ShellSettings::install(ShellSettings()); }

    std::string encrypt(const std::string& sign, const std::string& plain)
    {
        const auto result = runCommand("python3 " + shellQuote(_encrypt) + " " + shellQuote(sign) + " " +
                                       shellQuote(plain) + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return result.output;
    }

    static std::string descriptor(const std::string& domain)
    {
        return "{\"driver\":\"s3\",\"key_id\":\"AK\",\"key_secret\":\"SK\",\"bucket\":\"b\",\"domain\":\"" +
               domain +
               "\",\"region\":\"r\",\"url\":\"https://cdn.example/"
               "lists\",\"mch_id\":\"m7\",\"game_id\":\"g9\"}";
    }

    TempDir _dir;
    std::unique_ptr<HttpsPeer> _peer;
    std::string _encrypt;
};

std::string jsonString(const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '\n')
            out += "\\n";
        else
            out.push_back(c);
    }
    return out + "\"";
}

TEST_F(StaticListTest, FallsBackToTheSecondAddressAndDecodesTheDescriptors)
{
    const std::string good = encrypt("ab@#cd@#ef", descriptor("https://bucket-one.example:443/x"));
    const std::string wrongKey = encrypt("zz@#yy", descriptor("https://wrong-key.example"));
    const std::string list =
        "{\"static_list\":true,\"accounts_svr\":[\"https://acc.example\"],\"box_svr\":[\"b1\",\"b2\"],"
        "\"resources\":{\"official\":{\"res_url\":\"https://off\"},\"custom\":{\"res_url\":\"https://cus\"}},"
        "\"list\":[{\"path\":\"p1\",\"sign\":\"ab@#cd@#ef\",\"md5\":\"-\",\"key\":" +
        jsonString(good) + "},{\"path\":\"p2\",\"sign\":\"ab@#cd@#ef\",\"key\":" + jsonString(wrongKey) +
        "},{\"path\":\"p3\",\"sign\":\"ab@#cd@#ef\",\"key\":\"QUJDREVGR0hJSktMTU5P\"},"
        "{\"path\":\"p4\",\"sign\":\"ab@#cd@#ef\",\"key\":\"!!!\"}],\"extra\":[1,2]}";
    _peer->serve("list.json", list);

    PlatformAdapterWin32 adapter;
    ASSERT_TRUE(adapter.LoadStaticList(_peer->url("missing.json"), _peer->url("list.json")));
    EXPECT_TRUE(adapter.GetCmdValue("static_list").asBool());
    const auto games = adapter.GetCmdValue("gameListSvrVec");
    ASSERT_EQ(games.getType(), ax::Value::Type::VECTOR);
    ASSERT_EQ(games.asValueVector().size(), 4u);
    EXPECT_EQ(games.asValueVector()[0].asString(), "https://cdn.example/lists/p1/m7_g9.txt");
    EXPECT_EQ(games.asValueVector()[1].asString(), "");
    EXPECT_EQ(games.asValueVector()[2].asString(), "");
    EXPECT_EQ(games.asValueVector()[3].asString(), "");
    const auto boxes = adapter.GetCmdValue("boxSvrVec");
    ASSERT_EQ(boxes.asValueVector().size(), 2u);
    EXPECT_EQ(boxes.asValueVector()[1].asString(), "b2");
    EXPECT_EQ(adapter.GetCmdValue("accountsSvrVec").asValueVector().at(0).asString(), "https://acc.example");
    EXPECT_EQ(adapter.GetCmdValue("official_res_url").asString(), "https://off");
    EXPECT_EQ(adapter.GetCmdValue("custom_res_url").asString(), "https://cus");
    // One account server: it becomes the address without a probe, reachable or not.
    EXPECT_EQ(adapter.GetApiUrl(false), "https://acc.example");

    const auto config = CloudUrlSigner::getInstance()->findConfig("bucket-one.example");
    ASSERT_TRUE(config.has_value());
    EXPECT_EQ(config->keyId, "AK");
    EXPECT_EQ(config->region, "r");
    EXPECT_FALSE(CloudUrlSigner::getInstance()->findConfig("wrong-key.example").has_value());
}

TEST_F(StaticListTest, TheAnsweringAccountServerBecomesTheApiAddress)
{
    _peer->serve("acc", "ok");
    _peer->serve("list.json", "{\"accounts_svr\":[\"https://127.0.0.1:1/\",\"" + _peer->url("acc") +
                                  "\",\"https://127.0.0.1:2/\"]}");
    PlatformAdapterWin32 adapter;
    ASSERT_TRUE(adapter.LoadStaticList(_peer->url("list.json"), ""));
    EXPECT_EQ(adapter.GetApiUrl(false), _peer->url("acc"));
    EXPECT_FALSE(adapter.GetCmdValue("static_list").asBool(true));
    EXPECT_TRUE(adapter.GetCmdValue("gameListSvrVec").asValueVector().empty());
    EXPECT_EQ(adapter.GetCmdValue("official_res_url").asString(), "");
    // A refresh probes again and finds the same server.
    EXPECT_EQ(adapter.GetApiUrl(true), _peer->url("acc"));
}

TEST_F(StaticListTest, BothAddressesFailingChangesNothing)
{
    _peer->serve("empty.json", "");
    _peer->serve("broken.json", "{\"static_list\":\"yes\"}");
    PlatformAdapterWin32 adapter;
    vorn::test::LogCapture log;
    EXPECT_FALSE(adapter.LoadStaticList(_peer->url("missing.json"), _peer->url("empty.json")));
    EXPECT_TRUE(adapter.GetCmdValue("static_list").isNull());
    EXPECT_TRUE(log.contains("answered 404")) << log.text();
    EXPECT_FALSE(adapter.LoadStaticList(_peer->url("broken.json"), ""));
    EXPECT_TRUE(adapter.GetCmdValue("static_list").isNull());
}

TEST_F(StaticListTest, HttpGetTextVerifiesThePeer)
{
    _peer->serve("hello.txt", "hello");
    EXPECT_EQ(httpGetText(_peer->url("hello.txt")), "hello");
    // Without the test CA the same peer is not trusted.
    ShellSettings::install(ShellSettings());
    vorn::test::LogCapture log;
    EXPECT_EQ(httpGetText(_peer->url("hello.txt") + "?token=secret-value"), "");
    EXPECT_FALSE(log.contains("secret-value"));
}

// Probe results live for the process: the pick runs in a child process of its own (the next
// test), so that no earlier test's records take part.
TEST_F(StaticListTest, DISABLED_ChildPicksTheAnsweringAddress)
{
    // Two listeners accept connections (the kernel completes the handshake) and never answer.
    std::vector<int> silent;
    std::vector<std::string> addresses;
    for (int i = 0; i < 2; ++i)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ASSERT_EQ(::listen(fd, 8), 0);
        socklen_t length = sizeof(address);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        silent.push_back(fd);
        addresses.push_back("https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/");
    }
    addresses.push_back(_peer->url("anything"));

    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pickFastestUrl(addresses), _peer->url("anything"));
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 12) << "the probes ran one after another";
    for (int fd : silent)
        ::close(fd);

    // Earlier records count: a later pick among unreachable addresses still answers with the
    // address measured before.
    EXPECT_EQ(pickFastestUrl({"https://127.0.0.1:1/", "https://127.0.0.1:2/"}), _peer->url("anything"));
    EXPECT_EQ(pickFastestUrl({}), "");
    EXPECT_EQ(pickFastestUrl({"https://127.0.0.1:1/"}), "https://127.0.0.1:1/");
}

TEST(StaticListProbeTest, PickFastestUrlWaitsOnlyForTheTimeOut)
{
    const auto result =
        runCommand("/proc/" + std::to_string(::getpid()) +
                   "/exe --gtest_also_run_disabled_tests "
                   "--gtest_filter=StaticListTest.DISABLED_ChildPicksTheAnsweringAddress 2>&1");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
}

// Endless bodies, an endless header line and 80 KB of header lines over plain http, under a
// cap on the address space that an unbounded body would pass: each fetch gives "" with one
// line, and the process lives.
TEST(StaticListBombTest, EndlessAnswersFailAtTheirCaps)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_STATICLIST_BOMB_CHILD=1", "StaticListBombChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

TEST(StaticListBombChild, EndlessAnswers)
{
    if (std::getenv("VORN_STATICLIST_BOMB_CHILD") == nullptr)
        GTEST_SKIP() << "runs in the child process of EndlessAnswersFailAtTheirCaps";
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
    const std::vector<Case> cases = {
        // Refused on its declared length, before any of it is kept.
        {"/body", "httpGetText: the body from http://127.0.0.1 exceeds 268435456 bytes"},
        // Without a length, the body grows to the bound (or to the 5 s time-out, on a slow
        // machine) and no further.
        {"/endless", ""},
        // libcurl refuses one header line of 100 KiB itself.
        {"/header", "httpGetText: GET http://127.0.0.1 failed"},
        {"/headers", "httpGetText: the answer from http://127.0.0.1 has more than 65536 bytes of headers"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        vorn::test::LogCapture log;
        EXPECT_EQ(httpGetText(base + c.path), "");
        if (!c.line.empty())
        {
            EXPECT_EQ(log.count(c.line), 1u) << log.text();
        }
        EXPECT_EQ(log.count("httpGetText"), 1u) << log.text();
    }
}

TEST(StaticListRoutinesTest, SplittersKeepTheirPieceRules)
{
    struct Case
    {
        std::string text;
        std::vector<std::string> pieces;
    };
    const Case cases[] = {
        {"a,b", {"a", "b"}},  {"a,b,", {"a", "b", ""}}, {",a", {"", "a"}}, {"a", {}}, {"", {}},
        {",,", {"", "", ""}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> out{"before"};
        splitString(c.text, ',', out);
        std::vector<std::string> expected{"before"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(out, expected) << "\"" << c.text << "\"";
    }
    std::vector<std::string> out;
    splitByText("a@#b", "@#", out);
    EXPECT_EQ(out, (std::vector<std::string>{"a", "b"}));
    out.clear();
    splitByText("ab", "@#", out);
    EXPECT_TRUE(out.empty());
    splitByText("a@#b", "", out);
    EXPECT_TRUE(out.empty());
}

TEST(StaticListRoutinesTest, Base64DecodeSkipsForeignCharactersAndStopsAtPadding)
{
    struct Case
    {
        std::string text;
        std::string bytes;
    };
    const Case cases[] = {
        {"aGVsbG8=", "hello"},
        {"aGVsbG8", "hello"},
        {"aGVs\r\nbG8h", "hell"
                         "o!"},
        {"aGk=ignored", "hi"},
        {"", ""},
        {"YQ", "a"},
    };
    for (const auto& c : cases)
    {
        const auto bytes = base64Decode(c.text);
        EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.bytes) << c.text;
    }
    // The key routine: the SHA-256 of the pieces in order.
    const auto result = runCommand("printf abcd | sha256sum");
    const std::string key = buildStaticListKey({"ab", "cd"});
    ASSERT_EQ(key.size(), 32u);
    char hex[65] = {};
    for (size_t i = 0; i < 32; ++i)
        std::snprintf(hex + 2 * i, 3, "%02x", static_cast<unsigned char>(key[i]));
    EXPECT_EQ(std::string(hex), result.output.substr(0, 64));
}

} // namespace
