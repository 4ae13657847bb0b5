/*
 * Pins how the options of a text field reach the widget from XML, compiled layouts, JSON objects
 * and binary data, and where those forms part ways. Layouts and JSON apply the length limit and
 * the password style only behind their switches, while binary applies them regardless. The fixture
 * puts a font file in the folder given to the GUI reader, which shows whether a form turns a font
 * name into a path or keeps it as written. The twin test then runs the same options through JSON
 * and binary and lists the values that may differ.
 */
#include "engine/studio/TextFieldReader.h"
#include "engine/base/AutoreleasePool.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/studio/BinLocalizationManager.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/ui/TextField.h"
#include "tests/engine/studio/WidgetFormsSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{

using ax::ui::TextField;
using axstudio::TextFieldReader;

// Layouts name this font by its absolute path, so it has to be installed where the tests run.
constexpr const char* kTextFieldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kTextFieldBoldFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

class TextFieldReaderTest : public vorn::test::WidgetFormsTest
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(WidgetFormsTest::SetUp());
        // "Bold.ttf" becomes a relative name with a file behind it. "Sans", used by other cases,
        // has none, so it remains a plain name.
        std::filesystem::copy_file(kTextFieldBoldFont, dir.file("Bold.ttf"));
        axstudio::GUIReader::getInstance()->setFilePath(dir.path());
    }
    void TearDown() override
    {
        // The fonts' atlases go while the context stands.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        // The pool is emptied first, so that autoreleased fields are gone before the atlases they
        // used are purged.
        ax::FontAtlasCache::purgeCachedData();
        WidgetFormsTest::TearDown();
    }

    // Loads a one-widget layout from its JSON text. The cast gives null when there is no node or
    // it has another type.
    TextField* csb(const std::string& json)
    {
        return dynamic_cast<TextField*>(fromCsb("TextField", "axstudio.fbs.TextFieldOptions", json));
    }
};

TEST_F(TextFieldReaderTest, XmlElementsIntoTheirTables)
{
    // A number is read up to its first other character, so "14pt" gives 14. The flags accept just
    // the spelling "True": both "true" and "1" leave them false. The limit is written whether or
    // not its switch is on, which is why the bare element has 10 beside a false flag, and the
    // sheet type is stored as 0.
    expectXmlRows(
        TextFieldReader::getInstance(), "axstudio.fbs.TextFieldOptions",
        {{"<AbstractNodeData/>",
          R"({"placeHolder": "Text Field", "text": "", "fontSize": 20, "fontName": "",
                        "passwordStyleText": "*", "maxLength": 10, "maxLengthEnabled": false,
                        "passwordEnabled": false, "isCustomSize": false, "isLocalized": false,
                        "reserved10": 0, "reserved11": 0,
                        "fontResource": {"path": "", "plistFile": "", "resourceType": 0}})"},
         {R"(<AbstractNodeData PlaceHolderText="name" LabelText="Bob" IsLocalized="True" FontSize="14pt"
                         FontName="Sans" MaxLengthEnable="True" MaxLengthText="5" PasswordEnable="True"
                         PasswordStyleText="#" IsCustomSize="True">
                         <FontResource Type="PlistSubImage" Path="f.ttf" Plist="p"/></AbstractNodeData>)",
          R"({"placeHolder": "name", "text": "Bob", "isLocalized": true, "fontSize": 14,
                        "fontName": "Sans", "maxLengthEnabled": true, "maxLength": 5, "passwordEnabled": true,
                        "passwordStyleText": "#", "isCustomSize": true,
                        "fontResource": {"path": "f.ttf", "plistFile": "p", "resourceType": 0}})"},
         {R"(<AbstractNodeData MaxLengthEnable="true" PasswordEnable="1"/>)",
          R"({"maxLengthEnabled": false, "passwordEnabled": false})"}});
}

