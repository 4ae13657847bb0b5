/*
 * Checks the C-level helpers of the binding layer: argument checks, error raising, value readers,
 * pushers and memory copies. The table-driven tests build a fresh LuaState for each row, place
 * sample boxes in globals and compare a script result or a direct return value with the row.
 * LuaState::run turns the results of a script into one string, joined by '|' with strings in
 * quotes, so pcall's status and message can be compared as text. The other tests address Lua stack
 * slots by number, so the order of pushes is part of their meaning. A copy that must run out of
 * memory is made in a child process, away from the other tests.
 */
#include "scripting/lua/axlua.h"
#include "tests/scripting/lua/LuaTestSupport.h"
#include "tests/support/Command.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace
{

using vorn::test::LuaState;

// A function that raises through axlua_error with the record of its upvalues: message,
// index, array flag, expected type.
int raiseWithRecord(lua_State* L)
{
    // The type pointer belongs to the string in upvalue 4 and stays valid while the closure lives.
    // For a nil upvalue lua_tostring gives a null pointer, and the record is then not handed on at
    // all.
    axlua_Error err;
    err.index = static_cast<int>(lua_tointeger(L, lua_upvalueindex(2)));
    err.array = static_cast<int>(lua_tointeger(L, lua_upvalueindex(3)));
    err.type = lua_tostring(L, lua_upvalueindex(4));
    // Raising leaves this function at once, so nothing after this call runs for messages that
    // raise.
    axlua_error(L, lua_tostring(L, lua_upvalueindex(1)), lua_isnil(L, lua_upvalueindex(4)) ? nullptr : &err);
    // Reached when axlua_error comes back without raising, as in the "#xnothing" row. The text
    // lets pcall's result show the difference: true with "returned" against false with a message.
    lua_pushliteral(L, "returned");
    return 1;
}

// One call of raiseWithRecord: the first four fields become its upvalues, args becomes its
// arguments, and expected is the text LuaState::run gives for the pcall.
struct ErrorCase
{
    const char* msg;
    // The argument whose actual type the message reports. With arguments 1, 'x' and index 2 the
    // text says 'string'; with index 3 and a single argument it says '[no object]'.
    int index;
    int array;
    // Null makes raiseWithRecord pass no record to axlua_error, which suits messages without a
    // leading '#'.
    const char* type;
    // Lua source pasted into the call after f. An empty string also leaves out the comma, so f
    // gets no arguments.
    const char* args;
    const char* expected;
};

// The second character of a message that starts with '#' picks the form: 'f' numbers the argument,
// 'v' speaks of a value, and 'x' makes axlua_error return. Without '#' the message goes out
// unchanged and the record has no effect on it.
TEST(AxluaChecksTest, ErrorTexts)
{
    // The rows also fix how actual types are named: a box by its class, a class metatable with
    // "class " in front, a class table as plain 'table', and a userdata foreign to the bindings,
    // such as io.stdout, as '[undefined]'. The array flag puts "array of" before both the actual
    // and the expected type.
    const ErrorCase cases[] = {
        {"#ferror in function 'f'.", 2, 0, "ax.Node", "1, 'x'",
         "false|\"error in function 'f'.\n     argument #2 is 'string'; 'ax.Node' expected.\n\""},
        {"#ferror in function 'f'.", 1, 1, "number", "{}",
         "false|\"error in function 'f'.\n     argument #1 is array of 'table'; array of 'number' "
         "expected.\n\""},
        {"#verror in function 'f'.", 1, 0, "string", "1",
         "false|\"error in function 'f'.\n     value is 'number'; 'string' expected.\n\""},
        {"#verror in function 'f'.", 1, 1, "string", "true",
         "false|\"error in function 'f'.\n     value is array of 'boolean'; array of 'string' expected.\n\""},
        {"#ferror.", 3, 0, "ax.Node", "1",
         "false|\"error.\n     argument #3 is '[no object]'; 'ax.Node' expected.\n\""},
        {"#ferror.", 1, 0, "ax.Sprite", "node",
         "false|\"error.\n     argument #1 is 'ax.Node'; 'ax.Sprite' expected.\n\""},
        {"#ferror.", 1, 0, "ax.Node", "getmetatable(node)",
         "false|\"error.\n     argument #1 is 'class ax.Node'; 'ax.Node' expected.\n\""},
        {"#ferror.", 1, 0, "ax.Node", "io.stdout",
         "false|\"error.\n     argument #1 is '[undefined]'; 'ax.Node' expected.\n\""},
        {"#ferror.", 1, 0, "ax.Node", "ax.Node",
         "false|\"error.\n     argument #1 is 'table'; 'ax.Node' expected.\n\""},
        {"plain message", 1, 0, "x", "", "false|\"plain message\""},
        // A binding's message is raised as it is, whatever it contains.
        {"50% done %d %s", 1, 0, nullptr, "", "false|\"50% done %d %s\""},
        {"#xnothing", 1, 0, "x", "", "true|\"returned\""},
    };
    for (const ErrorCase& c : cases)
    {
        // A new state for each row keeps the globals f and node of one row from reaching the next.
        LuaState lua;
        vorn::test::registerTestClassTree(lua);
        // Just the address matters here. The box does not own it, so no collector touches it, and
        // static storage outlives the state that holds the box.
        static int nodeMemory = 0;
        axlua_pushusertype(lua, &nodeMemory, "ax.Node");
        lua_setglobal(lua, "node");
        // The order of these pushes is the upvalue numbering raiseWithRecord relies on: 1 message,
        // 2 index, 3 array flag, 4 type. A change here must be made there too.
        lua_pushstring(lua, c.msg);
        lua_pushinteger(lua, c.index);
        lua_pushinteger(lua, c.array);
        // Nil fills the fourth place when there is no type, since lua_pushcclosure below pops
        // exactly four values.
        if (c.type)
            lua_pushstring(lua, c.type);
        else
            lua_pushnil(lua);
        lua_pushcclosure(lua, raiseWithRecord, 4);
        lua_setglobal(lua, "f");
        // Gives chunks such as "return pcall(f, 1, 'x')", or "return pcall(f)" for empty args.
        // Because pcall itself calls f, and is a C function without a line, the expected messages
        // carry no "test:1:" in front.
        EXPECT_EQ(lua.run(std::string("return pcall(f") + (*c.args ? ", " : "") + c.args + ")"), c.expected)
            << c.msg << " with " << c.args;
    }
}

// axlua_error adds luaL_error's position prefix when a script calls the binding directly.
TEST(AxluaChecksTest, ErrorPositionPrefix)
{
    // luaL_error asks for the current line of whoever called the running C function. A Lua
    // function in the chunk gives "test:1: ", while pcall has no line and adds nothing, hence the
    // two expectations below.
    LuaState lua;
    lua_pushcfunction(lua,
                      [](lua_State* L)
                      {
                          axlua_error(L, "bad call", nullptr);
                          return 0;
                      });
    lua_setglobal(lua, "f");
    EXPECT_EQ(lua.run("return pcall(function() f() end)"), "false|\"test:1: bad call\"");
    EXPECT_EQ(lua.run("return pcall(f)"), "false|\"bad call\"");
}

// One check on stack slot 1, together with its expected return value and, where a type is named,
// the record it must fill.
struct CheckCase
{
    const char* what;
    const char* values; // a chunk returning the values at 1..n
    // The lambdas give differently shaped check functions one signature: each fixes the slot,
    // class name, array size and default flag for its row.
    std::function<int(lua_State*, axlua_Error*)> check;
    int expected;
    const char* expectedType; // the record's type when it fails; nullptr when it passes
    // Compared only when expectedType is set; 1 says that an element was wrong, 0 that the
    // argument itself was.
    int expectedArray;
};

// The int argument just before the record lets an absent value pass when it is 1. Nil that is
// present is another matter: the boolean, string, userdata and usertype checks accept it even with
// 0, while the number and table checks refuse it.
TEST(AxluaChecksTest, Checks)
{
    using E = axlua_Error*;
    // A few rows go against expectation. The axlua_isvaluenil check fills the record with "value"
    // when it succeeds, so its passing row names a type. The inherit row also asks lua_isuserdata,
    // because the check must have put the box in place of the table at slot 1. A bad element in
    // {1, 'x', 3} is reported with type "number" and array flag 1, but a non-table argument with
    // type "table" and flag 0. Usertype arrays accept boxes of other classes and light userdata.
    const CheckCase cases[] = {
        {"noobj absent", "", [](lua_State* L, E e) { return axlua_isnoobj(L, 1, e); }, 1, nullptr, 0},
        {"noobj present", "return nil", [](lua_State* L, E e) { return axlua_isnoobj(L, 1, e); }, 0,
         "[no object]", 0},
        {"value present", "return nil", [](lua_State* L, E e) { return axlua_isvalue(L, 1, 0, e); }, 1,
         nullptr, 0},
        {"value absent", "", [](lua_State* L, E e) { return axlua_isvalue(L, 1, 0, e); }, 0, "value", 0},
        {"value absent allowed", "", [](lua_State* L, E e) { return axlua_isvalue(L, 1, 1, e); }, 1, nullptr,
         0},
        {"valuenil on nil", "return nil", [](lua_State* L, E e) { return axlua_isvaluenil(L, 1, e); }, 1,
         "value", 0},
        {"valuenil on 1", "return 1", [](lua_State* L, E e) { return axlua_isvaluenil(L, 1, e); }, 0, nullptr,
         0},
        {"valuenil absent", "", [](lua_State* L, E e) { return axlua_isvaluenil(L, 1, e); }, 0, nullptr, 0},
        {"boolean nil", "return nil", [](lua_State* L, E e) { return axlua_isboolean(L, 1, 0, e); }, 1,
         nullptr, 0},
        {"boolean false", "return false", [](lua_State* L, E e) { return axlua_isboolean(L, 1, 0, e); }, 1,
         nullptr, 0},
        {"boolean number", "return 0", [](lua_State* L, E e) { return axlua_isboolean(L, 1, 0, e); }, 0,
         "boolean", 0},
        {"boolean absent", "", [](lua_State* L, E e) { return axlua_isboolean(L, 1, 0, e); }, 0, "boolean",
         0},
        {"boolean absent allowed", "", [](lua_State* L, E e) { return axlua_isboolean(L, 1, 1, e); }, 1,
         nullptr, 0},
        {"number", "return 1.5", [](lua_State* L, E e) { return axlua_isnumber(L, 1, 0, e); }, 1, nullptr, 0},
        {"numeric string", "return '0x10'", [](lua_State* L, E e) { return axlua_isnumber(L, 1, 0, e); }, 1,
         nullptr, 0},
        {"number nil", "return nil", [](lua_State* L, E e) { return axlua_isnumber(L, 1, 0, e); }, 0,
         "number", 0},
        {"number text", "return 'x'", [](lua_State* L, E e) { return axlua_isnumber(L, 1, 0, e); }, 0,
         "number", 0},
        {"string nil", "return nil", [](lua_State* L, E e) { return axlua_isstring(L, 1, 0, e); }, 1, nullptr,
         0},
        {"string number", "return 3", [](lua_State* L, E e) { return axlua_isstring(L, 1, 0, e); }, 1,
         nullptr, 0},
        {"string table", "return {}", [](lua_State* L, E e) { return axlua_isstring(L, 1, 0, e); }, 0,
         "string", 0},
        {"table", "return {}", [](lua_State* L, E e) { return axlua_istable(L, 1, 0, e); }, 1, nullptr, 0},
        {"table nil", "return nil", [](lua_State* L, E e) { return axlua_istable(L, 1, 0, e); }, 0, "table",
         0},
        {"userdata light", "return addr", [](lua_State* L, E e) { return axlua_isuserdata(L, 1, 0, e); }, 1,
         nullptr, 0},
        {"userdata nil", "return nil", [](lua_State* L, E e) { return axlua_isuserdata(L, 1, 0, e); }, 1,
         nullptr, 0},
        {"userdata string", "return ''", [](lua_State* L, E e) { return axlua_isuserdata(L, 1, 0, e); }, 0,
         "userdata", 0},
        {"usertype nil", "return nil",
         [](lua_State* L, E e) { return axlua_isusertype(L, 1, "ax.Node", 0, e); }, 1, nullptr, 0},
        {"usertype subclass box", "return sprite",
         [](lua_State* L, E e) { return axlua_isusertype(L, 1, "ax.Node", 0, e); }, 1, nullptr, 0},
        {"usertype inherit table", "local t = {}; axlua.inherit(t, sprite); return t",
         [](lua_State* L, E e) { return axlua_isusertype(L, 1, "ax.Node", 0, e) && lua_isuserdata(L, 1); }, 1,
         nullptr, 0},
        {"usertype base box", "return node",
         [](lua_State* L, E e) { return axlua_isusertype(L, 1, "ax.Sprite", 0, e); }, 0, "ax.Sprite", 0},
        {"usertype light userdata", "return addr",
         [](lua_State* L, E e) { return axlua_isusertype(L, 1, "ax.Node", 0, e); }, 0, "ax.Node", 0},
        {"usertype const twin accepts the type's box", "return node",
         [](lua_State* L, E e) { return axlua_isusertype(L, 1, "const ax.Node", 0, e); }, 1, nullptr, 0},
        {"usertable class table", "return ax.Node",
         [](lua_State* L, E e) { return axlua_isusertable(L, 1, "ax.Node", 0, e); }, 1, nullptr, 0},
        {"usertable metatable", "return getmetatable(ax.Sprite)",
         [](lua_State* L, E e) { return axlua_isusertable(L, 1, "const ax.Sprite", 0, e); }, 1, nullptr, 0},
        {"usertable other class", "return ax.Sprite",
         [](lua_State* L, E e) { return axlua_isusertable(L, 1, "ax.Node", 0, e); }, 0, "ax.Node", 0},
        {"usertable box", "return node",
         [](lua_State* L, E e) { return axlua_isusertable(L, 1, "ax.Node", 0, e); }, 0, "ax.Node", 0},
        {"number array", "return {1, '2', 3}",
         [](lua_State* L, E e) { return axlua_isnumberarray(L, 1, 3, 0, e); }, 1, nullptr, 0},
        {"number array bad element", "return {1, 'x', 3}",
         [](lua_State* L, E e) { return axlua_isnumberarray(L, 1, 3, 0, e); }, 0, "number", 1},
        {"number array nil allowed", "return {1, nil, 3}",
         [](lua_State* L, E e) { return axlua_isnumberarray(L, 1, 3, 1, e); }, 1, nullptr, 0},
        {"number array not a table", "return 1",
         [](lua_State* L, E e) { return axlua_isnumberarray(L, 1, 3, 0, e); }, 0, "table", 0},
        {"number array absent allowed", "",
         [](lua_State* L, E e) { return axlua_isnumberarray(L, 1, 3, 1, e); }, 1, nullptr, 0},
        {"boolean array", "return {true, nil, false}",
         [](lua_State* L, E e) { return axlua_isbooleanarray(L, 1, 3, 0, e); }, 1, nullptr, 0},
        {"boolean array bad", "return {true, 1}",
         [](lua_State* L, E e) { return axlua_isbooleanarray(L, 1, 2, 0, e); }, 0, "boolean", 1},
        {"string array bad", "return {'a', {}}",
         [](lua_State* L, E e) { return axlua_isstringarray(L, 1, 2, 0, e); }, 0, "string", 1},
        {"table array bad", "return {{}, 1}",
         [](lua_State* L, E e) { return axlua_istablearray(L, 1, 2, 0, e); }, 0, "table", 1},
        {"userdata array bad", "return {addr, 1}",
         [](lua_State* L, E e) { return axlua_isuserdataarray(L, 1, 2, 0, e); }, 0, "userdata", 1},
        {"usertype array takes any userdata", "return {node, addr, nil}",
         [](lua_State* L, E e) { return axlua_isusertypearray(L, 1, "ax.Sprite", 3, 0, e); }, 1, nullptr, 0},
        {"usertype array bad", "return {node, 1}",
         [](lua_State* L, E e) { return axlua_isusertypearray(L, 1, "ax.Node", 2, 0, e); }, 0, "ax.Node", 1},
        {"value array", "return {1, {}, 'x'}",
         [](lua_State* L, E e) { return axlua_isvaluearray(L, 1, 3, 0, e); }, 1, nullptr, 0},
    };
    for (const CheckCase& c : cases)
    {
        // A check may replace slot 1 and scripts may change objects, so no state is shared between
        // rows.
        LuaState lua;
        vorn::test::registerTestClassTree(lua);
        // The two boxes need two addresses: a second push of the same address within one class
        // tree would give back the first box with a changed class instead of a separate sprite.
        static int memory[2];
        axlua_pushusertype(lua, &memory[0], "ax.Node");
        lua_setglobal(lua, "node");
        axlua_pushusertype(lua, &memory[1], "ax.Sprite");
        lua_setglobal(lua, "sprite");
        // Light userdata with the very address boxed as node. A usertype check must still refuse
        // it, which shows that it looks for a box and not for a known address.
        lua_pushlightuserdata(lua, &memory[0]);
        lua_setglobal(lua, "addr");
        ASSERT_EQ(luaL_loadstring(lua, c.values), LUA_OK) << c.what;
        // LUA_MULTRET keeps exactly what the chunk returns. An empty chunk leaves the stack empty,
        // so slot 1 is absent, whereas "return nil" leaves a nil that is present.
        ASSERT_EQ(lua_pcall(lua, 0, LUA_MULTRET, 0), LUA_OK) << c.what;
        // Taken before the check because a check has to keep the stack height whether it passes or
        // fails, even when it swaps the contents of a slot.
        const int top = lua_gettop(lua);
        axlua_Error err;
        EXPECT_EQ(c.check(lua, &err), c.expected) << c.what;
        // A check that finds nothing to report may leave the record as it was, so the fields are
        // read just for rows that name a type.
        if (c.expectedType)
        {
            EXPECT_STREQ(err.type, c.expectedType) << c.what;
            // The index is the argument's slot for array checks as well; the position of the bad
            // element is not reported.
            EXPECT_EQ(err.index, 1) << c.what;
            EXPECT_EQ(err.array, c.expectedArray) << c.what;
        }
        EXPECT_EQ(lua_gettop(lua), top) << c.what;
    }
}

// Readers and their defaults for absent values.
TEST(AxluaChecksTest, Readers)
{
    LuaState lua;
    vorn::test::registerTestClassTree(lua);
    lua_State* L = lua;
    static int memory = 0;
    // Slots 1 to 6 now hold 2.5, '7', 'x', 3, nil and false. Slot 7 lies beyond the top and serves
    // as the absent value in the calls below.
    ASSERT_EQ(luaL_loadstring(L, "return 2.5, '7', 'x', 3, nil, false"), LUA_OK);
    lua_call(L, 0, LUA_MULTRET);
    EXPECT_EQ(axlua_tonumber(L, 1, 9), 2.5);
    EXPECT_EQ(axlua_tonumber(L, 2, 9), 7);
    // A value that is present but not numeric reads as 0. The default of 9 is kept for absent
    // values, as slot 7 shows in the next line.
    EXPECT_EQ(axlua_tonumber(L, 3, 9), 0);
    EXPECT_EQ(axlua_tonumber(L, 7, 9), 9);
    EXPECT_EQ(axlua_tointeger(L, 1, 9), 0) << "not exactly an integer";
    EXPECT_EQ(axlua_tointeger(L, 2, 9), 7);
    EXPECT_EQ(axlua_tointeger(L, 7, 9), 9);
    EXPECT_STREQ(axlua_tostring(L, 3, "d"), "x");
    EXPECT_STREQ(axlua_tostring(L, 4, "d"), "3");
    // Nil that is present gives a null pointer and not "d", so a caller that passes a default must
    // still expect null.
    EXPECT_EQ(axlua_tostring(L, 5, "d"), nullptr);
    EXPECT_STREQ(axlua_tostring(L, 7, "d"), "d");
    // Nil and false both read as 0 here although the default is 1, since both slots exist.
    EXPECT_EQ(axlua_toboolean(L, 5, 1), 0);
    EXPECT_EQ(axlua_toboolean(L, 6, 1), 0);
    EXPECT_EQ(axlua_toboolean(L, 1, 0), 1);
    EXPECT_EQ(axlua_toboolean(L, 7, 1), 1);
    // This reader returns the slot number and not the content: 2 for the existing slot 2, and the
    // default of -1 for the absent slot 7.
    EXPECT_EQ(axlua_tovalue(L, 2, 0), 2);
    EXPECT_EQ(axlua_tovalue(L, 7, -1), -1);
    lua_settop(L, 0);

    // Builds the slots read below: 1 is a box, 2 light userdata with the same address, 3 a table
    // with the box under .c_instance, 4 an integer. Slot 5 stays absent.
    axlua_pushusertype(L, &memory, "ax.Node");
    lua_pushlightuserdata(L, &memory);
    lua_newtable(L);
    lua_pushvalue(L, 1);
    lua_setfield(L, -2, ".c_instance");
    lua_pushinteger(L, 1);
    // One past the variable is an address that differs from &memory. It is compared but not read
    // through.
    void* def = &memory + 1;
    EXPECT_EQ(axlua_tousertype(L, 1, def), &memory);
    EXPECT_EQ(axlua_tousertype(L, 2, def), nullptr) << "a light userdata is not a box";
    EXPECT_EQ(axlua_tousertype(L, 3, def), &memory);
    // Reading slot 3 as a usertype has a side effect on the stack: code that looks at the slot
    // afterwards meets the box and no longer the table.
    EXPECT_TRUE(lua_rawequal(L, 3, 1)) << "the table was replaced by its box";
    EXPECT_EQ(axlua_tousertype(L, 4, def), nullptr);
    EXPECT_EQ(axlua_tousertype(L, 5, def), def);
    // Unlike axlua_tousertype, this reader takes light userdata as it is and also unwraps a box,
    // so slots 1 and 2 give the same pointer.
    EXPECT_EQ(axlua_touserdata(L, 2, def), &memory);
    EXPECT_EQ(axlua_touserdata(L, 1, def), &memory);
    EXPECT_EQ(axlua_touserdata(L, 5, def), def);
    lua_settop(L, 0);

    // Field readers use ordinary lookups and give the default for nil.
    ASSERT_EQ(
        luaL_loadstring(
            L,
            "return setmetatable({1.5, 'two', nil, true}, {__index = function(t, k) return 'm' .. k end})"),
        LUA_OK);
    lua_call(L, 0, 1);
    // The box fills key 3, which the script left nil. The raw store bypasses the metatable and
    // pops the box, leaving the table alone at slot 1.
    axlua_pushusertype(L, &memory, "ax.Node");
    lua_rawseti(L, 1, 3);
    EXPECT_EQ(axlua_tofieldnumber(L, 1, 1, 0), 1.5);
    EXPECT_STREQ(axlua_tofieldstring(L, 1, 2, "d"), "two");
    // Key 9 is not in the table, so the __index function answers 'm9'. The default would show only
    // if that lookup gave nil too.
    EXPECT_STREQ(axlua_tofieldstring(L, 1, 9, "d"), "m9");
    EXPECT_EQ(axlua_tofieldusertype(L, 1, 3, nullptr), &memory);
    EXPECT_EQ(axlua_tofielduserdata(L, 1, 3, nullptr), &memory);
    EXPECT_EQ(axlua_getfieldboolean(L, 1, 4, 0), 1);
    EXPECT_EQ(axlua_tofieldvalue(L, 1, 4, 0), 1);
    // The field readers must pop what they fetch, otherwise the table would no longer be the
    // single value on the stack.
    EXPECT_EQ(lua_gettop(L), 1);
    lua_settop(L, 0);
}

// Pushers and field pushers.
TEST(AxluaChecksTest, Pushers)
{
    LuaState lua;
    vorn::test::registerTestClassTree(lua);
    lua_State* L = lua;
    static int memory = 0;
    // The pushes fill slots 1 to 7 with flag, num, nullStr, str, nullLight, light and nullBox. The
    // axlua_pushvalue call then copies slot 4, the string "s", to slot 8.
    axlua_pushboolean(L, 5);
    axlua_pushnumber(L, 3);
    axlua_pushstring(L, nullptr);
    axlua_pushstring(L, "s");
    axlua_pushuserdata(L, nullptr);
    axlua_pushuserdata(L, &memory);
    axlua_pushusertype(L, nullptr, "ax.Node");
    axlua_pushvalue(L, 4);
    // lua_setglobal takes the top value, so the names run in the reverse order of the pushes.
    lua_setglobal(L, "copy");
    lua_setglobal(L, "nullBox");
    lua_setglobal(L, "light");
    lua_setglobal(L, "nullLight");
    lua_setglobal(L, "str");
    lua_setglobal(L, "nullStr");
    lua_setglobal(L, "num");
    lua_setglobal(L, "flag");
    // Null strings, pointers and usertypes arrive as nil, and the 3 pushed as a number is a float.
    // For light the type is compared, because an address would differ from run to run.
    EXPECT_EQ(lua.run("return flag, math.type(num), nullStr, str, nullLight, type(light), nullBox, copy"),
              "true|\"float\"|nil|\"s\"|nil|\"userdata\"|nil|\"s\"");

    lua_newtable(L);
    axlua_pushfieldboolean(L, 1, 1, 1);
    axlua_pushfieldnumber(L, 1, 2, 2);
    // Uses a relative index for the table where its neighbours use 1; both must reach the same
    // table although the pusher puts more values on the stack.
    axlua_pushfieldstring(L, -1, 3, "three");
    axlua_pushfielduserdata(L, 1, 4, &memory);
    axlua_pushfieldusertype(L, 1, 5, &memory, "ax.Node");
    // The value goes to slot 2, and the next call stores slot 2 under key 6. It stays on the stack
    // afterwards and has to be popped by hand.
    lua_pushliteral(L, "v");
    axlua_pushfieldvalue(L, 1, 6, 2);
    lua_pop(L, 1);
    // Ownership moves to Lua with the push and returns through axlua.releaseownership in the
    // script below. That makes the later delete the only one; without the release, the collector
    // would delete the object again.
    auto* owned = new vorn::test::Plain();
    axlua_pushfieldusertype_and_takeownership(L, 1, 7, owned, "ax.Plain");
    EXPECT_EQ(lua_gettop(L), 1);
    lua_setglobal(L, "t");
    EXPECT_EQ(lua.run("return t[1], t[2], t[3], type(t[4]), axlua.type(t[5]), t[6], axlua.type(t[7]),"
                      "axlua.releaseownership(t[7])"),
              "true|2.0|\"three\"|\"userdata\"|\"ax.Node\"|\"v\"|\"ax.Plain\"|true");
    delete owned;

    // The root form keeps a box alive.
    axlua_pushusertype_and_addtoroot(L, &memory, "ax.Plain");
    // The full collection runs after the stack's copy is gone, so the entry found below does not
    // owe its life to the stack.
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    // The root table is keyed by address as light userdata. The global light was set to &memory
    // earlier and so works as the key.
    EXPECT_EQ(lua.run("local r = debug.getregistry(); return axlua.type(r.axlua_value_root[light])"),
              "\"ax.Plain\"");
    axlua_remove_value_from_root(L, &memory);
    EXPECT_EQ(lua.run("return debug.getregistry().axlua_value_root[light]"), "nil");
    EXPECT_EQ(axlua_register_gc(L, 1), 0) << "not a box";
}

#if !defined(__SANITIZE_ADDRESS__)
// In a child process: a copy bigger than the address-space limit; exits 0 when it raised
// the expected error.
[[noreturn]] void copyHugeUnderLimit()
{
    // The state is created before the limit is set, so its own first allocations are not affected.
    LuaState lua;
    // 512u << 20 is 536870912 bytes, or 512 MiB, set as both the soft and the hard limit.
    const rlimit limit{512u << 20, 512u << 20};
    setrlimit(RLIMIT_AS, &limit);
    lua_pushcfunction(lua,
                      [](lua_State* L)
                      {
                          static char source[16];
                          // 0xF0000000 is 4026531840 bytes, far above the limit, so the allocation
                          // fails before the 16-byte source could be read beyond its end. The free
                          // is reached only if the copy succeeds.
                          std::free(axlua_copy(L, source, 0xF0000000u));
                          return 0;
                      });
    lua_setglobal(lua, "copyHuge");
    const std::string result = lua.run("return pcall(copyHuge)");
    // EXPECT_EXIT matches its pattern against the child's stderr, so the result has to be printed
    // there.
    std::fprintf(stderr, "%s\n", result.c_str());
    // std::exit keeps the promise of [[noreturn]] and skips the destructor of the local state.
    std::exit(result == "false|\"insuficient memory\"" ? 0 : 1);
}
#endif

// A failed copy raises "insuficient memory" (spelled so) through the protected call. The
// allocation is made to fail with an address-space limit in a child process.
TEST(AxluaChecksTest, CopyFailureRaises)
{
    // The ordinary copy is checked first and in every build; the failing one is skipped where the
    // limit cannot be used.
    LuaState lua;
    lua_pushcfunction(lua,
                      [](lua_State* L)
                      {
                          static const double value = 2.5;
                          // axlua_copy takes a pointer to non-const data, hence the cast. The
                          // result is separate memory that the caller must release with std::free,
                          // after its value has been pushed.
                          auto* copy =
                              static_cast<double*>(axlua_copy(L, const_cast<double*>(&value), sizeof(value)));
                          lua_pushnumber(L, *copy);
                          std::free(copy);
                          return 1;
                      });
    lua_setglobal(lua, "copy");
    EXPECT_EQ(lua.run("return copy()"), "2.5");
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#else
    // The statement runs in a child process, so the lowered limit does not stay with the process
    // that runs the other tests.
    EXPECT_EXIT(copyHugeUnderLimit(), ::testing::ExitedWithCode(0), "insuficient memory");
#endif
}

} // namespace
