// A layout's armature nodes share one budget: each node's armature alone stays within the
// nested-armature bound, but forty of them in one 3.8 KB layout multiplied it past the memory a
// capped child has.
#include "engine/base/Data.h"
#include "engine/studio/Armature.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/DisplayFactory.h"
#include "tests/engine/studio/ArmatureNestSupport.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

constexpr const char* kArmatureLayoutChildEnv = "VORN_ARMATURE_LAYOUT_CHILD";

// A binary layout: a root node holding `count` armature nodes "arm0" ... of the file `path`.
ax::Data armatureLayout(const std::string& path, int count)
{
    flatbuffers::FlatBufferBuilder builder;
    std::vector<flatbuffers::Offset<axstudio::fbs::NodeTree>> nodes;
    for (int i = 0; i < count; ++i)
    {
        const auto nodeOptions =
            axstudio::fbs::CreateNodeOptions(builder, builder.CreateString("arm" + std::to_string(i)));
        const auto file = axstudio::fbs::CreateArmatureFileReference(builder, 0, builder.CreateString(path));
        const auto options = axstudio::fbs::CreateArmatureNodeOptions(builder, nodeOptions, file);
        const auto wrapper = axstudio::fbs::CreateNodeTreeOptions(
            builder, flatbuffers::Offset<axstudio::fbs::ReaderOptions>(options.o));
        nodes.push_back(
            axstudio::fbs::CreateNodeTree(builder, builder.CreateString("ArmatureNode"), 0, wrapper));
    }
    const auto rootOptions = axstudio::fbs::CreateNodeOptions(builder, builder.CreateString("root"));
    const auto rootWrapper = axstudio::fbs::CreateNodeTreeOptions(
        builder, flatbuffers::Offset<axstudio::fbs::ReaderOptions>(rootOptions.o));
    const auto root = axstudio::fbs::CreateNodeTree(builder, builder.CreateString("Node"),
                                                    builder.CreateVector(nodes), rootWrapper);
    builder.Finish(axstudio::fbs::CreateLayoutFileRoot(builder, 0, 0, 0, root));
    ax::Data data;
    data.copy(builder.GetBufferPointer(), builder.GetSize());
    return data;
}

TEST(ArmatureLayoutBudget, FortyNodesOfTwelveLevelsLoadUnderACap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    const vorn::test::CommandResult child = vorn::test::runSelf(
        std::string(kArmatureLayoutChildEnv) + "=1 timeout -k 5 120", "ArmatureLayoutBudgetChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

class ArmatureLayoutBudgetChild : public vorn::test::StudioTest
{
protected:
    void SetUp() override
    {
        if (std::getenv(kArmatureLayoutChildEnv) == nullptr)
            GTEST_SKIP() << "runs in the child process of FortyNodesOfTwelveLevelsLoadUnderACap";
        ASSERT_NO_FATAL_FAILURE(StudioTest::SetUp());
    }
};

TEST_F(ArmatureLayoutBudgetChild, EveryArmatureNodeOfALoadSharesOneBudget)
{
    dir.write("A0.json", vorn::test::nestedArmatureJson("A", 12));
    dir.write("B0.json", vorn::test::nestedArmatureJson("B", 5));
    const std::string refusal = "DisplayFactory: armature \"A0\" of layout node \"arm1\" is not made: the "
                                "armatures of this layout load would build more than 16384 armatures, bones "
                                "and displays; no further ones are made";
    struct Row
    {
        const char* what;
        std::string path;
        int nodes;
        // The nodes made as armatures, and what each of them nests.
        int armatures;
        size_t nested;
    };
    const Row rows[] = {
        {"forty nodes of twelve levels", "A0.json", 40, 1, SIZE_MAX},
        // After a refusal the next load has its whole budget: within it, every node as before.
        {"three nodes of five levels", "B0.json", 3, 3, 3 + 9 + 27 + 81},
        {"the forty again", "A0.json", 40, 1, SIZE_MAX},
    };
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(768) << 20));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        vorn::test::LogCapture log;
        const ax::Data layout = armatureLayout(row.path, row.nodes);
        if (row.nodes == 40)
        {
            EXPECT_LT(layout.getSize(), 4096u);
        }
        ax::Node* root = ax::CSLoader::createNode(layout);
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->getChildrenCount(), static_cast<size_t>(row.nodes));
        int armatures = 0;
        size_t nested = 0;
        for (ax::Node* node : root->getChildren())
        {
            EXPECT_FALSE(node->getName().empty());
            if (const auto* armature = dynamic_cast<axstudio::Armature*>(node))
            {
                ++armatures;
                nested += vorn::test::nestedArmatureCount(armature);
                if (row.nested != SIZE_MAX)
                {
                    EXPECT_EQ(vorn::test::nestedArmatureCount(armature), row.nested);
                }
            }
        }
        EXPECT_EQ(armatures, row.armatures);
        if (row.nested == SIZE_MAX)
        {
            EXPECT_LT(nested, axstudio::DisplayFactory::kMaxNestedBuild);
            EXPECT_EQ(log.count(refusal), 1u) << log.text().substr(0, 2000);
        }
        else
        {
            EXPECT_FALSE(log.contains("is not made")) << log.text().substr(0, 2000);
        }
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

} // namespace
