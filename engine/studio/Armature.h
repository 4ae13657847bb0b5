#pragma once

#include "engine/2d/Node.h"
#include "engine/2d/TextureProtocol.h"
#include "engine/base/Map.h"
#include "engine/base/Vector.h"
#include "engine/base/WeakRef.h"

#include <string>
#include <string_view>
#include <vector>

namespace axstudio
{

class ArmatureAnimation;
class ArmatureData;
class BatchNode;
class Bone;

// A skeletal character: a tree of bones built from armature data of the data manager,
// updated and drawn by the armature itself.
//
// - Main thread only. create returns null, with a log line, for a name the data manager
//   has no armature or animation data for.
// - The armature holds its bones (dictionary, top bones, node children), owns its animation
//   and retains its armature data, so unloading the file while it shows keeps the data
//   until the armature goes.
// - Bones are built parents first. A bone whose parent names no bone, or whose parent chain
//   comes back to itself, becomes a top bone.
// - The parent bone and the batch node are held without references, by weak links.
class Armature : public ax::Node, public ax::BlendProtocol
{
public:
    static constexpr const char* kDefaultName = "new_armature";

    static Armature* create();
    static Armature* create(std::string_view name);
    static Armature* create(std::string_view name, Bone* parentBone);

    Armature() = default;
    ~Armature() override;

    bool init() override;
    virtual bool init(std::string_view name);
    virtual bool init(std::string_view name, Bone* parentBone);
    virtual void addBone(Bone* bone, std::string_view parentName);
    virtual Bone* getBone(std::string_view name) const;
    virtual void changeBoneParent(Bone* bone, std::string_view parentName);
    virtual void removeBone(Bone* bone, bool recursion);
    virtual void updateOffsetPoint();
    virtual const ax::Vec2& getOffsetPoints() const { return _offsetPoint; }
    // Holds one reference to the animation; null leaves the armature without one, and its
    // update then moves only the bones. An animation made for another armature (or one that
    // has gone) is refused with a log line.
    virtual void setAnimation(ArmatureAnimation* animation);
    virtual ArmatureAnimation* getAnimation() const { return _animation; }
    virtual bool getArmatureTransformDirty() const { return _armatureTransformDirty; }
    virtual void setArmatureData(ArmatureData* armatureData);
    virtual ArmatureData* getArmatureData() const { return _armatureData; }
    virtual void setParentBone(Bone* parentBone);
    virtual Bone* getParentBone() const { return _parentBone.get(); }
    virtual void setVersion(float version) { _version = version; }
    virtual float getVersion() const { return _version; }
    virtual void setBatchNode(BatchNode* batchNode);
    virtual BatchNode* getBatchNode() const { return _batchNode.get(); }

    const ax::Map<Bone*>& getBoneDic() const { return _boneDic; }
    const ax::Vector<Bone*>& getTopBones() const { return _topBoneList; }
    Bone* getBoneAtPoint(float x, float y) const;

    void setAnchorPoint(const ax::Vec2& point) override;
    const ax::Vec2& getAnchorPointInPoints() const override { return _realAnchorPointInPoints; }
    void onEnter() override;
    void onExit() override;
    void draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags) override;
    void visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags) override;
    using ax::Node::draw;
    using ax::Node::visit;
    ax::Rect getBoundingBox() const override;
    void update(float dt) override;
    const ax::Mat4& getNodeToParentTransform() const override;
    using ax::Node::getNodeToParentTransform;

    void setBlendFunc(const ax::BlendFunc& blendFunc) override { _blendFunc = blendFunc; }
    const ax::BlendFunc& getBlendFunc() const override { return _blendFunc; }

protected:
    // Creates the named bone after its parent; `creating` lists the bones whose creation is
    // under way, so that a parent cycle ends at the bone that closes it.
    Bone* createBone(std::string_view boneName, std::vector<std::string>& creating);

    ArmatureData* _armatureData = nullptr;
    ax::WeakRef<BatchNode> _batchNode;
    ax::WeakRef<Bone> _parentBone;
    float _version = 0.0f;
    mutable bool _armatureTransformDirty = true;
    ax::Map<Bone*> _boneDic;
    ax::Vector<Bone*> _topBoneList;
    ax::BlendFunc _blendFunc{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    ax::Vec2 _offsetPoint;
    ax::Vec2 _realAnchorPointInPoints;
    ArmatureAnimation* _animation = nullptr;
};

} // namespace axstudio
