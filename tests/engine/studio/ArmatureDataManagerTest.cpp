// The armature data manager's records, and synchronous loads of JSON configurations that
// Python's json module wrote, with sprite sheets that plistlib wrote over an Adwaita icon.
#include "engine/studio/ArmatureDataManager.h"

#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/studio/ArmatureData.h"
#include "engine/studio/ArmatureSpriteFrameCache.h"
#include "engine/studio/DataReaderHelper.h"
#include "tests/engine/studio/ArmatureTestSupport.h"
#include "tests/support/BackendGLFixture.h"
#include "tests/support/HeadlessGLView.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using axstudio::ArmatureDataManager;
using Strings = std::vector<std::string>;

// The full turn by which old files' rotations are unwrapped. It is a double, and the expectations
// narrow to float after the subtraction, as in 3.0 - 6.283185 = -3.283185.
constexpr double kTestTwoPi = 6.283185307179586;

// Gives each test a new manager and an empty temporary directory as the resource root, on top of a
// GL backend because sprite sheets become textures. The managers and caches are process-wide
// singletons, so TearDown destroys them to keep records, frames and lists of loaded files from
// reaching the next test.
class ArmatureDataManagerTest : public vorn::test::BackendGLFixture
{
protected:
    void SetUp() override
    {
        // A failed assertion in the base SetUp returns from that function only; the wrapper makes
        // this one stop as well.
        ASSERT_NO_FATAL_FAILURE(BackendGLFixture::SetUp());
        // Drops an instance left from earlier, together with its search settings, before the
        // temporary directory becomes the root.
        ax::FileUtils::destroyInstance();
        ax::FileUtils::getInstance()->setDefaultResourceRootPath(dir.path());
        vorn::test::HeadlessGLView::attachTo(ax::Director::getInstance(), 32, 32);
        manager = ArmatureDataManager::getInstance();
    }
    void TearDown() override
    {
        // Autoreleased objects go first, while the singletons and the GL backend they may depend
        // on still exist. The base fixture, set up first, is torn down last.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        ArmatureDataManager::destroyInstance();
        ax::SpriteFrameCache::destroyInstance();
        ax::Director::destroyInstance();
        ax::FileUtils::destroyInstance();
        BackendGLFixture::TearDown();
    }

    // A sheet of two frames over a 16x16 icon, and a particle plist beside it.
    void writeSheets()
    {
        // The icon is copied twice. fire.png gives the particle plist an image beside it, so a
        // test that sees this plist skipped knows that a missing image is not the cause.
        ASSERT_EQ(vorn::test::runCommand("cp /usr/share/icons/Adwaita/16x16/places/user-trash.png " +
                                         vorn::test::shellQuote(dir.file("sheet.png")) + " && cp " +
                                         vorn::test::shellQuote(dir.file("sheet.png")) + " " +
                                         vorn::test::shellQuote(dir.file("fire.png")))
                      .status,
                  0);
        // The sheet holds two 8x8 frames, arm.png at (0,0) and leg.png at (8,8) of the 16x16
        // image. The script joins its argument and the file name directly, so the directory's path
        // must end with a slash. The particle plist has no frames entry.
        dir.write("sheets.py", R"(import plistlib, sys
frame = lambda r: {'frame': r, 'offset': '{0,0}', 'rotated': False, 'sourceColorRect': '{{0,0},{8,8}}',
                   'sourceSize': '{8,8}'}
frames = {'arm.png': frame('{{0,0},{8,8}}'), 'leg.png': frame('{{8,8},{8,8}}')}
with open(sys.argv[1] + 'sheet.plist', 'wb') as out:
    plistlib.dump({'frames': frames, 'metadata': {'format': 2, 'textureFileName': 'sheet.png',
                                                  'size': '{16,16}'}}, out)
with open(sys.argv[1] + 'fire.plist', 'wb') as out:
    plistlib.dump({'particleLifespan': 2.0, 'maxParticles': 10}, out)
)");
        // Python's error output is joined to the normal output, so that a failing script explains
        // itself in the assertion below.
        const auto result =
            vorn::test::runCommand("python3 " + vorn::test::shellQuote(dir.file("sheets.py")) + " " +
                                   vorn::test::shellQuote(dir.path()) + " 2>&1");
        ASSERT_EQ(result.status, 0) << result.output;
    }

    vorn::test::LogCapture log;
    vorn::test::TempDir dir;
    // Not owned. A test that destroys the instance must fetch the pointer again before using it.
    ArmatureDataManager* manager = nullptr;
};

// Records made with new hold one reference; the test drops it once the manager has its own.
template <class T>
T* makeNamed(const std::string& name)
{
    // The caller owns the reference that new gives and has to release it once the data has been
    // added.
    T* data = new T();
    data->name = name;
    return data;
}

