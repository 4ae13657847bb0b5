/*
 * Feeds CSLoader JSON layouts as literal text, as files or as parsed options, and reads the built
 * nodes back to pin down which keys apply and which broken input gives null. File-based tests
 * write their documents through the fixture's folder; the others pass text straight to the loader.
 * The loader, the GUI reader, the timeline cache and the object factory are reached as shared
 * objects, so a path, flag or hook set on one stays set for later calls. Order inside a test
 * therefore matters, as does calling SetUp's registration before a tree is built. Expected log
 * lines are checked through a LogCapture that is made before the call it watches.
 */
#include "engine/2d/FastTMXTiledMap.h"
#include "engine/2d/Sprite.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/base/JsonReader.h"
#include "engine/studio/ActionTimelineData.h"
#include "engine/studio/CSLoader.h"
#include "engine/studio/ComAudio.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/StudioRegistrations.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/studio/timeline/ActionTimelineCache.h"
#include "engine/ui/Button.h"
#include "engine/ui/ImageView.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <string>
#include <vector>

namespace
{

using ax::CSLoader;
using vorn::test::runCommand;
using vorn::test::shellQuote;

// A game's own button class; counts how many the factory made.
int gameButtonsMade = 0;
// Adds no behaviour to the button. Its own type is what lets a dynamic_cast tell that the
// factory's creator was used and not the stock button's.
class GameButton : public ax::ui::Button
{
public:
    // Hands back an autoreleased object whose only reference is the pool's, so whoever wants to
    // keep it has to retain it. The count goes up on each call, which also covers an instance that
    // is made and then dropped.
    static ax::Object* createInstance()
    {
        ++gameButtonsMade;
        auto* button = new GameButton();
        button->init();
        button->autorelease();
        return button;
    }
};

// Combines the base fixture's folder `dir` with helpers that write layouts and sprite sheets into
// it, and keeps the loader at hand for the tests.
class CSLoaderJsonTest : public vorn::test::StudioTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base only returns from the base's own function. The macro makes
        // this function return too, so nothing is registered on a half-prepared fixture.
        ASSERT_NO_FATAL_FAILURE(StudioTest::SetUp());
        // What program start registers, for a registry made again after an earlier test.
        axstudio::registerStudioCreators();
        loader = CSLoader::getInstance();
    }

    // A document with the given header members and node tree, saved as `name` in the folder.
    std::string document(const std::string& name, const std::string& tree, const std::string& header = "")
    {
        // The header is pasted in raw ahead of "nodeTree", so one that is not empty must end with
        // a comma: `"engineVersion": "2.0", ` gives `{"engineVersion": "2.0", "nodeTree": ...}`.
        // The tree must be a complete JSON value. The result can be passed on as the file to load.
        return dir.write(name, "{" + header + "\"nodeTree\": " + tree + "}");
    }

    // A sheet of one 16 x 16 frame "trash" over an Adwaita icon, written by plistlib.
    void sheet(const std::string& name)
    {
        // Python runs only if the copy worked. Its argv[1] is the full path of the plist to write,
        // and argv[2] is the bare picture name stored in the sheet, which keeps the sheet free of
        // the folder's path. The redirect belongs to the python command, so a traceback shows up
        // in the failure message.
        const auto made = runCommand(
            "cp /usr/share/icons/Adwaita/16x16/places/user-trash.png " + shellQuote(dir.file(name + ".png")) +
            " && python3 -c " +
            shellQuote("import plistlib, sys\n"
                       "frame = {'frame': '{{0,0},{16,16}}', 'offset': '{0,0}', 'rotated': False,\n"
                       "         'sourceColorRect': '{{0,0},{16,16}}', 'sourceSize': '{16,16}'}\n"
                       "sheet = {'frames': {'trash': frame}, 'metadata': {'format': 2,\n"
                       "         'textureFileName': sys.argv[2], 'size': '{16,16}'}}\n"
                       "plistlib.dump(sheet, open(sys.argv[1], 'wb'))\n") +
            " " + shellQuote(dir.file(name + ".plist")) + " " + shellQuote(name + ".png") + " 2>&1");
        ASSERT_EQ(made.status, 0) << made.output;
    }

    // Gives -1 when the node carries no timeline data, which tells that case from data holding a
    // tag of 0. A null user object is covered too, since dynamic_cast of null is null. The node
    // itself must not be null.
    static int actionTagOf(ax::Node* node)
    {
        auto* data = dynamic_cast<axstudio::timeline::ActionTimelineData*>(node->getUserObject());
        return data != nullptr ? data->getActionTag() : -1;
    }

    // Borrowed from the singleton in SetUp; the fixture never frees it.
    CSLoader* loader = nullptr;
};

