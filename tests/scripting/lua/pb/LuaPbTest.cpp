/*
 * Checks the Lua protobuf binding against protoc as an independent reference. Each test starts
 * with schemas written to a temporary folder, compiled by protoc to a descriptor set and loaded
 * into a fresh Lua state. Binary data crosses between C++ and Lua as global strings, while short
 * Lua chunks return text to compare. Messages are checked in both directions: protoc's bytes are
 * decoded in Lua, and bytes encoded in Lua are read back by protoc. The memory test runs its heavy
 * half in a child process, because the address space cap would otherwise hold for the tests after
 * it.
 */
#include "scripting/lua/pb/LuaPb.h"
#include "scripting/lua/pb/LuaPbBuffer.h"
#include "scripting/lua/pb/LuaPbSlice.h"

#include "engine/base/FileUtils.h"
#include "tests/support/Command.h"
#include "tests/support/HandleCapture.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"

#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace
{

using vorn::test::HandleCapture;
using vorn::test::LogCapture;
using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

// sint32 uses zigzag coding, so a small negative number stays short: x = -1 is the two bytes 08
// 01.
const char* const kCommonProto = R"(syntax = "proto3";
package demo.common;
enum Color { RED = 0; GREEN = 1; BLUE = 2; }
message Point { sint32 x = 1; sint32 y = 2; }
)";

// Tests depend on these field numbers and names. For example, field 16 with wire type 2 has the
// tag 16 * 8 + 2 = 130, written as 82 01 in the huge-data test, and the expected error texts spell
// out the field paths. Inner.packed carries no option, yet it is packed because proto3 packs
// repeated numbers by default.
const char* const kWireProto = R"(syntax = "proto3";
package demo.wire;
import "common.proto";
message Inner { string label = 1; repeated int32 packed = 2; }
message Outer {
  int32 i32 = 1; int64 i64 = 2; uint32 u32 = 3; uint64 u64 = 4; sint64 s64 = 5; fixed64 f64 = 6;
  sfixed32 sf32 = 7; float f = 8; double d = 9; bool flag = 10; string text = 11; bytes blob = 12;
  demo.common.Color color = 13; Inner inner = 14; repeated Inner items = 15;
  repeated int32 packed = 16 [packed = true]; repeated string names = 17;
  map<string, int32> counts = 18; map<int32, Inner> by_id = 19;
  oneof choice { string name = 20; int32 number = 21; }
  repeated demo.common.Color colors = 22; demo.common.Point where = 23;
}
message Deep { Deep next = 1; int32 v = 2; }
message Wide {
  int64 i64 = 1; uint64 u64 = 2; sint64 s64 = 3; fixed64 f64 = 4; sfixed64 sf64 = 5;
  repeated fixed64 many = 6; map<sint64, uint64> by_key = 7;
}
)";

// A file whose import is in no descriptor set that the tests load.
const char* const kOrphanProto = R"(syntax = "proto3";
package demo.orphan;
import "extra.proto";
message Uses { demo.extra.Thing thing = 1; }
)";
// Compiled into a set of its own, so that a test can load the orphan's import separately and
// later.
const char* const kExtraProto = R"(syntax = "proto3";
package demo.extra;
message Thing { int32 n = 1; }
)";

// Canonical text of a Lua value: keys sorted, integers and floats told apart, strings quoted.
const char* const kDumpLua = R"(
function dump(v)
  if type(v) == "string" then return string.format("%q", v) end
  if type(v) ~= "table" then return tostring(v) end
  local keys = {}
  for k in pairs(v) do keys[#keys + 1] = k end
  table.sort(keys, function(a, b) return tostring(a) < tostring(b) end)
  local parts = {}
  for _, k in ipairs(keys) do parts[#parts + 1] = "[" .. dump(k) .. "]=" .. dump(v[k]) end
  return "{" .. table.concat(parts, ",") .. "}"
end
)";

// Members and helpers share one folder and one Lua state per test. The helpers reuse fixed file
// names such as in.txt, out.bin and in.bin, so each call overwrites the files of the one before; a
// result must be read before the next call, as the helpers do.
class LuaPb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // All four sources are needed on disk, but the set compiled here holds only wire.proto
        // and, through --include_imports, common.proto. The other two stay unloaded until a test
        // loads them.
        dir.write("common.proto", kCommonProto);
        dir.write("wire.proto", kWireProto);
        dir.write("orphan.proto", kOrphanProto);
        dir.write("extra.proto", kExtraProto);
        protoc("--descriptor_set_out=" + shellQuote(dir.file("wire.desc")) + " --include_imports wire.proto");
        L = luaL_newstate();
        luaL_openlibs(L);
        // The 1 sets the global pb as well, yet a copy of the module stays on the stack. The two
        // later modules are consumed by lua_setglobal, so the lua_pop below removes this one copy.
        luaL_requiref(L, "pb", luaopen_pb, 1);
        luaL_requiref(L, "pb.buffer", luaopen_pb_buffer, 0);
        lua_setglobal(L, "buffer");
        luaL_requiref(L, "pb.slice", luaopen_pb_slice, 0);
        lua_setglobal(L, "slice");
        lua_pop(L, 1);
        ASSERT_EQ(luaL_dostring(L, kDumpLua), LUA_OK);
        setBytes("wire_desc", TempDir::read(dir.file("wire.desc")));
        // Tests can rely on the types being loaded: if this fails, gtest skips the test body.
        ASSERT_EQ(eval("return tostring(pb.load(wire_desc))"), "true");
    }
    void TearDown() override { lua_close(L); }

    // The command runs inside the temporary folder, so arguments may use bare file names and "-I."
    // finds the imports. Arguments reach the shell as they are; callers quote what needs it. The
    // check is an EXPECT because ASSERT cannot be used in a function that returns a value.
    std::string protoc(const std::string& arguments)
    {
        const auto result =
            runCommand("cd " + shellQuote(dir.path()) + " && " VORN_PROTOC " -I. " + arguments);
        EXPECT_EQ(result.status, 0) << arguments << "\n" << result.output;
        return result.output;
    }
    // protoc's wire bytes of a text message, and its text of wire bytes.
    std::string encodeText(const std::string& type, const std::string& text)
    {
        // Both directions go through files and shell redirection, which keeps the binary message
        // out of the command's captured output. The type name is put into the command unquoted, so
        // it must be a plain dotted name.
        dir.write("in.txt", text);
        protoc("--encode=" + type + " wire.proto < in.txt > out.bin");
        return TempDir::read(dir.file("out.bin"));
    }
    std::string decodeBytes(const std::string& type, const std::string& bytes)
    {
        dir.write("in.bin", bytes);
        return protoc("--decode=" + type + " wire.proto < in.bin");
    }

    // The explicit length keeps zero bytes. eval takes its code as a C string, which ends at the
    // first zero byte, so binary input has to come in this way.
    void setBytes(const char* name, const std::string& bytes)
    {
        lua_pushlstring(L, bytes.data(), bytes.size());
        lua_setglobal(L, name);
    }
    std::string getBytes(const char* name)
    {
        lua_getglobal(L, name);
        size_t size = 0;
        // lua_tolstring gives null for a value that is neither a string nor a number; the marker
        // text then shows up in the failed comparison. The bytes are copied before the pop, since
        // Lua may collect the string afterwards.
        const char* bytes = lua_tolstring(L, -1, &size);
        std::string result = bytes ? std::string(bytes, size) : "<not a string>";
        lua_pop(L, 1);
        return result;
    }
    // Runs a chunk and gives its first result as text, or "error: ..." when it raised.
    std::string eval(const std::string& code)
    {
        // Loading and running each leave exactly one message on the stack when they fail, and the
        // short circuit means only one of them can. One pop therefore clears either case. Errors
        // caught here are raised ones; a binding that returns nil and a message gives "nil" unless
        // the code returns the second result.
        if (luaL_loadstring(L, code.c_str()) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
        {
            std::string error = std::string("error: ") + lua_tostring(L, -1);
            lua_pop(L, 1);
            return error;
        }
        size_t size = 0;
        // luaL_tolstring also handles nil, booleans and numbers, and it pushes the text above the
        // original value, hence the pop of two. A chunk that returns nothing gives "nil", because
        // lua_pcall pads to one result.
        const char* text = luaL_tolstring(L, -1, &size);
        std::string result(text, size);
        lua_pop(L, 2);
        return result;
    }

    TempDir dir;
    lua_State* L = nullptr;
};

