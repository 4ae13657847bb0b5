#include "engine/studio/timeline/ActionTimelineCache.h"

#include "engine/2d/ActionManager.h"
#include "engine/2d/Easing.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/base/Data.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/ComExtensionData.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/studio/timeline/Frame.h"
#include "engine/studio/timeline/Timeline.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

namespace
{

using namespace axstudio::timeline;
using vorn::test::runCommand;
using vorn::test::shellQuote;
using vorn::test::TempDir;

constexpr float kStep = 1.01f / 60.0f;

// A root node whose children carry `childOptions` (children of theirs too), and the root's
// action and clips.
std::string actionCacheSchema(const std::string& childOptions)
{
    return "include \"LayoutFile.fbs\";\nnamespace fixture;\ntable ChildLevel { data: " + childOptions +
           R"( (id: 0); }
table ChildTree { classname: string (id: 0); children: [ChildTree] (id: 1); options: ChildLevel (id: 2); }
table RootLevel { data: axstudio.fbs.NodeOptions (id: 0); }
table RootTree { classname: string (id: 0); children: [ChildTree] (id: 1); options: RootLevel (id: 2); }
table Root { version: string (id: 0); textures: [string] (id: 1); texturePngs: [string] (id: 2);
             nodeTree: RootTree (id: 3); action: axstudio.fbs.NodeAction (id: 4);
             animationList: [axstudio.fbs.AnimationInfo] (id: 5); }
root_type Root;
)";
}

const std::string kActionSchema = actionCacheSchema("axstudio.fbs.SpriteOptions");
const std::string kProjectSchema = actionCacheSchema("axstudio.fbs.ProjectNodeOptions");

// One frame, "part.png", the 16x16 square at (8, 8) of a 32x32 sheet (format 2).
const char* const kActionSheetWriter = R"(import plistlib, sys
frames = {'part.png': {'frame': '{{8,8},{16,16}}', 'offset': '{0,0}', 'rotated': False,
                       'sourceColorRect': '{{0,0},{16,16}}', 'sourceSize': '{16,16}'}}
meta = {'format': 2, 'textureFileName': 'sheet.png', 'size': '{32,32}'}
with open(sys.argv[1], 'wb') as out:
    plistlib.dump({'frames': frames, 'metadata': meta}, out)
)";

std::string point(int frame, float x, float y, const std::string& extra = "")
{
    return fmt::format(R"({{"pointFrame": {{"frameIndex": {}, "position": {{"x": {}, "y": {}}}{}}}}})", frame,
                       x, y, extra);
}

std::string pair(int frame, float x, float y)
{
    return fmt::format(R"({{"scaleFrame": {{"frameIndex": {}, "scale": {{"x": {}, "y": {}}}}}}})", frame, x,
                       y);
}

std::string integer(int frame, int value)
{
    return fmt::format(R"({{"intFrame": {{"frameIndex": {}, "value": {}}}}})", frame, value);
}

std::string timeline(const std::string& property, int tag, const std::vector<std::string>& frames)
{
    std::string list;
    for (const std::string& frame : frames)
        list += (list.empty() ? "" : ", ") + frame;
    return fmt::format(R"({{"property": "{}", "actionTag": {}, "frames": [{}]}})", property, tag, list);
}

std::string children(int count)
{
    std::string list;
    for (int tag = 1; tag <= count; ++tag)
        list += fmt::format(R"({}{{"classname": "Sprite", "options": {{"data": {{"nodeOptions":
            {{"name": "n{}", "actionTag": {}}}}}}}}})",
                            tag == 1 ? "" : ", ", tag, tag);
    return list;
}

