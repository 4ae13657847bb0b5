// The channel runtime's entry points under an address-space cap, in a child process: a
// configuration file that claims a gigabyte, a hall frame that claims a terabyte, open ids and
// port texts of every shape.

#include "platform/wsclient/WsClient.h"
#include "sdk/ChannelDetect.h"
#include "sdk/ChannelHooks.h"
#include "sdk/GameWebSocketClient.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"
#include "tests/engine/services/ServerProcess.h"
#include "tests/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace
{

bool inChannelHostileChild()
{
    return std::getenv("VORN_CHANNEL_HOSTILE_CHILD") != nullptr;
}

TEST(ChannelHostile, HugeInputStaysWithinAMemoryBudget)
{
#if defined(VORN_SDK_TEST_SANITIZED)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_CHANNEL_HOSTILE_CHILD=1", "ChannelHostileChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

TEST(ChannelHostileChild, EntryPoints)
{
    if (!inChannelHostileChild())
        GTEST_SKIP() << "runs in the child process of HugeInputStaysWithinAMemoryBudget";
    vorn::test::TempDir dir;
    const std::string ini = dir.write("QZSdk_config.ini", "[setting]\n");
    ASSERT_EQ(::truncate(ini.c_str(), 1ll << 30), 0);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    vorn::test::ServerProcess crafted(
        "python3 " + vorn::test::shellQuote(std::string(VORN_SDK_TEST_PEERS) + "crafted_ws_peer.py") + " " +
        vorn::test::shellQuote(dir.path()));
    ASSERT_NE(crafted.port, 0);

    ASSERT_TRUE(vorn::test::capAddressSpace(160u << 20));

    qznet::sChannelID = 0;
    EXPECT_EQ(qznet::detectChannel(std::string(8 << 20, 'p')), 0);
    EXPECT_TRUE(qznet::checkFields(std::string(1 << 20, '&')) == false);

    // A frame claiming 2^40 bytes closes the connection before anything is allocated for it.
    vorn::wsclient::WsClient client;
    int closes = 0;
    ASSERT_TRUE(client.connect(crafted.port, "/websocket/enormous",
                               [&](vorn::wsclient::WsEvent event, std::string_view)
                               { closes += event == vorn::wsclient::WsEvent::Close; }));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!client.closed() && std::chrono::steady_clock::now() < deadline)
        client.poll(100);
    EXPECT_EQ(closes, 1);

    // Long and odd open ids and ports never start a bad request or a connection.
    for (const std::string& port : {std::string(1 << 20, '9'), std::string(" 1\n"), std::string("+")})
        qznet::startHallConnection(std::string(1 << 20, '\n'), port);
    qznet::releaseSdkState();
}

} // namespace
