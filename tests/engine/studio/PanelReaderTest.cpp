/*
 * Follows the panel family (Layout, PageView, ScrollView, ListView) through its readers along
 * three routes: editor XML to a FlatBuffers table, a table to a widget, and the JSON-era keys, in
 * text or binary form, to a widget. The routes are mostly tested apart; the list gravity test
 * joins the first two by building a widget straight from converted XML. Some rows use odd values,
 * such as 300 for a byte or 2.9 for a direction, to fix the conversions. The readers and the
 * serializer are singletons, so two flags on them are put back by hand.
 */
#include "engine/2d/SpriteFrame.h"
#include "engine/renderer/Texture2D.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/LayoutReader.h"
#include "engine/studio/ListViewReader.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/PageViewReader.h"
#include "engine/studio/ScrollViewReader.h"
#include "engine/ui/Layout.h"
#include "engine/ui/LayoutParameter.h"
#include "engine/ui/ListView.h"
#include "engine/ui/PageView.h"
#include "engine/ui/ScrollView.h"
#include "tests/engine/studio/WidgetFormsSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using ax::ui::Layout;
using ax::ui::ListView;
using ax::ui::ScrollView;
using axstudio::LayoutReader;
using axstudio::ListViewReader;
using axstudio::PageViewReader;
using axstudio::ScrollViewReader;

// A 2x2 PNG made by ImageMagick, beside the layouts.
std::string panelImage(const vorn::test::TempDir& dir)
{
    // The name is fixed, because JSON further down refers to "bg.png" without a directory. 2>&1
    // puts the tool's error text into made.output, where the failure message shows it. The test
    // needs ImageMagick's convert command to be there to run.
    const std::string path = dir.file("bg.png");
    const auto made = vorn::test::runCommand("convert -size 2x2 xc:red " + path + " 2>&1");
    EXPECT_EQ(made.status, 0) << made.output;
    return path;
}

class PanelReaderTest : public vorn::test::WidgetFormsTest
{
protected:
    // The reader's table for one element, applied to a fresh widget by the reader.
    template <typename W>
    W* fromXml(axstudio::WidgetReader* reader, const std::string& xml)
    {
        // convert gives the path of the binary made from the XML. Its bytes are kept in the
        // fixture because the root table passed to the reader points into them.
        _buffers.push_back(vorn::test::TempDir::read(convert(reader, xml)));
        return dynamic_cast<W*>(
            reader->createNodeFromOptions(flatbuffers::GetRoot<flatbuffers::Table>(_buffers.back().data())));
    }

    std::vector<std::string> _buffers;
};

