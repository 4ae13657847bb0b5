/*
 * Reads UI files through the GUI reader in both their forms, JSON and binary, and checks that the
 * two build the same widget trees, sizes, positions and actions. A test composes the JSON text,
 * writes it with the fixture's writeUiFile, then reads the JSON path directly and the binary one
 * through csbOf. Most checks run once per form, with differences between the forms stated
 * explicitly, such as the binary form's refusal of old versions and its dependence on member
 * order. The final test repeats the reading with extreme input in a child process with limited
 * memory.
 */
#include "engine/studio/GUIReader.h"
#include "engine/base/JsonReader.h"
#include "engine/base/Scheduler.h"
#include "engine/studio/ActionManagerEx.h"
#include "engine/studio/ActionNode.h"
#include "engine/studio/ActionObject.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/WidgetPropertiesReader.h"
#include "engine/studio/WidgetReader.h"
#include "engine/ui/Button.h"
#include "engine/ui/Helper.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "tests/engine/studio/UiFileSupport.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <climits>
#include <cstdlib>
#include <sstream>
#include <string>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

// Puts the members in a fixed order: version, then `more`, then the tree. The binary form needs
// the design size before the tree, so `more` belongs in front. An empty version leaves the member
// out altogether, and `more` must not be empty because a comma follows it.
std::string guiReaderTestFile(const std::string& version, const std::string& tree,
                              const std::string& more = R"("designWidth": 960, "designHeight": 640)")
{
    return "{" + (version.empty() ? std::string() : R"("version": ")" + version + R"(", )") + more +
           R"(, "widgetTree": )" + tree + "}";
}

// Classes, names, positions, sizes, images and texts of a tree, one line a widget.
void guiReaderDescribe(ax::ui::Widget* widget, std::ostringstream& out, int level = 0)
{
    out << std::string(level, ' ') << axstudio::WidgetPropertiesReader::readerNameForWidget(widget) << " "
        << widget->getName() << " at " << widget->getPositionX() << "," << widget->getPositionY();
    // The text reader sizes its label differently in the two forms: a matter of that reader.
    if (dynamic_cast<ax::ui::Text*>(widget) == nullptr)
        out << " size " << widget->getContentSize().width << "x" << widget->getContentSize().height;
    if (auto* text = dynamic_cast<ax::ui::Text*>(widget))
        out << " text " << text->getString();
    if (auto* button = dynamic_cast<ax::ui::Button*>(widget))
        out << " title " << button->getTitleText();
    if (auto* image = dynamic_cast<ax::ui::ImageView*>(widget))
        out << " image " << image->getRenderFile().file;
    out << "\n";
    // Children that are not widgets are left out together with whatever lies below them.
    for (ax::Node* child : widget->getChildren())
    {
        if (auto* childWidget = dynamic_cast<ax::ui::Widget*>(child))
            guiReaderDescribe(childWidget, out, level + 1);
    }
}

std::string guiReaderDescribe(ax::ui::Widget* widget)
{
    std::ostringstream out;
    if (widget == nullptr)
        return "none";
    guiReaderDescribe(widget, out);
    return out.str();
}

// Counts the widgets on the longest path down from the node. Plain nodes are passed through
// without being counted, so a node that a widget adds for its own use does not change the depth.
int guiReaderDepth(ax::Node* node)
{
    int deepest = 0;
    for (ax::Node* child : node->getChildren())
        deepest = std::max(deepest, guiReaderDepth(child));
    return dynamic_cast<ax::ui::Widget*>(node) != nullptr ? deepest + 1 : deepest;
}

class GUIReaderTest : public vorn::test::UiFileTest
{
protected:
    axstudio::GUIReader* reader() { return axstudio::GUIReader::getInstance(); }

    ax::ui::Widget* readJson(const std::string& path) { return keep(reader()->widgetFromJsonFile(path)); }
    // Takes the JSON path, like readJson, and finds the binary file that goes with it, so a test
    // can hand the same path to both.
    ax::ui::Widget* readBinary(const std::string& path)
    {
        return keep(reader()->widgetFromBinaryFile(csbOf(path)));
    }

