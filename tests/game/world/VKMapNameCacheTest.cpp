/*
 * Writes JSON tile configurations to disk, loads them through the map name cache and checks which
 * atlas path each file and image pair gets. A lookup scans the ranges last read, with developer
 * entries ahead of official ones, and remembers a name it found, so the order of InitMapNameCache,
 * lookups and file rewrites decides what a test sees. The cache is a singleton, which is why the
 * fixture destroys it on both sides of every test.
 */
#include "game/world/VKMapNameCache.h"

#include "engine/base/Log.h"
#include "game/world/VKMapPlistConfig.h"
#include "tests/game/resources/ResourcesTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using vorn::test::LogCapture;

constexpr const char* kOfficial = "official/data_config/mapPlistResConf.json";
constexpr const char* kDev7 = "dev_7/data_config/mapPlistResConf.json";

class VKMapNameCacheTest : public vorn::test::ResourcesTest
{
protected:
    void SetUp() override
    {
        ResourcesTest::SetUp();
        // Drops whatever instance earlier code left behind. Names survive a re-init, so without
        // this a test could be answered from another test's lookups.
        VKMapNameCache::DestroyInstance();
        cache = VKMapNameCache::GetInstance();
    }
    void TearDown() override
    {
        // Goes before the base teardown, so the singleton does not outlive the test resources it
        // was filled from.
        VKMapNameCache::DestroyInstance();
        ResourcesTest::TearDown();
    }

    VKMapNameCache* cache = nullptr;
};

TEST_F(VKMapNameCacheTest, NamesFollowTheConfigurationsEntries)
{
    writeJsonFiles({{kOfficial, R"({
        "tiles": [{"index": 3, "start": 100, "end": 199, "md5": "aa"}, 17,
                  {"index": 3, "start": 150, "end": 400},
                  {"index": 4, "start": 0, "end": 9}, {"index": 4, "start": 10, "end": 19, "md5": 5},
                  {"index": "5", "start": 0, "end": 9}, {"index": 5, "start": 0.5, "end": 9},
                  {"index": 5, "end": 9}, {"index": 2**31, "start": 0, "end": 9},
                  {"index": 6, "start": 0, "end": 9}],
        "smtiles": [{"index": 12, "start": 0, "end": 30}],
        "objs": [{"index": 0, "start": 7, "end": 7}],
        "other": [{"index": 9, "start": 0, "end": 9}]})"},
                    {kDev7, R"({"tiles": [{"index": 3, "start": 190, "end": 250}], "objs": {"index": 1}})"}});
    // Id 7 selects the dev_7 file in addition to the official one; both were just written, and a
    // missing one would make this call fail.
    ASSERT_TRUE(cache->InitMapNameCache(7));
    EXPECT_EQ(cache->devId(), 7);
    struct Case
    {
        const char* layer;
        int file, image;
        const char* name;
    };
    // Both ends of a range are inclusive: 100 and 199 hit, 99 and 401 miss. Image 199 lies in the
    // official ranges 100 to 199 and 150 to 400 as well as in the developer's 190 to 250, and the
    // developer's wins. An empty name means that no entry covers the pair.
    const Case cases[] = {
        {"tiles", 3, 100, "scene/tiles/T_3_100_199.png"},
        // The earlier of two covering entries...
        {"tiles", 3, 160, "scene/tiles/T_3_100_199.png"},
        {"tiles", 3, 300, "scene/tiles/T_3_150_400.png"},
        // ...and the developer's entry over both.
        {"tiles", 3, 199, "scene/tiles/T_3_190_250.png"},
        {"tiles", 3, 401, ""},
        {"tiles", 3, 99, ""},
        // The entries after a number and with a non-string md5 are read; the ones lacking a
        // field, or holding one that is not a 32-bit integer, are skipped.
        {"tiles", 4, 9, "scene/tiles/T_4_0_9.png"},
        {"tiles", 4, 15, "scene/tiles/T_4_10_19.png"},
        {"tiles", 5, 3, ""},
        {"tiles", 6, 9, "scene/tiles/T_6_0_9.png"},
        {"tiles", 12, 7, ""},
        {"small tiles", 12, 7, "scene/smtiles/S_12_0_30.png"},
        {"small tiles", 3, 100, ""},
        {"objects", 0, 7, "scene/objects/O_0_7_7.png"},
        {"objects", 0, 8, ""},
        {"objects", 9, 0, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.layer) + " " + std::to_string(c.file) + "/" + std::to_string(c.image));
        const std::string layer = c.layer;
        // Any layer string other than the first two falls through to the object lookup, so a
        // misspelt layer in the table would silently test objects.
        const std::string name = layer == "tiles"         ? cache->GetMapNameTiles(c.file, c.image)
                                 : layer == "small tiles" ? cache->GetMapNameSmallTiles(c.file, c.image)
                                                          : cache->GetMapNameObject(c.file, c.image);
        EXPECT_EQ(name, c.name);
    }
    // Frame names need no configuration. The image number is padded with zeros to six digits, so 7
    // becomes 000007, while the seven digits of 1234567 are kept whole.
    EXPECT_EQ(VKMapNameCache::smallTileFrameName(12, 7), "S_12_000007.png");
    EXPECT_EQ(VKMapNameCache::tileFrameName(3, 123456), "T_3_123456.png");
    EXPECT_EQ(VKMapNameCache::objectFrameName(0, 1234567), "O_0_1234567.png");
}