TEST_F(PanelReaderTest, XmlElementsIntoTheirTables)
{
    // What an element with no attributes must still write. The colour vector is (0, -0.5), the
    // opacity 255 and the three colours opaque black, and the nested tables exist with empty
    // strings.
    const char* const panelDefaults =
        R"({"clipEnabled": false, "colorType": 0, "bgColorOpacity": 255, "backGroundScale9Enabled": false,
            "colorVector": {"x": 0, "y": -0.5}, "capInsets": {"x": 0, "y": 0, "width": 0, "height": 0},
            "scale9Size": {"x": 0, "y": 0}, "bgColor": {"a": 255, "r": 0, "g": 0, "b": 0},
            "bgStartColor": {"a": 255, "r": 0, "g": 0, "b": 0}, "bgEndColor": {"a": 255, "r": 0, "g": 0, "b": 0},
            "backGroundImageData": {"path": "", "plistFile": "", "resourceType": 0}, "nodeOptions": {"name": ""}})";
    const char* const full =
        R"(<AbstractNodeData Name="p" ClipAble="True" ComboBoxIndex="2" BackColorAlpha="300" Scale9Enable="True"
            Scale9OriginX="1" Scale9OriginY="2" Scale9Width="3" Scale9Height="4">
            <Size X="30" Y="40"/><SingleColor A="7" R="1" G="2" B="3"/><FirstColor R="4" G="5" B="6"/>
            <EndColor A="0" R="7" G="8" B="9"/><ColorVector ScaleX="0.5" ScaleY="1"/>
            <FileData Type="Normal" Path="bg.png" Plist="no.plist"/></AbstractNodeData>)";
    // The opacity wraps to a byte: 300 - 256 = 44. The alphas 7 and 0 are dropped and 255 is
    // written, as for the colour without one. Scale9OriginX to Scale9Height become capInsets (1,
    // 2, 3, 4), while scale9Size comes from the Size element, (30, 40). With Type "Normal" the
    // resource type is 0, yet the plist name is still stored.
    const char* const fullExpected =
        R"({"clipEnabled": true, "colorType": 2, "bgColorOpacity": 44, "backGroundScale9Enabled": true,
            "capInsets": {"x": 1, "y": 2, "width": 3, "height": 4}, "scale9Size": {"x": 30, "y": 40},
            "bgColor": {"a": 255, "r": 1, "g": 2, "b": 3}, "bgStartColor": {"a": 255, "r": 4, "g": 5, "b": 6},
            "bgEndColor": {"a": 255, "r": 7, "g": 8, "b": 9}, "colorVector": {"x": 0.5, "y": 1},
            "backGroundImageData": {"path": "bg.png", "plistFile": "no.plist", "resourceType": 0},
            "nodeOptions": {"name": "p"}})";
    // Lower-case "true" is not scale-9, so its "Size" is not read.
    const char* const lowerCase =
        R"(<AbstractNodeData Scale9Enable="true"><Size X="30" Y="40"/></AbstractNodeData>)";
    const char* const lowerCaseExpected =
        R"({"backGroundScale9Enabled": false, "scale9Size": {"x": 0, "y": 0}})";
    // An expected text names just the fields its row is about: the lower-case row lists two and
    // leaves the other panel fields to the defaults row.
    expectXmlRows(
        LayoutReader::getInstance(), "axstudio.fbs.LayoutOptions",
        {{"<AbstractNodeData/>", panelDefaults}, {full, fullExpected}, {lowerCase, lowerCaseExpected}});
    // The page view's table is the panel's.
    expectXmlRows(PageViewReader::getInstance(), "axstudio.fbs.LayoutOptions", {{full, fullExpected}});

    // The direction texts map to Vertical 1, Horizontal 2 and Vertical_Horizontal 3; the unknown
    // text "Both" gives 0, the same as no text. The bar flags start as true, and "False" and "no"
    // both turn one off, while the bounce flag starts as false. The inner size is 200 x 300
    // without an InnerNodeSize element. The panel part follows the panel rules, so an alpha of 300
    // becomes 44 here too.
    expectXmlRows(
        ScrollViewReader::getInstance(), "axstudio.fbs.ScrollViewOptions",
        {{"<AbstractNodeData/>",
          R"({"innerSize": {"x": 200, "y": 300}, "direction": 0, "bounceEnabled": false, "scrollbarEnabled": true,
              "scrollbarAutoHide": true, "scrollbarAutoHideTime": 0.2, "bgColorOpacity": 255,
              "colorVector": {"x": 0, "y": -0.5}})"},
         {R"(<AbstractNodeData ScrollDirectionType="Both" BarEnabled="False"/>)",
          R"({"direction": 0, "scrollbarEnabled": false})"},
         {R"(<AbstractNodeData ScrollDirectionType="Vertical_Horizontal" IsBounceEnabled="True" BarAutoHide="no"
              BarAutoHideTime="1.5" BackColorAlpha="300"><InnerNodeSize Width="500" Height="600"/>
              <SingleColor R="9"/></AbstractNodeData>)",
          R"({"direction": 3, "bounceEnabled": true, "scrollbarAutoHide": false, "scrollbarAutoHideTime": 1.5,
              "innerSize": {"x": 500, "y": 600}, "bgColorOpacity": 44, "bgColor": {"a": 255, "r": 9}})"},
         {R"(<AbstractNodeData ScrollDirectionType="Horizontal"/>)", R"({"direction": 2})"},
         {R"(<AbstractNodeData ScrollDirectionType="Vertical"/>)", R"({"direction": 1})"}});

    // The three list texts are stored as written; their meaning is settled when the table is
    // applied. itemMargin is a whole number in this table, so 12.5 is cut to 12.
    expectXmlRows(
        ListViewReader::getInstance(), "axstudio.fbs.ListViewOptions",
        {{"<AbstractNodeData/>",
          R"({"directionType": "", "horizontalType": "", "verticalType": "", "itemMargin": 0, "direction": 0,
              "innerSize": {"x": 200, "y": 300}, "bounceEnabled": false, "colorVector": {"x": 0, "y": -0.5}})"},
         {R"(<AbstractNodeData DirectionType="Vertical" HorizontalType="Align_Right" VerticalType="Align_Bottom"
              ItemMargin="12.5" IsBounceEnabled="True" ClipAble="True"><InnerNodeSize Width="5" Height="6"/>
              </AbstractNodeData>)",
          R"({"directionType": "Vertical", "horizontalType": "Align_Right", "verticalType": "Align_Bottom",
              "itemMargin": 12, "bounceEnabled": true, "clipEnabled": true, "innerSize": {"x": 5, "y": 6}})"}});

    // The list's own direction slot is never written.
    const std::string listBinary =
        convert(ListViewReader::getInstance(), R"(<AbstractNodeData DirectionType="Vertical"/>)");
    // A 0 in the expected JSON cannot by itself tell an unwritten field from a stored zero, so
    // this part turns the binary back into JSON and looks for the key itself.
    std::string error;
    const auto stored =
        vorn::test::flatcJson(dir, {listBinary}, "axstudio.fbs.ListViewOptions", error, false);
    ASSERT_EQ(stored.size(), 1u) << error;
    // The closing quote belongs to the search text: without it "directionType", which is stored,
    // would match.
    EXPECT_EQ(stored[0].find("\"direction\""), std::string::npos) << stored[0];
}

