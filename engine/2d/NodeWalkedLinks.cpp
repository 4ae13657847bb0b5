#include "engine/2d/Node.h"

#include "engine/2d/ProtectedNode.h"
#include "engine/base/Log.h"

#include <algorithm>
#include <unordered_set>

namespace ax
{

namespace
{

void walkedLinksEraseOne(std::vector<Node*>& list, const Node* node)
{
    auto found = std::find(list.begin(), list.end(), node);
    if (found != list.end())
        list.erase(found);
}

} // namespace

void Node::linkWalked(Node* holder, Node* held)
{
    if (!holder || !held)
        return;
    holder->rareState().walkedHeld.push_back(held);
    held->rareState().walkedHolders.push_back(holder);
    relinkWalkedTreeCaches(holder, held);
}

void Node::unlinkWalked(Node* holder, Node* held)
{
    if (!holder || !held)
        return;
    if (holder->_rare)
        walkedLinksEraseOne(holder->_rare->walkedHeld, held);
    if (held->_rare)
        walkedLinksEraseOne(held->_rare->walkedHolders, holder);
    relinkWalkedTreeCaches(holder, held);
}

bool Node::walkReaches(const Node* from, const Node* node)
{
    if (!from || !node)
        return false;
    bool held = false;
    switch (walkParentChain(node, from, nullptr, &held))
    {
    case ParentChain::ReachesTarget:
    case ParentChain::Loops:
        return true;
    case ParentChain::EndsAtRoot:
        break;
    }
    // No node above `node` is held by another link: its ancestors are all that reach it.
    return held && walkReachesThroughLinks(from, node);
}

bool Node::walkReachesThroughLinks(const Node* from, const Node* node)
{
    // Two searches at once, up from `node` (parents and holders) and down from `from` (children,
    // protected children and held nodes). They meet when a path exists; the first to run out
    // proves there is none, so the cost follows the smaller side, not the tree.
    std::vector<const Node*> up{node};
    std::vector<const Node*> down{from};
    std::unordered_set<const Node*> upSeen{node};
    std::unordered_set<const Node*> downSeen{from};
    auto meetsUp = [&](const Node* next)
    {
        if (!next)
            return false;
        if (downSeen.count(next) != 0)
            return true;
        if (upSeen.insert(next).second)
            up.push_back(next);
        return false;
    };
    auto meetsDown = [&](const Node* next)
    {
        if (!next)
            return false;
        if (upSeen.count(next) != 0)
            return true;
        if (downSeen.insert(next).second)
            down.push_back(next);
        return false;
    };
    // Each step goes on from the side with fewer nodes pending, the one below on a tie: a
    // stencil shared by many clipping nodes must not cost their number on each plain child.
    while (!up.empty() && !down.empty())
    {
        const Node* current = nullptr;
        if (up.size() < down.size())
        {
            current = up.back();
            up.pop_back();
            if (meetsUp(current->_parent))
                return true;
            if (current->_rare)
                for (const Node* holder : current->_rare->walkedHolders)
                    if (meetsUp(holder))
                        return true;
            continue;
        }

        current = down.back();
        down.pop_back();
        for (const Node* child : current->_children)
            if (meetsDown(child))
                return true;
        if (const auto* protectedNode = dynamic_cast<const ProtectedNode*>(current))
            for (const Node* child : protectedNode->getProtectedChildren())
                if (meetsDown(child))
                    return true;
        if (current->_rare)
            for (const Node* held : current->_rare->walkedHeld)
                if (meetsDown(held))
                    return true;
    }
    return false;
}

Node::LinkedWalkScope::LinkedWalkScope(Node* node, LinkedWalk walk, std::string_view operation)
    : _node(node), _walk(walk), _entered(true)
{
    RareState& rare = node->rareState();
    const auto bit = static_cast<uint16_t>(walk);
    if ((rare.linkedWalks & bit) == 0)
    {
        rare.linkedWalks = static_cast<uint16_t>(rare.linkedWalks | bit);
        return;
    }
    _entered = false;
    if (rare.reportedWalkedAgain)
        return;
    rare.reportedWalkedAgain = true;
    AXLOGE("{}{}: node tag {} named \"{}\" is met again inside its own walk; it is passed over this time\n",
           operation, node->getTag(), node->getName());
}

Node::LinkedWalkScope::~LinkedWalkScope()
{
    if (_entered && _node->_rare)
        _node->_rare->linkedWalks =
            static_cast<uint16_t>(_node->_rare->linkedWalks & ~static_cast<uint16_t>(_walk));
}

} // namespace ax
