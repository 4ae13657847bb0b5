/*
 * Loads small scenes through SceneReader in two forms, JSON text and the binary twin that csbOf()
 * makes of it, and checks the node trees that come out. String helpers build the component
 * entries, sceneRoot() and sceneObject() wrap them into a scene, and describe() flattens a loaded
 * tree to text, so one comparison covers names, properties, components and nesting. Further tests
 * cover the points where the two forms differ, unreadable files, tags, the component callback,
 * depth, damaged bytes and the image budget. The fixture retains each loaded root, because the
 * autorelease pool may be cleared while a test still uses it.
 */
#include "engine/studio/SceneReader.h"
#include "engine/2d/Component.h"
#include "engine/2d/Sprite.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/base/Director.h"
#include "engine/base/EventDispatcher.h"
#include "engine/renderer/ImageLoadBudget.h"
#include "engine/renderer/TextureCache.h"
#include "engine/studio/ComAttribute.h"
#include "engine/studio/ComAudio.h"
#include "engine/studio/ComController.h"
#include "engine/studio/ComRender.h"
#include "engine/studio/ComponentSource.h"
#include "tests/engine/studio/SceneTestSupport.h"
#include "tests/support/LogCapture.h"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace
{

using axstudio::ATTACH_EMPTY_NODE;
using axstudio::ATTACH_RENDER_NODE;
using axstudio::SceneReader;
using vorn::test::sceneObject;
using vorn::test::sceneRoot;

// Component entries with their members where the binary form reads them: class name at 1,
// name at 2, the attribute file at 3, the audio and render files at 4, the loop flag at 5.
std::string sceneAttribute(const std::string& name)
{
    // Counted from 0 with "__type" first, "fileData" is member 3 here but member 4 in
    // sceneSprite(), where "enabled" stands before it. The order of the keys therefore matters to
    // the binary form.
    return R"({"__type": "ComAttribute", "classname": "AXComAttribute", "name": ")" + name +
           R"(", "fileData": {"path": "attr.json", "plistFile": "", "resourceType": 0}, "enabled": true})";
}

std::string sceneSprite(const std::string& name, const std::string& file = "icon.png")
{
    return R"({"__type": "ComRender", "classname": "AXSprite", "name": ")" + name +
           R"(", "enabled": true, "fileData": {"path": ")" + file +
           R"(", "plistFile": "", "resourceType": 0}})";
}

const char* const kSceneAudio =
    R"({"__type": "ComAudio", "classname": "AXBackgroundAudio", "name": "music", "enabled": true,
        "fileData": {"path": "music.ogg", "plistFile": "", "resourceType": 0}, "loop": 1})";
const char* const kSceneController =
    R"({"__type": "ComController", "classname": "AXComController", "name": "brain", "enabled": true})";

// One line a node: its kind, properties and the components of the names the scenes use (the
// controller reads nothing, so it keeps its default name).
void sceneDescribe(ax::Node* node, std::ostringstream& out, int level = 0)
{
    // One space of indent a level, so the text also shows which node is whose child.
    out << std::string(level, ' ') << (dynamic_cast<ax::Sprite*>(node) != nullptr ? "Sprite" : "Node") << " "
        << node->getName() << " tag " << node->getTag() << " at " << node->getPositionX() << ","
        << node->getPositionY() << " scale " << node->getScaleX() << "," << node->getScaleY() << " rot "
        << node->getRotation() << " z " << node->getLocalZOrder() << (node->isVisible() ? "" : " hidden");
    // The output follows the order of this list and not that of attachment: hero's entries start
    // with "pic", yet its line ends with it.
    for (const char* name : {"stats", "music", "AXComController", "pic", "pic2", "AXComAttribute"})
    {
        if (ax::Component* component = node->getComponent(name))
        {
            out << " [" << name;
            if (auto* audio = dynamic_cast<axstudio::ComAudio*>(component))
                out << " loop " << audio->isLoop();
            if (auto* attribute = dynamic_cast<axstudio::ComAttribute*>(component))
                out << " speed " << attribute->getFloat("speed");
            out << "]";
        }
    }
    out << "\n";
    for (ax::Node* child : node->getChildren())
        sceneDescribe(child, out, level + 1);
}

