#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/base/JsonReader.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/BaseTriggerAction.h"
#include "engine/studio/BaseTriggerCondition.h"
#include "engine/studio/DictionaryHelper.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/SceneReader.h"
#include "engine/studio/TriggerMng.h"
#include "tests/engine/studio/SceneTestSupport.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>
#include <vector>

namespace
{

using axstudio::SceneReader;
using vorn::test::sceneRoot;

std::vector<std::string> triggerJournal;

// Holds when its entry says so: "holds" in JSON, the second member's value in the binary form,
// whose name the JSON's "tag" repeats.
class TriggerTestCondition : public axstudio::BaseTriggerCondition
{
public:
    static ax::Object* make()
    {
        auto* condition = new TriggerTestCondition();
        condition->autorelease();
        return condition;
    }
    bool check() override
    {
        triggerJournal.push_back("check " + _tag);
        return _holds;
    }
    void serialize(const ax::JsonValue& value) override
    {
        _holds = axstudio::DictionaryHelper::getInstance()->getIntValue(value, "holds") != 0;
        _tag = axstudio::DictionaryHelper::getInstance()->getStringValue(value, "tag", "");
    }
    void serialize(axstudio::AxonLoader* loader, axstudio::stExpAxonNode* data) override
    {
        _holds = std::string(data->getValue(loader)) == "1";
        _tag = data->getName(loader);
    }
    void releaseAll() override { triggerJournal.push_back("release condition " + _tag); }

private:
    bool _holds = false;
    std::string _tag;
};

class TriggerTestAction : public axstudio::BaseTriggerAction
{
public:
    static ax::Object* make()
    {
        auto* action = new TriggerTestAction();
        action->autorelease();
        return action;
    }
    void run() override { triggerJournal.push_back("run " + _tag); }
    void serialize(const ax::JsonValue& value) override
    {
        _tag = axstudio::DictionaryHelper::getInstance()->getStringValue(value, "tag", "");
    }
    void serialize(axstudio::AxonLoader* loader, axstudio::stExpAxonNode* data) override
    {
        _tag = data->getValue(loader);
    }
    void releaseAll() override { triggerJournal.push_back("release action " + _tag); }

private:
    std::string _tag;
};

class TriggerTest : public vorn::test::SceneFileTest
{
protected:
    void SetUp() override
    {
        SceneFileTest::SetUp();
        triggerJournal.clear();
        ax::ObjectFactory::CreatorInfo("TriggerTestCondition", &TriggerTestCondition::make);
        ax::ObjectFactory::CreatorInfo("TriggerTestAction", &TriggerTestAction::make);
        ax::ObjectFactory::CreatorInfo("TriggerTestNode", []() -> ax::Object* { return ax::Node::create(); });
    }

    void TearDown() override
    {
        SceneReader::destroyInstance();
        SceneFileTest::TearDown();
    }

    std::vector<std::string> dispatch(const std::string& name)
    {
        triggerJournal.clear();
        director->getEventDispatcher()->dispatchCustomEvent(name);
        return triggerJournal;
    }

    static std::string condition(const std::string& tag, int holds)
    {
        return R"({"classname": "TriggerTestCondition", ")" + tag + R"(": )" + std::to_string(holds) +
               R"(, "holds": )" + std::to_string(holds) + R"(, "tag": ")" + tag + R"("})";
    }
    static std::string action(const std::string& tag)
    {
        return R"({"classname": "TriggerTestAction", "tag": ")" + tag + R"("})";
    }
    static std::string trigger(int id, const std::string& conditions, const std::string& actions,
                               const std::string& events)
    {
        return R"({"id": )" + std::to_string(id) + R"(, "conditions": [)" + conditions +
               R"(], "actions": [)" + actions + R"(], "events": [)" + events + "]}";
    }
};

TEST_F(TriggerTest, NativeTriggersRunOnTheirEventsInBothForms)
{
    const std::string triggers =
        trigger(1, "", action("first"), R"({"id": 3}, {"id": 3}, {"id": -1})") + "," +
        trigger(2, condition("no", 0) + "," + condition("yes", 1) + "," + condition("late", 1),
                action("second") + "," + R"({"classname": "TriggerTestNode"}, {"tag": "nameless"})",
                R"({"id": 4})") +
        "," + trigger(1, R"({"classname": "Unknown"})", action("shadow"), R"({"id": 5})") + "," +
        trigger(6, condition("never", 0), action("blocked"), R"({"id": 6})");
    const std::string json = writeSceneFile("triggers", sceneRoot("", "", triggers));

    for (const std::string& path : {json, csbOf(json)})
    {
        ASSERT_NE(SceneReader::getInstance()->createNodeWithSceneFile(path), nullptr) << path;
        // A repeated event id listens twice; no conditions hold always.
        EXPECT_EQ(dispatch("3"), (std::vector<std::string>{"run first", "run first"})) << path;
        // OR over the conditions stops at the first that holds.
        EXPECT_EQ(dispatch("4"), (std::vector<std::string>{"check no", "check yes", "run second"})) << path;
        // The second trigger of id 1 is not in the table, yet it listens.
        EXPECT_EQ(dispatch("5"), (std::vector<std::string>{"run shadow"})) << path;
        EXPECT_EQ(dispatch("6"), (std::vector<std::string>{"check never"})) << path;
        EXPECT_TRUE(dispatch("-1").empty());
        EXPECT_TRUE(dispatch("7").empty());

        // The manager lets every trigger go, the shadowed one too.
        triggerJournal.clear();
        SceneReader::destroyInstance();
        EXPECT_FALSE(triggerJournal.empty());
        for (const char* event : {"3", "4", "5", "6"})
            EXPECT_TRUE(dispatch(event).empty()) << path << " " << event;
    }
}

TEST_F(TriggerTest, TriggersPileUpAcrossScenesAndRootsThatAreNoGameObjects)
{
    // A scene root of class "AXScene" gives no tree; its triggers are still registered.
    const std::string json =
        writeSceneFile("scene", sceneRoot("", "", trigger(1, "", action("a"), R"({"id": 8})"), "AXScene"));
    EXPECT_EQ(SceneReader::getInstance()->createNodeWithSceneFile(json), nullptr);
    const std::string other =
        writeSceneFile("other", sceneRoot("", "", trigger(2, "", action("b"), R"({"id": 8})")));
    ASSERT_NE(SceneReader::getInstance()->createNodeWithSceneFile(other), nullptr);
    EXPECT_EQ(dispatch("8"), (std::vector<std::string>{"run a", "run b"}));
}

TEST_F(TriggerTest, ShortBinaryElementsAreDropped)
{
    // A condition element of one member has no data to read: it is dropped, so the trigger has
    // no conditions; an event element without members names no event.
    const std::string triggers =
        trigger(1, R"({"classname": "TriggerTestCondition"})", action("runs"), R"({"id": 9}, {})");
    const std::string json = writeSceneFile("short", sceneRoot("", "", triggers));
    ASSERT_NE(SceneReader::getInstance()->createNodeWithSceneFile(csbOf(json)), nullptr);
    EXPECT_EQ(dispatch("9"), (std::vector<std::string>{"run runs"}));
    EXPECT_TRUE(dispatch("0").empty());
}

} // namespace
