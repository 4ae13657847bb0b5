/*
 * Builds armatures from records registered in code and checks how bones, displays and colliders
 * behave once Armature::create has turned those records into nodes. Data goes through one shared
 * ArmatureDataManager: a test registers bones and movements under a name, creates the armature by
 * that name, then changes tween data or displays and runs update or whole frames. Results are read
 * from the bones' world values, from the display manager and from the captured log. The fixture
 * supplies two sprite frames and empties the shared registries after each test, so names can be
 * reused from test to test.
 */
#include "engine/studio/Armature.h"
#include "engine/2d/ParticleSystemQuad.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/studio/ArmatureAnimation.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/Bone.h"
#include "engine/studio/ColliderDetector.h"
#include "engine/studio/DecorativeDisplay.h"
#include "engine/studio/DisplayManager.h"
#include "engine/studio/Skin.h"
#include "tests/engine/studio/ArmatureTestData.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace
{

using axstudio::Armature;
using axstudio::ArmatureDataManager;
using axstudio::Bone;
using axstudio::DisplayKind;
using axstudio::DisplayManager;
using axstudio::Skin;
using vorn::test::ArmatureBoneSpec;

// Bones can name "red.png" (8 by 6, premultiplied alpha) and "blue.png" (4 by 4, straight alpha)
// as displays without further setup.
class ArmatureTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        // Comes first because the frames below create textures, which need the graphics context; a
        // fatal failure here ends the setup.
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        vorn::test::addSolidFrame("red.png", 8, 6, ax::Color4B(255, 0, 0, 255), true);
        vorn::test::addSolidFrame("blue.png", 4, 4, ax::Color4B(0, 0, 255, 255), false);
    }
    void TearDown() override
    {
        // The manager and the frame cache outlive a test, so their contents are dropped here,
        // while the graphics context still exists for the textures.
        ArmatureDataManager::destroyInstance();
        ax::SpriteFrameCache::getInstance()->removeSpriteFrames();
        DirectorGLFixture::TearDown();
    }

    // A new fixture object is made for each test, so the counts of log lines start at zero.
    vorn::test::LogCapture log;
};

TEST_F(ArmatureTest, AnEmptyNameMakesANewArmatureAndRegistersItsData)
{
    auto* manager = ArmatureDataManager::getInstance();
    // The second round shows that the name can be taken again: the registry then returns the data
    // of the newer armature, while the list of names recorded under the empty path grows from 1 to
    // 2.
    for (int round = 1; round <= 2; ++round)
    {
        Armature* armature = Armature::create("");
        ASSERT_NE(armature, nullptr);
        EXPECT_EQ(armature->getName(), "new_armature");
        EXPECT_TRUE(armature->getBoneDic().empty());
        EXPECT_EQ(manager->getArmatureData("new_armature"), armature->getArmatureData());
        ASSERT_NE(manager->getAnimationData("new_armature"), nullptr);
        EXPECT_EQ(manager->getAnimationData("new_armature"), armature->getAnimation()->getAnimationData());
        EXPECT_EQ(manager->getRelativeData("")->armatures.size(), static_cast<size_t>(round))
            << "each armature records the name again";
        EXPECT_FLOAT_EQ(armature->getVersion(), 0.0f);
    }
    EXPECT_NE(Armature::create(), nullptr);
}

// Both kinds of data are required. Armature data is looked up first, so "ghost" fails there, and
// "half" gets past it and fails on the animation data.
TEST_F(ArmatureTest, ANameWithoutDataMakesNoArmature)
{
    EXPECT_EQ(Armature::create("ghost"), nullptr);
    EXPECT_TRUE(log.contains("Armature::init: no armature data named \"ghost\"")) << log.text();
    // Armature data without animation data.
    ArmatureDataManager::getInstance()->addArmatureData("half", axstudio::ArmatureData::create(),
                                                        "half.json");
    log.clear();
    EXPECT_EQ(Armature::create("half"), nullptr);
    EXPECT_TRUE(log.contains("Armature::init: no animation data named \"half\"")) << log.text();
}

