/*
 * Checks the tab control's reader along both of its paths, with the header and item readers it
 * relies on. XML elements are converted into option tables and compared as JSON or read straight
 * from the buffer; layout files are compiled from JSON, loaded through CSLoader and compared as
 * finished controls. The remaining tests damage a compiled file to see it refused, and check which
 * readers the object factory knows and that the teardown keeps this one.
 */
#include "engine/studio/TabControlReader.h"
#include "engine/studio/LayoutOptions.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/TabHeaderReader.h"
#include "engine/studio/TabItemReader.h"
#include "engine/ui/Layout.h"
#include "engine/ui/TabControl.h"
#include "engine/ui/TabHeader.h"
#include "tests/engine/studio/TextWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using ax::ui::TabControl;

// Layout files whose tab containers are typed: fixture copies of the item and node tree
// tables whose options are panels'.
const char* const kTabLayoutSchema = R"(include "LayoutFile.fbs";
namespace fixture;
table PanelOptions { data: axstudio.fbs.LayoutOptions (id: 0); }
table PanelTree { classname: string (id: 0); children: [PanelTree] (id: 1); options: PanelOptions (id: 2);
                  customClassName: string (id: 3); }
table TabItem { header: axstudio.fbs.TabHeaderOptions (id: 0); container: PanelTree (id: 1); }
table Control { widgetOptions: axstudio.fbs.NodeOptions (id: 0); headerPlace: int (id: 1); headerWidth: int (id: 2);
                headerHeight: int (id: 3); selectedTabZoom: float (id: 4); selectedTabIndex: int (id: 5);
                ignoreHeaderTextureSize: bool (id: 6); tabItems: [TabItem] (id: 7); }
table ControlOptions { data: Control (id: 0); }
table Tree { classname: string (id: 0); children: [Tree] (id: 1); options: ControlOptions (id: 2);
             customClassName: string (id: 3); }
table Root { version: string (id: 0); textures: [string] (id: 1); texturePngs: [string] (id: 2);
             nodeTree: Tree (id: 3); }
root_type Root;
)";

class TabControlReaderTest : public vorn::test::TextWidgetTest
{
protected:
    // Wraps the control's options in a layout of one TabControl node, compiles it and loads it.
    // The result is null when loading fails or gives another type, so callers assert it before
    // use.
    TabControl* load(const std::string& controlJson)
    {
        // Each call gets a file of its own (tabs0.csb, tabs1.csb), so one test can load several
        // layouts. The bare name is enough because the fixture puts its folder first among the
        // search paths.
        const std::string name = "tabs" + std::to_string(_layouts++) + ".csb";
        layout(name,
               R"({"version": "10.0.3000.0", "nodeTree": {"classname": "TabControl", "options": {"data": )" +
                   controlJson + "}}}",
               kTabLayoutSchema);
        return dynamic_cast<TabControl*>(ax::CSLoader::createNode(name));
    }

    // Numbers the file names only; the base fixture counts its compiled stems separately. It
    // starts at 0 in each test, as gtest builds a new fixture object for each.
    int _layouts = 0;
};