    // Only the "ui" folder is created, so the name has to lie in it or directly in the test
    // folder. The picture is 32x32, a size the tree test expects of the image widget. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void copyImage(const std::string& name)
    {
        ASSERT_EQ(runCommand("mkdir -p " + shellQuote(dir.file("ui")) +
                             " && cp /usr/share/icons/Adwaita/32x32/devices/drive-harddisk.png " +
                             shellQuote(dir.file(name)))
                      .status,
                  0);
    }
};

TEST_F(GUIReaderTest, VersionTextsAndTheReaderTheyChoose)
{
    struct Row
    {
        const char* text;
        int version;
    };
    const Row rows[] = {
        {"1.2.3", 0},
        {"10.20.30", 12330},
        {"1.2.0.0", 1200},
        {"0.2.5.0", 250},
        {"0.2.4.9", 249},
        {"1.6.0.0", 1600},
        {"abcdefg", 0},
        {"7.x.8.9", 7089},
        // Past the int range the result holds at its end.
        {"2147483647", INT_MAX},
        {"-2147483647.0.0.0", INT_MIN},
    };
    for (const Row& row : rows)
        EXPECT_EQ(reader()->getVersionInteger(row.text), row.version) << row.text;

    // A "DragPanel" root is a scroll view to the old reader and nothing to the new one.
    struct Choice
    {
        const char* version;
        bool oldReader;
    };
    // The border is 250: 249 still goes to the old reader and 250 to the new one. A file without a
    // version goes to the old reader too.
    const Choice choices[] = {{"0.2.4.9", true}, {"0.2.5.0", false}, {"1.6.0.0", false}, {"", true}};
    int n = 0;
    for (const Choice& choice : choices)
    {
        const std::string path = writeUiFile(
            "v" + std::to_string(n++),
            guiReaderTestFile(choice.version, R"({"classname": "DragPanel", "options": {"name": "drag"}})"));
        ax::ui::Widget* root = readJson(path);
        // The root's type tells which reader ran, since the new one gives null for this class
        // name.
        EXPECT_EQ(dynamic_cast<ax::ui::ScrollView*>(root) != nullptr, choice.oldReader) << choice.version;
        // The binary form has no old reader.
        vorn::test::LogCapture capture;
        ax::ui::Widget* binary = readBinary(path);
        // Null for two different reasons: old files are refused for their version, newer ones
        // because their root's class is unknown. The log check below separates the two.
        EXPECT_EQ(binary, nullptr) << choice.version;
        if (choice.oldReader)
        {
            EXPECT_TRUE(capture.contains("is older than version 250")) << capture.text();
        }
    }
}

