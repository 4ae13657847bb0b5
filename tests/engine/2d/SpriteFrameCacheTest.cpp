/*
 * Checks a sprite frame cache that finds frames by name, groups them into sheets and leaves the
 * loading of sheet files to a loader chosen by format number. Each fixture test gets its own cache
 * and a fake loader, which notes which of its methods was called and adds two frames per path.
 * Several tests depend on reference counts: a new frame is also held by the autorelease pool, so
 * the pool must be cleared before a frame can count as unused.
 */
#include "engine/2d/SpriteFrameCache.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteSheet.h"
#include "engine/2d/SpriteSheetLoader.h"
#include "engine/base/AutoreleasePool.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// A loader of format 7 that registers the frames "<path>:a" and "<path>:b" as a full sheet.
class RecordingSheetLoader : public ax::ISpriteSheetLoader
{
public:
    uint32_t sheetFormat() override { return 7; }
    // Content loading only leaves its mark in the call list and adds no frames.
    void loadContent(const ax::Data&, ax::Texture2D*, ax::SpriteFrameCache&) override
    {
        calls.push_back("content");
    }
    void loadWithTextureFile(std::string_view path, std::string_view, ax::SpriteFrameCache& cache) override
    {
        calls.push_back("textureFile");
        addSheet(path, cache);
    }
    void loadWithTexture(std::string_view path, ax::Texture2D*, ax::SpriteFrameCache& cache) override
    {
        calls.push_back("texture");
        addSheet(path, cache);
    }
    void loadFile(std::string_view path, ax::SpriteFrameCache& cache) override
    {
        calls.push_back("file");
        addSheet(path, cache);
    }
    // A reload fills the sheet the same way as a first load, and addSheet skips names that are
    // still present. New frames therefore appear only if the cache dropped the old ones first.
    void reloadFile(std::string_view path, ax::SpriteFrameCache& cache) override
    {
        calls.push_back("reload");
        addSheet(path, cache);
    }

    static void addSheet(std::string_view path, ax::SpriteFrameCache& cache)
    {
        auto sheet = std::make_shared<ax::SpriteSheet>();
        sheet->path = path;
        sheet->format = 7;
        for (const char* suffix : {":a", ":b"})
        {
            const std::string name = std::string(path) + suffix;
            // A name already in the cache keeps its frame, even one added by hand or from another
            // sheet.
            if (cache.findFrame(name))
                continue;
            cache.insertFrame(sheet, name, ax::SpriteFrame::createWithTexture(nullptr, ax::Rect(0, 0, 1, 1)));
        }
        // Only a full sheet counts as loaded. Erasing one of its frames must take that state away
        // again.
        sheet->full = true;
    }

    std::vector<std::string> calls;
};

class SpriteFrameCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cache = std::make_unique<ax::SpriteFrameCache>();
        cache->init();
        loader = std::make_shared<RecordingSheetLoader>();
        // The fixture shares ownership of the loader, so its call list can still be read after the
        // cache has deregistered it.
        cache->registerSpriteSheetLoader(loader);
    }
    void TearDown() override
    {
        // The cache gives up its references first, then the pool drops the frames created during
        // the test, so none of them lives on into the next test.
        cache.reset();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }

    static ax::SpriteFrame* newFrame()
    {
        // The frame belongs to the autorelease pool, so callers need not release it, but it lives
        // past a clearing of the pool only if someone else holds it.
        return ax::SpriteFrame::createWithTexture(nullptr, ax::Rect(0, 0, 2, 2));
    }

    std::unique_ptr<ax::SpriteFrameCache> cache;
    std::shared_ptr<RecordingSheetLoader> loader;
};

} // namespace

