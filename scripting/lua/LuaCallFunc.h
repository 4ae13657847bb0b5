#pragma once

#include "engine/2d/ActionInstant.h"

#include <functional>

namespace ax
{

class Node;

// A call-function action made by scripts: its run calls a native callable that the
// binding sets (taking this action and the target), which in turn calls the action's
// kind-2 Lua handler.
//
// - A clone owns its own handler id for the same Lua function, so removing one action's
//   handlers does not silence its clones; an action without a kind-2 handler clones to null.
// - The destructor removes the action's own handler pairs: a clone that never reached
//   Lua gets no teardown from the Lua engine, and its pairs would otherwise leak and pass
//   to the next object at its address.
class LuaCallFunc : public CallFuncN
{
public:
    using LuaFunction = std::function<void(void*, Node*)>;

    static LuaCallFunc* create(const LuaFunction& func);

    LuaCallFunc() = default;
    ~LuaCallFunc() override;

    // Stores a copy of the callable; returns true.
    bool initWithFunction(const LuaFunction& func);

    // The callable with (this, target) when set; else the inherited call-function run.
    void execute() override;
    LuaCallFunc* clone() const override;

protected:
    LuaFunction _functionLua;
};

} // namespace ax