// Covers the link between the data maps and the per-file records: adding writes the name to the
// file's record and the data to a map shared by all files, and unloading a file removes whatever
// its record names.
TEST_F(ArmatureDataManagerTest, RecordsNamesBeforeInsertingAndUnloadsThem)
{
    // A fresh empty record that stays.
    axstudio::RelativeData* fresh = manager->getRelativeData("never.json");
    // Asking for an unknown path creates a record instead of returning null. The marker written
    // through this pointer is found by the next call, so both refer to the same stored record.
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->armatures.empty());
    fresh->textures.push_back("marker");
    EXPECT_EQ(manager->getRelativeData("never.json")->textures, Strings{"marker"});

    auto* first = makeNamed<axstudio::ArmatureData>("hero");
    auto* second = makeNamed<axstudio::ArmatureData>("hero");
    // A reference of the test's own, so that the object outlives its replacement and its count can
    // be read. The count goes from 2 to 3 when the map takes it and back to 2 when the second
    // "hero" replaces it; two releases then free it.
    first->retain();
    manager->addArmatureData("hero", first, "a.json");
    manager->addArmatureData("hero", second, "a.json");
    // The name is recorded at each add, so the replaced entry leaves a duplicate in the record
    // although the map holds one "hero".
    EXPECT_EQ(manager->getRelativeData("a.json")->armatures, (Strings{"hero", "hero"}));
    EXPECT_EQ(manager->getArmatureData("hero"), second);
    EXPECT_EQ(first->getReferenceCount(), 2u) << "the replaced data is released by the map";
    first->release();
    first->release();
    second->release();

    // b.json replaces a.json's animation; unloading a.json removes the replacement too.
    auto* walkA = makeNamed<axstudio::AnimationData>("walk");
    auto* walkB = makeNamed<axstudio::AnimationData>("walk");
    auto* texture = makeNamed<axstudio::TextureData>("arm");
    manager->addAnimationData("walk", walkA, "a.json");
    // The map now holds walkB, yet "walk" stands in the records of both files. Removal goes by
    // name and does not ask which file's data is stored.
    manager->addAnimationData("walk", walkB, "b.json");
    manager->addTextureData("arm", texture, "b.json");
    walkA->release();
    walkB->release();
    texture->release();
    manager->removeArmatureFileInfo("a.json");
    EXPECT_EQ(manager->getArmatureData("hero"), nullptr);
    EXPECT_EQ(manager->getAnimationData("walk"), nullptr);
    EXPECT_EQ(manager->getTextureData("arm"), texture);
    // Since asking creates a record, an empty answer here means that the old one, which held two
    // names, is gone.
    EXPECT_TRUE(manager->getRelativeData("a.json")->armatures.empty()) << "the record was erased";

    // Removing by id leaves the record; unknown ids do nothing.
    manager->removeTextureData("arm");
    manager->removeTextureData("nothing");
    EXPECT_EQ(manager->getTextureData("arm"), nullptr);
    // Removal by id touches the map alone, so the record still names a texture that no longer
    // exists. A later unload of b.json meets the same unknown id as the call above.
    EXPECT_EQ(manager->getRelativeData("b.json")->textures, Strings{"arm"});
}

// init on a manager in use releases the stored data but leaves the records, so the names of the
// files' contents outlast the contents.
TEST_F(ArmatureDataManagerTest, InitEmptiesTheMapsAndKeepsTheRecords)
{
    auto* armature = makeNamed<axstudio::ArmatureData>("hero");
    manager->addArmatureData("hero", armature, "a.json");
    armature->release();
    auto* texture = makeNamed<axstudio::TextureData>("arm");
    // Without a path the texture is recorded under the empty path, which the last expectation
    // reads.
    manager->addTextureData("arm", texture);
    texture->release();
    ASSERT_TRUE(manager->init());
    EXPECT_TRUE(manager->getArmatureDatas().empty());
    EXPECT_TRUE(manager->getTextureDatas().empty());
    EXPECT_EQ(manager->getRelativeData("a.json")->armatures, Strings{"hero"});
    EXPECT_EQ(manager->getRelativeData("")->textures, Strings{"arm"});
}

// The one-path form turns automatic loading of sheets on, and the form with image, plist and
// configuration turns it off. The flag belongs to the manager and not to a file.
TEST_F(ArmatureDataManagerTest, AutoLoadFlagFollowsTheLastCall)
{
    // An empty object decodes to nothing, so the flag is all that changes here.
    const std::string path = vorn::test::writeArmatureJson(dir, "empty.json", "{}");
    EXPECT_FALSE(manager->isAutoLoadSpriteFile());
    manager->addArmatureFileInfo(path);
    EXPECT_TRUE(manager->isAutoLoadSpriteFile());
    manager->addArmatureFileInfo("", "", path);
    EXPECT_FALSE(manager->isAutoLoadSpriteFile());
    // A path that was given before still sets the flag again.
    manager->addArmatureFileInfo(path);
    EXPECT_TRUE(manager->isAutoLoadSpriteFile());
}

