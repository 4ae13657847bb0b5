/*
 * Renders glyphs of Unicode TrueType and similar fonts through FreeType into bitmaps that an atlas
 * copies to its pages. One library, started on first use, serves all fonts, and the bytes of each
 * font file are shared by path with a use count. Each font records the library generation it
 * belongs to, so that after shutdownFreeType it neither frees what is already gone nor touches the
 * state of a newer library. getGlyphBitmap produces plain coverage, a distance field or an
 * outline-and-fill pair, and renderCharAt copies that into a page using the same bytes per pixel.
 */
#include "engine/fonts/FontFreeType.h"

#include "engine/base/Data.h"
#include "engine/base/Director.h"
#include "engine/base/FileUtils.h"
#include "engine/base/Log.h"
#include "engine/base/StringUtils.h"
#include "engine/fonts/FontAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H
#include FT_FONT_FORMATS_H
#include FT_GLYPH_H
#include FT_MODULE_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cstring>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace ax
{

namespace
{

// The built-in glyph-set texts: U+0021..U+007E (then U+00A1..U+00FE) and the space.
std::string buildGlyphSetText(bool latin1)
{
    std::u32string text;
    for (char32_t c = 0x21; c <= 0x7E; ++c)
        text.push_back(c);
    if (latin1)
        for (char32_t c = 0xA1; c <= 0xFE; ++c)
            text.push_back(c);
    text.push_back(U' ');
    std::string utf8;
    StringUtils::UTF32ToUTF8(text, utf8);
    return utf8;
}

const std::string& basicLatinGlyphs()
{
    static const std::string text = buildGlyphSetText(false);
    return text;
}

const std::string& latin1Glyphs()
{
    static const std::string text = buildGlyphSetText(true);
    return text;
}

// Shared by all fonts. The generation rises at each shutdown, and a font whose recorded generation
// differs must not free FreeType objects or lower use counts.
struct FreeTypeState
{
    FT_Library library = nullptr;
    bool initialized = false;
    // Counts shutdowns, so a font from before a shutdown leaves the new library's state alone.
    unsigned generation = 0;
    // The fonts alive now: a shutdown ends their strokers (the library does not own them) and
    // clears their faces (it frees those itself).
    std::unordered_set<FontFreeType*> fonts;
};

FreeTypeState& freeTypeState()
{
    static FreeTypeState state;
    return state;
}

// FreeType reads a memory face from these bytes without copying them, so an entry has to outlive
// every face opened on it. useCount is the number of fonts holding it.
struct SharedFontData
{
    Data bytes;
    int useCount = 0;
};

std::unordered_map<std::string, SharedFontData>& sharedFontDataTable()
{
    static std::unordered_map<std::string, SharedFontData> table;
    return table;
}

} // namespace

// Starts the library when needed, also again after a shutdown. A failed start returns null and
// leaves initialized false, so the next call tries again.
FT_Library FontFreeType::getFreeTypeLibrary()
{
    FreeTypeState& state = freeTypeState();
    if (!state.initialized)
    {
        if (FT_Init_FreeType(&state.library) != 0)
        {
            state.library = nullptr;
            return nullptr;
        }
        FT_Int spread = DistanceMapSpread;
        // FreeType has separate distance-field renderers for outlines and for bitmaps, so the
        // spread is set on both.
        FT_Property_Set(state.library, "sdf", "spread", &spread);
        FT_Property_Set(state.library, "bsdf", "spread", &spread);
        state.initialized = true;
    }
    return state.library;
}

void FontFreeType::shutdownFreeType()
{
    FreeTypeState& state = freeTypeState();
    if (!state.initialized)
        return;
    // Labels may keep their fonts past the end of the library: what it would leave behind or
    // free under them is let go of here, and such a font renders no more glyphs.
    for (FontFreeType* font : state.fonts)
        font->detachFromLibrary();
    // Order matters: strokers are ended while the library still exists, and the font bytes are
    // cleared only after the library has freed the faces that read them.
    FT_Done_FreeType(state.library);
    state.library = nullptr;
    sharedFontDataTable().clear();
    state.initialized = false;
    ++state.generation;
}

int FontFreeType::getSharedFontDataUseCount(std::string_view fontPath)
{
    auto& table = sharedFontDataTable();
    auto it = table.find(std::string(fontPath));
    return it == table.end() ? 0 : it->second.useCount;
}

// Building is split in two so that a failure can be reported: the constructor cannot return null,
// but createFontObject can say no. Releasing the font then runs the destructor, which also gives
// back its share of the file bytes.
FontFreeType* FontFreeType::create(std::string_view fontPath, int fontSize, GlyphSet glyphs,
                                   std::string_view customGlyphs, bool distanceFieldEnabled, float outline)
{
    auto* font = new FontFreeType(distanceFieldEnabled, outline);
    font->_usedGlyphs = glyphs;
    if (glyphs == GlyphSet::CUSTOM)
        font->_customGlyphs = customGlyphs;
    if (!font->createFontObject(fontPath, fontSize))
    {
        font->release();
        return nullptr;
    }
    font->autorelease();
    return font;
}

FontFreeType::FontFreeType(bool distanceFieldEnabled, float outline)
    : _distanceFieldEnabled(distanceFieldEnabled),
      _outlineSize(outline * Director::getInstance()->getContentScaleFactor())
{
    freeTypeState().fonts.insert(this);
    _generation = freeTypeState().generation;
    if (_outlineSize > 0.0f)
    {
        FT_Library library = getFreeTypeLibrary();
        _generation = freeTypeState().generation;
        // The stroker takes its radius in 1/64 pixel, so an outline of 2 pixels is passed as 128.
        // Without a stroker the font still loads, but visible glyphs then fail in the outline step
        // of getGlyphBitmap.
        if (library && FT_Stroker_New(library, &_stroker) == 0)
            FT_Stroker_Set(_stroker, static_cast<FT_Fixed>(_outlineSize * 64.0f), FT_STROKER_LINECAP_ROUND,
                           FT_STROKER_LINEJOIN_ROUND, 0);
        else
            _stroker = nullptr;
    }
}

FontFreeType::~FontFreeType()
{
    FreeTypeState& state = freeTypeState();
    state.fonts.erase(this);
    // A shutdown has already ended the stroker and the face of a font it outlived.
    if (state.initialized && state.generation == _generation)
    {
        if (_stroker)
            FT_Stroker_Done(_stroker);
        if (_fontFace)
            FT_Done_Face(_fontFace);
    }
    // Comes after the face is closed, because the face reads the shared bytes until then.
    releaseSharedFontData();
}

// Called for each living font by shutdownFreeType, before the library ends. The face is only
// forgotten, as the library frees its own faces; the null pointer makes later glyph and kerning
// requests return null.
void FontFreeType::detachFromLibrary()
{
    if (_stroker)
        FT_Stroker_Done(_stroker);
    _stroker = nullptr;
    _fontFace = nullptr;
}

void FontFreeType::releaseSharedFontData()
{
    if (!_holdsSharedData)
        return;
    // Cleared first, so a font gives back its share at most once.
    _holdsSharedData = false;
    // A shutdown has emptied the table, and an entry now under the same path belongs to fonts of
    // the newer library; lowering its count could free bytes they still use.
    if (freeTypeState().generation != _generation)
        return;
    auto& table = sharedFontDataTable();
    auto it = table.find(_sharedDataPath);
    if (it != table.end() && --it->second.useCount <= 0)
        table.erase(it);
}

// Takes a share of the file's bytes, reading the file only if no living font uses that path, and
// opens the face on them. The share is recorded before anything can fail, so the destructor
// balances the count on every path; an unreadable file's empty entry goes away with the failed
// font.
bool FontFreeType::createFontObject(std::string_view fontPath, int fontSize)
{
    FT_Library library = getFreeTypeLibrary();
    _generation = freeTypeState().generation;

    auto& table = sharedFontDataTable();
    std::string key(fontPath);
    auto it = table.find(key);
    if (it == table.end())
        it = table.emplace(key, SharedFontData{FileUtils::getInstance()->getDataFromFile(fontPath), 0}).first;
    ++it->second.useCount;
    _sharedDataPath = std::move(key);
    _holdsSharedData = true;

    const Data& bytes = it->second.bytes;
    if (bytes.isNull() || !library)
        return false;

    FT_Face face = nullptr;
    if (FT_New_Memory_Face(library, bytes.getBytes(), static_cast<FT_Long>(bytes.getSize()), 0, &face) != 0)
        return false;
    return setupFace(face, fontPath, fontSize);
}

// Takes over the face: on failure it is closed here and _fontFace stays null, so the destructor
// does not close it a second time.
bool FontFreeType::setupFace(FT_Face face, std::string_view fontName, int fontSize)
{
    bool ok = face->charmap && face->charmap->encoding == FT_ENCODING_UNICODE;
    if (ok)
    {
        FT_Error error;
        if (_distanceFieldEnabled)
            // FreeType raises 0 to its 1-pixel face; a negative height would wrap to a huge one.
            error = FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::max(fontSize, 0)));
        else
            error = FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(fontSize) * 64, 72, 72);
        ok = error == 0;
    }
    if (!ok)
    {
        FT_Done_Face(face);
        AXLOGI("{}Init font '{}' failed, only unicode ttf/ttc was supported.\n", fontName);
        return false;
    }

    _fontSize = fontSize;
    _fontFace = face;
    _fontName = fontName;

    const char* format = FT_Get_Font_Format(face);
    if (format && std::strcmp(format, "TrueType") == 0)
    {
        const FT_Fixed scale = face->size->metrics.y_scale;
        // Scales font units to 1/64 pixel and rounds to the nearest whole pixel: 1000 becomes
        // 1032, and masking the low six bits leaves 1024, which is 16 pixels.
        _ascender = (FT_MulFix(face->ascender, scale) + 32) & -64;
        _descender = (FT_MulFix(face->descender, scale) + 32) & -64;
    }
    else
    {
        _ascender = face->size->metrics.ascender;
        _descender = face->size->metrics.descender;
    }
    // With an ascender of 1024 and a descender of -256 the sum is 1280, or 20 pixels; the
    // descender is negative below the baseline, hence the subtraction.
    _lineHeight = static_cast<int>((_ascender - _descender) >> 6);
    return true;
}

