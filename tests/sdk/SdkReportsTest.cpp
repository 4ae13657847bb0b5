// The fields the SDK adds by itself: the common request fields, the merge into reports and
// the three reports, read back by the SDK server peer.

#include "sdk/ApiClient.h"

#include "sdk/DeviceInfo.h"
#include "sdk/SdkServerSettings.h"
#include "sdk/SdkState.h"
#include "sdk/SdkText.h"
#include "tests/sdk/SdkServerPeer.h"
#include "tests/sdk/SdkTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn::test::Json;
using vorn::test::memberNames;
using vorn::test::parseJson;
using vorn::test::runCommand;
using vorn::test::SdkServerPeer;
using vorn::test::stringMember;

class SdkReports : public vorn::test::SdkServerLogFolder
{
protected:
    void SetUp() override
    {
        SdkServerLogFolder::SetUp();
        qznet::releaseSdkState();
        qznet::setSdkServerSettings(peer.settings());
        qznet::sGameId = "1001";
        qznet::sPfGameId = "pf-7";
        qznet::sPackageId = "pkg-3";
        qznet::sChannel = "krgame";
        qznet::sUserId = "u-204";
        qznet::sSdkType = "2";
        qznet::sGameName = "vorn";
        qznet::sChannelData = "channel=krgame&id=9&key=secret-key";
    }

    void TearDown() override
    {
        qznet::releaseSdkState();
        SdkServerLogFolder::TearDown();
    }

    // The object the peer decoded from the last request, and its "ac".
    Json lastReport(std::string& ac) const
    {
        auto requests = peer.requests();
        if (requests.empty())
            return nullptr;
        ac = stringMember(cJSON_GetObjectItemCaseSensitive(requests.back().get(), "query"), "ac");
        return Json(cJSON_DetachItemFromObjectCaseSensitive(requests.back().get(), "decoded"));
    }

    static std::string hostName() { return vorn::test::splitLines(runCommand("hostname").output).at(0); }

    static std::string machineIdMd5()
    {
        const auto result = runCommand("printf %s \"$(cat /etc/machine-id)\" | md5sum");
        return result.output.substr(0, 32);
    }

    SdkServerPeer peer;
};

TEST_F(SdkReports, CommonParamsAreTheDeviceTextAndTheLaunchData)
{
    const std::string common =
        "os=5&version=1.0.22&game_version=1.0.22&os_version=1.0.22&platform_version=qitabanben"
        "&utma=" +
        machineIdMd5() + "&model=" + hostName();
    const auto text = qznet::buildCommonParams();
    EXPECT_EQ(std::string(text.get()), common + "&channel=krgame&id=9&key=secret-key");
    EXPECT_EQ(qznet::sCommonFields, common + "&game_name=vorn");
    EXPECT_EQ(qznet::sSdkVersion, "1.0.22");
    EXPECT_EQ(qznet::sUtma, machineIdMd5());
    const auto messages = logMessages();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), "result--------:" + common);
}

TEST_F(SdkReports, StepReportsCarryTheirMembersMergedWithoutOverwriting)
{
    qznet::buildCommonParams();
    // Values the merge must not replace.
    qznet::sSdkVersion = "9.9.9";
    qznet::sUtma = "own-utma";
    const std::vector<std::string> order = {"step",         "utma",       "device_time",      "game_id",
                                            "pf_game_id",   "package_id", "channel",          "user_id",
                                            "order_id",     "sdk_type",   "version",          "os",
                                            "game_version", "os_version", "platform_version", "model",
                                            "game_name",    "is_jsdk",    "is_encrypt_sdk",   "pf"};
    for (const auto& [ac, send] :
         {std::pair<std::string, void (*)(const std::string&)>{"sdk_step_report", &qznet::reportSdkStep},
          {"sdk_game_step_report", &qznet::reportGameStep}})
    {
        send("40");
        std::string sentAc;
        const Json report = lastReport(sentAc);
        ASSERT_TRUE(report) << ac;
        EXPECT_EQ(sentAc, ac);
        EXPECT_EQ(memberNames(report.get()), order) << ac;
        EXPECT_EQ(stringMember(report.get(), "step"), "40");
        EXPECT_EQ(stringMember(report.get(), "utma"), "own-utma");
        EXPECT_EQ(stringMember(report.get(), "version"), "9.9.9");
        EXPECT_EQ(stringMember(report.get(), "game_version"), "1.0.22");
        EXPECT_EQ(stringMember(report.get(), "device_time"), "1738310709");
        EXPECT_EQ(stringMember(report.get(), "order_id"), "");
        EXPECT_EQ(stringMember(report.get(), "channel"), "krgame");
        EXPECT_EQ(stringMember(report.get(), "user_id"), "u-204");
        EXPECT_EQ(stringMember(report.get(), "model"), hostName());
        EXPECT_EQ(stringMember(report.get(), "game_name"), "vorn");
    }
}

