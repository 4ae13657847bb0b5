/*
 * Builds TrueType font requests and supplies the neutral answers a concrete font inherits when it
 * does not override them.
 */
#include "engine/fonts/Font.h"

namespace ax
{

// A null glyph collection becomes an empty string, because std::string must not be built from
// null. faceSize is not a parameter and keeps its default.
TTFConfig::TTFConfig(std::string_view filePath, float size, const GlyphSet& glyphSet,
                     const char* customGlyphCollection, bool useDistanceField, int outline, bool useItalics,
                     bool useBold, bool useUnderline, bool useStrikethrough)
    : fontFilePath(filePath), customGlyphs(customGlyphCollection ? customGlyphCollection : ""),
      glyphs(glyphSet), fontSize(size), outlineSize(outline), distanceFieldEnabled(useDistanceField),
      italics(useItalics), bold(useBold), underline(useUnderline), strikethrough(useStrikethrough)
{
}

FontAtlas* Font::createFontAtlas(int /*pageWidth*/, int /*pageHeight*/)
{
    return nullptr;
}

// Leaves outNumLetters untouched, so callers must test the returned array before using the count.
std::unique_ptr<int[]> Font::getHorizontalKernings(const std::u32string& /*text*/,
                                                   int& /*outNumLetters*/) const
{
    return nullptr;
}

int Font::getFontLineHeight() const
{
    return 0;
}

} // namespace ax
