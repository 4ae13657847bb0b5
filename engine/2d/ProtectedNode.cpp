/*
 * Keeps a second child list beside the ordinary one, with its own adding, lookup, ordering and
 * removal. Adding or reordering a child marks the list dirty, and visit sorts it before drawing
 * both lists around the node itself. Lifecycle, z order and camera overrides run the base version
 * first and then walk the protected list. Colour and opacity reach ordinary children when
 * cascading is on, but protected children regardless. The list holds a reference to each child,
 * taken on adding and given up on removal or in the destructor.
 */
#include "engine/2d/ProtectedNode.h"

#include "engine/base/Director.h"
#include "engine/base/Log.h"

#include <algorithm>

namespace ax
{

namespace
{

// Orders by local z, then by arrival. The z sits in the upper 32 bits, so it decides first: z 1
// with arrival 5 gives 4294967301, which goes after z 0 with arrival 9, whose key is 9. std::sort
// may swap equal elements, so the arrival part is what keeps siblings of equal z in order.
bool protectedNodeChildBefore(const Node* a, const Node* b)
{
    const auto keyOf = [](const Node* node)
    {
        return (static_cast<int64_t>(node->getLocalZOrder()) << 32) |
               static_cast<int64_t>(node->getOrderOfArrival());
    };
    return keyOf(a) < keyOf(b);
}

// Passes a lifecycle call on to every protected child. The size is read on every round: a
// child's call may add or remove protected children.
void protectedNodeForward(const std::vector<Node*>& children, void (Node::*call)())
{
    for (size_t i = 0; i < children.size(); ++i)
        if (Node* child = children[i])
            (child->*call)();
}

} // namespace

ProtectedNode* ProtectedNode::create()
{
    auto* node = new ProtectedNode();
    if (!node->init())
    {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

ProtectedNode::ProtectedNode() = default;

ProtectedNode::~ProtectedNode()
{
    // A protected child held elsewhere as well is cleaned up, so that nothing of a freed node
    // keeps running; one only this node held goes with it as a plain child does, its own
    // destructor stopping what it ran. A chain of protected nodes is thus freed in one loop and
    // walked once, not once per level.
    dropProtectedChildren(ProtectedCleanup::HeldElsewhere);
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder, int tag)
{
    if (refuseChild(this, child, "ProtectedNode::addProtectedChild"))
        return;

    if (_protectedChildren.empty())
        _protectedChildren.reserve(4);
    // The child goes in at the end whatever its z; the flag makes the next visit sort it into
    // place.
    _reorderProtectedChildDirty = true;
    _protectedChildren.push_back(child);
    child->retain();

    child->setLocalZOrder(localZOrder);
    child->setTag(tag);
    child->setGlobalZOrder(_globalZOrder);
    child->setParent(this);
    child->updateOrderOfArrival();

    // A child added to a running node has missed the enter calls its siblings got, so they are
    // made here, the second one only if the transition is already over.
    if (_running)
    {
        child->onEnter();
        if (_isTransitionFinished)
            child->onEnterTransitionDidFinish();
    }

    if (_cascadeColorEnabled)
        updateCascadeColor();
    if (_cascadeOpacityEnabled)
        updateCascadeOpacity();
}

void ProtectedNode::addProtectedChild(Node* child, int localZOrder)
{
    // Checked here too, since the tag is read from the child before the three-argument overload
    // gets to make its own check.
    if (refuseChild(this, child, "ProtectedNode::addProtectedChild"))
        return;
    addProtectedChild(child, localZOrder, child->getTag());
}

void ProtectedNode::addProtectedChild(Node* child)
{
    if (refuseChild(this, child, "ProtectedNode::addProtectedChild"))
        return;
    addProtectedChild(child, child->getLocalZOrder(), child->getTag());
}

Node* ProtectedNode::getProtectedChildByTag(int tag)
{
    for (Node* child : _protectedChildren)
        if (child != nullptr && child->getTag() == tag)
            return child;
    return nullptr;
}

Node* ProtectedNode::getProtectedChildByName(std::string_view name)
{
    for (Node* child : _protectedChildren)
        if (child != nullptr && child->getName() == name)
            return child;
    return nullptr;
}

void ProtectedNode::removeProtectedChild(Node* child, bool cleanup)
{
    if (child == nullptr || _protectedChildren.empty())
        return;
    if (std::find(_protectedChildren.begin(), _protectedChildren.end(), child) == _protectedChildren.end())
        return;

    // Detaching comes first, while the list's reference still keeps the child alive.
    detachChild(child, cleanup);
    eraseAndReleaseChild(_protectedChildren, child);
}

void ProtectedNode::removeProtectedChildByTag(int tag, bool cleanup)
{
    if (Node* child = getProtectedChildByTag(tag))
        removeProtectedChild(child, cleanup);
}

void ProtectedNode::removeAllProtectedChildren()
{
    removeAllProtectedChildrenWithCleanup(true);
}

void ProtectedNode::removeAllProtectedChildrenWithCleanup(bool cleanup)
{
    dropProtectedChildren(cleanup ? ProtectedCleanup::All : ProtectedCleanup::None);
}

void ProtectedNode::dropProtectedChildren(ProtectedCleanup cleanup)
{
    // The size is read on each round because the exit and cleanup calls may change the list.
    for (size_t i = 0; i < _protectedChildren.size(); ++i)
    {
        Node* child = _protectedChildren[i];
        if (child == nullptr)
            continue;
        if (_running)
        {
            child->onExitTransitionDidStart();
            child->onExit();
        }
        // A count above 1 means that someone besides this list holds the child.
        if (cleanup == ProtectedCleanup::All ||
            (cleanup == ProtectedCleanup::HeldElsewhere && child->getReferenceCount() > 1))
            child->cleanup();
        // A child that outlives the release must not keep pointing at this node.
        child->setParent(nullptr);
    }
    // The list is emptied before anything is released, so code run by a child's destructor finds
    // no half-released entries in it.
    std::vector<Node*> removed;
    removed.swap(_protectedChildren);
    releaseHeld(removed.data(), removed.size());
}

void ProtectedNode::reorderProtectedChild(Node* child, int localZOrder)
{
    if (child == nullptr)
    {
        AXLOGE("{}ProtectedNode::reorderProtectedChild: null child\n");
        return;
    }
    _reorderProtectedChildDirty = true;
    // The new arrival number puts the child behind siblings that share its new z; the move itself
    // waits for the next sort.
    child->updateOrderOfArrival();
    child->setLocalZOrder(localZOrder);
}

void ProtectedNode::sortAllProtectedChildren()
{
    if (!_reorderProtectedChildDirty)
        return;
    std::sort(_protectedChildren.begin(), _protectedChildren.end(), protectedNodeChildBefore);
    _reorderProtectedChildDirty = false;
}

void ProtectedNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible)
        return;

    const uint32_t flags = processParentFlags(parentTransform, parentFlags);

    // The return for an invisible node lies above this push, so the push is matched by the pop at
    // the end.
    _director->pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    sortAllChildren();
    sortAllProtectedChildren();

    // Both lists are sorted by now, so the first child at z 0 or above ends the pass; i and j keep
    // the place where the passes after draw resume. A null entry also ends it and is skipped
    // there.
    size_t i = 0;
    for (; i < _children.size(); ++i)
    {
        Node* child = _children[i];
        if (child == nullptr || child->getLocalZOrder() >= 0)
            break;
        child->visit(renderer, _modelViewTransform, flags);
    }

    size_t j = 0;
    for (; j < _protectedChildren.size(); ++j)
    {
        Node* child = _protectedChildren[j];
        if (child == nullptr || child->getLocalZOrder() >= 0)
            break;
        child->visit(renderer, _modelViewTransform, flags);
    }

    if (isVisitableByVisitingCamera())
        draw(renderer, _modelViewTransform, flags);

    for (; j < _protectedChildren.size(); ++j)
        if (Node* child = _protectedChildren[j])
            child->visit(renderer, _modelViewTransform, flags);

    for (; i < _children.size(); ++i)
        if (Node* child = _children[i])
            child->visit(renderer, _modelViewTransform, flags);

    _director->popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
}

void ProtectedNode::setGlobalZOrder(float globalZOrder)
{
    Node::setGlobalZOrder(globalZOrder);
    for (size_t i = 0; i < _protectedChildren.size(); ++i)
        if (Node* child = _protectedChildren[i])
            child->setGlobalZOrder(globalZOrder);
}

void ProtectedNode::setCameraMask(unsigned short mask, bool applyChildren)
{
    Node::setCameraMask(mask, applyChildren);
    if (!applyChildren)
        return;
    // Passing true carries the mask on through each protected child's own subtree.
    for (size_t i = 0; i < _protectedChildren.size(); ++i)
        if (Node* child = _protectedChildren[i])
            child->setCameraMask(mask, true);
}

void ProtectedNode::onEnter()
{
    Node::onEnter();
    protectedNodeForward(_protectedChildren, &Node::onEnter);
}

void ProtectedNode::onEnterTransitionDidFinish()
{
    Node::onEnterTransitionDidFinish();
    protectedNodeForward(_protectedChildren, &Node::onEnterTransitionDidFinish);
}

void ProtectedNode::onExit()
{
    Node::onExit();
    protectedNodeForward(_protectedChildren, &Node::onExit);
}

void ProtectedNode::onExitTransitionDidStart()
{
    Node::onExitTransitionDidStart();
    protectedNodeForward(_protectedChildren, &Node::onExitTransitionDidStart);
}

void ProtectedNode::cleanup()
{
    Node::cleanup();
    protectedNodeForward(_protectedChildren, &Node::cleanup);
}

void ProtectedNode::updateDisplayedOpacity(uint8_t parentOpacity)
{
    // The two values multiply as fractions of 255 and the result is cut down to a whole number:
    // 128 under a parent at 128 gives 64. Children are handed this stored result, not the parent's
    // value.
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255.0);
    updateColor();
    if (_cascadeOpacityEnabled)
        for (size_t i = 0; i < _children.size(); ++i)
            if (Node* child = _children[i])
                child->updateDisplayedOpacity(_displayedOpacity);
    for (size_t i = 0; i < _protectedChildren.size(); ++i)
        if (Node* child = _protectedChildren[i])
            child->updateDisplayedOpacity(_displayedOpacity);
}

