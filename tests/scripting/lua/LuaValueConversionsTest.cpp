/*
 * Checks the conversions between Lua values and engine values in both directions. Readers and
 * writers run from tables of cases: a chunk makes a value that a reader turns into text, or a
 * writer pushes a value that a chunk inspects. The describe functions give engine value trees a
 * fixed text form, so that whole trees can be compared as strings. Further tests cover raised
 * errors, self-containing, deep and shared tables, usertype checks, metatables and hashes. Two of
 * them take their expected results from the lua5.4 and python3 commands, which must be installed.
 */
#include "scripting/lua/LuaValueConversions.h"

#include "engine/base/AffineTransform.h"
#include "engine/base/Color.h"
#include "engine/base/Geometry.h"
#include "engine/base/Mat4.h"
#include "engine/base/Quaternion.h"
#include "engine/base/Vec2.h"
#include "engine/base/Vec3.h"
#include "engine/base/Vec4.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/renderer/backend/Types.h"
#include "tests/scripting/lua/LuaTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace std::string_literals;
using vorn::test::LuaState;

// Declared ahead because describe and the container functions below call each other.
std::string describe(const ax::Value& value);

std::string describeMap(const ax::ValueMap& map)
{
    // Sorting the keys makes the text independent of the order in which the map is walked.
    std::map<std::string, std::string> sorted;
    for (const auto& [key, v] : map)
        sorted[key] = describe(v);
    std::string out = "{";
    // The text starts with one brace, so a length above 1 means an entry is already there and a
    // comma is due.
    for (const auto& [key, v] : sorted)
        out += (out.size() > 1 ? "," : "") + key + "=" + v;
    return out + "}";
}

std::string describeIntKeyMap(const ax::ValueMapIntKey& map)
{
    // Sorted as numbers, so -3, 4, 12 come in that order; as text 12 would come before 4.
    std::map<int, std::string> sorted;
    for (const auto& [key, v] : map)
        sorted[key] = describe(v);
    std::string out = "{";
    for (const auto& [key, v] : sorted)
        out += (out.size() > 1 ? "," : "") + std::to_string(key) + "=" + v;
    return out + "}";
}

std::string describeVector(const ax::ValueVector& vector)
{
    std::string out = "[";
    for (const ax::Value& v : vector)
        out += (out.size() > 1 ? "," : "") + describe(v);
    return out + "]";
}

std::string describe(const ax::Value& value)
{
    // The prefix keeps types apart that would print alike: integer 3 is "i:3" and double 3.0 is
    // "d:3". Types without a case of their own fall to "none".
    switch (value.getType())
    {
    case ax::Value::Type::INTEGER:
        return fmt::format("i:{}", value.asInt());
    case ax::Value::Type::FLOAT:
        return fmt::format("f:{}", value.asFloat());
    case ax::Value::Type::DOUBLE:
        return fmt::format("d:{}", value.asDouble());
    case ax::Value::Type::BOOLEAN:
        return value.asBool() ? "b:true" : "b:false";
    case ax::Value::Type::STRING:
        return "s:" + value.asString();
    case ax::Value::Type::VECTOR:
        return describeVector(value.asValueVector());
    case ax::Value::Type::MAP:
        return describeMap(value.asValueMap());
    case ax::Value::Type::INT_KEY_MAP:
        // The "#" tells an int-keyed map from a string-keyed one with the same entries.
        return "#" + describeIntKeyMap(value.asIntKeyMap());
    default:
        return "none";
    }
}

// Runs a reader on index 1 and renders its output, or "fail".
template <typename T, typename Render>
std::function<std::string(lua_State*)> reader(bool (*read)(lua_State*, int, T*, const char*), Render render,
                                              T initial = T())
{
    // Captures by value, because the returned function outlives the parameters of this call.
    return [=](lua_State* L)
    {
        // Each run starts from a fresh copy of the initial value. A telling start value shows
        // whether the reader wrote the output or left it alone. After a failed read the output is
        // not looked at.
        T out = initial;
        return read(L, 1, &out, "test") ? render(out) : std::string("fail");
    };
}

std::string plain(auto v)
{
    // Floating values print in their shortest form, so 16.0 appears as "16" in the expected texts.
    return fmt::format("{}", v);
}

struct ReadCase
{
    const char* chunk; // returns the values at 1..n
    std::function<std::string(lua_State*)> read;
    // A std::string and not a char pointer, since some expected texts contain a zero byte.
    std::string expected;
};

