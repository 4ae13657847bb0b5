/*
 * Runs the button reader on its inputs and checks what comes out: editor XML turned into
 * ButtonOptions tables, those tables turned into ax::ui::Button widgets, and a JSON form beside
 * its binary counterpart applied to existing buttons. Most tests walk a local array of rows, each
 * pairing an input with its expected values or a check function, with SCOPED_TRACE or the streamed
 * input telling which row failed. Files are copied into the fixture's directory and frames,
 * languages or the UI folder are set on engine singletons before the reader runs, since the reader
 * resolves names at that moment. The last tests take a button with a child through serialiser and
 * loader together, then feed the loader a damaged table.
 */
#include "engine/studio/ButtonReader.h"

#include "engine/2d/SpriteFrame.h"
#include "engine/fonts/Label.h"
#include "engine/studio/BinLocalizationManager.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "tests/engine/studio/TextWidgetTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace
{

using ax::ui::Button;
using axstudio::ButtonReader;

// Fully qualified name of the table in the schema. The helpers that encode, decode or damage a
// button table take it, so it has to match the schema's namespace and table name exactly.
constexpr const char* kButtonTable = "axstudio.fbs.ButtonOptions";

// Binds the shared text-widget fixture to buttons. The base supplies the working directory, the
// serializer and the conversion helpers that the tests call unqualified.
class ButtonReaderTest : public vorn::test::TextWidgetTest
{
protected:
    // Takes the options as a JSON object in the schema's field names and gives back the loaded
    // button. The caller checks for null before using it.
    Button* fromCsb(const std::string& optionsJson)
    {
        // The qualification is needed: this method hides the base template of the same name, so a
        // plain fromCsb<Button> would not find it.
        return TextWidgetTest::fromCsb<Button>("Button", kButtonTable, optionsJson);
    }

    // A 16x16 frame of the icon in the sprite-frame cache under `name`, with no file of that name.
    void cacheFrame(const std::string& name)
    {
        // The cut is deliberately smaller than the icon. The whole file measures 32x32 and this
        // frame 16x16, so a button's texture size alone tells which of the two it was built from.
        ax::SpriteFrame* frame = ax::SpriteFrame::create(vorn::test::kTextWidgetIcon, ax::Rect(8, 8, 16, 16));
        // ASSERT macros return from the enclosing function, which is why this helper returns void.
        // A failure here ends the helper and is recorded, but the calling test runs on.
        ASSERT_NE(frame, nullptr);
        ax::SpriteFrameCache::getInstance()->addSpriteFrame(frame, name);
    }
};

// Pairs XML elements with the JSON their table must decode to. Later rows name just the fields
// they are about, while the first spells out what an element without attributes produces.
TEST_F(ButtonReaderTest, XmlElementsBecomeTables)
{
    // In the full row the colour channels wrap to a byte: GlowColor A="300" becomes 300 - 256 = 44
    // and G="-1" becomes 255. TextColor differs from the others in that its A="10" is dropped and
    // 255 stored. A channel the element leaves out is 0, except alpha, which is 255. In the row on
    // booleans, DisplayState="true" ends as false even though a missing attribute means true,
    // because a present value is compared with "True" exactly.
    const std::vector<std::pair<std::string, std::string>> rows = {
        // Nothing given: the XML defaults, every text, reference and struct written.
        {"<AbstractNodeData/>",
         R"({"nodeOptions": {"name": "", "callBackName": ""}, "text": "", "fontName": "", "fontSize": 14,
             "isLocalized": false, "displayState": true, "scale9Enabled": false,
             "capInsets": {"x": 0.0, "y": 0.0, "width": 0.0, "height": 0.0}, "scale9Size": {"x": 0.0, "y": 0.0},
             "textColor": {"a": 255, "r": 255, "g": 255, "b": 255},
             "outlineColor": {"a": 255, "r": 0, "g": 0, "b": 0}, "shadowColor": {"a": 255, "r": 0, "g": 0, "b": 0},
             "glowColor": {"a": 255, "r": 0, "g": 0, "b": 0}, "outlineSize": 1, "shadowOffsetX": 2.0,
             "shadowOffsetY": -2.0, "shadowBlurRadius": 0,
             "normalData": {"path": "", "plistFile": "", "resourceType": 0},
             "pressedData": {"path": "", "plistFile": "", "resourceType": 0},
             "disabledData": {"path": "", "plistFile": "", "resourceType": 0},
             "fontResource": {"path": "", "plistFile": "", "resourceType": 0}})"},
        {R"(<O Name="b" Scale9Enable="True" Scale9OriginX="1" Scale9OriginY="2" Scale9Width="3.5"
               Scale9Height="4" ButtonText="Go" IsLocalized="True" FontSize="22" FontName="Sans"
               DisplayState="False" OutlineEnabled="True" OutlineSize="3" ShadowEnabled="True"
               ShadowOffsetX="4" ShadowOffsetY="-5" ShadowBlurRadius="2" GlowEnabled="True" BoldEnabled="True"
               UnderlineEnabled="True" ItalicsEnabled="True" StrikethroughEnabled="True">
               <Size X="80" Y="40.5"/><TextColor A="10" R="1" G="2" B="3"/>
               <NormalFileData Type="MarkedSubImage" Path="n.png" Plist="sheet.plist"/>
               <PressedFileData Type="Normal" Path="p.png" Plist=""/>
               <DisabledFileData Type="Default" Path="d.png"/>
               <FontResource Type="Normal" Path="fonts/f.ttf" Plist=""/>
               <OutlineColor R="255"/><ShadowColor A="128" R="9" G="8" B="7"/><GlowColor A="300" G="-1"/></O>)",
         R"({"nodeOptions": {"name": "b"}, "scale9Enabled": true,
             "capInsets": {"x": 1.0, "y": 2.0, "width": 3.5, "height": 4.0}, "text": "Go", "isLocalized": true,
             "fontSize": 22, "fontName": "Sans", "displayState": false, "outlineEnabled": true, "outlineSize": 3,
             "shadowEnabled": true, "shadowOffsetX": 4.0, "shadowOffsetY": -5.0, "shadowBlurRadius": 2,
             "glowEnabled": true, "boldEnabled": true, "underlineEnabled": true, "italicsEnabled": true,
             "strikethroughEnabled": true, "scale9Size": {"x": 80.0, "y": 40.5},
             "textColor": {"a": 255, "r": 1, "g": 2, "b": 3},
             "normalData": {"path": "n.png", "plistFile": "sheet.plist", "resourceType": 1},
             "pressedData": {"path": "p.png", "plistFile": "", "resourceType": 0},
             "disabledData": {"path": "d.png", "plistFile": "", "resourceType": 0},
             "fontResource": {"path": "fonts/f.ttf", "resourceType": 0},
             "outlineColor": {"a": 255, "r": 255, "g": 0, "b": 0},
             "shadowColor": {"a": 128, "r": 9, "g": 8, "b": 7},
             "glowColor": {"a": 44, "r": 0, "g": 255, "b": 0}})"},
        // Only "True" is true; text in number attributes reads as atoi and atof do.
        {R"(<O Scale9Enable="true" DisplayState="true" OutlineEnabled="TRUE" FontSize="abc" OutlineSize="7px"
               ShadowOffsetX="x" IsLocalized="1"/>)",
         R"({"scale9Enabled": false, "displayState": false, "outlineEnabled": false, "fontSize": 0,
             "outlineSize": 7, "shadowOffsetX": 0.0, "isLocalized": false})"},
        // Other type words are sheet frames; the font reference follows the same rule.
        {R"(<O><PressedFileData Type="PlistSubImage" Path="p" Plist="s.plist"/>
               <FontResource Type="MarkedSubImage" Path="f.fnt" Plist="f.plist"/></O>)",
         R"({"pressedData": {"path": "p", "plistFile": "s.plist", "resourceType": 1},
             "fontResource": {"path": "f.fnt", "plistFile": "f.plist", "resourceType": 1}})"},
    };
    expectTables(ButtonReader::getInstance(), rows, kButtonTable);
}

