/*
 * Reads the entries of studio components through serialize and checks the values, files and nodes
 * that they yield. An entry comes as parsed JSON from jsonEntry or, where a test covers both
 * forms, also as the binary file converted from the same text, since the two do not agree on each
 * input. A component source only points at its data, so the fixture keeps the JSON documents for
 * the whole test. The last two tests put components on nodes of a scene and look at how they
 * follow their owner.
 */
#include "engine/2d/FastTMXTiledMap.h"
#include "engine/2d/ParticleSystemQuad.h"
#include "engine/2d/Scene.h"
#include "engine/2d/Sprite.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/FileUtils.h"
#include "engine/base/JsonReader.h"
#include "engine/studio/Armature.h"
#include "engine/studio/ArmatureAnimation.h"
#include "engine/studio/ComAttribute.h"
#include "engine/studio/ComAudio.h"
#include "engine/studio/ComController.h"
#include "engine/studio/ComRender.h"
#include "engine/studio/ComponentSource.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/SceneReader.h"
#include "engine/ui/Layout.h"
#include "tests/engine/studio/SceneTestSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <string>

namespace
{

using axstudio::ComAttribute;
using axstudio::ComAudio;
using axstudio::ComController;
using axstudio::ComponentSource;
using axstudio::ComRender;
using vorn::test::runCommand;
using vorn::test::shellQuote;

// An armature configuration of one bone and one movement, its members where the binary form
// reads them by position.
const char* const kComponentsKnight = R"({
  "armature_data": [{"strVersion": "1.6", "version": 1.6, "name": "knight", "bone_data": [
    {"name": "body", "x": 4, "color": {"a": 200, "r": 10, "g": 20, "b": 30}, "display_data": []}]}],
  "animation_data": [{"name": "knight", "mov_data": [
    {"name": "run", "dr": 20, "lp": true, "twE": 0, "mov_bone_data": [
      {"name": "body", "frame_data": [{"fi": 0, "x": 1}, {"fi": 12, "x": 5}]}]}]}],
  "texture_data": []
})";

// Adds shortcuts for JSON entries to the scene file fixture. Components and nodes from create()
// are left to the current pool, so a pointer a test gets this way is borrowed and ends when the
// pool is cleared.
class StudioComponentsTest : public vorn::test::SceneFileTest
{
protected:
    void TearDown() override
    {
        // Ends the test's pooled objects while what the base fixture set up is still there for
        // them.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        SceneFileTest::TearDown();
    }

    // A JSON entry parsed for the lifetime of the test.
    ComponentSource jsonEntry(const std::string& text)
    {
        // Each document has an allocation of its own, so its address stays the same when the
        // vector grows. That matters because the source returned here keeps the bare pointer.
        auto& doc = _docs.emplace_back(std::make_unique<ax::JsonDocument>());
        doc->Parse(text.c_str());
        EXPECT_FALSE(doc->HasParseError()) << text;
        ComponentSource source;
        source.jsonValue = doc.get();
        return source;
    }

    // The render node that an entry of this class and file data makes, in the JSON form.
    ax::Node* renderOf(const std::string& className, const std::string& fileData,
                       const std::string& more = "")
    {
        // The class name is put in quotes here, while the file data goes in as it is and must be a
        // JSON object. Further members have to start with their own comma, as in the armature call
        // that adds "selectedactionname".
        ComponentSource source = jsonEntry(R"({"classname": ")" + className +
                                           R"(", "name": "r", "fileData": )" + fileData + more + "}");
        ComRender* render = ComRender::create();
        // Null stands for an entry that was refused as well as for a component that ended without
        // a node, so a test that expects null does not tell the two apart.
        if (!render->serialize(&source))
            return nullptr;
        return render->getNode();
    }

    // Holds the documents behind the sources from jsonEntry; removing one during a test would
    // leave its source dangling.
    std::vector<std::unique_ptr<ax::JsonDocument>> _docs;
};

