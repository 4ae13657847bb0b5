// The server protocol and the device inventory fed large and malformed input under an
// address-space cap: replies of several MiB, nesting past the parser's limit, a reply over the
// transfer's bound, a large request, and system files that claim a gigabyte.

#include "sdk/ApiClient.h"

#include "sdk/DeviceInfo.h"
#include "sdk/FormPost.h"
#include "sdk/Scramble.h"
#include "sdk/SdkServerSettings.h"
#include "tests/sdk/SdkServerPeer.h"
#include "tests/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace
{

using vorn::test::parseJson;
using vorn::test::TempDir;

TEST(SdkServerHostile, RepliesAndSystemFilesStayWithinAMemoryBudget)
{
#if defined(VORN_SDK_TEST_SANITIZED)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_SDK_SERVER_HOSTILE_CHILD=1", "SdkServerHostileChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

class SdkServerHostileChild : public vorn::test::SdkLogFolder
{
};

TEST_F(SdkServerHostileChild, EntryPoints)
{
    if (!std::getenv("VORN_SDK_SERVER_HOSTILE_CHILD"))
        GTEST_SKIP() << "runs in the child process of RepliesAndSystemFilesStayWithinAMemoryBudget";
    // The peer is a process of its own, started before the cap.
    vorn::test::SdkServerPeer peer;
    qznet::setSdkServerSettings(peer.settings());
    const std::string deep(200000, '[');
    peer.script(R"({"big": {"big": 8388608},
                    "bad_d": {"json": {"code": 0}, "plain_text": ")" +
                std::string(3u << 20, 'z') + R"(", "ts": "1738310709"},
                    "deep": {"raw": ")" +
                deep + R"("},
                    "over": {"big": 33554433}})");
    TempDir root;
    for (const char* name : {"proc/cpuinfo", "proc/meminfo", "etc/os-release", "etc/machine-id"})
        ASSERT_EQ(::truncate(root.write(name, "model name : x\n").c_str(), 1ll << 30), 0) << name;
    qznet::setDeviceSourceRoot(root.path());

    ASSERT_TRUE(vorn::test::capAddressSpace(256u << 20));

    const std::string big = qznet::ApiClient("client", "big", nullptr);
    EXPECT_EQ(big.size(), 8388608u);
    const auto badD = parseJson(qznet::ApiClient("client", "bad_d", nullptr));
    ASSERT_TRUE(badD);
    EXPECT_EQ(vorn::test::memberNames(cJSON_GetObjectItemCaseSensitive(badD.get(), "data")),
              (std::vector<std::string>{"d", "ts"}));
    EXPECT_EQ(qznet::ApiClient("client", "deep", nullptr), deep);
    EXPECT_EQ(qznet::ApiClient("client", "over", nullptr), "");

    // A request object of several MiB reaches the peer whole.
    cJSON* fields = cJSON_CreateObject();
    cJSON_AddStringToObject(fields, "text", std::string(4u << 20, 't').c_str());
    qznet::ApiClient("report", "chat_report", fields);
    cJSON_Delete(fields);
    const auto requests = peer.requests();
    ASSERT_EQ(requests.size(), 5u);
    const cJSON* sent = cJSON_GetObjectItemCaseSensitive(requests.back().get(), "decoded");
    EXPECT_EQ(vorn::test::stringMember(sent, "text").size(), 4u << 20);

    // Files read a bounded part: the cpu text is there, the rest too large or not text.
    const qznet::DeviceInfo info = qznet::collectDeviceInfo();
    EXPECT_EQ(info.cpu, "x");
    EXPECT_EQ(info.mem_mb, 0);
    EXPECT_EQ(qznet::getMachineGuid(), "");
    qznet::setDeviceSourceRoot("");
    qznet::setSdkServerSettings({});
}

} // namespace
