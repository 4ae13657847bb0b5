#include "engine/2d/Node.h"

#include "engine/base/Log.h"

#include <algorithm>
#include <vector>

namespace ax
{

namespace
{

// A walk that passes this many levels has met a parent chain that loops (setParent links
// anything): its answer is "too deep", never cached.
constexpr uint32_t kNodeTreeDepthWalkCap = Node::MAX_TREE_DEPTH + 2;

const std::vector<Node*>* nodeTreeProtectedChildren(const Node* node)
{
    return node->getWalkedProtectedChildren();
}

} // namespace

uint32_t Node::getTreeDepth() const
{
    if (_treeDepth != kTreeLevelUnknown)
        return _treeDepth;
    std::vector<const Node*> path;
    const Node* known = this;
    while (known->_treeDepth == kTreeLevelUnknown)
    {
        if (known->_parent == nullptr)
        {
            known->_treeDepth = 0;
            break;
        }
        if (path.size() >= kNodeTreeDepthWalkCap)
            return kNodeTreeDepthWalkCap;
        path.push_back(known);
        known = known->_parent;
    }
    // Filled from the top down, so every known depth keeps a known parent depth.
    uint32_t depth = known->_treeDepth;
    for (auto it = path.rbegin(); it != path.rend(); ++it)
    {
        depth = std::min(depth + 1, kNodeTreeDepthWalkCap);
        (*it)->_treeDepth = depth;
    }
    return _treeDepth;
}

uint32_t Node::getTreeHeight() const
{
    if (_treeHeight != kTreeLevelUnknown)
        return _treeHeight;
    // Post-order over the nodes whose height is unknown; known ones are taken as they are.
    struct Pending
    {
        const Node* node;
        const std::vector<Node*>* protectedChildren;
        size_t next;
        uint32_t height;
    };
    std::vector<Pending> stack{{this, nodeTreeProtectedChildren(this), 0, 0}};
    uint32_t result = 0;
    while (!stack.empty())
    {
        Pending& top = stack.back();
        const size_t plain = top.node->_children.size();
        const size_t all = plain + (top.protectedChildren ? top.protectedChildren->size() : 0);
        if (top.next < all)
        {
            const Node* child =
                top.next < plain ? top.node->_children[top.next] : (*top.protectedChildren)[top.next - plain];
            ++top.next;
            if (child == nullptr)
                continue;
            if (child->_treeHeight != kTreeLevelUnknown)
            {
                top.height = std::max(top.height, child->_treeHeight + 1);
                continue;
            }
            if (stack.size() >= kNodeTreeDepthWalkCap)
                return kNodeTreeDepthWalkCap;
            stack.push_back({child, nodeTreeProtectedChildren(child), 0, 0});
            continue;
        }
        const uint32_t height = std::min(top.height, kNodeTreeDepthWalkCap);
        top.node->_treeHeight = height;
        stack.pop_back();
        if (stack.empty())
            result = height;
        else
            stack.back().height = std::max(stack.back().height, height + 1);
    }
    return result;
}

bool Node::refuseDepth(const Node* below, const Node* node, std::string_view operation)
{
    const uint64_t levels = uint64_t{below->getTreeDepth()} + 2 + node->getTreeHeight();
    if (levels <= MAX_TREE_DEPTH)
        return false;
    AXLOGE(
        "{}{}: refused node tag {} named \"{}\": with the {} levels below it, under node tag {} named \"{}\" "
        "the tree would have {} levels; at most {} are allowed\n",
        operation, node->getTag(), node->getName(), node->getTreeHeight(), below->getTag(), below->getName(),
        levels, MAX_TREE_DEPTH);
    return true;
}

void Node::relinkTreeCaches(Node* oldParent)
{
    // The old parent's height may shrink: it and what holds it are recomputed on demand.
    for (Node* up = oldParent; up && up->_treeHeight != kTreeLevelUnknown; up = up->_parent)
        up->_treeHeight = kTreeLevelUnknown;

    const uint32_t oldDepth = _treeDepth;
    if (_parent == nullptr)
        _treeDepth = 0;
    else if (_parent->_treeDepth == kTreeLevelUnknown)
        _treeDepth = kTreeLevelUnknown;
    else
        _treeDepth = std::min(_parent->_treeDepth + 1, kNodeTreeDepthWalkCap);
    if (_treeDepth != oldDepth || _treeDepth == kTreeLevelUnknown)
    {
        // Every known depth below has moved; the walk stops where depths are unknown already.
        std::vector<Node*> below{this};
        while (!below.empty())
        {
            Node* current = below.back();
            below.pop_back();
            auto forget = [&below](Node* child)
            {
                if (child && child->_treeDepth != kTreeLevelUnknown)
                {
                    child->_treeDepth = kTreeLevelUnknown;
                    below.push_back(child);
                }
            };
            for (Node* child : current->_children)
                forget(child);
            if (const auto* protectedChildren = nodeTreeProtectedChildren(current))
                for (Node* child : *protectedChildren)
                    forget(child);
        }
    }

    if (_parent == nullptr)
        return;
    if (_treeHeight != kTreeLevelUnknown && _parent->_treeHeight != kTreeLevelUnknown)
    {
        if (_parent->_treeHeight > _treeHeight)
            return;
        _parent->_treeHeight = std::min(_treeHeight + 1, kNodeTreeDepthWalkCap);
        for (Node* up = _parent->_parent; up && up->_treeHeight != kTreeLevelUnknown; up = up->_parent)
            up->_treeHeight = kTreeLevelUnknown;
        return;
    }
    for (Node* up = _parent; up && up->_treeHeight != kTreeLevelUnknown; up = up->_parent)
        up->_treeHeight = kTreeLevelUnknown;
}

} // namespace ax