// Two lists decide whether a file is read: the manager's records and the reader's list of loaded
// files. Removal has to clear both, or a later load would be ignored.
TEST_F(ArmatureDataManagerTest, LoadsOncePerPathUntilRemoved)
{
    const std::string path = vorn::test::writeArmatureJson(
        dir, "hero.json", "{'armature_data': [{'name': 'hero', 'version': 2.0}]}");
    manager->addArmatureFileInfo(path);
    axstudio::ArmatureData* loaded = manager->getArmatureData("hero");
    ASSERT_NE(loaded, nullptr);
    EXPECT_FLOAT_EQ(loaded->version, 2.0f);

    // Listed: the file is not read again.
    manager->addArmatureFileInfo(path);
    // A second decode would have recorded the name again, giving two entries as repeated adds do.
    EXPECT_EQ(manager->getRelativeData(path)->armatures, Strings{"hero"});

    manager->removeArmatureFileInfo(path);
    EXPECT_EQ(manager->getArmatureData("hero"), nullptr);
    manager->addArmatureFileInfo(path);
    EXPECT_NE(manager->getArmatureData("hero"), nullptr);

    // A path never loaded by the manager is still forgotten by the reader.
    const std::string other =
        vorn::test::writeArmatureJson(dir, "other.json", "{'texture_data': [{'name': 'arm'}]}");
    // This load goes round the manager and straight to the reader. If the removal left the path in
    // the reader's list, the second load would be ignored and "arm" would stay missing.
    axstudio::DataReaderHelper::getInstance()->loadConfigFile(other);
    manager->removeArmatureFileInfo(other);
    EXPECT_EQ(manager->getTextureData("arm"), nullptr);
    axstudio::DataReaderHelper::getInstance()->loadConfigFile(other);
    EXPECT_NE(manager->getTextureData("arm"), nullptr);

    // A synchronous load ignores an unknown extension: nothing is decoded, nothing logged.
    const std::string text =
        vorn::test::writeArmatureJson(dir, "hero.txt", "{'texture_data': [{'name': 'txt'}]}");
    // Earlier loads may have logged, so the log is emptied to make the check below speak of this
    // file alone.
    log.clear();
    manager->addArmatureFileInfo(text);
    EXPECT_EQ(manager->getTextureData("txt"), nullptr);
    EXPECT_FALSE(log.contains("DataReaderHelper")) << log.text();

    // destroyInstance purges the reader's list with it.
    ArmatureDataManager::destroyInstance();
    // The old pointer is dead after destroyInstance. The new manager starts empty, and the load
    // below works only if the reader's list was emptied too.
    manager = ArmatureDataManager::getInstance();
    EXPECT_EQ(manager->getArmatureData("hero"), nullptr);
    manager->addArmatureFileInfo(path);
    EXPECT_NE(manager->getArmatureData("hero"), nullptr);
}