TEST(LuaValueConversionsTest, Readers)
{
    // Fractions are cut toward zero, so 2147483647.9 still fits. Values outside the range and NaN
    // are expected as -2147483648.
    const auto int32 = reader<int32_t>(luaval_to_int32, plain<int32_t>);
    // Wraps modulo 2^32: 4294967301 - 4294967296 = 5, and -1 becomes 4294967295. NaN and 1e300 are
    // expected as 0.
    const auto uint32 = reader<uint32_t>(luaval_to_uint32, plain<uint32_t>);
    const auto ushort = reader<uint16_t>(luaval_to_ushort, plain<uint16_t>);
    // The reader stores its 8-bit result in a 16-bit output. 300 gives 44, so the value is cut to
    // a byte and not merely to the width of the output.
    const auto uint8 = reader<uint16_t>(luaval_to_uint8, plain<uint16_t>);
    // Unlike the int32 reader, this one gives 0 for a number with a fraction: 2.5 reads as 0, not
    // 2. From 2^32 + 3 the low 32 bits remain, which is 3.
    const auto long32 = reader<int32_t>(luaval_to_long, plain<int32_t>);
    // The case '9007199254740993' is 2^53 + 1, which a double cannot hold, so it comes out right
    // only if the text is not converted through a double.
    const auto long64 = reader<int64_t>(luaval_to_long_long, plain<int64_t>);
    const auto number = reader<double>(luaval_to_number, plain<double>);
    const auto floating = reader<float>(luaval_to_float, plain<float>);
    // Starts as true, so that the "false" expected for nil proves the reader wrote it.
    const auto boolean = reader<bool>(luaval_to_boolean, plain<bool>, true);
    // The length is printed too, which shows that a zero byte inside the text did not end it.
    // Starting from "old" shows that nil empties the string.
    const auto string = reader<std::string>(
        luaval_to_std_string, [](const std::string& s) { return fmt::format("{}:{}", s.size(), s); }, "old");
    // The view may point into the Lua string, so it is rendered while the value is still on the
    // stack.
    const auto view = reader<std::string_view>(luaval_to_std_string_view, [](std::string_view s)
                                               { return fmt::format("{}:{}", s.size(), s); });
    // Either x and y or width and height are accepted. A numeric string counts as its number and
    // other text as 0, so {x = '5', y = 'q'} gives 5,0.
    const auto vec2 =
        reader<ax::Vec2>(luaval_to_vec2, [](const ax::Vec2& v) { return fmt::format("{},{}", v.x, v.y); });
    const auto vec3 = reader<ax::Vec3>(luaval_to_vec3, [](const ax::Vec3& v)
                                       { return fmt::format("{},{},{}", v.x, v.y, v.z); });
    // Takes no x and y in place of width and height, unlike the vec2 reader: {x = 1, y = 2} gives
    // 0,0.
    const auto size = reader<ax::Size>(luaval_to_size, [](const ax::Size& s)
                                       { return fmt::format("{},{}", s.width, s.height); });
    const auto rect = reader<ax::Rect>(
        luaval_to_rect, [](const ax::Rect& r)
        { return fmt::format("{},{},{},{}", r.origin.x, r.origin.y, r.size.width, r.size.height); });
    const auto quaternion =
        reader<ax::Quaternion>(luaval_to_quaternion, [](const ax::Quaternion& q)
                               { return fmt::format("{},{},{},{}", q.x, q.y, q.z, q.w); });
    const auto color3b = reader<ax::Color3B>(luaval_to_color3b, [](const ax::Color3B& c)
                                             { return fmt::format("{},{},{}", c.r, c.g, c.b); });
    // A missing alpha reads as 255, while the other channels default to 0. Channels lose their
    // fraction and wrap to a byte: -1 gives 255, 2.9 gives 2, and 256.7 gives 256, then 0.
    const auto color4b = reader<ax::Color4B>(luaval_to_color4b, [](const ax::Color4B& c)
                                             { return fmt::format("{},{},{},{}", c.r, c.g, c.b, c.a); });
    const auto color4f = reader<ax::Color4F>(luaval_to_color4f, [](const ax::Color4F& c)
                                             { return fmt::format("{},{},{},{}", c.r, c.g, c.b, c.a); });
    // All six fields must be there, or the read fails. A field supplied by __index counts, as the
    // case with ty = 9 shows.
    const auto affine = reader<ax::AffineTransform>(
        luaval_to_affinetransform, [](const ax::AffineTransform& t)
        { return fmt::format("{},{},{},{},{},{}", t.a, t.b, t.c, t.d, t.tx, t.ty); });
    // The start values 7 and 8 reveal untouched fields: {src = 1} gives "1,8", because dst was
    // absent. A factor with a fraction, such as 2.5, is expected as 0.
    const auto blend = reader<ax::BlendFunc>(
        luaval_to_blendfunc,
        [](const ax::BlendFunc& b)
        { return fmt::format("{},{}", static_cast<uint32_t>(b.src), static_cast<uint32_t>(b.dst)); },
        ax::BlendFunc{static_cast<ax::backend::BlendFactor>(7), static_cast<ax::backend::BlendFactor>(8)});
    // Tables of 15 or 17 elements fail. Among exactly 16, an element that is no number reads as 0
    // and the string '2' as 2.
    const auto mat4 = reader<ax::Mat4>(luaval_to_mat4,
                                       [](const ax::Mat4& m)
                                       {
                                           std::string out;
                                           for (float f : m.m)
                                               out += (out.empty() ? "" : ",") + fmt::format("{}", f);
                                           return out;
                                       });
    const auto points = [](lua_State* L)
    {
        // The array pointer starts at a local object, so an unchanged pointer can be told from a
        // newly allocated array. An empty table is expected to succeed and leave both pointer and
        // count as they were, which renders as "untouched -1".
        ax::Vec2 sentinel;
        ax::Vec2* array = &sentinel;
        int count = -1;
        if (!luaval_to_array_of_vec2(L, 1, &array, &count, "test"))
            return std::string("fail");
        if (array == &sentinel)
            return fmt::format("untouched {}", count);
        std::string out = fmt::format("{}:", count);
        for (int i = 0; i < count; ++i)
            out += fmt::format(" {},{}", array[i].x, array[i].y);
        // The reader hands over an array that the caller must release with delete[]. The two exits
        // above skip this because there is no array to release there.
        delete[] array;
        return out;
    };
    // Elements that are neither string nor number are skipped and leave no gap: {'a', 1, {}, 'b'}
    // gives a,1,b.
    const auto strings = reader<std::vector<std::string>>(luaval_to_std_vector_string, [](const auto& v)
                                                          { return fmt::format("{}", fmt::join(v, ",")); });
    // Numeric strings are converted and other text is dropped, not read as 0: {1, 'x', '2.5'}
    // gives 1,2.5.
    const auto floats = reader<std::vector<float>>(luaval_to_std_vector_float, [](const auto& v)
                                                   { return fmt::format("{}", fmt::join(v, ",")); });
    // Cuts toward zero, so -1.9 becomes -1 and not -2.
    const auto ints = reader<std::vector<int>>(luaval_to_std_vector_int, [](const auto& v)
                                               { return fmt::format("{}", fmt::join(v, ",")); });
    const auto ushorts = reader<std::vector<uint16_t>>(luaval_to_std_vector_ushort, [](const auto& v)
                                                       { return fmt::format("{}", fmt::join(v, ",")); });
    // Number keys become text, so [1] and ['1'] fall on the same key, and the case expects the
    // value of [1]. Entries with a table as value or a boolean as key are left out.
    const auto stringMap = reader<std::unordered_map<std::string, std::string>>(
        luaval_to_std_map_string_string,
        [](const auto& m)
        {
            std::map<std::string, std::string> sorted(m.begin(), m.end());
            std::string out;
            for (const auto& [k, v] : sorted)
                out += (out.empty() ? "" : ",") + k + "=" + v;
            return out;
        });
    // Numbers arrive as doubles, hence "d:1" for a plain 1. Entries whose value is a function are
    // dropped.
    const auto valueMap = reader<ax::ValueMap>(luaval_to_ccvaluemap, describeMap);
    // String keys are read by their leading number: ' 7x' becomes 7, and 'abc', which has none,
    // becomes 0.
    const auto intKeyMap = reader<ax::ValueMapIntKey>(luaval_to_ccvaluemapintkey, describeIntKeyMap);
    // Holes are closed up, so {1, nil, 'x', {}} gives three values, and an empty table becomes a
    // map. Elements that exist only through __index are not seen.
    const auto valueVector = reader<ax::ValueVector>(luaval_to_ccvaluevector, describeVector);
    // This reader takes no index. A single value on the stack is expected to fail, so the
    // successful cases put a nil before the counts.
    const auto menuCounts = [](lua_State* L)
    {
        ax::ValueVector out;
        return luaval_to_menu_align_counts(L, &out, "test") ? describeVector(out) : std::string("fail");
    };
    const auto sampler = [](lua_State* L)
    {
        ax::backend::SamplerDescriptor d;
        // Gives s a known start value. The text prints both address modes, so a table that names
        // neither shows what the reader leaves in them: 0 for s and 2 for t.
        d.sAddressMode = ax::backend::SamplerAddressMode::REPEAT;
        if (!luaval_to_samplerdescriptor(L, 1, &d, "test"))
            return std::string("fail");
        return fmt::format("{},{},{},{}", static_cast<uint32_t>(d.magFilter),
                           static_cast<uint32_t>(d.minFilter), static_cast<uint32_t>(d.sAddressMode),
                           static_cast<uint32_t>(d.tAddressMode));
    };
    const auto uniform = [](lua_State* L)
    {
        ax::backend::UniformLocation u;
        if (!luaval_to_uniformlocation(L, 1, &u, "test"))
            return std::string("fail");
        // The fragment stage lands in the two reserved slots: fragStage = {location = 3} gives 3
        // and, for its absent offset, 0.
        return fmt::format("{},{},{},{}", u.location, u.offset, u.reserved[0], u.reserved[1]);
    };

    // The expected texts record the exact results for odd input as well, such as wrapped, cut and
    // skipped values, so a change in any conversion rule shows up here.
    const ReadCase cases[] = {
        {"return 3000000000", int32, "-2147483648"},
        {"return -2.7", int32, "-2"},
        {"return '12'", int32, "12"},
        {"return 2147483647.9", int32, "2147483647"},
        {"return 0/0", int32, "-2147483648"},
        {"return -math.huge", int32, "-2147483648"},
        {"return 'x'", int32, "fail"},
        {"return nil", int32, "fail"},
        {"return -1", uint32, "4294967295"},
        {"return 1e300", uint32, "0"},
        {"return 4294967301", uint32, "5"},
        {"return 0/0", uint32, "0"},
        {"return 65537", ushort, "1"},
        {"return -1", ushort, "65535"},
        {"return 300", uint8, "44"},
        {"return 256", uint8, "0"},
        {"return 1e10", uint8, "0"},
        {"return -1", uint8, "255"},
        {"return 2.5", long32, "0"},
        {"return '7'", long32, "7"},
        {"return 2^32 + 3", long32, "3"},
        {"return 1e300", long32, "0"},
        {"return -2.7", long64, "-2"},
        {"return '9007199254740993'", long64, "9007199254740993"},
        {"return 0/0", long64, "-9223372036854775808"},
        {"return '0x10'", number, "16"},
        {"return {}", number, "fail"},
        {"return '1.5'", floating, "1.5"},
        {"return nil", boolean, "false"},
        {"return true", boolean, "true"},
        {"return 0", boolean, "fail"},
        {"", boolean, "fail"},
        {"return 'a\\0b'", string, "3:a\0b"s},
        {"return 12", string, "2:12"},
        {"return 1.5", string, "3:1.5"},
        {"return nil", string, "0:"},
        {"return {}", string, "fail"},
        {"", string, "fail"},
        {"return 'a\\0b'", view, "3:a\0b"s},
        {"return nil", view, "0:"},
        {"return {x = 1, y = 2}", vec2, "1,2"},
        {"return {width = 3, height = 4}", vec2, "3,4"},
        {"return {x = '5', y = 'q'}", vec2, "5,0"},
        {"return 5", vec2, "fail"},
        {"return {x = 1, z = 3}", vec3, "1,0,3"},
        {"return {x = 1, y = 2}", size, "0,0"},
        {"return {x = 1, y = 2, width = 3, height = 4}", rect, "1,2,3,4"},
        {"return {}", quaternion, "0,0,0,0"},
        {"return {r = 300}", color3b, "44,0,0"},
        {"return {}", color4b, "0,0,0,255"},
        {"return {r = -1, g = 2.9, a = 256.7}", color4b, "255,2,0,0"},
        {"return {r = 0.5, a = '1'}", color4f, "0.5,0,0,1"},
        {"return {a = 1, b = 2, c = 3, d = 4, tx = 5, ty = 6}", affine, "1,2,3,4,5,6"},
        {"return {a = 1, b = 2, c = 3, d = 4, tx = 5}", affine, "fail"},
        {"return setmetatable({a = 1, b = 2, c = 3, d = 4, tx = 5}, {__index = {ty = 9}})", affine,
         "1,2,3,4,5,9"},
        {"return {src = 1}", blend, "1,8"},
        {"return {src = 2.5, dst = '3'}", blend, "0,3"},
        {"return {1,2,3,4,5,6,7,8,9,10,11,12,13,14,15}", mat4, "fail"},
        {"return {1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17}", mat4, "fail"},
        {"return {1,2,3,4,'x',6,7,8,9,10,11,12,13,14,15,'2'}", mat4, "1,2,3,4,0,6,7,8,9,10,11,12,13,14,15,2"},
        {"return {}", points, "untouched -1"},
        {"return {{x = 1}, {x = 2, y = 3}}", points, "2: 1,0 2,3"},
        {"return {{x = 1}, 5}", points, "fail"},
        {"return 5", points, "fail"},
        {"return {'a', 1, {}, 'b'}", strings, "a,1,b"},
        {"return 5", strings, "fail"},
        {"", strings, "fail"},
        {"return {1, 'x', '2.5'}", floats, "1,2.5"},
        {"return {1.9, -1.9, 'x'}", ints, "1,-1"},
        {"return {65537, -1}", ushorts, "1,65535"},
        {"return {a = '1', [2] = 'two', b = {}, [true] = 'x'}", stringMap, "2=two,a=1"},
        {"return {[1] = 'first', ['1'] = 'second'}", stringMap, "1=first"},
        {"", stringMap, "fail"},
        {"return {a = 1, b = {1, 2}, c = {x = true}, [5] = 'n'}", valueMap,
         "{5=s:n,a=d:1,b=[d:1,d:2],c={x=b:true}}"},
        {"return {f = print, s = 'a\\0b'}", valueMap, "{s=s:a\0b}"s},
        {"return 1", valueMap, "fail"},
        {"return {['12'] = 'a', ['-3'] = true, abc = 1, [' 7x'] = 2, [4] = 'n'}", intKeyMap,
         "{-3=b:true,0=d:1,4=s:n,7=d:2,12=s:a}"},
        {"return {1, nil, 'x', {}}", valueVector, "[d:1,s:x,{}]"},
        {"return setmetatable({}, {__index = function(t, k) if k == 1 then return 'm' end end})", valueVector,
         "[]"},
        {"return nil, 1, 'x', {2}, print", menuCounts, "[d:1,s:x,[d:2]]"},
        {"return nil", menuCounts, "fail"},
        {"return {magFilter = 1, minFilter = 2.5}", sampler, "1,0,0,2"},
        {"return {vertStage = {location = 1, offset = 2}, fragStage = {location = 3}}", uniform, "1,2,3,0"},
        {"return {vertStage = {location = 1.5}, fragStage = {}}", uniform, "0,0,0,0"},
    };
    for (const ReadCase& c : cases)
    {
        // A state of its own for each case, so that no values or metatables carry over from the
        // case before.
        LuaState lua;
        ASSERT_EQ(luaL_loadstring(lua, c.chunk), LUA_OK) << c.chunk;
        // Unprotected, so the chunks in the table must not raise.
        lua_call(lua, 0, LUA_MULTRET);
        const int top = lua_gettop(lua);
        const int firstType = lua_type(lua, 1);
        EXPECT_EQ(c.read(lua), c.expected) << c.chunk;
        EXPECT_EQ(lua_gettop(lua), top) << "the stack is left as found: " << c.chunk;
        // lua_tolstring turns a number on the stack into a string in place. After reading 12 as a
        // string the height would still match, but the type at index 1 would have changed.
        EXPECT_EQ(lua_type(lua, 1), firstType) << c.chunk;
    }
}

