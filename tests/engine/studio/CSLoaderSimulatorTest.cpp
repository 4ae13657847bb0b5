/*
 * Runs editor XML files through the simulator entry points of CSLoader and ActionTimelineCache and
 * checks the nodes and timelines they give. The main test builds one layout twice, from XML and
 * from a compiled binary, and compares text descriptions of the results. The others cover nested
 * project files and input that converts to nothing. The simulator calls leave a flag set on the
 * shared XmlLayoutSerializer, which the fixture clears after each test. Tests read files that were
 * written to the fixture's folder beforehand.
 */
#include "engine/studio/ActionTimelineData.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/XmlLayoutSerializer.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/studio/timeline/ActionTimelineCache.h"
#include "engine/studio/timeline/Frame.h"
#include "engine/studio/timeline/Timeline.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

using ax::CSLoader;
using axstudio::timeline::ActionTimeline;
using axstudio::timeline::ActionTimelineCache;

// The same layout as an editor file and as the JSON that flatc compiles to a binary layout.
const char* kEditorLayout = R"(<GameFile><PropertyGroup Name="l" Version="3.10.0.0"/>
<Content ctype="GameProjectContent"><Content>
  <Animation Duration="30" Speed="0.5" ActivedAnimationName="walk">
    <Timeline ActionTag="11" Property="Position">
      <PointFrame FrameIndex="0" X="1" Y="2"/><PointFrame FrameIndex="10" Tween="False" X="5" Y="6"/>
    </Timeline>
    <Timeline ActionTag="12" Property="Alpha"><IntFrame FrameIndex="3" Value="128"/></Timeline>
    <Timeline ActionTag="11" Property="Scale"><ScaleFrame FrameIndex="4" X="2" Y="2"/></Timeline>
  </Animation>
  <AnimationList><AnimationInfo Name="walk" StartIndex="0" EndIndex="10"/></AnimationList>
  <ObjectData Name="root" Tag="1" ActionTag="10" ctype="GameLayerObjectData">
    <Size X="100" Y="50"/><Position X="3" Y="4"/><Scale ScaleX="1" ScaleY="1"/>
    <AnchorPoint ScaleX="0" ScaleY="0"/><CColor A="255" R="255" G="255" B="255"/>
    <Children>
      <AbstractNodeData Name="a" Tag="2" ActionTag="11" ctype="SingleNodeObjectData">
        <Size X="0" Y="0"/><Position X="7" Y="8"/><Scale ScaleX="2" ScaleY="3"/>
        <AnchorPoint ScaleX="0.5" ScaleY="0.5"/><CColor A="255" R="10" G="20" B="30"/>
      </AbstractNodeData>
      <AbstractNodeData Name="b" Tag="3" ActionTag="12" Alpha="100" VisibleForFrame="False" ctype="SingleNodeObjectData">
        <Size X="0" Y="0"/><Position X="0" Y="0"/><Scale ScaleX="1" ScaleY="1"/>
        <AnchorPoint ScaleX="0.5" ScaleY="0.5"/><CColor A="255" R="255" G="255" B="255"/>
      </AbstractNodeData>
    </Children>
  </ObjectData>
</Content></Content></GameFile>)";

// Has to match the editor text above value for value, since the test compares what the two build.
// A change to one, such as the alpha of 100 or the animation range 0 to 10, must be made in the
// other as well.
const char* kBinaryLayout = R"({"version": "3.10.0.0",
  "nodeTree": {"classname": "Node", "customClassName": "",
    "options": {"data": {"name": "root", "tag": 1, "actionTag": 10, "size": {"x": 100, "y": 50},
      "position": {"x": 3, "y": 4}, "scale": {"x": 1, "y": 1}, "anchorPoint": {"x": 0, "y": 0},
      "color": {"a": 255, "r": 255, "g": 255, "b": 255}}},
    "children": [
      {"classname": "SingleNode", "options": {"data": {"nodeOptions": {"name": "a", "tag": 2, "actionTag": 11,
        "position": {"x": 7, "y": 8}, "scale": {"x": 2, "y": 3}, "anchorPoint": {"x": 0.5, "y": 0.5},
        "color": {"a": 255, "r": 10, "g": 20, "b": 30}, "size": {"x": 0, "y": 0}}}}},
      {"classname": "SingleNode", "options": {"data": {"nodeOptions": {"name": "b", "tag": 3, "actionTag": 12,
        "alpha": 100, "visible": false, "position": {"x": 0, "y": 0}, "scale": {"x": 1, "y": 1},
        "anchorPoint": {"x": 0.5, "y": 0.5}, "color": {"a": 255, "r": 255, "g": 255, "b": 255},
        "size": {"x": 0, "y": 0}}}}}]},
  "action": {"duration": 30, "speed": 0.5, "currentAnimationName": "walk", "timelines": [
    {"property": "Position", "actionTag": 11, "frames": [
      {"pointFrame": {"frameIndex": 0, "position": {"x": 1, "y": 2}}},
      {"pointFrame": {"frameIndex": 10, "tween": false, "position": {"x": 5, "y": 6}}}]},
    {"property": "Alpha", "actionTag": 12, "frames": [{"intFrame": {"frameIndex": 3, "value": 128}}]},
    {"property": "Scale", "actionTag": 11, "frames": [{"scaleFrame": {"frameIndex": 4, "scale": {"x": 2, "y": 2}}}]}]},
  "animationList": [{"name": "walk", "startIndex": 0, "endIndex": 10}]})";

