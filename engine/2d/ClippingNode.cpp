/*
 * Draws a node's children through a mask made by a stencil node. visit queues the work as nested
 * render groups: the stencil goes into the outer one, a callback switches to content drawing, an
 * inner group takes the children, and a last callback ends the stencil layer. The stencil is held
 * beside the child list, so the lifecycle, z order and camera mask overrides forward to it by
 * hand. Below an alpha threshold of 1 the stencil's nodes get an alpha test program state, and a
 * map keeps their former states for putting back.
 */
#include "engine/2d/ClippingNode.h"

#include "engine/2d/StencilStateManager.h"
#include "engine/base/Director.h"
#include "engine/base/RefPtr.h"
#include "engine/renderer/GroupCommand.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/ProgramManager.h"
#include "engine/renderer/backend/ProgramState.h"

namespace ax
{

ClippingNode* ClippingNode::create()
{
    return create(nullptr);
}

ClippingNode* ClippingNode::create(Node* stencil)
{
    auto* node = new ClippingNode();
    if (!node->init(stencil))
    {
        delete node;
        return nullptr;
    }
    node->autorelease();
    return node;
}

ClippingNode::ClippingNode() : _stencilStateManager(std::make_unique<StencilStateManager>()) {}

ClippingNode::~ClippingNode()
{
    if (_stencil)
    {
        _stencil->stopAllActions();
        unlinkWalked(this, _stencil);
        releaseHeld(_stencil);
        _stencil = nullptr;
    }
    _stencilStateManager.reset();
    clearProgramStates();
}

bool ClippingNode::init()
{
    return init(nullptr);
}

bool ClippingNode::init(Node* stencil)
{
    setStencil(stencil, false);
    return true;
}

bool ClippingNode::hasContent() const
{
    return !_children.empty();
}

void ClippingNode::clearProgramStates()
{
    // Gives back the references taken when the entries were made, without touching the state a
    // node uses now. A state may be null, as nodes without one are recorded too.
    for (auto& [node, state] : _originalStencilProgramState)
    {
        if (state)
            state->release();
        releaseHeld(node);
    }
    _originalStencilProgramState.clear();
}

void ClippingNode::setStencil(Node* stencil, bool uniqueStencilProgramStates)
{
    if (_stencil == stencil)
        return;
    // The stencil is visited inside this node's visit: itself or an ancestor never ends.
    if (refuseLoop(this, stencil, "ClippingNode::setStencil"))
        return;
    if (_stencil)
    {
        // A stencil swapped out while running gets its exit callbacks here, while this node still
        // holds its reference.
        if (_stencil->isRunning())
        {
            _stencil->onExitTransitionDidStart();
            _stencil->onExit();
        }
        unlinkWalked(this, _stencil);
        _stencil->release();
    }

    _uniqueStencilProgramStates = uniqueStencilProgramStates;
    _stencil = stencil;
    if (_stencil)
    {
        _stencil->retain();
        linkWalked(this, _stencil);
        // A stencil set after this node entered has missed these callbacks, so they are caught up
        // here, the second only if the node's own transition has finished.
        if (_running)
        {
            _stencil->onEnter();
            if (_isTransitionFinished)
                _stencil->onEnterTransitionDidFinish();
        }
    }

    clearProgramStates();
    if (!_stencil)
        return;
    // Matches the z that visit gives its groups and callbacks, so the stencil's draws sort
    // together with them.
    _stencil->setGlobalZOrder(getGlobalZOrder());
    auto record = [this](Node* node)
    {
        if (_originalStencilProgramState.count(node))
            return;
        node->retain();
        backend::ProgramState* state = node->getProgramState();
        if (state)
            state->retain();
        _originalStencilProgramState.emplace(node, state);
    };
    record(_stencil);
    for (Node* child : _stencil->getChildren())
        if (child)
            record(child);
}

float ClippingNode::getAlphaThreshold() const
{
    return _stencilStateManager->getAlphaThreshold();
}

void ClippingNode::restoreProgramStates()
{
    for (auto& [node, state] : _originalStencilProgramState)
        node->setProgramState(state, false);
}

void ClippingNode::setAlphaThreshold(float alphaThreshold)
{
    // visit installs the alpha test only below 1, so at 1 no later visit would replace it and the
    // originals go back now. Going from 0.5 to 1 restores; going from 0.5 to 0.3 does not, as the
    // next visit sets a fresh state.
    if (alphaThreshold == 1.0f && alphaThreshold != _stencilStateManager->getAlphaThreshold() && _stencil)
        restoreProgramStates();
    _stencilStateManager->setAlphaThreshold(alphaThreshold);
}

bool ClippingNode::isInverted() const
{
    return _stencilStateManager->isInverted();
}

void ClippingNode::setInverted(bool inverted)
{
    _stencilStateManager->setInverted(inverted);
}

// Each walk that follows the stencil passes over this node when a loop brings it back.
void ClippingNode::setGlobalZOrder(float globalZOrder)
{
    LinkedWalkScope walk(this, LinkedWalk::GlobalZOrder, "ClippingNode::setGlobalZOrder");
    if (!walk)
        return;
    Node::setGlobalZOrder(globalZOrder);
    if (_stencil)
        _stencil->setGlobalZOrder(globalZOrder);
}

void ClippingNode::setCameraMask(unsigned short mask, bool applyChildren)
{
    LinkedWalkScope walk(this, LinkedWalk::CameraMask, "ClippingNode::setCameraMask");
    if (!walk)
        return;
    Node::setCameraMask(mask, applyChildren);
    if (_stencil)
        _stencil->setCameraMask(mask, applyChildren);
    // The nodes kept beside the children take the mask only through this override.
    _cameraMaskMixedBelow = true;
}

void ClippingNode::onEnter()
{
    LinkedWalkScope walk(this, LinkedWalk::Enter, "ClippingNode::onEnter");
    if (!walk)
        return;
    Node::onEnter();
    if (_stencil)
        _stencil->onEnter();
}

void ClippingNode::onEnterTransitionDidFinish()
{
    LinkedWalkScope walk(this, LinkedWalk::EnterTransitionDidFinish,
                         "ClippingNode::onEnterTransitionDidFinish");
    if (!walk)
        return;
    Node::onEnterTransitionDidFinish();
    if (_stencil)
        _stencil->onEnterTransitionDidFinish();
}

void ClippingNode::onExit()
{
    LinkedWalkScope walk(this, LinkedWalk::Exit, "ClippingNode::onExit");
    if (!walk)
        return;
    // Exit mirrors onEnter: the stencil leaves before this node does.
    if (_stencil)
        _stencil->onExit();
    Node::onExit();
}

void ClippingNode::onExitTransitionDidStart()
{
    LinkedWalkScope walk(this, LinkedWalk::ExitTransitionDidStart, "ClippingNode::onExitTransitionDidStart");
    if (!walk)
        return;
    if (_stencil)
        _stencil->onExitTransitionDidStart();
    Node::onExitTransitionDidStart();
}

void ClippingNode::applyAlphaTest(Node* node, backend::ProgramState* programState)
{
    // Recorded once, before the swap: on later visits the node already carries an alpha test
    // state, which must not be taken for the original. Nodes below the stencil's direct children
    // are first recorded here.
    if (!_originalStencilProgramState.count(node))
    {
        node->retain();
        backend::ProgramState* previous = node->getProgramState();
        if (previous)
            previous->retain();
        _originalStencilProgramState.emplace(node, previous);
    }
    // With the unique flag each node gets its own clone; otherwise the whole stencil subtree
    // shares one state.
    if (_uniqueStencilProgramStates)
        node->setProgramState(programState->clone(), true);
    else
        node->setProgramState(programState, false);
    for (Node* child : node->getChildren())
        if (child)
            applyAlphaTest(child, programState);
}

void ClippingNode::visit(Renderer* renderer, const Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible || !hasContent())
        return;
    LinkedWalkScope walk(this, LinkedWalk::Visit, "ClippingNode::visit");
    if (!walk)
        return;
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);

    _director->pushMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW, _modelViewTransform);

    const float z = getGlobalZOrder();
    // The steps from here on are queued with the same z, so stencil, switch to content, content
    // and cleanup rely on the order of adding for their sequence.
    GroupCommand* stencilGroup = renderer->getNextGroupCommand();
    stencilGroup->init(z);
    renderer->addCommand(stencilGroup);
    renderer->pushGroup(stencilGroup->getRenderQueueID());

    _stencilStateManager->onBeforeVisit(z);

    if (_stencilStateManager->getAlphaThreshold() < 1.0f && _stencil)
    {
        auto* program = backend::ProgramManager::getInstance()->getBuiltinProgram(
            backend::ProgramType::POSITION_TEXTURE_COLOR_ALPHA_TEST);
        // Made anew at each visit, so a changed threshold takes effect on the next one. The local
        // reference is dropped once the nodes have been given the state.
        auto* alphaTest = new backend::ProgramState(program);
        const float threshold = _stencilStateManager->getAlphaThreshold();
        alphaTest->setUniform(alphaTest->getUniformLocation("u_alpha_value"), &threshold, sizeof(threshold));
        applyAlphaTest(_stencil, alphaTest);
        alphaTest->release();
    }
    if (_stencil)
        _stencil->visit(renderer, _modelViewTransform, flags);

    // The queued steps hold the node, and with it the manager and its clear command, until the
    // renderer has run them.
    renderer->addCallbackCommand(
        [self = RefPtr<ClippingNode>(this)] { self->_stencilStateManager->setupContentDraw(); }, z);

    // Governs only this node's own draw; the stencil and the children are visited whatever it
    // says.
    const bool visibleByCamera = isVisitableByVisitingCamera();

    GroupCommand* contentGroup = renderer->getNextGroupCommand();
    contentGroup->init(z);
    renderer->addCommand(contentGroup);
    renderer->pushGroup(contentGroup->getRenderQueueID());

    if (!_children.empty())
    {
        // Sorting comes first because i splits the list at local z 0: with z values -1, 0 and 2,
        // the first child is visited, then this node draws, then the other two follow.
        sortAllChildren();
        std::size_t i = 0;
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

    // Closing the content group first puts the cleanup callback into the stencil group, behind the
    // whole content. Added before this pop, it would land in the content's own queue.
    renderer->popGroup();
    renderer->addCallbackCommand(
        [self = RefPtr<ClippingNode>(this)] { self->_stencilStateManager->popStencilLayer(); }, z);
    renderer->popGroup();

    _director->popMatrix(MatrixStackType::MATRIX_STACK_MODELVIEW);
}

} // namespace ax
