/*
 * Loads small JSON widget trees that carry no version through GUIReader and checks the widgets
 * that come back. Each test writes its tree as text; read() wraps it with a design size, stores it
 * in the "old" folder of the test's directory and returns the root, which stays retained until
 * tear-down. SetUp has to run first, because the trees name btn.png and the file rows expect it
 * beside the JSON file. Only the JSON form is loaded here, although writeUiFile also produces the
 * binary twin.
 */
#include "engine/2d/SpriteFrame.h"
#include "engine/2d/SpriteFrameCache.h"
#include "engine/studio/GUIReader.h"
#include "engine/ui/Button.h"
#include "engine/ui/Helper.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextAtlas.h"
#include "tests/engine/studio/UiFileSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using vorn::test::runCommand;
using vorn::test::shellQuote;

// Files without a version, read by the old reader, which applies each widget's options itself.
class WidgetPropertiesReader0250Test : public vorn::test::UiFileTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(UiFileTest::SetUp());
        // The two commands are joined by &&, so a status of 0 means that the folder exists and the
        // icon was copied. Without the icon the size checks below would fail for the wrong reason.
        ASSERT_EQ(runCommand("mkdir -p " + shellQuote(dir.file("old")) +
                             " && cp /usr/share/icons/Adwaita/32x32/devices/drive-harddisk.png " +
                             shellQuote(dir.file("old/btn.png")))
                      .status,
                  0);
    }

    // Each call needs its own `stem`, since a repeated one overwrites the earlier files. A null
    // root passes through keep() untouched, so callers assert on the result.
    ax::ui::Widget* read(const std::string& stem, const std::string& tree)
    {
        const std::string path = writeUiFile(
            stem, R"({"designWidth": 480, "designHeight": 320, "widgetTree": )" + tree + "}", "old/");
        return keep(axstudio::GUIReader::getInstance()->widgetFromJsonFile(path));
    }

    ax::ui::Widget* find(ax::ui::Widget* root, const char* name)
    {
        return ax::ui::Helper::seekWidgetByName(root, name);
    }
};

TEST_F(WidgetPropertiesReader0250Test, ButtonImagesComeFromTheFilesFolderOrTheSheet)
{
    // The frame covers 16 x 16 of the same 32 x 32 picture and is registered under the file's own
    // name. The size of the button therefore tells which of the two sources was used.
    auto* frame = ax::SpriteFrame::create(dir.file("old/btn.png"), ax::Rect(0, 0, 16, 16));
    ASSERT_NE(frame, nullptr);
    ax::SpriteFrameCache::getInstance()->addSpriteFrame(frame, "btn.png");
    struct Row
    {
        const char* merged;
        std::string file;
        int type;
        ax::Size size;
    };
    // Both rows ask for "btn.png" and differ only in useMergedTexture: false gives the full path
    // with type 0, true gives the bare frame name with type 1.
    const Row rows[] = {
        {"false", dir.file("old/btn.png"), 0, {32, 32}},
        {"true", "btn.png", 1, {16, 16}},
    };
    int n = 0;
    for (const Row& row : rows)
    {
        ax::ui::Widget* root =
            read("button" + std::to_string(n++),
                 std::string(R"({"classname": "TextButton", "options": {"useMergedTexture": )") + row.merged +
                     R"(, "normal": "btn.png", "text": "go", "textColorR": 10}})");
        auto* button = dynamic_cast<ax::ui::Button*>(root);
        ASSERT_NE(button, nullptr) << row.merged;
        EXPECT_EQ(button->getNormalFile().file, row.file) << row.merged;
        EXPECT_EQ(button->getNormalFile().type, row.type) << row.merged;
        EXPECT_EQ(button->getContentSize(), row.size) << row.merged;
        EXPECT_EQ(button->getTitleText(), "go");
        // The tree sets textColorR alone; the missing green and blue count as 255.
        EXPECT_EQ(button->getTitleColor(), ax::Color3B(10, 255, 255));
    }
}

