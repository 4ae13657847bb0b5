/*
 * Pins down how bones and skeletons behave as a tree changes: how children are sorted into skins
 * and child bones, what visibility, blend and colour changes reach, how boxes are computed, and
 * how a skeleton's map of bones by name follows adds, renames and removals. Small helpers build
 * named nodes and flatten lists into strings, so that one comparison covers both content and
 * order. Several tests run a sequence on a single tree in which each step starts from the state
 * the last one left, so their steps cannot be reordered. Nodes are autoreleased and stay valid for
 * the length of a test unless it clears the pool itself.
 */
#include "engine/studio/BoneNode.h"
#include "engine/2d/Sprite.h"
#include "engine/studio/SkeletonNode.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using axstudio::timeline::BoneNode;
using axstudio::timeline::SkeletonNode;
using BF = ax::backend::BlendFactor;

// A skin that counts the blend functions it is given.
class BlendCountingSkin : public ax::Node, public ax::BlendProtocol
{
public:
    static BlendCountingSkin* create()
    {
        // The first reference belongs to the autorelease pool, so the caller has nothing to
        // release and a parent keeps the skin alive by its own reference.
        auto* skin = new BlendCountingSkin();
        skin->autorelease();
        return skin;
    }
    void setBlendFunc(const ax::BlendFunc& blendFunc) override
    {
        // Counts calls even when the value is unchanged, which is how a needless second hand-down
        // shows up.
        ++calls;
        _blend = blendFunc;
    }
    const ax::BlendFunc& getBlendFunc() const override { return _blend; }
    int calls = 0;

private:
    // Equal to the pair a new bone starts with, so adding this skin to a fresh bone gives no
    // reason for a call.
    ax::BlendFunc _blend{BF::SRC_ALPHA, BF::ONE_MINUS_SRC_ALPHA};
};

ax::Node* namedSkin(const char* name)
{
    ax::Node* skin = ax::Node::create();
    skin->setName(name);
    return skin;
}

BoneNode* namedBone(const char* name)
{
    BoneNode* bone = BoneNode::create();
    bone->setName(name);
    return bone;
}

// Joins the names in list order with commas and no trailing one, so a wrong order fails as clearly
// as a missing bone.
std::string namesOf(const ax::Vector<BoneNode*>& bones)
{
    std::string names;
    for (BoneNode* bone : bones)
        names += (names.empty() ? "" : ",") + bone->getName();
    return names;
}

// Gives one digit per skin in the order they were added: "101" means the first and third are
// shown. It reads each skin's own flag, whatever the bone's visibility is.
std::string visibleOf(const BoneNode* bone)
{
    std::string flags;
    for (ax::Node* skin : bone->getSkins())
        flags += skin->isVisible() ? '1' : '0';
    return flags;
}

class BoneNodeTest : public vorn::test::StudioTest
{
};