// Converts the same XML twice, before and after the simulator flag is set, so that the flag alone
// explains the difference in listed sheets and stored types.
TEST_F(ButtonReaderTest, SheetsOfTheImagesAreListedAndTheSimulatorReadsMarkedImagesAsFiles)
{
    ButtonReader* reader = ButtonReader::getInstance();
    // Each reference names its own sheet so the list shows which ones counted. The pressed image
    // has a Plist but the type Normal, so b.plist must not appear: the type decides, not the
    // presence of a sheet name.
    const std::string xml = R"(<O><NormalFileData Type="MarkedSubImage" Path="n" Plist="a.plist"/>
        <PressedFileData Type="Normal" Path="p" Plist="b.plist"/>
        <DisabledFileData Type="PlistSubImage" Path="d" Plist="c.plist"/>
        <FontResource Type="PlistSubImage" Path="f" Plist="font.plist"/></O>)";
    std::vector<std::string> sheets;
    convert(reader, xml, &sheets);
    // The font's sheet is not one the file loads.
    EXPECT_EQ(sheets, (std::vector<std::string>{"a.plist", "c.plist"}));

    // Just the two words Normal and Default stand for a plain file, type 0. The comparison is
    // case-sensitive, and any other word, the empty one included, gives 1 for a sheet frame.
    EXPECT_EQ(reader->resourceTypeFromXml("Normal"), 0);
    EXPECT_EQ(reader->resourceTypeFromXml("Default"), 0);
    EXPECT_EQ(reader->resourceTypeFromXml("MarkedSubImage"), 1);
    EXPECT_EQ(reader->resourceTypeFromXml("normal"), 1);
    EXPECT_EQ(reader->resourceTypeFromXml(""), 1);
    // The reader takes this flag from the serializer at the time of the call, so setting it here
    // affects the type lookup and the conversion below but not the results already checked.
    serializer->_isSimulator = true;
    EXPECT_EQ(reader->resourceTypeFromXml("MarkedSubImage"), 0);
    const std::string binary = convert(reader, xml, &sheets);
    // a.plist drops out because its MarkedSubImage now counts as a file. c.plist stays, since
    // PlistSubImage is not affected by the flag. The earlier entries must be gone as well: the
    // second conversion does not add to the first one's list.
    EXPECT_EQ(sheets, (std::vector<std::string>{"c.plist"}));
    std::string error;
    // The sheet list shows nothing about the stored types, so the binary is decoded again to see
    // that the marked image was written as 0 and the other sheet image as 1.
    const auto decoded = vorn::test::flatcJson(dir, {binary}, kButtonTable, error);
    // Guards the decoded[0] below, which would read past the end of an empty vector if decoding
    // failed.
    ASSERT_EQ(decoded.size(), 1u) << error;
    EXPECT_TRUE(vorn::test::jsonContains(
        {{decoded[0], R"({"normalData": {"resourceType": 0}, "disabledData": {"resourceType": 1}})"}}, error))
        << error;
}

