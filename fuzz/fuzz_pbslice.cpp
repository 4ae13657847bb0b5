// Wire bytes read through the script modules' format letters: slice:unpack with a fixed
// format of every value letter, the length-delimited values entered and left again, and
// pb.unpack against the descriptor set of fuzz_pb. Then the input as a script of slice steps:
// its first byte is the length of the steps that follow it, and the bytes after the steps are
// the data. A step resets the slice (over the data or its own unread part, with a range),
// enters (a value, or a range i..j), leaves n levels, asks level(n), #s and result(i, j), or
// unpacks one to four letters of every kind, with the counts and moves of c, * and + taken
// from the steps. Bad bytes raise Lua errors, which are expected; only a crash or a sanitizer
// report is a finding.
#include "fuzz/FuzzSupport.h"

#include "scripting/lua/pb/LuaPb.h"
#include "scripting/lua/pb/LuaPbSlice.h"

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

const char* const kPbSliceFuzzRound = R"(
local data = ...
local s = slice.new(data)
pcall(s.unpack, s, 'v@sdqbfFijuxyIJUXYtS@')
s:reset(data)
for _ = 1, 8 do
  if not pcall(s.enter, s) then break end
  pcall(s.unpack, s, '@vs*@+@', 1, 2)
  s:leave()
end
s:leave(s:level())
for _, name in ipairs({'fuzz.Everything', 'fuzz.Tree', 'fuzz.Strict'}) do
  pcall(pb.unpack, name, data)
end

local length = data:byte(1) or 0
local steps, bytes, at = data:sub(2, length + 1), data:sub(length + 2), 0
local function byte()
  at = at + 1
  return steps:byte(at) or 0
end
-- Small values around the sizes of the bytes, and the edges of the integer range.
local function int()
  local b = byte()
  if b >= 0xF0 then return edges[b - 0xEF] end
  return b - 0x78
end
s:reset(bytes)
while at < #steps do
  local step = byte()
  local kind = step % 8
  if kind == 0 then
    pcall(s.reset, s, step & 8 == 0 and bytes or s, int(), int())
  elseif kind == 1 then
    pcall(s.enter, s)
  elseif kind == 2 then
    pcall(s.enter, s, int())
  elseif kind == 3 then
    pcall(s.enter, s, int(), int())
  elseif kind == 4 then
    pcall(s.leave, s, int())
  elseif kind == 5 then
    pcall(s.level, s, int())
    pcall(s.result, s, int(), int())
    local _ = #s
  else
    local format, arguments = {}, {}
    for k = 1, step // 8 % 4 + 1 do
      local letter = byte() % #letters + 1
      format[k] = letters:sub(letter, letter)
      if format[k] == 'c' or format[k] == '*' or format[k] == '+' then
        arguments[#arguments + 1] = int()
      end
    end
    pcall(s.unpack, s, table.concat(format), table.unpack(arguments))
  end
end
s:reset()
)";

lua_State* pbSliceFuzzState()
{
    static lua_State* const state = []
    {
        std::ifstream file(VORN_FUZZ_SEEDS_DIR "/fuzz_pb.desc", std::ios::binary);
        std::stringstream bytes;
        bytes << file.rdbuf();
        const std::string set = bytes.str();
        if (set.empty())
            std::abort(); // the seeds were not made: every type would be unknown
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        luaL_requiref(L, "pb", luaopen_pb, 1);
        luaL_requiref(L, "pb.slice", luaopen_pb_slice, 0);
        lua_setglobal(L, "slice");
        lua_getfield(L, 1, "load");
        lua_pushlstring(L, set.data(), set.size());
        if (lua_pcall(L, 1, 1, 0) != LUA_OK || !lua_toboolean(L, -1))
            std::abort();
        lua_settop(L, 0);
        if (luaL_dostring(L,
                          "letters = 'vdqscbfFijuxyIJUXYtS@*+cg' edges = {math.maxinteger, math.mininteger,"
                          " math.maxinteger - 1, math.mininteger + 1, 1 << 31, -(1 << 31), 1 << 32,"
                          " -(1 << 32), 1 << 53, 1000000, 100000000, 255, 256, 65536, 0, -1}") != LUA_OK)
            std::abort();
        if (luaL_loadstring(L, kPbSliceFuzzRound) != LUA_OK)
            std::abort();
        lua_setglobal(L, "round");
        return L;
    }();
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    lua_State* L = pbSliceFuzzState();
    lua_getglobal(L, "round");
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    // Every raising call inside is protected: an error here is a finding.
    if (lua_pcall(L, 1, 0, 0) != LUA_OK)
        __builtin_trap();
    lua_settop(L, 0);
    lua_gc(L, LUA_GCSTEP, 0);
    return 0;
}
