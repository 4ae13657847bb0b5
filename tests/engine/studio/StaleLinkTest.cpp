// Objects that point at another without owning it, kept after that one is gone: every getter
// answers null or the object's own state, and the next frame runs with them.
#include "engine/2d/Scene.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureAnimation.h"
#include "engine/studio/ArmatureDataManager.h"
#include "engine/studio/BatchNode.h"
#include "engine/studio/Bone.h"
#include "engine/studio/DisplayManager.h"
#include "engine/studio/Skin.h"
#include "engine/studio/Tween.h"
#include "engine/ui/EditBox.h"
#include "tests/engine/studio/ArmaturePlayTestSupport.h"
#include "tests/engine/studio/ArmatureTestData.h"
#include "tests/support/DirectorGLFixture.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

using axstudio::Armature;
using axstudio::Bone;

// Gives the cases a registered armature "hero" with two bones, "leg" hanging from "arm", and a
// looping movement "walk" that moves both. Objects made with create() belong to the frame's pool,
// so a case lets one go by calling drain() and keeps one by retaining it first.
class StaleLinkTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        // The bones registered next show this frame by name, so it goes into the cache before
        // them.
        vorn::test::addSolidFrame("red.png", 8, 6, ax::Color4B(255, 0, 0, 255), true);
        vorn::test::registerArmature("hero", {{"arm", "", {"red.png"}}, {"leg", "arm", {"red.png"}}}, 0.3f);
        // Two keys, so that x has a way to go, from its default at frame 0 to 20 at frame 10. Both
        // tracks use the same pair.
        const std::vector<vorn::test::KeySpec> keys = {{.frame = 0}, {.frame = 10, .x = 20}};
        vorn::test::addPlayMovement(
            "hero", {.name = "walk", .duration = 20, .loop = true, .tracks = {{"arm", keys}, {"leg", keys}}});
    }
    void TearDown() override
    {
        // The data manager and the frame cache are shared by the whole process. They are emptied
        // here so that "hero" and red.png do not reach the next test, and before the base fixture
        // takes its own part down.
        axstudio::ArmatureDataManager::destroyInstance();
        ax::SpriteFrameCache::getInstance()->removeSpriteFrames();
        DirectorGLFixture::TearDown();
    }

public:
    // Ends every object only the frame's pool holds.
    static void drain() { ax::PoolManager::getInstance()->getCurrentPool()->clear(); }

    // Public because the cases reach it through a StaleLinkTest reference: they are written inside
    // a class derived from this one, and C++ gives no protected access through a reference to the
    // base.
    vorn::test::LogCapture log;
};

// Each case makes the link, lets the linked object go and then calls on the holder; the holder
// is retained by the case and released at its end.
struct StaleCase
{
    const char* name;
    // Gets the running scene and a callback for one frame, so that a case can show that a holder
    // survives a real pass of the director and not just direct calls. An assertion that fails
    // inside ends this function alone; the loop goes on with the next case.
    std::function<void(StaleLinkTest& test, ax::Scene* scene, const std::function<void()>& frame)> run;
};

