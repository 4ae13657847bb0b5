#pragma once

#include "engine/studio/BoneNode.h"

#include <map>
#include <string>
#include <vector>

namespace axstudio::timeline
{

// The root of an editor skeleton: a bone that is its own root skeleton, so that every bone
// added below it registers in its bone map by name.
//
// - The skeleton draws the skins of its visible bones in one order (depth first over the
//   bone tree, then by local z order) and all their racks in one batched command.
// - The map and the drawing order retain their bones; the skeleton clears the root of its
//   bones when it goes.
// - Skin groups map bone names to skin names; changing to a group shows those skins.
class SkeletonNode : public BoneNode
{
public:
    using SkinMap = std::map<std::string, std::string>;

    static SkeletonNode* create();

    ~SkeletonNode() override;

    // The bone registered under the exact name, or null.
    BoneNode* getBoneNode(std::string_view name) const;
    const std::map<std::string, BoneNode*, std::less<>>& getAllSubBonesMap() const { return _subBonesMap; }
    // A group name that exists keeps its first map.
    void addSkinGroup(const std::string& groupName, const SkinMap& boneSkinNameMap);
    void changeSkins(const SkinMap& boneSkinNameMap);
    void changeSkins(const std::string& skinGroupName);

    using BoneNode::visit;
    void visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags) override;
    ax::Rect getBoundingBox() const override;
    bool init() override;

    const ax::CustomCommand& getBatchCommand() const { return _batchCommand; }
    const std::vector<RackVertex>& getBatchedVertices() const { return _batchedVertices; }
    int32_t getBatchedVertexCount() const { return _batchedVertexCount; }
    const ax::Vector<BoneNode*>& getOrderedBones() const { return _orderedBones; }

protected:
    friend class BoneNode;

    void updateRackVertices() override;
    void rebuildOrderedBones();
    void sortOrderedBones();
    void buildBatchedRacks();
    // The bone map: the first bone of a name keeps it.
    void insertBone(BoneNode* bone);
    // Drops the bone's own entry, if it has one.
    void eraseBone(BoneNode* bone);
    // Moves the bone's entry to its new name when it had the old one and the new is free.
    void renameBone(BoneNode* bone, const std::string& oldName);

    std::map<std::string, BoneNode*, std::less<>> _subBonesMap;
    std::map<std::string, SkinMap> _skinGroupMap;
    ax::Vector<BoneNode*> _orderedBones;
    bool _subBonesDirty = true;
    bool _subBonesOrderDirty = true;
    std::vector<RackVertex> _batchedVertices;
    int32_t _batchedVertexCount = 0;
    ax::CustomCommand _batchCommand;
};

} // namespace axstudio::timeline