// One old file that exercises most members of the format, with the values chosen so that defaults,
// scaling and version rules each give a different number.
TEST_F(ArmatureDataManagerTest, DecodesTheArmatureRowsOfOldFiles)
{
    // Version 0.2: durations become indices, a copy of the last frame ends the list, rotations
    // unwrap, colour comes from element 0 of a node that is an array.
    const std::string path = vorn::test::writeArmatureJson(dir, "hero.json", R"({
  'content_scale': 2,
  'armature_data': [{'name': 'hero', 'version': 0.2, 'bone_data': [
    {'name': 'arm', 'parent': 'body', 'x': 1.5, 'y': -2, 'z': 3, 'kX': 0.25, 'kY': 0.5, 'cX': 2, 'cY': 3,
     'color': {'a': 1},
     'display_data': [
       {'displayType': 0, 'name': 'arm.png', 'skin_data': [{'x': 1, 'y': 2, 'cX': 0.5, 'kY': 0.75}]},
       {'displayType': 1, 'name': 'sword'},
       {'displayType': 2, 'name': 'ignored', 'plist': 'fx/fire.plist'},
       {'displayType': 9, 'name': 'ghost'}]},
    [{'a': 10, 'r': 20, 'g': 30, 'b': 40}]]}],
  'animation_data': [{'name': 'hero', 'mov_data': [
    {'name': 'walk', 'dr': 10, 'sc': 0.5, 'to': 4, 'drTW': 8, 'twE': 2, 'lp': False, 'mov_bone_data': [
      {'name': 'arm', 'dl': 0.25, 'frame_data': [
        {'dr': 3, 'x': 1, 'kX': 3.0, 'fi': 99},
        {'dr': 5, 'kX': -3.0, 'twEP': [0.1, 0.2, 0.3], 'evt': 'step', 'bd_src': 770, 'bd_dst': 1,
         'tweenFrame': False, 'dI': 1, 'twE': -1}]}]},
    {'name': 'idle', 'sc': 4}]}],
  'texture_data': [{'name': 'arm', 'width': 10, 'height': 12, 'pX': 0.25, 'pY': 0.75,
    'contour_data': [{'vertex': [{'x': 1, 'y': 1}, {'x': 2, 'y': 2}, {'x': 3, 'y': 3}]}]}]
})");
    // The load decodes armatures, animations and textures in one go; the expectations below follow
    // the file from top to bottom.
    manager->addArmatureFileInfo(path);

    axstudio::ArmatureData* armature = manager->getArmatureData("hero");
    ASSERT_NE(armature, nullptr);
    EXPECT_FLOAT_EQ(armature->version, 0.2f);
    EXPECT_EQ(armature->bones.size(), 2u);
    axstudio::BoneData* arm = armature->getBoneData("arm");
    ASSERT_NE(arm, nullptr);
    EXPECT_EQ(arm->parentName, "body");
    // The content scale of 2 multiplies positions: 1.5 becomes 3 and -2 becomes -4. Draw order,
    // skew and scale keep the file's values.
    EXPECT_FLOAT_EQ(arm->x, 3.0f);
    EXPECT_FLOAT_EQ(arm->y, -4.0f);
    EXPECT_EQ(arm->zOrder, 3);
    EXPECT_FLOAT_EQ(arm->skewX, 0.25f);
    EXPECT_FLOAT_EQ(arm->skewY, 0.5f);
    EXPECT_FLOAT_EQ(arm->scaleX, 2.0f);
    EXPECT_FLOAT_EQ(arm->scaleY, 3.0f);
    EXPECT_FALSE(arm->colorEnabled) << "colour objects apply from 1.1";
    ASSERT_EQ(arm->displays.size(), 4u);

    auto* sprite = dynamic_cast<axstudio::SpriteDisplayData*>(arm->getDisplayData(0));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->displayName, "arm.png");
    // A skin's position is scaled like a bone's, 1 to 2 and 2 to 4. Its missing scaleY falls back
    // to 1.
    EXPECT_FLOAT_EQ(sprite->imageTransform.x, 2.0f);
    EXPECT_FLOAT_EQ(sprite->imageTransform.y, 4.0f);
    EXPECT_FLOAT_EQ(sprite->imageTransform.scaleX, 0.5f);
    EXPECT_FLOAT_EQ(sprite->imageTransform.scaleY, 1.0f);
    EXPECT_FLOAT_EQ(sprite->imageTransform.skewX, 1.0f) << "a skin's skew defaults to 1";
    EXPECT_FLOAT_EQ(sprite->imageTransform.skewY, 0.75f);
    EXPECT_EQ(arm->getDisplayData(1)->displayType, axstudio::DisplayKind::Armature);
    EXPECT_EQ(arm->getDisplayData(1)->displayName, "sword");
    ASSERT_NE(dynamic_cast<axstudio::ParticleDisplayData*>(arm->getDisplayData(2)), nullptr);
    // A particle's name is its plist, resolved against the configuration's folder; the "name"
    // member beside it is not used.
    EXPECT_EQ(arm->getDisplayData(2)->displayName, dir.path() + "fx/fire.plist");
    // An unknown display type is stored as a sprite record that keeps the number 9 but has no
    // name, so the positions of the other displays stay as the file has them.
    ASSERT_NE(dynamic_cast<axstudio::SpriteDisplayData*>(arm->getDisplayData(3)), nullptr);
    EXPECT_EQ(static_cast<int>(arm->getDisplayData(3)->displayType), 9);
    EXPECT_EQ(arm->getDisplayData(3)->displayName, "");

    // This bone is an array in the file and so has no name, which is why it is found under the
    // empty one. Its colour comes from its first element even in version 0.2. Color4B takes red,
    // green, blue, alpha, so the file's alpha of 10 comes last.
    axstudio::BoneData* listed = armature->getBoneData("");
    ASSERT_NE(listed, nullptr);
    EXPECT_TRUE(listed->colorEnabled);
    EXPECT_EQ(listed->getColor(), ax::Color4B(20, 30, 40, 10));

    axstudio::AnimationData* animation = manager->getAnimationData("hero");
    ASSERT_NE(animation, nullptr);
    // Movements keep the order of the file, apart from the lookup by name.
    EXPECT_EQ(animation->movementOrder, (Strings{"walk", "idle"}));
    axstudio::MovementData* walk = animation->getMovement("walk");
    ASSERT_NE(walk, nullptr);
    EXPECT_FALSE(walk->loop);
    EXPECT_EQ(walk->duration, 10);
    EXPECT_FLOAT_EQ(walk->scale, 0.5f);
    EXPECT_EQ(walk->transitionFrames, 4);
    EXPECT_EQ(walk->passFrames, 8);
    EXPECT_EQ(walk->tweenEasing, 2);
    axstudio::MovementData* idle = animation->getMovement("idle");
    ASSERT_NE(idle, nullptr);
    // A movement without "lp" loops.
    EXPECT_TRUE(idle->loop);
    EXPECT_FLOAT_EQ(idle->scale, 1.0f) << "\"sc\" is read only with \"dr\"";

    axstudio::MovementBoneData* track = walk->getMovementBoneData("arm");
    ASSERT_NE(track, nullptr);
    EXPECT_FLOAT_EQ(track->delay, 0.25f);
    // The track's duration is the sum of its frames' durations, 3 + 5. The closing copy adds
    // nothing to it.
    EXPECT_FLOAT_EQ(track->duration, 8.0f);
    ASSERT_EQ(track->keyFrames.size(), 3u);
    axstudio::FrameData* f0 = track->getFrameData(0);
    axstudio::FrameData* f1 = track->getFrameData(1);
    axstudio::FrameData* f2 = track->getFrameData(2);
    EXPECT_EQ(f0->frameIndex, 0) << "\"fi\" is not read below 0.3";
    EXPECT_EQ(f0->duration, 3);
    EXPECT_FLOAT_EQ(f0->x, 2.0f);
    // The two frames turn from 3.0 to -3.0, a step of 6 radians, which is more than half a turn.
    // The earlier frame is moved by a full turn to -3.283, so the tween covers 0.283 radians the
    // short way.
    EXPECT_FLOAT_EQ(f0->skewX, static_cast<float>(3.0 - kTestTwoPi));
    // A frame starts where the one before it ends: 0 + 3. The same rule puts the closing copy at 3
    // + 5 = 8.
    EXPECT_EQ(f1->frameIndex, 3);
    EXPECT_EQ(f1->duration, 5);
    EXPECT_FLOAT_EQ(f1->skewX, -3.0f);
    EXPECT_EQ(f1->eventName, "step");
    // 770 and 1 are the GL values of these two factors. A frame that names none, such as the
    // first, gets ONE and ONE_MINUS_SRC_ALPHA, the blend for premultiplied alpha.
    EXPECT_EQ(f1->blendFunc.src, ax::backend::BlendFactor::SRC_ALPHA);
    EXPECT_EQ(f1->blendFunc.dst, ax::backend::BlendFactor::ONE);
    EXPECT_FALSE(f1->interpolated);
    EXPECT_EQ(f1->displayIndex, 1);
    EXPECT_EQ(f1->tweenEasing, -1);
    ASSERT_EQ(f1->easingParamCount, 3);
    EXPECT_FLOAT_EQ(f1->easingParams[2], 0.3f);
    EXPECT_EQ(f0->blendFunc.src, ax::backend::BlendFactor::ONE);
    EXPECT_EQ(f0->blendFunc.dst, ax::backend::BlendFactor::ONE_MINUS_SRC_ALPHA);
    EXPECT_TRUE(f0->interpolated);
    // The copy of the last frame closes the track.
    EXPECT_EQ(f2->frameIndex, 8);
    EXPECT_EQ(f2->duration, 5);
    EXPECT_FLOAT_EQ(f2->skewX, -3.0f);
    // The copy takes over the duration and the pose but not the event; otherwise "step" would
    // stand at two places of the track.
    EXPECT_EQ(f2->eventName, "");

    axstudio::TextureData* texture = manager->getTextureData("arm");
    ASSERT_NE(texture, nullptr);
    // Texture sizes and contour points are not multiplied by the content scale.
    EXPECT_FLOAT_EQ(texture->width, 10);
    EXPECT_FLOAT_EQ(texture->height, 12);
    EXPECT_FLOAT_EQ(texture->pivotX, 0.25f);
    EXPECT_FLOAT_EQ(texture->pivotY, 0.75f);
    ASSERT_NE(texture->getContourData(0), nullptr);
    const auto& vertices = texture->getContourData(0)->vertices;
    ASSERT_EQ(vertices.size(), 3u);
    // The contour is stored in reverse: the file's 1, 2, 3 become 3, 2, 1.
    EXPECT_EQ(vertices[0].x, 3);
    EXPECT_EQ(vertices[1].x, 2);
    EXPECT_EQ(vertices[2].y, 1);

    EXPECT_EQ(manager->getRelativeData(path)->armatures, Strings{"hero"});
    EXPECT_EQ(manager->getRelativeData(path)->animations, Strings{"hero"});
    EXPECT_EQ(manager->getRelativeData(path)->textures, Strings{"arm"});
}

