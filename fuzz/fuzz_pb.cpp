// Wire bytes through the script module's pb.decode against a fixed descriptor set (fuzz.proto
// here, compiled by protoc when the seeds are made): every scalar kind, enums, nested and
// recursive messages, repeated and packed fields, maps, a oneof and required fields. A decoded
// table is encoded again, as a script that edits a message does.
#include "fuzz/FuzzSupport.h"

#include "scripting/lua/pb/LuaPb.h"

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

constexpr const char* kPbFuzzTypes[] = {"fuzz.Everything", "fuzz.Tree", "fuzz.Strict"};

// The state with the module at index 1, the descriptor set loaded.
lua_State* pbFuzzState()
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
        luaL_requiref(L, "pb", luaopen_pb, 0);
        lua_getfield(L, 1, "load");
        lua_pushlstring(L, set.data(), set.size());
        if (lua_pcall(L, 1, 1, 0) != LUA_OK || !lua_toboolean(L, -1))
            std::abort();
        lua_pop(L, 1);
        return L;
    }();
    return state;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    vorn::fuzz::quietEngineLog();
    lua_State* L = pbFuzzState();
    // The first byte picks the message type, the rest is its wire form.
    uint8_t setting = 0;
    if (!vorn::fuzz::takeSettingByte(data, size, setting))
        return 0;
    const char* type = kPbFuzzTypes[setting % (sizeof kPbFuzzTypes / sizeof kPbFuzzTypes[0])];
    const int base = lua_gettop(L);
    lua_getfield(L, 1, "decode");
    lua_pushstring(L, type);
    lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
    // Nothing here raises into the script: an error from the call itself is a finding.
    if (lua_pcall(L, 2, 2, 0) != LUA_OK)
        __builtin_trap();
    if (lua_istable(L, -2))
    {
        lua_getfield(L, 1, "encode");
        lua_pushstring(L, type);
        lua_pushvalue(L, -4);
        if (lua_pcall(L, 2, 2, 0) != LUA_OK)
            __builtin_trap();
    }
    lua_settop(L, base);
    lua_gc(L, LUA_GCSTEP, 0);
    return 0;
}
