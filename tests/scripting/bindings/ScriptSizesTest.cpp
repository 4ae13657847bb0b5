// Lists whose length a script chose. A table of 47 keys can claim a raw length of 2^40 (or
// 2^29): each row reads what the table holds, so the call returns at once, and an allocation
// that fails inside a row reaches the script as a text.
#include "tests/scripting/bindings/ManualFixture.h"

#include "engine/base/RefPtr.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"
#include "scripting/lua/LuaValueConversions.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// sparse(top, make): elements 1 to 9, 17 and 2^4 to 2^top, so that #t == 2^top. The
// metatable's __index answers every index (a lying proxy) and counts how often it is asked:
// past 1000 questions it raises, so a walk over the claimed length fails instead of running.
const char* kSparseTables = R"(
asked = 0
local lying = {__index = function(_, i)
    asked = asked + 1
    if asked > 1000 then error('asked past what the table holds', 0) end
    return i
end}
function sparse(top, make)
    local t = setmetatable({}, lying)
    for i = 1, 9 do t[i] = make(i) end
    t[17] = make(17)
    for j = 4, top do t[1 << j] = make(1 << j) end
    return t
end
local function number(i) return i end
local function point(i) return {x = i, y = i} end
numbers40, numbers29 = sparse(40, number), sparse(29, number)
points40, points29 = sparse(40, point), sparse(29, point)
actions40 = sparse(40, function() return ax.DelayTime:create(0.5) end)
red = {r = 255, g = 0, b = 0, a = 255}
dn = ax.DrawNode:create()
scene:addChild(dn)
-- "ok" and a short form of the first result, or "error", the error value's type and text.
function try(f, ...)
    local r = table.pack(pcall(f, ...))
    if not r[1] then return 'error ' .. type(r[2]) .. ' ' .. tostring(r[2]) end
    local v = r[2]
    if type(v) == 'table' then return 'ok #' .. #v end
    if type(v) == 'userdata' then return 'ok ' .. tostring(v:getDuration()) end
    return 'ok ' .. tostring(v)
end
)";

struct SizeCase
{
    const char* code;
    const char* expected;
};

// A table with holes has each border as raw length: the byte rows take a hole as 0 up to the
// table's last element, and one whose elements reach past 2^24 is refused before a byte is
// made; the point rows end at element 10, the first that is not a point, and draw nothing;
// the action lists leave nil out and take all 47 actions.
const SizeCase kSizeCases[] = {
    {"return #numbers40 == 1 << 40 and #numbers29 == 1 << 29", "true"},
    {"return try(ax.bytearray.from_intv, numbers40)", "ok nil"},
    {"return try(ax.bytearray.from_floatv, numbers29)", "ok nil"},
    {"return table.concat(ax.bytearray.from_intv({1, nil, 3}), ',')", "1,0,0,0,0,0,0,0,3,0,0,0"},
    {"local t = {1, 2, nil, nil, 7} return #t == 5 and table.concat(ax.bytearray.from_intv(t), ',')",
     "1,0,0,0,2,0,0,0,0,0,0,0,0,0,0,0,7,0,0,0"},
    {"return try(dn.drawPoly, dn, points40, 4294967295, true, red)", "ok nil"},
    {"return try(dn.drawSolidPoly, dn, points40, math.maxinteger, red)", "ok nil"},
    {"return try(dn.drawPolygon, dn, points29, 4294967295, red, 1, red)", "ok nil"},
    {"return try(dn.drawPoints, dn, points40, 4294967295, red)", "ok nil"},
    {"return try(dn.drawCardinalSpline, dn, points29, 0.5, 4, red)", "ok nil"},
    {"return try(dn.drawCatmullRom, dn, points29, 4, red)", "ok nil"},
    {"return try(ax.CatmullRomTo.create, ax.CatmullRomTo, 1, points29)", "ok nil"},
    {"return try(ax.CatmullRomBy.create, ax.CatmullRomBy, 1, points29)", "ok nil"},
    {"return try(ax.CardinalSplineBy.create, ax.CardinalSplineBy, 1, points29, 0.5)", "ok nil"},
    {"return try(ax.BezierTo.create, ax.BezierTo, 1, points29)", "ok nil"},
    {"return try(ax.BezierBy.create, ax.BezierBy, 1, points29)", "ok nil"},
    {"return try(ps.setUniform, ps, 'u_color', numbers40)",
     "error string axlua_ProgramState_setUniform: a list with holes whose elements reach past index 16777216"},
    {"return try(ps.setUniform, ps, 'u_color', {1, 2, nil, 4, 5, 6, 7, 8, 9})", "ok nil"},
    {"return try(ax.Sequence.create, ax.Sequence, actions40)", "ok 23.5"},
    {"return try(ax.Spawn.create, ax.Spawn, actions40)", "ok 0.5"},
    {"local s = ax.Sequence:new() return try(s.init, s, actions40), s:getDuration()", "ok true|23.5"},
    // A count argument at the ends of the integers.
    {"return try(dn.drawPoly, dn, points40, math.mininteger, true, red)",
     "error string ax.DrawNode:drawPoly has wrong number of arguments: 4, was expecting 4 \n"},
    // Only the four rows that read a count of elements by ordinary lookup ask __index, once
    // each, at element 10: its answer is no point and ends the reading.
    {"return asked", "4"},
};

