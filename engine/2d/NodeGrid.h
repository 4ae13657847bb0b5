#pragma once

#include "engine/2d/Node.h"

namespace ax
{

class GridBase;

// A node that can draw a target node and its own children through a grid: with an active
// grid, everything it draws lands in the grid's texture and comes back through the grid's
// mesh. Without a grid, or with an inactive one, it visits like a plain node, except that
// the target (a node drawn first, without being a child) is always visited before the
// children.
//
// - The node retains its target and its grid; setting the one it holds keeps it alive.
// - Grid actions install, reuse and switch off the grid; the grid rectangle is the area they
//   build their grids for.
// - Main thread only.
class NodeGrid : public Node
{
public:
    static NodeGrid* create();
    static NodeGrid* create(const Rect& rect);

    NodeGrid() = default;
    ~NodeGrid() override;

    void setTarget(Node* target);
    Node* getTarget() const { return _gridTarget; }
    void setGrid(GridBase* grid);
    GridBase* getGrid() const { return _nodeGrid; }
    void setGridRect(const Rect& rect) { _gridRect = rect; }
    const Rect& getGridRect() const { return _gridRect; }

    void visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags) override;
    using Node::visit;

protected:
    Node* _gridTarget = nullptr;
    GridBase* _nodeGrid = nullptr;
    Rect _gridRect;
};

} // namespace ax
