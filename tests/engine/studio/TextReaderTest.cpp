/*
 * Checks how TextReader turns XML elements into option tables, applies such tables to a Text, and
 * reads the older JSON and binary forms. XML rows go through expectTables and convert. Tables
 * written as JSON text go through applied, which starts from a Text with known values, or through
 * fromCsb, where the loader makes the widget. The JSON-era test gives the same source to applyJson
 * and applyBinary and compares two widgets that started alike. Language and font folder settings
 * live in singletons, so they are set before the reader calls that depend on them.
 */
#include "engine/studio/TextReader.h"

#include "engine/fonts/Label.h"
#include "engine/studio/BinLocalizationManager.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/ui/Text.h"
#include "tests/engine/studio/TextWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

using ax::ui::Text;
using axstudio::TextReader;

// A flatbuffer does not carry the name of its root type, so the text tables of all these tests are
// built and decoded under this one.
constexpr const char* kTextTable = "axstudio.fbs.TextOptions";

// Narrows the shared fixture to Text. Since applied calls applyOptions directly and fromCsb goes
// through the loader, a failure in only one of them tells table handling from loading.
class TextReaderTest : public vorn::test::TextWidgetTest
{
protected:
    // Hides the base class template of the same name, so the call inside has to be qualified.
    Text* fromCsb(const std::string& optionsJson)
    {
        return TextWidgetTest::fromCsb<Text>("Text", kTextTable, optionsJson);
    }

    // A Text that already has an area, a colour and a font size, then the table.
    Text* applied(const std::string& optionsJson)
    {
        Text* text = Text::create();
        // Start values let a check tell "left alone" from "reset": with both sides absent the area
        // still reads 50 x 60, while areaHeight 40 alone makes it 0 x 40.
        text->setTextAreaSize(ax::Size(50, 60));
        // Has to survive a table with a widget colour, because that colour goes to the glyphs and
        // not to the node.
        text->setColor(ax::Color3B(1, 2, 3));
        TextReader::getInstance()->applyOptions(text, options(kTextTable, optionsJson));
        return text;
    }
};

