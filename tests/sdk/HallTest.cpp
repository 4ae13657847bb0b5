// The game-hall connection against npm ws on 127.0.0.1 and against a crafted server for the
// answers ws would not give; the SDK server peer sees the steps the hooks report.

#include "platform/msgloop/MsgLoop.h"
#include "platform/wsclient/WsClient.h"
#include "sdk/ChannelHooks.h"
#include "sdk/GameWebSocketClient.h"
#include "sdk/MsgDispatcher.h"
#include "sdk/SdkAttach.h"
#include "sdk/SdkServerSettings.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"
#include "tests/engine/services/ServerProcess.h"
#include "tests/sdk/SdkServerPeer.h"
#include "tests/sdk/SdkTestSupport.h"
#include "tests/support/Command.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

namespace
{

// How long a test waits for what the hall or the client must do; ended early when done. Generous:
// under the thread sanitizer and a loaded machine a flood of 1 MiB messages takes long.
constexpr auto kHallWait = std::chrono::seconds(90);

using vorn::test::Json;
using vorn::test::parseJson;
using vorn::test::shellQuote;
using vorn::test::stringMember;

std::string hallNodeModules()
{
    return std::string(VORN_FIXTURES_DIR) + "/../../build/npm/node_modules";
}

// npm ws as the hall (peer/hall_ws_peer.js), its events read back as JSON lines.
class HallPeer
{
public:
    HallPeer()
        : events(_dir.write("events.jsonl", "")),
          _server("env NODE_PATH=" + shellQuote(hallNodeModules()) + " node " +
                  shellQuote(std::string(VORN_SDK_TEST_PEERS) + "hall_ws_peer.js") + " " + shellQuote(events))
    {
        port = _server.port;
        EXPECT_NE(port, 0) << "the hall peer did not start";
    }

    std::vector<Json> read() const
    {
        std::vector<Json> out;
        for (const std::string& line : vorn::test::splitLines(vorn::test::TempDir::read(events)))
            if (!line.empty())
                out.push_back(parseJson(line));
        return out;
    }

    const cJSON* find(const char* member) const
    {
        _last = read();
        for (const Json& event : _last)
            if (const cJSON* item = cJSON_GetObjectItemCaseSensitive(event.get(), member))
                return item;
        return nullptr;
    }

    uint16_t port = 0;

private:
    vorn::test::TempDir _dir;

public:
    std::string events;

private:
    vorn::test::ServerProcess _server;
    mutable std::vector<Json> _last;
};

class SdkHall : public vorn::test::SdkServerLogFolder
{
protected:
    void SetUp() override
    {
        SdkServerLogFolder::SetUp();
        qznet::releaseSdkState();
        qznet::setSdkServerSettings(sdkPeer.settings());
        qznet::sChannel = "krgame";
        std::optional<int> quit;
        vorn::msgloop::pump(&quit);
    }

    void TearDown() override
    {
        qznet::releaseSdkState();
        SdkServerLogFolder::TearDown();
    }

    // Runs the loop until the condition holds or 20 s pass.
    static bool loopUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + kHallWait;
        std::optional<int> quit;
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            vorn::msgloop::pump(&quit);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    bool logged(const std::string& line) const
    {
        const auto messages = logMessages();
        return std::find(messages.begin(), messages.end(), line) != messages.end();
    }

    std::vector<std::string> steps() const
    {
        std::vector<std::string> out;
        for (const Json& request : sdkPeer.requests())
            out.push_back(stringMember(cJSON_GetObjectItemCaseSensitive(request.get(), "decoded"), "step"));
        return out;
    }