// Turns a tree into one string, depth first, so that a single comparison covers all of it and a
// failure shows where the two differ. Children stand in brackets in their order, as in "root ...
// [a ... []; b ... []; ]". An action tag of -1 marks a node without timeline data.
std::string describeNode(ax::Node* node)
{
    auto* data = dynamic_cast<axstudio::timeline::ActionTimelineData*>(node->getUserObject());
    std::string text = fmt::format(
        "{} tag {} action {} at ({}, {}) scale ({}, {}) anchor ({}, {}) size ({}, {}) visible {} opacity {} "
        "colour {} {} {} [",
        node->getName(), node->getTag(), data ? data->getActionTag() : -1, node->getPositionX(),
        node->getPositionY(), node->getScaleX(), node->getScaleY(), node->getAnchorPoint().x,
        node->getAnchorPoint().y, node->getContentSize().width, node->getContentSize().height,
        node->isVisible(), node->getOpacity(), node->getColor().r, node->getColor().g, node->getColor().b);
    for (ax::Node* child : node->getChildren())
        text += describeNode(child) + "; ";
    return text + "]";
}

// Gives each timeline as its action tag and frame numbers, with "~" after a tweened frame: frames
// 0 (tweened) and 10 (not) under tag 11 read " tag 11: 0~ 10". Properties and frame values are not
// part of the text. The action is expected to have an animation named "walk".
std::string describeAction(ActionTimeline* action)
{
    std::string text =
        fmt::format("duration {} speed {} walk {}-{} |", action->getDuration(), action->getTimeSpeed(),
                    action->getAnimationInfo("walk").startIndex, action->getAnimationInfo("walk").endIndex);
    // Clones list their tracks in another order: compared as a set.
    std::vector<std::string> timelines;
    for (const auto* timeline : action->getTimelines())
    {
        std::string frames = fmt::format(" tag {}:", timeline->getActionTag());
        for (const auto* frame : timeline->getFrames())
            frames += fmt::format(" {}{}", frame->getFrameIndex(), frame->isTween() ? "~" : "");
        timelines.push_back(frames);
    }
    std::sort(timelines.begin(), timelines.end());
    for (const std::string& timeline : timelines)
        text += timeline;
    return text;
}

// Adds the clean-up that simulator calls need, and a wrapper for short editor files.
class CSLoaderSimulatorTest : public vorn::test::StudioTest
{
protected:
    void TearDown() override
    {
        // A simulator call leaves this flag on, and the serializer is shared by the whole process.
        // Without the reset, tests that run later would start in simulator mode.
        axstudio::XmlLayoutSerializer::getInstance()->_isSimulator = false;
        StudioTest::TearDown();
    }

    // Wraps the given elements in the two nested Content elements of an editor file. The animation
    // and the object data have to sit in the inner one; the last test shows that a file with just
    // the outer one gives no layout.
    static std::string editorFile(const std::string& content)
    {
        return "<GameFile><Content ctype=\"GameProjectContent\"><Content>" + content +
               "</Content></Content></GameFile>";
    }
};

