/*
 * Follows the options of radio buttons and their groups along both of their ways: from the
 * editor's XML into a flatbuffers table, and from a table in a layout file onto a live widget. The
 * inherited helpers do the conversions: expectTables() compares the tables made from XML with
 * JSON, convert() leaves the binary table in a file, and fromCsb() loads a widget from options
 * given as JSON. The last test checks that both readers are found by name and outlive the teardown
 * of the studio's singletons.
 */
#include "engine/studio/RadioButtonReader.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/studio/RadioButtonGroupReader.h"
#include "engine/ui/RadioButton.h"
#include "engine/ui/RadioButtonGroup.h"
#include "tests/engine/studio/TextWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using ax::ui::RadioButton;
using ax::ui::RadioButtonGroup;
using axstudio::RadioButtonGroupReader;
using axstudio::RadioButtonReader;

// Adds nothing of its own; it gives these tests their suite name and takes the helpers from
// TextWidgetTest.
class RadioButtonReaderTest : public vorn::test::TextWidgetTest
{
};

TEST_F(RadioButtonReaderTest, XmlElementsIntoTheirTables)
{
    // Only the spelling "True" switches the checked state on: "true" in the third element gives
    // false. An absent DisplayState counts as true. "PlistSubImage" and "MarkedSubImage" both
    // become resource type 1, and a sheet that is not named is written as an empty string.
    expectTables(
        RadioButtonReader::getInstance(),
        {{"<AbstractNodeData/>",
          R"({"selectedState": false, "displayState": true,
                       "normalBackFile": {"path": "", "resourceType": 0}, "pressedBackFile": {"path": ""},
                       "nodeNormalFile": {"path": ""}, "disabledBackFile": {"path": ""},
                       "nodeDisabledFile": {"path": ""}})"},
         {R"(<AbstractNodeData CheckedState="True"/>)", R"({"selectedState": true, "displayState": true})"},
         {R"(<AbstractNodeData CheckedState="true" DisplayState="False">
                        <NormalBackFileData Type="Normal" Path="a.png"/>
                        <PressedBackFileData Type="PlistSubImage" Path="b.png" Plist="s.plist"/>
                        <NodeDisableFileData Type="MarkedSubImage" Path="e.png"/></AbstractNodeData>)",
          R"({"selectedState": false, "displayState": false,
                       "normalBackFile": {"path": "a.png", "resourceType": 0},
                       "pressedBackFile": {"path": "b.png", "plistFile": "s.plist", "resourceType": 1},
                       "nodeDisabledFile": {"path": "e.png", "plistFile": "", "resourceType": 1}})"}},
        "axstudio.fbs.RadioButtonOptions");
    // Collects the sheet names the conversion meets, in element order. The second element has no
    // Plist attribute and still adds an entry, the empty string.
    std::vector<std::string> sheets;
    convert(RadioButtonReader::getInstance(),
            R"(<O><PressedBackFileData Type="PlistSubImage" Path="b.png" Plist="s.plist"/>
                  <NodeNormalFileData Type="PlistSubImage" Path="c.png"/></O>)",
            &sheets);
    EXPECT_EQ(sheets, (std::vector<std::string>{"s.plist", ""}));
    EXPECT_EQ(RadioButtonReader::getInstance()->resourceTypeOf("Default"), 0);
    EXPECT_EQ(RadioButtonReader::getInstance()->resourceTypeOf("PlistSubImage"), 1);

    // The group's flag follows the same spelling rule as the button's: "True" counts, "true" does
    // not.
    expectTables(RadioButtonGroupReader::getInstance(),
                 {{"<O/>", R"({"allowedNoSelection": false})"},
                  {R"(<O AllowedNoSelection="True"/>)", R"({"allowedNoSelection": true})"},
                  {R"(<O AllowedNoSelection="true"/>)", R"({"allowedNoSelection": false})"}},
                 "axstudio.fbs.RadioButtonGroupOptions");
}