// Holds one reference to each root a test loads and gives them back in TearDown() at the latest.
class SceneReaderTest : public vorn::test::SceneFileTest
{
protected:
    void SetUp() override
    {
        SceneFileTest::SetUp();
        copyIn("/usr/share/icons/Adwaita/16x16/places/user-trash.png", "icon.png");
        dir.write("attr.json", R"({"speed": 2.5})");
        // Not real audio; the tests look only at the component and its loop flag.
        dir.write("music.ogg", "x");
        reader = SceneReader::getInstance();
    }

    void TearDown() override
    {
        // The trees go first, while everything the base fixture set up still stands.
        releaseKept();
        SceneFileTest::TearDown();
    }

    // Gives null when the scene cannot be loaded; such a result is not kept. Other roots stay
    // valid until releaseKept().
    ax::Node* load(const std::string& path, axstudio::AttachComponentType type = ATTACH_EMPTY_NODE)
    {
        ax::Node* root = reader->createNodeWithSceneFile(path, type);
        if (root != nullptr)
        {
            root->retain();
            _kept.push_back(root);
        }
        return root;
    }

    void releaseKept()
    {
        for (ax::Node* root : _kept)
            root->release();
        // A test may call releaseKept() itself; emptying the list keeps TearDown() from releasing
        // the same roots a second time.
        _kept.clear();
    }

    // A null node gives an empty string, so a failed load shows up as a text difference and not as
    // a crash.
    static std::string describe(ax::Node* node)
    {
        std::ostringstream out;
        if (node != nullptr)
            sceneDescribe(node, out);
        return out.str();
    }

    SceneReader* reader = nullptr;

private:
    std::vector<ax::Node*> _kept;
};

TEST_F(SceneReaderTest, BothFormsGiveTheSameTree)
{
    // The class "AXGhost" is unknown, so ghost is dropped together with its child lost, while
    // flag, which comes after it, is still loaded.
    const std::string scene =
        sceneRoot(sceneAttribute("stats") + "," + sceneSprite("pic"),
                  sceneObject("hero", "7", sceneSprite("pic") + "," + kSceneAudio + "," + kSceneController,
                              sceneObject("shield", "8", sceneAttribute("stats"), "")) +
                      "," + sceneObject("ghost", "9", "", sceneObject("lost", "10", "", ""), "", "AXGhost") +
                      "," + sceneObject("flag", "11", "", ""));
    const std::string json = writeSceneFile("scene", scene);

    // The nameless sprite with tag -1 under hero is the node of its render component "pic", added
    // as a child in the mode with an empty node.
    const std::string expected =
        "Node scene tag 1 at 0,0 scale 1,1 rot 0 z 0 [stats speed 2.5]\n"
        " Node hero tag 7 at 10.5,-4 scale 1.5,0.5 rot 30 z 2 [music loop 1] [AXComController] [pic]\n"
        "  Sprite  tag -1 at 0,0 scale 1,1 rot 0 z 0\n"
        "  Node shield tag 8 at 10.5,-4 scale 1.5,0.5 rot 30 z 2 [stats speed 2.5]\n"
        " Node flag tag 11 at 10.5,-4 scale 1.5,0.5 rot 30 z 2\n";
    ax::Node* fromJson = load(json);
    ax::Node* fromBinary = load(csbOf(json));
    EXPECT_EQ(describe(fromJson), expected);
    EXPECT_EQ(describe(fromBinary), expected);
    // The root's render component is never attached; "CanvasSize" is read from JSON only.
    EXPECT_EQ(fromJson->getContentSize(), ax::Size(960, 640));
    EXPECT_EQ(fromBinary->getContentSize(), ax::Size(0, 0));

    // With the render node attached, the sprite is the game object and carries no render component.
    const std::string attached =
        "Node scene tag 1 at 0,0 scale 1,1 rot 0 z 0 [stats speed 2.5]\n"
        " Sprite hero tag 7 at 10.5,-4 scale 1.5,0.5 rot 30 z 2 [music loop 1] [AXComController]\n"
        "  Node shield tag 8 at 10.5,-4 scale 1.5,0.5 rot 30 z 2 [stats speed 2.5]\n"
        " Node flag tag 11 at 10.5,-4 scale 1.5,0.5 rot 30 z 2\n";
    for (const std::string& path : {json, csbOf(json)})
    {
        ax::Node* root = load(path, ATTACH_RENDER_NODE);
        EXPECT_EQ(describe(root), attached) << path;
        // The pool may still owe the sprite a release, so the reference count is exact only after
        // this. The root survives because load() retained it.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        // Only the parent holds the sprite that became the game object.
        ASSERT_FALSE(root->getChildren().empty());
        EXPECT_EQ(root->getChildren().front()->getReferenceCount(), 1u) << path;
        // The attach type passed to a load holds for that load only; afterwards the reader is back
        // at the empty node.
        EXPECT_EQ(reader->getAttachComponentType(), ATTACH_EMPTY_NODE);
    }
}