    vorn::test::SdkServerPeer sdkPeer;
};

TEST_F(SdkHall, MessagesReachTheHooksInOrderAndTheCloseIsAnsweredAtOnce)
{
    HallPeer hall;
    // Blanks before the digits and letters after them: the digits give the port.
    qznet::startHallConnection("main", " " + std::to_string(hall.port) + "x");
    ASSERT_TRUE(loopUntil([&] { return logged("onWsBroken-----"); }));
    const std::vector<std::string> expected = {
        "openid-----main",
        "port----- " + std::to_string(hall.port) + "x",
        "start_websocket-----",
        "与大厅链接成功",
        "收到data-----first",
        "data-----收到其它",
        "收到data-----fragment",
        "data-----收到其它",
        "收到data-----" + std::string(70000, 'x'),
        "data-----收到其它",
        "收到data-----{\"cmd\":\"pay_close\"}",
        "data-----收到pay_close",
        "收到data-----{\"cmd\": \"pay_close\"}",
        "data-----收到其它",
        "onWsBroken-----",
    };
    std::vector<std::string> messages = logMessages();
    // Only the hooks' lines, in order; the request lines of the reports come between them.
    std::erase_if(messages, [&](const std::string& line)
                  { return std::find(expected.begin(), expected.end(), line) == expected.end(); });
    EXPECT_EQ(messages, expected);
    EXPECT_EQ(steps(), (std::vector<std::string>{"20", "80"}));
    ASSERT_TRUE(hall.find("pong"));
    EXPECT_STREQ(hall.find("pong")->valuestring, "pp");
    ASSERT_TRUE(loopUntil([&] { return hall.find("ms") != nullptr; }));
    EXPECT_LT(hall.find("ms")->valuedouble, 5000) << "ws waited for a close answer";
    EXPECT_EQ(hall.find("closed")->valuedouble, 1000);
    const cJSON* headers = hall.find("headers");
    EXPECT_EQ(stringMember(headers, "upgrade"), "websocket");
    EXPECT_EQ(stringMember(headers, "sec-websocket-version"), "13");
    EXPECT_EQ(stringMember(headers, "sec-websocket-key").size(), 24u);
    EXPECT_EQ(stringMember(headers, "host"), "127.0.0.1:" + std::to_string(hall.port));
}

TEST_F(SdkHall, CallbacksRunOnTheStartingThreadAndTheOpenIdIsEncoded)
{
    HallPeer hall;
    const uint32_t owner = kqh::currentThreadId();
    std::vector<std::string> got;
    std::vector<uint32_t> threads;
    int connects = 0, broken = 0;
    auto client = std::make_shared<game_websocket_client>();
    ASSERT_TRUE(client->start_websocket(
        u"m a\r\nX: y", qznet::utf8ToWide(std::to_string(hall.port)),
        [&](bool connected)
        {
            connects += connected;
            threads.push_back(kqh::currentThreadId());
        },
        [&](const std::string& text)
        {
            got.push_back(text);
            threads.push_back(kqh::currentThreadId());
        },
        [&] { ++broken; }));
    ASSERT_TRUE(loopUntil([&] { return hall.find("url") != nullptr; }));
    // A blank, CR or LF must not rewrite the request: every byte outside the unreserved set is
    // percent-encoded.
    EXPECT_STREQ(hall.find("url")->valuestring, "/websocket/m%20a%0D%0AX%3A%20y");
    EXPECT_EQ(stringMember(hall.find("headers"), "x"), "<none>");
    // The path picks nothing to send: the peer is silent, and the client stays open.
    ASSERT_TRUE(loopUntil([&] { return connects == 1; }));
    EXPECT_EQ(threads, std::vector<uint32_t>{owner});
    EXPECT_EQ(broken, 0);
    const auto started = std::chrono::steady_clock::now();
    client.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(100));
    EXPECT_EQ(broken, 0);
}

