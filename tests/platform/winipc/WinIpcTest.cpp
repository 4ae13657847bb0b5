// Window messages between processes: endpoints, lookups, and the receiver's checks on what
// arrives (another user's records, malformed and foreign records, refused messages).

#include "platform/winipc/WinIpc.h"

#include "platform/logsink/LogSink.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

using namespace vorn;

// Held wherever the log is read or written. The sink is a plain function without a fixture
// pointer, so the lines it gathers live at file scope.
std::mutex s_winIpcTestMutex;
std::vector<std::string> s_winIpcTestLog;

void winIpcTestCollect(platform::LogSeverity, std::string_view line)
{
    std::lock_guard<std::mutex> lock(s_winIpcTestMutex);
    // Builds a string from the view, so the entry does not depend on the caller's buffer.
    s_winIpcTestLog.emplace_back(line);
}

// One message as the window procedure saw it. For WM_COPYDATA, `data` and `tag` hold copies from
// the block and `lParam` is 0; for other messages `data` is empty and `tag` is 0.
struct WinIpcReceived
{
    uint32_t msg;
    uint64_t wParam;
    int64_t lParam;
    std::string data;
    uint64_t tag;
};

// Builds a record by hand, so that a test can send what the regular sender would not. The header
// takes 32 bytes: magic at 0, message at 4, wParam at 8, lParam at 16, tag at 24, data length at
// 28; the data follows. `lengthDelta` falsifies the length field alone: 528 bytes with a delta of
// 1 give a packet of 560 bytes that claims 529.
std::vector<unsigned char> winIpcTestRecord(uint32_t magic, uint32_t msg, uint64_t wParam, int64_t lParam,
                                            uint32_t tag, const std::string& data, int64_t lengthDelta = 0)
{
    std::vector<unsigned char> record(32 + data.size());
    auto put = [&](size_t at, uint64_t value, int bytes)
    {
        // Shifts put the lowest byte first whatever the machine's own byte order is.
        for (int i = 0; i < bytes; ++i)
            record[at + static_cast<size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
    };
    put(0, magic, 4);
    put(4, msg, 4);
    put(8, wParam, 8);
    put(16, static_cast<uint64_t>(lParam), 8);
    put(24, tag, 4);
    // The sum is signed and 64 bits wide, and its low four bytes are stored: 528 - 528 gives 0,
    // and 0 + 0xFFFFFFFF gives 4294967295.
    put(28, static_cast<uint64_t>(static_cast<int64_t>(data.size()) + lengthDelta), 4);
    std::memcpy(record.data() + 32, data.data(), data.size());
    return record;
}

class WinIpcTest : public ::testing::Test
{
protected:
    // Serves as XDG_RUNTIME_DIR for the test, so endpoints of the real session are neither found
    // nor touched.
    test::TempDir _runtime;
    std::string _savedRuntime;

    void SetUp() override
    {
        platform::setLogSink(winIpcTestCollect);
        {
            std::lock_guard<std::mutex> lock(s_winIpcTestMutex);
            // The log outlives a fixture; without this a line from an earlier test could satisfy
            // logged().
            s_winIpcTestLog.clear();
        }
        // Copied into a string at once, because the setenv below may invalidate the pointer. A
        // variable that is set but empty is treated like an unset one in TearDown.
        if (const char* saved = std::getenv("XDG_RUNTIME_DIR"))
            _savedRuntime = saved;
        ::chmod(_runtime.path().c_str(), 0700);
        ::setenv("XDG_RUNTIME_DIR", _runtime.path().c_str(), 1);
    }
    void TearDown() override
    {
        for (msgloop::WindowId window : _windows)
        {
            // The endpoint goes before the window it leads to. A test may have unpublished a
            // window already, as the lookup test does with its first one, so this can be the
            // second call for an id.
            winipc::unpublish(window);
            msgloop::destroyWindow(window);
        }
        if (_savedRuntime.empty())
            ::unsetenv("XDG_RUNTIME_DIR");
        else
            ::setenv("XDG_RUNTIME_DIR", _savedRuntime.c_str(), 1);
        // Detached last, so that lines logged while the windows go away are still collected.
        platform::setLogSink(nullptr);
    }

    // A window of this thread that keeps what it gets; WM_COPYDATA answers 77.
    msgloop::WindowId window(const std::string& title, winipc::AcceptFilter accept)
    {
        msgloop::WindowDesc desc;
        desc.className = "WinIpcTest";
        desc.caption = title;
        // The procedure holds `this`; TearDown destroys the window while the fixture still exists.
        desc.proc = [this](msgloop::WindowId, uint32_t msg, uint64_t wParam, int64_t lParam) -> int64_t
        {
            // Messages below WM_USER other than WM_COPYDATA are left out, so that tests can count
            // `_received` without allowing for the loop's own traffic.
            if (msg < msgloop::WM_USER && msg != winipc::WM_COPYDATA)
                return 0;
            WinIpcReceived got{msg, wParam, lParam, {}, 0};
            if (msg == winipc::WM_COPYDATA)
            {
                const auto* block =
                    reinterpret_cast<const winipc::COPYDATASTRUCT*>(static_cast<uintptr_t>(lParam));
                // The bytes are copied inside the call, since `block` is reached through a bare
                // pointer that nothing here keeps alive afterwards.
                got.data.assign(static_cast<const char*>(block->lpData), block->cbData);
                got.tag = block->dwData;
                // For WM_COPYDATA this was the block's address, which is of no use once the call
                // has returned.
                got.lParam = 0;
            }
            _received.push_back(got);
            return msg == winipc::WM_COPYDATA ? 77 : 0;
        };
        const msgloop::WindowId id = msgloop::createWindow(desc);
        _windows.push_back(id);
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function
        // returning an id cannot do.
        EXPECT_TRUE(winipc::publish(id, title, std::move(accept)));
        return id;
    }

    std::string endpoint(msgloop::WindowId id) const
    {
        // Joined without a separator, so it relies on path() ending in a slash. Where a test adds
        // one more, the doubled slash names the same folder.
        return _runtime.path() + "vorn-windows/" + std::to_string(id);
    }

    // Runs the loop until `done` or 5 s.
    template <typename Done>
    bool pumpUntil(Done done)
    {
        // The windows belong to the test's own thread, so nothing reaches them unless this loop
        // runs. A test that blocked in recv or waitpid instead would wait for an answer that it
        // alone can produce.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < deadline)
        {
            std::optional<int> quit;
            msgloop::pump(&quit);
            // Polling no descriptors is a 5 ms sleep between two rounds.
            pollfd none{};
            ::poll(&none, 0, 5);
        }
        // Asks once more after the loop, so `done` is called again even after it has returned
        // true. A predicate with side effects must give the same answer the second time.
        return done();
    }

    static bool logged(const std::string& needle)
    {
        // Searches every line since SetUp for a substring, so a needle has to be specific enough
        // not to match an earlier step's line.
        std::lock_guard<std::mutex> lock(s_winIpcTestMutex);
        for (const std::string& line : s_winIpcTestLog)
            if (line.find(needle) != std::string::npos)
                return true;
        return false;
    }

    // Sends raw bytes on a connection of its own; the reply's status, -1 when none came.
    int sendRaw(msgloop::WindowId id, const std::vector<unsigned char>& bytes)
    {
        // SOCK_SEQPACKET keeps packet boundaries: one send arrives as one record, whether its
        // length field is right or not.
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, endpoint(id).c_str());
        EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        // MSG_NOSIGNAL turns a connection closed by the receiver into an error return; otherwise
        // SIGPIPE would end the whole test program.
        EXPECT_EQ(::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
        unsigned char reply[16];
        ssize_t length = -1;
        pumpUntil(
            [&]
            {
                // Once a reply is in, it is left alone. pumpUntil calls the predicate again after
                // success, and a second recv would overwrite the length of 16.
                if (length < 0)
                    length = ::recv(fd, reply, sizeof(reply), MSG_DONTWAIT);
                return length >= 0;
            });
        ::close(fd);
        // An answer has 16 bytes with the status in byte 4: 1 for a delivered copy-data block, 0
        // for a dropped record. A timeout (-1) and a connection closed without an answer (0 bytes)
        // both come out as -1.
        return length == 16 ? reply[4] : -1;
    }

    // Windows made through window(); TearDown takes them down. A window created directly has to be
    // destroyed by its test.
    std::vector<msgloop::WindowId> _windows;
    // Filled by the procedures of all windows made through window(), without noting which one got
    // the message.
    std::vector<WinIpcReceived> _received;
};

TEST_F(WinIpcTest, FindWindowTakesTheLowestAnsweringIdWithThatTitle)
{
    // Expecting `first` below relies on ids that rise in the order of creation.
    const msgloop::WindowId first = window("Vesk Center", nullptr);
    const msgloop::WindowId second = window("Vesk Center", nullptr);
    window("Vesk Center 2", nullptr);
    EXPECT_EQ(winipc::FindWindow("Vesk Center"), first);
    EXPECT_TRUE(winipc::IsWindow(first));
    // A stale endpoint with a lower id (its publisher died) is skipped.
    const std::string folder = _runtime.path() + "vorn-windows/";
    {
        // Closing a bound socket leaves its file in the folder with nobody listening, just what a
        // publisher that died leaves behind.
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, (folder + "5").c_str());
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
        // The temporary stream is closed at the end of this statement, so the title is on disk
        // before the lookup reads it.
        std::ofstream(folder + "5.title") << "Vesk Center";
    }
    EXPECT_FALSE(winipc::IsWindow(5));
    EXPECT_EQ(winipc::FindWindow("Vesk Center"), first);
    winipc::unpublish(first);
    EXPECT_FALSE(winipc::IsWindow(first));
    EXPECT_EQ(winipc::FindWindow("Vesk Center"), second);
    // A title has to match whole: "Vesk" does not find "Vesk Center", just as "Vesk Center 2" was
    // no candidate above.
    EXPECT_EQ(winipc::FindWindow("Vesk"), 0u);
    EXPECT_FALSE(winipc::IsWindow(0));
    EXPECT_FALSE(winipc::PostMessage(987654, 1133, 0, 0));
    EXPECT_TRUE(logged("PostMessage: window 987654 does not answer"));
}

