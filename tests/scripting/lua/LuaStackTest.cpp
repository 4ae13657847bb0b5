/*
 * Runs Lua snippets and script files through ax::LuaStack and checks what a C++ caller gets back:
 * the int result, the error state and text, the log lines and the Lua stack top. Most tests share
 * one pattern: eval or ref prepares globals and handler ids, a LuaStack method is called, then
 * eval reads the globals the script changed. Failures come back as plain numbers, so the tests
 * also look at lastCallFailed, lastErrorText or a LogCapture to tell them from ordinary results.
 * Two tests that cap the address space run in a child process, each through a pair of tests linked
 * by an environment variable. The print tests add a real file logger and compare its file with the
 * output of the lua5.4 command.
 */
#include "scripting/lua/LuaStack.h"

#include "engine/base/FileLogger.h"
#include "engine/base/Log.h"
#include "scripting/lua/LuaLoader.h"
#include "tests/scripting/lua/LuaEngineTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/HandleCapture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <new>
#include <string>
#include <vector>

namespace
{

using vorn::test::HandleCapture;
using vorn::test::LogCapture;
using vorn::test::runCommand;
using vorn::test::shellQuote;

// The base fixture supplies L, stack, dir, eval and ref. As the expectations below show, eval
// gives a chunk's results as text joined by '|', with strings in quotes, and gives the message
// when the chunk fails. ref registers the function a chunk returns and gives its handler id.
class LuaStackTest : public vorn::test::LuaEngineFixture
{
protected:
    // The stack's own result and whether it left the stack top where it found it.
    int executeString(const std::string& code)
    {
        // The top is compared with its earlier value and not with 0, so a test may park a value on
        // the stack first, as ForeignExceptionFromABindingGivesZero does with 42.
        const int top = lua_gettop(L);
        const int result = stack->executeString(code.c_str());
        EXPECT_EQ(lua_gettop(L), top) << code;
        return result;
    }
};

// Results as executeFunction's callers see them.
TEST_F(LuaStackTest, ExecuteStringGivesTheFirstResultAsAnInteger)
{
    // A number counts when it has an exact integer form: 7.0 gives 7, while 2.5 gives 0. The
    // string '7' gives 0 although Lua itself could convert it. Errors, an empty chunk and "return
    // false" give 0 as well, so the result alone does not tell failure from success.
    const struct
    {
        const char* code;
        int expected;
    } cases[] = {
        {"return 7", 7},        {"return 7.0", 7},
        {"return 2.5", 0},      {"return -3", -3},
        {"return true", 1},     {"return false", 0},
        {"return '7'", 0},      {"return nil", 0},
        {"return {}", 0},       {"", 0},
        {"error('raised')", 0}, {"this is not lua", 0},
        {"return 4, 5", 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(executeString(c.code), c.expected) << c.code;
}

TEST_F(LuaStackTest, ErrorsGoToTheTracebackHandlerWhenItIsAFunction)
{
    // The handler returns 99 to show that its result does not become the result of the call, and
    // stores the message in a global because eval can read that afterwards.
    eval("__G__TRACKBACK__ = function(message) seen = message; return 99 end");
    EXPECT_EQ(executeString("error('boom')"), 0);
    EXPECT_NE(eval("return seen").find("boom"), std::string::npos);

    // A handler that raises, or that is no function, still gives 0 with the stack as found.
    eval("__G__TRACKBACK__ = function() error('again') end");
    EXPECT_EQ(executeString("error('boom')"), 0);
    eval("__G__TRACKBACK__ = 12");
    EXPECT_EQ(executeString("error('boom')"), 0);
    // A good call after the three failures shows that a broken handler leaves nothing behind that
    // affects the next call.
    EXPECT_EQ(executeString("return 3"), 3);
}

// The handler is looked up when the error happens: a chunk that defines it sees its own
// later errors, and without one each error is one line with its traceback.
TEST_F(LuaStackTest, EachErrorIsReportedOnceWhereItHappens)
{
    LogCapture log;
    EXPECT_EQ(
        executeString("function __G__TRACKBACK__(m) seen = m end local function f() error('own') end f()"),
        0);
    // The global "seen" can hold this text only if the handler defined by the chunk itself was
    // called, as there was none when the chunk started.
    EXPECT_NE(eval("return seen").find("own"), std::string::npos);
    EXPECT_TRUE(stack->lastCallFailed());
    EXPECT_NE(stack->lastErrorText().find("stack traceback:"), std::string::npos) << stack->lastErrorText();
    // A script handler that works takes over the report, so the log stays without a line while
    // lastErrorText still has the message and traceback.
    EXPECT_EQ(log.count("LuaStack: script error"), 0u) << log.text();

    // The cases below need to start without a handler. Two of them define one in their own chunk,
    // which is why the loop sets the global back to nil after each case.
    eval("__G__TRACKBACK__ = nil");
    const struct
    {
        const char* what;
        const char* code;
        const char* message;
    } cases[] = {
        {"a string", "local function deep() error('no handler here') end deep()", "no handler here"},
        {"a table with __tostring", "error(setmetatable({}, {__tostring = function() return 'told' end}))",
         "told"},
        {"a table", "error({})", "(error object is a table value)"},
        {"a failing __tostring", "error(setmetatable({}, {__tostring = function() error('x') end}))",
         "whose __tostring failed"},
        {"a compile error", "this is not lua (", "syntax error"},
        {"a handler that fails too", "__G__TRACKBACK__ = function() error('again') end error('first')",
         "first"},
        {"the handler's own failure, beside the error",
         "__G__TRACKBACK__ = function() error('again', 0) end error('first')",
         "\n(__G__TRACKBACK__ failed on it: again)"},
    };
    for (const auto& c : cases)
    {
        // Clearing here makes the count of 1 belong to this case alone.
        log.clear();
        EXPECT_EQ(executeString(c.code), 0) << c.what;
        EXPECT_EQ(log.count("LuaStack: script error"), 1u) << c.what << "\n" << log.text();
        EXPECT_TRUE(log.contains(c.message)) << c.what << "\n" << log.text();
        EXPECT_TRUE(stack->lastCallFailed()) << c.what;
        EXPECT_NE(stack->lastErrorText().find(c.message), std::string::npos) << c.what;
        eval("__G__TRACKBACK__ = nil");
    }
    // The runtime error's line carries the traceback of the place it was raised.
    log.clear();
    // The call to deep is a plain statement on purpose: with "return deep()" it would be a tail
    // call, and Lua's traceback would no longer know the function's name.
    executeString("local function deep() error('where') end deep()");
    EXPECT_TRUE(log.contains("in local 'deep'")) << log.text();

    // A later call that runs clears the failure; a missing file is a failure without a line.
    EXPECT_EQ(executeString("return 1"), 1);
    // lastCallFailed and lastErrorText describe the latest call, so they have to be read before
    // the next one runs.
    EXPECT_FALSE(stack->lastCallFailed());
    EXPECT_TRUE(stack->lastErrorText().empty());
    log.clear();
    EXPECT_EQ(stack->executeScriptFile("no/such/script.lua"), 0);
    EXPECT_TRUE(stack->lastCallFailed());
    EXPECT_NE(stack->lastErrorText().find("no/such/script.lua"), std::string::npos);
    EXPECT_EQ(log.count("LuaStack: script error"), 0u) << log.text();
}

// Errors that Lua raises while another unwinds, or outside any call: a "__close" that fails
// while the call's error unwinds takes its place, and a "__gc" runs where no call is made.
// Neither leaves the first error, or its own, without a line.
TEST_F(LuaStackTest, AnErrorWhileAnotherUnwindsOrInACollectorIsLogged)
{
    // The lines are listed in the order they must appear. In the first case 'outer' is reported
    // where it is raised, before unwinding starts, and 'in close' follows when the variable is
    // closed. The "[string ...]" part is Lua's shortened chunk name, taken from the code itself.
    // In the last case '@on' is a control message and gives no line, and the pieces 'one ' and
    // 'two' arrive separately and must be joined into one line.
    const struct
    {
        const char* what;
        const char* code;
        std::vector<const char*> lines;
    } cases[] = {
        {"a __close that fails as the error unwinds",
         "local t <close> = setmetatable({}, {__close = function() error('in close') end}) error('outer')",
         {"LuaStack: script error: [string \"local t <close> = setmetatable({}, {__close =...\"]:1: outer",
          "LuaStack: script error: [string \"local t <close> = setmetatable({}, {__close =...\"]:1: in "
          "close"}},
        {"a __close that fails on its own",
         "local t <close> = setmetatable({}, {__close = function() error('alone') end}) return 1",
         {"LuaStack: script error: [string \"local t <close> = setmetatable({}, {__close =...\"]:1: alone"}},
        {"a __gc that fails",
         "setmetatable({}, {__gc = function() error('in gc') end}) collectgarbage() collectgarbage() return "
         "1",
         {"LuaStack: script warning: error in __gc"}},
        {"a warning in pieces, after a control message",
         "warn('@on') warn('one ', 'two') return 1",
         {"LuaStack: script warning: one two"}},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        executeString(c.code);
        std::vector<std::string> found;
        for (const auto& line : log.lines())
            if (line.text.find("LuaStack: script") != std::string::npos)
                found.push_back(line.text);
        EXPECT_EQ(found.size(), c.lines.size()) << c.what << "\n" << log.text();
        // The count check above does not stop the test, so this guards the loop below from
        // indexing past the shorter of the two lists.
        if (found.size() != c.lines.size())
            continue;
        for (size_t k = 0; k < found.size(); ++k)
            EXPECT_NE(found[k].find(c.lines[k]), std::string::npos) << c.what << "\n" << found[k];
    }
    // With a script handler, it is told of each.
    eval("told = {} __G__TRACKBACK__ = function(m) told[#told + 1] = m end");
    LogCapture log;
    // The first case raises two errors, 'outer' and 'in close', so the handler is called twice and
    // the log gets nothing.
    executeString(cases[0].code);
    EXPECT_EQ(eval("return #told"), "2");
    EXPECT_EQ(log.count("LuaStack: script error"), 0u) << log.text();
    eval("__G__TRACKBACK__ = nil");
}

TEST_F(LuaStackTest, AHugeErrorMessageIsReportedCut)
{
    LogCapture log;
    // Level 0 keeps Lua from putting a position in front of the message, so it is 10 MiB of 'm'
    // and nothing else.
    EXPECT_EQ(executeString("error(string.rep('m', 10 * 1024 * 1024), 0)"), 0);
    const std::string& text = stack->lastErrorText();
    // The 4096 bytes leave room for what is added to the kept part of the message, such as the
    // note on the bytes left out and the traceback.
    EXPECT_LT(text.size(), ax::LuaStack::kMaxErrorMessageBytes + 4096);
    EXPECT_NE(text.find("more bytes)"), std::string::npos);
    EXPECT_EQ(log.count("LuaStack: script error"), 1u);
}

// The report copies only what it keeps of a message: a 10 MB message, with little memory
// left, is still reported cut, where a copy of it all fails. Run in a child under an
// address-space cap.
TEST(LuaStackHugeMessage, IsReportedCutWithLittleMemoryLeft)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the limit leaves";
#else
    // The variable makes the child test do its work instead of skipping, and the timeout ends a
    // child that hangs.
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_LUA_HUGE_MESSAGE_CHILD=1 timeout 60", "LuaStackHugeMessageChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    // The exit status is not enough: a child whose test was skipped, or whose filter matched
    // nothing, would also exit with 0.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

using LuaStackHugeMessageChild = vorn::test::LuaEngineFixture;

// In an ordinary run of the whole test program the variable is unset and this test skips, so the
// cap does not touch the other tests in that process.
TEST_F(LuaStackHugeMessageChild, UnderTheCap)
{
    if (std::getenv("VORN_LUA_HUGE_MESSAGE_CHILD") == nullptr)
        GTEST_SKIP() << "runs in the child process of LuaStackHugeMessage.IsReportedCutWithLittleMemoryLeft";
    // The message is built before the cap is set, since it would not fit afterwards. With 4 MiB
    // allowed and 10 MiB of message, a second full copy cannot be made.
    ASSERT_EQ(eval("big = string.rep('m', 10 * 1024 * 1024)"), "");
    LogCapture log;
    ASSERT_TRUE(vorn::test::capAddressSpace(4u << 20));
    EXPECT_EQ(stack->executeString("error(big, 0)"), 0);
    const std::string text = stack->lastErrorText();
    EXPECT_EQ(text.find("a native exception"), std::string::npos) << text.substr(0, 200);
    // The number must be exact: 10,485,760 bytes of message less kMaxErrorMessageBytes kept. That
    // holds because error level 0 adds no position to the message. The "mmmm" before it shows that
    // the kept part runs right up to the note.
    EXPECT_NE(text.find("mmmm ... (" + std::to_string((10u << 20) - ax::LuaStack::kMaxErrorMessageBytes) +
                        " more bytes)"),
              std::string::npos)
        << text.substr(0, 200);
    // The log line has to come out under the cap too, and not just the stored text.
    EXPECT_EQ(log.count("LuaStack: script error"), 1u);
}

// A binding that lets a C++ exception pass through Lua. It also serves as a recognizable function
// pointer in SearchPathsAndSearchers, where it is not called.
int throwBadAlloc(lua_State*)
{
    throw std::bad_alloc();
}

// Lua's protected call also stops exceptions that are not Lua's: the call fails, no message
// handler runs and the stack stays as found.
TEST_F(LuaStackTest, ForeignExceptionFromABindingGivesZero)
{
    lua_register(L, "throwBadAlloc", throwBadAlloc);
    eval("handled = false; __G__TRACKBACK__ = function() handled = true end");
    // The 42 marks the caller's part of the stack. Checking its value after the call shows that
    // the entry itself survived, which an unchanged top alone would not.
    lua_pushinteger(L, 42);
    EXPECT_EQ(executeString("throwBadAlloc()"), 0);
    EXPECT_EQ(lua_tointeger(L, -1), 42);
    lua_pop(L, 1);
    EXPECT_EQ(eval("return handled"), "false");

    // The same exception is sent through a call by handler id, which must give 0 and clean up just
    // as a string chunk does.
    const int handler = ref("return function() throwBadAlloc() end");
    EXPECT_EQ(stack->executeFunctionByHandler(handler, 0), 0);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaStackTest, GlobalFunctionCalls)
{
    eval("three = function() return 3 end; notAFunction = 3");
    EXPECT_EQ(stack->executeGlobalFunction("three"), 3);
    // A global that is no function and a name that is not defined both give 0 and leave nothing on
    // the stack.
    EXPECT_EQ(stack->executeGlobalFunction("notAFunction"), 0);
    EXPECT_EQ(stack->executeGlobalFunction("missing"), 0);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaStackTest, ScriptFilesRunWithOrWithoutAByteOrderMark)
{
    const std::string bom = "\xEF\xBB\xBF";
    dir.write("scripts/plain.lua", "return 5");
    dir.write("scripts/marked.lua", bom + "return 6");
    // The chunk tests its own source name. It must be '@' and the path as the caller passed it,
    // because Lua builds the "scripts/...:line:" prefix of messages from it.
    dir.write("scripts/source.lua",
              "return debug.getinfo(1, 'S').source == '@scripts/source.lua' and 1 or 0");
    dir.write("scripts/empty.lua", "");
    EXPECT_EQ(stack->executeScriptFile("scripts/plain.lua"), 5);
    EXPECT_EQ(stack->executeScriptFile("scripts/marked.lua"), 6);
    EXPECT_EQ(stack->executeScriptFile("scripts/source.lua"), 1);
    EXPECT_EQ(stack->executeScriptFile("scripts/empty.lua"), 0);
    EXPECT_EQ(stack->executeScriptFile("scripts/missing.lua"), 0);
    // The missing file leaves no message on the stack, unlike the files below that exist but do
    // not compile.
    EXPECT_EQ(lua_gettop(L), 0);

    // Exactly the three mark bytes load as they are and do not compile; the message stays.
    dir.write("scripts/onlymark.lua", bom);
    EXPECT_EQ(stack->executeScriptFile("scripts/onlymark.lua"), 0);
    // When a file does not compile, executeScriptFile leaves the message on the stack, while
    // executeString restores the top. Each such check is therefore followed by clean(), so that
    // the next one starts from an empty stack.
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("scripts/onlymark.lua:1:"), std::string::npos)
        << lua_tostring(L, -1);
    stack->clean();

    dir.write("scripts/bad.lua", "\nlocal = 1");
    EXPECT_EQ(stack->executeScriptFile("scripts/bad.lua"), 0);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_EQ(std::string(lua_tostring(L, -1)).rfind("scripts/bad.lua:2:", 0), 0u) << lua_tostring(L, -1);
    stack->clean();

    eval("__G__TRACKBACK__ = function(message) seen = message end");
    dir.write("scripts/raises.lua", "error('from the file')");
    EXPECT_EQ(stack->executeScriptFile("scripts/raises.lua"), 0);
    EXPECT_EQ(eval("return seen"), "\"scripts/raises.lua:1: from the file\"");
}

// Compiled chunks are not checked by Lua: they load only when the stack allows them.
TEST_F(LuaStackTest, CompiledChunksAreRefusedUnlessAllowed)
{
    const std::string source = dir.write("src/seven.lua", "return 7");
    // The compiler has to be from the 5.4 series, because Lua checks the version in a compiled
    // chunk's header and refuses another one.
    ASSERT_EQ(
        runCommand("luac5.4 -o " + shellQuote(dir.file("seven.luac")) + " " + shellQuote(source)).status, 0);
    EXPECT_FALSE(stack->isBinaryChunksAllowed());
    EXPECT_EQ(stack->executeScriptFile("seven.luac"), 0);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("binary"), std::string::npos) << lua_tostring(L, -1);
    stack->clean();

    // The same file that was refused now runs, so the setting alone decided the outcome.
    stack->setBinaryChunksAllowed(true);
    EXPECT_TRUE(stack->isBinaryChunksAllowed());
    EXPECT_EQ(stack->executeScriptFile("seven.luac"), 7);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaStackTest, HandlerCallsRestoreTheTopTheyFound)
{
    const int add = ref("return function(a, b) return a + b end");
    // Valid ids are above 0, which leaves 0 free to mean no handler, as the last check of this
    // test uses it.
    ASSERT_GT(add, 0);

    // Arguments are pushed first, in order, and their count is passed with the id. The call
    // consumes them: 2 and 3 give 5 and an empty stack.
    stack->pushInt(2);
    stack->pushInt(3);
    EXPECT_EQ(stack->executeFunctionByHandler(add, 2), 5);
    EXPECT_EQ(lua_gettop(L), 0);

    // Values below the arguments belong to the caller (a binding's receiver) and stay.
    lua_pushstring(L, "receiver");
    stack->pushInt(4);
    stack->pushInt(5);
    EXPECT_EQ(stack->executeFunctionByHandler(add, 2), 9);
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "receiver");

