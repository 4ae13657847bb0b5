#pragma once

#include "engine/renderer/backend/DepthStencilState.h"

#include <cstdint>

namespace ax::backend
{

// Applies depth and stencil settings through the state cache before a draw.
class DepthStencilStateGL : public DepthStencilState
{
public:
    DepthStencilStateGL() = default;

    void apply(uint32_t stencilReferenceValueFront, uint32_t stencilReferenceValueBack) const;
    // Used in place of apply when neither depth nor stencil test is wanted.
    static void disableDepthStencil();
};

} // namespace ax::backend