TEST_F(BoneNodeTest, ChildrenLandInTheirListsAndSkinsSwitch)
{
    BoneNode* bone = BoneNode::create();
    ax::Sprite* sprite = ax::Sprite::create();
    BoneNode* child = BoneNode::create();
    bone->addChild(sprite);
    bone->addChild(child, 3, "child");
    ASSERT_EQ(bone->getSkins().size(), 1u);
    EXPECT_EQ(bone->getSkins().at(0), sprite);
    ASSERT_EQ(bone->getChildBones().size(), 1u);
    EXPECT_EQ(bone->getChildBones().at(0), child);

    // Removing a node that is not a child changes nothing.
    ax::Node* stranger = ax::Node::create();
    bone->removeChild(stranger);
    bone->removeChild(nullptr);
    EXPECT_EQ(bone->getSkins().size(), 1u);
    bone->removeChild(child);
    EXPECT_TRUE(bone->getChildBones().empty());
    // The removed child can still be read because the pool has not been cleared and holds a
    // reference to it.
    EXPECT_EQ(child->getParent(), nullptr);

    // The steps share one bone and build on each other. Skins a, b and c take positions 0, 1 and
    // 2, so showing "a" without hiding the others turns "001" into "101", and showing "b" alone
    // then gives "010".
    struct Step
    {
        const char* what;
        std::function<void(BoneNode*)> act;
        const char* visible;
    } steps[] = {
        {"two shown skins",
         [](BoneNode* b)
         {
             b->addSkin(namedSkin("a"), true);
             b->addSkin(namedSkin("b"), true);
         },
         "11"},
        {"addSkin hiding the others", [](BoneNode* b) { b->addSkin(namedSkin("c"), true, true); }, "001"},
        {"displaySkin by name, others kept", [](BoneNode* b) { b->displaySkin("a", false); }, "101"},
        {"displaySkin by name, others hidden", [](BoneNode* b) { b->displaySkin("b", true); }, "010"},
        {"an unknown name hides every skin", [](BoneNode* b) { b->displaySkin("none", true); }, "000"},
        {"displaySkin by node", [](BoneNode* b) { b->displaySkin(b->getSkins().at(2), true); }, "001"},
    };
    BoneNode* switching = BoneNode::create();
    for (const Step& step : steps)
    {
        step.act(switching);
        EXPECT_EQ(visibleOf(switching), step.visible) << step.what;
    }
    EXPECT_EQ(switching->getVisibleSkins().size(), 1u);

    vorn::test::LogCapture log;
    // The call also asks to hide the others. The null has to be refused before that happens, so c
    // stays visible.
    switching->addSkin(nullptr, true, true);
    EXPECT_TRUE(log.contains("BoneNode::addSkin: null skin")) << log.text();
    EXPECT_EQ(visibleOf(switching), "001");
}

TEST_F(BoneNodeTest, BlendFunctionReachesSkinsOnce)
{
    BoneNode* bone = BoneNode::create();
    ax::Sprite* sprite = ax::Sprite::create();
    sprite->setBlendFunc(ax::BlendFunc{BF::ONE, BF::ONE_MINUS_SRC_ALPHA});
    bone->addChild(sprite);
    // The sprite's own source factor, ONE, is replaced on joining: a skin takes the bone's pair,
    // here the default one.
    EXPECT_EQ(sprite->getBlendFunc(), (ax::BlendFunc{BF::SRC_ALPHA, BF::ONE_MINUS_SRC_ALPHA}));

    BlendCountingSkin* counting = BlendCountingSkin::create();
    bone->addChild(counting);
    EXPECT_EQ(counting->calls, 0) << "an equal blend function is not handed again";
    const ax::BlendFunc additive{BF::SRC_ALPHA, BF::ONE};
    bone->setBlendFunc(additive);
    // The bone already has this pair, so the repeat must not reach the skins and the count stays
    // at 1.
    bone->setBlendFunc(additive);
    EXPECT_EQ(counting->calls, 1);
    EXPECT_EQ(sprite->getBlendFunc(), additive);
}

TEST_F(BoneNodeTest, CascadedColourReachesSkinsOnly)
{
    BoneNode* bone = BoneNode::create();
    BoneNode* child = BoneNode::create();
    ax::Sprite* skin = ax::Sprite::create();
    bone->addChild(child);
    bone->addChild(skin);
    bone->setCascadeColorEnabled(true);
    bone->setColor(ax::Color3B(200, 100, 50));
    EXPECT_EQ(skin->getDisplayedColor(), ax::Color3B(200, 100, 50));
    // The child bone is as much a child as the skin, yet it keeps white: the cascade passes over
    // child bones.
    EXPECT_EQ(child->getDisplayedColor(), ax::Color3B(255, 255, 255));
    bone->setCascadeColorEnabled(false);
    // Switching the cascade off takes the bone's colour back from the skin instead of leaving the
    // last one in place.
    EXPECT_EQ(skin->getDisplayedColor(), ax::Color3B(255, 255, 255));
    bone->setCascadeOpacityEnabled(true);
    bone->setOpacity(100);
    EXPECT_EQ(skin->getDisplayedOpacity(), 100);
    EXPECT_EQ(child->getDisplayedOpacity(), 255);
}

