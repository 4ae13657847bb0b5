// A hot update's project manifest that would take more memory than the process has: the update
// fails with its parse error and one line, and the process goes on.
#include "tests/game/resources/HotUpdateTestSupport.h"

#include "tests/support/Command.h"

#include "engine/base/FileUtils.h"
#include "engine/base/JsonReader.h"
#include "game/resources/Manifest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

namespace vorn::test
{
namespace
{

using ax::extension::AssetsManagerEx;

constexpr const char* kManifestMemoryChildEnv = "VORN_MANIFEST_MEMORY_CHILD";

TEST(ManifestMemory, HugeProjectManifestsFailTheirParseUnderACap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    // One child each: every one caps its own address space.
    for (const char* test :
         {"AnUnknownMemberOfManyNumbers", "MoreAssetsThanAManifestMayList",
          "ADeepManifestIsStoredWithinItsReadersBound", "AManifestBodyPastTheReadersBound"})
    {
        SCOPED_TRACE(test);
        const CommandResult child = runSelf(std::string(kManifestMemoryChildEnv) + "=1 timeout -k 5 120",
                                            std::string("ManifestMemoryChild.") + test);
        EXPECT_EQ(child.status, 0) << child.output;
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    }
#endif
}

class ManifestMemoryChild : public HotUpdateTest
{
protected:
    void SetUp() override
    {
        if (std::getenv(kManifestMemoryChildEnv) == nullptr)
            GTEST_SKIP() << "runs in the child process of HugeProjectManifestsFailTheirParseUnderACap";
        ASSERT_NO_FATAL_FAILURE(HotUpdateTest::SetUp());
    }
};

TEST_F(ManifestMemoryChild, AnUnknownMemberOfManyNumbers)
{
    struct Row
    {
        const char* what;
        int numbers;
        std::string line;
    };
    const Row rows[] = {
        // 120 MB: its download stops at the size the reader takes.
        {"60 million numbers", 60000000, "more than the 67108864 its task takes"},
        // 50 MB: within the size, but its 25 million values need about 800 MB.
        {"25 million numbers", 25000000, "is not read: out of memory"},
    };
    std::vector<AssetsManagerEx*> managers;
    std::vector<std::vector<UpdateEvent>> events(std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const std::string mod = "m" + std::to_string(i);
        python("open('www/vk_" + mod +
               "_project.manifest', 'w').write('{\"version\": \"2.0.0\", \"assets\": {}, \"junk\": [' + '0,' "
               "* (" +
               std::to_string(rows[i].numbers) + " - 1) + '0]}')");
        ship(mod, "1.0.0", "");
        managers.push_back(makeManager(mod, events[i], dir.file("store" + std::to_string(i) + "/")));
    }
    ASSERT_TRUE(capAddressSpace(size_t(768) << 20));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        SCOPED_TRACE(rows[i].what);
        capture.clear();
        managers[i]->checkUpdate();
        ASSERT_TRUE(pump([&] { return sawCode(events[i], 2); }));
        EXPECT_EQ(milestones(events[i]), std::vector<int>{2});
        EXPECT_EQ(managers[i]->getState(), AssetsManagerEx::State::UNCHECKED);
        EXPECT_EQ(capture.count(rows[i].line), 1u) << capture.text().substr(0, 2000);
        EXPECT_EQ(capture.count("is not read") + capture.count("its task takes"), 1u)
            << capture.text().substr(0, 2000);
    }
}

// A manifest that lists more assets than a manifest may is refused whole at its parse, before
// its entries and the update's lists of them are made; one within the count whose lists do not
// fit in memory fails the same way, caught where the update starts.
TEST_F(ManifestMemoryChild, MoreAssetsThanAManifestMayList)
{
    struct Row
    {
        const char* what;
        int assets;
        size_t pathBytes;
        size_t headroomMiB;
        std::vector<int> milestones;
        std::string line;
    };
    const Row rows[] = {
        // 30 MB.
        {"600,000 assets",
         600000,
         1,
         768,
         {2},
         "lists 600000 assets, more than the 500000 a manifest may list"},
        // 10 million assets, 140 MB: its download stops at the size the reader takes.
        {"10 million assets", 10000000, 1, 768, {2}, "more than the 67108864 its task takes"},
        // 30 MB within both bounds: the entries fit, the update's lists of them do not.
        {"450,000 assets", 450000, 40, 350, {3, 2}, "its lists of assets do not fit in memory"},
    };
    std::vector<AssetsManagerEx*> managers;
    std::vector<std::vector<UpdateEvent>> events(std::size(rows));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        const std::string mod = "a" + std::to_string(i);
        python("import json\nwith open('www/vk_" + mod +
               "_project.manifest', 'w') as f:\n"
               "    f.write('{\"version\": \"2.0.0\", \"assets\": {')\n"
               "    for i in range(" +
               std::to_string(rows[i].assets) +
               "):\n"
               "        f.write('%s\"%x\":{\"path\":\"%s%x\"}' % (',' if i else '', i, 'p' * " +
               std::to_string(rows[i].pathBytes) +
               ", i))\n"
               "    f.write('}}')\n");
        ship(mod, "1.0.0", "");
        managers.push_back(makeManager(mod, events[i], dir.file("store" + std::to_string(i) + "/")));
    }
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        SCOPED_TRACE(rows[i].what);
        ASSERT_TRUE(capAddressSpace(rows[i].headroomMiB << 20));
        capture.clear();
        managers[i]->update();
        ASSERT_TRUE(pump([&] { return sawCode(events[i], 2); }));
        EXPECT_EQ(milestones(events[i]), rows[i].milestones);
        EXPECT_EQ(managers[i]->getState(), AssetsManagerEx::State::UNCHECKED);
        EXPECT_EQ(capture.count(rows[i].line), 1u) << capture.text().substr(0, 2000);
        EXPECT_EQ(capture.count("is not read") + capture.count("its task takes") + capture.count("update of"),
                  1u)
            << capture.text().substr(0, 2000);
    }
    // What the refused manifests built is gone: the same managers update from small ones.
    ASSERT_TRUE(capAddressSpace(size_t(768) << 20));
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        SCOPED_TRACE(rows[i].what);
        serve("a" + std::to_string(i), "2.0.0", "\"x\": {\"path\": \"x.txt\", \"text\": \"x\"}");
        events[i].clear();
        managers[i]->update();
        ASSERT_TRUE(pump(
            [&] {
                return sawCode(events[i], 8) || sawCode(events[i], 9) || sawCode(events[i], 1) ||
                       sawCode(events[i], 2);
            }))
            << ::testing::PrintToString(milestones(events[i])) << capture.text().substr(0, 3000);
        EXPECT_TRUE(sawCode(events[i], 8)) << capture.text().substr(0, 2000);
    }
}