// Covers how a path and its resourceType choose between a file, a cached frame and nothing, for
// the three button states separately. The states don't share one rule, as the cached-frame row
// shows.
TEST_F(ButtonReaderTest, ImagesFollowTheirResourceTypes)
{
    // normal.png is the one image that exists as a file. The two names cached next exist as frames
    // alone, so a button showing them cannot have read them from disk.
    copyIn(vorn::test::kTextWidgetIcon, "normal.png");
    cacheFrame("cached.png");
    cacheFrame("frame.png");
    // A sheet on disk that holds "uncached.png": never loaded for a button.
    const auto sheet = vorn::test::runCommand(
        "python3 -c " +
        vorn::test::shellQuote(
            "import plistlib, sys\nframes = {'uncached.png': {'frame': '{{0,0},{8,8}}', 'offset': '{0,0}', "
            "'rotated': False, 'sourceColorRect': '{{0,0},{8,8}}', 'sourceSize': '{8,8}'}}\n"
            "plistlib.dump({'frames': frames, 'metadata': {'format': 2, 'textureFileName': 'normal.png'}}, "
            "open(sys.argv[1], 'wb'))") +
        " " + vorn::test::shellQuote(dir.file("sheet.plist")) + " 2>&1");
    // Without the sheet on disk the "uncached frame" row would pass for the wrong reason, because
    // there would be nothing the reader could have loaded.
    ASSERT_EQ(sheet.status, 0) << sheet.output;

    struct Row
    {
        const char* trace;
        // Members of the options object without the surrounding braces, which the loop adds.
        const char* images;
        // File name and type each state ends with: "" for not loaded.
        std::array<std::pair<const char*, int>, 3> expected;
    };
    // A resourceType left out of the JSON is 0, a file. Type 1 looks the path up among the cached
    // frames, and a plistFile beside it makes no difference to a frame already there. In the
    // second row the normal image asks for a file and ends as type 1, because the frame of that
    // name stands in for it, while the pressed and disabled images stay empty. Types other than 0
    // and 1, such as 2, -1 and 7, load nothing even when the path exists as a file or frame.
    const Row rows[] = {
        {"files",
         R"("normalData": {"path": "normal.png"}, "pressedData": {"path": "normal.png"},
                     "disabledData": {"path": "normal.png"})",
         {{{"normal.png", 0}, {"normal.png", 0}, {"normal.png", 0}}}},
        // Only the normal image stands on a cached frame of its missing file's name.
        {"cached frame under a file path",
         R"("normalData": {"path": "cached.png"},
             "pressedData": {"path": "cached.png"}, "disabledData": {"path": "cached.png", "resourceType": 0})",
         {{{"cached.png", 1}, {"", 0}, {"", 0}}}},
        {"cached frames",
         R"("normalData": {"path": "frame.png", "resourceType": 1},
             "pressedData": {"path": "cached.png", "resourceType": 1},
             "disabledData": {"path": "frame.png", "plistFile": "sheet.plist", "resourceType": 1})",
         {{{"frame.png", 1}, {"cached.png", 1}, {"frame.png", 1}}}},
        {"uncached frame whose sheet exists",
         R"("normalData": {"path": "uncached.png", "plistFile":
             "sheet.plist", "resourceType": 1}, "pressedData": {"path": "missing.png"})",
         {{{"", 0}, {"", 0}, {"", 0}}}},
        {"other types",
         R"("normalData": {"path": "normal.png", "resourceType": 2},
             "pressedData": {"path": "frame.png", "resourceType": -1}, "disabledData": {"path": "normal.png",
             "resourceType": 7})",
         {{{"", 0}, {"", 0}, {"", 0}}}},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.trace);
        Button* button = fromCsb(std::string("{") + row.images + "}");
        ASSERT_NE(button, nullptr);
        // The order normal, pressed, disabled has to match the order of Row::expected, since the
        // loop below compares them by index.
        const ax::ui::ResourceData files[] = {button->getNormalFile(), button->getPressedFile(),
                                              button->getDisabledFile()};
        for (size_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(files[i].file, row.expected[i].first) << i;
            EXPECT_EQ(files[i].type, row.expected[i].second) << i;
        }
        // A state that loaded nothing has no image size worth comparing, so rows with an empty
        // normal name skip this. Otherwise type 0 must show the 32x32 file and type 1 the 16x16
        // frame.
        if (*row.expected[0].first != '\0')
        {
            EXPECT_EQ(button->getNormalTextureSize(),
                      row.expected[0].second == 0 ? ax::Size(32, 32) : ax::Size(16, 16));
        }
    }
    // Checked after all rows: had any button pulled in sheet.plist, its frame would now be in the
    // shared cache, even if the button itself did not show it.
    EXPECT_EQ(ax::SpriteFrameCache::getInstance()->findFrame("uncached.png"), nullptr);
}

