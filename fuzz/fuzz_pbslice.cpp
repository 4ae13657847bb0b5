// Wire bytes read through the script modules' format letters: slice:unpack with a fixed
// format of every value letter, the length-delimited values entered and left again, and
// pb.unpack against the descriptor set of fuzz_pb. Bad bytes raise Lua errors, which are
// expected; only a crash or a sanitizer report is a finding.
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
