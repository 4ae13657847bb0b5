#include "game/world/VKAtlasManager.h"

#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/base/FileLogger.h"
#include "engine/base/Scheduler.h"
#include "engine/renderer/Texture2D.h"
#include "engine/renderer/TextureCache.h"
#include "game/resources/VKResourceMgr.h"
#include "game/world/AtlasInfo.h"
#include "tests/support/DirectorGLFixture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

class VKAtlasManagerTest : public vorn::test::DirectorGLFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(DirectorGLFixture::SetUp());
        VKAtlasManager::SetClock([this] { return now; });
        manager = VKAtlasManager::GetInstance();
        // A timer's first update only starts it.
        _director->getScheduler()->update(0.0f);
    }
    void TearDown() override
    {
        VKAtlasManager::DestroyInstance();
        VKResourceMgr::DestroyInstance();
        VKAtlasManager::SetClock(nullptr);
        ax::SpriteFrameCache::destroyInstance();
        DirectorGLFixture::TearDown();
    }

    // An atlas of `frameCount` frames over a cached texture of the given size and format, as
    // the loader hands it over: frames in the sprite-frame cache, the entry holding one each.
    AtlasInfo* makeAtlas(const std::string& name, bool map, int width = 4, int height = 4, int frameCount = 1)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0x7F);
        auto* image = new ax::Image();
        EXPECT_TRUE(
            image->initWithRawData(pixels.data(), static_cast<int64_t>(pixels.size()), width, height, 8));
        ax::Texture2D* texture = _director->getTextureCache()->addImage(image, name);
        image->release();
        EXPECT_NE(texture, nullptr);
        auto* entry = new AtlasInfo();
        entry->name = name;
        entry->isMapAtlas = map;
        entry->texture = texture;
        for (int i = 0; i < frameCount; ++i)
        {
            ax::SpriteFrame* frame = ax::SpriteFrame::createWithTexture(texture, ax::Rect(0, 0, 1, 1));
            frame->setName(fmt::format("{}#{}", name, i));
            frame->retain();
            entry->frames.push_back(frame);
            ax::SpriteFrameCache::getInstance()->addSpriteFrame(frame, frame->getName());
        }
        // As at the end of a frame: the made frames' autoreleases are settled.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        return entry;
    }

    void tickAt(int64_t seconds)
    {
        now = seconds;
        _director->getScheduler()->update(1.0f);
    }

    bool frameCached(const std::string& name) const
    {
        return ax::SpriteFrameCache::getInstance()->getSpriteFrameByName(name) != nullptr;
    }

    int64_t now = 1000;
    VKAtlasManager* manager = nullptr;
};

TEST_F(VKAtlasManagerTest, MapAtlasIsPinnedThenUnpinnedThenFreed)
{
    VKResourceMgr* resources = VKResourceMgr::GetInstance();
    resources->SetAtlasLoad("maps/t1.png", true);
    AtlasInfo* entry = makeAtlas("maps/t1.png", true);
    EXPECT_FALSE(manager->AddAtlas("maps/t1.png", entry));
    EXPECT_TRUE(entry->pinned);
    EXPECT_EQ(entry->getReferenceCount(), 2u);
    EXPECT_EQ(manager->getMapAtlasBytes(), 64);

    // Under the limit the first check runs 90 s after the manager was made.
    tickAt(1089);
    EXPECT_TRUE(entry->pinned);
    tickAt(1090);
    EXPECT_FALSE(entry->pinned);
    EXPECT_EQ(entry->idleSince, 1090);
    EXPECT_EQ(entry->getReferenceCount(), 1u);

    // The next unhurried check is 90 s later, long past the 16 s of idleness.
    tickAt(1179);
    EXPECT_EQ(manager->getMapAtlases().count("maps/t1.png"), 1u);
    tickAt(1180);
    EXPECT_EQ(manager->getMapAtlases().count("maps/t1.png"), 0u);
    EXPECT_EQ(manager->getMapAtlasBytes(), 0);
    EXPECT_FALSE(frameCached("maps/t1.png#0"));
    EXPECT_EQ(_director->getTextureCache()->getTextureForKey("maps/t1.png"), nullptr);
    // Freed, so the loader takes the name again.
    EXPECT_TRUE(resources->LoadSceneObject("maps/t1.png", 104));
}