int FontFreeType::getFontAscender() const
{
    return static_cast<int>(_ascender >> 6);
}

// The view points into a static string or into _customGlyphs, so for a custom set it is valid only
// while the font lives. An on-demand font gives an empty view.
std::string_view FontFreeType::getGlyphCollection() const
{
    switch (_usedGlyphs)
    {
    case GlyphSet::BASIC_LATIN:
        return basicLatinGlyphs();
    case GlyphSet::LATIN1:
        return latin1Glyphs();
    case GlyphSet::CUSTOM:
        return _customGlyphs;
    default:
        return {};
    }
}

// Any glyph set other than on-demand is rendered into the atlas right away. Text that is not valid
// UTF-8 skips this step, and the atlas is still returned. The caller receives the reference that
// new created.
FontAtlas* FontFreeType::createFontAtlas(int pageWidth, int pageHeight)
{
    auto* atlas =
        new FontAtlas(this, pageWidth, pageHeight, Director::getInstance()->getContentScaleFactor());
    if (_usedGlyphs != GlyphSet::ON_DEMAND)
    {
        std::u32string text;
        if (StringUtils::UTF8ToUTF32(getGlyphCollection(), text))
            atlas->prepareLetterDefinitions(text);
    }
    return atlas;
}

FontAtlas* FontFreeType::createFontAtlas()
{
    return createFontAtlas(FontAtlas::DefaultPageWidth, FontAtlas::DefaultPageHeight);
}