TEST_F(LuaPb, DecodesWhatProtocEncodesAndEncodesWhatProtocDecodes)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* expected; // a Lua table constructor
    };
    // Lua integers are signed 64-bit, so the unsigned value 18446744073709551615 arrives as -1
    // with the same bits. protoc's text format writes bytes in octal, so \303\251 there is
    // \xc3\xa9 in Lua. The last row shows presence: zero, false and empty text leave no key, while
    // an empty sub-message does.
    const Case cases[] = {
        {"every scalar kind with the 64-bit extremes",
         "i32: -2147483648 i64: -9223372036854775808 u32: 4294967295 u64: 18446744073709551615 "
         "s64: 9223372036854775807 f64: 18446744073709551615 sf32: -1 f: 1.5 d: -0.25 flag: true "
         "text: \"h\\303\\251llo\" blob: \"a\\000b\\000\" color: BLUE",
         "{i32 = -2147483648, i64 = math.mininteger, u32 = 4294967295, u64 = -1, s64 = math.maxinteger,"
         " f64 = -1, sf32 = -1, f = 1.5, d = -0.25, flag = true, text = 'h\\xc3\\xa9llo', blob = 'a\\0b\\0',"
         " color = 'BLUE'}"},
        {"nesting, repeated, packed and map fields",
         "inner { label: \"in\" packed: 1 packed: 2 } items { label: \"one\" } "
         "items { label: \"two\" packed: 3 } packed: 5 packed: 6 packed: 7 names: \"x\" names: \"\" "
         "counts { key: \"a\" value: 1 } counts { key: \"b\" value: 2 } "
         "by_id { key: 3 value { label: \"three\" } } colors: RED colors: GREEN where { x: -1 y: 1 }",
         "{inner = {label = 'in', packed = {1, 2}}, items = {{label = 'one'}, {label = 'two', packed = {3}}},"
         " packed = {5, 6, 7}, names = {'x', ''}, counts = {a = 1, b = 2}, by_id = {[3] = {label = 'three'}},"
         " colors = {'RED', 'GREEN'}, where = {x = -1, y = 1}}"},
        {"one member of a oneof", "number: 42", "{number = 42}"},
        {"the other member of the oneof", "name: \"n\"", "{name = 'n'}"},
        {"proto3 defaults are absent keys; an empty message is present",
         "i32: 0 flag: false text: \"\" inner { }", "{inner = {}}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string bytes = encodeText("demo.wire.Outer", c.text);
        setBytes("bytes", bytes);
        // Both sides pass through dump, which sorts keys, so the order in which Lua walks a table
        // cannot matter. An error on the left shows up as an "error: " text that no expected table
        // matches.
        EXPECT_EQ(eval("return dump(pb.decode('demo.wire.Outer', bytes))"),
                  eval(std::string("return dump(") + c.expected + ")"));
        // Our encoding of the decoded table reads back, in protoc's text, as protoc's own.
        ASSERT_EQ(eval("again = pb.encode('demo.wire.Outer', pb.decode('demo.wire.Outer', bytes))"
                       " return type(again)"),
                  "string");
        // Text is compared, not bytes, because protobuf fixes no order for map entries on the
        // wire: counts may be written with b before a and still be the same message.
        EXPECT_EQ(decodeBytes("demo.wire.Outer", getBytes("again")), decodeBytes("demo.wire.Outer", bytes));
    }
}