// Several pairs mix a default half with one that is not, such as width 0 with height 7 or red 255
// with green 10. The checks read the whole pair, so a half that is skipped must still end up at
// its default. The absent scaleY has to stay 1 while scaleX becomes 2.
TEST_F(CSLoaderJsonTest, NodeKeysApplyOnlyAwayFromTheirDefaultsAndANodeWithoutVisibleIsHidden)
{
    ax::Node* root = loader->loadNodeWithContent(R"({"nodeTree": {"classname": "Node", "options": {
        "x": 3, "y": 0, "scaleX": 2, "rotation": 30, "skewY": 4, "anchorPointX": 0.5, "anchorPointY": 0,
        "width": 0, "height": 7, "ZOrder": 5, "visible": true, "opacity": 128, "colorR": 255, "colorG": 10,
        "colorB": 255, "tag": 9, "actionTag": 11},
      "children": [{"classname": "Node", "options": {}},
                   {"classname": "Unknown", "options": {"visible": true}},
                   {"classname": "Node", "options": {"visible": false, "tag": 2}}]}})");
    // Fatal on purpose: the lines below dereference the root.
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getPosition(), ax::Vec2(3, 0));
    EXPECT_FLOAT_EQ(root->getScaleX(), 2.0f);
    EXPECT_FLOAT_EQ(root->getScaleY(), 1.0f);
    EXPECT_FLOAT_EQ(root->getRotation(), 30.0f);
    EXPECT_FLOAT_EQ(root->getSkewY(), 4.0f);
    EXPECT_EQ(root->getAnchorPoint(), ax::Vec2(0.5f, 0.0f));
    EXPECT_EQ(root->getContentSize(), ax::Size(0, 7));
    EXPECT_EQ(root->getLocalZOrder(), 5);
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(root->getOpacity(), 128);
    EXPECT_EQ(root->getColor(), ax::Color3B(255, 10, 255));
    EXPECT_EQ(root->getTag(), 9);
    EXPECT_EQ(actionTagOf(root), 11);
    // The unknown class gives no node; the others are kept in order.
    ASSERT_EQ(root->getChildrenCount(), 2u);
    // The first child had empty options. It is hidden, its tag is 0 and not the -1 of a fresh
    // node, and it still has timeline data, as actionTagOf gives 0 and not -1.
    EXPECT_FALSE(root->getChildren().at(0)->isVisible());
    EXPECT_EQ(root->getChildren().at(0)->getTag(), 0);
    EXPECT_EQ(actionTagOf(root->getChildren().at(0)), 0);
    // Index 1 is the third entry of the text, because the unknown class before it left no gap.
    EXPECT_EQ(root->getChildren().at(1)->getTag(), 2);

    // The root is the pool's, each child its parent's.
    root->retain();
    // Draining the pool drops the references it holds. The retain just before has to come first,
    // or the root would be destroyed here. With it the root goes from two references to one, and a
    // child keeps just its parent's.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    EXPECT_EQ(root->getReferenceCount(), 1u);
    EXPECT_EQ(root->getChildren().at(0)->getReferenceCount(), 1u);
    // Gives up the test's reference, the last one, which frees the root and with it the children.
    root->release();
}