// The sampler descriptor and uniform location readers raise Lua's indexing error.
TEST(LuaValueConversionsTest, IndexingErrorsUnwind)
{
    LuaState lua;
    // Wrapped in a C function so that Lua code can call the reader under pcall. The reader's
    // result is not used, since the error is what counts.
    lua_pushcfunction(lua,
                      [](lua_State* L)
                      {
                          ax::backend::SamplerDescriptor d;
                          luaval_to_samplerdescriptor(L, 1, &d, "test");
                          return 0;
                      });
    lua_setglobal(lua, "sampler");
    lua_pushcfunction(lua,
                      [](lua_State* L)
                      {
                          ax::backend::UniformLocation u;
                          luaval_to_uniformlocation(L, 1, &u, "test");
                          return 0;
                      });
    lua_setglobal(lua, "uniform");
    // The message has no "test:1:" in front because the indexing happens in a C function, for
    // which Lua adds no position.
    EXPECT_EQ(lua.run("return pcall(sampler, 5)"), "false|\"attempt to index a number value\"");
    EXPECT_EQ(lua.run("return pcall(uniform, true)"), "false|\"attempt to index a boolean value\"");
    // vertStage is a table and can be indexed; the nil in the message is the absent fragStage.
    EXPECT_EQ(lua.run("return pcall(uniform, {vertStage = {}})"), "false|\"attempt to index a nil value\"");
    // A null state is refused before the output pointer, null here as well, is used.
    EXPECT_FALSE(luaval_to_samplerdescriptor(nullptr, 1, nullptr, "test"));
}

