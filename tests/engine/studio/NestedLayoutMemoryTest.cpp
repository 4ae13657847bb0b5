// Nested JSON layouts: each file's text goes once it is parsed, and the documents one load
// holds at once are bounded in all. Four nested 50 MB layouts peaked at 2.4 times one.
#include "engine/base/JsonReader.h"
#include "engine/studio/CSLoader.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace
{

constexpr const char* kNestedLayoutChildEnv = "VORN_NESTED_LAYOUT_CHILD";

TEST(NestedLayoutMemory, FourNestedLargeLayoutsPeakWithinTwiceOne)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const vorn::test::CommandResult child = vorn::test::runSelf(
        std::string(kNestedLayoutChildEnv) + "=1 timeout -k 5 120", "NestedLayoutMemoryChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

class NestedLayoutMemoryChild : public vorn::test::StudioTest
{
protected:
    void SetUp() override
    {
        if (std::getenv(kNestedLayoutChildEnv) == nullptr)
            GTEST_SKIP() << "runs in the child process of FourNestedLargeLayoutsPeakWithinTwiceOne";
        ASSERT_NO_FATAL_FAILURE(StudioTest::SetUp());
    }

    // The resident peak since the last reset, in bytes.
    static long long residentPeak()
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0)
                return std::atoll(line.c_str() + 6) * 1024;
        return -1;
    }
    static void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }
};

TEST_F(NestedLayoutMemoryChild, FourFilesOf50MB)
{
    // L<i>.json: 25 million numbers, then a node tree that nests L<i+1>.json.
    const auto made = vorn::test::runCommand(
        "cd " + vorn::test::shellQuote(dir.path()) + " && python3 -c " +
        vorn::test::shellQuote(
            "junk = '0,' * 24999999 + '0'\n"
            "for i in range(4):\n"
            "    tree = ('{\"classname\": \"SubGraph\", \"options\": {\"fileName\": \"L%d.json\"}}' % "
            "(i + 1)) if i < 3 else '{\"classname\": \"Node\", \"options\": {}}'\n"
            "    open('L%d.json' % i, 'w').write('{\"junk\": [' + junk + '], \"nodeTree\": ' + tree + "
            "'}')\n") +
        " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(2048) << 20));

    resetPeak();
    const long long start = residentPeak();
    {
        vorn::test::LogCapture log;
        ASSERT_NE(ax::CSLoader::getInstance()->createNodeFromJson("L3.json"), nullptr) << log.text();
    }
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    const long long one = residentPeak() - start;

    resetPeak();
    vorn::test::LogCapture log;
    // The second file is refused, as a sub-graph whose file does not load: the layout fails.
    EXPECT_EQ(ax::CSLoader::getInstance()->createNodeFromJson("L0.json"), nullptr);
    const long long four = residentPeak() - start;
    EXPECT_LE(four, 2 * one) << "one " << one << ", four nested " << four;
    EXPECT_EQ(log.count("of the layouts this load holds pass the 67108864 one load may hold"), 1u)
        << log.text().substr(0, 2000);
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace
