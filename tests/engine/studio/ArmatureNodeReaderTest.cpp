#include "engine/studio/ArmatureNodeReader.h"
#include "engine/base/FileUtils.h"
#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureAnimation.h"
#include "engine/studio/ArmatureDataManager.h"
#include "tests/engine/studio/ArmatureTestData.h"
#include "tests/engine/studio/TextWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using axstudio::Armature;
using axstudio::ArmatureNodeReader;

class ArmatureNodeReaderTest : public vorn::test::TextWidgetTest
{
protected:
    // A JSON configuration whose armature and animation are `armature`; its one movement
    // "walk" runs ten frames.
    std::string configuration(const std::string& name, const std::string& armature)
    {
        return dir.write(name, R"({"armature_data": [{"name": ")" + armature +
                                   R"(", "version": 1.6, "bone_data": [{"name": "b", "parent": ""}]}],
            "animation_data": [{"name": ")" +
                                   armature + R"(", "mov_data": [{"name": "walk", "dr": 10, "lp": true,
              "mov_bone_data": [{"name": "b", "frame_data": [{"fi": 0}, {"fi": 10}]}]}]}]})");
    }

    ax::Node* armatureNode(const std::string& optionsJson)
    {
        return ax::CSLoader::createNode(
            csbOf("ArmatureNode", "axstudio.fbs.ArmatureNodeOptions", optionsJson));
    }

    size_t searchPathCount(const std::string& folder) const
    {
        const auto& paths = ax::FileUtils::getInstance()->getSearchPaths();
        return std::count(paths.begin(), paths.end(), folder + "/");
    }

    void TearDown() override
    {
        axstudio::ArmatureDataManager::destroyInstance();
        TextWidgetTest::TearDown();
    }
};

TEST_F(ArmatureNodeReaderTest, XmlElementsIntoTheirTables)
{
    expectTables(
        ArmatureNodeReader::getInstance(),
        {{"<O/>", R"({"nodeOptions": {"name": ""}, "fileData": {"type": 0, "path": ""}, "isLoop": false,
                               "isAutoPlay": false, "currentAnimationName": "", "currentArmatureName": "",
                               "timeScale": 1.0, "armatureScale": 1.0})"},
         {R"(<O Name="hero" IsLoop="True" IsAutoPlay="True" CurrentAnimationName="walk"
                        CurrentArmatureName="Hero" TimeScale="2.5" ArmatureScale="0.5">
                        <FileData Type="Normal" Path="a.json"/><FileData Path="ui/anim/Hero.ExportJson"/></O>)",
          R"({"nodeOptions": {"name": "hero"}, "isLoop": true, "isAutoPlay": true,
                       "currentAnimationName": "walk", "currentArmatureName": "Hero", "timeScale": 2.5,
                       "armatureScale": 0.5, "fileData": {"type": 0, "path": "ui/anim/Hero.ExportJson"}})"},
         // Only "True" is true.
         {R"(<O IsLoop="true" IsAutoPlay="1"/>)", R"({"isLoop": false, "isAutoPlay": false})"}},
        "axstudio.fbs.ArmatureNodeOptions");

    // Missing flags are stored as false, not left to the table's true; scales of 1 are stored.
    std::string error;
    const auto decoded = vorn::test::flatcJson(dir, {convert(ArmatureNodeReader::getInstance(), "<O/>")},
                                               "axstudio.fbs.ArmatureNodeOptions", error, false);
    ASSERT_EQ(decoded.size(), 1u) << error;
    EXPECT_TRUE(vorn::test::jsonContains(
        {{decoded[0], R"({"isLoop": false, "isAutoPlay": false, "timeScale": 1.0, "armatureScale": 1.0})"}},
        error))
        << error << decoded[0];
}

