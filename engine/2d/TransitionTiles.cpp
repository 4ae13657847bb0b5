#include "engine/2d/TransitionTiles.h"

#include "engine/2d/NodeGrid.h"
#include "engine/2d/Scene.h"

#include <cmath>

namespace ax
{

Size transitionTileGridSize(const Size& winSize)
{
    const float columns = winSize.width / winSize.height * 12;
    // Out of range (a NaN or infinite window ratio) there is no grid: the grid actions refuse 0.
    const bool fits = std::isfinite(columns) && std::fabs(columns) < 1.0e6f;
    return Size(static_cast<float>(fits ? static_cast<int>(columns) : 0), 12.0f);
}

void drawTransitionTiles(Renderer* renderer, const Mat4& transform, uint32_t flags, Scene* inScene,
                         NodeGrid* outSceneProxy, bool incomingOnTop)
{
    if (incomingOnTop)
        outSceneProxy->visit(renderer, transform, flags);
    if (inScene)
        inScene->visit(renderer, transform, flags);
    if (!incomingOnTop)
        outSceneProxy->visit(renderer, transform, flags);
}

} // namespace ax