// The rows tell a missing attribute from an unreadable one: without HeaderHeight the table holds
// 20, while HeaderHeight="x" gives 0. In the header rows a red of 300 keeps its low byte, 300 -
// 256 = 44, and a missing channel is 255.
TEST_F(TabControlReaderTest, XmlElementsIntoTheirTables)
{
    // The container has no "ctype" on purpose: its class name has to come out as "Panel" without
    // one.
    const char* const item = R"(<AbstractNodeData ctype="TabItemObjectData"><Header TitleText="t"/>
                                  <Container Name="c"/></AbstractNodeData>)";
    expectTables(
        TabControlReader::getInstance(),
        {{"<O/>", R"({"headerPlace": 0, "headerWidth": 50, "headerHeight": 20, "selectedTabZoom": 0.0,
                     "selectedTabIndex": 0, "ignoreHeaderTextureSize": true, "tabItems": []})"},
         {R"(<O HeaderPlace="RIGHT" HeaderWidth="60" HeaderHeight="x" SelectedTabZoom="0.5" SelectedTabIndex="2"
               IgnoreHeaderTextureSize="False"/>)",
          R"({"headerPlace": 3, "headerWidth": 60, "headerHeight": 0, "selectedTabZoom": 0.5, "selectedTabIndex": 2,
              "ignoreHeaderTextureSize": false})"},
         {R"(<O HeaderPlace="top"/>)", R"({"headerPlace": 0})"},
         {R"(<O HeaderPlace="LEFT"/>)", R"({"headerPlace": 1})"}},
        "axstudio.fbs.TabControlOptions");

    // Item, item, a panel, item: the panel ends the items; an element without "ctype" is
    // passed over.
    const std::string sequence = vorn::test::TempDir::read(
        convert(TabControlReader::getInstance(), std::string("<O><Children>") + item + "<AbstractNodeData/>" +
                                                     item + R"(<AbstractNodeData ctype="PanelObjectData"/>)" +
                                                     item + "</Children></O>"));
    // The tables are read in place, so control and all that is reached from it point into
    // sequence, which has to outlive them.
    const auto* control = flatbuffers::GetRoot<axstudio::fbs::TabControlOptions>(sequence.data());
    ASSERT_NE(control->tabItems(), nullptr);
    // Three items go in and two come out, since the third stands after the panel.
    ASSERT_EQ(control->tabItems()->size(), 2u);
    for (const axstudio::fbs::TabItemOptions* converted : *control->tabItems())
    {
        ASSERT_NE(converted->header(), nullptr);
        EXPECT_EQ(axstudio::textOf(converted->header()->titleText()), "t");
        ASSERT_NE(converted->container(), nullptr);
        EXPECT_EQ(axstudio::textOf(converted->container()->classname()), "Panel");
    }

    // A header's defaults and its colour's low bytes; alpha always 255.
    expectTables(TabHeaderReader::getInstance(),
                 {{"<Header/>",
                   R"({"fontSize": 12, "titleText": "", "textColor": {"a": 255, "r": 255, "g": 255, "b": 255},
                                   "fontResource": {"path": ""}, "normalBackFile": {"path": ""}})"},
                  {R"(<Header FontSize="15" TitleText="one"><TextColor A="0" R="300" G="2"/>
                        <FontResource Type="PlistSubImage" Path="f.ttf"/>
                        <NormalBackFileData Type="PlistSubImage" Path="n.png" Plist="s.plist"/></Header>)",
                   R"({"fontSize": 15, "titleText": "one", "textColor": {"a": 255, "r": 44, "g": 2, "b": 255},
                       "fontResource": {"path": "f.ttf", "resourceType": 1},
                       "normalBackFile": {"path": "n.png", "plistFile": "s.plist", "resourceType": 1}})"}},
                 "axstudio.fbs.TabHeaderOptions");
    // Both files name a sheet, but only the background's is expected in the list; the font's
    // "font.plist" must not appear.
    std::vector<std::string> sheets;
    convert(TabControlReader::getInstance(),
            R"(<O><Children><AbstractNodeData ctype="TabItemObjectData"><Header>
                 <FontResource Type="PlistSubImage" Path="f.ttf" Plist="font.plist"/>
                 <PressedBackFileData Type="PlistSubImage" Path="p.png" Plist="s.plist"/></Header>
               </AbstractNodeData></Children></O>)",
            &sheets);
    EXPECT_EQ(sheets, (std::vector<std::string>{"s.plist"}));
}

TEST_F(TabControlReaderTest, AnItemsChildrenGoIntoItsContainer)
{
    // The conversion changes this document: it copies the item's children under the container
    // element. The test therefore keeps the document and looks at it again after the call.
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(R"(<AbstractNodeData ctype="TabItemObjectData">
        <Container Name="box"/>
        <Children><AbstractNodeData ctype="ButtonObjectData" Name="a"/>
                  <AbstractNodeData ctype="ButtonObjectData" Name="b"/></Children></AbstractNodeData>)"));
    flatbuffers::FlatBufferBuilder* builder = serializer->createBuilderForTest();
    // Finish makes the item's table the root of the buffer, which GetRoot below needs in order to
    // find it.
    builder->Finish(TabItemReader::getInstance()->createTabItemOptions(document.first_child(), builder));
    // The container's last child is the copy, with both buttons.
    const pugi::xml_node copy = document.first_child().child("Container").last_child();
    // The container was written without child elements, so whatever is found here was put there by
    // the conversion.
    EXPECT_STREQ(copy.name(), "Children");
    EXPECT_EQ(std::distance(copy.children().begin(), copy.children().end()), 2);
    // Points into the builder's own memory, so the builder must not be reset while options is in
    // use.
    const auto* options = flatbuffers::GetRoot<axstudio::fbs::TabItemOptions>(builder->GetBufferPointer());
    ASSERT_NE(options->container(), nullptr);
    EXPECT_EQ(axstudio::textOf(options->container()->classname()), "Panel");
    ASSERT_NE(options->container()->children(), nullptr);
    ASSERT_EQ(options->container()->children()->size(), 2u);
    for (const axstudio::fbs::NodeTree* button : *options->container()->children())
        EXPECT_EQ(axstudio::textOf(button->classname()), "Button");
}

