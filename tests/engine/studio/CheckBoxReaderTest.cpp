/*
 * Checks how a check box gets its five images and its state from each form a layout can take: XML
 * elements converted into tables, finished layout files, and the older JSON and binary trees.
 * Every test works with the same five image files and one cached frame made in SetUp, and compares
 * the images by name in one fixed order. The forms differ on purpose in what a missing key does,
 * so many tests give the box images or a state beforehand to make an unwanted load visible.
 */
#include "engine/studio/CheckBoxReader.h"
#include "engine/2d/SpriteFrame.h"
#include "engine/renderer/Texture2D.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/ui/CheckBox.h"
#include "tests/engine/studio/WidgetFormsSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using ax::ui::CheckBox;
using axstudio::CheckBoxReader;

// The five image names of a check box in the order of its table.
std::vector<std::string> checkBoxFiles(CheckBox* box)
{
    // The normal cross comes third, ahead of the disabled background. Expected lists, the names in
    // the twin test and the arguments of loadTextures all follow this order, so a change here has
    // to be made in each of them.
    return {box->getBackNormalFile().file, box->getBackPressedFile().file, box->getCrossNormalFile().file,
            box->getBackDisabledFile().file, box->getCrossDisabledFile().file};
}

// The conversion and loading helpers come from the base fixture; this class adds only the images
// and the text that refers to them.
class CheckBoxReaderTest : public vorn::test::WidgetFormsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WidgetFormsTest::SetUp());
        // Five 8x8 images by ImageMagick, and one cached frame.
        const char* const colors[] = {"red", "green", "blue", "yellow", "cyan"};
        // Image i is "b<i>.png", so images[3] is the full path of "b3.png". The tests rely on this
        // numbering.
        for (int i = 0; i < 5; ++i)
        {
            images.push_back(dir.file("b" + std::to_string(i) + ".png"));
            // Needs ImageMagick's convert on the path. Stderr joins the output, so the check below
            // can print the reason for a failure.
            const auto made = vorn::test::runCommand(std::string("convert -size 8x8 xc:") + colors[i] + " " +
                                                     images[i] + " 2>&1");
            ASSERT_EQ(made.status, 0) << made.output;
        }
        auto* texture = new ax::Texture2D();
        // 8 x 8 pixels of four bytes make 256 bytes, all 255, which is opaque white.
        std::vector<uint8_t> pixels(8 * 8 * 4, 255);
        texture->initWithData(pixels.data(), pixels.size(), ax::backend::PixelFormat::RGBA8,
                              ax::backend::PixelFormat::RGBA8, 8, 8, false);
        // "frame.png" exists only in the cache and not on disk, so it loads where a reference asks
        // for a frame and cannot be mistaken for a file.
        ax::SpriteFrameCache::getInstance()->addSpriteFrame(
            ax::SpriteFrame::createWithTexture(texture, ax::Rect(0, 0, 8, 8)), "frame.png");
        // Gives up the reference from new; this must come after the frame is made, because the
        // frame is then what keeps the texture alive.
        texture->release();
        axstudio::GUIReader::getInstance()->setFilePath(dir.path());
    }

    // Uses the full path and leaves "plistFile" out, which is enough for layout files. The older
    // binary form needs all three members.
    std::string reference(int i, int type = 0) const
    {
        return R"({"path": ")" + images[i] + R"(", "resourceType": )" + std::to_string(type) + "}";
    }

    std::vector<std::string> images;
};