TEST_F(StudioComponentsTest, AttributeValuesWinOverTheFileAndDefaults)
{
    dir.write("attr.json", R"({"speed": 2.5, "hp": 40, "title": "boss", "alive": true, "one": 1})");
    ComAttribute* attribute = ComAttribute::create();
    ASSERT_NE(attribute, nullptr);
    EXPECT_EQ(attribute->getName(), "AXComAttribute");
    // Nothing has been set or parsed yet, so the caller's default comes back.
    EXPECT_EQ(attribute->getInt("hp", 5), 5);
    attribute->setInt("hp", 7);
    EXPECT_EQ(attribute->getInt("hp", 5), 7);
    // The value was set as an integer and is handed out as text.
    EXPECT_EQ(attribute->getString("hp"), "7");

    // The file also has an "hp", 40, but the 7 set before it was parsed must still win below.
    // "speed" has no run-time value yet and comes from the file.
    ASSERT_TRUE(attribute->parse(dir.file("attr.json")));
    EXPECT_FLOAT_EQ(attribute->getFloat("speed"), 2.5f);
    EXPECT_EQ(attribute->getInt("hp", 5), 7) << "the run-time value wins";
    EXPECT_EQ(attribute->getString("title", "x"), "boss");
    EXPECT_TRUE(attribute->getBool("alive"));
    // The default given is true, so the false shows that a member which is present but no JSON
    // true counts as false and does not fall back to the default.
    EXPECT_FALSE(attribute->getBool("one", true)) << "only a JSON true is true";
    EXPECT_EQ(attribute->getString("missing", "dflt"), "dflt");
    // Set after the parse this time: 9 now hides the 2.5 of the file, so the order of setting and
    // parsing does not matter.
    attribute->setFloat("speed", 9.0f);
    EXPECT_FLOAT_EQ(attribute->getFloat("speed"), 9.0f);
    attribute->setBool("alive", false);
    EXPECT_FALSE(attribute->getBool("alive", true));
    attribute->setString("title", "minion");
    EXPECT_EQ(attribute->getString("title"), "minion");

    // A file that does not parse leaves only the run-time values.
    vorn::test::LogCapture capture;
    dir.write("broken.json", R"({"speed": )");
    // A failed parse does not keep the earlier file: "one" was 1 there and now gives the default
    // 3, while "speed" keeps its run-time 9.
    EXPECT_FALSE(attribute->parse(dir.file("broken.json")));
    EXPECT_EQ(attribute->getInt("one", 3), 3);
    EXPECT_FLOAT_EQ(attribute->getFloat("speed"), 9.0f);
    EXPECT_TRUE(
        capture.contains("ComAttribute::parse: \"" + dir.file("broken.json") + "\" is no JSON document"))
        << capture.text();
}

