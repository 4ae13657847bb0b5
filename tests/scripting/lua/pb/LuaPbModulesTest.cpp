/*
 * Runs small Lua expressions against the bindings and compares the printed results with expected
 * text. A fresh interpreter per test gets the modules as globals, and Lua helpers turn results or
 * a raised error into one comparable line. Some tests take their rows from Lua case files; the
 * file tests make their own paths and hand them over as Lua globals. Two tests need a process of
 * their own, to own standard output or to cap memory: they start the same test again with an
 * environment variable set, which selects the child branch.
 */
#include "scripting/lua/pb/LuaPb.h"
#include "scripting/lua/pb/LuaPbBuffer.h"
#include "scripting/lua/pb/LuaPbConv.h"
#include "scripting/lua/pb/LuaPbIo.h"
#include "scripting/lua/pb/LuaPbSlice.h"

#include "tests/support/Command.h"
#include "tests/support/TempDir.h"

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace
{

using vorn::test::runSelf;
using vorn::test::TempDir;

// run(code) evaluates the expression `code` and gives the text of its results (strings
// quoted, separated by ", "), or "error: " and what it raised.
const char* const kRunLua = R"(
function show(...)
  local parts = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    parts[i] = type(v) == 'string' and string.format('%q', v) or tostring(v)
  end
  return table.concat(parts, ', ')
end
function run(code)
  local chunk, message = load('return table.pack(' .. code .. ')', '=case', 't')
  if not chunk then return 'compile: ' .. message end
  local ok, r = pcall(chunk)
  -- Errors raised in C carry the caller's position; the rows give the message alone.
  if not ok then return 'error: ' .. (tostring(r):gsub('^[^:]*:%d+: ', '')) end
  return show(table.unpack(r, 1, r.n))
end
)";

// gtest builds a new fixture object for each test, so globals such as path or all never carry over
// from one test to the next.
class LuaPbModules : public ::testing::Test
{
protected:
    void SetUp() override
    {
        L = luaL_newstate();
        luaL_openlibs(L);
        // A dotted module name is no Lua identifier, hence the separate global names; pbio leaves
        // the standard io library reachable.
        const struct
        {
            const char* module;
            const char* global;
            lua_CFunction open;
        } modules[] = {{"pb", "pb", luaopen_pb},
                       {"pb.slice", "slice", luaopen_pb_slice},
                       {"pb.buffer", "buffer", luaopen_pb_buffer},
                       {"pb.conv", "conv", luaopen_pb_conv},
                       {"pb.io", "pbio", luaopen_pb_io}};
        for (const auto& m : modules)
        {
            // luaL_requiref leaves the module on the stack, and its last argument 0 sets no
            // global. lua_setglobal then pops the module, so each round leaves the stack level.
            luaL_requiref(L, m.module, m.open, 0);
            lua_setglobal(L, m.global);
        }
        ASSERT_EQ(luaL_dostring(L, kRunLua), LUA_OK);
    }
    void TearDown() override { lua_close(L); }

    // run catches what the expression raises, so "runner: " appears only when run itself fails,
    // for example for want of memory while it formats the results.
    std::string eval(const std::string& code)
    {
        lua_getglobal(L, "run");
        lua_pushlstring(L, code.data(), code.size());
        if (lua_pcall(L, 1, 1, 0) != LUA_OK)
        {
            std::string error = std::string("runner: ") + lua_tostring(L, -1);
            lua_pop(L, 1);
            return error;
        }
        // %q writes a zero byte as an escape, so this C string is not cut short by binary results.
        std::string result = lua_tostring(L, -1);
        lua_pop(L, 1);
        return result;
    }

    // Runs the rows of cases/<name>.lua.
    void runCases(const char* name)
    {
        const std::string path = std::string(VORN_PB_CASES "/") + name + ".lua";
        ASSERT_EQ(luaL_dofile(L, path.c_str()), LUA_OK) << lua_tostring(L, -1);
        // The table that the file returned is on top. Its absolute index stays valid while rows
        // are pushed above it.
        const int rows = lua_gettop(L);
        const lua_Integer count = static_cast<lua_Integer>(lua_rawlen(L, rows));
        // Without this check an empty table would pass with nothing compared.
        ASSERT_GT(count, 0);
        for (lua_Integer i = 1; i <= count; ++i)
        {
            lua_rawgeti(L, rows, i);
            lua_rawgeti(L, -1, 1);
            // The code string now lies above the row, so the row has moved from -1 to -2.
            lua_rawgeti(L, -2, 2);
            const std::string code = lua_tostring(L, -2);
            const std::string expected = lua_tostring(L, -1);
            lua_pop(L, 3);
            EXPECT_EQ(eval(code), expected) << name << " row " << i << ": " << code;
        }
        lua_settop(L, rows - 1);
    }

