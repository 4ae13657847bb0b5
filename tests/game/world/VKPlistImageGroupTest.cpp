/*
 * Drives a group that loads several atlases and reports through a callback, checking how many
 * reports arrive, when, and with what result. Names are added first, then CheckRes either finds
 * everything present and reports at once, or starts loads whose outcome arrives while the test
 * steps the director. The second test covers name handling, script handler removal at the end of a
 * group's life, and the separate frame count cache.
 */
#include "game/world/VKPlistImageGroup.h"

#include "engine/base/ScriptEngineManager.h"
#include "game/world/VKPlistFramesCache.h"
#include "tests/engine/base/RecordingScriptEngine.h"
#include "tests/game/world/WorldResourcesTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{

class VKPlistImageGroupTest : public vorn::test::WorldResourcesTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WorldResourcesTest::SetUp());
        // Makes the one small image that the sheets and cached textures here are built from; PNG32
        // forces an RGBA file.
        sh("convert -size 8x8 xc:blue PNG32:blue.png");
    }
};

struct GroupCall
{
    bool ok;
    int32_t data;
    // Tells a report made inside the CheckRes call from one delivered by a later step.
    bool duringCheckRes;
    bool operator==(const GroupCall&) const = default;
};

TEST_F(VKPlistImageGroupTest, OneReportForAllImagesOrTheFirstFailure)
{
    // Sheets in the official cache; "f/1.png" has no frame table, so its load fails.
    const std::vector<std::string> good = {"t/1.png", "t/2.png", "t/3.png", "f/2.png", "r/2.png"};
    for (const std::string& name : good)
        atlasInCache("blue.png", name, "'" + name + "_frame|0|0|8|8|0|0|8|8|0'");
    sh("mkdir -p cache/official/f && cp blue.png cache/official/f/1.png");
    std::vector<std::string> cached = good;
    cached.push_back("f/1.png");
    ASSERT_NO_FATAL_FAILURE(ready({}, {}, cached));
    // These two go straight into the texture cache, so a group asking for them has nothing to
    // load.
    ASSERT_NO_FATAL_FAILURE(cacheTexture(_dir.file("blue.png"), "p/x.png"));
    ASSERT_NO_FATAL_FAILURE(cacheTexture(_dir.file("blue.png"), "p/y.png"));

    struct Case
    {
        const char* label;
        std::vector<std::string> names;
        bool checkRes;
        std::vector<GroupCall> calls;
    };
    // CheckRes returns true only where nothing had to be loaded, the empty group included. In the
    // failing pair, the later success of "f/2.png" adds no second report. After a refusal inside
    // CheckRes, "r/2.png" is still requested and brings its own successful report.
    const std::vector<Case> cases = {
        {"all present", {"p/x.png", "p/y.png"}, true, {{true, 7, true}}},
        {"empty", {}, true, {{true, 7, true}}},
        {"three loads", {"t/3.png", "t/1.png", "t/2.png"}, false, {{true, 7, false}}},
        {"the first of two fails", {"f/1.png", "f/2.png"}, false, {{false, 7, false}}},
        // "r/1.png" is listed nowhere: refused inside CheckRes, before "r/2.png" is asked for.
        {"a refusal inside CheckRes", {"r/1.png", "r/2.png"}, false, {{false, 7, true}, {true, 7, false}}},
    };
    for (const Case& c : cases)
    {
        std::vector<GroupCall> calls;
        bool inCheckRes = false;
        std::vector<bool> allLoadedAtReport;
        // The callback captures this iteration's locals by reference, so the group has to be
        // finished before they go out of scope.
        VKPlistImageGroup* group = VKPlistImageGroup::create(
            [&](bool ok, int32_t data)
            {
                calls.push_back({ok, data, inCheckRes});
                // Starts true, so a group without names counts as fully loaded.
                bool all = true;
                for (const std::string& name : c.names)
                    all = all && _director->getTextureCache()->getTextureForKey(name) != nullptr;
                allLoadedAtReport.push_back(all);
            });
        group->retain();
        group->SetData(7);
        for (const std::string& name : c.names)
            EXPECT_TRUE(group->AddPlistFile(name)) << c.label;
        inCheckRes = true;
        EXPECT_EQ(group->CheckRes(), c.checkRes) << c.label;
        inCheckRes = false;
        // Waiting for the reports alone could stop while another image is still loading, hence the
        // second condition.
        EXPECT_TRUE(stepUntil([&] { return calls.size() >= c.calls.size() && !group->isLoading(); }, 20))
            << c.label;
        // Whatever is still on its way reaches nobody.
        for (int i = 0; i < 20; ++i)
            step();
        EXPECT_EQ(calls, c.calls) << c.label;
        EXPECT_EQ(group->getPendingCount(), 0u) << c.label;
        // The case with two reports is left out: its last report is a success although "r/1.png"
        // never loads.
        if (c.calls.size() == 1 && c.calls.back().ok)
        {
            EXPECT_TRUE(allLoadedAtReport.back()) << c.label;
        }
        group->release();
    }
}