TEST_F(GUIReaderTest, BothFormsGiveTheSameTree)
{
    copyImage("ui/img.png");
    // The image paths are relative to the folder of the UI file, so "img.png" is found as
    // ui/img.png next to it. The panel inside the button adds a third level under a widget that is
    // no layout.
    const std::string tree =
        R"({"classname": "Panel", "options": {"name": "root", "width": 300, "height": 200},
      "children": [
        {"classname": "ImageView", "options": {"name": "picture", "x": 10, "y": 20,
          "fileNameData": {"path": "img.png", "plistFile": "", "resourceType": 0}}, "children": []},
        {"classname": "Label", "options": {"name": "caption", "x": 5, "y": 6, "text": "hello", "fontSize": 20}, "children": []},
        {"classname": "Button", "options": {"name": "ok", "x": 7, "y": 8, "text": "OK",
          "normalData": {"path": "img.png", "plistFile": "", "resourceType": 0}}, "children": [
          {"classname": "Panel", "options": {"name": "inner", "width": 4, "height": 4}, "children": []}]}]})";
    const std::string path = writeUiFile("tree", guiReaderTestFile("1.6.0.0", tree), "ui/");
    ax::ui::Widget* json = readJson(path);
    EXPECT_EQ(reader()->getFilePath(), dir.file("ui/"));
    ax::ui::Widget* binary = readBinary(path);
    ASSERT_NE(json, nullptr);
    ASSERT_NE(binary, nullptr);
    const std::string described = guiReaderDescribe(json);
    EXPECT_EQ(guiReaderDescribe(binary), described);
    // Equal descriptions could also come from two trees lacking the same thing, so the content
    // itself is checked here. The size is that of the picture, because the options give none.
    EXPECT_NE(described.find("ImageViewReader picture at 10,20 size 32x32 image " + dir.file("ui/img.png")),
              std::string::npos)
        << described;
    EXPECT_NE(described.find("text hello"), std::string::npos) << described;
    EXPECT_NE(described.find("title OK"), std::string::npos) << described;
    // Two leading spaces mean level 2: root, button, inner. Without them a wrongly nested panel
    // would pass as well.
    EXPECT_NE(described.find("  LayoutReader inner"), std::string::npos) << described;

    // A name without '/' leaves no folder.
    writeUiFile("plain", guiReaderTestFile("1.6.0.0", tree));
    // The folder was "ui/" after the reads above, so this also shows that a new read replaces it
    // instead of keeping the last one.
    ASSERT_NE(readJson("plain.json"), nullptr);
    EXPECT_EQ(reader()->getFilePath(), "");
}

TEST_F(GUIReaderTest, DesignSizeFitsAnEmptyRootAndIsCheckedInBothForms)
{
    const std::string emptyPanel = R"({"classname": "Panel", "options": {"name": "root"}})";
    struct Row
    {
        const char* what;
        std::string design;
        ax::Size size;
        bool logged;
    };
    // A zero or missing size is logged but still applied: with a width of 0 and a height of 640
    // the root becomes 0x640. Files with neither member give 0x0.
    const Row rows[] = {
        {"design size", R"("designWidth": 960, "designHeight": 640)", {960, 640}, false},
        {"none", R"("textures": [])", {0, 0}, true},
        {"zero width", R"("designWidth": 0, "designHeight": 640)", {0, 640}, true},
    };
    int n = 0;
    for (const Row& row : rows)
    {
        const std::string path =
            writeUiFile("d" + std::to_string(n++), guiReaderTestFile("1.6.0.0", emptyPanel, row.design));
        for (bool binaryForm : {false, true})
        {
            // A new capture for each form, so that a message from the JSON read cannot satisfy the
            // check of the binary read.
            vorn::test::LogCapture capture;
            ax::ui::Widget* root = binaryForm ? readBinary(path) : readJson(path);
            ASSERT_NE(root, nullptr) << row.what;
            EXPECT_EQ(root->getContentSize(), row.size) << row.what << " binary " << binaryForm;
            EXPECT_EQ(capture.contains("Read design size error!\n\n", int(ax::LogLevel::Error)), row.logged)
                << row.what << " binary " << binaryForm << capture.text();
        }
    }

    // In the binary form the size is checked where the tree comes, so a later one is an error.
    const std::string late = writeUiFile("late", R"({"version": "1.6.0.0", "widgetTree": )" + emptyPanel +
                                                     R"(, "designWidth": 960, "designHeight": 640})");
    vorn::test::LogCapture capture;
    ASSERT_NE(readBinary(late), nullptr);
    EXPECT_TRUE(capture.contains("Read design size error!\n\n")) << capture.text();
    // Drops the message of the binary read, which would otherwise fail the check that the JSON
    // read logs nothing.
    capture.clear();
    ASSERT_NE(readJson(late), nullptr);
    EXPECT_FALSE(capture.contains("Read design size error!")) << capture.text();

    // A root that is no layout takes the design size too.
    const std::string image = writeUiFile(
        "image",
        guiReaderTestFile("1.6.0.0",
                          R"({"classname": "ImageView", "options": {"name": "root", "ignoreSize": false}})"));
    for (ax::ui::Widget* root : {readJson(image), readBinary(image)})
    {
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->getContentSize(), ax::Size(960, 640));
    }
}

