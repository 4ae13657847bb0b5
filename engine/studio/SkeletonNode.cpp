/*
 * Keeps a bone tree's name map and drawing order, and draws the tree's skins and racks. Bones are
 * entered, removed and renamed through insertBone, eraseBone and renameBone, and both containers
 * hold references to them. Two dirty flags delay the ordering work: visit and buildBatchedRacks
 * first rebuild the list of visible bones, then sort it, then clear the flags. Skins are drawn
 * bone by bone in that order, and when debug drawing is on the racks follow in one batched
 * command.
 */
#include "engine/studio/SkeletonNode.h"

#include "engine/base/AffineTransform.h"
#include "engine/base/Director.h"
#include "engine/renderer/Renderer.h"

#include <algorithm>

namespace axstudio::timeline
{

SkeletonNode* SkeletonNode::create()
{
    auto* skeleton = new SkeletonNode();
    if (skeleton->init())
    {
        // The caller gets an autoreleased object and must retain it, or add it to a parent, to
        // keep it.
        skeleton->autorelease();
        return skeleton;
    }
    delete skeleton;
    return nullptr;
}

SkeletonNode::~SkeletonNode()
{
    // init copied this pointer from _programState. It is cleared first so that the command never
    // holds a state that goes away with the node.
    _batchCommand.getPipelineDescriptor().programState = nullptr;
    // Every bone of the tree, not only the map's: a bone whose name was taken outlives the
    // skeleton with no pointer back to it.
    for (BoneNode* bone : getAllSubBones())
        if (bone->getRootSkeletonNode() == this)
            setRootSkeleton(bone, nullptr);
    for (auto& [name, bone] : _subBonesMap)
    {
        setRootSkeleton(bone, nullptr);
        // Gives back the reference that insertBone took.
        bone->release();
    }
    _subBonesMap.clear();
    _orderedBones.clear();
}

bool SkeletonNode::init()
{
    // Set before updateRackVertices, which computes the points from the width and length.
    _debugDrawWidth = 20.0f;
    _debugDrawLength = 20.0f;
    _rackPointCount = 8;
    updateRackVertices();
    // No updateColor: the marker stays without colour until setDebugDrawColor.
    static const uint16_t indices[] = {0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6};
    // Twelve indices make four triangles: 0 to 3 form one diamond and 4 to 7 the other.
    initRackDrawing(8, indices, 12);
    _batchCommand.getPipelineDescriptor().programState = _programState;
    // A plain pointer to itself with no reference taken, so the skeleton does not keep itself
    // alive.
    _rootSkeleton = this;
    return true;
}

void SkeletonNode::updateRackVertices()
{
    const ax::Vec2 anchor = _anchorPointInPoints;
    const float l = _debugDrawLength;
    const float w = _debugDrawWidth;
    // Two crossed diamonds centred on the anchor. With length and width both 20, the first is 5
    // wide and 20 tall (x from -2.5 to 2.5, y from -10 to 10) and the second is 20 wide and 5
    // tall.
    const ax::Vec2 offsets[8] = {{0.0f, -w / 2.0f}, {l / 8.0f, 0.0f},  {-l / 8.0f, 0.0f}, {0.0f, w / 2.0f},
                                 {0.0f, -w / 8.0f}, {-l / 2.0f, 0.0f}, {l / 2.0f, 0.0f},  {0.0f, w / 8.0f}};
    for (int i = 0; i < 8; ++i)
        _rackPoints[i] = anchor + offsets[i];
    markGeometryDirty();
}

BoneNode* SkeletonNode::getBoneNode(std::string_view name) const
{
    auto it = _subBonesMap.find(name);
    return it == _subBonesMap.end() ? nullptr : it->second;
}

void SkeletonNode::insertBone(BoneNode* bone)
{
    // Only a bone that really got the entry is retained, which keeps retains matched with the
    // releases in eraseBone and the destructor. A bone whose name is taken stays unregistered.
    if (_subBonesMap.emplace(bone->getName(), bone).second)
        bone->retain();
}

void SkeletonNode::eraseBone(BoneNode* bone)
{
    // By the bone, not its name: a bone renamed onto a taken name still holds its old entry,
    // and a bone whose name another holds has none.
    auto it = std::find_if(_subBonesMap.begin(), _subBonesMap.end(),
                           [bone](const auto& entry) { return entry.second == bone; });
    if (it == _subBonesMap.end())
        return;
    // The entry goes before the release, because the release may destroy the bone. The freed name
    // is not passed on to another bone that carries it.
    _subBonesMap.erase(it);
    bone->release();
}

void SkeletonNode::renameBone(BoneNode* bone, const std::string& oldName)
{
    auto old = _subBonesMap.find(oldName);
    // The bone already has its new name here. Nothing moves if the old entry belongs to another
    // bone or the new name is taken, which includes renaming to the same name.
    if (old == _subBonesMap.end() || old->second != bone || _subBonesMap.count(bone->getName()) != 0)
        return;
    _subBonesMap.erase(old);
    // The reference moves with the entry, so there is no retain or release.
    _subBonesMap.emplace(bone->getName(), bone);
}

void SkeletonNode::addSkinGroup(const std::string& groupName, const SkinMap& boneSkinNameMap)
{
    _skinGroupMap.emplace(groupName, boneSkinNameMap);
}

void SkeletonNode::changeSkins(const SkinMap& boneSkinNameMap)
{
    // Names without a registered bone are skipped, so one map can serve skeletons that lack some
    // of the bones.
    for (const auto& [boneName, skinName] : boneSkinNameMap)
        if (BoneNode* bone = getBoneNode(boneName))
            bone->displaySkin(skinName, true);
}

void SkeletonNode::changeSkins(const std::string& skinGroupName)
{
    auto it = _skinGroupMap.find(skinGroupName);
    if (it != _skinGroupMap.end())
        changeSkins(it->second);
}

void SkeletonNode::rebuildOrderedBones()
{
    _orderedBones.clear();
    std::vector<BoneNode*> stack;
    // A hidden bone is never pushed, so its whole subtree is left out, visible children included.
    for (BoneNode* bone : _childBones)
        if (bone->isVisible())
            stack.push_back(bone);
    while (!stack.empty())
    {
        // Taking from the back makes the walk depth first with siblings in reverse: for children A
        // and B, B and its descendants come out before A.
        BoneNode* bone = stack.back();
        stack.pop_back();
        _orderedBones.pushBack(bone);
        for (BoneNode* child : bone->getChildBones())
            if (child->isVisible())
                stack.push_back(child);
    }
}

void SkeletonNode::sortOrderedBones()
{
    // Raw pointers are enough for sorting, since _orderedBones holds its references until the swap
    // and the new vector has taken its own by then.
    std::vector<BoneNode*> sorted(_orderedBones.begin(), _orderedBones.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const BoneNode* a, const BoneNode* b)
                     {
                         // Lower z comes first and earlier arrival breaks ties: (z 0, arrival 5),
                         // (z -1, arrival 9), (z 0, arrival 3) sort to arrivals 9, 3, 5. The
                         // stable sort leaves full ties in the order of the walk.
                         if (a->getLocalZOrder() != b->getLocalZOrder())
                             return a->getLocalZOrder() < b->getLocalZOrder();
                         return a->getOrderOfArrival() < b->getOrderOfArrival();
                     });
    ax::Vector<BoneNode*> resorted;
    resorted.reserve(sorted.size());
    for (BoneNode* bone : sorted)
        resorted.pushBack(bone);
    _orderedBones.swap(resorted);
}

