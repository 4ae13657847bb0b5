/*
 * Checks how the options of a bitmap-font label reach the widget from XML, compiled layouts, JSON
 * objects and their binary twins. The fixture generates a real font in the test's own folder and
 * gives that folder to the GUI reader, so that the JSON and binary forms can name the font
 * relatively, while the layout test passes its full path. Font references of resource type 1 recur
 * because they must leave the label without a font in each form. The last test destroys the studio
 * singletons and expects a new reader afterwards.
 */
#include "engine/studio/TextBMFontReader.h"
#include "engine/fonts/FontAtlasCache.h"
#include "engine/fonts/Label.h"
#include "engine/studio/BinLocalizationManager.h"
#include "engine/studio/GUIReader.h"
#include "engine/studio/ObjectFactory.h"
#include "engine/ui/TextBMFont.h"
#include "tests/engine/studio/WidgetFormsSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{

using ax::ui::TextBMFont;
using axstudio::TextBMFontReader;

// The font fixture: a .fnt and its page written from DejaVuSans by msdf-bmfont-xml, the npm
// package the fonts' own tests use.
class TextBMFontReaderTest : public vorn::test::WidgetFormsTest
{
protected:
    void SetUp() override
    {
        // A fatal assertion returns only from the function it stands in. This wrapper stops the
        // derived set-up too when the base one has failed.
        ASSERT_NO_FATAL_FAILURE(WidgetFormsTest::SetUp());
        // The dots are folded by text alone, with no symbolic link followed:
        // /r/tests/fixtures/../.. becomes /r/.
        const std::string repo = (std::filesystem::path(VORN_FIXTURES_DIR) / ".." / "..").lexically_normal();
        const std::string cli = repo + "/build/npm/node_modules/msdf-bmfont-xml/cli.js";
        ASSERT_TRUE(std::filesystem::exists(cli)) << "run scripts/install-deps";
        // These five letters cover "Hi", "Abc" and "bc". A test that measures or counts the glyphs
        // of another text needs its letters added here.
        dir.write("charset.txt", "AbcHi");
        std::filesystem::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
                                   dir.file("DejaVuSans.ttf"));
        // The tool's own libstdc++ cannot load a driver the sanitizer run preloads.
        const auto made = vorn::test::runCommand(
            "cd " + vorn::test::shellQuote(dir.path()) + " && env -u LD_PRELOAD node " +
            vorn::test::shellQuote(cli) + " -f txt -s 32 -m 256,256 -i charset.txt DejaVuSans.ttf 2>&1");
        // The command sends its error stream into its output, so a failed run prints the tool's
        // own message here.
        ASSERT_EQ(made.status, 0) << made.output;
        font = dir.file("DejaVuSans.fnt");
        ASSERT_TRUE(std::filesystem::exists(font)) << made.output;
        // This file exists but describes no font, which keeps the unreadable case apart from the
        // missing one.
        garbled = dir.write("garbled.fnt", "info nothing here\n");
        axstudio::GUIReader::getInstance()->setFilePath(dir.path());
    }

    void TearDown() override
    {
        // The fonts' atlases go while the context stands.
        ax::PoolManager::getInstance()->getCurrentPool()->clear();
        // Labels made by create() wait in the autorelease pool, so the pool is cleared first and
        // the cache is purged once they have let go of their atlases.
        ax::FontAtlasCache::purgeCachedData();
        WidgetFormsTest::TearDown();
    }

    std::string font;
    std::string garbled;
};