// The layout of the table test: nodes n1 to n7, every property of the cache's table.
std::string everyPropertyLayout()
{
    const std::vector<std::string> timelines = {
        // Stored Scale first: the action adds Position first.
        timeline("Scale", 1, {pair(0, 1, 1), pair(20, 3, 2)}),
        timeline("Position", 1, {point(20, 100, 50), point(0, 0, 0)}),
        timeline("RotationSkew", 1, {pair(0, 0, 0), pair(20, 20, 40)}),
        timeline("AnchorPoint", 1, {pair(0, 0, 0), pair(20, 1, 1)}),
        timeline("FrameEvent", 1,
                 {R"({"eventFrame": {"frameIndex": 5, "value": "boom"}})",
                  R"({"eventFrame": {"frameIndex": 15, "value": ""}})"}),
        timeline("Position", 2, {point(0, 0, 0, R"(, "easingData": {"type": 2})"), point(20, 100, 0)}),
        timeline("CColor", 3,
                 {R"({"colorFrame": {"frameIndex": 0, "color": {"a": 9, "r": 0, "g": 100, "b": 200}}})",
                  R"({"colorFrame": {"frameIndex": 20, "color": {"a": 9, "r": 200, "g": 100, "b": 0}}})"}),
        timeline("Alpha", 3, {integer(0, 255), integer(20, 0)}),
        timeline("ZOrder", 3, {integer(0, 1), integer(10, 5)}),
        timeline(
            "VisibleForFrame", 3,
            {R"({"boolFrame": {"frameIndex": 0}})", R"({"boolFrame": {"frameIndex": 10, "value": false}})"}),
        timeline("Alpha", 4, {R"({"intFrame": {"frameIndex": 0, "value": 300, "easingData": {"type": 5}}})"}),
        timeline("BlendFunc", 5,
                 {R"({"blendFrame": {"frameIndex": 0, "blendFunc": {"src": 770, "dst": 1}}})"}),
        timeline("FileData", 6,
                 {R"({"textureFrame": {"frameIndex": 0, "textureFile": {"path": "part.png",
                      "plistFile": "sheet.plist", "resourceType": 1}}})",
                  R"({"textureFrame": {"frameIndex": 10, "textureFile": {"path": "part.png",
                      "plistFile": "missing.plist", "resourceType": 1}}})",
                  R"({"textureFrame": {"frameIndex": 20, "textureFile": {"path": "icon.png"}}})"}),
        // A custom curve of four points: the parameters are the x and y of each.
        timeline("Position", 7,
                 {point(0, 0, 0, R"(, "easingData": {"points": [{"x": 0, "y": 0}, {"x": 0.3, "y": 0.5},
                      {"x": 0.6, "y": 0.5}, {"x": 1, "y": 1}]})"),
                  point(20, 100, 0)}),
        timeline("Glow", 1, {point(0, 1, 1)}),
        timeline("", 1, {point(0, 1, 1)}),
    };
    std::string list;
    for (const std::string& t : timelines)
        list += (list.empty() ? "" : ",\n") + t;
    return fmt::format(R"({{"textures": ["sheet.plist"], "nodeTree": {{"classname": "Node",
        "options": {{"data": {{"name": "root", "actionTag": 100}}}}, "children": [{}]}},
        "action": {{"duration": 40, "speed": 1, "timelines": [{}]}},
        "animationList": [{{"name": "intro", "startIndex": 0, "endIndex": 10}}]}})",
                       children(7), list);
}

// The npm package "eases" (scripts/install-deps), evaluated by node.
double easesValue(const std::string& curve, double t)
{
    const std::string module =
        (std::filesystem::path(VORN_FIXTURES_DIR) / ".." / ".." / "build" / "npm" / "node_modules" / "eases")
            .lexically_normal()
            .string();
    const auto run = runCommand("node -e " +
                                shellQuote("console.log(require(process.argv[1])." + curve + "(" +
                                           std::to_string(t) + ").toPrecision(17))") +
                                " " + shellQuote(module) + " 2>&1");
    EXPECT_EQ(run.status, 0) << "node or eases is missing (scripts/install-deps): " << run.output;
    return std::atof(run.output.c_str());
}

template <class T>
std::string actionCacheKind(int tag)
{
    return typeid(T).name() + std::to_string(tag);
}

ax::Data actionCacheData(const std::string& bytes)
{
    ax::Data data;
    data.copy(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<ssize_t>(bytes.size()));
    return data;
}

class ActionTimelineCacheTest : public vorn::test::StudioTest
{
protected:
    void writeSheet()
    {
        ASSERT_EQ(runCommand("cp /usr/share/icons/Adwaita/32x32/devices/drive-harddisk.png " +
                             shellQuote(dir.file("sheet.png")) + " && cp " +
                             shellQuote(dir.file("sheet.png")) + " " + shellQuote(dir.file("icon.png")))
                      .status,
                  0)
            << "run scripts/install-deps (adwaita-icon-theme)";
        dir.write("write_sheet.py", kActionSheetWriter);
        ASSERT_EQ(runCommand("python3 " + shellQuote(dir.file("write_sheet.py")) + " " +
                             shellQuote(dir.file("sheet.plist")))
                      .status,
                  0);
    }

    ActionTimelineCache* cache() { return ActionTimelineCache::getInstance(); }
};

TEST_F(ActionTimelineCacheTest, AFileAnimatesItsTreeFrameByFrame)
{
    ASSERT_NO_FATAL_FAILURE(writeSheet());
    layout("every.csb", everyPropertyLayout(), kActionSchema);
    ax::Node* root = ax::CSLoader::createNode("every.csb");
    ASSERT_NE(root, nullptr);
    ActionTimeline* action = ax::CSLoader::createTimeline("every.csb");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->getDuration(), 40);
    ASSERT_TRUE(action->IsAnimationInfoExists("intro"));
    EXPECT_EQ(action->getAnimationInfo("intro").endIndex, 10);

    // The master has its tracks in byte order of property name, equal names in file order;
    // no track without a name, and one without frames for the unknown property. A clone
    // orders them by action tag.
    auto kinds = [](const ActionTimeline* a)
    {
        std::vector<std::string> out;
        for (Timeline* t : a->getTimelines())
            out.push_back(t->getFrames().empty()
                              ? "none"
                              : typeid(*t->getFrames()[0]).name() + std::to_string(t->getActionTag()));
        return out;
    };
    const ActionTimeline* master = cache()->loadAnimationActionWithFlatBuffersFile("every.csb");
    EXPECT_EQ(kinds(master), (std::vector<std::string>{
                                 actionCacheKind<AlphaFrame>(3), actionCacheKind<AlphaFrame>(4),
                                 actionCacheKind<AnchorPointFrame>(1), actionCacheKind<BlendFuncFrame>(5),
                                 actionCacheKind<ColorFrame>(3), actionCacheKind<TextureFrame>(6),
                                 actionCacheKind<EventFrame>(1), "none", actionCacheKind<PositionFrame>(1),
                                 actionCacheKind<PositionFrame>(2), actionCacheKind<PositionFrame>(7),
                                 actionCacheKind<RotationSkewFrame>(1), actionCacheKind<ScaleFrame>(1),
                                 actionCacheKind<VisibleFrame>(3), actionCacheKind<ZOrderFrame>(3)}));
    EXPECT_EQ(kinds(action), (std::vector<std::string>{
                                 actionCacheKind<AnchorPointFrame>(1), actionCacheKind<EventFrame>(1), "none",
                                 actionCacheKind<PositionFrame>(1), actionCacheKind<RotationSkewFrame>(1),
                                 actionCacheKind<ScaleFrame>(1), actionCacheKind<PositionFrame>(2),
                                 actionCacheKind<AlphaFrame>(3), actionCacheKind<ColorFrame>(3),
                                 actionCacheKind<VisibleFrame>(3), actionCacheKind<ZOrderFrame>(3),
                                 actionCacheKind<AlphaFrame>(4), actionCacheKind<BlendFuncFrame>(5),
                                 actionCacheKind<TextureFrame>(6), actionCacheKind<PositionFrame>(7)}));

    // A sheet frame whose plist is missing keeps no name; "Alpha" keeps the low byte and no
    // easing; a curve's points become its parameters.
    const auto& textures = master->getTimelines()[5]->getFrames();
    ASSERT_EQ(textures.size(), 3u);
    EXPECT_EQ(static_cast<TextureFrame*>(textures[0])->getTextureName(), "part.png");
    EXPECT_EQ(static_cast<TextureFrame*>(textures[1])->getTextureName(), "");
    EXPECT_EQ(static_cast<TextureFrame*>(textures[2])->getTextureName(), "icon.png");
    const Frame* alpha300 = master->getTimelines()[1]->getFrames()[0];
    EXPECT_EQ(static_cast<const AlphaFrame*>(alpha300)->getAlpha(), 44);
    EXPECT_EQ(alpha300->getTweenType(), 0);
    const Frame* custom = master->getTimelines()[10]->getFrames()[0];
    EXPECT_EQ(custom->getTweenType(), -1);
    EXPECT_EQ(custom->getEasingParams(), (std::vector<float>{0, 0, 0.3f, 0.5f, 0.6f, 0.5f, 1, 1}));

    std::vector<std::string> events;
    action->setFrameEventCallFunc([&](Frame* f)
                                  { events.push_back(static_cast<EventFrame*>(f)->getEvent()); });
    root->runAction(action);
    director->getActionManager()->resumeTarget(root);
    action->gotoFrameAndPlay(0, 40, false);
    auto stepTo = [&](int frame)
    {
        while (action->getCurrentFrame() < frame)
            director->getActionManager()->update(kStep);
        ASSERT_EQ(action->getCurrentFrame(), frame);
    };
    auto node = [&](int tag) { return root->getChildByName("n" + std::to_string(tag)); };
    const float sineOut = static_cast<float>(easesValue("sineOut", 0.5) * 100.0);
    const float bezier = ax::easing::cubicBezier(0, 0.5f, 0.5f, 1, 0.5f) * 100.0f;

    struct Row
    {
        int frame;
        const char* what;
        std::function<void()> check;
    };
    const std::vector<Row> rows = {
        {0, "position", [&] { EXPECT_EQ(node(1)->getPosition(), ax::Vec2(0, 0)); }},
        {0, "visible", [&] { EXPECT_TRUE(node(3)->isVisible()); }},
        {0, "z order", [&] { EXPECT_EQ(node(3)->getLocalZOrder(), 1); }},
        {0, "alpha of 300", [&] { EXPECT_EQ(node(4)->getOpacity(), 44); }},
        {0, "blend function from GL numbers",
         [&]
         {
             EXPECT_EQ(static_cast<ax::Sprite*>(node(5))->getBlendFunc(),
                       (ax::BlendFunc{ax::backend::BlendFactor::SRC_ALPHA, ax::backend::BlendFactor::ONE}));
         }},
        {0, "sheet frame",
         [&]
         {
             auto* sprite = static_cast<ax::Sprite*>(node(6));
             ASSERT_NE(sprite->getSpriteFrame(), nullptr);
             EXPECT_EQ(sprite->getContentSize(), ax::Size(16, 16));
         }},
        {5, "the event fired", [&] { EXPECT_EQ(events, (std::vector<std::string>{"boom"})); }},
        {10, "position halfway", [&] { EXPECT_EQ(node(1)->getPosition(), ax::Vec2(50, 25)); }},
        {10, "scale",
         [&] { EXPECT_EQ(ax::Vec2(node(1)->getScaleX(), node(1)->getScaleY()), ax::Vec2(2, 1.5f)); }},
        {10, "rotation skew",
         [&] {
             EXPECT_EQ(ax::Vec2(node(1)->getRotationSkewX(), node(1)->getRotationSkewY()), ax::Vec2(10, 20));
         }},
        {10, "anchor point", [&] { EXPECT_EQ(node(1)->getAnchorPoint(), ax::Vec2(0.5f, 0.5f)); }},
        {10, "sine out as eases has it", [&] { EXPECT_NEAR(node(2)->getPositionX(), sineOut, 1e-3f); }},
        {10, "custom curve from its points", [&] { EXPECT_FLOAT_EQ(node(7)->getPositionX(), bezier); }},
        {10, "colour", [&] { EXPECT_EQ(node(3)->getColor(), ax::Color3B(100, 100, 100)); }},
        {10, "alpha halfway", [&] { EXPECT_EQ(node(3)->getOpacity(), 127); }},
        {10, "z order", [&] { EXPECT_EQ(node(3)->getLocalZOrder(), 5); }},
        {10, "hidden", [&] { EXPECT_FALSE(node(3)->isVisible()); }},
        {20, "position at the end", [&] { EXPECT_EQ(node(1)->getPosition(), ax::Vec2(100, 50)); }},
        {20, "plain texture file", [&] { EXPECT_EQ(node(6)->getContentSize(), ax::Size(32, 32)); }},
        {20, "the empty event fired too",
         [&] {
             EXPECT_EQ(events, (std::vector<std::string>{"boom", ""}));
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(fmt::format("{} at {}", row.what, row.frame));
        ASSERT_NO_FATAL_FAILURE(stepTo(row.frame));
        row.check();
    }
}

TEST_F(ActionTimelineCacheTest, MastersClonesAndNames)
{
    layout("a.csb",
           R"({"nodeTree": {"classname": "Node"}, "action": {"duration": 12, "timelines": [)" +
               timeline("Position", 1, {point(0, 1, 1)}) + "]}}",
           kActionSchema);
    ActionTimeline* first = ActionTimelineCache::createAction("a.csb");
    ActionTimeline* second = ActionTimelineCache::createAction("a.csb");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->getTimelines().size(), 1u);
    EXPECT_EQ(second->getTimelines().size(), 1u);
    // No speed in the file: 0 until set.
    EXPECT_FLOAT_EQ(first->getTimeSpeed(), 0.0f);
    ActionTimeline* master = cache()->loadAnimationActionWithFlatBuffersFile("a.csb");
    EXPECT_EQ(master, cache()->loadAnimationActionWithFlatBuffersFile("a.csb"));
    EXPECT_NE(master, first);

    // Suffixes are compared exactly.
    vorn::test::LogCapture capture;
    EXPECT_EQ(ActionTimelineCache::createAction("a.CSB"), nullptr);
    EXPECT_EQ(ActionTimelineCache::createAction("csbfile"), nullptr);
    EXPECT_EQ(ax::CSLoader::createTimeline("a.txt"), nullptr);
    EXPECT_EQ(capture.count("is neither a csb nor a json file"), 3u);

    // A removed master is read again, from the file as it now is.
    layout("a.csb", R"({"nodeTree": {"classname": "Node"}, "action": {"duration": 99}})", kActionSchema);
    EXPECT_EQ(ActionTimelineCache::createAction("a.csb")->getDuration(), 12);
    cache()->removeAction("a.csb");
    cache()->removeAction("never.csb");
    EXPECT_EQ(ActionTimelineCache::createAction("a.csb")->getDuration(), 99);

    // From bytes: cached under the name given, or not at all.
    const ax::Data data = actionCacheData(TempDir::read(dir.file("a.csb")));
    ActionTimeline* named = cache()->createActionFromData(data, "memory.csb");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->getDuration(), 99);
    EXPECT_EQ(cache()->createActionFromData(ax::Data(), "memory.csb")->getDuration(), 99);
    ActionTimeline* loose = cache()->createActionFromData(data);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->getDuration(), 99);
}

