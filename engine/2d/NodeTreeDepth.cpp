/*
 * Keeps each node's depth below its roots and height above its deepest leaf as lazily computed
 * caches, and uses both to refuse a link that would make the tree too deep. Links count through
 * parents, children, protected children and the walked holder and held lists. The getters fill
 * unknown values with an explicit stack instead of recursion, and the forget functions reset them
 * after a link changes. Both rely on one rule: an unknown depth has only unknown depths below it,
 * and an unknown height only unknown heights above it.
 */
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

// The longest way up counts: a node whose parent is at depth 3 and whose holder is at depth 6 gets
// max(4, 7) = 7. A node with neither gets 0.
uint32_t Node::getTreeDepth() const
{
    if (_treeDepth != kTreeLevelUnknown)
        return _treeDepth;
    // Post-order over what holds this node (its parent, and the nodes whose stencil or target it
    // is) whose depth is unknown; filled in from the top, so every known depth keeps known depths
    // above it.
    struct Pending
    {
        const Node* node;
        size_t next;
        uint32_t depth;
    };
    std::vector<Pending> stack{{this, 0, 0}};
    while (!stack.empty())
    {
        Pending& top = stack.back();
        const size_t holders = top.node->_rare ? top.node->_rare->walkedHolders.size() : 0;
        // Slot 0 is the parent and the slots after it are the holders, so a node without holders
        // still has one step, possibly null.
        if (top.next < 1 + holders)
        {
            const Node* up = top.next == 0 ? top.node->_parent : top.node->_rare->walkedHolders[top.next - 1];
            ++top.next;
            if (up == nullptr)
                continue;
            if (up->_treeDepth != kTreeLevelUnknown)
            {
                top.depth = std::max(top.depth, std::min(up->_treeDepth + 1, kNodeTreeDepthWalkCap));
                continue;
            }
            // Nodes on the stack are still unknown, so a loop pushes them again until this limit
            // ends the walk. Those left on the stack stay unknown.
            if (stack.size() >= kNodeTreeDepthWalkCap)
                return kNodeTreeDepthWalkCap;
            // The push may move the stack's storage and leave top dangling, so the loop must start
            // over and fetch it again.
            stack.push_back({up, 0, 0});
            continue;
        }
        const uint32_t depth = std::min(top.depth, kNodeTreeDepthWalkCap);
        top.node->_treeDepth = depth;
        stack.pop_back();
        if (!stack.empty())
            stack.back().depth = std::max(stack.back().depth, std::min(depth + 1, kNodeTreeDepthWalkCap));
    }
    // This node was pushed first and popped last, so its depth is filled in by now.
    return _treeDepth;
}

