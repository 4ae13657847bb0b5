/*
 * Drives animated sprites and the manager behind them from files on disk to frames on screen. The
 * fixture writes small sheets of flat-coloured frames into a cache, notes their names, and hands
 * that list over when the resources are made ready, so sheets are normally built before
 * readyWithSheets(). Creating a sprite requests its sheet, Play records what it should show, and
 * stepping the main loop lets the load finish and wake the sprites waiting on it. Results are read
 * from the manager's tables, the frame cache, the log and a drawn pixel. Time comes from two
 * counters in the fixture, so idle and late cases need no real waiting. The last two tests are a
 * parent and a child process, the latter under a memory cap.
 */
#include "game/world/VKAnimationAciton.h"

#include "engine/2d/Animation.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/base/ScriptEngineManager.h"
#include "engine/renderer/TextureCache.h"
#include "engine/renderer/backend/ProgramState.h"
#include "game/world/AtlasInfo.h"
#include "game/world/VKAnimationManager.h"
#include "tests/engine/base/RecordingScriptEngine.h"
#include "tests/game/world/WorldResourcesTestSupport.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace
{

using vorn::test::shellQuote;

// The name goes into the image tool's command and the value is compared with drawn pixels, so the
// two must mean the same colour. That is why pure green is spelt "lime": "green" would give 0,
// 128, 0.
struct Colour
{
    const char* name;
    ax::Color4B rgba;
};
const Colour kPalette[] = {
    {"red", {255, 0, 0, 255}},      {"lime", {0, 255, 0, 255}},      {"blue", {0, 0, 255, 255}},
    {"yellow", {255, 255, 0, 255}}, {"magenta", {255, 0, 255, 255}}, {"cyan", {0, 255, 255, 255}},
};

// "player_0010_0_2_0_0003.png": kind name, id, variant, action, direction, index.
std::string frameName(int id, int variant, int action, int direction, int index)
{
    return fmt::format("player_{:04d}_{}_{}_{}_{:04d}.png", id, variant, action, direction, index);
}

// The direction is left out because one sheet holds the frames of several directions. Id 10,
// variant 0, action 2 gives "anim/player/player_0010_0_2.png".
std::string sheetName(int id, int variant, int action)
{
    return fmt::format("anim/player/player_{:04d}_{}_{}.png", id, variant, action);
}

class VKAnimationTest : public vorn::test::WorldResourcesTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base only returns from the base's own function; the wrapper ends
        // this set-up too instead of going on with half a fixture.
        ASSERT_NO_FATAL_FAILURE(WorldResourcesTest::SetUp());
        // BadInputIsRefused copies this image into the sheet folder as a sheet that comes without
        // a table of records.
        sh("mkdir -p cache/res/public && convert -size 4x4 xc:gray50 PNG32:cache/res/public/0.png");
        // The lambdas read the members at every call, so a test moves time by adding to seconds or
        // millis, with no need to set the clock again.
        VKAnimationManager::SetClock([this] { return seconds; });
        VKAnimationAciton::SetClock([this] { return millis; });
        // The scene starts running, so the sprites put on it play.
        _director->mainLoop(0.0f);
    }
    void TearDown() override
    {
        // Both clocks hold a pointer to this fixture and would outlive it, so they are taken back
        // before the fixture goes.
        VKAnimationManager::SetClock(nullptr);
        VKAnimationAciton::SetClock(nullptr);
        WorldResourcesTest::TearDown();
    }

    // An animation sheet in the official cache: one 16 x 16 frame of a flat colour (the
    // palette in order) per name, side by side, with a CRLF table. `frame` gives a record's
    // offset and untrimmed size, "ox|oy|uw|uh".
    void sheet(const std::string& name, const std::vector<std::string>& frames,
               const std::string& frame = "0|0|16|16")
    {
        std::string convert = "convert -size 16x16";
        std::string records;
        for (size_t i = 0; i < frames.size(); ++i)
        {
            // The palette has six colours and wraps around: a seventh frame would be red again.
            convert += std::string(" xc:") + kPalette[i % std::size(kPalette)].name;
            // Frame 2 with the default geometry becomes " 'name|32|0|16|16|0|0|16|16|0'". The x
            // offset is i * 16, which holds because the tiles are joined left to right in the same
            // order.
            records += fmt::format(" '{}|{}|0|16|16|{}|0'", frames[i], i * 16, frame);
        }
        sh(convert + " +append PNG32:strip.png");
        atlasInCache("strip.png", name, records);
        // readyWithSheets() passes this list on. A sheet added after that call is not in the list
        // it passed, and its load has to be started by hand, as
        // ALoadWakesOnlyTheSpritesOfItsOwnAction does.
        sheets.push_back(name);
    }
    // The frames of one direction: indices 0 .. count-1.
    void playerSheet(int id, int action, int count, int direction = 0)
    {
        std::vector<std::string> frames;
        for (int i = 0; i < count; ++i)
            frames.push_back(frameName(id, 0, action, direction, i));
        sheet(sheetName(id, 0, action), frames);
    }
    // The inner assertion returns from this helper alone, so callers wrap the call in
    // ASSERT_NO_FATAL_FAILURE as well.
    void readyWithSheets() { ASSERT_NO_FATAL_FAILURE(ready({}, {}, sheets)); }

    // Null stands for both an unknown object and a known object without this action. The pointer
    // leads into the manager's own table, and eviction removes entries from it, so look it up
    // again after a step or a release tick.
    const ActionLoad* load(int kind, int id, int variant, int action) const
    {
        // Mind the argument order: ResourceKey takes kind, variant, id, while UsageKey, create and
        // this helper put the id before the variant. All are integers, so a swap compiles and
        // quietly looks up another object.
        const AnimationRes* res = VKAnimationManager::GetInstance()->findResource(
            VKAnimationManager::ResourceKey(kind, variant, id));
        if (!res)
            return nullptr;
        const auto found = res->actionLoads.find(action);
        return found == res->actionLoads.end() ? nullptr : &found->second;
    }
    // State 2 is a finished load; the tests also meet 1 while it is under way and 3 after it
    // failed.
    bool loaded(int kind, int id, int variant, int action) const
    {
        const ActionLoad* l = load(kind, id, variant, action);
        return l && l->state == 2;
    }
    ax::SpriteFrame* cachedFrame(const std::string& name) const
    {
        return ax::SpriteFrameCache::getInstance()->getSpriteFrameByName(name);
    }
    // Draws one frame advanced by dt and reads the window's centre.
    ax::Color4B drawnCentre(float dt)
    {
        // Frames are flat colours, so a single pixel is enough to tell which frame is showing.
        _director->mainLoop(dt);
        const std::vector<uint8_t> pixels = windowPixels();
        return vorn::test::pixelAt(pixels.data(), kWindowSize, kWindowSize / 2, kWindowSize / 2 - 1);
    }
    // The last reference, and the pool's, go.
    static void destroy(ax::Object* object)
    {
        // The caller must hold a retain of its own, and no parent or running action may still hold
        // the object, or its destructor does not run here. Clearing the pool also drops every
        // other object that only the pool was keeping.
        object->release();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    VKAnimationAciton* onStage(VKAnimationAciton* sprite)
    {
        sprite->setPosition(ax::Vec2(kWindowSize / 2.0f, kWindowSize / 2.0f));
        // The scene keeps a reference, so sprites put on stage need no retain. Those left off it
        // are retained by tests that use them across several steps, since the main loop empties
        // the pool.
        _scene->addChild(sprite);
        return sprite;
    }

    std::vector<std::string> sheets;
    // The manager's clock, which decides how long an action has been idle. The sprites' clock
    // below is separate: moving one does not move the other.
    int64_t seconds = 1000000;
    int64_t millis = 5000000;
};