TEST_F(PanelReaderTest, ImageElementsListTheirSheetsByType)
{
    struct Row
    {
        axstudio::WidgetReader* reader;
        const char* type;
        bool simulator;
        std::vector<std::string> sheets;
        // 1 means a frame from a sheet, 0 a plain file path.
        int resourceType;
    };
    // The second row differs from the first in the simulator flag alone, which empties the sheet
    // list and turns type 1 into 0. "Normal" and "Default" list nothing even though the element
    // names a Plist.
    const Row rows[] = {
        {LayoutReader::getInstance(), "MarkedSubImage", false, {"a.plist"}, 1},
        {LayoutReader::getInstance(), "MarkedSubImage", true, {}, 0},
        {ScrollViewReader::getInstance(), "PlistSubImage", false, {"a.plist"}, 1},
        {ListViewReader::getInstance(), "Normal", false, {}, 0},
        {ListViewReader::getInstance(), "Default", false, {}, 0},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.type);
        // The flag lives on the shared serializer, so each row sets its own value before
        // converting, and the test ends by putting false back for the tests that follow.
        axstudio::XmlLayoutSerializer::getInstance()->_isSimulator = row.simulator;
        std::vector<std::string> sheets;
        _buffers.push_back(vorn::test::TempDir::read(
            convert(row.reader,
                    std::string(R"(<AbstractNodeData><FileData Path="f.png" Plist="a.plist" Type=")") +
                        row.type + "\"/></AbstractNodeData>",
                    &sheets)));
        EXPECT_EQ(sheets, row.sheets);
        // All rows are read through LayoutOptions, also those from the scroll and list readers.
        // This works as long as backGroundImageData has the same slot in the three tables, since
        // FlatBuffers finds fields by slot and not by name.
        const auto* options = flatbuffers::GetRoot<axstudio::fbs::LayoutOptions>(_buffers.back().data());
        ASSERT_NE(options->backGroundImageData(), nullptr);
        EXPECT_EQ(options->backGroundImageData()->resourceType(), row.resourceType);
        // The sheet name is stored even where the type is 0 and nothing was listed.
        EXPECT_EQ(options->backGroundImageData()->plistFile()->str(), "a.plist");
    }
    axstudio::XmlLayoutSerializer::getInstance()->_isSimulator = false;
}