TEST_F(BoneNodeTest, SubBonesComeDepthFirstWithSiblingsReversed)
{
    BoneNode* root = BoneNode::create();
    BoneNode* a = namedBone("A");
    BoneNode* b = namedBone("B");
    root->addChild(a);
    root->addChild(b);
    a->addChild(namedBone("A1"));
    a->addChild(namedBone("A2"));
    b->addChild(namedBone("B1"));
    a->getChildBones().at(0)->addSkin(namedSkin("a1skin"), true);
    b->addSkin(namedSkin("bskin"), true);
    // B was added after A, so B and its subtree come first. The same reversal puts A2 before A1,
    // while each parent still precedes its own children.
    EXPECT_EQ(namesOf(root->getAllSubBones()), "B,B1,A,A2,A1");
    std::string skins;
    for (ax::Node* skin : root->getAllSubSkins())
        skins += skin->getName() + " ";
    // Skins follow the order of their bones, B before A1. The last space is there because the loop
    // adds one after each name.
    EXPECT_EQ(skins, "bskin a1skin ");
}

TEST_F(BoneNodeTest, RackGeometryAndVisibleSkinsRect)
{
    BoneNode* bone = BoneNode::create(80);
    EXPECT_FLOAT_EQ(bone->getDebugDrawLength(), 80.0f);
    bone->setContentSize(ax::Size(10.0f, 20.0f));
    bone->setAnchorPoint(ax::Vec2(0.5f, 0.5f));
    const ax::Vec2* points = bone->getRackPoints();
    // The rack starts at the anchor in points: half of 10 by 20 is (5, 10). Its tip lies the
    // length further along x, 5 + 80 = 85. The two side points sit at x 13, a tenth of the length
    // past the anchor, and 10 above and below it.
    EXPECT_EQ(points[1], ax::Vec2(5.0f, 10.0f));
    EXPECT_EQ(points[3], ax::Vec2(85.0f, 10.0f));
    EXPECT_EQ(points[0], ax::Vec2(13.0f, 0.0f));
    EXPECT_EQ(points[2], ax::Vec2(13.0f, 20.0f));
    EXPECT_FLOAT_EQ(bone->getRackVertices()[3].a, 1.0f) << "bone racks start white";

    // No visible non-empty skin: the zero rect, rack or not.
    SkeletonNode* skeleton = SkeletonNode::create();
    skeleton->setDebugDrawEnabled(true);
    skeleton->addChild(bone);
    bone->setDebugDrawEnabled(true);
    EXPECT_EQ(bone->getVisibleSkinsRect(), ax::Rect());
    // Two skins that must not count: one has a size but is hidden, the other is shown but has no
    // size.
    ax::Node* hidden = ax::Node::create();
    hidden->setContentSize(ax::Size(4.0f, 4.0f));
    bone->addSkin(hidden, false);
    bone->addSkin(ax::Node::create(), true);
    EXPECT_EQ(bone->getVisibleSkinsRect(), ax::Rect());
    ax::Node* shown = ax::Node::create();
    shown->setContentSize(ax::Size(100.0f, 4.0f));
    shown->setPosition(ax::Vec2(-10.0f, 30.0f));
    // The skin spans x -10 to 90 and y 30 to 34, and the rack's box starts at the origin. Their
    // union runs from (-10, 0) to (90, 34), hence 100 by 34.
    bone->addSkin(shown, true);
    // With both racks on, the union starts from the rack's box (length by width).
    EXPECT_EQ(bone->getVisibleSkinsRect(), ax::Rect(-10.0f, 0.0f, 100.0f, 34.0f));
    bone->setPosition(ax::Vec2(1.0f, 2.0f));
    // In the parent's space the rect moves by the position less the anchor in points: (1 - 5, 2 -
    // 10) is (-4, -8), which takes (-10, 0) to (-14, -8).
    EXPECT_EQ(bone->getBoundingBox(), ax::Rect(-14.0f, -8.0f, 100.0f, 34.0f));
    // The skeleton's box covers every bone, hidden or not.
    bone->setVisible(false);
    EXPECT_EQ(skeleton->getBoundingBox(), ax::Rect(-14.0f, -8.0f, 100.0f, 34.0f));
    // Without bones there is nothing to unite, and the result is the zero rect.
    EXPECT_EQ(SkeletonNode::create()->getBoundingBox(), ax::Rect());
}