// The shift is the parent's anchor times its size: 0.2 * 100 = 20 across and 0.4 * 50 = 20 up. A
// widget child at (10, 20) is thus expected at (30, 40), and under version "3.x" at (10, 20).
TEST_F(CSLoaderJsonTest, WidgetChildrenMoveByTheParentsAnchorUnlessTheVersionIsExactly3x)
{
    struct Row
    {
        const char* header;
        bool moved;
    };
    // The second and third rows are near misses of "3.x", a real-looking number and a trailing
    // space, so a prefix or trimmed comparison would fail here. The last row has no version at
    // all.
    const Row rows[] = {{R"("engineVersion": "3.x", )", false},
                        {R"("engineVersion": "3.10", )", true},
                        {R"("engineVersion": "3.x ", )", true},
                        {"", true}};
    for (const Row& row : rows)
    {
        // All rows share the same expectations, so the trace tells which one failed. For the row
        // without a version it is blank.
        SCOPED_TRACE(row.header);
        ax::Node* root = loader->loadNodeWithContent(std::string("{") + row.header + R"("nodeTree":
          {"classname": "ImageView", "options": {"classname": "ImageView", "ignoreSize": false, "width": 100,
              "height": 50, "anchorPointX": 0.2, "anchorPointY": 0.4, "visible": true},
           "children": [
             {"classname": "ImageView", "options": {"classname": "ImageView", "x": 10, "y": 20}},
             {"classname": "ImageView", "options": {"classname": "ImageView", "positionType": 1,
                                                    "positionPercentX": 0.1, "positionPercentY": 0.2}},
             {"classname": "Panel", "options": {"classname": "Panel", "x": 1, "y": 2,
                "rotationSkewX": 15, "actionTag": 4},
              "children": [{"classname": "ImageView", "options": {"classname": "ImageView", "x": 5, "y": 6}}]},
             {"classname": "Node", "options": {"x": 7, "y": 8}}]}})");
        ASSERT_NE(root, nullptr);
        // All four children must be there before they are read by index; their order is that of
        // the text.
        ASSERT_EQ(root->getChildrenCount(), 4u);
        const auto& children = root->getChildren();
        const ax::Vec2 shift = row.moved ? ax::Vec2(20, 20) : ax::Vec2(0, 0);
        EXPECT_EQ(children.at(0)->getPosition(), ax::Vec2(10, 20) + shift);
        auto* percent = dynamic_cast<ax::ui::Widget*>(children.at(1));
        ASSERT_NE(percent, nullptr);
        // A child placed by percent moves by the anchor itself and not by pixels: 0.1 + 0.2 = 0.3
        // and 0.2 + 0.4 = 0.6.
        const ax::Vec2 expected = row.moved ? ax::Vec2(0.3f, 0.6f) : ax::Vec2(0.1f, 0.2f);
        // The sums are made in float, so they are compared with a tolerance and not for equality.
        EXPECT_NEAR(percent->getPositionPercent().x, expected.x, 1e-5);
        EXPECT_NEAR(percent->getPositionPercent().y, expected.y, 1e-5);
        // A layout child moves under the image; a widget under a layout does not; a plain
        // node never does.
        EXPECT_EQ(children.at(2)->getPosition(), ax::Vec2(1, 2) + shift);
        EXPECT_FLOAT_EQ(children.at(2)->getRotationSkewX(), 15.0f);
        EXPECT_EQ(actionTagOf(children.at(2)), 4);
        EXPECT_EQ(children.at(2)->getChildren().at(0)->getPosition(), ax::Vec2(5, 6));
        EXPECT_EQ(children.at(3)->getPosition(), ax::Vec2(7, 8));
    }
}

// The name "trash" exists twice: as a 16 x 16 frame in the sheet and as a file made from the 32 x
// 32 icon. The size of the built sprite therefore tells which one was taken.
TEST_F(CSLoaderJsonTest, SpritesTakeACachedFrameBeforeAFileOfTheSameName)
{
    ASSERT_NO_FATAL_FAILURE(sheet("sheet"));
    // A file named like the frame, and one that only exists as a file.
    ASSERT_EQ(
        runCommand("cp /usr/share/icons/Adwaita/32x32/places/user-trash.png " + shellQuote(dir.file("trash")))
            .status,
        0);
    // The header lists the sheet and its texture in two matching arrays. The first sprite can find
    // the frame only if they are loaded before the tree is built.
    const std::string file = document("sprites.json", R"({"classname": "Node", "options": {"visible": true},
        "children": [
          {"classname": "Sprite", "options": {"fileName": "trash", "flipX": true, "visible": true}},
          {"classname": "Sprite", "options": {"fileName": "sheet.png", "flipY": true}},
          {"classname": "Sprite", "options": {"fileName": "missing.png"}},
          {"classname": "Sprite", "options": {}}]})",
                                      R"("textures": ["sheet.plist"], "texturesPng": ["sheet.png"], )");
    ax::Node* root = loader->createNodeFromJson(file);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getChildrenCount(), 4u);
    ax::SpriteFrame* frame = ax::SpriteFrameCache::getInstance()->findFrame("trash");
    ASSERT_NE(frame, nullptr);
    auto* framed = dynamic_cast<ax::Sprite*>(root->getChildren().at(0));
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(framed->getContentSize(), ax::Size(16, 16));
    // Sharing the frame's texture object is a second proof, independent of size, that the sprite
    // came from the sheet.
    EXPECT_EQ(framed->getTexture(), frame->getTexture());
    EXPECT_TRUE(framed->isFlippedX());
    auto* filed = dynamic_cast<ax::Sprite*>(root->getChildren().at(1));
    ASSERT_NE(filed, nullptr);
    // "sheet.png" is the name of a texture file and not of a frame, so the whole picture is used.
    // It is 16 x 16 as well, being a copy of the small icon.
    EXPECT_EQ(filed->getContentSize(), ax::Size(16, 16));
    EXPECT_TRUE(filed->isFlippedY());
    // Its options have no "visible" key, which hides a sprite just as it hides a plain node.
    EXPECT_FALSE(filed->isVisible());
    // Neither a file that does not exist nor a missing "fileName" drops the entry: both leave an
    // empty sprite in its place, so the indexes of siblings hold.
    for (int i : {2, 3})
    {
        auto* empty = dynamic_cast<ax::Sprite*>(root->getChildren().at(i));
        ASSERT_NE(empty, nullptr);
        EXPECT_EQ(empty->getContentSize(), ax::Size(0, 0));
    }
}

