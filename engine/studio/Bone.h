#pragma once

#include "engine/2d/Node.h"
#include "engine/base/Mat4.h"
#include "engine/base/Vector.h"
#include "engine/base/WeakRef.h"
#include "engine/renderer/TrianglesCommand.h"
#include "engine/studio/ArmatureData.h"

#include <string_view>

namespace axstudio
{

class Armature;
class ColliderDetector;
class DisplayManager;
class Tween;

// One bone of an armature: rest data, the tween's current frame values, a display manager
// and the bone-to-armature transform. A bone never draws itself; its armature draws the
// bone's display.
//
// - Main thread only. The armature holds its bones (dictionary, top bones, node children);
//   a bone holds its child bones (one reference each) in a list apart from the node tree.
// - A bone holds one reference to its bone data and to its child armature, and owns its
//   tween, tween data, display manager and world info.
// - Every edit of the bone tree refuses what would close it, with a log line, so it stays a
//   tree whatever scripts ask: addChildBone refuses null, the bone itself, its ancestors (by
//   child lists or parent links), a bone already in another bone's child list, and a subtree
//   that would lie deeper than kMaxBoneTreeDepth; setParentBone refuses the bone itself and
//   a bone whose parent links lead back to it or that lies in the bone's own subtree.
class Bone : public ax::Node
{
public:
    // Child lists are walked recursively every frame.
    static constexpr size_t kMaxBoneTreeDepth = 1024;

    static Bone* create();
    static Bone* create(std::string_view name);

    // Builds the bone's tween, display manager and data, so that a bone that was never
    // initialised still forwards to them.
    Bone();
    ~Bone() override;

    bool init() override;
    virtual bool init(std::string_view name);

    virtual void setTransformDirty(bool dirty) { _boneTransformDirty = dirty; }
    virtual bool isTransformDirty() const { return _boneTransformDirty; }
    virtual ax::Mat4 getNodeToArmatureTransform() const { return _worldTransform; }
    virtual ColliderDetector* getColliderDetector() const;
    virtual void setBoneData(BoneData* boneData);
    virtual BoneData* getBoneData() const { return _boneData; }
    virtual void setArmature(Armature* armature);
    virtual Armature* getArmature() const { return _armature.get(); }
    virtual void setChildArmature(Armature* armature);
    virtual Armature* getChildArmature() const { return _childArmature; }
    virtual DisplayManager* getDisplayManager() const { return _displayManager; }
    virtual void setIgnoreMovementBoneData(bool ignore) { _ignoreMovementBoneData = ignore; }
    virtual bool isIgnoreMovementBoneData() const { return _ignoreMovementBoneData; }
    virtual void setBlendFunc(const ax::BlendFunc& blendFunc);
    virtual const ax::BlendFunc& getBlendFunc() const { return _blendFunc; }
    virtual void setBlendDirty(bool dirty) { _blendDirty = dirty; }
    virtual bool isBlendDirty() const { return _blendDirty; }
    virtual FrameData* getTweenData() const { return _tweenData; }
    virtual BaseData* getWorldInfo() const { return _worldInfo; }

    void setLocalZOrder(int localZOrder) override;
    void update(float dt) override;
    ax::Mat4 getNodeToWorldTransform() const override;
    void updateDisplayedOpacity(uint8_t parentOpacity) override;
    void updateDisplayedColor(const ax::Color3B& parentColor) override;
    void updateColor() override;

    void addChildBone(Bone* child);
    void removeChildBone(Bone* bone, bool recursion);
    using ax::Node::removeFromParent;
    void removeFromParent(bool recursion);
    const ax::Vector<Bone*>& getChildBones() const { return _childBones; }
    void setParentBone(Bone* parent);
    Bone* getParentBone() const { return _parentBone.get(); }
    Tween* getTween() const { return _tween; }
    void updateZOrder();

    // Forwarded to the display manager.
    void addDisplay(DisplayData* displayData, int index);
    void addDisplay(ax::Node* display, int index);
    void removeDisplay(int index);
    void changeDisplayWithIndex(int index, bool force);
    void changeDisplayWithName(std::string_view name, bool force);
    ax::Node* getDisplayRenderNode() const;
    DisplayKind getDisplayRenderNodeType() const;

    // The armature's draw walks from this bone into the shown display, a link the loop checks
    // follow. refusesDisplay says, with one line, whether showing `display` would close a loop;
    // holdDisplay moves the link from the display shown before to the one shown now.
    bool refusesDisplay(const ax::Node* display, std::string_view operation) const;
    void holdDisplay(ax::Node* previous, ax::Node* next);

protected:
    // Folds the parent's world values into this bone's world info.
    void applyParentTransform(const Bone* parent);
    void makeOwned();
    void releaseOwned();
    // Why linking child under parent (into the parent's child list, or by the parent link
    // alone) would break the tree; null when it would not.
    static const char* boneTreeRefusal(const Bone* parent, const Bone* child, bool intoChildList);

    BoneData* _boneData = nullptr;
    // Weak links, as the bone may outlive any of them in a script's hands.
    ax::WeakRef<Armature> _armature;
    Armature* _childArmature = nullptr;
    DisplayManager* _displayManager = nullptr;
    bool _ignoreMovementBoneData = false;
    ax::BlendFunc _blendFunc{ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    bool _blendDirty = false;
    Tween* _tween = nullptr;
    FrameData* _tweenData = nullptr;
    ax::WeakRef<Bone> _parentBone;
    bool _boneTransformDirty = true;
    ax::Mat4 _worldTransform;
    BaseData* _worldInfo = nullptr;
    ax::WeakRef<Bone> _armatureParentBone;
    float _dataVersion = 0.0f;
    ax::Vector<Bone*> _childBones;
    // The bone whose child list holds this one; scripts may set the parent link apart from it.
    Bone* _childListOwner = nullptr;
};

} // namespace axstudio
