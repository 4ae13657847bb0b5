#pragma once

#include "engine/base/Object.h"

#include <memory>
#include <string>
#include <string_view>

namespace ax
{

class FontAtlas;

// Which characters a TrueType atlas renders when it is built.
enum class GlyphSet
{
    ON_DEMAND = 0,   // none: every character is rendered when a text first needs it
    BASIC_LATIN = 1, // U+0021..U+007E and the space
    LATIN1 = 2,      // U+0021..U+007E, U+00A1..U+00FE and the space
    CUSTOM = 3,      // the characters of TTFConfig::customGlyphs
};

// One letter of an atlas: its cell in a page and how the pen moves over it.
struct FontLetterDefinition
{
    float U = 0.0f; // left edge of the cell in its page, in points
    float V = 0.0f; // top edge of the cell in its page, in points
    float width = 0.0f;
    float height = 0.0f;
    float offsetX = 0.0f; // from the pen position
    float offsetY = 0.0f; // from the top of the line
    int pageIndex = 0;
    bool valid = false; // may be laid out (drawn when it has a cell, else only advanced over)
    int xAdvance = 0;
    bool rotated = false; // the cell is stored turned by 90 degrees
};

// A TrueType font request as labels carry it. Copied freely.
struct TTFConfig
{
    TTFConfig(std::string_view filePath = {}, float size = 12.0f,
              const GlyphSet& glyphSet = GlyphSet::ON_DEMAND, const char* customGlyphCollection = nullptr,
              bool useDistanceField = false, int outline = 0, bool useItalics = false, bool useBold = false,
              bool useUnderline = false, bool useStrikethrough = false);

    std::string fontFilePath;
    std::string customGlyphs;
    GlyphSet glyphs;
    float fontSize;
    // Whole-pixel rasterising size; the atlas cache sets it from fontSize unless the
    // distance field is on.
    int faceSize = 32;
    int outlineSize; // points; 0 is no outline
    bool distanceFieldEnabled;
    bool italics;
    bool bold;
    bool underline;
    bool strikethrough;
};

// The abstract font: what labels and the atlas cache ask of every concrete font.
class Font : public Object
{
public:
    // An atlas with pages of the given size (the caller owns its one reference), or null
    // where the font has no such form.
    virtual FontAtlas* createFontAtlas(int pageWidth, int pageHeight);
    // An atlas with the font's default page size (the caller owns its one reference).
    virtual FontAtlas* createFontAtlas() = 0;
    // One kerning amount per letter of the text, or null; outNumLetters becomes the text's
    // length whenever an array is returned.
    virtual std::unique_ptr<int[]> getHorizontalKernings(const std::u32string& text,
                                                         int& outNumLetters) const;
    // In pixels.
    virtual int getFontLineHeight() const;
};

} // namespace ax