// 500,000 numbers nested 500 deep, 1 MB: indented, its text would be a gigabyte, past what the
// next start reads. It is stored compactly, and the next start reads the new version.
TEST_F(ManifestMemoryChild, ADeepManifestIsStoredWithinItsReadersBound)
{
    serve("d", "2.0.0", "\"x\": {\"path\": \"x.txt\", \"text\": \"x\"}");
    python("import json\nm = json.load(open('www/vk_d_project.manifest'))\n"
           "text = json.dumps(m)[:-1] + ', \"junk\": ' + '[' * 499 + ','.join(['0'] * 500000) + ']' * 499 + "
           "'}'\n"
           "open('www/vk_d_project.manifest', 'w').write(text)\n");
    ship("d", "1.0.0", "");
    std::vector<UpdateEvent> events;
    AssetsManagerEx* manager = makeManager("d", events);
    ASSERT_TRUE(capAddressSpace(size_t(768) << 20));
    manager->update();
    ASSERT_TRUE(pump([&] { return sawCode(events, 8) || sawCode(events, 9) || sawCode(events, 2); }));
    EXPECT_TRUE(sawCode(events, 8)) << capture.text().substr(0, 2000);
    const std::string stored = storage + "vk_d_project.manifest";
    const int64_t size = ax::FileUtils::getInstance()->getFileSize(stored);
    EXPECT_GT(size, 1000000);
    EXPECT_LE(size, int64_t(ax::kMaxJsonTextBytes));
    ax::extension::Manifest next("d", base, storage);
    next.parseManifestFile(stored);
    EXPECT_TRUE(next.isLoaded());
    EXPECT_EQ(next.getVersion(), "2.0.0");
    EXPECT_EQ(TempDir::read(storage + "x.txt"), "x");
}

// 300 MB of white space before a small manifest: the transfer stops at the reader's bound, the
// update fails with its parse code, and nothing of the body is left.
TEST_F(ManifestMemoryChild, AManifestBodyPastTheReadersBound)
{
    struct Row
    {
        const char* what;
        const char* file;
        std::vector<int> milestones;
    };
    // The version file's own failure only passes the decision to the project manifest.
    const Row rows[] = {
        {"project manifest", "vk_b_project.manifest", {3, 2}},
        {"version manifest", "vk_b_version.manifest", {3, 6, 11, 8}},
    };
    serve("b", "2.0.0", "\"x\": {\"path\": \"x.txt\", \"text\": \"x\"}");
    ship("b", "1.0.0", "");
    const std::string original = TempDir::read(www + rows[0].file);
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        python("import shutil\nopen('www/" + std::string(row.file) + "', 'w').write(' ' * 300000000 + " +
               pyText(row.file == std::string(rows[0].file) ? original : TempDir::read(www + row.file)) +
               ")");
        if (row.file != std::string(rows[0].file))
            python("open('www/" + std::string(rows[0].file) + "', 'w').write(" + pyText(original) + ")");
        std::vector<UpdateEvent> events;
        capture.clear();
        AssetsManagerEx* manager = makeManager("b", events, dir.file(std::string("store_") + row.what + "/"));
        ASSERT_TRUE(capAddressSpace(size_t(768) << 20));
        manager->update();
        ASSERT_TRUE(pump([&] { return sawCode(events, 2) || sawCode(events, 8) || sawCode(events, 9); }));
        EXPECT_EQ(milestones(events), row.milestones) << capture.text().substr(0, 2000);
        EXPECT_EQ(capture.count("more than the 67108864 its task takes"), 1u)
            << capture.text().substr(0, 2000);
        EXPECT_EQ(listTree(dir.file(std::string("store_") + row.what + "/_temp")), "") << row.what;
    }
}

} // namespace
} // namespace vorn::test
