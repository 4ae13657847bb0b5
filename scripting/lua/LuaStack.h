#pragma once

#include "engine/base/Object.h"
#include "scripting/lua/LuaValue.h"

#include "lua.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ax
{

// The client's one Lua state and the only door through which native code runs scripts.
//
// - Main thread only. Created by the Lua engine, which holds one reference; the destructor
//   closes the state, running every pending "__gc".
// - Every call into Lua is protected: a script error gives 0 (or false, -1) and never
//   reaches the caller. Each error is reported once, where it happens: to the script global
//   "__G__TRACKBACK__" when that is a function at that moment (a chunk that defines it sees
//   its own later errors), otherwise as one log line, on standard error and in the file log,
//   with the message and its traceback. Compile errors go the same way.
// - lastCallFailed and lastErrorText tell a caller that must act on a failure (the start-up
//   script) what the last call made of it.
// - A call restores the stack top found before its function and arguments were pushed, so
//   a binding that reaches Lua again (a node removed inside a binding calls its "exit"
//   handler) keeps its own receiver and arguments. Exceptions, as written below:
//   reallocateScriptHandler leaves the copied function, a failed executeScriptFile leaves
//   the compile message, executeFunctionWithResults leaves the arguments when the handler
//   holds no function; the engine's wrappers restore the top around them.
// - Chunks load as text only unless setBinaryChunksAllowed(true): Lua does not check
//   binary chunks, and a damaged or crafted one corrupts memory. A refused binary chunk
//   fails as a compile error does.
class LuaStack : public Object
{
public:
    // A new stack, initialised and autoreleased.
    static LuaStack* create();

    ~LuaStack() override;

    // Prepares the state; returns true.
    bool init();

    lua_State* getLuaState() const { return _state; }

    // package.path becomes path + "/?.lua;" + the old package.path.
    virtual void addSearchPath(const char* path);
    // Inserts the searcher at position 2 of package.searchers (after the preload searcher);
    // null does nothing.
    virtual void addLuaLoader(lua_CFunction func);
    // Clears package.loaded[name] and requires it again; 1 for an empty or null name.
    virtual int reload(const char* moduleFileName);

    // The teardown of a dying engine object's Lua side (by its script id).
    virtual void removeScriptObjectByObject(Object* object);
    virtual void removeScriptHandler(int handler);
    // A new handler id for the function of handler, left on the stack; -1 when the id
    // holds no function.
    virtual int reallocateScriptHandler(int handler);

    virtual int executeString(const char* codes);
    // 0 when the file is missing, empty or does not compile.
    virtual int executeScriptFile(const char* filename);
    // 0 when the global is not a function.
    virtual int executeGlobalFunction(const char* functionName);

    // Empties the Lua stack.
    virtual void clean();

    virtual void pushInt(int intValue);
    virtual void pushFloat(float floatValue);
    // Pushes a Lua float of the value, as scripts have always received it.
    virtual void pushLong(int32_t longValue);
    virtual void pushBoolean(bool boolValue);
    virtual void pushString(const char* stringValue, int length);
    virtual void pushString(std::string_view stringValue);
    virtual void pushNil();
    // Pushes the object's box under its most derived registered class (else luaType); nil
    // for null.
    virtual void pushObject(Object* objectValue, const char* luaType);
    // 0 when pushed; the tag, with nothing pushed, for a value of no known tag.
    virtual int pushLuaValue(const LuaValue& value);
    virtual void pushLuaValueDict(const LuaValueDict& dict);
    virtual void pushLuaValueArray(const LuaValueArray& array);
    // Pushes the function of a handler id and returns true; pushes nothing and returns false
    // when the id holds no function.
    virtual bool pushFunctionByHandler(int handler);

    using ResultCallback = std::function<void(lua_State*, int)>;
    // Calls the handler with the numArgs values on top of the stack and hands its
    // numResults results to callback, which pops them. 1, or 0 when the call failed; 1
    // without a call when the id holds no function (the arguments stay).
    virtual int executeFunctionWithResults(int handler, int numArgs, int numResults,
                                           const ResultCallback& callback);
    // Calls the function below the numArgs values on top of the stack. Its first result:
    // an integral number as that integer, a boolean as 0 or 1, anything else 0; 0 on error.
    virtual int executeFunction(int numArgs);
    // executeFunction for the function of a handler id; 0 without a call for a dead id.
    virtual int executeFunctionByHandler(int handler, int numArgs);

    // lua_pcall as this stack's own calls make it, for native code that calls into the same
    // state by itself: the function below the numArgs values runs under the call-depth
    // counter with the stack's message handler, so its error is reported as above. Lua's
    // status; the results, or the error object, are left on the stack.
    int reportingCall(int numArgs, int numResults);

    // False outside a script call; inside one raises "ASSERT FAILED ON LUA EXECUTE: ..."
    // and does not return.
    virtual bool handleAssert(const char* msg);

    // Skips a UTF-8 byte-order mark and loads the chunk, binary only when the state allows
    // it: Lua's load status, with the function or the error message pushed.
    static int luaLoadBuffer(lua_State* L, const char* chunk, size_t chunkSize, const char* chunkName);

    // Lua's heap in bytes; 0 without a state.
    int64_t getMemoryUsage() const;

    // Whether this state loads compiled chunks (a release that ships compiled scripts);
    // off by default. Kept in the state's registry, so every loader of the state obeys it.
    void setBinaryChunksAllowed(bool allowed);
    bool isBinaryChunksAllowed() const;

    // Set by the Lua engine before the state closes: calls that arrive from collectors
    // then do nothing.
    void markClosing() { _closing = true; }
    bool isClosing() const { return _closing; }

    // Non-zero while native code runs inside a call into Lua.
    int getCallFromLua() const { return _callFromLua; }

    // Whether the last executeString, executeScriptFile or function call failed: a missing
    // file, a compile error or a runtime error. Reset by the next call that runs.
    bool lastCallFailed() const { return _lastFailed; }
    // That failure's message (bounded) with its traceback; empty after a call that ran.
    const std::string& lastErrorText() const { return _lastError; }
    // Whether this stack logged that text itself (no script handler reported it).
    bool lastErrorLogged() const { return _lastLogged; }

    // The most bytes of an error message that a report keeps; the rest is counted.
    static constexpr size_t kMaxErrorMessageBytes = 16 * 1024;

protected:
    LuaStack() = default;

private:
    // What the message handler found out about one call's error.
    struct ErrorReport
    {
        std::string text;
        bool reported = false;
    };

    static int messageHandler(lua_State* L);
    void pushMessageHandler(int functionIndex, int& handlerIndex);
    int protectedCall(int numArgs, int numResults, int handlerIndex);
    void reportFailure(std::string text);

    lua_State* _state = nullptr;
    int32_t _callFromLua = 0;
    bool _closing = false;
    // The report of the innermost call under way; the message handler fills it.
    ErrorReport* _errorReport = nullptr;
    bool _lastFailed = false;
    bool _lastLogged = false;
    std::string _lastError;
    // A warning whose pieces have not all arrived.
    std::string _pendingWarning;
};

} // namespace ax