TEST_F(CSLoaderSimulatorTest, TheSimulatorBuildsWhatTheBinaryRoadBuildsOfTheSameLayout)
{
    dir.write("layout.csd", kEditorLayout);
    // The helper's schema covers the node tree. The closing part of its root table is therefore
    // replaced by one that adds the action and the animation list, with ids 4 and 5 following the
    // tree's 3. The text in `tail` must match the helper's exactly: if it is not found, replace
    // throws std::out_of_range.
    std::string schema =
        vorn::test::layoutTreeSchema({"axstudio.fbs.NodeOptions", "axstudio.fbs.SingleNodeOptions"});
    const std::string tail = "nodeTree: Tree0 (id: 3); }";
    schema.replace(schema.find(tail), tail.size(),
                   "nodeTree: Tree0 (id: 3); action: axstudio.fbs.NodeAction (id: 4); "
                   "animationList: [axstudio.fbs.AnimationInfo] (id: 5); }");
    layout("layout.csb", kBinaryLayout, schema);

    // Started ahead of both builds, so that a null result can be explained by the lines logged on
    // the way.
    vorn::test::LogCapture log;
    CSLoader* loader = CSLoader::getInstance();
    ax::Node* simulated = loader->createNodeWithFlatBuffersForSimulator("layout.csd");
    ASSERT_NE(simulated, nullptr) << log.text();
    // After a build the loader no longer points to the root, so a caller has to use the returned
    // node.
    EXPECT_EQ(loader->getRootNode(), nullptr);
    ax::Node* published = CSLoader::createNode("layout.csb");
    ASSERT_NE(published, nullptr) << log.text();
    EXPECT_EQ(describeNode(simulated), describeNode(published));
    // Equal descriptions alone would also hold if both roads had lost the children, so their
    // number is checked too.
    EXPECT_EQ(simulated->getChildrenCount(), 2u);

    ActionTimeline* simulatedAction =
        ActionTimelineCache::getInstance()->createActionWithFlatBuffersForSimulator("layout.csd");
    ASSERT_NE(simulatedAction, nullptr) << log.text();
    // The binary layout was compiled with the same three timelines, which makes this action the
    // yardstick for the simulator's.
    ActionTimeline* publishedAction = CSLoader::createTimeline("layout.csb");
    ASSERT_NE(publishedAction, nullptr);
    EXPECT_EQ(describeAction(simulatedAction), describeAction(publishedAction));
    // Position, Alpha and Scale. As above, the count rules out two descriptions that agree by
    // being empty.
    EXPECT_EQ(simulatedAction->getTimelines().size(), 3u);
    // Nothing of the simulator's is cached, and its builder is gone.
    ActionTimelineCache::getInstance()->removeAction("layout.csb");
    // A second call on the same file has to give another object and not the one from before.
    EXPECT_NE(ActionTimelineCache::getInstance()->createActionWithFlatBuffersForSimulator("layout.csd"),
              simulatedAction);
    EXPECT_EQ(axstudio::XmlLayoutSerializer::getInstance()->_builder, nullptr);
    // The flag is still on after the calls have returned; this is the state that TearDown undoes.
    EXPECT_TRUE(axstudio::XmlLayoutSerializer::getInstance()->_isSimulator);
}