TEST_F(TextReaderTest, XmlElementsBecomeTables)
{
    // Each pair holds an XML element and its table; after the first row, only fields the
    // attributes touch are spelled out. Numbers are read leniently: "9.9" gives 9, "w" and "abc"
    // give 0, and a colour channel of 511 gives 255. In the last row HT_Left comes after HT_Center
    // and must bring the value back to 0, which shows it is a known word; VT_Nowhere after
    // VT_Bottom leaves 2.
    const std::vector<std::pair<std::string, std::string>> rows = {
        // No attribute: the XML start values, every text, the reference and the colours written.
        {"<AbstractNodeData/>",
         R"({"nodeOptions": {"name": "", "callBackType": ""}, "text": "Text Label", "fontSize": 20,
             "fontName": "", "fontResource": {"path": "", "plistFile": "", "resourceType": 0},
             "areaWidth": 0, "areaHeight": 0, "hAlignment": 0, "vAlignment": 0, "touchScaleEnable": false,
             "isCustomSize": false, "isLocalized": false, "outlineSize": 1, "shadowOffsetX": 2.0,
             "shadowOffsetY": -2.0, "shadowBlurRadius": 0,
             "outlineColor": {"a": 255, "r": 0, "g": 0, "b": 0}, "shadowColor": {"a": 255, "r": 0, "g": 0, "b": 0},
             "glowColor": {"a": 255, "r": 0, "g": 0, "b": 0}})"},
        {R"(<O Name="t" TouchScaleChangeAble="True" LabelText="Hello" IsLocalized="True" FontSize="18"
               FontName="Sans" AreaWidth="100" AreaHeight="40" HorizontalAlignmentType="HT_Right"
               VerticalAlignmentType="VT_Center" IsCustomSize="True" OutlineEnabled="True" OutlineSize="2"
               ShadowEnabled="True" ShadowOffsetX="3.5" ShadowOffsetY="-4" ShadowBlurRadius="1"
               GlowEnabled="True" BoldEnabled="True" UnderlineEnabled="True" ItalicsEnabled="True"
               StrikethroughEnabled="True">
               <FontResource Type="MarkedSubImage" Path="fonts/a.ttf" Plist="a.plist"/>
               <OutlineColor A="10" R="20" G="30" B="40"/><ShadowColor R="511"/><GlowColor G="abc" B="7"/></O>)",
         R"({"nodeOptions": {"name": "t"}, "touchScaleEnable": true, "text": "Hello", "isLocalized": true,
             "fontSize": 18, "fontName": "Sans", "areaWidth": 100, "areaHeight": 40, "hAlignment": 2,
             "vAlignment": 1, "isCustomSize": true, "outlineEnabled": true, "outlineSize": 2,
             "shadowEnabled": true, "shadowOffsetX": 3.5, "shadowOffsetY": -4.0, "shadowBlurRadius": 1,
             "glowEnabled": true, "boldEnabled": true, "underlineEnabled": true, "italicsEnabled": true,
             "strikethroughEnabled": true,
             "fontResource": {"path": "fonts/a.ttf", "plistFile": "a.plist", "resourceType": 0},
             "outlineColor": {"a": 10, "r": 20, "g": 30, "b": 40},
             "shadowColor": {"a": 255, "r": 255, "g": 0, "b": 0},
             "glowColor": {"a": 255, "r": 0, "g": 0, "b": 7}})"},
        // Only "True" is true; other alignment words keep the value; a later attribute wins.
        {R"(<O IsCustomSize="true" TouchScaleChangeAble="1" HorizontalAlignmentType="HT_Middle"
               VerticalAlignmentType="VT_Bottom" VerticalAlignmentType="VT_Nowhere" FontSize="9.9"
               AreaWidth="w" LabelText="a" LabelText="b"/>)",
         R"({"isCustomSize": false, "touchScaleEnable": false, "hAlignment": 0, "vAlignment": 2, "fontSize": 9,
             "areaWidth": 0, "text": "b"})"},
        {R"(<O HorizontalAlignmentType="HT_Center" HorizontalAlignmentType="HT_Left"
               LabelText=""><OutlineColor R="255"/></O>)",
         R"({"hAlignment": 0, "text": "", "outlineColor": {"a": 255, "r": 255, "g": 0, "b": 0}})"},
    };
    expectTables(TextReader::getInstance(), rows, kTextTable);

    // The font reference is not a sheet the file loads.
    std::vector<std::string> sheets;
    // The element does name a plist, so an empty list means the reader passed it over, not that
    // there was nothing to collect.
    convert(TextReader::getInstance(),
            R"(<O><FontResource Type="PlistSubImage" Path="f" Plist="s.plist"/></O>)", &sheets);
    EXPECT_TRUE(sheets.empty());
}

