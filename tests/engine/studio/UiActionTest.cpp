/*
 * Checks how keyframe actions for widgets are read from JSON and from its binary twin, turned into
 * engine actions and played. The tests work on three levels: single frames whose action is updated
 * by hand, action nodes bound to a small widget tree by action tag, and a whole file whose actions
 * the manager finds by file and action name. Playback is driven by stepping the director's
 * scheduler in eighths of a second. The action manager is a singleton that also holds the studio
 * version, so a version has to be set before the keyframes that depend on it are read.
 */
#include "engine/2d/ActionComposite.h"
#include "engine/2d/ActionInstant.h"
#include "engine/2d/ActionInterval.h"
#include "engine/base/JsonReader.h"
#include "engine/base/RefPtr.h"
#include "engine/base/Scheduler.h"
#include "engine/studio/ActionFrame.h"
#include "engine/studio/ActionManagerEx.h"
#include "engine/studio/ActionNode.h"
#include "engine/studio/ActionObject.h"
#include "engine/studio/AxonLoader.h"
#include "engine/studio/GUIReader.h"
#include "engine/ui/Helper.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "tests/engine/studio/UiFileSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <functional>
#include <sstream>
#include <string>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

// Steps of 1/8 s are exact in binary, so times compare without drift.
constexpr float kUiActionStep = 0.125f;

// Two widgets animated by "move" (every kind on "a", an eased move on "b"), a looping action
// on "b", and an action without nodes.
const char* const kUiActionFile = R"({
  "version": "1.6.0.0", "designWidth": 480, "designHeight": 320, "textures": [],
  "widgetTree": {"classname": "Panel", "options": {"name": "root", "width": 480, "height": 320},
    "children": [
      {"classname": "ImageView", "options": {"name": "a", "actiontag": 1}, "children": []},
      {"classname": "ImageView", "options": {"name": "b", "actiontag": 2}, "children": []}]},
  "animation": {"actionlist": [
    {"name": "move", "loop": false, "unittime": 0.1, "actionnodelist": [
      {"ActionTag": 1, "actionframelist": [
        {"frameid": 0, "tweenType": 0, "positionx": 0, "positiony": 0, "scalex": 1, "scaley": 1,
         "rotation": 0, "opacity": 255, "colorb": 255, "colorg": 255, "colorr": 255},
        {"frameid": 10, "tweenType": 0, "positionx": 100, "positiony": 50, "scalex": 2, "scaley": 3,
         "rotation": 90, "opacity": 55, "colorb": 5, "colorg": 155, "colorr": 55}]},
      {"ActionTag": 2, "actionframelist": [
        {"frameid": 0, "positionx": 0, "positiony": 0},
        {"frameid": 5, "tweenType": 11, "tweenParameter": [], "positionx": 10, "positiony": 0}]}]},
    {"name": "loop", "loop": true, "unittime": 0.1, "actionnodelist": [
      {"ActionTag": 2, "actionframelist": [
        {"frameid": 0, "positionx": 0, "positiony": 0}, {"frameid": 2, "positionx": 4, "positiony": 0}]}]},
    {"name": "empty", "loop": false, "unittime": 0.1}]}
})";

class UiActionTest : public vorn::test::UiFileTest
{
protected:
    // Drives the scheduler directly. At 0.125 s a step the one-second action "move" needs 8
    // counted steps, plus the first one, which counts no time.
    void step(int frames = 1)
    {
        for (int i = 0; i < frames; ++i)
            director->getScheduler()->update(kUiActionStep);
    }

    ax::ui::Widget* child(ax::ui::Widget* root, const char* name)
    {
        return ax::ui::Helper::seekWidgetByName(root, name);
    }

    // The text is copied into the document's own memory, so json may go away afterwards. A parse
    // error is a non-fatal failure here, because the function returns a value; the document comes
    // back all the same.
    static ax::JsonDocument parse(const std::string& json)
    {
        ax::JsonDocument document;
        document.Parse(json.c_str());
        EXPECT_FALSE(document.HasParseError()) << json;
        return document;
    }

