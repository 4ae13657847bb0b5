#pragma once

// A script function kept by native callbacks (std::function copies made by the bindings).
//
// - Every copy of a callback shares one handle through a std::shared_ptr; the last copy to
//   go (replaced, cleared, or its owner destroyed) releases the handler id, so a replaced
//   callback leaves no function registered behind.
// - Both the call and the release reach Lua only while the Lua engine exists and its state is
//   not closing; neither ever creates the engine.
// - Handler 0 (no function was given) calls and releases nothing.

namespace ax
{
class LuaStack;
}

namespace axmanual
{

// The Lua engine's stack while a call can reach it (the engine exists and its state is not
// closing), else null; never creates the engine.
ax::LuaStack* openScriptStack();

class ScriptFunctionHandle
{
public:
    explicit ScriptFunctionHandle(int handler) : _handler(handler) {}
    ~ScriptFunctionHandle();
    ScriptFunctionHandle(const ScriptFunctionHandle&) = delete;
    ScriptFunctionHandle& operator=(const ScriptFunctionHandle&) = delete;

    int id() const { return _handler; }

    // Calls the function with the numArgs values on top of the engine's stack and restores
    // the top found below them, so a frame stepped inside a binding keeps that binding's
    // receiver and arguments. Without an open engine the arguments are not there to pop:
    // the caller pushes only when hasLua() said yes.
    void call(int numArgs) const;

    // True while a call can reach Lua.
    static bool hasLua();

private:
    int _handler;
};

} // namespace axmanual
