/*
 * Stands in for a node's normal visit: it refreshes the transform, then issues a single draw that
 * covers the node's children too.
 */
#include "engine/studio/WholeDrawVisit.h"

#include "engine/2d/Node.h"
#include "engine/base/Director.h"

namespace axstudio
{

void visitAsOneDraw(ax::Node& node, ax::Renderer* renderer, const ax::Mat4& parentTransform,
                    uint32_t parentFlags)
{
    if (!node.isVisible())
        return;
    // Runs before the camera test, so the node's transform is brought up to date even when the
    // visiting camera skips it.
    const uint32_t flags = node.processParentFlags(parentTransform, parentFlags);
    if (!node.isVisitableByVisitingCamera())
        return;
    ax::Director* director = node.getDirector() ? node.getDirector() : ax::Director::getInstance();
    director->pushMatrix(ax::MatrixStackType::MATRIX_STACK_MODELVIEW);
    director->loadMatrix(ax::MatrixStackType::MATRIX_STACK_MODELVIEW, node.getModelViewTransform());
    node.sortAllChildren();
    node.draw(renderer, node.getModelViewTransform(), flags);
    director->popMatrix(ax::MatrixStackType::MATRIX_STACK_MODELVIEW);
}

} // namespace axstudio
