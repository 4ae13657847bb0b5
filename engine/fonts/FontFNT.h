#pragma once

#include "engine/base/Geometry.h"
#include "engine/fonts/Font.h"

#include <string_view>

namespace ax
{

class BMFontConfiguration;

// A bitmap font over one BMFont configuration; its atlas takes the configuration's
// characters as letters and the page image (or a region of a larger texture) as page 0.
// Created through the atlas cache; main thread only.
class FontFNT : public Font
{
public:
    // imageRect is in pixels of the page image; rotated means the region is stored turned.
    static FontFNT* create(std::string_view fntFilePath, const Rect& imageRect = Rect(),
                           bool imageRotated = false);
    // The region of a cached sprite frame; null when no frame of that name is cached.
    static FontFNT* create(std::string_view fntFilePath, std::string_view subTextureKey);
    // Drops the cache of parsed configurations; fonts keep theirs.
    static void purgeCachedData();

    using Font::createFontAtlas;
    FontAtlas* createFontAtlas() override;
    std::unique_ptr<int[]> getHorizontalKernings(const std::u32string& text,
                                                 int& outNumLetters) const override;

    int getOriginalFontSize() const;
    BMFontConfiguration* getConfiguration() const { return _configuration; }
    // In points.
    const Rect& getImageRect() const { return _imageRectInPoints; }
    bool isImageRotated() const { return _imageRotated; }

private:
    FontFNT(BMFontConfiguration* configuration, const Rect& imageRect, bool imageRotated);
    ~FontFNT() override;

    BMFontConfiguration* _configuration;
    Rect _imageRectInPoints;
    bool _imageRotated;
    float _fontSize;
};

} // namespace ax
