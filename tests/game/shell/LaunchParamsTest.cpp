#include "engine/base/FileUtils.h"
#include "game/shell/PlatformAdapterWin32.h"
#include "game/shell/ShellSettings.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

constexpr int64_t kNow = 1'800'000'000;
constexpr const char* kSalt = "pepper-0042";

// Signs the object the way the launcher does, with Python's hashlib; `after` members are
// changed once the object is signed, `lower` writes the signature in lower case. Each argument
// is one spec; the signed objects come out one a line.
const char* kSignScript = R"PY(
import hashlib, json, sys
def one(spec):
    obj = spec["object"]
    salt = hashlib.md5(spec["salt"].encode()).hexdigest().upper()
    signed = "".join(obj.get(k, "") for k in
        ["click_time", "game_id", "game_root_dir", "game_type", "logon_mod_dir", "engine_mod_dir"])
    sign = hashlib.md5((signed + salt).encode()).hexdigest().upper()
    obj["sign"] = sign.lower() if spec.get("lower") else sign
    obj.update(spec.get("after", {}))
    return json.dumps(obj)
sys.stdout.write("\n".join(one(json.loads(a)) for a in sys.argv[1:]))
)PY";

class LaunchParamsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ShellSettings settings;
        settings.launchSignatureSalt = kSalt;
        ShellSettings::install(settings);
        _script = _dir.write("sign.py", kSignScript);
        _adapter.setClock([] { return kNow; });
        auto* files = ax::FileUtils::getInstance();
        _searchPaths = files->getOriginalSearchPaths();
        _root = files->getDefaultResourceRootPath();
        _writable = files->getWritablePath();
    }

    void TearDown() override
    {
        auto* files = ax::FileUtils::getInstance();
        files->setDefaultResourceRootPath(_root);
        files->setSearchPaths(_searchPaths);
        files->setWritablePath(_writable);
        ShellSettings::install(ShellSettings());
    }

    // What sign() and signAll() take: the object members as JSON text (without braces).
    static std::string spec(const std::string& members, const std::string& after = "", bool lower = false)
    {
        return "{\"salt\":\"" + std::string(kSalt) + "\",\"object\":{" + members + "},\"after\":{" + after +
               "},\"lower\":" + (lower ? "true" : "false") + "}";
    }

    // The object members as JSON text (without braces), signed by Python.
    std::string sign(const std::string& members, const std::string& after = "", bool lower = false)
    {
        const std::vector<std::string> one = signAll({spec(members, after, lower)});
        return one.empty() ? std::string() : one.front();
    }

    // Several specs signed by one Python run, in their order.
    std::vector<std::string> signAll(const std::vector<std::string>& specs)
    {
        std::string command = "python3 " + shellQuote(_script);
        for (const std::string& s : specs)
            command += " " + shellQuote(s);
        const auto result = runCommand(command);
        EXPECT_EQ(result.status, 0) << result.output;
        std::vector<std::string> lines = vorn::test::splitLines(result.output);
        EXPECT_EQ(lines.size(), specs.size()) << result.output;
        lines.resize(specs.size());
        return lines;
    }

    static std::string clickTime(int64_t offset)
    {
        return "\"click_time\":\"" + std::to_string(kNow + offset) + "\"";
    }

    std::string base(int64_t offset = -1)
    {
        return clickTime(offset) + ",\"game_id\":\"g1\",\"game_root_dir\":\"/r\",\"game_type\":\"t\","
                                   "\"logon_mod_dir\":\"/l\",\"engine_mod_dir\":\"/e\",\"token\":\"tk\","
                                   "\"update_api_url\":\"https://api.example\"";
    }

    TempDir _dir;
    std::string _script;
    PlatformAdapterWin32 _adapter;
    std::vector<std::string> _searchPaths;
    std::string _root;
    std::string _writable;
};

TEST_F(LaunchParamsTest, FreshnessSignatureAndMemberTypes)
{
    struct Case
    {
        const char* what;
        // A spec for Python to sign, or the text itself when `signedByPython` is false.
        std::string object;
        bool accepted;
        bool signedByPython = true;
    };
    Case cases[] = {
        {"9 s old", spec(base(-9)), true},
        {"10 s old", spec(base(-10)), false},
        {"9 s ahead", spec(base(9)), true},
        {"10 s ahead", spec(base(10)), false},
        {"11 s ahead", spec(base(11)), false},
        {"lower-case sign", spec(base(), "", true), false},
        {"click_time changed", spec(base(), clickTime(-2)), false},
        {"game_id changed", spec(base(), "\"game_id\":\"g2\""), false},
        {"game_root_dir changed", spec(base(), "\"game_root_dir\":\"/x\""), false},
        {"game_type changed", spec(base(), "\"game_type\":\"u\""), false},
        {"logon_mod_dir changed", spec(base(), "\"logon_mod_dir\":\"/x\""), false},
        {"engine_mod_dir changed", spec(base(), "\"engine_mod_dir\":\"/x\""), false},
        {"token changed", spec(base(), "\"token\":\"other\""), true},
        {"non-numeric click_time", spec(base() + ",\"click_time\":\"soon\""), false},
        {"integer member 4.5", spec(base() + ",\"app_id\":4.5"), false},
        {"number for a text member", spec(base() + ",\"token\":5"), false},
        {"not an object", "[1,2]", false, false},
        {"not JSON", "{\"click_time\":", false, false},
        {"empty text", "", false, false},
    };
    std::vector<std::string> specs;
    for (const auto& c : cases)
        if (c.signedByPython)
            specs.push_back(c.object);
    const std::vector<std::string> signedObjects = signAll(specs);
    size_t next = 0;
    for (auto& c : cases)
        if (c.signedByPython)
            c.object = signedObjects[next++];
    for (const auto& c : cases)
    {
        PlatformAdapterWin32 adapter;
        adapter.setClock([] { return kNow; });
        EXPECT_EQ(adapter.InitCommandLine(c.object), c.accepted) << c.what;
        // A refused object leaves the table as it was.
        if (!c.accepted)
        {
            EXPECT_TRUE(adapter.GetCmdValue("token").isNull()) << c.what;
            EXPECT_EQ(adapter.GetApiUrl(false), "") << c.what;
        }
    }
}