TEST_F(TextReaderTest, TableRules)
{
    // Has to be in place before the rows run: those naming fonts/a.ttf expect a TTF text only
    // because the file exists. Nothing creates fonts/none.ttf, which drives the fallback row.
    const std::string font = copyIn(vorn::test::kTextWidgetFont, "fonts/a.ttf");
    struct Row
    {
        const char* trace;
        std::string options;
        std::function<void(Text*)> check;
    };
    // Every row is applied to a new Text, so no row sees what another one set and their order is
    // free.
    const Row rows[] = {
        {"both sides zero leave the area", R"({"text": "Hi"})",
         [](Text* t) { EXPECT_EQ(t->getTextAreaSize(), ax::Size(50, 60)); }},
        {"one side sets both", R"({"text": "Hi", "areaHeight": 40})",
         [](Text* t) { EXPECT_EQ(t->getTextAreaSize(), ax::Size(0, 40)); }},
        {"alignment", R"({"text": "Hi", "hAlignment": 2, "vAlignment": 1})",
         [](Text* t)
         {
             // Layout data stores alignments as bare integers, so 2 and 1 must keep meaning RIGHT
             // and CENTER; renumbering the enums would change existing layouts.
             EXPECT_EQ(t->getTextHorizontalAlignment(), ax::TextHAlignment::RIGHT);
             EXPECT_EQ(t->getTextVerticalAlignment(), ax::TextVAlignment::CENTER);
         }},
        {"an existing font file wins", R"({"text": "Hi", "fontSize": 16, "fontName": "Sans",
             "fontResource": {"path": "fonts/a.ttf"}})",
         [](Text* t)
         {
             // The table gives both a file and the name "Sans". The size is checked too, because
             // it must hold together with the choice of the file.
             EXPECT_EQ(t->getType(), Text::Type::TTF);
             EXPECT_EQ(t->getFontName(), "fonts/a.ttf");
             EXPECT_FLOAT_EQ(t->getFontSize(), 16.0f);
         }},
        {"a missing font file leaves the name", R"({"text": "Hi", "fontSize": 16, "fontName": "Sans",
             "fontResource": {"path": "fonts/none.ttf"}})",
         [](Text* t)
         {
             EXPECT_EQ(t->getType(), Text::Type::SYSTEM);
             EXPECT_EQ(t->getFontName(), "Sans");
         }},
        {"the widget colour goes to the glyphs",
         R"({"text": "Hi", "nodeOptions": {"color": {"a": 128, "r": 255, "g": 0, "b": 0}}})",
         [](Text* t)
         {
             // Alpha travels with the colour to the glyphs, while the node keeps the 1, 2, 3 set
             // by applied.
             EXPECT_EQ(t->getTextColor(), ax::Color4B(255, 0, 0, 128));
             EXPECT_EQ(t->getColor(), ax::Color3B(1, 2, 3));
         }},
        {"without a widget colour the glyphs keep theirs", R"({"text": "Hi", "nodeOptions": {}})",
         [](Text* t) { EXPECT_EQ(t->getTextColor(), ax::Color4B(255, 255, 255, 255)); }},
        {"the size follows the text", R"({"text": "Hi", "nodeOptions": {"size": {"x": 200, "y": 100}}})",
         [](Text* t)
         {
             // While the widget ignores its content size it takes that of its label, so the 200 x
             // 100 is lost. The real size depends on the font, hence the comparison with the label
             // instead of a number.
             EXPECT_TRUE(t->isIgnoreContentAdaptWithSize());
             EXPECT_NE(t->getContentSize(), ax::Size(200, 100));
             EXPECT_EQ(t->getContentSize(), t->getLabelRenderer()->getContentSize());
         }},
        {"a custom size",
         R"({"text": "Hi", "isCustomSize": true, "nodeOptions": {"size": {"x": 200, "y": 100}}})",
         [](Text* t)
         {
             // The flag has to be off as well as the size right, or a later text change would fit
             // the widget to its label again.
             EXPECT_FALSE(t->isIgnoreContentAdaptWithSize());
             EXPECT_EQ(t->getContentSize(), ax::Size(200, 100));
         }},
        {"effects need their colours",
         R"({"text": "Hi", "outlineEnabled": true, "shadowEnabled": true, "glowEnabled": true})",
         [](Text* t)
         {
             // All three switches are on but no colour table is present. A missing colour means no
             // effect at all, not an effect in black.
             EXPECT_EQ(t->getLabelEffectType(), ax::LabelEffect::NORMAL);
             EXPECT_FALSE(t->isShadowEnabled());
         }},
        {"outline of width 1 by default",
         R"({"text": "Hi", "outlineEnabled": true, "outlineColor": {"a": 255, "r": 0, "g": 0, "b": 255}})",
         [](Text* t)
         {
             EXPECT_EQ(t->getLabelEffectType(), ax::LabelEffect::OUTLINE);
             // No outlineSize is in the table, so the 1 can only be a default; it equals the start
             // value in the XML rows.
             EXPECT_EQ(t->getOutlineSize(), 1);
             EXPECT_EQ(t->getEffectColor(), ax::Color4B(0, 0, 255, 255));
         }},
        {"shadow with only its colour",
         R"({"text": "Hi", "shadowEnabled": true, "shadowColor": {"a": 100, "r": 1, "g": 2, "b": 3}})",
         [](Text* t)
         {
             EXPECT_TRUE(t->isShadowEnabled());
             // The same 2, -2 and 0 that an element without attributes is converted to, so leaving
             // these fields out or writing them gives one result.
             EXPECT_EQ(t->getShadowOffset(), ax::Size(2, -2));
             EXPECT_FLOAT_EQ(t->getShadowBlurRadius(), 0.0f);
             // Tables list alpha first and Color4B takes it last: a 100, r 1, g 2, b 3 becomes (1,
             // 2, 3, 100).
             EXPECT_EQ(t->getShadowColor(), ax::Color4B(1, 2, 3, 100));
         }},
        {"glow on a font file",
         R"({"text": "Hi", "fontResource": {"path": "fonts/a.ttf"}, "glowEnabled": true,
             "glowColor": {"a": 255, "r": 0, "g": 255, "b": 0}})",
         [](Text* t) { EXPECT_EQ(t->getLabelEffectType(), ax::LabelEffect::GLOW); }},
        {"glow on a system font does nothing", R"({"text": "Hi", "fontName": "Sans", "glowEnabled": true,
             "glowColor": {"a": 255, "r": 0, "g": 255, "b": 0}})",
         [](Text* t) { EXPECT_EQ(t->getLabelEffectType(), ax::LabelEffect::NORMAL); }},
        {"styles",
         R"({"text": "Hi", "fontResource": {"path": "fonts/a.ttf"}, "boldEnabled": true, "italicsEnabled": true,
             "strikethroughEnabled": true})",
         [](Text* t)
         {
             // Styles are read from their traces on the label: bold as extra kerning of 1, italics
             // as a skew of 12, strikethrough as the line node it shares with underlining. The
             // table does not enable underlining, so the node must come from strikethrough.
             ax::Label* label = t->getLabelRenderer();
             EXPECT_FLOAT_EQ(label->getAdditionalKerning(), 1.0f);
             EXPECT_FLOAT_EQ(label->getRotationSkewX(), 12.0f);
             EXPECT_NE(label->getUnderlineNode(), nullptr);
         }},
        {"no text is empty", R"({"fontSize": 12})", [](Text* t) { EXPECT_EQ(t->getString(), ""); }},
        {"touch scaling", R"({"touchScaleEnable": true})",
         [](Text* t) { EXPECT_TRUE(t->isTouchScaleChangeEnabled()); }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.trace);
        // The checks use EXPECT macros, so a failing row does not keep the later ones from
        // running.
        row.check(applied(row.options));
    }

    // Through the loader: a fresh Text, made by the reader's own creation.
    Text* loaded = fromCsb(R"({"text": "Hi", "fontSize": 14, "isCustomSize": true,
        "nodeOptions": {"name": "label", "size": {"x": 90, "y": 30}}})");
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->getName(), "label");
    EXPECT_EQ(loaded->getString(), "Hi");
    // Holds only because isCustomSize is set; without it the label's size would replace 90 x 30.
    EXPECT_EQ(loaded->getContentSize(), ax::Size(90, 30));
}