TEST_F(ArmatureTest, BonesAreBuiltParentsFirstAndSeededWithTheFirstKeyFrame)
{
    // Children named before their parents; the map's order is the hash table's.
    std::vector<ArmatureBoneSpec> bones = {{"e", "d", {"red.png"}}, {"d", "c", {}},
                                           {"c", "b", {}},          {"b", "a", {}},
                                           {"a", "", {}},           {"side", "a", {"blue.png"}}};
    axstudio::MovementData* idle = vorn::test::registerArmature("chain", bones);
    axstudio::FrameData* first = vorn::test::addFirstFrame(idle, "e");
    first->x = 5.0f;
    // Bone e has one slot, so index 0 shows its sprite as soon as the armature is created, without
    // playing a movement.
    first->displayIndex = 0;
    // An index beyond the slots shows nothing.
    vorn::test::addFirstFrame(idle, "side")->displayIndex = 7;
    Armature* armature = Armature::create("chain");
    ASSERT_NE(armature, nullptr);
    ASSERT_EQ(armature->getBoneDic().size(), 6u);
    ASSERT_EQ(armature->getTopBones().size(), 1u);
    EXPECT_EQ(armature->getTopBones().at(0)->getName(), "a");
    for (const char* name : {"b", "c", "d", "e"})
    {
        Bone* bone = armature->getBone(name);
        ASSERT_NE(bone, nullptr) << name;
        ASSERT_NE(bone->getParentBone(), nullptr) << name;
        // The names form a chain of consecutive letters, so the parent is the letter before: for
        // "e" that is 'e' - 1 = 'd'.
        EXPECT_EQ(bone->getParentBone()->getName(), std::string(1, static_cast<char>(name[0] - 1)));
        EXPECT_EQ(bone->getParent(), armature) << "node parent stays the armature";
    }
    Bone* e = armature->getBone("e");
    EXPECT_FLOAT_EQ(e->getTweenData()->x, 5.0f);
    EXPECT_EQ(e->getDisplayManager()->getCurrentDisplayIndex(), 0);
    EXPECT_EQ(e->getDisplayRenderNodeType(), DisplayKind::Sprite);
    Bone* side = armature->getBone("side");
    // Index 7 with a single slot ends up as -1, the value for no display, and not as the last
    // slot.
    EXPECT_EQ(side->getDisplayManager()->getCurrentDisplayIndex(), -1);
    EXPECT_EQ(side->getDisplayRenderNode(), nullptr);
    EXPECT_EQ(armature->getBone("nobody"), nullptr);
}

TEST_F(ArmatureTest, ParentCyclesAndUnknownParentsMakeTopBones)
{
    // a, b and c form a ring, self is a ring of one, and lost names a bone that does not exist.
    // kid has a valid parent and must stay below lost even though lost becomes a top bone.
    std::vector<ArmatureBoneSpec> bones = {{"a", "b", {}},       {"b", "c", {}},        {"c", "a", {}},
                                           {"self", "self", {}}, {"lost", "ghost", {}}, {"kid", "lost", {}}};
    vorn::test::registerArmature("loops", bones);
    Armature* armature = Armature::create("loops");
    ASSERT_NE(armature, nullptr);
    EXPECT_EQ(armature->getBoneDic().size(), 6u);
    std::set<std::string> top;
    for (Bone* bone : armature->getTopBones())
        top.insert(bone->getName());
    EXPECT_EQ(top.count("self"), 1u);
    EXPECT_EQ(top.count("lost"), 1u);
    EXPECT_EQ(top.count("kid"), 0u);
    // Which of the three closes the ring depends on the order in which the bones are built, so
    // only the sum is fixed: one becomes a top bone and the other two hang below it.
    const size_t cycleTops = top.count("a") + top.count("b") + top.count("c");
    EXPECT_EQ(cycleTops, 1u) << "the bone that closes the cycle";
    EXPECT_EQ(top.size(), 3u);
    // One line for self and one for the ring of three.
    EXPECT_EQ(log.count("closes a cycle of parents"), 2u) << log.text();
    EXPECT_TRUE(log.contains("Armature::init: armature \"loops\": bone \"self\" closes a cycle"))
        << log.text();
    EXPECT_TRUE(log.contains("bone \"lost\" names the parent \"ghost\", which is no bone of it"))
        << log.text();
    // The update walks down from the top bones, so it would not return if a ring were left in the
    // tree.
    armature->update(1.0f / 60.0f);
}

