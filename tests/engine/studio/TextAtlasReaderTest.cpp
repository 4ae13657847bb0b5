#include "engine/studio/TextAtlasReader.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/ui/TextAtlas.h"
#include "tests/engine/studio/WidgetFormsSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using ax::ui::TextAtlas;
using axstudio::TextAtlasReader;

class TextAtlasReaderTest : public vorn::test::WidgetFormsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WidgetFormsTest::SetUp());
        // Ten cells of 16 x 32 in ten colours, side by side, by ImageMagick.
        charMap = dir.file("digits.png");
        std::string cells;
        for (const char* color :
             {"red", "lime", "blue", "yellow", "cyan", "magenta", "white", "orange", "purple", "gray"})
            cells += std::string(" -size 16x32 xc:") + color;
        const auto made = vorn::test::runCommand("convert" + cells + " +append " + charMap + " 2>&1");
        ASSERT_EQ(made.status, 0) << made.output;
        axstudio::GUIReader::getInstance()->setFilePath(dir.path());
    }

    std::string charMap;
};

TEST_F(TextAtlasReaderTest, XmlElementsIntoTheirTables)
{
    expectXmlRows(
        TextAtlasReader::getInstance(), "axstudio.fbs.TextAtlasOptions",
        {{"<AbstractNodeData/>",
          R"({"stringValue": "0123456789", "startCharMap": "", "itemWidth": 0, "itemHeight": 0,
                        "charMapFileData": {"path": "", "plistFile": "", "resourceType": 0}})"},
         // "Type" is ignored; a later attribute wins; integers as atoi reads them.
         {R"(<AbstractNodeData LabelText="3021" CharWidth="16px" CharHeight="x" StartChar="0" CharWidth="17">
                         <LabelAtlasFileImage_CNB Type="PlistSubImage" Path="digits.png" Plist="s.plist"/>
                       </AbstractNodeData>)",
          R"({"stringValue": "3021", "startCharMap": "0", "itemWidth": 17, "itemHeight": 0,
                        "charMapFileData": {"path": "digits.png", "plistFile": "s.plist", "resourceType": 0}})"}});
    // Zero cell sizes are left out of the buffer; no sheet is listed.
    std::vector<std::string> sheets;
    const std::string bare = convert(TextAtlasReader::getInstance(),
                                     R"(<AbstractNodeData><LabelAtlasFileImage_CNB Type="PlistSubImage"
                                         Path="a.png" Plist="s.plist"/></AbstractNodeData>)",
                                     &sheets);
    EXPECT_TRUE(sheets.empty());
    std::string error;
    const auto stored = vorn::test::flatcJson(dir, {bare}, "axstudio.fbs.TextAtlasOptions", error, false);
    ASSERT_EQ(stored.size(), 1u) << error;
    EXPECT_EQ(stored[0].find("itemWidth"), std::string::npos) << stored[0];
}

TEST_F(TextAtlasReaderTest, LayoutFilesOntoTheAtlasText)
{
    const std::string cells =
        R"("stringValue": "3021", "startCharMap": "0", "itemWidth": 16, "itemHeight": 32)";
    // Whatever size the common options hold, the text's size is its own.
    auto* shown = dynamic_cast<TextAtlas*>(
        fromCsb("TextAtlas", "axstudio.fbs.TextAtlasOptions",
                R"({"charMapFileData": {"path": ")" + charMap + R"("}, )" + cells +
                    R"(, "nodeOptions": {"size": {"x": 300, "y": 5}, "position": {"x": 4, "y": 6}}})"));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getString(), "3021");
    EXPECT_EQ(shown->getRenderFile().file, charMap);
    EXPECT_TRUE(shown->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(shown->getContentSize(), ax::Size(64, 32));
    EXPECT_EQ(shown->getPosition(), ax::Vec2(4, 6));

    // The stored path goes as it is, no folder in front (the search paths find it).
    auto* relative =
        dynamic_cast<TextAtlas*>(fromCsb("TextAtlas", "axstudio.fbs.TextAtlasOptions",
                                         R"({"charMapFileData": {"path": "digits.png"}, )" + cells + "}"));
    ASSERT_NE(relative, nullptr);
    EXPECT_EQ(relative->getRenderFile().file, "digits.png");

    // A missing map, a sheet frame and no reference at all leave the text as it was; the
    // common options apply all the same.
    for (const std::string& reference :
         {std::string(R"("charMapFileData": {"path": "nothere.png"}, )"),
          R"("charMapFileData": {"path": ")" + charMap + R"(", "resourceType": 1}, )", std::string()})
    {
        SCOPED_TRACE(reference);
        auto* left = dynamic_cast<TextAtlas*>(
            fromCsb("TextAtlas", "axstudio.fbs.TextAtlasOptions",
                    "{" + reference + cells + R"(, "nodeOptions": {"position": {"x": 4, "y": 6}}})"));
        ASSERT_NE(left, nullptr);
        EXPECT_EQ(left->getString(), "");
        EXPECT_EQ(left->getRenderFile().file, "");
        EXPECT_EQ(left->getPosition(), ax::Vec2(4, 6));
    }
}