TEST_F(VKAnimationTest, SheetNamesOfEveryKind)
{
    // No frame is stepped between the creations and the checks below, so the requests are still
    // pending when they are read.
    ASSERT_NO_FATAL_FAILURE(readyWithSheets());
    struct Case
    {
        int kind, id, sheets, variant, action;
        std::vector<std::string> names;
    };
    // One sheet gives a name without a suffix, several give _0, _1 and so on. Kind 4 leaves the
    // variant out of its names, while kinds 1, 2 and 9 put it between id and action.
    const std::vector<Case> cases = {
        {4, 12, 1, 0, 5, {"anim/effect/sfx_0012_5.png"}},
        {4,
         12,
         3,
         0,
         6,
         {"anim/effect/sfx_0012_6_0.png", "anim/effect/sfx_0012_6_1.png", "anim/effect/sfx_0012_6_2.png"}},
        {1, 10, 1, 1, 0, {"anim/player/player_0010_1_0.png"}},
        {2, 7, 2, 0, 1, {"anim/monster/monster_0007_0_1_0.png", "anim/monster/monster_0007_0_1_1.png"}},
        {9, 3, 1, 0, 4, {"anim/hair/hair_0003_0_4.png"}},
        {3, 5, 0, 0, 0, {}},
        {3, 6, -2, 0, 0, {}},
    };
    vorn::test::LogCapture log;
    for (const Case& c : cases)
    {
        VKAnimationAciton* sprite = VKAnimationAciton::create(c.kind, c.id, c.sheets, c.variant, c.action);
        ASSERT_NE(sprite, nullptr);
        // Kind 4 takes variant 3 whatever was asked for, and its load is filed under 3. Looking it
        // up with the 0 from the table would find nothing.
        const int variant = c.kind == 4 ? 3 : c.variant;
        EXPECT_EQ(sprite->getVariant(), variant);
        const ActionLoad* l = load(c.kind, c.id, variant, c.action);
        ASSERT_NE(l, nullptr) << c.id;
        EXPECT_EQ(l->sheetNames, c.names) << c.kind << " " << c.id;
        // A sheet count below 1 requests nothing and leaves the action loading.
        EXPECT_EQ(l->state, 1) << c.id;
        for (const std::string& name : c.names)
            EXPECT_TRUE(VKAnimationManager::GetInstance()->isSheetPending(name)) << name;
    }
    // The effect kind tells of its checks.
    for (const char* line : {"VKAnimationAciton::CheckRes ----------- 4_12",
                             "VKAnimationAciton::CheckRes == false ----------- 4_12",
                             "VKAnimationAciton::create------------- anim_4_12"})
        EXPECT_TRUE(log.contains(line)) << line;
    // The same creation with kind 1 writes no such line.
    EXPECT_FALSE(log.contains("----------- 1_10"));
    // Nothing to show yet: the fallback, which for a kind without fallback records (4, 5) is
    // the ten-frame placeholder.
    VKAnimationManager* manager = VKAnimationManager::GetInstance();
    EXPECT_EQ(manager->GetFallbackAnimation(4, 3, 5, 0), manager->getPlaceholder());
    EXPECT_EQ(manager->GetFallbackAnimation(5, 0, 0, 0), manager->getPlaceholder());
    EXPECT_EQ(manager->getPlaceholder()->getFrames().size(), 10u);
    EXPECT_EQ(VKAnimationManager::KindName(5), "");
}

// A script's purge of the texture cache makes a new white texture: the sprite still showing
// the old one shows nothing of its own, and is no click until its frames come.
TEST_F(VKAnimationTest, ASpriteWithoutItsFramesIsNoClickAfterATexturePurge)
{
    playerSheet(10, 2, 4);
    ASSERT_NO_FATAL_FAILURE(readyWithSheets());
    VKAnimationAciton* sprite = onStage(VKAnimationAciton::create(1, 10, 1, 0, 2));
    ax::TextureCache* cache = ax::Director::getInstance()->getTextureCache();
    ax::Texture2D* standIn = sprite->getTexture();
    EXPECT_FALSE(sprite->isClick(0.0f, 10.0f));
    cache->removeAllTextures();
    // Makes sure the case is real: the cache's white texture is now a different object from the
    // one the sprite holds, so comparing with the current one cannot tell that the sprite has no
    // frames.
    ASSERT_NE(cache->getWhiteTexture(), standIn);
    EXPECT_EQ(sprite->getTexture(), standIn);
    EXPECT_FALSE(sprite->isClick(0.0f, 10.0f));
    // The cast picks the overload taking a texture; a bare nullptr would also fit the one taking a
    // file name.
    sprite->setTexture(static_cast<ax::Texture2D*>(nullptr));
    EXPECT_FALSE(sprite->isClick(0.0f, 10.0f));
    EXPECT_TRUE(sprite->Play(2, 0, 0.1f, -1, 0.0, false));
    ASSERT_TRUE(stepUntil([&] { return sprite->isImageReady(); }));
    EXPECT_TRUE(sprite->isClick(0.0f, 10.0f));
}