    // The binary twin of a JSON text, attached to `loader` (which keeps pointing into `bytes`).
    void attachBinary(const std::string& json, std::string& bytes, axstudio::AxonLoader& loader)
    {
        // The counter goes up in the second name, so a pair shares its number (twin0.json,
        // twin0.csb) and the next call writes new files.
        const std::string in = dir.write("twin" + std::to_string(_twins) + ".json", json);
        const std::string out = dir.file("twin" + std::to_string(_twins++) + ".csb");
        const auto result =
            runCommand("python3 " + shellQuote(std::string(VORN_FIXTURES_DIR) + "/studio/axon_writer.py") +
                       " " + shellQuote(in) + " " + shellQuote(out) + " 2>&1");
        ASSERT_EQ(result.status, 0) << result.output;
        // The bytes go into the caller's string, not a local one, because the loader reads from
        // that memory later. The caller declares the string before the loader, so that it is
        // destroyed after it, and leaves it unchanged meanwhile.
        bytes = vorn::test::TempDir::read(out);
        ASSERT_TRUE(loader.attachBuffer(bytes.data(), bytes.size()));
    }

    // Everything an action holds, one line a frame.
    static std::string describe(axstudio::ActionObject* action)
    {
        std::ostringstream out;
        out << action->getName() << " loop " << action->getLoop() << " unit " << action->getUnitTime()
            << " total " << action->getTotalTime() << "\n";
        for (axstudio::ActionNode* node : action->getActionNodes())
        {
            // The target is written as bound or not, not as an address: two widget trees hold
            // different nodes, yet their texts have to compare equal.
            out << " tag " << node->getActionTag() << " target " << (node->getTargetNode() != nullptr)
                << "\n";
            for (int track = 0; track < axstudio::ActionNode::kTrackCount; ++track)
            {
                for (axstudio::ActionFrame* frame :
                     node->getTrack(static_cast<axstudio::ActionNode::Track>(track)))
                {
                    out << "  " << track << " @" << frame->getFrameIndex() << " ease "
                        << frame->getEasingType() << " ";
                    if (auto* move = dynamic_cast<axstudio::ActionMoveFrame*>(frame))
                        out << move->getPosition().x << "," << move->getPosition().y;
                    if (auto* scale = dynamic_cast<axstudio::ActionScaleFrame*>(frame))
                        out << scale->getScaleX() << "," << scale->getScaleY();
                    if (auto* rotation = dynamic_cast<axstudio::ActionRotationFrame*>(frame))
                        out << rotation->getRotation();
                    if (auto* fade = dynamic_cast<axstudio::ActionFadeFrame*>(frame))
                        out << fade->getOpacity();
                    if (auto* tint = dynamic_cast<axstudio::ActionTintFrame*>(frame))
                        out << int(tint->getColor().r) << "," << int(tint->getColor().g) << ","
                            << int(tint->getColor().b);
                    out << "\n";
                }
            }
        }
        return out.str();
    }

    int _twins = 0;
};