// Checks the title label a button ends with: which font it uses, which effects are applied and
// which styles. Effects need both their flag and their colour, so there are rows with one and
// without the other.
TEST_F(ButtonReaderTest, TitleFontColourEffectsAndStyles)
{
    const std::string font = copyIn(vorn::test::kTextWidgetFont, "fonts/title.ttf");
    struct Row
    {
        const char* trace;
        std::string options;
        // Receives the button and its title label. Each row inspects different properties, so the
        // expectations are code here and not a list of values.
        std::function<void(Button*, ax::Label*)> check;
    };
    // The options leave out what a row is not about, which makes them depend on the schema's
    // defaults too: an outline without a size is 1 wide, and a shadow without offsets falls at (2,
    // -2) with blur 0.
    const Row rows[] = {
        {"an existing font file wins over the name",
         R"({"text": "Go", "fontName": "Sans", "fontSize": 18, "fontResource": {"path": "fonts/title.ttf"},
             "textColor": {"a": 0, "r": 10, "g": 20, "b": 30}})",
         [&](Button* b, ax::Label* title)
         {
             EXPECT_EQ(b->getTitleText(), "Go");
             EXPECT_EQ(title->getLabelType(), ax::LabelType::TTF);
             EXPECT_EQ(b->getTitleFontName(), "fonts/title.ttf");
             EXPECT_FLOAT_EQ(b->getTitleFontSize(), 18.0f);
             EXPECT_EQ(b->getTitleColor(), ax::Color3B(10, 20, 30));
             // The table stores alpha 0, yet the title is opaque: the three colour channels are
             // taken from textColor and its alpha is not.
             EXPECT_EQ(title->getTextColor().a, 255);
         }},
        {"a missing font file leaves the name",
         R"({"text": "Go", "fontName": "Sans", "fontSize": 18, "fontResource": {"path": "fonts/none.ttf"}})",
         [](Button* b, ax::Label* title)
         {
             // The type shows that the label is drawn with a system font by name, not from a font
             // file as in the row before.
             EXPECT_EQ(title->getLabelType(), ax::LabelType::STRING_TEXTURE);
             EXPECT_EQ(b->getTitleFontName(), "Sans");
             // Without a colour the title keeps its white.
             EXPECT_EQ(b->getTitleColor(), ax::Color3B(255, 255, 255));
         }},
        {"no font size is size 0", R"({"text": "Go"})",
         [](Button* b, ax::Label*) { EXPECT_FLOAT_EQ(b->getTitleFontSize(), 0.0f); }},
        {"effects need their colours",
         R"({"text": "Go", "fontSize": 12, "outlineEnabled": true, "shadowEnabled": true, "glowEnabled": true})",
         [](Button*, ax::Label* title)
         {
             // All three flags are on but no colour is stored. The reader must not fall back to
             // some default colour, so the label stays without effect and shadow.
             EXPECT_EQ(title->getLabelEffectType(), ax::LabelEffect::NORMAL);
             EXPECT_FALSE(title->isShadowEnabled());
         }},
        {"colours without their flags",
         R"({"text": "Go", "fontSize": 12, "outlineColor": {"a": 255, "r": 255, "g": 0, "b": 0},
             "shadowColor": {"a": 255, "r": 0, "g": 0, "b": 0},
             "glowColor": {"a": 255, "r": 0, "g": 0, "b": 0}})",
         [](Button*, ax::Label* title)
         {
             EXPECT_EQ(title->getLabelEffectType(), ax::LabelEffect::NORMAL);
             EXPECT_FALSE(title->isShadowEnabled());
         }},
        {"outline with its defaults",
         R"({"text": "Go", "fontSize": 12, "fontResource": {"path": "fonts/title.ttf"}, "outlineEnabled": true,
             "outlineColor": {"a": 200, "r": 255, "g": 0, "b": 0}})",
         [](Button*, ax::Label* title)
         {
             EXPECT_EQ(title->getLabelEffectType(), ax::LabelEffect::OUTLINE);
             EXPECT_FLOAT_EQ(title->getOutlineSize(), 1.0f);
             // The colour is built as bytes and then converted, so the expected value goes through
             // the same division by 255 as the label's and can be compared exactly.
             EXPECT_EQ(title->getEffectColor(), ax::Color4F(ax::Color4B(255, 0, 0, 200)));
         }},
        {"shadow with its defaults",
         R"({"text": "Go", "fontSize": 12, "shadowEnabled": true, "shadowColor": {"a": 128, "r": 0, "g": 0, "b": 255}})",
         [](Button*, ax::Label* title)
         {
             EXPECT_TRUE(title->isShadowEnabled());
             EXPECT_EQ(title->getShadowOffset(), ax::Size(2, -2));
             EXPECT_FLOAT_EQ(title->getShadowBlurRadius(), 0.0f);
             EXPECT_EQ(title->getShadowColor(), ax::Color4F(ax::Color4B(0, 0, 255, 128)));
         }},
        {"shadow as stored",
         R"({"text": "Go", "fontSize": 12, "shadowEnabled": true, "shadowColor": {"a": 255, "r": 0, "g": 0, "b": 0},
             "shadowOffsetX": 5, "shadowOffsetY": 6, "shadowBlurRadius": 3})",
         [](Button*, ax::Label* title)
         {
             EXPECT_EQ(title->getShadowOffset(), ax::Size(5, 6));
             EXPECT_FLOAT_EQ(title->getShadowBlurRadius(), 3.0f);
         }},
        {"glow on a font file",
         R"({"text": "Go", "fontSize": 12, "fontResource": {"path": "fonts/title.ttf"}, "glowEnabled": true,
             "glowColor": {"a": 255, "r": 0, "g": 255, "b": 0}})",
         [](Button*, ax::Label* title)
         {
             // Glow is a feature of labels drawn from a font file, hence the fontResource in this
             // row.
             EXPECT_EQ(title->getLabelEffectType(), ax::LabelEffect::GLOW);
             EXPECT_EQ(title->getEffectColor(), ax::Color4F(ax::Color4B(0, 255, 0, 255)));
         }},
        {"styles last",
         R"({"text": "Go", "fontSize": 12, "fontResource": {"path": "fonts/title.ttf"}, "boldEnabled": true,
             "italicsEnabled": true, "underlineEnabled": true})",
         [](Button*, ax::Label* title)
         {
             // Bold is made of extra kerning and a shadow, so a kerning of 1 and an enabled shadow
             // prove it even though the row never sets shadowEnabled. Italics appear as a
             // horizontal skew of 12 degrees.
             EXPECT_FLOAT_EQ(title->getAdditionalKerning(), 1.0f);
             EXPECT_TRUE(title->isShadowEnabled());
             EXPECT_FLOAT_EQ(title->getRotationSkewX(), 12.0f);
             EXPECT_NE(title->getUnderlineNode(), nullptr);
         }},
        {"strikethrough alone", R"({"text": "Go", "fontSize": 12, "strikethroughEnabled": true})",
         [](Button*, ax::Label* title)
         {
             // Strikethrough and underline draw through the same node, so its presence is the sign
             // of either. The zero kerning and skew that follow show that bold and italics did not
             // come along.
             EXPECT_NE(title->getUnderlineNode(), nullptr);
             EXPECT_FLOAT_EQ(title->getAdditionalKerning(), 0.0f);
             EXPECT_FLOAT_EQ(title->getRotationSkewX(), 0.0f);
         }},
        {"no styles", R"({"text": "Go", "fontSize": 12})",
         [](Button*, ax::Label* title)
         {
             EXPECT_EQ(title->getUnderlineNode(), nullptr);
             EXPECT_FALSE(title->isShadowEnabled());
         }},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.trace);
        Button* button = fromCsb(row.options);
        ASSERT_NE(button, nullptr);
        // The checks dereference the title label without testing it, so a missing one must stop
        // the test here.
        ASSERT_NE(button->getTitleRenderer(), nullptr);
        row.check(button, button->getTitleRenderer());
    }
}