TEST(LuaValueConversionsTest, ValueTreesCutCyclesAndDeepNesting)
{
    LuaState lua;
    lua_State* L = lua;
    vorn::test::LogCapture log;
    // The table holds itself twice, directly under t and again inside list. Both are left out
    // while their neighbours stay, so list keeps just its 2.
    ASSERT_EQ(luaL_loadstring(L, "local t = {v = 1}; t.t = t; t.list = {t, 2}; return t"), LUA_OK);
    lua_call(L, 0, 1);
    ax::ValueMap map;
    EXPECT_TRUE(luaval_to_ccvaluemap(L, 1, &map, "test"));
    EXPECT_EQ(describeMap(map), "{list=[d:2],v=d:1}");
    // One line is logged although two nested tables were left out.
    EXPECT_EQ(log.count("luaval_to_ccvaluemap: left out a nested table at depth"), 1u) << log.text();
    EXPECT_TRUE(log.contains("(it holds itself)")) << log.text();
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);

    // 100 levels: the 65th is left out.
    log.clear();
    ASSERT_EQ(luaL_loadstring(
                  L, "local root = {} local t = root for i = 1, 100 do t.n = {} t = t.n end return root"),
              LUA_OK);
    lua_call(L, 0, 1);
    ax::ValueMap deep;
    EXPECT_TRUE(luaval_to_ccvaluemap(L, 1, &deep, "test"));
    // The root is level 1, and each "n" found adds one. The Lua chain has 101 tables, of which 64
    // remain.
    int depth = 1;
    for (const ax::ValueMap* level = &deep; level->count("n"); level = &level->at("n").asValueMap())
        ++depth;
    EXPECT_EQ(depth, 64);
    EXPECT_TRUE(
        log.contains("luaval_to_ccvaluemap: left out a nested table at depth 65 (deeper than 64 levels)"))
        << log.text();
    lua_settop(L, 0);

    log.clear();
    ASSERT_EQ(luaL_loadstring(L, "local t = {1} t[2] = t return t"), LUA_OK);
    lua_call(L, 0, 1);
    ax::ValueVector vector;
    EXPECT_TRUE(luaval_to_ccvaluevector(L, 1, &vector, "test"));
    EXPECT_EQ(describeVector(vector), "[d:1]");
    // Reads the same table again with another reader. The log is not cleared in between, because
    // each message starts with the name of its reader.
    ax::ValueMapIntKey intKeys;
    EXPECT_TRUE(luaval_to_ccvaluemapintkey(L, 1, &intKeys, "test"));
    EXPECT_EQ(describeIntKeyMap(intKeys), "{1=d:1}");
    EXPECT_TRUE(log.contains("luaval_to_ccvaluevector: left out a nested table at depth 2"));
    EXPECT_TRUE(log.contains("luaval_to_ccvaluemapintkey: left out a nested table at depth 2"));
    ax::ValueVector counts;
    // The nil moves the table to index 2, behind the first argument, which is not a count.
    lua_pushnil(L);
    lua_insert(L, 1);
    EXPECT_TRUE(luaval_to_menu_align_counts(L, &counts, "test"));
    // The outer brackets are the argument list and the inner ones the table, whose reference to
    // itself is the part at depth 2.
    EXPECT_EQ(describeVector(counts), "[[d:1]]");
    EXPECT_TRUE(log.contains("luaval_to_menu_align_counts: left out a nested table at depth 2"));
}