TEST_F(StudioComponentsTest, AttributeReadsItsEntryInBothForms)
{
    dir.write("attr.json", R"({"speed": 2.5})");
    // The name column shows how far a failed read gets. With resource type 1 the entry is refused
    // before its name is taken, so the component keeps its default name. With a file that does not
    // exist the name "n" is already set when the read fails.
    struct Row
    {
        const char* entry;
        bool result;
        const char* name;
    };
    const Row rows[] = {
        {R"({"__type": "s", "classname": "AXComAttribute", "name": "stats", "fileData": {"path": "attr.json", "plistFile": "", "resourceType": 0}})",
         true, "stats"},
        {R"({"__type": "s", "classname": "AXComAttribute", "fileData": {"path": "attr.json", "plistFile": "", "resourceType": 0}})",
         true, "AXComAttribute"},
        {R"({"__type": "s", "classname": "AXComAttribute", "name": "n", "fileData": {"path": "attr.json", "plistFile": "", "resourceType": 1}})",
         false, "AXComAttribute"},
        {R"({"__type": "s", "classname": "AXComAttribute", "name": "n", "fileData": {"path": "nowhere.json", "plistFile": "", "resourceType": 0}})",
         false, "n"},
    };
    int n = 0;
    for (const Row& row : rows)
    {
        ComponentSource source = jsonEntry(row.entry);
        ComAttribute* json = ComAttribute::create();
        EXPECT_EQ(json->serialize(&source), row.result) << row.entry;
        EXPECT_EQ(json->getName(), row.name) << row.entry;
        // A failed read leaves no values, so the getter gives its own default of 0.
        EXPECT_FLOAT_EQ(json->getFloat("speed"), row.result ? 2.5f : 0.0f);
        // The binary form lacks "name" where the JSON has none: its position holds the file data.
        if (std::string(row.entry).find("\"name\"") == std::string::npos)
            continue;
        const std::string path = writeSceneFile("attr" + std::to_string(n++), row.entry);
        // Kept in a variable because the source handed to serialize is a member of it.
        auto entry = binaryEntry(csbOf(path));
        ComAttribute* binary = ComAttribute::create();
        EXPECT_EQ(binary->serialize(&entry.source), row.result) << row.entry;
        EXPECT_EQ(binary->getName(), row.name) << row.entry;
        EXPECT_FLOAT_EQ(binary->getFloat("speed"), row.result ? 2.5f : 0.0f);
    }
    EXPECT_FALSE(ComAttribute::create()->serialize(nullptr));
    // An entry with a class but no file data is refused, just as a missing source is.
    ComponentSource noFileData = jsonEntry(R"({"classname": "AXComAttribute"})");
    EXPECT_FALSE(ComAttribute::create()->serialize(&noFileData));
}

TEST_F(StudioComponentsTest, AudioEntriesInBothForms)
{
    // One byte is enough for a music file here, as the rows check the stored path and flag and
    // play nothing.
    dir.write("music.ogg", "x");
    const std::string full = dir.file("music.ogg");
    // Two result columns, since the forms differ: for a class that is neither audio kind, or for
    // an empty path, the JSON form fails while the binary form succeeds, though it takes no file
    // either. Each row's text has "loop": 1, but just the background class with a usable file ends
    // up looping; "AXComAudio" takes its file and stays at false.
    struct Row
    {
        const char* className;
        const char* path;
        int resourceType;
        bool jsonResult;
        bool binaryResult;
        std::string file;
        bool loop;
    };
    const Row rows[] = {
        {"AXBackgroundAudio", "music.ogg", 0, true, true, full, true},
        {"AXComAudio", "music.ogg", 0, true, true, full, false},
        {"AXOtherAudio", "music.ogg", 0, false, true, "", false},
        {"AXBackgroundAudio", "", 0, false, true, "", false},
        {"AXBackgroundAudio", "music.ogg", 1, false, false, "", false},
    };
    int n = 0;
    for (const Row& row : rows)
    {
        const std::string text = std::string(R"({"__type": "s", "classname": ")") + row.className +
                                 R"(", "name": "sound", "enabled": true, "fileData": {"path": ")" + row.path +
                                 R"(", "plistFile": "", "resourceType": )" +
                                 std::to_string(row.resourceType) + R"(}, "loop": 1})";
        ComponentSource source = jsonEntry(text);
        ComAudio* json = ComAudio::create();
        EXPECT_EQ(json->serialize(&source), row.jsonResult) << text;
        EXPECT_EQ(json->getFile(), row.file) << text;
        EXPECT_EQ(json->isLoop(), row.loop) << text;
        // Reading a background entry must not start the music.
        EXPECT_FALSE(json->isBackgroundMusicPlaying());

        // The counter gives each row's file its own name, so no binary is converted from the text
        // of another row.
        const std::string path = writeSceneFile("audio" + std::to_string(n++), text);
        auto entry = binaryEntry(csbOf(path));
        ComAudio* binary = ComAudio::create();
        EXPECT_EQ(binary->serialize(&entry.source), row.binaryResult) << text;
        EXPECT_EQ(binary->getFile(), row.file) << text;
        EXPECT_EQ(binary->isLoop(), row.loop) << text;
    }
}