// The same two frames are read under three versions, one on either side of each rule's limit. The
// version of the armature data governs the animation data that follows it in the file.
TEST_F(ArmatureDataManagerTest, VersionRulesOfFrames)
{
    // What one version must give: the first frame's skews after unwrapping, the number of key
    // frames, the second frame's index, and whether the colour applies.
    struct Row
    {
        const char* version;
        float skewX0;
        float skewY0;
        size_t frames;
        int index1;
        bool colour;
    };
    const Row rows[] = {
        // Unwrapped below 1.0, "fi" from 0.3 on, no closing copy.
        {"0.5", static_cast<float>(3.0 - kTestTwoPi), static_cast<float>(-3.0 + kTestTwoPi), 2, 10, false},
        {"1.0", 3.0f, -3.0f, 2, 10, false},
        {"1.1", 3.0f, -3.0f, 2, 10, true},
    };
    for (const Row& row : rows)
    {
        // The version is part of the file name and of the animation's name, so each row loads a
        // file and finds an animation of its own.
        const std::string name = std::string("v") + row.version + ".json";
        const std::string path = vorn::test::writeArmatureJson(dir, name, std::string(R"({
  'armature_data': [{'name': 'a', 'version': )") + row.version + R"(}],
  'animation_data': [{'name': 'v)" + row.version + R"(', 'mov_data': [{'name': 'm', 'mov_bone_data': [
    {'name': 'b', 'frame_data': [
      {'fi': 0, 'dr': 7, 'kX': 3.0, 'kY': -3.0, 'color': {'a': 100, 'r': 1}},
      {'fi': 10, 'kX': -3.0, 'kY': 3.0}]}]}]}]})");
        manager->addArmatureFileInfo(path);
        axstudio::AnimationData* animation = manager->getAnimationData(std::string("v") + row.version);
        ASSERT_NE(animation, nullptr) << row.version;
        axstudio::MovementBoneData* track = animation->getMovement("m")->getMovementBoneData("b");
        ASSERT_NE(track, nullptr) << row.version;
        ASSERT_EQ(track->keyFrames.size(), row.frames) << row.version;
        axstudio::FrameData* f0 = track->getFrameData(0);
        // The skews are opposed to test both directions. Below 1.0, skewX of 3.0 before -3.0 loses
        // a turn and becomes -3.283, and skewY of -3.0 before 3.0 gains one and becomes 3.283.
        EXPECT_FLOAT_EQ(f0->skewX, row.skewX0) << row.version;
        EXPECT_FLOAT_EQ(f0->skewY, row.skewY0) << row.version;
        // The file says 7, but from 0.3 on the frame index places the frames and the duration
        // keeps its default of 1.
        EXPECT_EQ(f0->duration, 1) << row.version << ": \"dr\" is read only below 0.3";
        EXPECT_EQ(track->getFrameData(1)->frameIndex, row.index1) << row.version;
        EXPECT_EQ(f0->colorEnabled, row.colour) << row.version;
        if (row.colour)
        {
            // The colour in the file has alpha and red only; the missing green and blue are 255.
            EXPECT_EQ(f0->getColor(), ax::Color4B(1, 255, 255, 100));
        }
    }
}