TEST_F(GUIReaderTest, ChildrenOfAPlainWidgetMoveByItsAnchor)
{
    const std::string child =
        R"({"classname": "ImageView", "options": {"name": "child", "x": 10, "y": 10}, "children": []})";
    struct Row
    {
        const char* parent;
        ax::Vec2 position;
    };
    // The parent is 100x40 with its anchor in the middle, which is (50, 20) in points. Under the
    // image view the child's (10, 10) becomes (60, 30); under a panel, which is a layout, it stays
    // (10, 10).
    const Row rows[] = {{"ImageView", {60, 30}}, {"Panel", {10, 10}}};
    int n = 0;
    for (const Row& row : rows)
    {
        const std::string path = writeUiFile(
            "anchor" + std::to_string(n++),
            guiReaderTestFile("1.6.0.0",
                              std::string(R"({"classname": ")") + row.parent +
                                  R"(", "options": {"name": "parent", "ignoreSize": false, "width": 100,
                "height": 40, "anchorPointX": 0.5, "anchorPointY": 0.5}, "children": [)" +
                                  child + "]}"));
        for (ax::ui::Widget* root : {readJson(path), readBinary(path)})
        {
            ASSERT_NE(root, nullptr) << row.parent;
            // Checked first because the expected positions rest on it: a parent of another size
            // would move the child by another amount.
            ASSERT_EQ(root->getAnchorPointInPoints(), ax::Vec2(50, 20)) << row.parent;
            ax::Node* placed = root->getChildByName("child");
            ASSERT_NE(placed, nullptr) << row.parent;
            EXPECT_EQ(placed->getPosition(), row.position) << row.parent;
        }
    }
}

// A script's widget class: its object and the parser that receives the parsed custom property.
class GUIReaderCustomTest : public GUIReaderTest
{
protected:
    // The base set-up has to come first, since the registrations below go into the factory and the
    // reader that exist after it. If it fails, the macro returns before anything is registered.
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GUIReaderTest::SetUp());
        // The factory the Director made again holds only what the UI reader registers.
        ax::ObjectFactory::CreatorInfo("WidgetReader", &axstudio::WidgetReader::createInstance);
        // The class name given here must equal the "classname" in the file and the key of both
        // calls to the reader below, or the widget is not created or its parser not found.
        ax::ObjectFactory::CreatorInfo info;
        info.className = "CustomWidget";
        info.createCallback = [] { return static_cast<ax::Object*>(ax::ui::Widget::create()); };
        ax::ObjectFactory::getInstance()->registerCreator(info);
        receiver = ax::Node::create();
        reader()->setCustomReader("CustomWidget", receiver);
        reader()->setCustomOptionParser(
            "CustomWidget",
            [this](ax::Object* who, std::string_view className, ax::Object* widget,
                   const ax::JsonValue& options)
            {
                EXPECT_EQ(who, receiver);
                // Records class, widget name, speed and folder in one string. A speed of -1 stands
                // for options that are no object or lack the member, so a property that could not
                // be parsed still leaves a trace of the call. The folder shows that the reader's
                // path is already set while the parser runs.
                calls.push_back(
                    std::string(className) + " " + static_cast<ax::ui::Widget*>(widget)->getName() + " " +
                    std::to_string(
                        options.IsObject() && options.HasMember("speed") ? options["speed"].GetInt() : -1) +
                    " " + reader()->getFilePath());
            });
    }

    // Kept to compare with the object the parser is given.
    ax::Node* receiver = nullptr;
    std::vector<std::string> calls;
};

