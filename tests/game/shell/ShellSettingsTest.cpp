#include "game/shell/ShellSettings.h"
#include "game/resources/CloudUrlSigner.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace
{

using vorn::test::TempDir;

TEST(ShellSettingsTest, MissingFileAndMembersGiveTheDefaults)
{
    TempDir dir;
    ShellSettings settings;
    settings.packageInfoHost = "changed";
    ASSERT_TRUE(ShellSettings::load(dir.file("absent.json"), settings));
    EXPECT_FALSE(settings.developerAccessCode.has_value());
    EXPECT_FALSE(settings.launchSignatureSalt.has_value());
    EXPECT_FALSE(settings.blobMasterSecret.has_value());
    EXPECT_EQ(settings.packageInfoHost, "127.0.0.1");

    ASSERT_TRUE(ShellSettings::load(dir.write("s.json", "{\"developer_access_code\":\"\"}"), settings));
    // Present though empty: a member given is a member set.
    ASSERT_TRUE(settings.developerAccessCode.has_value());
    EXPECT_EQ(*settings.developerAccessCode, "");
    EXPECT_FALSE(settings.launchSignatureSalt.has_value());
}

TEST(ShellSettingsTest, MembersAreReadAndFaultsNeverShowValues)
{
    TempDir dir;
    const std::string secret(64, 'a');
    const std::string path = dir.write(
        "s.json", "{\"launch_signature_salt\":\"salt-value1\",\"blob_master_secret\":\"" + secret +
                      "\",\"crash_upload\":{\"host\":\"h\",\"access_key_id\":\"id\",\"secret_key\":\"sk\"},"
                      "\"user_config_key\":\"u\",\"signed_zip_key\":\"z\",\"extra_ca_file\":\"/ca\"}");
    ShellSettings settings;
    ASSERT_TRUE(ShellSettings::load(path, settings));
    EXPECT_EQ(settings.launchSignatureSalt.value_or(""), "salt-value1");
    EXPECT_EQ(settings.blobMasterSecret.value_or(""), secret);
    EXPECT_EQ(settings.crashUpload.secretKey, "sk");
    EXPECT_EQ(settings.userConfigKey, "u");
    EXPECT_EQ(settings.signedZipKey, "z");
    EXPECT_EQ(settings.extraCaFile, "/ca");

    vorn::test::LogCapture log;
    ShellSettings kept = settings;
    EXPECT_FALSE(ShellSettings::load(dir.write("bad.json", "{\"launch_signature_salt\":5}"), kept));
    EXPECT_EQ(kept.launchSignatureSalt.value_or(""), "salt-value1");
    EXPECT_TRUE(log.contains("bad.json"));

    ASSERT_TRUE(ShellSettings::load(
        dir.write("short.json", "{\"blob_master_secret\":\"abc-not-hex-secret\"}"), kept));
    EXPECT_FALSE(kept.blobMasterSecret.has_value());
    EXPECT_TRUE(log.contains("blob_master_secret"));
    EXPECT_FALSE(log.contains("abc-not-hex-secret"));
}

TEST(ShellSettingsTest, AnUnreadableResourceKeyFileIsNamedNotRead)
{
    TempDir dir;
    ShellSettings settings;
    settings.resourcePrivateKeyFile = dir.file("missing.pem");
    vorn::test::LogCapture log;
    settings.applyResourceKeys();
    EXPECT_TRUE(log.contains("missing.pem"));
    log.clear();
    settings.resourcePrivateKeyFile = dir.write("key.pem", "-----BEGIN RSA PRIVATE KEY-----\nsecret\n");
    settings.presetResourceKey = "0123456789abcdef";
    settings.applyResourceKeys();
    EXPECT_FALSE(log.contains("secret"));
    EXPECT_FALSE(log.contains("0123456789abcdef"));
}

TEST(ShellSettingsTest, TheProtocolKeysAreAPairOfSixteenBitNumbers)
{
    struct Case
    {
        const char* members;
        std::optional<uint16_t> sender;
        std::optional<uint16_t> keyConstant;
        const char* logged; // the member named in the log, or empty
    };
    const Case cases[] = {
        {"\"net_sender_value\":47111,\"net_key_constant\":65535", 47111, 65535, ""},
        {"\"net_sender_value\":0,\"net_key_constant\":\"4242\"", 0, 4242, ""},
        {"\"net_key_constant\":31337", std::nullopt, 31337, ""},
        {"\"net_sender_value\":65536,\"net_key_constant\":31337", std::nullopt, 31337, "net_sender_value"},
        {"\"net_sender_value\":47111,\"net_key_constant\":-5", 47111, std::nullopt, "net_key_constant"},
    };
    TempDir dir;
    for (const Case& c : cases)
    {
        vorn::test::LogCapture log;
        ShellSettings settings;
        ASSERT_TRUE(ShellSettings::load(dir.write("s.json", std::string("{") + c.members + "}"), settings))
            << c.members;
        EXPECT_EQ(settings.netSenderValue, c.sender) << c.members;
        EXPECT_EQ(settings.netKeyConstant, c.keyConstant) << c.members;
        if (*c.logged != '\0')
        {
            EXPECT_TRUE(log.contains(c.logged)) << c.members;
        }
        else
        {
            EXPECT_FALSE(log.contains("ShellSettings")) << c.members;
        }
        // The file's path is random and may hold "-5" or digits of its own; only the rest
        // of the log must be free of the values.
        std::string text = log.text();
        for (size_t at; (at = text.find(dir.path())) != std::string::npos;)
            text.erase(at, dir.path().size());
        for (const char* value : {"47111", "65536", "31337", "4242", "-5"})
            EXPECT_EQ(text.find(value), std::string::npos) << c.members << " logged " << value;
    }
}

TEST(ShellSettingsTest, BoundsAgainstServersAreReadAndNegativeOnesRefused)
{
    TempDir dir;
    ShellSettings settings;
    ASSERT_TRUE(ShellSettings::load(dir.write("s.json", "{}"), settings));
    for (const int value : {settings.netQueueMessages, settings.netQueueBytes, settings.netSendQueueBytes,
                            settings.downloadDeadlineSeconds, settings.downloadDeadlineSecondsPer4MiB,
                            settings.downloadFloorBytes, settings.downloadFloorSeconds, settings.unpackRatio,
                            settings.unpackCapMiB, settings.fontAtlasIdleCache, settings.labelTextureBudgetMiB})
        EXPECT_EQ(value, 0); // the client's own defaults
    ASSERT_TRUE(ShellSettings::load(
        dir.write("s.json", "{\"net_queue_messages\":500,\"net_queue_bytes\":1048576,"
                            "\"net_send_queue_bytes\":65536,"
                            "\"download_deadline_seconds\":30,\"download_deadline_seconds_per_4mib\":5,"
                            "\"download_floor_bytes\":64,\"download_floor_seconds\":2,"
                            "\"unpack_ratio\":8,\"unpack_cap_mib\":256,\"font_atlas_idle_cache\":12,"
                            "\"label_texture_budget_mib\":96}"),
        settings));
    EXPECT_EQ(settings.netQueueMessages, 500);
    EXPECT_EQ(settings.netQueueBytes, 1048576);
    EXPECT_EQ(settings.netSendQueueBytes, 65536);
    EXPECT_EQ(settings.downloadDeadlineSeconds, 30);
    EXPECT_EQ(settings.downloadDeadlineSecondsPer4MiB, 5);
    EXPECT_EQ(settings.downloadFloorBytes, 64);
    EXPECT_EQ(settings.downloadFloorSeconds, 2);
    EXPECT_EQ(settings.unpackRatio, 8);
    EXPECT_EQ(settings.unpackCapMiB, 256);
    EXPECT_EQ(settings.fontAtlasIdleCache, 12);
    EXPECT_EQ(settings.labelTextureBudgetMiB, 96);

    vorn::test::LogCapture log;
    ASSERT_TRUE(ShellSettings::load(
        dir.write("s.json", "{\"net_queue_bytes\":-1,\"unpack_ratio\":-64,\"download_floor_seconds\":-3,"
                            "\"net_send_queue_bytes\":-2,\"font_atlas_idle_cache\":-4,"
                            "\"label_texture_budget_mib\":-5}"),
        settings));
    EXPECT_EQ(settings.netQueueBytes, 0);
    EXPECT_EQ(settings.netSendQueueBytes, 0);
    EXPECT_EQ(settings.unpackRatio, 0);
    EXPECT_EQ(settings.downloadFloorSeconds, 0);
    EXPECT_EQ(settings.fontAtlasIdleCache, 0);
    EXPECT_TRUE(log.contains("\"download_floor_seconds\" in \"" + dir.file("s.json") + "\" is -3, below 0"));
    EXPECT_TRUE(log.contains("\"font_atlas_idle_cache\" in \"" + dir.file("s.json") + "\" is -4, below 0"));
    EXPECT_EQ(settings.labelTextureBudgetMiB, 0);
    EXPECT_TRUE(log.contains("\"label_texture_budget_mib\" in \"" + dir.file("s.json") + "\" is -5, below 0"));
    EXPECT_TRUE(log.contains("\"net_queue_bytes\" in \"" + dir.file("s.json") +
                             "\" is -1, below 0; the default is taken"));
    EXPECT_TRUE(log.contains("\"unpack_ratio\" in \"" + dir.file("s.json") + "\" is -64, below 0"));
    EXPECT_TRUE(log.contains("\"net_send_queue_bytes\" in \"" + dir.file("s.json") + "\" is -2, below 0"));
}

TEST(ShellSettingsTest, TheInstalledFileCarriesTheShippedKeys)
{
    std::ifstream file(std::string(VORN_SOURCE_DIR) + "/game/shell/vorn-settings.json");
    std::stringstream text;
    text << file.rdbuf();
    TempDir dir;
    ShellSettings settings;
    ASSERT_TRUE(ShellSettings::load(dir.write("vorn-settings.json", text.str()), settings));
    EXPECT_EQ(settings.userConfigKey, "grentoqu^&*");
    EXPECT_EQ(settings.signedZipKey, "fodraqimelbuzwen");
    EXPECT_FALSE(settings.launchSignatureSalt.has_value());
    EXPECT_TRUE(settings.crashUpload.secretKey.empty());
    EXPECT_TRUE(settings.netSenderValue.has_value());
    EXPECT_TRUE(settings.netKeyConstant.has_value());
}

TEST(CloudUrlSignerTest, ConfigurationsAreFiledByHost)
{
    struct Case
    {
        const char* address;
        const char* host;
    };
    const Case hosts[] = {{"https://Bucket.Example.com:8443/a/b?q=1", "bucket.example.com"},
                          {"bucket.example.com", "bucket.example.com"},
                          {"http://user:pw@h.example/x", "h.example"},
                          {"https://", ""},
                          {"", ""}};
    for (const auto& c : hosts)
        EXPECT_EQ(CloudUrlSigner::hostOf(c.address), c.host) << c.address;

    CloudUrlSigner signer;
    signer.addConfig({"s3", "id1", "secret1", "b", "https://files.example", "r"});
    signer.addConfig({"oss", "id2", "secret2", "b", "files.example/other", "r"});
    ASSERT_TRUE(signer.findConfig("FILES.example").has_value());
    EXPECT_EQ(signer.findConfig("files.example")->keyId, "id2");
    vorn::test::LogCapture log;
    signer.addConfig({"s3", "id3", "secret3", "b", "", "r"});
    EXPECT_TRUE(log.contains("without a host"));
}

} // namespace
