/*
 * Creates an autoreleased node that takes a layout root away from its old parent, adopts it as a
 * child and remembers the timeline action beside it.
 */
#include "engine/studio/ActionTimelineNode.h"

namespace axstudio::timeline
{

ActionTimelineNode* ActionTimelineNode::create(ax::Node* root, ActionTimeline* action)
{
    auto* node = new ActionTimelineNode();
    if (node->init(root, action))
    {
        node->autorelease();
        return node;
    }
    delete node;
    return nullptr;
}

bool ActionTimelineNode::init()
{
    return true;
}

bool ActionTimelineNode::init(ax::Node* root, ActionTimeline* action)
{
    _root = root;
    _actionTimeline = action;
    // A null root is accepted and leaves the node without a child.
    if (_root != nullptr)
    {
        // The old parent may hold the root's last reference.
        _root->retain();
        _root->removeFromParent();
        addChild(_root);
        _root->release();
    }
    return true;
}

} // namespace axstudio::timeline
