#include "engine/2d/NodeGrid.h"

#include "engine/base/Director.h"
#include "engine/renderer/GridBase.h"

namespace ax
{

NodeGrid* NodeGrid::create()
{
    auto* node = new NodeGrid();
    if (node->init())
    {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

NodeGrid* NodeGrid::create(const Rect& rect)
{
    NodeGrid* node = create();
    if (node)
        node->setGridRect(rect);
    return node;
}

NodeGrid::~NodeGrid()
{
    if (_gridTarget)
    {
        unlinkWalked(this, _gridTarget);
        releaseHeld(_gridTarget);
    }
    if (_nodeGrid)
        _nodeGrid->release();
}

void NodeGrid::setTarget(Node* target)
{
    // The target is visited inside this node's visit: itself or an ancestor never ends.
    if (target == _gridTarget || refuseLoop(this, target, "NodeGrid::setTarget"))
        return;
    if (target)
    {
        target->retain();
        linkWalked(this, target);
    }
    if (_gridTarget)
    {
        unlinkWalked(this, _gridTarget);
        _gridTarget->release();
    }
    _gridTarget = target;
}

void NodeGrid::setGrid(GridBase* grid)
{
    if (grid)
        grid->retain();
    if (_nodeGrid)
        _nodeGrid->release();
    _nodeGrid = grid;
}

void NodeGrid::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible)
        return;
    // The target is not a child: a loop through it, should one be made, ends here.
    LinkedWalkScope walk(this, LinkedWalk::Visit, "NodeGrid::visit");
    if (!walk)
        return;

    // Only the transform bit passes on: the grid draws its own picture afterwards, so
    // nothing below may depend on the other bits of this visit.
    uint32_t flags = 0;
    if ((parentFlags & FLAGS_TRANSFORM_DIRTY) != 0 || _transformUpdated)
    {
        _modelViewTransform = computeModelViewTransform(parentTransform);
        flags = FLAGS_TRANSFORM_DIRTY;
    }
    _transformUpdated = false;

    _director->pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    // Held for the whole visit: a child's script may replace the node's grid meanwhile.
    GridBase* grid = (_nodeGrid && _nodeGrid->isActive()) ? _nodeGrid : nullptr;
    int beforeProjection = 0;
    if (grid)
    {
        grid->retain();
        beforeProjection = _director->getProjection();
        grid->set2DProjection();
        grid->beforeDraw();
    }

    if (_gridTarget)
        _gridTarget->visit(renderer, _modelViewTransform, flags);

    const bool visibleByCamera = isVisitableByVisitingCamera();
    if (!_children.empty())
    {
        sortAllChildren();
        size_t i = 0;
        for (; i < _children.size(); ++i)
        {
            Node* child = _children[i];
            if (!child || child->getLocalZOrder() >= 0)
                break;
            child->visit(renderer, _modelViewTransform, flags);
        }
        if (visibleByCamera)
            draw(renderer, _modelViewTransform, flags);
        for (; i < _children.size(); ++i)
            if (Node* child = _children[i])
                child->visit(renderer, _modelViewTransform, flags);
    }
    else if (visibleByCamera)
    {
        draw(renderer, _modelViewTransform, flags);
    }

    if (grid)
    {
        _director->setProjection(beforeProjection);
        grid->afterDraw(this);
        grid->release();
    }

    _director->popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
}

} // namespace ax