TEST_F(SceneReaderTest, PropertiesAndDefaultsPerForm)
{
    // Tag absent and hidden; scales past seven decimals: "scalex" is cut there in the binary
    // form, "scaley" keeps its digits.
    const std::string child =
        R"({"__type": "GameObject", "classname": "AXNode", "name": "quiet", "x": 1, "y": 2, "visible": 0,
            "notag": 0, "zorder": 0, "scalex": 0.000000015, "scaley": 0.000000015, "rotation": 0, "layerid": 0,
            "gameobjects": [], "components": []})";
    // "notag" fills the place of "objecttag", so the tag is absent while the members behind it
    // keep their positions in the binary form.
    const std::string json = writeSceneFile("props", sceneRoot("", child));
    ax::Node* fromJson = load(json);
    ax::Node* fromBinary = load(csbOf(json));
    ASSERT_NE(fromJson, nullptr);
    ASSERT_NE(fromBinary, nullptr);
    ax::Node* a = fromJson->getChildren().at(0);
    ax::Node* b = fromBinary->getChildren().at(0);
    EXPECT_FALSE(a->isVisible());
    EXPECT_FALSE(b->isVisible());
    EXPECT_EQ(a->getTag(), -1);
    EXPECT_EQ(b->getTag(), ax::Node::create()->getTag()) << "the node's own default";
    EXPECT_FLOAT_EQ(a->getScaleX(), 1.5e-8f);
    EXPECT_FLOAT_EQ(a->getScaleY(), 1.5e-8f);
    // 0.000000015 cut after seven decimals leaves 0.0000000, a scale of 0.
    EXPECT_FLOAT_EQ(b->getScaleX(), 0.0f);
    EXPECT_FLOAT_EQ(b->getScaleY(), 1.5e-8f);
    EXPECT_EQ(a->getContentSize(), ax::Size(0, 0));
}

TEST_F(SceneReaderTest, FileNamesAndRoots)
{
    const std::string json = writeSceneFile("upper", sceneRoot("", sceneObject("a", "3", "", "")));
    // The same content under an upper-case extension, to show that the extension's case does not
    // matter.
    std::filesystem::copy_file(json, dir.file("upper.JSON"));
    EXPECT_NE(load(dir.file("upper.JSON")), nullptr);

    vorn::test::LogCapture capture;
    // The content is valid JSON, so it is the extension that makes the load fail.
    dir.write("scene.txt", "{}");
    EXPECT_EQ(load("scene.txt"), nullptr);
    EXPECT_TRUE(capture.contains("read file [scene.txt] error!\n\n", static_cast<int>(ax::LogLevel::Warn)))
        << capture.text();
    // The root loaded from upper.JSON has tag 1 and is still retained by the fixture, so null
    // means that the reader no longer searches it after the failed load.
    EXPECT_EQ(reader->getNodeByTag(1), nullptr) << "no root is remembered";

    // Missing, empty and damaged files.
    dir.write("empty.json", "");
    dir.write("empty.csb", "");
    dir.write("short.csb", "AXON");
    for (const char* name : {"missing.json", "empty.json", "missing.csb", "empty.csb", "short.csb"})
        EXPECT_EQ(load(name), nullptr) << name;
    // A binary root that is no object.
    writeSceneFile("array", "[1, 2]");
    EXPECT_EQ(load("array.csb"), nullptr);

    EXPECT_STREQ(SceneReader::sceneReaderVersion(), "1.0.0.0");
}

