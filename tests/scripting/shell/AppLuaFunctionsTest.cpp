#include "scripting/shell/AppLuaFunctions.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/FileUtils.h"
#include "engine/base/ScriptEngineManager.h"
#include "game/resources/CloudUrlSigner.h"
#include "game/shell/CrashReporter.h"
#include "game/shell/CrashUpload.h"
#include "game/shell/ShellSettings.h"
#include "game/world/VKAtlasManager.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "tests/game/shell/CrashUploadPeer.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include "lauxlib.h"
#include "lua.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

const char* kPeerSecret = "dummy-secret-for-app-tests";

class AppLuaFunctions : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ax::FileUtils::destroyInstance();
        files = ax::FileUtils::getInstance();
        files->setDefaultResourceRootPath(dir.path());
        files->setWritablePath(dir.path());
        engine = ax::LuaEngine::getInstance();
        ax::ScriptEngineManager::getInstance()->setScriptEngine(engine);
        L = engine->getLuaStack()->getLuaState();
        const int top = lua_gettop(L);
        EXPECT_EQ(registerAppLuaFunctions(L), 1);
        EXPECT_EQ(lua_gettop(L), top);
        saved = ShellSettings::current();
    }
    void TearDown() override
    {
        ShellSettings::install(saved);
        ax::ScriptEngineManager::destroyInstance();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::FileUtils::destroyInstance();
    }

    // Runs code and gives its one result through tostring, or the error text.
    std::string eval(const std::string& code)
    {
        const int top = lua_gettop(L);
        std::string out;
        if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
            out = std::string("error: ") + lua_tostring(L, -1);
        else
        {
            size_t length = 0;
            const char* text = luaL_tolstring(L, -1, &length);
            out.assign(text, length);
        }
        lua_settop(L, top);
        return out;
    }

    void usePeer(const CrashUploadPeer& peer)
    {
        ShellSettings settings = saved;
        settings.crashUpload = {peer.host, "AKIDapp", kPeerSecret};
        settings.extraCaFile = peer.caFile;
        ShellSettings::install(settings);
    }

    TempDir dir;
    ax::FileUtils* files = nullptr;
    ax::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
    ShellSettings saved;
};

} // namespace

TEST_F(AppLuaFunctions, ConstantsTimeAndBuildTime)
{
    EXPECT_EQ(
        eval("return table.concat({getReleaseType(), tostring(isGameTestMode()), getPromotionPlatform(),"
             " tostring(isWindowsDebug()), math.type(getReleaseType())}, ',')"),
        "1,false,0,false,integer");

    const auto before = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    const long long reading = std::stoll(eval("return getMilliseconds()"));
    const auto after = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
    EXPECT_LE(before, reading);
    EXPECT_LE(reading, after);

    const std::string built = eval("return getAppBuildTime()");
    EXPECT_TRUE(
        std::regex_match(built, std::regex(R"(build time:\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}<rirezo4\.0>)")))
        << built;
    EXPECT_EQ(eval("return getAppBuildTime() == getAppBuildTime()"), "true");
}

TEST_F(AppLuaFunctions, PrintAtlasUseInfoWritesTheAtlasReport)
{
    const std::string path = dir.file("textureinfo.txt");
    EXPECT_EQ(eval("return printAtlasUseInfo()"), "nil");
    const std::string fromScript = files->getStringFromFile(path);
    files->removeFile(path);
    VKAtlasManager::GetInstance()->PrintUseInfo();
    EXPECT_EQ(files->getStringFromFile(path), fromScript);
    EXPECT_NE(fromScript.find("\nmapatlas:\n==================================\nplistatlas:\n"
                              "==================================\n"),
              std::string::npos)
        << fromScript;
    VKAtlasManager::DestroyInstance();
}

TEST_F(AppLuaFunctions, ToolsMd5AndRequiredArguments)
{
    EXPECT_EQ(eval("return VKTools.md5('abc')"), "900150983CD24FB0D6963F7D28E17F72");
    EXPECT_EQ(eval("return package.loaded.VKTools == VKTools"), "true");
    EXPECT_EQ(eval("return VKTools.parseCustomUI('<Img|x=1>')[1].showx"), "1");
    for (const char* call : {"VKTools.md5()", "VKTools.parseCustomUI({})", "VKTools.parseSuitInfo({})",
                             "VKTools.DownloadFileData()", "createUrl()"})
    {
        const std::string result = eval(std::string("return ") + call);
        EXPECT_NE(result.find("bad argument #1"), std::string::npos) << call << ": " << result;
    }
    EXPECT_EQ(eval("return createUrl('https://nobody.example/a.png')"), "https://nobody.example/a.png");
}

