#include "game/world/RenderGroup.h"

namespace ax
{

RenderGroup* RenderGroup::create(int32_t group)
{
    auto* node = new RenderGroup();
    if (!node->init())
    {
        delete node;
        return nullptr;
    }
    node->_group = group;
    node->autorelease();
    return node;
}

void RenderGroup::sortAllChildren()
{
    if (_needSort)
    {
        Node::sortAllChildren();
        return;
    }
    // The order of arrival is the drawing order.
    _reorderChildDirty = false;
}

} // namespace ax