// A failed lookup is an ordinary answer here, not an error, so it must return null without writing
// to the log.
TEST_F(SpriteFrameCacheTest, UnknownNamesAndFormatsFindNothingSilently)
{
    vorn::test::LogCapture cap;
    EXPECT_EQ(cache->getSpriteSheetLoader(2), nullptr);
    EXPECT_EQ(cache->findFrame("never"), nullptr);
    EXPECT_EQ(cache->getSpriteFrameByName("never"), nullptr);
    EXPECT_TRUE(cap.lines().empty());
}

TEST_F(SpriteFrameCacheTest, AddSpriteFrameNamesAndRetainsFrame)
{
    auto* frame = newFrame();
    const auto before = frame->getReferenceCount();
    cache->addSpriteFrame(frame, "hero.png");
    // The cache takes exactly one reference, on top of whatever the frame already had.
    EXPECT_EQ(frame->getReferenceCount(), before + 1);
    EXPECT_EQ(cache->findFrame("hero.png"), frame);
    EXPECT_EQ(frame->getName(), "hero.png");
    EXPECT_EQ(cache->getSpriteFrameName(frame), "hero.png");
    // Frames added by hand go to a shared sheet with this reserved name. It is never full, so it
    // does not count as a loaded file.
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded("by#addSpriteFrame()"));
}

TEST_F(SpriteFrameCacheTest, HandAddedFramesShareOneSheet)
{
    cache->addSpriteFrame(newFrame(), "one");
    cache->addSpriteFrame(newFrame(), "two");
    cache->removeSpriteFramesFromFile("by#addSpriteFrame()");
    EXPECT_EQ(cache->findFrame("one"), nullptr);
    EXPECT_EQ(cache->findFrame("two"), nullptr);
}

TEST_F(SpriteFrameCacheTest, ReplacingNameReleasesOldFrameAndOlderSheetStillListsIt)
{
    cache->addSpriteFramesWithFile("s.plist", 7);
    auto* old = cache->findFrame("s.plist:a");
    ASSERT_NE(old, nullptr);
    // The extra reference keeps the old frame alive after it is replaced, so that its count can be
    // read.
    old->retain();
    const auto held = old->getReferenceCount();

    auto* newer = newFrame();
    cache->addSpriteFrame(newer, "s.plist:a");
    // Only the cache's reference is given up; those of the test and the autorelease pool remain.
    EXPECT_EQ(old->getReferenceCount(), held - 1);
    EXPECT_EQ(cache->findFrame("s.plist:a"), newer);
    old->release();

    // Erasing through frameToSheet now touches the hand-added sheet, not s.plist.
    cache->removeSpriteFramesFromFile("s.plist");
    // The older sheet still lists the name, and removal goes by name, so the frame that replaced
    // the original disappears as well.
    EXPECT_EQ(cache->findFrame("s.plist:a"), nullptr);
    EXPECT_EQ(cache->findFrame("s.plist:b"), nullptr);
}

TEST_F(SpriteFrameCacheTest, LoadedFlagFollowsFullnessAndErase)
{
    cache->addSpriteFramesWithFile("s.plist", 7);
    EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded("s.plist"));
    EXPECT_TRUE(cache->eraseFrame("s.plist:a"));
    // One missing frame is enough for the sheet to stop counting as loaded, though its other frame
    // can still be found.
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded("s.plist"));
    EXPECT_NE(cache->findFrame("s.plist:b"), nullptr);
    EXPECT_FALSE(cache->eraseFrame("not-there"));
    // An empty name must be ignored; the other frame is still there for the next call to remove.
    cache->removeSpriteFrameByName("");
    cache->removeSpriteFrameByName("s.plist:b");
    EXPECT_EQ(cache->findFrame("s.plist:b"), nullptr);
    // The emptied sheet is gone, so a reload has nothing to do.
    EXPECT_FALSE(cache->reloadTexture("s.plist"));
}