class ScriptSizesTest : public vorn::test::ManualFixture
{
protected:
    void SetUp() override
    {
        ManualFixture::SetUp();
        if (HasFatalFailure())
            return;
        ax::backend::Program* program = ax::backend::ProgramManager::getInstance()->getBuiltinProgram(
            ax::backend::ProgramType::POSITION_UCOLOR);
        ASSERT_NE(program, nullptr);
        state = ax::RefPtr<ax::backend::ProgramState>::adopt(new ax::backend::ProgramState(program));
        setGlobal("ps", state.get(), "axb.ProgramState");
        setGlobal("scene", scene, "ax.Scene");
        ASSERT_EQ(eval(kSparseTables), "");
    }

    ax::RefPtr<ax::backend::ProgramState> state;
};

class ScriptSizesCapChild : public ScriptSizesTest
{
};

TEST_F(ScriptSizesTest, RowsReadWhatASparseTableHoldsAndTheNextFrameRuns)
{
    vorn::test::LogCapture log;
    for (const SizeCase& c : kSizeCases)
        EXPECT_EQ(eval(c.code), c.expected) << c.code;
    EXPECT_EQ(log.count("ax.bytearray: a list with holes whose elements reach past index 16777216 is not read"),
              2u)
        << log.text();

    // setUniform wrote the 9 bytes of its short list, the hole as 0.
    size_t size = 0;
    const char* buffer = state->getVertexUniformBuffer(size);
    const ax::backend::UniformLocation location = state->getUniformLocation("u_color");
    ASSERT_GE(location.offset, 0);
    ASSERT_LE(static_cast<size_t>(location.location + location.offset) + 9, size);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(buffer[location.location + location.offset + i], static_cast<char>(i == 2 ? 0 : i + 1)) << i;

    const unsigned frames = director->getTotalFrames();
    director->mainLoop(0.016f);
    EXPECT_EQ(director->getTotalFrames(), frames + 1);
    EXPECT_EQ(eval("return try(ax.bytearray.from_intv, {1, 2})"), "ok #8");
}

// The shared list conversions, called from a row under pcall: each returns how many elements
// it took.
int scriptSizesConvert(lua_State* L)
{
    const std::string kind = luaL_checkstring(L, 1);
    size_t count = 0;
    bool ok = false;
    if (kind == "int")
    {
        std::vector<int> out;
        ok = luaval_to_std_vector_int(L, 2, &out);
        count = out.size();
        // The elements as read, for their order.
        lua_createtable(L, static_cast<int>(out.size()), 0);
        for (size_t i = 0; i < out.size(); ++i)
        {
            lua_pushinteger(L, out[i]);
            lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
        }
        lua_setglobal(L, "elements");
    }
    else if (kind == "float")
    {
        std::vector<float> out;
        ok = luaval_to_std_vector_float(L, 2, &out);
        count = out.size();
    }
    else if (kind == "ushort")
    {
        std::vector<uint16_t> out;
        ok = luaval_to_std_vector_ushort(L, 2, &out);
        count = out.size();
    }
    else if (kind == "string")
    {
        std::vector<std::string> out;
        ok = luaval_to_std_vector_string(L, 2, &out);
        count = out.size();
    }
    else if (kind == "vector")
    {
        ax::ValueVector out;
        ok = luaval_to_ccvaluevector(L, 2, &out);
        count = out.size();
    }
    else if (kind == "nested")
    {
        // The vector inside a map: the value tree's own walk.
        ax::ValueMap out;
        ok = luaval_to_ccvaluemap(L, 2, &out);
        count = out.count("list") != 0 ? out["list"].asValueVector().size() : 0;
    }
    else if (kind == "points")
    {
        ax::Vec2* points = nullptr;
        int n = 0;
        ok = luaval_to_array_of_vec2(L, 2, &points, &n);
        delete[] points;
        count = static_cast<size_t>(n);
    }
    lua_pushboolean(L, ok);
    lua_pushinteger(L, static_cast<lua_Integer>(count));
    return 2;
}