// Broken text decodes to nothing, while valid text with members of the wrong kind decodes with
// defaults in their place. Neither may crash or stop the files that follow.
TEST_F(ArmatureDataManagerTest, DamagedDocumentsDecodeWhatTheyCan)
{
    // One file's text and the texture it must still give, or nullptr when no texture may be
    // recorded for it.
    struct Row
    {
        const char* name;
        std::string content;
        const char* texture;
    };
    // 200,000 open arrays, never closed: a parser that recurses for each level without a limit
    // would overflow the stack.
    const std::string nested(200000, '[');
    const Row rows[] = {
        {"bom.json", "\xEF\xBB\xBF{\"texture_data\": [{\"name\": \"bom\"}]}", "bom"},
        {"broken.json", "{\"texture_data\": [{\"name\": \"broken\"}", nullptr},
        {"empty.json", "", nullptr},
        {"deep.json", "{\"texture_data\": " + nested, nullptr},
        {"array.json", "[{\"texture_data\": [{\"name\": \"array\"}]}]", nullptr},
        {"kinds.json",
         "{\"content_scale\": \"x\", \"armature_data\": {\"name\": \"obj\"}, \"texture_data\": [1, null, "
         "{\"name\": 5, \"width\": \"w\", \"contour_data\": [{\"vertex\": [7, {\"x\": \"s\"}]}]}, {\"name\": "
         "\"kinds\", \"width\": 1e300}], \"config_file_path\": [3, null]}",
         "kinds"},
    };
    for (const Row& row : rows)
    {
        const std::string path = dir.write(row.name, row.content);
        manager->addArmatureFileInfo(path);
        if (row.texture != nullptr)
        {
            EXPECT_NE(manager->getTextureData(row.texture), nullptr) << row.name;
        }
        else
        {
            EXPECT_TRUE(manager->getRelativeData(path)->textures.empty()) << row.name;
        }
    }
    // An object where an array of armatures belongs is not taken as a single armature.
    EXPECT_EQ(manager->getArmatureData("obj"), nullptr);
    // Texture elements that are not objects, or whose name is not a string, are recorded without a
    // name, and the map keeps one entry under the empty string. The object with the contour comes
    // last of these, so it is the one found.
    axstudio::TextureData* unnamed = manager->getTextureData("");
    ASSERT_NE(unnamed, nullptr);
    ASSERT_NE(unnamed->getContourData(0), nullptr);
    // The number 7 and the object with a text for "x" each count as a vertex, so damaged points do
    // not shorten the contour.
    EXPECT_EQ(unnamed->getContourData(0)->vertices.size(), 2u);
    // 1e300 is a valid double but beyond the range of float, so narrowing it gives infinity.
    EXPECT_TRUE(std::isinf(manager->getTextureData("kinds")->width));

    // A missing file decodes nothing.
    manager->addArmatureFileInfo(dir.file("missing.json"));
    // The query itself creates the record, so an empty one is what an unread file looks like.
    EXPECT_TRUE(manager->getRelativeData(dir.file("missing.json"))->armatures.empty());

    // Members of the wrong kind inside frames and displays.
    const std::string frames = vorn::test::writeArmatureJson(dir, "frames.json", R"({
  'armature_data': [{'name': 'k', 'version': 2.0, 'bone_data': [{'name': 'b', 'display_data': [
    {'displayType': 2147483648}, {'displayType': 2, 'plist': 5}, {'displayType': 0, 'skin_data': 'x'}]}]}],
  'animation_data': [{'name': 'k', 'mov_data': [{'name': 'm', 'mov_bone_data': [{'name': 'b', 'frame_data': [
    {'twEP': 'abc', 'fi': 1e300, 'tweenFrame': 1, 'color': 'red'}, {'twEP': [None, 'x', 1]}]}]}]}]})");
    manager->addArmatureFileInfo(frames);
    axstudio::BoneData* bone = manager->getArmatureData("k")->getBoneData("b");
    ASSERT_EQ(bone->displays.size(), 3u);
    // 2147483648 is one past the largest int. It does not wrap to a negative kind but falls back
    // to the sprite kind, as the frame index of 1e300 below falls back to 0.
    EXPECT_EQ(bone->getDisplayData(0)->displayType, axstudio::DisplayKind::Sprite);
    EXPECT_EQ(bone->getDisplayData(1)->displayName, "");
    axstudio::MovementBoneData* track =
        manager->getAnimationData("k")->getMovement("m")->getMovementBoneData("b");
    ASSERT_EQ(track->keyFrames.size(), 2u);
    EXPECT_EQ(track->getFrameData(0)->easingParamCount, 0);
    EXPECT_EQ(track->getFrameData(0)->frameIndex, 0);
    EXPECT_FALSE(track->getFrameData(0)->interpolated) << "only the literal true is true";
    // From 1.1 on the presence of "color" enables the colour, even when it is a string with no
    // channels to read. Each channel then stays at 255.
    EXPECT_TRUE(track->getFrameData(0)->colorEnabled);
    EXPECT_EQ(track->getFrameData(0)->a, 255);
    ASSERT_EQ(track->getFrameData(1)->easingParamCount, 3);
    // The null and the text become 0 and keep their places, so the 1 is still the third parameter.
    // Dropping them would shift the easing curve's parameters.
    EXPECT_EQ(track->getFrameData(1)->easingParams[0], 0.0f);
    EXPECT_EQ(track->getFrameData(1)->easingParams[1], 0.0f);
    EXPECT_EQ(track->getFrameData(1)->easingParams[2], 1.0f);
}

