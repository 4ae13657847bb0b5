/*
 * Follows an extended text field from XML through its table to the finished widget, and loads
 * others from compiled layouts. The fixture's helper joins conversion and creation, so a test can
 * start from an element and read the result off the field. The cases centre on what absent values
 * turn into, on the cursor's alpha, which is kept opaque, and on localised text. The reader is
 * also expected to outlive the destruction of the studio singletons, unlike the plain text field's
 * reader.
 */
#include "engine/studio/TextFieldExReader.h"
#include "engine/2d/Sprite.h"
#include "engine/fonts/Label.h"
#include "engine/studio/BinLocalizationManager.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/ui/TextFieldEx.h"
#include "tests/engine/studio/TextWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using ax::ui::TextFieldEx;
using axstudio::TextFieldExReader;

class TextFieldExReaderTest : public vorn::test::TextWidgetTest
{
protected:
    // Converts the element, reads back the file that the converter wrote and builds the node from
    // those bytes. The result is null if the node is not a TextFieldEx, so callers assert before
    // using it.
    TextFieldEx* fromXml(const std::string& xml)
    {
        const std::string table = vorn::test::TempDir::read(convert(TextFieldExReader::getInstance(), xml));
        // GetRoot copies nothing and returns a pointer into the buffer, so the bytes must stay
        // alive while the node is built. The fixture holds them until the test ends.
        _kept.push_back(table);
        return dynamic_cast<TextFieldEx*>(TextFieldExReader::getInstance()->createNodeFromOptions(
            flatbuffers::GetRoot<flatbuffers::Table>(_kept.back().data())));
    }

    std::vector<std::string> _kept;
};

TEST_F(TextFieldExReaderTest, XmlElementsIntoTheirTables)
{
    // Numbers are taken loosely: the font size "x" becomes 0, and a red of 300 wraps in its byte
    // to 300 - 256 = 44. A colour without an alpha gets 0, as the placeholder colour shows, but
    // the cursor is written with 255 even where the element says 0. The two flags that default to
    // true go off for "False" and for "false" alike, and the sheet type is stored as 0.
    expectTables(
        TextFieldExReader::getInstance(),
        {{"<O/>", R"({"placeholder": "Text Field Extend", "fontSize": 20, "maxLength": 10, "fontName": "",
                              "text": "", "passwordEnabled": false, "passwordStyleText": "*", "enabled": true,
                              "editable": true, "isLocalized": false,
                              "textColor": {"a": 0, "r": 0, "g": 0, "b": 0},
                              "placeholderColor": {"a": 0, "r": 0, "g": 0, "b": 0},
                              "cursorColor": {"a": 255, "r": 0, "g": 0, "b": 0},
                              "fontResource": {"path": "", "plistFile": "", "resourceType": 0}})"},
         {R"(<O PlaceHolderText="who" LabelText="Bob" FontName="Sans" FontSize="x" MaxLengthText="4"
                        PasswordEnable="True" PasswordStyleText="#" Enabled="False" Editable="false"
                        IsLocalized="True">
                        <FontResource Type="PlistSubImage" Path="f.ttf" Plist="p"/>
                        <TextColor A="255" R="300" G="2" B="3"/><PlaceholderColor R="9"/>
                        <CursorColor A="0" R="7" G="8" B="9"/></O>)",
          R"({"placeholder": "who", "text": "Bob", "fontName": "Sans", "fontSize": 0, "maxLength": 4,
                       "passwordEnabled": true, "passwordStyleText": "#", "enabled": false, "editable": false,
                       "isLocalized": true, "fontResource": {"path": "f.ttf", "plistFile": "p", "resourceType": 0},
                       "textColor": {"a": 255, "r": 44, "g": 2, "b": 3},
                       "placeholderColor": {"a": 0, "r": 9, "g": 0, "b": 0},
                       "cursorColor": {"a": 255, "r": 7, "g": 8, "b": 9}})"}},
        "axstudio.fbs.TextFieldExOptions");
}