TEST_F(TextReaderTest, LocalisedTexts)
{
    // Loaded before any table is applied, because the text is looked up while the options are
    // applied: getString already returns the translation.
    layout("lang.bin", R"({"languageItems": [{"key": "greet", "value": "bonjour"}]})", "",
           "--root-type axstudio.fbs.LanguageSet");
    ASSERT_TRUE(axstudio::BinLocalizationManager::getInstance()->loadLanguageFile("lang.bin"));
    EXPECT_EQ(applied(R"({"text": "greet", "isLocalized": true})")->getString(), "bonjour");
    // A key without an entry is shown as it stands, so a gap in the language file does not blank
    // the text.
    EXPECT_EQ(applied(R"({"text": "nokey", "isLocalized": true})")->getString(), "nokey");
    // The key exists, but the flag is absent: the flag decides on the lookup, not the presence of
    // an entry.
    EXPECT_EQ(applied(R"({"text": "greet"})")->getString(), "greet");

    // GetRoot only returns a pointer into these bytes, so the string has to outlive the
    // createNodeFromOptions call.
    const std::string table = vorn::test::TempDir::read(
        convert(TextReader::getInstance(), R"(<O LabelText="greet" IsLocalized="True"/>)"));
    auto* text = static_cast<Text*>(TextReader::getInstance()->createNodeFromOptions(
        flatbuffers::GetRoot<flatbuffers::Table>(table.data())));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), "bonjour");
    // The XML gives no FontSize; the 20 is the converter's start value, carried through the table
    // into the widget.
    EXPECT_FLOAT_EQ(text->getFontSize(), 20.0f);
}