TEST_F(BoneNodeTest, TheBoneMapByName)
{
    SkeletonNode* skeleton = SkeletonNode::create();
    BoneNode* first = namedBone("x");
    BoneNode* second = namedBone("x");
    BoneNode* other = namedBone("y");
    skeleton->addChild(first);
    first->addChild(second);
    skeleton->addChild(other);
    other->addChild(namedBone("y1"));
    EXPECT_EQ(skeleton->getBoneNode("x"), first) << "the first bone of a name wins";
    // The entries are x, y and y1. The second bone called x is in the tree but has no entry.
    EXPECT_EQ(skeleton->getAllSubBonesMap().size(), 3u);
    EXPECT_EQ(skeleton->getBoneNode("y1")->getRootSkeletonNode(), skeleton);

    // The rows run in order on the same tree, and x, y and z give the name of the bone found under
    // each key after the row, or an empty string when there is none.
    struct Row
    {
        const char* what;
        std::function<void()> act;
        const char* x;
        const char* y;
        const char* z;
    } rows[] = {
        {"a rename onto a taken name changes nothing", [&] { other->setName("x"); }, "x", "x", ""},
        {"renaming back finds the entry where it was", [&] { other->setName("y"); }, "x", "y", ""},
        {"a rename onto a free name moves the entry", [&] { other->setName("z"); }, "x", "", "z"},
        {"renaming a bone whose name another bone holds leaves that entry", [&] { second->setName("w"); },
         "x", "", "z"},
        {"removing a bone of a taken name keeps the holder's entry",
         [&]
         {
             second->setName("x");
             first->removeChild(second);
         },
         "x", "", "z"},
    };
    // Returns the bone's current name, not the key, which exposes an entry kept under an older
    // name: after the first row, key "y" still finds the bone now called "x".
    auto nameOf = [&](const char* key)
    {
        BoneNode* bone = skeleton->getBoneNode(key);
        return bone ? bone->getName() : std::string();
    };
    for (const Row& row : rows)
    {
        row.act();
        EXPECT_EQ(nameOf("x"), row.x) << row.what;
        EXPECT_EQ(nameOf("y"), row.y) << row.what;
        EXPECT_EQ(nameOf("z"), row.z) << row.what;
    }
    // Compares the pointer because two bones have shared this name, and the name alone cannot tell
    // which one holds the entry.
    EXPECT_EQ(skeleton->getBoneNode("x"), first);
    EXPECT_EQ(second->getRootSkeletonNode(), nullptr);

    // Removing a bone takes its subtree out of the map, wherever its entry is.
    other->setName("x");
    // The bone is called x here, but its entry is still under z. Removal by current name would
    // miss it and could drop the first bone's entry instead.
    skeleton->removeChild(other);
    EXPECT_EQ(skeleton->getAllSubBonesMap().size(), 1u);
    EXPECT_EQ(skeleton->getBoneNode("z"), nullptr);
    EXPECT_EQ(skeleton->getBoneNode("y1"), nullptr);
    EXPECT_EQ(other->getRootSkeletonNode(), nullptr);

    // A nested skeleton keeps its bones.
    SkeletonNode* nested = SkeletonNode::create();
    nested->addChild(namedBone("inner"));
    skeleton->addChild(nested);
    // The outer map stops at a nested skeleton, so a bone inside is found through the nested one
    // only.
    EXPECT_EQ(skeleton->getBoneNode("inner"), nullptr);
    EXPECT_NE(nested->getBoneNode("inner"), nullptr);
    skeleton->removeChild(nested);
    EXPECT_EQ(nested->getBoneNode("inner")->getRootSkeletonNode(), nested);

    // Nor does removing the bone it hangs under take them: their root stays the nested one.
    BoneNode* holder = namedBone("holder");
    skeleton->addChild(holder);
    holder->addChild(nested);
    skeleton->removeChild(holder);
    // A nested skeleton is its own root, and losing an ancestor does not clear that.
    EXPECT_EQ(nested->getRootSkeletonNode(), nested);
    EXPECT_EQ(nested->getBoneNode("inner")->getRootSkeletonNode(), nested);
}