TEST_F(WinIpcTest, AcceptedMessagesArePostedAndOthersDroppedWithALine)
{
    // The filter lets two messages through, so 1131 below is refused for its number alone.
    const msgloop::WindowId id =
        window("w", [](uint32_t msg) { return msg == 1133 || msg == winipc::WM_COPYDATA; });
    EXPECT_TRUE(winipc::PostMessage(id, 1133, 5, -6));
    ASSERT_TRUE(pumpUntil([&] { return !_received.empty(); }));
    EXPECT_EQ(_received[0].msg, 1133u);
    EXPECT_EQ(_received[0].wParam, 5u);
    // A negative value checks that the sign survives the trip through the record's 64-bit field.
    EXPECT_EQ(_received[0].lParam, -6);

    EXPECT_EQ(sendRaw(id, winIpcTestRecord(winipc::kMagic, 1131, 0x1000, 0, 0, "")), 0);
    EXPECT_TRUE(logged("message 1131 dropped"));
    struct Bad
    {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* line;
    };
    const std::string notice(528, 'x');
    // Each entry breaks one rule. 20 bytes are less than the 32-byte header; 0x12345678 is logged
    // in decimal as 305419896; the length field claims 529, 0 and 4294967295 where the packets
    // carry 528, 528 and 0 bytes. Message 1133 passes the filter but may not bring data, and 32 +
    // 70000 bytes make the record of 70032.
    const Bad bad[] = {
        {"truncated", std::vector<unsigned char>(20, 0), "record of 20 bytes dropped"},
        {"foreign magic", winIpcTestRecord(0x12345678, 1133, 0, 0, 0, ""),
         "malformed record (magic 305419896"},
        {"length past the packet", winIpcTestRecord(winipc::kMagic, winipc::WM_COPYDATA, 0, 0, 1, notice, 1),
         "data length 529"},
        {"length short of the packet",
         winIpcTestRecord(winipc::kMagic, winipc::WM_COPYDATA, 0, 0, 1, notice, -528), "data length 0"},
        {"huge length", winIpcTestRecord(winipc::kMagic, winipc::WM_COPYDATA, 0, 0, 1, "", 0xFFFFFFFFll),
         "data length 4294967295"},
        {"data on a message", winIpcTestRecord(winipc::kMagic, 1133, 0, 0, 1, "abc"), "message 1133 dropped"},
        {"oversized", winIpcTestRecord(winipc::kMagic, winipc::WM_COPYDATA, 0, 0, 1, std::string(70000, 'y')),
         "record of 70032 bytes dropped"},
    };
    for (const Bad& b : bad)
    {
        EXPECT_EQ(sendRaw(id, b.bytes), 0) << b.name;
        EXPECT_TRUE(logged(b.line)) << b.name;
    }
    // Still the one message posted at the start: no refused record reached the window.
    EXPECT_EQ(_received.size(), 1u);
}

