// Channel detection and the tavu field checks, through the channel host copied into a fresh
// folder: engine libraries and configuration files beside it or in the current folder, and
// host copies under the names the game key is derived from.

#include "tests/sdk/SdkTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::splitLines;
using vorn::test::TempDir;

namespace fs = std::filesystem;

struct HostRun
{
    std::vector<std::string> output;
    std::vector<std::string> log;
    std::string calls;
    std::string errors;
};

// The host under `name` in `folder`; runs it in `cwd` with the steps and reads its log (the
// messages without time stamps) and the fakes' calls.
class ChannelHostFolder
{
public:
    explicit ChannelHostFolder(const std::string& name = "vorn") : host(dir.file(name))
    {
        fs::copy_file(VORN_SDK_CHANNEL_HOST, host);
        fs::permissions(host, fs::perms::owner_all);
        cwd = dir.path();
    }

    void addFake(const std::string& file) const
    {
        fs::copy_file(std::string(VORN_SDK_FAKES_DIR) + file, dir.file(file));
    }

    HostRun run(const std::vector<std::string>& steps, const std::string& environment = "") const
    {
        const std::string calls = dir.file("calls.jsonl");
        std::string command = "cd " + shellQuote(cwd) + " && env VORN_FAKE_CHANNEL_LOG=" + shellQuote(calls) +
                              " " + environment + " " + shellQuote(host);
        for (const std::string& step : steps)
            command += " " + shellQuote(step);
        const vorn::test::CommandResult result =
            runCommand(command + " 2>" + shellQuote(dir.file("stderr.txt")));
        EXPECT_EQ(result.status, 0) << result.output;
        HostRun run;
        run.output = splitLines(result.output);
        std::erase(run.output, std::string());
        if (fs::exists(dir.file("qzsdk.log")))
        {
            std::string bytes = TempDir::read(dir.file("qzsdk.log"));
            if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
                bytes.erase(0, 3);
            for (std::string line : splitLines(bytes))
            {
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                if (line.size() > 20)
                    run.log.push_back(line.substr(20));
            }
            fs::remove(dir.file("qzsdk.log"));
        }
        if (fs::exists(calls))
        {
            run.calls = TempDir::read(calls);
            fs::remove(calls);
        }
        run.errors = TempDir::read(dir.file("stderr.txt"));
        return run;
    }

    TempDir dir;
    std::string host;
    std::string cwd;
};