TEST_F(SceneReaderTest, TagsAreFoundInPreOrder)
{
    // Tag 5 is given twice: to "deep", a child of "first", and to "second", one level higher. A
    // search level by level would meet "second" first; going down each branch before the next one
    // finds "deep".
    const std::string json =
        writeSceneFile("tags", sceneRoot("", sceneObject("first", "2", "", sceneObject("deep", "5", "", "")) +
                                                 "," + sceneObject("second", "5", "", "")));
    for (const std::string& path : {json, csbOf(json)})
    {
        ax::Node* root = load(path);
        ASSERT_NE(root, nullptr) << path;
        EXPECT_EQ(reader->getNodeByTag(1), root);
        ASSERT_NE(reader->getNodeByTag(5), nullptr);
        EXPECT_EQ(reader->getNodeByTag(5)->getName(), "deep") << path;
        EXPECT_EQ(reader->getNodeByTag(2)->getName(), "first");
        EXPECT_EQ(reader->getNodeByTag(42), nullptr);
    }
}

TEST_F(SceneReaderTest, TheCallbackHearsEveryComponentElement)
{
    std::vector<std::string> heard;
    reader->setTarget(
        [&](ax::Object* component, void* source)
        {
            // The cast of a null component is null as well, so one test covers both an absent
            // component and an object of another kind.
            auto* asComponent = dynamic_cast<ax::Component*>(component);
            std::string line = asComponent != nullptr ? asComponent->getName() : "null";
            const auto* record = static_cast<axstudio::ComponentSource*>(source);
            line += record == nullptr ? " no source" : (record->axonNode != nullptr ? " binary" : " other");
            heard.push_back(line);
        });
    // Unknown class, a sprite that fails, an attribute, and an element without members.
    const std::string components = R"({"__type": "X", "classname": "AXLabel", "name": "odd"},)" +
                                   sceneSprite("bad", "photo.jpg") + "," + sceneAttribute("stats") + ",{}";
    const std::string json = writeSceneFile("callback", sceneRoot("", sceneObject("o", "3", components, "")));
    load(json);
    EXPECT_EQ(heard, (std::vector<std::string>{"null no source", "bad no source", "stats no source",
                                               "null no source"}));
    heard.clear();
    load(csbOf(json));
    // The binary form differs in two ways: the sprite that fails is reported as null, where the
    // JSON form passes its component, and the element without members is not reported at all.
    EXPECT_EQ(heard, (std::vector<std::string>{"null binary", "null binary", "stats binary"}));

    // The reader is a singleton and outlives this test, while the callback refers to the local
    // `heard`; it has to be taken off before the test ends.
    reader->setTarget(nullptr);
    heard.clear();
    load(json);
    EXPECT_TRUE(heard.empty());
}

TEST_F(SceneReaderTest, TwoRenderComponentsAndNullElements)
{
    // The last render component that read wins; arrays stop at their first null.
    const std::string components = sceneSprite("pic") + "," + sceneSprite("pic2") + "," +
                                   sceneSprite("pic3", "nothing.png") + ",null," + sceneAttribute("stats");
    const std::string children = sceneObject("a", "3", "", "") + ",null," + sceneObject("b", "4", "", "");
    const std::string json =
        writeSceneFile("two", sceneRoot("", sceneObject("o", "2", components, children)));
    ax::Node* root = load(json);
    ASSERT_NE(root, nullptr);
    ax::Node* object = reader->getNodeByTag(2);
    ASSERT_NE(object, nullptr);
    // "pic3" comes last, but its picture cannot be found, so "pic2" is the last one that read and
    // replaces "pic". "stats" and the object with tag 4 stand behind a null and are not reached.
    EXPECT_EQ(object->getComponent("pic"), nullptr);
    EXPECT_NE(object->getComponent("pic2"), nullptr);
    EXPECT_EQ(object->getComponent("stats"), nullptr);
    EXPECT_NE(reader->getNodeByTag(3), nullptr);
    EXPECT_EQ(reader->getNodeByTag(4), nullptr);

    ax::Node* binary = load(csbOf(json));
    ASSERT_NE(binary, nullptr);
    EXPECT_NE(reader->getNodeByTag(2)->getComponent("pic2"), nullptr);
    EXPECT_EQ(reader->getNodeByTag(2)->getComponent("pic"), nullptr);
}