TEST_F(UiActionTest, FramesMakeTheirKindsActionWithItsEasing)
{
    auto* node = ax::Node::create();
    node->retain();
    // Goes round the scheduler: t is the progress from 0 to 1 that update takes, so 0.5 is half of
    // the one-second action. The ASSERT leaves the lambda, not the test.
    auto run = [&](axstudio::ActionFrame* frame, float t)
    {
        ax::ActionInterval* action = frame->getAction(1.0f);
        ASSERT_NE(action, nullptr);
        action->startWithTarget(node);
        action->update(t);
    };
    // The quartic ease-out at 0.5 is 1 - 0.5 × 0.5 × 0.5 × 0.5 = 0.9375, so that row expects x at
    // 93.75.
    const float quartOut = static_cast<float>(UiActionTest::easesValue("quartOut", 0.5));
    struct Row
    {
        int easing;
        std::vector<float> parameters;
        float expected;
    };
    // Half way from x 0 to 100: the curve's value at 0.5 times the distance.
    const Row rows[] = {
        {11, {}, quartOut * 100.0f},
        {0, {}, 50.0f},
        {31, {}, 50.0f},
        // The control values weigh 1/8, 3/8, 3/8 and 1/8 at half time.
        {-1, {0.25f, 0.1f, 0.25f, 1.0f}, (0.125f * 0.25f + 0.375f * 0.1f + 0.375f * 0.25f + 0.125f) * 100.0f},
        // A custom curve without its four values stays linear.
        {-1, {0.25f, 0.1f, 0.25f}, 50.0f},
    };
    // The four-value custom row comes to 0.03125 + 0.0375 + 0.09375 + 0.125 = 0.2875, which is x
    // 28.75. Type 31 and the custom curve with three values end at the linear 50.
    for (const Row& row : rows)
    {
        axstudio::ActionMoveFrame frame;
        frame.setPosition(ax::Vec2(100, 0));
        frame.setEasingType(row.easing);
        frame.setEasingParameter(row.parameters);
        node->setPosition(0, 0);
        run(&frame, 0.5f);
        EXPECT_NEAR(node->getPositionX(), row.expected, 1e-4f) << "easing " << row.easing;
    }

    axstudio::ActionFadeFrame fade;
    fade.setOpacity(256);
    // A start of 200 makes the result visible as a change: 256 is a 1 followed by eight 0 bits, so
    // its low 8 bits are 0.
    node->setOpacity(200);
    run(&fade, 1.0f);
    EXPECT_EQ(node->getOpacity(), 0) << "opacity 256 keeps its low 8 bits";

    axstudio::ActionRotationFrame from;
    from.setRotation(30);
    axstudio::ActionRotationFrame to;
    to.setRotation(100);
    // With a source frame the turn is relative: 100 - 30 = 70 is added to the node's own 5, which
    // gives 75 and not 100.
    node->setRotation(5);
    ax::ActionInterval* by = to.getAction(1.0f, &from);
    by->startWithTarget(node);
    by->update(1.0f);
    EXPECT_FLOAT_EQ(node->getRotation(), 75.0f) << "turned by the difference to the source frame";

    vorn::test::LogCapture capture;
    // The plain base class has no action to build, so both forms of getAction return null and log
    // one warning each. adopt takes over the reference that new created.
    auto base = ax::RefPtr<axstudio::ActionFrame>::adopt(new axstudio::ActionFrame());
    EXPECT_EQ(base->getAction(1.0f), nullptr);
    EXPECT_EQ(base->getAction(1.0f, &from), nullptr);
    EXPECT_EQ(capture.count("Need a definition of <getAction> for ActionFrame\n"), 2u) << capture.text();
    EXPECT_TRUE(
        capture.contains("Need a definition of <getAction> for ActionFrame", int(ax::LogLevel::Warn)));
    node->release();
}

// Builds a small widget tree by hand and reads single action nodes against it. Action tags tie the
// two together: 7 is the image and 8 the panel, both children of one image view. The tree is owned
// through root, so the raw pointers hold until TearDown releases it.
class UiActionNodeTest : public UiActionTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(UiActionTest::SetUp());
        root = ax::ui::Layout::create();
        root->retain();
        // A plain parent whose anchor lies at (50, 20) in points, with an image and a panel.
        parent = ax::ui::ImageView::create();
        // Turned off so that the view keeps the 100 by 40 set next and not the size of its image;
        // half of that is the anchor at (50, 20).
        parent->ignoreContentAdaptWithSize(false);
        parent->setContentSize(ax::Size(100, 40));
        parent->setAnchorPoint(ax::Vec2(0.5f, 0.5f));
        root->addChild(parent);
        image = ax::ui::ImageView::create();
        image->setActionTag(7);
        parent->addChild(image);
        panel = ax::ui::Layout::create();
        panel->setActionTag(8);
        parent->addChild(panel);
        // The tree is in no running scene, and a node that has not been entered keeps its actions
        // paused. Entering root enters its children too, so play can move the image.
        root->onEnter();
    }
    void TearDown() override
    {
        root->onExit();
        root->release();
        UiActionTest::TearDown();
    }

    // The node of `json`, read with the studio version of the file being `version`.
    ax::RefPtr<axstudio::ActionNode> nodeFromJson(const std::string& json, int version = 1600)
    {
        // The empty value brings no actions; the call is there to set the studio version in the
        // manager, which decides how position keyframes are read. It has to come before
        // initWithJson.
        axstudio::ActionManagerEx::getInstance()->initFromJson("version.json", ax::JsonValue(), nullptr,
                                                               version);
        auto node = ax::RefPtr<axstudio::ActionNode>::adopt(new axstudio::ActionNode());
        node->initWithJson(parse(json), root);
        return node;
    }

    ax::ui::Layout* root = nullptr;
    ax::ui::ImageView* parent = nullptr;
    ax::ui::ImageView* image = nullptr;
    ax::ui::Layout* panel = nullptr;
};

