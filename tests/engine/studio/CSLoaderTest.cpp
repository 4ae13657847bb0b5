#include "engine/studio/CSLoader.h"
#include "engine/base/Data.h"
#include "engine/studio/ComAudio.h"
#include "engine/studio/WidgetCallBackHandlerProtocol.h"
#include "engine/studio/timeline/ActionTimeline.h"
#include "engine/ui/Layout.h"
#include "engine/ui/ListView.h"
#include "engine/ui/PageView.h"
#include "engine/ui/RadioButton.h"
#include "engine/ui/RadioButtonGroup.h"
#include "tests/engine/studio/StudioTestSupport.h"
#include "tests/support/Command.h"
#include "tests/support/LogCapture.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

using ax::CSLoader;
using vorn::test::TestNodeReader;

// One options table for the whole tree, which is why trees written with this schema put the name
// straight into "data" and not under "nodeOptions". Tests whose levels need different tables build
// their own schema.
const std::string kNodeSchema = vorn::test::layoutTreeSchema({"axstudio.fbs.NodeOptions"});

// A root class of a game: a node that hands out the callbacks its layout names, and writes
// down which names were asked of it.
class TestHandlerNode : public ax::ui::Widget, public axstudio::WidgetCallBackHandlerProtocol
{
public:
    // The autorelease pool owns the result, so a caller that wants the node beyond the pool's next
    // drain must give it a parent or retain it.
    static TestHandlerNode* create()
    {
        auto* node = new TestHandlerNode();
        node->init();
        node->autorelease();
        return node;
    }
    // The name is recorded at lookup, not at touch, so a test can check the binding without
    // sending input. The returned lambda holds a bare pointer to this node and must not outlive
    // it.
    ax::ui::Widget::ccWidgetTouchCallback findTouchCallback(std::string_view name) override
    {
        asked.push_back("touch " + std::string(name));
        return [this](ax::Object*, ax::ui::Widget::TouchEventType) { ++touches; };
    }
    // The name "none" is recorded first and then answered with an empty callback, so a test can
    // tell a handler that was asked and declined from one that was never asked.
    ax::ui::Widget::ccWidgetClickCallback findClickCallback(std::string_view name) override
    {
        asked.push_back("click " + std::string(name));
        if (name == "none")
            return nullptr;
        return [this](ax::Object*) { ++clicks; };
    }
    ax::ui::Widget::ccWidgetEventCallback findEventCallback(std::string_view name) override
    {
        asked.push_back("event " + std::string(name));
        return [this](ax::Object*, int) { ++events; };
    }

    // Entries are the kind, a space and the name, in the order of the lookups, for example "click
    // ok" and then "click innerClick".
    std::vector<std::string> asked;
    int clicks = 0;
    int touches = 0;
    int events = 0;
};