    lua_State* L = nullptr;
};

TEST_F(LuaPbModules, BufferCases)
{
    runCases("buffer");
}

TEST_F(LuaPbModules, SliceCases)
{
    runCases("slice");
}

TEST_F(LuaPbModules, ConvCases)
{
    runCases("conv");
}

TEST_F(LuaPbModules, PbCases)
{
    runCases("pb");
}

TEST_F(LuaPbModules, IoDumpAndReadKeepEveryByte)
{
    TempDir dir;
    const std::string file = dir.file("bytes.bin");
    lua_pushstring(L, file.c_str());
    lua_setglobal(L, "path");
    lua_pushstring(L, dir.file("absent.bin").c_str());
    lua_setglobal(L, "absent");
    ASSERT_EQ(luaL_dostring(
                  L, "all = {} for i = 0, 255 do all[#all + 1] = string.char(i) end all = table.concat(all)"),
              LUA_OK);
    // The slice starts at byte 201 and holds 56 bytes, so the three pieces give 100 + 100 + 56 =
    // 256. The call returns its last argument, here the slice itself.
    EXPECT_EQ(eval("(function() local s = slice.new(all, 201)"
                   " return pbio.dump(path, all:sub(1, 100), buffer.new(all:sub(101, 200)), s) == s end)()"),
              "true");
    EXPECT_EQ(TempDir::read(file).size(), 256u);
    // Arguments are evaluated left to right: the read sees all 256 bytes, then the dump without
    // data empties the file and returns the path. The next check relies on that empty file.
    EXPECT_EQ(eval("pbio.read(path) == all, pbio.dump(path)"), "true, \"" + file + "\"");
    EXPECT_EQ(eval("#pbio.read(path)"), "0");
    const std::string reason = std::strerror(ENOENT);
    EXPECT_EQ(eval("pbio.read(absent)"),
              "nil, \"" + dir.file("absent.bin") + ": " + reason + "\", " + std::to_string(ENOENT));
    EXPECT_EQ(eval("pbio.dump(absent .. '/x', 'x')"), "nil, \"" + dir.file("absent.bin") +
                                                          "/x: " + std::strerror(ENOENT) + "\", " +
                                                          std::to_string(ENOENT));
    // A bad argument raises before anything is written: the file keeps what it held.
    EXPECT_EQ(eval("pbio.dump(path, 'ab', 5)"),
              "error: bad argument #3 to 'dump' (string/buffer/slice expected, got number)");
    EXPECT_EQ(TempDir::read(file), "");
    EXPECT_EQ(eval("pbio.dump()"), "error: bad argument #1 to 'dump' (string expected, got no value)");
}