TEST_F(PanelReaderTest, LayoutFilesOntoPanels)
{
    const std::string image = panelImage(dir);
    // A fragment without outer braces: a row joins it to common with a comma and adds its own
    // keys. The alpha values 0 and 9 have no effect on what the rows check, as the widget's
    // colours are Color3B.
    const std::string background =
        R"("clipEnabled": true, "colorType": 2, "bgColorOpacity": 44, "colorVector": {"x": 1, "y": 0},
           "bgColor": {"a": 0, "r": 1, "g": 2, "b": 3}, "bgStartColor": {"a": 9, "r": 4, "g": 5, "b": 6},
           "bgEndColor": {"a": 255, "r": 7, "g": 8, "b": 9}, "capInsets": {"x": 0, "y": 0, "width": 1, "height": 1})";
    const std::string common =
        R"("nodeOptions": {"size": {"x": 100, "y": 50}, "color": {"a": 255, "r": 10, "g": 20, "b": 30}, "alpha": 128})";
    struct Row
    {
        const char* className;
        const char* table;
        std::string json;
        std::function<void(Layout*)> check;
    };
    // The lambdas with [&] refer to image, which must outlive the rows; it is declared before them
    // in the same scope.
    const std::vector<Row> rows = {
        {"Layout", "axstudio.fbs.LayoutOptions",
         "{" + background + ", " + common + R"(, "backGroundImageData": {"path": ")" + image + R"("}})",
         [&](Layout* l)
         {
             EXPECT_TRUE(l->isClippingEnabled());
             // colorType is the enum's number: 2 gives GRADIENT here, and 1 gives SOLID in the
             // Panel row.
             EXPECT_EQ(l->getBackGroundColorType(), Layout::BackGroundColorType::GRADIENT);
             EXPECT_EQ(l->getBackGroundColorOpacity(), 44);
             EXPECT_EQ(l->getBackGroundColorVector(), ax::Vec2(1, 0));
             EXPECT_EQ(l->getBackGroundColor(), ax::Color3B(1, 2, 3));
             EXPECT_EQ(l->getBackGroundStartColor(), ax::Color3B(4, 5, 6));
             EXPECT_EQ(l->getBackGroundEndColor(), ax::Color3B(7, 8, 9));
             EXPECT_EQ(l->getRenderFile().file, image);
             EXPECT_EQ(l->getColor(), ax::Color3B(10, 20, 30));
             EXPECT_EQ(l->getOpacity(), 128);
             EXPECT_EQ(l->getContentSize(), ax::Size(100, 50));
             // The table has no layout type.
             EXPECT_EQ(l->getLayoutType(), Layout::Type::ABSOLUTE);
         }},
        // Scale-9: the size is the scale-9 one, the insets the table's.
        {"Layout", "axstudio.fbs.LayoutOptions",
         "{" + background + ", " + common +
             R"(, "backGroundScale9Enabled": true, "scale9Size": {"x": 70, "y": 20},
            "backGroundImageData": {"path": ")" +
             image + R"("}})",
         [](Layout* l)
         {
             EXPECT_TRUE(l->isBackGroundImageScale9Enabled());
             // scale9Size (70, 20) wins over the (100, 50) in nodeOptions, which is present in
             // this row too.
             EXPECT_EQ(l->getContentSize(), ax::Size(70, 20));
             EXPECT_EQ(l->getBackGroundImageCapInsets(), ax::Rect(0, 0, 1, 1));
         }},
        // A type-1 image whose frame is not cached, and a type-0 image that is not a file: none.
        {"Layout", "axstudio.fbs.LayoutOptions",
         R"({"backGroundImageData": {"path": "missing.png", "plistFile": "bg.plist", "resourceType": 1}})",
         [](Layout* l) { EXPECT_EQ(l->getRenderFile().file, ""); }},
        {"Layout", "axstudio.fbs.LayoutOptions", R"({"backGroundImageData": {"path": "missing.png"}})",
         [](Layout* l) { EXPECT_EQ(l->getRenderFile().file, ""); }},
        {"Layout", "axstudio.fbs.LayoutOptions",
         R"({"backGroundImageData": {"path": ")" + image + R"(", "resourceType": 2}})",
         [](Layout* l) { EXPECT_EQ(l->getRenderFile().file, ""); }},
        // No structs: the widget keeps what it had; the common step still runs.
        {"Layout", "axstudio.fbs.LayoutOptions", "{}",
         [](Layout* l)
         {
             EXPECT_EQ(l->getBackGroundColorType(), Layout::BackGroundColorType::NONE);
             EXPECT_EQ(l->getBackGroundColorOpacity(), 255);
             EXPECT_EQ(l->getAnchorPoint(), ax::Vec2(0, 0));
         }},
        // The editor's older class name.
        {"Panel", "axstudio.fbs.LayoutOptions", R"({"colorType": 1})",
         [](Layout* l) { EXPECT_EQ(l->getBackGroundColorType(), Layout::BackGroundColorType::SOLID); }},
        // A page view reads the panel's table exactly as a panel does.
        {"PageView", "axstudio.fbs.LayoutOptions",
         "{" + background + ", " + common + R"(, "backGroundImageData": {"path": ")" + image + R"("}})",
         [&](Layout* l)
         {
             // ASSERT returns from this lambda only; the loop goes on with the next row.
             ASSERT_NE(dynamic_cast<ax::ui::PageView*>(l), nullptr);
             EXPECT_EQ(l->getBackGroundColorType(), Layout::BackGroundColorType::GRADIENT);
             EXPECT_EQ(l->getBackGroundStartColor(), ax::Color3B(4, 5, 6));
             EXPECT_EQ(l->getRenderFile().file, image);
             EXPECT_EQ(l->getContentSize(), ax::Size(100, 50));
         }},
        {"ScrollView", "axstudio.fbs.ScrollViewOptions",
         "{" + background + ", " + common +
             R"(, "innerSize": {"x": 300, "y": 400}, "direction": 2, "bounceEnabled": true,
                 "scrollbarAutoHide": false, "scrollbarAutoHideTime": 3})",
         [](Layout* l)
         {
             auto* s = dynamic_cast<ScrollView*>(l);
             ASSERT_NE(s, nullptr);
             EXPECT_EQ(s->getInnerContainerSize(), ax::Size(300, 400));
             EXPECT_EQ(s->getDirection(), ScrollView::Direction::Horizontal);
             EXPECT_TRUE(s->isBounceEnabled());
             // Without a stored bar flag the bar is on and takes the auto-hide fields.
             EXPECT_TRUE(s->isScrollBarEnabled());
             EXPECT_FALSE(s->isScrollBarAutoHideEnabled());
             EXPECT_FLOAT_EQ(s->getScrollBarAutoHideTime(), 3.0f);
             EXPECT_EQ(s->getBackGroundEndColor(), ax::Color3B(7, 8, 9));
             EXPECT_EQ(s->getContentSize(), ax::Size(100, 50));
         }},
        {"ScrollView", "axstudio.fbs.ScrollViewOptions",
         R"({"scrollbarEnabled": false, "direction": 7, "scrollbarAutoHide": false})",
         [](Layout* l)
         {
             auto* s = dynamic_cast<ScrollView*>(l);
             ASSERT_NE(s, nullptr);
             EXPECT_FALSE(s->isScrollBarEnabled());
             // Compared as an int because 7 is none of the named directions used here; the number
             // arrives unchanged.
             EXPECT_EQ(int(s->getDirection()), 7);
         }},
        {"ListView", "axstudio.fbs.ListViewOptions",
         "{" + background + ", " + common +
             R"(, "innerSize": {"x": 900, "y": 900}, "direction": 2, "directionType": "Vertical",
                 "itemMargin": 6, "bounceEnabled": true})",
         [](Layout* l)
         {
             auto* list = dynamic_cast<ListView*>(l);
             ASSERT_NE(list, nullptr);
             // The inner size is the list's own, not the file's.
             EXPECT_NE(list->getInnerContainerSize(), ax::Size(900, 900));
             // directionType "Vertical" decides, and the stored direction 2, which is Horizontal
             // in the scroll view row, has no effect.
             EXPECT_EQ(list->getDirection(), ScrollView::Direction::Vertical);
             EXPECT_FLOAT_EQ(list->getItemsMargin(), 6.0f);
             EXPECT_TRUE(list->isBounceEnabled());
             EXPECT_EQ(list->getBackGroundColor(), ax::Color3B(1, 2, 3));
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.json);
        auto* layout = dynamic_cast<Layout*>(fromCsb(row.className, row.table, row.json));
        ASSERT_NE(layout, nullptr);
        row.check(layout);
    }

    // A type-1 image shows once its frame is cached; a panel whose size follows its content
    // keeps its size after the common step.
    auto* frameTexture = new ax::Texture2D();
    // Four opaque red pixels, 2 x 2 x 4 bytes = 16, which matches the RGBA8 format and the size
    // passed below.
    const uint8_t pixels[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    frameTexture->initWithData(pixels, sizeof(pixels), ax::backend::PixelFormat::RGBA8,
                               ax::backend::PixelFormat::RGBA8, 2, 2, false);
    // The frame has to be in the cache under the path's name before the table is applied; the
    // earlier row with a type-1 image shows that an uncached frame gives no image.
    ax::SpriteFrameCache::getInstance()->addSpriteFrame(
        ax::SpriteFrame::createWithTexture(frameTexture, ax::Rect(0, 0, 2, 2)), "cached.png");
    // Gives up the reference from new; the sprite frame holds its own, so the texture lives on
    // with the cache.
    frameTexture->release();
    auto* framed = dynamic_cast<Layout*>(fromCsb(
        "Layout", "axstudio.fbs.LayoutOptions",
        R"({"backGroundImageData": {"path": "cached.png", "resourceType": 1}, "nodeOptions": {"size": {"x": 9, "y": 9}}})"));
    ASSERT_NE(framed, nullptr);
    EXPECT_EQ(framed->getRenderFile().file, "cached.png");
    EXPECT_EQ(framed->getRenderFile().type, 1);
    // nodeOptions gives (9, 9); the frame's 2x2 does not replace it.
    EXPECT_EQ(framed->getContentSize(), ax::Size(9, 9));
}

