/*
 * Checks how Lua code gets into the engine: require through the engine's file layer, compiled and
 * encrypted scripts, the preloaded native modules and the crash report functions. Where a
 * reference exists, the tests run command line tools such as lua5.4, luac5.4 and openssl and
 * compare with their output or load what they produced. The fixture roots the file layer in a temp
 * folder, so scripts are written there and named by relative paths.
 */
#include "scripting/lua/LuaLoader.h"

#include "scripting/lua/LuaCrashReport.h"
#include "scripting/lua/LuaModuleRegister.h"
#include "tests/engine/base/OpensslCommand.h"
#include "tests/scripting/lua/LuaEngineTestSupport.h"
#include "tests/support/Command.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <string>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

using LuaLoaderTest = vorn::test::LuaEngineFixture;

// require through the file layer, by package.path's templates.
TEST_F(LuaLoaderTest, TemplatesFindModulesThroughTheFileLayer)
{
    // The script returns its own chunk name, an "@" followed by the path it was loaded from, so
    // each case shows which candidate won.
    const std::string source = "return debug.getinfo(1, 'S').source";
    dir.write("first/m.lua", source);
    dir.write("second/m.lua", "return 'second'");
    dir.write("second/only.lua", source);
    dir.write("lib/x/y/z.lua", source);
    dir.write("dir?/q.lua", source);
    dir.write("rel/r.lua", source);
    // The file starts with the UTF-8 byte order mark, which the loader has to skip, as Lua's
    // grammar has no place for it.
    dir.write("marked/b.lua", "\xEF\xBB\xBFreturn 'marked'");
    const struct
    {
        const char* path;
        const char* module;
        const char* expected;
    } cases[] = {
        {"first/?.lua;second/?.lua", "m", "\"@first/m.lua\""},
        {"first/?.lua;second/?.lua", "only", "\"@second/only.lua\""},
        {"lib/?.lua", "x.y.z", "\"@lib/x/y/z.lua\""},
        // Only the last "?" is replaced.
        {"dir?/?.lua", "q", "\"@dir?/q.lua\""},
        {"./rel/?.lua", "r", "\"@rel/r.lua\""},
        {"first/?.lua;", "m", "\"@first/m.lua\""},
        // A template without "?" is its own candidate.
        {"second/only.lua", "anything", "\"@second/only.lua\""},
        {"marked/?.lua", "b", "\"marked\""},
    };
    for (const auto& c : cases)
    {
        // Module "m" is required in more than one case, so its cached result is cleared first. The
        // empty cpath keeps the search for native libraries out of the way.
        eval(std::string("package.path = '") + c.path + "' package.cpath = '' package.loaded['" + c.module +
             "'] = nil");
        // The parentheses keep just the first result, because require in Lua 5.4 also returns the
        // loader data.
        EXPECT_EQ(eval(std::string("return (require '") + c.module + "')"), c.expected)
            << c.path << " " << c.module;
    }
    EXPECT_EQ(lua_gettop(L), 0);
}

// Calls the searcher directly to see its bare return values, then goes through require to see the
// error a script would get.
TEST_F(LuaLoaderTest, WhatTheSearcherDoesNotLoad)
{
    dir.write("mods/empty.lua", "");
    dir.write("mods/broken.lua", "return +");
    eval("package.cpath = '' searcher = package.searchers[2]");
    // select('#') counts results, so "0" means nothing at all was returned, not even nil; an empty
    // file is treated like a missing one. A file that does not compile gives a message string
    // instead of raising, and that message has no "@" before the path.
    const struct
    {
        const char* path;
        const char* call;
        const char* expected;
    } cases[] = {
        {"mods/?.lua", "return select('#', searcher('missing'))", "0"},
        {"mods/?.lua", "return select('#', searcher('empty'))", "0"},
        {"mods/?.lua", "return type(searcher('broken'))", "\"string\""},
        {"mods/?.lua", "return (searcher('broken'):find('@mods/broken.lua', 1, true) == nil)", "true"},
    };
    for (const auto& c : cases)
    {
        eval(std::string("package.path = '") + c.path + "'");
        EXPECT_EQ(eval(c.call), c.expected) << c.call;
    }
    EXPECT_NE(eval("return select(2, pcall(require, 'broken'))").find("mods/broken.lua:1:"),
              std::string::npos);
    EXPECT_NE(eval("return select(2, pcall(require, 'missing'))").find("module 'missing' not found"),
              std::string::npos);

    // Lua's own searchers then complain of the path; ours finds nothing.
    eval("package.path = 12");
    EXPECT_EQ(eval("return select('#', searcher('missing'))"), "0");
}