// The outer file has six children: a project file, the file itself, a missing file, a sound, a
// class without a reader that names a known custom class, and a label. The first four give nodes
// and the last two do not.
TEST_F(CSLoaderSimulatorTest, ProjectFilesNestThroughTheSimulatorAndAFileAlreadyBeingBuiltStaysPlain)
{
    // Its speed of 1 differs from the outer entry's 2, so the check on the running action can tell
    // which of the two counts.
    dir.write("inner.csd", editorFile(R"(<Animation Duration="20" Speed="1"/>
        <ObjectData Name="inner"><Children><AbstractNodeData Name="deep" ctype="SingleNodeObjectData"/></Children></ObjectData>)"));
    dir.write("outer.csd", editorFile(R"(<ObjectData Name="outer"><Children>
        <AbstractNodeData Name="p" Tag="5" InnerActionSpeed="2" ctype="ProjectNodeObjectData"><FileData Type="Normal" Path="inner.csd"/></AbstractNodeData>
        <AbstractNodeData Name="self" ctype="ProjectNodeObjectData"><FileData Type="Normal" Path="outer.csd"/></AbstractNodeData>
        <AbstractNodeData Name="gone" ctype="ProjectNodeObjectData"><FileData Type="Normal" Path="missing.csd"/></AbstractNodeData>
        <AbstractNodeData Name="sound" Loop="True" ctype="SimpleAudioObjectData"/>
        <AbstractNodeData Name="mystery" CustomClassName="SingleNode" ctype="MysteryObjectData"/>
        <AbstractNodeData Name="label" ctype="LabelObjectData"/>
      </Children></ObjectData>)"));
    vorn::test::LogCapture log;
    CSLoader* loader = CSLoader::getInstance();
    ax::Node* root = loader->createNodeWithFlatBuffersForSimulator("outer.csd");
    ASSERT_NE(root, nullptr) << log.text();
    // Readers by class name only: the custom class name and the legacy mapping do not apply,
    // and a class without a reader is skipped without a line.
    ASSERT_EQ(root->getChildrenCount(), 4u);
    ax::Node* nested = root->getChildren().at(0);
    // The name comes from the outer file's entry and not from the nested root, which is called
    // "inner". The child "deep" shows that the nested content was built all the same.
    EXPECT_EQ(nested->getName(), "p");
    ASSERT_EQ(nested->getChildrenCount(), 1u);
    EXPECT_EQ(nested->getChildren().at(0)->getName(), "deep");
    // The nested file's timeline runs on its node at the project's speed, paused at 0.
    auto* action = dynamic_cast<ActionTimeline*>(nested->getActionByTag(5));
    // The action is looked up by 5, the tag the outer file gives to this node.
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->getDuration(), 20);
    // This is the entry's InnerActionSpeed; the nested file says 1.
    EXPECT_FLOAT_EQ(action->getTimeSpeed(), 2.0f);
    EXPECT_FALSE(action->isPlaying());
    EXPECT_EQ(action->getCurrentFrame(), 0);

    EXPECT_EQ(root->getChildren().at(1)->getName(), "self");
    // outer.csd is still being built when this entry names it, so building stops at an empty node
    // and does not recurse without end.
    EXPECT_EQ(root->getChildren().at(1)->getChildrenCount(), 0u);
    // A project entry whose file is missing keeps its node, so the siblings after it do not move
    // up.
    EXPECT_EQ(root->getChildren().at(2)->getName(), "gone");
    // The audio component keeps the name its options give.
    EXPECT_NE(root->getChildren().at(3)->getComponent("sound"), nullptr);
    EXPECT_EQ(root->getChildren().at(3)->getComponent("playable_extension"), nullptr);
    // Only "self" closes a loop. The missing file must not be reported with this message.
    EXPECT_EQ(log.count("which is already being built: a plain node stands there"), 1u) << log.text();
    EXPECT_FALSE(log.contains("Missing custom reader")) << log.text();
    // Holds after nested builds too: no inner root is left behind in the loader.
    EXPECT_EQ(loader->getRootNode(), nullptr);
}

// Goes through three ways to end without a layout: the inner Content element is absent, the bytes
// are not XML, and the file does not exist. For each, both the node call and the action call have
// to return null and name the file in the log.
TEST_F(CSLoaderSimulatorTest, FilesThatConvertToNothingGiveNullWithALine)
{
    dir.write("outer-only.csd",
              "<GameFile><Content ctype=\"GameProjectContent\"><ObjectData/></Content></GameFile>");
    dir.write("not-xml.csd", "\x01\x02 not xml");
    // Has the inner Content but only an animation in it. It converts, unlike the others, and is
    // used after the loop.
    dir.write("no-tree.csd", editorFile("<Animation Duration=\"3\"/>"));
    for (const char* name : {"outer-only.csd", "not-xml.csd", "missing.csd"})
    {
        SCOPED_TRACE(name);
        // Made inside the loop so that one file's lines can't satisfy the check for the next.
        vorn::test::LogCapture log;
        EXPECT_EQ(CSLoader::getInstance()->createNodeWithFlatBuffersForSimulator(name), nullptr);
        EXPECT_TRUE(log.contains(
            fmt::format("CSLoader::createNodeWithFlatBuffersForSimulator: \"{}\" gives no layout", name)))
            << log.text();
        // Starts the second half with an empty log, so a failure there prints only what the action
        // call wrote.
        log.clear();
        EXPECT_EQ(ActionTimelineCache::getInstance()->createActionWithFlatBuffersForSimulator(name), nullptr);
        EXPECT_TRUE(log.contains(fmt::format(
            "ActionTimelineCache::createActionWithFlatBuffersForSimulator: \"{}\" gives no layout", name)))
            << log.text();
    }
    // A layout without a tree still has its action.
    EXPECT_EQ(CSLoader::getInstance()->createNodeWithFlatBuffersForSimulator("no-tree.csd"), nullptr);
    // Nodes and actions are read separately from the converted layout: the same file that gives no
    // node gives an action with the duration of 3 from its animation.
    ActionTimeline* action =
        ActionTimelineCache::getInstance()->createActionWithFlatBuffersForSimulator("no-tree.csd");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->getDuration(), 3);
}

} // namespace