bool hasLine(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

std::string detected(int channel, bool micro)
{
    return "\"channel\":" + std::to_string(channel) + ",\"micro\":" + (micro ? "true" : "false");
}

// An ini file written by Python's configparser, in UTF-8 or as UTF-16 with a byte order mark.
void writeIni(const std::string& path, const std::string& section, bool utf16 = false)
{
    vorn::test::runPython("import configparser, codecs, sys\n"
                          "c = configparser.ConfigParser()\n"
                          "c[sys.argv[2]] = {'channel': 'x', 'game_id': '1'}\n"
                          "enc = 'utf-16' if sys.argv[3] == '1' else 'utf-8'\n"
                          "with codecs.open(sys.argv[1], 'w', enc) as f: c.write(f)\n",
                          {path, section, utf16 ? "1" : "0"});
}

TEST(ChannelDetect, LaunchTextsDecideInTheirOrder)
{
    ChannelHostFolder folder;
    const struct
    {
        std::string text;
        int channel;
        bool micro;
    } cases[] = {
        {"channel=tavu_pc&client=pc", 5, true},
        {"pfkey=1 passport=2", 1, false},
        {"port=9 pfkey=1", 1, false},
        {"pfkey=1", 0, false},
        {"TarnGameContext agent=pelora", 2, false},
        {"TarnGameContext pfkey=1 port=2", 2, false},
        {"mkData", 3, false},
        {"brevik_pc", 6, false},
        {"gameTarnrg", 7, false},
        {"plimo_pc", 8, false},
        {"agent=pelora", 11, false},
        {"gamerulopc", 13, false},
        {"gamekestapc", 14, false},
        {"vimo_pc", 15, false},
        {"pid=zent", 16, false},
        {"channel=gamedorb", 17, false},
        {"channel=gameyelp", 18, false},
        {"Channel=GameYelp", 0, false},
    };
    for (const auto& c : cases)
    {
        const HostRun run = folder.run({"detect:" + c.text});
        ASSERT_EQ(run.output.size(), 1u) << c.text;
        EXPECT_NE(run.output[0].find(detected(c.channel, c.micro)), std::string::npos)
            << c.text << run.output[0];
        EXPECT_TRUE(hasLine(run.log, "cmdLine------" + c.text)) << c.text;
        EXPECT_TRUE(hasLine(run.log, std::string("sIsMicroClient: ") + (c.micro ? "true" : "false")))
            << c.text;
    }
}

TEST(ChannelDetect, NothingFoundKeepsTheEarlierChannelAndSetsTheMicroFlagAgain)
{
    ChannelHostFolder folder;
    const HostRun run = folder.run({"detect:tavu_pc client=pc", "detect:nothing here"});
    ASSERT_EQ(run.output.size(), 2u);
    EXPECT_NE(run.output[0].find(detected(5, true)), std::string::npos);
    EXPECT_NE(run.output[1].find(detected(5, false)), std::string::npos);
    // No configuration file: nothing about one.
    EXPECT_FALSE(hasLine(run.log, "ini exists but no keyword matched"));
}

TEST(ChannelDetect, ConfigurationBytesFromTheCurrentFolderBeforeTheExecutables)
{
    const struct
    {
        std::string name;
        std::string cwdIni; // section, "" for none, "/" for a folder of that name
        std::string exeIni; // the same beside the executable
        bool exeUtf16;
        int channel;
        bool noMatchLine;
    } cases[] = {
        {"vesk beside the executable", "", "vesk_pc", false, 10, false},
        {"brume", "", "Brume", false, 4, false},
        {"brume_pc", "", "brume_pc", false, 4, false},
        {"sorin", "", "sorin_pc", false, 12, false},
        {"pelora only", "", "pelora_pc", false, 0, true},
        {"current folder wins", "sorin_pc", "vesk_pc", false, 12, false},
        {"UTF-16 matches nothing", "", "vesk_pc", true, 0, true},
        {"a folder in the current folder hides the file", "/", "vesk_pc", false, 0, true},
        {"a folder beside the executable is no file", "", "/", false, 0, false},
    };
    for (const auto& c : cases)
    {
        ChannelHostFolder folder;
        TempDir elsewhere;
        folder.cwd = elsewhere.path();
        const auto place = [](const std::string& path, const std::string& section, bool utf16)
        {
            if (section == "/")
                fs::create_directory(path);
            else if (!section.empty())
                writeIni(path, section, utf16);
        };
        place(elsewhere.file("QZSdk_config.ini"), c.cwdIni, false);
        place(folder.dir.file("QZSdk_config.ini"), c.exeIni, c.exeUtf16);
        const HostRun run = folder.run({"detect:nothing"});
        ASSERT_EQ(run.output.size(), 1u) << c.name;
        EXPECT_NE(run.output[0].find(detected(c.channel, false)), std::string::npos)
            << c.name << run.output[0];
        EXPECT_EQ(hasLine(run.log, "ini exists but no keyword matched"), c.noMatchLine) << c.name;
    }
}

TEST(ChannelDetect, EmptyAndHugeConfigurationFiles)
{
    ChannelHostFolder folder;
    folder.dir.write("QZSdk_config.ini", "");
    HostRun run = folder.run({"detect:nothing"});
    EXPECT_NE(run.output.at(0).find(detected(0, false)), std::string::npos);
    EXPECT_TRUE(hasLine(run.log, "ini exists but no keyword matched"));

    // The keyword within the scanned part counts; beyond it, the file is not read.
    folder.dir.write("QZSdk_config.ini", "[vesk_pc]\n" + std::string(3 << 20, ';'));
    run = folder.run({"detect:nothing"});
    EXPECT_NE(run.output.at(0).find(detected(10, false)), std::string::npos);
    folder.dir.write("QZSdk_config.ini", std::string(3 << 20, ';') + "\n[vesk_pc]\n");
    run = folder.run({"detect:nothing"});
    EXPECT_NE(run.output.at(0).find(detected(0, false)), std::string::npos);
}

TEST(ChannelDetect, The64BitEngineAloneGivesChannel9AndAFailedStart)
{
    ChannelHostFolder folder;
    folder.dir.write("libTarnGameEngine64.so", "not a library");
    TempDir elsewhere;
    folder.cwd = elsewhere.path();
    const HostRun run = folder.run({"detect:tavu_pc"});
    ASSERT_EQ(run.output.size(), 1u);
    const std::string engine = folder.dir.file("libTarnGameEngine.so");
    EXPECT_NE(run.output[0].find(detected(9, false)), std::string::npos) << run.output[0];
    EXPECT_NE(run.output[0].find("\"dll\":\"" + engine + "\""), std::string::npos) << run.output[0];
    EXPECT_NE(run.output[0].find("\"gkey\":\"vorn\""), std::string::npos) << run.output[0];
    // The executable's folder became the current folder.
    std::string hostFolder = folder.dir.path();
    hostFolder.pop_back();
    EXPECT_NE(run.output[0].find("\"cwd\":\"" + hostFolder + "\""), std::string::npos) << run.output[0];
    const std::vector<std::string> expected = {
        "检测到TarnGameEngine DLL，设置渠道ID为 GameTarnPLUChannelID",
        "GameEngine 文件没有找到: " + engine,
        "TarnPLU 自动推得 gkey: vorn",
        "TarnPLU hwnd: 0",
        "InitializeGameEngine hWnd=0 gkey=vorn",
        "GameEngine 初始化失败",
        "TarnGameEngine 初始化失败",
    };
    for (const std::string& line : expected)
        EXPECT_TRUE(hasLine(run.log, line)) << line;
}

TEST(ChannelDetect, TheEngineStartsWithTheKeyAndTheProcesssFirstWindow)
{
    ChannelHostFolder folder;
    folder.addFake("libTarnGameEngine.so");
    const HostRun run = folder.run({"window", "detect:x", "exts"},
                                   "VORN_FAKE_ENGINE_EXTS=server_id=7,a=b VORN_FAKE_ENGINE_SKEY=k1");
    ASSERT_EQ(run.output.size(), 2u);
    EXPECT_NE(run.output[0].find(detected(9, false)), std::string::npos);
    EXPECT_TRUE(hasLine(run.log, "设置 m_strDllFilePath 为: " + folder.dir.file("libTarnGameEngine.so")));
    EXPECT_TRUE(hasLine(run.log, "TarnGameEngine 初始化成功"));
    // The hidden, owned window counts: no visibility or owner test.
    EXPECT_FALSE(hasLine(run.log, "TarnPLU hwnd: 0"));
    EXPECT_NE(run.calls.find("{\"function\":\"GameEngine_Init\",\"args\":[\"vorn\",2,"), std::string::npos)
        << run.calls;
    EXPECT_EQ(run.output[1], "{\"ok\":true,\"exts\":\"server_id=7,a=b\",\"skey\":\"k1\"}");
    EXPECT_TRUE(hasLine(run.log, "游戏参数 exts: server_id=7,a=b"));
    // The engine's "skey" is the server id QZ_INIT reports, not a credential.
    EXPECT_TRUE(hasLine(run.log, "游戏参数 skey: k1"));
}

TEST(ChannelDetect, EngineAnswersOfBadSizesReadNothing)
{
    ChannelHostFolder folder;
    folder.addFake("libTarnGameEngine.so");
    const struct
    {
        std::string environment;
        std::string output;
        int getParamCalls;
    } cases[] = {
        {"VORN_FAKE_ENGINE_EXTS=abc VORN_FAKE_ENGINE_SIZE=-4", "{\"ok\":false,\"exts\":\"\",\"skey\":\"\"}",
         1},
        {"VORN_FAKE_ENGINE_EXTS=abc VORN_FAKE_ENGINE_SIZE=0", "{\"ok\":false,\"exts\":\"\",\"skey\":\"\"}",
         1},
        // Above 64 KiB: no buffer is made and no second call follows.
        {"VORN_FAKE_ENGINE_EXTS=abc VORN_FAKE_ENGINE_SIZE=70000",
         "{\"ok\":false,\"exts\":\"\",\"skey\":\"\"}", 1},
        {"VORN_FAKE_ENGINE_EXTS=abc VORN_FAKE_ENGINE_SIZE=65536",
         "{\"ok\":true,\"exts\":\"abc\",\"skey\":\"\"}", 3},
        // Not terminated: read within the size the engine gave.
        {"VORN_FAKE_ENGINE_EXTS=abcdef VORN_FAKE_ENGINE_UNTERMINATED=1",
         "{\"ok\":true,\"exts\":\"abcdef\",\"skey\":\"\"}", 3},
    };
    for (const auto& c : cases)
    {
        const HostRun run = folder.run({"detect:x", "exts"}, c.environment);
        ASSERT_EQ(run.output.size(), 2u) << c.environment;
        EXPECT_EQ(run.output[1], c.output) << c.environment;
        size_t calls = 0;
        for (size_t at = run.calls.find("GetParam"); at != std::string::npos;
             at = run.calls.find("GetParam", at + 1))
            ++calls;
        EXPECT_EQ(calls, static_cast<size_t>(c.getParamCalls)) << c.environment << run.calls;
        if (c.output.find("false") != std::string::npos)
        {
            EXPECT_TRUE(hasLine(run.log, "游戏参数 exts 获取失败！！")) << c.environment;
        }
    }
    const HostRun noInterface = folder.run({"detect:x"}, "VORN_FAKE_ENGINE_NO_INTERFACE=1");
    EXPECT_TRUE(hasLine(noInterface.log, "GameEngine 获取接口失败!"));
    EXPECT_TRUE(hasLine(noInterface.log, "TarnGameEngine 初始化失败"));
}

TEST(ChannelDetect, AFolderNamedLikeTheEngineIsNoEngine)
{
    ChannelHostFolder folder;
    fs::create_directory(folder.dir.file("libTarnGameEngine.so"));
    fs::create_directory(folder.dir.file("libTarnGameEngine64.so"));
    const HostRun run = folder.run({"detect:tavu_pc"});
    EXPECT_NE(run.output.at(0).find(detected(5, false)), std::string::npos);
}

TEST(ChannelDetect, TheGameKeyComesFromTheExecutablesName)
{
    const struct
    {
        std::string name;
        std::string key;
        bool fallback;
    } cases[] = {{"vorn", "vorn", false},
                 {"X.EXE", "X", false},
                 {"game.Exe", "game", false},
                 {".exe", "dqhu", true},
                 {"exe", "exe", false}};
    for (const auto& c : cases)
    {
        ChannelHostFolder folder(c.name);
        folder.dir.write("libTarnGameEngine64.so", "");
        const HostRun run = folder.run({"detect:"});
        EXPECT_NE(run.output.at(0).find("\"gkey\":\"" + c.key + "\""), std::string::npos) << c.name;
        EXPECT_EQ(hasLine(run.log, "TarnPLU 进程名推 gkey 失败, fallback 写死值: dqhu"), c.fallback)
            << c.name;
    }
}

TEST(ChannelDetect, PlatformLibrariesLoadOnlyFromTheExecutablesFolder)
{
    ChannelHostFolder folder;
    // Planted in the current folder and on the library search path: never taken.
    TempDir planted;
    fs::copy_file(std::string(VORN_SDK_FAKES_DIR) + "libTarnGameLauncher.so",
                  planted.file("libTarnGameLauncher.so"));
    folder.cwd = planted.path();
    HostRun run =
        folder.run({"tarnauth"}, "LD_LIBRARY_PATH=" + shellQuote(planted.path()) + " VORN_FAKE_TR_AUTH=9");
    EXPECT_EQ(run.output.at(0), "{\"result\":4}");
    EXPECT_TRUE(hasLine(run.log, "load dll failed..."));
    EXPECT_EQ(run.calls, "");

    folder.addFake("libTarnGameLauncher.so");
    run = folder.run({"tarnauth"}, "VORN_FAKE_TR_AUTH=9");
    EXPECT_EQ(run.output.at(0), "{\"result\":9}");
    const std::vector<std::string> lines = {"Entering LoadTarnDll..", "enter UserAuthentic GetProcAddress...",
                                            "TR_UserAuthentic...", "TR_UserAuthentic, res:9"};
    for (const std::string& line : lines)
        EXPECT_TRUE(hasLine(run.log, line)) << line;
    EXPECT_NE(run.calls.find("{\"function\":\"TR_UserAuthentic\",\"args\":[0]}"), std::string::npos)
        << run.calls;
}

TEST(ChannelFields, FirstFailureIsShownAndLogged)
{
    const std::string good =
        "channel=tavu_pc&game_id=1&package_id=2&tf_planid=3&tpl_id=4&game_name=abc&pf_game_id=5";
    const struct
    {
        std::string text;
        bool ok;
        std::vector<std::string> lines;
        std::string box;
        std::vector<std::string> absent;
    } cases[] = {
        {good, true, {"[checkFields] 所有检查通过", "[checkFields] 已解析参数数量: 7"}, "", {}},
        {"game_id=1",
         false,
         {"[checkFields] 错误: channel 字段不存在"},
         "Field 'channel' 为空或者不为 'tavu_pc'.",
         {}},
        {good + "&channel=other",
         false,
         {"[checkFields] 错误: channel 值不符合要求，当前值: other"},
         "Field 'channel' 为空或者不为 'tavu_pc'.",
         {}},
        {"channel=tavu_pc&game_id=1&package_id=2&tpl_id=4",
         false,
         {"[checkFields] 错误: 字段 tf_planid 不存在"},
         "Field 'tf_planid' 不存在或者为空值.",
         {"[checkFields] 检查字段: tpl_id"}},
        {"channel=tavu_pc&game_id=1&package_id=2&tf_planid=3&tpl_id=4&game_name=&pf_game_id=5",
         false,
         {"[checkFields] 错误: 字段 game_name 值为空"},
         "Field 'game_name' 不存在或者为空值.",
         {}},
        {"channel=tavu_pc&game_id=1&package_id=2&tf_planid=3&tpl_id=4&game_name=游戏&pf_game_id=5",
         false,
         {"[checkFields] 错误: game_name 包含中文 - 值: 游戏"},
         "Field 'game_name' 包含中文字符.",
         {}},
        {"junk&" + good,
         true,
         {"[checkFields] 警告: 无法解析项: junk", "[checkFields] 解析参数: tpl_id = 4",
          "[checkFields] 参数列表: channel -> tavu_pc"},
         "",
         {}},
    };
    ChannelHostFolder folder;
    for (const auto& c : cases)
    {
        const HostRun run = folder.run({"checkFields:" + c.text});
        EXPECT_EQ(run.output.at(0), std::string("{\"ok\":") + (c.ok ? "true" : "false") + "}") << c.text;
        EXPECT_TRUE(hasLine(run.log, "[checkFields] 原始输入: " + c.text)) << c.text;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(hasLine(run.log, line)) << c.text << " / " << line;
        for (const std::string& line : c.absent)
            EXPECT_FALSE(hasLine(run.log, line)) << c.text << " / " << line;
        const std::string box = c.box.empty() ? "" : "错误: " + c.box + "\n";
        EXPECT_EQ(run.errors, box) << c.text;
    }
}

} // namespace
