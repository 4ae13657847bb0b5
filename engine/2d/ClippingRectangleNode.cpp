/*
 * Brackets a subtree's drawing with two queued callbacks, one that turns the scissor test on and
 * sets its box, one that puts the earlier flag back. visit only queues them, so the region, scales
 * and enabled flag are read when the renderer runs the callbacks, not when visit is called.
 */
#include "engine/2d/ClippingRectangleNode.h"

#include "engine/base/Director.h"
#include "engine/base/GLView.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/Renderer.h"

namespace ax
{

ClippingRectangleNode* ClippingRectangleNode::create()
{
    auto* node = new ClippingRectangleNode();
    if (!node->init())
    {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

ClippingRectangleNode* ClippingRectangleNode::create(const Rect& clippingRegion)
{
    auto* node = create();
    if (node)
        node->setClippingRegion(clippingRegion);
    return node;
}

void ClippingRectangleNode::onBeforeVisitScissor()
{
    if (!_clippingEnabled)
        return;
    Renderer* renderer = _director->getRenderer();
    _scissorOldState = renderer->getScissorTest();
    renderer->setScissorTest(true);

    // The box size is given in points, so the scales multiply up the chain: a node at 2 under a
    // parent at 0.5 keeps the region's own size.
    float scaleX = _scaleX;
    float scaleY = _scaleY;
    for (Node* parent = _parent; parent; parent = parent->getParent())
    {
        scaleX *= parent->getScaleX();
        scaleY *= parent->getScaleY();
    }
    const Vec2 origin = convertToWorldSpace(_clippingRegion.origin);
    if (GLView* view = _director->getGLView())
        view->setScissorInPoints(origin.x, origin.y, _clippingRegion.size.width * scaleX,
                                 _clippingRegion.size.height * scaleY);
}

void ClippingRectangleNode::onAfterVisitScissor()
{
    if (_clippingEnabled)
        _director->getRenderer()->setScissorTest(_scissorOldState);
}

void ClippingRectangleNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    // The queued steps hold the node until the renderer has run them.
    renderer->addCallbackCommand(
        [self = RefPtr<ClippingRectangleNode>(this)] { self->onBeforeVisitScissor(); }, getGlobalZOrder());
    // The children must be queued between the two callbacks, or they would be drawn outside the
    // scissor state.
    Node::visit(renderer, parentTransform, parentFlags);
    renderer->addCallbackCommand(
        [self = RefPtr<ClippingRectangleNode>(this)] { self->onAfterVisitScissor(); }, getGlobalZOrder());
}

} // namespace ax