TEST_F(UiActionNodeTest, BuildsOneSequenceATrackAndMovesToAnyTime)
{
    auto node = nodeFromJson(R"({"ActionTag": 7, "actionframelist": [
        {"frameid": 0, "positionx": 0, "positiony": 0}, {"frameid": 10, "positionx": 100, "positiony": 50}]})");
    EXPECT_EQ(node->getTargetNode(), image);
    EXPECT_EQ(node->getFirstFrameIndex(), 0);
    EXPECT_EQ(node->getLastFrameIndex(), 10);
    // Before the unit time is set there is no action to play.
    node->play();
    EXPECT_EQ(image->getNumberOfRunningActions(), 0u);
    EXPECT_TRUE(node->isDone());

    // Ten frames of 0.1 s make the duration of 1 s. The play before this call started nothing, and
    // isDone was true because no action was there to wait for.
    node->setUnitTime(0.1f);
    ax::Spawn* spawn = node->buildAction();
    ASSERT_NE(spawn, nullptr);
    EXPECT_FLOAT_EQ(spawn->getDuration(), 1.0f) << "keyframe 10's action over frame distance × unit time";

    struct Row
    {
        float time;
        ax::Vec2 position;
        bool result;
    };
    // The order of the rows matters: 1.0 leaves the image at (100, 50), so the next row shows that
    // a time before the first keyframe does move it to that keyframe's place, although the call
    // returns false.
    const Row rows[] = {
        {0.5f, {50, 25}, true},
        {1.0f, {100, 50}, true},
        {-1.0f, {0, 0}, false},
        {0.0f, {0, 0}, true},
    };
    for (const Row& row : rows)
    {
        EXPECT_EQ(node->updateToTime(row.time), row.result) << row.time;
        EXPECT_EQ(image->getPosition(), row.position) << row.time;
    }
    // A time after every keyframe leaves the widget as it is.
    image->setPosition(7, 7);
    // False thus covers two cases: before the first keyframe the pose is set, after the last one
    // nothing is. The position (7, 7) matches no keyframe, so a write would show.
    EXPECT_FALSE(node->updateToTime(3.0f));
    EXPECT_EQ(image->getPosition(), ax::Vec2(7, 7));

    node->play();
    EXPECT_FALSE(node->isDone());
    for (int i = 0; i < 20; ++i)
        step();
    EXPECT_TRUE(node->isDone());
    EXPECT_EQ(image->getPosition(), ax::Vec2(100, 50));

    auto empty = nodeFromJson(R"({"ActionTag": 7})");
    EXPECT_EQ(empty->getFirstFrameIndex(), 0);
    EXPECT_EQ(empty->getLastFrameIndex(), 0);
}

