#pragma once

#include "scripting/bindings/BindingFrame.h"

#include <string>

namespace ax
{
class Object;
}

namespace vorn::test
{
class BoxSweeper;
}

namespace vorn::test
{

// Runs the chunk under a protected call on L: its first result through tostring, or
// "error: " and the error message. The stack is left as found.
std::string runChunk(lua_State* L, const std::string& code);

// A Lua state with the base module registered, as the Lua stack's init leaves it, for the
// binding tests. Closing it drains the autorelease pool first.
//
// While no other script engine is installed, the state installs a small one of its own that
// does what the Lua engine does when an object dies: the object's box loses its pointer and
// its place in the box table. Without it a dead object's box would stay behind, and a new
// object at the same address would be handed that box, with its old class.
class BindingState
{
public:
    BindingState();
    ~BindingState();
    BindingState(const BindingState&) = delete;
    BindingState& operator=(const BindingState&) = delete;

    lua_State* L() const { return _L; }
    // Runs the chunk under a protected call: its first result through tostring, or
    // "error: " and the error message.
    std::string run(const std::string& code);
    // Stores the object as a global under its registered class.
    void setGlobal(const char* name, ax::Object* object, const char* type);
    // Drains the current autorelease pool.
    static void drainPool();

private:
    friend class BoxSweeper;
    lua_State* _L;
    BoxSweeper* _sweeper = nullptr;
    // Whether a Director existed before the state: one that its scripts made goes with it.
    bool _hadDirector = false;
};

// A Python script (zlib and struct only) that decodes an RGB or RGBA PNG without interlacing
// and prints "width height r g b" for each x y pair of its arguments after the file, rows
// counted from the top: an outside reader for the engine's PNG writer.
extern const char* const kPngPixelReader;

} // namespace vorn::test