TEST_F(VKAnimationTest, ASpriteShowsTheRealFramesOnceItsSheetLoads)
{
    // Four frames, so the colours in order are red, lime, blue and yellow.
    playerSheet(10, 2, 4);
    ASSERT_NO_FATAL_FAILURE(readyWithSheets());
    VKAnimationManager* manager = VKAnimationManager::GetInstance();
    VKAnimationAciton* sprite = onStage(VKAnimationAciton::create(1, 10, 1, 0, 2));
    // Nothing of its own is shown yet: the point inside its box is no click.
    EXPECT_FALSE(sprite->isClick(0.0f, 10.0f));
    EXPECT_EQ(sprite->getUseCount(2), 1);
    EXPECT_EQ(sprite->getWaitCount(2), 1);
    ASSERT_NE(load(1, 10, 0, 2), nullptr);
    EXPECT_EQ(load(1, 10, 0, 2)->state, 1);
    EXPECT_TRUE(sprite->Play(2, 0, 0.1f, -1, 0.0, false));
    EXPECT_FALSE(sprite->isImageReady());
    // Waiting sprites are counted per object and action, and waking them empties the list, as the
    // check after the load shows.
    EXPECT_EQ(manager->getWaitingCount(VKAnimationManager::ResourceKey(1, 0, 10), 2), 1u);

    ASSERT_TRUE(stepUntil([&] { return sprite->isImageReady(); }));
    EXPECT_TRUE(sprite->isClick(0.0f, 10.0f));
    EXPECT_EQ(load(1, 10, 0, 2)->state, 2);
    EXPECT_EQ(manager->getWaitingCount(VKAnimationManager::ResourceKey(1, 0, 10), 2), 0u);
    EXPECT_EQ(manager->getSheetTextures().count(sheetName(10, 0, 2)), 1u);
    // The sprite is now looping the real frames from the first: each stays 0.1 s.
    const float steps[] = {0.05f, 0.05f, 0.1f, 0.1f, 0.1f, 0.1f};
    // The first tick of a play only starts it, so its 0.05 s are not counted. The play then stands
    // at 0, 0.05, 0.15, 0.25, 0.35 and 0.45 s, clear of the 0.1 s frame edges, which gives frames
    // 0, 0, 1, 2, 3 and, past the end at 0.4 s, 0 again.
    const int shown[] = {0, 0, 1, 2, 3, 0};
    for (size_t i = 0; i < std::size(steps); ++i)
    {
        const ax::Color4B colour = drawnCentre(steps[i]);
        EXPECT_TRUE(vorn::test::near(colour, kPalette[shown[i]].rgba, 2))
            << i << ": " << vorn::test::describe(colour);
    }

    // Reversed: 4, 3, 2, 1.
    sprite->setAgainstPlay(true);
    sprite->Play(2, 0, 0.1f, -1, 0.0, false);
    // Same steps, counted from 0 like the palette: 0 and 0.05 s show frame 3, then 0.15, 0.25 and
    // 0.35 s show 2, 1 and 0. The direction flag is set before Play, which starts the new run.
    const int reversed[] = {3, 3, 2, 1, 0};
    for (size_t i = 0; i < std::size(reversed); ++i)
    {
        const ax::Color4B colour = drawnCentre(steps[i]);
        EXPECT_TRUE(vorn::test::near(colour, kPalette[reversed[i]].rgba, 2))
            << i << ": " << vorn::test::describe(colour);
    }
    // A later sprite of the same action finds it loaded and shares the manager's animation.
    VKAnimationAciton* second = VKAnimationAciton::create(1, 10, 1, 0, 2);
    // With the action in state 2 there is nothing to wait for, yet the sprite still counts as a
    // user, hence two users below.
    EXPECT_EQ(second->getWaitCount(2), 0);
    EXPECT_EQ(manager->findUsage(VKAnimationManager::UsageKey(1, 10, 0, 2))->users, 2);
    EXPECT_EQ(manager->GetAnimation(1, 10, 0, 2, 0), manager->GetAnimation(1, 10, 0, 2, 0));
    EXPECT_EQ(manager->GetAnimation(1, 10, 0, 2, 0)->getFrames().size(), 4u);
}

TEST_F(VKAnimationTest, FrameListsSpellsAndAnchors)
{
    // Direction 1 lacks frame 3: its list ends there.
    sheet(sheetName(10, 0, 2),
          {frameName(10, 0, 2, 0, 0), frameName(10, 0, 2, 1, 0), frameName(10, 0, 2, 1, 1),
           frameName(10, 0, 2, 1, 2), frameName(10, 0, 2, 1, 4)});
    playerSheet(10, 3, 6);
    // Offset frames: the loader anchors them at their top-left corner.
    sheet(sheetName(10, 0, 5), {frameName(10, 0, 5, 0, 0)}, "2|-3|20|36");
    // The sheet the fallback of kind 1 is made from. It has the same offset as the sheet above, so
    // the two anchor checks at the end differ by rule and not by data.
    sheet(sheetName(7777, 0, 0), {frameName(7777, 0, 0, 0, 0), frameName(7777, 0, 0, 0, 1)}, "2|-3|20|36");
    ASSERT_NO_FATAL_FAILURE(readyWithSheets());
    VKAnimationManager* manager = VKAnimationManager::GetInstance();
    // These holds are users of their own, so the actions stay in use even when the waiter below,
    // which nothing retains, has gone.
    for (int action : {2, 3, 5})
        manager->AcquireAction(1, 10, 0, action);
    VKAnimationAciton* waiter = VKAnimationAciton::create(1, 10, 1, 0, 2);
    // InitAction takes id, sheet count, variant, action; the kind stays the one given to create.
    waiter->InitAction(10, 1, 0, 3);
    // Raised between the two calls, so action 5 is the one requested with the flag set.
    waiter->setFirstFly(1);
    waiter->InitAction(10, 1, 0, 5);
    // The fallback of kind 1 starts the loads of its own sheets.
    EXPECT_EQ(manager->GetFallbackAnimation(1, 0, 0, 0), manager->getPlaceholder());
    // The loads finish in no promised order, so all four are awaited before anything is read.
    ASSERT_TRUE(stepUntil(
        [&] {
            return loaded(1, 10, 0, 2) && loaded(1, 10, 0, 3) && loaded(1, 10, 0, 5) && loaded(1, 7777, 0, 0);
        }));

    ASSERT_NE(manager->GetAnimation(1, 10, 0, 2, 1), nullptr);
    EXPECT_EQ(manager->GetAnimation(1, 10, 0, 2, 1)->getFrames().size(), 3u);
    EXPECT_EQ(manager->GetAnimation(1, 10, 0, 2, 0)->getFrames().size(), 1u);
    // A direction without any frame gives null, not an empty animation.
    EXPECT_EQ(manager->GetAnimation(1, 10, 0, 2, 2), nullptr);

    // The Spell's frame 3 three times: 8 frames out of 6.
    ax::Animation* spell = manager->GetAnimation(1, 10, 0, 3, 0);
    ASSERT_NE(spell, nullptr);
    // The list runs 0, 1, 2, 3, 3, 3, 4, 5: positions 3 to 5 hold frame 3 and position 6 goes on
    // with frame 4.
    ASSERT_EQ(spell->getFrames().size(), 8u);
    for (size_t i : {3u, 4u, 5u})
        EXPECT_EQ(spell->getFrames().at(i)->getSpriteFrame(), cachedFrame(frameName(10, 0, 3, 0, 3))) << i;
    EXPECT_EQ(spell->getFrames().at(6)->getSpriteFrame(), cachedFrame(frameName(10, 0, 3, 0, 4)));

    // First fly: the anchor follows the offset, ((20 / 2 + 2) / 20, (36 / 2 - 3) / 36).
    ASSERT_NE(manager->GetAnimation(1, 10, 0, 5, 0), nullptr);
    const ax::Vec2 flown = cachedFrame(frameName(10, 0, 5, 0, 0))->getAnchorPoint();
    EXPECT_FLOAT_EQ(flown.x, 0.6f);
    EXPECT_FLOAT_EQ(flown.y, 15.0f / 36.0f);
    // The fallback's frames are centred whatever the loader said.
    ax::Animation* fallback = manager->GetFallbackAnimation(1, 0, 0, 0);
    ASSERT_NE(fallback, manager->getPlaceholder());
    EXPECT_EQ(fallback->getFrames().size(), 2u);
    EXPECT_TRUE(cachedFrame(frameName(7777, 0, 0, 0, 1))->getAnchorPoint() == ax::Vec2(0.5f, 0.5f));
}