TEST_F(TextBMFontReaderTest, XmlElementsIntoTheirTables)
{
    // The bare element pins the defaults. Its text, "Fnt Text Label", is not the "Text Label" that
    // the JSON form falls back to, so the two defaults must be kept apart.
    expectXmlRows(TextBMFontReader::getInstance(), "axstudio.fbs.TextBMFontOptions",
                  {{"<AbstractNodeData/>", R"({"text": "Fnt Text Label", "isLocalized": false,
                                     "fileNameData": {"path": "", "plistFile": "", "resourceType": 0}})"},
                   // "Type" is ignored: always a plain file; "true" is not "True".
                   {R"(<AbstractNodeData LabelText="Hi" IsLocalized="true">
               <LabelBMFontFile_CNB Type="PlistSubImage" Path="f.fnt" Plist="s.plist"/></AbstractNodeData>)",
                    R"({"text": "Hi", "isLocalized": false,
              "fileNameData": {"path": "f.fnt", "plistFile": "s.plist", "resourceType": 0}})"},
                   {R"(<AbstractNodeData IsLocalized="True"/>)", R"({"isLocalized": true})"}});
    // Although the element names a plist, no sheet is reported to the caller, in keeping with the
    // plain file type written to the table.
    std::vector<std::string> sheets;
    convert(TextBMFontReader::getInstance(),
            R"(<AbstractNodeData><LabelBMFontFile_CNB Type="PlistSubImage" Path="f.fnt" Plist="s.plist"/>
               </AbstractNodeData>)",
            &sheets);
    EXPECT_TRUE(sheets.empty());
}

TEST_F(TextBMFontReaderTest, LayoutFilesOntoTheLabel)
{
    auto* drawn = dynamic_cast<TextBMFont*>(
        fromCsb("TextBMFont", "axstudio.fbs.TextBMFontOptions",
                R"({"fileNameData": {"path": ")" + font +
                    R"("}, "text": "Hi", "nodeOptions": {"size": {"x": 500, "y": 3}}})"));
    ASSERT_NE(drawn, nullptr);
    EXPECT_EQ(drawn->getRenderFile().file, font);
    EXPECT_EQ(drawn->getString(), "Hi");
    // The glyphs are there, and the size follows them, not the stored one.
    ASSERT_NE(drawn->getLabelRenderer(), nullptr);
    EXPECT_EQ(drawn->getLabelRenderer()->getStringLength(), 2);
    EXPECT_TRUE(drawn->isIgnoreContentAdaptWithSize());
    // The stored size of 500 by 3 would break both the upper bound on the width and the bound on
    // the height, so it cannot pass for the size of the glyphs. The bounds are loose because the
    // exact numbers depend on the generated font.
    const ax::Size size = drawn->getContentSize();
    EXPECT_GT(size.width, 10.0f);
    EXPECT_LT(size.width, 100.0f);
    EXPECT_GT(size.height, 10.0f);

    // A missing or garbled file, or a sheet type: the font stays as it was, the rest applies.
    for (const std::string& reference :
         {std::string(R"({"path": "nothere.fnt"})"), R"({"path": ")" + garbled + R"("})",
          R"({"path": ")" + font + R"(", "resourceType": 1})"})
    {
        SCOPED_TRACE(reference);
        // The third reference names the good font, so only its resource type 1 can keep it off the
        // label. The text and the tag show that loading went on after the font was refused.
        auto* kept = dynamic_cast<TextBMFont*>(
            fromCsb("TextBMFont", "axstudio.fbs.TextBMFontOptions",
                    R"({"fileNameData": )" + reference + R"(, "text": "Abc", "nodeOptions": {"tag": 5}})"));
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(kept->getRenderFile().file, "");
        EXPECT_EQ(kept->getString(), "Abc");
        EXPECT_EQ(kept->getTag(), 5);
        EXPECT_TRUE(kept->isIgnoreContentAdaptWithSize());
    }

    // A localised text: the table's string, or the key it lacks.
    layout("lang.bin", R"({"languageItems": [{"key": "greet", "value": "Hi"}]})", "",
           "--root-type axstudio.fbs.LanguageSet");
    // Without the table "greet" could only show its own key, so the test stops here if loading
    // fails.
    ASSERT_TRUE(axstudio::BinLocalizationManager::getInstance()->loadLanguageFile("lang.bin"));
    for (const auto& [key, shown] : {std::pair{"greet", "Hi"}, std::pair{"nokey", "nokey"}})
    {
        auto* localised = dynamic_cast<TextBMFont*>(
            fromCsb("TextBMFont", "axstudio.fbs.TextBMFontOptions",
                    std::string(R"({"isLocalized": true, "text": ")") + key + R"("})"));
        ASSERT_NE(localised, nullptr);
        EXPECT_EQ(localised->getString(), shown);
    }
}