TEST_F(PanelReaderTest, ListDirectionAndGravityFromTheirTexts)
{
    using G = ax::ui::LinearLayoutParameter::LinearGravity;
    // No DirectionType makes the list horizontal, and "Vertical" makes it vertical with the
    // gravity from HorizontalType. "Horizontal" and "vertical" match neither case, so the new list
    // keeps its direction and gravity. A missing alignment gives TOP or LEFT, but a written
    // "Align_Top" or "Align_Left" keeps the starting gravity: a horizontal list passes that on as
    // CENTER_VERTICAL, while in a vertical one the item ends with NONE.
    struct Row
    {
        const char* attributes;
        ScrollView::Direction direction;
        // The gravity an item ends with, not the list's own setting: NONE means that the list left
        // the item's parameter without one.
        G itemGravity;
    };
    // A new list is vertical with gravity "vertical centre", which a vertical list leaves unset.
    const Row rows[] = {
        {"", ScrollView::Direction::Horizontal, G::TOP},
        {R"(VerticalType="Align_Bottom")", ScrollView::Direction::Horizontal, G::BOTTOM},
        {R"(VerticalType="Align_VerticalCenter")", ScrollView::Direction::Horizontal, G::CENTER_VERTICAL},
        {R"(VerticalType="Align_Top" HorizontalType="Align_Right")", ScrollView::Direction::Horizontal,
         G::CENTER_VERTICAL},
        {R"(DirectionType="Vertical")", ScrollView::Direction::Vertical, G::LEFT},
        {R"(DirectionType="Vertical" HorizontalType="Align_Right")", ScrollView::Direction::Vertical,
         G::RIGHT},
        {R"(DirectionType="Vertical" HorizontalType="Align_HorizontalCenter")",
         ScrollView::Direction::Vertical, G::CENTER_HORIZONTAL},
        {R"(DirectionType="Vertical" HorizontalType="Align_Left")", ScrollView::Direction::Vertical, G::NONE},
        {R"(DirectionType="Horizontal" VerticalType="Align_Bottom")", ScrollView::Direction::Vertical,
         G::NONE},
        {R"(DirectionType="vertical")", ScrollView::Direction::Vertical, G::NONE},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.attributes);
        ListView* list =
            fromXml<ListView>(ListViewReader::getInstance(),
                              std::string("<AbstractNodeData ") + row.attributes +
                                  R"( ItemMargin="12.5"><Size X="100" Y="100"/></AbstractNodeData>)");
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->getDirection(), row.direction);
        EXPECT_FLOAT_EQ(list->getItemsMargin(), 12.0f);
        ax::ui::Widget* item = ax::ui::Widget::create();
        item->setContentSize(ax::Size(10, 10));
        // The gravity is read from an item: the list gives it a LinearLayoutParameter that carries
        // the value, and forceDoLayout runs the layout now, without waiting for a frame to be
        // drawn.
        list->pushBackCustomItem(item);
        list->forceDoLayout();
        auto* parameter = dynamic_cast<ax::ui::LinearLayoutParameter*>(item->getLayoutParameter());
        ASSERT_NE(parameter, nullptr);
        EXPECT_EQ(parameter->getGravity(), row.itemGravity);
    }
}