std::unique_ptr<int[]> FontFreeType::getHorizontalKernings(const std::u32string& text,
                                                           int& outNumLetters) const
{
    if (!_fontFace)
        return nullptr;
    outNumLetters = static_cast<int>(text.size());
    if (outNumLetters <= 0)
        return nullptr;

    std::unique_ptr<int[]> kernings(new int[static_cast<size_t>(outNumLetters)]());
    if (!FT_HAS_KERNING(_fontFace))
        return kernings;

    // Each glyph index is carried over to the next pair, so every character is looked up once.
    // Index 0 means the font lacks the character, and pairs with one are left at 0.
    FT_UInt previous = FT_Get_Char_Index(_fontFace, text[0]);
    for (int i = 1; i < outNumLetters; ++i)
    {
        const FT_UInt current = FT_Get_Char_Index(_fontFace, text[static_cast<size_t>(i)]);
        if (previous && current)
        {
            FT_Vector delta;
            if (FT_Get_Kerning(_fontFace, previous, current, FT_KERNING_DEFAULT, &delta) == 0)
                kernings[static_cast<size_t>(i)] = static_cast<int>(delta.x >> 6);
        }
        previous = current;
    }
    return kernings;
}

// The returned pixels are borrowed: they lie in FreeType's glyph slot, _convertedBitmap or
// _outlineBitmap, and must be copied before the next call on this font overwrites them. There is
// one byte a pixel without an outline and two with one. Null with a valid xAdvance is normal for
// blank glyphs such as the space; a failure also zeroes the advance and the rectangle's size.
uint8_t* FontFreeType::getGlyphBitmap(char32_t charCode, int& outWidth, int& outHeight, Rect& outRect,
                                      int& xAdvance)
{
    auto fail = [&]() -> uint8_t*
    {
        outRect.size.width = 0.0f;
        outRect.size.height = 0.0f;
        xAdvance = 0;
        return nullptr;
    };
    if (!_fontFace)
        return fail();

    // A character the font lacks gives index 0, so the font's own missing-glyph shape is drawn for
    // it.
    const FT_UInt glyphIndex = FT_Get_Char_Index(_fontFace, charCode);
    if (FT_Load_Glyph(_fontFace, glyphIndex, FT_LOAD_RENDER | FT_LOAD_NO_AUTOHINT) != 0)
        return fail();

    FT_GlyphSlot slot = _fontFace->glyph;
    // The slot already holds a coverage bitmap, and the distance field is made from that. Glyphs
    // without pixels have nothing to convert.
    if (_distanceFieldEnabled && slot->bitmap.buffer)
        FT_Render_Glyph(slot, FT_RENDER_MODE_SDF);

    const FT_Glyph_Metrics& metrics = slot->metrics;
    // Metrics are in 1/64 pixel with y pointing up; the rectangle's y points down, so a top
    // bearing of 768 becomes -12. The rectangle follows the metrics, while outWidth and outHeight
    // follow the bitmap, which a distance field enlarges by the spread on each side.
    outRect.origin.x = static_cast<float>(metrics.horiBearingX >> 6);
    outRect.origin.y = static_cast<float>(-(metrics.horiBearingY >> 6));
    outRect.size.width = static_cast<float>(metrics.width >> 6);
    outRect.size.height = static_cast<float>(metrics.height >> 6);
    xAdvance = static_cast<int>(metrics.horiAdvance >> 6);

    // The copies below read width x rows bytes, one a pixel: other layouts (1-bit embedded
    // strikes, padded or bottom-up rows, colour) are converted to that first.
    FT_Bitmap& bitmap = slot->bitmap;
    const int width = static_cast<int>(bitmap.width);
    const int rows = static_cast<int>(bitmap.rows);
    uint8_t* pixels = bitmap.buffer;
    if (pixels && width > 0 && rows > 0 &&
        (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch != static_cast<int>(bitmap.width)))
    {
        FT_Bitmap converted;
        FT_Bitmap_Init(&converted);
        if (FT_Bitmap_Convert(getFreeTypeLibrary(), &bitmap, &converted, 1) != 0 ||
            static_cast<int>(converted.width) != width || static_cast<int>(converted.rows) != rows)
        {
            FT_Bitmap_Done(getFreeTypeLibrary(), &converted);
            return fail();
        }
        // Converted pixels hold levels from 0 to num_grays - 1 and are stretched to 0..255: with 2
        // levels a 1 becomes 255, with 16 levels a 5 becomes 85. The lower bound of 2 keeps the
        // divisor above zero.
        const int levels = std::max(2, static_cast<int>(converted.num_grays));
        _convertedBitmap.resize(static_cast<size_t>(width) * rows);
        for (int y = 0; y < rows; ++y)
        {
            const uint8_t* src = converted.buffer + static_cast<ptrdiff_t>(y) * converted.pitch;
            for (int x = 0; x < width; ++x)
                _convertedBitmap[static_cast<size_t>(y) * width + x] =
                    static_cast<uint8_t>(src[x] * 255 / (levels - 1));
        }
        FT_Bitmap_Done(getFreeTypeLibrary(), &converted);
        pixels = _convertedBitmap.data();
    }
    outWidth = width;
    outHeight = rows;

    if (_outlineSize <= 0.0f || !pixels || width < 1 || rows < 1)
        return pixels;

    // The outlined form: border coverage and fill coverage over the union of both boxes.
    std::vector<uint8_t> fill(pixels, pixels + static_cast<size_t>(width) * rows);
    const int fillLeft = static_cast<int>(outRect.origin.x);
    const int fillRight = fillLeft + width;
    // Back to y pointing up, the direction of the stroked outline's box, so both boxes can be
    // compared.
    const int fillTop = static_cast<int>(-outRect.origin.y);
    const int fillBottom = fillTop - rows;

    // The stroker needs the vector outline, so the glyph is loaded again without bitmaps; a glyph
    // that exists only as a bitmap fails here.
    if (!_stroker || FT_Load_Glyph(_fontFace, glyphIndex, FT_LOAD_NO_BITMAP) != 0 ||
        _fontFace->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        return fail();
    FT_Glyph glyph = nullptr;
    if (FT_Get_Glyph(_fontFace->glyph, &glyph) != 0)
        return fail();
    // Keeps the outer border only, and the last argument replaces the glyph with the stroked one.
    // From here on every way out has to free it.
    if (FT_Glyph_StrokeBorder(&glyph, _stroker, 0, 1) != 0 || glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    {
        FT_Done_Glyph(glyph);
        return fail();
    }

    FT_BBox box;
    // Grid fitting widens the box to whole pixels, so the shifts below lose nothing.
    FT_Glyph_Get_CBox(glyph, FT_GLYPH_BBOX_GRIDFIT, &box);
    const int oxMin = static_cast<int>(box.xMin >> 6);
    const int oyMin = static_cast<int>(box.yMin >> 6);
    const int oxMax = static_cast<int>(box.xMax >> 6);
    const int oyMax = static_cast<int>(box.yMax >> 6);
    const int borderWidth = std::max(0, oxMax - oxMin);
    const int borderRows = std::max(0, oyMax - oyMin);
    std::vector<uint8_t> border(static_cast<size_t>(borderWidth) * borderRows);
    if (!border.empty())
    {
        FT_Outline* outline = &reinterpret_cast<FT_OutlineGlyph>(glyph)->outline;
        // Moves the box's lower left corner to the origin, because the raster target covers only
        // coordinates from 0 to its width and rows.
        FT_Outline_Translate(outline, -box.xMin, -box.yMin);
        FT_Bitmap target;
        FT_Bitmap_Init(&target);
        target.width = static_cast<unsigned>(borderWidth);
        target.rows = static_cast<unsigned>(borderRows);
        target.pitch = borderWidth;
        target.buffer = border.data();
        target.num_grays = 256;
        target.pixel_mode = FT_PIXEL_MODE_GRAY;
        FT_Raster_Params params;
        std::memset(&params, 0, sizeof(params));
        params.target = &target;
        params.flags = FT_RASTER_FLAG_AA;
        FT_Outline_Render(getFreeTypeLibrary(), outline, &params);
    }
    FT_Done_Glyph(glyph);

    // Union of both boxes, still with y up. If the border spans x from -2 and tops out at 14, and
    // the fill starts at 0 and 12, then minX is -2, maxY is 14, and the fill is placed 2 columns
    // in and 2 rows down.
    const int minX = std::min(oxMin, fillLeft);
    const int maxX = std::max(oxMax, fillRight);
    const int maxY = std::max(oyMax, fillTop);
    const int minY = std::min(oyMin, fillBottom);
    const int combinedWidth = maxX - minX;
    const int combinedRows = maxY - minY;
    outRect.origin.x = static_cast<float>(minX);
    // Adding the outline cancels the border's growth at the top: with an outline of 2 and a maxY
    // of 14 the result is -12, the same as for a fill that tops out at 12 without an outline.
    outRect.origin.y = _outlineSize - static_cast<float>(maxY);
    outRect.size.width = static_cast<float>(combinedWidth);
    outRect.size.height = static_cast<float>(combinedRows);
    outWidth = combinedWidth;
    outHeight = combinedRows;
    if (combinedWidth <= 0 || combinedRows <= 0)
        return nullptr;

    // Zeroed on each call, as pixels that neither box covers are not written. Each pixel has
    // border coverage in byte 0 and fill coverage in byte 1.
    _outlineBitmap.assign(static_cast<size_t>(combinedWidth) * combinedRows * 2, 0);
    auto place = [&](const std::vector<uint8_t>& source, int sourceWidth, int sourceRows, int left, int top,
                     int channel)
    {
        for (int y = 0; y < sourceRows; ++y)
            for (int x = 0; x < sourceWidth; ++x)
            {
                const size_t index =
                    (static_cast<size_t>(top + y) * combinedWidth + (left + x)) * 2 + channel;
                _outlineBitmap[index] = source[static_cast<size_t>(y) * sourceWidth + x];
            }
    };
    place(border, borderWidth, borderRows, oxMin - minX, maxY - oyMax, 0);
    place(fill, width, rows, fillLeft - minX, maxY - fillTop, 1);
    return _outlineBitmap.data();
}

// Copies a bitmap from getGlyphBitmap into a page of pageWidth x pageHeight pixels, clipped to the
// page. The bytes per pixel come from the outline setting, so bitmap and page must both belong to
// this font.
void FontFreeType::renderCharAt(uint8_t* dest, int posX, int posY, const uint8_t* bitmap, int bitmapWidth,
                                int bitmapHeight, int pageWidth, int pageHeight) const
{
    if (!dest || !bitmap)
        return;
    const int bytesPerPixel = _outlineSize > 0.0f ? 2 : 1;
    const int x0 = std::max(0, posX);
    const int y0 = std::max(0, posY);
    // Added in 64 bits so that a position near the int limit cannot overflow before it is clipped.
    const int x1 =
        static_cast<int>(std::min<long long>(pageWidth, static_cast<long long>(posX) + bitmapWidth));
    const int y1 =
        static_cast<int>(std::min<long long>(pageHeight, static_cast<long long>(posY) + bitmapHeight));
    if (x0 >= x1 || y0 >= y1)
        return;
    const size_t rowBytes = static_cast<size_t>(x1 - x0) * bytesPerPixel;
    for (int y = y0; y < y1; ++y)
    {
        uint8_t* to = dest + (static_cast<size_t>(y) * pageWidth + x0) * bytesPerPixel;
        // Skips what was clipped at the left and top: at posX -3 a 10-pixel bitmap fills page
        // columns 0 to 6 from its own columns 3 to 9.
        const uint8_t* from =
            bitmap + (static_cast<size_t>(y - posY) * bitmapWidth + (x0 - posX)) * bytesPerPixel;
        std::memcpy(to, from, rowBytes);
    }
}

} // namespace ax
