// UtilEx from scripts: the count and conversion texts of its static functions, the five
// functions that always refuse, and results against outside tools, in a temp writable folder.
#include "engine/base/FileUtils.h"
#include "scripting/bindings/game/GameModules.h"
#include "tests/scripting/bindings/BindingTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using vorn::test::BindingState;
using vorn::test::runCommand;
using vorn::test::shellQuote;

struct ScriptCase
{
    const char* code;
    const char* expected;
};

// Globals: W the writable folder, f a file "data.bin" in it.
const ScriptCase kUtilExCases[] = {
    // Count texts: the one-form static text, also for the functions with a default.
    {"return select(2, pcall(UtilEx.getDataPath))",
     "UtilEx:getDataPath has wrong number of arguments: -1, was expecting 0\n "},
    {"return select(2, pcall(UtilEx.readFile, UtilEx, 'p'))",
     "UtilEx:readFile has wrong number of arguments: 1, was expecting 2\n "},
    {"return select(2, pcall(UtilEx.getStrDevGameId, UtilEx, true, 1))",
     "UtilEx:getStrDevGameId has wrong number of arguments: 2, was expecting 0\n "},
    {"return select(2, pcall(UtilEx.openFileDlg, UtilEx, 'a'))",
     "UtilEx:openFileDlg has wrong number of arguments: 1, was expecting 2\n "},
    {"return select(2, pcall(UtilEx.saveFileDlg, UtilEx, 'a', 'b', 'c', 'd'))",
     "UtilEx:saveFileDlg has wrong number of arguments: 4, was expecting 2\n "},
    {"return select(2, pcall(UtilEx.setWindowSize, UtilEx, 1))",
     "UtilEx:setWindowSize has wrong number of arguments: 1, was expecting 2\n "},
    // The functions without a native conversion refuse every call of the right count.
    {"return select(2, pcall(UtilEx.readFile, UtilEx, 'p', 1))",
     "invalid arguments in function 'lua_VK_UtilEx_UtilEx_readFile'"},
    {"return select(2, pcall(UtilEx.readZipFile, UtilEx, f, nil))",
     "invalid arguments in function 'lua_VK_UtilEx_UtilEx_readZipFile'"},
    {"return select(2, pcall(UtilEx.writeFile, UtilEx, f, 'x', 1))",
     "invalid arguments in function 'lua_VK_UtilEx_UtilEx_writeFile'"},
    {"return select(2, pcall(UtilEx.AesEncrypt, UtilEx, 'x', 1, 'k'))",
     "invalid arguments in function 'lua_VK_UtilEx_UtilEx_AesEncrypt'"},
    {"return select(2, pcall(UtilEx.AesDecrypt, UtilEx, 'x', 1, 'k'))",
     "invalid arguments in function 'lua_VK_UtilEx_UtilEx_AesDecrypt'"},
    {"return select(2, pcall(UtilEx.fileSize, UtilEx, {}))",
     "invalid arguments in function 'lua_VK_UtilEx_UtilEx_fileSize'"},
    // Results.
    {"return UtilEx:getDataPath() == W .. 'cache/' and UtilEx:getExternalPath() == W and "
     "UtilEx:getResMapPath() == W .. 'cache/official/scene/'",
     "true"},
    {"return UtilEx:getStrDevGameId() == UtilEx:getStrDevGameId(true) and "
     "'[' .. UtilEx:getStrDevGameId(false) .. ']'",
     "[]"},
    {"local n = UtilEx:fileSize(W .. 'missing') return math.type(n) .. ' ' .. n", "float -1.0"},
    {"return UtilEx:fileSize(f)", "5.0"},
    {"return UtilEx:getFileKey(f, 0) .. ' ' .. UtilEx:getFileKey(W .. 'missing', 0)", "0.0 4294967295.0"},
    {"return UtilEx:PrintOnTime('x') == UtilEx", "true"},
    {"return UtilEx:getDirectory('a\\\\b/c.txt') .. ' ' .. UtilEx:getDirectory('plain')", "a/b plain"},
    {"return UtilEx:decode(UtilEx:encode('a\\0b')) == 'a' and #UtilEx:encode('abc')", "6"},
    {"local s = UtilEx:getCurrentWinSize() return math.type(s.width) .. ' ' .. tostring(s[1])", "float nil"},
    {"return UtilEx:writeText(W .. 'dir/t.txt', 'hi\\0there') and #UtilEx:readText(W .. 'dir/t.txt')", "8"},
    {"return tostring(UtilEx:base64CornvertToQRCode(''))", "nil"},
    {"return UtilEx:checkFile(f, UtilEx:md5File(f), 5) and not UtilEx:checkFile(f, UtilEx:md5File(f), 6)",
     "true"},
    {"return math.type(UtilEx:GetCharlength('ab')) .. ' ' .. math.type(UtilEx:getGameDevGameId())",
     "float float"},
};

class UtilExBindingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ax::FileUtils::destroyInstance();
        ax::FileUtils::getInstance()->setWritablePath(dir.path());
        register_all_VK_UtilEx(lua.L());
        file = dir.write("data.bin", std::string("ab\0cd", 5));
        lua.run("W = '" + dir.path() + "' f = '" + file + "'");
    }
    void TearDown() override { ax::FileUtils::destroyInstance(); }

    vorn::test::LogCapture quiet;
    vorn::test::TempDir dir;
    BindingState lua;
    std::string file;
};

TEST_F(UtilExBindingsTest, CaseTable)
{
    EXPECT_EQ(lua.run("return type(UtilEx) .. ' ' .. tostring(rawget(ax, 'UtilEx'))"), "table nil");
    for (const ScriptCase& c : kUtilExCases)
        EXPECT_EQ(lua.run(c.code), c.expected) << c.code;
}

TEST_F(UtilExBindingsTest, DigestsMatchMd5sum)
{
    for (const std::string& content : {std::string(), std::string("hello\n"), std::string(100000, '\xfe')})
    {
        const std::string path = dir.write("digest.bin", content);
        const auto tool = runCommand("md5sum " + shellQuote(path) + " | cut -c1-32");
        ASSERT_EQ(tool.status, 0);
        EXPECT_EQ(lua.run("return UtilEx:md5File('" + path + "')") + "\n", tool.output) << content.size();
        EXPECT_EQ(lua.run("local h = io.open('" + path +
                          "', 'rb') local t = h:read('a') h:close() "
                          "return UtilEx:md5Data(t)") +
                      "\n",
                  tool.output)
            << content.size();
    }
    EXPECT_EQ(lua.run("return UtilEx:md5File(W .. 'missing') == ''"), "true");
}

} // namespace