// Options common to all widgets are applied as well as the button's own. This test fixes which of
// the two wins for the bright and enabled states, the content size and the cap insets.
TEST_F(ButtonReaderTest, StateAndSizeAfterTheCommonStep)
{
    copyIn(vorn::test::kTextWidgetIcon, "normal.png");
    // The common step never touches the bright and enabled states: false stays false.
    Button* dim = fromCsb(R"({"displayState": false, "normalData": {"path": "normal.png"},
        "nodeOptions": {"touchEnabled": true}})");
    ASSERT_NE(dim, nullptr);
    EXPECT_FALSE(dim->isBright());
    EXPECT_FALSE(dim->isEnabled());
    Button* lit = fromCsb(R"({"normalData": {"path": "normal.png"}})");
    ASSERT_NE(lit, nullptr);
    // displayState is absent here and defaults to true, which turns both states on. The button
    // above has it false, and touchEnabled in its common options does not bring either back.
    EXPECT_TRUE(lit->isBright());
    EXPECT_TRUE(lit->isEnabled());

    // Sliced: the table's own size and insets, whatever the common options say.
    Button* sliced = fromCsb(R"({"scale9Enabled": true, "normalData": {"path": "normal.png"},
        "capInsets": {"x": 4, "y": 5, "width": 8, "height": 9}, "scale9Size": {"x": 80, "y": 40},
        "nodeOptions": {"size": {"x": 10, "y": 12}}})");
    ASSERT_NE(sliced, nullptr);
    EXPECT_TRUE(sliced->isScale9Enabled());
    // The stored size holds only while the widget does not adapt to its content. Otherwise the
    // 32x32 texture would set the size.
    EXPECT_FALSE(sliced->isIgnoreContentAdaptWithSize());
    // 80x40 is the table's scale9Size. The common options ask for 10x12, so this fails if they are
    // applied last for a sliced button.
    EXPECT_EQ(sliced->getContentSize(), ax::Size(80, 40));
    EXPECT_TRUE(sliced->getCapInsetsNormalRenderer().equals(ax::Rect(4, 5, 8, 9)));

    // Not sliced: the common options' size; stored insets and slice size do nothing.
    Button* plain = fromCsb(R"({"normalData": {"path": "normal.png"},
        "capInsets": {"x": 4, "y": 5, "width": 8, "height": 9}, "scale9Size": {"x": 80, "y": 40},
        "nodeOptions": {"size": {"x": 10, "y": 12}}})");
    ASSERT_NE(plain, nullptr);
    EXPECT_FALSE(plain->isScale9Enabled());
    // Same numbers as for the sliced button, opposite outcome: with slicing off the common 10x12
    // is kept and 80x40 ignored.
    EXPECT_EQ(plain->getContentSize(), ax::Size(10, 12));
    EXPECT_TRUE(plain->getCapInsetsNormalRenderer().equals(ax::Rect()));
}