TEST_F(LaunchParamsTest, TimesAfter2038StillCompare)
{
    constexpr int64_t later = 2'200'000'000;
    _adapter.setClock([] { return later; });
    const std::string rest = ",\"game_id\":\"g1\",\"update_api_url\":\"https://api.example\"";
    EXPECT_TRUE(
        _adapter.InitCommandLine(sign("\"click_time\":\"" + std::to_string(later - 3) + "\"" + rest)));
    // The same seconds wrapped to 32 bits are far in the past.
    const int64_t wrapped = static_cast<int32_t>(static_cast<uint32_t>(later - 3));
    EXPECT_FALSE(_adapter.InitCommandLine(sign("\"click_time\":\"" + std::to_string(wrapped) + "\"" + rest)));
}

TEST_F(LaunchParamsTest, WithoutASaltEveryObjectIsRefused)
{
    ShellSettings::install(ShellSettings());
    EXPECT_FALSE(_adapter.InitCommandLine(sign(base())));
}

TEST_F(LaunchParamsTest, AcceptedObjectFillsTheTableWithItsTypes)
{
    EXPECT_FALSE(_adapter.GetCmdValue("is_visitor").asBool(true));
    EXPECT_EQ(_adapter.GetCmdValue("is_visitor").getType(), ax::Value::Type::BOOLEAN);
    EXPECT_TRUE(_adapter.GetCmdValue("never_written").isNull());
    _adapter.SetCmdValue("kept", "yes");

    ASSERT_TRUE(_adapter.InitCommandLine(
        sign(base() + ",\"app_id\":\"42\",\"release_type\":\"TRUE\",\"open_id\":\" -7x\",\"mother_pack\":3,"
                      "\"tradeid\":\"t\",\"areaid\":\"a\",\"app_config1\":\"c1\"")));
    const auto appId = _adapter.GetCmdValue("app_id");
    EXPECT_EQ(appId.getType(), ax::Value::Type::INTEGER);
    EXPECT_EQ(appId.asInt(), 42);
    EXPECT_EQ(_adapter.GetCmdValue("release_type").asInt(), 1);
    EXPECT_EQ(_adapter.GetCmdValue("open_id").asInt(), -7);
    EXPECT_EQ(_adapter.GetCmdValue("mother_pack").asInt(), 3);
    EXPECT_EQ(_adapter.GetCmdValue("uapp_key").getType(), ax::Value::Type::INTEGER);
    EXPECT_EQ(_adapter.GetCmdValue("token").asString(), "tk");
    EXPECT_EQ(_adapter.GetCmdValue("box_sdk_url").getType(), ax::Value::Type::STRING);
    EXPECT_EQ(_adapter.GetCmdValue("static_list").getType(), ax::Value::Type::BOOLEAN);
    EXPECT_EQ(_adapter.GetCmdValue("kept").asString(), "yes");
    EXPECT_EQ(_adapter.GetApiUrl(false), "https://api.example");
    // Not box mode: neither visitor data nor the list addresses are stored.
    EXPECT_TRUE(_adapter.GetCmdValue("tradeid").isNull());
    EXPECT_TRUE(_adapter.GetCmdValue("app_config1").isNull());
    EXPECT_FALSE(_adapter.GetCmdValue("is_visitor").asBool(true));
}