TEST_F(RadioButtonReaderTest, LayoutFilesOntoTheWidgets)
{
    const std::string icon = copyIn(vorn::test::kTextWidgetIcon, "icon.png");
    struct Row
    {
        std::string json;
        bool selected;
        bool bright;
        std::string background;
    };
    // The last row names a picture that cannot be found: the button is still made, bright and
    // enabled, but its background file stays empty.
    const Row rows[] = {
        // The table's display state is off by default: dim and disabled.
        {"{}", false, false, ""},
        {R"({"displayState": true, "selectedState": true, "normalBackFile": {"path": ")" + icon + R"("}})",
         true, true, icon},
        {R"({"displayState": true, "normalBackFile": {"path": "nothere.png", "resourceType": 1}})", false,
         true, ""},
    };
    for (const Row& row : rows)
    {
        // The checks below carry no message, so the trace is what names the failing row.
        SCOPED_TRACE(row.json);
        auto* button = fromCsb<RadioButton>("RadioButton", "axstudio.fbs.RadioButtonOptions", row.json);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->isSelected(), row.selected);
        EXPECT_EQ(button->isBright(), row.bright);
        EXPECT_EQ(button->isEnabled(), row.bright);
        EXPECT_EQ(button->getBackNormalFile().file, row.background);
    }
    // From the editor's XML without attributes: unchecked, bright, enabled.
    const std::string table = vorn::test::TempDir::read(convert(RadioButtonReader::getInstance(), "<O/>"));
    // GetRoot() only points into the bytes of `table`, so that string has to live until the node
    // is made.
    auto* plain = dynamic_cast<RadioButton*>(RadioButtonReader::getInstance()->createNodeFromOptions(
        flatbuffers::GetRoot<flatbuffers::Table>(table.data())));
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->isSelected());
    // The conversion writes a display state of true when the attribute is absent, so this button
    // is bright, while the bare table "{}" above gives a dim one.
    EXPECT_TRUE(plain->isBright());
    EXPECT_TRUE(plain->isEnabled());

    // The group: its widget options, then the selection rule.
    auto* group = fromCsb<RadioButtonGroup>("RadioButtonGroup", "axstudio.fbs.RadioButtonGroupOptions",
                                            R"({"allowedNoSelection": true, "widgetOptions": {"tag": 4}})");
    ASSERT_NE(group, nullptr);
    EXPECT_TRUE(group->isAllowedNoSelection());
    EXPECT_EQ(group->getTag(), 4);
    auto* strict =
        fromCsb<RadioButtonGroup>("RadioButtonGroup", "axstudio.fbs.RadioButtonGroupOptions", "{}");
    // Without the field the rule is strict: a group does not allow an empty selection unless its
    // table says so.
    ASSERT_NE(strict, nullptr);
    EXPECT_FALSE(strict->isAllowedNoSelection());
}

TEST_F(RadioButtonReaderTest, RegisteredByNameAndKeptByTheTeardown)
{
    ASSERT_NE(ax::CSLoader::getInstance(), nullptr);
    ax::ObjectFactory* factory = ax::ObjectFactory::getInstance();
    // The factory hands back the singleton itself and not a new reader.
    EXPECT_EQ(factory->createByName("RadioButtonReader"), RadioButtonReader::getInstance());
    EXPECT_EQ(factory->createByName("RadioButtonGroupReader"), RadioButtonGroupReader::getInstance());
    // Ids say more than addresses here: a reader deleted and made again could land at its old
    // address.
    const uint32_t ids[] = {RadioButtonReader::getInstance()->getObjectId(),
                            RadioButtonGroupReader::getInstance()->getObjectId()};
    axstudio::destroyStudioSingletons();
    // Only the other readers register them: the teardown keeps them.
    EXPECT_EQ(RadioButtonReader::getInstance()->getObjectId(), ids[0]);
    EXPECT_EQ(RadioButtonGroupReader::getInstance()->getObjectId(), ids[1]);
}

} // namespace