// Each conversion takes the table's own 47 elements (nil left out, the point array fails at
// its first hole) without asking the lying __index once; its __len is not asked either.
TEST_F(ScriptSizesTest, ListConversionsWalkTheKeysATableHoldsNotItsClaimedLength)
{
    lua_pushcfunction(L, scriptSizesConvert);
    lua_setglobal(L, "convert");
    const SizeCase cases[] = {
        {"return convert('int', numbers40)", "true|47"},
        // Past the first hole the keys come in index order.
        {"return table.concat(elements, ' ', 9, 12) .. ' ' .. elements[37]", "9 16 17 32 1073741824"},
        {"return convert('float', numbers40)", "true|47"},
        {"return convert('ushort', numbers29)", "true|36"},
        {"return convert('string', numbers40)", "true|47"},
        {"return convert('vector', numbers40)", "true|47"},
        {"return convert('vector', points29)", "true|36"},
        {"return convert('nested', {list = numbers40})", "true|47"},
        {"return convert('points', points29)", "false|0"},
        {"return convert('points', points40)", "false|0"},
        {"return convert('int', setmetatable({1, 2, 3}, {__len = function() return 1 << 40 end}))", "true|3"},
        {"return convert('vector', {1, nil, 'x', {}})", "true|3"},
        {"return convert('int', {1, 2, nil, 4})", "true|3"},
        {"return asked", "0"},
    };
    for (const SizeCase& c : cases)
        EXPECT_EQ(eval(c.code), c.expected) << c.code;
    lua_pushnil(L);
    lua_setglobal(L, "convert");
}

// Under a capped address space: the spline and bezier rows read a sparse table of raw length
// 2^29 within the cap; a dense list of 50 million numbers whose bytes outgrow it and a copied
// string of 256 MiB fail as the text "not enough memory"; the state goes on. (At a cap of
// 256 MiB the 200 MB of bytes would fit and the failure would move into Lua's own allocator.)
TEST_F(ScriptSizesCapChild, RowsRunOutOfMemoryAsText)
{
    if (std::getenv("VORN_SCRIPT_SIZES_CAP_CHILD") == nullptr)
        GTEST_SKIP() << "the child half of ScriptSizesTest.AllocationFailuresInRowsReachScriptsAsText";
    constexpr lua_Integer kNumbers = 50000000;
    lua_createtable(L, static_cast<int>(kNumbers), 0);
    for (lua_Integer i = 1; i <= kNumbers; ++i)
    {
        lua_pushinteger(L, i);
        lua_rawseti(L, -2, i);
    }
    lua_setglobal(L, "dense");
    eval("big = string.rep('x', 256 * 1024 * 1024) holder = ax.Node:create()");
    if (!vorn::test::capAddressSpace(size_t{128} << 20))
        std::_Exit(2);
    // The sparse point tables first: nothing here may size a buffer from their raw length.
    const std::string results = eval("return try(dn.drawCardinalSpline, dn, points29, 0.5, 4, red), "
                                     "try(ax.CatmullRomTo.create, ax.CatmullRomTo, 1, points29), "
                                     "try(ax.BezierTo.create, ax.BezierTo, 1, points29), "
                                     "try(ax.bytearray.from_intv, dense), "
                                     "try(ax.utils.findChildren, ax.utils, holder, big), "
                                     "try(ax.bytearray.from_intv, {1, 2, 3})");
    std::printf("%s\n", results.c_str());
    std::fflush(stdout);
    std::_Exit(0);
}

TEST_F(ScriptSizesTest, AllocationFailuresInRowsReachScriptsAsText)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's operator new aborts where the capped allocation would throw";
#else
    const auto result =
        vorn::test::runSelf("VORN_SCRIPT_SIZES_CAP_CHILD=1", "ScriptSizesCapChild.RowsRunOutOfMemoryAsText");
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(
        result.output.find("ok nil|ok nil|ok nil|error string not enough memory|error string not enough "
                           "memory|ok #12"),
        std::string::npos)
        << result.output;
#endif
}

} // namespace