TEST_F(AppLuaFunctions, CreateUrlSignsAsTheSignerDoes)
{
    CloudUrlSigner::setTimeSource([]() -> int64_t { return 1700000000; });
    CloudUrlSigner::getInstance()->addConfig({"qiniu", "ak", "sk", "", "https://create-url.example", ""});
    const std::string url = "https://create-url.example/a/b.png?x=1";
    const std::string signedUrl = CloudUrlSigner::getInstance()->sign(url);
    EXPECT_EQ(eval("return createUrl('" + url + "')"), signedUrl);
    EXPECT_NE(signedUrl, url);
    CloudUrlSigner::setTimeSource(nullptr);
}

TEST_F(AppLuaFunctions, ProtocolBuffersOpenOnTheFirstRequire)
{
    EXPECT_EQ(eval("return type(package.preload.pb) .. ',' .. tostring(package.loaded.pb)"), "function,nil");
    EXPECT_EQ(eval("local pb = require 'pb' return type(pb.encode) .. ',' .. tostring(require 'pb' == pb)"),
              "function,true");
    EXPECT_EQ(eval("local names = {} for _, m in ipairs({'pb.io', 'pb.conv', 'pb.buffer', 'pb.slice'}) do"
                   " names[#names + 1] = type(package.preload[m]) .. tostring(package.loaded[m]) end"
                   " return table.concat(names, ',')"),
              "functionnil,functionnil,functionnil,functionnil");
    EXPECT_EQ(
        eval("return type(require('pb.conv').encode_sint32) .. ',' .. tostring(require('pb.slice')('ab'))"
             ":match('^pb.Slice')"),
        "function,pb.Slice");
}

TEST_F(AppLuaFunctions, SetCrashUserKeepsWhatIsNotGiven)
{
    initCrashReporter(dir.path(), "", "", "", "", "");
    eval("setCrashUser('acc', 'r0', 'u0') setCrashUser('', 'r1') setCrashUser() setCrashUser({}, nil, 7)");
    writeCrashSidecar("user", 0, 0, 0);
    const auto facts = runCommand(
        "python3 -c " +
        shellQuote(
            "import json,sys\nd=json.load(open(sys.argv[1]))\nprint(d['account'],d['role_id'],d['ulid'])") +
        " " + shellQuote(dir.file("crash/user.json")) + " 2>&1");
    EXPECT_EQ(facts.output, "acc r1 7\n");

    // A value longer than its field is cut to 255 bytes; a zero byte ends it.
    eval("setCrashUser(string.rep('a', 300), 'r\\0hidden')");
    writeCrashSidecar("long", 0, 0, 0);
    const auto cut = runCommand(
        "python3 -c " +
        shellQuote("import json,sys\nd=json.load(open(sys.argv[1]))\nprint(len(d['account']),d['role_id'])") +
        " " + shellQuote(dir.file("crash/long.json")) + " 2>&1");
    EXPECT_EQ(cut.output, "255 r\n");
}

TEST_F(AppLuaFunctions, UploadsAndDownloadsThroughTheLocalPeer)
{
    CrashUploadPeer peer(kPeerSecret);
    ASSERT_TRUE(peer.ok);
    usePeer(peer);
    const std::string file = dir.write("report.json", "{}");
    EXPECT_EQ(eval("return uploadCrashToCos('" + file + "', '')"), "false");
    EXPECT_EQ(eval("return uploadCrashToCos(nil, 'k')"), "false");
    EXPECT_EQ(peer.requests(), "");
    EXPECT_EQ(eval("return uploadCrashToCos('" + file + "', 'dev/x/report.json')"), "true");
    EXPECT_EQ(peer.requests(), "200 /official-resources/errordump/dev/x/report.json 2\n");

    // A nil or empty folder starts nothing.
    eval("flushCrashUploads(nil) flushCrashUploads('')");
    EXPECT_FALSE(crashUploadBusy());

    const std::string base = "https://" + peer.host;
    EXPECT_EQ(eval("local s = VKTools.DownloadFileData('" + base + "/ok') return #s .. ':' .. s"),
              std::string("21:the body\0 with a zero", 24));
    EXPECT_EQ(eval("return '[' .. VKTools.DownloadFileData('" + base + "/missing') .. ']'"), "[]");
    EXPECT_EQ(eval("return '[' .. VKTools.DownloadFileData('" + base + "/moved') .. ']'"), "[]");
}