TEST_F(VKAnimationTest, ALoadWakesOnlyTheSpritesOfItsOwnAction)
{
    // (id 10, action 2) and (id 11, action 1): the same sum of key and action.
    playerSheet(10, 2, 2);
    ASSERT_NO_FATAL_FAILURE(readyWithSheets());
    VKAnimationAciton* a = VKAnimationAciton::create(1, 10, 1, 0, 2);
    // Object 11 has no sheet yet, so this sprite must go on waiting while the other one loads.
    VKAnimationAciton* b = VKAnimationAciton::create(1, 11, 1, 0, 1);
    a->retain();
    b->retain();
    a->Play(2, 0, 0.1f, -1, 0.0, false);
    b->Play(1, 0, 0.1f, -1, 0.0, false);
    ASSERT_TRUE(stepUntil([&] { return a->isImageReady(); }));
    // A few more steps give a wake-up sent to the wrong sprite time to arrive before the check.
    for (int i = 0; i < 5; ++i)
        step();
    EXPECT_FALSE(b->isImageReady());
    VKAnimationManager* manager = VKAnimationManager::GetInstance();
    EXPECT_EQ(manager->getWaitingCount(VKAnimationManager::ResourceKey(1, 0, 11), 1), 1u);

    // Its own sheet arrives (as a finished download would hand it over): it wakes and shows it.
    playerSheet(11, 1, 2);
    // The key and action passed here say whom the finished load is for; the sheet's name alone
    // does not.
    mgr->LoadAsync(sheetName(11, 0, 1), 105, VKAnimationManager::ResourceKey(1, 0, 11), 1);
    ASSERT_TRUE(stepUntil([&] { return b->isImageReady(); }));
    EXPECT_EQ(b->getSpriteFrame(), cachedFrame(frameName(11, 0, 1, 0, 0)));
    // Compares textures and not frames, because this sprite is looping and may be on either of its
    // two frames.
    EXPECT_EQ(a->getSpriteFrame()->getTexture(), cachedFrame(frameName(10, 0, 2, 0, 0))->getTexture());
    a->release();
    b->release();
}