void SkeletonNode::visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags)
{
    if (!_visible)
        return;
    const uint32_t flags = processParentFlags(parentTransform, parentFlags);
    // Skins that read the Director's model-view matrix need this one on the stack, so everything
    // drawn below must stay between the push and the pop.
    _director->pushMatrix(ax::MatrixStackType::MATRIX_STACK_MODELVIEW);
    _director->loadMatrix(ax::MatrixStackType::MATRIX_STACK_MODELVIEW, _modelViewTransform);
    sortAllChildren();
    // The skeleton's own skins are drawn like any child; its bones only update their
    // transforms.
    size_t i = 0;
    for (; i < _children.size(); ++i)
    {
        ax::Node* child = _children[i];
        if (child == nullptr || child->getLocalZOrder() >= 0)
            break;
        child->visit(renderer, _modelViewTransform, flags);
    }
    for (; i < _children.size(); ++i)
        if (ax::Node* child = _children[i])
            child->visit(renderer, _modelViewTransform, flags);
    // Rebuilding comes before sorting, as the sort only rearranges the list it finds.
    if (_subBonesDirty)
    {
        rebuildOrderedBones();
        _subBonesDirty = false;
    }
    if (_subBonesOrderDirty)
    {
        sortOrderedBones();
        _subBonesOrderDirty = false;
    }
    // A copy: a skin's visit may change the order.
    const ax::Vector<BoneNode*> ordered = _orderedBones;
    for (BoneNode* bone : ordered)
        drawBoneSkins(renderer, bone);
    if (_debugDrawEnabled)
    {
        // The skeleton's own marker is drawn first, then the bones' racks, both after the skins.
        // The batch is filled after it is queued, which relies on addCommand not executing it at
        // once.
        draw(renderer, _modelViewTransform, flags);
        _batchCommand.init(_globalZOrder, _blendFunc);
        renderer->addCommand(&_batchCommand);
        buildBatchedRacks();
    }
    _director->popMatrix(ax::MatrixStackType::MATRIX_STACK_MODELVIEW);
}