TEST_F(PanelReaderTest, JsonEraFormsOfEveryContainer)
{
    // Each class's own colour defaults; then both forms of the same data.
    struct Defaults
    {
        Layout* widget;
        axstudio::WidgetReader* reader;
        // The two colours expected when their keys are missing. The start colour is white in all
        // rows and needs no column.
        ax::Color3B single;
        ax::Color3B end;
    };
    const Defaults defaults[] = {
        {ax::ui::PageView::create(), PageViewReader::getInstance(), {150, 150, 100}, {255, 150, 100}},
        {ListView::create(), ListViewReader::getInstance(), {150, 150, 255}, {150, 150, 255}},
        {ScrollView::create(), ScrollViewReader::getInstance(), {255, 150, 100}, {255, 150, 100}},
        {Layout::create(), LayoutReader::getInstance(), {150, 200, 255}, {150, 200, 255}},
        // The class decides, not the reader.
        {ax::ui::PageView::create(), LayoutReader::getInstance(), {150, 150, 100}, {255, 150, 100}},
    };
    for (const Defaults& d : defaults)
    {
        SCOPED_TRACE(d.widget->getDescription());
        // With only width and height in the JSON, the background values checked next are defaults.
        // A page view's end colour, (255, 150, 100), differs from its single colour, (150, 150,
        // 100), so the two are checked apart.
        applyJson(d.reader, d.widget, R"({"width": 40, "height": 30})");
        EXPECT_EQ(d.widget->getBackGroundColor(), d.single);
        EXPECT_EQ(d.widget->getBackGroundStartColor(), ax::Color3B(255, 255, 255));
        EXPECT_EQ(d.widget->getBackGroundEndColor(), d.end);
        // Missing keys give opacity 100 and a solid fill on this route, while an empty
        // LayoutOptions table above leaves 255 and no fill.
        EXPECT_EQ(d.widget->getBackGroundColorOpacity(), 100);
        EXPECT_EQ(d.widget->getBackGroundColorType(), Layout::BackGroundColorType::SOLID);
        EXPECT_EQ(d.widget->getBackGroundColorVector(), ax::Vec2(0, -0.5f));
        EXPECT_EQ(d.widget->getContentSize(), ax::Size(40, 30));
        EXPECT_EQ(d.widget->getBackGroundImageColor(), ax::Color3B(255, 255, 255));
    }

    const std::string image = panelImage(dir);
    // The JSON below names "bg.png" alone. With this base path it resolves to the full path in
    // image, which check compares, so the path is set before anything is applied.
    axstudio::GUIReader::getInstance()->setFilePath(dir.path());
    // One text serves the four containers, though some keys are checked on one class only:
    // innerWidth and innerHeight on the scroll view, gravity and itemMargin on the list. opacity
    // 90 and bgColorOpacity 77 differ, so the widget's opacity and the fill's cannot be confused.
    const std::string json =
        R"({"width": 64, "height": 48, "clipAble": true, "backGroundScale9Enable": true, "bgColorR": 1,
            "bgColorG": 2, "bgColorB": 300, "bgStartColorR": 4, "bgStartColorG": 5, "bgStartColorB": 6,
            "bgEndColorR": 7, "bgEndColorG": 8, "bgEndColorB": 9, "vectorX": 0.5, "vectorY": 1,
            "bgColorOpacity": 77, "colorType": 2, "capInsetsX": 1, "capInsetsY": 0, "capInsetsWidth": 0,
            "capInsetsHeight": 1, "layoutType": 2, "colorR": 10, "colorG": 20, "colorB": 30, "opacity": 90,
            "backGroundImageData": {"path": "bg.png", "plistFile": "", "resourceType": 0},
            "innerWidth": 500, "innerHeight": 600, "direction": 2.9, "bounceEnable": true, "gravity": 4,
            "itemMargin": 7.5})";
    auto check = [&](Layout* l, bool binary)
    {
        EXPECT_EQ(l->getContentSize(), ax::Size(64, 48));
        EXPECT_TRUE(l->isClippingEnabled());
        EXPECT_TRUE(l->isBackGroundImageScale9Enabled());
        // bgColorB 300 wraps to a byte: 300 - 256 = 44.
        EXPECT_EQ(l->getBackGroundColor(), ax::Color3B(1, 2, 44));
        EXPECT_EQ(l->getBackGroundStartColor(), ax::Color3B(4, 5, 6));
        EXPECT_EQ(l->getBackGroundEndColor(), ax::Color3B(7, 8, 9));
        EXPECT_EQ(l->getBackGroundColorVector(), ax::Vec2(0.5f, 1));
        EXPECT_EQ(l->getBackGroundColorOpacity(), 77);
        EXPECT_EQ(l->getBackGroundColorType(), Layout::BackGroundColorType::GRADIENT);
        EXPECT_EQ(l->getBackGroundImageCapInsets(), ax::Rect(1, 0, 0, 1));
        EXPECT_EQ(l->getRenderFile().file, image);
        // The colour keys colour the background image as well as the widget.
        EXPECT_EQ(l->getBackGroundImageColor(), ax::Color3B(10, 20, 30));
        EXPECT_EQ(l->getBackGroundImageOpacity(), 90);
        EXPECT_EQ(l->getColor(), ax::Color3B(10, 20, 30));
        EXPECT_EQ(l->getOpacity(), 90);
        (void)binary;
    };
    for (bool binary : {false, true})
    {
        SCOPED_TRACE(binary ? "binary" : "JSON");
        // Hands back the widget it was given, so creation, reading and cast fit one expression.
        // Each form starts from new widgets; otherwise the binary pass could succeed on values
        // left by the JSON pass.
        auto apply = [&](axstudio::WidgetReader* reader, Layout* widget)
        {
            if (binary)
                applyBinary(reader, widget, json);
            else
                applyJson(reader, widget, json);
            return widget;
        };
        Layout* panel = apply(LayoutReader::getInstance(), Layout::create());
        check(panel, binary);
        EXPECT_EQ(panel->getLayoutType(), Layout::Type::HORIZONTAL);

        Layout* page = apply(PageViewReader::getInstance(), ax::ui::PageView::create());
        check(page, binary);

        auto* scroll =
            dynamic_cast<ScrollView*>(apply(ScrollViewReader::getInstance(), ScrollView::create()));
        check(scroll, binary);
        EXPECT_EQ(scroll->getInnerContainerSize(), ax::Size(500, 600));
        // JSON truncates 2.9; the binary form reads the text as atoi does.
        EXPECT_EQ(scroll->getDirection(), ScrollView::Direction::Horizontal);
        EXPECT_TRUE(scroll->isBounceEnabled());

        auto* list = dynamic_cast<ListView*>(apply(ListViewReader::getInstance(), ListView::create()));
        check(list, binary);
        EXPECT_EQ(list->getDirection(), ScrollView::Direction::Horizontal);
        // The fraction survives on this route; the XML route stores whole margins and turns 12.5
        // into 12.
        EXPECT_FLOAT_EQ(list->getItemsMargin(), 7.5f);
        ax::ui::Widget* item = ax::ui::Widget::create();
        list->pushBackCustomItem(item);
        list->forceDoLayout();
        auto* parameter = dynamic_cast<ax::ui::LinearLayoutParameter*>(item->getLayoutParameter());
        ASSERT_NE(parameter, nullptr);
        // gravity 4 is BOTTOM for a horizontal list; in the defaults test below gravity 3 gives
        // TOP.
        EXPECT_EQ(parameter->getGravity(), ax::ui::LinearLayoutParameter::LinearGravity::BOTTOM);
    }
}