// Titles marked as localised are looked up as keys in the loaded language. The first part goes
// through options given as JSON, the last through an editor element.
TEST_F(ButtonReaderTest, LocalisedTitles)
{
    // A language file has a different root from a layout, so the root type is given explicitly
    // when the JSON is compiled.
    layout("lang.bin", R"({"languageItems": [{"key": "greet", "value": "bonjour"}]})", "",
           "--root-type axstudio.fbs.LanguageSet");
    // The lookup happens while the button is being read, so the language has to be loaded before
    // the first row.
    ASSERT_TRUE(axstudio::BinLocalizationManager::getInstance()->loadLanguageFile("lang.bin"));
    struct Row
    {
        const char* options;
        const char* title;
    };
    // A key without an entry is shown as it stands, and without the flag even a known key such as
    // "greet" is not translated.
    const Row rows[] = {
        {R"({"text": "greet", "isLocalized": true})", "bonjour"},
        {R"({"text": "nokey", "isLocalized": true})", "nokey"},
        {R"({"text": "greet"})", "greet"},
    };
    for (const Row& row : rows)
    {
        Button* button = fromCsb(row.options);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getTitleText(), row.title) << row.options;
    }

    // From the editor's element: localised, and no glow without its flag.
    const std::string table = vorn::test::TempDir::read(convert(
        ButtonReader::getInstance(),
        R"(<O ButtonText="greet" IsLocalized="True" FontSize="12"><GlowColor A="255" R="255"/></O>)"));
    // GetRoot reads the bytes in place and copies nothing, so the string holding them must stay
    // alive until the node has been created.
    auto* button = static_cast<Button*>(ButtonReader::getInstance()->createNodeFromOptions(
        flatbuffers::GetRoot<flatbuffers::Table>(table.data())));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getTitleText(), "bonjour");
    // The element has a GlowColor but no GlowEnabled. The colour does reach the table, and must
    // not be enough to switch the glow on.
    EXPECT_NE(button->getTitleRenderer()->getLabelEffectType(), ax::LabelEffect::GLOW);
    EXPECT_FLOAT_EQ(button->getTitleFontSize(), 12.0f);
}

