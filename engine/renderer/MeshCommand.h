#pragma once

#include "engine/renderer/CustomCommand.h"

namespace ax
{

class Mat4;

// The custom command a material pass draws a mesh with, one per pass; the caller owns it.
//
// - Pass::draw sets its before- and after-draw steps, buffers, index range and program
//   state, and adds it to the renderer; the steps hold the pass until they have run.
// - It must not be destroyed while it sits in a render queue.
class MeshCommand : public CustomCommand
{
public:
    MeshCommand() = default;

    // The global z order and the model-view matrix; with a camera being visited also the
    // depth of the matrix's origin in its view. The 3D flag is left as it is.
    void init(float globalZOrder, const Mat4& modelView);
};

} // namespace ax
