/*
 * Creates a layer, sets it up through initLayer and returns it autoreleased.
 */
#include "engine/2d/Layer.h"

namespace ax
{

Layer* Layer::create()
{
    auto* layer = new Layer();
    layer->initLayer();
    layer->autorelease();
    return layer;
}

} // namespace ax