void SkeletonNode::buildBatchedRacks()
{
    // Checked again although visit has just done it: a skin's visit may have set the flags since.
    if (_subBonesDirty)
    {
        rebuildOrderedBones();
        _subBonesDirty = false;
    }
    if (_subBonesOrderDirty)
    {
        sortOrderedBones();
        _subBonesOrderDirty = false;
    }
    _batchedVertexCount = 0;
    for (BoneNode* bone : _orderedBones)
        appendBoneRack(bone);
    // Buffer sizes follow the count, not the length of the vector, so only the vertices counted in
    // this pass are uploaded.
    const size_t count = static_cast<size_t>(_batchedVertexCount);
    using ax::backend::BufferUsage;
    _batchCommand.createVertexBuffer(sizeof(RackVertex), count, BufferUsage::DYNAMIC);
    _batchCommand.updateVertexBuffer(_batchedVertices.data(), count * sizeof(RackVertex));
    std::vector<uint16_t> indices;
    indices.reserve(count / 4 * 6);
    // Each rack is four vertices and becomes two triangles. Eight vertices give 0,1,2, 0,2,3 and
    // then 4,5,6, 4,6,7.
    for (size_t k = 0; k + 3 < count; k += 4)
    {
        const auto v = static_cast<uint16_t>(k);
        indices.insert(indices.end(), {v, static_cast<uint16_t>(v + 1), static_cast<uint16_t>(v + 2), v,
                                       static_cast<uint16_t>(v + 2), static_cast<uint16_t>(v + 3)});
    }
    _batchCommand.createIndexBuffer(ax::backend::IndexFormat::U_SHORT, indices.size(), BufferUsage::DYNAMIC);
    _batchCommand.updateIndexBuffer(indices.data(), indices.size() * sizeof(uint16_t));
}

ax::Rect SkeletonNode::getBoundingBox() const
{
    ax::Rect rect = getVisibleSkinsRect();
    // A zero rectangle means there is nothing to show. Uniting with it would pull the origin into
    // the box, so the first real rectangle is taken as it is.
    bool started = !isZeroRect(rect);
    for (BoneNode* bone : getAllSubBones())
    {
        const ax::Rect own = bone->getVisibleSkinsRect();
        if (isZeroRect(own))
            continue;
        // Brings the bone's rectangle into skeleton space, where all of them are united. The step
        // into the parent's space happens once, at the end.
        const ax::Rect mapped = ax::RectApplyAffineTransform(
            own, bone->getNodeToParentAffineTransform(const_cast<SkeletonNode*>(this)));
        rect = started ? uniteRects(rect, mapped) : mapped;
        started = true;
    }
    if (!started)
        rect = ax::Rect();
    return ax::RectApplyAffineTransform(rect, getNodeToParentAffineTransform());
}

} // namespace axstudio::timeline