TEST_F(UiActionNodeTest, JsonKeyframesReadMissingValuesAsZero)
{
    // One entry fans out into five tracks, and here a single key is enough to make its kind. The
    // rest of that kind reads as 0: colorr alone gives (100, 0, 0), scalex alone gives (2, 0) and
    // positionx alone gives (4, 0).
    auto node = nodeFromJson(R"({"ActionTag": 7, "actionframelist": [
        {"frameid": 3, "tweenType": 5, "tweenParameter": [1, 2], "colorr": 100, "scalex": 2, "rotation": 9,
         "opacity": 300, "positionx": 4}]})");
    ASSERT_EQ(node->getTrack(axstudio::ActionNode::kTrackTint).size(), 1u);
    auto* tint = static_cast<axstudio::ActionTintFrame*>(node->getTrack(axstudio::ActionNode::kTrackTint)[0]);
    EXPECT_EQ(tint->getColor(), ax::Color3B(100, 0, 0));
    EXPECT_EQ(tint->getFrameIndex(), 3);
    EXPECT_EQ(tint->getEasingType(), 5);
    EXPECT_EQ(tint->getEasingParameter(), (std::vector<float>{1, 2}));
    auto* scale =
        static_cast<axstudio::ActionScaleFrame*>(node->getTrack(axstudio::ActionNode::kTrackScale)[0]);
    EXPECT_EQ(ax::Vec2(scale->getScaleX(), scale->getScaleY()), ax::Vec2(2, 0));
    auto* move = static_cast<axstudio::ActionMoveFrame*>(node->getTrack(axstudio::ActionNode::kTrackMove)[0]);
    EXPECT_EQ(move->getPosition(), ax::Vec2(4, 0));
    EXPECT_EQ(node->getTrack(axstudio::ActionNode::kTrackRotation).size(), 1u);
    EXPECT_EQ(node->getTrack(axstudio::ActionNode::kTrackFade).size(), 1u);
}

TEST_F(UiActionNodeTest, BinaryKeyframesAppearWithTheirKindsLastKey)
{
    std::string bytes;
    axstudio::AxonLoader loader;
    // The binary form differs from JSON in two ways. A keyframe is made at a certain key of its
    // kind, such as colorr or scaley, and values not given keep defaults: 255 for a colour
    // channel, 1 for a scale. Frame 4 thus gives (1, 3), and frame 6, with scalex alone, gives no
    // keyframe.
    ASSERT_NO_FATAL_FAILURE(attachBinary(R"({"ActionTag": 7, "actionframelist": [
        {"frameid": 2, "colorr": 100},
        {"frameid": 4, "scaley": 3},
        {"frameid": 6, "scalex": 2},
        {"frameid": 8, "tweenType": -1, "tweenParameter": [0.5, 1.5], "positionx": 4, "positiony": 5}]})",
                                         bytes, loader));
    auto node = ax::RefPtr<axstudio::ActionNode>::adopt(new axstudio::ActionNode());
    node->initWithBinary(&loader, loader.getRootNode(), root);
    EXPECT_EQ(node->getTargetNode(), image);
    const auto& tints = node->getTrack(axstudio::ActionNode::kTrackTint);
    ASSERT_EQ(tints.size(), 1u);
    EXPECT_EQ(static_cast<axstudio::ActionTintFrame*>(tints[0])->getColor(), ax::Color3B(100, 255, 255));
    const auto& scales = node->getTrack(axstudio::ActionNode::kTrackScale);
    ASSERT_EQ(scales.size(), 1u) << "scale x alone makes no keyframe";
    auto* scale = static_cast<axstudio::ActionScaleFrame*>(scales[0]);
    EXPECT_EQ(ax::Vec2(scale->getScaleX(), scale->getScaleY()), ax::Vec2(1, 3));
    EXPECT_EQ(scale->getFrameIndex(), 4);
    const auto& moves = node->getTrack(axstudio::ActionNode::kTrackMove);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(static_cast<axstudio::ActionMoveFrame*>(moves[0])->getPosition(), ax::Vec2(4, 5));
    EXPECT_EQ(moves[0]->getEasingType(), -1);
    EXPECT_EQ(moves[0]->getEasingParameter(), (std::vector<float>{0.5f, 1.5f}));
}