    // A released id calls nothing.
    stack->removeScriptHandler(add);
    stack->pushInt(1);
    EXPECT_EQ(stack->executeFunctionByHandler(add, 1), 0);
    // The argument was removed although nothing was called, so just the receiver is left.
    // executeFunctionWithResults differs here and leaves the arguments in place.
    EXPECT_EQ(lua_gettop(L), 1);
    stack->clean();
    EXPECT_EQ(stack->executeFunctionByHandler(0, 0), 0);
}

TEST_F(LuaStackTest, FunctionWithResultsHandsThemToTheCallback)
{
    const int pair = ref("return function(a) return a * 10, a * 20 end");
    std::vector<double> received;
    // The results lie on top of the stack, so going from -count to -1 reads them in the order they
    // were returned. For the argument 2 that is 20 at -2 and 40 at -1. The callback pops them
    // itself.
    auto collect = [&](lua_State* state, int count)
    {
        for (int i = -count; i < 0; ++i)
            received.push_back(lua_tonumber(state, i));
        lua_pop(state, count);
    };
    stack->pushInt(2);
    EXPECT_EQ(stack->executeFunctionWithResults(pair, 1, 2, collect), 1);
    EXPECT_EQ(received, (std::vector<double>{20, 40}));
    EXPECT_EQ(lua_gettop(L), 0);

    // A dead id: 1 without a call, the arguments left to the caller.
    stack->pushInt(2);
    // A dead id gives 1, the same as a successful call, so the return value does not show whether
    // the callback ran. The size check at the end of the test does: it is still 2.
    EXPECT_EQ(stack->executeFunctionWithResults(99999, 1, 2, collect), 1);
    EXPECT_EQ(lua_gettop(L), 1);
    stack->clean();

    const int raises = ref("return function() error('no') end");
    // When the function raises, the result is 0 and the callback is not called.
    EXPECT_EQ(stack->executeFunctionWithResults(raises, 0, 2, collect), 0);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(LuaStackTest, ReallocatedHandlerIsANewIdForTheSameFunction)
{
    const int original = ref("return function() return 11 end");
    const int copy = stack->reallocateScriptHandler(original);
    // The function gets a second registration with its own id, so releasing the original below
    // leaves the copy callable.
    EXPECT_GT(copy, original);
    // The pushed function is left for the caller.
    EXPECT_EQ(lua_gettop(L), 1);
    stack->clean();
    stack->removeScriptHandler(original);
    EXPECT_EQ(stack->executeFunctionByHandler(copy, 0), 11);
    // Reallocating a released id gives -1 and, unlike the successful case, pushes nothing.
    EXPECT_EQ(stack->reallocateScriptHandler(original), -1);
    EXPECT_EQ(lua_gettop(L), 0);
}

// The LuaStack comes in as a light userdata in the first upvalue, so it must outlive the closure.
// A nil argument is passed on as a null pointer to reach the "unknown" text. The function raises
// nothing itself: the error the script sees comes from handleAssert.
int assertFromScript(lua_State* L)
{
    auto* stack = static_cast<ax::LuaStack*>(lua_touserdata(L, lua_upvalueindex(1)));
    stack->handleAssert(lua_isnil(L, 1) ? nullptr : lua_tostring(L, 1));
    return 0;
}

TEST_F(LuaStackTest, AssertRaisesOnlyInsideAScriptCall)
{
    // Outside a script call handleAssert just returns false, as no protected call is there to
    // catch an error.
    EXPECT_FALSE(stack->handleAssert("outside"));
    lua_pushlightuserdata(L, stack);
    lua_pushcclosure(L, assertFromScript, 1);
    lua_setglobal(L, "engineAssert");
    eval("__G__TRACKBACK__ = function(message) seen = message end");
    EXPECT_EQ(executeString("engineAssert('broken')"), 0);
    EXPECT_NE(eval("return seen").find("ASSERT FAILED ON LUA EXECUTE: broken"), std::string::npos);
    EXPECT_EQ(executeString("engineAssert(nil)"), 0);
    EXPECT_NE(eval("return seen").find("ASSERT FAILED ON LUA EXECUTE: unknown"), std::string::npos);
    // Both calls above ended in an error, and the count of running calls must still be back at 0.
    EXPECT_EQ(stack->getCallFromLua(), 0);
}

TEST_F(LuaStackTest, PushedValuesKeepTheirLuaTypes)
{
    stack->pushInt(3);
    stack->pushLong(4);
    stack->pushFloat(1.5f);
    stack->pushBoolean(true);
    stack->pushString(std::string_view("a\0b", 3));
    stack->pushString("xyz", 2);
    stack->pushNil();
    lua_createtable(L, 7, 0);
    // This gathers the seven pushed values into one table, last value first, which is why i counts
    // down. Each round moves the table below the value above it in push order, then stores and
    // pops that value: "xy", nil, table becomes "xy", table, nil, and after t[7] = nil it is "xy",
    // table.
    for (int i = 7; i >= 1; --i)
    {
        lua_insert(L, -2);
        lua_rawseti(L, -2, i);
    }
    lua_setglobal(L, "pushed");
    // pushInt gives a Lua integer but pushLong gives a float, hence 4.0. The third string-like
    // check reads length 3, so the zero byte inside "a\0b" did not end the string, and "xyz" with
    // length 2 arrives as "xy".
    EXPECT_EQ(eval("return math.type(pushed[1]), math.type(pushed[2]), pushed[2], pushed[3], pushed[4], "
                   "#pushed[5], pushed[6], pushed[7]"),
              "\"integer\"|\"float\"|4.0|1.5|true|3|\"xy\"|nil");

    ax::LuaValueDict inner{{"b", ax::LuaValue::booleanValue(false)}, {"a", ax::LuaValue::stringValue("s")}};
    ax::LuaValueArray list{ax::LuaValue::intValue(1), ax::LuaValue::dictValue(inner),
                           ax::LuaValue::floatValue(0.5f)};
    EXPECT_EQ(stack->pushLuaValue(ax::LuaValue::arrayValue(list)), 0);
    lua_setglobal(L, "value");
    // The keys are sorted because pairs visits them in no fixed order.
    EXPECT_EQ(eval("local keys = {} for k in pairs(value[2]) do keys[#keys + 1] = k end table.sort(keys) "
                   "return #value, value[1], value[2].a, value[2].b, value[3], table.concat(keys, ',')"),
              "3|1|\"s\"|false|0.5|\"a,b\"");
}

TEST_F(LuaStackTest, SearchPathsAndSearchers)
{
    eval("package.path = 'old/?.lua'");
    // Each path goes in front of those already there, so the one added last is searched first.
    stack->addSearchPath("first");
    stack->addSearchPath("second");
    EXPECT_EQ(eval("return package.path"), "\"second/?.lua;first/?.lua;old/?.lua\"");

    // The module searcher sits after the preload searcher; a new one goes before it.
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchers");
    const lua_Integer before = static_cast<lua_Integer>(lua_rawlen(L, -1));
    lua_rawgeti(L, -1, 1);
    lua_CFunction preload = lua_tocfunction(L, -1);
    // The table is at -2 now because the first searcher was pushed above it. The same shift
    // explains the -1, -2 and -3 further down.
    lua_rawgeti(L, -2, 2);
    EXPECT_EQ(lua_tocfunction(L, -1), lua_loader);
    lua_settop(L, 0);

    stack->addLuaLoader(throwBadAlloc);
    stack->addLuaLoader(nullptr);
    lua_getglobal(L, "package");
    lua_getfield(L, -1, "searchers");
    // Two calls add one entry: the null loader is ignored.
    EXPECT_EQ(static_cast<lua_Integer>(lua_rawlen(L, -1)), before + 1);
    lua_rawgeti(L, -1, 1);
    EXPECT_EQ(lua_tocfunction(L, -1), preload);
    lua_rawgeti(L, -2, 2);
    EXPECT_EQ(lua_tocfunction(L, -1), throwBadAlloc);
    lua_rawgeti(L, -3, 3);
    EXPECT_EQ(lua_tocfunction(L, -1), lua_loader);
    lua_settop(L, 0);
}

TEST_F(LuaStackTest, ReloadRequiresTheModuleAgain)
{
    eval("loads = 0; package.preload.counted = function() loads = loads + 1 return loads end");
    // The preload function counts how often it runs. The first reload makes it 1, a plain require
    // finds the cached module and leaves it at 1, and the second reload makes it 2.
    EXPECT_EQ(stack->reload("counted"), 0);
    EXPECT_EQ(eval("return loads, package.loaded.counted"), "1|1");
    EXPECT_EQ(eval("require 'counted' return loads"), "1");
    stack->reload("counted");
    EXPECT_EQ(eval("return loads, package.loaded.counted"), "2|2");
    // An empty or null name gives 1 and loads nothing, where a reload that was carried out gives
    // 0.
    EXPECT_EQ(stack->reload(""), 1);
    EXPECT_EQ(stack->reload(nullptr), 1);
    EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(LuaStackTest, GlobalsAndMemoryUsage)
{
    EXPECT_EQ(eval("return math.type(version()), version()"), "\"integer\"|504");
    const int64_t bytes = stack->getMemoryUsage();
    EXPECT_GT(bytes, 10000);
    // With the collector stopped, garbage freed between the two readings cannot hide the 100,000
    // bytes of the new string.
    lua_gc(L, LUA_GCSTOP);
    eval("bulk = string.rep('x', 100000)");
    EXPECT_GE(stack->getMemoryUsage(), bytes + 100000);
    lua_gc(L, LUA_GCRESTART);
}

// The print line through a real file logger, against what Debian's lua5.4 prints for the
// same arguments.
class LuaPrintTest : public LuaStackTest
{
protected:
    void SetUp() override
    {
        LuaStackTest::SetUp();
        logger = new ax::FileLogger("zumo", {}, 10 << 20);
        logger->setLevelMask(15);
        logger->setSynchronous(true);
    }
    void TearDown() override
    {
        // This runs a second time after a test that used logLines, so destroyGlobal has to accept
        // being called when the logger is already gone.
        ax::FileLogger::destroyGlobal();
        LuaStackTest::TearDown();
    }

    // Ends the logger before reading its file, so a test must do all its printing first and must
    // not use the logger afterwards.
    std::vector<std::string> logLines()
    {
        ax::FileLogger::destroyGlobal();
        return vorn::test::splitLines(vorn::test::TempDir::read(dir.file("zumo.log")));
    }

    ax::FileLogger* logger = nullptr;
};

TEST_F(LuaPrintTest, LevelFunctionsWriteWhatLuaPrints)
{
    // The list covers values whose text is easy to get wrong: a float with an integer value,
    // negative zero, large exponents, __tostring, a zero byte inside a string and an empty last
    // argument.
    const std::string arguments = "1, 2.5, -0.0, 1e100, 2^53, 7 // 2, nil, true, false, "
                                  "setmetatable({}, {__tostring = function() return 'T!' end}), 'a\\0b', ''";
    const auto reference = runCommand("lua5.4 -e " + shellQuote("print(" + arguments + ")"));
    ASSERT_EQ(reference.status, 0);
    std::string expected = reference.output;
    ASSERT_FALSE(expected.empty());
    // print ends its output with a newline, which the split log lines do not have.
    expected.pop_back();

    HandleCapture out(STDOUT_FILENO);
    const struct
    {
        const char* function;
        const char* level;
    } cases[] = {
        {"release_print", "DEBUG"}, {"printDebug", "DEBUG"}, {"printInfo", "INFO"},
        {"printWarning", "WARN"},   {"printError", "ERRO"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(eval(std::string(c.function) + "(" + arguments + ")"), "") << c.function;
    const std::vector<std::string> lines = logLines();
    out.take();
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i)
    {
        const std::string mark = std::string(" ") + cases[i].level + " [LUA-print] ";
        // The comparison starts after the mark, so whatever the logger writes before the level
        // does not matter.
        const size_t at = lines[i].find(mark);
        ASSERT_NE(at, std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].substr(at + mark.size()), expected) << cases[i].function;
    }
}

TEST_F(LuaPrintTest, PrintWritesNothingAnywhere)
{
    HandleCapture out(STDOUT_FILENO);
    HandleCapture err(STDERR_FILENO);
    EXPECT_EQ(eval("print(1, 'two', {}, nil)"), "");
    EXPECT_TRUE(logLines().empty());
    EXPECT_EQ(out.take(), "");
    EXPECT_EQ(err.take(), "");
}

TEST_F(LuaPrintTest, TostringMustGiveAString)
{
    eval("tostring = function() return {} end");
    EXPECT_NE(eval("release_print(1)").find("'tostring' must return a string to 'print'"), std::string::npos);
    // print writes nothing, yet it still calls tostring on its arguments and raises the same error
    // as the functions that do write.
    EXPECT_NE(eval("print(1)").find("'tostring' must return a string to 'print'"), std::string::npos);
}

TEST_F(LuaStackTest, LogWithLevelFillsPlaceholdersOnTheCurrentText)
{
    LogCapture log;
    const int previousLevel = ax::getLogLevel();
    // The level is shared by the process, so it is lowered to let every case through and put back
    // at the end for the tests that follow.
    ax::setLogLevel(0);
    const struct
    {
        const char* call;
        const char* text;
    } cases[] = {
        {"AXLOG_WITH_LEVEL(2, '{} {1} {}', 'x', 'y')", "x y y"},
        // Text inserted by an earlier value is replaced again.
        {"AXLOG_WITH_LEVEL(2, 'a{}b{}', '{}', 'z')", "azb{}"},
        {"AXLOG_WITH_LEVEL(2, '{0}{0}-{1}', 7, 2.5)", "77-2.5"},
        {"AXLOG_WITH_LEVEL(2, '[{}]', {})", "[]"},
        {"AXLOG_WITH_LEVEL(2, 5)", "5"},
        {"AXLOG_WITH_LEVEL(2, '{}', '{0}')", "{0}"},
    };
    for (const auto& c : cases)
    {
        log.clear();
        EXPECT_EQ(eval(c.call), "") << c.call;
        ASSERT_EQ(log.lines().size(), 1u) << c.call;
        EXPECT_EQ(log.lines()[0].text, std::string("[LUA]") + c.text + "\n") << c.call;
        EXPECT_EQ(log.lines()[0].level, 2);
    }

    log.clear();
    // With a minimum of 3, the call at level 2 is dropped, and the call with a level but no text
    // writes nothing, so one line is left of three calls.
    ax::setLogLevel(3);
    eval("AXLOG_WITH_LEVEL(2, 'below the minimum')");
    eval("AXLOG_WITH_LEVEL(4, 'kept')");
    eval("AXLOG_WITH_LEVEL(4)");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, "[LUA]kept\n");
    EXPECT_EQ(log.lines()[0].level, 4);
    EXPECT_NE(eval("AXLOG_WITH_LEVEL('x', 'y')").find("bad argument #1"), std::string::npos);
    ax::setLogLevel(previousLevel);
}

// Values that fill placeholders with more placeholders ask for gigabytes; the line stops at
// 64 KiB and says so. Run in a child under an address-space cap, with a time limit: an
// unbounded line runs out of memory there, and work that is not linear runs out of time.
TEST(LuaLogWithLevel, GrowingValuesAreCutAt64KiB)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the limit leaves";
#else
    const vorn::test::CommandResult child =
        vorn::test::runSelf("VORN_LOG_WITH_LEVEL_CHILD=1 timeout 120", "LuaLogWithLevelChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

using LuaLogWithLevelChild = vorn::test::LuaEngineFixture;

TEST_F(LuaLogWithLevelChild, CutLines)
{
    if (std::getenv("VORN_LOG_WITH_LEVEL_CHILD") == nullptr)
        GTEST_SKIP() << "runs in the child process of GrowingValuesAreCutAt64KiB";
    ax::setLogLevel(0);
    // These values are built before the cap is set. doubling[k] holds "{k+1}" twice, so
    // doubling[1] is "{2}{2}" and doubling[30] is "{31}{31}", and each value points at the next
    // one.
    ASSERT_EQ(eval("many = string.rep('{1}', 30000) long = string.rep('x', 90000)\n"
                   "doubling = {} for k = 1, 30 do doubling[k] = string.rep('{' .. (k + 1) .. '}', 2) end\n"
                   "doubling[31] = 'y'"),
              "");
    // 256 MiB is ample for a line of 64 KiB but far too little for the gigabytes that the full
    // expansions below would need.
    ASSERT_TRUE(vorn::test::capAddressSpace(256u << 20));
    const std::string mark = " [cut at 64 KiB]\n";
    const struct
    {
        const char* call;
        char filler;
    } cases[] = {
        // 30,000 copies of a 90 KB value: 2.7 GB unbounded.
        {"AXLOG_WITH_LEVEL(2, '{}', many, long)", 'x'},
        // Each value doubles the text: 2^31 bytes unbounded.
        {"AXLOG_WITH_LEVEL(2, '{0}', '{1}{1}', table.unpack(doubling))", 'y'},
        // The format alone past the bound.
        {"AXLOG_WITH_LEVEL(2, long)", 'x'},
    };
    for (const auto& c : cases)
    {
        LogCapture log;
        const std::string result = eval(c.call);
        EXPECT_TRUE(result.empty()) << c.call << ": " << result.substr(0, 200);
        ASSERT_EQ(log.lines().size(), 1u) << c.call;
        const std::string text = log.lines()[0].text;
        ASSERT_GT(text.size(), mark.size() + 5) << c.call;
        // The bound applies to the text between the 5 bytes of "[LUA]" and the mark, so both are
        // added to it.
        EXPECT_LE(text.size(), 5 + 64 * 1024 + mark.size()) << c.call;
        EXPECT_EQ(text.substr(0, 5), "[LUA]") << c.call;
        EXPECT_EQ(text.substr(text.size() - mark.size()), mark) << c.call;
        const std::string body = text.substr(5, text.size() - 5 - mark.size());
        // The kept text must be filler throughout. A placeholder left in it would mean that the
        // cut came before the later values were applied.
        EXPECT_EQ(body.find_first_not_of(c.filler), std::string::npos) << c.call;
    }

    // Below the bound nothing is cut, whatever the number of replacements.
    LogCapture log;
    // The format is 60,001 bytes, just below 65,536. The first empty value has index 0 and finds
    // no place, the second has index 1 and removes all 20,000 placeholders, which leaves "!".
    EXPECT_EQ(eval("AXLOG_WITH_LEVEL(2, string.rep('{1}', 20000) .. '!', '', '')"), "");
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0].text, "[LUA]!\n");
}

} // namespace