TEST_F(VKAtlasManagerTest, OverTheLimitEveryTickChecksAndShownAgainPinsAgain)
{
    manager->setMemoryLimit(64);
    AtlasInfo* entry = makeAtlas("maps/t2.png", true);
    manager->AddAtlas("maps/t2.png", entry);
    tickAt(1014);
    EXPECT_TRUE(entry->pinned);
    tickAt(1015);
    EXPECT_FALSE(entry->pinned);

    // A sprite shows a frame while the atlas is unpinned: pinned again, its 15 s anew.
    ax::Sprite* sprite = ax::Sprite::createWithSpriteFrame(entry->frames[0]);
    sprite->retain();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    tickAt(1040);
    EXPECT_TRUE(entry->pinned);
    EXPECT_EQ(entry->pinnedSince, 1040);
    sprite->release();
    tickAt(1054);
    EXPECT_TRUE(entry->pinned);
    tickAt(1055);
    EXPECT_FALSE(entry->pinned);
    // Idle for exactly 15 s is not enough, 16 s is.
    tickAt(1070);
    EXPECT_EQ(manager->getMapAtlases().size(), 1u);
    tickAt(1071);
    EXPECT_EQ(manager->getMapAtlases().size(), 0u);
}

TEST_F(VKAtlasManagerTest, AboveTheLimitTwelveAreFreedATick)
{
    manager->setMemoryLimit(1);
    for (int i = 0; i < 14; ++i)
    {
        const std::string name = fmt::format("maps/m{:02}.png", i);
        manager->AddAtlas(name, makeAtlas(name, true));
    }
    tickAt(1015);
    tickAt(1031);
    EXPECT_EQ(manager->getMapAtlases().size(), 2u);
    EXPECT_EQ(manager->getMapAtlases().begin()->first, "maps/m12.png");
    tickAt(1032);
    EXPECT_TRUE(manager->getMapAtlases().empty());
}

TEST_F(VKAtlasManagerTest, AFrameStillHeldIsLoggedWhenItsAtlasIsFreed)
{
    auto* logger = new ax::FileLogger("atlas", {}, 1 << 20);
    logger->setLevelMask(15);
    logger->setSynchronous(true);
    const std::string logPath = logger->getCurrentFilePath();
    manager->setMemoryLimit(1);
    AtlasInfo* entry = makeAtlas("maps/t3.png", true);
    manager->AddAtlas("maps/t3.png", entry);
    tickAt(1015);
    // The sprite-frame cache let go of the frame (as its unused-frame purge does) while a
    // sprite holds it: two references, which the check cannot tell from an idle frame.
    ax::SpriteFrame* frame = entry->frames[0];
    ax::SpriteFrameCache::getInstance()->removeSpriteFrameByName(frame->getName());
    ax::Sprite* sprite = ax::Sprite::createWithSpriteFrame(frame);
    sprite->retain();
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    tickAt(1031);
    EXPECT_TRUE(manager->getMapAtlases().empty());
    ax::FileLogger::destroyGlobal();
    std::ifstream in(logPath);
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(log.find("UnLoadEngineRes error [maps/t3.png] maps/t3.png#0 before:2,end:2"), std::string::npos)
        << log;
    sprite->release();
}

TEST_F(VKAtlasManagerTest, LargePlistAtlasesArePastTwoMiB)
{
    // 1024 x 512 RGBA8 is exactly 2 MiB; 387 x 5419 R8 is one byte more.
    AtlasInfo* exact = makeAtlas("ui/exact.png", false, 1024, 512);
    AtlasInfo* more = new AtlasInfo();
    more->name = "ui/more.png";
    std::vector<uint8_t> pixels(387 * 5419, 0x7F);
    auto* texture = new ax::Texture2D();
    ASSERT_TRUE(texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::R8,
                                      ax::backend::PixelFormat::R8, 387, 5419, false));
    more->texture = texture;
    EXPECT_EQ(exact->GetTextureBytes(), 2097152u);
    EXPECT_EQ(more->GetTextureBytes(), 2097153u);
    manager->AddAtlas("ui/exact.png", exact);
    manager->AddAtlas("ui/more.png", more);
    EXPECT_EQ(manager->getLargePlistAtlases(), std::set<std::string>{"ui/more.png"});
    EXPECT_EQ(manager->getPlistAtlasBytes(), 4194305);
    EXPECT_FALSE(exact->pinned);

    // Non-map atlases stay through every check, under and above the limit.
    tickAt(2000);
    manager->setMemoryLimit(1);
    tickAt(3000);
    EXPECT_EQ(manager->getPlistAtlases().size(), 2u);
    EXPECT_FALSE(manager->AddAtlas("ui/null.png", nullptr));
    VKAtlasManager::DestroyInstance();
    texture->release();
}