TEST_F(StudioComponentsTest, RenderNodesByClassAndFile)
{
    // The pictures and the map come from the icon theme and the Tiled examples installed on the
    // machine; without these packages the test has nothing to load.
    copyIn("/usr/share/icons/Adwaita/16x16/places/user-trash.png", "icon.png");
    copyIn("/usr/share/icons/Adwaita/16x16/places/user-trash.png", "sheet.png");
    for (const char* name : {"desert.tmx", "desert.tsx", "tmw_desert_spacing.png"})
        copyIn(std::string("/usr/share/doc/tiled/examples/") + name, name);
    // Python's plistlib writes both property lists: a sheet with one 8 by 8 frame cut from the 16
    // by 16 icon, and a particle file with a limit of 12 and a source position of 40, 50.
    dir.write("write_sheet.py", R"(import plistlib, sys
frames = {'part.png': {'frame': '{{0,0},{8,8}}', 'offset': '{0,0}', 'rotated': False,
                       'sourceColorRect': '{{0,0},{8,8}}', 'sourceSize': '{8,8}'}}
meta = {'format': 2, 'textureFileName': 'sheet.png', 'size': '{16,16}'}
plistlib.dump({'frames': frames, 'metadata': meta}, open(sys.argv[1], 'wb'))
plistlib.dump({'maxParticles': 12, 'configName': '', 'angle': 45.0, 'duration': -1.0, 'emitterType': 0,
               'speed': 30.0, 'particleLifespan': 3.0, 'sourcePositionx': 40.0, 'sourcePositiony': 50.0},
              open(sys.argv[2], 'wb'))
)");
    // The order of the two paths matters, as the script takes the sheet from its first argument
    // and the particles from its second. Error output is joined to the rest so that the assertion
    // can show why Python failed.
    const auto sheets =
        runCommand("python3 " + shellQuote(dir.file("write_sheet.py")) + " " +
                   shellQuote(dir.file("sheet.plist")) + " " + shellQuote(dir.file("smoke.plist")) + " 2>&1");
    ASSERT_EQ(sheets.status, 0) << sheets.output;
    const std::string knight = writeSceneFile("knight", kComponentsKnight);
    // Gives the JSON an extension with capitals for the check on lower-casing below. The binary
    // knight.csb keeps its name and is read later on.
    std::filesystem::rename(knight, dir.file("knight.ExportJson"));
    writeSceneFile("ui", R"({"version": "1.6.0.0", "designWidth": 960, "designHeight": 640,
        "widgetTree": {"classname": "Panel", "options": {"name": "root", "width": 300, "height": 200}, "children": []}})");

    // Builds the file data object of an entry. With the defaults it names a plain file, and type 1
    // with a plist names a frame within that sheet.
    auto file = [](const char* path, int type = 0, const char* plist = "")
    {
        return std::string(R"({"path": ")") + path + R"(", "plistFile": ")" + plist +
               R"(", "resourceType": )" + std::to_string(type) + "}";
    };

    ax::Node* sprite = renderOf("AXSprite", file("icon.png"));
    ASSERT_NE(dynamic_cast<ax::Sprite*>(sprite), nullptr);
    EXPECT_FLOAT_EQ(sprite->getContentSize().width, 16.0f);

    ax::Node* frame = renderOf("AXSprite", file("part.png", 1, "sheet.plist"));
    ASSERT_NE(dynamic_cast<ax::Sprite*>(frame), nullptr);
    // The width is 8, that of the frame, and not the 16 of the whole sheet picture.
    EXPECT_FLOAT_EQ(frame->getContentSize().width, 8.0f);

    ax::Node* map = renderOf("AXTMXTiledMap", file("desert.tmx"));
    ASSERT_NE(dynamic_cast<ax::FastTMXTiledMap*>(map), nullptr);
    EXPECT_EQ(static_cast<ax::FastTMXTiledMap*>(map)->getMapSize(), ax::Vec2(40, 40));

    ax::Node* particles = renderOf("AXParticleSystemQuad", file("smoke.plist"));
    ASSERT_NE(dynamic_cast<ax::ParticleSystemQuad*>(particles), nullptr);
    // The system has to sit at the origin although its file gives a source position of 40, 50.
    EXPECT_EQ(particles->getPosition(), ax::Vec2(0, 0));
    EXPECT_EQ(static_cast<ax::ParticleSystemQuad*>(particles)->getTotalParticles(), 12);

    // The extension is compared lower-cased; the JSON form plays its selected action.
    ax::Node* armature =
        renderOf("AXArmature", file("knight.ExportJson"), R"(, "selectedactionname": "run")");
    auto* asArmature = dynamic_cast<axstudio::Armature*>(armature);
    ASSERT_NE(asArmature, nullptr);
    // The name comes from the armature file; the "r" in the entry names the component.
    EXPECT_EQ(asArmature->getName(), "knight");
    EXPECT_EQ(asArmature->getAnimation()->getCurrentMovementID(), "run");

    ax::Node* fromBinary = renderOf("AXArmature", file("knight.csb"));
    auto* binaryArmature = dynamic_cast<axstudio::Armature*>(fromBinary);
    ASSERT_NE(binaryArmature, nullptr);
    EXPECT_EQ(binaryArmature->getName(), "knight");

    ax::Node* widget = renderOf("GUIComponent", file("ui.json"));
    ASSERT_NE(dynamic_cast<ax::ui::Layout*>(widget), nullptr);
    // As with the armature, the node is named by its own file, here by the root widget of the
    // tree.
    EXPECT_EQ(widget->getName(), "root");
    ax::Node* binaryWidget = renderOf("GUIComponent", file("ui.csb"));
    ASSERT_NE(dynamic_cast<ax::ui::Layout*>(binaryWidget), nullptr);

    // No node: an image that is neither ".png" nor ".pvr.ccz", files of other kinds, a sheet
    // path without ".plist", an unknown class, an unknown resource type.
    copyIn("/usr/share/icons/Adwaita/16x16/places/user-trash.png", "photo.jpg");
    // The bytes are those of the icon that loaded above, so it is the ".jpg" ending alone that
    // makes this fail.
    EXPECT_EQ(renderOf("AXSprite", file("photo.jpg")), nullptr);
    EXPECT_EQ(renderOf("AXTMXTiledMap", file("icon.png")), nullptr);
    EXPECT_EQ(renderOf("AXArmature", file("icon.png")), nullptr);
    EXPECT_EQ(renderOf("GUIComponent", file("desert.tmx")), nullptr);
    EXPECT_EQ(renderOf("AXSprite", file("part.png", 1, "sheet.png")), nullptr);
    // The same frame of the same sheet made a sprite above, so here it is the class that type 1
    // does not serve.
    EXPECT_EQ(renderOf("AXTMXTiledMap", file("part.png", 1, "sheet.plist")), nullptr);
    EXPECT_EQ(renderOf("AXLabel", file("icon.png")), nullptr);
    EXPECT_EQ(renderOf("AXSprite", file("icon.png", 2)), nullptr);
    // The file data is there but has no path, so serialize itself must report the failure.
    ComponentSource noFile = jsonEntry(R"({"classname": "AXSprite", "fileData": {"resourceType": 0}})");
    EXPECT_FALSE(ComRender::create()->serialize(&noFile));

    vorn::test::LogCapture capture;
    // The ending is an accepted one and the text breaks off early, so the failure comes from
    // reading the file and not from the choice by extension.
    dir.write("broken.json", R"({"armature_data": [)");
    EXPECT_EQ(renderOf("AXArmature", file("broken.json")), nullptr);
    EXPECT_TRUE(capture.contains("read json file[" + dir.file("broken.json") + "] error!\n\n",
                                 static_cast<int>(ax::LogLevel::Warn)))
        << capture.text();
}

