/*
 * Builds a tree of bones from loaded armature data, then updates, draws and measures it. init
 * looks the data up by name and calls createBone, which makes parents first and passes each bone
 * to addBone. A bone is then known in up to three places: the name dictionary, the node children,
 * and either its parent bone or the top bone list; addBone and removeBone keep these in step.
 * update follows the bone tree from the top bones, while draw, hit tests and the bounding box walk
 * the flat list of node children.
 */
#include "engine/studio/Armature.h"

#include "engine/base/AffineTransform.h"
#include "engine/base/Log.h"
#include "engine/renderer/Renderer.h"
#include "engine/renderer/Texture2D.h"
#include "engine/studio/ArmatureAnimation.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/BatchNode.h"
#include "engine/studio/Bone.h"
#include "engine/studio/DecorativeDisplay.h"
#include "engine/studio/DisplayFactory.h"
#include "engine/studio/DisplayManager.h"
#include "engine/studio/Skin.h"
#include "engine/studio/WholeDrawVisit.h"

#include <algorithm>
#include <cmath>

namespace axstudio
{

namespace
{

// Rectangle fields and anchor changes below this size count as zero.
constexpr float kArmatureEpsilon = 1.1920929e-7f;
// Parent chains deeper than this are cut: bones are built and updated recursively.
constexpr size_t kArmatureMaxBoneDepth = 256;

// True for the pair that init gives the armature; draw takes it to mean that no special blending
// was chosen.
bool armatureIsDefaultBlend(const ax::BlendFunc& blend)
{
    return blend.src == ax::backend::BlendFactor::ONE &&
           blend.dst == ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA;
}

} // namespace

Armature* Armature::create()
{
    return create("");
}

Armature* Armature::create(std::string_view name)
{
    return create(name, nullptr);
}

Armature* Armature::create(std::string_view name, Bone* parentBone)
{
    auto* armature = new Armature();
    if (armature->init(name, parentBone))
    {
        armature->autorelease();
        return armature;
    }
    delete armature;
    return nullptr;
}

Armature::~Armature()
{
    // Bones and particle displays that scripts still hold must not point back at this armature.
    for (const auto& entry : _boneDic)
    {
        Bone* bone = entry.second;
        bone->setArmature(nullptr);
        // Only a display that still names this armature as its parent is cut loose; one that has
        // moved elsewhere keeps its parent.
        for (DecorativeDisplay* slot : bone->getDisplayManager()->getDecorativeDisplayList())
            if (ax::Node* display = slot->getDisplay(); display && display->getParent() == this)
                display->setParent(nullptr);
    }
    _boneDic.clear();
    _topBoneList.clear();
    // A failed init may leave either pointer null, and create deletes such an armature, so both
    // are checked.
    if (_animation)
        _animation->release();
    if (_armatureData)
        _armatureData->release();
}

bool Armature::init()
{
    return init("");
}

bool Armature::init(std::string_view name, Bone* parentBone)
{
    // Set before the bones are built, so the setArmature calls in addBone already run with the
    // parent bone in place. setParentBone comes later and therefore repeats those calls.
    _parentBone.reset(parentBone);
    return init(name);
}

bool Armature::init(std::string_view name)
{
    if (!ax::Node::init())
        return false;
    // Nested armatures made by the bones below count against the outermost armature's bound.
    const DisplayFactory::BuildScope buildScope(name);
    // init may run again on an armature in use, so children, bones, top list and animation are all
    // dropped before new ones are made.
    removeAllChildren();
    // Bones a script still holds leave the armature before its animation goes.
    for (const auto& entry : _boneDic)
        entry.second->setArmature(nullptr);
    if (_animation)
        _animation->release();
    _animation = new ArmatureAnimation();
    _animation->init(this);

    _boneDic.clear();
    _topBoneList.clear();
    _blendFunc = {ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA};
    // Set before the bones are made, because the log lines of createBone print getName().
    setName(name);

    ArmatureDataManager* manager = ArmatureDataManager::getInstance();
    if (!name.empty())
    {
        AnimationData* animationData = manager->getAnimationData(name);
        ArmatureData* armatureData = manager->getArmatureData(name);
        // Both kinds of data are needed. When both are absent the log line names the armature
        // data.
        if (!animationData || !armatureData)
        {
            AXLOGW("{}Armature::init: no {} data named \"{}\" is loaded\n",
                   armatureData ? "animation" : "armature", name);
            return false;
        }
        _animation->setAnimationData(animationData);
        setArmatureData(armatureData);

        // The starting pose comes from the first movement in movementOrder; data without movements
        // leaves the bones in the state createBone gives them.
        const MovementData* firstMovement = animationData->movementOrder.empty()
                                                ? nullptr
                                                : animationData->getMovement(animationData->movementOrder[0]);
        std::vector<std::string> creating;
        for (const auto& entry : armatureData->bones)
        {
            // The order of the entries doesn't matter. If "hand" comes before its parent "arm",
            // creating "hand" makes "arm" as well, and the later turn of "arm" gets the existing
            // bone back and gives it its own first frame.
            Bone* bone = createBone(entry.first, creating);
            if (!bone || !firstMovement)
                continue;
            const MovementBoneData* track = firstMovement->getMovementBoneData(bone->getName());
            const FrameData* first = track ? track->getFrameData(0) : nullptr;
            if (!first)
                continue;
            // Copies the first key frame straight into the bone's tween data, so the bone stands
            // in its pose before anything is played.
            bone->getTweenData()->copy(first);
            bone->changeDisplayWithIndex(first->displayIndex, false);
        }
        // A step of zero time places the bones, so that updateOffsetPoint measures the first pose
        // and not an unplaced skeleton.
        update(0.0f);
        updateOffsetPoint();
    }
    else
    {
        setName(kDefaultName);
        // An armature without a name gets empty data of its own, so _armatureData and the
        // animation data are set on this path too.
        ArmatureData* armatureData = ArmatureData::create();
        armatureData->name = kDefaultName;
        AnimationData* animationData = AnimationData::create();
        animationData->name = kDefaultName;
        manager->addArmatureData(kDefaultName, armatureData, "");
        manager->addAnimationData(kDefaultName, animationData, "");
        setArmatureData(armatureData);
        _animation->setAnimationData(animationData);
    }
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    return true;
}

// Needs _armatureData to be set. Returns the bone already made under this name, or null when the
// data has no such bone.
Bone* Armature::createBone(std::string_view boneName, std::vector<std::string>& creating)
{
    if (Bone* existing = getBone(boneName))
        return existing;
    BoneData* boneData = _armatureData->getBoneData(boneName);
    if (!boneData)
        return nullptr;
    const std::string& parentName = boneData->parentName;
    bool underParent = false;
    if (!parentName.empty())
    {
        // The bone isn't in creating yet, so a bone naming itself as parent needs its own test.
        // For a under b and b under a, starting at a: creating holds a when b is reached, b finds
        // its parent there and becomes a top bone, and a is then placed under b.
        const bool cycle = parentName == boneName ||
                           std::find(creating.begin(), creating.end(), parentName) != creating.end();
        if (cycle)
            AXLOGW("{}Armature::init: armature \"{}\": bone \"{}\" closes a cycle of parents; it becomes a "
                   "top bone\n",
                   getName(), boneName);
        else if (!_armatureData->getBoneData(parentName))
            AXLOGW("{}Armature::init: armature \"{}\": bone \"{}\" names the parent \"{}\", which is no bone "
                   "of it; "
                   "it becomes a top bone\n",
                   getName(), boneName, parentName);
        else if (creating.size() >= kArmatureMaxBoneDepth)
            AXLOGW(
                "{}Armature::init: armature \"{}\": bone \"{}\" lies deeper than {} bones; it becomes a top "
                "bone\n",
                getName(), boneName, kArmatureMaxBoneDepth);
        else
        {
            // Listed only while its ancestors are being made; the pop afterwards keeps this chain
            // out of the next bone's cycle test.
            creating.emplace_back(boneName);
            underParent = createBone(parentName, creating) != nullptr;
            creating.pop_back();
        }
    }
    Bone* bone = Bone::create(boneName);
    addBone(bone, underParent ? std::string_view(parentName) : std::string_view());
    bone->setBoneData(boneData);
    // The bone starts at display index -1 until a key frame, in init or during play, names
    // another.
    bone->getDisplayManager()->changeDisplayWithIndex(-1, false);
    return bone;
}

void Armature::addBone(Bone* bone, std::string_view parentName)
{
    if (!bone)
    {
        AXLOGW("{}Armature::addBone: armature \"{}\" refuses a null bone\n", getName());
        return;
    }
    // A name that finds no bone gives null just as an empty name does, and the bone joins the top
    // list.
    Bone* parent = parentName.empty() ? nullptr : _boneDic.at(parentName);
    if (parent)
        parent->addChildBone(bone);
    else
        _topBoneList.pushBack(bone);
    bone->setArmature(this);
    _boneDic.insert(bone->getName(), bone);
    // Each bone is a node child of the armature even when it hangs under another bone. The order
    // of these children is the drawing order.
    addChild(bone);
}

Bone* Armature::getBone(std::string_view name) const
{
    return _boneDic.at(name);
}

void Armature::removeBone(Bone* bone, bool recursion)
{
    if (!bone)
    {
        AXLOGW("{}Armature::removeBone: armature \"{}\" was given a null bone\n", getName());
        return;
    }
    // The lists below may hold the last references.
    bone->retain();
    bone->setArmature(nullptr);
    bone->removeFromParent(recursion);
    _topBoneList.eraseObject(bone);
    // The entry goes only if it is this very bone; another bone registered under the same name
    // stays.
    if (_boneDic.at(bone->getName()) == bone)
        _boneDic.erase(bone->getName());
    // The calls above may already have taken the bone off this node, so its parent is checked
    // first.
    if (bone->getParent() == this)
        removeChild(bone, true);
    bone->release();
}

void Armature::changeBoneParent(Bone* bone, std::string_view parentName)
{
    if (!bone)
    {
        AXLOGW("{}Armature::changeBoneParent: armature \"{}\" was given a null bone\n", getName());
        return;
    }
    if (Bone* oldParent = bone->getParentBone())
        oldParent->removeChildBone(bone, false);
    if (parentName.empty())
        return;
    if (Bone* parent = _boneDic.at(parentName))
    {
        parent->addChildBone(bone);
        // The bone leaves the top list only once it reports the new parent. If the link wasn't
        // made, it stays a top bone and update still reaches it.
        if (bone->getParentBone() == parent)
            _topBoneList.eraseObject(bone);
    }
    else if (!_topBoneList.contains(bone))
    {
        // A parent name that finds no bone puts this one at the top. The test for an existing
        // entry matters, since a bone listed twice would be updated twice per frame.
        _topBoneList.pushBack(bone);
    }
}

void Armature::setArmatureData(ArmatureData* armatureData)
{
    if (armatureData == _armatureData)
        return;
    if (armatureData)
        armatureData->retain();
    if (_armatureData)
        _armatureData->release();
    _armatureData = armatureData;
}

void Armature::setBatchNode(BatchNode* batchNode)
{
    _batchNode.reset(batchNode);
}

void Armature::setParentBone(Bone* parentBone)
{
    _parentBone.reset(parentBone);
    for (const auto& entry : _boneDic)
        entry.second->setArmature(this);
}

Bone* Armature::getBoneAtPoint(float x, float y) const
{
    // Walks backwards because draw walks forwards: the child drawn last lies on top and is asked
    // first.
    for (auto it = _children.rbegin(); it != _children.rend(); ++it)
    {
        auto* bone = dynamic_cast<Bone*>(*it);
        if (bone && bone->getDisplayManager()->containPoint(x, y))
            return bone;
    }
    return nullptr;
}

void Armature::setAnimation(ArmatureAnimation* animation)
{
    if (animation == _animation)
        return;
    // An animation plays the armature it was made for: another's would play that one's bones.
    if (animation && animation->getArmature() != this)
    {
        AXLOGW("{}Armature::setAnimation: armature \"{}\" refuses an animation made for {}; expected one "
               "made for this armature\n",
               getName(), animation->getArmature() ? "another armature" : "no armature");
        return;
    }
    if (animation)
        animation->retain();
    // If this was the last reference, the old animation's destructor unhooks the tweens still
    // attached to it.
    if (_animation)
        _animation->release();
    _animation = animation;
}

void Armature::update(float dt)
{
    // The animation goes first, so the tweens have moved on before the bones are updated from
    // them.
    if (_animation)
        _animation->update(dt);
    // Only top bones are updated here; the others are reached through their parents, so a bone in
    // neither place would stand still.
    for (Bone* bone : _topBoneList)
        bone->update(dt);
    // Cleared after the bones have run, so getArmatureTransformDirty still tells them during their
    // update that the armature moved.
    _armatureTransformDirty = false;
}

const ax::Mat4& Armature::getNodeToParentTransform() const
{
    // Tested before the base call, which rebuilds the matrix and clears _transformDirty. The flag
    // is mutable because this getter is const.
    if (_transformDirty)
        _armatureTransformDirty = true;
    return ax::Node::getNodeToParentTransform();
}

void Armature::onEnter()
{
    ax::Node::onEnter();
    // Updates are scheduled only while the armature is in a running scene; onExit takes them off
    // again.
    scheduleUpdate();
}

void Armature::onExit()
{
    ax::Node::onExit();
    unscheduleUpdate();
}

void Armature::draw(ax::Renderer* renderer, const ax::Mat4& transform, uint32_t flags)
{
    // Bones' displays are links, not children: a loop through one set past the checks ends here.
    LinkedWalkScope walk(this, LinkedWalk::Visit, "Armature::draw");
    if (!walk)
        return;
    for (ax::Node* child : _children)
    {
        // Children that aren't bones are drawn as ordinary nodes, in their place among the bones.
        auto* bone = dynamic_cast<Bone*>(child);
        if (!bone)
        {
            child->visit(renderer, transform, flags);
            continue;
        }
        ax::Node* node = bone->getDisplayRenderNode();
        if (!node)
            continue;
        switch (bone->getDisplayRenderNodeType())
        {
        case DisplayKind::Sprite:
            if (auto* skin = dynamic_cast<Skin*>(node))
            {
                // Brought up to date right before drawing, since the skin is drawn directly and
                // not visited.
                skin->updateTransform();
                // A bone's own blend wins if it differs from the default pair. Otherwise the
                // armature's blend applies, with one exception: the default pair expects colours
                // already multiplied by alpha, so a texture without premultiplied alpha gets
                // SRC_ALPHA and ONE_MINUS_SRC_ALPHA instead.
                const ax::BlendFunc& boneBlend = bone->getBlendFunc();
                if (!armatureIsDefaultBlend(boneBlend))
                    skin->setBlendFunc(boneBlend);
                else if (armatureIsDefaultBlend(_blendFunc) && skin->getTexture() &&
                         !skin->getTexture()->hasPremultipliedAlpha())
                    skin->setBlendFunc(
                        {ax::backend::BlendFactor::SRC_ALPHA, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA});
                else
                    skin->setBlendFunc(_blendFunc);
                skin->draw(renderer, transform, flags);
            }
            else
            {
                node->visit(renderer, transform, flags);
            }
            break;
        case DisplayKind::Armature:
            // Calls draw and not visit, so a nested armature doesn't go through visitAsOneDraw a
            // second time inside the outer one.
            node->draw(renderer, transform, flags);
            break;
        default:
            node->visit(renderer, transform, flags);
            break;
        }
    }
}

void Armature::visit(ax::Renderer* renderer, const ax::Mat4& parentTransform, uint32_t parentFlags)
{
    visitAsOneDraw(*this, renderer, parentTransform, parentFlags);
}

ax::Rect Armature::getBoundingBox() const
{
    // The first real box is taken as it is. Merging it with the zero rectangle would pull the
    // origin into every result.
    bool first = true;
    ax::Rect box(0.0f, 0.0f, 0.0f, 0.0f);
    for (const ax::Node* child : _children)
    {
        const auto* bone = dynamic_cast<const Bone*>(child);
        if (!bone)
            continue;
        const ax::Rect r = bone->getDisplayManager()->getBoundingBox();
        // Skips a bone only if position and size are all near zero; a box of no size that lies
        // elsewhere still counts.
        if (std::fabs(r.origin.x) < kArmatureEpsilon && std::fabs(r.origin.y) < kArmatureEpsilon &&
            std::fabs(r.size.width) < kArmatureEpsilon && std::fabs(r.size.height) < kArmatureEpsilon)
            continue;
        if (first)
        {
            box = r;
            first = false;
            continue;
        }
        // Boxes (10, 10, 20, 20) and (40, 0, 10, 10) reach from x 10 to 50 and from y 0 to 30,
        // which gives (10, 0, 40, 30).
        const float minX = std::min(r.getMinX(), box.getMinX());
        const float minY = std::min(r.getMinY(), box.getMinY());
        const float maxX = std::max(r.getMaxX(), box.getMaxX());
        const float maxY = std::max(r.getMaxY(), box.getMaxY());
        box = ax::Rect(minX, minY, maxX - minX, maxY - minY);
    }
    // The bones' boxes are in armature space; the result is in the space of the armature's parent.
    return ax::RectApplyTransform(box, getNodeToParentTransform());
}

void Armature::updateOffsetPoint()
{
    const ax::Rect r = getBoundingBox();
    setContentSize(r.size);
    // The offset leads from the box's lower left corner to the origin. A box at (-20, -10) of size
    // 80 by 40 gives the offset (20, 10) and the anchor (0.25, 0.25), which keeps the pivot on the
    // armature's own origin.
    _offsetPoint = ax::Vec2(-r.origin.x, -r.origin.y);
    // A box without width or height keeps the anchor it had, as the division would have no result.
    if (r.size.width != 0.0f && r.size.height != 0.0f)
        setAnchorPoint(ax::Vec2(_offsetPoint.x / r.size.width, _offsetPoint.y / r.size.height));
}

void Armature::setAnchorPoint(const ax::Vec2& point)
{
    if (std::fabs(point.x - _anchorPoint.x) <= kArmatureEpsilon &&
        std::fabs(point.y - _anchorPoint.y) <= kArmatureEpsilon)
        return;
    _anchorPoint = point;
    // Two anchors are kept. This one is measured from the armature's origin: with size 80 by 40
    // and offset (20, 10), the anchor (0.5, 0.5) gives (20, 10). The one below is measured from
    // the box corner, here (40, 20), and is what getAnchorPointInPoints returns.
    _anchorPointInPoints = ax::Vec2(_contentSize.width * point.x - _offsetPoint.x,
                                    _contentSize.height * point.y - _offsetPoint.y);
    _realAnchorPointInPoints = ax::Vec2(_contentSize.width * point.x, _contentSize.height * point.y);
    markGeometryDirty();
}

} // namespace axstudio