TEST_F(CheckBoxReaderTest, XmlElementsIntoTheirTables)
{
    // Each row is the XML and the fields it must give. "True" is matched exactly, so "true" in the
    // third row counts as false. A "Type" of MarkedSubImage or PlistSubImage gives resource type
    // 1; Normal, Default and a missing type give 0. The element "Unknown" adds nothing.
    expectXmlRows(CheckBoxReader::getInstance(), "axstudio.fbs.CheckBoxOptions",
                  {// No "CheckedState": stored false, unlike the table's default.
                   {"<AbstractNodeData/>",
                    R"({"selectedState": false, "displayState": true,
                        "backGroundBoxData": {"path": "", "plistFile": "", "resourceType": 0},
                        "backGroundBoxSelectedData": {"path": ""}, "frontCrossData": {"path": ""},
                        "backGroundBoxDisabledData": {"path": ""}, "frontCrossDisabledData": {"path": ""}})"},
                   {R"(<AbstractNodeData CheckedState="True" DisplayState="False"/>)",
                    R"({"selectedState": true, "displayState": false})"},
                   {R"(<AbstractNodeData CheckedState="true" DisplayState="True"/>)",
                    R"({"selectedState": false, "displayState": true})"},
                   {R"(<AbstractNodeData>
                         <NormalBackFileData Type="Normal" Path="a.png" Plist=""/>
                         <PressedBackFileData Type="MarkedSubImage" Path="b.png" Plist="s.plist"/>
                         <NodeNormalFileData Type="PlistSubImage" Path="c.png"/>
                         <DisableBackFileData Path="d.png"/>
                         <NodeDisableFileData Type="Default" Path="e.png"/>
                         <Unknown Path="z.png"/></AbstractNodeData>)",
                    R"({"backGroundBoxData": {"path": "a.png", "resourceType": 0},
                        "backGroundBoxSelectedData": {"path": "b.png", "plistFile": "s.plist", "resourceType": 1},
                        "frontCrossData": {"path": "c.png", "plistFile": "", "resourceType": 1},
                        "backGroundBoxDisabledData": {"path": "d.png", "resourceType": 0},
                        "frontCrossDisabledData": {"path": "e.png", "resourceType": 0}})"}});

    // Sheet images list their plists, an empty one for an element without "Plist".
    std::vector<std::string> sheets;
    convert(CheckBoxReader::getInstance(),
            R"(<AbstractNodeData><PressedBackFileData Type="MarkedSubImage" Path="b.png" Plist="s.plist"/>
                 <NodeNormalFileData Type="PlistSubImage" Path="c.png"/>
                 <NormalBackFileData Type="Normal" Path="a.png" Plist="n.plist"/></AbstractNodeData>)",
            &sheets);
    // The list follows the order of the elements, not that of the table. "n.plist" is absent
    // because its element has the type Normal, and the plist counts only for sheet images.
    EXPECT_EQ(sheets, (std::vector<std::string>{"s.plist", ""}));
    // In the simulator a marked sub-image is a plain file.
    axstudio::XmlLayoutSerializer::getInstance()->_isSimulator = true;
    convert(CheckBoxReader::getInstance(),
            R"(<AbstractNodeData><PressedBackFileData Type="MarkedSubImage" Path="b.png" Plist="s.plist"/>
               </AbstractNodeData>)",
            &sheets);
    // The list held two entries from the conversion before, so an empty one also shows that each
    // conversion starts it afresh.
    EXPECT_TRUE(sheets.empty());
}