void ProtectedNode::updateDisplayedColor(const Color3B& parentColor)
{
    _displayedColor.r = static_cast<uint8_t>(_realColor.r * parentColor.r / 255.0);
    _displayedColor.g = static_cast<uint8_t>(_realColor.g * parentColor.g / 255.0);
    _displayedColor.b = static_cast<uint8_t>(_realColor.b * parentColor.b / 255.0);
    updateColor();
    if (_cascadeColorEnabled)
        for (size_t i = 0; i < _children.size(); ++i)
            if (Node* child = _children[i])
                child->updateDisplayedColor(_displayedColor);
    for (size_t i = 0; i < _protectedChildren.size(); ++i)
        if (Node* child = _protectedChildren[i])
            child->updateDisplayedColor(_displayedColor);
}

void ProtectedNode::disableCascadeOpacity()
{
    _displayedOpacity = _realOpacity;
    // A parent value of 255 leaves a child at its own opacity: 128 * 255 / 255 is 128. Protected
    // children are reset too, until the next updateDisplayedOpacity passes them this node's value
    // again.
    for (size_t i = 0; i < _children.size(); ++i)
        if (Node* child = _children[i])
            child->updateDisplayedOpacity(255);
    for (size_t i = 0; i < _protectedChildren.size(); ++i)
        if (Node* child = _protectedChildren[i])
            child->updateDisplayedOpacity(255);
}

void ProtectedNode::disableCascadeColor()
{
    // White is the factor that changes nothing: a channel of 200 stays 200 * 255 / 255 = 200.
    const Color3B white(255, 255, 255);
    for (size_t i = 0; i < _children.size(); ++i)
        if (Node* child = _children[i])
            child->updateDisplayedColor(white);
    for (size_t i = 0; i < _protectedChildren.size(); ++i)
        if (Node* child = _protectedChildren[i])
            child->updateDisplayedColor(white);
}

} // namespace ax