TEST_F(VKAnimationTest, TimedPlaysLastFramesAndTheFinishStep)
{
    // One object per sprite, so that no load of one case serves another.
    for (int id : {20, 21, 22})
        playerSheet(id, 2, 4);
    ASSERT_NO_FATAL_FAILURE(readyWithSheets());

    // Started 2 s before the frames came: with 1.5 s the time is up, with 3 s the play goes on
    // 2 s in, at 3 / 4 s a frame.
    VKAnimationAciton* late = onStage(VKAnimationAciton::create(1, 20, 1, 0, 2));
    VKAnimationAciton* timed = onStage(VKAnimationAciton::create(1, 21, 1, 0, 2));
    vorn::test::LogCapture log;
    // This overload takes delay, loops and a time limit in seconds, and keeps the action and
    // direction the sprite already has.
    late->Play(0.1f, 1, 1.5f);
    timed->Play(0.1f, 1, 3.0f);
    // Moves the sprites' clock before any step, so both plays are 2 s old when their frames
    // arrive.
    millis += 2000;
    ASSERT_TRUE(stepUntil([&] { return late->isImageReady() && timed->isImageReady(); }));
    EXPECT_TRUE(log.contains("VKAnimationAciton::Play time ----------- 2.000000"));
    ax::Texture2D* placeholder = VKAnimationManager::GetInstance()
                                     ->getPlaceholder()
                                     ->getFrames()
                                     .at(0)
                                     ->getSpriteFrame()
                                     ->getTexture();
    // 2 s is past the limit of 1.5 s, so the real frames are not played and the sprite keeps the
    // placeholder.
    EXPECT_EQ(late->getSpriteFrame()->getTexture(), placeholder);
    // The limit is spread over the frames: 3 s / 4 frames = 0.75 s, in place of the 0.1 s passed
    // to Play.
    EXPECT_FLOAT_EQ(timed->getDelayPerUnit(), 0.75f);
    EXPECT_DOUBLE_EQ(timed->getElapsed(), 2.0);
    // An update of 0 places the frame without moving time: 2.0 / 0.75 = 2.67, so frame 2. Another
    // 0.3 s gives 2.3 / 0.75 = 3.07, so frame 3.
    _director->getScheduler()->update(0.0f);
    EXPECT_EQ(timed->getSpriteFrame(), cachedFrame(frameName(21, 0, 2, 0, 2)));
    _director->getScheduler()->update(0.3f);
    EXPECT_EQ(timed->getSpriteFrame(), cachedFrame(frameName(21, 0, 2, 0, 3)));

    // Last frame only: the last frame, no play.
    VKAnimationAciton* last = onStage(VKAnimationAciton::create(1, 22, 1, 0, 2));
    // Play must find the frames loaded, or it would show the fallback in place of the last real
    // frame.
    ASSERT_TRUE(stepUntil([&] { return loaded(1, 22, 0, 2); }));
    EXPECT_TRUE(last->Play(2, 0, 0.1f, 1, 0.0, true));
    EXPECT_EQ(last->getSpriteFrame(), cachedFrame(frameName(22, 0, 2, 0, 3)));
    EXPECT_EQ(last->getNumberOfRunningActions(), 0u);

    // One play, then the finish step: the callback, then hidden unless paused on the last frame.
    struct Case
    {
        bool pause;
        bool visibleAfter;
    };
    for (const Case c : {Case{false, false}, Case{true, true}})
    {
        std::vector<std::pair<std::string, ax::Node*>> finished;
        last->SetAnimationFinishCall([&](const std::string& name, ax::Node* node)
                                     { finished.emplace_back(name, node); });
        // The first case leaves the sprite hidden, so the second also checks that it is shown
        // again.
        last->setIsPauseLastFrame(c.pause);
        EXPECT_TRUE(last->Play(2, 0, 0.1f, 1, 0.0, false));
        EXPECT_NE(last->getCurrentSequence(), nullptr);
        // Uses up the first tick, whose time is not counted, so that the updates of 0.1 s below
        // count in full.
        _director->getScheduler()->update(0.0f);
        // Four frames of 0.1 s need about four updates; the fifth leaves room for rounding.
        for (int i = 0; i < 5 && finished.empty(); ++i)
            _director->getScheduler()->update(0.1f);
        ASSERT_EQ(finished.size(), 1u) << c.pause;
        EXPECT_EQ(finished[0], std::make_pair(std::string(), static_cast<ax::Node*>(last)));
        EXPECT_EQ(last->isVisible(), c.visibleAfter) << c.pause;
        // The last frame stays set even when the sprite has been hidden.
        EXPECT_EQ(last->getSpriteFrame(), cachedFrame(frameName(22, 0, 2, 0, 3)));
        EXPECT_EQ(last->getCurrentSequence(), nullptr);
    }
}

TEST_F(VKAnimationTest, StopBlendAndTheLiveCount)
{
    playerSheet(30, 2, 2);
    ASSERT_NO_FATAL_FAILURE(readyWithSheets());
    // The count covers all live sprites of the process, so the checks below are made against this
    // starting value.
    const int32_t before = VKAnimationAciton::getLiveCount();
    VKAnimationAciton* woken = onStage(VKAnimationAciton::create(1, 30, 1, 0, 2));
    woken->Play(2, 0, 0.1f, -1, 0.0, false);
    ASSERT_TRUE(stepUntil([&] { return woken->isImageReady(); }));
    // Created after the load, so the manager never has to wake it. That is the difference from the
    // first sprite which the Stop checks turn on.
    VKAnimationAciton* direct = VKAnimationAciton::create(1, 30, 1, 0, 2);
    direct->retain();
    EXPECT_EQ(_director->getStatsText(), fmt::format("VKAnimationAciton:{}", before + 2));
    // Never told: Stop only clears the wish, the play goes on.
    direct->Play(2, 0, 0.1f, -1, 0.0, false);
    EXPECT_TRUE(direct->Stop());
    EXPECT_FALSE(direct->isWantPlay());
    EXPECT_TRUE(direct->isVisible());
    EXPECT_EQ(direct->getNumberOfRunningActions(), 1u);
    // For a sprite the manager has woken, Stop returns false, ends the actions and hides it. The
    // return value is therefore no sign of success or failure.
    EXPECT_FALSE(woken->Stop());
    EXPECT_FALSE(woken->isVisible());
    EXPECT_EQ(woken->getNumberOfRunningActions(), 0u);

    // Additive frames through the alpha-cut program: red over black stays red.
    woken->setSpriteFrameBlend(true);
    woken->Play(2, 0, 0.1f, -1, 0.0, false);
    // The result is source + destination * (1 - source). Over black the second part is 0, so red
    // comes out as 255, 0, 0.
    EXPECT_EQ(woken->getBlendFunc().src, ax::backend::BlendFactor::ONE);
    EXPECT_EQ(woken->getBlendFunc().dst, ax::backend::BlendFactor::ONE_MINUS_SRC_COLOR);
    ASSERT_NE(woken->getProgramState(), nullptr);
    EXPECT_NE(woken->getProgramState()->getProgram(), direct->getProgramState()->getProgram());
    // The other sprite was never put on the scene, so the centre pixel belongs to this one alone.
    const ax::Color4B colour = drawnCentre(0.01f);
    EXPECT_TRUE(vorn::test::near(colour, kPalette[0].rgba, 2)) << vorn::test::describe(colour);

    // The hit box: 80 x 80 a scale unit, from x = -40 and y = 0.
    struct Case
    {
        float scale, x, y;
        bool hit;
    };
    // The edges count as hits. The left edge stays at -40 while the right one is -40 + 80 * scale,
    // so scale 2 reaches x = 120 and y = 160. At scale 0.5 the point 40, 80 still hits: the box
    // does not shrink below its size at scale 1.
    const Case cases[] = {{1, -40, 0, true},     {1, 40, 80, true},     {1, -40.5f, 0, false},
                          {1, 40.5f, 10, false}, {1, 0, 80.5f, false},  {1, 0, -0.5f, false},
                          {2, 120, 160, true},   {2, 120.5f, 0, false}, {2, 0, 160.5f, false},
                          {0.5f, 40, 80, true}};
    for (const Case& c : cases)
    {
        direct->setScale(c.scale);
        EXPECT_EQ(direct->isClick(c.x, c.y), c.hit) << c.scale << " " << c.x << " " << c.y;
    }
    // The running play holds it too.
    direct->stopAllActions();
    destroy(direct);
    EXPECT_EQ(_director->getStatsText(), fmt::format("VKAnimationAciton:{}", before + 1));
}