TEST_F(ArmatureTest, TheArmatureKeepsItsDataWhenTheFileIsUnloaded)
{
    std::vector<ArmatureBoneSpec> bones = {{"body", "", {"red.png"}}, {"arm", "body", {"blue.png"}}};
    vorn::test::registerArmature("hero", bones, 0.3f, "hero.json");
    auto* manager = ArmatureDataManager::getInstance();
    axstudio::ArmatureData* data = manager->getArmatureData("hero");
    axstudio::AnimationData* animation = manager->getAnimationData("hero");
    // Drains the references held by the autorelease pool, so that the manager's own is the one
    // left and the counts below are exact.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_EQ(data->getReferenceCount(), 1u);
    Armature* armature = Armature::create("hero");
    ASSERT_NE(armature, nullptr);
    EXPECT_EQ(data->getReferenceCount(), 2u) << "the armature holds its data";
    EXPECT_EQ(animation->getReferenceCount(), 2u) << "the animation holds its data";
    // The scene now holds the armature, which has to outlast the pool being drained during the
    // frames.
    _scene->addChild(armature);
    frame();
    manager->removeArmatureFileInfo("hero.json");
    EXPECT_EQ(manager->getArmatureData("hero"), nullptr);
    // The manager's reference is gone and the armature's remains: 2 - 1 = 1. The raw pointer data
    // is valid only as long as the armature lives.
    EXPECT_EQ(data->getReferenceCount(), 1u);
    for (int i = 0; i < 3; ++i)
        frame();
    EXPECT_EQ(armature->getArmatureData()->name, "hero");
    EXPECT_EQ(armature->getBone("arm")->getBoneData()->name, "arm");
    armature->removeFromParent();
}

TEST_F(ArmatureTest, BoneWorldValuesFollowTheDataVersion)
{
    struct Row
    {
        const char* what;
        float version;
        float rotationSkew;
        float x;
        float skewX;
        float skewY;
        float scaleX;
    };
    // Bone data x 10, skew 0.25, scale 2; tween x 1, scale 1.5; node position x 3, scale 2.
    const Row rows[] = {
        {"0.2: tween and node only", 0.2f, 0.0f, 4.0f, 0.0f, 0.0f, 3.0f},
        {"0.3: the bone data joins, scale less 1", 0.3f, 0.0f, 14.0f, 0.25f, 0.25f, 5.0f},
        {"rotation skew 90 on both axes", 0.2f, 90.0f, 4.0f, 1.5707964f, -1.5707964f, 3.0f},
    };
    for (const Row& row : rows)
    {
        // The rows share one manager, and two of them have the same version, so the row's text is
        // needed to keep the names distinct.
        const std::string name = std::string("v") + std::to_string(row.version) + row.what;
        vorn::test::registerArmature(name, {{"b", "", {}}}, row.version);
        axstudio::BoneData* boneData =
            ArmatureDataManager::getInstance()->getArmatureData(name)->getBoneData("b");
        boneData->x = 10.0f;
        boneData->skewX = 0.25f;
        boneData->skewY = 0.25f;
        boneData->scaleX = 2.0f;
        Armature* armature = Armature::create(name);
        ASSERT_NE(armature, nullptr) << row.what;
        Bone* bone = armature->getBone("b");
        bone->getTweenData()->x = 1.0f;
        bone->getTweenData()->scaleX = 1.5f;
        bone->setPosition(ax::Vec2(3.0f, 0.0f));
        bone->setScaleX(2.0f);
        bone->setRotationSkewX(row.rotationSkew);
        bone->setRotationSkewY(row.rotationSkew);
        // Tween fields are written directly, which marks nothing, so the bone has to be told that
        // its transform is out of date.
        bone->setTransformDirty(true);
        // A step of zero seconds recomputes the world values without moving time on.
        armature->update(0.0f);
        const axstudio::BaseData* world = bone->getWorldInfo();
        EXPECT_FLOAT_EQ(world->x, row.x) << row.what;
        EXPECT_NEAR(world->skewX, row.skewX, 1e-6) << row.what;
        EXPECT_NEAR(world->skewY, row.skewY, 1e-6) << row.what;
        EXPECT_FLOAT_EQ(world->scaleX, row.scaleX) << row.what;
        // The update clears the mark, so an unchanged bone is not taken for a moved one next time.
        EXPECT_FALSE(bone->isTransformDirty());
    }
}