TEST_F(ActionTimelineCacheTest, TheJsonFormCarriesDurationAndSpeed)
{
    dir.write("ui.json", R"({"action": {"duration": 30, "speed": 0.5, "timelines": [
        {"frameType": "PositionFrame", "actionTag": 1, "frames": [{"frameIndex": 0}]}]}})");
    dir.write("plain.ExportJson", R"({"widgetTree": {}})");
    ActionTimeline* action = ax::CSLoader::createTimeline("ui.json");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->getDuration(), 30);
    EXPECT_FLOAT_EQ(action->getTimeSpeed(), 0.5f);
    EXPECT_TRUE(action->getTimelines().empty());

    ActionTimeline* plain = ActionTimelineCache::createAction("plain.ExportJson");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getDuration(), 0);
    EXPECT_FLOAT_EQ(plain->getTimeSpeed(), 1.0f);

    // Text that is no JSON, or no file at all: an empty action, cached.
    vorn::test::LogCapture capture;
    ActionTimeline* missing = cache()->createActionFromJson("missing.json");
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->getDuration(), 0);
    EXPECT_TRUE(capture.contains("can't read the JSON file \"missing.json\""));
    EXPECT_EQ(cache()->loadAnimationActionWithFile("missing.json"),
              cache()->loadAnimationActionWithContent("missing.json", R"({"action": {"duration": 5}})"));
    EXPECT_EQ(cache()->createActionFromContent("broken.json", std::string(100000, '['))->getDuration(), 0);
    EXPECT_EQ(
        cache()->createActionFromContent("content.json", R"({"action": {"duration": 7}})")->getDuration(), 7);
}