// Applies each JSON object twice, directly and in its binary form, to two separate buttons. Rows
// that loop over both demand the same outcome, and the others pin down where the two forms part.
TEST_F(ButtonReaderTest, JsonEraFormsAndTheirDifferences)
{
    const std::string font = copyIn(vorn::test::kTextWidgetFont, "ui/title.ttf");
    copyIn(vorn::test::kTextWidgetIcon, "ui/normal.png");
    // The trailing slash matters: the folder is put directly in front of an image path, as in
    // folder + "normal.png".
    const std::string folder = dir.file("ui") + "/";
    ButtonReader* reader = ButtonReader::getInstance();
    struct Row
    {
        const char* trace;
        // A std::string because one row inserts the path of the copied font into its JSON.
        std::string json;
        std::function<void(Button* json, Button* binary)> check;
    };
    const Row rows[] = {
        {"defaults", "{}",
         [](Button* j, Button* b)
         {
             EXPECT_FLOAT_EQ(j->getTitleFontSize(), 14.0f);
             EXPECT_EQ(j->getTitleColor(), ax::Color3B(255, 255, 255));
             EXPECT_EQ(j->getTitleText(), "");
             EXPECT_EQ(b->getTitleColor(), ax::Color3B(255, 255, 255));
             // The JSON form loads every image, an absent one as an empty name.
             EXPECT_EQ(j->getNormalFile().file, "");
         }},
        {"integer against float font size", R"({"fontSize": 13.5, "text": "Go"})",
         [](Button* j, Button* b)
         {
             // The JSON form reads the size as an integer, so 13.5 is cut to 13, while the binary
             // form keeps the fraction.
             EXPECT_FLOAT_EQ(j->getTitleFontSize(), 13.0f);
             EXPECT_FLOAT_EQ(b->getTitleFontSize(), 13.5f);
             EXPECT_EQ(j->getTitleText(), "Go");
             EXPECT_EQ(b->getTitleText(), "Go");
         }},
        {"title colour and font", R"({"textColorR": 1, "textColorG": 2, "textColorB": 259, "fontSize": 10,
            "fontName": ")" + font + R"(", "text": "Go"})",
         [&](Button* j, Button* b)
         {
             for (Button* w : {j, b})
             {
                 // Blue is given as 259 and wraps to 259 - 256 = 3 in both forms. It is not
                 // clamped to 255.
                 EXPECT_EQ(w->getTitleColor(), ax::Color3B(1, 2, 3));
                 EXPECT_EQ(w->getTitleFontName(), font);
                 EXPECT_EQ(w->getTitleRenderer()->getLabelType(), ax::LabelType::TTF);
             }
         }},
        {"a text of another kind", R"({"text": 5})",
         [](Button* j, Button* b)
         {
             // The JSON form accepts a string and nothing else as text, so the number leaves the
             // title empty. The binary form holds values as text, where 5 is simply "5".
             EXPECT_EQ(j->getTitleText(), "");
             EXPECT_EQ(b->getTitleText(), "5");
         }},
        {"images beside the UI file",
         R"({"normalData": {"path": "normal.png", "plistFile": "", "resourceType": 0},
            "pressedData": {"path": "", "plistFile": "", "resourceType": 0},
            "disabledData": {"path": "normal.png", "plistFile": "", "resourceType": 5}})",
         [&](Button* j, Button* b)
         {
             for (Button* w : {j, b})
             {
                 EXPECT_EQ(w->getNormalFile().file, folder + "normal.png");
                 EXPECT_EQ(w->getNormalTextureSize(), ax::Size(32, 32));
                 // A type with no image loads an empty name.
                 EXPECT_EQ(w->getDisabledFile().file, "");
             }
             // An empty path is the folder in JSON, and too short to be a path in the binary form.
             EXPECT_EQ(j->getPressedFile().file, folder);
             EXPECT_EQ(b->getPressedFile().file, "");
         }},
        {"a short resource node loads nothing in the binary form",
         R"({"normalData": {"path": "normal.png", "resourceType": 0}})",
         [&](Button* j, Button* b)
         {
             // The node has a path and a type but no plistFile. The JSON form reads members by
             // name and loads the image, while the binary form needs the complete node, as in the
             // row before.
             EXPECT_EQ(j->getNormalFile().file, folder + "normal.png");
             EXPECT_EQ(b->getNormalFile().file, "");
         }},
        {"slicing off ignores insets and size", R"({"normalData": {"path": "normal.png", "plistFile": "",
            "resourceType": 0}, "width": 50, "height": 60, "ignoreSize": false, "capInsetsX": 2,
            "capInsetsY": 2, "capInsetsWidth": 4, "capInsetsHeight": 4, "scale9Width": 300,
            "scale9Height": 200})",
         [](Button* j, Button* b)
         {
             for (Button* w : {j, b})
             {
                 EXPECT_FALSE(w->isScale9Enabled());
                 // The content size is left open here: what matters is that the slice size 300x200
                 // was not used.
                 EXPECT_NE(w->getContentSize(), ax::Size(300, 200));
                 EXPECT_TRUE(w->getCapInsetsNormalRenderer().equals(ax::Rect()));
             }
         }},
        {"slicing on", R"({"scale9Enable": true, "normalData": {"path": "normal.png", "plistFile": "",
            "resourceType": 0}, "capInsetsX": 2, "capInsetsY": 3, "capInsetsWidth": 4, "capInsetsHeight": 5,
            "scale9Width": 300, "scale9Height": 200})",
         [](Button* j, Button* b)
         {
             for (Button* w : {j, b})
             {
                 EXPECT_TRUE(w->isScale9Enabled());
                 EXPECT_EQ(w->getContentSize(), ax::Size(300, 200));
                 EXPECT_TRUE(w->getCapInsetsNormalRenderer().equals(ax::Rect(2, 3, 4, 5)));
             }
         }},
        {"slicing on without both sizes", R"({"scale9Enable": true, "scale9Width": 300, "width": 20,
            "height": 30})",
         [](Button* j, Button* b)
         {
             // With scale9Height missing, the JSON form gives up the slice size altogether and
             // falls back to the common 20x30. The binary form takes the half it has, which gives
             // 300x0.
             EXPECT_EQ(j->getContentSize(), ax::Size(20, 30));
             // The binary form's local size starts at zero.
             EXPECT_EQ(b->getContentSize(), ax::Size(300, 0));
         }},
        {"colour keys", R"({"colorR": 10, "colorG": 20, "colorB": 30, "opacity": 40, "flipX": true})",
         [](Button* j, Button* b)
         {
             for (Button* w : {j, b})
             {
                 EXPECT_EQ(w->getColor(), ax::Color3B(10, 20, 30));
                 EXPECT_EQ(w->getOpacity(), 40);
                 EXPECT_TRUE(w->isFlippedX());
             }
         }},
        {"members of the wrong kind", R"({"scale9Enable": "True", "fontSize": "big", "textColorR": [1],
            "normalData": 7, "fontName": 3})",
         [](Button* j, Button* b)
         {
             // Values of the wrong kind count as absent in the JSON form: the string "True" does
             // not switch slicing on, and "big" leaves the font size at its default of 14.
             EXPECT_FALSE(j->isScale9Enabled());
             EXPECT_FLOAT_EQ(j->getTitleFontSize(), 14.0f);
             EXPECT_EQ(j->getTitleColor(), ax::Color3B(255, 255, 255));
             EXPECT_EQ(j->getNormalFile().file, "");
             EXPECT_FALSE(b->isScale9Enabled());
             EXPECT_EQ(b->getNormalFile().file, "");
         }},
    };
    // Image paths are resolved against this folder, which lives in a shared reader object, so it
    // has to be set before any options are applied.
    axstudio::GUIReader::getInstance()->setFilePath(folder);
    std::vector<std::string> jsons;
    for (const Row& row : rows)
        jsons.push_back(row.json);
    // All rows are converted in one call and come back in the same order, which lets binaries[i]
    // be matched with rows[i] below.
    const std::vector<std::string> binaries = axonOf(jsons);
    // The loop indexes the binaries by row number, so a short result must stop the test before
    // that.
    ASSERT_EQ(binaries.size(), jsons.size());
    for (size_t i = 0; i < std::size(rows); ++i)
    {
        SCOPED_TRACE(rows[i].trace);
        // Every row starts from two new buttons, so a value left by an earlier row or by the other
        // form cannot make a check pass.
        Button* jsonButton = Button::create();
        applyJson(reader, jsonButton, rows[i].json);
        Button* binaryButton = Button::create();
        applyBinary(reader, binaryButton, binaries[i]);
        rows[i].check(jsonButton, binaryButton);
    }
}