TEST_F(ArmatureTest, ChildBonesTakeTheirParentsTransform)
{
    vorn::test::registerArmature("pair", {{"root", "", {}}, {"tip", "root", {}}}, 0.2f);
    Armature* armature = Armature::create("pair");
    ASSERT_NE(armature, nullptr);
    Bone* root = armature->getBone("root");
    Bone* tip = armature->getBone("tip");
    root->getTweenData()->x = 10.0f;
    root->getTweenData()->skewX = 1.5707964f;
    root->getTweenData()->skewY = -1.5707964f;
    root->getTweenData()->scaleX = 2.0f;
    // The tip's 3 units are doubled to 6 and turned clockwise onto the negative y axis, then
    // root's x of 10 is added: (10, -6). The tip also reports root's scale and skew as part of its
    // own world values.
    tip->getTweenData()->x = 3.0f;
    root->setTransformDirty(true);
    armature->update(0.0f);
    // The tip's (3, 0) through the root's matrix: rotated a quarter turn and scaled by 2.
    EXPECT_NEAR(tip->getWorldInfo()->x, 10.0f, 1e-5);
    EXPECT_NEAR(tip->getWorldInfo()->y, -6.0f, 1e-5);
    EXPECT_FLOAT_EQ(tip->getWorldInfo()->scaleX, 2.0f);
    EXPECT_NEAR(tip->getWorldInfo()->skewX, 1.5707964f, 1e-6);
    // A dirty parent makes the child recompute though its own tween stayed.
    root->getTweenData()->x = 20.0f;
    // Only root is marked. The tip still has to follow, since its world x is root's 20 plus
    // nothing from its own offset.
    root->setTransformDirty(true);
    armature->update(0.0f);
    EXPECT_NEAR(tip->getWorldInfo()->x, 20.0f, 1e-5);
}

TEST_F(ArmatureTest, TheBoneTreeRefusesCycles)
{
    vorn::test::registerArmature("tree", {{"a", "", {}}, {"b", "a", {}}, {"c", "b", {}}});
    Armature* armature = Armature::create("tree");
    ASSERT_NE(armature, nullptr);
    Bone* a = armature->getBone("a");
    Bone* b = armature->getBone("b");
    Bone* c = armature->getBone("c");
    c->addChildBone(nullptr);
    EXPECT_TRUE(log.contains("Bone::addChildBone: bone \"c\" refuses a null child")) << log.text();
    // Two ways to close a loop: c as its own child, and a, two levels up, as a child of c. The
    // check therefore has to follow the whole chain of parents, not just the direct one.
    c->addChildBone(c);
    c->addChildBone(a);
    EXPECT_EQ(log.count("which is the bone itself or one of its ancestors"), 2u) << log.text();
    EXPECT_TRUE(c->getChildBones().empty());
    EXPECT_EQ(a->getParentBone(), nullptr);
    // c is already b's child, so this must leave the list as it was; a second entry would make the
    // update visit c twice.
    b->addChildBone(c);
    EXPECT_EQ(b->getChildBones().size(), 1u) << "a child already in the list is not added twice";
    // Parent links that would loop are refused as well.
    Bone* loose = Bone::create("loose");
    loose->setParentBone(loose);
    EXPECT_TRUE(log.contains("Bone::setParentBone: bone \"loose\" refuses the parent \"loose\", which is the "
                             "bone itself or lies below it"))
        << log.text();
    EXPECT_EQ(loose->getParentBone(), nullptr);
    // A bone that belongs to no armature can still take children.
    loose->addChildBone(Bone::create("x"));
    EXPECT_EQ(loose->getChildBones().size(), 1u);
    armature->update(1.0f / 60.0f);

    // Null bones are logged and ignored. addBone has its own wording, so only the other two calls
    // count towards the shared message.
    armature->addBone(nullptr, "a");
    armature->changeBoneParent(nullptr, "a");
    armature->removeBone(nullptr, true);
    EXPECT_EQ(log.count("was given a null bone"), 2u) << log.text();
    EXPECT_TRUE(log.contains("Armature::addBone: armature \"tree\" refuses a null bone")) << log.text();
}