TEST_F(WidgetPropertiesReader0250Test, CommonOptionsAndChildrenAddedPlainly)
{
    // The root lists three children, but the class "Unknown" yields no widget, so two remain. The
    // first label has no name and is later looked up as "default".
    ax::ui::Widget* root = read("common", R"({"classname": "ImageView", "options": {"name": "parent",
        "ignoreSize": false, "width": 100, "height": 40, "anchorPointX": 0.5, "anchorPointY": 0.5,
        "fileName": "btn.png", "tag": 4, "actiontag": 9, "opacity": 100, "colorR": 10},
        "children": [
          {"classname": "Label", "options": {"x": 10, "y": 10, "anchorPointX": 0, "text": "hi", "flipX": true}},
          {"classname": "Unknown", "options": {"name": "lost"}, "children": [{"classname": "Label", "options": {}}]},
          {"classname": "ScrollView", "options": {"name": "scroll", "innerWidth": 400, "innerHeight": 300,
            "direction": 2, "bounceEnable": true, "colorG": 20, "clipAble": true}}]})");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->getTag(), 4);
    EXPECT_EQ(root->getActionTag(), 9);
    EXPECT_EQ(root->getOpacity(), 100);
    EXPECT_EQ(root->getColor(), ax::Color3B(10, 255, 255));
    EXPECT_EQ(static_cast<ax::ui::ImageView*>(root)->getRenderFile().file, dir.file("old/btn.png"));
    ASSERT_EQ(root->getChildrenCount(), 2u) << "the child of no widget is skipped with it";

    auto* label = dynamic_cast<ax::ui::Text*>(find(root, "default"));
    ASSERT_NE(label, nullptr) << "a widget without a name is named \"default\"";
    EXPECT_EQ(label->getString(), "hi");
    // The parent is 100 x 40 with a centred anchor, so a shift by that anchor would move the label
    // by 50 and 20.
    EXPECT_EQ(label->getPosition(), ax::Vec2(10, 10)) << "no shift by the parent's anchor";
    EXPECT_EQ(label->getAnchorPoint(), ax::Vec2(0, 0.5f)) << "a missing anchor component is kept";
    EXPECT_EQ(label->getColor(), ax::Color3B(255, 255, 255));
    EXPECT_EQ(label->getOpacity(), 255);
    EXPECT_TRUE(label->isFlippedX());

    auto* scroll = dynamic_cast<ax::ui::ScrollView*>(find(root, "scroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->getInnerContainerSize(), ax::Size(400, 300));
    EXPECT_EQ(scroll->getDirection(), ax::ui::ScrollView::Direction::Horizontal);
    EXPECT_TRUE(scroll->isBounceEnabled());
    EXPECT_EQ(scroll->getColor(), ax::Color3B(255, 20, 255));
}

TEST_F(WidgetPropertiesReader0250Test, AtlasItemSizeIsInPointsAndNeedsAllFiveKeys)
{
    // Items of 25 × 32 become 12 × 16; the atlas shows its pixels at half size again.
    director->setContentScaleFactor(2.0f);
    // Holds four of the five keys; a row adds charMapFile to complete them.
    const std::string all = R"("stringValue": "ab", "itemWidth": 25, "itemHeight": 32, "startCharMap": "a")";
    struct Row
    {
        const char* what;
        std::string options;
        std::string file;
        ax::Size size;
    };
    // Two characters of 12 points make 24, halved to 12; the height of 16 becomes 8. The other
    // rows lack a usable map or a start character and must leave the atlas without file or size.
    const Row rows[] = {
        {"all five", all + R"(, "charMapFile": "btn.png")", dir.file("old/btn.png"), {2 * 12 / 2, 16 / 2}},
        {"empty character map", all + R"(, "charMapFile": "")", "", {0, 0}},
        {"no start",
         R"("stringValue": "ab", "itemWidth": 25, "itemHeight": 32, "charMapFile": "btn.png")",
         "",
         {0, 0}},
    };
    int n = 0;
    for (const Row& row : rows)
    {
        auto* atlas = dynamic_cast<ax::ui::TextAtlas*>(
            read("atlas" + std::to_string(n++),
                 R"({"classname": "LabelAtlas", "options": {)" + row.options + "}}"));
        ASSERT_NE(atlas, nullptr) << row.what;
        EXPECT_EQ(atlas->getRenderFile().file, row.file) << row.what;
        EXPECT_EQ(atlas->getContentSize(), row.size) << row.what;
    }
}

} // namespace