TEST_F(AppLuaFunctions, ParseSuitInfoTable)
{
    const struct
    {
        const char* name;
        const char* text;
        const char* expected;
    } cases[] = {
        {"the example", "[1] = { Idx=7, Kititems=\"1001|1002\" },\n[2] = {\n Idx = 9,\n Kititems=\"1002\" }",
         "1001=7;1002=7,9;"},
        {"space before the equals sign", "[1] = { Idx=7, Kititems =\"1001\" }", ""},
        {"no Idx", "[1] = { Kititems=\"1001\" }", ""},
        {"trimmed items and a trailing bar", "[3]={Idx=4,Kititems=\" a \t| b||\t|\"}", "a=4;b=4;"},
        {"an item twice in one list", "[3]={Idx=4,Kititems=\"x|x\"}", "x=4,4;"},
        {"an index beyond 32 bits", "[1]={Idx=99999999999,Kititems=\"a\"}[2]={Idx=2,Kititems=\"a\"}", "a=2;"},
        {"a number beyond 32 bits", "[99999999999]={Idx=1,Kititems=\"a\"}", ""},
        {"an unclosed entry runs into the next", "[1]={Idx=1,Kititems=\"a\"[2]={Idx=2,Kititems=\"b\"}",
         "a=1;"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        dir.write("suit.lua", c.text);
        EXPECT_EQ(eval("local t = VKTools.parseSuitInfo('suit.lua') local keys = {} for k in pairs(t) do "
                       "keys[#keys + 1] = k end table.sort(keys) local out = '' for _, k in ipairs(keys) do "
                       "out = out .. k .. '=' .. table.concat(t[k], ',') .. ';' end return out"),
                  c.expected);
    }
    EXPECT_EQ(eval("return next(VKTools.parseSuitInfo('missing.lua')) == nil"), "true");
}

namespace
{

// "item=index,index;" for every item, in the map's order.
std::string suitText(const std::map<std::string, std::vector<int>>& suits)
{
    std::string out;
    for (const auto& [item, indices] : suits)
    {
        out += item + '=';
        for (size_t i = 0; i < indices.size(); ++i)
            out += (i ? "," : "") + std::to_string(indices[i]);
        out += ';';
    }
    return out;
}

} // namespace

TEST(ParseSuitInfoText, EntriesIndicesAndItemsAreFoundAsBefore)
{
    using namespace std::string_literals;
    const struct
    {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        {"nothing", "", ""},
        {"a space inside the brackets", "[ 1]={Idx=1,Kititems=\"a\"}", ""},
        {"every kind of blank around the equals sign", "[1] \n=\t\r\v\f{Idx=1,Kititems=\"a\"}", "a=1;"},
        {"an empty body, then a good entry", "[1]={}[2]={Idx=2,Kititems=\"b\"}", "b=2;"},
        {"a bracket before the entry", "[[1]={Idx=1,Kititems=\"a\"}", "a=1;"},
        {"no closing brace", "[1]={Idx=1,Kititems=\"a\"", ""},
        {"a signed number", "[-1]={Idx=1,Kititems=\"a\"}[+2]={Idx=2,Kititems=\"b\"}", ""},
        {"two equals signs", "[1]=={Idx=1,Kititems=\"a\"}", ""},
        {"a signed index", "[1]={Idx=-5,Kititems=\"a\"}", ""},
        {"the first good Idx counts", "[1]={Idx=x,Idx1,Idx = \n 5,Idx=6,Kititems=\"a\"}", "a=5;"},
        {"leading zeros and trailing letters", "[0001]={Idx=007b,Kititems=\"a\"}", "a=7;"},
        {"the largest index", "[1]={Idx=2147483647,Kititems=\"a\"}[2]={Idx=2147483648,Kititems=\"b\"}",
         "a=2147483647;"},
        {"items before the index", "[1]={Kititems=\"a\",Idx=2}", "a=2;"},
        {"an empty list, then a good one", "[1]={Idx=1,Kititems=\"\"Kititems=\"b\"}", "b=1;"},
        {"a list that the brace cuts", "[1]={Idx=1,Kititems=\"a}\"", ""},
        {"a name inside a longer word", "[1]={Idx=1,xKititems=\"a\"yIdx=9}", "a=1;"},
        {"names are matched with their case", "[1]={idx=1,Kititems=\"a\"}[2]={Idx=2,kititems=\"b\"}", ""},
        {"one item from two entries", "[1]={Idx=1,Kititems=\"a\"} [7]={Idx=2,Kititems=\"a\"}", "a=1,2;"},
        {"only blanks and tabs are trimmed", "[1]={Idx=1,Kititems=\" \t|\na\r| b \"}", "\na\r=1;b=1;"},
        {"a quote ends the list", "[1]={Idx=1,Kititems=\"a\"b\"}", "a=1;"},
        {"braces after the entry", "[1] = {Idx=1,Kititems=\"a|b\"}}}", "a=1;b=1;"},
        {"a refused number still takes its whole entry",
         "[99999999999]={Idx=1,Kititems=\"a\" [2]={Idx=2,Kititems=\"b\"}", ""},
        {"a byte of zero inside the body", "[1]={Idx=1,\0Kititems=\"a\"}"s, "a=1;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(suitText(parseSuitInfoText(c.text)), c.expected) << c.name;
}

TEST(ParseSuitInfoText, ALongEntryBodyIsRead)
{
    // 50 KB of items in one entry: matching it must not recurse per character.
    std::string items;
    for (int i = 0; i < 10000; ++i)
        items += i % 2 ? "abcd|" : "wxyz|";
    const auto suits = parseSuitInfoText("[1]={Idx=3,Kititems=\"" + items + "\"}");
    ASSERT_EQ(suits.size(), 2u);
    EXPECT_EQ(suits.at("abcd"), std::vector<int>(5000, 3));
    EXPECT_EQ(suits.at("wxyz"), std::vector<int>(5000, 3));

    const auto longName = parseSuitInfoText("[2]={Kititems=\"" + std::string(50000, 'n') + "\",Idx=4}");
    ASSERT_EQ(longName.size(), 1u);
    EXPECT_EQ(longName.begin()->first.size(), 50000u);
}

namespace
{

class AppLuaFunctionsCapChild : public AppLuaFunctions
{
};

} // namespace

// Under a capped address space, the rows that copy a text of 256 MiB fail as the text "not
// enough memory" (not with their argument as the error), and the state goes on.
TEST_F(AppLuaFunctionsCapChild, RowsRunOutOfMemoryAsText)
{
    if (std::getenv("VORN_APP_ROWS_CAP_CHILD") == nullptr)
        GTEST_SKIP() << "the child half of AppLuaFunctions.AllocationFailuresInRowsReachScriptsAsText";
    eval("big = string.rep('x', 256 * 1024 * 1024)\n"
         "function try(f, ...)\n"
         "  local ok, e = pcall(f, ...)\n"
         "  if ok then return 'ok' end\n"
         "  return type(e) .. ' ' .. (#tostring(e) < 64 and tostring(e) or 'of ' .. #tostring(e))\n"
         "end");
    if (!vorn::test::capAddressSpace(size_t{128} << 20))
        std::_Exit(2);
    const std::string results =
        eval("return table.concat({try(VKTools.parseCustomUI, big), try(createUrl, big), "
             "try(setCrashUser, big), try(uploadCrashToCos, big, big), "
             "try(VKTools.parseCustomUI, '<Img|x=1>')}, '|')");
    std::printf("%s\n", results.c_str());
    std::fflush(stdout);
    std::_Exit(0);
}

TEST_F(AppLuaFunctions, AllocationFailuresInRowsReachScriptsAsText)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's operator new aborts where the capped allocation would throw";
#else
    const auto result =
        vorn::test::runSelf("VORN_APP_ROWS_CAP_CHILD=1", "AppLuaFunctionsCapChild.RowsRunOutOfMemoryAsText");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("string not enough memory|string not enough memory|string not enough "
                                 "memory|string not enough memory|ok"),
              std::string::npos)
        << result.output;
#endif
}