TEST_F(WinIpcTest, CopyDataIsSentToTheWindowAndTheReplyCarriesItsAnswer)
{
    const msgloop::WindowId id = window("w", [](uint32_t msg) { return msg == winipc::WM_COPYDATA; });
    const std::string notice(528, 'n');
    const auto record = winIpcTestRecord(winipc::kMagic, winipc::WM_COPYDATA, 0, 0, 1, notice);
    EXPECT_EQ(sendRaw(id, record), 1);
    // No further pumping is needed: the answer carries the window's result, so the procedure has
    // run by the time sendRaw returns.
    ASSERT_EQ(_received.size(), 1u);
    EXPECT_EQ(_received[0].data, notice);
    EXPECT_EQ(_received[0].tag, 1u);
}

TEST_F(WinIpcTest, ARecordOfAnotherUserIsDropped)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a child as uid 65534";
    // This filter accepts every message, so the drop expected below can come only from the check
    // of the sender's user.
    const msgloop::WindowId id = window("w", [](uint32_t) { return true; });
    // Let the other user reach the endpoint at all.
    ::chmod(_runtime.path().c_str(), 0711);
    ::chmod((_runtime.path() + "vorn-windows").c_str(), 0711);
    ::chmod(endpoint(id).c_str(), 0777);
    const std::string path = endpoint(id);
    // The child leaves through _exit on every path, so it runs no destructors and cannot delete
    // the temporary folder under the parent. Exit codes 2 to 5 tell which step failed.
    const pid_t child = ::fork();
    if (child == 0)
    {
        // The group goes first: after setuid the process no longer has the right to change it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0)
            ::_exit(3);
        const auto record = winIpcTestRecord(winipc::kMagic, 1134, 0, 0, 0, "");
        if (::send(fd, record.data(), record.size(), 0) != static_cast<ssize_t>(record.size()))
            ::_exit(4);
        unsigned char reply[16];
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, 10000);
        ::_exit(::recv(fd, reply, sizeof(reply), 0) == 16 && reply[4] == 0 ? 0 : 5);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    bool reaped = false;
    // WNOHANG keeps the loop running, which the child needs for its answer. `reaped` comes first
    // because a second waitpid for a child already collected would fail.
    pumpUntil([&] { return reaped || (reaped = ::waitpid(child, &status, WNOHANG) == child); });
    ASSERT_TRUE(reaped);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(logged("record from another user dropped")) << "and uid 65534";
    EXPECT_TRUE(_received.empty());
}