// A class name in a tree is looked up with "Reader" added, so tree("TestWidget", ...) reaches the
// reader registered below as "TestWidgetReader". A test that needs a new kind of node has to
// register a reader under such a name first.
class CSLoaderTest : public vorn::test::StudioTest
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base setup only leaves that function; the macro makes this one
        // return as well, so no reader is registered on a half-built environment.
        ASSERT_NO_FATAL_FAILURE(StudioTest::SetUp());
        _readers.push_back(std::make_unique<TestNodeReader>([] { return ax::Node::create(); }));
        _readers.back()->registerAs("TestNodeReader");
        // This reader must stay at index 1, because the custom class test fetches it as
        // _readers[1]. New readers belong at the end.
        _readers.push_back(std::make_unique<TestNodeReader>([] { return ax::ui::Widget::create(); }));
        _readers.back()->registerAs("TestWidgetReader");
        _readers.push_back(std::make_unique<TestNodeReader>([] { return ax::ui::Layout::create(); }));
        _readers.back()->registerAs("TestLayoutReader");
        _readers.push_back(std::make_unique<TestNodeReader>([] { return ax::ui::PageView::create(); }));
        _readers.back()->registerAs("TestPageViewReader");
        _readers.push_back(std::make_unique<TestNodeReader>([] { return ax::ui::ListView::create(); }));
        _readers.back()->registerAs("TestListViewReader");
        _readers.push_back(
            std::make_unique<TestNodeReader>([] { return ax::ui::RadioButtonGroup::create(); }));
        _readers.back()->registerAs("TestRadioGroupReader");
        _readers.push_back(std::make_unique<TestNodeReader>([] { return ax::ui::RadioButton::create(); }));
        _readers.back()->registerAs("TestRadioButtonReader");
        _readers.push_back(std::make_unique<TestNodeReader>([] { return TestHandlerNode::create(); }));
        _readers.back()->registerAs("TestHandlerReader");
        // Answers with no node at all, which is a different case from a class that has no reader:
        // the first drops one subtree, the second fails the file.
        _readers.push_back(std::make_unique<TestNodeReader>([] { return static_cast<ax::Node*>(nullptr); }));
        _readers.back()->registerAs("TestNullReader");
    }

    void TearDown() override
    {
        // The base goes first, so the readers are still alive while it tears the engine down.
        StudioTest::TearDown();
        _readers.clear();
    }

    // One node of a tree as flatc's JSON, options as NodeOptions.
    static std::string tree(const std::string& classname, const std::string& name,
                            const std::vector<std::string>& children = {}, const std::string& extra = "")
    {
        // The extra text lands inside the options table right after the name, so it must bring its
        // own leading comma. Doubled braces are fmt's escape: tree("TestNode", "a") gives
        // {"classname": "TestNode", "options": {"data": {"name": "a"}}}. Names are not escaped and
        // must not contain quotes or backslashes.
        std::string json = fmt::format(R"({{"classname": "{}", "options": {{"data": {{"name": "{}"{}}}}}}})",
                                       classname, name, extra);
        if (!children.empty())
        {
            // Takes off the node's own closing brace so that "children" becomes a key of the same
            // object; the "]}" below closes the list and then puts the brace back. A childless
            // node keeps its text and gets no "children" key.
            json.pop_back();
            json += ", \"children\": [";
            for (size_t i = 0; i < children.size(); ++i)
                json += (i ? ", " : "") + children[i];
            json += "]}";
        }
        return json;
    }

    std::string nodeFile(const std::string& file, const std::string& root, const std::string& header = "")
    {
        // The header goes in front of the tree as raw JSON members, so a non-empty one has to end
        // with a comma, as in "version": "1.6", followed by the tree.
        return layout(file, "{" + header + "\"nodeTree\": " + root + "}", kNodeSchema);
    }

    // A sprite sheet of one 16 x 16 frame "trash" over an Adwaita icon, written by plistlib.
    std::string sheet(const std::string& name)
    {
        // The test machine needs this icon installed; without it the copy fails and so does the
        // status check below.
        const std::string png = "/usr/share/icons/Adwaita/16x16/places/user-trash.png";
        // The && keeps Python from writing a sheet for an image that was not copied. Run with -c,
        // the script finds the plist path in argv[1] and the texture name in argv[2]. That name is
        // bare, without a directory, because the image lies beside the plist.
        const auto made = vorn::test::runCommand(
            "cp " + png + " " + vorn::test::shellQuote(dir.file(name + ".png")) + " && python3 -c " +
            vorn::test::shellQuote(
                "import plistlib, sys\n"
                "frame = {'frame': '{{0,0},{16,16}}', 'offset': '{0,0}', 'rotated': False,\n"
                "         'sourceColorRect': '{{0,0},{16,16}}', 'sourceSize': '{16,16}'}\n"
                "sheet = {'frames': {'trash': frame}, 'metadata': {'format': 2,\n"
                "         'textureFileName': sys.argv[2], 'size': '{16,16}'}}\n"
                "plistlib.dump(sheet, open(sys.argv[1], 'wb'))\n") +
            " " + vorn::test::shellQuote(dir.file(name + ".plist")) + " " +
            vorn::test::shellQuote(name + ".png") + " 2>&1");
        // EXPECT and not ASSERT, since gtest's fatal checks need a function that returns void and
        // this one returns the path.
        EXPECT_EQ(made.status, 0) << made.output;
        return dir.file(name + ".plist");
    }

    // Owns the registered readers. Tests may append to it, and everything in it lives until
    // TearDown has finished with the base.
    std::vector<std::unique_ptr<TestNodeReader>> _readers;
};