TEST_F(StudioComponentsTest, RenderAttachesItsNodeOnceOnEnterAndAdd)
{
    ax::Scene* scene = ax::Scene::create();
    director->runWithScene(scene);
    ax::Node* owner = ax::Node::create();
    ax::Node* picture = ax::Node::create();
    ComRender* render = ComRender::create(picture, "pic");
    EXPECT_EQ(render->getName(), "pic");
    // The picture becomes a child of the owner right here, while the owner is not yet in a scene.
    owner->addComponent(render);
    EXPECT_EQ(picture->getParent(), owner);
    scene->addChild(owner);
    // Joining the scene must not attach the picture a second time, so the owner still has one
    // child.
    EXPECT_EQ(owner->getChildrenCount(), 1u);

    // A node that has a parent elsewhere stays there.
    ax::Node* elsewhere = ax::Node::create();
    ax::Node* other = ax::Node::create();
    // This parent comes first; the component added below must neither move the node nor add it to
    // its own owner.
    elsewhere->addChild(other);
    ComRender* second = ComRender::create(other, "other");
    ax::Node* host = ax::Node::create();
    host->addComponent(second);
    scene->addChild(host);
    EXPECT_EQ(other->getParent(), elsewhere);
    EXPECT_EQ(host->getChildrenCount(), 0u);

    // setNode lets the old node go and holds the new one.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
    const auto held = picture->getReferenceCount();
    ax::Node* replacement = ax::Node::create();
    render->setNode(replacement);
    // Exactly the component's reference has gone. The picture can still be asked for its count
    // because the owner holds it as a child.
    EXPECT_EQ(picture->getReferenceCount(), held - 1);
    EXPECT_EQ(render->getNode(), replacement);
    // Null is accepted and leaves the component without a node.
    render->setNode(nullptr);
    EXPECT_EQ(render->getNode(), nullptr);
}