// The compiled file keeps the .lua extension, so it is found like any other and refused because of
// its content.
TEST_F(LuaLoaderTest, CompiledModulesAreRefusedUnlessAllowed)
{
    const std::string source = dir.write("src/c.lua", "return 'compiled'");
    ASSERT_EQ(runCommand("mkdir -p " + shellQuote(dir.file("mods")) + " && luac5.4 -o " +
                         shellQuote(dir.file("mods/c.lua")) + " " + shellQuote(source))
                  .status,
              0);
    eval("package.path = 'mods/?.lua' package.cpath = ''");
    EXPECT_NE(eval("return select(2, pcall(require, 'c'))").find("attempt to load a binary chunk"),
              std::string::npos);
    stack->setBinaryChunksAllowed(true);
    // The refused require left nothing in package.loaded, so the second one searches and loads
    // again.
    EXPECT_EQ(eval("return (require 'c')"), "\"compiled\"");
}

// Appends the lowest byte first: 256 becomes the bytes 00 01 00 00.
void putLE32(std::string& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A script encrypted with the openssl command line in the per-file RSA format loads through
// require and executeScriptFile alike.
TEST_F(LuaLoaderTest, EncryptedScriptsLoadDecrypted)
{
    using vorn::test::runOpenssl;
    const std::string keys = dir.path() + "keys/";
    ASSERT_EQ(runCommand("mkdir -p " + shellQuote(keys)).status, 0);
    // The option -traditional writes the private key in the older PKCS#1 form instead of PKCS#8.
    ASSERT_TRUE(runOpenssl("genrsa -traditional -out " + shellQuote(keys + "key.pem") + " 2048"));
    ASSERT_TRUE(runOpenssl("rsa -in " + shellQuote(keys + "key.pem") + " -pubout -out " +
                           shellQuote(keys + "pub.pem")));
    files->setResourcePrivateKey(vorn::test::TempDir::read(keys + "key.pem"));

    const std::string keyHex = "00ff11ee22dd33cc44bb55aa66997788";
    const std::string ivHex = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";
    // The 32 hex digits become the 16 raw bytes that AES-128 takes as its key. This file is what
    // gets wrapped with RSA.
    const std::string keyFile = dir.write("work/key.bin", vorn::test::fromHex(keyHex));
    ASSERT_TRUE(runOpenssl("pkeyutl -encrypt -pubin -inkey " + shellQuote(keys + "pub.pem") +
                           " -pkeyopt rsa_padding_mode:oaep -in " + shellQuote(keyFile) + " -out " +
                           shellQuote(dir.file("work/wrapped.bin"))));
    const std::string wrapped = vorn::test::TempDir::read(dir.file("work/wrapped.bin"));
    // RSA output is as long as the modulus, and 2048 bits are 256 bytes. The length written into
    // the header below relies on this.
    ASSERT_EQ(wrapped.size(), 256u);
    // The file is put together in a fixed order: 20 header bytes (8, then 1, then 11 zeros), the
    // length of the wrapped key in 4 bytes, the wrapped key, the 16-byte initialisation vector,
    // and the encrypted script.
    std::string file = "\x13\x57\x9b\xdf\x24\x68\xac\xe0";
    file.push_back(static_cast<char>(0xF7));
    file.append(11, '\0');
    putLE32(file, 256);
    file += wrapped + vorn::test::fromHex(ivHex) +
            vorn::test::opensslEncrypt(dir, "aes-128-cbc", keyHex, ivHex, "return 9");
    dir.write("secret/s.lua", file);

    eval("package.path = 'secret/?.lua' package.cpath = ''");
    EXPECT_EQ(eval("return (require 's')"), "9");
    EXPECT_EQ(stack->executeScriptFile("secret/s.lua"), 9);
    // A file that does not decrypt is read as it is, and does not compile.
    dir.write("secret/t.lua", file.substr(0, file.size() - 16) + "garbage.........");
    // The last 16 bytes were swapped for 16 others, so the length and the header are unchanged and
    // the damage lies in the encrypted text. The failed load gives 0.
    EXPECT_EQ(stack->executeScriptFile("secret/t.lua"), 0);
}

// The preloaded modules run without any file: package.path and cpath are empty. Their
// results equal what Debian's lua5.4 gives with the installed modules.
TEST_F(LuaLoaderTest, PreloadedModulesMatchTheInstalledOnes)
{
    // The bit library has different names on the two sides, so the script takes the name from the
    // global BIT: 'bit' for the reference and 'bit32' here. All results go into one text, one per
    // line.
    const std::string script = R"(
local cjson = require 'cjson'
local socket = require 'socket'
local url = require 'socket.url'
local ltn12 = require 'ltn12'
local mime = require 'mime'
local bit = require(BIT)
local parts = {}
local function add(v) parts[#parts + 1] = tostring(v) end
add(cjson.encode({1, 2, {a = 'x'}}))
add(cjson.decode('[1, 2.5, {"k": [true, null]}]')[3].k[1])
add(select(2, pcall(cjson.decode, '{bad')))
add(socket._VERSION)
add(type(socket.gettime()))
add(url.escape('a b&c=d'))
add(url.absolute('http://host/a/b/c', '../d?x=1'))
add(url.parse('http://user@host:8080/p?q#f').port)
add((mime.b64('hello, world')))
add((mime.unb64('aGVsbG8=')))
local sink, out = ltn12.sink.table()
ltn12.pump.all(ltn12.source.string('pumped'), sink)
add(table.concat(out))
add(bit.tohex(bit.bxor(0xff, 0x0f)))
add(bit.band(0x12345678, 0xff))
add(bit.lshift(1, 31))
return table.concat(parts, '\n')
)";
    const std::string scriptFile = dir.write("work/preloads.lua", "print((function() " + script + " end)())");
    // Runs from the root folder because Lua's default path also looks in the current one, where a
    // local file could hide an installed module.
    const auto reference = runCommand("cd / && lua5.4 -e \"BIT='bit'\" " + shellQuote(scriptFile) + " 2>&1");
    ASSERT_EQ(reference.status, 0) << reference.output;

    // Fills package.preload, which require consults before any path, so the empty paths set next
    // do not matter to these modules.
    EXPECT_EQ(lua_module_register(L), 1);
    eval("package.path = '' package.cpath = '' BIT = 'bit32'");
    const std::string ours = eval(script);
    // Without this check the subtraction in the next line could wrap around on a very short
    // result.
    ASSERT_GE(ours.size(), 2u);
    // Takes off the quotes that eval puts around a string and adds the newline that print wrote on
    // the other side.
    EXPECT_EQ(ours.substr(1, ours.size() - 2) + "\n", reference.output);
    EXPECT_EQ(eval("return type(package.preload['socket.core']), type(package.preload.mime), "
                   "package.preload.yasio, (pcall(require, 'yasio'))"),
              "\"function\"|\"function\"|nil|false");
    for (const char* module :
         {"socket.ftp", "socket.headers", "socket.http", "socket.mbox", "socket.smtp", "socket.tp"})
        EXPECT_EQ(eval(std::string("return type(require '") + module + "')"), "\"table\"") << module;
}

int destroyedGuards = 0;

struct CountingGuard
{
    ~CountingGuard() { ++destroyedGuards; }
};

// A binding that holds a guard while cjson raises under it.
int decodeWithGuard(lua_State* L)
{
    CountingGuard guard;
    lua_getglobal(L, "cjson");
    lua_getfield(L, -1, "decode");
    lua_pushvalue(L, 1);
    // An unprotected call: the error raised by cjson travels through this native frame to the
    // pcall in the script, and the guard has to be destroyed on the way.
    lua_call(L, 1, 1);
    return 1;
}

// Also compares the message, which must come through the native frame unchanged and match that of
// the installed module.
TEST_F(LuaLoaderTest, PreloadedModuleErrorsUnwindBindings)
{
    lua_module_register(L);
    eval("cjson = require 'cjson'");
    lua_register(L, "decodeWithGuard", decodeWithGuard);
    destroyedGuards = 0;
    const auto reference =
        runCommand("lua5.4 -e " + shellQuote("print(select(2, pcall(require('cjson').decode, '{bad')))"));
    ASSERT_EQ(reference.status, 0);
    // The last character of the reference output is print's newline. It is removed, and the quotes
    // eval adds are put around the rest.
    EXPECT_EQ(eval("return select(2, pcall(decodeWithGuard, '{bad'))"),
              "\"" + reference.output.substr(0, reference.output.size() - 1) + "\"");
    EXPECT_EQ(destroyedGuards, 1);
}

// Reads the dynamic section of the running test program itself. The process id is written out
// because "self" would name the readelf process. The plain library's name is not contained in the
// C++ one, so the two searches cannot be confused.
TEST(LuaLinkTest, ProgramUsesTheCxxBuildOfLua)
{
    const auto dynamic = runCommand("readelf -d /proc/" + std::to_string(getpid()) + "/exe");
    ASSERT_EQ(dynamic.status, 0);
    EXPECT_NE(dynamic.output.find("liblua5.4-c++.so.0"), std::string::npos);
    EXPECT_EQ(dynamic.output.find("liblua5.4.so.0"), std::string::npos);
}

TEST_F(LuaLoaderTest, CrashReportFunctionsAcceptTheirArgumentsAndReturnNothing)
{
    register_crash_report_functions(L);
    // The last two calls pass no arguments and a table where a number is used elsewhere. A raised
    // error would make eval return a text starting with "error: " instead of "0".
    const char* calls[] = {
        "buglyReportLuaException('message', 'traceback', true)",
        "buglySetUserId('user')",
        "buglySetTag(3)",
        "buglyAddUserValue('k', 'v')",
        "buglyRemoveUserValue('k')",
        "buglyLog(1, 'tag', 'message')",
        "buglyLog()",
        "buglySetTag({})",
    };
    for (const char* call : calls)
        EXPECT_EQ(eval(std::string("return select('#', ") + call + ")"), "0") << call;
}

} // namespace