TEST_F(CSLoaderTest, VersionsAndSheets)
{
    const std::string plist = sheet("sheet");
    struct Case
    {
        const char* version;
        bool loads;
    };
    // Count the parts with empty ones skipped: both refused rows have 3001 in third place, above
    // the 3000 of the version in the error line. "3.10.3001.0" is refused although its first
    // number is below 10, while "..3000" has a single part, "1.6" has two, and both load.
    const Case cases[] = {
        {"10.0.3000.0", true}, {"2.1.0.0", true},      {"1.6", true},        {nullptr, true},
        {"..3000", true},      {"3.10.3001.0", false}, {"0..0.3001", false},
    };
    for (const Case& c : cases)
    {
        // A null version leaves the key out of the file altogether, which is not the same as
        // writing an empty one. The sheet is listed in every row, so the refused rows can show
        // that it stays unloaded.
        const std::string header =
            (c.version ? fmt::format(R"("version": "{}", )", c.version) : std::string()) +
            fmt::format(R"("textures": ["{}"], )", plist);
        const std::string label = c.version ? c.version : "no version";
        nodeFile("v.csb", tree("TestNode", "root"), header);
        // The sheet of an earlier row would otherwise still be cached, and a refused row would
        // then seem to have loaded it.
        ax::SpriteFrameCache::destroyInstance();
        vorn::test::LogCapture capture;
        ax::Node* node = CSLoader::createNode("v.csb");
        if (c.loads)
        {
            ASSERT_NE(node, nullptr) << label << capture.text();
            EXPECT_EQ(node->getName(), "root");
            EXPECT_TRUE(ax::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded(plist)) << label;
            EXPECT_NE(ax::SpriteFrameCache::getInstance()->findFrame("trash"), nullptr) << label;
        }
        else
        {
            EXPECT_EQ(node, nullptr) << label;
            EXPECT_EQ(
                capture.count(fmt::format("error: The csloader version not match, require version is:{}, but "
                                          "10.0.3000.0 provided!",
                                          c.version)),
                1u)
                << capture.text();
            // A refused file must leave no trace in the frame cache, so the version has to be
            // judged before the textures are loaded.
            EXPECT_FALSE(ax::SpriteFrameCache::getInstance()->isSpriteFramesWithFileLoaded(plist)) << label;
        }
    }
}

TEST_F(CSLoaderTest, FileNamesAndExtensions)
{
    // All four files exist and hold a valid tree, so when a name is refused below it is the name
    // that is at fault and not the content. "ui.csb" and "ui.CSB" are separate files only where
    // the file system respects case.
    nodeFile("ui.csb", tree("TestNode", "ok"));
    nodeFile("ui.CSB", tree("TestNode", "upper"));
    nodeFile("ui", tree("TestNode", "bare"));
    nodeFile("ui.json", tree("TestNode", "json"));
    // The control case: the plain and the callback form both take the lower-case extension.
    ASSERT_NE(CSLoader::createNode("ui.csb"), nullptr);
    ASSERT_NE(CSLoader::createNode("ui.csb", [](ax::Node*) {}), nullptr);
    vorn::test::LogCapture capture;
    for (const char* name : {"ui.CSB", "ui", "ui.json", "missing.csb", ""})
    {
        capture.clear();
        EXPECT_EQ(CSLoader::createNode(name), nullptr) << name;
        EXPECT_EQ(CSLoader::createNode(name, [](ax::Node*) {}), nullptr) << name;
        EXPECT_EQ(CSLoader::createNodeWithVisibleSize(name), nullptr) << name;
        // Three calls were made since the capture was cleared, and each has to name the file in
        // quotes at least once; further lines are allowed, hence "at least".
        EXPECT_GE(capture.count(std::string("\"") + name + "\""), 3u) << capture.text();
    }
    // A buffer without bytes gives null too, through the overload that takes no name.
    EXPECT_EQ(CSLoader::createNode(ax::Data()), nullptr);

    ax::Node* sized = CSLoader::createNodeWithVisibleSize("ui.csb");
    ASSERT_NE(sized, nullptr);
    // The file sets no size, so the root's size can only come from the call itself.
    EXPECT_EQ(sized->getContentSize(), director->getVisibleSize());
}