TEST_F(VKAtlasManagerTest, ANameLoadedAgainReplacesItsEntry)
{
    // As the loader does once a name's loaded mark is cleared: the same texture, new frames of
    // the same names in the sprite-frame cache, a new entry for the same name.
    const struct
    {
        bool firstMap;
        bool secondMap;
    } cases[] = {{false, false}, {true, true}, {false, true}, {true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.firstMap << " then " << c.secondMap);
        const std::string name = "atlas/again.png";
        AtlasInfo* first = makeAtlas(name, c.firstMap);
        manager->AddAtlas(name, first);
        ax::SpriteFrame* firstFrame = first->frames[0];
        firstFrame->retain();
        AtlasInfo* second = makeAtlas(name, c.secondMap);
        EXPECT_EQ(firstFrame->getReferenceCount(), 2u);
        EXPECT_FALSE(manager->AddAtlas(name, second));

        // The first entry is gone with its reference to its frame; the second one is held.
        EXPECT_EQ(firstFrame->getReferenceCount(), 1u);
        const auto& held = c.secondMap ? manager->getMapAtlases() : manager->getPlistAtlases();
        const auto& other = c.secondMap ? manager->getPlistAtlases() : manager->getMapAtlases();
        ASSERT_EQ(held.count(name), 1u);
        EXPECT_EQ(held.at(name), second);
        EXPECT_EQ(other.count(name), 0u);
        EXPECT_EQ(manager->getMapAtlasBytes(), c.secondMap ? 64 : 0);
        EXPECT_EQ(manager->getPlistAtlasBytes(), c.secondMap ? 0 : 64);
        EXPECT_EQ(second->getReferenceCount(), c.secondMap ? 2u : 1u);
        EXPECT_EQ(ax::SpriteFrameCache::getInstance()->getSpriteFrameByName(name + "#0"), second->frames[0]);

        // The same entry again changes nothing.
        EXPECT_FALSE(manager->AddAtlas(name, second));
        EXPECT_EQ(held.at(name), second);
        EXPECT_EQ(second->getReferenceCount(), c.secondMap ? 2u : 1u);
        EXPECT_EQ(manager->getMapAtlasBytes() + manager->getPlistAtlasBytes(), 64);
        firstFrame->release();
        manager->ReleaseAll();
    }
}

TEST_F(VKAtlasManagerTest, ReleaseAllLeavesTheCachesAlone)
{
    manager->AddAtlas("maps/r.png", makeAtlas("maps/r.png", true));
    manager->AddAtlas("ui/r.png", makeAtlas("ui/r.png", false));
    EXPECT_TRUE(manager->ReleaseAll());
    EXPECT_TRUE(manager->getMapAtlases().empty());
    EXPECT_TRUE(manager->getPlistAtlases().empty());
    EXPECT_EQ(manager->getMapAtlasBytes() + manager->getPlistAtlasBytes(), 0);
    EXPECT_TRUE(frameCached("maps/r.png#0"));
    EXPECT_NE(_director->getTextureCache()->getTextureForKey("ui/r.png"), nullptr);
}

TEST_F(VKAtlasManagerTest, PrintUseInfoWritesTheReport)
{
    const std::string path = _dir.file("textureinfo.txt");
    manager->PrintUseInfo();
    const std::string expected = _director->getTextureCache()->getCachedTextureInfo() +
                                 "\nmapatlas:\n==================================\nplistatlas:\n"
                                 "==================================\n";
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), expected);

    manager->AddAtlas("maps/p.png", makeAtlas("maps/p.png", true));
    manager->AddAtlas("ui/p.png", makeAtlas("ui/p.png", false));
    manager->PrintUseInfo();
    std::ifstream again(path, std::ios::binary);
    const std::string report((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_NE(report.find("\nmapatlas:\nmaps/p.png,ref=2\n==================================\nplistatlas:\n"
                          "ui/p.png,ref=1\n==================================\n"),
              std::string::npos)
        << report;
}

} // namespace