TEST_F(CheckBoxReaderTest, LayoutFilesOntoTheCheckBox)
{
    // "files" is in the order of checkBoxFiles(), and "bright" stands for the enabled state as
    // well, since one display state sets both.
    struct Row
    {
        std::string json;
        std::vector<std::string> files;
        bool selected;
        bool bright;
    };
    // In the last row the cross is an existing image but has type 2, so it stays empty, while the
    // frame and images[4] after it still load. The row has no "selectedState" and is expected
    // selected: the default of the table is true.
    const Row rows[] = {
        // No fields: selected, bright and enabled.
        {"{}", {"", "", "", "", ""}, true, true},
        {R"({"backGroundBoxData": )" + reference(0) + R"(, "backGroundBoxSelectedData": )" + reference(1) +
             R"(, "frontCrossData": )" + reference(2) + R"(, "backGroundBoxDisabledData": )" + reference(3) +
             R"(, "frontCrossDisabledData": )" + reference(4) + R"(, "selectedState": false})",
         {images[0], images[1], images[2], images[3], images[4]},
         false,
         true},
        // A missing file, an uncached frame and type 2 load nothing; the rest still load.
        {R"({"backGroundBoxData": {"path": "nothere.png"}, "backGroundBoxSelectedData": {"path": "nothere.png",
             "resourceType": 1}, "frontCrossData": )" +
             reference(2, 2) + R"(, "backGroundBoxDisabledData": {"path": "frame.png", "resourceType": 1},
             "frontCrossDisabledData": )" +
             reference(4) + R"(, "displayState": false})",
         {"", "", "", "frame.png", images[4]},
         true,
         false},
    };
    for (const Row& row : rows)
    {
        // Prints the row's JSON with any failure inside the loop, as the checks themselves do not
        // say which row they belong to.
        SCOPED_TRACE(row.json);
        auto* box = dynamic_cast<CheckBox*>(fromCsb("CheckBox", "axstudio.fbs.CheckBoxOptions", row.json));
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(checkBoxFiles(box), row.files);
        EXPECT_EQ(box->isSelected(), row.selected);
        EXPECT_EQ(box->isBright(), row.bright);
        EXPECT_EQ(box->isEnabled(), row.bright);
    }
    // The display state goes before the common step, which has the last word on touch.
    auto* touched =
        dynamic_cast<CheckBox*>(fromCsb("CheckBox", "axstudio.fbs.CheckBoxOptions",
                                        R"({"displayState": false, "nodeOptions": {"touchEnabled": true,
                                                        "position": {"x": 7, "y": 9}}})"));
    ASSERT_NE(touched, nullptr);
    EXPECT_FALSE(touched->isEnabled());
    // The position comes from "nodeOptions", so it shows that the common step ran on a box that
    // was already disabled.
    EXPECT_EQ(touched->getPosition(), ax::Vec2(7, 9));
}

TEST_F(CheckBoxReaderTest, JsonEraForms)
{
    // JSON: all five loads run, an empty name included; no state keys.
    CheckBox* json = CheckBox::create();
    // Gives the cross an image the JSON does not mention, so that the load with an empty name has
    // something to clear.
    json->loadTextureFrontCross(images[2]);
    json->setSelected(true);
    applyJson(CheckBoxReader::getInstance(), json,
              R"({"backGroundBoxData": {"path": "b0.png"}, "backGroundBoxSelectedData": {"path": "frame.png",
                  "resourceType": 1}, "backGroundBoxDisabledData": {"path": "b3.png", "resourceType": 0},
                  "frontCrossDisabledData": {"path": "b4.png", "resourceType": 5},
                  "selectedState": false, "displayState": false, "colorR": 9})");
    // "b0.png" became a full path through the directory set in SetUp. The third entry was
    // images[2] and is now empty because its key is missing; the last is empty because type 5 is
    // neither a file nor a frame.
    EXPECT_EQ(checkBoxFiles(json), (std::vector<std::string>{images[0], "frame.png", "", images[3], ""}));
    // Still selected and bright although the JSON says false for both, since this form does not
    // read those keys.
    EXPECT_TRUE(json->isSelected());
    EXPECT_TRUE(json->isBright());
    EXPECT_EQ(json->getColor(), ax::Color3B(9, 255, 255));

    // Binary: the same images by their resource nodes; a node shorter than three members loads
    // nothing, and the state keys are nobody's.
    CheckBox* binary = CheckBox::create();
    binary->setSelected(true);
    applyBinary(CheckBoxReader::getInstance(), binary,
                R"({"backGroundBoxData": {"path": "b0.png", "plistFile": "", "resourceType": 0},
                    "backGroundBoxSelectedData": {"path": "frame.png", "plistFile": "", "resourceType": 1},
                    "frontCrossData": {"path": "b2.png", "resourceType": 0},
                    "frontCrossDisabledData": {"path": "b4.png", "plistFile": "", "resourceType": 0},
                    "selectedState": 0, "colorG": 7, "width": 30})");
    // The cross has only two members, without "plistFile", and is skipped; the last image has all
    // three and loads. The missing disabled background also stays empty, as the new box had none.
    EXPECT_EQ(checkBoxFiles(binary), (std::vector<std::string>{images[0], "frame.png", "", "", images[4]}));
    EXPECT_TRUE(binary->isSelected());
    EXPECT_EQ(binary->getColor(), ax::Color3B(255, 7, 255));
}

