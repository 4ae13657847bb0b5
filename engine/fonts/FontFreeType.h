#pragma once

#include "engine/base/Geometry.h"
#include "engine/fonts/Font.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// FreeType's handles, declared as FreeType declares them, so that this header does not pull
// FreeType's headers into every includer.
typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;
typedef struct FT_StrokerRec_* FT_Stroker;

namespace ax
{

// A TrueType (or any other FreeType-readable) font over the bytes of a font file.
//
// - Created only through the atlas cache (create returns an autoreleased font or null).
// - Fonts of the same path share one copy of the file's bytes, which live until the last
//   such font is destroyed; FreeType reads glyphs from them while a face is open.
// - The FreeType library is process-wide and lives until shutdownFreeType. Main thread only.
class FontFreeType : public Font
{
public:
    // Pixels by which a distance field reaches beyond the glyph on every side.
    static constexpr int DistanceMapSpread = 6;

    static FontFreeType* create(std::string_view fontPath, int fontSize, GlyphSet glyphs,
                                std::string_view customGlyphs, bool distanceFieldEnabled, float outline);

    static FT_Library getFreeTypeLibrary();
    static void shutdownFreeType();
    // How many fonts hold the shared bytes of that path (0 when there is no entry).
    static int getSharedFontDataUseCount(std::string_view fontPath);

    using Font::createFontAtlas;
    FontAtlas* createFontAtlas(int pageWidth, int pageHeight) override;
    FontAtlas* createFontAtlas() override;
    std::unique_ptr<int[]> getHorizontalKernings(const std::u32string& text,
                                                 int& outNumLetters) const override;
    int getFontLineHeight() const override { return _lineHeight; }

    // Whole pixels above the baseline.
    int getFontAscender() const;
    const std::string& getFontName() const { return _fontName; }
    int getFontSize() const { return _fontSize; }
    bool isDistanceFieldEnabled() const { return _distanceFieldEnabled; }
    // In pixels; 0 for no outline.
    float getOutlineSize() const { return _outlineSize; }
    FT_Face getFontFace() const { return _fontFace; }
    GlyphSet getGlyphSet() const { return _usedGlyphs; }

    // The UTF-8 text of the glyph set (empty for ON_DEMAND).
    std::string_view getGlyphCollection() const;

    // Renders one glyph and returns its bitmap (one byte a pixel, two with an outline:
    // border, fill), or null with a zero rectangle and advance when the glyph fails. The
    // bytes stay valid until the next call on this font. outRect is the glyph's box: origin
    // (left bearing, -top bearing), size of the metrics (of the bitmap with an outline).
    uint8_t* getGlyphBitmap(char32_t charCode, int& outWidth, int& outHeight, Rect& outRect, int& xAdvance);

    // Copies a bitmap of getGlyphBitmap into a page buffer with its top-left at (posX, posY);
    // the parts outside the page are left out.
    void renderCharAt(uint8_t* dest, int posX, int posY, const uint8_t* bitmap, int bitmapWidth,
                      int bitmapHeight, int pageWidth, int pageHeight) const;

private:
    FontFreeType(bool distanceFieldEnabled, float outline);
    ~FontFreeType() override;

    bool createFontObject(std::string_view fontPath, int fontSize);
    bool setupFace(FT_Face face, std::string_view fontName, int fontSize);
    void releaseSharedFontData();
    // Before the library ends: ends the stroker and forgets the face the library frees.
    void detachFromLibrary();

    FT_Face _fontFace = nullptr;
    FT_Stroker _stroker = nullptr;
    std::string _fontName;
    int _fontSize = 0;
    bool _distanceFieldEnabled;
    float _outlineSize;
    long _ascender = 0;
    long _descender = 0;
    int _lineHeight = 0;
    GlyphSet _usedGlyphs = GlyphSet::LATIN1;
    std::string _customGlyphs;
    // The path whose shared bytes this font holds; empty while it holds none.
    std::string _sharedDataPath;
    bool _holdsSharedData = false;
    // The FreeType library generation the face and stroker belong to.
    unsigned _generation = 0;
    std::vector<uint8_t> _convertedBitmap;
    std::vector<uint8_t> _outlineBitmap;
};

} // namespace ax
