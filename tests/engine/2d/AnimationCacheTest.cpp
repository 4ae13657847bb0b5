/*
 * Checks how AnimationCache builds animations from property lists and dictionaries and keeps them
 * by name. Frame names are looked up in the shared SpriteFrameCache, so the fixture resets both
 * singletons and registers three frames before a test runs. The file tests let Python write a
 * property list, load it and compare the stored animations and the captured log. The dictionary
 * tests build the maps in code, one of them with a loader that records the requested sheets. The
 * last tests follow reference counts through adding, replacing, removing and destroying.
 */
#include "engine/2d/AnimationCache.h"

#include "engine/2d/Animation.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/2d/SpriteSheetLoader.h"
#include "engine/base/Geometry.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Stands in for the plist sheet loader so the test sees which paths the cache asks for.
class AnimationCacheTestLoader : public ax::ISpriteSheetLoader
{
public:
    // The vector belongs to the test body, while the SpriteFrameCache shares ownership of the
    // loader and can keep it until TearDown; no sheet may be loaded once the vector is gone.
    explicit AnimationCacheTestLoader(std::vector<std::string>* paths) : _paths(paths) {}
    uint32_t sheetFormat() override { return 1; }
    void loadContent(const ax::Data&, ax::Texture2D*, ax::SpriteFrameCache&) override {}
    void loadWithTextureFile(std::string_view, std::string_view, ax::SpriteFrameCache&) override {}
    void loadWithTexture(std::string_view, ax::Texture2D*, ax::SpriteFrameCache&) override {}
    void loadFile(std::string_view filePath, ax::SpriteFrameCache&) override
    {
        _paths->emplace_back(filePath);
    }
    void reloadFile(std::string_view, ax::SpriteFrameCache&) override {}

private:
    std::vector<std::string>* _paths;
};

class AnimationCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Both caches are process-wide, so names stored by an earlier test would still be found
        // without this.
        ax::AnimationCache::destroyInstance();
        ax::SpriteFrameCache::destroyInstance();
        auto* frames = ax::SpriteFrameCache::getInstance();
        // These are the names that resolve; others in the tests, such as gone.png or x.png, stand
        // for frames that are not loaded.
        for (const char* name : {"a.png", "b.png", "c.png"})
        {
            frames->addSpriteFrame(ax::SpriteFrame::create("anim-cache-missing.png", ax::Rect(0, 0, 4, 4)),
                                   name);
        }
    }

    void TearDown() override
    {
        ax::AnimationCache::destroyInstance();
        ax::SpriteFrameCache::destroyInstance();
    }

    // Writes the Python literal as an XML property list with plistlib; returns its path.
    std::string writePlist(const std::string& name, const std::string& pythonLiteral)
    {
        // The name is appended directly, which relies on path() ending in a separator.
        std::string path = _dir.path() + name;
        // The literal becomes part of the script's source, so it must be valid Python: a boolean
        // is True, not true.
        std::string script =
            _dir.write(name + ".py", "import plistlib, sys\nwith open(sys.argv[1], 'wb') as f:\n"
                                     "    plistlib.dump(" +
                                         pythonLiteral + ", f)\n");
        // Quoting keeps a path with spaces in one argument, and 2>&1 brings Python's error text
        // into result.output, where a failed check prints it.
        auto result = vorn::test::runCommand("python3 " + vorn::test::shellQuote(script) + " " +
                                             vorn::test::shellQuote(path) + " 2>&1");
        EXPECT_EQ(result.status, 0) << result.output;
        return path;
    }

    vorn::test::TempDir _dir;
};

} // namespace