TEST_F(SceneReaderTest, ShortMembersCountAsAbsent)
{
    // A short root: its member 11 and 15 would be the records of its second member's members,
    // which hold a game object and a component.
    std::string fillers;
    // The root has two members, records 0 and 1, and the members of "data" follow from record 2.
    // Nine fillers put "objects" at 2 + 9 = 11 and "components" at 2 + 13 = 15, just where a full
    // root would have its own. Another number of fillers would miss these places.
    for (int i = 0; i < 9; ++i)
        fillers += fmt::format(R"("f{}": {}, )", i, i);
    const std::string shortRoot =
        R"({"__type": "Scene", "data": {)" + fillers + R"("objects": [)" + sceneObject("stray", "4", "", "") +
        R"(], "f10": 0, "f11": 0, "f12": 0, "components": [)" + sceneAttribute("stats") + "]}}";
    const std::string json = writeSceneFile("short", shortRoot);
    ax::Node* root = load(csbOf(json));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->getChildren().empty()) << describe(root);
    EXPECT_EQ(root->getComponent("stats"), nullptr);

    // A game object of two members, and a component element of one.
    const std::string shortObject = R"({"__type": "GameObject", "classname": "AXNode"})";
    const std::string json2 = writeSceneFile(
        "shortobject", sceneRoot("", shortObject + "," + sceneObject("o", "6", R"({"__type": "X"})", "")));
    ax::Node* root2 = load(csbOf(json2));
    ASSERT_NE(root2, nullptr);
    // The object with only two members still becomes a node, and the component element with one
    // member does not stop its object from loading.
    EXPECT_EQ(root2->getChildren().size(), 2u);
}

TEST_F(SceneReaderTest, DeepNestingStopsAtTheBound)
{
    // The JSON form nests 100,000 levels; the binary form as deep as the writer's count byte lets.
    std::string deep;
    const int levels = 100000;
    for (int i = 0; i < levels; ++i)
        deep += R"({"classname": "AXNode", "objecttag": )" + std::to_string(i) + R"(, "gameobjects": [)";
    for (int i = 0; i < levels; ++i)
        deep += "]}";
    dir.write("deep.json", deep);
    vorn::test::LogCapture capture;
    ax::Node* root = load("deep.json");
    ASSERT_NE(root, nullptr);
    int depth = 0;
    // Each node here has at most one child, so following the first child measures the whole depth.
    // The root itself is not counted.
    for (ax::Node* node = root; !node->getChildren().empty(); node = node->getChildren().front())
        ++depth;
    EXPECT_EQ(depth, SceneReader::kMaxGameObjectDepth);
    // The message comes once for the whole file, however many levels are cut off.
    EXPECT_EQ(capture.count("\"deep.json\" nests game objects deeper than 128 levels"), 1u) << capture.text();

    std::string nested = sceneObject("leaf", "0", "", "");
    // Wraps from the inside out: the leaf ends up below 140 further objects, which is past the
    // bound of 128.
    for (int i = 0; i < 140; ++i)
        nested = sceneObject("level", std::to_string(i + 1), "", nested);
    const std::string json = writeSceneFile("nested", sceneRoot("", nested));
    // Drops the message of the JSON load, so that the count below belongs to the binary load
    // alone.
    capture.clear();
    ax::Node* binary = load(csbOf(json));
    ASSERT_NE(binary, nullptr);
    depth = 0;
    for (ax::Node* node = binary; !node->getChildren().empty(); node = node->getChildren().front())
        ++depth;
    EXPECT_EQ(depth, SceneReader::kMaxGameObjectDepth);
    EXPECT_EQ(capture.count("nests game objects deeper than 128 levels"), 1u) << capture.text();
}

} // namespace