TEST_F(UiActionNodeTest, FilesBelow1600MoveKeyframesByTheParentsAnchor)
{
    struct Row
    {
        int version;
        int tag;
        ax::Vec2 position;
    };
    // The parent's anchor lies at (50, 20), so at version 1599 the image's (10, 10) becomes (60,
    // 30). The panel, tag 8, keeps its position at the same version, and at 1600 nothing is added
    // for the image either.
    const Row rows[] = {
        {1599, 7, {60, 30}},
        {1599, 8, {10, 10}},
        {1600, 7, {10, 10}},
    };
    for (const Row& row : rows)
    {
        auto node =
            nodeFromJson(R"({"ActionTag": )" + std::to_string(row.tag) +
                             R"(, "actionframelist": [{"frameid": 0, "positionx": 10, "positiony": 10},
                                     {"frameid": 1, "positionx": 10, "positiony": 10}]})",
                         row.version);
        for (axstudio::ActionFrame* frame : node->getTrack(axstudio::ActionNode::kTrackMove))
            EXPECT_EQ(static_cast<axstudio::ActionMoveFrame*>(frame)->getPosition(), row.position)
                << row.version << " tag " << row.tag;
    }
    // A root that is no widget reads nothing.
    axstudio::ActionManagerEx::getInstance()->initFromJson("version.json", ax::JsonValue(), nullptr, 1599);
    auto node = ax::RefPtr<axstudio::ActionNode>::adopt(new axstudio::ActionNode());
    // With a plain node as root, initWithJson leaves the node unread: the tag stays 0 in spite of
    // the 7 in the text, and the move track is empty.
    auto* plain = ax::Node::create();
    node->initWithJson(parse(R"({"ActionTag": 7, "actionframelist": [{"frameid": 0, "positionx": 1}]})"),
                       plain);
    EXPECT_EQ(node->getActionTag(), 0);
    EXPECT_TRUE(node->getTrack(axstudio::ActionNode::kTrackMove).empty());
}

// Loads the whole sample file through the widget reader, which also hands its actions to the
// manager under the file's name. Tests fetch them by "actions.json" and an action name, then watch
// "a" and "b" while the scheduler steps. Both widgets belong to the tree under root.
class UiActionFileTest : public UiActionTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(UiActionTest::SetUp());
        file = writeUiFile("actions", kUiActionFile, "ui/");
        root = keep(axstudio::GUIReader::getInstance()->widgetFromJsonFile(file));
        ASSERT_NE(root, nullptr);
        a = child(root, "a");
        b = child(root, "b");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
    }

    axstudio::ActionManagerEx* manager() { return axstudio::ActionManagerEx::getInstance(); }

    std::string file;
    ax::ui::Widget* root = nullptr;
    ax::ui::Widget* a = nullptr;
    ax::ui::Widget* b = nullptr;
};

TEST_F(UiActionFileTest, PlayedByFileAndNameTheWidgetsFollowTheKeyframes)
{
    EXPECT_EQ(manager()->getStudioVersionNumber(), 1600);
    axstudio::ActionObject* move = manager()->getActionByName("actions.json", "move");
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(manager()->getActionByName(file, "move"), move) << "the key is the name after its last '/'";
    EXPECT_EQ(manager()->getActionByName("other/actions.json", "move"), move);
    EXPECT_EQ(manager()->getActionByName("actions.json", "none"), nullptr);
    EXPECT_EQ(manager()->playActionByName("unknown.json", "move"), nullptr);
    EXPECT_FLOAT_EQ(move->getTotalTime(), 1.0f);

    // A place that no keyframe has, so the (0, 0) after play has to come from play itself, before
    // the first step.
    a->setPosition(33, 33);
    EXPECT_EQ(manager()->playActionByName("actions.json", "move"), move);
    EXPECT_TRUE(move->isPlaying());
    EXPECT_EQ(a->getPosition(), ax::Vec2(0, 0)) << "play puts every node at time 0";
    // The first step of an action counts no time.
    step(1 + 4);
    // Four counted steps are 0.5 s of 1 s, so the values stand half-way: opacity (255 + 55) / 2 =
    // 155, green (255 + 155) / 2 = 205, scale y (1 + 3) / 2 = 2.
    EXPECT_EQ(a->getPosition(), ax::Vec2(50, 25));
    EXPECT_FLOAT_EQ(a->getScaleX(), 1.5f);
    EXPECT_FLOAT_EQ(a->getScaleY(), 2.0f);
    EXPECT_FLOAT_EQ(a->getRotation(), 45.0f);
    EXPECT_EQ(a->getOpacity(), 155);
    EXPECT_EQ(a->getColor().r, 155);
    EXPECT_EQ(a->getColor().g, 205);
    EXPECT_NEAR(a->getColor().b, 130, 1);
    // "b" eases to frame 5 (half a second, quartic out) and is there already.
    EXPECT_FLOAT_EQ(b->getPositionX(), 10.0f);

    axstudio::ActionObject* again = manager()->getActionByName("actions.json", "move");
    again->stop();
    a->setPosition(0, 0);
    again->play();
    // A quarter second in: half way along the curve.
    step(1 + 2);
    EXPECT_NEAR(b->getPositionX(), UiActionTest::easesValue("quartOut", 0.5) * 10.0, 1e-4);
}