TEST_F(ArmatureTest, ChangingAndRemovingBoneParents)
{
    vorn::test::registerArmature("tree", {{"a", "", {}}, {"b", "a", {"red.png"}}, {"c", "b", {"red.png"}}});
    Armature* armature = Armature::create("tree");
    ASSERT_NE(armature, nullptr);
    Bone* a = armature->getBone("a");
    Bone* b = armature->getBone("b");
    Bone* c = armature->getBone("c");

    // Moving c must also take it out of b's list; otherwise it would hang below two parents.
    armature->changeBoneParent(c, "a");
    EXPECT_EQ(c->getParentBone(), a);
    EXPECT_TRUE(b->getChildBones().empty());
    // An unknown parent name makes c a top bone, unlike the empty name further down, which leaves
    // the bone out of the top list too.
    armature->changeBoneParent(c, "nobody");
    EXPECT_EQ(c->getParentBone(), nullptr);
    EXPECT_TRUE(armature->getTopBones().contains(c));
    // Gaining a parent takes c off the top list again, so it is not updated both as a root and as
    // a child.
    armature->changeBoneParent(c, "b");
    EXPECT_FALSE(armature->getTopBones().contains(c));
    // An empty name detaches the bone from everything but the dictionary.
    armature->changeBoneParent(b, "");
    EXPECT_EQ(b->getParentBone(), nullptr);
    EXPECT_TRUE(a->getChildBones().empty());
    EXPECT_FALSE(armature->getTopBones().contains(b));
    EXPECT_EQ(armature->getBone("b"), b);

    b->changeDisplayWithIndex(0, false);
    c->changeDisplayWithIndex(0, false);
    // b is attached again, with c still below it, so that the recursive removal has a subtree of
    // two bones to work through. Both show a display by now, which lets the test see that removal
    // hides them.
    armature->changeBoneParent(b, "a");
    a->removeChildBone(b, true);
    EXPECT_EQ(b->getParentBone(), nullptr);
    EXPECT_EQ(c->getParentBone(), nullptr) << "recursion detaches the subtree";
    EXPECT_EQ(b->getDisplayRenderNode(), nullptr);
    EXPECT_EQ(c->getDisplayRenderNode(), nullptr);

    armature->removeBone(c, false);
    EXPECT_EQ(armature->getBone("c"), nullptr);
    EXPECT_EQ(c->getArmature(), nullptr) << "c is still in the autorelease pool";
    // The bones are node children of the armature whatever their place in the bone tree, so a and
    // b remain of the three.
    EXPECT_EQ(armature->getChildrenCount(), 2u);
}

