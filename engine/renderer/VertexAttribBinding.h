#pragma once

#include "engine/base/Object.h"

namespace ax
{

// How a mesh's vertex attributes meet a pass's program. A pass only stores, retains and
// releases one; the mesh code that makes it reads it back through the pass.
class VertexAttribBinding : public Object
{
public:
    VertexAttribBinding() = default;
    ~VertexAttribBinding() override = default;
};

} // namespace ax