TEST_F(PanelReaderTest, JsonEraDefaultsAndTheirDocumentedDifferences)
{
    // JSON: without layout type the type stays; without direction a scroll view is vertical and
    // a list horizontal with gravity 3; inner size 200 x 200.
    Layout* typed = Layout::create();
    // RELATIVE is not what a new panel has, so the check can tell a kept type from a reset one.
    typed->setLayoutType(Layout::Type::RELATIVE);
    applyJson(LayoutReader::getInstance(), typed, "{}");
    EXPECT_EQ(typed->getLayoutType(), Layout::Type::RELATIVE);

    ScrollView* scroll = ScrollView::create();
    // JSON wants a real boolean here: the number 1 does not count and bounce stays off. The binary
    // form below is the other way round: clipAble 1 counts and the text "true" does not.
    applyJson(ScrollViewReader::getInstance(), scroll, R"({"bounceEnable": 1})");
    EXPECT_EQ(scroll->getDirection(), ScrollView::Direction::Vertical);
    EXPECT_EQ(scroll->getInnerContainerSize(), ax::Size(200, 200));
    EXPECT_FALSE(scroll->isBounceEnabled());

    ListView* list = ListView::create();
    applyJson(ListViewReader::getInstance(), list, "{}");
    EXPECT_EQ(list->getDirection(), ScrollView::Direction::Horizontal);
    EXPECT_FLOAT_EQ(list->getItemsMargin(), 0.0f);
    ax::ui::Widget* item = ax::ui::Widget::create();
    list->pushBackCustomItem(item);
    list->forceDoLayout();
    auto* parameter = dynamic_cast<ax::ui::LinearLayoutParameter*>(item->getLayoutParameter());
    ASSERT_NE(parameter, nullptr);
    EXPECT_EQ(parameter->getGravity(), ax::ui::LinearLayoutParameter::LinearGravity::TOP);

    // Binary: no background keys give black colours, vector (0, 0) and layout type 0; the
    // current colour opacity stays. "true" is not 1.
    Layout* bare = Layout::create();
    // Values from before the call show which fields the reader touches: opacity 33 survives, while
    // VERTICAL becomes ABSOLUTE and the colour (9, 9, 9) becomes black.
    bare->setBackGroundColorOpacity(33);
    bare->setLayoutType(Layout::Type::VERTICAL);
    bare->setBackGroundColor(ax::Color3B(9, 9, 9));
    applyBinary(LayoutReader::getInstance(), bare, R"({"clipAble": "true", "name": "bare"})");
    EXPECT_EQ(bare->getBackGroundColor(), ax::Color3B(0, 0, 0));
    EXPECT_EQ(bare->getBackGroundStartColor(), ax::Color3B(0, 0, 0));
    EXPECT_EQ(bare->getBackGroundEndColor(), ax::Color3B(0, 0, 0));
    EXPECT_EQ(bare->getBackGroundColorVector(), ax::Vec2(0, 0));
    EXPECT_EQ(bare->getBackGroundColorOpacity(), 33);
    EXPECT_EQ(bare->getLayoutType(), Layout::Type::ABSOLUTE);
    EXPECT_FALSE(bare->isClippingEnabled());
    EXPECT_EQ(bare->getName(), "bare");
    applyBinary(LayoutReader::getInstance(), bare, R"({"clipAble": 1})");
    EXPECT_TRUE(bare->isClippingEnabled());

    // Binary inner size: a side the node lacks keeps the view's; "true" is not 1 for bounce.
    ScrollView* sided = ScrollView::create();
    // Two unlike sides tell the halves apart: innerWidth 400 replaces 321, and the missing
    // innerHeight leaves 123.
    sided->setInnerContainerSize(ax::Size(321, 123));
    applyBinary(ScrollViewReader::getInstance(), sided, R"({"innerWidth": 400, "bounceEnable": "true"})");
    EXPECT_EQ(sided->getInnerContainerSize(), ax::Size(400, 123));
    EXPECT_FALSE(sided->isBounceEnabled());

    // Binary adapt-screen sizes the panel to the window; short and odd resource nodes load
    // nothing.
    Layout* screen = Layout::create();
    applyBinary(LayoutReader::getInstance(), screen,
                R"({"adaptScreen": 1, "backGroundImageData": {"path": "bg.png", "plistFile": ""},
                    "colorType": 1})");
    EXPECT_EQ(screen->getContentSize(), director->getWinSize());
    EXPECT_EQ(screen->getRenderFile().file, "");
    // colorType comes after the short image node and is still applied, so the reader carries on
    // past it.
    EXPECT_EQ(screen->getBackGroundColorType(), Layout::BackGroundColorType::SOLID);
    // The flag sits on the shared reader and would outlast this step, so it is cleared by hand
    // before the next panel is read.
    LayoutReader::getInstance()->pendingAdaptScreen = false;

    // Keys of the wrong kind read as absent in JSON.
    Layout* odd = Layout::create();
    applyJson(
        LayoutReader::getInstance(), odd,
        R"({"bgColorR": "9", "colorType": [2], "backGroundImageData": 5, "layoutType": "x", "vectorY": {}})");
    // The results equal those for missing keys. The string "9" does not become red 9, so the
    // colour is the panel's default (150, 200, 255); the array leaves the solid fill, the object
    // leaves -0.5 in the vector, and the layout type is the one a new panel already has.
    EXPECT_EQ(odd->getBackGroundColor(), ax::Color3B(150, 200, 255));
    EXPECT_EQ(odd->getBackGroundColorType(), Layout::BackGroundColorType::SOLID);
    EXPECT_EQ(odd->getBackGroundColorVector(), ax::Vec2(0, -0.5f));
    EXPECT_EQ(odd->getLayoutType(), Layout::Type::ABSOLUTE);
    EXPECT_EQ(odd->getRenderFile().file, "");
}

