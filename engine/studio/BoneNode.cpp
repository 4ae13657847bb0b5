/*
 * Keeps a tree of editor bones, draws each bone's debug rack, and reports structural changes to
 * the root skeleton. Children pass through the named or tagged addChild into registerChild, which
 * sorts them into bones and skins; removeChild undoes this before the node lets the child go. A
 * bone without a root skeleton draws its own rack and skins during visit. With one, visit only
 * refreshes transforms, while drawBoneSkins and appendBoneRack draw from the model-view matrices
 * it left behind. Changes to bones, names, visibility or z order set dirty flags on the skeleton.
 */
#include "engine/studio/BoneNode.h"

#include "engine/base/AffineTransform.h"
#include "engine/base/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Vec4.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/backend/Program.h"
#include "engine/renderer/backend/ProgramState.h"
#include "engine/studio/SkeletonNode.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace axstudio::timeline
{

namespace
{

// Largest magnitude at which isZeroRect still takes a rect component for zero.
constexpr float kBoneRectEpsilon = std::numeric_limits<float>::epsilon();

// A strict ordering, as std::stable_sort requires: a node never sorts before itself. With z orders
// 0, -1, 0 and arrivals 1, 2, 3 the result is arrivals 2, 1, 3.
bool boneChildOrderLess(const ax::Node* a, const ax::Node* b)
{
    if (a->getLocalZOrder() != b->getLocalZOrder())
        return a->getLocalZOrder() < b->getLocalZOrder();
    return a->getOrderOfArrival() < b->getOrderOfArrival();
}

// The list sorted by local z order, ties by order of arrival; references are unchanged.
template <typename T>
void boneSortList(ax::Vector<T>& list)
{
    std::vector<T> sorted(list.begin(), list.end());
    std::stable_sort(sorted.begin(), sorted.end(), boneChildOrderLess);
    // The new list retains every node before the swap, and the old references go only when this
    // local is destroyed, so no count reaches zero on the way.
    ax::Vector<T> resorted;
    resorted.reserve(sorted.size());
    for (T node : sorted)
        resorted.pushBack(node);
    list.swap(resorted);
}

// Smallest rect covering both, taken from their edges: (0, 0, 10, 10) and (5, -5, 10, 10) give (0,
// -5, 15, 15). An empty rect is not special here; its origin still stretches the result, so
// callers must leave out rects that should not count.
ax::Rect boneUnion(const ax::Rect& a, const ax::Rect& b)
{
    const float minX = std::min(a.getMinX(), b.getMinX());
    const float minY = std::min(a.getMinY(), b.getMinY());
    const float maxX = std::max(a.getMaxX(), b.getMaxX());
    const float maxY = std::max(a.getMaxY(), b.getMaxY());
    return ax::Rect(minX, minY, maxX - minX, maxY - minY);
}

} // namespace

// The origin is tested as well as the size, so an empty rect away from the origin, such as (3, 4,
// 0, 0), does not pass.
bool BoneNode::isZeroRect(const ax::Rect& rect)
{
    return std::fabs(rect.origin.x) <= kBoneRectEpsilon && std::fabs(rect.origin.y) <= kBoneRectEpsilon &&
           std::fabs(rect.size.width) <= kBoneRectEpsilon && std::fabs(rect.size.height) <= kBoneRectEpsilon;
}

ax::Rect BoneNode::uniteRects(const ax::Rect& a, const ax::Rect& b)
{
    return boneUnion(a, b);
}

// The caller gets an autoreleased bone and must retain it, or add it to a parent, to keep it. When
// init fails the bone is deleted at once and null is returned.
BoneNode* BoneNode::create()
{
    auto* bone = new BoneNode();
    if (bone->init())
    {
        bone->autorelease();
        return bone;
    }
    delete bone;
    return nullptr;
}

BoneNode* BoneNode::create(int length)
{
    // The length is set after creation because init resets it to 50.
    BoneNode* bone = create();
    if (bone)
        bone->setDebugDrawLength(static_cast<float>(length));
    return bone;
}

BoneNode::~BoneNode()
{
    // The node releases the program state; the command must not point at it afterwards.
    _rackCommand.getPipelineDescriptor().programState = nullptr;
}

bool BoneNode::init()
{
    // The size must be set before updateRackVertices, which derives the four points from it.
    _debugDrawLength = 50.0f;
    _debugDrawWidth = 20.0f;
    updateRackVertices();
    updateColor();
    // Two triangles share the edge between points 0 and 2: the short one reaches back to the
    // anchor (point 1), the long one forward to the tip (point 3).
    static const uint16_t indices[] = {0, 1, 2, 0, 2, 3};
    initRackDrawing(4, indices, 6);
    return true;
}

// Runs once from init and leaves _programState unset when the built-in program is missing; draw
// checks for that, so the bone still works as a node without a rack.
void BoneNode::initRackDrawing(size_t vertexCapacity, const uint16_t* indices, size_t indexCount)
{
    using namespace ax::backend;
    Program* program = Program::getBuiltinProgram(ProgramType::POSITION_COLOR);
    if (program == nullptr)
    {
        AXLOGW("BoneNode::init: no position-colour program; racks are not drawn\n");
        return;
    }
    auto* state = new ProgramState(program);
    // The node owns the state, while the command below keeps only a bare pointer to it, which the
    // destructor has to clear.
    setProgramState(state, true);
    _rackCommand.getPipelineDescriptor().programState = state;
    _mvpLocation = state->getUniformLocation("u_MVPMatrix");
    // Vertices are rewritten by every draw, hence the dynamic buffer; the indices are uploaded
    // once here and stay as they are.
    _rackCommand.createVertexBuffer(sizeof(RackVertex), vertexCapacity, BufferUsage::DYNAMIC);
    _rackCommand.createIndexBuffer(IndexFormat::U_SHORT, indexCount, BufferUsage::STATIC);
    _rackCommand.updateIndexBuffer(indices, indexCount * sizeof(uint16_t));
}

// Sets the pointer only: neither the skeleton's bone map nor the bones below are touched.
// addChildBone does the full registration.
void BoneNode::setRootSkeleton(BoneNode* bone, SkeletonNode* skeleton)
{
    if (bone)
        bone->_rootSkeleton = skeleton;
}

// ---- Children and skins -------------------------------------------------------------

void BoneNode::addChild(ax::Node* child)
{
    // A null child has no z order or name to read, so it goes straight to the base class.
    // Otherwise the name is copied, which keeps the view valid whatever the base call does to the
    // child's own name.
    if (child == nullptr)
        ax::Node::addChild(child);
    else
        addChild(child, child->getLocalZOrder(), std::string(child->getName()));
}

void BoneNode::addChild(ax::Node* child, int localZOrder)
{
    if (child == nullptr)
        ax::Node::addChild(child, localZOrder);
    else
        addChild(child, localZOrder, std::string(child->getName()));
}

void BoneNode::addChild(ax::Node* child, int localZOrder, std::string_view name)
{
    // Only a child the node takes is listed: a refused one would otherwise be drawn and
    // counted by a bone that is not its parent.
    ax::Node::addChild(child, localZOrder, name);
    if (child && child->getParent() == this)
        registerChild(child);
}

void BoneNode::addChild(ax::Node* child, int localZOrder, int tag)
{
    // The tag form does not pass through the name form, so it has to register the child itself.
    ax::Node::addChild(child, localZOrder, tag);
    if (child && child->getParent() == this)
        registerChild(child);
}

void BoneNode::removeChild(ax::Node* child, bool cleanup)
{
    // A node that is not a child here is ignored, so the lists and the skeleton are not changed
    // for someone else's child.
    if (child == nullptr || std::find(_children.begin(), _children.end(), child) == _children.end())
        return;
    // Unregistering comes first, while the node's own child list still retains the child; dropping
    // the list's reference therefore cannot destroy it too early.
    unregisterChild(child);
    ax::Node::removeChild(child, cleanup);
}

void BoneNode::registerChild(ax::Node* child)
{
    if (auto* bone = dynamic_cast<BoneNode*>(child))
        addChildBone(bone);
    else if (child)
        addSkinEntry(child);
}

void BoneNode::unregisterChild(ax::Node* child)
{
    if (auto* bone = dynamic_cast<BoneNode*>(child))
        removeChildBone(bone);
    else if (child)
        removeSkinEntry(child);
}

void BoneNode::addSkinEntry(ax::Node* skin)
{
    _skins.pushBack(skin);
    // A skin takes over the bone's blend function on joining, so later setBlendFunc calls can
    // return early when nothing changes and still leave the skins in step.
    if (auto* blend = dynamic_cast<ax::BlendProtocol*>(skin); blend && blend->getBlendFunc() != _blendFunc)
        blend->setBlendFunc(_blendFunc);
}

void BoneNode::removeSkinEntry(ax::Node* skin)
{
    _skins.eraseObject(skin);
}

// With list set, both the bone list and its order are marked stale; without it only the order is.
// Does nothing for a bone outside a skeleton.
void BoneNode::markSkeletonDirty(bool list) const
{
    if (_rootSkeleton == nullptr)
        return;
    if (list)
        _rootSkeleton->_subBonesDirty = true;
    _rootSkeleton->_subBonesOrderDirty = true;
}

void BoneNode::addChildBone(BoneNode* bone)
{
    _childBones.pushBack(bone);
    // Without a skeleton only the list entry is made. The sub-tree is picked up later, when its
    // top bone is added under a bone that has a skeleton.
    SkeletonNode* skeleton = _rootSkeleton;
    if (skeleton == nullptr)
        return;
    // A nested skeleton, or a bone that already belongs to one, keeps its bones to itself.
    if (dynamic_cast<SkeletonNode*>(bone) || bone->_rootSkeleton)
    {
        markSkeletonDirty(true);
        return;
    }
    // getAllSubBones leaves out the bone itself, so it is appended. A bone with two sub-bones
    // built beforehand registers three bones here.
    ax::Vector<BoneNode*> joining = bone->getAllSubBones();
    joining.pushBack(bone);
    for (BoneNode* each : joining)
    {
        each->_rootSkeleton = skeleton;
        skeleton->insertBone(each);
    }
    // The drawing order follows the tree, map entry or not.
    markSkeletonDirty(true);
}

void BoneNode::removeChildBone(BoneNode* bone)
{
    if (SkeletonNode* skeleton = _rootSkeleton)
    {
        if (dynamic_cast<SkeletonNode*>(bone) == nullptr)
        {
            // This local list retains the leaving bones, so they stay alive while the skeleton
            // drops them from its map.
            ax::Vector<BoneNode*> leaving = bone->getAllSubBones();
            leaving.pushBack(bone);
            for (BoneNode* each : leaving)
            {
                // A nested skeleton's bones keep their own root.
                if (each->_rootSkeleton != skeleton)
                    continue;
                each->_rootSkeleton = nullptr;
                skeleton->eraseBone(each);
            }
        }
        markSkeletonDirty(true);
    }
    // Erased last, since the steps above still use the bone.
    _childBones.eraseObject(bone);
}

void BoneNode::addSkin(ax::Node* skin, bool display, bool hideOthers)
{
    if (skin == nullptr)
    {
        AXLOGW("BoneNode::addSkin: null skin on bone \"{}\"\n", _name);
        return;
    }
    // Others are hidden before the new skin joins the list, and its own visibility is set after
    // addChild, so display alone decides whether it shows.
    if (hideOthers)
        for (ax::Node* other : _skins)
            other->setVisible(false);
    addChild(skin);
    skin->setVisible(display);
}

void BoneNode::addSkin(ax::Node* skin, bool display)
{
    addSkin(skin, display, false);
}

// A skin that is not in the list is not shown, yet with hideOthers every listed skin is still
// hidden.
void BoneNode::displaySkin(ax::Node* skin, bool hideOthers)
{
    for (ax::Node* each : _skins)
    {
        if (each == skin)
            each->setVisible(true);
        else if (hideOthers)
            each->setVisible(false);
    }
}

// Names need not be unique: each skin with a matching name is shown.
void BoneNode::displaySkin(std::string_view skinName, bool hideOthers)
{
    for (ax::Node* each : _skins)
    {
        if (each->getName() == skinName)
            each->setVisible(true);
        else if (hideOthers)
            each->setVisible(false);
    }
}

ax::Vector<ax::Node*> BoneNode::getVisibleSkins() const
{
    ax::Vector<ax::Node*> visible;
    for (ax::Node* skin : _skins)
        if (skin->isVisible())
            visible.pushBack(skin);
    return visible;
}

ax::Vector<BoneNode*> BoneNode::getAllSubBones() const
{
    ax::Vector<BoneNode*> result;
    // An explicit stack replaces recursion. With children A and B, and A1 below A, B is popped
    // first, then A, whose child is pushed and popped next: B, A, A1.
    std::vector<BoneNode*> stack(_childBones.begin(), _childBones.end());
    while (!stack.empty())
    {
        BoneNode* bone = stack.back();
        stack.pop_back();
        result.pushBack(bone);
        stack.insert(stack.end(), bone->_childBones.begin(), bone->_childBones.end());
    }
    return result;
}

ax::Vector<ax::Node*> BoneNode::getAllSubSkins() const
{
    ax::Vector<ax::Node*> result;
    for (BoneNode* bone : getAllSubBones())
        for (ax::Node* skin : bone->_skins)
            result.pushBack(skin);
    return result;
}

void BoneNode::setBlendFunc(const ax::BlendFunc& blendFunc)
{
    if (blendFunc == _blendFunc)
        return;
    _blendFunc = blendFunc;
    for (ax::Node* skin : _skins)
        if (auto* blend = dynamic_cast<ax::BlendProtocol*>(skin))
            blend->setBlendFunc(blendFunc);
}

// ---- Keeping the skeleton informed --------------------------------------------------

void BoneNode::setLocalZOrder(int localZOrder)
{
    // The base call comes first so the new z order is in place when the skeleton is told to sort
    // again.
    ax::Node::setLocalZOrder(localZOrder);
    markSkeletonDirty(false);
}

void BoneNode::setVisible(bool visible)
{
    if (visible == _visible)
        return;
    ax::Node::setVisible(visible);
    markSkeletonDirty(true);
}

void BoneNode::setName(std::string_view name)
{
    // Copied before the base call overwrites _name, because renameBone needs the old name as well
    // as the new one.
    const std::string oldName = _name;
    ax::Node::setName(name);
    if (_rootSkeleton)
    {
        _rootSkeleton->renameBone(this, oldName);
        markSkeletonDirty(true);
    }
}

void BoneNode::sortAllChildren()
{
    if (!_reorderChildDirty)
        return;
    // Both lists follow the same order as the node's children, so skins drawn from _skins by the
    // skeleton layer as they would from the child list.
    boneSortList(_childBones);
    boneSortList(_skins);
    ax::Node::sortAllChildren();
}

// ---- Colour and opacity -------------------------------------------------------------

void BoneNode::updateDisplayedColor(const ax::Color3B& parentColor)
{
    (void)parentColor;
    if (!_cascadeColorEnabled)
        return;
    for (ax::Node* skin : _skins)
        skin->updateDisplayedColor(_displayedColor);
}

void BoneNode::updateDisplayedOpacity(uint8_t parentOpacity)
{
    (void)parentOpacity;
    if (!_cascadeOpacityEnabled)
        return;
    for (ax::Node* skin : _skins)
        skin->updateDisplayedOpacity(_displayedOpacity);
}

// Resets the bone's own skins to white, the neutral tint; child bones are not touched.
void BoneNode::disableCascadeColor()
{
    for (ax::Node* skin : _skins)
        skin->updateDisplayedColor(ax::Color3B(255, 255, 255));
}

void BoneNode::disableCascadeOpacity()
{
    for (ax::Node* skin : _skins)
        skin->updateDisplayedOpacity(255);
}

// The rack takes the debug colour, not the node's own colour. Positions in the same vertices are
// left alone, as draw computes those.
void BoneNode::updateColor()
{
    for (int i = 0; i < _rackPointCount; ++i)
    {
        _rackVertices[i].r = _debugDrawColor.r;
        _rackVertices[i].g = _debugDrawColor.g;
        _rackVertices[i].b = _debugDrawColor.b;
        _rackVertices[i].a = _debugDrawColor.a;
    }
    markGeometryDirty();
}

// ---- Rack ---------------------------------------------------------------------------

void BoneNode::setDebugDrawLength(float length)
{
    _debugDrawLength = length;
    updateRackVertices();
}

void BoneNode::setDebugDrawWidth(float width)
{
    _debugDrawWidth = width;
    updateRackVertices();
}

void BoneNode::setDebugDrawColor(const ax::Color4F& color)
{
    _debugDrawColor = color;
    updateColor();
}

void BoneNode::setAnchorPoint(const ax::Vec2& anchorPoint)
{
    // The base class works out the anchor in points, which updateRackVertices reads, so it must
    // run first. The same holds for setContentSize.
    ax::Node::setAnchorPoint(anchorPoint);
    updateRackVertices();
}

void BoneNode::setContentSize(const ax::Size& contentSize)
{
    ax::Node::setContentSize(contentSize);
    updateRackVertices();
}

// Builds a kite along the x axis from the anchor. With the anchor at (0, 0), length 50 and width
// 20 the points are (5, -10), (0, 0), (5, 10) and (50, 0).
void BoneNode::updateRackVertices()
{
    const float ax = _anchorPointInPoints.x;
    const float ay = _anchorPointInPoints.y;
    const float length = _debugDrawLength;
    const float halfWidth = _debugDrawWidth / 2.0f;
    _rackPoints[0] = ax::Vec2(ax + 0.1f * length, ay - halfWidth);
    _rackPoints[1] = ax::Vec2(ax, ay);
    _rackPoints[2] = ax::Vec2(ax + 0.1f * length, ay + halfWidth);
    _rackPoints[3] = ax::Vec2(ax + length, ay);
    markGeometryDirty();
}

namespace
{

// The node-space point in model-view space, divided by w.
void boneTransformPoint(const ax::Mat4& modelView, const ax::Vec2& point, float z, RackVertex& vertex)
{
    ax::Vec4 p(point.x, point.y, z, 1.0f);
    modelView.transformVector(&p);
    vertex.x = p.x / p.w;
    vertex.y = p.y / p.w;
    vertex.z = p.z / p.w;
}

} // namespace

void BoneNode::draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags)
{
    (void)transform;
    (void)flags;
    if (renderer == nullptr || _programState == nullptr)
        return;
    // Set up again on each draw, so changes to global z order or blend function take effect.
    _rackCommand.init(_globalZOrder, _blendFunc);
    // The renderer receives a pointer to this member, so the command has to outlive the frame's
    // rendering; the buffer and uniform are filled in just below.
    renderer->addCommand(&_rackCommand);
    for (int i = 0; i < _rackPointCount; ++i)
        boneTransformPoint(_modelViewTransform, _rackPoints[i], _positionZ, _rackVertices[i]);
    _rackCommand.updateVertexBuffer(_rackVertices, sizeof(RackVertex) * _rackPointCount);
    // The vertices are in model-view space already: the projection alone puts them on
    // screen.
    const ax::Mat4& projection = _director->getMatrix(ax::MatrixStackType::MATRIX_STACK_PROJECTION);
    _programState->setUniform(_mvpLocation, projection.m, sizeof(projection.m));
}