// A leaf has height 0; any other node has one more than its highest child or held node, limited by
// the cap.
uint32_t Node::getTreeHeight() const
{
    if (_treeHeight != kTreeLevelUnknown)
        return _treeHeight;
    // Post-order over the nodes below (children, protected children, and the stencil or target a
    // node holds) whose height is unknown; known ones are taken as they are.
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
        const size_t guarded = top.protectedChildren ? top.protectedChildren->size() : 0;
        const size_t linked = top.node->_rare ? top.node->_rare->walkedHeld.size() : 0;
        if (top.next < plain + guarded + linked)
        {
            // One index runs over three lists in turn. With 3 children, 2 protected children and 1
            // held node, index 4 is protected child 1 and index 5 is held node 0.
            const size_t at = top.next++;
            const Node* child = at < plain             ? top.node->_children[at]
                                : at < plain + guarded ? (*top.protectedChildren)[at - plain]
                                                       : top.node->_rare->walkedHeld[at - plain - guarded];
            if (child == nullptr)
                continue;
            if (child->_treeHeight != kTreeLevelUnknown)
            {
                top.height = std::max(top.height, std::min(child->_treeHeight + 1, kNodeTreeDepthWalkCap));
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
            stack.back().height = std::max(stack.back().height, std::min(height + 1, kNodeTreeDepthWalkCap));
    }
    return result;
}

// Resets the given node as well as everything above it; null is accepted. Marking a node before
// queueing what is above it also ends the walk on a loop.
void Node::forgetTreeHeightsFrom(Node* node)
{
    // Each unknown height has unknown heights above it: the walk stops there.
    std::vector<Node*> pending{node};
    while (!pending.empty())
    {
        Node* current = pending.back();
        pending.pop_back();
        if (current == nullptr || current->_treeHeight == kTreeLevelUnknown)
            continue;
        current->_treeHeight = kTreeLevelUnknown;
        pending.push_back(current->_parent);
        if (current->_rare)
            pending.insert(pending.end(), current->_rare->walkedHolders.begin(),
                           current->_rare->walkedHolders.end());
    }
}

// The starting node's own depth is left alone, so a caller can set it before or after. Everything
// directly below it is queued whatever its own state.
void Node::forgetTreeDepthsBelow(Node* node)
{
    // Each unknown depth has unknown depths below it: the walk stops there.
    std::vector<Node*> pending;
    auto below = [&pending](Node* current)
    {
        pending.insert(pending.end(), current->_children.begin(), current->_children.end());
        if (const auto* protectedChildren = nodeTreeProtectedChildren(current))
            pending.insert(pending.end(), protectedChildren->begin(), protectedChildren->end());
        if (current->_rare)
            pending.insert(pending.end(), current->_rare->walkedHeld.begin(),
                           current->_rare->walkedHeld.end());
    };
    below(node);
    while (!pending.empty())
    {
        Node* current = pending.back();
        pending.pop_back();
        if (current == nullptr || current->_treeDepth == kTreeLevelUnknown)
            continue;
        current->_treeDepth = kTreeLevelUnknown;
        below(current);
    }
}

// If the held node's depth is already unknown, so is everything below it and only the heights need
// resetting. Otherwise it is reset here first, since forgetTreeDepthsBelow skips its starting
// node.
void Node::relinkWalkedTreeCaches(Node* holder, Node* held)
{
    if (held->_treeDepth != kTreeLevelUnknown)
    {
        held->_treeDepth = kTreeLevelUnknown;
        forgetTreeDepthsBelow(held);
    }
    forgetTreeHeightsFrom(holder);
}

bool Node::refuseDepth(const Node* below, const Node* node, std::string_view operation)
{
    // Depth and height count steps, so each side adds one for its own node: depth 3 above and
    // height 4 below make 4 + 5 = 9 levels. A capped value from a looping chain exceeds the limit
    // by itself, and 64 bits keep the sum from wrapping.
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

// Expects _parent to hold the new parent already, or null after removal; oldParent is the one left
// behind.
void Node::relinkTreeCaches(Node* oldParent)
{
    // The old parent's height may shrink: it and what holds it are recomputed on demand.
    if (oldParent)
        forgetTreeHeightsFrom(oldParent);

    // Compared after the update: if the depth is known and unchanged, the cached depths below
    // still hold and that walk is skipped. With holders the longest way up is not known here, so
    // the depth is left to getTreeDepth.
    const uint32_t oldDepth = _treeDepth;
    if (_rare && !_rare->walkedHolders.empty())
        _treeDepth = kTreeLevelUnknown;
    else if (_parent == nullptr)
        _treeDepth = 0;
    else if (_parent->_treeDepth == kTreeLevelUnknown)
        _treeDepth = kTreeLevelUnknown;
    else
        _treeDepth = std::min(_parent->_treeDepth + 1, kNodeTreeDepthWalkCap);
    // Every known depth below has moved.
    if (_treeDepth != oldDepth || _treeDepth == kTreeLevelUnknown)
        forgetTreeDepthsBelow(this);

    if (_parent == nullptr)
        return;
    // With both heights known, the parent can be corrected in place instead of being recomputed
    // over all its children.
    if (_treeHeight != kTreeLevelUnknown && _parent->_treeHeight != kTreeLevelUnknown)
    {
        // The parent is already high enough: a node of height 2 under a parent of height 3 needs
        // only 3.
        if (_parent->_treeHeight > _treeHeight)
            return;
        // This node is now the highest below the parent: height 3 under a parent of height 3
        // raises it to 4.
        _parent->_treeHeight = std::min(_treeHeight + 1, kNodeTreeDepthWalkCap);
        // Starts above the parent, because starting at it would throw away the height just set.
        // Its holders are reached separately, as they are not on the _parent chain.
        forgetTreeHeightsFrom(_parent->_parent);
        if (_parent->_rare)
            for (Node* holder : _parent->_rare->walkedHolders)
                forgetTreeHeightsFrom(holder);
        return;
    }
    // One of the two heights is unknown, so the parent's is left for getTreeHeight; if it was
    // unknown already, the walk ends at once.
    forgetTreeHeightsFrom(_parent);
}

} // namespace ax