TEST_F(CSLoaderTest, ReadersByNameLegacyAndCustomClasses)
{
    // The legacy names map to today's readers before the lookup.
    const char* legacy[][2] = {{"Panel", "Layout"},         {"TextArea", "Text"},
                               {"TextButton", "Button"},    {"Label", "Text"},
                               {"LabelAtlas", "TextAtlas"}, {"LabelBMFont", "TextBMFont"}};
    // Built readers answer with their own tables.
    const std::map<std::string, std::string> builtTables = {{"Text", "axstudio.fbs.TextOptions"},
                                                            {"Button", "axstudio.fbs.ButtonOptions"}};
    for (const auto& [from, to] : legacy)
    {
        // "TextArea", "TextButton" and "Label" take this branch. Their names sit under
        // "nodeOptions" because the options are of the widget's own table, so the file needs that
        // table's schema and cannot go through nodeFile().
        if (const auto built = builtTables.find(to); built != builtTables.end())
        {
            layout("legacy.csb",
                   fmt::format(R"({{"nodeTree": {{"classname": "{}", "options": {{"data": {{"nodeOptions":
                                  {{"name": "{}"}}}}}}}}}})",
                               from, from),
                   vorn::test::layoutTreeSchema({built->second}));
            ax::Node* node = CSLoader::createNode("legacy.csb");
            ASSERT_NE(node, nullptr) << from;
            EXPECT_EQ(node->getName(), from);
            continue;
        }
        // A built reader keeps its name (the first registration wins) and reads its own
        // table; its tests load the legacy name.
        if (ax::ObjectFactory::getInstance()->createByName(std::string(to) + "Reader") != nullptr)
            continue;
        // No reader answers to the legacy name itself: only the mapped one makes the node.
        auto reader = std::make_unique<TestNodeReader>([] { return ax::Node::create(); });
        // For "Panel" this registers "LayoutReader", while the file below still says "Panel"; a
        // node can appear only if the loader translated the name.
        reader->registerAs(std::string(to) + "Reader");
        nodeFile("legacy.csb", tree(from, from));
        ax::Node* node = CSLoader::createNode("legacy.csb");
        ASSERT_NE(node, nullptr) << from;
        EXPECT_EQ(node->getName(), from);
        // Moves the reader into the fixture so that it outlives this round of the loop, as the
        // ones from SetUp do.
        _readers.push_back(std::move(reader));
    }

    // A custom class name replaces the class and reaches its reader.
    nodeFile("custom.csb",
             tree("TestNode", "custom", {}, "").replace(0, 1, R"({"customClassName": "TestWidget", )"));
    // The edit replaced the opening brace, so the node carries both "customClassName":
    // "TestWidget" and "classname": "TestNode". Only the widget reader makes a Widget, so the cast
    // shows which of the two names won.
    ax::Node* custom = CSLoader::createNode("custom.csb");
    ASSERT_NE(dynamic_cast<ax::ui::Widget*>(custom), nullptr);
    TestNodeReader* widgetReader = _readers[1].get();
    EXPECT_EQ(widgetReader->customClassNames, std::vector<std::string>{"TestWidget"});

    // A class without a reader: the whole file fails with the missing-reader line.
    nodeFile("missing.csb", tree("TestNode", "root", {tree("TestNode", "a"), tree("NoSuchClass", "b")}));
    vorn::test::LogCapture capture;
    std::vector<std::string> seen;
    // The callback collects names even though the load fails in the end, to show how far the walk
    // came.
    EXPECT_EQ(CSLoader::createNode("missing.csb", [&](ax::Node* n) { seen.push_back(n->getName()); }),
              nullptr);
    const std::string missing =
        "error: Missing custom reader class name:NoSuchClassReader, please config at your project fiile "
        "xxx.xsxproj like follow:\n    <Project>\n      <publish-opts>\n         <custom-readers>\n"
        "           <item>NoSuchClassReader</item>\n         </custom-readers>\n      </publish-opts>\n    "
        "</Project>\n";
    EXPECT_EQ(capture.count(missing), 1u) << capture.text();
    // "a" was finished and reported before its sibling "b" failed. A callback can therefore
    // receive nodes of a tree that is never returned, and must not count on the load succeeding.
    EXPECT_EQ(seen, std::vector<std::string>{"a"});

    // "CustomRootNodeReader" takes every class without a reader of its own.
    _readers.push_back(std::make_unique<TestNodeReader>([] { return ax::ui::Layout::create(); }));
    // From here to the end of the test a missing reader no longer fails a file. The same
    // "missing.csb" is loaded again to show the difference.
    _readers.back()->registerAs("CustomRootNodeReader");
    ax::Node* rescued = CSLoader::createNode("missing.csb");
    ASSERT_NE(rescued, nullptr);
    ASSERT_EQ(rescued->getChildrenCount(), 2u);
    EXPECT_NE(dynamic_cast<ax::ui::Layout*>(rescued->getChildByName("b")), nullptr);

    // A reader that gives null drops that node and its subtree; the walk goes on.
    nodeFile("null.csb",
             tree("TestNode", "root",
                  {tree("TestNull", "gone", {tree("TestNode", "below")}), tree("TestNode", "kept")}));
    // The list still holds "a" from the failed load.
    seen.clear();
    // The fallback reader is registered by now but does not step in for "gone": that class has a
    // reader of its own, which answered with null. Neither "gone" nor "below" reaches the
    // callback.
    ax::Node* partial = CSLoader::createNode("null.csb", [&](ax::Node* n) { seen.push_back(n->getName()); });
    ASSERT_NE(partial, nullptr);
    EXPECT_EQ(seen, std::vector<std::string>{"kept"});
}