TEST_F(LuaPb, LenientInputsAndWhatTheWireKeeps)
{
    struct Case
    {
        const char* name;
        const char* code;
        const char* expected;
    };
    // The unknown field is the tag a0 06, which decodes to 0x20 + 6 * 128 = 800, that is field 100
    // with wire type 0, followed by the value 1. The row with 100 levels sits at the limit; the
    // failure test holds the table of 101. The shared table p shows that only a table inside
    // itself counts as a cycle.
    const Case cases[] = {
        {"a float with an integer value and numeric strings fill integer fields",
         "return dump(pb.decode('demo.wire.Outer', pb.encode('demo.wire.Outer', {i32 = 3.0, i64 = '12', u32 "
         "= '7'})))",
         "{[\"i32\"]=3,[\"i64\"]=12,[\"u32\"]=7}"},
        {"an enum from its number, and a number without a name stays a number",
         "return dump(pb.decode('demo.wire.Outer', pb.encode('demo.wire.Outer', {color = 1, colors = {2, "
         "9}})))",
         "{[\"color\"]=\"GREEN\",[\"colors\"]={[1]=\"BLUE\",[2]=9}}"},
        {"an unknown field on the wire is skipped",
         "local b = pb.encode('demo.wire.Outer', {i32 = 5}) .. '\\xa0\\x06\\x01'"
         " return dump(pb.decode('demo.wire.Outer', b))",
         "{[\"i32\"]=5}"},
        {"keys that are no field are ignored",
         "return dump(pb.decode('demo.wire.Outer', pb.encode('demo.wire.Outer', {i32 = 1, nosuch = {}})))",
         "{[\"i32\"]=1}"},
        {"a message of 100 levels encodes",
         "local t = {v = 1} for i = 2, 100 do t = {next = t} end"
         " local d = pb.decode('demo.wire.Deep', pb.encode('demo.wire.Deep', t))"
         " local n = 1 while d.next do d = d.next n = n + 1 end return n .. ' ' .. d.v",
         "100 1"},
        {"one table used twice, not inside itself, is no cycle",
         "local p = {x = 1} return dump(pb.decode('demo.wire.Outer', pb.encode('demo.wire.Outer',"
         " {where = p, items = {{label = 'a'}}, inner = {label = 'a'}})))",
         "{[\"inner\"]={[\"label\"]=\"a\"},[\"items\"]={[1]={[\"label\"]=\"a\"}},[\"where\"]={[\"x\"]=1}}"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(eval(c.code), c.expected);
    }
    // The enum number without a name is what protoc reads too.
    ASSERT_EQ(eval("b = pb.encode('demo.wire.Outer', {color = 7}) return type(b)"), "string");
    EXPECT_EQ(decodeBytes("demo.wire.Outer", getBytes("b")), "color: 7\n");
}

// Every 64-bit integer type at 0, 1, -1, its limits, 2^63 and past 32 bits: protoc's bytes
// decoded in one int64 mode and encoded in any mode are the same bytes, and protoc reads them
// as it wrote them.
TEST_F(LuaPb, SixtyFourBitIntegersRoundTripInEveryInt64Mode)
{
    // Singular fields equal to zero are proto3 defaults and are not written, so the zero row uses
    // only the repeated field and the map. Each row has at most one map entry, so the order of
    // entries cannot upset the byte comparison.
    const struct
    {
        const char* name;
        const char* text;
    } points[] = {
        {"zero", "many: 0 by_key { key: 0 value: 0 }"},
        {"one", "i64: 1 u64: 1 s64: 1 f64: 1 sf64: 1 many: 1 by_key { key: 1 value: 1 }"},
        {"minus one", "i64: -1 s64: -1 sf64: -1 by_key { key: -1 value: 1 }"},
        {"the upper limits", "i64: 9223372036854775807 u64: 18446744073709551615 s64: 9223372036854775807 "
                             "f64: 18446744073709551615 sf64: 9223372036854775807 many: 18446744073709551615 "
                             "by_key { key: 9223372036854775807 value: 18446744073709551615 }"},
        {"the lower limits", "i64: -9223372036854775808 s64: -9223372036854775808 sf64: -9223372036854775808 "
                             "by_key { key: -9223372036854775808 value: 0 }"},
        {"2^63", "u64: 9223372036854775808 f64: 9223372036854775808 many: 9223372036854775808 "
                 "by_key { key: 1 value: 9223372036854775808 }"},
        {"past 32 bits", "i64: 4294967296 u64: 4294967296 s64: -2147483649 f64: 4294967296 sf64: -2147483649 "
                         "by_key { key: -2147483649 value: 4294967296 }"},
    };
    const char* const modes[] = {"int64_as_number", "int64_as_string", "int64_as_hexstring"};
    for (const auto& point : points)
    {
        SCOPED_TRACE(point.name);
        const std::string bytes = encodeText("demo.wire.Wide", point.text);
        const std::string read = decodeBytes("demo.wire.Wide", bytes);
        setBytes("bytes", bytes);
        for (const char* decodeMode : modes)
        {
            // Mixing modes matters: a table decoded into "#..." strings has to encode the same
            // after the mode changes, and the reverse. Three modes make nine pairs for each point.
            for (const char* encodeMode : modes)
            {
                SCOPED_TRACE(std::string(decodeMode) + " then " + encodeMode);
                // The chunk returns true on success, else the error message, else the hex of the
                // wrong bytes, so a failure explains itself. again is a global so that getBytes
                // can fetch it, while why is local. The option goes back to int64_as_number before
                // the return, since options outlast the chunk.
                const std::string code = std::string("pb.option('") + decodeMode + "')" +
                                         " local t = pb.decode('demo.wire.Wide', bytes) pb.option('" +
                                         encodeMode +
                                         "') local why again, why = pb.encode('demo.wire.Wide', t)"
                                         " pb.option('int64_as_number')"
                                         " return again == bytes or why or pb.tohex(again)";
                ASSERT_EQ(eval(code), "true");
                // string_view compares the characters; two plain pointers would be compared as
                // addresses. The bytes already match for each pair, so protoc, which costs a
                // process start, is asked only where both modes are the same.
                if (std::string_view(decodeMode) == encodeMode)
                {
                    EXPECT_EQ(decodeBytes("demo.wire.Wide", getBytes("again")), read);
                }
            }
        }
    }
    // The text forms the string modes give, as the round trips above read them back.
    setBytes("bytes", encodeText("demo.wire.Wide", "i64: -9223372036854775808 u64: 18446744073709551615 "
                                                   "s64: -2147483649 f64: 4294967295 sf64: -2147483648"));
    // The mode is set back after the decode, when the values are already in t, so the strings keep
    // their form and the next eval starts from the default.
    const char* const show = "local t = pb.decode('demo.wire.Wide', bytes) pb.option('int64_as_number')"
                             " return table.concat({tostring(t.i64), tostring(t.u64), tostring(t.s64),"
                             " tostring(t.f64), tostring(t.sf64)}, ' ')";
    // The values straddle the edges: 4294967295 is 2^32 - 1 and -2147483648 is -2^31, and both
    // come without '#'. One step lower, -2147483649 gets the prefix, as do the 64-bit extremes.
    EXPECT_EQ(eval(std::string("pb.option('int64_as_string') ") + show),
              "#-9223372036854775808 #18446744073709551615 #-2147483649 4294967295 -2147483648");
    EXPECT_EQ(eval(std::string("pb.option('int64_as_hexstring') ") + show),
              "#-0x8000000000000000 #0xFFFFFFFFFFFFFFFF #-0x80000001 4294967295 -2147483648");
}

// Integer fields take the text forms in any mode: a run of '#', '+' and '-', then hex digits
// after "0x" or decimal digits, wrapping past 64 bits; other text is refused.
TEST_F(LuaPb, IntegerFieldsTakeTheTextForms)
{
    // Each minus flips the sign: '--5' is 5, and '-+-#-7' has three, so -7. Wrapping is modulo
    // 2^64: 18446744073709551617 is 2^64 + 1 and gives 1. In the last row 100000 nines are
    // 10^100000 - 1, and 2^64 divides that power of ten, so the digits leave -1; the odd count of
    // minuses turns it into 1. Floats pass only when integral and in range: -2^63 fits int64, 2^63
    // does not.
    const struct
    {
        const char* table;
        const char* protocText; // empty: the value is refused
    } cases[] = {
        {"{u64 = '18446744073709551615'}", "u64: 18446744073709551615"},
        {"{u64 = '9223372036854775808', f64 = '#9223372036854775808'}",
         "u64: 9223372036854775808 f64: 9223372036854775808"},
        {"{i64 = '#-0x8000000000000000', sf64 = '#+0x7fffffffffffffff'}",
         "i64: -9223372036854775808 sf64: 9223372036854775807"},
        {"{i64 = '--5', s64 = '-+-#-7', u64 = '#0X1F'}", "i64: 5 s64: -7 u64: 31"},
        {"{u64 = '#18446744073709551617', i64 = '#0x10000000000000002', s64 = '-18446744073709551617'}",
         "i64: 2 u64: 1 s64: -1"},
        {"{by_key = {['#-3'] = '#0x10'}, many = {'#1', '2'}}",
         "many: 1 many: 2 by_key { key: -3 value: 16 }"},
        {"{i64 = '#12a'}", ""},
        {"{u64 = '0x'}", "u64: 0"},
        {"{u64 = '#1.5'}", ""},
        {"{f64 = '# 1'}", ""},
        {"{many = {'#0xg'}}", ""},
        {"{i64 = -2^63, u64 = 2^53}", "i64: -9223372036854775808 u64: 9007199254740992"},
        {"{i64 = 2^63}", ""},
        {"{i64 = 0/0}", ""},
        {"{u64 = -math.huge}", ""},
        {"{s64 = '1\\0'}", ""},
        {"{s64 = '#' .. string.rep('-', 100001) .. string.rep('9', 100000)}", "s64: 1"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.table);
        // again and why are globals, so the chunks and getBytes calls that follow can still read
        // them.
        const std::string encoded =
            eval(std::string("again, why = pb.encode('demo.wire.Wide', ") + c.table + ") return type(again)");
        if (*c.protocText == '\0')
        {
            // A refusal is nil plus a message, not a raised error; the second check makes sure the
            // reason is there.
            EXPECT_EQ(encoded, "nil");
            EXPECT_NE(eval("return why"), "nil");
            continue;
        }
        ASSERT_EQ(encoded, "string") << eval("return why");
        // Here the bytes themselves must equal protoc's. For the '0x' row both sides are empty,
        // since a zero in a proto3 singular field is not written.
        EXPECT_EQ(getBytes("again"), encodeText("demo.wire.Wide", c.protocText));
    }
    // The message names the Lua type that was given, a string, even though some strings are
    // accepted.
    EXPECT_EQ(eval("return select(2, pb.encode('demo.wire.Wide', {i64 = '#12a'}))"),
              "pb.encode: demo.wire.Wide.i64: expected an integer, got string");
    // The 32-bit fields take them too, within their range.
    EXPECT_EQ(
        eval("return dump(pb.decode('demo.wire.Outer', pb.encode('demo.wire.Outer', {i32 = '#-5', u32 = "
             "'#0xFFFFFFFF'})))"),
        R"({["i32"]=-5,["u32"]=4294967295})");
    // 4294967296 is 2^32, one above the largest uint32. It does not wrap here, unlike digits past
    // 64 bits.
    EXPECT_EQ(eval("return select(2, pb.encode('demo.wire.Outer', {u32 = '#4294967296'}))"),
              "pb.encode: demo.wire.Outer.u32: 4294967296 is out of the range of uint32");
}

TEST_F(LuaPb, FailuresGiveNilAndAMessageNamingTypeAndField)
{
    struct Case
    {
        const char* name;
        const char* code; // evaluates to the two results joined by '|'
        const char* message;
    };
    // b:sub(1, -4) cuts three bytes, so the length prefix promises more text than is left. protoc
    // turns the map counts into a nested message CountsEntry with the fields key and value, which
    // is why that name appears in the error path. A cycle is reported at the field that leads back
    // into a table still being encoded, so t.next = t is blamed on next.
    const Case cases[] = {
        {"truncated bytes",
         "local b = pb.encode('demo.wire.Outer', {text = 'hello world'}) return pb.decode('demo.wire.Outer', "
         "b:sub(1, -4))",
         "pb.decode: demo.wire.Outer: the bytes are no message of this type"},
        {"wire data nested 101 levels",
         "local b = '' for i = 1, 101 do b = '\\x0a' .. string.char(#b) .. b end return "
         "pb.decode('demo.wire.Deep', b)",
         "pb.decode: demo.wire.Deep: the bytes are no message of this type"},
        {"a string where a message is expected", "return pb.encode('demo.wire.Outer', {inner = 'x'})",
         "pb.encode: demo.wire.Outer.inner: expected a table for demo.wire.Inner, got string"},
        {"an enum name that does not exist", "return pb.encode('demo.wire.Outer', {color = 'PURPLE'})",
         "pb.encode: demo.wire.Outer.color: demo.common.Color has no value named \"PURPLE\""},
        {"a self-referencing table", "local t = {v = 1} t.next = t return pb.encode('demo.wire.Deep', t)",
         "pb.encode: demo.wire.Deep.next: the table holds itself"},
        {"a cycle through an array",
         "local t = {} t.items = {{label = 'a'}, t} return pb.encode('demo.wire.Outer', t)",
         "pb.encode: demo.wire.Outer.items: the table holds itself"},
        {"101 nested levels",
         "local t = {v = 1} for i = 2, 101 do t = {next = t} end return pb.encode('demo.wire.Deep', t)",
         "pb.encode: demo.wire.Deep.next: tables nested deeper than 100 levels"},
        {"a boolean field given a number", "return pb.encode('demo.wire.Outer', {flag = 1})",
         "pb.encode: demo.wire.Outer.flag: expected a boolean, got number"},
        {"a fraction for an integer field", "return pb.encode('demo.wire.Outer', {i32 = 1.5})",
         "pb.encode: demo.wire.Outer.i32: expected an integer, got number"},
        {"an int32 out of range", "return pb.encode('demo.wire.Outer', {i32 = 2147483648})",
         "pb.encode: demo.wire.Outer.i32: 2147483648 is out of the range of int32"},
        {"a negative uint32", "return pb.encode('demo.wire.Outer', {u32 = -1})",
         "pb.encode: demo.wire.Outer.u32: -1 is out of the range of uint32"},
        {"an array with a hole", "return pb.encode('demo.wire.Outer', {packed = {1, nil, 3}})",
         "pb.encode: demo.wire.Outer.packed: element 2 of the array is nil"},
        {"a map value of the wrong kind", "return pb.encode('demo.wire.Outer', {counts = {a = 'x'}})",
         "pb.encode: demo.wire.Outer.CountsEntry.value: expected an integer, got string"},
        {"an unknown type", "return pb.encode('demo.wire.Nope', {})",
         "pb.encode: unknown message type \"demo.wire.Nope\""},
        {"no table", "return pb.encode('demo.wire.Outer', 'x')",
         "pb.encode: demo.wire.Outer: expected a table, got string"},
        {"no bytes", "return pb.decode('demo.wire.Outer', {})",
         "pb.decode: demo.wire.Outer: expected the wire bytes as a string, got table"},
        {"no type name", "return pb.decode(nil, '')", "pb.decode: expected a message type name, got nil"},
    };
    LogCapture log;
    // Captures standard error for the whole loop. The final check expects it empty: a failure has
    // to reach the script through its results alone, not as a line printed by the library.
    HandleCapture errors(STDERR_FILENO);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The inner function lets each row be an ordinary chunk with its own locals and return.
        // tostring is needed because concatenating nil would raise.
        EXPECT_EQ(eval("local a, b = (function() " + std::string(c.code) +
                       " end)() return tostring(a) .. '|' .. tostring(b)"),
                  std::string("nil|") + c.message);
    }
    EXPECT_EQ(errors.take(), "");
}