TEST_F(TextReaderTest, JsonEraFormsAndTheirDifferences)
{
    // One font lies beside the UI file and the other only outside its folder, so fonts/b.ttf can
    // be found by its bare name but not under ui.
    copyIn(vorn::test::kTextWidgetFont, "ui/fonts/a.ttf");
    const std::string font = copyIn(vorn::test::kTextWidgetFont, "fonts/b.ttf");
    TextReader* reader = TextReader::getInstance();
    struct Row
    {
        const char* trace;
        std::string json;
        // The order is JSON first, binary second; both are Text pointers, so swapping them would
        // still compile.
        std::function<void(Text* json, Text* binary)> check;
    };
    // The slash at the end is needed, since the expected font names are made by plain
    // concatenation. The row lambdas capture this string by reference.
    const std::string folder = dir.file("ui") + "/";
    const Row rows[] = {
        {"defaults", "{}",
         [](Text* j, Text* b)
         {
             // JSON writes its defaults over "before" and 11, yet leaves the area at 7 x 8,
             // because neither side is present.
             EXPECT_EQ(j->getString(), "Text Label");
             EXPECT_FLOAT_EQ(j->getFontSize(), 20.0f);
             EXPECT_EQ(j->getTextAreaSize(), ax::Size(7, 8));
             // The binary form has no defaults: the Text keeps what it had.
             EXPECT_EQ(b->getString(), "before");
             EXPECT_FLOAT_EQ(b->getFontSize(), 11.0f);
         }},
        {"a font beside the UI file", R"({"fontName": "fonts/a.ttf", "text": "Hi"})",
         [&](Text* j, Text* b)
         {
             EXPECT_EQ(j->getFontName(), folder + "fonts/a.ttf");
             EXPECT_EQ(j->getType(), Text::Type::TTF);
             EXPECT_EQ(b->getFontName(), folder + "fonts/a.ttf");
         }},
        {"a font not beside the UI file", R"({"fontName": "fonts/b.ttf", "text": "Hi"})",
         [&](Text* j, Text* b)
         {
             // JSON falls back to the bare name; the binary form keeps the folder unchecked.
             EXPECT_EQ(j->getFontName(), "fonts/b.ttf");
             EXPECT_EQ(j->getType(), Text::Type::TTF);
             EXPECT_EQ(b->getFontName(), folder + "fonts/b.ttf");
             // The joined name ends in .ttf, but no such file exists, so the type stays SYSTEM:
             // existence decides, not the extension.
             EXPECT_EQ(b->getType(), Text::Type::SYSTEM);
         }},
        {"integer font sizes", R"({"fontSize": 13.5})",
         [](Text* j, Text* b)
         {
             // Cut, not rounded: 13.5 gives 13 in both forms.
             EXPECT_FLOAT_EQ(j->getFontSize(), 13.0f);
             EXPECT_FLOAT_EQ(b->getFontSize(), 13.0f);
         }},
        {"only one side of the area", R"({"areaWidth": 30})",
         [](Text* j, Text* b)
         {
             // JSON needs both sides before it touches the area. The binary form sets each side
             // alone, so 30 replaces 7 and the 8 stays.
             EXPECT_EQ(j->getTextAreaSize(), ax::Size(7, 8));
             EXPECT_EQ(b->getTextAreaSize(), ax::Size(30, 8));
         }},
        {"both sides", R"({"areaWidth": 30, "areaHeight": 40})",
         [](Text* j, Text* b)
         {
             EXPECT_EQ(j->getTextAreaSize(), ax::Size(30, 40));
             EXPECT_EQ(b->getTextAreaSize(), ax::Size(30, 40));
         }},
        {"alignment only when present", R"({"hAlignment": 2})",
         [](Text* j, Text* b)
         {
             for (Text* t : {j, b})
             {
                 EXPECT_EQ(t->getTextHorizontalAlignment(), ax::TextHAlignment::RIGHT);
                 // BOTTOM was set before reading and the data has no vAlignment; a reader that
                 // wrote a default here would lose it.
                 EXPECT_EQ(t->getTextVerticalAlignment(), ax::TextVAlignment::BOTTOM);
             }
         }},
        {"touch scaling from true", R"({"touchScaleEnable": true, "text": "Hi"})",
         [](Text* j, Text* b)
         {
             EXPECT_TRUE(j->isTouchScaleChangeEnabled());
             EXPECT_TRUE(b->isTouchScaleChangeEnabled());
         }},
        {"the word true is not 1", R"({"touchScaleEnable": "true"})",
         [](Text* j, Text* b)
         {
             // The literal true switched this on in the row above; the same word in quotes must
             // not.
             EXPECT_FALSE(j->isTouchScaleChangeEnabled());
             EXPECT_FALSE(b->isTouchScaleChangeEnabled());
         }},
        {"colour keys", R"({"colorR": 10, "colorG": 20, "colorB": 30, "opacity": 40, "flipY": true})",
         [](Text* j, Text* b)
         {
             for (Text* t : {j, b})
             {
                 // In these forms the colour goes to the node itself, unlike the table form, where
                 // it goes to the glyphs.
                 EXPECT_EQ(t->getColor(), ax::Color3B(10, 20, 30));
                 EXPECT_EQ(t->getOpacity(), 40);
                 EXPECT_TRUE(t->isFlippedY());
             }
         }},
        {"members of the wrong kind", R"({"text": 5, "fontSize": "big", "areaWidth": [], "areaHeight": {},
            "hAlignment": "x", "fontName": 2})",
         [](Text* j, Text* b)
         {
             EXPECT_EQ(j->getString(), "Text Label");
             EXPECT_FLOAT_EQ(j->getFontSize(), 20.0f);
             // Members of the wrong kind still count as present, so the area becomes 0 x 0 instead
             // of keeping 7 x 8.
             EXPECT_EQ(j->getTextAreaSize(), ax::Size(0, 0));
             EXPECT_EQ(j->getTextHorizontalAlignment(), ax::TextHAlignment::LEFT);
             // The binary form hands the number back as text, and reads "big" as 0 where JSON
             // falls back to 20.
             EXPECT_EQ(b->getString(), "5");
             EXPECT_FLOAT_EQ(b->getFontSize(), 0.0f);
         }},
    };
    // Must come before the readers run, as they join this folder to the font names.
    axstudio::GUIReader::getInstance()->setFilePath(folder);
    std::vector<std::string> jsons;
    for (const Row& row : rows)
        jsons.push_back(row.json);
    // Converted in one call and matched by index, so binaries[i] belongs to rows[i]; the size
    // check below keeps that index in range.
    const std::vector<std::string> binaries = axonOf(jsons);
    ASSERT_EQ(binaries.size(), jsons.size());
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        SCOPED_TRACE(rows[i].trace);
        // Index 0 is read from JSON and index 1 from the binary form. Both get the same unusual
        // start values, so a kept value differs from a written default.
        Text* texts[2];
        for (Text*& text : texts)
        {
            text = Text::create();
            text->setString("before");
            text->setFontSize(11.0f);
            text->setTextAreaSize(ax::Size(7, 8));
            text->setTextVerticalAlignment(ax::TextVAlignment::BOTTOM);
        }
        applyJson(reader, texts[0], rows[i].json);
        applyBinary(reader, texts[1], binaries[i]);
        rows[i].check(texts[0], texts[1]);
    }
}

TEST_F(TextReaderTest, RegisteredByNameAndRefusedWhenItsTableIsDamaged)
{
    EXPECT_EQ(ax::ObjectFactory::getInstance()->createByName("TextReader"), TextReader::getInstance());
    // The lookup is repeated once the loader exists: making the loader must not replace the
    // registered instance.
    ASSERT_NE(ax::CSLoader::getInstance(), nullptr);
    EXPECT_EQ(ax::ObjectFactory::getInstance()->createByName("TextReader"), TextReader::getInstance());

    // The font reference's offset points past the buffer: the reader's verifier refuses the table before
    // anything reads it.
    expectFarFieldRefused("Text", kTextTable, R"({"text": "Hi", "fontResource": {"path": "f.ttf"}})",
                          axstudio::fbs::TextOptions::VT_FONTRESOURCE);
}

} // namespace