TEST_F(AnimationCacheTest, VersionOneKeepsFoundFramesAndWarns)
{
    // Without a "properties" dictionary the data is read as version 1: frames are plain names, and
    // one "delay" in seconds holds for all of them. The six entries each lead to a different
    // outcome.
    std::string path = writePlist("v1.plist", R"({"animations": {
        "walk": {"frames": ["a.png", "gone.png", "c.png"], "delay": 0.2},
        "empty": {"frames": [], "delay": 0.1},
        "none": {"frames": ["x.png", "y.png"], "delay": 0.1},
        "nodelay": {"frames": ["a.png"]},
        "noframes": {"delay": 0.5},
        "run": {"frames": ["b.png"], "delay": "0.25"}}})");
    vorn::test::LogCapture cap;
    ax::AnimationCache::getInstance()->addAnimationsWithFile(path);
    auto* cache = ax::AnimationCache::getInstance();

    ax::Animation* walk = cache->getAnimation("walk");
    ASSERT_NE(walk, nullptr);
    // gone.png is dropped and the list closes up, so c.png moves from index 2 to index 1.
    ASSERT_EQ(walk->getFrames().size(), 2u);
    EXPECT_EQ(walk->getFrames().at(0)->getSpriteFrame(),
              ax::SpriteFrameCache::getInstance()->findFrame("a.png"));
    EXPECT_EQ(walk->getFrames().at(1)->getSpriteFrame(),
              ax::SpriteFrameCache::getInstance()->findFrame("c.png"));
    // This version has no units per frame; a frame counts as 1 unit and lasts 1 * 0.2 s.
    EXPECT_FLOAT_EQ(walk->getFrames().at(1)->getDelayUnits(), 1.0f);
    EXPECT_FLOAT_EQ(walk->getDelayPerUnit(), 0.2f);
    EXPECT_EQ(walk->getLoops(), 1u);
    EXPECT_FALSE(walk->getRestoreOriginalFrame());
    EXPECT_TRUE(cap.contains(
        "axon:AnimationCache: Animation 'walk' refers to frame 'gone.png' which is not currently "
        "in the SpriteFrameCache. This frame will not be added to the animation.\n"));
    // A second line sums up for the whole animation, because 2 of the 3 listed frames were found.
    EXPECT_TRUE(
        cap.contains("axon:AnimationCache: An animation in your dictionary refers to a frame which is not in "
                     "the SpriteFrameCache. Some or all of the frames for the animation 'walk' may be "
                     "missing.\n"));

    EXPECT_EQ(cache->getAnimation("empty"), nullptr);
    EXPECT_TRUE(cap.contains(
        "axon: AnimationCache: Animation 'empty' found in dictionary without any frames - cannot "
        "add to animation cache.\n"));
    // Unlike 'empty', this one lists names, but none resolves; it gets its own message and is not
    // stored.
    EXPECT_EQ(cache->getAnimation("none"), nullptr);
    EXPECT_TRUE(cap.contains("axon:AnimationCache: None of the frames for animation 'none' were found in the "
                             "SpriteFrameCache. Animation is not being added to the Animation Cache.\n"));

    // A missing required key fails only its animation.
    EXPECT_EQ(cache->getAnimation("nodelay"), nullptr);
    EXPECT_TRUE(cap.contains("Animation 'nodelay' has no key 'delay'"));
    EXPECT_EQ(cache->getAnimation("noframes"), nullptr);
    EXPECT_TRUE(cap.contains("Animation 'noframes' has no key 'frames'"));

    // Its delay is the string "0.25" in the file and is converted to a number on reading.
    ax::Animation* run = cache->getAnimation("run");
    ASSERT_NE(run, nullptr);
    EXPECT_FLOAT_EQ(run->getDelayPerUnit(), 0.25f);
}