TEST_F(ArmatureTest, BoneColourAndBlend)
{
    vorn::test::registerArmature("tint", {{"b", "", {"red.png"}}});
    Armature* armature = Armature::create("tint");
    ASSERT_NE(armature, nullptr);
    Bone* bone = armature->getBone("b");
    // The colour is applied to the display node, so a display has to be shown before updateColor
    // has anything to change.
    bone->changeDisplayWithIndex(0, false);
    bone->getTweenData()->r = 128;
    bone->updateColor();
    ASSERT_NE(bone->getDisplayRenderNode(), nullptr);
    // The tween's channels scale the bone's own colour, which is white here: red becomes 255 * 128
    // / 255 = 128 and the others stay at 255.
    EXPECT_EQ(bone->getDisplayRenderNode()->getColor(), ax::Color3B(128, 255, 255));
    EXPECT_EQ(bone->getDisplayRenderNode()->getOpacity(), 255);
    bone->getTweenData()->a = 100;
    bone->setOpacity(128);
    bone->updateColor();
    // Opacity combines in the same way with integer division: 128 * 100 / 255 = 50.
    EXPECT_EQ(bone->getDisplayRenderNode()->getOpacity(), 128 * 100 / 255);

    EXPECT_FALSE(bone->isBlendDirty());
    // This equals the blend a new bone starts with. Setting an equal value must not mark the bone,
    // so the flag tells of a real change only.
    bone->setBlendFunc({ax::backend::BlendFactor::ONE, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA});
    EXPECT_FALSE(bone->isBlendDirty()) << "the current blend";
    bone->setBlendFunc({ax::backend::BlendFactor::SRC_ALPHA, ax::backend::BlendFactor::ONE});
    EXPECT_TRUE(bone->isBlendDirty());
}

TEST_F(ArmatureTest, DisplayManagerSlots)
{
    vorn::test::registerArmature("slots", {{"b", "", {"red.png", "blue.png"}}});
    Armature* armature = Armature::create("slots");
    ASSERT_NE(armature, nullptr);
    Bone* bone = armature->getBone("b");
    DisplayManager* manager = bone->getDisplayManager();
    // Having slots does not show one: without a first key frame the index stays at -1 until a
    // display is chosen.
    EXPECT_EQ(manager->getCurrentDisplayIndex(), -1);
    EXPECT_EQ(manager->getDecorativeDisplayList().size(), 2u);

    manager->setVisible(false);
    EXPECT_TRUE(manager->isVisible()) << "no render node: the flag stays";
    manager->changeDisplayWithIndex(-1, true);
    // The force flag is taken from the call even though index -1 was already current.
    EXPECT_TRUE(manager->isForceChangeDisplay());
    EXPECT_EQ(manager->getCurrentDisplayIndex(), -1);

    // Indices at or beyond the slot count.
    manager->changeDisplayWithIndex(2, false);
    // With two slots, 2 is the first index out of range. The force flag is still updated, but the
    // current index is kept.
    EXPECT_FALSE(manager->isForceChangeDisplay());
    EXPECT_EQ(manager->getCurrentDisplayIndex(), -1);
    manager->removeDisplay(2);
    manager->removeDisplay(-4);
    EXPECT_EQ(manager->getDecorativeDisplayList().size(), 2u);
    EXPECT_EQ(manager->getDisplayAt(2), nullptr);
    EXPECT_EQ(manager->getDisplayAt(-1), nullptr);

    manager->changeDisplayWithName("blue.png", false);
    EXPECT_EQ(manager->getCurrentDisplayIndex(), 1);
    manager->changeDisplayWithName("nothing", false);
    // A name that matches no slot leaves the shown display in place instead of hiding it.
    EXPECT_EQ(manager->getCurrentDisplayIndex(), 1);
    ax::Node* shown = manager->getDisplayRenderNode();
    ASSERT_NE(shown, nullptr);

    // A node added at another index leaves the shown one; at the shown index it replaces it.
    ax::Node* plain = ax::Node::create();
    manager->addDisplay(plain, 0);
    EXPECT_EQ(manager->getDisplayRenderNode(), shown);
    ax::Node* other = ax::Node::create();
    manager->addDisplay(other, 1);
    EXPECT_EQ(manager->getDisplayRenderNode(), other);
    // A plain node is neither a sprite, a particle system nor an armature, so its kind is None.
    EXPECT_EQ(manager->getDisplayRenderNodeType(), DisplayKind::None);
    // Index 9 does not leave a gap: the new slot becomes index 2, and the shown slot 1 is not
    // affected.
    manager->addDisplay(ax::Node::create(), 9);
    EXPECT_EQ(manager->getDecorativeDisplayList().size(), 3u) << "past the end appends";
    EXPECT_EQ(manager->getDisplayRenderNode(), other);

    manager->removeDisplay(1);
    // Removing the shown slot hides the display. The slot that moves up into index 1 is not shown
    // in its place.
    EXPECT_EQ(manager->getCurrentDisplayIndex(), -1);
    EXPECT_EQ(manager->getDisplayRenderNode(), nullptr);
    EXPECT_EQ(manager->getDecorativeDisplayList().size(), 2u);

    manager->setVisible(false);
    EXPECT_TRUE(manager->isVisible());
    // Slot 0 holds the plain node since the earlier replacement, so the visible flag can now be
    // set and is passed on to that node.
    manager->changeDisplayWithIndex(0, false);
    manager->setVisible(false);
    EXPECT_FALSE(manager->isVisible());
    EXPECT_FALSE(plain->isVisible());
}

