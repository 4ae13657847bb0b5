#pragma once

#include "engine/base/Geometry.h"

#include <cstdint>

namespace ax
{

class Mat4;
class NodeGrid;
class Renderer;
class Scene;

// The grid of the tile transitions: (W / H) x 12 columns, truncated, by 12 rows.
Size transitionTileGridSize(const Size& winSize);
// The drawing of the tile transitions: the incoming scene and the outgoing scene's proxy, the
// proxy on top unless the incoming scene is.
void drawTransitionTiles(Renderer* renderer, const Mat4& transform, uint32_t flags, Scene* inScene,
                         NodeGrid* outSceneProxy, bool incomingOnTop);

} // namespace ax
