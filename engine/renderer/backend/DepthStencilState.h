#pragma once

#include "engine/base/Object.h"
#include "engine/renderer/backend/Types.h"

namespace ax::backend
{

// Depth and stencil settings that the command buffer applies before a draw.
class DepthStencilState : public Object
{
public:
    // Copies the descriptor; the faces count as equal when both stencil records match.
    virtual void update(const DepthStencilDescriptor& descriptor);

    const DepthStencilDescriptor& getDepthStencilInfo() const { return _depthStencilInfo; }
    bool isStencilFacesEqual() const { return _stencilFacesEqual; }

protected:
    DepthStencilState() = default;

    DepthStencilDescriptor _depthStencilInfo;
    bool _stencilFacesEqual = false;
};

} // namespace ax::backend