TEST_F(ActionTimelineCacheTest, NestedLayoutsRunTheirOwnTimeline)
{
    // The nested file: a clip of frames 0 to 30 in a 60-frame action.
    layout("inner.csb",
           R"({"nodeTree": {"classname": "Node"}, "action": {"duration": 60, "timelines": [)" +
               timeline("Position", 1, {point(0, 1, 1)}) +
               R"(]}, "animationList": [{"name": "part", "startIndex": 0, "endIndex": 30}]})",
           kActionSchema);
    // The outer file shows it at tag 9 and plays the clip from frame 40 of its 50.
    layout("outer.csb", R"({"nodeTree": {"classname": "Node", "children": [{"classname": "ProjectNode",
             "options": {"data": {"nodeOptions": {"name": "nested", "tag": 9, "actionTag": 7},
             "fileName": "inner.csb", "innerActionSpeed": 0.5}}}]},
             "action": {"duration": 50, "speed": 1, "timelines": [{"property": "ActionValue", "actionTag": 7,
             "frames": [{"innerActionFrame": {"frameIndex": 40, "innerActionType": 1,
             "currentAnimationName": "part"}}]}]}})",
           kProjectSchema);
    ax::Node* outer = ax::CSLoader::createNode("outer.csb");
    ASSERT_NE(outer, nullptr);
    ax::Node* nestedNode = outer->getChildByName("nested");
    ASSERT_NE(nestedNode, nullptr);
    auto* nested = dynamic_cast<ActionTimeline*>(nestedNode->getActionByTag(9));
    ASSERT_NE(nested, nullptr);
    EXPECT_FALSE(nested->isPlaying());
    EXPECT_EQ(nested->getCurrentFrame(), 0);
    EXPECT_FLOAT_EQ(nested->getTimeSpeed(), 0.5f);
    EXPECT_EQ(nested->getDuration(), 60);

    ActionTimeline* action = ax::CSLoader::createTimeline("outer.csb");
    ASSERT_NE(action, nullptr);
    outer->runAction(action);
    action->gotoFrameAndPause(40);
    EXPECT_TRUE(nested->isPlaying());
    EXPECT_EQ(nested->getStartFrame(), 0);
    EXPECT_EQ(nested->getEndFrame(), 10);
}