// The values in a converted tree, its tables included.
size_t countTreeValues(const ax::Value& value)
{
    // Starts at 1 for the value itself, so the vector [1,[2]] counts 4: two vectors and two
    // numbers. Int-keyed maps count as one value and are not entered.
    size_t count = 1;
    if (value.getType() == ax::Value::Type::VECTOR)
        for (const ax::Value& v : value.asValueVector())
            count += countTreeValues(v);
    if (value.getType() == ax::Value::Type::MAP)
        for (const auto& [key, v] : value.asValueMap())
            count += countTreeValues(v);
    return count;
}

// A table that several keys share is converted for each of them. Tables that share the next
// one twice, level by level, would repeat 2^depth values: past 1,048,576 repeated values the
// rest is left out with one line, so 40 levels (80 entries) cost what a few hold.
TEST(LuaValueConversionsTest, ValueTreesBoundTheCopiesOfSharedTables)
{
    LuaState lua;
    lua_State* L = lua;
    vorn::test::LogCapture log;
    // Sharing is not a cycle: s appears in four places, and a full copy is expected in each.
    ASSERT_EQ(luaL_loadstring(L, "local s = {1, 2} return {a = s, b = s, list = {s, s}}"), LUA_OK);
    lua_call(L, 0, 1);
    ax::ValueMap shared;
    EXPECT_TRUE(luaval_to_ccvaluemap(L, 1, &shared, "test"));
    EXPECT_EQ(describeMap(shared), "{a=[d:1,d:2],b=[d:1,d:2],list=[[d:1,d:2],[d:1,d:2]]}");
    EXPECT_EQ(log.text(), "");
    lua_settop(L, 0);

    struct Case
    {
        const char* code;
        bool map;
    };
    // Doubling 21 times makes 2^21 = 2,097,152 copies of the innermost table, already past the
    // limit, and 40 times would make about 10^12. The last case builds the same shape with string
    // keys, for the map reader.
    const Case cases[] = {
        {"local t = {1} for i = 1, 21 do t = {t, t} end return t", false},
        {"local t = {1} for i = 1, 40 do t = {t, t} end return t", false},
        {"local t = {v = 1} for i = 1, 40 do t = {l = t, r = t} end return t", true},
    };
    for (const Case& c : cases)
    {
        log.clear();
        ASSERT_EQ(luaL_loadstring(L, c.code), LUA_OK);
        lua_call(L, 0, 1);
        size_t count = 0;
        if (c.map)
        {
            ax::ValueMap map;
            EXPECT_TRUE(luaval_to_ccvaluemap(L, 1, &map, "test"));
            // Moved, because the tree holds about a million values that need not be copied.
            // Wrapping it in a Value also counts the root.
            count = countTreeValues(ax::Value(std::move(map)));
        }
        else
        {
            ax::ValueVector vector;
            EXPECT_TRUE(luaval_to_ccvaluevector(L, 1, &vector, "test"));
            count = countTreeValues(ax::Value(std::move(vector)));
        }
        lua_settop(L, 0);
        // The limit applies to repeated values, so the 100 leaves room for those converted for the
        // first time, such as the 80 entries of 40 levels.
        ASSERT_LE(count, (size_t{1} << 20) + 100) << c.code;
        // The lower bound shows that the conversion goes on up to the limit and does not give up
        // at the first shared table.
        EXPECT_GE(count, size_t{1} << 20) << c.code;
        EXPECT_EQ(log.count("left out a nested table at depth"), 1u) << c.code << log.text();
        EXPECT_TRUE(log.contains("(its shared tables repeat more than 1048576 values)")) << log.text();
    }
}

