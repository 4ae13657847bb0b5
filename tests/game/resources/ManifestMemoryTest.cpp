// A hot update's project manifest that would take more memory than the process has: the update
// fails with its parse error and one line, and the process goes on.
#include "tests/game/resources/HotUpdateTestSupport.h"

#include "tests/support/Command.h"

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
    const CommandResult child =
        runSelf(std::string(kManifestMemoryChildEnv) + "=1 timeout -k 5 120", "ManifestMemoryChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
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
        // 120 MB: refused for its size before it is read.
        {"60 million numbers", 60000000,
         "is not read: 120000045 bytes, more than the 67108864 a JSON text may have"},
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
        EXPECT_EQ(capture.count("is not read"), 1u) << capture.text().substr(0, 2000);
    }
}

} // namespace
} // namespace vorn::test