TEST_F(CheckBoxReaderTest, JsonObjectsAgreeWithTheirBinaryTwins)
{
    // Keys for the compared state, matched by position to the list from checkBoxFiles().
    const char* const names[] = {"back", "backSelected", "cross", "backDisabled", "crossDisabled"};
    // Every image loaded before, so that a load with an empty name shows.
    auto make = [this]
    {
        CheckBox* box = CheckBox::create();
        box->loadTextures(images[0], images[1], images[2], images[3], images[4]);
        return box;
    };
    // Flattens the box into named strings, so that two boxes can be compared key by key and a row
    // can list the keys that differ. Only red and green are kept, the two channels the rows set.
    auto state = [&names](ax::ui::Widget* widget)
    {
        auto* box = static_cast<CheckBox*>(widget);
        WidgetState shown;
        const std::vector<std::string> files = checkBoxFiles(box);
        for (size_t i = 0; i < files.size(); ++i)
            shown[names[i]] = files[i];
        shown["selected"] = std::to_string(box->isSelected());
        shown["bright"] = std::to_string(box->isBright());
        shown["colour"] = std::to_string(box->getColor().r) + "," + std::to_string(box->getColor().g);
        return shown;
    };
    // Always writes three members, because the binary form ignores an image with fewer and the two
    // forms would then differ for the wrong reason.
    auto resource = [](const std::string& path, int type) {
        return R"({"path": ")" + path + R"(", "plistFile": "", "resourceType": )" + std::to_string(type) +
               "}";
    };
    // The second part of a row names the keys in which the JSON and the binary result must differ.
    // The first row gives every slot another image than make() did, "b4.png" where images[0] was
    // for instance, so a load that did not happen would show. In the last row all five images
    // differ, but "selected" and "bright" are not listed and must agree.
    expectTwinRows(
        CheckBoxReader::getInstance(), make, state,
        {// The five images by file and by frame, with colour: the same either way.
         {R"({"backGroundBoxData": )" + resource("b4.png", 0) + R"(, "backGroundBoxSelectedData": )" +
              resource("frame.png", 1) + R"(, "frontCrossData": )" + resource("b0.png", 0) +
              R"(, "backGroundBoxDisabledData": )" + resource("b1.png", 0) +
              R"(, "frontCrossDisabledData": )" + resource("b2.png", 0) + R"(, "colorR": 9, "colorG": 8})",
          {}},
         // JSON loads all five, so the images it lacks become empty; binary leaves them.
         {R"({"backGroundBoxData": )" + resource("b3.png", 0) + "}",
          {"backSelected", "cross", "backDisabled", "crossDisabled"}},
         // Neither form has state keys.
         {R"({"selectedState": false, "displayState": false})",
          {"back", "backSelected", "cross", "backDisabled", "crossDisabled"}}});
}

TEST_F(CheckBoxReaderTest, RegisteredByNameAndTornDown)
{
    ASSERT_NE(ax::CSLoader::getInstance(), nullptr);
    // The factory hands back the shared reader itself and not a new object for each lookup.
    EXPECT_EQ(ax::ObjectFactory::getInstance()->createByName("CheckBoxReader"),
              CheckBoxReader::getInstance());
    // The id is copied before the teardown because the reader is gone afterwards. Comparing
    // addresses would prove little, as a new object may be placed where the old one was.
    const uint32_t id = CheckBoxReader::getInstance()->getObjectId();
    axstudio::destroyStudioSingletons();
    EXPECT_NE(CheckBoxReader::getInstance()->getObjectId(), id);
}

} // namespace