TEST_F(LuaPb, LoadingKeepsEarlierTypesWhenASetFails)
{
    // Without --include_imports the set holds only orphan.proto. protoc itself still finds
    // extra.proto in the folder, so it compiles, but the loader is left with an import that it
    // does not have.
    protoc("--descriptor_set_out=orphan.desc orphan.proto");
    protoc("--descriptor_set_out=extra.desc extra.proto");
    setBytes("orphan_desc", TempDir::read(dir.file("orphan.desc")));
    setBytes("extra_desc", TempDir::read(dir.file("extra.desc")));
    const char* const encodesOuter = "return type(pb.encode('demo.wire.Outer', {i32 = 1}))";

    HandleCapture errors(STDERR_FILENO);
    LogCapture log;
    // pb.load reports failure as false and a message, where pb.encode and pb.decode give nil and a
    // message.
    EXPECT_EQ(eval("local ok, m = pb.load('not a descriptor set') return tostring(ok) .. '|' .. m"),
              "false|pb.load: the bytes are no descriptor set");
    const std::string missing = eval("local ok, m = pb.load(orphan_desc) return tostring(ok) .. '|' .. m");
    // rfind with position 0 can match only at the start, so this is a prefix test. The wording
    // after the file name is left open, apart from the name of the missing import checked next.
    EXPECT_EQ(missing.rfind("false|pb.load: orphan.proto", 0), 0u) << missing;
    EXPECT_NE(missing.find("extra.proto"), std::string::npos) << missing;
    // The failed loads above must leave the types from SetUp usable.
    EXPECT_EQ(eval(encodesOuter), "string");
    EXPECT_EQ(eval("return tostring(pb.load({}))"), "false");
    EXPECT_EQ(errors.take(), "");

    // The import, loaded later, lets the orphan build; both sets' types are there.
    EXPECT_EQ(eval("return tostring(pb.load(extra_desc))"), "true");
    EXPECT_EQ(eval("return tostring(pb.load(orphan_desc))"), "true");
    EXPECT_EQ(
        eval("return dump(pb.decode('demo.orphan.Uses', pb.encode('demo.orphan.Uses', {thing = {n = 4}})))"),
        "{[\"thing\"]={[\"n\"]=4}}");
    EXPECT_EQ(eval(encodesOuter), "string");

    // Clearing without arguments drops the loaded types, including the first set, so Outer becomes
    // unknown.
    eval("pb.clear()");
    EXPECT_EQ(eval("local r, m = pb.encode('demo.wire.Outer', {}) return tostring(r) .. '|' .. m"),
              "nil|pb.encode: unknown message type \"demo.wire.Outer\"");
}