TEST_F(CSLoaderTest, ChildrenAttachByTheirParentsRules)
{
    nodeFile("attach.csb",
             tree("TestNode", "root",
                  {tree("TestPageView", "pages", {tree("TestLayout", "page"), tree("TestWidget", "notPage")}),
                   tree("TestListView", "list", {tree("TestWidget", "item"), tree("TestNode", "notItem")}),
                   tree("TestRadioGroup", "group",
                        {tree("TestRadioButton", "radio"), tree("TestNode", "plain")})}));
    std::vector<std::string> order;
    std::vector<bool> attached;
    ax::Node* root = CSLoader::createNode("attach.csb",
                                          [&](ax::Node* n)
                                          {
                                              order.push_back(n->getName());
                                              // Notes whether the node has a parent at the moment
                                              // of the call, which is how a child that its
                                              // container turned down shows up.
                                              attached.push_back(n->getParent() != nullptr);
                                          });
    ASSERT_NE(root, nullptr);
    // Post-order, after each child is attached (or not), never the root.
    EXPECT_EQ(order, (std::vector<std::string>{"page", "notPage", "pages", "item", "notItem", "list", "radio",
                                               "plain", "group"}));
    // Read against the names above, the two false entries are "notPage", a widget that is no
    // layout in a page view, and "notItem", a node that is no widget in a list view. Both are
    // still reported. The radio group turns nothing away, so "plain" counts as attached.
    EXPECT_EQ(attached, (std::vector<bool>{true, false, true, true, false, true, true, true, true}));

    auto* pages = dynamic_cast<ax::ui::PageView*>(root->getChildByName("pages"));
    ASSERT_NE(pages, nullptr);
    // The widget the page view turned down is not among its items, so one page is left of two
    // children.
    ASSERT_EQ(pages->getItems().size(), 1u);
    EXPECT_EQ(pages->getItems().at(0)->getName(), "page");
    auto* list = dynamic_cast<ax::ui::ListView*>(root->getChildByName("list"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->getItems().size(), 1u);
    EXPECT_EQ(list->getItems().at(0)->getName(), "item");
    auto* group = dynamic_cast<ax::ui::RadioButtonGroup*>(root->getChildByName("group"));
    ASSERT_NE(group, nullptr);
    // Both children are in the group, but only the radio button is counted as one; "plain" is an
    // ordinary child.
    EXPECT_EQ(group->getNumberOfRadioButtons(), 1);
    EXPECT_EQ(group->getChildrenCount(), 2u);
    EXPECT_NE(group->getChildByName("plain"), nullptr);
}

TEST_F(CSLoaderTest, CallbacksBindToTheNearestHandler)
{
    CSLoader* loader = CSLoader::getInstance();
    // A fragment for tree()'s extra text, with the leading comma it needs.
    auto click = [](const char* name)
    { return fmt::format(R"(, "callBackType": "Click", "callBackName": "{}")", name); };
    // The order of the siblings matters: "ok" stands before "inner" and the other three after it,
    // which shows where the current handler changes.
    nodeFile("handlers.csb",
             tree("TestHandler", "outer",
                  {tree("TestWidget", "ok", {}, click("ok")),
                   tree("TestHandler", "inner",
                        {tree("TestWidget", "deep", {}, R"(, "callBackType": "Touch", "callBackName": "t")")},
                        click("innerClick")),
                   tree("TestWidget", "after", {}, R"(, "callBackType": "Event", "callBackName": "e")"),
                   tree("TestWidget", "none", {}, click("none")),
                   tree("TestWidget", "odd", {}, R"(, "callBackType": "Drag", "callBackName": "d")")},
                  click("outerClick")));
    auto* outer = dynamic_cast<TestHandlerNode*>(CSLoader::createNode("handlers.csb"));
    ASSERT_NE(outer, nullptr);
    auto* inner = dynamic_cast<TestHandlerNode*>(outer->getChildByName("inner"));
    ASSERT_NE(inner, nullptr);
    // The outer root had no handler before it; a handler binds its own callback to the one
    // before it; the inner handler takes the nodes below it and, not being a file's root,
    // stays current after its subtree, so the later siblings bind to it too.
    EXPECT_EQ(outer->asked, (std::vector<std::string>{"click ok", "click innerClick"}));
    // "after" and "none" are children of "outer", yet "inner" was asked for them. "odd" appears in
    // neither list, because a callback type the loader does not know leads to no lookup.
    EXPECT_EQ(inner->asked, (std::vector<std::string>{"touch t", "event e", "click none"}));
    // A root handler ends its file by popping the top entry: the inner handler goes, the
    // outer one stays current.
    EXPECT_EQ(loader->getCallbackHandlerCount(), 1u);
    // The entry left on the stack survives the load, so the root of this file is the current
    // handler for whatever is loaded next.
    EXPECT_EQ(loader->getRootNode(), outer);

    // The last argument is the handler to ask. The three refusals are an empty name, a node that
    // is no callback handler, and a type in the wrong case; the fourth call differs from them in
    // having all three right.
    EXPECT_FALSE(loader->bindCallback("", "Click", outer, outer));
    EXPECT_FALSE(loader->bindCallback("x", "Click", outer, ax::Node::create()));
    EXPECT_FALSE(loader->bindCallback("x", "click", outer, outer));
    EXPECT_TRUE(loader->bindCallback("x", "Click", outer, inner));

    // A failed file pops the handlers it pushed; the earlier one stays.
    nodeFile("failing.csb",
             tree("TestHandler", "h1", {tree("TestHandler", "h2", {tree("NoSuchClass", "x")})}));
    // One entry is left from the first file, and "h1" and "h2" are pushed before the unknown class
    // is met, so the failure has to take off two and not just the root's one.
    EXPECT_EQ(CSLoader::createNode("failing.csb"), nullptr);
    EXPECT_EQ(loader->getCallbackHandlerCount(), 1u);
    EXPECT_EQ(loader->getRootNode(), outer);

    // The loader's teardown lets go of the handlers it holds.
    outer->retain();
    // The count includes the retain just above, which keeps the node readable after the loader is
    // gone. The loader must give back exactly one reference.
    const uint32_t held = outer->getReferenceCount();
    CSLoader::destroyInstance();
    EXPECT_EQ(outer->getReferenceCount(), held - 1);
    outer->release();
}

TEST_F(CSLoaderTest, NestedProjectNodesShareTheCallback)
{
    // The tables go by level: the root reads its options as a plain node, its child as a project
    // node. A wrong order here would make the JSON below fail to fit the schema.
    const std::string schema = vorn::test::layoutTreeSchema(
        {"axstudio.fbs.NodeOptions", "axstudio.fbs.ProjectNodeOptions", "axstudio.fbs.NodeOptions"});
    // An empty second argument writes a leaf. Otherwise the root gets one project node named after
    // the file it points to, so file("b.csb", "c.layout") holds a child "at-c.layout" with tag 5.
    auto file = [&](const std::string& name, const std::string& nested)
    {
        const std::string project =
            nested.empty()
                ? std::string()
                : fmt::format(R"(, "children": [{{"classname": "ProjectNode", "options": {{"data": {{
                  "nodeOptions": {{"name": "at-{}", "tag": 5}}, "fileName": "{}", "innerActionSpeed": 2}}}}}}])",
                              nested, nested);
        layout(
            name,
            fmt::format(
                R"({{"nodeTree": {{"classname": "TestNode", "options": {{"data": {{"name": "{}"}}}}{}}}}})",
                name, project),
            schema);
    };
    file("c.layout", "");
    file("b.csb", "c.layout");
    file("a.csb", "b.csb");
    vorn::test::LogCapture capture;
    std::vector<std::string> seen;
    ax::Node* a = CSLoader::createNode("a.csb", [&](ax::Node* n) { seen.push_back(n->getName()); });
    ASSERT_NE(a, nullptr) << capture.text();
    // Each nested root takes the project node's options; every level reaches the callback.
    EXPECT_EQ(seen, (std::vector<std::string>{"at-c.layout", "at-b.csb"}));
    ax::Node* b = a->getChildByName("at-b.csb");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->getTag(), 5);
    ASSERT_NE(b->getChildByName("at-c.layout"), nullptr);
    // The nested file's timeline runs on its node at the project's speed, paused at 0.
    auto* nested = dynamic_cast<axstudio::timeline::ActionTimeline*>(b->getActionByTag(5));
    ASSERT_NE(nested, nullptr);
    EXPECT_FLOAT_EQ(nested->getTimeSpeed(), 2.0f);
    EXPECT_FALSE(nested->isPlaying());
    EXPECT_EQ(nested->getCurrentFrame(), 0);

    // A missing nested file: a plain node with the options.
    file("lost.csb", "nowhere.csb");
    ax::Node* lost = CSLoader::createNode("lost.csb");
    ASSERT_NE(lost, nullptr);
    ax::Node* stand = lost->getChildByName("at-nowhere.csb");
    ASSERT_NE(stand, nullptr);
    // The name from the project node is there, but nothing was built below it, and the outer file
    // still loads.
    EXPECT_EQ(stand->getChildrenCount(), 0u);
}