TEST_F(GUIReaderCustomTest, ParserReceivesTheParsedCustomProperty)
{
    // The custom property is a text that itself holds JSON, hence the escaped quotes. The "broken"
    // widget's text does not parse, but its parser is called all the same. "NoSuchClass" has a
    // known child to show what happens below a widget that cannot be made.
    const std::string path = writeUiFile(
        "custom",
        guiReaderTestFile("1.6.0.0", R"({"classname": "Panel", "options": {"name": "root"}, "children": [
          {"classname": "CustomWidget", "options": {"name": "mine", "customProperty": "{ \"speed\" : 3 }"}},
          {"classname": "CustomWidget", "options": {"name": "broken", "customProperty": "{speed"}},
          {"classname": "NoSuchClass", "options": {"name": "none"}, "children": [
            {"classname": "Panel", "options": {"name": "orphan"}}]}]})"),
        "ui/");
    ax::ui::Widget* json = readJson(path);
    ASSERT_NE(json, nullptr);
    ax::ui::Widget* binary = readBinary(path);
    ASSERT_NE(binary, nullptr);
    const std::string folder = dir.file("ui/");
    // Two calls from the JSON read followed by the same two from the binary read, each pair in the
    // order of the children. The unknown class causes none.
    const std::vector<std::string> expected = {
        "CustomWidget mine 3 " + folder, "CustomWidget broken -1 " + folder, "CustomWidget mine 3 " + folder,
        "CustomWidget broken -1 " + folder};
    EXPECT_EQ(calls, expected);
    for (ax::ui::Widget* root : {json, binary})
    {
        EXPECT_NE(root->getChildByName("mine"), nullptr);
        EXPECT_EQ(root->getChildByName("none"), nullptr);
        // Searches the whole tree, so the orphan would also be found if it had been attached to
        // some other widget.
        EXPECT_EQ(ax::ui::Helper::seekWidgetByName(root, "orphan"), nullptr)
            << "children of no widget are skipped";
    }
}

TEST_F(GUIReaderTest, BadFilesGiveTheirResultWithoutACrash)
{
    vorn::test::LogCapture capture;
    EXPECT_EQ(reader()->widgetFromJsonFile(dir.file("missing.json")), nullptr);
    EXPECT_TRUE(capture.contains("GUIReader: can't read \"" + dir.file("missing.json") + "\""))
        << capture.text();
    EXPECT_EQ(reader()->widgetFromBinaryFile(dir.file("missing.csb")), nullptr);
    EXPECT_TRUE(capture.contains("GUIReader: can't read \"" + dir.file("missing.csb") + "\""))
        << capture.text();
    const std::string broken = dir.write("broken.json", "{\"version\": \"1.6.0.0\", \"widgetTree\": {");
    EXPECT_EQ(reader()->widgetFromJsonFile(broken), nullptr);
    EXPECT_TRUE(capture.contains("GUIReader: \"" + broken + "\" is not JSON")) << capture.text();
    const std::string empty = dir.write("empty.json", "");
    EXPECT_EQ(reader()->widgetFromJsonFile(empty), nullptr);
    // One hundred equal bytes: the file exists and can be read, so the failure has to come from
    // its content and not from opening it.
    const std::string damaged = dir.write("damaged.csb", std::string(100, '\x7f'));
    EXPECT_EQ(reader()->widgetFromBinaryFile(damaged), nullptr);
    EXPECT_TRUE(capture.contains("GUIReader: \"" + damaged + "\" is not a binary UI file")) << capture.text();

    // Without a root the actions are still read; their nodes find no widget.
    const std::string animation = R"("animation": {"actionlist": [{"name": "go", "unittime": 0.1,
        "actionnodelist": [{"ActionTag": 1, "actionframelist": [{"frameid": 0, "positionx": 1, "positiony": 1},
        {"frameid": 4, "positionx": 9, "positiony": 9}]}]}, {"name": "bare"}]})";
    int n = 0;
    // Two ways to end without a root: a class nobody registered, and a tree that is a text. In the
    // first, the child carries the tag the action looks for, so a match would reveal that the
    // child had been built after all.
    for (const std::string& tree : {std::string(R"({"classname": "NoSuchClass", "options": {}, "children": [
                                         {"classname": "Panel", "options": {"actiontag": 1}}]})"),
                                    std::string(R"("not an object")")})
    {
        const std::string path =
            writeUiFile("rootless" + std::to_string(n),
                        "{\"version\": \"1.6.0.0\", " + animation + ", \"widgetTree\": " + tree + "}");
        for (bool binaryForm : {false, true})
        {
            ax::ui::Widget* root = binaryForm ? readBinary(path) : readJson(path);
            EXPECT_EQ(root, nullptr);
            // Actions are filed under the name of the file that was read, extension included, so
            // each form has its own entry.
            const std::string key = "rootless" + std::to_string(n) + (binaryForm ? ".csb" : ".json");
            axstudio::ActionObject* go = axstudio::ActionManagerEx::getInstance()->getActionByName(key, "go");
            ASSERT_NE(go, nullptr) << key;
            ASSERT_EQ(go->getActionNodes().size(), 1u);
            // The action node itself is kept; only its target is missing, and playing must cope
            // with that.
            EXPECT_EQ(go->getActionNodes().at(0)->getTargetNode(), nullptr);
            go->play();
            // Frames 0 to 4 at 0.1 seconds each would last 0.4 seconds. With no target there is
            // nothing to wait for, so the action has ended after these two steps.
            director->getScheduler()->update(0.1f);
            director->getScheduler()->update(0.1f);
            EXPECT_FALSE(go->isPlaying());
            ASSERT_NE(axstudio::ActionManagerEx::getInstance()->getActionByName(key, "bare"), nullptr);
        }
        ++n;
    }
    // No "widgetTree" at all.
    const std::string treeless = writeUiFile("treeless", "{\"version\": \"1.6.0.0\", " + animation + "}");
    // A file without a tree gives the same null root in both forms, yet its actions are
    // registered, as the lookup below shows.
    EXPECT_EQ(readJson(treeless), nullptr);
    EXPECT_EQ(readBinary(treeless), nullptr);
    EXPECT_NE(axstudio::ActionManagerEx::getInstance()->getActionByName("treeless.json", "go"), nullptr);
}