TEST_F(SdkReports, AReportBeforeTheCommonParamsMergesNothing)
{
    qznet::sChannel = "tarn";
    qznet::reportSdkStep("10");
    std::string ac;
    const Json report = lastReport(ac);
    ASSERT_TRUE(report);
    EXPECT_EQ(memberNames(report.get()),
              (std::vector<std::string>{"step", "utma", "device_time", "game_id", "pf_game_id", "package_id",
                                        "channel", "user_id", "order_id", "sdk_type", "version", "is_jsdk",
                                        "is_encrypt_sdk"}));
    EXPECT_EQ(stringMember(report.get(), "utma"), "");
    EXPECT_EQ(stringMember(report.get(), "version"), "");
}

TEST_F(SdkReports, MergeNeverOverwritesAndSkipsNull)
{
    qznet::mergeCommonFields(nullptr);
    qznet::buildCommonParams();
    const Json fields = parseJson(R"({"VERSION":"own","model":5})");
    qznet::mergeCommonFields(fields.get());
    EXPECT_EQ(memberNames(fields.get()),
              (std::vector<std::string>{"VERSION", "model", "os", "game_version", "os_version",
                                        "platform_version", "utma", "game_name"}));
    EXPECT_EQ(stringMember(fields.get(), "VERSION"), "own");
    EXPECT_EQ(cJSON_GetObjectItemCaseSensitive(fields.get(), "model")->valuedouble, 5);
}

TEST_F(SdkReports, TheDeviceReportHasNoStepAndNoOrderId)
{
    qznet::buildCommonParams();
    qznet::reportDevice();
    std::string ac;
    const Json report = lastReport(ac);
    ASSERT_TRUE(report);
    EXPECT_EQ(ac, "device_report");
    EXPECT_EQ(memberNames(report.get()), (std::vector<std::string>{"utma",
                                                                   "device_time",
                                                                   "game_id",
                                                                   "pf_game_id",
                                                                   "package_id",
                                                                   "channel",
                                                                   "user_id",
                                                                   "sdk_type",
                                                                   "version",
                                                                   "dev_os",
                                                                   "dev_os_version",
                                                                   "os_bit",
                                                                   "cpu",
                                                                   "mem_mb",
                                                                   "gpu",
                                                                   "dev_screen",
                                                                   "is_admin",
                                                                   "cpu_cores",
                                                                   "cpu_threads",
                                                                   "disk_free_bytes",
                                                                   "disk_total_bytes",
                                                                   "disk_type",
                                                                   "mem_avail_mb",
                                                                   "gpu_mem_mb",
                                                                   "gpu_driver",
                                                                   "screen_dpi",
                                                                   "screen_refresh",
                                                                   "monitor_count",
                                                                   "os",
                                                                   "game_version",
                                                                   "os_version",
                                                                   "platform_version",
                                                                   "model",
                                                                   "game_name",
                                                                   "is_jsdk",
                                                                   "is_encrypt_sdk",
                                                                   "pf"}));
    // Every value is text; the steady ones equal the inventory's.
    const qznet::DeviceInfo info = qznet::collectDeviceInfo();
    for (const cJSON* member = report->child; member; member = member->next)
    {
        const std::string name = member->string;
        EXPECT_TRUE(cJSON_IsString(member) || name == "is_jsdk" || name == "is_encrypt_sdk") << name;
    }
    EXPECT_EQ(stringMember(report.get(), "dev_os"), info.dev_os);
    EXPECT_EQ(stringMember(report.get(), "cpu"), info.cpu);
    EXPECT_EQ(stringMember(report.get(), "cpu_threads"), std::to_string(info.cpu_threads));
    EXPECT_EQ(stringMember(report.get(), "mem_mb"), std::to_string(info.mem_mb));
    EXPECT_EQ(stringMember(report.get(), "disk_total_bytes"), std::to_string(info.disk_total_bytes));
    EXPECT_EQ(stringMember(report.get(), "is_admin"), info.is_admin ? "1" : "0");
    EXPECT_EQ(stringMember(report.get(), "gpu_mem_mb"), "0");
}

} // namespace
