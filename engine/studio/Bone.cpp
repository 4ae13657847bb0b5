/*
 * Computes a bone's place in its armature from its rest data, the tween's frame values and its own
 * node properties, then passes the result to its display and child bones. An update runs from
 * parent to child, and a dirty flag spreads down the same way so that unchanged bones skip the
 * matrix work. Child lists and parent links are separate relations, and both are checked for loops
 * before an edit. What the bone shows is left to its display manager, to which the display calls
 * forward.
 */
#include "engine/studio/Bone.h"

#include "engine/base/Log.h"
#include "engine/studio/Armature.h"
#include "engine/studio/DecorativeDisplay.h"
#include "engine/studio/DisplayFactory.h"
#include "engine/studio/DisplayManager.h"
#include "engine/studio/TransformHelp.h"
#include "engine/studio/Tween.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

namespace axstudio
{

namespace
{

// Node rotation skews are degrees; world skews are radians (single precision).
constexpr float kBoneDegToRad = 0.017453292f;
// Longer ancestor chains than this are taken for loops.
constexpr size_t kBoneMaxAncestors = 1u << 16;

} // namespace

Bone* Bone::create()
{
    return create("");
}

Bone* Bone::create(std::string_view name)
{
    auto* bone = new Bone();
    if (bone->init(name))
    {
        bone->autorelease();
        return bone;
    }
    delete bone;
    return nullptr;
}

Bone::Bone()
{
    makeOwned();
}

Bone::~Bone()
{
    // The owner link is a plain pointer, so children that outlive this bone must not keep it.
    for (Bone* child : _childBones)
        if (child->_childListOwner == this)
            child->_childListOwner = nullptr;
    // What the bone shows may be a bone showing nodes of its own: they go in the loop that frees
    // nodes, not in a recursion as deep as the chain. A child armature holds its bones as
    // children, which that loop frees already.
    std::vector<ax::Node*> held;
    if (_displayManager)
        for (DecorativeDisplay* display : _displayManager->getDecorativeDisplayList())
            if (ax::Node* node = display ? display->getDisplay() : nullptr)
            {
                // The extra reference keeps each node alive while the display manager is released;
                // releaseHeld then takes these references over.
                node->retain();
                held.push_back(node);
            }
    releaseOwned();
    releaseHeld(held.data(), held.size());
    if (_childArmature)
        _childArmature->release();
}

// Pointers are nulled after the release, so a second call does nothing.
void Bone::releaseOwned()
{
    if (_tweenData)
        _tweenData->release();
    if (_tween)
        _tween->release();
    if (_displayManager)
        _displayManager->release();
    if (_worldInfo)
        _worldInfo->release();
    if (_boneData)
        _boneData->release();
    _tweenData = nullptr;
    _tween = nullptr;
    _displayManager = nullptr;
    _worldInfo = nullptr;
    _boneData = nullptr;
}

bool Bone::init()
{
    return init("");
}

bool Bone::init(std::string_view name)
{
    if (!ax::Node::init())
        return false;
    setName(name);
    // The constructor has already built a set of these objects. Releasing it first lets init run
    // on a fresh or a used bone without leaking; pointers taken earlier to the tween or display
    // manager may dangle afterwards.
    releaseOwned();
    makeOwned();
    return true;
}

void Bone::makeOwned()
{
    _tweenData = new FrameData();
    _tween = new Tween();
    _tween->init(this);
    _displayManager = new DisplayManager();
    _displayManager->init(this);
    _worldInfo = new BaseData();
    _boneData = new BoneData();
}

void Bone::setBoneData(BoneData* boneData)
{
    if (!boneData)
    {
        AXLOGW("{}Bone::setBoneData: bone \"{}\" refuses null bone data\n", getName());
        return;
    }
    if (boneData != _boneData)
    {
        // The new data is retained before the old is released, in case the old data holds the last
        // other reference to it.
        boneData->retain();
        if (_boneData)
            _boneData->release();
        _boneData = boneData;
    }
    setName(_boneData->name);
    // The field only: the armature sorts its children before it draws them.
    _localZOrder = _boneData->zOrder;
    // Runs even when the same data is set again, so a repeated call rebuilds the displays from
    // data edited in place.
    _displayManager->buildDisplayList(_boneData);
}

// Takes the animation, data version and parent bone from the armature at the moment of the call.
// The version later decides whether update and updateZOrder combine the frame values with the rest
// data.
void Bone::setArmature(Armature* armature)
{
    _armature.reset(armature);
    if (_armature)
    {
        _tween->setAnimation(_armature->getAnimation());
        _dataVersion = _armature->getArmatureData() ? _armature->getArmatureData()->version : 0.0f;
        _armatureParentBone.reset(_armature->getParentBone());
    }
    else
    {
        _tween->setAnimation(nullptr);
        _armatureParentBone.reset();
    }
}

void Bone::setChildArmature(Armature* armature)
{
    if (armature == _childArmature)
        return;
    // Clearing the child armature also cuts its link back to this bone, and must do so before the
    // reference is dropped.
    if (!armature && _childArmature)
        _childArmature->setParentBone(nullptr);
    if (armature)
        armature->retain();
    if (_childArmature)
        _childArmature->release();
    _childArmature = armature;
}

ColliderDetector* Bone::getColliderDetector() const
{
    DecorativeDisplay* display = _displayManager->getCurrentDisplay();
    return display ? display->getColliderDetector() : nullptr;
}

void Bone::setBlendFunc(const ax::BlendFunc& blendFunc)
{
    if (blendFunc.src != _blendFunc.src || blendFunc.dst != _blendFunc.dst)
    {
        _blendFunc = blendFunc;
        _blendDirty = true;
    }
}

void Bone::setLocalZOrder(int localZOrder)
{
    if (localZOrder != _localZOrder)
        ax::Node::setLocalZOrder(localZOrder);
}

// From combinedDataVersion on, the frame's z order is an offset from the rest value: a frame value
// of 2 on a rest value of 5 gives 7. With older data the frame value stands alone.
void Bone::updateZOrder()
{
    int z = _tweenData->zOrder;
    if (_dataVersion >= combinedDataVersion)
        z += _boneData->zOrder;
    setLocalZOrder(z);
}

// Expects the parent to have been computed already in this pass, since its world info and matrix
// are read here. The armature's parent bone counts only for a bone without a parent of its own.
void Bone::update(float dt)
{
    if (_parentBone)
        _boneTransformDirty = _boneTransformDirty || _parentBone->isTransformDirty();
    if (_armatureParentBone && !_boneTransformDirty)
        _boneTransformDirty = _armatureParentBone->isTransformDirty();

    if (_boneTransformDirty)
    {
        // Starts again from the frame values each time, so the additions and products below do not
        // pile up from frame to frame.
        _worldInfo->copy(_tweenData);
        if (_dataVersion >= combinedDataVersion)
        {
            TransformHelp::nodeConcat(*_worldInfo, *_boneData);
            // Taking 1 off fits scales that were joined by adding: a frame scale of 1.0 and a rest
            // scale of 1.5 make 2.5, which comes back to 1.5.
            _worldInfo->scaleX -= 1.0f;
            _worldInfo->scaleY -= 1.0f;
        }
        _worldInfo->x += _position.x;
        _worldInfo->y += _position.y;
        _worldInfo->scaleX *= _scaleX;
        _worldInfo->scaleY *= _scaleY;
        // The node's rotation enters the two skews with opposite signs: 90 degrees adds about
        // 1.571 to skewX and takes the same from skewY.
        _worldInfo->skewX += _skewX + _rotationSkewX * kBoneDegToRad;
        _worldInfo->skewY += _skewY - _rotationSkewY * kBoneDegToRad;

        if (_parentBone)
            applyParentTransform(_parentBone.get());
        else if (_armatureParentBone)
            applyParentTransform(_armatureParentBone.get());

        TransformHelp::nodeToMatrix(*_worldInfo, _worldTransform);
        if (_armatureParentBone && _armature)
        {
            // The copy keeps the input of the multiplication apart from its output, which is the
            // same member.
            const ax::Mat4 world = _worldTransform;
            ax::Mat4::multiply(world, _armature->getNodeToParentTransform(), &_worldTransform);
        }
    }

    // Called on clean frames too, as the display also needs the elapsed time; the flag tells it
    // whether the bone or the whole armature moved.
    DisplayFactory::updateDisplay(
        this, dt, _boneTransformDirty || (_armature && _armature->getArmatureTransformDirty()));

    for (Bone* child : _childBones)
        child->update(dt);

    // Cleared only after the children have run, because they read this flag to learn that their
    // parent moved.
    _boneTransformDirty = false;
}

void Bone::applyParentTransform(const Bone* parent)
{
    // Both coordinates are saved first, since x is overwritten before y is computed from it. With
    // a parent at (10, 5) turned so that m[0] = 0, m[1] = 1, m[4] = -1 and m[5] = 0, a child at
    // (3, 0) lands at (10, 8).
    const float x = _worldInfo->x;
    const float y = _worldInfo->y;
    const float* m = parent->_worldTransform.m;
    const BaseData& info = *parent->_worldInfo;
    _worldInfo->x = x * m[0] + y * m[4] + info.x;
    _worldInfo->y = x * m[1] + y * m[5] + info.y;
    _worldInfo->scaleX *= info.scaleX;
    _worldInfo->scaleY *= info.scaleY;
    _worldInfo->skewX += info.skewX;
    _worldInfo->skewY += info.skewY;
}

ax::Mat4 Bone::getNodeToWorldTransform() const
{
    // Without an armature there is nothing to place the bone in, so the result is the bone's own
    // matrix.
    if (!_armature)
        return _worldTransform;
    ax::Mat4 result;
    ax::Mat4::multiply(_worldTransform, _armature->getNodeToWorldTransform(), &result);
    return result;
}

void Bone::updateDisplayedOpacity(uint8_t parentOpacity)
{
    ax::Node::updateDisplayedOpacity(parentOpacity);
}

void Bone::updateDisplayedColor(const ax::Color3B& parentColor)
{
    ax::Node::updateDisplayedColor(parentColor);
}

void Bone::updateColor()
{
    ax::Node* display = _displayManager->getDisplayRenderNode();
    if (!display)
        return;
    // Integer arithmetic with truncation, as the tween's colour channels are integers; in 64
    // bits, since files and tweens may carry any int.
    const auto channel = [](int displayed, int32_t tween)
    { return static_cast<uint8_t>(std::clamp<int64_t>(int64_t{displayed} * tween / 255, 0, 255)); };
    // A displayed 128 with a tween value of 128 gives 16384 / 255, cut to 64. A tween value of 300
    // on a displayed 255 gives 300, clamped to 255, and negative values end at 0.
    display->setColor(ax::Color3B(channel(_displayedColor.r, _tweenData->r),
                                  channel(_displayedColor.g, _tweenData->g),
                                  channel(_displayedColor.b, _tweenData->b)));
    display->setOpacity(channel(_displayedOpacity, _tweenData->a));
}

const char* Bone::boneTreeRefusal(const Bone* parent, const Bone* child, bool intoChildList)
{
    // Parent links are set apart from child lists, so both lead up; the parent-link walk is
    // bounded, since links made before may be long.
    const char* cycle =
        intoChildList ? "is the bone itself or one of its ancestors" : "is the bone itself or lies below it";
    // Counts the parent and its list ancestors, which is the level the child would get: 1 under a
    // root.
    size_t depth = 0;
    for (const Bone* ancestor = parent; ancestor; ancestor = ancestor->_childListOwner, ++depth)
        if (ancestor == child)
            return cycle;
    size_t steps = 0;
    // A walk that exceeds the step limit is reported as a cycle, so existing links that loop
    // cannot hang the check.
    for (const Bone* ancestor = parent; ancestor; ancestor = ancestor->_parentBone.get())
        if (ancestor == child || ++steps > kBoneMaxAncestors)
            return cycle;
    if (!intoChildList)
        return nullptr;
    if (child->_childListOwner && child->_childListOwner != parent)
        return "is a child bone of another bone";
    // The subtree's height, walked without recursion, cut once it is too deep anyway.
    std::vector<std::pair<const Bone*, size_t>> pending{{child, depth}};
    while (!pending.empty())
    {
        const auto [bone, level] = pending.back();
        pending.pop_back();
        // Levels start at 0 for a root, so 1023 is the deepest one accepted and a single chain can
        // hold 1024 bones.
        if (level >= kMaxBoneTreeDepth)
            return "would lie deeper than the tree's bound";
        for (const Bone* grandchild : bone->_childBones)
            pending.emplace_back(grandchild, level + 1);
    }
    return nullptr;
}

void Bone::addChildBone(Bone* child)
{
    if (!child)
    {
        AXLOGW("{}Bone::addChildBone: bone \"{}\" refuses a null child\n", getName());
        return;
    }
    if (const char* refusal = boneTreeRefusal(this, child, true))
    {
        AXLOGW("{}Bone::addChildBone: bone \"{}\" refuses the child \"{}\", which {}: bone trees hold no "
               "cycle, each bone in one child list, at most {} levels deep\n",
               getName(), child->getName(), refusal, kMaxBoneTreeDepth);
        return;
    }
    if (_childBones.empty())
        _childBones.reserve(4);
    // A child already in this list passes the check above, so the repeat is caught here and the
    // list holds each bone once.
    if (_childBones.contains(child))
        return;
    _childBones.pushBack(child);
    child->_childListOwner = this;
    child->_parentBone = this;
}

void Bone::setParentBone(Bone* parent)
{
    // Null skips the check, as cutting a link cannot close a loop. The child lists stay as they
    // are; only the upward link changes.
    if (parent)
    {
        if (const char* refusal = boneTreeRefusal(parent, this, false))
        {
            AXLOGW("{}Bone::setParentBone: bone \"{}\" refuses the parent \"{}\", which {}: bone trees "
                   "hold no cycle\n",
                   getName(), parent->getName(), refusal);
            return;
        }
    }
    _parentBone = parent;
}

void Bone::removeChildBone(Bone* bone, bool recursion)
{
    if (!bone || !_childBones.contains(bone))
        return;
    if (recursion)
    {
        // Works on a copy because each nested call erases from the original list. With recursion
        // the whole subtree falls apart into single bones; without it, the removed bone keeps its
        // children.
        const ax::Vector<Bone*> children = bone->_childBones;
        for (Bone* child : children)
            bone->removeChildBone(child, recursion);
    }
    bone->setParentBone(nullptr);
    bone->getDisplayManager()->setCurrentDisplay(nullptr);
    if (bone->_childListOwner == this)
        bone->_childListOwner = nullptr;
    // Erasing comes last, since the list may hold the final reference to the bone.
    _childBones.eraseObject(bone);
}

void Bone::removeFromParent(bool recursion)
{
    // Follows the parent link and not the list owner, so nothing happens when the linked parent
    // does not list this bone.
    if (_parentBone)
        _parentBone->removeChildBone(this, recursion);
}

void Bone::addDisplay(DisplayData* displayData, int index)
{
    _displayManager->addDisplay(displayData, index);
}

void Bone::addDisplay(ax::Node* display, int index)
{
    _displayManager->addDisplay(display, index);
}

void Bone::removeDisplay(int index)
{
    _displayManager->removeDisplay(index);
}

void Bone::changeDisplayWithIndex(int index, bool force)
{
    _displayManager->changeDisplayWithIndex(index, force);
}

void Bone::changeDisplayWithName(std::string_view name, bool force)
{
    _displayManager->changeDisplayWithName(name, force);
}

bool Bone::refusesDisplay(const ax::Node* display, std::string_view operation) const
{
    return refuseLoop(this, display, operation);
}

void Bone::holdDisplay(ax::Node* previous, ax::Node* next)
{
    // Showing the same node again leaves the existing link alone.
    if (previous == next)
        return;
    unlinkWalked(this, previous);
    linkWalked(this, next);
}

ax::Node* Bone::getDisplayRenderNode() const
{
    return _displayManager->getDisplayRenderNode();
}

DisplayKind Bone::getDisplayRenderNodeType() const
{
    return _displayManager->getDisplayRenderNodeType();
}

} // namespace axstudio