TEST_F(UiActionFileTest, APassEndsWhenEveryNodeIsDoneAndALoopRestarts)
{
    int ends = 0;
    auto* callback = ax::CallFunc::create([&ends] { ++ends; });
    axstudio::ActionObject* move = manager()->playActionByName("actions.json", "move", callback);
    ASSERT_NE(move, nullptr);
    int frames = 0;
    // Checks before each step that some node is still running. If all were done here and the end
    // callback had not run, the pass would be ending a step late. The limit of 100 keeps a pass
    // that does not end from hanging the test.
    while (ends == 0 && frames < 100)
    {
        bool allDone = true;
        for (axstudio::ActionNode* node : move->getActionNodes())
            allDone = allDone && node->isDone();
        ASSERT_FALSE(allDone) << "the pass ends in the update after its nodes finish, not later";
        step();
        ++frames;
    }
    ASSERT_EQ(ends, 1);
    for (axstudio::ActionNode* node : move->getActionNodes())
        EXPECT_TRUE(node->isDone());
    EXPECT_FALSE(move->isPlaying());
    EXPECT_EQ(a->getPosition(), ax::Vec2(100, 50));
    step(10);
    EXPECT_EQ(ends, 1) << "the update was removed";

    // The looping action runs its callback every pass and starts again from time 0.
    int passes = 0;
    axstudio::ActionObject* loop =
        manager()->playActionByName("actions.json", "loop", ax::CallFunc::create([&passes] { ++passes; }));
    ASSERT_NE(loop, nullptr);
    float lowest = 100;
    for (int i = 0; i < 40; ++i)
    {
        step();
        lowest = std::min(lowest, b->getPositionX());
    }
    EXPECT_GE(passes, 5);
    EXPECT_TRUE(loop->isPlaying());
    EXPECT_EQ(lowest, 0.0f);
    manager()->stopActionByName("actions.json", "loop");
    EXPECT_FALSE(loop->isPlaying());
    const int stoppedAt = passes;
    const float x = b->getPositionX();
    step(10);
    EXPECT_EQ(passes, stoppedAt);
    EXPECT_EQ(b->getPositionX(), x) << "stop halts the widgets";

    // An action without nodes ends as soon as its update runs (a new timer's first frame only
    // starts its clock).
    int emptyEnds = 0;
    axstudio::ActionObject* empty = manager()->playActionByName(
        "actions.json", "empty", ax::CallFunc::create([&emptyEnds] { ++emptyEnds; }));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getTotalTime(), 0.0f);
    step(2);
    EXPECT_EQ(emptyEnds, 1);
    EXPECT_FALSE(empty->isPlaying());
}