TEST_F(VKAnimationTest, UsageReleasesAndTheHandler)
{
    ASSERT_NO_FATAL_FAILURE(readyWithSheets());
    vorn::test::ScriptRecord record;
    // The engine manager owns the engine from here on and deletes it when another, or null, is
    // set.
    ax::ScriptEngineManager::getInstance()->setScriptEngine(new vorn::test::RecordingScriptEngine(&record));
    VKAnimationManager* manager = VKAnimationManager::GetInstance();
    const auto users = [&](int id, int action)
    {
        const UsageEntry* entry = manager->findUsage(VKAnimationManager::UsageKey(1, id, 0, action));
        // Tells an entry with no users left (0) from no entry at all (-1); released actions keep
        // their entry until they are evicted.
        return entry ? entry->users : -1;
    };
    VKAnimationAciton* sprite = VKAnimationAciton::create(1, 40, 1, 0, 2);
    sprite->retain();
    // Same id and variant: the earlier acquisitions stay.
    sprite->InitAction(40, 1, 0, 3);
    EXPECT_EQ(users(40, 2), 1);
    EXPECT_EQ(users(40, 3), 1);
    // Acquired three times, released once.
    sprite->CheckRes();
    sprite->CheckRes();
    // One from InitAction and one from each CheckRes: every call acquires again, even for the
    // action already held.
    EXPECT_EQ(users(40, 3), 3);
    // Another id: everything of the old one goes, waiting included.
    sprite->InitAction(41, 1, 0, 0);
    EXPECT_EQ(users(40, 2), 0);
    // Changing the id releases each action once, so three acquisitions leave two users behind.
    EXPECT_EQ(users(40, 3), 2);
    EXPECT_EQ(manager->getWaitingCount(VKAnimationManager::ResourceKey(1, 0, 40), 3), 0u);
    // The entry remains, marked idle, which is what the release tick later looks for.
    EXPECT_FALSE(manager->findUsage(VKAnimationManager::UsageKey(1, 40, 0, 2))->inUse);
    EXPECT_EQ(manager->getWaitingCount(VKAnimationManager::ResourceKey(1, 0, 41), 0), 1u);
    // Here 41 is a script handler's number and has nothing to do with the object id 41 above.
    sprite->SetFinishHandler(41);
    destroy(sprite);
    EXPECT_EQ(record.removedHandlers, std::vector<int>{41});
    EXPECT_EQ(users(41, 0), 0);
    EXPECT_EQ(manager->getWaitingCount(VKAnimationManager::ResourceKey(1, 0, 41), 0), 0u);

    // Keep usage: nothing is released.
    VKAnimationAciton* kept = VKAnimationAciton::create(1, 42, 1, 0, 2);
    kept->retain();
    // Despite the name, true means that the destructor leaves the usage alone: the user count
    // stays at 1 after the sprite has gone.
    kept->setPathIsRelease(true);
    destroy(kept);
    EXPECT_EQ(users(42, 2), 1);
    // The engine writes into the local record, so it has to go before the test returns.
    ax::ScriptEngineManager::getInstance()->setScriptEngine(nullptr);
}

TEST_F(VKAnimationTest, IdleActionsAreEvictedOldestFirst)
{
    playerSheet(10, 0, 1);
    playerSheet(10, 16, 1);
    ASSERT_NO_FATAL_FAILURE(readyWithSheets());
    VKAnimationManager* manager = VKAnimationManager::GetInstance();
    // Action 16 evicts its own frames and sheet; action 0 of the same object stays.
    VKAnimationAciton* stand = VKAnimationAciton::create(1, 10, 1, 0, 0);
    stand->retain();
    VKAnimationAciton* contin = VKAnimationAciton::create(1, 10, 1, 0, 16);
    contin->retain();
    ASSERT_TRUE(stepUntil([&] { return loaded(1, 10, 0, 0) && loaded(1, 10, 0, 16); }));
    // Asking for the animations builds them, so the eviction has an animation as well as frames
    // and a sheet to drop.
    ASSERT_NE(manager->GetAnimation(1, 10, 0, 0, 0), nullptr);
    ASSERT_NE(manager->GetAnimation(1, 10, 0, 16, 0), nullptr);
    EXPECT_GT(manager->getTextureBytes(), 0);
    destroy(contin);
    // One second past the 120 s an idle action may stay. The sprite for action 0 is still alive,
    // so its action is in use and does not age.
    seconds += 121;
    vorn::test::LogCapture log;
    manager->OnReleaseTick(1.0f);
    EXPECT_EQ(manager->findUsage(VKAnimationManager::UsageKey(1, 10, 0, 16)), nullptr);
    EXPECT_EQ(load(1, 10, 0, 16), nullptr);
    EXPECT_EQ(manager->getSheetTextures().count(sheetName(10, 0, 16)), 0u);
    EXPECT_EQ(cachedFrame(frameName(10, 0, 16, 0, 0)), nullptr);
    EXPECT_TRUE(log.contains("和删除 资源:" + sheetName(10, 0, 16)));
    EXPECT_TRUE(loaded(1, 10, 0, 0));
    EXPECT_EQ(manager->getSheetTextures().count(sheetName(10, 0, 0)), 1u);
    EXPECT_NE(cachedFrame(frameName(10, 0, 0, 0, 0)), nullptr);
    // Unloaded: the sheet can be loaded again.
    VKAnimationAciton* again = VKAnimationAciton::create(1, 10, 1, 0, 16);
    // The load entry went with the eviction, so this sprite starts a new load and does not wait on
    // the old one.
    again->retain();
    ASSERT_TRUE(stepUntil([&] { return loaded(1, 10, 0, 16); }));

    // 65 idle actions, the oldest idle 100 s, none past 120 s, under budget: exactly the oldest.
    for (int id = 1000; id < 1065; ++id)
    {
        // One release a second: object 1000 is released first and 1064 last. After the loop the
        // first has been idle 65 s, and the 35 s added below make it 100 s, while the last stands
        // at 36 s.
        manager->AcquireAction(2, id, 0, 1);
        manager->ReleaseAction(2, id, 0, 1, 0);
        ++seconds;
    }
    seconds += 35;
    // Taken after all actions exist, in-use ones included; the checks below count down from it.
    const size_t all = manager->getUsage().size();
    manager->OnReleaseTick(1.0f);
    EXPECT_EQ(manager->getUsage().size(), all - 1);
    EXPECT_EQ(manager->findUsage(VKAnimationManager::UsageKey(2, 1000, 0, 1)), nullptr);
    EXPECT_NE(manager->findUsage(VKAnimationManager::UsageKey(2, 1001, 0, 1)), nullptr);
    // 64 idle actions are left, none past 120 s and memory within budget, so this tick evicts
    // nothing.
    manager->OnReleaseTick(1.0f);
    EXPECT_EQ(manager->getUsage().size(), all - 1);
    // Over budget: at most eight a tick.
    manager->setMemoryBudget(0);
    // One went earlier and eight go now: all - 9. The loaded sheets keep the bytes above a budget
    // of 0, so it is the limit per tick that stops it.
    manager->OnReleaseTick(1.0f);
    EXPECT_EQ(manager->getUsage().size(), all - 9);
    manager->setMemoryBudget(VKAnimationManager::kMemoryBudget);
    again->release();
    stand->release();
}