namespace
{

// Hostile scenes in a child whose address space is capped: damaged binary twins, deep nesting,
// odd members and many components, each loading or failing cleanly.
class SceneReaderBombTest : public SceneReaderTest
{
protected:
    // The same test body runs in parent and child; this variable tells them apart.
    static bool inChild() { return std::getenv("VORN_SCENE_BOMB_CHILD") != nullptr; }
};

TEST_F(SceneReaderBombTest, HostileScenesStayWithinTheCap)
{
    if (!inChild())
    {
        // An address space cap holds for the whole process, so it is set in a child and the other
        // tests keep their memory.
        const auto child = vorn::test::runSelf("VORN_SCENE_BOMB_CHILD=1", "SceneReaderBombTest.*");
        EXPECT_EQ(child.status, 0) << child.output;
        // A filter that matches nothing also exits with 0, so the summary has to name the one
        // test. A second test in this fixture would change that line.
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
        return;
    }
    std::string many;
    // As many as the binary form's count byte holds.
    for (int i = 0; i < 255; ++i)
        many += (i ? "," : "") + sceneAttribute("stats");
    // Nearly every member has the wrong type or a value far outside the range of int, yet the
    // scene around it has to load in both forms.
    const std::string odd =
        R"({"__type": "GameObject", "classname": "AXNode", "name": 5, "x": "text", "y": null, "visible": [],
            "objecttag": 1e300, "zorder": -1e300, "scalex": {}, "scaley": true, "rotation": "nan", "layerid": 0,
            "gameobjects": 7, "components": {"classname": "AXSprite"}, "CanvasSize": 3})";
    const std::string json = writeSceneFile(
        "hostile",
        sceneRoot(many, odd + "," + sceneObject("o", "2", sceneSprite("pic") + "," + kSceneAudio, "")));
    const std::string csb = vorn::test::TempDir::read(csbOf(json));
    // 256 << 20 bytes are 256 MiB. The cap is set once the scene and its first binary twin exist,
    // and it covers every load below.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(256) << 20));

    EXPECT_NE(load(json), nullptr);
    EXPECT_NE(load(csbOf(json)), nullptr);
    // Every byte of the binary twin's first kilobyte and a stride through the rest, flipped.
    uint32_t seed = 12345;
    for (size_t at = 0; at < csb.size(); at += at < 1024 ? 1 : 97)
    {
        std::string damaged = csb;
        seed = seed * 1103515245u + 12345u;
        // The mask lies between 1 and 255 and is never 0, so the byte really changes each time.
        damaged[at] = static_cast<char>(damaged[at] ^ static_cast<char>(1u + (seed >> 16) % 255u));
        dir.write("damaged.csb", damaged);
        // The result is ignored, since a damaged scene may load or fail; what counts is that the
        // process survives.
        load(dir.file("damaged.csb"));
        // Both the fixture's reference and the pool's have to go in each round, or the trees would
        // pile up under the cap.
        releaseKept();
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
    }
}

// The images of a scene's render components share one budget, as a layout's do.
TEST_F(SceneReaderTest, TheImagesOfASceneShareOneBudget)
{
    // A second file name for the same picture, so the texture cache cannot serve the second sprite
    // from the first.
    copyIn("/usr/share/icons/Adwaita/16x16/places/user-trash.png", "icon2.png");
    const std::string json =
        writeSceneFile("images", sceneRoot(sceneSprite("pic") + "," + sceneSprite("pic2", "icon2.png"), ""));
    const int64_t saved = ax::ImageLoadBudget::getMaxBytes();
    // 16 * 16 * 4 = 1024 bytes, room for one 16 x 16 picture of four bytes a pixel; the second one
    // is left out.
    ax::ImageLoadBudget::setMaxBytes(16 * 16 * 4);
    // A texture still cached from an earlier test would need no loading and so would not count
    // against the budget.
    ax::Director::getInstance()->getTextureCache()->removeAllTextures();
    vorn::test::LogCapture log;
    ax::Node* root = load(json);
    // Restored before the first ASSERT, which would leave the test and let the small budget reach
    // later ones.
    ax::ImageLoadBudget::setMaxBytes(saved);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(log.count("is left out"), 1u) << log.text();
    // What the load charged is given back once it is over.
    EXPECT_EQ(ax::ImageLoadBudget::charged(), 0);
}

} // namespace