TEST_F(VKPlistImageGroupTest, NamesFrameCountsAndHandlers)
{
    vorn::test::ScriptRecord record;
    ax::ScriptEngineManager::getInstance()->setScriptEngine(new vorn::test::RecordingScriptEngine(&record));
    vorn::test::LogCapture log;
    VKPlistImageGroup* group = VKPlistImageGroup::create(nullptr);
    group->retain();
    for (const char* name : {"b/2.png", "a/1.png", "b/2.png", "B/0.png"})
        EXPECT_TRUE(group->AddPlistFile(name));
    // An empty name would make no image: refused.
    EXPECT_FALSE(group->AddPlistFile(""));
    EXPECT_TRUE(log.contains("VKPlistImageGroup::AddPlistFile: an empty atlas name is refused"));
    // The repeated "b/2.png" was accepted but is kept once. Order is by character code and case
    // matters, so "B" (66) sorts before "a" (97).
    EXPECT_EQ(group->GetPlistFileNames(), (std::set<std::string>{"B/0.png", "a/1.png", "b/2.png"}));
    // Loading: Clear refuses and keeps the names. Nothing is listed, so nothing arrives.
    atlasInCache("blue.png", "g/1.png", "'g1|0|0|8|8|0|0|8|8|0'");
    ASSERT_NO_FATAL_FAILURE(ready({}, {}, {"g/1.png"}));
    group->SetAsyncLoadCall([](bool, int32_t) {});
    // None of the group's three names is listed, as only "g/1.png" is. Nothing stays pending after
    // the call, so Clear may empty the group at once.
    EXPECT_FALSE(group->CheckRes());
    EXPECT_FALSE(group->isLoading());
    EXPECT_TRUE(group->Clear());
    EXPECT_TRUE(group->GetPlistFileNames().empty());
    group->SetLuaHandler(31);
    group->release();
    // Releasing the last reference destroys the group, which removes its script handler.
    EXPECT_EQ(record.removedHandlers, std::vector<int>{31});

    // A report that lets go of its group: the group goes once the report is done with it.
    VKPlistImageGroup* last = VKPlistImageGroup::create(nullptr);
    last->retain();
    last->SetLuaHandler(52);
    last->AddPlistFile("g/1.png");
    std::vector<int> removedInReport;
    last->SetAsyncLoadCall(
        [&](bool ok, int32_t)
        {
            EXPECT_TRUE(ok);
            last->release();
            removedInReport = record.removedHandlers;
        });
    EXPECT_FALSE(last->CheckRes());
    // Only the test's reference is left.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    // One removal, 31, is already recorded; the second can only come from this group.
    ASSERT_TRUE(stepUntil([&] { return record.removedHandlers.size() == 2; }));
    EXPECT_EQ(removedInReport, (std::vector<int>{31, 52}));
    // The engine writes to a record on this test's stack, so it is detached before that record
    // goes away.
    ax::ScriptEngineManager::getInstance()->setScriptEngine(nullptr);

    VKPlistFramesCache* counts = VKPlistFramesCache::GetInstance();
    EXPECT_TRUE(counts->AddFramesCache("a/1.png", 12));
    // Adding a name again succeeds and replaces the count, 12 becoming 20. An unknown name gives
    // 0.
    EXPECT_TRUE(counts->AddFramesCache("a/1.png", 20));
    EXPECT_EQ(counts->GetFramesCount("a/1.png"), 20);
    EXPECT_EQ(counts->GetFramesCount("a/2.png"), 0);
}

} // namespace