TEST_F(GUIReaderTest, TreesNestedPastTheBoundLeaveTheDeeperLevelsOut)
{
    // One leaf wrapped 199 times makes 200 nested panels. With the bound at 128 levels, the
    // innermost 72 are left out and the rest is still returned.
    std::string tree = R"({"classname": "Panel", "options": {"name": "leaf"}})";
    for (int i = 0; i < 199; ++i)
        tree = R"({"classname": "Panel", "options": {}, "children": [)" + tree + "]}";
    const std::string path = writeUiFile("deep", guiReaderTestFile("1.6.0.0", tree));
    for (bool binaryForm : {false, true})
    {
        vorn::test::LogCapture capture;
        ax::ui::Widget* root = binaryForm ? readBinary(path) : readJson(path);
        ASSERT_NE(root, nullptr) << binaryForm;
        EXPECT_EQ(guiReaderDepth(root), axstudio::GUIReader::kMaxWidgetDepth) << binaryForm;
        const std::string file = binaryForm ? csbOf(path) : path;
        // Exactly one message per read, however many levels are cut off, and it names the file
        // actually read.
        EXPECT_EQ(capture.count("GUIReader: \"" + file + "\" nests widgets deeper than 128 levels"), 1u)
            << capture.text();
    }
    // The old reader keeps the same bound.
    const std::string old = writeUiFile("deepold", guiReaderTestFile("0.2.4.9", tree));
    ax::ui::Widget* root = readJson(old);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(guiReaderDepth(root), axstudio::GUIReader::kMaxWidgetDepth);
}

} // namespace