TEST_F(AnimationCacheTest, VersionTwoReadsUnitsLoopsRestoreAndNotifications)
{
    // Format 2 makes a frame a dictionary with its own units and user info. The "spritesheets" key
    // has to be present even when the list is empty.
    std::string path =
        writePlist("v2.plist", R"({"properties": {"format": 2, "spritesheets": []}, "animations": {
        "jump": {"delayPerUnit": 0.1, "loops": 3, "restoreOriginalFrame": True, "frames": [
            {"spriteframe": "a.png", "delayUnits": 2, "notification": {"step": "up"}},
            {"spriteframe": "gone.png", "delayUnits": 1},
            {"spriteframe": "b.png", "delayUnits": 1.5, "notification": "not a dict"}]},
        "defaults": {"frames": [{"spriteframe": "c.png"}]},
        "zero": {"loops": 0, "frames": [{"spriteframe": "c.png", "delayUnits": 1}]},
        "lost": {"frames": [{"spriteframe": "x.png"}, "not a dict"]},
        "bare": {"delayPerUnit": 1}}})");
    vorn::test::LogCapture cap;
    ax::AnimationCache::getInstance()->addAnimationsWithFile(path);
    auto* cache = ax::AnimationCache::getInstance();

    ax::Animation* jump = cache->getAnimation("jump");
    ASSERT_NE(jump, nullptr);
    // Two of three entries remain: gone.png is left out, so b.png sits at index 1.
    ASSERT_EQ(jump->getFrames().size(), 2u);
    EXPECT_FLOAT_EQ(jump->getFrames().at(0)->getDelayUnits(), 2.0f);
    EXPECT_EQ(jump->getFrames().at(0)->getUserInfo().at("step").asString(), "up");
    // A notification that is not a dictionary is ignored; its frame is kept with empty user info.
    EXPECT_TRUE(jump->getFrames().at(1)->getUserInfo().empty());
    // 2 + 1.5 = 3.5: the unit of the dropped frame is not counted.
    EXPECT_FLOAT_EQ(jump->getTotalDelayUnits(), 3.5f);
    EXPECT_EQ(jump->getLoops(), 3u);
    EXPECT_TRUE(jump->getRestoreOriginalFrame());
    EXPECT_TRUE(cap.contains(
        "axon:AnimationCache: Animation 'jump' refers to frame 'gone.png' which is not currently "
        "in the SpriteFrameCache."));
    // The summary line of version 1 does not appear here; the line for the single frame is all.
    EXPECT_FALSE(cap.contains("may be missing"));

    // Missing numbers read as 0 and a missing loop count as 1, whereas in version 1 a missing
    // "delay" discards the animation.
    ax::Animation* defaults = cache->getAnimation("defaults");
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->getLoops(), 1u);
    EXPECT_FLOAT_EQ(defaults->getDelayPerUnit(), 0.0f);
    EXPECT_FLOAT_EQ(defaults->getFrames().at(0)->getDelayUnits(), 0.0f);
    EXPECT_FALSE(defaults->getRestoreOriginalFrame());

    // A loop count written as 0 must stay 0; the default of 1 is for an absent key.
    ASSERT_NE(cache->getAnimation("zero"), nullptr);
    EXPECT_EQ(cache->getAnimation("zero")->getLoops(), 0u);

    // Every frame missing still stores an animation in this version.
    ASSERT_NE(cache->getAnimation("lost"), nullptr);
    EXPECT_TRUE(cache->getAnimation("lost")->getFrames().empty());
    EXPECT_FALSE(cap.contains("None of the frames"));

    EXPECT_EQ(cache->getAnimation("bare"), nullptr);
    EXPECT_TRUE(
        cap.contains("axon:AnimationCache: Animation 'bare' found in dictionary without any frames - cannot "
                     "add to animation cache.\n"));
}

TEST_F(AnimationCacheTest, PropertiesLoadSheetsRelativeToTheFile)
{
    std::vector<std::string> paths;
    // Registered first, because the sheets are requested during addAnimationsWithDictionary.
    ax::SpriteFrameCache::getInstance()->registerSpriteSheetLoader(
        std::make_shared<AnimationCacheTestLoader>(&paths));

    ax::ValueMap dict;
    ax::ValueMap properties;
    // With format 3 the sheets are still loaded, but no animation is made from the dictionary, as
    // the null check below shows.
    properties["format"] = ax::Value(3);
    properties["spritesheets"] =
        ax::Value(ax::ValueVector{ax::Value("sheets/a.plist"), ax::Value("b.plist")});
    dict["properties"] = ax::Value(properties);
    ax::ValueMap animations;
    ax::ValueMap walk;
    walk["frames"] = ax::Value(ax::ValueVector{ax::Value("a.png")});
    walk["delay"] = ax::Value(0.1f);
    animations["walk"] = ax::Value(walk);
    dict["animations"] = ax::Value(animations);

    ax::AnimationCache cache;
    // Just the directory part of "anims/x.plist" is used, as a prefix for the sheet paths:
    // "anims/" and "b.plist" give "anims/b.plist". The file itself need not exist.
    cache.addAnimationsWithDictionary(dict, "anims/x.plist");
    EXPECT_EQ(paths, (std::vector<std::string>{"anims/sheets/a.plist", "anims/b.plist"}));
    EXPECT_EQ(ax::AnimationCache::getInstance()->getAnimation("walk"), nullptr);

    // The loader appends to this vector, so the paths of the first call must go before the second.
    paths.clear();
    properties["format"] = ax::Value(1);
    // dict holds its own copy of the properties, so the changed format has to be stored in it
    // again.
    dict["properties"] = ax::Value(properties);
    // This name has no directory part, so the sheet paths arrive unchanged.
    cache.addAnimationsWithDictionary(dict, "x.plist");
    EXPECT_EQ(paths, (std::vector<std::string>{"sheets/a.plist", "b.plist"}));
    // Parsed animations go to the shared instance, not to the cache called.
    EXPECT_EQ(cache.getAnimation("walk"), nullptr);
    EXPECT_NE(ax::AnimationCache::getInstance()->getAnimation("walk"), nullptr);
}