TEST_F(StaleLinkTest, EveryLinkOfAGoneObjectTurnsNull)
{
    const StaleCase cases[] = {
        {"a skin after its bone and armature",
         [](StaleLinkTest&, ax::Scene* scene, const std::function<void()>& frame)
         {
             Armature* armature = Armature::create("hero");
             Bone* bone = armature->getBone("arm");
             // The render node is asked for only after a display has been chosen, as that is what
             // puts the skin in place.
             bone->getDisplayManager()->changeDisplayWithIndex(0, true);
             auto* skin = dynamic_cast<axstudio::Skin*>(bone->getDisplayRenderNode());
             ASSERT_NE(skin, nullptr);
             ASSERT_EQ(skin->getBone(), bone);
             // Without this reference the skin would go together with its bone in drain().
             skin->retain();
             drain(); // the armature and its bones go
             EXPECT_EQ(skin->getBone(), nullptr);
             // This call and the two after it have no result to compare; the point is that they
             // get through without a bone.
             skin->updateArmatureTransform();
             (void)skin->getNodeToWorldTransform();
             (void)skin->getNodeToWorldTransformAR();
             // Puts the orphaned skin where the next frame visits it like any other node.
             scene->addChild(skin);
             frame();
             skin->removeFromParent();
             skin->release();
         }},
        {"an animation after its armature",
         [](StaleLinkTest&, ax::Scene*, const std::function<void()>&)
         {
             Armature* armature = Armature::create("hero");
             axstudio::ArmatureAnimation* animation = armature->getAnimation();
             // Keeps the animation alone; the armature stays with the pool and goes in drain().
             animation->retain();
             animation->play("walk");
             drain();
             EXPECT_EQ(animation->getArmature(), nullptr);
             // Played once more with a movement the registered data has, then with a name it
             // lacks, so both ways through the lookup run without an armature.
             animation->play("walk");
             animation->play("none");
             animation->setSpeedScale(2.0f);
             animation->gotoAndPlay(3);
             animation->update(1.0f / 60.0f);
             animation->release();
         }},
        {"an animation handed to another armature, then its own armature gone",
         [](StaleLinkTest& test, ax::Scene* scene, const std::function<void()>& frame)
         {
             Armature* first = Armature::create("hero");
             Armature* second = Armature::create("hero");
             // Only the second armature is retained. The first is left to the pool, so that the
             // animation offered below loses its owner within the case.
             second->retain();
             scene->addChild(second);
             axstudio::ArmatureAnimation* own = second->getAnimation();
             axstudio::ArmatureAnimation* theirs = first->getAnimation();
             // Drops earlier messages so that the count of one belongs to the call that follows.
             test.log.clear();
             // The offer must be refused: had it been taken, this armature would be left with an
             // animation whose own armature goes in the next frame.
             second->setAnimation(theirs);
             EXPECT_EQ(second->getAnimation(), own);
             EXPECT_EQ(test.log.count("Armature::setAnimation: armature \"hero\" refuses an animation made "
                                      "for another armature; expected one made for this armature"),
                       1u)
                 << test.log.text();
             frame(); // the first armature goes with the frame's pool
             second->getAnimation()->play("walk");
             frame();
             second->removeFromParent();
             second->release();
         }},
        {"a tween after its bone and its track",
         [](StaleLinkTest&, ax::Scene*, const std::function<void()>&)
         {
             // A bone without an armature, so the tween has just two objects to lose, the bone and
             // the track.
             Bone* bone = Bone::create("loose");
             axstudio::Tween* tween = bone->getTween();
             tween->retain();
             auto* track = axstudio::MovementBoneData::create();
             track->addFrameData(vorn::test::playKeyFrame({.frame = 0}));
             track->addFrameData(vorn::test::playKeyFrame({.frame = 10, .x = 5}));
             track->duration = 10;
             // Played and stepped once while the track is alive, so that the steps after drain()
             // meet a tween in the middle of its movement and not one that never started.
             tween->play(track, 0, 10, 1, 0);
             tween->update(1.0f / 60.0f);
             drain(); // the bone, its tween data and the track go
             EXPECT_EQ(tween->getMovementBoneData(), nullptr);
             tween->update(1.0f / 60.0f);
             // Jumps to a frame of a track that is gone; the update after it then runs from that
             // state.
             tween->gotoAndPlay(2);
             tween->update(1.0f / 60.0f);
             tween->release();
         }},
        {"a display manager after its bone",
         [](StaleLinkTest&, ax::Scene*, const std::function<void()>&)
         {
             Armature* armature = Armature::create("hero");
             axstudio::DisplayManager* displays = armature->getBone("arm")->getDisplayManager();
             // The bone would otherwise take its display manager along.
             displays->retain();
             drain();
             // Index 0 is the display the bone was registered with, and -1 chooses none of the
             // slots; both changes have to work with no bone to tell.
             displays->changeDisplayWithIndex(0, true);
             displays->changeDisplayWithIndex(-1, true);
             // Displays of every kind added afterwards are built without a bone.
             auto* sprite = axstudio::SpriteDisplayData::create();
             sprite->displayName = "red.png";
             displays->addDisplay(sprite, 1);
             auto* nested = axstudio::ArmatureDisplayData::create();
             nested->displayName = "hero";
             displays->addDisplay(nested, 2);
             displays->addDisplay(axstudio::ParticleDisplayData::create(), 3);
             displays->addDisplay(axstudio::Skin::create(), 4);
             // Slot 0 comes from the registered bone and slots 1 to 4 were added above, so each
             // kind of display is switched in once without a bone.
             for (int index = 0; index <= 4; ++index)
                 displays->changeDisplayWithIndex(index, true);
             (void)displays->getBoundingBox();
             (void)displays->containPoint(1.0f, 1.0f);
             displays->release();
         }},
        {"a bone after its parent bone and its armature",
         [](StaleLinkTest&, ax::Scene*, const std::function<void()>&)
         {
             Armature* armature = Armature::create("hero");
             Bone* leg = armature->getBone("leg");
             // Makes sure that the link is there first; a null after drain() would prove nothing
             // otherwise.
             ASSERT_EQ(leg->getParentBone(), armature->getBone("arm"));
             leg->retain();
             drain();
             EXPECT_EQ(leg->getParentBone(), nullptr);
             EXPECT_EQ(leg->getArmature(), nullptr);
             // Marked dirty so that the update has a reason to work the transform out again, this
             // time with neither parent nor armature.
             leg->setTransformDirty(true);
             leg->update(1.0f / 60.0f);
             // There is no parent left to be removed from, and the call has to bear that.
             leg->removeFromParent(true);
             Bone* other = Bone::create("other");
             // A link that has turned null is not spent: the bone can be given a new parent and
             // reports it.
             other->addChildBone(leg);
             EXPECT_EQ(leg->getParentBone(), other);
             leg->release();
         }},
        {"a child armature after its parent bone, and an armature after its batch node",
         [](StaleLinkTest&, ax::Scene* scene, const std::function<void()>& frame)
         {
             Bone* holder = Bone::create("holder");
             holder->retain();
             // Made with the holder as its parent bone, which gives the child two links to lose,
             // this one and the one to the batch node.
             Armature* child = Armature::create("hero", holder);
             child->retain();
             auto* batch = axstudio::BatchNode::create();
             batch->addChild(child);
             EXPECT_EQ(child->getParentBone(), holder);
             EXPECT_EQ(child->getBatchNode(), batch);
             child->removeFromParent(); // BatchNode::removeChild clears the link; add it back
             batch->addChild(child);
             // Drops the reference the case took; the one from create() is still in the pool, so
             // the holder ends in drain() below. The batch node was never retained and ends there
             // too.
             holder->release();
             drain(); // the holder and the batch node go
             EXPECT_EQ(child->getParentBone(), nullptr);
             EXPECT_EQ(child->getBatchNode(), nullptr);
             // The child was still in the batch node when that went, and it now has to be free to
             // join another parent.
             scene->addChild(child);
             frame();
             child->getAnimation()->play("walk");
             frame();
             child->removeFromParent();
             child->release();
         }},
        {"an edit box after the box its Tab leads to",
         [](StaleLinkTest&, ax::Scene* scene, const std::function<void()>& frame)
         {
             // Made with new and not put into a pool, so the case holds the sole reference and
             // release() ends a box at once, with no drain() between.
             auto* first = new ax::ui::EditBox();
             auto* next = new ax::ui::EditBox();
             first->tabNextEditBox(next);
             // The boxes lead to each other. If either link owned its target, the release of the
             // second box would not end it and the check for null below would fail.
             next->tabNextEditBox(first);
             EXPECT_EQ(first->getNextEditBox(), next);
             next->release();
             EXPECT_EQ(first->getNextEditBox(), nullptr);
             scene->addChild(first);
             frame();
             first->removeFromParent();
             first->release();
         }},
    };
    for (const StaleCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        c.run(*this, _scene, [this] { frame(); });
        // Ends what a case left in the pool, such as the bone "other", so that no case starts with
        // objects of the one before.
        drain();
    }
}

} // namespace