TEST_F(VKAnimationTest, BadInputIsRefused)
{
    // Only an image is put in place, with no table of frames beside it, so loading this sheet ends
    // in state 3.
    sh("mkdir -p cache/official/anim/player && cp cache/res/public/0.png " +
       shellQuote("cache/official/" + sheetName(50, 0, 2)));
    sheets.push_back(sheetName(50, 0, 2));
    ASSERT_NO_FATAL_FAILURE(readyWithSheets());
    VKAnimationManager* manager = VKAnimationManager::GetInstance();
    vorn::test::LogCapture log;
    // The range is checked before anything is stored, so a refused action leaves no usage entry.
    EXPECT_FALSE(manager->AcquireAction(1, 1, 0, 30));
    EXPECT_TRUE(log.contains("VKAnimationManager::AcquireAction: action 30 is outside 0 to 29"));
    EXPECT_EQ(manager->findUsage(VKAnimationManager::UsageKey(1, 1, 0, 30)), nullptr);
    EXPECT_EQ(manager->GetAnimation(1, 1, 0, 0, 8), nullptr);
    EXPECT_TRUE(log.contains("VKAnimationManager::GetAnimation: direction 8 is outside 0 to 7"));
    EXPECT_EQ(manager->GetFallbackAnimation(1, 0, -1, 0), nullptr);
    EXPECT_TRUE(log.contains("VKAnimationManager::GetFallbackAnimation: action -1 is outside 0 to 29"));

    // The sprite keeps what it shows and asks for nothing.
    VKAnimationAciton* sprite = VKAnimationAciton::create(1, 51, 1, 0, 2);
    sprite->retain();
    sprite->Play(2, 0, 0.1f, -1, 0.0, false);
    ax::SpriteFrame* shown = sprite->getSpriteFrame();
    const size_t usages = manager->getUsage().size();
    // Sprites accept actions 0 to 98, a wider range than the manager's 0 to 29. 99 is the first
    // value past the top and -1 the first below.
    for (int action : {99, -1, 1000})
    {
        // Play returns true even when it refuses the action, so callers cannot use the result as a
        // check; InitAction does return false.
        EXPECT_TRUE(sprite->Play(action, 0, 0.1f, -1, 0.0, false));
        EXPECT_TRUE(
            log.contains(fmt::format("VKAnimationAciton::Play: action {} is outside 0 to 98", action)));
        EXPECT_FALSE(sprite->InitAction(51, 1, 0, action));
    }
    EXPECT_EQ(sprite->getAction(), 2);
    EXPECT_EQ(sprite->getSpriteFrame(), shown);
    EXPECT_EQ(manager->getUsage().size(), usages);
    // A bad action does not stop the creation: the sprite exists and falls back to action 0.
    EXPECT_EQ(VKAnimationAciton::create(1, 52, 1, 0, 120)->getAction(), 0);

    // Ids past 19 bits alias keys; nothing breaks.
    EXPECT_EQ(VKAnimationManager::ResourceKey(1, 0, 524288), VKAnimationManager::ResourceKey(1, 1, 0));
    VKAnimationAciton::create(1, 0x7FFFFFFF, 1, 0, 2)->Play(2, 0, 0.1f, -1, 0.0, false);
    VKAnimationAciton::create(1, -5, 1, 1, 2);
    // So do kinds outside 1 to 4096, the lowest too; a sprite of one asks, plays and waits.
    constexpr int32_t kLowest = std::numeric_limits<int32_t>::min();
    // The lowest value is -2^31, a multiple of both 4096 and 1024. It therefore shares a resource
    // key with kind 4096 and, as usage keys have less room for the kind, a usage key with kind
    // 1024.
    EXPECT_EQ(VKAnimationManager::ResourceKey(kLowest, 0, 5), VKAnimationManager::ResourceKey(4096, 0, 5));
    EXPECT_EQ(VKAnimationManager::UsageKey(kLowest, 5, 0, 2), VKAnimationManager::UsageKey(1024, 5, 0, 2));
    VKAnimationAciton* lowest = VKAnimationAciton::create(kLowest, 5, 1, 0, 2);
    EXPECT_TRUE(lowest->Play(2, 0, 0.1f, -1, 0.0, false));
    EXPECT_TRUE(lowest->Play(0.1f, -1, -1.0f));
    const UsageEntry* lowestUsage = manager->findUsage(VKAnimationManager::UsageKey(kLowest, 5, 0, 2));
    ASSERT_NE(lowestUsage, nullptr);
    EXPECT_EQ(lowestUsage->users, 1);
    // One creation and two plays leave a single entry: a sprite already waiting for an action is
    // not listed twice.
    EXPECT_EQ(manager->getWaitingCount(VKAnimationManager::ResourceKey(kLowest, 0, 5), 2), 1u);

    // Unknown names and keys reach nothing.
    manager->onLoaded("none.png", 123456, 2);
    manager->onLoadFailed("none.png", 123456, 2);
    manager->onDownloaded("none.png", 3);
    manager->onDownloadFailed("none.png", 4);
    manager->RemoveTexture("none.png");
    EXPECT_FALSE(manager->AddTexture("none.png", nullptr));

    // A failed load: state 3, a reload wanted, the fallback shown.
    VKAnimationAciton* broken = VKAnimationAciton::create(1, 50, 1, 0, 2);
    broken->retain();
    // The entry may be missing at first, so the pointer is tested before the state is read.
    ASSERT_TRUE(stepUntil([&] { return load(1, 50, 0, 2) && load(1, 50, 0, 2)->state == 3; }));
    EXPECT_TRUE(manager->NeedsReload(1, 50, 0, 2));
    broken->Play(2, 0, 0.1f, -1, 0.0, false);
    // No fallback sheet was built in this test, so the fallback of kind 1 is the placeholder
    // itself.
    EXPECT_EQ(broken->getSpriteFrame()->getTexture(),
              manager->getPlaceholder()->getFrames().at(0)->getSpriteFrame()->getTexture());
    broken->release();

    // Destroyed while waiting: off every list.
    sprite->Play(4, 0, 0.1f, -1, 0.0, false);
    const int32_t key = VKAnimationManager::ResourceKey(1, 0, 51);
    // Playing another action adds a wait without dropping the first, so the sprite is on two lists
    // when it is destroyed.
    EXPECT_EQ(manager->getWaitingCount(key, 2), 1u);
    EXPECT_EQ(manager->getWaitingCount(key, 4), 1u);
    // The play of the placeholder holds a reference to the sprite; without this the destructor
    // would not run in destroy().
    sprite->stopAllActions();
    destroy(sprite);
    EXPECT_EQ(manager->getWaitingCount(key, 2), 0u);
    EXPECT_EQ(manager->getWaitingCount(key, 4), 0u);
}

