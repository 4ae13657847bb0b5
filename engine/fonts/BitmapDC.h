#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace vorn::gditext
{
class DibBitmap;
class TextFont;
} // namespace vorn::gditext

namespace ax
{

// Size of a text or a bitmap in pixels.
struct BitmapDCSize
{
    int width = 0;
    int height = 0;
};

// The process-wide drawing surface of the system-font rasteriser: the selected font, the
// last bitmap drawn into, and the measuring and drawing of one text.
//
// - One instance, made on first use, kept until the process ends; main thread only.
// - setFont re-creates the font only when face name, height or weight change.
// - drawText replaces the bitmap; a failure leaves no bitmap and returns 0.
class BitmapDC
{
public:
    // Sides and pixel counts above these are refused before anything is allocated or drawn: a
    // long line may be wide, but no bitmap holds more than the largest texture a renderer
    // surely takes (4096 x 4096).
    static constexpr int kMaxBitmapSide = 65536;
    static constexpr int64_t kMaxBitmapPixels = int64_t{4096} * 4096;
    // Font sizes whose magnitude is above this are refused.
    static constexpr int kMaxFontSize = 4096;

    static BitmapDC& getInstance();

    virtual ~BitmapDC();
    BitmapDC(const BitmapDC&) = delete;
    BitmapDC& operator=(const BitmapDC&) = delete;

    // The memory device context: the selected font.
    virtual vorn::gditext::TextFont* getDC() const;
    // The last bitmap drawn into, or null.
    virtual vorn::gditext::DibBitmap* getBitmap() const;

    bool setFont(std::string_view fontName, int size, bool bold = false);
    BitmapDCSize sizeWithText(std::u16string_view text, uint32_t flags, std::string_view fontName,
                              int fontSize, int maxWidth, int maxHeight, bool enableWrap, int overflow);
    // Draws into a new bitmap of the final size, which it writes back; returns the height
    // of the drawn text, 0 on failure.
    int drawText(std::string_view text, BitmapDCSize& size, int align, std::string_view fontName,
                 int fontSize, bool enableWrap, int overflow);
    // The lines the last drawText laid out (0 after a failure), then 0 until the next one.
    int takeLineCount();

private:
    BitmapDC();
    // Steps 2 to 7 of selecting a font; false when the stock font had to take over.
    bool selectFont(std::string_view fontName, int size, bool bold);

    std::shared_ptr<vorn::gditext::TextFont> _font;
    std::unique_ptr<vorn::gditext::DibBitmap> _bitmap;
    int _lineCount = 0;
};

} // namespace ax
