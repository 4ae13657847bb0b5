/*
 * Drives VKSocket and VKSocketEx directly against loopback ports, with no manager or worker.
 * PollConnect is the main witness: 1 once connected, 2 while pending, 4 without a handle. Each
 * started VKSocket connect leaves a reference in the process-wide DnsCache, so the tests release
 * what they added.
 */
#include "game/net/DnsCache.h"
#include "game/net/VKSocket.h"
#include "game/net/VKSocketEx.h"
#include "tests/game/net/LoopbackPort.h"

#include <gtest/gtest.h>

#include <chrono>
#include <netdb.h>
#include <string>
#include <thread>

namespace
{

using vorn::test::net::LoopbackPort;
using vorn::test::net::netWaitFor;

// Stands in for the resolver, so the unknown name fails at once without a network lookup.
int socketTestFailingResolve(const char*, const addrinfo*, addrinfo**)
{
    return EAI_NONAME;
}

TEST(VKSocketTest, WithoutAHandle)
{
    VKSocket socket;
    char buffer[4];
    EXPECT_EQ(socket.GetLocalPort(), 0);
    EXPECT_EQ(socket.PollConnect(), 4);
    EXPECT_FALSE(socket.IsReadable());
    EXPECT_FALSE(socket.IsWritable());
    // Without a handle both calls give -1; 0 has meanings of its own, a closed peer for Recv and a
    // full buffer for Send.
    EXPECT_EQ(socket.Recv(buffer, 4), -1);
    EXPECT_EQ(socket.Send(buffer, 4), -1);
    socket.Close();

    DnsCache::SetResolveFunction(&socketTestFailingResolve);
    EXPECT_FALSE(socket.Connect("no-such-host.invalid", 80));
    EXPECT_FALSE(socket.Connect("", 80));
    EXPECT_EQ(DnsCache::GetInstance().ReferenceCount("no-such-host.invalid"), 0);
    DnsCache::SetResolveFunction(nullptr);
}

TEST(VKSocketTest, ARefusedConnectStaysPending)
{
    LoopbackPort refused(false);
    // The cache is process-wide and earlier connections keep their references.
    const int32_t before = DnsCache::GetInstance().ReferenceCount("127.0.0.1");
    VKSocket socket;
    ASSERT_TRUE(socket.Connect("127.0.0.1", refused.port));
    // Long after the refusal has arrived (POLLERR and POLLHUP, then POLLHUP alone).
    for (int i = 0; i < 50; ++i)
    {
        // A refusal looks just like a connect in progress, so PollConnect alone can't tell a
        // caller that it failed.
        EXPECT_EQ(socket.PollConnect(), 2) << i;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(DnsCache::GetInstance().ReferenceCount("127.0.0.1"), before + 1); // kept once started
    DnsCache::GetInstance().Release("127.0.0.1");

    VKSocketEx probe;
    // Unlike VKSocket, which returned true for this port, VKSocketEx reports the refusal from
    // Connect itself.
    EXPECT_FALSE(probe.Connect("127.0.0.1", refused.port));
}

TEST(VKSocketTest, SendFillsRecvSeesTheCloseAndReconnectReplaces)
{
    LoopbackPort server(true);
    VKSocket socket;
    ASSERT_TRUE(socket.Connect("127.0.0.1", server.port));
    ASSERT_TRUE(netWaitFor([&] { return socket.PollConnect() == 1; }));
    const uint16_t firstPort = socket.GetLocalPort();
    EXPECT_NE(firstPort, 0);
    int peer = ::accept(server.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ::close(peer);
    char buffer[16];
    ASSERT_TRUE(netWaitFor([&] { return socket.IsReadable(); }));
    // The peer's close makes the socket readable, and the read then gives 0.
    EXPECT_EQ(socket.Recv(buffer, sizeof(buffer)), 0);

    // A second connect closes the first socket.
    ASSERT_TRUE(socket.Connect("127.0.0.1", server.port));
    ASSERT_TRUE(netWaitFor([&] { return socket.PollConnect() == 1; }));
    EXPECT_NE(socket.GetLocalPort(), firstPort);
    peer = ::accept(server.fd, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    // The peer never reads: the socket takes bytes until it returns 0.
    const std::string chunk(65536, 'x');
    int sent = 1;
    // The cap bounds the loop at 10000 chunks of 64 KiB, 625 MiB in all, far more than socket
    // buffers hold.
    for (int i = 0; i < 10000 && sent > 0; ++i)
        sent = socket.Send(chunk.data(), static_cast<int>(chunk.size()));
    EXPECT_EQ(sent, 0);
    EXPECT_FALSE(socket.IsWritable());
    ::close(peer);
    socket.Close();
    EXPECT_EQ(socket.PollConnect(), 4);
    // Two releases for the two connects above.
    DnsCache::GetInstance().Release("127.0.0.1");
    DnsCache::GetInstance().Release("127.0.0.1");

    VKSocketEx probe;
    // Succeeds though nobody calls accept: the kernel completes the handshake for a listening
    // port.
    EXPECT_TRUE(probe.Connect("127.0.0.1", server.port));
    EXPECT_NE(probe.GetLocalPort(), 0);
    probe.Close();
    EXPECT_EQ(probe.GetLocalPort(), 0);
}

} // namespace