TEST_F(WinIpcTest, AnEndpointFolderOfTheWrongModeIsRefused)
{
    const std::string folder = _runtime.path() + "/vorn-windows";
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    // With XDG_RUNTIME_DIR set, a folder of the wrong mode gives an empty result, and no other
    // place is tried.
    EXPECT_EQ(winipc::endpointFolder(), "");
    EXPECT_TRUE(logged("is not a 0700 folder of this user"));
    EXPECT_EQ(winipc::FindWindow("x"), 0u);
    ::chmod(folder.c_str(), 0700);
    // The refusal is not remembered: the mode is looked at again, so correcting it is enough.
    EXPECT_EQ(winipc::endpointFolder(), folder);
}

// A peer holding connections open without a record keeps no sender out, and each connection it
// holds ends: the oldest when one more comes, the rest after kIdleTimeoutMs.
TEST_F(WinIpcTest, IdleConnectionsMakeRoomAndTimeOut)
{
    const msgloop::WindowId id = window("w", [](uint32_t msg) { return msg == 1133; });
    std::vector<int> idle;
    for (size_t i = 0; i < winipc::kMaxConnections; ++i)
    {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, endpoint(id).c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        idle.push_back(fd);
        // Taken in one by one: the listening backlog would stop the next connect.
        std::optional<int> quit;
        msgloop::pump(&quit);
    }
    // One connection more than the bound, so the receiver has to give up the oldest idle one to
    // take this record in.
    EXPECT_TRUE(winipc::PostMessage(id, 1133, 7, 0));
    ASSERT_TRUE(pumpUntil([&] { return !_received.empty(); }));
    EXPECT_EQ(_received[0].wParam, 7u);
    // The test opened the idle connections itself, so the process named in the line is its own.
    EXPECT_TRUE(logged("connections open; the oldest, of process " + std::to_string(::getpid()) +
                       ", is closed unread"));
    // A closed connection reads as the end of the stream.
    const auto ended = [](int fd)
    {
        char byte = 0;
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    };
    EXPECT_TRUE(ended(idle.front()));
    // pumpUntil stops after 5 s, so this wait has its own loop, with 5 s to spare beyond the
    // receiver's timeout.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(winipc::kIdleTimeoutMs + 5000);
    bool allEnded = false;
    while (!allEnded && std::chrono::steady_clock::now() < deadline)
    {
        std::optional<int> quit;
        msgloop::pump(&quit);
        pollfd none{};
        ::poll(&none, 0, 20);
        allEnded = std::all_of(idle.begin(), idle.end(), ended);
    }
    EXPECT_TRUE(allEnded);
    EXPECT_TRUE(logged("sent no record within " + std::to_string(winipc::kIdleTimeoutMs) + " ms; closed"));
    for (const int fd : idle)
        ::close(fd);
}