TEST_F(SpriteFrameCacheTest, AddRoutesToLoaderOfFormat)
{
    ax::SpriteFrameCache* c = cache.get();
    c->addSpriteFramesWithFile("a.plist", 7);
    // The type of the second argument picks the overload, and with it the loader method: a string
    // view leads to the texture file, a texture pointer to the texture itself.
    c->addSpriteFramesWithFile("b.plist", std::string_view("b.png"), 7);
    c->addSpriteFramesWithFile("c.plist", static_cast<ax::Texture2D*>(nullptr), 7);
    EXPECT_EQ(loader->calls, (std::vector<std::string>{"file", "textureFile", "texture"}));

    vorn::test::LogCapture cap;
    // No loader is registered for format 99, so the request ends quietly: no frame, no log line
    // and no further loader call.
    c->addSpriteFramesWithFile("d.plist", 99);
    EXPECT_EQ(c->findFrame("d.plist:a"), nullptr);
    EXPECT_TRUE(cap.lines().empty());
    EXPECT_EQ(loader->calls.size(), 3u);
}

TEST_F(SpriteFrameCacheTest, ReloadRunsLoaderAndWorksWithoutOne)
{
    // A path that was never loaded has no sheet, so there is nothing to reload.
    EXPECT_FALSE(cache->reloadTexture("never.plist"));

    cache->addSpriteFramesWithFile("s.plist", 7);
    auto* before = cache->findFrame("s.plist:a");
    EXPECT_TRUE(cache->reloadTexture("s.plist"));
    EXPECT_EQ(loader->calls.back(), "reload");
    EXPECT_NE(cache->findFrame("s.plist:a"), nullptr);
    // The pool has not been cleared, so the old frame still exists and its address cannot be
    // reused. A different pointer therefore proves that a new frame was made.
    EXPECT_NE(cache->findFrame("s.plist:a"), before);

    cache->deregisterSpriteSheetLoader(7);
    EXPECT_EQ(cache->getSpriteSheetLoader(7), nullptr);
    // The call still succeeds because the sheet is known, but with no loader to fill it again the
    // old frames are simply gone.
    EXPECT_TRUE(cache->reloadTexture("s.plist"));
    EXPECT_EQ(cache->findFrame("s.plist:a"), nullptr);
    EXPECT_EQ(cache->findFrame("s.plist:b"), nullptr);
}

TEST_F(SpriteFrameCacheTest, UnusedFramesGoOnceNoOneHoldsThem)
{
    cache->addSpriteFramesWithFile("s.plist", 7);
    auto* held = cache->findFrame("s.plist:a");
    held->retain(); // a sprite's reference
    // Without this the pool would still hold every frame and none would count as unused.
    // Afterwards the held frame has two references, the cache's and the test's, and the other
    // frame has one.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();

    cache->removeUnusedSpriteFrames();
    EXPECT_EQ(cache->findFrame("s.plist:a"), held);
    EXPECT_EQ(cache->findFrame("s.plist:b"), nullptr);

    held->release();
    cache->removeUnusedSpriteFrames();
    EXPECT_EQ(cache->findFrame("s.plist:a"), nullptr);
    // With its last frame removed the sheet itself is gone, so a reload finds nothing.
    EXPECT_FALSE(cache->reloadTexture("s.plist"));
}

// Here the sheet is the unit, unlike in removeUnusedSpriteFrames: one held frame saves all the
// others of its sheet.
TEST_F(SpriteFrameCacheTest, UnusedSheetsGoWithAllTheirFrames)
{
    cache->addSpriteFramesWithFile("used.plist", 7);
    cache->addSpriteFramesWithFile("idle.plist", 7);
    auto* held = cache->findFrame("used.plist:a");
    held->retain();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();

    cache->removeUnusedSpriteSheets();
    EXPECT_NE(cache->findFrame("used.plist:a"), nullptr);
    // Only the cache holds this frame, yet it stays because its neighbour is in use.
    EXPECT_NE(cache->findFrame("used.plist:b"), nullptr);
    EXPECT_EQ(cache->findFrame("idle.plist:a"), nullptr);
    EXPECT_EQ(cache->findFrame("idle.plist:b"), nullptr);
    EXPECT_TRUE(cache->isSpriteFramesWithFileLoaded("used.plist"));
    held->release();
}

