#pragma once

#include "engine/base/Object.h"

// The object under which one armature callback's Lua function is registered (handler kind
// 35), and the native object of that callback's events.
//
// - Made by the armature bindings, never pushed to Lua: the animation's callback (or, for a
//   background load, the data manager until the load ends) keeps it retained.
// - Its destructor removes its handler pairs, which releases the function's id: a replaced
//   or dropped callback leaves nothing behind in the handler registry.
// - Main thread only; it reaches Lua only while the Lua engine exists.
class LuaArmatureWrapper : public ax::Object
{
public:
    LuaArmatureWrapper() = default;
    ~LuaArmatureWrapper() override;

    // The progress of a background armature load (0 to 1), for the kind-35 function.
    virtual void addArmatureFileInfoAsyncCallback(float percent);
};