TEST_F(ButtonReaderTest, AnEditorLayoutOfAButtonHoldingATextLoads)
{
    // The serialiser finds both readers by name; the loader builds what they wrote.
    copyIn(vorn::test::kTextWidgetIcon, "normal.png");
    // The nodes handed to the serialiser are handles into this document, so it has to outlive the
    // tree building.
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(R"(<ObjectData Name="ok" ButtonText="OK" FontSize="16">
        <Size X="60" Y="30"/><NormalFileData Type="Normal" Path="normal.png"/>
        <Children><AbstractNodeData ctype="TextObjectData" Name="label" LabelText="Hi" FontSize="12"/></Children>
        </ObjectData>)"));
    flatbuffers::FlatBufferBuilder* builder = serializer->createBuilderForTest();
    // The root element carries no ctype, so its class is passed in, whereas the child's comes from
    // its own ctype attribute. The tree is built before the root table is begun, because
    // FlatBuffers does not allow one table to be started inside another.
    const auto tree = serializer->buildNodeTree(document.first_child(), "ButtonObjectData");
    builder->Finish(axstudio::fbs::CreateLayoutFileRoot(
        *builder, 0, builder->CreateVector(serializer->_plistFiles), 0, tree));
    ax::Data data;
    // The finished bytes belong to the builder. They must be copied out before releaseBuilder, or
    // the loader would read freed memory.
    data.copy(builder->GetBufferPointer(), static_cast<ssize_t>(builder->GetSize()));
    serializer->releaseBuilder();

    // The cast gives null both when loading failed and when the loader made some other kind of
    // node, so the assertion covers either case.
    auto* button = dynamic_cast<Button*>(ax::CSLoader::createNode(data));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getName(), "ok");
    EXPECT_EQ(button->getTitleText(), "OK");
    EXPECT_FLOAT_EQ(button->getTitleFontSize(), 16.0f);
    EXPECT_EQ(button->getNormalFile().file, "normal.png");
    // Finding the text by name directly under the button shows that the nesting survived, not just
    // that both widgets were created.
    auto* text = dynamic_cast<ax::ui::Text*>(button->getChildByName("label"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), "Hi");
    EXPECT_FLOAT_EQ(text->getFontSize(), 12.0f);
}

// Covers the two things the loader depends on: finding the reader under its name, and the reader
// turning down a table whose offsets lead outside the buffer.
TEST_F(ButtonReaderTest, RegisteredByNameAndRefusedWhenItsTableIsDamaged)
{
    // The factory hands out the shared reader itself, not a new object. The same must hold once
    // the loader exists, which is why the lookup is repeated after getInstance.
    EXPECT_EQ(ax::ObjectFactory::getInstance()->createByName("ButtonReader"), ButtonReader::getInstance());
    ASSERT_NE(ax::CSLoader::getInstance(), nullptr);
    EXPECT_EQ(ax::ObjectFactory::getInstance()->createByName("ButtonReader"), ButtonReader::getInstance());

    // The title text's offset points past the buffer: the reader's verifier refuses the table before
    // anything reads it.
    expectFarFieldRefused("Button", kButtonTable, R"({"text": "Go", "normalData": {"path": "n.png"}})",
                          axstudio::fbs::ButtonOptions::VT_TEXT);
}

} // namespace