TEST_F(UiActionFileTest, PauseLetsTheActionRunOnAndRereadingReleasesWithoutStopping)
{
    int ends = 0;
    axstudio::ActionObject* move =
        manager()->playActionByName("actions.json", "move", ax::CallFunc::create([&ends] { ++ends; }));
    step(3);
    // pause changes the state of the action object, not the widgets' running actions: they go on
    // to (100, 50), and the end callback still comes, once.
    move->pause();
    EXPECT_TRUE(move->isPaused());
    EXPECT_FALSE(move->isPlaying());
    step(20);
    EXPECT_EQ(a->getPosition(), ax::Vec2(100, 50));
    EXPECT_EQ(ends, 1);

    // Reading the file again replaces its actions; the old ones are released, not stopped.
    manager()->playActionByName("actions.json", "move");
    step(2);
    // Two steps count one eighth of a second, so "a" is near x 12.5 with most of its way ahead and
    // can be seen moving after the second read.
    const float before = a->getPositionX();
    ax::ui::Widget* second = keep(axstudio::GUIReader::getInstance()->widgetFromJsonFile(file));
    ASSERT_NE(second, nullptr);
    axstudio::ActionObject* replaced = manager()->getActionByName("actions.json", "move");
    ASSERT_NE(replaced, nullptr);
    EXPECT_EQ(replaced->getActionNodes().at(0)->getTargetNode(), child(second, "a"));
    step(2);
    EXPECT_GT(a->getPositionX(), before) << "the old root's widgets run on";

    // An end callback that lets the action go finds it still standing.
    manager()->playActionByName("actions.json", "move",
                                ax::CallFunc::create([this] { manager()->releaseActions(); }));
    // The callback runs inside the action's own update and drops the manager's reference, so the
    // action has to stay alive until that update returns.
    step(20);
    EXPECT_EQ(manager()->getActionByName("actions.json", "move"), nullptr);
}

TEST_F(UiActionFileTest, BothFormsReadTheSameActions)
{
    // The twin is read under its own key, "actions.csb", beside the JSON actions loaded in SetUp,
    // so both sets can be fetched and compared.
    ax::ui::Widget* binaryRoot = keep(axstudio::GUIReader::getInstance()->widgetFromBinaryFile(csbOf(file)));
    ASSERT_NE(binaryRoot, nullptr);
    std::string binary;
    for (const char* name : {"move", "loop", "empty"})
        binary += describe(manager()->getActionByName("actions.csb", name));
    ASSERT_NE(manager()->getActionByName("actions.json", "move"), nullptr);
    std::string fromJson;
    for (const char* name : {"move", "loop", "empty"})
        fromJson += describe(manager()->getActionByName("actions.json", name));
    EXPECT_EQ(binary, fromJson);
    // The two texts would also be equal if neither form had bound its targets, so this asks for
    // the node of tag 1 with a target.
    EXPECT_NE(binary.find("tag 1 target 1"), std::string::npos) << binary;
}

TEST_F(UiActionFileTest, TeardownStopsAndReleasesEveryAction)
{
    manager()->playActionByName("actions.json", "loop");
    step(2);
    // Destroying the manager while "loop" is under way must halt the widget as well. The next
    // getInstance call makes a new manager, with no actions and version 0.
    axstudio::ActionManagerEx::destroyInstance();
    const float x = b->getPositionX();
    step(5);
    EXPECT_EQ(b->getPositionX(), x);
    EXPECT_EQ(axstudio::ActionManagerEx::getInstance()->getActionByName("actions.json", "loop"), nullptr);
    EXPECT_EQ(axstudio::ActionManagerEx::getInstance()->getStudioVersionNumber(), 0);
}

} // namespace

namespace
{

TEST_F(UiActionNodeTest, FramesFarApartKeepTheirDistance)
{
    // Both frame numbers fit an int, but their distance of 4,000,000,000 is above its largest
    // value, 2,147,483,647, so a subtraction in int would overflow. At 1 s a frame, the total time
    // and the duration of the built action both have to give that distance.
    const char* json =
        R"({"name": "far", "unittime": 1, "actionnodelist": [{"ActionTag": 7, "actionframelist": [
        {"frameid": -2000000000, "positionx": 0, "positiony": 0},
        {"frameid": 2000000000, "positionx": 10, "positiony": 0}]}]})";
    auto action = ax::RefPtr<axstudio::ActionObject>::adopt(new axstudio::ActionObject());
    action->initFromJson(parse(json), root);
    EXPECT_FLOAT_EQ(action->getTotalTime(), 4e9f);
    ASSERT_EQ(action->getActionNodes().size(), 1u);
    ax::Spawn* spawn = action->getActionNodes().at(0)->buildAction();
    ASSERT_NE(spawn, nullptr);
    EXPECT_FLOAT_EQ(spawn->getDuration(), 4e9f);
}

} // namespace