TEST_F(BoneNodeTest, BonesOutliveTheirSkeletonWithoutARoot)
{
    BoneNode* kept = namedBone("x");
    // The test holds its own reference to both bones, so they survive the pool being cleared and
    // the skeleton being destroyed.
    kept->retain();
    BoneNode* mapped = namedBone("x");
    mapped->retain();
    {
        auto* skeleton = SkeletonNode::create();
        skeleton->retain();
        // Added first, this bone gets the entry for x; the other joins the tree without one.
        skeleton->addChild(mapped);
        skeleton->addChild(kept);
        // Drops the pool's references, which leaves the test's own as the skeleton's last, so the
        // release below destroys it at once.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        EXPECT_EQ(kept->getRootSkeletonNode(), skeleton);
        skeleton->release();
    }
    // A bone whose name was taken is not in the map, yet must not keep a dangling root.
    EXPECT_EQ(kept->getRootSkeletonNode(), nullptr);
    EXPECT_EQ(mapped->getRootSkeletonNode(), nullptr);
    // Changing a bone's visibility has to work after its skeleton is gone.
    kept->setVisible(false);
    kept->release();
    mapped->release();
}

TEST_F(BoneNodeTest, ARefusedChildIsNotListed)
{
    BoneNode* bone = BoneNode::create();
    ax::Node* elsewhere = ax::Node::create();
    BoneNode* otherBone = BoneNode::create();
    // Both nodes now have a parent, which is why the bone refuses them below. The third attempt
    // adds the bone to itself. A refused node must not be left in either list.
    ax::Node::create()->addChild(elsewhere);
    ax::Node::create()->addChild(otherBone);
    vorn::test::LogCapture log;
    bone->addChild(elsewhere);
    bone->addChild(otherBone);
    bone->addChild(bone);
    EXPECT_TRUE(bone->getSkins().empty());
    EXPECT_TRUE(bone->getChildBones().empty());
}

TEST_F(BoneNodeTest, SkinGroups)
{
    SkeletonNode* skeleton = SkeletonNode::create();
    BoneNode* arm = namedBone("arm");
    skeleton->addChild(arm);
    arm->addSkin(namedSkin("plain"), true);
    arm->addSkin(namedSkin("armour"), false);
    // The group also names a bone the skeleton does not have; that entry must not stop the change
    // to arm.
    skeleton->addSkinGroup("war", {{"arm", "armour"}, {"missing", "x"}});
    skeleton->addSkinGroup("war", {{"arm", "plain"}});
    skeleton->changeSkins("peace");
    EXPECT_EQ(visibleOf(arm), "10") << "an unknown group changes nothing";
    skeleton->changeSkins("war");
    // Had the second map replaced or joined the first, the plain skin would be showing.
    EXPECT_EQ(visibleOf(arm), "01") << "the first map of a group stays";
    // A map can be applied directly, without being registered as a group.
    skeleton->changeSkins(SkeletonNode::SkinMap{{"arm", "plain"}});
    EXPECT_EQ(visibleOf(arm), "10");
}

} // namespace