TEST_F(SpriteFrameCacheTest, RemoveFromContentErasesNamedFrames)
{
    cache->addSpriteFramesWithFile("s.plist", 7);
    // The keys of the "frames" dictionary name the frames to erase; their values may be empty. The
    // second key matches no frame and must be skipped without harm.
    const std::string plist = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" "http://www.apple.com/DTDs/PropertyList-1.0.dtd">
<plist version="1.0"><dict><key>frames</key><dict>
<key>s.plist:a</key><dict/><key>unknown</key><dict/>
</dict></dict></plist>)";
    cache->removeSpriteFramesFromFileContent(plist);
    EXPECT_EQ(cache->findFrame("s.plist:a"), nullptr);
    EXPECT_NE(cache->findFrame("s.plist:b"), nullptr);
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded("s.plist"));
    // Empty content names no frames, so the remaining one must survive.
    cache->removeSpriteFramesFromFileContent("");
    EXPECT_NE(cache->findFrame("s.plist:b"), nullptr);
}

TEST_F(SpriteFrameCacheTest, RemoveFromTextureMatchesFrameTexture)
{
    cache->addSpriteFramesWithFile("s.plist", 7);
    // Frames without a texture match a null texture.
    cache->removeSpriteFramesFromTexture(nullptr);
    EXPECT_EQ(cache->findFrame("s.plist:a"), nullptr);
    EXPECT_EQ(cache->findFrame("s.plist:b"), nullptr);
}

TEST_F(SpriteFrameCacheTest, RemoveAllKeepsLoaders)
{
    cache->addSpriteFramesWithFile("s.plist", 7);
    cache->addSpriteFrame(newFrame(), "x");
    cache->removeSpriteFrames();
    EXPECT_EQ(cache->findFrame("x"), nullptr);
    EXPECT_EQ(cache->findFrame("s.plist:a"), nullptr);
    EXPECT_FALSE(cache->isSpriteFramesWithFileLoaded("s.plist"));
    // Clearing the cache drops frames and sheets but not the registered loaders, so new files can
    // be loaded straight away.
    EXPECT_NE(cache->getSpriteSheetLoader(7), nullptr);
}

// This test works on the shared instance rather than the fixture's own cache, and destroys it at
// the end so that nothing is left for other tests.
TEST(SpriteFrameCacheSingletonTest, InstanceLivesUntilDestroyed)
{
    auto* first = ax::SpriteFrameCache::getInstance();
    EXPECT_EQ(ax::SpriteFrameCache::getInstance(), first);
    ax::SpriteFrameCache::destroyInstance();
}

TEST_F(SpriteFrameCacheTest, ReaddingSameFrameUnderItsNameKeepsItAlive)
{
    auto* frame = newFrame();
    cache->addSpriteFrame(frame, "same");
    // Clearing the pool leaves the cache as the only owner. If the second add released the old
    // frame before retaining the new one, the frame would be destroyed in between, as both are the
    // same object.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    ASSERT_EQ(frame->getReferenceCount(), 1u);
    cache->addSpriteFrame(frame, "same");
    EXPECT_EQ(cache->findFrame("same"), frame);
    // The count must come back to exactly 1: a higher one would leak the frame.
    EXPECT_EQ(frame->getReferenceCount(), 1u);
    EXPECT_EQ(frame->getName(), "same");
}

TEST_F(SpriteFrameCacheTest, AddingNullFrameIsRefusedWithLogLine)
{
    vorn::test::LogCapture cap;
    cache->addSpriteFrame(nullptr, "ghost");
    EXPECT_EQ(cache->findFrame("ghost"), nullptr);
    // The log line must contain the requested name, so that the faulty call can be found.
    EXPECT_TRUE(cap.contains("ghost"));
}