TEST_F(TabControlReaderTest, LayoutFilesInsertTheTabsThenSelect)
{
    const std::string panel =
        R"({"classname": "Panel", "options": {"data": {"nodeOptions": {"name": "box"}}}})";
    // Index 2 exists only once all three tabs are in, so a selection made before the insertion
    // could not end up there. The middle tab has no header, and the first gives all the header
    // values checked below.
    TabControl* control = load(
        R"({"headerWidth": 70, "headerHeight": 25, "selectedTabZoom": 0.25, "selectedTabIndex": 2,
            "ignoreHeaderTextureSize": true, "widgetOptions": {"tag": 12},
            "tabItems": [{"header": {"titleText": "one", "fontSize": 14,
                                     "textColor": {"a": 255, "r": 1, "g": 2, "b": 3}}, "container": )" +
        panel + R"(}, {"container": )" + panel + R"(}, {"header": {"titleText": "three"}, "container": )" +
        panel + "}]}");
    ASSERT_NE(control, nullptr);
    // Stops the test on a wrong count, since the calls below index tabs 0 to 2.
    ASSERT_EQ(control->getTabCount(), 3);
    EXPECT_EQ(control->getSelectedTabIndex(), 2);
    EXPECT_EQ(control->getTag(), 12);
    EXPECT_EQ(control->getHeaderWidth(), 70);
    EXPECT_EQ(control->getHeaderHeight(), 25);
    EXPECT_FLOAT_EQ(control->getHeaderSelectedZoom(), 0.25f);
    EXPECT_EQ(control->getTabHeader(0)->getTitleText(), "one");
    EXPECT_FLOAT_EQ(control->getTabHeader(0)->getTitleFontSize(), 14.0f);
    EXPECT_EQ(control->getTabHeader(0)->getTitleColor(), ax::Color4B(1, 2, 3, 255));
    // A tab without a header gets one with its defaults.
    EXPECT_EQ(control->getTabHeader(1)->getTitleText(), "");
    EXPECT_EQ(control->getTabHeader(2)->getTitleText(), "three");
    // "box" is the name in the panel's own options, so the container is the node built from the
    // item's tree.
    EXPECT_EQ(control->getTabContainer(2)->getName(), "box");

    // A tab without a container is left out; the later ones keep coming.
    vorn::test::LogCapture capture;
    // Of three items the middle one has no container. Two tabs remain, and "kept" moves up from
    // position 2 to index 1.
    TabControl* gap =
        load(R"({"tabItems": [{"container": )" + panel + R"(}, {"header": {"titleText": "lost"}},
                                            {"header": {"titleText": "kept"}, "container": )" +
             panel + "}]}");
    ASSERT_NE(gap, nullptr);
    ASSERT_EQ(gap->getTabCount(), 2);
    EXPECT_EQ(gap->getTabHeader(1)->getTitleText(), "kept");
    EXPECT_EQ(capture.count("TabControl::insertTab: a tab needs a header and a container"), 1u)
        << capture.text();

    // No items, and a header place no control knows.
    TabControl* bare = load(R"({"headerPlace": 9})");
    // Neither the missing item list nor the place 9 makes the load fail; the control simply has no
    // tabs.
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->getTabCount(), 0);
}

// Unlike a missing container, which costs one tab, a container that fails verification makes the
// whole file give no node.
TEST_F(TabControlReaderTest, AContainerWhoseTableIsDamagedFailsTheFile)
{
    // The panel's options claim a string far past the buffer.
    const std::string file = "damaged.csb";
    // "MARK" serves as a marker that can be found again in the compiled bytes.
    layout(file,
           R"({"version": "10.0.3000.0", "nodeTree": {"classname": "TabControl", "options": {"data":
               {"tabItems": [{"container": {"classname": "Panel", "options": {"data": {"nodeOptions":
               {"name": "MARK"}}}}}]}}}})",
           kTabLayoutSchema);
    std::string bytes = vorn::test::TempDir::read(dir.file(file));
    const size_t mark = bytes.find("MARK");
    // Without this stop, the write at mark - 4 would land outside the string.
    ASSERT_NE(mark, std::string::npos);
    // The string's length, just before its bytes, grows far past the end.
    const uint32_t huge = 0x7fff0000u;
    // A FlatBuffers string has its length in the four bytes before its characters, hence mark - 4.
    // The new length is 2147418112, far more than the file holds; the file's size and the rest of
    // its bytes stay as they were.
    std::memcpy(&bytes[mark - 4], &huge, sizeof(huge));
    ax::Data data;
    data.copy(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<ssize_t>(bytes.size()));
    vorn::test::LogCapture capture;
    // Loads from memory, so the changed bytes need not be written back to the file.
    EXPECT_EQ(ax::CSLoader::createNode(data), nullptr);
    EXPECT_EQ(capture.count("fails verification"), 1u) << capture.text();
}

TEST_F(TabControlReaderTest, OnlyTheControlIsRegistered)
{
    ASSERT_NE(ax::CSLoader::getInstance(), nullptr);
    ax::ObjectFactory* factory = ax::ObjectFactory::getInstance();
    // The factory hands out the singleton itself, not a new reader.
    EXPECT_EQ(factory->createByName("TabControlReader"), TabControlReader::getInstance());
    // The header and item readers are reached through their own getInstance, as in the tests
    // above, and their names give null here.
    EXPECT_EQ(factory->createByName("TabHeaderReader"), nullptr);
    EXPECT_EQ(factory->createByName("TabItemReader"), nullptr);
    // The id, not the address, is compared, because a new reader could be given the address of a
    // freed one.
    const uint32_t id = TabControlReader::getInstance()->getObjectId();
    axstudio::destroyStudioSingletons();
    // Only the other readers register it: the teardown keeps it.
    EXPECT_EQ(TabControlReader::getInstance()->getObjectId(), id);
}

} // namespace