TEST_F(CSLoaderTest, AFileThatNestsItselfStaysBounded)
{
    const std::string schema =
        vorn::test::layoutTreeSchema({"axstudio.fbs.NodeOptions", "axstudio.fbs.ProjectNodeOptions"});
    // Each file holds one project node, always named "p", so every level is reached by the same
    // name and the depth can be counted.
    auto file = [&](const std::string& name, const std::string& nested)
    {
        layout(
            name,
            fmt::format(R"({{"nodeTree": {{"classname": "TestNode", "options": {{"data": {{"name": "{}"}}}},
                   "children": [{{"classname": "ProjectNode", "options": {{"data": {{"nodeOptions": {{"name": "p"}},
                   "fileName": "{}"}}}}}}]}}}})",
                        name, nested),
            schema);
    };
    file("self.csb", "self.csb");
    file("ping.csb", "pong.csb");
    file("pong.csb", "ping.csb");
    vorn::test::LogCapture capture;
    ax::Node* self = CSLoader::createNode("self.csb");
    ASSERT_NE(self, nullptr);
    ax::Node* stand = self->getChildByName("p");
    ASSERT_NE(stand, nullptr);
    // The nested "self.csb" is not opened a second time; "p" is a bare node carrying the options.
    EXPECT_EQ(stand->getChildrenCount(), 0u);
    const std::string selfPath = dir.file("self.csb");
    EXPECT_EQ(
        capture.count(fmt::format("\"{}\" nests \"{}\", which is already being built", selfPath, selfPath)),
        1u)
        << capture.text();

    // Drops the lines of the self-nesting case, so that the count at the end concerns the pair
    // alone.
    capture.clear();
    ax::Node* ping = CSLoader::createNode("ping.csb");
    ASSERT_NE(ping, nullptr);
    // ping > pong > ping stops at the second ping.
    ax::Node* pong = ping->getChildByName("p");
    ASSERT_NE(pong, nullptr);
    ASSERT_EQ(pong->getChildrenCount(), 1u);
    // Three levels: the root from "ping.csb", "p" from "pong.csb", and a second "p" that stands
    // for "ping.csb" again and stays empty. The message names "pong.csb" as the nesting file,
    // since it is the one whose child was stopped.
    EXPECT_EQ(pong->getChildByName("p")->getChildrenCount(), 0u);
    EXPECT_EQ(capture.count(fmt::format("\"{}\" nests \"{}\"", dir.file("pong.csb"), dir.file("ping.csb"))),
              1u)
        << capture.text();
}

