/*
 * Checks two process-wide caches: one holds map bytes by name, the other frame counts by name. Map
 * bytes enter through Put and stay until KeepOnly or the destruction of the instance drops them,
 * and KeepOnly also clears the resource manager's loaded mark of each name it drops. The instances
 * outlive a single test, so the fixture's TearDown or the test itself destroys them; a leftover
 * entry would otherwise show up in the next test.
 */
#include "game/world/MapDataCache.h"

#include "engine/base/Director.h"
#include "game/resources/VKResourceMgr.h"
#include "game/world/VKPlistFramesCache.h"
#include "tests/game/resources/ResourcesTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

ax::Data bytesData(const std::string& text)
{
    ax::Data data;
    data.copy(reinterpret_cast<const uint8_t*>(text.data()), static_cast<ssize_t>(text.size()));
    return data;
}

// A null pointer reads as "(none)", so a failed lookup shows up as a text mismatch instead of a
// null dereference.
std::string text(const ax::Data* data)
{
    return data ? std::string(reinterpret_cast<const char*>(data->getBytes()), data->getSize()) : "(none)";
}

class MapDataCacheTest : public vorn::test::ResourcesTest
{
protected:
    void TearDown() override
    {
        MapDataCache::DestroyInstance();
        VKResourceMgr::DestroyInstance();
        ax::Director::destroyInstance();
        ResourcesTest::TearDown();
    }
};

TEST_F(MapDataCacheTest, PutNeverReplaces)
{
    MapDataCache* cache = MapDataCache::GetInstance();
    ax::Data first = bytesData("first");
    ax::Data second = bytesData("second");
    EXPECT_TRUE(cache->Put("maps/a.map", first));
    // A successful Put empties the caller's object, while the refused one below leaves its
    // argument intact.
    EXPECT_TRUE(first.isNull());
    EXPECT_FALSE(cache->Put("maps/a.map", second));
    EXPECT_EQ(text(&second), "second");
    EXPECT_EQ(text(cache->Get("maps/a.map")), "first");
    EXPECT_EQ(cache->Get("maps/b.map"), nullptr);
}

TEST_F(MapDataCacheTest, KeepOnlyDropsTheRestAndTheirLoadedMarks)
{
    MapDataCache* cache = MapDataCache::GetInstance();
    VKResourceMgr* manager = VKResourceMgr::GetInstance();
    for (const char* name : {"maps/a.map", "maps/b.map"})
    {
        ax::Data data = bytesData(name);
        cache->Put(name, data);
        // LoadSceneObject answers false for a marked name, which is how the test sees whether
        // KeepOnly cleared the mark.
        manager->SetAtlasLoad(name, true);
    }
    cache->KeepOnly("maps/a.map");
    EXPECT_EQ(text(cache->Get("maps/a.map")), "maps/a.map");
    EXPECT_EQ(cache->Get("maps/b.map"), nullptr);
    // B may be loaded again, A is still marked.
    EXPECT_FALSE(manager->LoadSceneObject("maps/a.map", 101));
    EXPECT_TRUE(manager->LoadSceneObject("maps/b.map", 101));

    // Without the kept name everything goes, with or without a resource manager.
    VKResourceMgr::DestroyInstance();
    cache->KeepOnly("maps/c.map");
    EXPECT_EQ(cache->Get("maps/a.map"), nullptr);
    MapDataCache::DestroyInstance();
    EXPECT_EQ(MapDataCache::GetInstance()->Get("maps/a.map"), nullptr);
}

TEST(VKPlistFramesCacheTest, CountsReplaceAndUnknownNamesReadZero)
{
    VKPlistFramesCache* cache = VKPlistFramesCache::GetInstance();
    EXPECT_TRUE(cache->AddFramesCache("anim/a.png", 12));
    EXPECT_TRUE(cache->AddFramesCache("anim/a.png", 20));
    EXPECT_EQ(cache->GetFramesCount("anim/a.png"), 20);
    EXPECT_EQ(cache->GetFramesCount("anim/b.png"), 0);
    VKPlistFramesCache::DestroyInstance();
    // GetInstance makes a new, empty instance here, so the earlier count of 20 reads as 0.
    EXPECT_EQ(VKPlistFramesCache::GetInstance()->GetFramesCount("anim/a.png"), 0);
    VKPlistFramesCache::DestroyInstance();
}

} // namespace
