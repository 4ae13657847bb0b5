/*
 * Checks that UtilEx::loadScript turns the chunks of a zip archive into package.preload entries,
 * both for a plain zip and for the same zip encrypted behind a 16-byte prefix. The archives are
 * made with outside tools in a temporary directory that also serves as resource root and writable
 * path. The key is installed through the process-wide ShellSettings, so the old settings are saved
 * first and put back in the tear-down.
 */
#include "game/shell/ShellSettings.h"
#include "game/shell/UtilEx.h"

#include "engine/base/AutoreleasePool.h"
#include "engine/base/FileUtils.h"
#include "engine/base/ScriptEngineManager.h"
#include "scripting/lua/LuaEngine.h"
#include "scripting/lua/LuaStack.h"
#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include "lauxlib.h"
#include "lua.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

class LoadScript : public ::testing::Test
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
        saved = ShellSettings::current();
        ShellSettings settings = saved;
        // Has to equal the key in the signing script below, or the encrypted archive would not
        // open.
        settings.signedZipKey = "fodraqimelbuzwen";
        ShellSettings::install(settings);
    }
    void TearDown() override
    {
        ShellSettings::install(saved);
        ax::ScriptEngineManager::destroyInstance();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ax::FileUtils::destroyInstance();
    }

    // Runs code and gives its one result through tostring.
    std::string eval(const std::string& code)
    {
        const int top = lua_gettop(L);
        std::string out;
        if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
            out = std::string("error: ") + lua_tostring(L, -1);
        else
            out = luaL_tolstring(L, -1, nullptr);
        lua_settop(L, top);
        return out;
    }

    TempDir dir;
    ax::FileUtils* files = nullptr;
    ax::LuaEngine* engine = nullptr;
    lua_State* L = nullptr;
    ShellSettings saved;
};

TEST_F(LoadScript, PreloadsEveryChunkThatCompiles)
{
    // Dots in a file name turn into slashes in the module name, the one before the extension
    // included: app.main loads as 'app/main' and app/util.lua as 'app/util/lua'. require passes
    // the module name as the first argument, so this chunk returns "main app/main".
    dir.write("src/app.main", "return 'main ' .. select(1, ...)");
    dir.write("src/app/util.lua", "return 7");
    // A syntax error on purpose: the chunk must be left out without making loadScript fail.
    dir.write("src/broken", "return (");
    const std::string zip = dir.file("scripts.zip");
    const auto zipped =
        runCommand("cd " + shellQuote(dir.file("src")) + " && zip -q -r " + shellQuote(zip) + " . 2>&1");
    ASSERT_EQ(zipped.status, 0) << zipped.output;

    // Signed with the npm package xxtea-node: 16 "x" and the XXTEA layer.
    const std::string module = std::string(VORN_SOURCE_DIR) + "/build/npm/node_modules/xxtea-node";
    const std::string signedZip = dir.file("scripts.pkg");
    // With node -e the arguments count from 1: the module's path, the zip to read, the file to
    // write. The prefix itself is not encrypted.
    const std::string script =
        "const x=require(process.argv[1]);const fs=require('fs');"
        "fs.writeFileSync(process.argv[3],Buffer.concat([Buffer.from('x'.repeat(16)),"
        "x.encrypt(fs.readFileSync(process.argv[2]),Buffer.from('fodraqimelbuzwen'))]));";
    const auto signedResult = runCommand("node -e " + shellQuote(script) + " " + shellQuote(module) + " " +
                                         shellQuote(zip) + " " + shellQuote(signedZip) + " 2>&1");
    ASSERT_EQ(signedResult.status, 0) << signedResult.output;

    for (const std::string& path : {zip, signedZip})
    {
        // Both archives hold the same chunks, so entries left by the first pass would hide a
        // failure in the second.
        eval("package.preload['app/main'] = nil package.preload['app/util/lua'] = nil return 0");
        ASSERT_TRUE(UtilEx::loadScript(path)) << path;
        EXPECT_EQ(eval("return require('app/main')"), "main app/main");
        EXPECT_EQ(eval("return package.preload['app/util/lua']()"), "7");
        EXPECT_EQ(eval("return tostring(package.preload['broken'])"), "nil");
        // require caches results in package.loaded; without this the second pass would get the
        // first one's value and never run the new chunk.
        eval("package.loaded['app/main'] = nil return 0");
    }
    EXPECT_FALSE(UtilEx::loadScript(dir.file("absent.zip")));
    EXPECT_FALSE(UtilEx::loadScript(dir.write("notzip.zip", "plain text")));
    // eval restores the stack itself, so anything left here would come from loadScript.
    EXPECT_EQ(lua_gettop(L), 0);
    // Read in memory only: no temporary copy of the archive.
    struct stat info;
    EXPECT_NE(::stat(dir.file("cache/temp").c_str(), &info), 0);
}

} // namespace