TEST_F(CSLoaderTest, SimpleAudioCarriesAPlayableComponent)
{
    // Makes 800 silent mono frames of two bytes at 8000 per second, a tenth of a second. The
    // doubled backslashes leave \0 for Python to read.
    const auto wav = vorn::test::runCommand(
        "python3 -c " +
        vorn::test::shellQuote(
            "import wave, sys\nw = wave.open(sys.argv[1], 'wb')\nw.setnchannels(1)\n"
            "w.setsampwidth(2)\nw.setframerate(8000)\nw.writeframes(b'\\0\\0' * 800)\nw.close()\n") +
        " " + vorn::test::shellQuote(dir.file("beep.wav")) + " 2>&1");
    ASSERT_EQ(wav.status, 0) << wav.output;
    const std::string schema =
        vorn::test::layoutTreeSchema({"axstudio.fbs.NodeOptions", "axstudio.fbs.ComAudioOptions"});
    // Two audio nodes on the same path that differ in "resourceType". The node takes its name from
    // "nodeOptions"; the outer "name" in the first one is a field of the audio options.
    layout("audio.csb",
           R"({"nodeTree": {"classname": "TestNode", "options": {"data": {"name": "root"}}, "children": [
        {"classname": "SimpleAudio", "options": {"data": {"nodeOptions": {"name": "sound"}, "name": "bgm", "loop": true,
         "volume": 50, "fileNameData": {"path": "beep.wav", "resourceType": 0}}}},
        {"classname": "SimpleAudio", "options": {"data": {"nodeOptions": {"name": "frame"},
         "fileNameData": {"path": "beep.wav", "resourceType": 1}}}}]}})",
           schema);
    ax::Node* root = CSLoader::createNode("audio.csb");
    ASSERT_NE(root, nullptr);
    ax::Node* sound = root->getChildByName("sound");
    ASSERT_NE(sound, nullptr);
    auto* audio = dynamic_cast<axstudio::ComAudio*>(sound->getComponent("playable_extension"));
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->getFile(), "beep.wav");
    EXPECT_TRUE(audio->isLoop());
    // After a request to play, the component reports that no music is playing, and an effect gets
    // the id 0. Code that waits for playback must not rely on either call having started a sound.
    audio->start();
    audio->playBackgroundMusic();
    EXPECT_FALSE(audio->isBackgroundMusicPlaying());
    EXPECT_EQ(audio->playEffect("beep.wav"), 0u);
    // A frame reference gives no file.
    auto* frame =
        dynamic_cast<axstudio::ComAudio*>(root->getChildByName("frame")->getComponent("playable_extension"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->getFile(), "");
}

