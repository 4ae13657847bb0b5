#pragma once

#include <cstdint>

namespace ax::backend
{

class Program;
enum class VertexLayoutType : uint32_t;

// The ten fixed vertex layout routines. Each fills the program's own layout with the
// attributes of its type, at the locations the linked program reports (looked up by name,
// never assumed), and then sets the stride.
class VertexLayoutHelper
{
public:
    // A type of 10 or more does nothing; so does NONE.
    static void setupVertexLayout(Program& program, VertexLayoutType layoutType);
};

} // namespace ax::backend