TEST_F(SdkHall, NothingListeningBreaksOnceAndNeverConnects)
{
    // A port that was just free.
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t size = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(probe);
    int connects = 0, broken = 0;
    auto client = std::make_shared<game_websocket_client>();
    ASSERT_TRUE(client->start_websocket(
        u"id", qznet::utf8ToWide(std::to_string(ntohs(address.sin_port))), [&](bool) { ++connects; },
        [](const std::string&) {}, [&] { ++broken; }));
    ASSERT_TRUE(loopUntil([&] { return broken > 0; }));
    // What else could come has had its chance: a task posted after the close runs in order.
    int after = 0;
    kqh::MsgDispatcher dispatcher;
    ASSERT_TRUE(dispatcher.PostTask([&] { ++after; }));
    ASSERT_TRUE(loopUntil([&] { return after == 1; }));
    EXPECT_EQ(broken, 1);
    EXPECT_EQ(connects, 0);
}

TEST_F(SdkHall, ASecondConnectionDropsTheFirstClientsPendingCallbacks)
{
    HallPeer hall;
    int oldCallbacks = 0;
    auto first = std::make_shared<game_websocket_client>();
    ASSERT_TRUE(first->start_websocket(
        u"main", qznet::utf8ToWide(std::to_string(hall.port)), [&](bool) { ++oldCallbacks; },
        [&](const std::string&) { ++oldCallbacks; }, [&] { ++oldCallbacks; }));
    qznet::sHallClient = first;
    first.reset();
    // The pong means the worker has read the messages before the ping and posted their tasks;
    // the loop has not run them.
    const auto deadline = std::chrono::steady_clock::now() + kHallWait;
    while (!hall.find("pong") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(hall.find("pong"));
    {
        // The worker may still be posting later messages' tasks.
        std::lock_guard lock(kqh::sDispatcherLock);
        EXPECT_FALSE(kqh::sDispatcherTasks.empty());
    }
    qznet::startHallConnection("silent", std::to_string(hall.port));
    ASSERT_TRUE(loopUntil([&] { return logged("与大厅链接成功"); }));
    EXPECT_EQ(oldCallbacks, 0);
}

TEST_F(SdkHall, TheQueueSettingTakesWholeBytesFromOneMessageToAGigabyte)
{
    const std::string path = dir.file("vorn-settings.json");
    const std::string refused =
        "readServerSettings: \"sdk_hall_queue_bytes\" in \"" + path +
        "\" is no whole number of bytes from 1048576 to 1073741824; 67108864 are used";
    const std::pair<const char*, uint64_t> cases[] = {
        {R"({"sdk_hall_queue_bytes":1048576})", 1048576},
        {R"({"sdk_hall_queue_bytes":1073741824})", 1073741824},
        {R"({"sdk_hall_queue_bytes":1048575})", qznet::kDefaultHallQueueBytes},
        {R"({"sdk_hall_queue_bytes":1073741825})", qznet::kDefaultHallQueueBytes},
        {R"({"sdk_hall_queue_bytes":2097152.5})", qznet::kDefaultHallQueueBytes},
        {R"({"sdk_hall_queue_bytes":"8388608"})", qznet::kDefaultHallQueueBytes},
        {R"({})", qznet::kDefaultHallQueueBytes},
    };
    for (const auto& [settings, bytes] : cases)
    {
        SCOPED_TRACE(settings);
        dir.write("vorn-settings.json", settings);
        qznet::setSdkHallQueueBytes(1);
        const size_t before = logMessages().size();
        qznet::readServerSettings(path);
        EXPECT_EQ(qznet::sdkHallQueueBytes(), bytes);
        const auto lines = logMessages();
        const bool refusedLine = std::find(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(),
                                           refused) != lines.end();
        EXPECT_EQ(refusedLine, std::string(settings) != "{}" && bytes == qznet::kDefaultHallQueueBytes);
    }
    qznet::setSdkHallQueueBytes(qznet::kDefaultHallQueueBytes);
}

// At a bound of one largest message, that message waits and the next breaks the connection.
TEST_F(SdkHall, AMessageOfExactlyTheBoundWaitsAndTheNextBreaks)
{
    HallPeer hall;
    qznet::setSdkHallQueueBytes(vorn::wsclient::kMaxMessageBytes);
    size_t messages = 0;
    int broken = 0;
    bool connected = false;
    auto client = std::make_shared<game_websocket_client>();
    ASSERT_TRUE(client->start_websocket(
        u"flood", qznet::utf8ToWide(std::to_string(hall.port)), [&](bool) { connected = true; },
        [&](const std::string& text) { messages += text.size() == vorn::wsclient::kMaxMessageBytes; },
        [&] { ++broken; }));
    qznet::setSdkHallQueueBytes(qznet::kDefaultHallQueueBytes);
    ASSERT_TRUE(loopUntil([&] { return connected; }));
    const auto deadline = std::chrono::steady_clock::now() + kHallWait;
    while (!hall.find("flooded") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(hall.find("flooded")) << "the connection stayed open";
    ASSERT_TRUE(loopUntil([&] { return broken == 1; }));
    // Each message of the whole bound got through while the loop ran, and the one that came
    // while another waited broke the connection.
    EXPECT_GE(messages, 1u);
    EXPECT_TRUE(
        logged("game_websocket_client: the hall's messages waiting for the game passed 1048576 bytes; "
               "the connection is closed as broken"));
}

// A child: a hall that floods empty messages while the game is busy, under a 768 MiB cap.
class SdkHallTinyChild : public SdkHall
{
};

TEST_F(SdkHallTinyChild, EmptyMessagesWhileTheGameIsBusy)
{
    if (!std::getenv("VORN_SDK_HALL_TINY_CHILD"))
        GTEST_SKIP() << "run by SdkHall.EmptyMessagesCountTowardTheBound";
    HallPeer hall;
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(quiet, 0);
    ::dup2(quiet, 2);
    ::close(quiet);
    rlimit cap{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &cap), 0);
    cap.rlim_cur = rlim_t(768) << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &cap), 0);
    qznet::setSdkHallQueueBytes(qznet::kMinHallQueueBytes);
    int broken = 0;
    bool connected = false;
    auto client = std::make_shared<game_websocket_client>();
    ASSERT_TRUE(client->start_websocket(
        u"tinyflood", qznet::utf8ToWide(std::to_string(hall.port)), [&](bool) { connected = true; },
        [](const std::string&) {}, [&] { ++broken; }));
    ASSERT_TRUE(loopUntil([&] { return connected; }));
    const auto deadline = std::chrono::steady_clock::now() + kHallWait;
    while (!hall.find("flooded") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(hall.find("flooded")) << "the connection stayed open";
    ASSERT_TRUE(loopUntil([&] { return broken == 1; }));
    EXPECT_TRUE(logged("game_websocket_client: the hall's messages waiting for the game passed " +
                       std::to_string(qznet::kMinHallQueueBytes) +
                       " bytes; the connection is closed as broken"));
    client.reset();
}