TEST_F(VKMapNameCacheTest, ConfigurationReadsInTheirEdgeCases)
{
    struct Case
    {
        const char* official;
        bool loaded;
        size_t tiles;
    };
    // Python values written with json.dumps; None writes nothing at all.
    const Case cases[] = {
        {R"({"tiles": [{"index": 1, "start": 0, "end": 1}]})", true, 1},
        {R"({})", true, 0},
        {R"({"tiles": {"index": 1, "start": 0, "end": 1}})", true, 0},
        {R"([{"tiles": []}])", false, 0},
        {R"("tiles")", false, 0},
        {R"(7)", false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.official);
        writeJsonFiles({{kOfficial, c.official}});
        VKMapPlistConfig config(kOfficial);
        EXPECT_EQ(config.isLoaded(), c.loaded);
        EXPECT_EQ(config.tiles().size(), c.tiles);
        // With id 0 the result depends on the official file alone, so it must agree with isLoaded.
        EXPECT_EQ(cache->InitMapNameCache(0), c.loaded);
    }
    // A parse error names the code and the text around it; an empty file says so at debug level.
    dir.write(kOfficial, R"({"tiles": [1, 2,, 3]})");
    {
        LogCapture capture;
        VKMapPlistConfig config(kOfficial);
        EXPECT_FALSE(config.isLoaded());
        EXPECT_NE(config.parseError(), 0);
        // Offsets count from zero: the opening brace is 0, the bracket 10, the 2 is 14 and the
        // first comma after it 15. The second comma, at 16, is the error, and the logged excerpt
        // starts one character earlier.
        EXPECT_EQ(config.parseErrorOffset(), 16u);
        EXPECT_TRUE(
            capture.contains("File parse error " + std::to_string(config.parseError()) + " at <,, 3]}>"))
            << capture.text();
    }
    dir.write(kOfficial, "");
    {
        // The log level is global, so it is saved, lowered to debug for this one message and put
        // back before the checks.
        const int level = ax::getLogLevel();
        ax::setLogLevel(static_cast<int>(ax::LogLevel::Debug));
        LogCapture capture;
        EXPECT_FALSE(cache->InitMapNameCache(0));
        ax::setLogLevel(level);
        EXPECT_TRUE(capture.contains(std::string("Fail to retrieve local file content: ") + kOfficial))
            << capture.text();
        EXPECT_TRUE(capture.contains("map name config init failed! official")) << capture.text();
    }
    // A million nested arrays are refused without exhausting the stack.
    dir.write(kOfficial, "{\"tiles\": " + std::string(1000000, '[') + std::string(1000000, ']') + "}");
    // The refusal shows up as an empty tile list, not as a failed load.
    VKMapPlistConfig deep(kOfficial);
    EXPECT_TRUE(deep.isLoaded());
    EXPECT_TRUE(deep.tiles().empty());
}