TEST_F(ActionTimelineCacheTest, DamagedTablesGiveNullEmptyActionsOrTracksWithoutTheBadFrame)
{
    // Frames out of order, negative and huge indices, sub-tables the property does not read.
    layout("odd.csb",
           R"({"nodeTree": {"classname": "Node"}, "action": {"duration": 40, "timelines": [)" +
               timeline("Position", 1,
                        {point(20, 2, 0), point(-5, 9, 9), point(0, 0, 0), pair(5, 1, 1),
                         point(2147483647, 7, 7), "{}", point(10, 1, 0), point(20, 3, 0)}) +
               "," + timeline("ZOrder", 2, {point(0, 1, 1)}) + "]}}",
           kActionSchema);
    ActionTimeline* odd = ActionTimelineCache::createAction("odd.csb");
    ASSERT_NE(odd, nullptr);
    ASSERT_EQ(odd->getTimelines().size(), 2u);
    std::vector<std::pair<uint32_t, float>> frames;
    for (Frame* f : odd->getTimelines()[0]->getFrames())
        frames.emplace_back(f->getFrameIndex(), static_cast<PositionFrame*>(f)->getX());
    EXPECT_EQ(frames, (std::vector<std::pair<uint32_t, float>>{
                          {0, 0}, {10, 1}, {20, 2}, {20, 3}, {2147483647u, 7}, {4294967291u, 9}}));
    EXPECT_TRUE(odd->getTimelines()[1]->getFrames().empty());
    // The damaged track plays.
    ax::Node* root = ax::Node::create();
    odd->startWithTarget(root);
    odd->gotoFrameAndPlay(0, 40, true);
    for (int i = 0; i < 100; ++i)
        odd->step(kStep);

    // No action table: an empty action, still cached.
    layout("none.csb", R"({"nodeTree": {"classname": "Node"}})", kActionSchema);
    ActionTimeline* none = ActionTimelineCache::createAction("none.csb");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->getDuration(), 0);
    EXPECT_FLOAT_EQ(none->getTimeSpeed(), 0.0f);
    EXPECT_TRUE(none->getTimelines().empty());
    EXPECT_NE(cache()->loadAnimationActionWithFlatBuffersFile("none.csb"), nullptr);

    // A file that is missing: null, one line, nothing cached.
    vorn::test::LogCapture capture;
    EXPECT_EQ(ActionTimelineCache::createAction("gone.csb"), nullptr);
    EXPECT_TRUE(capture.contains("can't read the layout file \"gone.csb\""));
    dir.write("gone.csb", TempDir::read(dir.file("none.csb")));
    EXPECT_NE(ActionTimelineCache::createAction("gone.csb"), nullptr);
}