// Position, scale and visibility keys have no effect on a tile map: x 50, y 9 and scaleX 3 are
// given and the checks expect (0, 0) and 1.
TEST_F(CSLoaderJsonTest, ATileMapKeepsItsOwnPositionAndScale)
{
    // The map, its tileset and the tileset's picture are copied side by side so that references
    // between them can be followed inside the folder.
    for (const char* name : {"desert.tmx", "desert.tsx", "tmw_desert_spacing.png"})
        ASSERT_EQ(runCommand(std::string("cp /usr/share/doc/tiled/examples/") + name + " " +
                             shellQuote(dir.file(name)))
                      .status,
                  0)
            << name;
    const std::string tmx = vorn::test::TempDir::read(dir.file("desert.tmx"));
    rapidjson::StringBuffer text;
    {
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        // Writes the map as a JSON string with its quotes and escapes. That is why the "tmxString"
        // slots in the format below have no quotes of their own, while the path slots do.
        writer.String(tmx.c_str());
    }
    // Doubled braces are fmt's escape for a literal brace. The four single slots are filled in
    // order: the map's path, the map's text, the resource folder, and the text again.
    ax::Node* root = loader->loadNodeWithContent(fmt::format(R"({{"nodeTree": {{"classname": "Node",
        "options": {{"visible": true}}, "children": [
          {{"classname": "TMXTiledMap", "options": {{"tmxFile": "{}", "x": 50, "scaleX": 3, "tag": 4}}}},
          {{"classname": "TMXTiledMap", "options": {{"tmxString": {}, "resourcePath": "{}", "y": 9}}}},
          {{"classname": "TMXTiledMap", "options": {{"tmxString": {}}}}},
          {{"classname": "TMXTiledMap", "options": {{"tmxFile": "missing.tmx"}}}}]}}}})",
                                                             dir.file("desert.tmx"), text.GetString(),
                                                             dir.path(), text.GetString()));
    ASSERT_NE(root, nullptr);
    // Two of the four entries are expected to give a node. The third has map text but no
    // "resourcePath", and the fourth names a file that does not exist.
    ASSERT_EQ(root->getChildrenCount(), 2u);
    for (ax::Node* map : root->getChildren())
    {
        ASSERT_NE(dynamic_cast<ax::FastTMXTiledMap*>(map), nullptr);
        EXPECT_EQ(map->getPosition(), ax::Vec2(0, 0));
        EXPECT_FLOAT_EQ(map->getScaleX(), 1.0f);
        // None of the map entries has a "visible" key, yet the map shows, unlike the other node
        // kinds tested here.
        EXPECT_TRUE(map->isVisible());
        // 40 tiles of 32 pixels make 1280 a side, which also shows that the map's content was
        // really loaded.
        EXPECT_EQ(map->getContentSize(), ax::Size(40 * 32, 40 * 32));
    }
}