// Each waiting message costs its task beyond its text: empty ones used to count nothing, so a
// hall sending them to a busy game grew the process without bound.
TEST_F(SdkHall, EmptyMessagesCountTowardTheBound)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const auto result =
        vorn::test::runSelf("VORN_SDK_HALL_TINY_CHILD=1", "SdkHallTinyChild.EmptyMessagesWhileTheGameIsBusy");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
#endif
}

// A child: its process runs under a 768 MiB address-space cap.
class SdkHallChild : public SdkHall
{
};

TEST_F(SdkHallChild, AFloodWhileTheGameIsBusy)
{
    if (!std::getenv("VORN_SDK_HALL_FLOOD_CHILD"))
        GTEST_SKIP() << "run by SdkHall.AFloodBreaksTheConnectionWithItsLineAndAReconnectWorks";
    HallPeer hall;
    // The client's debug lines copy every message to standard error.
    const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(quiet, 0);
    ::dup2(quiet, 2);
    ::close(quiet);
    rlimit cap{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &cap), 0);
    cap.rlim_cur = rlim_t(768) << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &cap), 0);

    size_t messages = 0;
    int broken = 0;
    bool connected = false;
    auto client = std::make_shared<game_websocket_client>();
    ASSERT_TRUE(client->start_websocket(
        u"flood", qznet::utf8ToWide(std::to_string(hall.port)), [&](bool) { connected = true; },
        [&](const std::string& text) { messages += text.size() == (1u << 20); }, [&] { ++broken; }));
    ASSERT_TRUE(loopUntil([&] { return connected; }));
    // The game's loop is busy: the hall sends until the client gives up on it.
    const auto deadline = std::chrono::steady_clock::now() + kHallWait;
    while (!hall.find("flooded") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(hall.find("flooded")) << "the connection stayed open";
    ASSERT_TRUE(loopUntil([&] { return broken == 1; }));
    EXPECT_GT(messages, 0u);
    EXPECT_LE(messages << 20, qznet::kDefaultHallQueueBytes);
    const auto lines = logMessages();
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "game_websocket_client: the hall's messages waiting for the game passed " +
                             std::to_string(qznet::kDefaultHallQueueBytes) +
                             " bytes; the connection is closed as broken"),
              1);
    client.reset();

    // The game connects again as it does after any break: the new connection works as new.
    std::vector<std::string> texts;
    broken = 0;
    client = std::make_shared<game_websocket_client>();
    ASSERT_TRUE(client->start_websocket(
        u"main", qznet::utf8ToWide(std::to_string(hall.port)), [](bool) {},
        [&](const std::string& text) { texts.push_back(text.substr(0, 8)); }, [&] { ++broken; }));
    ASSERT_TRUE(loopUntil([&] { return broken == 1; }));
    EXPECT_EQ(texts,
              (std::vector<std::string>{"first", "fragment", "xxxxxxxx", "{\"cmd\":\"", "{\"cmd\": "}));
}