// A peer that opens a thousand connections at once keeps at most the bound of them open, and a
// record sent after them is delivered.
TEST_F(WinIpcTest, AFloodOfConnectionsAtOnceLeavesRoomForARecord)
{
    const msgloop::WindowId id = window("w", [](uint32_t msg) { return msg == 1133; });
    const std::string path = endpoint(id);
    // Well past the bound of open connections; each connect needs the loop to take it in.
    constexpr int kFlood = 300;
    // Written by the peer thread alone until join(), and read here only afterwards, so it needs no
    // lock.
    std::vector<int> held;
    std::atomic<bool> done{false};
    std::thread peer(
        [&]
        {
            // A full backlog refuses a connect at once; the peer tries again while the loop takes
            // the others in, and gives up only past a deadline that no live loop reaches.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            // The counter moves inside the body, because a connect refused by a full backlog must
            // be repeated and not counted.
            for (int i = 0; i < kFlood && std::chrono::steady_clock::now() < until;)
            {
                const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
                if (fd < 0)
                    break;
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strcpy(address.sun_path, path.c_str());
                if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
                {
                    held.push_back(fd);
                    ++i;
                    continue;
                }
                // Kept before close, which may change errno.
                const int error = errno;
                ::close(fd);
                // Any other error uses up the attempt without adding to `held`: the loop still
                // ends, and the size check below reports the shortfall.
                if (error != EAGAIN)
                    ++i;
                else
                    std::this_thread::yield();
            }
            done = true;
        });
    // The peer's connects need the loop to end, however slow a loaded machine makes it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Each pumpUntil gives up after 5 s; the outer loop renews it for up to two minutes.
    while (!pumpUntil([&] { return done.load(); }) && std::chrono::steady_clock::now() < until)
    {
    }
    // Joined before the next ASSERT: a fatal failure returns from the test, and destroying a
    // thread that is still joinable ends the program.
    peer.join();
    ASSERT_TRUE(done.load());
    EXPECT_EQ(held.size(), static_cast<size_t>(kFlood));
    EXPECT_TRUE(winipc::PostMessage(id, 1133, 9, 0));
    ASSERT_TRUE(pumpUntil([&] { return !_received.empty(); }));
    EXPECT_EQ(_received[0].wParam, 9u);
    const auto ended = [](int fd)
    {
        char byte = 0;
        return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
    };
    // Of 300 connections at most kMaxConnections may still be open; the others must read as ended.
    EXPECT_GE(static_cast<size_t>(std::count_if(held.begin(), held.end(), ended)),
              static_cast<size_t>(kFlood) - winipc::kMaxConnections);
    for (const int fd : held)
        ::close(fd);
}