TEST_F(LuaPb, LoadfileReadsThroughTheSearchPaths)
{
    // FileUtils is a process-wide singleton. Dropping it first discards search paths left by
    // earlier code, and dropping it again at the end keeps the root, a temporary folder about to
    // vanish, from reaching later tests.
    ax::FileUtils::destroyInstance();
    ax::FileUtils* files = ax::FileUtils::getInstance();
    files->setDefaultResourceRootPath(dir.path());
    files->addSearchPath("protos");
    // The file lies under protos, so the bare name set.desc can be found only if the search path
    // is joined to the resource root.
    dir.write("protos/set.desc", TempDir::read(dir.file("wire.desc")));
    // Without the clear, Point would still be known from SetUp and the check after the load would
    // prove nothing.
    eval("pb.clear()");
    EXPECT_EQ(eval("return tostring(pb.loadfile('set.desc'))"), "true");
    EXPECT_EQ(eval("return type(pb.encode('demo.common.Point', {x = 1}))"), "string");
    EXPECT_EQ(eval("local ok, m = pb.loadfile('absent.desc') return tostring(ok) .. '|' .. m"),
              "false|pb.loadfile: absent.desc: no such file or an empty one");
    ax::FileUtils::destroyInstance();
}

TEST_F(LuaPb, AFrameOfHeadAndBodyBuiltWithBufferAndReadWithSlice)
{
    // The frame is kind, head length, head, body length, body. "v(c)" writes the kind and wraps
    // the head in its length; "#" then puts a length before everything added since offset n. The
    // head takes 11 bytes and the body 13, so the frame has 1 + 1 + 11 + 1 + 13 = 27. Inside an
    // entered part, @ counts from that part's start, so first is 1; after the head is left, it is
    // 3 + 11 = 14, and at the end 28.
    const std::string read = eval(R"(
        head = pb.encode('demo.wire.Inner', {label = 'head', packed = {1, 300}})
        body = pb.encode('demo.wire.Outer', {i32 = 7, text = 'body', where = {x = -1}})
        local b = buffer.new()
        b:pack('v(c)', 1, head)
        local n = #b
        b:pack('c', body):pack('#', n)
        frame = b:result()
        local s = slice.new(frame)
        local kind = s:unpack('v')
        s:enter()
        local first = s:unpack('@')
        gotHead = s:unpack('c', #s)
        local _, level = s:leave()
        local at = s:unpack('@')
        s:enter()
        gotBody = s:result()
        s:leave()
        return table.concat({kind, first, level, at, s:unpack('@'), #frame,
                             tostring(gotHead == head), tostring(gotBody == body)}, ' ')
    )");
    // The head starts at 3 and the body's length after it; @ counts from 1.
    EXPECT_EQ(read, "1 1 1 " + std::to_string(3 + getBytes("head").size()) + " " +
                        std::to_string(4 + getBytes("head").size() + getBytes("body").size()) + " " +
                        std::to_string(3 + getBytes("head").size() + getBytes("body").size()) + " true true");
    const std::string frame = getBytes("frame");
    // One byte is enough for the length, as varints below 128 take a single byte; a head of 128
    // bytes or more would break this check.
    ASSERT_EQ(frame.substr(0, 2), std::string("\x01") + static_cast<char>(getBytes("head").size()));
    EXPECT_EQ(decodeBytes("demo.wire.Inner", getBytes("gotHead")),
              "label: \"head\"\npacked: 1\npacked: 300\n");
    // Reading the recovered parts with protoc shows that the slices cut at the right bytes, not
    // only that Lua agrees with itself.
    EXPECT_EQ(decodeBytes("demo.wire.Outer", getBytes("gotBody")),
              "i32: 7\ntext: \"body\"\nwhere {\n  x: -1\n}\n");
}

// Every type, field and enum value of the descriptor set that protoc wrote.
TEST_F(LuaPb, SchemaQueriesAnswerForWhatProtocWrote)
{
    // The same descriptor set is parsed here with the C++ library, which gives the expected
    // answers without going through the binding.
    google::protobuf::FileDescriptorSet set;
    ASSERT_TRUE(set.ParseFromString(TempDir::read(dir.file("wire.desc"))));
    // Both arrays are indexed by the descriptor's enum numbers, which start at 1, so the "?" fills
    // the unused slot 0. The order must not change: label 3 is repeated, type 9 is string.
    const char* const labels[] = {"?", "optional", "required", "repeated"};
    const char* const types[] = {"?",       "double",   "float",    "int64",  "uint64",  "int32", "fixed64",
                                 "fixed32", "bool",     "string",   "group",  "message", "bytes", "uint32",
                                 "enum",    "sfixed32", "sfixed64", "sint32", "sint64"};
    int typeCount = 0;
    // Names are queried without a leading dot for name to number, and with one for number to name,
    // so both spellings are covered. The reverse lookup expects one name per number, so an enum
    // with aliases would not fit this check.
    auto checkEnum = [&](const google::protobuf::EnumDescriptorProto& e, const std::string& full)
    {
        ++typeCount;
        EXPECT_EQ(eval("return table.concat({pb.type('" + full + "')}, ' ')"),
                  "." + full + " " + e.name() + " enum");
        for (const auto& value : e.value())
        {
            EXPECT_EQ(eval("return pb.enum('" + full + "', '" + value.name() + "')"),
                      std::to_string(value.number()));
            EXPECT_EQ(eval("return pb.enum('." + full + "', " + std::to_string(value.number()) + ")"),
                      value.name());
        }
    };
    // A std::function is needed because the lambda calls itself for nested types; a lambda stored
    // in auto cannot name itself in its own body this way. Map fields bring in generated entry
    // types, and those are expected to be of the kind "map".
    std::function<void(const google::protobuf::DescriptorProto&, const std::string&)> checkMessage =
        [&](const google::protobuf::DescriptorProto& m, const std::string& full)
    {
        ++typeCount;
        EXPECT_EQ(eval("return table.concat({pb.type('." + full + "')}, ' ')"),
                  "." + full + " " + m.name() + (m.options().map_entry() ? " map" : " message"));
        for (const auto& field : m.field())
        {
            SCOPED_TRACE(full + "." + field.name());
            // Packed holds for a repeated field with the option set, or, by the proto3 default,
            // for one with no option whose type is not string (9), message (11) or bytes (12). So
            // Outer.names is "repeated", while Outer.colors, an enum, is "packed".
            const bool packed = field.label() == 3 && (field.options().packed() ||
                                                       (field.type() != 9 && field.type() != 11 &&
                                                        field.type() != 12 && !field.options().has_packed()));
            // The text is name, number, type, default and label: i32 gives "i32 1 int32 nil
            // optional", and color gives "color 13 .demo.common.Color nil optional". Scalars use
            // the type table, while messages and enums carry their own dotted name.
            std::string expected = field.name() + " " + std::to_string(field.number()) + " " +
                                   (field.has_type_name() ? field.type_name() : types[field.type()]) +
                                   " nil " + (packed ? "packed" : labels[field.label()]);
            // A oneof member adds the name of the oneof and its index, as in "name 20 string nil
            // optional choice 0".
            if (field.has_oneof_index())
                expected += " " + m.oneof_decl(field.oneof_index()).name() + " " +
                            std::to_string(field.oneof_index());
            // table.pack records the count in n. The default value is nil in the middle of the
            // results, so the length operator could stop short there.
            const std::string fields =
                "local r = table.pack(pb.field('" + full +
                "', %s))"
                " for i = 1, r.n do r[i] = tostring(r[i]) end return table.concat(r, ' ')";
            char byName[512];
            // The assembled text serves as the format string, so its only percent sign must be the
            // %s. It is filled once with the quoted name and once with the number, and both
            // lookups must give the same answer.
            snprintf(byName, sizeof byName, fields.c_str(), ("'" + field.name() + "'").c_str());
            EXPECT_EQ(eval(byName), expected);
            snprintf(byName, sizeof byName, fields.c_str(), std::to_string(field.number()).c_str());
            EXPECT_EQ(eval(byName), expected);
        }
        int declared = 0;
        EXPECT_EQ(eval("local n = 0 for name in pb.fields('" + full + "') do n = n + 1 end return n"),
                  std::to_string(declared = m.field_size()));
        for (const auto& nested : m.nested_type())
            checkMessage(nested, full + "." + nested.name());
        for (const auto& e : m.enum_type())
            checkEnum(e, full + "." + e.name());
    };
    for (const auto& file : set.file())
    {
        for (const auto& m : file.message_type())
            checkMessage(m, file.package() + "." + m.name());
        for (const auto& e : file.enum_type())
            checkEnum(e, file.package() + "." + e.name());
    }
    // The count covers nested and generated types as well. These schemas have nine: Color and
    // Point, then Inner, Outer, Deep, Wide and the three map entry types.
    EXPECT_EQ(eval("local n = 0 for name, base, kind in pb.types() do n = n + 1 end return n"),
              std::to_string(typeCount));
    // The extra parentheses cut each call to its first result, so tostring gets one value. An
    // unknown field name and an unused enum number both give nil.
    EXPECT_EQ(eval("return tostring((pb.field('demo.wire.Outer', 'nosuch'))) .. "
                   "tostring((pb.enum('demo.common.Color', 9)))"
                   " .. tostring(pb.typefmt('demo.wire.Outer'))"),
              "nilnilmessage");
}

TEST_F(LuaPb, OptionsChangeWhatDecodeGives)
{
    setBytes("bytes", encodeText("demo.wire.Outer", "u64: 18446744073709551615 color: BLUE i32: 5"));
    struct Case
    {
        const char* name;
        const char* code;
        const char* expected;
    };
    // With defaults filled in, t.items and t.name stay nil, so entries 8 and 9 are missing:
    // repeated fields and oneof members get none. Behind a metatable, rawget finds nothing while
    // t.label gives the empty text. Clearing Point by name leaves Outer able to encode its where
    // field. The enum row repeats its lookup before clearing, so an answer kept from earlier must
    // not survive a clear or a state change. pb.state(nil) swaps in an empty state and returns the
    // old one.
    const Case cases[] = {
        {"enum names by default", "return dump(pb.decode('demo.wire.Outer', bytes))",
         R"({["color"]="BLUE",["i32"]=5,["u64"]=-1})"},
        {"enum values", "pb.option('enum_as_value') return dump(pb.decode('demo.wire.Outer', bytes))",
         R"({["color"]=2,["i32"]=5,["u64"]=-1})"},
        {"int64 as string", "pb.option('int64_as_string') return dump(pb.decode('demo.wire.Outer', bytes))",
         R"({["color"]="BLUE",["i32"]=5,["u64"]="#18446744073709551615"})"},
        {"the defaults of a type",
         "return dump(pb.defaults('demo.wire.Inner')) .. dump(pb.defaults('.demo.common.Point'))",
         R"({["label"]=""}{["x"]=0,["y"]=0})"},
        {"defaults filled in",
         "pb.option('use_default_values') local t = pb.decode('demo.wire.Outer', bytes)"
         " return dump({t.color, t.i32, t.text, t.blob, t.flag, t.d, t.u64, t.items, t.name})",
         R"({[1]="BLUE",[2]=5,[3]="",[4]="",[5]=false,[6]=0.0,[7]=-1})"},
        {"defaults of enums follow enum_as_value",
         "pb.option('enum_as_value') return pb.defaults('demo.wire.Outer').color", "0"},
        {"a table given to pb.defaults",
         "pb.option('use_default_values') local old = pb.defaults('demo.wire.Inner', {label = 'none'})"
         " return dump(old) .. dump(pb.decode('demo.wire.Inner', '')) .. dump(pb.defaults('demo.wire.Inner', "
         "nil))",
         R"({["label"]=""}{["label"]="none"}{["label"]="none"})"},
        {"defaults behind a metatable",
         "pb.option('use_default_metatable') local t = pb.decode('demo.wire.Inner', '')"
         " return tostring(rawget(t, 'label')) .. '|' .. t.label",
         "nil|"},
        {"empty arrays and messages",
         "pb.option('decode_default_array') pb.option('decode_default_message')"
         " return dump(pb.decode('demo.wire.Outer', '')) .. dump(pb.decode('demo.wire.Deep', ''))",
         R"({["by_id"]={},["colors"]={},["counts"]={},["inner"]={["packed"]={}},["items"]={},["names"]={},)"
         R"(["packed"]={},["where"]={}}{})"},
        {"array and map metatables",
         "local mt, mm = {}, {} pb.defaults('*array', mt) pb.defaults('*map', mm)"
         " local t = pb.decode('demo.wire.Outer', pb.encode('demo.wire.Outer', {packed = {1}, counts = {a = "
         "1}}))"
         " return tostring(getmetatable(t.packed) == mt and getmetatable(t.counts) == mm and "
         "pb.defaults('*array') == mt)",
         "true"},
        {"decode hooks",
         "pb.option('enable_hooks') pb.hook('demo.wire.Inner', function(t) t.seen = true end)"
         " pb.hook('demo.common.Color', function(c) return c:lower() end)"
         " return dump(pb.decode('demo.wire.Outer', pb.encode('demo.wire.Outer', {items = {{}}, color = "
         "2})))",
         R"({["color"]="blue",["items"]={[1]={["seen"]=true}}})"},
        {"hooks wait for enable_hooks",
         "pb.hook('demo.wire.Inner', function(t) t.seen = true end)"
         " return dump(pb.decode('demo.wire.Inner', ''))",
         "{}"},
        {"a raising hook fails the decode",
         "pb.option('enable_hooks') pb.hook('demo.wire.Inner', function() error('no', 0) end)"
         " return select(2, pb.decode('demo.wire.Inner', ''))",
         "pb.decode: demo.wire.Inner: the hook failed: no"},
        {"a hook cannot load types under a conversion",
         "pb.option('enable_hooks') pb.hook('demo.wire.Inner', function(t) t.r = "
         "table.pack(pb.load(wire_desc)) end)"
         " local t = pb.decode('demo.wire.Outer', pb.encode('demo.wire.Outer', {items = {{label = 'x'}}}))"
         " return tostring(t.items[1].r[1]) .. '|' .. t.items[1].r[2] .. '|' .. t.items[1].label",
         "false|pb.load: the loaded types are in use by a conversion|x"},
        {"encode hooks",
         "pb.option('enable_enchooks') local old = pb.encode_hook('demo.common.Point', function(p) return {x "
         "= p[1], y = p[2]} end)"
         " return tostring(old) .. dump(pb.decode('demo.wire.Outer', pb.encode('demo.wire.Outer', {where = "
         "{3, 4}})))",
         R"(nil{["where"]={["x"]=3,["y"]=4}})"},
        {"pack and unpack in field-number order",
         "local b = pb.pack('demo.common.Point', 3, nil) return tostring(b == pb.encode('demo.common.Point', "
         "{x = 3}))"
         " .. '|' .. table.concat({pb.unpack('demo.common.Point', pb.pack('demo.common.Point', -1, 2))}, "
         "',')",
         "true|-1,2"},
        {"pack into a buffer gives its third argument",
         "local b = buffer.new('>') local r = pb.pack('demo.common.Point', b, 3, 4)"
         " return tostring(r) .. '|' .. tostring(b:result() == '>' .. pb.encode('demo.common.Point', {x = 3, "
         "y = 4}))",
         "3|true"},
        {"load gives its position",
         "local ok, at = pb.load(wire_desc) return tostring(ok) .. ' ' .. tostring(at == #wire_desc + 1)",
         "true true"},
        {"decode from a buffer or slice into a given table; encode into a buffer",
         "local b = pb.encode('demo.common.Point', {x = 5}, buffer.new('ab'))"
         " local s = slice.new(b) s:unpack('c', 2) local into = {keep = 1}"
         " local t = pb.decode('.demo.common.Point', s, into)"
         " return tostring(t == into) .. dump(t) .. dump(pb.decode('demo.common.Point', "
         "buffer.new(b:result(3))))"
         " .. dump(pb.decode('demo.common.Point'))",
         R"(true{["keep"]=1,["x"]=5}{["x"]=5}{})"},
        {"clear one field",
         "pb.clear('demo.wire.Inner', 'label') pb.clear('demo.wire.Inner', 2)"
         " return tostring((pb.field('demo.wire.Inner', 'label'))) .. dump(pb.decode('demo.wire.Inner',"
         " pb.encode('demo.wire.Inner', {label = 'x', packed = {1}})))",
         "nil{}"},
        {"clear one type",
         "pb.clear('demo.common.Point') return tostring((pb.type('demo.common.Point')))"
         " .. '|' .. select(2, pb.encode('demo.common.Point', {})) .. '|' .. "
         "type(pb.encode('demo.wire.Outer', {where = {x = 1}}))"
         " .. '|' .. tostring(pb.load(wire_desc)) .. tostring((pb.type('demo.common.Point')))",
         "nil|pb.encode: unknown message type \"demo.common.Point\"|string|true.demo.common.Point"},
        {"enum lookups follow clears, loads, states and options",
         "local a, b = pb.enum('demo.common.Color', 'BLUE'), pb.enum('demo.common.Color', 'BLUE')"
         " pb.clear('demo.common.Color') local c = pb.enum('demo.common.Color', 'BLUE')"
         " pb.load(wire_desc) local d = pb.enum('.demo.common.Color', 2)"
         " local st = pb.state(nil) local e = pb.enum('demo.common.Color', 'BLUE')"
         " pb.state(st) pb.option('enum_as_value') local f = pb.enum('demo.common.Color', 'GREEN')"
         " return table.concat({tostring(a), tostring(b), tostring(c), d, tostring(e), f}, ',')",
         "2,2,nil,BLUE,nil,1"},
        {"states",
         "local st = pb.state() local old = pb.state(nil) local fresh = select(2, "
         "pb.encode('demo.common.Point', {}))"
         " pb.state(st) return tostring(old == st) .. '|' .. fresh .. '|' .. "
         "type(pb.encode('demo.common.Point', {}))"
         " .. '|' .. tostring(pb.state()):match('^pb.State')",
         "true|pb.encode: unknown message type \"demo.common.Point\"|string|pb.State"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case starts from the default options and the loaded set, with nothing set.
        ASSERT_EQ(
            eval("pb.clear() pb.load(wire_desc) for _, o in ipairs({'enum_as_name', 'int64_as_number',"
                 " 'auto_default_values', 'no_decode_default_array', 'no_decode_default_message',"
                 " 'disable_hooks', 'disable_enchooks', 'no_encode_default_values'}) do pb.option(o) end"
                 " return 'ok'"),
            "ok");
        EXPECT_EQ(eval(c.code), c.expected);
    }
    // The defaults are on the wire at every level (protoc's text of a proto3 message leaves
    // them out, its raw text does not).
    ASSERT_EQ(
        eval("pb.option('encode_default_values') out = pb.encode('demo.wire.Outer', {i32 = 0, text = '',"
             " color = 'RED', where = {x = 0}, items = {{label = ''}}}) return type(out)"),
        "string");
    // The raw decode knows no schema and prints field numbers as they occur on the wire. Only keys
    // present in the table appear, so explicit zeros are sent while fields absent from it are not
    // invented.
    dir.write("in.bin", getBytes("out"));
    EXPECT_EQ(protoc("--decode_raw < in.bin"),
              "1: 0\n11: \"\"\n13: 0\n15 {\n  1: \"\"\n}\n23 {\n  1: 0\n}\n");
    // Read with the schema, the zeros vanish from the text, but items and where remain, because
    // messages have presence even when empty.
    EXPECT_EQ(decodeBytes("demo.wire.Outer", getBytes("out")), "items {\n}\nwhere {\n}\n");
}

} // namespace

namespace
{

// Wire bytes of demo.wire.Deep nested `levels` deep, built from the inside out in one pass.
std::string pbDeepWire(int levels)
{
    // Each level puts a tag and a length in front of the rest. Prepending would move all earlier
    // bytes each time, so the string is built back to front and flipped once at the end. Two
    // levels grow as 00 0a, then 00 0a 02 0a, and flip to 0a 02 0a 00. Zero levels give an empty
    // string.
    std::string reversed;
    for (int i = 0; i < levels; ++i)
    {
        uint64_t length = reversed.size();
        std::string varint;
        // The loop body runs at least once, so length 0 still gives its one byte. Each round takes
        // the low seven bits and sets the high bit while more follow: 200 becomes c8 01.
        do
        {
            varint.push_back(static_cast<char>((length & 0x7f) | (length > 0x7f ? 0x80 : 0)));
            length >>= 7;
        } while (length != 0);
        // The varint is made low byte first, so it goes in reversed to come out right after the
        // final flip. The tag 0a, field 1 with wire type 2, is added after the length because it
        // must stand before it in the result.
        reversed.append(varint.rbegin(), varint.rend());
        reversed.push_back('\x0a');
    }
    return std::string(reversed.rbegin(), reversed.rend());
}

// The child half: its own suite, so that ctest leaves it to its parent.
class LuaPbChild : public LuaPb
{
};

} // namespace

TEST_F(LuaPbChild, HugeAndDeepWireData)
{
    // In a normal run the variable is unset and the test skips itself, so the cap never touches
    // the main process.
    if (std::getenv("VORN_PB_DECODE_CHILD") == nullptr)
        GTEST_SKIP() << "run by LuaPb.HugeAndDeepWireDataGiveTheScriptAnError";
    // The deep data is built before the cap is set. The fixture's protoc runs are over by then as
    // well, so they are not limited either.
    setBytes("deep", pbDeepWire(100000));
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t{768} << 20));
    // 100 MB of packed int32 ones (field 16): more elements than the cap leaves room for.
    const std::string results =
        eval("local n = 100000000 local length = '' local v = n "
             "repeat local b = v % 128 v = v // 128 if v > 0 then b = b + 128 end "
             "length = length .. string.char(b) until v == 0 "
             "local bytes = '\\x82\\x01' .. length .. string.rep('\\1', n) length = nil "
             "local ok, message = pcall(pb.decode, 'demo.wire.Outer', bytes) "
             "return tostring(ok) .. '|' .. tostring(message)") +
        "|" +
        eval("local a, b = pb.decode('demo.wire.Deep', deep) return tostring(a) .. '|' .. tostring(b)") +
        "|" + eval("return #pb.encode('demo.wire.Outer', {text = 'still works'})");
    // The fixed prefix lets the parent find this line among gtest's own output.
    std::printf("results: %s\n", results.c_str());
}

// A failed allocation inside protobuf reaches the script as Lua's memory error, a text; wire
// data nested far past the parser's depth bound is refused. The state works on afterwards.
TEST_F(LuaPb, HugeAndDeepWireDataGiveTheScriptAnError)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's operator new aborts where the capped allocation would throw";
#else
    const auto child = vorn::test::runSelf("VORN_PB_DECODE_CHILD=1", "LuaPbChild.HugeAndDeepWireData");
    ASSERT_EQ(child.status, 0) << child.output;
    // One string checks all three outcomes in order: the raised memory error, the refused nesting
    // and the 13 bytes of the final encode.
    EXPECT_NE(child.output.find("results: false|not enough memory|"
                                "nil|pb.decode: demo.wire.Deep: the bytes are no message of this type|13"),
              std::string::npos)
        << child.output;
    // gtest also exits with 0 when its filter matches no test or the test skips itself, so the
    // status alone would not show that the child half ran.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}