TEST_F(ArmatureNodeReaderTest, TheArmatureOfTheFilesBaseNameAndItsAnimation)
{
    configuration("ui/anim/Hero.ExportJson", "Hero");
    const std::string file = R"("fileData": {"path": "ui/anim/Hero.ExportJson"})";
    struct Row
    {
        std::string options;
        bool paused;
        // After a second of play.
        bool complete;
    } rows[] = {
        // A table without the flags autoplays and loops.
        {"{" + file + R"(, "currentAnimationName": "walk"})", false, false},
        {"{" + file + R"(, "currentAnimationName": "walk", "isLoop": true, "isAutoPlay": true})", false,
         false},
        {"{" + file + R"(, "currentAnimationName": "walk", "isLoop": false})", false, true},
        // Posed at frame 0 and paused.
        {"{" + file + R"(, "currentAnimationName": "walk", "isAutoPlay": false})", true, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.options);
        auto* armature = dynamic_cast<Armature*>(armatureNode(row.options));
        ASSERT_NE(armature, nullptr);
        axstudio::ArmatureAnimation* animation = armature->getAnimation();
        EXPECT_EQ(animation->getCurrentMovementID(), "walk");
        EXPECT_EQ(animation->isPause(), row.paused);
        EXPECT_EQ(animation->getCurrentFrameIndex(), 0);
        animation->update(1.0f);
        EXPECT_EQ(animation->isComplete(), row.complete);
    }
    // However often the layout loads, its folder is one search path, at the back.
    EXPECT_EQ(searchPathCount(dir.file("ui/anim")), 1u);
    EXPECT_EQ(ax::FileUtils::getInstance()->getSearchPaths().back(), dir.file("ui/anim") + "/");

    // The common options go on the armature; the armature name and scales are not applied.
    auto* named = dynamic_cast<Armature*>(
        armatureNode("{" + file + R"(, "currentArmatureName": "Other", "armatureScale": 3, "timeScale": 4,
                        "nodeOptions": {"name": "hero", "tag": 8}})"));
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->getName(), "hero");
    EXPECT_EQ(named->getTag(), 8);
    EXPECT_EQ(named->getScale(), 1.0f);
    EXPECT_EQ(named->getAnimation()->getProcessScale(), 1.0f);
}

TEST_F(ArmatureNodeReaderTest, BaseNamesAfterEitherSlash)
{
    // The file system takes either slash; the name is cut after the later one.
    configuration("pack/Knight.ExportJson", "Knight");
    // No extension, a dot in the folder: the data comes from elsewhere.
    vorn::test::registerArmature("hero", {{"b", "", {}}});
    dir.write("a.b/hero", "");
    for (const auto& [path, name] :
         {std::pair<std::string, std::string>{"pack\\\\Knight.ExportJson", "Knight"}, {"a.b/hero", "hero"}})
    {
        SCOPED_TRACE(path);
        auto* armature =
            dynamic_cast<Armature*>(armatureNode(R"({"fileData": {"path": ")" + path + R"("}})"));
        ASSERT_NE(armature, nullptr);
        ASSERT_NE(armature->getArmatureData(), nullptr);
        EXPECT_EQ(armature->getArmatureData()->name, name);
    }
}

TEST_F(ArmatureNodeReaderTest, MissingFilesAndArmaturesGivePlainNodes)
{
    // A renamed configuration holds no armature of its new name.
    configuration("ui/anim/Renamed.ExportJson", "Hero");
    vorn::test::LogCapture capture;
    for (const std::string path : {"ui/anim/Gone.ExportJson", "ui/anim/Renamed.ExportJson", ""})
    {
        SCOPED_TRACE(path);
        ax::Node* node = armatureNode(R"({"fileData": {"path": ")" + path +
                                      R"("}, "nodeOptions": {"tag": 4, "name": "n"}})");
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(dynamic_cast<Armature*>(node), nullptr);
        EXPECT_EQ(node->getTag(), 4);
        EXPECT_EQ(node->getName(), "n");
    }
    EXPECT_EQ(capture.count("ArmatureNodeReader: no armature \"Renamed\" in \"ui/anim/Renamed.ExportJson\""),
              1u)
        << capture.text();
    ASSERT_NE(armatureNode("{}"), nullptr);

    // The protocol's apply leaves a given node as it is.
    ax::Node* given = ax::Node::create();
    given->setTag(5);
    ArmatureNodeReader::getInstance()->applyOptions(
        given, options("axstudio.fbs.ArmatureNodeOptions", R"({"nodeOptions": {"tag": 9}})"));
    EXPECT_EQ(given->getTag(), 5);
}

TEST_F(ArmatureNodeReaderTest, RegisteredByNameAndTornDown)
{
    ASSERT_NE(ax::CSLoader::getInstance(), nullptr);
    EXPECT_EQ(ax::ObjectFactory::getInstance()->createByName("ArmatureNodeReader"),
              ArmatureNodeReader::getInstance());
    const uint32_t id = ArmatureNodeReader::getInstance()->getObjectId();
    axstudio::destroyStudioSingletons();
    EXPECT_NE(ArmatureNodeReader::getInstance()->getObjectId(), id);
}

} // namespace