TEST_F(ArmatureTest, AddedSkinsAndParticlesTakeTheirSlotData)
{
    vorn::test::registerArmature("adds", {{"b", "", {}}});
    Armature* armature = Armature::create("adds");
    ASSERT_NE(armature, nullptr);
    Bone* bone = armature->getBone("b");
    DisplayManager* manager = bone->getDisplayManager();

    Skin* skin = Skin::createWithSpriteFrameName("red.png");
    ASSERT_NE(skin, nullptr);
    // The bone has no slots yet, so index 0 appends one. The skin came without display data: the
    // slot gets sprite data, and the skin an identity transform.
    manager->addDisplay(skin, 0);
    EXPECT_EQ(skin->getBone(), bone);
    EXPECT_FLOAT_EQ(skin->getScaleX(), 1.0f);
    EXPECT_FLOAT_EQ(skin->getRotationSkewX(), 0.0f);
    EXPECT_EQ(skin->getPosition(), ax::Vec2(0.0f, 0.0f));
    ASSERT_NE(dynamic_cast<axstudio::SpriteDisplayData*>(manager->getDisplayAt(0)->getDisplayData()),
              nullptr);

    // The next skin borrows the earlier sprite slot's transform.
    auto* data = static_cast<axstudio::SpriteDisplayData*>(manager->getDisplayAt(0)->getDisplayData());
    data->imageTransform.skewX = 0.5f;
    data->imageTransform.skewY = 0.5f;
    data->imageTransform.x = 4.0f;
    Skin* second = Skin::createWithSpriteFrameName("blue.png");
    manager->addDisplay(second, 1);
    // 0.5 radians are 28.64789 degrees. The y value changes sign because the data and the node
    // count that skew in opposite directions.
    EXPECT_NEAR(second->getRotationSkewX(), 28.64789f, 1e-4);
    EXPECT_NEAR(second->getRotationSkewY(), -28.64789f, 1e-4);
    EXPECT_FLOAT_EQ(second->getPositionX(), 4.0f);

    ax::ParticleSystemQuad* particles = ax::ParticleSystemQuad::createWithTotalParticles(4);
    ASSERT_NE(particles, nullptr);
    _scene->addChild(particles);
    manager->addDisplay(particles, 2);
    EXPECT_EQ(particles->getParent(), armature) << "the parent pointer only";
    EXPECT_EQ(manager->getDisplayAt(2)->getDisplayData()->displayType, DisplayKind::Particle);
    manager->changeDisplayWithIndex(2, false);
    EXPECT_EQ(manager->getDisplayRenderNodeType(), DisplayKind::Particle);
    EXPECT_FALSE(manager->containPoint(0.0f, 0.0f)) << "only sprite displays are hit";
    // Runs an update while the particle slot is shown, so the path for particle displays is
    // exercised too.
    armature->update(1.0f / 60.0f);
    manager->changeDisplayWithIndex(0, false);
    // The skin's content box, anchored at its centre by default, in world space.
    armature->update(0.0f);
    EXPECT_TRUE(manager->containPoint(0.0f, 0.0f));
    EXPECT_FALSE(manager->containPoint(50.0f, 50.0f));
    EXPECT_EQ(armature->getBoneAtPoint(0.0f, 0.0f), bone);
    EXPECT_EQ(armature->getBoneAtPoint(50.0f, 50.0f), nullptr);

    // A display data of an empty name gets an empty skin; a missing frame gets none.
    axstudio::SpriteDisplayData* empty = axstudio::SpriteDisplayData::create();
    bone->addDisplay(empty, 3);
    EXPECT_NE(dynamic_cast<Skin*>(manager->getDisplayAt(3)->getDisplay()), nullptr);
    axstudio::SpriteDisplayData* missing = axstudio::SpriteDisplayData::create();
    // The extension is replaced before the lookup, so the log names "gone.png" and not "gone.jpg".
    missing->displayName = "gone.jpg";
    bone->addDisplay(missing, 4);
    // The slot itself is still created, only without a node, so later indices keep their meaning.
    EXPECT_EQ(manager->getDisplayAt(4)->getDisplay(), nullptr);
    EXPECT_TRUE(log.contains("Skin::initWithSpriteFrameName: no sprite frame named \"gone.png\""))
        << log.text();
    // Showing a slot that has no node must get through both the update and the drawing of a frame.
    bone->changeDisplayWithIndex(4, false);
    armature->update(0.0f);
    frame();
}