// Follows sheets from the names in a configuration to the record and both frame caches, and back
// out again on removal.
TEST_F(ArmatureDataManagerTest, LoadsTheSheetsAFileNames)
{
    ASSERT_NO_FATAL_FAILURE(writeSheets());
    // "sheet.png" and "sheet" lead to the same sheet.plist, since the extension is replaced. The
    // other two test a plist that is no sprite sheet and a name with no file behind it.
    const std::string path = vorn::test::writeArmatureJson(
        dir, "hero.json", "{'config_file_path': ['sheet.png', 'fire.plist', 'missing.png', 'sheet']}");
    manager->addArmatureFileInfo(path);
    const std::string sheet = dir.file("sheet.plist");
    EXPECT_EQ(manager->getRelativeData(path)->plistFiles, (Strings{sheet, sheet}))
        << "the particle plist and the missing sheet are skipped";

    const auto* frames = axstudio::ArmatureSpriteFrameCache::getInstance()->getSpriteFrames(sheet);
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->size(), 2u);
    // Empties the pool first, so that the count below consists of lasting owners and not of
    // references waiting for release.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ax::SpriteFrame* arm = ax::SpriteFrameCache::getInstance()->findFrame("arm.png");
    ASSERT_NE(arm, nullptr);
    // Added twice, retained once: the engine's cache and this one.
    EXPECT_EQ(arm->getReferenceCount(), 2u);
    EXPECT_EQ(axstudio::ArmatureSpriteFrameCache::getInstance()->getSpriteFrames(dir.file("fire.plist")),
              nullptr);

    // Unloading drops the frames from both caches.
    arm->retain();
    // The reference taken above keeps the frame alive while both caches let go: 3 goes down to 1.
    // Without it the count would be read from a deleted object.
    manager->removeArmatureFileInfo(path);
    EXPECT_EQ(ax::SpriteFrameCache::getInstance()->findFrame("arm.png"), nullptr);
    EXPECT_EQ(axstudio::ArmatureSpriteFrameCache::getInstance()->getSpriteFrames(sheet), nullptr);
    EXPECT_EQ(arm->getReferenceCount(), 1u);
    arm->release();

    // Without auto-load (the three-path form) the file's own sheets are not loaded.
    manager->addArmatureFileInfo(dir.file("sheet.png"), sheet, path);
    // The file names the sheet twice, so loading its own names would add two more entries. The
    // single one comes from the plist passed in the call.
    EXPECT_EQ(manager->getRelativeData(path)->plistFiles, Strings{sheet});
}