void BoneNode::visitBoneChildren(ax::Renderer* renderer, uint32_t flags, bool drawRack)
{
    // Sorting puts the negative z orders in front, which lets the first loop stop at the first
    // child at or above zero.
    sortAllChildren();
    // With a root skeleton the skeleton draws the skins; child bones still keep their
    // transforms up to date here. The list is read again at every step: visits may change it.
    auto visitOne = [&](ax::Node* child)
    {
        if (_rootSkeleton && dynamic_cast<BoneNode*>(child) == nullptr)
            return;
        child->visit(renderer, _modelViewTransform, flags);
    };
    size_t i = 0;
    for (; i < _children.size(); ++i)
    {
        ax::Node* child = _children[i];
        if (child == nullptr || child->getLocalZOrder() >= 0)
            break;
        visitOne(child);
    }
    if (drawRack)
        draw(renderer, _modelViewTransform, flags);
    // Carries on at the index where the first loop stopped. With z orders -1, 0 and 2 one child is
    // visited, then the rack is drawn, then the other two.
    for (; i < _children.size(); ++i)
        if (ax::Node* child = _children[i])
            visitOne(child);
}

void BoneNode::visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags)
{
    // A hidden bone stops here, so the transforms of everything below it are not refreshed either.
    if (!_visible)
        return;
    // Must precede loadMatrix, as it brings _modelViewTransform up to date.
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    _director->pushMatrix(ax::MatrixStackType::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(ax::MatrixStackType::MATRIX_STACK_MODELVIEW, _modelViewTransform);
    // The camera test limits the rack only; children are visited regardless and decide for
    // themselves.
    const bool drawRack = isVisitableByVisitingCamera() && _debugDrawEnabled && _rootSkeleton == nullptr;
    visitBoneChildren(renderer, flags, drawRack);
    _director->popMatrix(ax::MatrixStackType::MATRIX_STACK_MODELVIEW);
}

// Adds four vertices to the batch of this bone's skeleton for the bone passed in, transformed on
// the CPU so racks with different matrices can share one buffer.
void BoneNode::appendBoneRack(BoneNode* bone)
{
    SkeletonNode* skeleton = _rootSkeleton;
    if (bone == nullptr || skeleton == nullptr || !bone->isVisitableByVisitingCamera())
        return;
    std::vector<RackVertex>& vertices = skeleton->_batchedVertices;
    const size_t count = static_cast<size_t>(skeleton->_batchedVertexCount);
    // Grows in steps so most calls do not reallocate: at count 92 of 100 there is room for 8 and
    // nothing happens, at count 96 the vector becomes 196 long.
    if (vertices.size() - count < 8)
        vertices.resize(count + 100);
    for (int i = 0; i < 4; ++i)
    {
        RackVertex& vertex = vertices[count + i];
        boneTransformPoint(bone->_modelViewTransform, bone->_rackPoints[i], bone->_positionZ, vertex);
        vertex.r = bone->_rackVertices[i].r;
        vertex.g = bone->_rackVertices[i].g;
        vertex.b = bone->_rackVertices[i].b;
        vertex.a = bone->_rackVertices[i].a;
    }
    skeleton->_batchedVertexCount += 4;
}

// Draws only the given bone's skins, not those of its sub-bones, using the model-view matrix from
// that bone's last visit. Only the bone's own visible flag is tested here.
void BoneNode::drawBoneSkins(ax::Renderer* renderer, BoneNode* bone)
{
    if (bone == nullptr || !bone->_visible)
        return;
    _director->pushMatrix(ax::MatrixStackType::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(ax::MatrixStackType::MATRIX_STACK_MODELVIEW, bone->_modelViewTransform);
    if (!bone->_skins.empty())
    {
        bone->sortAllChildren();
        // A skin's visit may change the list: it is read again at every step.
        for (size_t i = 0; i < bone->_skins.size(); ++i)
            bone->_skins.at(i)->visit(renderer, bone->_modelViewTransform, 1);
    }
    _director->popMatrix(ax::MatrixStackType::MATRIX_STACK_MODELVIEW);
}

// ---- Bounding box -------------------------------------------------------------------

ax::Rect BoneNode::getVisibleSkinsRect() const
{
    ax::Rect rect;
    bool started = false;
    // The rack counts only when debug drawing is on for both the bone and its skeleton, and even
    // then only beside a visible skin, since anySkin decides the result.
    if (_debugDrawEnabled && _rootSkeleton && _rootSkeleton->isDebugDrawEnabled())
    {
        rect = ax::Rect(0.0f, 0.0f, _debugDrawLength, _debugDrawWidth);
        started = true;
    }
    bool anySkin = false;
    for (ax::Node* skin : _skins)
    {
        if (!skin->isVisible())
            continue;
        const ax::Rect box = skin->getBoundingBox();
        if (isZeroRect(box))
            continue;
        // The first box is taken as it is. Uniting it with the default rect would pull in the
        // origin: (20, 30, 10, 10) would become (0, 0, 30, 40).
        rect = started ? boneUnion(rect, box) : box;
        started = true;
        anySkin = true;
    }
    return anySkin ? rect : ax::Rect();
}

// Skin boxes are in this bone's space; the transform moves their union into the parent's space.
ax::Rect BoneNode::getBoundingBox() const
{
    return ax::RectApplyAffineTransform(getVisibleSkinsRect(), getNodeToParentAffineTransform());
}

} // namespace axstudio::timeline