TEST_F(CSLoaderTest, TreesFromMemoryAndWithoutOptions)
{
    const std::string path = layout("bare.csb", R"({"nodeTree": {"classname": "TestNode",
        "children": [{"classname": "TestNode", "options": {}}]}})");
    ax::Data data = ax::FileUtils::getInstance()->getDataFromFile(path);
    // Holds the pointers themselves, since these nodes have no names to compare.
    std::vector<ax::Node*> seen;
    ax::Node* root = CSLoader::createNode(data, [&](ax::Node* n) { seen.push_back(n); });
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getChildrenCount(), 1u);
    EXPECT_EQ(seen, std::vector<ax::Node*>{root->getChildren().at(0)});
    // Options with every field absent still make a node with its extension data.
    EXPECT_NE(root->getComponent("ComExtensionData"), nullptr);
    EXPECT_EQ(CSLoader::getInstance()->createNodeFromTree(nullptr), nullptr);
    // The tree is read in place and points into the bytes of "data", so that buffer must live as
    // long as the tree is used.
    const auto* file = axstudio::fbs::GetLayoutFileRoot(data.getBytes());
    // A tree can be built more than once, and gives a new set of nodes each time without going
    // through a file.
    ax::Node* again = CSLoader::getInstance()->createNodeFromTree(file->nodeTree());
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->getChildrenCount(), 1u);
}

} // namespace