// Number keys of a value map are taken by their Lua text, the same as Lua's own tostring.
TEST(LuaValueConversionsTest, NumberKeysAsLuaPrintsThem)
{
    // The same text goes to the lua5.4 command and to the state under test. Lua stores the float
    // keys 2.0 and 2^53 as integers, so they print without a fraction, while 1.5 and 1e300 stay
    // floats.
    const char* keys = "{[1] = 1, [2.0] = 1, [1.5] = 1, [2^53] = 1, [1e300] = 1, [-7] = 1}";
    const vorn::test::CommandResult reference =
        vorn::test::runCommand("lua5.4 -e " + vorn::test::shellQuote(std::string("for k in pairs(") + keys +
                                                                     ") do print(tostring(k)) end"));
    ASSERT_EQ(reference.status, 0);
    std::vector<std::string> expected = vorn::test::splitLines(reference.output);
    // Both lists are sorted, since neither pairs nor the converted map promises an order.
    std::sort(expected.begin(), expected.end());

    LuaState lua;
    ASSERT_EQ(luaL_loadstring(lua, (std::string("return ") + keys).c_str()), LUA_OK);
    lua_call(lua, 0, 1);
    ax::ValueMap map;
    ASSERT_TRUE(luaval_to_ccvaluemap(lua, 1, &map, "test"));
    std::vector<std::string> actual;
    for (const auto& [key, value] : map)
        actual.push_back(key);
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, expected);
    // Six texts mean that no two keys fell together, and that the comparison above was not between
    // two empty lists.
    EXPECT_EQ(actual.size(), 6u);
}

TEST(LuaValueConversionsTest, IsUsertype)
{
    LuaState lua;
    vorn::test::registerTestClassTree(lua);
    lua_State* L = lua;
    // Serves only as two distinct addresses to push as objects; the memory is not used as a Sprite
    // or Node.
    static int memory[2];
    lua_pushinteger(L, 3);
    lua_pushnil(L);
    axlua_pushusertype(L, &memory[0], "ax.Sprite");
    axlua_pushusertype(L, &memory[1], "ax.Node");
    // Index 9 lies above the four values. A missing argument is accepted only when the last
    // parameter is 1.
    EXPECT_TRUE(luaval_is_usertype(L, 9, "ax.Node", 1));
    EXPECT_FALSE(luaval_is_usertype(L, 9, "ax.Node", 0));
    EXPECT_FALSE(luaval_is_usertype(L, 1, "ax.Node", 1));
    // Nil passes even with the last parameter 0, unlike a missing argument.
    EXPECT_TRUE(luaval_is_usertype(L, 2, "ax.Node", 0));
    // A Sprite passes as its base class Node, but below a Node does not pass as a Sprite.
    EXPECT_TRUE(luaval_is_usertype(L, 3, "ax.Node", 0));
    EXPECT_FALSE(luaval_is_usertype(L, 4, "ax.Sprite", 0));
    EXPECT_EQ(lua_gettop(L), 4);
}

struct WriteCase
{
    // Must leave exactly one value on the stack, which becomes the argument of the check chunk.
    std::function<void(lua_State*)> push;
    const char* check; // a chunk receiving the pushed value as "...", returning the text to compare
    const char* expected;
};

