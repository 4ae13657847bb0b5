// Window messages between processes against their baseline, in the same run: an acknowledged
// winipc::SendMessage of a GameNotifyData (WM_COPYDATA) to a window of a peer process, against
// a bare SOCK_SEQPACKET exchange between the same two processes (connect, send the same 560
// bytes, one-byte reply, close: one connection per message, as SendMessage makes).

#include "BaselineReporter.h"

#include "launcher/GameNotifyData.h"
#include "platform/msgloop/MsgLoop.h"
#include "platform/winipc/WinIpc.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

namespace msgloop = vorn::msgloop;
namespace winipc = vorn::winipc;

// Set in main before the fork, so both processes have the path. The window below is looked up
// after the fork and is known to the parent only.
std::string s_benchIpcBarePath;
winipc::RemoteWindow s_benchIpcWindow = 0;

// The peer process: a published window that answers WM_COPYDATA, and a bare endpoint that
// answers every packet with one byte.
[[noreturn]] void benchIpcPeer()
{
    // Runs in the forked child and leaves only through _exit, so it never returns into main and
    // skips the exit handlers inherited from the parent. Code 2 means the bare endpoint failed,
    // code 3 that the window was not published.
    const int bare = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, s_benchIpcBarePath.c_str());
    // The endpoint listens before the window is published further down. Once the parent finds the
    // window, it can therefore connect to the bare path as well.
    if (::bind(bare, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || ::listen(bare, 16) != 0)
        ::_exit(2);
    // The accept loop needs its own thread because this one goes on to run the message loop.
    // SOCK_SEQPACKET keeps packet boundaries, so one recv takes one whole message; it returns 0
    // when the client closes, which ends the inner loop.
    std::thread(
        [bare]
        {
            unsigned char packet[1024];
            for (;;)
            {
                const int fd = ::accept4(bare, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    continue;
                while (::recv(fd, packet, sizeof(packet), 0) > 0)
                    (void)::send(fd, packet, 1, MSG_NOSIGNAL);
                ::close(fd);
            }
        })
        .detach();
    msgloop::WindowDesc desc;
    desc.className = "BenchIpcPeer";
    desc.proc = [](msgloop::WindowId, uint32_t msg, uint64_t, int64_t) -> int64_t
    { return msg == winipc::WM_COPYDATA ? 1 : 0; };
    const msgloop::WindowId window = msgloop::createWindow(desc);
    if (!winipc::publish(window, "bench peer", [](uint32_t msg) { return msg == winipc::WM_COPYDATA; }))
        ::_exit(3);
    msgloop::runModal([] { return ::getppid() == 1; });
    ::_exit(0);
}

void benchIpcBaseline(benchmark::State& state)
{
    const launcher::GameNotifyData data = launcher::MakeGameNotifyData(1);
    // Zeroed room for a header comes before the data, so the bare packet carries header and
    // payload bytes alike.
    unsigned char packet[winipc::kHeaderBytes + sizeof(data)] = {};
    std::memcpy(packet + winipc::kHeaderBytes, &data, sizeof(data));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, s_benchIpcBarePath.c_str());
    for (auto _ : state)
    {
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        unsigned char reply = 0;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::send(fd, packet, sizeof(packet), MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof(packet)) ||
            ::recv(fd, &reply, 1, 0) != 1)
            state.SkipWithError("the bare peer did not answer");
        ::close(fd);
    }
}
// Wall time is used because much of the work happens in the peer; this process's CPU time would
// leave out the wait for the reply.
BENCHMARK(benchIpcBaseline)->Name("copydata_send/baseline")->UseRealTime();

void benchIpcSendMessage(benchmark::State& state)
{
    const launcher::GameNotifyData data = launcher::MakeGameNotifyData(1);
    winipc::COPYDATASTRUCT block;
    block.dwData = launcher::kGameNotifyDataTag;
    block.cbData = sizeof(data);
    // The block holds only a pointer, so data has to outlive the loop.
    block.lpData = &data;
    for (auto _ : state)
        if (!winipc::SendMessage(s_benchIpcWindow, winipc::WM_COPYDATA, 0, 0, &block))
            state.SkipWithError("the window did not acknowledge");
}
BENCHMARK(benchIpcSendMessage)->Name("copydata_send/winipc::SendMessage")->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // A writable array, since mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/vorn-bench-ipc-XXXXXX";
    if (!::mkdtemp(folder))
        return 1;
    ::setenv("XDG_RUNTIME_DIR", folder, 1);
    s_benchIpcBarePath = std::string(folder) + "/bare";
    // Fork comes after the environment variable and the path are set, so the child inherits both.
    const pid_t peer = ::fork();
    if (peer == 0)
        benchIpcPeer();
    // Gives the peer up to 500 tries, 10 ms apart, about 5 seconds, to publish its window. A zero
    // handle means it was not found yet.
    for (int i = 0; i < 500 && !s_benchIpcWindow; ++i)
    {
        s_benchIpcWindow = winipc::FindWindow("bench peer");
        if (!s_benchIpcWindow)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const int status = s_benchIpcWindow ? vorn::bench::runWithBaselines(argc, argv) : 1;
    ::kill(peer, SIGTERM);
    ::waitpid(peer, nullptr, 0);
    // The folder goes last, after the peer, whose socket lives in it, has been killed and reaped.
    std::system(("rm -rf " + std::string(folder)).c_str());
    return status;
}