// Works on the armature frame cache directly. It holds references of its own beside those of the
// engine's cache, and the counts show which of the two let go.
TEST_F(ArmatureDataManagerTest, FrameCacheListsMissingFramesAndReleasesAtPurge)
{
    ASSERT_NO_FATAL_FAILURE(writeSheets());
    auto* cache = axstudio::ArmatureSpriteFrameCache::getInstance();

    // Without its image the engine's cache holds none of the sheet's frames: both are
    // listed as null and skipped on release.
    const std::string lost = dir.write("lost.plist", vorn::test::TempDir::read(dir.file("sheet.plist")));
    // The plist is a copy under another name, so it is read without trouble; its image is what
    // does not exist.
    cache->addSpriteFrameFromFile(lost, dir.file("missing.png"));
    const auto* nulls = cache->getSpriteFrames(lost);
    ASSERT_NE(nulls, nullptr);
    // The list keeps a place for each frame the plist names, found or not. Whoever walks it must
    // allow for null, as the removal below does.
    EXPECT_EQ(*nulls, (std::vector<ax::SpriteFrame*>{nullptr, nullptr}));
    cache->removeSpriteFrameFromFile(lost);
    EXPECT_EQ(cache->getSpriteFrames(lost), nullptr);

    const std::string sheet = dir.file("sheet.plist");
    cache->addSpriteFrameFromFile(sheet, dir.file("sheet.png"));
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ax::SpriteFrame* arm = ax::SpriteFrameCache::getInstance()->findFrame("arm.png");
    ASSERT_NE(arm, nullptr);
    arm->retain();
    // Three owners: the engine's cache, the armature frame cache and the test.
    EXPECT_EQ(arm->getReferenceCount(), 3u);
    axstudio::ArmatureSpriteFrameCache::purge();
    // The purge gives back one reference. The frame stays in the engine's cache, which is why the
    // removal that follows still has something to drop.
    EXPECT_EQ(arm->getReferenceCount(), 2u) << "purge releases the frames it holds";

    // A sheet never added still leaves the engine's cache.
    axstudio::ArmatureSpriteFrameCache::getInstance()->removeSpriteFrameFromFile(sheet);
    // After the purge getInstance makes a new, empty cache that has no list for this sheet. The
    // removal must not stop there, or the engine's cache would keep the frames.
    EXPECT_EQ(ax::SpriteFrameCache::getInstance()->findFrame("arm.png"), nullptr);
    EXPECT_EQ(arm->getReferenceCount(), 1u);
    arm->release();
}

} // namespace