// A script may name any path: only regular files within the bound are read, and nothing
// blocks on a FIFO without a writer.
TEST_F(LuaPbModules, IoReadTakesOnlyRegularFilesWithinTheBound)
{
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    {
        const int fd = ::open(dir.file("sparse.bin").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        // ftruncate sets the size to 268435457 bytes, 256 MiB and one more, without writing any
        // data, so the oversized file costs almost no disk space.
        ASSERT_EQ(::ftruncate(fd, (off_t{256} << 20) + 1), 0);
        ::close(fd);
    }
    dir.write("small.bin", "abc");
    struct Case
    {
        std::string path;
        int error; // 0: read
    };
    const Case cases[] = {
        {dir.file("small.bin"), 0},      {dir.path(), EISDIR},
        {dir.file("fifo"), EINVAL},      {"/dev/zero", EINVAL},
        {dir.file("sparse.bin"), EFBIG},
    };
    for (const Case& c : cases)
    {
        // Passing the path as a global avoids quoting it inside Lua source.
        lua_pushstring(L, c.path.c_str());
        lua_setglobal(L, "path");
        const std::string expected = c.error == 0 ? "\"abc\""
                                                  : "nil, \"" + c.path + ": " + std::strerror(c.error) +
                                                        "\", " + std::to_string(c.error);
        EXPECT_EQ(eval("pbio.read(path)"), expected) << c.path;
    }
}

// A dump replaces its file whole: a FIFO, a link or a dangling link at the name is replaced
// (nothing blocks, nothing outside changes), a folder or a 256-byte name fails with its reason.
TEST_F(LuaPbModules, IoDumpReplacesAndNeverWritesThroughTheName)
{
    TempDir dir;
    TempDir outside;
    const std::string kept = outside.write("kept", "the player's file");
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(kept.c_str(), dir.file("link").c_str()), 0);
    ASSERT_EQ(::symlink(outside.file("made").c_str(), dir.file("dangling").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    struct Case
    {
        std::string path;
        int error;
    };
    // The 255-byte name is the longest that common file systems take. It would fail if the dump
    // went through a temporary name made by adding to the full name.
    const Case cases[] = {
        {dir.file("fifo"), 0},        {dir.file("link"), 0},
        {dir.file("dangling"), 0},    {dir.file(std::string(255, 'n')), 0},
        {dir.file("folder"), EISDIR}, {dir.file(std::string(256, 'n')), ENAMETOOLONG},
    };
    for (const Case& c : cases)
    {
        lua_pushstring(L, c.path.c_str());
        lua_setglobal(L, "path");
        const std::string expected = c.error == 0 ? "\"abc\""
                                                  : "nil, \"" + c.path + ": " + std::strerror(c.error) +
                                                        "\", " + std::to_string(c.error);
        EXPECT_EQ(eval("pbio.dump(path, 'abc')"), expected) << c.path;
        if (c.error == 0)
        {
            EXPECT_EQ(TempDir::read(c.path), "abc") << c.path;
        }
    }
    EXPECT_EQ(TempDir::read(kept), "the player's file");
    // Had the dump followed the dangling link, its target would exist now.
    EXPECT_FALSE(std::filesystem::exists(outside.file("made")));
}

// The child writes every byte value to standard output through pb.io.write.
TEST_F(LuaPbModules, IoWritePutsTheBytesOnStandardOutput)
{
    // In the child, the fixture has already set up Lua as usual; only the test body differs.
    if (std::getenv("VORN_PB_IO_CHILD") != nullptr)
    {
        // Bytes 0 to 127 go as a string and 128 to 255 as a buffer. The hex forms let the returned
        // buffer be compared with a string.
        const int status = luaL_dostring(L, "local t = {} for i = 0, 255 do t[#t + 1] = string.char(i) end"
                                            " local last = pbio.write(table.concat(t, '', 1, 128),"
                                            " buffer.new(table.concat(t, '', 129)))"
                                            " assert(pb.tohex(last) == pb.tohex(table.concat(t, '', 129)))");
        if (status != LUA_OK)
            std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        // _Exit does not flush stdio buffers, so this must come first.
        std::fflush(stdout);
        std::_Exit(status == LUA_OK ? 0 : 1);
    }
    const auto result = runSelf("VORN_PB_IO_CHILD=1", "LuaPbModules.IoWritePutsTheBytesOnStandardOutput");
    ASSERT_EQ(result.status, 0) << result.output;
    std::string all;
    for (int i = 0; i < 256; ++i)
        all.push_back(static_cast<char>(i));
    // gtest prints its own lines to the same stream, so the bytes are searched for, not compared
    // with the whole output.
    EXPECT_NE(result.output.find(all), std::string::npos);
}

// Under a capped address space, bytes that cannot be had fail the call with Lua's error.
TEST_F(LuaPbModules, BuffersOutOfMemoryRaiseAnError)
{
    if (std::getenv("VORN_PB_CAP_CHILD") != nullptr)
    {
        if (!vorn::test::capAddressSpace(size_t{160} << 20))
            std::_Exit(2);
        // The first expression shows that one 32 MiB string, 33554432 bytes, fits under the 160
        // MiB cap. Four copies need 128 MiB beside the original, which the cap cannot hold. The
        // last one nests slice levels until memory runs out.
        const std::string results = eval("#string.rep('x', 32 << 20)") + "|" +
                                    eval("(function() local big = string.rep('x', 32 << 20) return "
                                         "#buffer.new(big, big, big, big) end)()") +
                                    "|" +
                                    eval("(function() local big = string.rep('x', 32 << 20) return "
                                         "#buffer.pack('cccc', big, big, big, big) "
                                         "end)()") +
                                    "|" +
                                    eval("(function() local s = slice.new('abc') for _ = 1, 1 << 40 do "
                                         "s:enter(1, 1) end end)()");
        std::printf("%s\n", results.c_str());
        std::fflush(stdout);
        std::_Exit(0);
    }
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's operator new aborts where the capped allocation would throw";
#else
    const auto result = runSelf("VORN_PB_CAP_CHILD=1", "LuaPbModules.BuffersOutOfMemoryRaiseAnError");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find(
                  "33554432|error: not enough memory|error: not enough memory|error: not enough memory"),
              std::string::npos)
        << result.output;
#endif
}

} // namespace