// Covers a binary file inside a JSON one, a file that nests itself, two files that nest each
// other, a missing file and an entry without a file name.
TEST_F(CSLoaderJsonTest, SubGraphsNestLayoutFilesAndAFileAlreadyBeingBuiltStaysPlain)
{
    const std::string inner = layout("inner.csb", R"({"nodeTree": {"classname": "Node",
        "options": {"data": {"name": "inner", "tag": 42}}}})",
                                     vorn::test::layoutTreeSchema({"axstudio.fbs.NodeOptions"}));
    document("outer.json", R"({"classname": "Node", "options": {"visible": true}, "children": [
        {"classname": "SubGraph", "options": {"fileName": "inner.csb", "x": 5, "visible": true}},
        {"classname": "SubGraph", "options": {"fileName": "outer.json", "y": 6, "visible": true}},
        {"classname": "SubGraph", "options": {"fileName": "a.json"}},
        {"classname": "SubGraph", "options": {"fileName": "missing.csb"}},
        {"classname": "SubGraph", "options": {"x": 1}}]})");
    // The two files form a loop of length two: neither names itself, so checking just the direct
    // parent would not end it.
    document("a.json", R"({"classname": "SubGraph", "options": {"fileName": "b.json", "tag": 1}})");
    document("b.json", R"({"classname": "SubGraph", "options": {"fileName": "a.json", "tag": 2}})");

    vorn::test::LogCapture log;
    ax::Node* root = CSLoader::createNode("outer.json");
    ASSERT_NE(root, nullptr) << log.text();
    // The missing file gives no node; a sub-graph without a file is a plain node.
    ASSERT_EQ(root->getChildrenCount(), 4u);
    const auto& children = root->getChildren();
    EXPECT_EQ(children.at(0)->getName(), "inner");
    EXPECT_EQ(children.at(0)->getPosition(), ax::Vec2(5, 0));
    // The entry's keys are applied on top of the nested root. Its name comes from the inner file
    // and x from the entry, while the inner tag 42 gives way to 0 because the entry has no "tag".
    EXPECT_EQ(children.at(0)->getTag(), 0);
    // The file is still being built when it is met again, so the entry gets an empty node; its y
    // is applied all the same.
    EXPECT_EQ(children.at(1)->getChildrenCount(), 0u);
    EXPECT_EQ(children.at(1)->getPosition(), ax::Vec2(0, 6));
    // a.json nests b.json, whose a.json stands plain; each level's keys apply on the way up.
    EXPECT_EQ(children.at(2)->getTag(), 0);
    // One node passes through all the levels: b.json's options set its tag to 2, a.json's set it
    // to 1, and the entry without a tag sets it to 0. Since no level wraps another, it has no
    // children.
    EXPECT_EQ(children.at(2)->getChildrenCount(), 0u);
    // This is the fifth entry, moved up by one because the missing file gave no node.
    EXPECT_EQ(children.at(3)->getPosition(), ax::Vec2(1, 0));
    // One line is for outer.json inside itself and one for a.json inside b.json.
    EXPECT_EQ(log.count("which is already being built: a plain node stands there"), 2u) << log.text();
    EXPECT_TRUE(log.contains(dir.file("outer.json") + "\" nests \"" + dir.file("outer.json"))) << log.text();
    EXPECT_TRUE(log.contains("can't read the layout file \"missing.csb\"")) << log.text();
}