TEST_F(LaunchParamsTest, BoxModeInstallsTheFoldersAndVisitorData)
{
    const std::string root = _dir.path() + "root";
    const std::string logon = _dir.path() + "logon";
    const std::string writable = _dir.path() + "write";
    const std::string members =
        clickTime(-1) +
        ",\"game_id\":\"g\",\"game_type\":\"t\",\"engine_mod_dir\":\"/e\",\"game_root_dir\":\"" + root +
        "\",\"logon_mod_dir\":\"" + logon + "\",\"write_enable_dir\":\"" + writable +
        "\",\"tradeid\":\"T1\",\"areaid\":\"A1\",\"update_api_url\":\"https://api.example\"";

    // "Box" is not box mode.
    ASSERT_TRUE(_adapter.InitCommandLine(sign(members + ",\"launcher_type\":\"Box\"")));
    auto* files = ax::FileUtils::getInstance();
    EXPECT_EQ(files->getDefaultResourceRootPath(), _root);
    EXPECT_TRUE(_adapter.GetCmdValue("tradeid").isNull());

    // An empty folder refuses the launch and installs nothing.
    EXPECT_FALSE(
        _adapter.InitCommandLine(sign(members + ",\"launcher_type\":\"box\",\"write_enable_dir\":\"\"")));
    EXPECT_EQ(files->getDefaultResourceRootPath(), _root);

    // With "update_api_url" set nothing is fetched: the launch succeeds offline.
    ASSERT_TRUE(_adapter.InitCommandLine(sign(members + ",\"launcher_type\":\"box\"")));
    EXPECT_EQ(files->getDefaultResourceRootPath(), root + "/");
    const auto& paths = files->getOriginalSearchPaths();
    ASSERT_GE(paths.size(), 2u);
    EXPECT_EQ(paths[paths.size() - 2], logon);
    EXPECT_EQ(paths.back(), logon + "/mod_start");
    EXPECT_EQ(files->getWritablePath(), writable + "/");
    EXPECT_EQ(_adapter.GetCmdValue("tradeid").asString(), "T1");
    EXPECT_EQ(_adapter.GetCmdValue("areaid").asString(), "A1");
    EXPECT_TRUE(_adapter.GetCmdValue("is_visitor").asBool());

    // InitEnvJson after a box launch changes nothing, even with an env.json in reach.
    _dir.write("res/env.json", "{\"update_api_url\":\"https://elsewhere\",\"token\":\"x\"}");
    files->addSearchPath(_dir.path() + "res");
    EXPECT_TRUE(_adapter.InitEnvJson());
    EXPECT_EQ(_adapter.GetCmdValue("launcher_type").asString(), "box");
    EXPECT_EQ(_adapter.GetApiUrl(false), "https://api.example");
}

TEST_F(LaunchParamsTest, BoxModeWithoutAnUpdateAddressNeedsTheStaticList)
{
    const std::string members =
        clickTime(-1) +
        ",\"game_id\":\"g\",\"game_type\":\"t\",\"engine_mod_dir\":\"/e\",\"game_root_dir\":\"" +
        _dir.path() + "r\",\"logon_mod_dir\":\"" + _dir.path() + "l\",\"write_enable_dir\":\"" + _dir.path() +
        "w/\",\"launcher_type\":\"box\",\"app_config1\":\"http://127.0.0.1:1/a\","
        "\"app_config2\":\"http://127.0.0.1:1/b\"";
    EXPECT_FALSE(_adapter.InitCommandLine(sign(members)));
    // The folders and the table values stay applied.
    EXPECT_EQ(ax::FileUtils::getInstance()->getWritablePath(), _dir.path() + "w/");
    EXPECT_EQ(_adapter.GetCmdValue("launcher_type").asString(), "box");
}

TEST_F(LaunchParamsTest, EnvJsonMissingInvalidAndWithoutUpdateAddress)
{
    auto* files = ax::FileUtils::getInstance();
    files->addSearchPath(_dir.path() + "env");
    files->purgeCachedEntries();
    EXPECT_FALSE(_adapter.InitEnvJson());
    EXPECT_TRUE(_adapter.GetCmdValue("launcher_type").isNull());

    _dir.write("env/env.json", "{\"game_id\": 5}");
    files->purgeCachedEntries();
    EXPECT_FALSE(_adapter.InitEnvJson());
    EXPECT_TRUE(_adapter.GetCmdValue("launcher_type").isNull());

    _dir.write("env/env.json",
               "{\"appsecretkey\":\"s3\",\"game_id\":\"7\",\"update_api_url\":\"https://u\"}");
    files->purgeCachedEntries();
    EXPECT_TRUE(_adapter.InitEnvJson());
    EXPECT_EQ(_adapter.GetCmdValue("launcher_type").asString(), "app");
    EXPECT_EQ(_adapter.GetCmdValue("appsecretkey").getType(), ax::Value::Type::STRING);
    EXPECT_EQ(_adapter.GetCmdValue("appsecretkey").asString(), "s3");
    EXPECT_EQ(_adapter.GetCmdValue("game_id").asString(), "7");
    EXPECT_EQ(_adapter.GetCmdValue("mch_id").asString(), "");
    EXPECT_EQ(_adapter.GetApiUrl(false), "https://u");

    _dir.write("env/env.json", "{\"update_api_url\":\"\",\"app_config1\":\"http://127.0.0.1:1/a\","
                               "\"app_config2\":\"http://127.0.0.1:1/b\"}");
    files->purgeCachedEntries();
    EXPECT_FALSE(_adapter.InitEnvJson());
    EXPECT_EQ(_adapter.GetApiUrl(false), "");
}

} // namespace
