#pragma once

#include "engine/base/Object.h"
#include "engine/fonts/Font.h"
#include "engine/renderer/backend/PixelFormat.h"

#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ax
{

class FontFreeType;
class Texture2D;

// The letters of one font and the page textures they point into.
//
// - TrueType atlases render missing glyphs on demand (prepareLetterDefinitions), packing
//   them into pages kept as a CPU buffer and uploaded band by band; each character is
//   rendered once per atlas, also when it fails. Bitmap and char-map fonts fill the letters
//   once and hand over their texture as page 0.
// - The atlas retains its font and holds one reference to each page.
// - reinit (the cache's purge) forgets every letter and page and announces it with the
//   events CMD_PURGE_FONTATLAS then CMD_RESET_FONTATLAS, the atlas as user data.
// - Main thread only.
class FontAtlas : public Object
{
public:
    static constexpr const char* CMD_PURGE_FONTATLAS = "__ax_PURGE_FONTATLAS";
    static constexpr const char* CMD_RESET_FONTATLAS = "__ax_RESET_FONTATLAS";
    static constexpr int DefaultPageWidth = 512;
    static constexpr int DefaultPageHeight = 512;

    // Uses the default page size and the Director's content scale factor.
    explicit FontAtlas(Font* font);
    FontAtlas(Font* font, int pageWidth, int pageHeight, float scaleFactor);
    ~FontAtlas() override;

    bool prepareLetterDefinitions(const std::u32string& utf32Text);
    // Copies the stored definition (also one that is not valid) and returns its valid flag;
    // false with the output untouched for a character never met.
    bool getLetterDefinitionForChar(char32_t utf32Char, FontLetterDefinition& letterDefinition) const;
    void addLetterDefinition(char32_t utf32Char, const FontLetterDefinition& letterDefinition);
    void findNewCharacters(const std::u32string& u32Text, std::set<char32_t>& charset) const;
    // True for a character whose glyph was left out because its cell is larger than a page;
    // its stored letter is not valid.
    bool isLetterLeftOut(char32_t utf32Char) const { return _leftOutLetters.count(utf32Char) != 0; }

    virtual void addNewPage();
    void updateTextureContent(backend::PixelFormat format, int startY);
    void addTexture(Texture2D* texture, int slot);
    Texture2D* getTexture(int slot) const;

    float getLineHeight() const { return _lineHeight; }
    void setLineHeight(float newHeight) { _lineHeight = newHeight; }
    void scaleFontLetterDefinition(float scaleFactor);
    void setAliasTexParameters();
    std::string getFontName() const;
    void reinit();

    Font* getFont() const { return _font; }
    const std::unordered_map<int, Texture2D*>& getTextures() const { return _atlasTextures; }
    const std::unordered_map<char32_t, FontLetterDefinition>& getLetterDefinitions() const
    {
        return _letterDefinitions;
    }
    int getPageWidth() const { return _width; }
    int getPageHeight() const { return _height; }
    int getCurrentPage() const { return _currentPage; }
    backend::PixelFormat getPixelFormat() const { return _pixelFormat; }
    bool isAntialias() const { return _antialiasEnabled; }
    // The CPU copy of the current page (null before the first page).
    const uint8_t* getPageBuffer() const
    {
        return _currentPageData.empty() ? nullptr : _currentPageData.data();
    }

private:
    void releaseTextures();
    void ensurePageBuffer();

    std::unordered_map<int, Texture2D*> _atlasTextures;
    std::unordered_map<char32_t, FontLetterDefinition> _letterDefinitions;
    std::set<char32_t> _leftOutLetters;
    Font* _font = nullptr;
    FontFreeType* _fontFreeType = nullptr;
    int _width = DefaultPageWidth;
    int _height = DefaultPageHeight;
    float _scaleFactor = 1.0f;
    float _lineHeight = 0.0f;
    int _currentPage = -1;
    backend::PixelFormat _pixelFormat = backend::PixelFormat::NONE;
    int _strideShift = 0;
    std::vector<uint8_t> _currentPageData;
    float _currentPageOrigX = 0.0f;
    float _currentPageOrigY = 0.0f;
    int _currLineHeight = 0;
    int _letterPadding = 0;
    int _letterEdgeExtend = 0;
    int _fontAscender = 0;
    bool _antialiasEnabled = true;
};

} // namespace ax