TEST_F(VKMapNameCacheTest, InitFailuresAndWhatStaysLoaded)
{
    {
        // Neither file exists yet. The official one is read first, and its failure ends the call.
        LogCapture capture;
        EXPECT_FALSE(cache->InitMapNameCache(7));
        EXPECT_TRUE(capture.contains("map name config init failed! official")) << capture.text();
        // The developer file is not even looked at.
        EXPECT_FALSE(capture.contains("dev_7"));
    }
    writeJsonFiles({{kOfficial, R"({"tiles": [{"index": 1, "start": 0, "end": 9}]})"}});
    {
        LogCapture capture;
        // A good official file is not enough when an id is given: the missing developer file fails
        // the whole call.
        EXPECT_FALSE(cache->InitMapNameCache(7));
        EXPECT_TRUE(capture.contains("map name config init failed! dev_7")) << capture.text();
    }
    EXPECT_TRUE(cache->InitMapNameCache(0));
    writeJsonFiles({{kDev7, R"({"tiles": [{"index": 2, "start": 0, "end": 9}]})"}});
    ASSERT_TRUE(cache->InitMapNameCache(7));
    // devId 0 later: the developer configuration read before stays in use.
    ASSERT_TRUE(cache->InitMapNameCache(0));
    // The id follows the last call, although entries read for id 7 still answer lookups. Index 2
    // exists only in the developer file, so the next line proves that they do.
    EXPECT_EQ(cache->devId(), 0);
    EXPECT_EQ(cache->GetMapNameTiles(2, 5), "scene/tiles/T_2_0_9.png");
    // Besides checking the official entry, this lookup stores the name for (1, 5), which the last
    // check of this test relies on.
    EXPECT_EQ(cache->GetMapNameTiles(1, 5), "scene/tiles/T_1_0_9.png");
    // A failed read empties the official configuration: names not cached yet are gone...
    dir.write(kOfficial, "[]");
    EXPECT_FALSE(cache->InitMapNameCache(0));
    // Image 6 was never asked for before, so only the emptied configuration can answer, though 0
    // to 9 used to cover it.
    EXPECT_EQ(cache->GetMapNameTiles(1, 6), "");
    // ...and cached ones stay.
    EXPECT_EQ(cache->GetMapNameTiles(1, 5), "scene/tiles/T_1_0_9.png");
}

TEST_F(VKMapNameCacheTest, NamesOnceGivenSurviveChangedFiles)
{
    writeJsonFiles({{kOfficial, R"({"tiles": [{"index": 3, "start": 100, "end": 199}],)"
                                R"( "objs": [{"index": 3, "start": 100, "end": 199}]})"}});
    ASSERT_TRUE(cache->InitMapNameCache(0));
    // This first lookup puts the name in the cache; the later checks of the pair depend on it.
    EXPECT_EQ(cache->GetMapNameTiles(3, 120), "scene/tiles/T_3_100_199.png");
    writeJsonFiles({{kOfficial, R"({"tiles": [{"index": 3, "start": 0, "end": 500}],)"
                                R"( "objs": [{"index": 3, "start": 0, "end": 500}]})"}});
    ASSERT_TRUE(cache->InitMapNameCache(0));
    // The file now says 0 to 500, so a fresh lookup would give T_3_0_500. The old name shows that
    // a re-init does not clear the cached names.
    EXPECT_EQ(cache->GetMapNameTiles(3, 120), "scene/tiles/T_3_100_199.png");
    // Each layer caches on its own: the object name of the same pair comes from the new file.
    EXPECT_EQ(cache->GetMapNameObject(3, 120), "scene/objects/O_3_0_500.png");
    // Image 121 had no cached name, so it takes the new range even though its neighbour 120 keeps
    // the old one.
    EXPECT_EQ(cache->GetMapNameTiles(3, 121), "scene/tiles/T_3_0_500.png");
}

TEST_F(VKMapNameCacheTest, PairsBeyondSixteenBitsDoNotShareACachedName)
{
    writeJsonFiles({{kOfficial, R"({"tiles": [{"index": 1, "start": 0, "end": 10},)"
                                R"( {"index": 0, "start": 65530, "end": 65540}]})"}});
    ASSERT_TRUE(cache->InitMapNameCache(0));
    // (1 << 16) | 0 is also the key of (0, 65536).
    EXPECT_EQ(cache->GetMapNameTiles(1, 0), "scene/tiles/T_1_0_10.png");
    // Packed as (file << 16) | image, both pairs give 65536. Asking for the second right after the
    // first would return T_1_0_10 if that key alone identified an entry.
    EXPECT_EQ(cache->GetMapNameTiles(0, 65536), "scene/tiles/T_0_65530_65540.png");
    EXPECT_EQ(cache->GetMapNameTiles(0, 65536), "scene/tiles/T_0_65530_65540.png");
    // The first pair is asked again last, to show that the lookups in between did not overwrite
    // its name with theirs.
    EXPECT_EQ(cache->GetMapNameTiles(1, 0), "scene/tiles/T_1_0_10.png");
    // No entry has a negative index, so the result is empty.
    EXPECT_EQ(cache->GetMapNameTiles(-1, 5), "");
}

} // namespace