// Counts the frames its owner's update hands it.
class CountingController : public ComController
{
public:
    // Ignores the time passed in, so the count depends on the number of calls and not on their
    // length.
    void update(float) override { ++frames; }
    int frames = 0;
};

TEST_F(StudioComponentsTest, ControllerRunsItsOwnersUpdateEveryFrame)
{
    ax::Scene* scene = ax::Scene::create();
    director->runWithScene(scene);
    // One frame ahead of the count, so that the scene is already running when the owner is added
    // and the loop below gives exactly one update for each of its five frames.
    director->mainLoop(1.0f / 60.0f);
    ax::Node* owner = ax::Node::create();
    // The derived class has no create() of its own, so the steps are done by hand: new, init(),
    // which must succeed, and autorelease() to pass the reference to the pool.
    auto* controller = new CountingController();
    ASSERT_TRUE(controller->init());
    controller->autorelease();
    EXPECT_EQ(controller->getName(), "AXComController");
    owner->addComponent(controller);
    scene->addChild(owner);
    for (int i = 0; i < 5; ++i)
        director->mainLoop(1.0f / 60.0f);
    // Five frames, five calls: the controller is neither skipped in its first frame nor updated
    // twice in one.
    EXPECT_EQ(controller->frames, 5);
    EXPECT_TRUE(controller->serialize(nullptr)) << "reads nothing";

    // The scene reader's constructor registers the four again (the factory keeps first ones).
    axstudio::SceneReader::getInstance();
    // The factory knows the classes without the "AX" that the components carry in their own names,
    // such as "AXComController".
    for (const char* name : {"ComAttribute", "ComAudio", "ComController", "ComRender"})
        EXPECT_NE(dynamic_cast<ax::Component*>(ax::ObjectFactory::getInstance()->createByName(name)), nullptr)
            << name;
}

} // namespace