TEST_F(AnimationCacheTest, MissingPropertiesKeyFailsWithOneLine)
{
    for (const char* missing : {"format", "spritesheets"})
    {
        ax::ValueMap properties;
        properties["format"] = ax::Value(1);
        properties["spritesheets"] = ax::Value(ax::ValueVector{});
        // Takes out one key per round and leaves the rest valid, so the single log line can be
        // about nothing else.
        properties.erase(missing);
        ax::ValueMap walk;
        walk["frames"] = ax::Value(ax::ValueVector{ax::Value("a.png")});
        walk["delay"] = ax::Value(0.1f);
        ax::ValueMap animations;
        animations["walk"] = ax::Value(walk);
        ax::ValueMap dict;
        dict["properties"] = ax::Value(properties);
        dict["animations"] = ax::Value(animations);

        vorn::test::LogCapture cap;
        ax::AnimationCache::getInstance()->addAnimationsWithDictionary(dict, "m.plist");
        // The animation itself is complete, yet it is not stored: a fault in the properties stops
        // the whole dictionary, not just one entry.
        EXPECT_EQ(ax::AnimationCache::getInstance()->getAnimation("walk"), nullptr) << missing;
        EXPECT_EQ(cap.lines().size(), 1u) << missing;
        EXPECT_TRUE(cap.contains(std::string("no key '") + missing + "'")) << missing;
    }
}

TEST_F(AnimationCacheTest, FileAndDictionaryErrors)
{
    {
        vorn::test::LogCapture cap;
        ax::AnimationCache::getInstance()->addAnimationsWithFile("");
        EXPECT_TRUE(cap.contains("ax::AnimationCache::addAnimationsWithFile error:file name is empty!\n"));
    }
    {
        vorn::test::LogCapture cap;
        std::string missing = _dir.path() + "nothing.plist";
        ax::AnimationCache::getInstance()->addAnimationsWithFile(missing);
        // Loading goes on after the missing file with a dictionary that has no animations, which
        // is why a second line follows.
        EXPECT_TRUE(cap.contains("AnimationCache::addAnimationsWithFile error:" + missing + " not exist!\n"));
        EXPECT_TRUE(cap.contains("axon: AnimationCache: No animations were found in provided dictionary.\n"));
    }
}

TEST_F(AnimationCacheTest, AddReplaceRemoveAndGet)
{
    ax::AnimationCache cache;
    ax::Animation* first = ax::Animation::create();
    ax::Animation* second = ax::Animation::create();
    // The test's own reference keeps the object alive after the cache lets go, so its count can
    // still be read.
    first->retain();
    unsigned int firstCount = first->getReferenceCount();
    cache.addAnimation(first, "idle");
    EXPECT_EQ(first->getReferenceCount(), firstCount + 1);
    // The stored animation added again under its own name stays alive.
    cache.addAnimation(first, "idle");
    // One reference is taken and one dropped, so the count neither grows nor falls.
    EXPECT_EQ(first->getReferenceCount(), firstCount + 1);
    EXPECT_EQ(cache.getAnimation("idle"), first);

    cache.addAnimation(second, "idle");
    // Replacing gives back the reference the cache held on the old animation.
    EXPECT_EQ(first->getReferenceCount(), firstCount);
    EXPECT_EQ(cache.getAnimation("idle"), second);

    // An empty name removes nothing.
    cache.removeAnimation("");
    EXPECT_EQ(cache.getAnimation("idle"), second);
    cache.removeAnimation("idle");
    EXPECT_EQ(cache.getAnimation("idle"), nullptr);
    EXPECT_EQ(cache.getAnimation("never"), nullptr);
    // Removing a name that was never stored must simply return.
    cache.removeAnimation("never");
    first->release();
}

TEST_F(AnimationCacheTest, DestroyInstanceReleasesAndStartsEmpty)
{
    ax::Animation* animation = ax::Animation::create();
    animation->retain();
    unsigned int count = animation->getReferenceCount();
    ax::AnimationCache::getInstance()->addAnimation(animation, "a");
    ax::AnimationCache::destroyInstance();
    // The shared cache gave back its reference when it was destroyed; the retain above keeps the
    // animation readable here.
    EXPECT_EQ(animation->getReferenceCount(), count);
    // getInstance() makes a new, empty cache after the old one is destroyed.
    EXPECT_EQ(ax::AnimationCache::getInstance()->getAnimation("a"), nullptr);
    animation->release();
}