TEST_F(TextFieldReaderTest, LayoutFilesOntoTheField)
{
    // The limit and the style text only when switched on; the field keeps its own style for
    // the empty text an absent one reads as.
    const std::string ownStyle = TextField::create()->getPasswordStyleText();
    struct Row
    {
        std::string json;
        bool limited;
        // A negative number means that the row does not check the limit, as the field's own
        // default is left open.
        int maxLength;
        bool password;
        // Compared only in rows where the password is on; elsewhere the empty string is a filler.
        std::string style;
    };
    // In the second row the limit is on but has no number, and an absent number in a table reads
    // as 0. The default of 10 belongs to the XML and JSON forms and does not appear here. In the
    // third row the style is absent, so the field's own must survive.
    const Row rows[] = {
        {R"({"maxLength": 5, "passwordStyleText": "#"})", false, -1, false, ""},
        {R"({"maxLengthEnabled": true})", true, 0, false, ""},
        {R"({"maxLengthEnabled": true, "maxLength": 5, "passwordEnabled": true})", true, 5, true, ownStyle},
        {R"({"passwordEnabled": true, "passwordStyleText": "#"})", false, -1, true, "#"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.json);
        TextField* field = csb(row.json);
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->isMaxLengthEnabled(), row.limited);
        if (row.maxLength >= 0)
        {
            EXPECT_EQ(field->getMaxLength(), row.maxLength);
        }
        EXPECT_EQ(field->isPasswordEnabled(), row.password);
        if (row.password)
        {
            EXPECT_EQ(field->getPasswordStyleText(), row.style);
        }
    }
    // The untouched style text stays the field's own.
    EXPECT_EQ(csb(R"({"passwordStyleText": "#"})")->getPasswordStyleText(), ownStyle);

    // An existing font file wins over the name; a missing one leaves the name. The stored size
    // whatever the custom-size flag says.
    TextField* fonted =
        csb(std::string(R"({"fontName": "Sans", "fontSize": 17, "placeHolder": "who", "text": "Bob",
                           "isCustomSize": false, "fontResource": {"path": ")") +
            kTextFieldFont + R"("}, "nodeOptions": {"size": {"x": 120, "y": 30}}})");
    ASSERT_NE(fonted, nullptr);
    // With a font file in use, the font name reports the file's path and no longer "Sans".
    EXPECT_EQ(fonted->getFontName(), kTextFieldFont);
    EXPECT_EQ(fonted->getFontSize(), 17);
    EXPECT_EQ(fonted->getPlaceHolder(), "who");
    EXPECT_EQ(fonted->getString(), "Bob");
    EXPECT_FALSE(fonted->isIgnoreContentAdaptWithSize());
    EXPECT_EQ(fonted->getContentSize(), ax::Size(120, 30));
    TextField* named = csb(R"({"fontName": "Sans", "fontResource": {"path": "nothere.ttf"}})");
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->getFontName(), "Sans");
}

TEST_F(TextFieldReaderTest, LocalisedTextsShowTheirFirstLine)
{
    // The raw string passes the backslash and the n on to the JSON parser, which makes them a line
    // feed, so the stored value of "two" has two lines.
    layout(
        "lang.bin",
        R"({"languageItems": [{"key": "two", "value": "first\nsecond"}, {"key": "one", "value": "whole"}]})",
        "", "--root-type axstudio.fbs.LanguageSet");
    ASSERT_TRUE(axstudio::BinLocalizationManager::getInstance()->loadLanguageFile("lang.bin"));
    EXPECT_EQ(csb(R"({"text": "two", "isLocalized": true})")->getString(), "first");
    EXPECT_EQ(csb(R"({"text": "one", "isLocalized": true})")->getString(), "whole");
    // The key is in the loaded table, but without the flag it is shown as ordinary text.
    EXPECT_EQ(csb(R"({"text": "two"})")->getString(), "two");
}

TEST_F(TextFieldReaderTest, JsonEraForms)
{
    // JSON: "Text Tield", 20, the place holder only when its key is there, the limit 10 by
    // default, a touch size only with both keys, the font beside the file when it is there.
    TextField* json = TextField::create();
    // Values of the field's own are set first, so that an option which is not applied leaves a
    // visible trace.
    json->setPlaceHolder("mine");
    json->setTouchSize(ax::Size(3, 4));
    // The switches are called maxLengthEnable and passwordEnable here, without the final d of the
    // compiled table's fields. The twin rows use these names as well.
    applyJson(
        TextFieldReader::getInstance(), json,
        R"({"maxLengthEnable": true, "passwordEnable": true, "touchSizeWidth": 50, "fontName": "Bold.ttf"})");
    EXPECT_EQ(json->getString(), "Text Tield");
    EXPECT_EQ(json->getPlaceHolder(), "mine");
    EXPECT_EQ(json->getFontSize(), 20);
    EXPECT_EQ(json->getFontName(), dir.path() + "Bold.ttf");
    EXPECT_EQ(json->getMaxLength(), 10);
    EXPECT_EQ(json->getPasswordStyleText(), "*");
    // The width of 50 came without a height, so it is dropped and the whole 3 by 4 stays.
    EXPECT_EQ(json->getTouchSize(), ax::Size(3, 4));
    TextField* jsonBoth = TextField::create();
    applyJson(TextFieldReader::getInstance(), jsonBoth,
              R"({"placeHolder": null, "touchSizeWidth": 50, "touchSizeHeight": 20, "fontName": "Sans"})");
    // The key is present but null, which counts as present: the default text replaces the field's
    // own place holder, whereas a missing key left "mine" alone.
    EXPECT_EQ(jsonBoth->getPlaceHolder(), "input words here");
    EXPECT_EQ(jsonBoth->getTouchSize(), ax::Size(50, 20));
    EXPECT_EQ(jsonBoth->getFontName(), "Sans");

    // Binary: each key on its own, the limit and the style text whether or not switched on;
    // a touch width alone keeps the height.
    TextField* binary = TextField::create();
    binary->setTouchSize(ax::Size(3, 4));
    // All values but the limit and the touch width are given as strings, and the font size "13"
    // still arrives as the number 13.
    applyBinary(TextFieldReader::getInstance(), binary,
                R"({"maxLength": 7, "passwordStyleText": "#", "touchSizeWidth": 50, "text": "Bob",
                    "fontName": "Bold.ttf", "fontSize": "13"})");
    EXPECT_EQ(binary->getMaxLength(), 7);
    // The number 7 is stored while the limit itself remains off, so the two have to be checked
    // separately.
    EXPECT_FALSE(binary->isMaxLengthEnabled());
    EXPECT_EQ(binary->getPasswordStyleText(), "#");
    EXPECT_EQ(binary->getTouchSize(), ax::Size(50, 4));
    EXPECT_EQ(binary->getString(), "Bob");
    // The file exists in the GUI reader's folder, yet binary keeps the bare name where JSON puts
    // the folder in front.
    EXPECT_EQ(binary->getFontName(), "Bold.ttf");
    EXPECT_EQ(binary->getFontSize(), 13);
    // This second pass works on the same field: the number 1 counts as true, and the new limit of
    // 3 replaces 7.
    applyBinary(TextFieldReader::getInstance(), binary, R"({"maxLengthEnable": 1, "maxLength": 3})");
    EXPECT_TRUE(binary->isMaxLengthEnabled());
    EXPECT_EQ(binary->getMaxLength(), 3);
}

