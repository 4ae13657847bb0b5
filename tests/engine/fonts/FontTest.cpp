/*
 * Checks the default values of the font configuration and letter records and the order in which
 * the configuration's constructor takes its arguments, building each record directly with no font
 * file, fixture or state shared between tests.
 */
#include "engine/fonts/Font.h"
#include "engine/fonts/FontCharMap.h"

#include <gtest/gtest.h>

namespace
{

TEST(TTFConfigTest, DefaultRecord)
{
    const ax::TTFConfig config;
    EXPECT_TRUE(config.fontFilePath.empty());
    EXPECT_TRUE(config.customGlyphs.empty());
    EXPECT_EQ(config.glyphs, ax::GlyphSet::ON_DEMAND);
    EXPECT_FLOAT_EQ(config.fontSize, 12.0f);
    EXPECT_EQ(config.faceSize, 32);
    EXPECT_EQ(config.outlineSize, 0);
    EXPECT_FALSE(config.distanceFieldEnabled);
    EXPECT_FALSE(config.italics);
    EXPECT_FALSE(config.bold);
    EXPECT_FALSE(config.underline);
    EXPECT_FALSE(config.strikethrough);
}

TEST(TTFConfigTest, ConstructorArgumentsGoToTheirFieldsAndFaceSizeStarts32)
{
    const ax::GlyphSet set = ax::GlyphSet::CUSTOM;
    // The four style flags alternate between true and false, so swapping two neighbours would fail
    // a check below. The face size has no argument here and keeps its default.
    const ax::TTFConfig config("fonts/a.ttf", 20.5f, set, "xyz", true, 3, true, false, true, false);
    EXPECT_EQ(config.fontFilePath, "fonts/a.ttf");
    EXPECT_FLOAT_EQ(config.fontSize, 20.5f);
    EXPECT_EQ(config.glyphs, ax::GlyphSet::CUSTOM);
    EXPECT_EQ(config.customGlyphs, "xyz");
    EXPECT_TRUE(config.distanceFieldEnabled);
    EXPECT_EQ(config.outlineSize, 3);
    EXPECT_EQ(config.faceSize, 32);
    EXPECT_TRUE(config.italics);
    EXPECT_FALSE(config.bold);
    EXPECT_TRUE(config.underline);
    EXPECT_FALSE(config.strikethrough);

    // A null glyph text must become an empty one, because building a std::string from a null
    // pointer is undefined.
    const ax::TTFConfig nullGlyphs("a.ttf", 12.0f, set, nullptr);
    EXPECT_TRUE(nullGlyphs.customGlyphs.empty());
}

TEST(FontLetterDefinitionTest, DefaultIsAnEmptyInvalidLetter)
{
    const ax::FontLetterDefinition letter;
    EXPECT_FALSE(letter.valid);
    EXPECT_EQ(letter.xAdvance, 0);
    EXPECT_EQ(letter.pageIndex, 0);
    EXPECT_FALSE(letter.rotated);
}

} // namespace