TEST_F(TextBMFontReaderTest, JsonEraForms)
{
    // JSON: the folder in front, unchecked; "Text Label" by default.
    TextBMFont* json = TextBMFont::create();
    applyJson(TextBMFontReader::getInstance(), json, R"({"fileNameData": {"path": "nothere.fnt"}})");
    // No such file exists, yet the joined path is recorded. A compiled layout with the same
    // missing name leaves the file empty instead.
    EXPECT_EQ(json->getRenderFile().file, dir.path() + "nothere.fnt");
    EXPECT_EQ(json->getString(), "Text Label");
    TextBMFont* sheet = TextBMFont::create();
    applyJson(TextBMFontReader::getInstance(), sheet,
              R"({"fileNameData": {"path": "DejaVuSans.fnt", "resourceType": 1}, "text": "Hi"})");
    EXPECT_EQ(sheet->getRenderFile().file, "");
    EXPECT_EQ(sheet->getString(), "Hi");

    // Binary: the text before the font takes effect as well; type 1 sets no font.
    TextBMFont* binary = TextBMFont::create();
    applyBinary(
        TextBMFontReader::getInstance(), binary,
        R"({"text": "Hi", "fileNameData": {"path": "DejaVuSans.fnt", "plistFile": "", "resourceType": 0},
                    "colorR": 3})");
    EXPECT_EQ(binary->getRenderFile().file, dir.path() + "DejaVuSans.fnt");
    EXPECT_EQ(binary->getString(), "Hi");
    // Only the red channel is in the options, so green and blue stay at the label's 255.
    EXPECT_EQ(binary->getColor(), ax::Color3B(3, 255, 255));
    TextBMFont* binarySheet = TextBMFont::create();
    applyBinary(TextBMFontReader::getInstance(), binarySheet,
                R"({"fileNameData": {"path": "DejaVuSans.fnt", "plistFile": "", "resourceType": 1}})");
    EXPECT_EQ(binarySheet->getRenderFile().file, "");
}

TEST_F(TextBMFontReaderTest, JsonObjectsAgreeWithTheirBinaryTwins)
{
    // Both forms start from the same label. The text "Before" makes an untouched string visible:
    // in the second row JSON writes "Text Label" while binary leaves "Before".
    auto make = []
    {
        TextBMFont* label = TextBMFont::create();
        label->setString("Before");
        return label;
    };
    // The names given here are the ones a row lists when the two forms are expected to differ in
    // that value; an empty list expects full agreement.
    auto state = [](ax::ui::Widget* widget)
    {
        auto* label = static_cast<TextBMFont*>(widget);
        return WidgetState{{"font", label->getRenderFile().file},
                           {"text", label->getString()},
                           {"colour", std::to_string(label->getColor().r)}};
    };
    expectTwinRows(
        TextBMFontReader::getInstance(), make, state,
        {{R"({"fileNameData": {"path": "DejaVuSans.fnt", "plistFile": "", "resourceType": 0}, "text": "Hi",
              "colorR": 3})",
          {}},
         // Only JSON has a default text.
         {R"({"fileNameData": {"path": "DejaVuSans.fnt", "plistFile": "", "resourceType": 0}})", {"text"}},
         // A sheet's font is no font in either form.
         {R"({"fileNameData": {"path": "DejaVuSans.fnt", "plistFile": "", "resourceType": 1}, "text": "bc"})",
          {}}});
}

TEST_F(TextBMFontReaderTest, RegisteredByNameAndTornDown)
{
    ASSERT_NE(ax::CSLoader::getInstance(), nullptr);
    EXPECT_EQ(ax::ObjectFactory::getInstance()->createByName("TextBMFontReader"),
              TextBMFontReader::getInstance());
    // The id is copied before the teardown destroys its owner. Ids are compared rather than
    // pointers because a new reader could be allocated at the old address.
    const uint32_t id = TextBMFontReader::getInstance()->getObjectId();
    axstudio::destroyStudioSingletons();
    EXPECT_NE(TextBMFontReader::getInstance()->getObjectId(), id);
}

} // namespace