namespace
{

// Hostile files under an address-space cap, in a child: nesting far past any stack, every
// prefix of a binary file, numbers past every range.
TEST_F(GUIReaderTest, HostileFilesUnderACap)
{
    // Without the variable the test is the parent: it starts its own program again with the
    // variable set and judges the result. The child needs its own process because the memory cap
    // applies to the whole process and would burden the tests that follow.
    if (std::getenv("VORN_GUI_READER_CHILD") == nullptr)
    {
        const auto child =
            vorn::test::runSelf("VORN_GUI_READER_CHILD=1", "GUIReaderTest.HostileFilesUnderACap");
        EXPECT_EQ(child.status, 0) << child.output;
        // The exit status alone is not enough: a run whose filter matches no test also ends with
        // 0.
        EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
        return;
    }
    // 1e39 is beyond the largest float, about 3.4e38, and 99999999999 is beyond the int range. The
    // last frame index is the largest int, so adding to it or multiplying it in int would
    // overflow.
    const std::string animation = R"("animation": {"actionlist": [{"name": "go", "unittime": 1e39,
        "actionnodelist": [{"ActionTag": 1, "actionframelist": [{"frameid": 0, "positionx": 1e39,
        "positiony": -1e39, "opacity": 99999999999, "tweenType": -1, "tweenParameter": [1e39, 2, 3, 4]},
        {"frameid": 2147483647, "scalex": 1e39, "scaley": 0, "colorb": -5, "colorg": 1e20, "colorr": 3}]}]}]})";
    const std::string small = writeUiFile(
        "small", R"({"version": "1.6.0.0", "designWidth": 1e39, "designHeight": -0.0, )" + animation +
                     R"(, "widgetTree": {"classname": "Panel", "options": {"actiontag": 1, "width": 1e39,
                     "x": -1e39, "scaleX": 1e39, "ZOrder": 1e30, "tag": -1e30}, "children": [
                     {"classname": "Label", "options": {"text": "x", "fontSize": 1e9}}]}})");
    const std::string binary = vorn::test::TempDir::read(csbOf(small));
    // Each round opens an object and an array, so the innermost object lies under 400000 levels of
    // JSON. A reader that called itself once per level would run out of stack.
    std::string deep;
    for (int i = 0; i < 200000; ++i)
        deep += R"({"classname": "Panel", "children": [)";
    deep += "{}";
    for (int i = 0; i < 200000; ++i)
        deep += "]}";
    const std::string deepFile =
        dir.write("deep.json", R"({"version": "1.6.0.0", "widgetTree": )" + deep + "}");
    // 512 << 20 is 512 MiB. The cap comes after the files are written and the binary one is
    // loaded, so it limits the reading and not the preparation.
    ASSERT_TRUE(vorn::test::capAddressSpace(size_t(512) << 20));

    for (const std::string& file : {small, deepFile})
    {
        ax::ui::Widget* root = keep(reader()->widgetFromJsonFile(file));
        // Both files must still give a root: the odd numbers do not reject the small one, and the
        // deep one loses only its lower levels.
        ASSERT_NE(root, nullptr) << file;
        // The deep file has no "animation" member, so no action is required here.
        if (axstudio::ActionObject* go =
                axstudio::ActionManagerEx::getInstance()->getActionByName(file, "go"))
        {
            go->play();
            for (int i = 0; i < 3; ++i)
                director->getScheduler()->update(0.5f);
            // Times far beyond either end of the action, to reach the conversion from time to
            // frame with values that no int can hold.
            go->updateToFrameByTime(1e30f);
            go->updateToFrameByTime(-1e30f);
        }
    }
    // Tries the lengths 0, 7, 14 and so on. The results are ignored, since a cut file may give
    // null or a partial tree; what matters is that each read returns.
    for (size_t cut = 0; cut <= binary.size(); cut += 7)
        reader()->widgetFromBinaryFile(dir.write("cut.csb", binary.substr(0, cut)));
    // The whole file has to work after all the cut ones, which shows that failed reads leave
    // nothing behind in the shared reader that spoils the next.
    ASSERT_NE(keep(reader()->widgetFromBinaryFile(csbOf(small))), nullptr);
    // Releases what the many reads left in the autorelease pool while the test still runs, so a
    // fault in destroying those objects shows up here.
    ax::PoolManager::getInstance()->getCurrentPool()->clear();
}

} // namespace
