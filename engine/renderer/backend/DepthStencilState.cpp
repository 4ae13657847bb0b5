/*
 * Stores a depth-stencil descriptor together with a precomputed answer to whether its two stencil
 * faces match.
 */
#include "engine/renderer/backend/DepthStencilState.h"

namespace ax::backend
{

void DepthStencilState::update(const DepthStencilDescriptor& descriptor)
{
    _depthStencilInfo = descriptor;
    _stencilFacesEqual = descriptor.frontFaceStencil == descriptor.backFaceStencil;
}

} // namespace ax::backend
