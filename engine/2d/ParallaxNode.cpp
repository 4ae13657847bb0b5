/*
 * Keeps one PointObject per child, with its ratio and offset, beside the node's ordinary child
 * list. Adding a child places it at once; after that, visit places the children again when the
 * absolute position has moved. Both lists must change together, since visit writes through the
 * child pointers held in _parallaxArray.
 */
#include "engine/2d/ParallaxNode.h"

#include <cfloat>
#include <cmath>

namespace ax
{

PointObject* PointObject::create(const Vec2& ratio, const Vec2& offset)
{
    auto* point = new PointObject();
    point->_ratio = ratio;
    point->_offset = offset;
    point->autorelease();
    return point;
}

ParallaxNode* ParallaxNode::create()
{
    auto* node = new ParallaxNode();
    node->autorelease();
    return node;
}

ParallaxNode::ParallaxNode()
{
    _parallaxArray.reserve(5);
}

ParallaxNode::~ParallaxNode() = default;

void ParallaxNode::addChild(Node*) {}

void ParallaxNode::addChild(Node*, int) {}

void ParallaxNode::addChild(Node*, int, int) {}

void ParallaxNode::addChild(Node*, int, std::string_view) {}

void ParallaxNode::addChild(Node* child, int z, const Vec2& ratio, const Vec2& offset)
{
    // Refused before the point object exists: it would keep a pointer to a child the node
    // never took, and visit would write through it after that child is gone.
    if (refuseChild(this, child, "ParallaxNode::addChild"))
        return;
    PointObject* point = PointObject::create(ratio, offset);
    point->setChild(child);
    _parallaxArray.pushBack(point);

    const Vec2 p = absolutePosition();
    // Subtracting p cancels the shift the child inherits from its ancestors. With p.x 100, ratio
    // 0.5 and offset 10 the local x is -40, which lands at 60 under plain translation.
    child->setPosition(p.x * ratio.x - p.x + offset.x, p.y * ratio.y - p.y + offset.y);
    Node::addChild(child, z, std::string_view(child->getName()));
}

void ParallaxNode::removeChild(Node* child, bool cleanup)
{
    // The entry goes first: PointObject holds a bare pointer, and the base call may release the
    // child.
    for (size_t i = 0; i < _parallaxArray.size(); ++i)
    {
        if (_parallaxArray.at(i)->getChild() == child)
        {
            _parallaxArray.erase(i);
            break;
        }
    }
    Node::removeChild(child, cleanup);
}

void ParallaxNode::removeAllChildrenWithCleanup(bool cleanup)
{
    _parallaxArray.clear();
    Node::removeAllChildrenWithCleanup(cleanup);
}

// Adds up positions alone; rotation and scale of the ancestors play no part.
Vec2 ParallaxNode::absolutePosition() const
{
    Vec2 p = _position;
    for (const Node* node = _parent; node; node = node->getParent())
        p = p + node->getPosition();
    return p;
}

void ParallaxNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    const Vec2 p = absolutePosition();
    const float dx = std::fabs(p.x - _lastPosition.x);
    const float dy = std::fabs(p.y - _lastPosition.y);
    // A NaN difference counts as a change.
    if (!(dx < FLT_EPSILON) || !(dy < FLT_EPSILON))
    {
        // A ratio or offset changed through its PointObject shows only after the next movement, as
        // this loop is skipped while the node stands still.
        for (PointObject* point : _parallaxArray)
        {
            const Vec2& ratio = point->getRatio();
            const Vec2& offset = point->getOffset();
            point->getChild()->setPosition(p.x * ratio.x - p.x + offset.x, p.y * ratio.y - p.y + offset.y);
        }
        _lastPosition = p;
    }
    Node::visit(renderer, parentTransform, parentFlags);
}

} // namespace ax