TEST_F(TextFieldExReaderTest, TablesMakeTheField)
{
    // The editor's defaults: colours with alpha 0 but an opaque cursor; enabled and editable.
    TextFieldEx* plain = fromXml("<O/>");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->getPlaceHolder(), "Text Field Extend");
    EXPECT_EQ(plain->getMaxLength(), 10);
    EXPECT_FALSE(plain->isPasswordEnabled());
    EXPECT_TRUE(plain->isEnabled());
    EXPECT_TRUE(plain->isEditable());
    EXPECT_EQ(plain->getTextColor().a, 0);
    EXPECT_EQ(plain->getPlaceHolderColor().a, 0);
    ASSERT_NE(plain->getCursor(), nullptr);
    EXPECT_EQ(plain->getCursor()->getOpacity(), 255);

    // A table without the two flags is enabled and editable; the stored size and the node part
    // of the widget options apply; colours absent from the table stay the field's own.
    const TextFieldEx* own = TextFieldEx::create("", "", 20);
    // The reference field above supplies the expected text colour, so the check does not depend on
    // a number written here.
    auto* loaded = fromCsb<TextFieldEx>(
        "TextFieldEx", "axstudio.fbs.TextFieldExOptions",
        std::string(R"({"placeholder": "who", "text": "Bob", "fontSize": 18, "maxLength": 3,
                        "cursorColor": {"a": 0, "r": 7, "g": 8, "b": 9}, "fontName": "Sans",
                        "fontResource": {"path": ")") +
            vorn::test::kTextWidgetFont + R"("}, "widgetOptions": {"size": {"x": 90, "y": 20},
                        "position": {"x": 5, "y": 6}, "tag": 2}})");
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(loaded->isEnabled());
    EXPECT_TRUE(loaded->isEditable());
    // The limit of 3 just fits "Bob", so the text arrives whole.
    EXPECT_EQ(loaded->getString(), "Bob");
    EXPECT_EQ(loaded->getPlaceHolder(), "who");
    EXPECT_EQ(loaded->getMaxLength(), 3);
    EXPECT_EQ(loaded->getContentSize(), ax::Size(90, 20));
    EXPECT_EQ(loaded->getPosition(), ax::Vec2(5, 6));
    EXPECT_EQ(loaded->getTag(), 2);
    EXPECT_EQ(loaded->getTextColor(), own->getTextColor());
    // Only red, green and blue reach the cursor: the table holds an alpha of 0, yet the opacity
    // stays 255.
    EXPECT_EQ(loaded->getCursor()->getColor(), ax::Color3B(7, 8, 9));
    EXPECT_EQ(loaded->getCursor()->getOpacity(), 255);
    ASSERT_NE(loaded->getRenderLabel(), nullptr);
    // The table names both "Sans" and a font file, and the file is the one used.
    EXPECT_EQ(loaded->getRenderLabel()->getTTFConfig().fontFilePath, vorn::test::kTextWidgetFont);
    // An explicit false must be told from an absent flag, which the table above showed to mean
    // true.
    auto* off = fromCsb<TextFieldEx>("TextFieldEx", "axstudio.fbs.TextFieldExOptions",
                                     R"({"enabled": false, "editable": false, "passwordEnabled": true,
                                         "passwordStyleText": "#"})");
    ASSERT_NE(off, nullptr);
    EXPECT_FALSE(off->isEnabled());
    EXPECT_FALSE(off->isEditable());
    EXPECT_TRUE(off->isPasswordEnabled());

    // No language file: the key itself, cut at its line feed.
    TextFieldEx* localised = fromXml(R"(<O IsLocalized="True" LabelText="first&#10;second"/>)");
    ASSERT_NE(localised, nullptr);
    // The character reference puts a real line feed into the attribute. A raw line break there
    // would be turned into a space by the XML parser, and the text would have nothing to be cut
    // at.
    EXPECT_EQ(localised->getString(), "first");

    // The protocol's apply leaves a given node as it is.
    TextFieldEx* given = TextFieldEx::create("", "", 20);
    given->setTag(5);
    // The options carry tag 9, so a field still at 5 shows that they were not applied.
    TextFieldExReader::getInstance()->applyOptions(
        static_cast<ax::Node*>(given),
        options("axstudio.fbs.TextFieldExOptions", R"({"widgetOptions": {"tag": 9}})"));
    EXPECT_EQ(given->getTag(), 5);
}

TEST_F(TextFieldExReaderTest, RegisteredByNameAndKeptByTheTeardown)
{
    ASSERT_NE(ax::CSLoader::getInstance(), nullptr);
    EXPECT_EQ(ax::ObjectFactory::getInstance()->createByName("TextFieldExReader"),
              TextFieldExReader::getInstance());
    // An unchanged id means that the same object is still there. The tests of the other two
    // readers make the same call and expect a different id.
    const uint32_t id = TextFieldExReader::getInstance()->getObjectId();
    axstudio::destroyStudioSingletons();
    // Only the other readers register it: the teardown keeps it.
    EXPECT_EQ(TextFieldExReader::getInstance()->getObjectId(), id);
}

} // namespace