// Each step changes the loader's path or the reader's path on purpose before the next load, so an
// unchanged value afterwards proves that the load left it alone.
TEST_F(CSLoaderJsonTest, TheJsonPathFollowsTheFileOnlyWhileRecorded)
{
    runCommand("mkdir -p " + shellQuote(dir.file("sub")));
    document("sub/ui.json", R"({"classname": "Node", "options": {}})",
             R"("engineVersion": "2.0", "action": {"duration": 12, "speed": 0.5}, )");
    axstudio::GUIReader* guiReader = axstudio::GUIReader::getInstance();

    ASSERT_TRUE(loader->isRecordJsonPath());
    ASSERT_NE(loader->createNodeFromJson("sub/ui.json"), nullptr);
    EXPECT_EQ(loader->getJsonPath(), "sub/");
    EXPECT_EQ(guiReader->getFilePath(), "sub/");
    EXPECT_EQ(loader->getJsonVersion(), "2.0");
    auto* cache = axstudio::timeline::ActionTimelineCache::getInstance();
    // The content argument is empty, so the duration of 12 checked below can only be that of the
    // file's "action" block.
    ASSERT_NE(cache->loadAnimationActionWithContent("sub/ui.json", ""), nullptr);
    EXPECT_EQ(cache->loadAnimationActionWithContent("sub/ui.json", "")->getDuration(), 12);

    // With recording off the loader keeps the path it was given, "keep/". The reader's path is
    // neither kept nor set to the file's folder but ends up empty.
    loader->setRecordJsonPath(false);
    loader->setJsonPath("keep/");
    guiReader->setFilePath("before/");
    ASSERT_NE(loader->createNodeFromJson("sub/ui.json"), nullptr);
    EXPECT_EQ(loader->getJsonPath(), "keep/");
    EXPECT_EQ(guiReader->getFilePath(), "");

    // Recording is on again, yet loadNodeWithFile is expected to touch neither path: "keep/" is
    // left over from the step above, and "before/" was set just now.
    loader->setRecordJsonPath(true);
    guiReader->setFilePath("before/");
    ASSERT_NE(loader->loadNodeWithFile("sub/ui.json"), nullptr);
    EXPECT_EQ(loader->getJsonPath(), "keep/");
    EXPECT_EQ(guiReader->getFilePath(), "before/");
}

TEST_F(CSLoaderJsonTest, AGameWidgetClassIsProbedThenMadeAgainAndGetsItsCustomProperty)
{
    // Constructing these temporaries is what registers the creators, so no variable is needed.
    ax::ObjectFactory::CreatorInfo("GameButton", &GameButton::createInstance);
    ax::ObjectFactory::CreatorInfo("GameNode", []() -> ax::Object* { return ax::Node::create(); });
    std::vector<std::string> seen;
    axstudio::GUIReader* guiReader = axstudio::GUIReader::getInstance();
    guiReader->setCustomReader("GameButton", ax::Node::create());
    guiReader->setCustomOptionParser(
        "GameButton",
        [&seen](ax::Object*, std::string_view className, ax::Object* widget, const ax::JsonValue& options)
        {
            // Notes the class, the tag at the moment of the call and "hp", or -1 if there is none.
            // IsObject has to be asked first, as HasMember is valid only on an object.
            seen.push_back(
                fmt::format("{} {} hp={}", className, static_cast<ax::Node*>(widget)->getTag(),
                            options.IsObject() && options.HasMember("hp") ? options["hp"].GetInt() : -1));
        });
    // Returns the document so that a call can parse and pass it in one expression. The same
    // document serves again and again, and each Parse replaces the content before it.
    auto parse = [](ax::JsonDocument& document, const char* text)
    {
        document.Parse(text);
        return &document;
    };

    gameButtonsMade = 0;
    ax::JsonDocument options;
    // "customProperty" is a string that holds JSON, so it is parsed a second time before the hook
    // sees it as an object.
    ax::Node* widget = loader->loadJsonWidget(*parse(options, R"({"classname": "GameButton", "tag": 8,
        "skewX": 3, "actionTag": 6, "customProperty": "{\"hp\": 7}"})"));
    ASSERT_NE(widget, nullptr);
    EXPECT_NE(dynamic_cast<GameButton*>(widget), nullptr);
    // The first instance serves to find out whether the class is a widget, and the second is the
    // one that is returned.
    EXPECT_EQ(gameButtonsMade, 2);
    // The button reader ran before the hook.
    EXPECT_EQ(seen, std::vector<std::string>({"GameButton 8 hp=7"}));
    EXPECT_FLOAT_EQ(widget->getSkewX(), 3.0f);
    EXPECT_EQ(actionTagOf(widget), 6);
    // One reference is the caller's.
    EXPECT_EQ(widget->getReferenceCount(), 2u);
    // Drops the caller's reference; the pool still holds the other one.
    widget->release();

    // A custom property that does not parse reaches the hook as null.
    seen.clear();
    // The inner text is a lone brace, so the hook gets a value that is no object and notes hp=-1.
    // The tag is absent and reads 0.
    widget = loader->loadJsonWidget(*parse(options, R"({"classname": "GameButton", "customProperty": "{"})"));
    ASSERT_NE(widget, nullptr);
    widget->release();
    EXPECT_EQ(seen, std::vector<std::string>({"GameButton 0 hp=-1"}));

    // Not a widget, or no class: null.
    EXPECT_EQ(loader->loadJsonWidget(*parse(options, R"({"classname": "GameNode"})")), nullptr);
    EXPECT_EQ(loader->loadJsonWidget(*parse(options, R"({"tag": 1})")), nullptr);
    EXPECT_EQ(loader->loadJsonWidget(*parse(options, R"({"classname": "Unregistered"})")), nullptr);
    // A game class in a tree has no creator of its own.
    EXPECT_EQ(loader->loadNodeWithContent(R"({"nodeTree": {"classname": "GameButton", "options": {}}})"),
              nullptr);
}

// One component has a known type, one an unknown type and one no type. The last two are skipped
// without costing the node.
TEST_F(CSLoaderJsonTest, ComponentsByTypeAndBadDocuments)
{
    ax::Node* root =
        loader->loadNodeWithContent(R"({"nodeTree": {"classname": "Node", "options": {"components": [
        {"componentType": "ComAudio", "componentName": "music", "componentEnabled": true,
         "comAudioFilePath": "a.ogg", "comAudioloop": true},
        {"componentType": "ComUnknown", "componentName": "other"}, {"componentName": "none"}]}}})");
    ASSERT_NE(root, nullptr);
    auto* audio = dynamic_cast<axstudio::ComAudio*>(root->getComponent("music"));
    ASSERT_NE(audio, nullptr);
    EXPECT_TRUE(audio->isEnabled());
    EXPECT_EQ(audio->getFile(), "a.ogg");
    EXPECT_TRUE(audio->isLoop());
    EXPECT_EQ(root->getComponent("other"), nullptr);
    EXPECT_EQ(root->getComponent("none"), nullptr);

    // The texts fail at different depths: nothing to parse, cut off, not an object at the top, no
    // tree, a tree of the wrong type, and a class name that is no string.
    const char* bad[] = {"",
                         "{",
                         "[1, 2]",
                         R"({"engineVersion": "3.x"})",
                         R"({"nodeTree": []})",
                         R"({"nodeTree": {"classname": 5}})"};
    for (const char* text : bad)
    {
        SCOPED_TRACE(text);
        // A new capture per text keeps the count of one from being mixed with lines of the text
        // before.
        vorn::test::LogCapture log;
        EXPECT_EQ(loader->loadNodeWithContent(text), nullptr);
        EXPECT_EQ(log.count("CSLoader::loadNodeWithContent: JSON content"), 1u) << log.text();
    }
    // The fourth text names version "3.x", and none of it may be left after the loop.
    EXPECT_EQ(loader->getJsonVersion(), "");
    EXPECT_EQ(CSLoader::createNode("missing.json"), nullptr);
}