TEST_F(ActionTimelineCacheTest, EveryPrefixAndBitFlipOfAFileIsSafe)
{
    if (std::getenv("VORN_ACTION_CACHE_CHILD") == nullptr)
    {
        const auto child = vorn::test::runSelf("VORN_ACTION_CACHE_CHILD=1",
                                               "ActionTimelineCacheTest.EveryPrefixAndBitFlipOfAFileIsSafe");
        EXPECT_EQ(child.status, 0) << child.output;
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
        return;
    }
    layout("small.csb",
           R"({"nodeTree": {"classname": "Node"}, "action": {"duration": 40, "speed": 1,
             "timelines": [)" +
               timeline("Position", 1,
                        {point(0, 1, 1, R"(, "easingData": {"type": -1,
             "points": [{"x": 0, "y": 1}]})"),
                         point(9, 1, 1)}) +
               "," + timeline("FrameEvent", 2, {R"({"eventFrame": {"frameIndex": 3, "value": "e"}})"}) +
               R"(]}, "animationList": [{"name": "c", "startIndex": 1, "endIndex": 2}]})",
           kActionSchema);
    const std::string good = TempDir::read(dir.file("small.csb"));
    ASSERT_NE(cache()->createActionFromData(actionCacheData(good)), nullptr);
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(512) << 20));

    // The tracks of tags 1 and 2 find their nodes.
    auto play = [&](ActionTimeline* action)
    {
        if (action == nullptr)
            return;
        ax::Node* root = ax::Node::create();
        for (int tag : {1, 2})
        {
            ax::Node* child = ax::Node::create();
            auto* extension = axstudio::ComExtensionData::create();
            extension->setActionTag(tag);
            child->addComponent(extension);
            root->addChild(child);
        }
        action->startWithTarget(root);
        action->gotoFrameAndPlay(0);
        for (int i = 0; i < 20; ++i)
            action->step(kStep);
    };
    // A prefix that cuts only the closing padding may still be whole.
    vorn::test::LogCapture capture;
    size_t refused = 0;
    for (size_t length = 0; length < good.size(); ++length)
    {
        capture.clear();
        ActionTimeline* action = cache()->createActionFromData(actionCacheData(good.substr(0, length)));
        refused += action == nullptr ? 1 : 0;
        EXPECT_EQ(capture.count("layout data is not a sound layout file"), action == nullptr ? 1u : 0u)
            << length;
        play(action);
    }
    EXPECT_GT(refused, good.size() - 8);
    size_t built = 0;
    for (size_t i = 0; i < good.size() * 8; ++i)
    {
        std::string flipped = good;
        flipped[i / 8] = static_cast<char>(flipped[i / 8] ^ (1 << (i % 8)));
        ActionTimeline* action = cache()->createActionFromData(actionCacheData(flipped));
        built += action != nullptr ? 1 : 0;
        play(action);
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
    EXPECT_GT(built, 0u);

    // One frame record offered many times: each is two tables, so 49,000 pass within the
    // verifier's bound of 100,000 tables and 50,001 do not.
    for (const size_t count : {size_t(49000), size_t(50001)})
    {
        flatbuffers::FlatBufferBuilder builder;
        const auto position = axstudio::fbs::FloatPair(1, 2);
        const auto frame = axstudio::fbs::CreateFrameRecord(
            builder, axstudio::fbs::CreatePointFrameRecord(builder, 1, true, &position));
        const std::vector<flatbuffers::Offset<axstudio::fbs::FrameRecord>> frames(count, frame);
        const auto track = axstudio::fbs::CreateTimelineRecord(builder, builder.CreateString("Position"), 1,
                                                               builder.CreateVector(frames));
        const std::vector<flatbuffers::Offset<axstudio::fbs::TimelineRecord>> tracks = {track};
        const auto table = axstudio::fbs::CreateNodeAction(builder, 10, 1, builder.CreateVector(tracks));
        builder.Finish(axstudio::fbs::CreateLayoutFileRoot(builder, 0, 0, 0, 0, table));
        const std::string bytes(reinterpret_cast<const char*>(builder.GetBufferPointer()), builder.GetSize());
        ActionTimeline* action = cache()->createActionFromData(actionCacheData(bytes));
        if (count < 50000)
        {
            ASSERT_NE(action, nullptr);
            EXPECT_EQ(action->getTimelines()[0]->getFrames().size(), count);
        }
        else
            EXPECT_EQ(action, nullptr);
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

} // namespace