TEST_F(ArmatureTest, MovingTheArmatureRefreshesEveryDisplay)
{
    // The scene enters in the first frame, after that frame's updates.
    frame();
    vorn::test::registerArmature("moved", {{"b", "", {"hit.png"}}});
    vorn::test::addSolidFrame("hit.png", 10, 10, ax::Color4B(0, 255, 0, 255), true);
    axstudio::TextureData* texture = axstudio::TextureData::create();
    // The texture record is found by the display's name without its extension, so "hit" belongs to
    // "hit.png". It has to be registered before the armature is created, as the collider is built
    // from its contours.
    texture->name = "hit";
    texture->pivotX = 0.0f;
    texture->pivotY = 0.0f;
    axstudio::ContourData* contour = axstudio::ContourData::create();
    contour->addVertex(ax::Vec2(1.0f, 2.0f));
    contour->addVertex(ax::Vec2(3.0f, 4.0f));
    contour->addVertex(ax::Vec2(5.0f, 0.0f));
    texture->addContourData(contour);
    ArmatureDataManager::getInstance()->addTextureData("hit", texture, "test.json");

    Armature* armature = Armature::create("moved");
    ASSERT_NE(armature, nullptr);
    Bone* bone = armature->getBone("b");
    bone->changeDisplayWithIndex(0, false);
    axstudio::ColliderDetector* detector = bone->getColliderDetector();
    ASSERT_NE(detector, nullptr) << "the texture's contours";
    EXPECT_TRUE(detector->getActive());
    // The texture's pivot of (0, 0) becomes the anchor in place of the usual centre, which also
    // keeps the contour points free of any offset.
    EXPECT_EQ(bone->getDisplayRenderNode()->getAnchorPoint(), ax::Vec2(0.0f, 0.0f));
    _scene->addChild(armature);
    // As the tween marks a bone it moved.
    bone->setTransformDirty(true);
    frame();
    const ax::Vec2 before = detector->getColliderBodyList().at(0)->getCalculatedVertexList()[0];
    // The armature stands at the origin, so the first contour point comes out unchanged.
    EXPECT_EQ(before, ax::Vec2(1.0f, 2.0f));

    armature->setPosition(ax::Vec2(100.0f, 0.0f));
    // The next visit notices the move; the update after it refreshes the displays.
    frame();
    frame();
    // The bone itself did not move and is not marked. The collider follows because the armature
    // moved: 1 + 100 = 101, with y still 2.
    EXPECT_FALSE(bone->isTransformDirty());
    EXPECT_EQ(detector->getColliderBodyList().at(0)->getCalculatedVertexList()[0], ax::Vec2(101.0f, 2.0f));

    bone->changeDisplayWithIndex(-1, false);
    EXPECT_FALSE(detector->getActive()) << "a hidden display's detector rests";
    armature->removeFromParent();
}

} // namespace