// The hall's messages used to be queued without a total bound: under the cap the worker's
// allocation failed, without a line, and the game heard nothing more, not even the break.
TEST_F(SdkHall, AFloodBreaksTheConnectionWithItsLineAndAReconnectWorks)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const auto result =
        vorn::test::runSelf("VORN_SDK_HALL_FLOOD_CHILD=1", "SdkHallChild.AFloodWhileTheGameIsBusy");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
#endif
}

TEST_F(SdkHall, PortTextsOutsideTheRangeStartNoConnection)
{
    for (const std::string port : {"abc", "-1", "0", "99999999999", "65536", ""})
    {
        qznet::startHallConnection("id", port);
        EXPECT_TRUE(
            logged("startHallConnection: \"" + port + "\" is no port from 1 to 65535; no connection is made"))
            << port;
        EXPECT_TRUE(qznet::sHallClient) << port;
    }
    const auto messages = logMessages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "onWsBroken-----"), 6);
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "start_websocket-----"), 0);
    EXPECT_TRUE(steps().empty());
}

// The client of the network kit alone, driven on the test thread.
struct Crafted
{
    std::vector<std::pair<vorn::wsclient::WsEvent, std::string>> events;
    std::string sent;
};

class SdkHallHostile : public ::testing::Test
{
protected:
    SdkHallHostile()
        : _server("python3 " + shellQuote(std::string(VORN_SDK_TEST_PEERS) + "crafted_ws_peer.py") + " " +
                  shellQuote(_dir.path()))
    {
    }

    Crafted run(const std::string& path)
    {
        Crafted out;
        vorn::wsclient::WsClient client;
        EXPECT_TRUE(client.connect(_server.port, "/websocket/" + path,
                                   [&](vorn::wsclient::WsEvent event, std::string_view payload)
                                   { out.events.emplace_back(event, std::string(payload)); }));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!client.closed() && std::chrono::steady_clock::now() < deadline)
            client.poll(100);
        EXPECT_TRUE(client.closed()) << path;
        const std::string bin = _dir.file(path + ".bin");
        while (path != "closeduring" && !std::filesystem::exists(bin) &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (std::filesystem::exists(bin))
            out.sent = vorn::test::TempDir::read(bin);
        return out;
    }