// A connection carries one record: a peer that trickles bytes gets its answer and the end.
TEST_F(WinIpcTest, AConnectionEndsAfterItsRecordIsAnswered)
{
    const msgloop::WindowId id = window("w", [](uint32_t msg) { return msg == 1133; });
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, endpoint(id).c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
    // A single byte is a whole packet here, far short of the 32-byte header, so it is answered as
    // a bad record.
    ASSERT_EQ(::send(fd, "x", 1, MSG_NOSIGNAL), 1);
    unsigned char reply[16];
    ssize_t length = -1;
    ASSERT_TRUE(pumpUntil(
        [&]
        {
            if (length < 0)
                length = ::recv(fd, reply, sizeof(reply), MSG_DONTWAIT);
            return length >= 0;
        }));
    EXPECT_EQ(length, 16);
    EXPECT_EQ(reply[4], 0);
    ssize_t after = -1;
    EXPECT_TRUE(pumpUntil(
        [&]
        {
            // No guard against a second call is needed: a closed connection goes on returning 0.
            after = ::recv(fd, reply, sizeof(reply), MSG_DONTWAIT);
            return after >= 0;
        }));
    EXPECT_EQ(after, 0) << "the connection stayed open for more";
    ::close(fd);
}

// Without a runtime folder, a shared fallback name that is not this user's own 0700 folder (one
// another user made first, here one of the wrong mode) is refused for the user's cache folder.
TEST_F(WinIpcTest, AFallbackFolderNotOurOwnGivesWayToAPrivateOne)
{
    const std::string root = _runtime.path() + "/tmp";
    ASSERT_EQ(::mkdir(root.c_str(), 0777), 0);
    const std::string shared = root + "/vorn-windows-" + std::to_string(::geteuid());
    ASSERT_EQ(::mkdir(shared.c_str(), 0755), 0);
    const char* savedCache = std::getenv("XDG_CACHE_HOME");
    // The text is copied because setenv may invalidate the pointer. `savedCache` is used later
    // only to tell set from unset.
    const std::string keptCache = savedCache ? savedCache : "";
    ::setenv("XDG_CACHE_HOME", (_runtime.path() + "/cache").c_str(), 1);
    ::unsetenv("XDG_RUNTIME_DIR");
    winipc::setFallbackRoot(root);
    const std::string own = _runtime.path() + "/cache/vorn-windows";
    EXPECT_EQ(winipc::endpointFolder(), own);
    // Asked twice so that the count below shows the line is logged once, not on every lookup.
    EXPECT_EQ(winipc::endpointFolder(), own);
    struct stat info
    {
    };
    // lstat looks at the entry itself, so a symbolic link under that name would not pass for the
    // folder it points to.
    ASSERT_EQ(::lstat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    {
        std::lock_guard<std::mutex> lock(s_winIpcTestMutex);
        // Compares whole lines and counts them, which logged() cannot do, and so takes the lock
        // itself.
        EXPECT_EQ(std::count_if(s_winIpcTestLog.begin(), s_winIpcTestLog.end(),
                                [&](const std::string& line)
                                {
                                    return line == "winipc: the endpoint folder \"" + shared +
                                                       "\" is not a 0700 folder of this user; \"" + own +
                                                       "\" is used instead";
                                }),
                  1);
    }
    // A window published there is found there.
    msgloop::WindowDesc desc;
    desc.className = "WinIpcTest";
    const msgloop::WindowId id = msgloop::createWindow(desc);
    EXPECT_TRUE(winipc::publish(id, "private", [](uint32_t) { return true; }));
    EXPECT_EQ(winipc::FindWindow("private"), id);
    // This window was not made through window(), so TearDown does not know of it.
    winipc::unpublish(id);
    msgloop::destroyWindow(id);
    winipc::setFallbackRoot("");
    if (savedCache)
        ::setenv("XDG_CACHE_HOME", keptCache.c_str(), 1);
    else
        ::unsetenv("XDG_CACHE_HOME");
}

TEST_F(WinIpcTest, WindowTextsReadAsDecimalHandles)
{
    struct Case
    {
        const char* text;
        winipc::RemoteWindow window;
    };
    // Leading blanks and a plus sign are allowed and reading stops at the first other character,
    // so "  +42x" gives 42. The largest 64-bit value is kept; one more overflows and gives 0, the
    // same as no number, and not the maximum.
    const Case cases[] = {{"1234", 1234},
                          {"  +42x", 42},
                          {"-5", 0},
                          {"", 0},
                          {"abc", 0},
                          {"18446744073709551615", UINT64_MAX},
                          {"18446744073709551616", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(winipc::WindowFromText(c.text), c.window) << c.text;
}

} // namespace