TEST(LuaValueConversionsTest, Writers)
{
    ax::ValueMap map;
    map["i"] = ax::Value(3);
    map["d"] = ax::Value(1.5);
    // Built with an explicit length so that the zero byte is part of the value. The check expects
    // length 1 in Lua: the text ends at the zero byte here, while the string vector writer keeps
    // all three bytes.
    map["s"] = ax::Value(std::string_view("a\0b", 3));
    map["none"] = ax::Value();
    // The empty Value in the middle is expected to be skipped, so the Lua table has length 2 with
    // true at index 2. The 3 arrives as a float, whereas an integer directly in a map stays an
    // integer.
    map["v"] = ax::Value(ax::ValueVector{ax::Value(3), ax::Value(), ax::Value(true)});
    ax::Value intKeys;
    // The value must take on the map type before asIntKeyMap can fill it.
    intKeys.reset(ax::Value::Type::INT_KEY_MAP);
    // Keys arrive in Lua as strings: the check finds m.k['12'] and gets nil for m.k[12].
    intKeys.asIntKeyMap()[12] = ax::Value("twelve");
    intKeys.asIntKeyMap()[-3] = ax::Value(4);
    map["k"] = intKeys;

    ax::backend::AttributeBindInfoMap attributes;
    attributes["a_position"] = ax::backend::AttributeBindInfo{"a_position", 0, 8, 5126};
    attributes[""] = ax::backend::AttributeBindInfo{"", 3, 4, 5121};
    ax::backend::UniformLocation location;
    location.location = 4;
    location.offset = 16;
    ax::Mat4 matrix;
    for (int i = 0; i < 16; ++i)
        matrix.m[i] = static_cast<float>(i) + 0.5f;

    // Vector fields are aliases of array slots, so after p.width = 5 the vec2 chunk finds 5 in
    // p[1], and its unknown key z is not stored. In the vec3 case p.foo = 1 shows up at raw index
    // -17, which is the first letter less 'x' plus one: 102 - 120 + 1. For vec4, w is slot 4 and
    // nothing lands in slot 0.
    const WriteCase cases[] = {
        {[](lua_State* L) { vec2_to_luaval(L, ax::Vec2(3, 4)); },
         "local p = ...; local x, w, h, y, q = p.x, p.width, p.height, p.v, p.q; p.width = 5; p.z = 1;"
         "return table.concat({x, w, h, y, tostring(q), p[1], tostring(rawget(p, 'z')), #p, p[{}] == nil and "
         "'nil' or"
         "'?', getmetatable(p).__name, math.type(x)}, ' ')",
         "3.0 3.0 4.0 4.0 nil 5 nil 2 nil _vec2mt float"},
        {[](lua_State* L) { vec3_to_luaval(L, ax::Vec3(1, 2, 3)); },
         "local p = ...; p.foo = 1; p.y = 9; p[{}] = 1;"
         "return table.concat({p.x, p.y, p.z, tostring(p.w), rawget(p, -17), tostring(p.foo), #p}, ' ')",
         "1.0 9 3.0 nil 1 1 3"},
        {[](lua_State* L) { vec4_to_luaval(L, ax::Vec4(1, 2, 3, 4)); },
         "local p = ...; p.w = 7; return table.concat({p.x, p.y, p.z, p.w, p[4], tostring(rawget(p, 0))}, ' "
         "')",
         "1.0 2.0 3.0 7 7 nil"},
        {[](lua_State* L) { size_to_luaval(L, ax::Size(3, 4)); },
         "local s = ...; return s.width .. ' ' .. s.height", "3.0 4.0"},
        {[](lua_State* L) { rect_to_luaval(L, ax::Rect(1, 2, 3, 4)); },
         "local r = ...; return table.concat({r.x, r.y, r.width, r.height}, ' ')", "1.0 2.0 3.0 4.0"},
        {[](lua_State* L) { color3b_to_luaval(L, ax::Color3B(255, 0, 7)); },
         "local c = ...; return table.concat({c.r, c.g, c.b, tostring(c.a)}, ' ')", "255.0 0.0 7.0 nil"},
        {[](lua_State* L) { color4b_to_luaval(L, ax::Color4B(1, 2, 3, 4)); },
         "local c = ...; return table.concat({c.r, c.g, c.b, c.a}, ' ')", "1.0 2.0 3.0 4.0"},
        {[](lua_State* L) { color4f_to_luaval(L, ax::Color4F(0.5f, 0, 0, 1)); },
         "local c = ...; return table.concat({c.r, c.g, c.b, c.a}, ' ')", "0.5 0.0 0.0 1.0"},
        {[](lua_State* L) {
             affinetransform_to_luaval(L, ax::AffineTransform{1, 2, 3, 4, 5, 6});
         },
         "local t = ...; return table.concat({t.a, t.b, t.c, t.d, t.tx, t.ty}, ' ')",
         "1.0 2.0 3.0 4.0 5.0 6.0"},
        {[](lua_State* L)
         {
             blendfunc_to_luaval(L, ax::BlendFunc{static_cast<ax::backend::BlendFactor>(0xFFFFFFFFu),
                                                  ax::backend::BlendFactor::ONE});
         },
         "local b = ...; return string.format('%.0f %.0f', b.src, b.dst)", "4294967295 1"},
        {[](lua_State* L) { quaternion_to_luaval(L, ax::Quaternion(1, 2, 3, 4)); },
         "local q = ...; return table.concat({q.x, q.y, q.z, q.w}, ' ')", "1.0 2.0 3.0 4.0"},
        {[&](lua_State* L) { mat4_to_luaval(L, matrix); },
         "local m = ...; return #m .. ' ' .. m[1] .. ' ' .. m[16]", "16 0.5 15.5"},
        {[&](lua_State* L) { uniformlocation_to_luaval(L, location); },
         "local u = ...; return table.concat({u.vertStage.location, u.vertStage.offset, u.fragStage.location,"
         "u.fragStage.offset, math.type(u.vertStage.offset)}, ' ')",
         "4 16 -1 -1 integer"},
        {[&](lua_State* L) { attributes_to_luaval(L, attributes); },
         "local a = ...; local n = 0; for k in pairs(a) do n = n + 1 end; local p = a.a_position;"
         "return table.concat({n, p.attributeName, p.location, p.size, p.type, math.type(p.size)}, ' ')",
         "1 a_position 0 8 5126 integer"},
        {[](lua_State* L) {
             std_vector_string_to_luaval(L, {"a", std::string("b\0c", 3)});
         },
         "local v = ...; return #v .. ' ' .. v[1] .. ' ' .. #v[2]", "2 a 3"},
        {[](lua_State* L) {
             std_vector_float_to_luaval(L, {1.5f, 2});
         },
         "local v = ...; return #v .. ' ' .. v[1] .. ' ' .. v[2]", "2 1.5 2.0"},
        {[](lua_State* L) { axvalue_to_luaval(L, ax::Value()); },
         "return select('#', ...) .. ' ' .. tostring((...))", "1 nil"},
        {[](lua_State* L) { axvalue_to_luaval(L, ax::Value(3)); }, "return math.type((...))", "integer"},
        {[&](lua_State* L) { axvaluemap_to_luaval(L, map); },
         "local m = ...; return table.concat({math.type(m.i), m.d, #m.s, tostring(m.none), #m.v, "
         "math.type(m.v[1]),"
         "tostring(m.v[2]), m.k['12'], math.type(m.k['-3']), tostring(m.k[12])}, ' ')",
         "integer 1.5 1 nil 2 float true twelve integer nil"},
        {[](lua_State* L) {
             axvaluevector_to_luaval(L, ax::ValueVector{ax::Value(), ax::Value(3), ax::Value("x")});
         },
         "local v = ...; return #v .. ' ' .. v[1] .. ' ' .. v[2]", "2 3.0 x"},
    };
    for (const WriteCase& c : cases)
    {
        LuaState lua;
        c.push(lua);
        ASSERT_EQ(lua_gettop(lua), 1) << "pushes exactly one value: " << c.check;
        ASSERT_EQ(luaL_loadstring(lua, c.check), LUA_OK) << c.check;
        // The chunk was loaded on top of the value; moving it below makes the value its "..."
        // argument.
        lua_insert(lua, 1);
        // On failure the error message is on top of the stack and is printed with the assertion.
        ASSERT_EQ(lua_pcall(lua, 1, 1, 0), LUA_OK) << lua_tostring(lua, -1);
        EXPECT_STREQ(lua_tostring(lua, -1), c.expected) << c.check;
    }
    // One metatable per kind, made on the first push.
    LuaState lua;
    vec2_to_luaval(lua, ax::Vec2(1, 2));
    vec2_to_luaval(lua, ax::Vec2(3, 4));
    // The two vectors are at 1 and 2, and their metatables come to lie at 3 and 4, where -1 and -2
    // compare them.
    ASSERT_TRUE(lua_getmetatable(lua, 1));
    ASSERT_TRUE(lua_getmetatable(lua, 2));
    EXPECT_TRUE(lua_rawequal(lua, -1, -2));
    // Now -1 is the metatable registered by name and -2 the one from the second vector, so all
    // three are the same table.
    luaL_getmetatable(lua, "_vec2mt");
    EXPECT_TRUE(lua_rawequal(lua, -1, -2));
    // The vectors themselves must still be separate tables, or writing to one would change the
    // other.
    EXPECT_FALSE(lua_rawequal(lua, 1, 2));
    // A null state pushes nothing and does not crash.
    vec2_to_luaval(nullptr, ax::Vec2());
    axvaluemap_to_luaval(nullptr, map);
}