TEST_F(TextAtlasReaderTest, JsonEraForms)
{
    // JSON: the folder in front, cells 24 x 32 and "12345678" by default.
    TextAtlas* json = TextAtlas::create();
    applyJson(TextAtlasReader::getInstance(), json,
              R"({"charMapFileData": {"path": "digits.png"}, "startCharMap": "0", "colorB": 5})");
    EXPECT_EQ(json->getString(), "12345678");
    EXPECT_EQ(json->getRenderFile().file, dir.path() + "digits.png");
    // The map holds six cells 24 wide: "1" to "5" of the text.
    EXPECT_EQ(json->getContentSize(), ax::Size(5 * 24, 32));
    EXPECT_EQ(json->getColor(), ax::Color3B(255, 255, 5));
    // Another resource type sets neither text nor map; the colours still apply.
    TextAtlas* sheet = TextAtlas::create();
    applyJson(TextAtlasReader::getInstance(), sheet,
              R"({"charMapFileData": {"path": "digits.png", "resourceType": 1}, "stringValue": "12",
                  "colorR": 1})");
    EXPECT_EQ(sheet->getString(), "");
    EXPECT_EQ(sheet->getColor(), ax::Color3B(1, 255, 255));

    // Binary: float cells truncated (23.9 is 23); setProperty runs in every case, a size no int
    // holds reads as 0.
    struct Row
    {
        std::string json;
        std::string text;
        ax::Size size; // negative: not checked (no map)
    };
    const Row rows[] = {
        {R"({"charMapFileData": {"path": "digits.png", "plistFile": "", "resourceType": 0}, "stringValue": "30",
             "itemWidth": 23.9, "itemHeight": "32.7", "startCharMap": "0"})",
         "30", ax::Size(46, 32)},
        {R"({"stringValue": "7"})", "7", ax::Size(-1, -1)},
        {R"({"charMapFileData": {"path": "digits.png", "plistFile": "", "resourceType": 0}, "stringValue": "1",
             "itemWidth": "nan", "itemHeight": "1e39", "startCharMap": "0"})",
         "1", ax::Size(0, 0)},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.json);
        TextAtlas* binary = TextAtlas::create();
        applyBinary(TextAtlasReader::getInstance(), binary, row.json);
        EXPECT_EQ(binary->getString(), row.text);
        if (row.size.width >= 0)
        {
            EXPECT_EQ(binary->getContentSize(), row.size);
        }
    }
}

TEST_F(TextAtlasReaderTest, JsonObjectsAgreeWithTheirBinaryTwins)
{
    auto make = [] { return TextAtlas::create(); };
    auto state = [](ax::ui::Widget* widget)
    {
        auto* atlas = static_cast<TextAtlas*>(widget);
        const ax::Size size = atlas->getContentSize();
        return WidgetState{{"text", atlas->getString()},
                           {"map", atlas->getRenderFile().file},
                           {"size", std::to_string(size.width) + "x" + std::to_string(size.height)},
                           {"colour", std::to_string(atlas->getColor().b)}};
    };
    const std::string map = R"("charMapFileData": {"path": "digits.png", "plistFile": "", "resourceType": )";
    expectTwinRows(
        TextAtlasReader::getInstance(), make, state,
        {{"{" + map + R"(0}, "stringValue": "3021", "itemWidth": 16, "itemHeight": 32, "startCharMap": "0",
              "colorB": 5})",
          {}},
         // JSON's default cells and text; binary passes 0 and an empty text.
         {"{" + map + R"(0}, "startCharMap": "0"})", {"text", "size"}},
         // A sheet's map: JSON leaves the atlas text; binary still sets it, with the frame's name
         // as its file (found here by the search paths).
         {"{" + map + R"(1}, "stringValue": "12", "itemWidth": 16, "itemHeight": 32, "startCharMap": "0"})",
          {"text", "map", "size"}}});
}

TEST_F(TextAtlasReaderTest, RegisteredByNameAndTornDown)
{
    ASSERT_NE(ax::CSLoader::getInstance(), nullptr);
    EXPECT_EQ(ax::ObjectFactory::getInstance()->createByName("TextAtlasReader"),
              TextAtlasReader::getInstance());
    const uint32_t id = TextAtlasReader::getInstance()->getObjectId();
    axstudio::destroyStudioSingletons();
    EXPECT_NE(TextAtlasReader::getInstance()->getObjectId(), id);
}

} // namespace