TEST_F(VKAnimationTest, TheManagerLeavesTheResourceManagerWhenItGoes)
{
    playerSheet(60, 2, 1);
    ASSERT_NO_FATAL_FAILURE(readyWithSheets());
    VKAnimationAciton* sprite = VKAnimationAciton::create(1, 60, 1, 0, 2);
    sprite->retain();
    ASSERT_TRUE(stepUntil([&] { return loaded(1, 60, 0, 2); }));
    // The resource manager reports to the animation manager through this pointer, so destruction
    // has to clear it or later loads would call into freed memory.
    EXPECT_EQ(mgr->getAnimationSink(), VKAnimationManager::GetInstance());
    VKAnimationManager::DestroyInstance();
    EXPECT_EQ(mgr->getAnimationSink(), nullptr);
    // Unlike GetInstance(), this getter does not create a manager, so looking does not bring one
    // back.
    EXPECT_EQ(VKAnimationManager::GetExistingInstance(), nullptr);
    // Its sheets went with it and may be loaded again by the next one.
    EXPECT_EQ(cachedFrame(frameName(60, 0, 2, 0, 0)), nullptr);
    EXPECT_TRUE(mgr->LoadSceneObject(sheetName(60, 0, 2), 105));
    // A sprite outliving the manager neither reaches nor remakes it.
    destroy(sprite);
    // The destructor releases usage and waits, which must not go through a getter that creates the
    // manager.
    EXPECT_EQ(VKAnimationManager::GetExistingInstance(), nullptr);
}

bool inAnimationBombChild()
{
    // The parent sets this variable for the process it starts. Each half skips itself on the wrong
    // side, so the parent test does not start itself again in the child.
    return std::getenv("VORN_ANIMATION_BOMB_CHILD") != nullptr;
}

// Counts and times from scripts, within a fixed address space.
// The child half: its own suite, so that ctest leaves it to its parent.
class VKAnimationBombChild : public VKAnimationTest
{
};

TEST_F(VKAnimationBombChild, HugeCountsAndOddTimes)
{
    if (!inAnimationBombChild())
        GTEST_SKIP() << "runs in the child process of HugeSheetCountsStayWithinABudget";
    playerSheet(70, 2, 2);
    ASSERT_NO_FATAL_FAILURE(readyWithSheets());
    // Set once the sheets are built and the resources ready, so the cap of 256 MiB bears on the
    // calls under test. It applies to the whole process, which is why these checks run in a child.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t{256} << 20));
    vorn::test::LogCapture log;
    VKAnimationAciton* huge = onStage(VKAnimationAciton::create(1, 71, 2147483647, 0, 2));
    EXPECT_TRUE(log.contains("VKAnimationManager::RequestAction: 2147483647 sheets are more than the 800"));
    // Too high a count is refused as a whole and not cut down to 800: the entry exists but holds
    // no names.
    EXPECT_EQ(load(1, 71, 0, 2)->sheetNames.size(), 0u);
    EXPECT_TRUE(huge->Play(2, 0, 0.1f, -1, 0.0, false));
    // Not a number and infinities for delays, limits and elapsed seconds.
    VKAnimationAciton* odd = onStage(VKAnimationAciton::create(1, 70, 1, 0, 2));
    ASSERT_TRUE(stepUntil([&] { return loaded(1, 70, 0, 2); }));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Here the delay is not a number and the elapsed time is infinite. A frame is drawn after each
    // of these plays, so that the odd values also reach the running action and the renderer.
    odd->Play(2, 0, nan, 1, std::numeric_limits<double>::infinity(), false);
    drawnCentre(0.1f);
    odd->Play(2, 0, inf, 1, -1.0, false);
    drawnCentre(0.1f);
    odd->Play(nan, 1, nan);
    drawnCentre(0.1f);
    odd->Play(0.1f, -1, inf);
    drawnCentre(0.1f);
    // Comparisons with NaN are false, so a test written as "not outside the box" would report a
    // hit here.
    EXPECT_FALSE(odd->isClick(nan, 0.0f));
    EXPECT_FALSE(odd->isClick(inf, inf));
    // Ten million kinds no table knows keep nothing of themselves.
    size_t named = 0;
    // Under the cap, storing even a small entry for each unknown kind would exhaust memory long
    // before ten million.
    for (int32_t kind = 10; kind < 10000010; ++kind)
        named += VKAnimationManager::KindName(kind).size();
    EXPECT_EQ(named, 0u);
    EXPECT_EQ(VKAnimationManager::KindName(2), "monster");
}

TEST(VKAnimationBombTest, HugeSheetCountsStayWithinABudget)
{
    if (inAnimationBombChild())
        GTEST_SKIP() << "the parent's test";
    // The variable lets the child half run, and the filter keeps every other test out of that
    // process.
    const auto result = vorn::test::runSelf("VORN_ANIMATION_BOMB_CHILD=1", "VKAnimationBombChild.*");
    EXPECT_EQ(result.status, 0) << result.output;
    // A zero status is not enough: a run whose filter matches no test also ends with 0, and so
    // does one that only skips.
    EXPECT_NE(result.output.find("[  PASSED  ] 1 test"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("SKIPPED"), std::string::npos) << result.output;
}

} // namespace