// An int-keyed map pushed to Lua and read back keeps its keys.
TEST(LuaValueConversionsTest, IntKeyMapRoundTrip)
{
    LuaState lua;
    ax::ValueMapIntKey map;
    map[12] = ax::Value(1);
    map[-3] = ax::Value("x");
    map[0] = ax::Value(true);
    axvaluemapintkey_to_luaval(lua, map);
    ax::ValueMapIntKey back;
    ASSERT_TRUE(luaval_to_ccvaluemapintkey(lua, 1, &back, "test"));
    // The keys survive, but the integer 1 comes back as a double, since the reader turns Lua
    // numbers into doubles.
    EXPECT_EQ(describeIntKeyMap(back), "{-3=s:x,0=b:true,12=d:1}");
}

uint32_t fnv1aByPython(const unsigned char bytes[4])
{
    // An independent calculation to compare with. Python integers do not overflow, so the mask
    // after each multiplication keeps the hash to 32 bits.
    const std::string script =
        fmt::format("h = 2166136261\nfor b in bytes([{}, {}, {}, {}]):\n    h = ((h ^ b) * "
                    "16777619) & 0xffffffff\nprint(h)",
                    bytes[0], bytes[1], bytes[2], bytes[3]);
    const vorn::test::CommandResult result =
        vorn::test::runCommand("python3 -c " + vorn::test::shellQuote(script));
    EXPECT_EQ(result.status, 0);
    return static_cast<uint32_t>(std::stoul(result.output));
}

TEST(LuaValueConversionsTest, HashesAreFnv1aOfFourBytes)
{
    LuaState lua;
    // Published FNV-1a 32 value of "foob".
    pointer_hash_to_luaval(lua, 'f' | ('o' << 8) | ('o' << 16) | (static_cast<uint32_t>('b') << 24));
    // The letters were packed with 'f' in the lowest byte, so this matches only if the low byte is
    // hashed first.
    EXPECT_EQ(lua_tointeger(lua, -1), 0x3f5076ef);
    // Must be of Lua's integer subtype; lua_tointeger alone would also accept a float with a whole
    // value.
    EXPECT_TRUE(lua_isinteger(lua, -1));
    lua_settop(lua, 0);

    for (const uint32_t value : {0u, 0xdeadbeefu, 0xffffffffu, 0x12345678u})
    {
        // Lowest byte first, the order in which the hash takes them: 0x12345678 becomes 0x78,
        // 0x56, 0x34, 0x12.
        const unsigned char bytes[4] = {
            static_cast<unsigned char>(value), static_cast<unsigned char>(value >> 8),
            static_cast<unsigned char>(value >> 16), static_cast<unsigned char>(value >> 24)};
        pointer_hash_to_luaval(lua, value);
        EXPECT_EQ(lua_tointeger(lua, -1), static_cast<lua_Integer>(fnv1aByPython(bytes))) << value;
        lua_settop(lua, 0);
    }

    const pthread_t self = pthread_self();
    uint64_t native = 0;
    // Copies the raw bytes of the thread handle, which must be at least 8 bytes wide for this, as
    // it is on 64-bit Linux.
    std::memcpy(&native, &self, sizeof(native));
    // Only the low four bytes of the 64-bit handle enter the hash; the upper half is ignored.
    const unsigned char bytes[4] = {
        static_cast<unsigned char>(native), static_cast<unsigned char>(native >> 8),
        static_cast<unsigned char>(native >> 16), static_cast<unsigned char>(native >> 24)};
    std_thread_id_to_luaval(lua, std::this_thread::get_id());
    const lua_Integer hash = lua_tointeger(lua, -1);
    EXPECT_EQ(hash, static_cast<lua_Integer>(fnv1aByPython(bytes)));
    // The hash is unsigned, so values from 2^31 up must arrive as positive integers and not wrap
    // to negative ones.
    EXPECT_GE(hash, 0);
    EXPECT_LE(hash, 4294967295);
}

} // namespace