TEST_F(PanelReaderTest, RegisteredByNameAndTornDown)
{
    // The loader is brought up before any name is looked up. Keep this order: nothing in the test
    // shows that the readers' names exist without it.
    ASSERT_NE(ax::CSLoader::getInstance(), nullptr);
    ax::ObjectFactory* factory = ax::ObjectFactory::getInstance();
    // Pointer equality: the factory must hand out the shared reader, not a second one with flags
    // of its own.
    EXPECT_EQ(factory->createByName("LayoutReader"), LayoutReader::getInstance());
    EXPECT_EQ(factory->createByName("ScrollViewReader"), ScrollViewReader::getInstance());
    EXPECT_EQ(factory->createByName("PageViewReader"), PageViewReader::getInstance());
    EXPECT_EQ(factory->createByName("ListViewReader"), ListViewReader::getInstance());
    // The class chain: scroll and page views are panels, a list view a scroll view.
    EXPECT_NE(dynamic_cast<LayoutReader*>(ScrollViewReader::getInstance()), nullptr);
    EXPECT_NE(dynamic_cast<LayoutReader*>(PageViewReader::getInstance()), nullptr);
    EXPECT_NE(dynamic_cast<ScrollViewReader*>(ListViewReader::getInstance()), nullptr);

    // Ids are saved instead of pointers, because a new singleton may be placed at the address of a
    // destroyed one, and a pointer comparison would then fail for no reason.
    const uint32_t ids[] = {
        LayoutReader::getInstance()->getObjectId(), ScrollViewReader::getInstance()->getObjectId(),
        PageViewReader::getInstance()->getObjectId(), ListViewReader::getInstance()->getObjectId()};
    axstudio::destroyStudioSingletons();
    EXPECT_NE(LayoutReader::getInstance()->getObjectId(), ids[0]);
    EXPECT_NE(ScrollViewReader::getInstance()->getObjectId(), ids[1]);
    EXPECT_NE(PageViewReader::getInstance()->getObjectId(), ids[2]);
    EXPECT_NE(ListViewReader::getInstance()->getObjectId(), ids[3]);
}

} // namespace
