// A scene's armature render components share one budget, as a layout's armature nodes do: forty
// game objects each rendering a twelve-level armature multiplied the nested-armature bound past
// the memory a capped child has.
#include "engine/base/AutoreleasePool.h"
#include "engine/studio/Armature.h"
#include "engine/studio/DisplayFactory.h"
#include "engine/studio/SceneReader.h"
#include "tests/engine/studio/ArmatureNestSupport.h"
#include "tests/engine/studio/SceneTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

// Loads scenes whose game objects render deeply nested armatures and checks how much of the
// nesting gets built while memory is limited. The outer test starts this same binary again with an
// environment variable set, and the fixture of the inner test skips unless it finds that variable.
// The inner test writes its scenes, lowers the address space limit of its process and then loads
// them one after another, so a refusing load is followed by one that must be complete.
constexpr const char* kArmatureSceneChildEnv = "VORN_ARMATURE_SCENE_CHILD";

// A scene of `count` game objects "obj0" ..., each with an armature render component "arm0" ...
// of the file `path`.
std::string armatureScene(const std::string& path, int count)
{
    std::string objects;
    for (int i = 0; i < count; ++i)
    {
        const std::string component = R"({"__type": "ComRender", "classname": "AXArmature", "name": "arm)" +
                                      std::to_string(i) + R"(", "enabled": true, "fileData": {"path": ")" +
                                      path + R"(", "plistFile": "", "resourceType": 0}})";
        // The comma goes before each object except the first, so the JSON array has no trailing
        // comma and a count of 0 gives an empty list.
        objects += (i ? "," : "") + vorn::test::sceneObject("obj" + std::to_string(i), "", component, "");
    }
    return vorn::test::sceneRoot("", objects);
}

TEST(ArmatureSceneBudget, FortyObjectsOfTwelveLevelsLoadUnderACap)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs more address space than the cap leaves";
#else
    // The variable reaches only the child. timeout ends a hanging child after 120 seconds and
    // kills it 5 seconds later if it is still there.
    const vorn::test::CommandResult child = vorn::test::runSelf(
        std::string(kArmatureSceneChildEnv) + "=1 timeout -k 5 120", "ArmatureSceneBudgetChild.*");
    EXPECT_EQ(child.status, 0) << child.output;
    // Status 0 is not enough: a child whose test was skipped also exits with 0, but then reports 0
    // passed tests.
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
#endif
}

class ArmatureSceneBudgetChild : public vorn::test::SceneFileTest
{
protected:
    void SetUp() override
    {
        // The body limits the memory of its whole process, so it must not run among the other
        // tests of an ordinary run.
        if (std::getenv(kArmatureSceneChildEnv) == nullptr)
            GTEST_SKIP() << "runs in the child process of FortyObjectsOfTwelveLevelsLoadUnderACap";
        ASSERT_NO_FATAL_FAILURE(SceneFileTest::SetUp());
    }
};

TEST_F(ArmatureSceneBudgetChild, EveryArmatureComponentOfASceneLoadSharesOneBudget)
{
    dir.write("A0.json", vorn::test::nestedArmatureJson("A", 12));
    dir.write("B0.json", vorn::test::nestedArmatureJson("B", 5));
    const std::string forty = writeSceneFile("forty", armatureScene("A0.json", 40));
    const std::string three = writeSceneFile("three", armatureScene("B0.json", 3));
    // The first component, arm0, uses up the budget, so the refusal names arm1. The remaining
    // objects are refused without another line, hence the count of 1 below.
    const std::string refusal = "DisplayFactory: armature \"A0\" of layout node \"arm1\" is not made: the "
                                "armatures of this layout load would build more than 16384 armatures, bones "
                                "and displays; no further ones are made";
    struct Row
    {
        const char* what;
        std::string path;
        int objects;
        // The components made as armatures, and what each of them nests.
        int armatures;
        // SIZE_MAX marks a load that is cut short and has no exact count. Otherwise each armature
        // nests three of the next level: five levels give 3 + 9 + 27 + 81 = 120.
        size_t nested;
    };
    const Row rows[] = {
        {"forty objects of twelve levels", forty, 40, 1, SIZE_MAX},
        // After a refusal the next load has its whole budget: within it, every armature as before.
        {"three objects of five levels", three, 3, 3, 3 + 9 + 27 + 81},
        {"the forty in the binary form", csbOf(forty), 40, 1, SIZE_MAX},
        {"the three in the binary form", csbOf(three), 3, 3, 3 + 9 + 27 + 81},
    };
    // Set only after the files and their binary forms are written, so the 768 MiB limit bears on
    // the loads.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(768) << 20));
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.what);
        vorn::test::LogCapture log;
        ax::Node* root = axstudio::SceneReader::getInstance()->createNodeWithSceneFile(row.path);
        ASSERT_NE(root, nullptr);
        // A refused armature costs only the component; its game object is still made.
        ASSERT_EQ(root->getChildrenCount(), static_cast<size_t>(row.objects));
        int armatures = 0;
        size_t nested = 0;
        for (ax::Node* object : root->getChildren())
        {
            for (ax::Node* node : object->getChildren())
            {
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
        }
        EXPECT_EQ(armatures, row.armatures);
        if (row.nested == SIZE_MAX)
        {
            // Bones and displays draw on the same budget, so the nested armatures alone stay below
            // it.
            EXPECT_LT(nested, axstudio::DisplayFactory::kMaxNestedBuild);
            EXPECT_EQ(log.count(refusal), 1u) << log.text().substr(0, 2000);
        }
        else
        {
            EXPECT_FALSE(log.contains("is not made")) << log.text().substr(0, 2000);
        }
        // Releases this row's scene before the next load; otherwise the trees would add up under
        // the limit. root must not be used after this.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

} // namespace
