/*
 * Puts runs of neighbouring armature children into one render group each, while other children are
 * visited outside these groups. Adding a child also tells an armature that this node is its batch
 * node, and removing it clears that link. Drawing walks the children in list order and opens or
 * closes a group wherever the kind of child changes.
 */
#include "engine/studio/BatchNode.h"

#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/studio/Armature.h"
#include "engine/studio/WholeDrawVisit.h"

namespace axstudio
{

BatchNode* BatchNode::create()
{
    auto* batchNode = new BatchNode();
    if (batchNode->init())
    {
        batchNode->autorelease();
        return batchNode;
    }
    delete batchNode;
    return nullptr;
}

bool BatchNode::init()
{
    return ax::Node::init();
}

void BatchNode::addChild(ax::Node* child)
{
    // A null child has no z order or name to read, so it goes straight to the base class.
    if (child)
        addChild(child, child->getLocalZOrder(), child->getName());
    else
        ax::Node::addChild(child);
}

void BatchNode::addChild(ax::Node* child, int localZOrder)
{
    if (child)
        addChild(child, localZOrder, child->getName());
    else
        ax::Node::addChild(child, localZOrder);
}

void BatchNode::addChild(ax::Node* child, int localZOrder, int tag)
{
    ax::Node::addChild(child, localZOrder, tag);
    // The parent is compared after the base call, so an armature that did not end up under this
    // node is not registered with it.
    if (auto* armature = dynamic_cast<Armature*>(child); armature && armature->getParent() == this)
        armature->setBatchNode(this);
}

void BatchNode::addChild(ax::Node* child, int localZOrder, std::string_view name)
{
    ax::Node::addChild(child, localZOrder, name);
    if (auto* armature = dynamic_cast<Armature*>(child); armature && armature->getParent() == this)
        armature->setBatchNode(this);
}

void BatchNode::removeChild(ax::Node* child, bool cleanup)
{
    // The link is cleared first because the base call may drop the last reference to the child.
    if (auto* armature = dynamic_cast<Armature*>(child); armature && armature->getParent() == this)
        armature->setBatchNode(nullptr);
    ax::Node::removeChild(child, cleanup);
}

void BatchNode::visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags)
{
    visitAsOneDraw(*this, renderer, parentTransform, parentFlags);
}

void BatchNode::draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags)
{
    bool groupOpen = false;
    // With children armature, armature, sprite, armature, the first two share a group, the sprite
    // closes it, and the last one opens a second group.
    for (ax::Node* child : _children)
    {
        if (dynamic_cast<Armature*>(child))
        {
            if (!groupOpen)
            {
                ax::GroupCommand* group = renderer->getNextGroupCommand();
                group->init(_globalZOrder);
                // The group command is queued before its own queue is pushed, so it lands in the
                // surrounding queue and not inside itself.
                renderer->addCommand(group);
                renderer->pushGroup(group->getRenderQueueID());
                groupOpen = true;
            }
        }
        else if (groupOpen)
        {
            renderer->popGroup();
            groupOpen = false;
        }
        child->visit(renderer, transform, flags);
    }
    // The renderer keeps its group stack from frame to frame: a group left open here would
    // swallow everything drawn after the batch node.
    if (groupOpen)
        renderer->popGroup();
}

} // namespace axstudio