TEST_F(CSLoaderJsonTest, ChildrenNestedPastTheBoundAreLeftOutWithALineNamingTheFile)
{
    // The tree grows from the inside out: each pass wraps the last result, so the innermost node
    // has tag 0 and the root tag 200. The childless second child gives each level a sibling beside
    // the long chain.
    std::string tree = R"({"classname": "Node", "options": {"tag": 0}})";
    for (int i = 1; i <= 200; ++i)
        tree = fmt::format(R"({{"classname": "Node", "options": {{"tag": {}}}, "children": [{}, {}]}})", i,
                           tree, R"({"classname": "Node", "options": {}})");
    document("deep.json", tree);
    vorn::test::LogCapture log;
    ax::Node* root = loader->createNodeFromJson("deep.json");
    ASSERT_NE(root, nullptr);
    int depth = 0;
    // Follows the first child down and counts the steps. With a bound of 128 the walk ends at the
    // node with tag 200 - 128 = 72, which has lost its children.
    for (ax::Node* node = root; node->getChildrenCount() > 0; node = node->getChildren().at(0))
        ++depth;
    EXPECT_EQ(depth, CSLoader::kMaxJsonDepth);
    EXPECT_EQ(log.count("the children in \"deep.json\" nested deeper than 128 levels are left out"), 1u)
        << log.text();

    // Nesting of the text alone costs the parser no stack.
    const std::string brackets = std::string(1000000, '[') + std::string(1000000, ']');
    // The brackets balance, so the text is well formed, and still the result is null: the tree is
    // an array and not an object.
    EXPECT_EQ(loader->loadNodeWithContent(R"({"nodeTree": )" + brackets + "}"), nullptr);
}

} // namespace