TEST_F(TextFieldReaderTest, JsonObjectsAgreeWithTheirBinaryTwins)
{
    // These starting values differ from those in the rows and from JSON's defaults, so a value
    // that one form skips cannot look as if it had been set.
    auto make = []
    {
        TextField* field = TextField::create();
        field->setPlaceHolder("mine");
        field->setString("Before");
        field->setFontSize(9);
        field->setMaxLength(2);
        field->setTouchSize(ax::Size(3, 4));
        return field;
    };
    auto state = [](ax::ui::Widget* widget)
    {
        auto* field = static_cast<TextField*>(widget);
        // Width and height are joined into one entry, so a difference in either of them counts as
        // a difference in touch size.
        const ax::Size touch = field->getTouchSize();
        return WidgetState{{"placeHolder", field->getPlaceHolder()},
                           {"text", field->getString()},
                           {"fontSize", std::to_string(field->getFontSize())},
                           {"fontName", field->getFontName()},
                           {"limitOn", std::to_string(field->isMaxLengthEnabled())},
                           {"limit", std::to_string(field->getMaxLength())},
                           {"passwordOn", std::to_string(field->isPasswordEnabled())},
                           {"styleText", field->getPasswordStyleText()},
                           {"touchSize", std::to_string(touch.width) + "x" + std::to_string(touch.height)},
                           {"colour", std::to_string(field->getColor().r)}};
    };
    // The names after each pair of options are the values in which the forms differ. In the second
    // row JSON keeps the limit of 2 and binary stores 5. In the third JSON writes its default text
    // and the font's full path, while binary leaves "Before" and stores "Bold.ttf". In the last
    // JSON sets size 20 and keeps the touch size of 3 by 4, while binary keeps size 9 and makes
    // the touch size 50 by 4.
    expectTwinRows(
        TextFieldReader::getInstance(), make, state,
        {{R"({"placeHolder": "ph", "text": "Bob", "fontSize": 30, "fontName": "Sans", "maxLengthEnable": true,
              "maxLength": 5, "passwordEnable": true, "passwordStyleText": "#", "touchSizeWidth": 50,
              "touchSizeHeight": 20, "colorR": 4})",
          {}},
         // Switched off, JSON sets neither the limit nor the style text; binary sets both. JSON
         // always sets a font name, an empty one by default.
         {R"({"text": "Bob", "fontSize": 30, "maxLengthEnable": false, "maxLength": 5, "passwordEnable": false,
              "passwordStyleText": "#"})",
          {"limit", "styleText", "fontName"}},
         // JSON's default text, and its font beside the UI file where that file exists.
         {R"({"fontSize": 30, "fontName": "Bold.ttf"})", {"text", "fontName"}},
         // JSON's default size, and its touch size only with both keys.
         {R"({"text": "a", "touchSizeWidth": 50})", {"fontSize", "touchSize", "fontName"}}});
}

TEST_F(TextFieldReaderTest, RegisteredByNameAndTornDown)
{
    ASSERT_NE(ax::CSLoader::getInstance(), nullptr);
    EXPECT_EQ(ax::ObjectFactory::getInstance()->createByName("TextFieldReader"),
              TextFieldReader::getInstance());
    // The number is saved because the reader it belongs to does not survive the next call. A
    // different id afterwards proves that getInstance() made a new reader.
    const uint32_t id = TextFieldReader::getInstance()->getObjectId();
    axstudio::destroyStudioSingletons();
    EXPECT_NE(TextFieldReader::getInstance()->getObjectId(), id);
}

} // namespace