    // The close code of the first frame the client sent, unmasked; -1 when it was no masked close.
    static int closeCode(const std::string& sent)
    {
        if (sent.size() < 8 || static_cast<uint8_t>(sent[0]) != 0x88 ||
            (static_cast<uint8_t>(sent[1]) & 0x80) == 0)
            return -1;
        const uint8_t* mask = reinterpret_cast<const uint8_t*>(sent.data() + 2);
        return ((static_cast<uint8_t>(sent[6]) ^ mask[0]) << 8) | (static_cast<uint8_t>(sent[7]) ^ mask[1]);
    }

    vorn::test::TempDir _dir;
    vorn::test::ServerProcess _server;
};

TEST_F(SdkHallHostile, BadAnswersCloseWithoutAHangOrAStrayMessage)
{
    using vorn::wsclient::WsEvent;
    const struct
    {
        std::string path;
        bool opens;
        std::vector<std::string> messages;
        int code;
    } cases[] = {
        {"notfound", false, {}, -1},
        {"badaccept", false, {}, -1},
        {"closeduring", false, {}, -1},
        {"hugeheader", false, {}, -1},
        // Frames in the 101's chunk count; bytes after the close are not read.
        {"withframes", true, {"hi"}, 4001},
        {"reserved", true, {}, 1002},
        {"opcode", true, {}, 1002},
        {"masked", true, {}, 1002},
        {"toplength", true, {}, 1002},
        {"continuation", true, {}, 1002},
        {"big", true, {}, 1009},
    };
    for (const auto& c : cases)
    {
        const Crafted got = run(c.path);
        std::vector<std::string> messages;
        int opens = 0, closes = 0;
        for (const auto& [event, payload] : got.events)
        {
            opens += event == WsEvent::Open;
            closes += event == WsEvent::Close;
            if (event == WsEvent::Message)
                messages.push_back(payload);
        }
        EXPECT_EQ(opens, c.opens ? 1 : 0) << c.path;
        EXPECT_EQ(closes, 1) << c.path;
        EXPECT_EQ(messages, c.messages) << c.path;
        if (c.opens)
        {
            EXPECT_EQ(closeCode(got.sent), c.code) << c.path;
            // One close frame and nothing after it: 2 header bytes, the mask, the code.
            EXPECT_EQ(got.sent.size(), 8u) << c.path;
        }
    }
}

// A server that pings and reads none of the pongs fills what the client has to send: past its
// bound the connection is closed with a line, where the pongs waited without end.
TEST_F(SdkHallHostile, AServerThatReadsNoneOfItsPongsIsClosed)
{
    static std::vector<std::string> lines;
    lines.clear();
    vorn::wsclient::WsClient client([](std::string_view line) { lines.emplace_back(line); });
    int closes = 0;
    ASSERT_TRUE(client.connect(_server.port, "/websocket/pingflood",
                               [&](vorn::wsclient::WsEvent event, std::string_view)
                               { closes += event == vorn::wsclient::WsEvent::Close; }));
    const auto deadline = std::chrono::steady_clock::now() + kHallWait;
    while (!client.closed() && std::chrono::steady_clock::now() < deadline)
        client.poll(100);
    EXPECT_TRUE(client.closed());
    EXPECT_EQ(closes, 1);
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& line)
                           { return line.find("reads none of what it is sent") != std::string::npos; }),
              lines.end());
}

TEST_F(SdkHallHostile, AControlFrameBetweenFragmentsStaysApart)
{
    const Crafted got = run("fragctl");
    ASSERT_GE(got.events.size(), 2u);
    EXPECT_EQ(got.events[1].second, "ab");
    // The ping's masked pong came first, with the ping's payload.
    ASSERT_GE(got.sent.size(), 7u);
    EXPECT_EQ(static_cast<uint8_t>(got.sent[0]), 0x8A);
    EXPECT_EQ(static_cast<uint8_t>(got.sent[1]), 0x81);
    EXPECT_EQ(static_cast<char>(got.sent[6] ^ got.sent[2]), 'p');
}

} // namespace
